/*
 * Decides whether a directory may serve as a project directory by comparing it with the home,
 * program and user data directories. SameDirectory tries file identity first, then resolved paths,
 * then lexical paths. IsOrContains walks from a guarded directory up through its parents, asking
 * SameDirectory at each level. ProjectDirectoryRefusal applies the plain checks, then the guards
 * in a fixed order, and returns the first reason found.
 */
#include "chainrun/directory_guard.h"

#include <cstdlib>
#include <system_error>

#include "text/file_names.h"

namespace lota::chainrun {

namespace {

// True when a and b name the same directory: the same file when both exist, else the same path
// after resolving what exists of them.
bool SameDirectory(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  if (fs::exists(a, ec) && fs::exists(b, ec)) {
    // equivalent needs both to exist; when it fails anyway, the code falls through to path
    // comparison.
    const bool same = fs::equivalent(a, b, ec);
    if (!ec) return same;
  }
  const fs::path ca = fs::weakly_canonical(a, ec);
  if (ec) return a.lexically_normal() == b.lexically_normal();
  const fs::path cb = fs::weakly_canonical(b, ec);
  if (ec) return a.lexically_normal() == b.lexically_normal();
  return ca == cb;
}

// True when `dir` is `guarded` or one of the directories above it.
bool IsOrContains(const fs::path& dir, const fs::path& guarded) {
  std::error_code ec;
  // The guarded path is resolved once; each parent is then taken lexically, e.g. /home/u, then
  // /home, then /.
  fs::path p = fs::weakly_canonical(guarded, ec);
  if (ec) p = guarded.lexically_normal();
  for (;;) {
    if (SameDirectory(dir, p)) return true;
    const fs::path parent = p.parent_path();
    // parent_path of "/" is "/" and of a single relative name is empty; either ends the walk.
    if (parent.empty() || parent == p) return false;
    p = parent;
  }
}

}  // namespace

GuardedDirectories GuardedDirectoriesFor(const fs::path& program_dir) {
  GuardedDirectories g;
  // An unset or empty HOME leaves home empty, and ProjectDirectoryRefusal then skips that guard.
  if (const char* home = std::getenv("HOME"); home && *home) g.home = home;
  g.program_dir = program_dir;
  g.user_data = UserDataDirectory();
  return g;
}

std::optional<std::string> ProjectDirectoryRefusal(const fs::path& project_dir,
                                                   const GuardedDirectories& guarded) {
  if (project_dir.empty()) return "Es ist kein Verzeichnis angegeben.";
  if (!project_dir.is_absolute()) return "Der Pfad ist nicht absolut.";
  // Comparing with root_path through SameDirectory also refuses forms such as "/tmp/.." that
  // resolve to the root.
  if (SameDirectory(project_dir, project_dir.root_path())) return "Es ist das Wurzelverzeichnis.";
  struct Guard {
    // References into `guarded`, which outlives the loop.
    const fs::path& path;
    const char* is;
    const char* contains;
  };
  const Guard guards[] = {
      {guarded.home, "Es ist das Heimatverzeichnis des Benutzers.",
       "Es enthält das Heimatverzeichnis des Benutzers."},
      {guarded.program_dir, "Es ist das Programmverzeichnis.", "Es enthält das Programmverzeichnis."},
      {guarded.user_data, "Es ist das Datenverzeichnis des Benutzers.",
       "Es enthält das Datenverzeichnis des Benutzers."},
  };
  for (const Guard& g : guards) {
    if (g.path.empty()) continue;
    // Equality is tested before containment because IsOrContains is also true for the directory
    // itself; this choice gives the "Es ist" wording.
    if (SameDirectory(project_dir, g.path)) return std::string(g.is);
    if (IsOrContains(project_dir, g.path)) return std::string(g.contains);
  }
  return std::nullopt;
}

std::string RefusedDirectoryMessage(const fs::path& project_dir) {
  return "Projektverzeichnis " + project_dir.string() + " ist nicht zulässig.";
}

}  // namespace lota::chainrun
