// Files of one run that replace their older versions together.
//
// Every new file is written under a temporary name beside its target and renamed over the target
// only when all of them are complete; the renames happen in an order the caller chooses (results
// first, the listing that reports the run last).
//
// A commit is recorded before its first rename, so that a run cut off between the renames (a
// kill, a power failure) is completed by the next one instead of leaving new files beside old
// ones:
//   1. every staged file is synced to disk;
//   2. in each directory the commit renames into, the commit record ".lota-commit" is written
//      (under a temporary name, synced, renamed into place, the directory synced): the pairs
//      staged name → target name of that directory, in rename order;
//   3. the files are renamed into place in order, the directories synced;
//   4. the records are removed.
// A run that ends before step 2 leaves every target as the previous run left it, and only its
// temporary files, which the next run that stages the same targets replaces and the chain's
// clean-up deletes. A run that ends after step 2 leaves a record: CompleteInterruptedCommit rolls
// that commit forward. lotaaus and the chain runner call it before they touch a project, and a
// commit completes an earlier record of its directory before it writes its own.
//
// The record is a small binary file: the line "LOTA-COMMIT 1" (LF), then for every pair the
// staged name and the target name, each followed by a NUL byte. Names are plain file names of the
// record's own directory; the staged name is always the target's temporary name (see
// TemporaryPathBeside), and a record that says otherwise is not followed.
//
// A rename replaces whatever entry has the target's name: a symbolic link there is replaced by the
// new file, never written through.
//
// Test hook: when the environment variable LOTA_TEST_EXIT_AFTER_RENAMES holds a number n, the
// process ends with _exit(86) just before its (n + 1)-th rename into place (n = 0: before the
// first, with the record written), as a kill at that moment would end it. Without the variable
// nothing changes.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace lota {

// The temporary name the new version of `target` is written under: ".<name>.new" in the target's
// directory, so the rename that puts it in place never crosses file systems.
std::filesystem::path TemporaryPathBeside(const std::filesystem::path& target);

// True when `file_name` has the form TemporaryPathBeside gives: "." + a non-empty name + ".new".
bool IsTemporaryName(std::string_view file_name);

// The name of the commit record in a directory.
inline constexpr char kCommitRecordName[] = ".lota-commit";

// A file finished under its temporary name and the target it is to replace.
struct StagedFile {
  std::filesystem::path staged;
  std::filesystem::path target;
};

// Completes a commit that was cut off in `dir`: when `dir` holds a commit record, every pair of
// it whose staged file still exists is renamed into place, in the record's order (an SQLite
// database replacing its target takes the place without the target's journal files), then the
// record is removed. Nothing to do without a record. False with a message naming the file when a
// rename fails (the record stays, for a later attempt) or the record is damaged or names files
// outside its directory (nothing is renamed and the record is removed: it can never be followed).
bool CompleteInterruptedCommit(const std::filesystem::path& dir, std::string& error);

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

  // Steps 1 and 2 of the commit (see above), for a caller that has files of another writer
  // renamed first: `renamed_first` are finished files that the caller renames into place itself
  // (with RenameIntoPlace) after Prepare and before Commit; the records name them ahead of the
  // set's own files. An earlier record in one of the directories is completed first, except for
  // the targets this commit replaces anyway. On failure the set is dropped and the message names
  // the file. Staging more files after Prepare is not allowed; dropping files is.
  bool Prepare(std::string& error, std::span<const StagedFile> renamed_first = {});

  // Prepares the commit when that was not done, syncs every staged file, renames them into place
  // in order, syncs their directories and removes the records. Stops at the first failure with a
  // message naming the target; the files renamed before it stay renamed, the others are removed.
  // The set is empty afterwards.
  bool Commit(std::string& error);

  bool Empty() const { return entries_.empty(); }

 private:
  struct Entry {
    std::filesystem::path temporary;
    std::filesystem::path target;
    int rank = 0;
  };
  void RemoveRecords();

  std::vector<Entry> entries_;
  bool prepared_ = false;
  std::vector<std::filesystem::path> records_;  // the records written by Prepare
};

}  // namespace lota
