/*
 * Adapts the suite's file names to Linux. It compares names without regard to case and resolves a
 * path one component at a time against directory listings. It also converts paths stored on
 * Windows, maps the NUL listing argument, locates the program and user data directories, and maps
 * errno values to the suite's error numbers. ResolveName and IsNullDevice use EqualNoCase.
 */
#include "text/file_names.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace lota {
// The cast to unsigned char keeps tolower defined for bytes above 0x7F. Letters are folded byte by
// byte, so multi-byte UTF-8 letters only match when identical.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

namespace {

}  // namespace

fs::path ResolveName(const fs::path& dir, const fs::path& name) {
  const fs::path exact = name.is_absolute() ? name : dir / name;
  std::error_code ec;
  if (fs::exists(exact, ec)) return exact;
  // Walk the components that follow the base directory, taking for each one that does not exist
  // as written the single entry that matches it without regard to case.
  fs::path resolved = name.is_absolute() ? name.root_path() : dir;
  const fs::path relative = name.is_absolute() ? name.relative_path() : name;
  for (const auto& part : relative) {
    const std::string wanted = part.string();
    fs::path next = resolved / part;
    // "." and ".." are kept as written, and so is any component that already exists.
    if (wanted != "." && wanted != ".." && !fs::exists(next, ec)) {
      // An empty base, from an empty dir with a relative name, is listed as the current directory.
      const fs::path parent = resolved.empty() ? fs::path(".") : resolved;
      fs::path found;
      int matches = 0;
      // A directory that cannot be listed sets ec and ends the scan with no match.
      for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
        if (EqualNoCase(it->path().filename().string(), wanted)) {
          found = it->path().filename();
          ++matches;
        }
      }
      // Both no match and an ambiguous match, such as "a.txt" beside "A.TXT", fall back to the
      // exact path.
      if (matches != 1) return exact;
      next = resolved / found;
    }
    resolved = next;
  }
  return resolved;
}

std::string NormaliseStoredPath(std::string_view path) {
  std::string out(path);
  for (auto& c : out) {
    if (c == '\\') c = '/';
  }
  // For example, "C:\data\x" becomes "C:/data/x" above, then "/data/x" here.
  if (out.size() >= 2 && out[1] == ':' && std::isalpha(static_cast<unsigned char>(out[0]))) {
    out.erase(0, 2);
  }
  return out;
}

bool IsNullDevice(std::string_view argument) { return EqualNoCase(argument, "NUL"); }

fs::path ListingPath(std::string_view argument) {
  return IsNullDevice(argument) ? fs::path("/dev/null") : fs::path(std::string(argument));
}

fs::path ProgramDirectory() {
  if (const char* env = std::getenv("LOTA_PROGRAM_DIR"); env && *env) return fs::path(env);
  std::error_code ec;
  // When the link cannot be read, the current directory is used. If that fails too, the result is
  // empty.
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) return exe.parent_path();
  return fs::current_path(ec);
}

fs::path UserDataDirectory() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return fs::path(xdg) / "lotawin";
  if (const char* home = std::getenv("HOME"); home && *home) {
    return fs::path(home) / ".local" / "share" / "lotawin";
  }
  return {};
}

int ReportedErrorNumber(int errno_value) {
  switch (errno_value) {
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EMFILE: return 4;
    case EACCES:
    case EPERM: return 5;
    case ENOMEM: return 8;
    default: return errno_value;
  }
}

}  // namespace lota
