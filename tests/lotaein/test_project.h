// A temporary project directory for preprocessor tests.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "lotaein/run_context.h"

namespace lota::ein::testing {

namespace fs = std::filesystem;

class TestProject {
 public:
  TestProject();
  ~TestProject();
  TestProject(const TestProject&) = delete;
  TestProject& operator=(const TestProject&) = delete;

  const fs::path& dir() const { return dir_; }
  fs::path Path(const std::string& name) const { return dir_ / name; }

  // Writes UTF-8 lines as a Windows-1252 file with CR LF after every line.
  void WriteLines(const std::string& name, const std::vector<std::string>& lines) const;
  void WriteBytes(const std::string& name, const std::string& bytes) const;
  std::string ReadBytes(const std::string& name) const;
  // The lines of a Windows-1252 file, decoded to UTF-8.
  std::vector<std::string> ReadLines(const std::string& name) const;
  bool Exists(const std::string& name) const { return fs::exists(dir_ / name); }

  struct RunResult {
    int exit_code = -1;
    std::string err;  // what the program wrote on stderr
  };
  // Runs the lotaein executable with the arguments.
  RunResult RunLotaein(const std::vector<std::string>& args) const;

 private:
  fs::path dir_;
};

// The reader run in-process on a control file of the project, with a fixed run date and time
// ("12.12.2026", 21.58): the context after reading and the listing's lines.
struct ReadResult {
  std::unique_ptr<RunContext> ctx;
  std::vector<std::string> listing;
};
ReadResult ReadControl(const TestProject& project, const std::vector<std::string>& control_lines);

}  // namespace lota::ein::testing
