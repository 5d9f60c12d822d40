// The table viewer's data, without widgets: a result table read from its file, the display text
// of every cell, the row orders behind a column sort, and the point filter.
//
// Display texts follow the field descriptors of the tables library (tables/table_descriptions.h):
// a field with a display format shows in that format ("0", "#.00", "#.0", "#.000", "0.000",
// "#.0000": '0' a digit always shown, '#' a digit shown only when it is not a leading zero, so
// 0.5 in "#.00" is ".50"), rounded half away from zero as the listings round; a float field
// without a format shows in the general form with at most 15 significant digits (1000.02,
// 1e-07); integers as integers; booleans as 1 or 0; texts and ISO times as stored. No value
// (NULL, or NaN) shows as an empty text. A value that rounds to zero never shows a minus sign.
// Every text has "." as its decimal point, whatever the locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tables/table_descriptions.h"
#include "tables/table_file.h"

namespace lota::tabl {

namespace fs = std::filesystem;
using tables::FieldDescriptor;
using tables::TableDescriptor;
using tables::TableId;

// `value` in a display format of the tables ("0", "#.00", "0.000", ...); an empty format gives
// the general form. NaN gives an empty text.
std::string FormatNumber(double value, std::string_view format);

// Which rows a point filter lets through. The text is trimmed; empty lets every row through.
// Without '*' or '?' a point name matches when it contains the text; with them the whole name
// must match the pattern ('*' any run of characters, '?' one character). ASCII letters match
// without regard to case.
class PointFilter {
 public:
  explicit PointFilter(std::string_view text = {});
  bool Empty() const { return pattern_.empty(); }
  bool Matches(std::string_view point) const;

 private:
  std::string pattern_;  // lower-case ASCII
  bool wildcard_ = false;
};

class TableData {
 public:
  TableData() = default;
  explicit TableData(tables::TableFileContents contents);

  // False until a table has been read.
  bool Loaded() const { return loaded_; }
  const fs::path& File() const { return contents_.file; }
  TableId Table() const { return contents_.table; }
  const TableDescriptor& Descriptor() const { return tables::Describe(contents_.table); }
  tables::TableState State() const { return contents_.state; }

  std::size_t RowCount() const { return contents_.row_count; }
  std::size_t ColumnCount() const { return loaded_ ? Descriptor().fields.size() : 0; }
  const FieldDescriptor& Field(std::size_t column) const { return Descriptor().fields[column]; }
  bool IsNumberColumn(std::size_t column) const;

  // The display text of a cell (rows in ID order, columns in field order).
  std::string Text(std::size_t row, std::size_t column) const;

  // All rows ordered by a column: numbers by value, texts as point names are compared (runs of
  // digits by their value, so "2" before "10"; letters without regard to ASCII case). No value
  // comes first in ascending order and last in descending order; rows of equal value keep their
  // ID order in both directions.
  std::vector<std::uint32_t> SortedRows(std::size_t column, bool ascending) const;

  // The columns that hold point names (PKT, P1, P2, PS, PZ, PA, PE), for the point filter.
  const std::vector<std::size_t>& PointColumns() const { return point_columns_; }
  // True when a point name of the row matches (always for an empty filter).
  bool RowMatches(std::size_t row, const PointFilter& filter) const;
  // The rows of `order` that the filter lets through, in that order.
  std::vector<std::uint32_t> Filtered(std::span<const std::uint32_t> order,
                                      const PointFilter& filter) const;

 private:
  tables::TableFileContents contents_;
  std::vector<std::size_t> point_columns_;
  bool loaded_ = false;
};

// Reads the table in `file` (see tables::ReadTableFile). On failure `data` is left empty and
// `error` says why.
bool LoadTable(const fs::path& file, TableData& data, std::string& error);

// All rows in ID order: 0, 1, 2, ...
std::vector<std::uint32_t> IdOrder(const TableData& data);

// Compares two point names as the viewer sorts them: <0, 0, >0.
int ComparePointNames(std::string_view a, std::string_view b);

// The ten result tables of a project directory, in the order the tables are created, with the
// file each is found under (without regard to case) and whether it exists.
struct ProjectTable {
  TableId table;
  fs::path file;
  bool exists = false;
};
std::vector<ProjectTable> ProjectTables(const fs::path& dir);

// What a table holds, in the words of the suite's windows ("Koordinaten", "Strecken", ...).
std::string_view TableCaption(TableId table);

}  // namespace lota::tabl
