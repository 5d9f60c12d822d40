// File names as the suite uses them on Linux.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace lota {

namespace fs = std::filesystem;

// True when two names are equal without regard to the case of their letters, as file names of the
// suite are compared.
bool EqualNoCase(std::string_view a, std::string_view b);

// The file `name` in `dir` (a relative name is taken relative to `dir`, an absolute one as it
// is). When that exact path does not exist, each component that does not exist as written is
// replaced by the one directory entry that equals it without regard to case; when there is none
// (or more than one), the exact path is returned, so a file created under it gets the spelling
// given.
fs::path ResolveName(const fs::path& dir, const fs::path& name);

// A path read from a file written on Windows: '\' becomes '/', and a drive letter ("C:") in front
// is dropped.
std::string NormaliseStoredPath(std::string_view path);

// True for the listing argument that means "no listing": "NUL" in any case.
bool IsNullDevice(std::string_view argument);

// The path to write for a listing argument: /dev/null for NUL, the argument otherwise.
fs::path ListingPath(std::string_view argument);

// The directory the suite's data files and plug-ins live in: $LOTA_PROGRAM_DIR when set, else the
// directory of the running executable.
fs::path ProgramDirectory();

// The user's data directory of the suite (project and parameter tables, files the programs keep
// outside a project): $XDG_DATA_HOME/lotawin, else $HOME/.local/share/lotawin. Not created here.
// Empty when neither variable is set.
fs::path UserDataDirectory();

// The error number the suite reports for a failed open, in the numbering its messages have always
// used: ENOENT 2, ENOTDIR 3, EMFILE 4, EACCES and EPERM 5, ENOMEM 8; anything else its errno.
int ReportedErrorNumber(int errno_value);

}  // namespace lota
