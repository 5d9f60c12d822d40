// Renders each window of the shell offscreen into PNG files (docs/screenshots/ in the source
// tree): lotawin_screenshots <directory>. Works on a throw-away data directory with two sample
// projects; nothing of the user's is read or written.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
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
#include "parameter_dialog.h"
#include "project_dialog.h"
#include "project_list.h"
#include "settings_dialog.h"
#include "text/file_names.h"
#include "text_window.h"
#include "trimble_dialog.h"

namespace {

// Starts no program and opens no URL, reporting failure for both, so rendering never launches
// anything outside this process.
class NoLauncher : public lota::desktop::Launcher {
 public:
  bool StartDetached(const QString&, const QStringList&, const QString&) override { return false; }
  bool OpenUrl(const QUrl&) override { return false; }
};

// Stores a project the way a user would, through the dialog's New, its fields (looked up by their
// stored names) and Confirm, starting from project 0 and an empty directory.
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
  // Exit codes: 2 for wrong usage, 1 when seeding the tables or any screenshot fails, 0 otherwise.
  if (argc != 2) {
    std::fprintf(stderr, "usage: lotawin_screenshots DIRECTORY\n");
    return 2;
  }
  // Must be set before QApplication is constructed, since the platform plugin is chosen then.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QString out = QString::fromLocal8Bit(argv[1]);
  // The scratch directory and everything in it (settings file, data directory, project
  // directories) are removed when it is destroyed at the end of main.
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
  // The tables must exist before AddProject, whose dialogs open the project store in env.data_dir.
  if (!lota::tables::SeedProjectTables(env.data_dir, env.program_dir, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  // Two projects give the list dialog two rows, and project 12's directory is reused by the later
  // windows.
  AddProject(env, 12, "Vermessung Nord-West", "Musterdorf", scratch.filePath(QStringLiteral("p12")));
  AddProject(env, 14, "Grenzfeststellung Am Bach", "Altdorf", scratch.filePath(QStringLiteral("p14")));

  bool ok = true;
  // The call comes before `&& ok`, so every screenshot is still attempted after a failure, while
  // ok stays false once any save has failed.
  const auto save = [&](QWidget* widget, const char* name) {
    ok = lota::desktop::SaveScreenshot(widget, out + QLatin1Char('/') + QLatin1String(name)) && ok;
  };
  {
    // Each window lives in its own block and is destroyed before the next one is built.
    lota::shell::MainWindow window(env);
    window.SetProject(12, scratch.filePath(QStringLiteral("p12")).toStdString());
    save(&window, "lotawin-main-virn.png");
    // The settings are switched to the LOTA surface so that Refresh renders the second main window
    // picture; they are switched back afterwards, so the settings dialog rendered next reads the
    // VIRN values.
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
    // Index 1 is the dialog's second tab, giving the second project page.
    dialog.findChild<QTabWidget*>()->setCurrentIndex(1);
    save(&dialog, "lotawin-project-page2.png");
  }
  {
    lota::shell::ProjectListDialog list(env);
    save(&list, "lotawin-project-list.png");
  }
  {
    lota::shell::TrimbleDialog dialog(env, scratch.filePath(QStringLiteral("p12")).toStdString());
    save(&dialog, "lotawin-trimble.png");
  }
  {
    // The parameter dialog of project 12 on a mixed GPS network with a geoid model, so that the
    // groups shown only for some settings are in the pictures.
    lota::shell::MainWindow window(env);
    const QString project = scratch.filePath(QStringLiteral("p12"));
    window.SetProject(12, project.toStdString());
    lota::shell::ParameterDialog dialog(window, env, lota::shell::Surface::kVirn, 12,
                                        project.toStdString());
    // setCurrentIndex does not emit activated, so the lambda emits it itself to make the dialog
    // react as it would to a user's choice.
    const auto choose = [&](const char* column, int index) {
      auto* list = qobject_cast<QComboBox*>(dialog.Control(column));
      list->setCurrentIndex(index);
      emit list->activated(index);
    };
    choose("Netztyp", 2);
    choose("Quasigeoid", 11);
    // click toggles the box and emits clicked, unlike setChecked, which emits only toggled.
    qobject_cast<QCheckBox*>(dialog.Control("GPSParameter"))->click();
    qobject_cast<QLineEdit*>(dialog.Control("Ausdrucktitelzeile"))
        ->setText(QStringLiteral("Vermessung Nord-West, GPS-Mischnetz"));
    qobject_cast<QLineEdit*>(dialog.Control("GeoidStuetzpunktDatei"))
        ->setText(QStringLiteral("GEOIDNBL.DAT"));
    // Paths as a user's would look, not the scratch directory's.
    const QString shown = QStringLiteral("/home/vermessung/projekte/p12");
    qobject_cast<QPlainTextEdit*>(dialog.Control("PKTDAT"))
        ->setPlainText(shown + QStringLiteral("/ANSCHL.PKT\n") + shown + QStringLiteral("/NEU.PKT"));
    qobject_cast<QPlainTextEdit*>(dialog.Control("GPSDAT"))->setPlainText(shown + QStringLiteral("/SESSION1.GPS"));
    qobject_cast<QPlainTextEdit*>(dialog.Control("STRDAT"))->setPlainText(shown + QStringLiteral("/STRECKEN.STR"));
    qobject_cast<QPlainTextEdit*>(dialog.Control("RTGDAT"))->setPlainText(shown + QStringLiteral("/RICHTUNG.RTG"));
    // One file per sheet, numbered from 1: sheet 0 is saved as lotawin-parameter-1.png.
    for (int sheet = 0; sheet < dialog.Sheets()->count(); ++sheet) {
      dialog.Sheets()->setCurrentIndex(sheet);
      const std::string name = "lotawin-parameter-" + std::to_string(sheet + 1) + ".png";
      save(&dialog, name.c_str());
    }
  }
  {
    lota::shell::TextWindow window(
        QStringLiteral("LOTAMAIN.LST"),
        QStringLiteral("LOTAMAIN  Ausgleichung\n\nFEHLER: Normalgleichungsmatrix singulär\n"));
    save(&window, "lotawin-text-window.png");
  }
  return ok ? 0 : 1;
}
