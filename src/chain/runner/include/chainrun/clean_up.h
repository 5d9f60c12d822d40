// Deleting the intermediate files of the chain from a project directory.
//
// Only the files the chain programs themselves write are ever deleted: the solver's input and
// result files, the pass files and the point exchange files (IntermediateFiles()). A file that
// the control file or one of its include files names is an input of the user and stays, even
// when its name is on that list.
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

// Before the chain: every intermediate file that the control files do not name.
std::vector<std::string> CleanUpBeforeChain(const fs::path& dir);

// After a successful chain: the same, then "PKTNIV.DAT" and "PMAT0.$".
std::vector<std::string> CleanUpAfterChain(const fs::path& dir);

}  // namespace lota::chainrun
