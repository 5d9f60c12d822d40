// Opening a document in the editor the user's settings name, or else with the desktop's default
// application for the file.
#pragma once

#include <filesystem>

#include <QString>
#include <QStringList>
#include <QUrl>

namespace lota::desktop {

// The side effects of opening something, so that tests can record them instead.
class Launcher {
 public:
  virtual ~Launcher() = default;
  // Starts `program` with `args` (no shell) in `working_dir` (the caller's when empty) and does not
  // wait for it. False when it could not be started.
  virtual bool StartDetached(const QString& program, const QStringList& args, const QString& working_dir) = 0;
  virtual bool OpenUrl(const QUrl& url) = 0;  // the desktop's default application
};

// QProcess::startDetached and QDesktopServices::openUrl.
class SystemLauncher : public Launcher {
 public:
  bool StartDetached(const QString& program, const QStringList& args, const QString& working_dir) override;
  bool OpenUrl(const QUrl& url) override;
};

// The bundled documentation (the directory holding README.md and docs/): installed beside the
// program in ../share/doc/lota, else the source tree the program was built from. Empty when
// neither holds it.
std::filesystem::path DocumentationDirectory(const std::filesystem::path& program_dir,
                                             const std::filesystem::path& source_dir);

// The editor program a setting names: a setting with a '/' is a path (absolute, or relative to the
// current directory) to an executable file; a plain name is looked up in PATH
// (QStandardPaths::findExecutable), else in `program_dir` without regard to case and with or
// without ".exe" (an exact spelling wins). Empty when the setting is empty or blank, or when no
// executable file is found.
QString FindEditor(const QString& setting, const QString& program_dir);

// What OpenInEditor returns.
inline constexpr int kOpened = 0;
inline constexpr int kNotFound = 2;   // the document, or any way to open it, is missing
inline constexpr int kNoAccess = 5;   // the document cannot be read

// Opens `document` (may be empty: the editor without a document) with the editor the setting
// names: StartDetached(editor, {document}, working_dir) -- never through a shell, and the setting
// is never split into words. When no editor is found or it does not start, the desktop's default
// application gets the document's file URL (not for an empty document). A relative document is
// taken relative to `working_dir` (the current directory when that is empty); it is passed on as
// given. Returns kOpened, kNotFound (also for a document that is a directory) or kNoAccess.
int OpenInEditor(Launcher& launcher, const QString& setting, const QString& program_dir,
                 const QString& document, const QString& working_dir = {});

}  // namespace lota::desktop
