// Deleting the intermediate files of the chain from a project directory.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace lota::chainrun {

namespace fs = std::filesystem;

// The extension of a file name as the suite sees it: from the last '.' to the end ("x.A" → ".A",
// ".A" → ".A", "LOTA.EIN" → ".EIN"), empty for a name without '.'. A name ending in '.' has the
// extension ".".
std::string_view FileExtension(std::string_view name);

// Deletes, in `dir` only (no recursion), every entry whose extension equals `extension` exactly
// (case-sensitive; an empty `extension` means names without extension). Only regular files are
// deleted, and symbolic links, which are removed themselves and never followed; directories and
// other kinds of entries stay. Failures are ignored. Returns the names deleted.
std::vector<std::string> DeleteByExtension(const fs::path& dir, std::string_view extension);

// Deletes the one file `name` in `dir` (found without regard to case), under the same rule.
// Returns true when something was deleted.
bool DeleteNamedFile(const fs::path& dir, std::string_view name);

// Before the chain: every file with extension ".A" and every file without extension.
std::vector<std::string> CleanUpBeforeChain(const fs::path& dir);

// After a successful chain: the same, then "PKTNIV.DAT" and "PMAT0.$".
std::vector<std::string> CleanUpAfterChain(const fs::path& dir);

}  // namespace lota::chainrun
