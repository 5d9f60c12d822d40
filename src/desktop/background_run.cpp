/*
 * Runs a job on a worker thread while the GUI thread spins a local QEventLoop, so the window keeps
 * repainting but cannot be used or closed. Run disables the window, sets the busy cursor and may
 * show a dialog that cannot be closed. The job reports through ForwardingProgress, whose calls are
 * queued to ShowProgress and ShowPercent on the GUI thread; these update the dialog and emit
 * signals. An event filter refuses Close events on guarded windows while running_ is set. Two
 * wrappers run the chain or a single program as jobs and turn a failed Run into a failed result.
 */
#include "desktop/background_run.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>

namespace lota::desktop {

namespace {

// The progress dialog has nothing to cancel: neither Escape nor the window's close button ends it.
class ProgressDialog : public QDialog {
 public:
  using QDialog::QDialog;
  void reject() override {}

 protected:
  void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

class ForwardingProgress : public Progress {
 public:
  ForwardingProgress(std::function<void(const QString&)> post, std::function<void(int)> post_percent)
      : post_(std::move(post)), post_percent_(std::move(post_percent)) {}
  void Set(const QString& text) override { post_(text); }
  // Called on the worker thread; out-of-range values are clamped before queuing, so 150 arrives as
  // 100 and -5 as 0.
  void SetPercent(int percent) override { post_percent_(std::clamp(percent, 0, 100)); }

 private:
  std::function<void(const QString&)> post_;
  std::function<void(int)> post_percent_;
};

// Names the run already in progress, not the one being refused; an empty title gives the generic
// text.
QString AlreadyRunningText(const QString& running_title) {
  if (running_title.isEmpty()) return QStringLiteral("Eine Berechnung läuft bereits.");
  return QStringLiteral("„%1“ läuft bereits.").arg(running_title);
}

}  // namespace

// Negative input counts as zero, and minutes are padded to two digits but not capped: 7,627,000 ms
// is 7627 s, which gives "127:07".
QString ElapsedText(qint64 msecs) {
  const qint64 seconds = std::max<qint64>(msecs, 0) / 1000;
  return QStringLiteral("%1:%2")
      .arg(seconds / 60, 2, 10, QLatin1Char('0'))
      .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

BackgroundRun::BackgroundRun(QWidget* window, QObject* parent) : QObject(parent), window_(window) {
  if (window) GuardClose(window);
}

BackgroundRun::~BackgroundRun() = default;

void BackgroundRun::GuardClose(QWidget* window) {
  if (window) window->installEventFilter(this);
}

// Installed on each guarded window; only Close is swallowed, and only while running_, and
// returning true stops further delivery.
bool BackgroundRun::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Close && running_) {
    // A close event arrives accepted; only an ignored one keeps the window open.
    event->ignore();
    emit CloseRefused();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

void BackgroundRun::ShowProgress(const QString& text) {
  progress_text_ = text;
  if (progress_label_) progress_label_->setText(text);
  emit ProgressChanged(text);
}

void BackgroundRun::ShowPercent(int percent) {
  percent_ = percent;
  if (progress_bar_) {
    progress_bar_->setValue(percent);
    progress_bar_->show();
  }
  emit PercentChanged(percent);
}

void BackgroundRun::UpdateElapsed() {
  if (elapsed_label_) elapsed_label_->setText(ElapsedText(elapsed_.elapsed()));
}

// The local event loop can dispatch a handler that calls Run again; running_ turns such a call
// away before any state is touched.
bool BackgroundRun::Run(const QString& title, const std::function<void(Progress&)>& job, QString* error) {
  if (running_) {
    if (error) *error = AlreadyRunningText(title_);
    return false;
  }
  if (error) error->clear();
  running_ = true;
  title_ = title;
  progress_text_.clear();
  // -1 means this run has set no percentage yet, so a value from an earlier run is not reported.
  percent_ = -1;
  elapsed_.start();

  // Everything the run changes in the GUI is undone here, whatever way Run is left.
  QPointer<QWidget> disabled;
  // Only a window that was enabled is recorded in `disabled`, so restore re-enables nothing that
  // was disabled before the run.
  if (window_ && window_->isEnabled()) {
    disabled = window_;
    window_->setEnabled(false);
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Deleting the dialog also deletes its labels and bar, so their guarded pointers become null and
  // later Show calls only store values and emit signals.
  const auto restore = [&] {
    delete dialog_.data();
    QApplication::restoreOverrideCursor();
    if (disabled) disabled->setEnabled(true);
    running_ = false;
  };
  // restore runs in this destructor, both on the early return and on an exception. Because on_exit
  // is declared before ticker, progress and loop, those are destroyed first.
  struct OnExit {
    std::function<void()> f;
    ~OnExit() { f(); }
  } on_exit{restore};

  QTimer ticker;
  if (show_dialog_) {
    // CustomizeWindowHint with only WindowTitleHint gives a title bar with no close button; the
    // parent is the window, which may be null.
    auto* dialog = new ProgressDialog(window_.data(), Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    dialog_ = dialog;
    dialog->setObjectName(QStringLiteral("BackgroundRunDialog"));
    dialog->setWindowTitle(title);
    // A window child of the disabled main window starts disabled too.
    dialog->setEnabled(true);
    auto* layout = new QVBoxLayout(dialog);
    progress_label_ = new QLabel(dialog);
    progress_label_->setObjectName(QStringLiteral("progress"));
    progress_label_->setMinimumWidth(320);
    elapsed_label_ = new QLabel(ElapsedText(0), dialog);
    elapsed_label_->setObjectName(QStringLiteral("elapsed"));
    progress_bar_ = new QProgressBar(dialog);
    progress_bar_->setObjectName(QStringLiteral("progressBar"));
    progress_bar_->setRange(0, 100);
    progress_bar_->hide();  // shown once the job tells how far it has come
    layout->addWidget(progress_label_);
    layout->addWidget(progress_bar_);
    layout->addWidget(elapsed_label_);
    dialog->show();
    // This only fires while loop.exec() is processing events; without a dialog there is no ticker
    // connection.
    connect(&ticker, &QTimer::timeout, this, &BackgroundRun::UpdateElapsed);
    ticker.start(1000);
  }

  // Progress lines travel to the GUI thread as queued calls on this object.
  ForwardingProgress progress(
      [this](const QString& text) {
        // The text is captured by value because the job's string may be gone before the GUI thread
        // runs the call.
        QMetaObject::invokeMethod(this, [this, text] { ShowProgress(text); }, Qt::QueuedConnection);
      },
      [this](int percent) {
        QMetaObject::invokeMethod(this, [this, percent] { ShowPercent(percent); }, Qt::QueuedConnection);
      });

  QString failure;
  bool failed = false;
  // Only finished is read while the job runs; failed and failure are read after join, which orders
  // them after the worker's writes.
  std::atomic<bool> finished{false};
  QEventLoop loop;
  // Captures the locals by reference; they stay valid because join comes before any return past
  // this point.
  const auto work = [&] {
    try {
      job(progress);
    } catch (const std::exception& e) {
      failed = true;
      failure = QString::fromStdString(e.what());
    } catch (...) {
      failed = true;
      failure = QStringLiteral("Unbekannter Fehler.");
    }
    finished.store(true);
    // Queued, so it is handled inside loop.exec() even when the job ends before the loop starts.
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  };
  std::thread worker;
  try {
    // If no thread can be started, the job never runs, and on_exit still undoes the GUI changes.
    worker = std::thread(work);
  } catch (const std::system_error& e) {
    if (error) *error = QString::fromStdString(e.what());
    return false;
  }
  // If the job has already finished, the loop is not entered; otherwise the queued quit ends
  // exec().
  if (!finished.load()) loop.exec();
  worker.join();
  // Progress lines the job set just before it ended are delivered before Run returns.
  QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);

  // error was cleared at the start, so on success it stays empty.
  if (failed && error) *error = failure;
  return !failed;
}

namespace {

// The sort step shows only the module name; other steps show their pass, so pass 2 gives
// "Durchgang 2: " followed by the module.
QString StepText(const lota::chainrun::StepRun& step) {
  const QString module = QString::fromUtf8(lota::chainrun::ModuleName(step.step).data(),
                                           static_cast<qsizetype>(lota::chainrun::ModuleName(step.step).size()));
  if (step.step == lota::chainrun::Step::kSort) return module;
  return QStringLiteral("Durchgang %1: %2").arg(step.pass).arg(module);
}

}  // namespace

// options is taken by value so that on_step_start can be wrapped without touching the caller's
// copy.
lota::chainrun::ChainResult RunChainInBackground(BackgroundRun& run, lota::chainrun::ChainOptions options) {
  lota::chainrun::ChainResult result;
  QString error;
  const bool ran = run.Run(
      QStringLiteral("Ausgleichung"),
      [&](Progress& progress) {
        const auto caller_start = options.on_step_start;
        // Runs on the worker thread. It sets the progress line first, then calls any callback the
        // caller gave.
        options.on_step_start = [&progress, caller_start](const lota::chainrun::StepRun& step) {
          progress.Set(StepText(step));
          if (caller_start) caller_start(step);
        };
        result = lota::chainrun::RunChain(options);
      },
      &error);
  // Refusal, a throw and a failed thread start all end up here; result is reset, so anything a
  // partly run job left behind is dropped.
  if (!ran) {
    result = {};
    result.message = error.toStdString();
  }
  return result;
}

lota::chainrun::StartResult RunProgramInBackground(BackgroundRun& run, const QString& caption,
                                                   const std::filesystem::path& program,
                                                   const std::vector<std::string>& args,
                                                   const std::filesystem::path& working_dir, QString* error) {
  lota::chainrun::StartResult result;
  QString failure;
  const bool ran = run.Run(
      caption,
      [&](Progress& progress) {
        progress.Set(caption);
        result = lota::chainrun::StartAndWait(program, args, working_dir);
      },
      &failure);
  // Every failed Run is reported as EBUSY, whatever its cause; the actual reason is in failure.
  if (!ran) {
    result = {};
    result.start_errno = EBUSY;
    result.start_error = lota::chainrun::StartErrorCode(EBUSY);
  }
  // On success failure is empty, because Run clears it.
  if (error) *error = failure;
  return result;
}

}  // namespace lota::desktop
