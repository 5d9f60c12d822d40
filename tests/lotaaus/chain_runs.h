// Running a program of the chain in a project directory, for the postprocessor's tests.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "text/encoding.h"
#include "test_project.h"

namespace lota::aus::testing {

// The program's exit code (-1 when it did not end normally); standard input empty, output dropped.
inline int RunIn(const std::filesystem::path& dir, const std::string& program, const std::vector<std::string>& args) {
  std::string cmd = "cd '" + dir.string() + "' && '" + program + "'";
  for (const auto& a : args) cmd += " '" + a + "'";
  cmd += " </dev/null >/dev/null 2>&1";
  const int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the chain in the project until the postprocessor is done (passes while it exits 2, lotadatr
// when NFREI.A exists); false when a program failed.
inline bool Chain(const ein::testing::TestProject& project, int max_passes = 6) {
  for (int pass = 1; pass <= max_passes; ++pass) {
    std::vector<std::string> ein = {"LOTA.EIN"};
    if (pass > 1) ein.push_back("NUL");
    if (RunIn(project.dir(), LOTAEIN_EXE, ein) != 0 || RunIn(project.dir(), LOTAMAIN_EXE, {}) != 0) return false;
    if (project.Exists("NFREI.A") && RunIn(project.dir(), LOTADATR_EXE, {}) != 0) return false;
    const int rc = RunIn(project.dir(), LOTAAUS_EXE, {"LOTA.EIN"});
    if (rc == 0) return true;
    if (rc != 2) return false;
  }
  return false;
}

// The value lines of the statistics sheet by label (without the padding to 40 characters).
inline std::map<std::string, double> StatisticsSheet(const ein::testing::TestProject& project) {
  std::map<std::string, double> sheet;
  for (const auto& text : project.ReadLines("LOTA.NDA")) {
    const std::string line = Utf8ToCp1252(text);  // one byte per character, as the sheet counts
    if (line.size() > 41 && line[40] == ':') {
      std::string label = line.substr(0, 40);
      label.erase(label.find_last_not_of(' ') + 1);
      sheet[Cp1252ToUtf8(label)] = std::atof(line.substr(41).c_str());
    }
  }
  return sheet;
}

}  // namespace lota::aus::testing
