#include "text/file_commit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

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

constexpr std::string_view kRecordHeader = "LOTA-COMMIT 1\n";
// A record names a few dozen files; anything much larger is no record of ours.
constexpr off_t kMaxRecordBytes = 1 << 20;

std::string ErrnoText(int errno_value) { return std::generic_category().message(errno_value); }

// The directory a file lies in, as the key that groups the records: links resolved, so that one
// directory under two spellings gets one record.
fs::path DirectoryOf(const fs::path& path) {
  const fs::path dir = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  std::error_code ec;
  fs::path key = fs::weakly_canonical(dir, ec);
  if (ec) key = fs::absolute(dir, ec).lexically_normal();
  return ec ? dir : key;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Writes `bytes` to `path` through a new file under its temporary name, synced before and after
// the rename; false with errno set.
bool WriteFileDurably(const fs::path& path, std::string_view bytes) {
  const fs::path tmp = TemporaryPathBeside(path);
  ::unlink(tmp.c_str());  // a file or link of an earlier attempt; O_EXCL never follows a link
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  int saved = errno;
  ok = ::close(fd) == 0 && ok;
  if (ok && std::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) {
    if (errno != 0) saved = errno;
    ::unlink(tmp.c_str());
    errno = saved;
    return false;
  }
  SyncDirectoryToDisk(path.parent_path());
  return true;
}

// The pairs (staged name, target name) of a record; false when the file is no well-formed record
// or names anything but a target and its temporary name in the record's own directory.
bool ReadRecord(const fs::path& path, std::vector<std::pair<std::string, std::string>>& pairs) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  std::string bytes;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxRecordBytes;
  if (ok) {
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      if (ok) done += static_cast<std::size_t>(n);
    }
  }
  ::close(fd);
  if (!ok || bytes.compare(0, kRecordHeader.size(), kRecordHeader) != 0) return false;
  std::string_view rest = std::string_view(bytes).substr(kRecordHeader.size());
  std::vector<std::string> fields;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\0');
    if (end == std::string_view::npos) return false;  // cut short
    fields.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end + 1);
  }
  if (fields.size() % 2 != 0) return false;
  pairs.clear();
  for (std::size_t k = 0; k < fields.size(); k += 2) {
    const std::string& staged = fields[k];
    const std::string& target = fields[k + 1];
    if (target.empty() || target == "." || target == ".." || target.find('/') != std::string::npos ||
        staged != TemporaryPathBeside(target).string()) {
      return false;
    }
    pairs.emplace_back(staged, target);
  }
  return true;
}

bool IsSqliteDatabase(const fs::path& path) {
  static constexpr char kMagic[16] = "SQLite format 3";  // with its terminating NUL
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  char head[sizeof kMagic];
  const bool is = ::read(fd, head, sizeof head) == static_cast<ssize_t>(sizeof head) &&
                  std::memcmp(head, kMagic, sizeof kMagic) == 0;
  ::close(fd);
  return is;
}

// Completes the record in `dir`, leaving out the targets in `replaced` (a newer commit replaces
// them itself; their staged files are already that commit's).
bool CompleteRecord(const fs::path& dir, const std::set<std::string>& replaced, std::string& error) {
  const fs::path record = dir / kCommitRecordName;
  struct stat st {};
  if (::lstat(record.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;
    error = record.string() + ": kann nicht gelesen werden (" + ErrnoText(errno) + ")";
    return false;
  }
  std::vector<std::pair<std::string, std::string>> pairs;
  if (!ReadRecord(record, pairs)) {
    // Written whole or not at all, a record that cannot be read was not written by a commit.
    error = record.string() + ": beschädigt, die unterbrochene Übergabe wird nicht abgeschlossen";
    ::unlink(record.c_str());
    SyncDirectoryToDisk(dir);
    return false;
  }
  for (const auto& [staged_name, target_name] : pairs) {
    if (replaced.count(target_name) != 0) continue;
    const fs::path staged = dir / staged_name;
    const fs::path target = dir / target_name;
    struct stat sst {};
    // Renamed before the run was cut off, or dropped by it; a staged file is a regular file.
    if (::lstat(staged.c_str(), &sst) != 0 || !S_ISREG(sst.st_mode)) continue;
    if (IsSqliteDatabase(staged)) {
      // A journal beside the name would be taken for the new database's own and rolled into it.
      for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        const fs::path side = target.string() + suffix;
        if (::unlink(side.c_str()) != 0 && errno != ENOENT) {
          error = side.filename().string() + ": kann nicht gelöscht werden (" + ErrnoText(errno) + ")";
          return false;
        }
      }
    }
    if (std::rename(staged.c_str(), target.c_str()) != 0) {
      error = target_name + ": kann nicht ersetzt werden (" + ErrnoText(errno) + ")";
      SyncDirectoryToDisk(dir);
      return false;
    }
  }
  SyncDirectoryToDisk(dir);
  ::unlink(record.c_str());
  SyncDirectoryToDisk(dir);
  return true;
}

}  // namespace

fs::path TemporaryPathBeside(const fs::path& target) {
  return target.parent_path() / ("." + target.filename().string() + ".new");
}

bool IsTemporaryName(std::string_view name) {
  return name.size() > 5 && name.front() == '.' && name.substr(name.size() - 4) == ".new";
}

bool CompleteInterruptedCommit(const fs::path& dir, std::string& error) {
  return CompleteRecord(dir.empty() ? fs::path(".") : dir, {}, error);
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
  RemoveRecords();
}

void FileCommitSet::RemoveRecords() {
  for (const fs::path& record : records_) {
    ::unlink(record.c_str());
    SyncDirectoryToDisk(record.parent_path());
  }
  records_.clear();
  prepared_ = false;
}

bool FileCommitSet::Prepare(std::string& error, std::span<const StagedFile> renamed_first) {
  if (prepared_) return true;
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const Entry& a, const Entry& b) { return a.rank < b.rank; });
  // The record says that its files are complete: they reach the disk first.
  std::vector<StagedFile> order(renamed_first.begin(), renamed_first.end());
  for (const Entry& e : entries_) order.push_back({e.temporary, e.target});
  for (const StagedFile& f : order) {
    if (!SyncFileToDisk(f.staged)) {
      error = f.target.filename().string() + ": kann nicht geschrieben werden (" + ErrnoText(errno) + ")";
      Discard();
      return false;
    }
  }
  struct Record {
    fs::path dir;
    std::string bytes;
    std::set<std::string> targets;
  };
  std::vector<Record> records;
  for (const StagedFile& f : order) {
    const fs::path dir = DirectoryOf(f.target);
    const std::string target = f.target.filename().string();
    if (f.staged.filename() != TemporaryPathBeside(f.target).filename() || DirectoryOf(f.staged) != dir) {
      error = target + ": " + f.staged.string() + " ist nicht die temporäre Datei des Ziels";
      Discard();
      return false;
    }
    auto r = std::find_if(records.begin(), records.end(), [&](const Record& x) { return x.dir == dir; });
    if (r == records.end()) r = records.insert(records.end(), Record{dir, std::string(kRecordHeader), {}});
    r->bytes += f.staged.filename().string();
    r->bytes.push_back('\0');
    r->bytes += target;
    r->bytes.push_back('\0');
    r->targets.insert(target);
  }
  for (const Record& r : records) {
    // A commit of an earlier run that was cut off here is completed before its record is
    // replaced by this one.
    if (!CompleteRecord(r.dir, r.targets, error)) {
      Discard();
      return false;
    }
    const fs::path path = r.dir / kCommitRecordName;
    if (!WriteFileDurably(path, r.bytes)) {
      error = path.string() + ": kann nicht geschrieben werden (" + ErrnoText(errno) + ")";
      Discard();
      return false;
    }
    records_.push_back(path);
  }
  prepared_ = true;
  return true;
}

bool FileCommitSet::Commit(std::string& error) {
  if (!prepared_ && !Prepare(error)) return false;
  for (const Entry& e : entries_) {
    if (!SyncFileToDisk(e.temporary)) {
      error = e.target.filename().string() + ": kann nicht geschrieben werden (" + ErrnoText(errno) + ")";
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
  RemoveRecords();
  return true;
}

}  // namespace lota
