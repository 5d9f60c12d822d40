/*
 * Turns table rows into CSV text and tab-separated clipboard text. WriteCsv writes the header from
 * the stored field names and then the rows, passing every field through CsvField. ExportCsvFile
 * sends the same text to a staged temporary file and commits it over the target only when the
 * whole write succeeded.
 */
#include "lotatabl/csv.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "text/file_commit.h"

namespace lota::tabl {

std::string CsvField(std::string_view text) {
  // Only fields holding a separator, a quote or a line break are quoted; e.g. a"b becomes "a""b",
  // while 12.5 stays bare.
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

void WriteCsv(const TableData& data, std::span<const std::uint32_t> rows, std::ostream& out) {
  const std::size_t columns = data.ColumnCount();
  std::string line;
  for (std::size_t c = 0; c < columns; ++c) {
    if (c > 0) line += ',';
    line += CsvField(data.Field(c).name);
  }
  line += '\n';
  out << line;
  for (std::uint32_t row : rows) {
    line.clear();
    for (std::size_t c = 0; c < columns; ++c) {
      if (c > 0) line += ',';
      line += CsvField(data.Text(row, c));
    }
    line += '\n';
    out << line;
  }
}

bool ExportCsvFile(const TableData& data, std::span<const std::uint32_t> rows,
                   const fs::path& target, std::string& error) {
  FileCommitSet files;  // removes the temporary file unless committed
  const fs::path temporary = files.Stage(target);
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    // When the file could not be opened nothing is written, and the failed stream falls through to
    // the error below with errno's message.
    if (out) WriteCsv(data, rows, out);
    out.flush();
    if (!out) {
      error = target.filename().string() + ": kann nicht geschrieben werden (" +
              std::strerror(errno) + ")";
      return false;
    }
  }
  return files.Commit(error);
}

std::string TabSeparated(const std::vector<std::vector<std::string>>& cells) {
  std::string out;
  for (const auto& row : cells) {
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (c > 0) out += '\t';
      // Rows may differ in length; each row still ends with LF.
      for (char ch : row[c]) out += (ch == '\t' || ch == '\r' || ch == '\n') ? ' ' : ch;
    }
    out += '\n';
  }
  return out;
}

}  // namespace lota::tabl
