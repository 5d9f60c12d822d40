// The files of one run are put in place together: a run cut off (a kill, stood in for by the
// rename test hook) and completed from its commit record, a table another program is writing,
// and listings that are symbolic links.
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "tables/result_tables.h"
#include "text/file_commit.h"
#include "chain_runs.h"
#include "test_project.h"

namespace lota::aus {
namespace {

namespace fs = std::filesystem;
using lota::ein::testing::TestProject;
using testing::RunIn;

// Runs a program with one extra environment variable; its exit code (-1 when it did not end).
int RunWith(const fs::path& dir, const std::string& variable, const std::string& program,
            const std::vector<std::string>& args) {
  std::string cmd = "cd '" + dir.string() + "' && " + variable + " '" + program + "'";
  for (const auto& a : args) cmd += " '" + a + "'";
  cmd += " </dev/null >/dev/null 2>&1";
  const int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The exit code of the rename test hook.
constexpr int kKilled = 86;

class RunOutputs : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path network = fs::path(LOTA_TEXTBOOK_DIR) / "Niemeier_DistanceDirection_fix";
    ASSERT_TRUE(fs::exists(network)) << "missing fixture: " << network;
    for (const auto& f : fs::directory_iterator(network)) {
      fs::copy_file(f.path(), project_.Path(f.path().filename().string()));
    }
  }

  // The whole chain of one run with the given listing title.
  void RunChain(const std::string& title) {
    Retitle(title);
    ASSERT_EQ(RunIn(project_.dir(), LOTAEIN_EXE, {"LOTA.EIN"}), 0);
    ASSERT_EQ(RunIn(project_.dir(), LOTAMAIN_EXE, {}), 0);
    ASSERT_EQ(RunIn(project_.dir(), LOTAAUS_EXE, {"LOTA.EIN"}), 0);
  }
  // The chain up to the postprocessor.
  void PrepareRun(const std::string& title) {
    Retitle(title);
    ASSERT_EQ(RunIn(project_.dir(), LOTAEIN_EXE, {"LOTA.EIN"}), 0);
    ASSERT_EQ(RunIn(project_.dir(), LOTAMAIN_EXE, {}), 0);
  }
  void Retitle(const std::string& title) {
    auto control = project_.ReadLines("LOTA.EIN");
    for (auto& line : control) {
      if (line.rfind("$AU ", 0) == 0) line = "$AU " + title;
    }
    project_.WriteLines("LOTA.EIN", control);
  }
  // Runs SQL on a table file; the engine's message on failure.
  std::string Sql(const std::string& file, const std::string& sql) {
    sqlite3* db = nullptr;
    std::string message;
    if (sqlite3_open_v2(project_.Path(file).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      message = sqlite3_errmsg(db);
    } else {
      char* error = nullptr;
      if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) message = error ? error : "?";
      sqlite3_free(error);
    }
    sqlite3_close_v2(db);
    return message;
  }
  bool HasMarkerPoint() { return HasMarkerPoint(project_.dir()); }
  static bool HasMarkerPoint(const fs::path& dir) {
    std::vector<tables::PointRow> rows;
    std::string error;
    EXPECT_TRUE(tables::ReadRows(dir, rows, error)) << error;
    for (const auto& r : rows) {
      if (r.ID == 999) return true;
    }
    return false;
  }
  std::vector<std::string> LeftOverTemporaries() { return LeftOverTemporaries(project_.dir()); }
  static std::vector<std::string> LeftOverTemporaries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
      const std::string name = e.path().filename().string();
      if (name.size() > 4 && name[0] == '.' && name.substr(name.size() - 4) == ".new") names.push_back(name);
    }
    return names;
  }

  TestProject project_;
};

// The targets a commit record in `dir` names, in rename order (the record's layout is described
// in text/file_commit.h); empty when there is none.
std::vector<std::string> RecordedTargets(const fs::path& dir) {
  std::ifstream in(dir / kCommitRecordName, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string header = "LOTA-COMMIT 1\n";
  std::vector<std::string> targets;
  if (bytes.compare(0, header.size(), header) != 0) return targets;
  std::vector<std::string> fields;
  for (std::size_t at = header.size(); at < bytes.size();) {
    const std::size_t end = bytes.find('\0', at);
    fields.push_back(bytes.substr(at, end - at));
    at = end + 1;
  }
  for (std::size_t k = 1; k < fields.size(); k += 2) targets.push_back(fields[k]);
  return targets;
}

ino_t Inode(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A postprocessor cut off after any number of its final renames leaves a commit record; completing
// it gives the whole new set (tables, point lists, listing), never new tables beside older lists.
// The record is there before the first rename and names the files in the order they are renamed;
// lotaaus completes it at its start before it reads anything.
TEST_F(RunOutputs, RunCutOffBetweenItsRenamesIsCompletedFromItsRecord) {
  RunChain("ERSTER LAUF");
  ASSERT_EQ(Sql("KooTABLE.DB", "INSERT INTO KooTABLE (ID, PKT) VALUES (999, 'MARKE')"), "");
  const std::string first_listing = project_.ReadBytes("LOTA.NDA");
  const std::string first_list = project_.ReadBytes("LOTA.KL");
  PrepareRun("ZWEITER LAUF");

  // Cut off before the first rename: everything is as before, and the record names every file.
  TestProject before;
  fs::copy(project_.dir(), before.dir(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  EXPECT_EQ(RunWith(before.dir(), "LOTA_TEST_EXIT_AFTER_RENAMES=0", LOTAAUS_EXE, {"LOTA.EIN"}), kKilled);
  EXPECT_TRUE(before.ReadBytes("LOTA.NDA") == first_listing) << "LOTA.NDA";
  EXPECT_TRUE(before.ReadBytes("LOTA.KL") == first_list) << "LOTA.KL";
  EXPECT_TRUE(HasMarkerPoint(before.dir())) << "the previous tables were replaced";
  const std::vector<std::string> targets = RecordedTargets(before.dir());
  ASSERT_GE(targets.size(), 13u);  // ten tables, the point lists, the listing
  EXPECT_EQ(targets.front(), "GPSTABLE.DB");
  EXPECT_EQ(targets.back(), "LOTA.NDA");

  for (std::size_t k = 0; k <= targets.size(); ++k) {
    SCOPED_TRACE("cut off after " + std::to_string(k) + " renames");
    TestProject copy;
    fs::copy(project_.dir(), copy.dir(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    std::vector<ino_t> old_inodes;
    for (const auto& t : targets) old_inodes.push_back(Inode(copy.Path(t)));
    const int rc = RunWith(copy.dir(), "LOTA_TEST_EXIT_AFTER_RENAMES=" + std::to_string(k), LOTAAUS_EXE,
                           {"LOTA.EIN"});
    if (k == targets.size()) {
      EXPECT_EQ(rc, 0);  // every rename done: the run ends as usual
    } else {
      ASSERT_EQ(rc, kKilled);
      for (std::size_t i = 0; i < targets.size(); ++i) {
        EXPECT_EQ(Inode(copy.Path(targets[i])) != old_inodes[i], i < k) << targets[i] << " renamed out of order";
      }
      std::string error;
      if (k == targets.size() / 2) {
        // lotaaus completes the record at its start, even when it then finds no control file.
        EXPECT_EQ(RunWith(copy.dir(), "", LOTAAUS_EXE, {"NICHTDA.EIN"}), 9);
      } else {
        ASSERT_TRUE(CompleteInterruptedCommit(copy.dir(), error)) << error;
      }
    }
    for (std::size_t i = 0; i < targets.size(); ++i) {
      EXPECT_NE(Inode(copy.Path(targets[i])), old_inodes[i]) << targets[i] << " is the previous run's";
    }
    EXPECT_NE(copy.ReadBytes("LOTA.NDA").find("ZWEITER LAUF"), std::string::npos);
    EXPECT_NE(copy.ReadBytes("LOTA.KL").find("ZWEITER LAUF"), std::string::npos);
    EXPECT_FALSE(HasMarkerPoint(copy.dir()));
    EXPECT_FALSE(fs::exists(copy.Path(kCommitRecordName)));
    EXPECT_EQ(LeftOverTemporaries(copy.dir()), std::vector<std::string>{});
  }
}

// The preprocessor cut off before it puts its listing in place leaves the earlier listing whole.
TEST_F(RunOutputs, PreprocessorCutOffLeavesTheEarlierListing) {
  Retitle("ERSTER LAUF");
  ASSERT_EQ(RunIn(project_.dir(), LOTAEIN_EXE, {"LOTA.EIN"}), 0);
  const std::string first = project_.ReadBytes("LOTA.VDA");
  ASSERT_NE(first.find("ERSTER LAUF"), std::string::npos);
  Retitle("ZWEITER LAUF");
  EXPECT_EQ(RunWith(project_.dir(), "LOTA_TEST_EXIT_AFTER_RENAMES=0", LOTAEIN_EXE, {"LOTA.EIN"}), kKilled);
  EXPECT_TRUE(project_.ReadBytes("LOTA.VDA") == first) << "LOTA.VDA";
  ASSERT_EQ(RunIn(project_.dir(), LOTAEIN_EXE, {"LOTA.EIN"}), 0);
  EXPECT_NE(project_.ReadBytes("LOTA.VDA").find("ZWEITER LAUF"), std::string::npos);
}

// A table that another program holds in a write transaction is not replaced: the postprocessor
// waits (briefly here), reports "database is locked" in its listing and exits 9; the other
// program's commit succeeds and its row is there, beside the previous run's rows and lists.
TEST_F(RunOutputs, TableHeldByAnotherProgramIsNotReplaced) {
  RunChain("ERSTER LAUF");
  const std::string first_list = project_.ReadBytes("LOTA.KL");
  PrepareRun("ZWEITER LAUF");

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open_v2(project_.Path("KooTABLE.DB").c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT INTO KooTABLE (ID, PKT) VALUES (999, 'MARKE')", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  const int rc = RunWith(project_.dir(), "LOTA_TABLES_BUSY_TIMEOUT_MS=200", LOTAAUS_EXE, {"LOTA.EIN"});
  EXPECT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(other);
  sqlite3_close_v2(other);

  EXPECT_EQ(rc, 9);
  int locked = 0;
  for (const auto& line : project_.ReadLines("LOTA.NDA")) {
    locked += line.rfind("FEHLER: KooTABLE.DB", 0) == 0 && line.find("database is locked") != std::string::npos;
  }
  EXPECT_EQ(locked, 1);
  EXPECT_TRUE(HasMarkerPoint());
  EXPECT_TRUE(project_.ReadBytes("LOTA.KL") == first_list) << "LOTA.KL";
  EXPECT_EQ(LeftOverTemporaries(), std::vector<std::string>{});
}

// Listings that are symbolic links to files elsewhere are replaced by the new listings; the files
// they pointed to stay as they were.
TEST_F(RunOutputs, SymlinkedListingsAreReplacedNotWrittenThrough) {
  TestProject elsewhere;
  elsewhere.WriteBytes("vda.txt", "fremd VDA\r\n");
  elsewhere.WriteBytes("nda.txt", "fremd NDA\r\n");
  fs::create_symlink(elsewhere.Path("vda.txt"), project_.Path("LOTA.VDA"));
  fs::create_symlink(elsewhere.Path("nda.txt"), project_.Path("LOTA.NDA"));
  RunChain("ERSTER LAUF");
  EXPECT_EQ(elsewhere.ReadBytes("vda.txt"), "fremd VDA\r\n");
  EXPECT_EQ(elsewhere.ReadBytes("nda.txt"), "fremd NDA\r\n");
  for (const char* name : {"LOTA.VDA", "LOTA.NDA"}) {
    EXPECT_FALSE(fs::is_symlink(project_.Path(name))) << name;
    EXPECT_NE(project_.ReadBytes(name).find("ERSTER LAUF"), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace lota::aus
