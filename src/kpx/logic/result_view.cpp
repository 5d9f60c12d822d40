// The rows of the result tables for a picked point or line, chosen in code.
#include "kpx/result_view.h"

#include <cstdint>
#include <span>
#include <system_error>
#include <tuple>

#include "lotatabl/table_data.h"
#include "tables/result_tables.h"
#include "tables/table_rows.h"

namespace lota::kpx {
namespace fs = std::filesystem;
using tables::FieldDescriptor;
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

// Turns the members of a row, in field order, into display texts.
class CellSink {
 public:
  CellSink(std::span<const FieldDescriptor> fields, std::vector<std::string>& out) : fields_(fields), out_(out) {}
  void operator()(std::int32_t v) { Number(v); }
  void operator()(double v) { Number(v); }
  void operator()(bool v) {
    out_.push_back(v ? "1" : "0");
    ++i_;
  }
  void operator()(const std::string& v) {
    out_.push_back(v);
    ++i_;
  }
  std::size_t Count() const { return i_; }

 private:
  void Number(double v) {
    out_.push_back(i_ < fields_.size() ? tabl::FormatNumber(v, fields_[i_].display_format) : std::string());
    ++i_;
  }
  std::span<const FieldDescriptor> fields_;
  std::vector<std::string>& out_;
  std::size_t i_ = 0;
};

// The members of each row struct in field order (the tables library keeps the structs and the
// field lists in step; a struct with another number of members does not compile here).
#define KPX_ROW_CELLS(Row, ...)                                                  \
  void AppendCells(const tables::Row& r, CellSink& sink) {                       \
    const auto& [__VA_ARGS__] = r;                                               \
    std::apply([&sink](const auto&... v) { (sink(v), ...); }, std::tie(__VA_ARGS__)); \
  }

KPX_ROW_CELLS(GpsVectorRow, ID, P1, P2, NIVP1, NIVP2, DX, DY, DZ, VX, VY, VZ, VL, VQ, VH, TG, EPN, EPE, EPH,
              VMFX, VMFY, VMFZ, EVX, EVY, EVZ, GRZWX, GRZWY, GRZWZ, EGRZWX, EGRZWY, EGRZWZ, EF, GFL, GFQ, GFH,
              NMFX, NMFY, NMFZ, NKDX, NKDY, NKDZ, FF)
KPX_ROW_CELLS(DistanceRow, ID, P1, P2, ST, VS, TG, EP, VMF, EV, GRZW, EGRZW, EF, GF, NMF, RI, NK, FF)
KPX_ROW_CELLS(HeightDifferenceRow, ID, P1, P2, NIVP1, NIVP2, DH, VH, TG, EH, VMF, EV, GRZW, EGRZW, EF, GF, NMF,
              ST, NK, FF)
KPX_ROW_CELLS(DirectionRow, ID, PS, PZ, Satz, RI, VR, TG, EP, VMF, EV, GRZW, EGRZW, EF, GF, QA, NMF, ST, NK,
              FF)
KPX_ROW_CELLS(PointRow, ID, PKT, NIV, X, Y, H, UND, dY, dX, dH, dP, mY, mX, mH, mL, A, B, Phi, ST, LS)
KPX_ROW_CELLS(WgsPointRow, ID, PKT, NIV, Y, X, H, vY, vX, vP, vH, EPY, EPX, EPH, VMFY, VMFX, VMFH, GRZWY, GRZWX,
              GRZWH, EGRZWY, EGRZWX, EGRZWH, EFY, EFX, EFH, GFY, GFX, GFH, NMFY, NMFX, NMFH, X_GPS, Y_GPS,
              Z_GPS, vX_GPS, vY_GPS, vZ_GPS, TGX, TGY, TGZ, EVX, EVY, EVZ, Zeit, FF)
KPX_ROW_CELLS(StartSystemPointRow, ID, PKT, NIV, Y, X, vY, vX, vP, EPY, EPX, VMFY, VMFX, GRZWY, GRZWX, EGRZWY,
              EGRZWX, EFY, EFX, GFY, GFX, NMFY, NMFX, TGX, TGY, EVX, EVY, Zeit, FF)

#undef KPX_ROW_CELLS

// Which rows belong to the subject.
bool OnePoint(const std::string& pkt, const ResultSubject& s) { return pkt == s.a || (s.IsLine() && pkt == *s.b); }

// A pair of point fields: for a point either field; for a line both orientations, or only the
// stored one.
bool Pair(const std::string& p1, const std::string& p2, const ResultSubject& s, bool both_orientations) {
  if (!s.IsLine()) return p1 == s.a || p2 == s.a;
  if (p1 == s.a && p2 == *s.b) return true;
  return both_orientations && p1 == *s.b && p2 == s.a;
}

bool Belongs(const tables::PointRow& r, const ResultSubject& s) { return OnePoint(r.PKT, s); }
bool Belongs(const tables::WgsPointRow& r, const ResultSubject& s) { return OnePoint(r.PKT, s); }
bool Belongs(const tables::StartSystemPointRow& r, const ResultSubject& s) { return OnePoint(r.PKT, s); }
// GPS vectors of a line only as stored from its start to its end.
bool Belongs(const tables::GpsVectorRow& r, const ResultSubject& s) { return Pair(r.P1, r.P2, s, false); }
bool Belongs(const tables::DistanceRow& r, const ResultSubject& s) { return Pair(r.P1, r.P2, s, true); }
bool Belongs(const tables::HeightDifferenceRow& r, const ResultSubject& s) { return Pair(r.P1, r.P2, s, true); }
bool Belongs(const tables::DirectionRow& r, const ResultSubject& s) { return Pair(r.PS, r.PZ, s, true); }

template <class Row>
bool Fill(const fs::path& dir, const ResultSubject& s, ResultGrid& grid, std::string& error) {
  std::vector<Row> rows;
  if (!tables::ReadRows(dir, rows, error)) return false;
  const auto fields = tables::Describe(grid.table).fields;
  for (const Row& r : rows) {  // in ID order
    if (!Belongs(r, s)) continue;
    std::vector<std::string> cells;
    cells.reserve(fields.size());
    CellSink sink(fields, cells);
    AppendCells(r, sink);
    if (sink.Count() != fields.size()) {
      error = std::string(tables::Describe(grid.table).file_name) + ": Felder passen nicht zur Tabelle";
      return false;
    }
    grid.cells.push_back(std::move(cells));
    grid.ids.push_back(r.ID);
  }
  return true;
}

}  // namespace

bool ReadResultGrid(const fs::path& dir, ResultTab tab, const ResultSubject& subject, ResultGrid& grid,
                    std::string& error) {
  grid = ResultGrid();
  grid.table = ResultTabTable(tab);
  std::error_code ec;
  grid.file_found = fs::is_regular_file(tables::TableFilePath(dir, grid.table), ec);
  if (!grid.file_found) return true;
  bool ok = false;
  switch (tab) {
    case ResultTab::kCoordinates: ok = Fill<tables::PointRow>(dir, subject, grid, error); break;
    case ResultTab::kGpsVectors: ok = Fill<tables::GpsVectorRow>(dir, subject, grid, error); break;
    case ResultTab::kDistances: ok = Fill<tables::DistanceRow>(dir, subject, grid, error); break;
    case ResultTab::kHeightDifferences: ok = Fill<tables::HeightDifferenceRow>(dir, subject, grid, error); break;
    case ResultTab::kDirections: ok = Fill<tables::DirectionRow>(dir, subject, grid, error); break;
    case ResultTab::kGpsPoints3D: ok = Fill<tables::WgsPointRow>(dir, subject, grid, error); break;
    case ResultTab::kGpsPoints2D: ok = Fill<tables::StartSystemPointRow>(dir, subject, grid, error); break;
  }
  if (!ok) {
    grid.cells.clear();
    grid.ids.clear();
  }
  return ok;
}

}  // namespace lota::kpx
