// Files of one run that replace their older versions together.
//
// Every new file is written under a temporary name beside its target and renamed over the target
// only when all of them are complete. A run that ends before the first rename leaves every target
// as the previous run left it; the renames themselves take microseconds and happen in an order
// the caller chooses (results first, the listing that reports the run last).
//
// A rename replaces whatever entry has the target's name: a symbolic link there is replaced by the
// new file, never written through.
//
// Test hook: when the environment variable LOTA_TEST_EXIT_AFTER_RENAMES holds a number n, the
// process ends with _exit(86) just before its (n + 1)-th rename into place (n = 0: before the
// first), as a kill at that moment would end it. Without the variable nothing changes.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace lota {

// The temporary name the new version of `target` is written under: ".<name>.new" in the target's
// directory, so the rename that puts it in place never crosses file systems.
std::filesystem::path TemporaryPathBeside(const std::filesystem::path& target);

// Renames a finished file over its target (see the test hook above).
bool RenameIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to,
                     std::error_code& ec);

// Writes a file's data through to the disk; false with errno set.
bool SyncFileToDisk(const std::filesystem::path& path);
// Makes the renames in a directory durable; a file system that cannot sync a directory is no error.
void SyncDirectoryToDisk(const std::filesystem::path& dir);

class FileCommitSet {
 public:
  FileCommitSet() = default;
  ~FileCommitSet();  // removes the files of a set that was not committed
  FileCommitSet(const FileCommitSet&) = delete;
  FileCommitSet& operator=(const FileCommitSet&) = delete;

  // Adds `target` to the set and gives the path its new version is to be written to (a file left
  // there by an earlier run is removed first). Files of a lower rank are renamed first, those of
  // one rank in the order they were added. Staging a target again gives the same path (the rank
  // becomes the higher of the two). A target that exists and is neither a regular file nor a
  // symbolic link (/dev/null, a pipe) is not staged: the path given back is the target itself.
  std::filesystem::path Stage(const std::filesystem::path& target, int rank = 0);

  // Stages `target` with a copy of its present contents (nothing when it does not exist yet), for
  // a file that is to be extended: the additions reach the target only with the commit, and a
  // symbolic link in its place is replaced, never written through.
  std::filesystem::path StageCopy(const std::filesystem::path& target, int rank = 0);

  // Stages `target` and writes the whole text (Windows-1252, CR LF after every line) to its
  // temporary file; false with errno set when it cannot be written.
  bool StageText(const std::filesystem::path& target, const std::string& utf8_lines_lf, int rank = 0);

  // Drops the staged files of rank `rank` and below: they are removed, their targets stay.
  void DiscardUpTo(int rank);
  // Drops everything staged.
  void Discard();

  // Syncs every staged file, then renames them into place in order and syncs their directories.
  // Stops at the first failure with a message naming the target; the files renamed before it
  // stay renamed, the others are removed. The set is empty afterwards.
  bool Commit(std::string& error);

  bool Empty() const { return entries_.empty(); }

 private:
  struct Entry {
    std::filesystem::path temporary;
    std::filesystem::path target;
    int rank = 0;
  };
  std::vector<Entry> entries_;
};

}  // namespace lota
