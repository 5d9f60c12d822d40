// Running a program of the chain in a project directory, for the postprocessor's tests.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace lota::aus::testing {

// The program's exit code (-1 when it did not end normally); standard input empty, output dropped.
inline int RunIn(const std::filesystem::path& dir, const std::string& program, const std::vector<std::string>& args) {
  std::string cmd = "cd '" + dir.string() + "' && '" + program + "'";
  for (const auto& a : args) cmd += " '" + a + "'";
  cmd += " </dev/null >/dev/null 2>&1";
  const int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace lota::aus::testing
