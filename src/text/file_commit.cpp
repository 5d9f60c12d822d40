#include "text/file_commit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "text/text_file.h"

namespace lota {

namespace fs = std::filesystem;

namespace {

// The rename count at which the test hook ends the process, or -1.
long StopAtRename() {
  static const long stop = [] {
    const char* text = std::getenv("LOTA_TEST_EXIT_AFTER_RENAMES");
    if (text == nullptr || *text == '\0') return -1L;
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    return (end != nullptr && *end == '\0' && n >= 0) ? n : -1L;
  }();
  return stop;
}

long renames_done = 0;

// True when the entry at `path` exists and is neither a regular file nor a symbolic link.
bool IsSpecialFile(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  return !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode);
}

}  // namespace

fs::path TemporaryPathBeside(const fs::path& target) {
  return target.parent_path() / ("." + target.filename().string() + ".new");
}

bool RenameIntoPlace(const fs::path& from, const fs::path& to, std::error_code& ec) {
  const long stop = StopAtRename();
  if (stop >= 0 && renames_done >= stop) ::_exit(86);
  ec.clear();
  if (std::rename(from.c_str(), to.c_str()) != 0) {
    ec = std::error_code(errno, std::generic_category());
    return false;
  }
  ++renames_done;
  return true;
}

bool SyncFileToDisk(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  const int saved = errno;
  ::close(fd);
  errno = saved;
  return ok;
}

void SyncDirectoryToDisk(const fs::path& dir) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

FileCommitSet::~FileCommitSet() { Discard(); }

fs::path FileCommitSet::Stage(const fs::path& target, int rank) {
  for (Entry& e : entries_) {
    if (e.target == target) {
      e.rank = std::max(e.rank, rank);
      return e.temporary;
    }
  }
  if (IsSpecialFile(target)) return target;
  Entry e{TemporaryPathBeside(target), target, rank};
  // A file (or a link) left by a run that ended early is removed, never written through.
  std::error_code ec;
  fs::remove(e.temporary, ec);
  entries_.push_back(e);
  return e.temporary;
}

fs::path FileCommitSet::StageCopy(const fs::path& target, int rank) {
  const fs::path staged = Stage(target, rank);
  if (staged != target) {
    std::error_code ec;
    fs::copy_file(target, staged, fs::copy_options::overwrite_existing, ec);  // none yet: empty
  }
  return staged;
}

bool FileCommitSet::StageText(const fs::path& target, const std::string& utf8_lines_lf, int rank) {
  const fs::path path = Stage(target, rank);
  TextWriter w;
  if (!w.Create(path)) return false;
  WriteTextLines(w, utf8_lines_lf);
  if (!w.Close()) {
    if (errno == 0) errno = EIO;
    return false;
  }
  return true;
}

void FileCommitSet::DiscardUpTo(int rank) {
  std::error_code ec;
  std::erase_if(entries_, [&](const Entry& e) {
    if (e.rank > rank) return false;
    fs::remove(e.temporary, ec);
    return true;
  });
}

void FileCommitSet::Discard() {
  std::error_code ec;
  for (const Entry& e : entries_) fs::remove(e.temporary, ec);
  entries_.clear();
}

bool FileCommitSet::Commit(std::string& error) {
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const Entry& a, const Entry& b) { return a.rank < b.rank; });
  for (const Entry& e : entries_) {
    if (!SyncFileToDisk(e.temporary)) {
      error = e.target.filename().string() + ": kann nicht geschrieben werden (" +
              std::generic_category().message(errno) + ")";
      Discard();
      return false;
    }
  }
  std::set<fs::path> dirs;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    std::error_code ec;
    if (!RenameIntoPlace(e.temporary, e.target, ec)) {
      error = e.target.filename().string() + ": kann nicht ersetzt werden (" + ec.message() + ")";
      entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(i));
      Discard();
      for (const fs::path& d : dirs) SyncDirectoryToDisk(d);
      return false;
    }
    dirs.insert(e.target.parent_path());
  }
  entries_.clear();
  for (const fs::path& d : dirs) SyncDirectoryToDisk(d);
  return true;
}

}  // namespace lota
