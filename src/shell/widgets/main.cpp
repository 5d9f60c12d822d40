// lotawin: the desktop shell of the suite.
#include <QApplication>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "desktop/editor.h"
#include "desktop/prompter.h"
#include "desktop/single_instance.h"
#include "main_window.h"
#include "shell/settings.h"
#include "text/file_names.h"
#include "text/version.h"

namespace {

// Printed to stdout for --help and to stderr for any other arguments.
constexpr const char* kUsage =
    "usage: lotawin [--help | --version]\n"
    "  Starts the desktop shell of the adjustment suite (one instance per user; a second start\n"
    "  brings the running one to the front).\n"
    "  Settings: $XDG_CONFIG_HOME/lotawin/LOTAWIN.ini; project tables: $XDG_DATA_HOME/lotawin.\n";

}  // namespace

// Exit codes: 0 after help or version, or when another instance takes over; 2 for unknown
// arguments; otherwise the event loop's result.
int main(int argc, char** argv) {
  // The command line is read before anything needs a display or another instance.
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("lotawin %s\n", lota::kVersionText);
    return 0;
  }
  // Anything other than exactly one known option lands here; "lotawin --help x" has argc 3.
  if (argc > 1) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  QApplication app(argc, argv);
  // Set after QApplication is constructed, so the application's own locale setup does not undo it.
  std::setlocale(LC_NUMERIC, "C");  // numbers are written with "." whatever the desktop's locale
  QApplication::setApplicationName(QStringLiteral("LOTAWIN"));

  lota::desktop::SingleInstance instance(QStringLiteral("lotawin"));
  // A false start means another instance already holds the name.
  if (!instance.Start()) return 0;  // the running instance comes to the front

  auto settings = lota::shell::OpenSettings();
  lota::desktop::WidgetPrompter prompter(nullptr);
  lota::desktop::SystemLauncher launcher;
  lota::shell::ShellEnvironment environment;
  environment.program_dir = lota::ProgramDirectory();
  environment.data_dir = lota::UserDataDirectory();
  environment.doc_dir = lota::desktop::DocumentationDirectory(environment.program_dir, LOTA_SOURCE_DIR);
  environment.prompter = &prompter;
  environment.launcher = &launcher;
  environment.settings = settings.get();

  {
    bool repaired = false;
    const auto values = lota::shell::LoadShellSettings(*settings, &repaired);
    // Settings are written back when loading repaired them or when the editor name is absent, such
    // as on a first start with an empty file.
    if (repaired || settings->value(QStringLiteral("VIRNEDITOR/NAME")).isNull()) {
      lota::shell::SaveShellSettings(*settings, values);  // the defaults are written back once
    }
  }

  lota::shell::MainWindow window(environment);
  // A second start asks through the instance to raise this window.
  QObject::connect(&instance, &lota::desktop::SingleInstance::RaiseRequested, &window,
                   [&window] { lota::desktop::RaiseWindow(&window); });
  window.show();
  return app.exec();
}
