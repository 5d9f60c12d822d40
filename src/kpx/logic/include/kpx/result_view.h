// The result view of the plot: for a picked point or line, the rows of the adjustment's result
// tables that belong to it, one tab per table.
//
// The rows are read as the table viewer reads them (every row of the table, ordered by ID, each
// cell in its display text) and chosen here by comparing point numbers as they are: no query text
// is ever built from a point number, so a number holding quotes or any other character selects
// exactly its own rows.
//
// For a point p: every row naming p in one of the table's point fields. For a line a–b: the
// coordinates and GPS points of a and b; GPS vectors only as stored from a to b; distances,
// height differences and directions in both orientations. Rows keep their ID order.
//
// A table whose file is missing gives an empty grid: the view never keeps the rows of a previous
// point or line.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tables/table_descriptions.h"

namespace lota::kpx {

enum class ResultTab {
  kCoordinates,        // "Koordinaten": KooTABLE
  kGpsVectors,         // "GPS Vektoren": GPSTABLE
  kDistances,          // "Strecken": STRTABLE
  kHeightDifferences,  // "Höhenunterschiede": DHTABLE
  kDirections,         // "Richtungen": RTGTABLE
  kGpsPoints3D,        // "GPS Punkte 3D": WGSTABLE
  kGpsPoints2D,        // "GPS Punkte 2D": WGSYXTABLE
};

// The seven tabs in their order.
inline constexpr std::array<ResultTab, 7> kResultTabs = {
    ResultTab::kCoordinates, ResultTab::kGpsVectors,   ResultTab::kDistances,   ResultTab::kHeightDifferences,
    ResultTab::kDirections,  ResultTab::kGpsPoints3D,  ResultTab::kGpsPoints2D};

// The tab's title (UTF-8) and its table.
std::string_view ResultTabTitle(ResultTab tab);
tables::TableId ResultTabTable(ResultTab tab);

// What the view shows: a point, or a line from `a` to `b`.
struct ResultSubject {
  std::string a;
  std::optional<std::string> b;  // set for a line

  static ResultSubject Point(std::string p) { return {std::move(p), std::nullopt}; }
  static ResultSubject Line(std::string a, std::string b) { return {std::move(a), std::move(b)}; }
  bool IsLine() const { return b.has_value(); }
};

// "Abriss nach der Ausgleichung Punkt " + p, or "Abriss nach der Ausgleichung P1= " + a +
// "  P2= " + b.
std::string ResultCaption(const ResultSubject& subject);

// The rows of one tab as display texts, in the table's field order.
struct ResultGrid {
  tables::TableId table = tables::TableId::kPoints;
  bool file_found = false;                       // the table's file exists in the directory
  std::vector<std::vector<std::string>> cells;   // one vector per row, one text per field
  std::vector<int> ids;                          // the ID of each row

  std::size_t RowCount() const { return cells.size(); }
  std::size_t ColumnCount() const;
  // The field's display label (DisplayLabel of its descriptor) and whether it holds numbers.
  std::string_view Label(std::size_t column) const;
  bool IsNumberColumn(std::size_t column) const;
};

// Reads the tab's rows for `subject` from the table file in `dir`. A missing file gives an empty
// grid and true; a file that cannot be read an empty grid, false and the message. Numbers are
// shown in their field's display format (none: the general form), no value as an empty text,
// booleans as 1 or 0.
bool ReadResultGrid(const std::filesystem::path& dir, ResultTab tab, const ResultSubject& subject,
                    ResultGrid& grid, std::string& error);

}  // namespace lota::kpx
