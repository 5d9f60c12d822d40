// Renders the window of the coordinate tools offscreen into PNG files: lotapost_screenshots
// <directory> writes lotapost.png (the files) and lotapost-protocol.png (a protocol with a red
// line). Works on a throw-away directory with a small job; nothing of the user's is read or written.
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cstdio>
#include <fstream>

#include "desktop/editor.h"
#include "desktop/prompter.h"
#include "desktop/screenshot.h"
#include "lotapost_window.h"

namespace {

// Every launch is refused, so no editor, program or link is started from the offscreen run; the
// window sees a failed start instead.
class NoLauncher : public lota::desktop::Launcher {
 public:
  bool StartDetached(const QString&, const QStringList&, const QString&) override { return false; }
  bool OpenUrl(const QUrl&) override { return false; }
};

// Binary mode keeps the CRLF line ends of the texts below exactly as written; a file that cannot
// be opened is left unwritten without a message.
void Write(const QString& path, const char* text) {
  std::ofstream(path.toStdString(), std::ios::binary) << text;
}

// Written as LOTA.KL into the project directory, so choosing it makes that directory the window's
// working directory.
const char kControlPoints[] =
    "  2    4       0.000       0.000  100  100  1   9  0   0\r\n"
    "Flur 3 Berechnet: 13.12.2026 -  10.15 Uhr.\r\n"
    "PUNKTNUMMER      NIV         Y            X        vY       vX       vP     mY     mX     mP"
    "      A      B     Phi  ST\r\n"
    "A                  1     1000.000     2000.000    0.000    0.000    0.000  0.007  0.007  0.010"
    "  0.010  0.007   0.00 NP\r\n"
    "B                  1     1000.000     2100.000    0.000    0.000    0.000  0.007  0.007  0.010"
    "  0.010  0.007   0.00 NP\r\n"
    "C                  1     1100.000     2000.000    0.000    0.000    0.000  0.007  0.007  0.010"
    "  0.010  0.007   0.00 NP\r\n"
    "D                  1     1000.000     2080.000    0.000    0.000    0.000  0.007  0.007  0.010"
    "  0.010  0.007   0.00 NP\r\n";

// Written as FLUR3.RPL beside the control points; it is the plan chosen in the first browse call.
const char kPlan[] =
    "Rechenplan Flur 3\r\n"
    " 2.00 A B 100.50\r\n"
    "22.00 A   0.00   0.00\r\n"
    "22.00 N1 10.00  50.00\r\n"
    "22.00 B   0.00 100.00 >\r\n"
    "23.01 S1 A 50.00 D 50.00\r\n";

}  // namespace

int main(int argc, char** argv) {
  // Anything but exactly one directory is a usage error with exit code 2, kept apart from exit
  // code 1 for a failed picture.
  if (argc != 2) {
    std::fprintf(stderr, "usage: lotapost_screenshots DIRECTORY\n");
    return 2;
  }
  // Must be set before QApplication is built, since the platform plugin is chosen then; without it
  // the run would need a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QString out = QString::fromLocal8Bit(argv[1]);
  QTemporaryDir work;
  if (!work.isValid()) return 1;
  const QString project = work.filePath(QStringLiteral("flur3"));
  QDir().mkpath(project);
  Write(project + "/LOTA.KL", kControlPoints);
  Write(project + "/FLUR3.RPL", kPlan);

  lota::desktop::ScriptedPrompter prompter;
  NoLauncher launcher;
  lota::lotapost::WindowEnvironment env;
  env.prompter = &prompter;
  env.launcher = &launcher;
  // Settings file and program directory both lie inside the temporary directory, so whatever the
  // window reads or writes there is removed with it.
  env.settings_file = work.filePath(QStringLiteral("config/LOTAPOST.PAR")).toStdString();
  env.program_dir = work.filePath(QStringLiteral("bin")).toStdString();
  env.version = QStringLiteral("1.0.0.0");
  lota::lotapost::LotaPostWindow window(env);
  // The two answers are given in the order of the two browse calls below, plan first, then control
  // points.
  prompter.AnswerFiles({project + "/FLUR3.RPL"});
  prompter.AnswerFiles({project + "/LOTA.KL"});
  window.BrowsePlan();
  window.BrowseControlPoints();
  window.DescriptionField()->setText(QStringLiteral("Flur 3, Gemarkung Musterstadt"));
  window.ClassField()->setValue(2);
  window.resize(860, 560);

  bool ok = lota::desktop::SaveScreenshot(&window, out + "/lotapost.png");
  window.Compute();
  window.Sheets()->setCurrentIndex(1);
  // The second picture is taken even when the first failed, because ok is tested only after it;
  // either failure gives exit code 1.
  ok = lota::desktop::SaveScreenshot(&window, out + "/lotapost-protocol.png") && ok;
  return ok ? 0 : 1;
}
