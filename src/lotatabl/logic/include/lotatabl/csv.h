// Tables as CSV text (RFC 4180): fields separated by commas, a field holding a comma, a quote, a
// CR or an LF quoted with its quotes doubled, LF after every line, UTF-8, the viewer's display
// texts (so "." as the decimal point and no value as an empty field). The header line holds the
// field names as stored (X(GPS), H), not the display labels.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "lotatabl/table_data.h"

namespace lota::tabl {

// One field as CSV writes it.
std::string CsvField(std::string_view text);

// The header line and the given rows (in that order), each ended by LF.
void WriteCsv(const TableData& data, std::span<const std::uint32_t> rows, std::ostream& out);

// Writes the CSV of the rows to `target`, completely or not at all (a temporary file beside it,
// renamed over it). False with a message naming the file.
bool ExportCsvFile(const TableData& data, std::span<const std::uint32_t> rows,
                   const fs::path& target, std::string& error);

// The selected cells as tab-separated text for the clipboard: one line per row, one field per
// column, the display texts, tabs and line breaks inside a text turned into blanks; `cells[r][c]`
// is the text of row r and column c of the selection's rectangle (empty for cells not selected).
std::string TabSeparated(const std::vector<std::vector<std::string>>& cells);

}  // namespace lota::tabl
