// Renders each window of the shell offscreen into PNG files (docs/screenshots/ in the source
// tree): lotawin_screenshots <directory>. Works on a throw-away data directory with two sample
// projects; nothing of the user's is read or written.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cstdio>

#include "desktop/editor.h"
#include "desktop/prompter.h"
#include "desktop/screenshot.h"
#include "main_window.h"
#include "project_dialog.h"
#include "project_list.h"
#include "settings_dialog.h"
#include "text/file_names.h"
#include "text_window.h"

namespace {

class NoLauncher : public lota::desktop::Launcher {
 public:
  bool StartDetached(const QString&, const QStringList&, const QString&) override { return false; }
  bool OpenUrl(const QUrl&) override { return false; }
};

void AddProject(const lota::shell::ShellEnvironment& env, int number, const char* name,
                const char* gemarkung, const QString& dir) {
  lota::shell::ProjectDialog dialog(env, lota::shell::Surface::kVirn, 0, {});
  dialog.New();
  dialog.Field("Projektnummer")->setText(QString::number(number));
  dialog.Field("Projektbezeichnung")->setText(QString::fromUtf8(name));
  dialog.Field("Gemarkung")->setText(QString::fromUtf8(gemarkung));
  dialog.Field("Katasteramt")->setText(QStringLiteral("KA Musterstadt"));
  dialog.Field("BearbeiterID")->setText(QStringLiteral("Meier"));
  dialog.Field("BearbeiterAD")->setText(QStringLiteral("Schulz"));
  dialog.Field("Projektverzeichnis")->setText(dir);
  dialog.Confirm();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: lotawin_screenshots DIRECTORY\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QString out = QString::fromLocal8Bit(argv[1]);
  QTemporaryDir scratch;
  QSettings settings(scratch.filePath(QStringLiteral("LOTAWIN.ini")), QSettings::IniFormat);
  lota::desktop::ScriptedPrompter prompter;
  NoLauncher launcher;
  lota::shell::ShellEnvironment env;
  env.program_dir = lota::ProgramDirectory();
  env.data_dir = scratch.filePath(QStringLiteral("data")).toStdString();
  env.prompter = &prompter;
  env.launcher = &launcher;
  env.settings = &settings;
  std::string error;
  if (!lota::tables::SeedProjectTables(env.data_dir, env.program_dir, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  AddProject(env, 12, "Vermessung Nord-West", "Musterdorf", scratch.filePath(QStringLiteral("p12")));
  AddProject(env, 14, "Grenzfeststellung Am Bach", "Altdorf", scratch.filePath(QStringLiteral("p14")));

  bool ok = true;
  const auto save = [&](QWidget* widget, const char* name) {
    ok = lota::desktop::SaveScreenshot(widget, out + QLatin1Char('/') + QLatin1String(name)) && ok;
  };
  {
    lota::shell::MainWindow window(env);
    window.SetProject(12, scratch.filePath(QStringLiteral("p12")).toStdString());
    save(&window, "lotawin-main-virn.png");
    lota::shell::ShellSettings values = lota::shell::LoadShellSettings(settings);
    values.virn_mode = false;
    values.lota_mode = true;
    lota::shell::SaveShellSettings(settings, values);
    window.Refresh();
    save(&window, "lotawin-main-lota.png");
    values.virn_mode = true;
    values.lota_mode = false;
    lota::shell::SaveShellSettings(settings, values);
  }
  {
    lota::shell::SettingsDialog dialog(env);
    save(&dialog, "lotawin-settings.png");
  }
  {
    lota::shell::ProjectDialog dialog(env, lota::shell::Surface::kVirn, 12, {});
    save(&dialog, "lotawin-project-page1.png");
    dialog.findChild<QTabWidget*>()->setCurrentIndex(1);
    save(&dialog, "lotawin-project-page2.png");
  }
  {
    lota::shell::ProjectListDialog list(env);
    save(&list, "lotawin-project-list.png");
  }
  {
    lota::shell::TextWindow window(
        QStringLiteral("LOTAMAIN.LST"),
        QStringLiteral("LOTAMAIN  Ausgleichung\n\nFEHLER: Normalgleichungsmatrix singulär\n"));
    save(&window, "lotawin-text-window.png");
  }
  return ok ? 0 : 1;
}
