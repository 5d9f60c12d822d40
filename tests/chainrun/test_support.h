// Scratch directories, the stand-in programs and their call log.
#pragma once

#include <filesystem>
#include <optional>
#include <utility>
#include <string>
#include <vector>

namespace lota::chainrun::testing {

namespace fs = std::filesystem;

// A fresh directory whose path contains blanks ("/tmp/chainrun test.XXXXXX"), removed with
// everything in it at the end.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

// Sets environment variables for its lifetime and restores their earlier values (or their
// absence) at the end.
class EnvironmentScope {
 public:
  explicit EnvironmentScope(const std::vector<std::pair<std::string, std::string>>& values);
  ~EnvironmentScope();
  EnvironmentScope(const EnvironmentScope&) = delete;
  EnvironmentScope& operator=(const EnvironmentScope&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

void WriteFile(const fs::path& file, const std::string& bytes);
std::string ReadFile(const fs::path& file);

// The chain programs as copies of the stand-in in `dir` (created), each named as the chain
// expects (with `suffix` appended, e.g. ".exe").
void InstallStandins(const fs::path& dir, const std::string& suffix = "");

struct Call {
  std::string name;
  std::string cwd;
  std::vector<std::string> args;
};

// The calls recorded in `dir`/CALLS.LOG, in order.
std::vector<Call> ReadCalls(const fs::path& dir);

// The names of the calls, in order ("lotasort", "lotaein", ...).
std::vector<std::string> CallNames(const std::vector<Call>& calls);

// The names of the entries of `dir`, sorted.
std::vector<std::string> Entries(const fs::path& dir);

}  // namespace lota::chainrun::testing
