// Scratch directories, small tables written by the tables library, another program holding a
// table locked, and running the real programs.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tables/result_tables.h"

// Declared so that posix_spawn can hand the child this process's environment, including what
// EnvironmentSetting has changed.
extern char** environ;

namespace lota::tabl::testing {

namespace fs = std::filesystem;

// A fresh directory whose path contains a blank, removed with everything in it at the end.
class ScratchDir {
 public:
  // The blank in the name puts a space in every path the tests use. The loop ends only when
  // create_directory made a new directory; false means the name was taken, so another random one
  // is tried.
  ScratchDir() {
    std::random_device rd;
    for (;;) {
      path_ = fs::temp_directory_path() /
              ("lotatabl test." + std::to_string(rd()) + std::to_string(rd()));
      if (fs::create_directory(path_)) break;
    }
  }
  ~ScratchDir() {
    // The error_code form keeps the destructor from throwing, and a failed removal is ignored.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  // A copy would remove the same directory twice.
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

inline void WriteFile(const fs::path& file, const std::string& bytes) {
  // The temporary stream writes and closes at the end of the statement, and trunc drops any old
  // content. Failure is silent.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string ReadFile(const fs::path& file) {
  // A file that cannot be opened reads as an empty string.
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Creates all ten tables empty in `dir` and commits the given rows into theirs.
template <class... Rows>
void WriteTables(const fs::path& dir, const Rows&... rows) {
  std::string error;
  // ASSERT in a void function only returns from here, so the caller must not expect tables after a
  // failure.
  ASSERT_TRUE(tables::RecreateAllTables(dir, error)) << error;
  tables::ResultTablesWriter writer;
  ASSERT_TRUE(writer.Open(dir, tables::kAllTables, error)) << error;
  bool ok = true;
  const auto append = [&](const auto& list) {
    // With ok && the first failure stops further Append calls, so error keeps the first message.
    for (const auto& row : list) ok = ok && writer.Append(row, error);
  };
  (append(rows), ...);
  ASSERT_TRUE(ok) << error;
  ASSERT_TRUE(writer.Commit(error)) << error;
}

// Only ID, PKT, X, Y, H and ST are set. ST is "NP" for every point, and all other fields keep
// their defaults, which the tests expect to show as 0.
inline tables::PointRow Point(int id, const std::string& name, double x, double y, double h) {
  tables::PointRow row;
  row.ID = id;
  row.PKT = name;
  row.X = x;
  row.Y = y;
  row.H = h;
  row.ST = "NP";
  return row;
}

// Here ST is the observed value, a number, unlike the text ST of a point.
inline tables::DistanceRow Distance(int id, const std::string& p1, const std::string& p2, double st) {
  tables::DistanceRow row;
  row.ID = id;
  row.P1 = p1;
  row.P2 = p2;
  row.ST = st;
  return row;
}

// Runs SQL on a file through a connection of its own, as another program would.
inline void RunSql(const fs::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  // READWRITE with CREATE lets the SQL also make a new file.
  ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
            SQLITE_OK);
  char* message = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  EXPECT_EQ(rc, SQLITE_OK) << (message != nullptr ? message : "");
  // The message is freed after it was printed; sqlite3_free accepts the null left on success.
  sqlite3_free(message);
  sqlite3_close_v2(db);
}

// Another program holding a table file in an exclusive transaction: no one else reads it.
class ExclusiveLock {
 public:
  // BEGIN EXCLUSIVE takes the write lock at once, so the viewer's read fails with "database is
  // locked" until the destructor runs.
  explicit ExclusiveLock(const fs::path& file) {
    EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  ~ExclusiveLock() {
    // Nothing was changed, so ROLLBACK just ends the transaction and frees the lock.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db_);
  }
  ExclusiveLock(const ExclusiveLock&) = delete;
  ExclusiveLock& operator=(const ExclusiveLock&) = delete;

 private:
  sqlite3* db_ = nullptr;
};

// Sets an environment variable for its lifetime.
class EnvironmentSetting {
 public:
  EnvironmentSetting(const char* name, const std::string& value) : name_(name) {
    // The comma operator keeps the old value and notes that there was one, so the destructor can
    // restore it instead of unsetting it.
    if (const char* old = ::getenv(name)) old_ = old, had_ = true;
    ::setenv(name, value.c_str(), 1);
  }
  ~EnvironmentSetting() {
    if (had_) ::setenv(name_, old_.c_str(), 1);
    else ::unsetenv(name_);
  }
  EnvironmentSetting(const EnvironmentSetting&) = delete;
  EnvironmentSetting& operator=(const EnvironmentSetting&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the object, as a string literal does.
  const char* name_;
  std::string old_;
  bool had_ = false;
};

struct Outcome {
  // Stays -1 when the program could not be started.
  int status = -1;
  std::string out;
  std::string err;
};

// Runs a program with stdin from /dev/null and its standard output and error caught apart.
inline Outcome RunProgram(const fs::path& program, const std::vector<std::string>& args,
                          const fs::path& cwd = {}) {
  ScratchDir scratch;
  // Output goes to files and not pipes, so the child never blocks on a full pipe while the parent
  // waits for it to end.
  const fs::path out = scratch / "stdout", err = scratch / "stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // A call ending in _np, taken only when a working directory is given.
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  // argv[0] is the program path, then the given arguments, ended by a null.
  std::vector<std::string> words = {program.string()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  Outcome outcome;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(rc, 0) << program;
  if (rc != 0) return outcome;
  int status = 0;
  // A wait cut short by a signal is retried. Any other failure leaves status at 0.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Death by a signal is reported as 128 plus the signal number, as shells do.
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  outcome.out = ReadFile(out);
  outcome.err = ReadFile(err);
  return outcome;
}

// Splits CSV text (RFC 4180, LF line ends) into records of fields.
inline std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  bool quoted = false, in_record = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Set by each character read and cleared at each LF. So text without a final LF still gives
    // its last record, while empty text gives none.
    in_record = true;
    if (quoted) {
      // Inside quotes a doubled quote is one literal quote, and a single quote closes the quoting.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      // A quote outside quotes opens quoting wherever it stands in the field.
      quoted = true;
    } else if (c == ',') {
      record.push_back(std::move(field));
      field.clear();
    } else if (c == '\n') {
      record.push_back(std::move(field));
      field.clear();
      records.push_back(std::move(record));
      record.clear();
      in_record = false;
    } else {
      field += c;
    }
  }
  if (in_record) {
    record.push_back(std::move(field));
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace lota::tabl::testing
