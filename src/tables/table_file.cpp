// Reading a whole result table from a file the user names, column by column.
#include "tables/table_file.h"

#include <cmath>
#include <limits>
#include <system_error>

#include "sqlite_support.h"
#include "text/file_names.h"

namespace lota::tables {
namespace {

using namespace detail;

// Integer, boolean and float fields are all read into the double column `numbers`; every other
// field type is read into `texts`.
bool IsNumberField(FieldType type) {
  return type == FieldType::kInteger || type == FieldType::kBoolean || type == FieldType::kFloat;
}

// The one table of the suite that the open file holds; false when it holds none or several.
bool TableInside(sqlite3* db, const std::string& name, TableId& table, std::string& error) {
  const std::string what = name + ": kann nicht gelesen werden";
  int found_count = 0;
  // Every suite table is probed, without stopping at the first hit, so a file holding two of them
  // is counted twice and rejected; a failing HasTable aborts with its own error.
  for (TableId id : kAllTables) {
    bool found = false;
    if (!HasTable(db, "main", Describe(id).name, found, what, error)) return false;
    if (found) {
      table = id;
      ++found_count;
    }
  }
  // No hit and several hits end here with the same message; on false, `table` may hold a found id
  // and must not be used.
  if (found_count != 1) {
    error = name + ": die Datei enthält keine Ergebnistabelle der Ausgleichung";
    return false;
  }
  return true;
}

// Any user_version other than the two marker values maps to kUnmarked.
TableState StateOf(int user_version) {
  switch (user_version) {
    case kStateAwaitingRows: return TableState::kAwaitingRows;
    case kStateComplete: return TableState::kComplete;
    default: return TableState::kUnmarked;
  }
}

}  // namespace

// Case-insensitive match against each descriptor's file name, first match wins; nullopt for a name
// outside the suite.
std::optional<TableId> TableOfFileName(std::string_view file_name) {
  for (TableId id : kAllTables) {
    if (EqualNoCase(file_name, Describe(id).file_name)) return id;
  }
  return std::nullopt;
}

bool ReadTableFile(const fs::path& file, TableFileContents& contents, std::string& error) {
  // Reset first, so a false return never leaves rows of an earlier call; only `file` is set before
  // the checks.
  contents = TableFileContents{};
  // A bare file name is looked up in the current directory.
  const fs::path dir = file.has_parent_path() ? file.parent_path() : fs::path(".");
  const fs::path path = ResolveName(dir, file.filename());
  // `name` is the resolved file's own name and heads every error message.
  const std::string name = path.has_filename() ? path.filename().string() : path.string();
  contents.file = path;
  std::error_code ec;
  // The error_code overload does not throw; a failing status check counts as "not present".
  if (!fs::is_regular_file(path, ec)) {
    error = name + ": die Tabelle ist nicht vorhanden (" + path.string() + ")";
    return false;
  }
  const std::string what = name + ": kann nicht gelesen werden";

  // Opened for writing when the file allows it, so that a journal left by a crashed writer is
  // rolled back before anything is read; the connection itself writes nothing.
  Database db;
  if (!OpenDatabase(path, SQLITE_OPEN_READWRITE, db, what, error)) return false;
  if (!Execute(db.get(), "PRAGMA query_only = 1", what, error)) return false;
  // One read transaction: the state and the rows come from the same commit.
  if (!Execute(db.get(), "BEGIN", what, error)) return false;

  // Placeholder only: on every path that goes on, one of the two branches below overwrites it.
  TableId table = TableId::kPoints;
  // A file name known to the suite fixes the table, and other tables in the file are ignored;
  // otherwise the content must show exactly one suite table.
  if (const auto by_name = TableOfFileName(name)) {
    table = *by_name;
    bool found = false;
    if (!HasTable(db.get(), "main", Describe(table).name, found, what, error)) return false;
    if (!found) {
      error = name + ": die Datei enthält keine Tabelle " + std::string(Describe(table).name);
      return false;
    }
  } else if (!TableInside(db.get(), name, table, error)) {
    return false;
  }
  const TableDescriptor& t = Describe(table);

  Statement pragma;
  if (!Prepare(db.get(), "PRAGMA user_version", pragma, what, error)) return false;
  if (sqlite3_step(pragma.get()) != SQLITE_ROW) {
    error = Failure(what, db.get());
    return false;
  }
  const TableState state = StateOf(sqlite3_column_int(pragma.get(), 0));
  pragma.reset();

  // A table of the suite's name whose fields differ fails here ("no such column").
  Statement select;
  if (!Prepare(db.get(), SelectAllOrderedQuery(table), select, what, error)) return false;
  // Column i is read as field i, so the select's result columns must follow t.fields in order.
  std::vector<TableFileColumn> columns(t.fields.size());
  std::size_t rows = 0;
  for (;;) {
    const int rc = sqlite3_step(select.get());
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) {
      error = Failure(what, db.get());
      return false;
    }
    // Each row appends exactly one value to every column, so all columns end with `rows` entries.
    for (std::size_t i = 0; i < t.fields.size(); ++i) {
      const FieldDescriptor& f = t.fields[i];
      const int column = static_cast<int>(i);
      const int kind = sqlite3_column_type(select.get(), column);
      bool fits = false;
      if (IsNumberField(f.type)) {
        // NULL fits and becomes NaN, so a missing float and a stored NaN look the same to the
        // caller.
        fits = kind == SQLITE_NULL || kind == SQLITE_INTEGER || kind == SQLITE_FLOAT;
        double value = std::numeric_limits<double>::quiet_NaN();
        if (kind == SQLITE_INTEGER) {
          // Integers beyond 2^53 in magnitude lose precision in the conversion to double.
          value = static_cast<double>(sqlite3_column_int64(select.get(), column));
        } else if (kind == SQLITE_FLOAT) {
          value = sqlite3_column_double(select.get(), column);
        }
        columns[i].numbers.push_back(value);
      } else {
        // A NULL text becomes an empty string, which cannot be told apart from a stored ''.
        fits = kind == SQLITE_NULL || kind == SQLITE_TEXT;
        std::string value;
        if (kind == SQLITE_TEXT) {
          const auto* text = sqlite3_column_text(select.get(), column);
          if (text == nullptr) {
            error = Failure(what, db.get());  // out of memory
            return false;
          }
          value.assign(reinterpret_cast<const char*>(text),
                       static_cast<std::size_t>(sqlite3_column_bytes(select.get(), column)));
        }
        columns[i].texts.push_back(std::move(value));
      }
      // The value was already appended, but the false return drops it with the rest, because
      // contents was reset and is only filled at the end.
      if (!fits) {
        // rows counts finished rows, so the message is 1-based: a bad field in the third row reads
        // "Zeile 3".
        error = name + ": Zeile " + std::to_string(rows + 1) + ", Feld " + std::string(f.name) +
                ": der Wert hat nicht die Art des Feldes; die Datei ist keine Ergebnistabelle "
                "der Ausgleichung";
        return false;
      }
    }
    ++rows;
  }
  // The select is finished before COMMIT ends the read transaction.
  select.reset();
  if (!Execute(db.get(), "COMMIT", what, error)) return false;

  // Contents are filled only after COMMIT succeeds, so on false the caller sees only the reset
  // struct and its path.
  contents.table = table;
  contents.state = state;
  contents.row_count = rows;
  contents.columns = std::move(columns);
  return true;
}

}  // namespace lota::tables
