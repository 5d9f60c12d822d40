// The shell's own file operations on a project: raw files copied in, tape-measure files appended
// to MESS.DAT, files created only when missing, chosen files deleted, a listing read for the text
// window.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace lota::shell {

namespace fs = std::filesystem;

struct CopyResult {
  std::vector<fs::path> copied;   // targets written
  std::vector<fs::path> skipped;  // sources that already are their target
  std::string error;              // the message of the copy that failed; the rest were not copied
  bool ok() const { return error.empty(); }
};
// Copies each file byte for byte into `dir` under its own name, through a temporary name and a
// rename, so a failed copy never leaves half a target. A source that is its own target is
// skipped. The first failure ("Datei <f> kann nicht geöffnet werden" / "Datei <f> kann nicht
// erstellt werden") stops the copying.
CopyResult CopyIntoProject(const std::vector<fs::path>& sources, const fs::path& dir);

// Appends to `mess_dat` (created when missing), for each file in order, the line "CO " + the
// file's full path and then every line of the file (Windows-1252, CR LF). The whole new MESS.DAT
// replaces the old one at the end; on failure it stays as it was.
bool AppendTapeFiles(const fs::path& mess_dat, const std::vector<fs::path>& files,
                     std::string& error);

// Creates `path` empty when nothing of that name exists; an existing file is never touched.
bool CreateEmptyIfMissing(const fs::path& path, std::string& error);

// Deletes each file (a link itself, never its target); failures are ignored. Returns the number
// deleted.
int DeleteFiles(const std::vector<fs::path>& files);

// The text of a listing (Windows-1252 or UTF-8) as UTF-8 with '\n' line ends; empty when the
// file is missing.
std::string ReadListingText(const fs::path& path);

}  // namespace lota::shell
