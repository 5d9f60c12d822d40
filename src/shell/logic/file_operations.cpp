/*
 * Carries out the shell's file operations on a project directory: copying files in, appending tape
 * files to a measurement file, creating empty files, deleting files and reading listings. A copy
 * goes to a temporary beside its target and reaches the target only through SyncFileToDisk and
 * RenameIntoPlace. Appending writes into a copy staged by FileCommitSet and commits it only after
 * every source was read. The functions share no state and report failures as German messages.
 */
#include "shell/file_operations.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include "conversions/measurement_files.h"
#include "text/file_commit.h"
#include "text/text_file.h"

namespace lota::shell {

CopyResult CopyIntoProject(const std::vector<fs::path>& sources, const fs::path& dir) {
  CopyResult result;
  for (const fs::path& source : sources) {
    const fs::path target = dir / source.filename();
    std::error_code ec;
    // fs::equivalent compares the files themselves, so a source reached through another path or a
    // link to the target is skipped instead of being copied onto itself.
    if (fs::exists(target, ec) && fs::equivalent(source, target, ec)) {
      result.skipped.push_back(source);
      continue;
    }
    std::ifstream in(source, std::ios::binary);
    // An ifstream may open a directory without error, so a directory is refused here explicitly.
    if (!in || fs::is_directory(source, ec)) {
      result.error = "Datei " + source.string() + " kann nicht geöffnet werden";
      return result;
    }
    const fs::path temporary = TemporaryPathBeside(target);
    // The output stream lives in its own block so the temporary is closed before it is synced and
    // renamed.
    bool written = false;
    {
      std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
      if (out) {
        out << in.rdbuf();
        out.flush();
        written = static_cast<bool>(out) && !in.bad();
      }
    }
    // A read error removes the temporary and is reported against the source, not the target.
    if (in.bad()) {
      fs::remove(temporary, ec);
      result.error = "Datei " + source.string() + " kann nicht geöffnet werden";
      return result;
    }
    // Any failure of writing, syncing or renaming removes the temporary, so no stray file is left
    // beside the target; `ec` also catches an error RenameIntoPlace reports only through it.
    if (!written || !SyncFileToDisk(temporary) || !RenameIntoPlace(temporary, target, ec) || ec) {
      fs::remove(temporary, ec);
      result.error = "Datei " + target.string() + " kann nicht erstellt werden";
      return result;
    }
    result.copied.push_back(target);
  }
  return result;
}

bool AppendTapeFiles(const fs::path& mess_dat, const std::vector<fs::path>& files,
                     std::string& error) {
  // Each name goes into a comment record of its own line: a line break in it would start a
  // record of the name's choosing.
  for (const fs::path& file : files) {
    if (!conv::NameFitsInRecord(file.string())) {
      error = "Der Dateiname enthält einen Zeilenumbruch: " + file.string();
      return false;
    }
  }
  FileCommitSet commit;
  // The writer appends to the staged copy; the real file changes only at Commit.
  const fs::path staged = commit.StageCopy(mess_dat);
  TextWriter writer;
  if (staged.empty() || !writer.Append(staged)) {
    error = "Datei " + mess_dat.string() + " kann nicht erstellt werden";
    return false;
  }
  for (const fs::path& file : files) {
    TextReader reader;
    if (!reader.Open(file)) {
      error = "Datei " + file.string() + " kann nicht geöffnet werden";
      // Returning before Commit leaves the original file as it was.
      writer.Close();
      return false;
    }
    writer.WriteLine("CO " + file.string());
    std::string line;
    while (reader.ReadLine(line)) writer.WriteLine(line);
  }
  std::string commit_error;
  if (!writer.Close() || !commit.Commit(commit_error)) {
    error = "Datei " + mess_dat.string() + " kann nicht erstellt werden";
    return false;
  }
  return true;
}

bool CreateEmptyIfMissing(const fs::path& path, std::string& error) {
  // O_EXCL makes the open fail with EEXIST instead of opening, and possibly truncating, an
  // existing file; 0666 is narrowed by the umask.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  // EEXIST counts as success for anything of that name, also a directory or a link.
  if (errno == EEXIST) return true;
  error = "Datei " + path.string() + " kann nicht erstellt werden: " + std::strerror(errno);
  return false;
}

int DeleteFiles(const std::vector<fs::path>& files) {
  int deleted = 0;
  for (const fs::path& file : files) {
    std::error_code ec;
    // symlink_status judges a link itself, so a link to a directory is deleted while a directory
    // is skipped.
    const auto status = fs::symlink_status(file, ec);
    if (ec || fs::is_directory(status)) continue;
    // fs::remove gives false when nothing existed, so only real deletions are counted.
    if (fs::remove(file, ec) && !ec) ++deleted;
  }
  return deleted;
}

std::string ReadListingText(const fs::path& path) {
  TextReader reader;
  if (!reader.Open(path)) return {};
  std::string text;
  std::string line;
  // Each line gets '\n', so a last line without a line break gains one.
  while (reader.ReadLine(line)) {
    text += line;
    text += '\n';
  }
  return text;
}

}  // namespace lota::shell
