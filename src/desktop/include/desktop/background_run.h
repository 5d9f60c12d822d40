// A long job (the chain, a single program) on a worker thread while the window waits.
//
// Typical use in a main window:
//
//   BackgroundRun run_{this};                    // also refuses to close the window while running
//   ...
//   QString error;
//   if (!run_.Run(QStringLiteral("Ausgleichung"), [&](Progress& p) { ... }, &error))
//     prompter.Message(MessageKind::kError, caption, error);
//
// The window given to the constructor ignores close requests while Running(). Further windows
// get the same guard through GuardClose(); a window may instead check Running() in its own
// closeEvent() and call event->ignore().
//
// Run() must be called on the GUI thread. It keeps that thread processing events (a local event
// loop), so the window repaints and timers fire; any handler that starts another Run() meanwhile
// is refused. The BackgroundRun must not be destroyed while it runs.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "chainrun/chain.h"
#include "chainrun/start_and_wait.h"

class QDialog;
class QLabel;
class QProgressBar;
class QWidget;

namespace lota::desktop {

// The progress line a job may set from its thread; it reaches the dialog by a queued call.
class Progress {
 public:
  virtual ~Progress() = default;
  virtual void Set(const QString& text) = 0;
  // How far the job has come, 0 … 100; the dialog shows a progress bar from the first value on.
  virtual void SetPercent(int percent) { (void)percent; }
};

// Elapsed time as the progress dialog shows it: "mm:ss", minutes growing beyond 59 ("125:07").
QString ElapsedText(qint64 msecs);

class BackgroundRun : public QObject {
  Q_OBJECT

 public:
  // `window` (may be null) is disabled while a job runs, and its close requests are ignored.
  explicit BackgroundRun(QWidget* window, QObject* parent = nullptr);
  ~BackgroundRun() override;

  bool Running() const { return running_; }

  // Runs `job` on a worker thread and returns when it has ended. Meanwhile the window is disabled,
  // the busy cursor is set (QApplication::setOverrideCursor) and a small dialog shows `title`, the
  // progress line and the elapsed time; all of it is undone on every path.
  //
  // Returns true when the job ended normally. False when the job threw (`error` gets its what(),
  // or a text of its own for an exception that is no std::exception), when no worker thread could
  // be started, or when a run is already active: then nothing is done and `error` says
  // "... läuft bereits.". `error` is cleared on success.
  bool Run(const QString& title, const std::function<void(Progress&)>& job, QString* error = nullptr);

  // Shows the progress dialog during a run (the default) or not.
  void SetShowDialog(bool show) { show_dialog_ = show; }

  // The last progress line set by the current or the last job.
  QString ProgressText() const { return progress_text_; }
  // The last percentage set by the current or the last job; -1 when it set none.
  int ProgressPercent() const { return percent_; }

  // Ignores close requests of `window` (one more besides the constructor's) while Running().
  void GuardClose(QWidget* window);

 signals:
  // A progress line has reached the GUI thread.
  void ProgressChanged(const QString& text);
  // A percentage has reached the GUI thread.
  void PercentChanged(int percent);
  // A guarded window was asked to close while a job ran, and stayed open.
  void CloseRefused();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowProgress(const QString& text);
  void ShowPercent(int percent);
  void UpdateElapsed();

  QPointer<QWidget> window_;
  bool show_dialog_ = true;
  bool running_ = false;
  QString title_;
  QString progress_text_;
  int percent_ = -1;
  QElapsedTimer elapsed_;
  // The dialog of the current run (null when it is not shown) and its labels. Guarded pointers:
  // the dialog is a child of the window and goes when the window goes.
  QPointer<QDialog> dialog_;
  QPointer<QLabel> progress_label_;
  QPointer<QLabel> elapsed_label_;
  QPointer<QProgressBar> progress_bar_;
};

// The chain as a job of `run`: the progress line shows "LOTASORT" for the sort step and
// "Durchgang <n>: <MODULE>" for the steps of each pass. The callbacks of `options` are called as
// well, on the worker thread. When `run` refuses (already running) or the chain throws, the
// result is not ok and its message says why.
lota::chainrun::ChainResult RunChainInBackground(BackgroundRun& run, lota::chainrun::ChainOptions options);

// A single program, started and waited for, as a job of `run`; the progress line shows
// `caption`. When `run` refuses or the start throws, the result has start_error and start_errno
// EBUSY and `error` (when given) says why.
lota::chainrun::StartResult RunProgramInBackground(BackgroundRun& run, const QString& caption,
                                                   const std::filesystem::path& program,
                                                   const std::vector<std::string>& args,
                                                   const std::filesystem::path& working_dir,
                                                   QString* error = nullptr);

}  // namespace lota::desktop
