// Reading any result table from its file without knowing its row struct, for the programs that
// show or export whichever of the ten tables the user names (the table viewer).
//
// The values come column by column: numbers (integer, boolean and float fields) as doubles, with
// NaN for no value; texts (text and date-time fields) as UTF-8, empty for no value. A 32-bit
// integer is exact in a double, so nothing is lost.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tables/result_tables.h"
#include "tables/table_descriptions.h"

namespace lota::tables {

// The values of one field, one entry per row.
struct TableFileColumn {
  std::vector<double> numbers;     // integer, boolean and float fields; NaN: no value
  std::vector<std::string> texts;  // text and date-time fields; empty: no value
};

struct TableFileContents {
  fs::path file;                 // the file read (its name as found on disk)
  TableId table = TableId::kPoints;
  TableState state = TableState::kMissing;
  std::size_t row_count = 0;
  std::vector<TableFileColumn> columns;  // one per field of Describe(table), in field order
};

// The table a file of that name holds: the name compared with the ten table file names without
// regard to case ("kootable.db" is KooTABLE). Nothing for any other name.
std::optional<TableId> TableOfFileName(std::string_view file_name);

// Reads every row of the result table in `file`, ordered by ID. The file is found without regard
// to case in its directory. Which table it holds comes from its name (TableOfFileName); a file of
// another name must hold exactly one of the ten tables. The reader writes nothing; it only rolls
// back what a writer that died left in a journal, as every opening does.
//
// False with a message naming the file when it is missing, locked by another program beyond the
// wait (the engine's "database is locked"), damaged or no SQLite file, or no table of the suite:
// none of the tables in it, a field missing, or a value of the wrong kind (text in a number field).
bool ReadTableFile(const fs::path& file, TableFileContents& contents, std::string& error);

}  // namespace lota::tables
