// The files of one run are put in place together: a run cut off (a kill, stood in for by the
// rename test hook), a table another program is writing, and listings that are symbolic links.
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/wait.h>

#include <gtest/gtest.h>

#include "tables/result_tables.h"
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
  bool HasMarkerPoint() {
    std::vector<tables::PointRow> rows;
    std::string error;
    EXPECT_TRUE(tables::ReadRows(project_.dir(), rows, error)) << error;
    for (const auto& r : rows) {
      if (r.ID == 999) return true;
    }
    return false;
  }
  std::vector<std::string> LeftOverTemporaries() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(project_.dir())) {
      const std::string name = e.path().filename().string();
      if (name.size() > 4 && name[0] == '.' && name.substr(name.size() - 4) == ".new") names.push_back(name);
    }
    return names;
  }

  TestProject project_;
};

// A postprocessor cut off before its first rename leaves the previous run's listing, lists and
// tables; cut off after the tables, it leaves the previous listing naming the older run. A run
// that ends normally leaves no temporary file behind.
TEST_F(RunOutputs, RunCutOffLeavesThePreviousSetOrOnlyAnOlderListing) {
  RunChain("ERSTER LAUF");
  ASSERT_EQ(Sql("KooTABLE.DB", "INSERT INTO KooTABLE (ID, PKT) VALUES (999, 'MARKE')"), "");
  const std::string first_listing = project_.ReadBytes("LOTA.NDA");
  const std::string first_list = project_.ReadBytes("LOTA.KL");
  ASSERT_NE(first_listing.find("ERSTER LAUF"), std::string::npos);

  PrepareRun("ZWEITER LAUF");
  EXPECT_EQ(RunWith(project_.dir(), "LOTA_TEST_EXIT_AFTER_RENAMES=0", LOTAAUS_EXE, {"LOTA.EIN"}), kKilled);
  EXPECT_TRUE(project_.ReadBytes("LOTA.NDA") == first_listing) << "LOTA.NDA";
  EXPECT_TRUE(project_.ReadBytes("LOTA.KL") == first_list) << "LOTA.KL";
  EXPECT_TRUE(HasMarkerPoint()) << "the previous tables were replaced";
  tables::TableState state;
  std::string error;
  ASSERT_TRUE(tables::ReadTableState(project_.dir(), tables::TableId::kPoints, state, error)) << error;
  EXPECT_EQ(state, tables::TableState::kComplete);

  // Ten tables renamed, then cut off: newer tables, the older lists and listing.
  EXPECT_EQ(RunWith(project_.dir(), "LOTA_TEST_EXIT_AFTER_RENAMES=10", LOTAAUS_EXE, {"LOTA.EIN"}), kKilled);
  EXPECT_FALSE(HasMarkerPoint());
  EXPECT_TRUE(project_.ReadBytes("LOTA.NDA") == first_listing) << "LOTA.NDA";
  EXPECT_TRUE(project_.ReadBytes("LOTA.KL") == first_list) << "LOTA.KL";

  ASSERT_EQ(RunIn(project_.dir(), LOTAAUS_EXE, {"LOTA.EIN"}), 0);
  EXPECT_NE(project_.ReadBytes("LOTA.NDA").find("ZWEITER LAUF"), std::string::npos);
  EXPECT_NE(project_.ReadBytes("LOTA.KL").find("ZWEITER LAUF"), std::string::npos);
  EXPECT_EQ(LeftOverTemporaries(), std::vector<std::string>{});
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
