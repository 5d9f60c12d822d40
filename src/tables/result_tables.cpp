// Creation of the table files and the writer that appends the rows of one run.
//
// One run, one transaction: the writer opens the first table file as its main database and
// attaches the others, so a single COMMIT covers every file (SQLite commits attached rollback-
// journal databases atomically through a super-journal). The commit also sets each file's state
// to complete. Until then the rows exist only inside the transaction: a writer destroyed without a
// commit rolls back, and after a crash the next connection to open a file rolls it back from its
// journal.
#include "tables/result_tables.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cctype>
#include <system_error>
#include <utility>

#include "text/file_names.h"
#include "row_binding.h"
#include "sqlite_support.h"

namespace lota::tables {
namespace {

using namespace detail;

std::string SqlType(FieldType type) {
  switch (type) {
    case FieldType::kInteger:
    case FieldType::kBoolean: return "INTEGER";
    case FieldType::kFloat: return "REAL";
    case FieldType::kText:
    case FieldType::kDateTime: return "TEXT";
  }
  return "ANY";
}

// The table's schema. The constants in the constraints belong to the schema, not to any row.
std::string CreateTableSql(const TableDescriptor& t) {
  std::string sql = "CREATE TABLE " + QuoteIdentifier(t.name) + " (";
  for (std::size_t i = 0; i < t.fields.size(); ++i) {
    const FieldDescriptor& f = t.fields[i];
    const std::string name = QuoteIdentifier(f.name);
    if (i > 0) sql += ", ";
    sql += name + " " + SqlType(f.type);
    if (f.required) sql += " NOT NULL";
    if (f.name == "ID") sql += " PRIMARY KEY";
    switch (f.type) {
      case FieldType::kInteger:
        sql += " CHECK (" + name + " BETWEEN -2147483648 AND 2147483647)";
        break;
      case FieldType::kBoolean:
        sql += " CHECK (" + name + " IN (0, 1))";
        break;
      case FieldType::kText:
        sql += " CHECK (length(" + name + ") <= " + std::to_string(f.size) + ")";
        break;
      case FieldType::kDateTime:
        sql += " CHECK (" + name +
               " GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]T[0-9][0-9]:[0-9][0-9]:[0-9][0-9]')";
        break;
      case FieldType::kFloat:
        break;
    }
  }
  sql += ") STRICT";
  return sql;
}

std::string InsertSql(const TableDescriptor& t, std::string_view schema) {
  std::string columns;
  std::string parameters;
  for (std::size_t i = 0; i < t.fields.size(); ++i) {
    if (i > 0) {
      columns += ", ";
      parameters += ", ";
    }
    columns += QuoteIdentifier(t.fields[i].name);
    parameters += '?';
    parameters += std::to_string(i + 1);
  }
  return "INSERT INTO " + QuoteIdentifier(schema) + "." + QuoteIdentifier(t.name) + " (" +
         columns + ") VALUES (" + parameters + ")";
}

std::string FileWhat(const TableDescriptor& t) { return std::string(t.file_name); }

bool RemoveIfPresent(const fs::path& path, const TableDescriptor& t, std::string& error) {
  std::error_code ec;
  fs::remove(path, ec);
  if (ec) {
    error = FileWhat(t) + ": " + path.filename().string() + " kann nicht gelöscht werden (" +
            ec.message() + ")";
    return false;
  }
  return true;
}

// Writes a file's data through to the disk.
bool SyncFile(const fs::path& path, std::string_view what, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) {
    error = std::string(what) + ": " + std::generic_category().message(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  ::close(fd);
  return true;
}

// Makes the renames in `dir` durable; a file system that cannot sync a directory is no error.
void SyncDirectory(const fs::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// The table's file under the suite's spelling and every other entry of `dir` whose name differs
// from it only in case (kootable.db, KOOTABLE.DB): all of them are the table's file.
bool FilesNamedLike(const fs::path& dir, const TableDescriptor& t, std::vector<fs::path>& files,
                    std::string& error) {
  files = {dir / std::string(t.file_name)};
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name != t.file_name && EqualNoCase(name, t.file_name)) files.push_back(it->path());
  }
  if (ec) {
    error = FileWhat(t) + ": Verzeichnis kann nicht gelesen werden (" + ec.message() + ")";
    return false;
  }
  return true;
}

bool RecreateTable(const fs::path& dir, const TableDescriptor& t, std::string& error) {
  const std::string file_name(t.file_name);
  const fs::path target = dir / file_name;
  const fs::path building = dir / ("." + file_name + ".new");

  // The new file is built aside, so no program ever opens a table file without its table.
  if (!RemoveIfPresent(building, t, error) ||
      !RemoveIfPresent(fs::path(building.string() + "-journal"), t, error)) {
    return false;
  }
  {
    Database db;
    const std::string what = FileWhat(t) + " in " + dir.string() + ": kann nicht angelegt werden";
    if (!OpenDatabase(building, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, db, what, error) ||
        // No journal and no syncs while building: the file has no name a reader knows yet,
        // and it is synced once, whole, before it gets one.
        !Execute(db.get(),
                 "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; BEGIN; " +
                     CreateTableSql(t) + "; PRAGMA user_version = " +
                     std::to_string(kStateAwaitingRows) + "; COMMIT;",
                 what, error) ||
        !CloseDatabase(db, what, error) || !SyncFile(building, what, error)) {
      db.reset();
      std::error_code ec;
      fs::remove(building, ec);
      return false;
    }
  }

  // An existing table is deleted: the old file first, then any journal it left behind (a stale
  // journal must never be played back into the new file), then the new file takes the name.
  // Should the process end in between, the table is missing, never half there. A super-journal
  // of an interrupted commit stays: the journals of the other tables still need it.
  const auto give_up = [&building] {
    std::error_code ignored;
    fs::remove(building, ignored);
    return false;
  };
  std::vector<fs::path> old_files;
  if (!FilesNamedLike(dir, t, old_files, error)) return give_up();
  for (const fs::path& old : old_files) {
    if (!RemoveIfPresent(old, t, error)) return give_up();
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
      if (!RemoveIfPresent(fs::path(old.string() + suffix), t, error)) return give_up();
    }
  }
  std::error_code ec;
  fs::rename(building, target, ec);
  if (ec) {
    error = FileWhat(t) + ": kann nicht angelegt werden (" + ec.message() + ")";
    return give_up();
  }
  return true;
}

}  // namespace

fs::path TableFilePath(const fs::path& dir, TableId table) {
  return ResolveName(dir, std::string(Describe(table).file_name));
}

bool RecreateTables(const fs::path& dir, std::span<const TableId> tables, std::string& error) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    error = dir.string() + ": Projektverzeichnis nicht gefunden";
    return false;
  }
  bool ok = true;
  for (TableId id : tables) {
    if (!RecreateTable(dir, Describe(id), error)) {
      ok = false;
      break;
    }
  }
  SyncDirectory(dir);
  return ok;
}

bool ReadTableState(const fs::path& dir, TableId table, TableState& state, std::string& error) {
  const TableDescriptor& t = Describe(table);
  state = TableState::kMissing;
  const fs::path path = TableFilePath(dir, table);
  std::error_code ec;
  if (!fs::exists(path, ec)) return true;
  const std::string what = FileWhat(t) + ": kann nicht gelesen werden";
  Database db;
  if (!OpenDatabase(path, SQLITE_OPEN_READWRITE, db, what, error)) return false;
  bool found = false;
  if (!HasTable(db.get(), "main", t.name, found, what, error)) return false;
  if (!found) return true;
  Statement pragma;
  if (!Prepare(db.get(), "PRAGMA user_version", pragma, what, error)) return false;
  if (sqlite3_step(pragma.get()) != SQLITE_ROW) {
    error = Failure(what, db.get());
    return false;
  }
  switch (sqlite3_column_int(pragma.get(), 0)) {
    case kStateAwaitingRows: state = TableState::kAwaitingRows; break;
    case kStateComplete: state = TableState::kComplete; break;
    default: state = TableState::kUnmarked; break;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// The writer

struct ResultTablesWriter::Impl {
  struct Target {
    TableId id;
    std::string schema;
    Statement insert;
  };
  Database db;
  std::vector<Target> targets;
  std::array<int, kTableCount> slot{};  // index into targets, or -1
  bool broken = false;                  // the engine ended the transaction

  Impl() { slot.fill(-1); }

  // Ends the transaction (when one is open) and closes everything.
  void Discard() {
    // Nobody is left to hear of a failed ROLLBACK here; closing the connection rolls back all
    // the same, and a crash is rolled back from the journals by the next opening.
    if (db && !sqlite3_get_autocommit(db.get())) {
      (void)sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    targets.clear();
    db.reset();
  }

  template <class Row>
  bool Append(const Row& row, std::string& error) {
    const TableDescriptor& t = Describe(RowTable<Row>::kId);
    if (!db) {
      error = FileWhat(t) + ": die Ergebnistabellen sind nicht zum Schreiben geöffnet";
      return false;
    }
    const int index = slot[static_cast<std::size_t>(t.id)];
    if (index < 0) {
      error = FileWhat(t) + ": die Tabelle ist nicht zum Schreiben geöffnet";
      return false;
    }
    if (broken) {
      error = FileWhat(t) + ": das Schreiben der Ergebnistabellen ist bereits gescheitert";
      return false;
    }
    sqlite3_stmt* insert = targets[static_cast<std::size_t>(index)].insert.get();
    const bool bound = BindRow(insert, row, error);
    const int rc = bound ? sqlite3_step(insert) : SQLITE_OK;
    if (bound && rc != SQLITE_DONE) {
      error = FileWhat(t) + ": Zeile mit ID " + std::to_string(row.ID) +
              " kann nicht gespeichert werden: " + EngineMessage(db.get());
    }
    (void)sqlite3_reset(insert);  // repeats the step's result, already handled
    if (bound && rc == SQLITE_DONE) return true;
    // No text of this row may stay bound once the row is gone (every row binds every parameter
    // anyway, so only the failure path needs this).
    (void)sqlite3_clear_bindings(insert);  // cannot fail
    // A refused row leaves the transaction as it was; an I/O error or a full disk may have
    // ended it, and then nothing more can be stored.
    if (sqlite3_get_autocommit(db.get())) broken = true;
    return false;
  }
};

ResultTablesWriter::ResultTablesWriter() = default;
ResultTablesWriter::~ResultTablesWriter() { Rollback(); }
ResultTablesWriter::ResultTablesWriter(ResultTablesWriter&&) noexcept = default;
ResultTablesWriter& ResultTablesWriter::operator=(ResultTablesWriter&& other) noexcept {
  if (this != &other) {
    Rollback();
    impl_ = std::move(other.impl_);
  }
  return *this;
}

bool ResultTablesWriter::IsOpen() const { return impl_ && impl_->db; }

void ResultTablesWriter::Rollback() {
  if (impl_) impl_->Discard();
  impl_.reset();
}

bool ResultTablesWriter::Open(const fs::path& dir, std::span<const TableId> tables,
                              std::string& error) {
  Rollback();
  if (tables.empty() || tables.size() > kTableCount) {
    error = "Ergebnistabellen: ungültige Auswahl von " + std::to_string(tables.size()) + " Tabellen";
    return false;
  }
  auto impl = std::make_unique<Impl>();
  for (std::size_t i = 0; i < tables.size(); ++i) {
    int& slot = impl->slot[static_cast<std::size_t>(tables[i])];
    if (slot >= 0) {
      error = FileWhat(Describe(tables[i])) + ": die Tabelle ist zweimal gewählt";
      return false;
    }
    slot = static_cast<int>(i);
  }

  // Every file must exist: attaching a missing one would create an empty file without a table.
  std::vector<fs::path> paths;
  for (TableId id : tables) {
    paths.push_back(TableFilePath(dir, id));
    std::error_code ec;
    if (!fs::is_regular_file(paths.back(), ec)) {
      error = FileWhat(Describe(id)) + ": die Tabelle ist nicht angelegt (" +
              paths.back().string() + ")";
      return false;
    }
  }

  const std::string first_what = FileWhat(Describe(tables[0])) + ": kann nicht geöffnet werden";
  if (!OpenDatabase(paths[0], SQLITE_OPEN_READWRITE, impl->db, first_what, error)) return false;
  sqlite3* db = impl->db.get();
  if (sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, -1) < static_cast<int>(tables.size()) - 1) {
    error = "Ergebnistabellen: die Datenbank kann nicht " + std::to_string(tables.size()) +
            " Dateien zugleich öffnen";
    return false;
  }
  for (std::size_t i = 0; i < tables.size(); ++i) {
    const TableDescriptor& t = Describe(tables[i]);
    const std::string what = FileWhat(t) + ": kann nicht geöffnet werden";
    std::string schema = i == 0 ? "main" : "t" + std::to_string(i);
    if (i > 0) {
      Statement attach;
      const std::string file = paths[i].string();
      if (!Prepare(db, "ATTACH DATABASE ?1 AS " + QuoteIdentifier(schema), attach, what, error)) {
        return false;
      }
      if (sqlite3_bind_text(attach.get(), 1, file.c_str(), static_cast<int>(file.size()),
                            SQLITE_TRANSIENT) != SQLITE_OK ||
          sqlite3_step(attach.get()) != SQLITE_DONE) {
        error = Failure(what, db);
        return false;
      }
    }
    bool found = false;
    if (!HasTable(db, schema, t.name, found, what, error)) return false;
    if (!found) {
      error = FileWhat(t) + ": die Datei enthält keine Tabelle " + std::string(t.name);
      return false;
    }
    impl->targets.push_back({t.id, std::move(schema), nullptr});
  }
  if (!Execute(db, "BEGIN IMMEDIATE", "Ergebnistabellen: Transaktion kann nicht beginnen", error)) {
    return false;
  }
  for (auto& target : impl->targets) {
    const TableDescriptor& t = Describe(target.id);
    if (!Prepare(db, InsertSql(t, target.schema), target.insert,
                 FileWhat(t) + ": kann nicht beschrieben werden", error)) {
      impl->Discard();
      return false;
    }
  }
  impl_ = std::move(impl);
  return true;
}

bool ResultTablesWriter::Commit(std::string& error) {
  if (!IsOpen()) {
    error = "Ergebnistabellen: nichts zu speichern, die Tabellen sind nicht geöffnet";
    return false;
  }
  Impl& impl = *impl_;
  bool ok = !impl.broken;
  if (!ok) error = "Ergebnistabellen: das Schreiben ist gescheitert, nichts wurde gespeichert";
  for (auto& target : impl.targets) {
    target.insert.reset();
    if (ok) {
      ok = Execute(impl.db.get(),
                   "PRAGMA " + QuoteIdentifier(target.schema) + ".user_version = " +
                       std::to_string(kStateComplete),
                   FileWhat(Describe(target.id)) + ": kann nicht abgeschlossen werden", error);
    }
  }
  if (ok) {
    ok = Execute(impl.db.get(), "COMMIT", "Ergebnistabellen: kann nicht gespeichert werden", error);
  }
  impl.Discard();  // rolls back what a failed commit left open
  impl_.reset();
  return ok;
}

bool ResultTablesWriter::Append(const GpsVectorRow& row, std::string& error) {
  return impl_ ? impl_->Append(row, error) : Impl().Append(row, error);
}
bool ResultTablesWriter::Append(const DistanceRow& row, std::string& error) {
  return impl_ ? impl_->Append(row, error) : Impl().Append(row, error);
}
bool ResultTablesWriter::Append(const HeightDifferenceRow& row, std::string& error) {
  return impl_ ? impl_->Append(row, error) : Impl().Append(row, error);
}
bool ResultTablesWriter::Append(const DirectionRow& row, std::string& error) {
  return impl_ ? impl_->Append(row, error) : Impl().Append(row, error);
}
bool ResultTablesWriter::Append(const PointRow& row, std::string& error) {
  return impl_ ? impl_->Append(row, error) : Impl().Append(row, error);
}
bool ResultTablesWriter::Append(const WgsPointRow& row, std::string& error) {
  return impl_ ? impl_->Append(row, error) : Impl().Append(row, error);
}
bool ResultTablesWriter::Append(const StartSystemPointRow& row, std::string& error) {
  return impl_ ? impl_->Append(row, error) : Impl().Append(row, error);
}
bool ResultTablesWriter::Append(const MeasuringLineRow& row, std::string& error) {
  return impl_ ? impl_->Append(row, error) : Impl().Append(row, error);
}
bool ResultTablesWriter::Append(const DistanceCheckRow& row, std::string& error) {
  return impl_ ? impl_->Append(row, error) : Impl().Append(row, error);
}
bool ResultTablesWriter::Append(const PostPointRow& row, std::string& error) {
  return impl_ ? impl_->Append(row, error) : Impl().Append(row, error);
}

}  // namespace lota::tables
