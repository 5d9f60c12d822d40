// Creation of the table files and the writer that appends the rows of one run.
//
// One run, one transaction: the writer opens the first table file as its main database and
// attaches the others, so a single COMMIT covers every file (SQLite commits attached rollback-
// journal databases atomically through a super-journal; new files beside the current ones need
// no journal on disk, see OpenFiles). The commit also sets each file's state to complete. Until
// then the rows exist only inside the transaction: a writer destroyed without a commit rolls back,
// and after a crash the next connection to open a file rolls it back from its journal.
#include "tables/result_tables.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cctype>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>

#include "text/file_commit.h"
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

// The page size of the table files, bytes.
constexpr int kPageSize = 64 * 1024;

// Builds the empty table, awaiting rows, in `building` (synced to disk only when it is installed).
bool BuildTableFile(const fs::path& dir, const fs::path& building, const TableDescriptor& t,
                    std::string& error) {
  // The new file is built aside, so no program ever opens a table file without its table.
  if (!RemoveIfPresent(building, t, error) ||
      !RemoveIfPresent(fs::path(building.string() + "-journal"), t, error)) {
    return false;
  }
  Database db;
  const std::string what = FileWhat(t) + " in " + dir.string() + ": kann nicht angelegt werden";
  if (!OpenDatabase(building, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, db, what, error) ||
      // No journal and no syncs while building: the file has no name a reader knows yet,
      // and it is synced once, whole, before it gets one (NewTableFiles::Install). Pages of
      // 64 KiB: a large network's rows are written in a sixteenth of the pages (and system
      // calls) of the default size.
      !Execute(db.get(),
               "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA page_size = " +
                   std::to_string(kPageSize) + "; BEGIN; " + CreateTableSql(t) +
                   "; PRAGMA user_version = " + std::to_string(kStateAwaitingRows) + "; COMMIT;",
               what, error) ||
      !CloseDatabase(db, what, error)) {
    db.reset();
    std::error_code ec;
    fs::remove(building, ec);
    return false;
  }
  return true;
}

}  // namespace

fs::path TableFilePath(const fs::path& dir, TableId table) {
  return ResolveName(dir, std::string(Describe(table).file_name));
}

// ---------------------------------------------------------------------------------------------
// New table files

struct NewTableFiles::Impl {
  struct Lock {
    TableId id;
    Database db;  // holds an exclusive transaction on the current file
  };
  fs::path dir;
  std::vector<TableId> tables;
  std::vector<Lock> locks;
  bool locked = false;

  fs::path NewPath(TableId id) const {
    return TemporaryPathBeside(dir / std::string(Describe(id).file_name));
  }

  // Ends the lock transactions; nothing was written in them.
  void Unlock() {
    for (Lock& l : locks) {
      if (l.db && !sqlite3_get_autocommit(l.db.get())) {
        (void)sqlite3_exec(l.db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
      }
    }
    locks.clear();
    locked = false;
  }

  void RemoveNewFiles() {
    std::error_code ec;
    for (TableId id : tables) fs::remove(NewPath(id), ec);
    tables.clear();
  }
};

NewTableFiles::NewTableFiles() = default;
NewTableFiles::~NewTableFiles() { Discard(); }

void NewTableFiles::Discard() {
  if (!impl_) return;
  impl_->Unlock();
  impl_->RemoveNewFiles();
  impl_.reset();
}

bool NewTableFiles::Built() const { return impl_ != nullptr; }

const fs::path& NewTableFiles::Directory() const {
  static const fs::path none;
  return impl_ ? impl_->dir : none;
}

fs::path NewTableFiles::NewFilePath(TableId table) const {
  if (!impl_) return {};
  for (TableId id : impl_->tables) {
    if (id == table) return impl_->NewPath(id);
  }
  return {};
}

bool NewTableFiles::Build(const fs::path& dir, std::span<const TableId> tables, std::string& error) {
  Discard();
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    error = dir.string() + ": Projektverzeichnis nicht gefunden";
    return false;
  }
  auto impl = std::make_unique<Impl>();
  impl->dir = dir;
  for (TableId id : tables) {
    if (std::find(impl->tables.begin(), impl->tables.end(), id) != impl->tables.end()) continue;
    if (!BuildTableFile(dir, impl->NewPath(id), Describe(id), error)) {
      impl->RemoveNewFiles();
      return false;
    }
    impl->tables.push_back(id);
  }
  impl_ = std::move(impl);
  return true;
}

bool NewTableFiles::LockCurrent(std::string& error) {
  if (!impl_) {
    error = "Ergebnistabellen: es sind keine neuen Tabellen angelegt";
    return false;
  }
  Impl& impl = *impl_;
  if (impl.locked) return true;
  for (TableId id : impl.tables) {
    const TableDescriptor& t = Describe(id);
    std::vector<fs::path> current;
    if (!FilesNamedLike(impl.dir, t, current, error)) {
      impl.Unlock();
      return false;
    }
    for (const fs::path& file : current) {
      std::error_code ec;
      if (!fs::exists(file, ec)) continue;
      // Another program's transaction on the file is waited for (busy timeout), as any writer
      // of the table would wait; its data must never be deleted under it.
      const std::string what = FileWhat(t) + ": kann nicht ersetzt werden";
      Impl::Lock lock{id, nullptr};
      if (!OpenDatabase(file, SQLITE_OPEN_READWRITE, lock.db, what, error)) {
        impl.Unlock();
        return false;
      }
      char* message = nullptr;
      const int rc = sqlite3_exec(lock.db.get(), "BEGIN EXCLUSIVE", nullptr, nullptr, &message);
      sqlite3_free(message);
      // A file that is no database holds nothing another program could be writing.
      if (rc == SQLITE_NOTADB) continue;
      if (rc != SQLITE_OK) {
        error = Failure(what, lock.db.get());
        impl.Unlock();
        return false;
      }
      impl.locks.push_back(std::move(lock));
    }
  }
  impl.locked = true;
  return true;
}

bool NewTableFiles::Install(std::string& error) {
  if (!LockCurrent(error)) return false;
  Impl& impl = *impl_;
  bool ok = true;
  std::size_t installed = 0;
  for (; installed < impl.tables.size() && ok; ++installed) {
    const TableId id = impl.tables[installed];
    const TableDescriptor& t = Describe(id);
    const fs::path target = impl.dir / std::string(t.file_name);
    std::vector<fs::path> current;
    ok = FilesNamedLike(impl.dir, t, current, error);
    // A journal beside the name would be taken for the new file's own: it goes first. (A file
    // this process holds locked has none: taking the lock rolled back what another left.)
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
      ok = ok && RemoveIfPresent(fs::path(target.string() + suffix), t, error);
    }
    // The new file (its rows written without syncs, see ResultTablesWriter::Open) reaches the
    // disk whole before it gets its name.
    if (ok && !SyncFileToDisk(impl.NewPath(id))) {
      error = FileWhat(t) + ": kann nicht angelegt werden (" + std::generic_category().message(errno) + ")";
      ok = false;
    }
    std::error_code ec;
    if (ok && !RenameIntoPlace(impl.NewPath(id), target, ec)) {
      error = FileWhat(t) + ": kann nicht angelegt werden (" + ec.message() + ")";
      ok = false;
    }
    // The other spellings of the table's name held the old table.
    for (const fs::path& old : current) {
      if (!ok || old == target) continue;
      ok = RemoveIfPresent(old, t, error);
      for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        ok = ok && RemoveIfPresent(fs::path(old.string() + suffix), t, error);
      }
    }
  }
  SyncDirectoryToDisk(impl.dir);
  impl.Unlock();
  if (ok) impl.tables.clear();
  Discard();
  return ok;
}

bool RecreateTables(const fs::path& dir, std::span<const TableId> tables, std::string& error) {
  NewTableFiles files;
  return files.Build(dir, tables, error) && files.Install(error);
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

  // Storing in the background (StoreInBackground): the caller fills a batch of rows and hands it
  // to the thread, which stores the rows in the order they came; the connection is used by one
  // thread at a time (the caller only once the thread has ended).
  using AnyRow = std::variant<GpsVectorRow, DistanceRow, HeightDifferenceRow, DirectionRow, PointRow, WgsPointRow,
                              StartSystemPointRow, MeasuringLineRow, DistanceCheckRow, PostPointRow>;
  static constexpr std::size_t kBatchRows = 512;
  static constexpr std::size_t kQueuedBatches = 16;  // the caller waits while this many are queued
  struct Background {
    std::thread thread;
    std::mutex mutex;
    std::condition_variable work;  // a batch queued, or the end
    std::condition_variable done;  // a batch taken or stored
    std::deque<std::vector<AnyRow>> queue;
    bool busy = false;             // the thread is storing a batch
    bool end = false;
    std::optional<std::string> failure;  // the first row the engine did not store, with the reason
    std::atomic<bool> failed{false};
  };
  std::unique_ptr<Background> background;
  std::vector<AnyRow> batch;               // rows not handed to the thread yet
  std::optional<std::string> unreported;   // a failure of the thread no call has reported yet
  std::array<std::int64_t, kTableCount> highest_id;  // of the rows appended so far, per table

  Impl() {
    slot.fill(-1);
    highest_id.fill(std::numeric_limits<std::int64_t>::min());
  }
  ~Impl() { EndBackground(false); }

  void StartBackground() {
    if (background || !db || broken) return;
    background = std::make_unique<Background>();
    try {
      background->thread = std::thread([this] { StoreQueued(); });
    } catch (const std::system_error&) {
      background.reset();  // no second thread to be had: the caller's thread stores the rows
      return;
    }
    batch.reserve(kBatchRows);
  }

  // The thread: stores the queued batches until the end.
  void StoreQueued() {
    Background& b = *background;
    std::unique_lock lock(b.mutex);
    for (;;) {
      b.work.wait(lock, [&] { return b.end || !b.queue.empty(); });
      if (b.queue.empty()) return;
      std::vector<AnyRow> rows = std::move(b.queue.front());
      b.queue.pop_front();
      b.busy = true;
      lock.unlock();
      b.done.notify_all();
      std::optional<std::string> failure;
      try {
        std::string error;
        for (const AnyRow& row : rows) {
          const bool stored = std::visit([&](const auto& r) { return Append(r, error); }, row);
          if (!stored && !failure) failure = error;
        }
      } catch (...) {
        broken = true;  // nothing more is stored
        if (!failure) failure = "Ergebnistabellen: zu wenig Speicher";
      }
      lock.lock();
      if (failure && !b.failure) {
        b.failure = std::move(failure);
        b.failed = true;
      }
      b.busy = false;
      b.done.notify_all();
    }
  }

  // Hands the batch to the thread, waiting while its queue is full.
  void Hand() {
    Background& b = *background;
    {
      std::unique_lock lock(b.mutex);
      b.done.wait(lock, [&] { return b.queue.size() < kQueuedBatches; });
      b.queue.push_back(std::move(batch));
    }
    b.work.notify_one();
    batch = {};
    batch.reserve(kBatchRows);
  }

  // Ends the thread, after it has stored every row handed to it (or, when `store` is false, only
  // the batch it is storing). From then on the caller's thread stores the rows.
  void EndBackground(bool store) {
    if (!background) return;
    Background& b = *background;
    if (store && !batch.empty()) Hand();
    {
      std::lock_guard lock(b.mutex);
      if (!store) b.queue.clear();
      b.end = true;
    }
    b.work.notify_one();
    b.thread.join();
    if (b.failure) unreported = std::move(b.failure);
    background.reset();
    batch = {};
  }

  // Appends a row: in the background when the engine is sure to store it (every value passes
  // the checks, its ID is above those of the table so far, nothing has failed), otherwise here,
  // after the thread has stored the rows before it and ended. So a refused row gets the same
  // answer as without the thread; only a failure of the engine as a whole (disk full, I/O) is
  // reported by a later call than the row's own, or by the commit.
  template <class Row>
  bool AppendRow(const Row& row, std::string& error) {
    std::int64_t& highest = highest_id[static_cast<std::size_t>(RowTable<Row>::kId)];
    const bool new_id = row.ID > highest;
    if (new_id) highest = row.ID;
    if (background && new_id && slot[static_cast<std::size_t>(RowTable<Row>::kId)] >= 0 &&
        !background->failed.load(std::memory_order_relaxed) && PassesEveryCheck(row)) {
      batch.emplace_back(std::in_place_type<Row>, row);
      if (batch.size() >= kBatchRows) Hand();
      return true;
    }
    EndBackground(true);
    if (unreported) {
      // The failure comes first; the row is still stored if the engine takes it.
      std::string own;
      (void)Append(row, own);
      error = std::move(*unreported);
      unreported.reset();
      return false;
    }
    return Append(row, error);
  }

  // Ends the transaction (when one is open) and closes everything.
  void Discard() {
    EndBackground(false);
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

void ResultTablesWriter::StoreInBackground() {
  if (impl_) impl_->StartBackground();
}

void ResultTablesWriter::Rollback() {
  if (impl_) impl_->Discard();
  impl_.reset();
}

bool ResultTablesWriter::Open(const fs::path& dir, std::span<const TableId> tables,
                              std::string& error) {
  std::vector<fs::path> paths;
  for (TableId id : tables) paths.push_back(TableFilePath(dir, id));
  return OpenFiles(paths, tables, false, error);
}

bool ResultTablesWriter::Open(const NewTableFiles& files, std::span<const TableId> tables,
                              std::string& error) {
  std::vector<fs::path> paths;
  for (TableId id : tables) {
    paths.push_back(files.NewFilePath(id));
    if (paths.back().empty()) {
      error = FileWhat(Describe(id)) + ": die Tabelle ist nicht neu angelegt";
      return false;
    }
  }
  return OpenFiles(paths, tables, true, error);
}

bool ResultTablesWriter::OpenFiles(const std::vector<fs::path>& paths,
                                   std::span<const TableId> tables, bool new_files,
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
  for (std::size_t i = 0; i < tables.size(); ++i) {
    std::error_code ec;
    if (!fs::is_regular_file(paths[i], ec)) {
      error = FileWhat(Describe(tables[i])) + ": die Tabelle ist nicht angelegt (" +
              paths[i].string() + ")";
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
    // A new file has no name a reader knows until NewTableFiles::Install syncs it and renames it
    // into place: the journal on disk and the syncs of the commit protect nothing there. The
    // journal is kept in memory (a refused row and a rollback still undo their changes), and
    // pages the cache gives up while the rows are written go to the file without a sync.
    if (new_files && !Execute(db,
                              "PRAGMA " + QuoteIdentifier(schema) + ".journal_mode = MEMORY; PRAGMA " +
                                  QuoteIdentifier(schema) + ".synchronous = OFF",
                              what, error)) {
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
  impl.EndBackground(true);
  bool ok = !impl.broken && !impl.unreported;
  if (impl.unreported) error = *impl.unreported;
  else if (!ok) error = "Ergebnistabellen: das Schreiben ist gescheitert, nichts wurde gespeichert";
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
  return impl_ ? impl_->AppendRow(row, error) : Impl().Append(row, error);
}
bool ResultTablesWriter::Append(const DistanceRow& row, std::string& error) {
  return impl_ ? impl_->AppendRow(row, error) : Impl().Append(row, error);
}
bool ResultTablesWriter::Append(const HeightDifferenceRow& row, std::string& error) {
  return impl_ ? impl_->AppendRow(row, error) : Impl().Append(row, error);
}
bool ResultTablesWriter::Append(const DirectionRow& row, std::string& error) {
  return impl_ ? impl_->AppendRow(row, error) : Impl().Append(row, error);
}
bool ResultTablesWriter::Append(const PointRow& row, std::string& error) {
  return impl_ ? impl_->AppendRow(row, error) : Impl().Append(row, error);
}
bool ResultTablesWriter::Append(const WgsPointRow& row, std::string& error) {
  return impl_ ? impl_->AppendRow(row, error) : Impl().Append(row, error);
}
bool ResultTablesWriter::Append(const StartSystemPointRow& row, std::string& error) {
  return impl_ ? impl_->AppendRow(row, error) : Impl().Append(row, error);
}
bool ResultTablesWriter::Append(const MeasuringLineRow& row, std::string& error) {
  return impl_ ? impl_->AppendRow(row, error) : Impl().Append(row, error);
}
bool ResultTablesWriter::Append(const DistanceCheckRow& row, std::string& error) {
  return impl_ ? impl_->AppendRow(row, error) : Impl().Append(row, error);
}
bool ResultTablesWriter::Append(const PostPointRow& row, std::string& error) {
  return impl_ ? impl_->AppendRow(row, error) : Impl().Append(row, error);
}

}  // namespace lota::tables
