// Reading a table's rows ordered by ID.
#include <system_error>

#include "row_binding.h"
#include "sqlite_support.h"
#include "tables/result_tables.h"

namespace lota::tables {
namespace {

using namespace detail;

// RowTable<Row>::kId picks the table for a row type. `rows` is cleared on entry and on each later
// failure, so a caller never keeps a partial list.
template <class Row>
bool ReadAll(const fs::path& dir, std::vector<Row>& rows, std::string& error) {
  rows.clear();
  const TableDescriptor& t = Describe(RowTable<Row>::kId);
  const std::string what = std::string(t.file_name) + ": kann nicht gelesen werden";
  // TableFilePath fixes the file name by table id, so, unlike ReadTableFile, nothing here matches
  // names or checks which tables the file holds.
  const fs::path path = TableFilePath(dir, t.id);
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    error = std::string(t.file_name) + ": die Tabelle ist nicht vorhanden (" + path.string() + ")";
    return false;
  }
  // Opened for writing when the file allows it, so that a journal left by a crashed writer is
  // rolled back before anything is read; the connection itself writes nothing.
  Database db;
  if (!OpenDatabase(path, SQLITE_OPEN_READWRITE, db, what, error) ||
      !Execute(db.get(), "PRAGMA query_only = 1", what, error)) {
    return false;
  }
  Statement select;
  // Fails when the table or one of its fields is missing from the file.
  if (!Prepare(db.get(), SelectAllOrderedQuery(t.id), select, what, error)) return false;
  for (;;) {
    const int rc = sqlite3_step(select.get());
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) {
      error = Failure(what, db.get());
      rows.clear();
      return false;
    }
    Row row;
    // ReadRow returns no status, so an allocation failure while copying values is only seen
    // through the connection's error code afterwards.
    ReadRow(select.get(), row);
    if (sqlite3_errcode(db.get()) == SQLITE_NOMEM) {
      error = Failure(what, db.get());
      rows.clear();
      return false;
    }
    rows.push_back(std::move(row));
  }
  // No explicit transaction: the single select reads one consistent state in its own implicit read
  // transaction.
  return true;
}

}  // namespace

// One overload per row type; each instantiates ReadAll, whose row type selects the table.
bool ReadRows(const fs::path& dir, std::vector<GpsVectorRow>& rows, std::string& error) {
  return ReadAll(dir, rows, error);
}
bool ReadRows(const fs::path& dir, std::vector<DistanceRow>& rows, std::string& error) {
  return ReadAll(dir, rows, error);
}
bool ReadRows(const fs::path& dir, std::vector<HeightDifferenceRow>& rows, std::string& error) {
  return ReadAll(dir, rows, error);
}
bool ReadRows(const fs::path& dir, std::vector<DirectionRow>& rows, std::string& error) {
  return ReadAll(dir, rows, error);
}
bool ReadRows(const fs::path& dir, std::vector<PointRow>& rows, std::string& error) {
  return ReadAll(dir, rows, error);
}
bool ReadRows(const fs::path& dir, std::vector<WgsPointRow>& rows, std::string& error) {
  return ReadAll(dir, rows, error);
}
bool ReadRows(const fs::path& dir, std::vector<StartSystemPointRow>& rows, std::string& error) {
  return ReadAll(dir, rows, error);
}
bool ReadRows(const fs::path& dir, std::vector<MeasuringLineRow>& rows, std::string& error) {
  return ReadAll(dir, rows, error);
}
bool ReadRows(const fs::path& dir, std::vector<DistanceCheckRow>& rows, std::string& error) {
  return ReadAll(dir, rows, error);
}
bool ReadRows(const fs::path& dir, std::vector<PostPointRow>& rows, std::string& error) {
  return ReadAll(dir, rows, error);
}

}  // namespace lota::tables
