/*
 * Finds an editor program from a user setting and opens documents through a Launcher;
 * SystemLauncher passes the calls to QProcess and QDesktopServices. A setting containing '/' is
 * taken as a path. Any other setting is looked up on PATH, then in the program directory with a
 * case-insensitive match that ignores ".exe". OpenInEditor checks the document, then tries the
 * editor and falls back to the system's opener for the file. DocumentationDirectory returns the
 * first of two candidate directories that holds a README.md.
 */
#include "desktop/editor.h"

#include <filesystem>
#include <system_error>

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace lota::desktop {

namespace {

bool IsExecutableFile(const QFileInfo& info) { return info.isFile() && info.isExecutable(); }

// Equal to `name` without regard to case, with or without ".exe" on either side.
bool SameProgramName(const QString& entry, const QString& name) {
  // Example: "Notepad.EXE" and "notepad" both reduce to "notepad" and compare equal.
  static const QString kExe = QStringLiteral(".exe");
  const auto stem = [](const QString& s) {
    return s.endsWith(kExe, Qt::CaseInsensitive) ? s.left(s.size() - kExe.size()) : s;
  };
  return stem(entry).compare(stem(name), Qt::CaseInsensitive) == 0;
}

QString FindInProgramDirectory(const QString& name, const QString& program_dir) {
  if (program_dir.isEmpty()) return {};
  const QDir dir(program_dir);
  const QFileInfo exact(dir.filePath(name));
  if (IsExecutableFile(exact)) return exact.absoluteFilePath();
  // Taken only when the exact name fails. Entries are sorted by name and the first executable
  // match wins, so setting "kate" can find "Kate.exe".
  const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
  for (const QFileInfo& entry : entries) {
    if (SameProgramName(entry.fileName(), name) && IsExecutableFile(entry)) return entry.absoluteFilePath();
  }
  return {};
}

}  // namespace

bool SystemLauncher::StartDetached(const QString& program, const QStringList& args, const QString& working_dir) {
  return QProcess::startDetached(program, args, working_dir);
}

bool SystemLauncher::OpenUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

QString FindEditor(const QString& setting, const QString& program_dir) {
  // A blank setting yields no editor, so OpenInEditor falls back to OpenUrl or reports kNotFound.
  if (setting.trimmed().isEmpty()) return {};
  // A setting with a slash gets no PATH search; a relative one is resolved by QFileInfo against
  // the current directory.
  if (setting.contains(QLatin1Char('/'))) {
    const QFileInfo path(setting);
    return IsExecutableFile(path) ? path.absoluteFilePath() : QString();
  }
  const QString in_path = QStandardPaths::findExecutable(setting);
  if (!in_path.isEmpty() && IsExecutableFile(QFileInfo(in_path))) return in_path;
  return FindInProgramDirectory(setting, program_dir);
}

int OpenInEditor(Launcher& launcher, const QString& setting, const QString& program_dir, const QString& document,
                 const QString& working_dir) {
  const QString editor = FindEditor(setting, program_dir);
  // With no document, only the editor itself is started; there is no fallback.
  if (document.isEmpty()) {
    return !editor.isEmpty() && launcher.StartDetached(editor, {}, working_dir) ? kOpened : kNotFound;
  }

  // A relative document is resolved against working_dir only for these checks; the editor gets it
  // unchanged, because it starts in working_dir.
  const QFileInfo file(working_dir.isEmpty() ? document : QDir(working_dir).absoluteFilePath(document));
  if (!file.exists() || file.isDir()) return kNotFound;
  if (!file.isReadable()) return kNoAccess;

  if (!editor.isEmpty() && launcher.StartDetached(editor, {document}, working_dir)) return kOpened;
  // Reached when there is no editor or it fails to start; the file opens with its default
  // application.
  return launcher.OpenUrl(QUrl::fromLocalFile(file.absoluteFilePath())) ? kOpened : kNotFound;
}

std::filesystem::path DocumentationDirectory(const std::filesystem::path& program_dir,
                                             const std::filesystem::path& source_dir) {
  // With ec, exists() reports errors instead of throwing, so a candidate that cannot be checked is
  // skipped. The installed layout is tried before source_dir, and an empty source_dir is skipped.
  std::error_code ec;
  for (const auto& candidate : {program_dir / ".." / "share" / "doc" / "lota", source_dir}) {
    if (!candidate.empty() && std::filesystem::exists(candidate / "README.md", ec)) return candidate;
  }
  return {};
}

}  // namespace lota::desktop
