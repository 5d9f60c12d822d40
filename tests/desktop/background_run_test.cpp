// Jobs on a worker thread: what the window and the cursor look like during and after a run (also
// one that throws), a second run and closing the window refused meanwhile, and the chain and a
// single program as jobs with their progress lines.
#include "desktop/background_run.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QThread>
#include <QWidget>

#include <chrono>
#include <semaphore>
#include <stdexcept>

#include <gtest/gtest.h>

#include "test_support.h"

namespace lota::desktop {
namespace {

using testing::ScratchDir;
using testing::WriteFile;
using testing::WriteScript;
using namespace std::chrono_literals;

// What the GUI thread saw while the job ran.
struct During {
  // Every default is the opposite of the value the test expects, so if the progress handler never
  // runs, the checks fail instead of passing by accident.
  bool window_enabled = true;
  bool running = false;
  int cursor_shape = -1;
  bool second_run = true;
  QString second_error;
  bool closed = true;
  QString dialog_title;
  QString dialog_progress;
  QString dialog_elapsed;
};

TEST(BackgroundRun, WindowWaitsDisabledWithBusyCursorWhileTheJobRunsOnAnotherThread) {
  QWidget window;
  window.show();
  BackgroundRun run(&window);
  // Starts at zero, so the job blocks after its first progress line until the GUI-thread handler
  // has looked around and released it.
  std::binary_semaphore release(0);
  During during;
  bool job_on_gui_thread = true;
  bool second_job_ran = false;

  // Once the job's first progress line has arrived, the GUI thread looks around, then lets the job end.
  QObject::connect(&run, &BackgroundRun::ProgressChanged, &run, [&](const QString& text) {
    // Reacts only to the first line; "Schritt 2" arrives after the release and must not start the
    // inspection again.
    if (text != QStringLiteral("Schritt 1")) return;
    during.window_enabled = window.isEnabled();
    during.running = run.Running();
    if (const QCursor* cursor = QApplication::overrideCursor()) during.cursor_shape = cursor->shape();
    // A second Run while one is in progress must be refused; its job must not run, and the error
    // text names the running job.
    during.second_run = run.Run(QStringLiteral("Zweiter"), [&](Progress&) { second_job_ran = true; },
                                &during.second_error);
    // Closing the window must be refused while the job runs.
    during.closed = window.close();
    // The progress dialog, if any, is found through its object name, and its labels through
    // theirs.
    if (auto* dialog = window.findChild<QDialog*>(QStringLiteral("BackgroundRunDialog"))) {
      if (dialog->isVisible()) during.dialog_title = dialog->windowTitle();
      if (auto* label = dialog->findChild<QLabel*>(QStringLiteral("progress"))) during.dialog_progress = label->text();
      if (auto* label = dialog->findChild<QLabel*>(QStringLiteral("elapsed"))) during.dialog_elapsed = label->text();
    }
    // Lets the job go on to its second step and finish.
    release.release();
  });

  // Preset so that the check below proves Run empties the error text on success.
  QString error = QStringLiteral("alt");
  const bool ok = run.Run(
      QStringLiteral("Ausgleichung"),
      [&](Progress& progress) {
        // Records whether the job body really runs off the GUI thread.
        job_on_gui_thread = QThread::currentThread() == qApp->thread();
        progress.Set(QStringLiteral("Schritt 1"));
        // Waits at most 30 s. If the handler never releases it, the job throws and the test fails
        // instead of hanging.
        if (!release.try_acquire_for(30s)) throw std::runtime_error("not released");
        progress.Set(QStringLiteral("Schritt 2"));
      },
      &error);

  EXPECT_TRUE(ok);
  EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  EXPECT_FALSE(job_on_gui_thread);

  EXPECT_FALSE(during.window_enabled);
  EXPECT_TRUE(during.running);
  EXPECT_EQ(during.cursor_shape, Qt::WaitCursor);
  EXPECT_FALSE(during.second_run);
  EXPECT_FALSE(second_job_ran);
  EXPECT_EQ(during.second_error, QStringLiteral("„Ausgleichung“ läuft bereits."));
  EXPECT_FALSE(during.closed);
  EXPECT_EQ(during.dialog_title, QStringLiteral("Ausgleichung"));
  EXPECT_EQ(during.dialog_progress, QStringLiteral("Schritt 1"));
  EXPECT_EQ(during.dialog_elapsed, QStringLiteral("00:00"));

  // After Run returns, the window is enabled again, the busy cursor is gone and the dialog has
  // been deleted.
  EXPECT_TRUE(window.isEnabled());
  EXPECT_FALSE(run.Running());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(window.findChild<QDialog*>(QStringLiteral("BackgroundRunDialog")), nullptr);
  EXPECT_EQ(run.ProgressText(), QStringLiteral("Schritt 2"));  // delivered before Run returned
  EXPECT_TRUE(window.close());
}

TEST(BackgroundRun, JobThatThrowsGivesItsTextAndLeavesTheWindowAsItWas) {
  QWidget window;
  BackgroundRun run(&window);
  // No dialog for these runs; only the window state and the error text are checked.
  run.SetShowDialog(false);
  struct Case {
    std::function<void(Progress&)> job;
    QString error;
  };
  // A std::exception passes on its what() text; any other thrown value gives the generic message.
  const Case cases[] = {
      {[](Progress&) { throw std::runtime_error("Datei LOTA.srt fehlt"); }, QStringLiteral("Datei LOTA.srt fehlt")},
      {[](Progress&) { throw 42; }, QStringLiteral("Unbekannter Fehler.")},
  };
  for (const Case& c : cases) {
    QString error;
    EXPECT_FALSE(run.Run(QStringLiteral("Ausgleichung"), c.job, &error));
    EXPECT_EQ(error, c.error);
    EXPECT_TRUE(window.isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(run.Running());
  }

  // A window the caller disabled stays disabled.
  window.setEnabled(false);
  // Run also works without an error pointer. It does not re-enable a window it did not disable.
  EXPECT_TRUE(run.Run(QStringLiteral("Ausgleichung"), [](Progress&) {}));
  EXPECT_FALSE(window.isEnabled());
}

TEST(BackgroundRun, PercentShowsTheBarAndIsKeptWithinItsRange) {
  QWidget window;
  BackgroundRun run(&window);
  std::vector<int> seen;
  bool bar_hidden_at_first = false, bar_shown_later = false;
  // On the first progress line, before any percentage, the bar must still be hidden.
  QObject::connect(&run, &BackgroundRun::ProgressChanged, &run, [&](const QString&) {
    if (auto* bar = window.findChild<QProgressBar*>(QStringLiteral("progressBar"))) bar_hidden_at_first = bar->isHidden();
  });
  QObject::connect(&run, &BackgroundRun::PercentChanged, &run, [&](int percent) {
    seen.push_back(percent);
    // Shown and holding the same value the signal carried.
    if (auto* bar = window.findChild<QProgressBar*>(QStringLiteral("progressBar")))
      bar_shown_later = !bar->isHidden() && bar->value() == percent;
  });
  // -1 means no percentage has been set.
  EXPECT_EQ(run.ProgressPercent(), -1);
  EXPECT_TRUE(run.Run(QStringLiteral("EDBS Umsetzung"), [](Progress& progress) {
    progress.Set(QStringLiteral("Zählen"));
    // -5 and 250 arrive as 0 and 100: percentages are clamped to 0 to 100.
    progress.SetPercent(-5);
    progress.SetPercent(40);
    progress.SetPercent(250);
  }));
  EXPECT_TRUE(bar_hidden_at_first);
  EXPECT_TRUE(bar_shown_later);
  EXPECT_EQ(seen, (std::vector<int>{0, 40, 100}));
  EXPECT_EQ(run.ProgressPercent(), 100);
  // A new run starts without a percentage.
  EXPECT_TRUE(run.Run(QStringLiteral("Ausgleichung"), [](Progress&) {}));
  // Each run resets the percentage to -1.
  EXPECT_EQ(run.ProgressPercent(), -1);
}

TEST(ElapsedText, MinutesAndSeconds) {
  // Milliseconds are truncated to whole seconds, and minutes do not wrap at 60: 7,627,000 ms is
  // 7627 s, that is 127 min 7 s.
  const std::pair<qint64, const char*> cases[] = {
      {0, "00:00"}, {999, "00:00"}, {61'000, "01:01"}, {3'599'000, "59:59"}, {7'627'000, "127:07"}};
  for (const auto& [msecs, text] : cases) EXPECT_EQ(ElapsedText(msecs), QString::fromLatin1(text)) << msecs;
}

class BackgroundPrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.ok());
    ASSERT_TRUE(QDir().mkpath(programs_));
    ASSERT_TRUE(QDir().mkpath(project_));
    // A minimal project input, so the chain finds something to work on.
    ASSERT_TRUE(WriteFile(project_ + "/LOTA.EIN", "$NT 2 0 0 1 1 0\r\n$$$\r\n"));
    for (const char* name : {"lotasort", "lotaein", "lotamain"}) {
      // These three stubs succeed at once; only lotaaus decides how many passes run.
      ASSERT_TRUE(WriteScript(programs_ + "/" + name, "exit 0\n"));
    }
    // Asks for a second pass once.
    ASSERT_TRUE(WriteScript(programs_ + "/lotaaus", "[ -e PASS2 ] && exit 0\n: > PASS2\nexit 2\n"));
  }

  // Declared before programs_ and project_ because their initializers build on it; moving it below
  // them would use it before it exists.
  ScratchDir scratch_;
  const QString programs_ = scratch_ / "programme";
  const QString project_ = scratch_ / "projekt";
};

TEST_F(BackgroundPrograms, ChainShowsEachStepAndKeepsTheCallersCallbacks) {
  QWidget window;
  BackgroundRun run(&window);
  QStringList shown;
  QObject::connect(&run, &BackgroundRun::ProgressChanged, &run, [&](const QString& text) { shown << text; });

  lota::chainrun::ChainOptions options;
  options.program_dir = programs_.toStdString();
  options.project_dir = project_.toStdString();
  int started = 0;
  int ended = 0;
  options.on_step_start = [&](const lota::chainrun::StepRun&) { ++started; };
  options.on_step_end = [&](const lota::chainrun::StepRun&) { ++ended; };

  // Runs the whole chain as a BackgroundRun job.
  const lota::chainrun::ChainResult result = RunChainInBackground(run, options);
  ASSERT_TRUE(result.ok) << result.message;
  // Two passes, because the lotaaus stub asked once for a second one.
  EXPECT_EQ(result.passes, 2);
  // LOTASORT once, then LOTAEIN, LOTAMAIN and LOTAAUS in each pass, with the pass number in the
  // caption.
  EXPECT_EQ(shown, (QStringList{"LOTASORT", "Durchgang 1: LOTAEIN", "Durchgang 1: LOTAMAIN", "Durchgang 1: LOTAAUS",
                                "Durchgang 2: LOTAEIN", "Durchgang 2: LOTAMAIN", "Durchgang 2: LOTAAUS"}));
  // 7 = 1 + 3 × 2. The options' own callbacks are still called alongside the progress lines.
  EXPECT_EQ(started, 7);
  EXPECT_EQ(ended, 7);
  EXPECT_TRUE(window.isEnabled());
}

TEST_F(BackgroundPrograms, SingleProgramGivesItsExitCodeAndShowsItsCaption) {
  // No window: the run must work without one.
  BackgroundRun run(nullptr);
  // Exits 3 only if the first argument arrives whole as "a b" and the working directory is the
  // second argument; anything else gives 1.
  ASSERT_TRUE(WriteScript(programs_ + "/lotaconv", "[ \"$1\" = \"a b\" ] && [ \"$(pwd)\" = \"$2\" ] && exit 3\nexit 1\n"));
  QString error = QStringLiteral("alt");
  const lota::chainrun::StartResult result =
      RunProgramInBackground(run, QStringLiteral("LOTACONV"), (programs_ + "/lotaconv").toStdString(),
                             {"a b", project_.toStdString()}, project_.toStdString(), &error);
  EXPECT_TRUE(result.Started());
  // Exit code 3 proves both the unsplit argument and the working directory.
  EXPECT_EQ(result.exit_code, 3);
  EXPECT_TRUE(error.isEmpty());
  // The caption is the progress text shown for the run.
  EXPECT_EQ(run.ProgressText(), QStringLiteral("LOTACONV"));
}

}  // namespace
}  // namespace lota::desktop
