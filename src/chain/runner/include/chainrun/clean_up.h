// Deleting the intermediate files of the chain from a project directory.
//
// Only the files the chain programs themselves write are ever deleted: the solver's input and
// result files, the pass files and the point exchange files (IntermediateFiles()), and before a
// chain the temporary files a run cut off before its commit left. A file that the control file or
// one of its include files names is an input of the user and stays, even when its name is on
// that list.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace lota::chainrun {

namespace fs = std::filesystem;

// The names of the intermediate files the chain programs write, as they write them.
const std::vector<std::string_view>& IntermediateFiles();

// Every word of the control file `LOTA.EIN` of `dir` and of the include files it names (followed
// through further include files), upper-cased, include file names also without their directory.
// These are the names the clean-up never deletes. Empty when there is no control file.
std::set<std::string> NamesInControlFiles(const fs::path& dir);

// Deletes the one file `name` in `dir` (found without regard to case). Only regular files and
// symbolic links are deleted, a link itself and never its target; directories, fifos, sockets and
// devices stay. Failures are ignored. Returns true when something was deleted.
bool DeleteNamedFile(const fs::path& dir, std::string_view name);

// The temporary files of a run that was cut off before its commit: every entry of `dir` named
// as TemporaryPathBeside names them (".<name>.new", text/file_commit.h) that no control file
// names, as long as `dir` holds no commit record (whose files are still to be put in place).
// Nothing else: ".new" without a dot before, "x.new", ".x.NEW" and ".x.new.bak" stay. Returns
// the names deleted.
std::vector<std::string> DeleteLeftoverTemporaries(const fs::path& dir);

// Before the chain: every intermediate file that the control files do not name, and the
// leftover temporary files.
std::vector<std::string> CleanUpBeforeChain(const fs::path& dir);

// After a successful chain: the same, then "PKTNIV.DAT" and "PMAT0.$".
std::vector<std::string> CleanUpAfterChain(const fs::path& dir);

}  // namespace lota::chainrun
