// Which directories the chain may run in. The chain deletes files in its project directory before
// and after a run, so a directory that holds anything but a project (the root, the user's home,
// the programs, the user's data directory, or a directory above one of them) is refused before
// anything is touched.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace lota::chainrun {

namespace fs = std::filesystem;

// The directories that must never become a project directory, nor have one of their ancestors
// become one. Empty paths are ignored.
struct GuardedDirectories {
  fs::path home;          // $HOME
  fs::path program_dir;   // where the chain programs are
  fs::path user_data;     // the user's data directory of the suite
};

// The guarded directories of this process: $HOME, `program_dir` and the user's data directory.
GuardedDirectories GuardedDirectoriesFor(const fs::path& program_dir);

// Why `project_dir` may not be used as a project directory (one German line), or nothing when it
// may. Refused: an empty path, a relative path, the root directory, and any directory that is one
// of the guarded directories or an ancestor of one. Paths are compared as the file system sees
// them (links resolved; the same directory under two names is the same directory).
std::optional<std::string> ProjectDirectoryRefusal(const fs::path& project_dir,
                                                   const GuardedDirectories& guarded);

// The message of a refused project directory: "Projektverzeichnis <dir> ist nicht zulässig.".
std::string RefusedDirectoryMessage(const fs::path& project_dir);

}  // namespace lota::chainrun
