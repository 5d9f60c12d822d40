// lotapost: the coordinate tools. With --batch the plan runs without a window; otherwise the
// window opens.
#include <QApplication>
#include <iostream>
#include <string>
#include <vector>

#include "desktop/editor.h"
#include "desktop/prompter.h"
#include "lotapost/batch.h"
#include "lotapost_window.h"
#include "text/file_names.h"
#include "text/version.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // "--batch" is recognised only as the first argument, and the whole list, "--batch" included,
  // goes to RunBatch, which skips it.
  if (!args.empty() && args[0] == "--batch") {
    const int code = lota::lotapost::RunBatch(args, std::cout, std::cerr);
    std::cout.flush();
    // A failed write to standard output turns a success into status 1 and keeps any other nonzero
    // code.
    if (!std::cout) return code == 0 ? 1 : code;
    return code;
  }
  // Any other argument leads to the usage text and status 2 before a QApplication is built.
  if (!args.empty()) {
    std::cerr << "Aufruf: lotapost                 (das Fenster)\n" << lota::lotapost::kBatchUsage;
    return 2;
  }
  // The QApplication must exist before any widget. The launcher and prompter are declared before
  // the window, so they outlive it while env points at them.
  QApplication app(argc, argv);
  lota::desktop::SystemLauncher launcher;
  lota::lotapost::WindowEnvironment env;
  env.launcher = &launcher;
  env.settings_file = lota::lotapost::SettingsPath();
  env.program_dir = lota::ProgramDirectory();
  env.version = QString::fromLatin1(lota::kVersionText);
  lota::desktop::WidgetPrompter prompter(nullptr);
  env.prompter = &prompter;
  lota::lotapost::LotaPostWindow window(env);
  window.show();
  return app.exec();
}
