// The programs together: a textbook network through the chain (lotarun), its coordinate list
// through lotapost --batch with a plan, the new points read back by the shared reader and turned
// into a QZVERM file by lotaconv.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include "records/coordinate_list.h"
#include "scratch.h"
#include "tables/result_tables.h"

namespace lota::lotapost {
namespace {

using testing::ReadAll;
using testing::Scratch;
using testing::WriteCrLf;
namespace fs = std::filesystem;

// Single quotes make the shell pass each argument as one word, so paths with spaces survive.
std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// Runs a program; its output goes to `log`.
int RunProgram(const std::string& program, const std::vector<std::string>& args, const fs::path& log) {
  std::string command = Quoted(program);
  for (const std::string& a : args) {
    command += ' ';
    command += Quoted(a);
  }
  command += " >";
  command += Quoted(log.string());
  command += " 2>&1";
  // std::system returns a wait status; a program ended by a signal gives −1 instead of an exit
  // code.
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Each program runs as a child started by std::system and inherits the environment set here.
// XDG_CONFIG_HOME points into the scratch directory, so no stored settings file can change class
// or title.
TEST(EndToEnd, TextbookNetworkThroughChainPlanAndExporter) {
  Scratch scratch;
  const fs::path project = scratch / "Benning88";
  fs::create_directories(project);
  for (const auto& f : fs::directory_iterator(fs::path(LOTA_TEXTBOOK_DIR) / "Benning88_Distance_fix"))
    fs::copy_file(f.path(), project / f.path().filename());
  ::setenv("LOTA_PROGRAM_DIR", LOTA_BIN_DIR, 1);
  ::setenv("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);
  const fs::path log = scratch / "log.txt";

  // The chain must produce LOTA.KL, which is the control point list for the plan below.
  ASSERT_EQ(RunProgram(LOTARUN_EXE, {(project / "LOTA.EIN").string()}, log), 0) << ReadAll(log);
  ASSERT_TRUE(fs::exists(project / "LOTA.KL"));

  // Fixed points 1 (3000, 2000), 2 (1000, 2000), 5 (2000, 1000); new point 6 near (2000, 2000).
  WriteCrLf(project / "FLUR.RPL",
            "Rechenplan Benning\n"
            " 2.00 1 2 2000.000\n"
            " 2.00 5 6 999.998\n"
            " 9.00 1 2 5 6 10\n"
            "23.01 11 2 600.00 6 600.00\n"
            "22.00 2 0.00 0.00\n"
            "22.00 12 50.00 500.00\n"
            "22.00 1 0.00 2000.00 >\n"
            "25.65 13 6 10\n");
  const int code = RunProgram(LOTAPOST_EXE, {"--batch", (project / "LOTA.KL").string(), (project / "FLUR.RPL").string(),
                                      "--class", "2", "--title", "Benning"},
                       log);
  ASSERT_EQ(code, 0) << ReadAll(log);
  // Four points are computed from the plan: 10, 11, 12 and 13.
  EXPECT_NE(ReadAll(log).find("    4 Punkte berechnet"), std::string::npos) << ReadAll(log);

  std::string error;
  std::vector<tables::DistanceCheckRow> checks;
  std::vector<tables::MeasuringLineRow> lines;
  // The two 2.00 lines give two distance checks, and the one measurement line gives one row.
  ASSERT_TRUE(tables::ReadRows(project, checks, error)) << error;
  ASSERT_TRUE(tables::ReadRows(project, lines, error)) << error;
  EXPECT_EQ(checks.size(), 2u);
  EXPECT_EQ(lines.size(), 1u);

  CoordinateList list;
  ASSERT_EQ(ReadCoordinateList(project / "LOTAPOST.KL", list, error), CoordinateListRead::kRead) << error;
  ASSERT_EQ(list.points.size(), 4u);
  std::vector<std::string> names;
  for (const CoordinatePoint& p : list.points) names.push_back(p.name);
  EXPECT_EQ(names, (std::vector<std::string>{"10", "11", "12", "13"}));
  EXPECT_NEAR(list.points[0].y, 2000.0, 0.002);  // the two lines cross at (2000, 2000)
  EXPECT_NEAR(list.points[0].x, 2000.0, 0.002);
  EXPECT_NEAR(list.points[2].y, 1500.0, 0.002);  // 500 m along 2 -> 1, 50 m to the right
  EXPECT_NEAR(list.points[2].x, 1950.0, 0.002);

  // The output file is named after the project number given on the command line.
  ASSERT_EQ(RunProgram(LOTACONV_EXE, {"qzv", (project / "LOTAPOST.KL").string(), "--project-number", "4711"}, log), 0)
      << ReadAll(log);
  EXPECT_TRUE(fs::exists(project / "4711.QZV"));
  ::unsetenv("LOTA_PROGRAM_DIR");
  ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace lota::lotapost
