#include "chainrun/clean_up.h"

#include <unistd.h>

#include <system_error>

#include "text/file_names.h"

namespace lota::chainrun {

namespace {

// Regular files and symbolic links (the link itself) may go; directories, fifos, sockets and
// devices never do.
bool Deletable(const fs::path& path) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(path, ec);
  if (ec) return false;
  return fs::is_regular_file(st) || fs::is_symlink(st);
}

bool Unlink(const fs::path& path) { return Deletable(path) && ::unlink(path.c_str()) == 0; }

}  // namespace

std::string_view FileExtension(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  return name.substr(dot);
}

std::vector<std::string> DeleteByExtension(const fs::path& dir, std::string_view extension) {
  std::vector<std::string> matching;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name == "." || name == "..") continue;
    if (FileExtension(name) == extension) matching.push_back(name);
  }
  // Deleted after the listing is complete, so the iteration never sees its own deletions.
  std::vector<std::string> deleted;
  for (const auto& name : matching) {
    if (Unlink(dir / name)) deleted.push_back(name);
  }
  return deleted;
}

bool DeleteNamedFile(const fs::path& dir, std::string_view name) {
  return Unlink(ResolveName(dir, fs::path(std::string(name))));
}

std::vector<std::string> CleanUpBeforeChain(const fs::path& dir) {
  std::vector<std::string> deleted = DeleteByExtension(dir, ".A");
  for (auto& name : DeleteByExtension(dir, "")) deleted.push_back(std::move(name));
  return deleted;
}

std::vector<std::string> CleanUpAfterChain(const fs::path& dir) {
  std::vector<std::string> deleted = CleanUpBeforeChain(dir);
  for (const char* name : {"PKTNIV.DAT", "PMAT0.$"}) {
    if (DeleteNamedFile(dir, name)) deleted.emplace_back(name);
  }
  return deleted;
}

}  // namespace lota::chainrun
