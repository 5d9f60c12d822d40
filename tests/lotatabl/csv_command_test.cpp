// lotatabl --csv as a script runs it: the table of a real chain run, the exit codes of files that
// cannot be shown, and the command line.
#include <functional>
#include <map>
#include <memory>
#include <regex>

#include <gtest/gtest.h>

#include "tables/table_descriptions.h"
#include "test_support.h"

namespace lota::tabl {
namespace {

using testing::Outcome;
using testing::ParseCsv;
using testing::ReadFile;
using testing::RunProgram;
using testing::ScratchDir;
using testing::WriteFile;
namespace fs = std::filesystem;

constexpr const char* kUsageStart = "usage: lotatabl";

// A textbook network whose new point 3 is renamed N,"3 (a comma and a quote), adjusted once by
// the real chain for the whole suite.
class ChainTable : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = new ScratchDir;
    project_ = new fs::path(*scratch_ / "Benning 83");
    fs::create_directories(*project_);
    for (const auto& entry : fs::directory_iterator(
             fs::path(LOTA_TEXTBOOK_DIR) / "Benning83_DistanceDirection_fix")) {
      std::string text = ReadFile(entry.path());
      // Point names are fields of 14 characters followed by a blank.
      const std::string from = " 3" + std::string(14, ' ');
      const std::string to = " N,\"3" + std::string(11, ' ');
      for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
        text.replace(at, from.size(), to);
      }
      WriteFile(*project_ / entry.path().filename(), text);
    }
    testing::EnvironmentSetting programs("LOTA_PROGRAM_DIR", LOTA_BIN_DIR);
    run_ = new Outcome(RunProgram(LOTARUN_EXE, {project_->string()}));
  }
  static void TearDownTestSuite() {
    delete run_;
    delete project_;
    delete scratch_;
  }
  void SetUp() override {
    ASSERT_EQ(run_->status, 0) << run_->out << run_->err;
    ASSERT_TRUE(fs::exists(*project_ / "KooTABLE.DB"));
  }

  static ScratchDir* scratch_;
  static fs::path* project_;
  static Outcome* run_;
};

ScratchDir* ChainTable::scratch_ = nullptr;
fs::path* ChainTable::project_ = nullptr;
Outcome* ChainTable::run_ = nullptr;

TEST_F(ChainTable, CsvOfThePointTableInTheViewersFormats) {
  // A value another program left empty.
  testing::RunSql(*project_ / "KooTABLE.DB", "UPDATE KooTABLE SET UND = NULL WHERE ID = 1");

  const Outcome o = RunProgram(LOTATABL_EXE, {"--csv", (*project_ / "kootable.db").string()});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out.find('\r'), std::string::npos);
  ASSERT_FALSE(o.out.empty());
  EXPECT_EQ(o.out.back(), '\n');
  EXPECT_EQ(o.out.substr(0, o.out.find('\n')),
            "ID,PKT,NIV,X,Y,H,UND,dY,dX,dH,dP,mY,mX,mH,mL,A,B,Phi,ST,LS");
  EXPECT_NE(o.out.find("\"N,\"\"3\""), std::string::npos) << o.out;

  const auto records = ParseCsv(o.out);
  ASSERT_EQ(records.size(), 5u) << o.out;
  for (std::size_t i = 1; i < records.size(); ++i) {
    const auto& r = records[i];
    ASSERT_EQ(r.size(), 20u) << o.out;
    EXPECT_EQ(r[0], std::to_string(i));  // ID order
    // Coordinates in "#.000": three decimals, no leading zero before the point.
    const std::regex coordinate(R"(-?([1-9][0-9]*)?\.[0-9]{3})");
    EXPECT_TRUE(std::regex_match(r[3], coordinate)) << r[3];
    EXPECT_TRUE(std::regex_match(r[4], coordinate)) << r[4];
    EXPECT_TRUE(std::regex_match(r[2], std::regex("-?[0-9]+"))) << r[2];  // NIV, an integer
  }
  EXPECT_EQ(records[1][6], "");  // UND without a value
  // The new points with their published coordinates (x -0.0231 / y -0.0101; 0.0163 / 999.9904).
  std::map<std::string, std::pair<std::string, std::string>> xy;
  for (std::size_t i = 1; i < records.size(); ++i) xy[records[i][1]] = {records[i][3], records[i][4]};
  EXPECT_EQ(xy["N,\"3"], std::make_pair(std::string("-.023"), std::string("-.010")));
  EXPECT_EQ(xy["4"], std::make_pair(std::string(".016"), std::string("999.990")));
  EXPECT_EQ(xy["1"], std::make_pair(std::string("1000.000"), std::string(".000")));

  // Every table the chain wrote comes out, the direction table with its formats.
  const Outcome directions = RunProgram(LOTATABL_EXE, {"--csv", (*project_ / "RTGTABLE.DB").string()});
  ASSERT_EQ(directions.status, 0) << directions.err;
  const auto rows = ParseCsv(directions.out);
  ASSERT_GT(rows.size(), 1u);
  EXPECT_EQ(rows[0][4], "RI");
  EXPECT_TRUE(std::regex_match(rows[1][4], std::regex(R"(([1-9][0-9]*)?\.[0-9]{4})"))) << rows[1][4];
}

TEST(CsvCommand, RowsInIdOrderFromAFileUnderAnyName) {
  ScratchDir dir;
  testing::WriteTables(dir.path(), std::vector{testing::Point(3, "C", 3, 0, 0), testing::Point(1, "A", 1, 0, 0),
                                               testing::Point(2, "B", 2, 0, 0)});
  fs::rename(dir / "KooTABLE.DB", dir / "punkte kopie.db");
  const Outcome o = RunProgram(LOTATABL_EXE, {"--csv", (dir / "punkte kopie.db").string()});
  ASSERT_EQ(o.status, 0) << o.err;
  const auto records = ParseCsv(o.out);
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[1][1] + records[2][1] + records[3][1], "ABC");
}

// Every file that is no readable table of the suite ends with exit code 1 and a message naming
// it; nothing reaches standard output.
TEST(CsvCommand, FilesThatCannotBeShownGiveExitCodeOne) {
  testing::EnvironmentSetting wait("LOTA_TABLES_BUSY_TIMEOUT_MS", "50");
  struct Case {
    const char* what;
    const char* file;
    std::function<void(const fs::path& dir)> prepare;
    const char* message;
  };
  // All fields of the point table without their types and rules, as another program might
  // create it.
  std::string loose = "CREATE TABLE KooTABLE (";
  for (const auto& f : tables::Describe(tables::TableId::kPoints).fields) {
    loose += tables::QuoteIdentifier(f.name) + (f.name == "ID" ? " INTEGER PRIMARY KEY, " : ", ");
  }
  loose.resize(loose.size() - 2);
  loose += "); INSERT INTO KooTABLE (ID, PKT, X) VALUES (1, 'P1', 'abc')";

  std::unique_ptr<testing::ExclusiveLock> lock;
  const Case cases[] = {
      {"missing", "KooTABLE.DB", [](const fs::path&) {}, "nicht vorhanden"},
      {"no SQLite file", "KooTABLE.DB",
       [](const fs::path& dir) { WriteFile(dir / "KooTABLE.DB", std::string(4096, 'z')); },
       "file is not a database"},
      {"locked", "KooTABLE.DB",
       [&lock](const fs::path& dir) {
         testing::WriteTables(dir, std::vector{testing::Point(1, "A", 1, 2, 3)});
         lock = std::make_unique<testing::ExclusiveLock>(dir / "KooTABLE.DB");
       },
       "database is locked"},
      {"foreign SQLite file", "notes.db",
       [](const fs::path& dir) { testing::RunSql(dir / "notes.db", "CREATE TABLE notes (a)"); },
       "keine Ergebnistabelle"},
      {"suite name, other table", "KooTABLE.DB",
       [](const fs::path& dir) { testing::RunSql(dir / "KooTABLE.DB", "CREATE TABLE notes (a)"); },
       "keine Tabelle KooTABLE"},
      {"field missing", "KooTABLE.DB",
       [](const fs::path& dir) {
         testing::RunSql(dir / "KooTABLE.DB", "CREATE TABLE KooTABLE (ID INTEGER PRIMARY KEY, PKT)");
       },
       "no such column"},
      {"text in a number field", "KooTABLE.DB",
       [&loose](const fs::path& dir) { testing::RunSql(dir / "KooTABLE.DB", loose); }, "Feld X"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    c.prepare(dir.path());
    const Outcome o = RunProgram(LOTATABL_EXE, {"--csv", (dir / c.file).string()});
    lock.reset();
    EXPECT_EQ(o.status, 1) << c.what;
    EXPECT_EQ(o.out, "") << c.what;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << c.what << ": " << o.err;
    EXPECT_NE(o.err.find(c.file), std::string::npos) << c.what << ": " << o.err;
  }
}

TEST(CsvCommand, CommandLine) {
  // No display is needed for any of these.
  testing::EnvironmentSetting no_platform("QT_QPA_PLATFORM", "no-such-platform");
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"--csv"}, {"--csv", "a.DB", "b.DB"}, {"--frobnicate"},
        {"--version", "x"}}) {
    const Outcome o = RunProgram(LOTATABL_EXE, bad);
    EXPECT_EQ(o.status, 2) << ::testing::PrintToString(bad);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err.rfind(kUsageStart, 0), 0u) << o.err;
  }
  const Outcome help = RunProgram(LOTATABL_EXE, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind(kUsageStart, 0), 0u) << help.out;
  EXPECT_EQ(help.err, "");
  const Outcome version = RunProgram(LOTATABL_EXE, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("lotatabl ") + LOTA_VERSION_TEXT + "\n");
}

}  // namespace
}  // namespace lota::tabl
