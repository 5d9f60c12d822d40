// Creating, filling and reading the result tables (one SQLite database file per table in the
// project directory).
//
// Every function reports failure as false plus a message for the caller to print (the
// postprocessor ends with exit code 9 on it); nothing throws and nothing waits for ever: a table
// file locked by another program is waited for at most a few seconds.
//
// Completeness. A table file carries a state in its header (SQLite's user_version):
//   kAwaitingRows  created empty; no run has committed rows since
//   kComplete      the rows of a run have been committed (possibly none: a network without GPS
//                  has a complete, empty GPSTABLE)
// Creation builds the file under a temporary name and renames it into place, under the lock of
// the file it replaces (NewTableFiles). A
// ResultTablesWriter holds one transaction over all the table files it writes; its commit stores
// the rows and marks every one of its tables complete in the same atomic step. A writer destroyed
// or a process ended before the commit leaves the tables as they were: the next opening rolls the
// files back, so no table ever holds part of a run's rows, let alone marked complete.
#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tables/table_descriptions.h"
#include "tables/table_rows.h"

namespace lota::tables {

namespace fs = std::filesystem;

enum class TableState {
  kMissing,       // no such table file, or the file has no such table
  kUnmarked,      // a table file written by another program (no state in its header)
  kAwaitingRows,  // created empty, no rows committed since
  kComplete,      // a run's rows are committed
};

// The table's file in `dir`: the exact name when it exists, else the one entry that matches it
// without regard to case (kootable.db), else the exact name (which then does not exist).
fs::path TableFilePath(const fs::path& dir, TableId table);

// New versions of table files, built beside the current ones (".<file>.new") and put in their
// place together. A writer fills them (ResultTablesWriter::Open on this object); Install renames
// them over the current files. Until then every current table is as it was, and a process that
// ends early leaves only the ".new" files, which the next Build replaces.
//
// The current files are replaced only under their lock: LockCurrent (Install takes it when it was
// not taken) starts an exclusive transaction on each current file, waiting for another program's
// transaction as long as any writer waits (a few seconds), then fails with the engine's message
// ("database is locked"). So a program writing a table is never robbed of its file; it finishes
// first, or this side gives up and leaves everything as it was.
class NewTableFiles {
 public:
  NewTableFiles();
  ~NewTableFiles();  // removes the new files that were not installed, releases the locks
  NewTableFiles(const NewTableFiles&) = delete;
  NewTableFiles& operator=(const NewTableFiles&) = delete;

  // Builds each table empty, awaiting rows, beside its file in `dir`.
  bool Build(const fs::path& dir, std::span<const TableId> tables, std::string& error);
  bool Built() const;
  const fs::path& Directory() const;
  // The new file of a table that was built (empty path otherwise).
  fs::path NewFilePath(TableId table) const;

  // Takes the lock of every current file of the tables built (all spellings of their names).
  bool LockCurrent(std::string& error);
  // Syncs each new file to disk and renames it over the current one, in the order they were
  // built; removes the current files under other spellings and any journal beside the names;
  // releases the locks. Every rename goes through RenameIntoPlace (text/file_commit.h).
  bool Install(std::string& error);
  // Removes the new files and releases the locks; the current files stay.
  void Discard();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Creates each table anew, empty and awaiting rows, in the order given: the new file is built
// aside and, under the lock of the current file, renamed over it (the suite's spelling,
// KooTABLE.DB; files under other spellings are removed). Should the process end in the middle,
// each table is either as it was or new and empty; there is never a file without its table.
bool RecreateTables(const fs::path& dir, std::span<const TableId> tables, std::string& error);
inline bool RecreateAllTables(const fs::path& dir, std::string& error) {
  return RecreateTables(dir, kAllTables, error);
}

// The state of a table file.
bool ReadTableState(const fs::path& dir, TableId table, TableState& state, std::string& error);

// Appends rows to existing table files in one transaction.
class ResultTablesWriter {
 public:
  ResultTablesWriter();
  ~ResultTablesWriter();  // rolls back when not committed
  ResultTablesWriter(const ResultTablesWriter&) = delete;
  ResultTablesWriter& operator=(const ResultTablesWriter&) = delete;
  ResultTablesWriter(ResultTablesWriter&&) noexcept;
  ResultTablesWriter& operator=(ResultTablesWriter&&) noexcept;

  // Opens the files of `tables` in `dir` (found without regard to case; they must exist, see
  // RecreateTables) and starts the transaction. At most ten tables, each once.
  bool Open(const fs::path& dir, std::span<const TableId> tables, std::string& error);
  // The same on the new files of `files` (which must hold every table of `tables`). No reader
  // knows these files yet, so their journal stays in memory and nothing is synced; a process that
  // ends before the commit leaves only new files, which the next Build replaces. Install syncs
  // each file before it renames it into place.
  bool Open(const NewTableFiles& files, std::span<const TableId> tables, std::string& error);
  bool IsOpen() const;

  // From now on the rows are stored by a second thread while the caller goes on, in the order
  // they were appended. Append still answers every row the engine would refuse (a text too long,
  // a taken ID) as without the thread: such a row, and every row after it, is stored by the
  // caller's thread once the rows before it are stored. Only a failure of the engine as a whole
  // (a full disk, an I/O error) is answered by a later Append than the row's own, or by Commit.
  void StoreInBackground();

  // Appends one row to its table, which must be among those opened. A row whose ID is already in
  // the table, or whose text is longer than its field allows, or whose Zeit is not ISO text, is
  // refused with a message and nothing of it is stored; the transaction goes on. After an error
  // of the engine that ends the transaction (disk full, I/O) every further call fails.
  bool Append(const GpsVectorRow& row, std::string& error);
  bool Append(const DistanceRow& row, std::string& error);
  bool Append(const HeightDifferenceRow& row, std::string& error);
  bool Append(const DirectionRow& row, std::string& error);
  bool Append(const PointRow& row, std::string& error);
  bool Append(const WgsPointRow& row, std::string& error);
  bool Append(const StartSystemPointRow& row, std::string& error);
  bool Append(const MeasuringLineRow& row, std::string& error);
  bool Append(const DistanceCheckRow& row, std::string& error);
  bool Append(const PostPointRow& row, std::string& error);

  // Marks the tables complete and commits all rows at once; the writer is closed afterwards
  // (also when the commit fails, in which case nothing is stored).
  bool Commit(std::string& error);
  // Discards the rows appended so far and closes the writer.
  void Rollback();

 private:
  bool OpenFiles(const std::vector<fs::path>& paths, std::span<const TableId> tables, bool new_files,
                 std::string& error);

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Reads all rows of a table ordered by ID. The file is found without regard to case.
bool ReadRows(const fs::path& dir, std::vector<GpsVectorRow>& rows, std::string& error);
bool ReadRows(const fs::path& dir, std::vector<DistanceRow>& rows, std::string& error);
bool ReadRows(const fs::path& dir, std::vector<HeightDifferenceRow>& rows, std::string& error);
bool ReadRows(const fs::path& dir, std::vector<DirectionRow>& rows, std::string& error);
bool ReadRows(const fs::path& dir, std::vector<PointRow>& rows, std::string& error);
bool ReadRows(const fs::path& dir, std::vector<WgsPointRow>& rows, std::string& error);
bool ReadRows(const fs::path& dir, std::vector<StartSystemPointRow>& rows, std::string& error);
bool ReadRows(const fs::path& dir, std::vector<MeasuringLineRow>& rows, std::string& error);
bool ReadRows(const fs::path& dir, std::vector<DistanceCheckRow>& rows, std::string& error);
bool ReadRows(const fs::path& dir, std::vector<PostPointRow>& rows, std::string& error);

// The `Zeit` text of an imported GPS point from the day and time words of its record: day
// "dd.mm.yyyy" (or "d.m.yy"; a two-digit year 00-69 is 20xx, 70-99 is 19xx), time "hh:mm" or
// "hh:mm:ss". Gives "yyyy-mm-ddThh:mm:ss"; false for anything that is not a valid date and time.
bool IsoDateTimeFromWords(std::string_view day, std::string_view time, std::string& iso);

// True for the ISO text a `Zeit` field holds: "yyyy-mm-ddThh:mm:ss" with a valid date and time.
bool IsIsoDateTime(std::string_view text);

}  // namespace lota::tables
