// The rows of the result tables for a picked point or line, chosen in code.
#include "kpx/result_view.h"

#include <charconv>
#include <system_error>

#include "lotatabl/table_data.h"
#include "tables/result_tables.h"

namespace lota::kpx {
namespace fs = std::filesystem;
using tables::FieldType;
using tables::TableId;

std::string_view ResultTabTitle(ResultTab tab) {
  switch (tab) {
    case ResultTab::kCoordinates: return "Koordinaten";
    case ResultTab::kGpsVectors: return "GPS Vektoren";
    case ResultTab::kDistances: return "Strecken";
    case ResultTab::kHeightDifferences: return "Höhenunterschiede";
    case ResultTab::kDirections: return "Richtungen";
    case ResultTab::kGpsPoints3D: return "GPS Punkte 3D";
    case ResultTab::kGpsPoints2D: return "GPS Punkte 2D";
  }
  return {};
}

TableId ResultTabTable(ResultTab tab) {
  switch (tab) {
    case ResultTab::kCoordinates: return TableId::kPoints;
    case ResultTab::kGpsVectors: return TableId::kGpsVectors;
    case ResultTab::kDistances: return TableId::kDistances;
    case ResultTab::kHeightDifferences: return TableId::kHeightDifferences;
    case ResultTab::kDirections: return TableId::kDirections;
    case ResultTab::kGpsPoints3D: return TableId::kWgsPoints;
    case ResultTab::kGpsPoints2D: return TableId::kStartSystemPoints;
  }
  return TableId::kPoints;
}

std::string ResultCaption(const ResultSubject& s) {
  if (s.IsLine()) return "Abriss nach der Ausgleichung P1= " + s.a + "  P2= " + *s.b;
  return "Abriss nach der Ausgleichung Punkt " + s.a;
}

std::size_t ResultGrid::ColumnCount() const { return tables::Describe(table).fields.size(); }

std::string_view ResultGrid::Label(std::size_t column) const {
  return tables::Describe(table).fields[column].DisplayLabel();
}

bool ResultGrid::IsNumberColumn(std::size_t column) const {
  const FieldType t = tables::Describe(table).fields[column].type;
  return t == FieldType::kInteger || t == FieldType::kFloat || t == FieldType::kBoolean;
}

namespace {

// Which rows belong to the subject, by the point names of a row: one name (PKT) for the point
// tables, two (P1 and P2, or PS and PZ) for the observation tables. For a point, either name; for a
// line, both points of a point table, and the pair in both orientations, or only as stored.
bool Belongs(const std::string& first, const std::string* second, const ResultSubject& s,
             bool both_orientations) {
  if (second == nullptr) return first == s.a || (s.IsLine() && first == *s.b);
  if (!s.IsLine()) return first == s.a || *second == s.a;
  if (first == s.a && *second == *s.b) return true;
  return both_orientations && first == *s.b && *second == s.a;
}

}  // namespace

bool ReadResultGrid(const fs::path& dir, ResultTab tab, const ResultSubject& subject, ResultGrid& grid,
                    std::string& error) {
  grid = ResultGrid();
  grid.table = ResultTabTable(tab);
  const fs::path file = tables::TableFilePath(dir, grid.table);
  std::error_code ec;
  grid.file_found = fs::is_regular_file(file, ec);
  if (!grid.file_found) return true;
  // The table is read and shown as the table viewer shows it.
  tabl::TableData data;
  if (!tabl::LoadTable(file, data, error)) return false;
  const std::vector<std::size_t>& names = data.PointColumns();
  if (data.Table() != grid.table || names.empty() || names.size() > 2) {
    error = file.string() + ": keine Tabelle " + std::string(tables::Describe(grid.table).file_name);
    return false;
  }
  // GPS vectors of a line only as stored from its start to its end.
  const bool both_orientations = tab != ResultTab::kGpsVectors;
  for (std::size_t row = 0; row < data.RowCount(); ++row) {  // in ID order
    const std::string first = data.Text(row, names[0]);
    const std::string second = names.size() == 2 ? data.Text(row, names[1]) : std::string();
    if (!Belongs(first, names.size() == 2 ? &second : nullptr, subject, both_orientations)) continue;
    std::vector<std::string> cells;
    cells.reserve(data.ColumnCount());
    for (std::size_t c = 0; c < data.ColumnCount(); ++c) cells.push_back(data.Text(row, c));
    int id = 0;
    std::from_chars(cells[0].data(), cells[0].data() + cells[0].size(), id);
    grid.cells.push_back(std::move(cells));
    grid.ids.push_back(id);
  }
  return true;
}

}  // namespace lota::kpx
