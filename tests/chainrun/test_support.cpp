/*
 * Helpers for the chain-run tests. ScratchDir makes a fresh directory whose name holds a blank and
 * deletes it with its contents, even where a test removed permissions. EnvironmentScope sets
 * variables and puts back their earlier values or their absence. InstallStandins fills a directory
 * with copies of one program under the chain's names. ReadCalls parses the tab-separated CALLS.LOG
 * of such a directory into Call records, and Entries lists a directory in sorted order.
 */
#include "test_support.h"

#include <cstdlib>

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace lota::chainrun::testing {

ScratchDir::ScratchDir() {
  std::string pattern = (fs::temp_directory_path() / "chainrun test.XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX inside the buffer, so the pattern must be a writable
  // string. path_ is taken from it only after success.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // Entries a test made unreadable or unwritable must not stop the removal.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // Owner rwx is added only to real directories, so that remove_all can list and delete their
    // entries. Symlinks are skipped so their targets outside the scratch directory keep their
    // permissions. All errors go into ec, so the destructor never throws.
    if (it->is_directory(ec) && !it->is_symlink(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

EnvironmentScope::EnvironmentScope(const std::vector<std::pair<std::string, std::string>>& values) {
  for (const auto& [name, value] : values) {
    const char* old = std::getenv(name.c_str());
    // The absence of a variable is saved as nullopt, so that the destructor unsets the variable
    // instead of setting it to an empty value.
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(name.c_str(), value.c_str(), 1);
  }
}

EnvironmentScope::~EnvironmentScope() {
  for (const auto& [name, value] : saved_) {
    if (value) ::setenv(name.c_str(), value->c_str(), 1);
    else ::unsetenv(name.c_str());
  }
}

void WriteFile(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
  // The stream state is checked after writing, so a failed open or a failed write both throw.
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  // A file that cannot be opened yields an empty string, not an error.
  s << in.rdbuf();
  return s.str();
}

void InstallStandins(const fs::path& dir, const std::string& suffix) {
  fs::create_directories(dir);
  for (const char* name : {"lotasort", "lotaein", "lotamain", "lotadatr", "lotaaus"}) {
    // Existing files are overwritten, so installing twice into the same directory is allowed.
    fs::copy_file(STANDIN_EXE, dir / (std::string(name) + suffix), fs::copy_options::overwrite_existing);
  }
}

std::vector<Call> ReadCalls(const fs::path& dir) {
  std::vector<Call> calls;
  std::ifstream in(dir / "CALLS.LOG", std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream s(line);
    while (std::getline(s, field, '\t')) fields.push_back(field);
    // A trailing empty argument leaves no field behind the last tab.
    if (!line.empty() && line.back() == '\t') fields.emplace_back();
    // A line needs both a name and a cwd field. Shorter lines, including empty ones, are dropped
    // silently.
    if (fields.size() < 2) continue;
    Call c;
    c.name = fields[0];
    c.cwd = fields[1];
    c.args.assign(fields.begin() + 2, fields.end());
    calls.push_back(c);
  }
  return calls;
}

std::vector<std::string> CallNames(const std::vector<Call>& calls) {
  std::vector<std::string> names;
  for (const auto& c : calls) names.push_back(c.name);
  return names;
}

std::vector<std::string> Entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // directory_iterator has no defined order, so the names are sorted to make comparisons stable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace lota::chainrun::testing
