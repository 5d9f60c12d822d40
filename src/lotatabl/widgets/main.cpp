// lotatabl: the viewer of the suite's result tables, and their CSV form for scripts.
#include <QApplication>
#include <QTimer>

#include <clocale>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "desktop/prompter.h"
#include "lotatabl/command_line.h"
#include "viewer_window.h"

int main(int argc, char** argv) {
  using lota::tabl::CommandLine;
  // The command line is read before anything needs a display.
  const CommandLine line = lota::tabl::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (line.mode) {
    case CommandLine::Mode::kHelp:
      std::cout << lota::tabl::UsageText();
      return 0;
    case CommandLine::Mode::kVersion:
      std::cout << lota::tabl::VersionText() << '\n';
      return 0;
    case CommandLine::Mode::kBad:
      std::cerr << lota::tabl::UsageText();
      return 2;
    case CommandLine::Mode::kCsv:
      std::ios::sync_with_stdio(false);
      return lota::tabl::RunCsvCommand(line.file, std::cout, std::cerr);
    case CommandLine::Mode::kWindow:
      break;
  }

  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");  // numbers are shown with "." whatever the desktop's locale
  QApplication::setApplicationName(QStringLiteral("lotatabl"));
  lota::desktop::WidgetPrompter prompter(nullptr);
  lota::tabl::ViewerWindow window(prompter);
  window.show();
  // Read once the window is up, so that a message about the file has a window to stand on.
  QTimer::singleShot(0, &window, [&window, &line] {
    if (line.file.empty()) {
      window.ChooseAndOpen();
    } else {
      window.Open(QString::fromStdString(line.file));
    }
  });
  return app.exec();
}
