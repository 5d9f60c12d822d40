// The shell's windows on the offscreen platform: the main window's menus and starts, the chain
// from the shell, the settings dialog, the project dialog and the project list. Questions and
// pickers are answered through a scripted prompter, so no modal box blocks.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPdfWriter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <fstream>
#include <random>
#include <sstream>

#include "desktop/editor.h"
#include "desktop/prompter.h"
#include "main_window.h"
#include "project_dialog.h"
#include "project_list.h"
#include "settings_dialog.h"
#include "text_window.h"
#include "recording_launcher.h"
#include "shell_test_support.h"

namespace lota::shell {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::RecordingLauncher;
using testing::Write;

// A program directory with the templates and stand-ins, a data directory, a settings file, and a
// project directory.
class Installation {
 public:
  // The root is named from two random numbers and retried until create_directory reports a new
  // directory. Two concurrent tests therefore never share one. Only the program and project
  // directories are created; the data directory is left for the shell to make.
  Installation() {
    std::random_device rd;
    for (;;) {
      root_ = fs::temp_directory_path() / ("lota-shellw-" + std::to_string(rd()) + std::to_string(rd()));
      if (fs::create_directory(root_)) break;
    }
    program = root_ / "bin";
    data = root_ / "data" / "lotawin";
    project = root_ / "projects" / "p1";
    fs::create_directories(program);
    fs::create_directories(project);
    for (const char* name : {"VIRNPRON.DB", "LOTAPRON.DB"}) {
      // Both table templates are copied from the build's binary directory. A test that wants a
      // missing template deletes its copy afterwards.
      fs::copy_file(fs::path(LOTA_BIN_DIR) / name, program / name);
    }
    // The QSettings lives behind a unique_ptr so the environment can hold a plain pointer to it.
    // The environment also points at this object's prompter and launcher, so every window built
    // from it must be gone before the Installation is.
    settings = std::make_unique<QSettings>(QString::fromStdString((root_ / "LOTAWIN.ini").string()),
                                           QSettings::IniFormat);
    environment.program_dir = program;
    environment.data_dir = data;
    environment.prompter = &prompter;
    environment.launcher = &launcher;
    environment.settings = settings.get();
  }
  ~Installation() {
    // The error_code overload keeps a failed cleanup from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  void StandIn(const std::string& name) {
    fs::copy_file(STANDIN_EXE, program / name, fs::copy_options::overwrite_existing);
  }
  void SetSurface(Surface surface) {
    // The current values are loaded first so only the two mode flags change. Exactly one of them
    // is set, as the loader expects.
    ShellSettings values = LoadShellSettings(*settings);
    values.virn_mode = surface == Surface::kVirn;
    values.lota_mode = !values.virn_mode;
    SaveShellSettings(*settings, values);
  }
  const fs::path& root() const { return root_; }

  fs::path program, data, project;
  desktop::ScriptedPrompter prompter;
  RecordingLauncher launcher;
  std::unique_ptr<QSettings> settings;
  ShellEnvironment environment;

 private:
  fs::path root_;
};

// The texts of the prompter's messages are returned in the order they were shown.
std::vector<QString> MessageTexts(const desktop::ScriptedPrompter& prompter) {
  std::vector<QString> texts;
  for (const auto& shown : prompter.messages) texts.push_back(shown.text);
  return texts;
}

// A fresh installation starts on the VIRN surface. The window title carries the build's version
// text, and without a project the VIRN menus are visible but disabled.
TEST(ShellMainWindow, MenusFollowTheSurfaceAndTheProject) {
  Installation inst;
  MainWindow window(inst.environment);
  ASSERT_TRUE(window.Refresh());
  EXPECT_EQ(window.windowTitle(), QStringLiteral("VIRN Ver. ") + QLatin1String(LOTA_VERSION_TEXT));
  for (const char* menu : {"&Messdaten", "&Näherungswerte", "&Ausgleichung"}) {
    EXPECT_FALSE(window.TopMenu(menu)->menuAction()->isEnabled()) << menu;
    EXPECT_TRUE(window.TopMenu(menu)->menuAction()->isVisible()) << menu;
  }
  EXPECT_FALSE(window.TopMenu("&TIVEX")->menuAction()->isVisible());
  EXPECT_FALSE(window.Action("konfiguration.edm")->isVisible());

  // Nothing refreshes the window between the settings change and SetProject. The LOTA title and
  // menus below therefore show that SetProject rereads the surface.
  inst.SetSurface(Surface::kLota);
  window.SetProject(5, inst.project);
  EXPECT_TRUE(window.windowTitle().startsWith(QStringLiteral("LOTA Ver. ")));
  EXPECT_TRUE(window.TopMenu("&TIVEX")->menuAction()->isVisible());
  EXPECT_TRUE(window.TopMenu("&TIVEX")->menuAction()->isEnabled());
  EXPECT_TRUE(window.Action("konfiguration.edm")->isVisible());
  EXPECT_FALSE(window.TopMenu("&Messdaten")->menuAction()->isVisible());
  EXPECT_FALSE(window.TopMenu("&Näherungswerte")->menuAction()->isVisible());
}

// A LOTAPROJ.DB already in the data directory must be kept byte for byte, while the missing
// VIRNPROJ.DB is created from its template.
TEST(ShellMainWindow, ProjectTablesAreCreatedOneByOne) {
  Installation inst;
  fs::create_directories(inst.data);
  fs::copy_file(inst.program / "LOTAPRON.DB", inst.data / "LOTAPROJ.DB");
  {
    QProcess sqlite;  // three parameter records the shell must keep
    sqlite.start(QStringLiteral("sqlite3"),
                 {QString::fromStdString((inst.data / "LOTAPROJ.DB").string()),
                  QStringLiteral("INSERT INTO LOTAPROJ (Projektnummer) VALUES (1),(2),(3);")});
    ASSERT_TRUE(sqlite.waitForFinished());
  }
  // Both the size and the full bytes are compared, so even a rewrite with the same content would
  // fail.
  const auto size_before = fs::file_size(inst.data / "LOTAPROJ.DB");
  const std::string before = Bytes(inst.data / "LOTAPROJ.DB");
  MainWindow window(inst.environment);
  ASSERT_TRUE(window.Refresh());
  EXPECT_TRUE(fs::exists(inst.data / "VIRNPROJ.DB"));
  EXPECT_EQ(fs::file_size(inst.data / "LOTAPROJ.DB"), size_before);
  EXPECT_EQ(Bytes(inst.data / "LOTAPROJ.DB"), before);

  // Without the VIRN template the shell cannot create its tables. It shows the one message and
  // closes its own window.
  Installation bare;
  fs::remove(bare.program / "VIRNPRON.DB");
  MainWindow closing(bare.environment);
  closing.show();
  // The short wait runs the event loop, so a close queued while showing takes effect before
  // isVisible is checked.
  QTest::qWait(50);
  EXPECT_EQ(MessageTexts(bare.prompter),
            std::vector<QString>{QStringLiteral("Kann keine Projektdateien anlegen!")});
  EXPECT_FALSE(closing.isVisible());
}

TEST(ShellMainWindow, OutsideProgramsAreStartedWithArgumentVectors) {
  Installation inst;
  const fs::path odd = inst.root() / "a b" / "$(x);'";
  fs::create_directories(odd);
  MainWindow window(inst.environment);
  window.SetProject(3, odd);

  window.Trigger("naeherung.rechnen");  // APPRO is not installed
  ASSERT_EQ(inst.prompter.messages.size(), 1u);
  // A missing program is reported as its upper-case caption followed by the not-found text.
  EXPECT_EQ(inst.prompter.messages[0].text, QStringLiteral("APPRO.EXE: Datei wurde nicht gefunden."));

  inst.StandIn("APPRO.exe");
  Write(odd / "STANDIN.CFG", "APPRO\texit=3\n");
  window.Trigger("naeherung.rechnen");
  ASSERT_EQ(inst.prompter.messages.size(), 2u);
  EXPECT_EQ(inst.prompter.messages[1].text,
            QStringLiteral("APPRO.EXE: Zuwenig Speicher, ausführbare Datei war zerstört, "
                           "Relokationswerte waren ungültig"));

  inst.StandIn("VEKLES.EXE");
  window.Trigger("messdaten.gps.geogenius");
  EXPECT_EQ(inst.prompter.messages.size(), 2u);
  const std::string calls = Bytes(odd / "CALLS.LOG");
  EXPECT_NE(calls.find("VEKLES.EXE\t" + odd.string() + "\t" + (odd / "BASELINE.SUM").string() + "\n"),
            std::string::npos)
      << calls;

  // The network plot starts without waiting: the suite's own kpx when it is there.
  window.Trigger("ausgleichung.netzbild");
  // The detached start checks for the program before calling the launcher, so a missing kpx gives
  // the same not-found message as a waited start.
  EXPECT_EQ(inst.prompter.messages.back().text, QStringLiteral("KPX.EXE: Datei wurde nicht gefunden."));
  inst.StandIn("kpx");
  window.Trigger("ausgleichung.netzbild");
  // Only the second trigger reaches the launcher, and it records exactly one start.
  ASSERT_EQ(inst.launcher.starts.size(), 1u);
  EXPECT_EQ(inst.launcher.starts[0].program, QString::fromStdString((inst.program / "kpx").string()));
  EXPECT_EQ(inst.launcher.starts[0].args,
            QStringList{QString::fromStdString((odd / "LOTA.EIN").string())});
}

TEST(ShellMainWindow, FileEntriesNeverDestroyWhatTheyOpen) {
  Installation inst;
  inst.SetSurface(Surface::kLota);
  MainWindow window(inst.environment);
  window.SetProject(1, inst.project);

  // A create picker on an existing file opens it as it is.
  Write(inst.project / "X.TPD", "content");
  // Answers are queued on the prompter before the trigger, so the picker returns at once instead
  // of opening a modal box.
  inst.prompter.AnswerFiles({QString::fromStdString((inst.project / "X.TPD").string())});
  window.Trigger("tivex.anschluss");
  EXPECT_EQ(Bytes(inst.project / "X.TPD"), "content");
  ASSERT_EQ(inst.prompter.file_requests.size(), 1u);
  // The picker receives the default suffix and the Qt-form filter that DefaultSuffix and QtFilter
  // produce for this entry.
  EXPECT_EQ(inst.prompter.file_requests[0].default_suffix, QStringLiteral("TPD"));
  EXPECT_EQ(inst.prompter.file_requests[0].filter,
            QStringLiteral("TPD-Datei (*.TPD);;APD-Datei (*.APD);;Alle (*.*)"));
  // The existing file is opened exactly once, by URL or by a started editor; the test accepts
  // either.
  ASSERT_EQ(inst.launcher.urls.size() + inst.launcher.starts.size(), 1u);

  // A picked file that is already in the project is not copied onto itself.
  inst.SetSurface(Surface::kVirn);
  // Refresh is needed here because no SetProject follows the switch back to VIRN.
  window.Refresh();
  Write(inst.project / "A.RLF", "raw\r\n");
  inst.prompter.AnswerFiles({QString::fromStdString((inst.project / "A.RLF").string())});
  window.Trigger("messdaten.uebernehmen");
  EXPECT_EQ(Bytes(inst.project / "A.RLF"), "raw\r\n");

  // The calculation plan is created only when missing.
  Write(inst.project / "RECHPL.DAT", "plan");
  window.Trigger("naeherung.rechenplan");
  EXPECT_EQ(Bytes(inst.project / "RECHPL.DAT"), "plan");

  // Deleting chosen files asks first; No keeps them.
  Write(inst.project / "old.txt", "x");
  inst.prompter.AnswerFiles({QString::fromStdString((inst.project / "old.txt").string())});
  // A single false answers the delete confirmation with No.
  inst.prompter.AnswerQuestions({false});
  window.Trigger("datei.loeschen");
  EXPECT_TRUE(fs::exists(inst.project / "old.txt"));
  inst.prompter.AnswerFiles({QString::fromStdString((inst.project / "old.txt").string())});
  inst.prompter.AnswerQuestions({true});
  window.Trigger("datei.loeschen");
  EXPECT_FALSE(fs::exists(inst.project / "old.txt"));
  EXPECT_EQ(inst.prompter.questions.back(), QStringLiteral("Wollen Sie wirlich löschen"));
}

// The chain programs as stand-ins in the program directory.
void InstallChainStandins(Installation& inst) {
  for (const char* name : {"lotasort", "lotaein", "lotamain", "lotadatr", "lotaaus"}) {
    inst.StandIn(name);
  }
}

TEST(ShellChain, FailuresAreShownWithTheirListing) {
  Installation inst;
  InstallChainStandins(inst);
  Write(inst.project / "LOTA.EIN", "$PD PUNKTE.PKT\r\n");
  MainWindow window(inst.environment);
  window.SetProject(1, inst.project);
  std::vector<QString> shown_texts;
  // The recorder replaces the text window, so no window opens and only the captions of shown
  // listings are kept.
  window.show_text = [&](const QString& caption, const QString&) { shown_texts.push_back(caption); };

  // lotaein ends with exit code 9. The message names the module and the code and points to
  // LOTA.VDA, no listing is shown, and the window is enabled again afterwards.
  Write(inst.project / "STANDIN.CFG", "lotaein\texit=9\n");
  chainrun::ChainResult result = window.RunChain();
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(MessageTexts(inst.prompter),
            std::vector<QString>{QStringLiteral(
                "Fehler 0 in Modul LOTAEIN ExitCode: 9. Fehlerhinweise in LOTA.VDA beachten.")});
  EXPECT_TRUE(shown_texts.empty());
  EXPECT_TRUE(window.isEnabled());

  fs::remove(inst.project / "STANDIN.CFG");
  // With lotamain gone the chain shows LOTAMAIN.LST and reports error 2 with exit code 0. The
  // message list is cleared first so only this run's messages are compared.
  fs::remove(inst.program / "lotamain");
  inst.prompter.messages.clear();
  result = window.RunChain();
  EXPECT_EQ(shown_texts, std::vector<QString>{QStringLiteral("LOTAMAIN.LST")});
  EXPECT_EQ(MessageTexts(inst.prompter),
            std::vector<QString>{QStringLiteral("Fehler 2 in Modul LOTAMAIN ExitCode: 0")});

  // A project directory that vanished.
  window.SetProject(3, inst.root() / "gone");
  // The vanished directory is reported by its full path, and the result is not ok.
  inst.prompter.messages.clear();
  result = window.RunChain();
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(MessageTexts(inst.prompter),
            std::vector<QString>{QString::fromStdString(
                "Projektverzeichnis " + (inst.root() / "gone").string() + " nicht gefunden!")});

  // The program directory as a project: refused before anything is deleted.
  InstallChainStandins(inst);
  // The program directory is given a LOTA.EIN, so the only reason left to refuse is that it is the
  // program directory.
  Write(inst.program / "LOTA.EIN", "");
  window.SetProject(2, inst.program);
  inst.prompter.messages.clear();
  result = window.RunChain();
  // The refusal is flagged separately from an ordinary failure in the result.
  EXPECT_TRUE(result.refused);
  ASSERT_EQ(inst.prompter.messages.size(), 1u);
  EXPECT_TRUE(inst.prompter.messages[0].text.contains(QStringLiteral("ist nicht zulässig.")));
  for (const char* name : {"lotasort", "lotaein", "lotamain", "lotadatr", "lotaaus"}) {
    EXPECT_TRUE(fs::exists(inst.program / name)) << name;
  }
}

TEST(ShellChain, ATextbookNetworkThroughTheShell) {
  // The test fails rather than skips when the fixture is absent, so a missing fixture cannot pass
  // unnoticed.
  const fs::path textbook = fs::path(LOTA_TEXTBOOK_DIR) / "Benning83_DistanceDirection_fix";
  if (!fs::exists(textbook / "LOTA.EIN")) GTEST_FAIL() << "fixture missing: " << textbook;
  Installation inst;
  for (const auto& entry : fs::directory_iterator(textbook)) {
    fs::copy_file(entry.path(), inst.project / entry.path().filename());
  }
  for (const char* name : {"lotasort", "lotaein", "lotamain", "lotadatr", "lotaaus"}) {
    fs::copy_file(fs::path(LOTA_BIN_DIR) / name, inst.program / name);
  }
  MainWindow window(inst.environment);
  // The window is shown so the chain runs with a visible window, as it does for the user.
  window.show();
  window.SetProject(1, inst.project);
  const chainrun::ChainResult result = window.RunChain();
  // The result's message is printed when the chain fails.
  EXPECT_TRUE(result.ok) << result.message;
  // LOTA.NDA and KooTABLE.DB in the project show that the chain got through to its output. Busy
  // must be false and the window enabled once RunChain returns.
  EXPECT_TRUE(fs::exists(inst.project / "LOTA.NDA"));
  EXPECT_TRUE(fs::exists(inst.project / "KooTABLE.DB"));
  EXPECT_TRUE(window.isEnabled());
  EXPECT_FALSE(window.Busy());
  EXPECT_TRUE(inst.prompter.messages.empty());
}

TEST(ShellSettingsDialog, SurfaceClickWritesAtOnceAndCancelRereads) {
  Installation inst;
  SettingsDialog dialog(inst.environment);
  // A spin box change alone stores nothing. The click on the LOTA surface writes all current
  // values at once, so the left margin of 33 is stored with it.
  dialog.findChild<QSpinBox*>(QStringLiteral("Links"))->setValue(33);
  dialog.findChild<QRadioButton*>(QStringLiteral("LOTA"))->click();
  QSettings& settings = *inst.settings;
  // The mode is read back as the string "1", matching the 0/1 form the settings keep.
  EXPECT_EQ(settings.value(QStringLiteral("PROGRAMMODE/LOTAMODE")).toString(), QStringLiteral("1"));
  EXPECT_EQ(settings.value(QStringLiteral("QREPORT/QRLeft")).toInt(), 33);

  // The right margin and editor changed after the surface click are dropped by Abbruch. The dialog
  // rereads the file, giving the stored margin of 5 and the default editor.
  dialog.findChild<QSpinBox*>(QStringLiteral("Rechts"))->setValue(44);
  dialog.findChild<QLineEdit*>(QStringLiteral("editor"))->setText(QStringLiteral("kate"));
  dialog.findChild<QPushButton*>(QStringLiteral("Abbruch"))->click();
  EXPECT_EQ(settings.value(QStringLiteral("QREPORT/QRRight")).toInt(), 5);
  EXPECT_EQ(dialog.Values().qr_right, 5);
  EXPECT_EQ(dialog.Values().editor, QStringLiteral("LOTAEdit.EXE"));

  // Speichern writes the dialog's values, here a line height of 18.
  dialog.findChild<QSpinBox*>(QStringLiteral("Zeilenhoehe"))->setValue(18);
  dialog.findChild<QPushButton*>(QStringLiteral("Speichern"))->click();
  EXPECT_EQ(settings.value(QStringLiteral("QREPORT/QRLine")).toInt(), 18);
}

class ShellProjectDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // Both project tables are seeded before each test, so each test starts from empty tables.
    ASSERT_TRUE(tables::SeedProjectTables(inst_.data, inst_.program, error)) << error;
  }
  // A new project with the given number and directory text, confirmed.
  std::unique_ptr<ProjectDialog> Confirmed(int number, const QString& dir) {
    // The dialog is opened with no current project and an empty path, and then filled through New.
    // It is returned so the caller can read ProjectNumber, which stays 0 when Confirm refuses.
    auto dialog = std::make_unique<ProjectDialog>(inst_.environment, Surface::kVirn, 0, fs::path());
    dialog->New();
    dialog->Field("Projektnummer")->setText(QString::number(number));
    dialog->Field("Projektverzeichnis")->setText(dir);
    dialog->Confirm();
    return dialog;
  }
  int Rows(const char* file, const char* table) {
    // Rows counts through the sqlite3 command line. Output that fails to parse, such as none at
    // all, converts to 0, so a failed query looks like an empty table.
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {QString::fromStdString((inst_.data / file).string()),
                                             QStringLiteral("SELECT count(*) FROM %1").arg(table)});
    sqlite.waitForFinished();
    return sqlite.readAllStandardOutput().trimmed().toInt();
  }
  Installation inst_;
};

TEST_F(ShellProjectDialog, ConfirmingMakesTheProjectCurrentAndWritesItsFiles) {
  const fs::path dir = inst_.root() / "p7";
  // Trailing slashes in the field are dropped and the project becomes current under the clean
  // path. The new directory is announced with one message.
  auto dialog = Confirmed(7, QString::fromStdString(dir.string()) + "///");
  EXPECT_EQ(dialog->ProjectNumber(), 7);
  EXPECT_EQ(dialog->ProjectDirectory(), dir);
  EXPECT_EQ(MessageTexts(inst_.prompter), std::vector<QString>{QStringLiteral("Verzeichnis angelegt")});
  const std::string auftrag = Bytes(dir / "AUFTRAG.DAT");
  // AUFTRAG.DAT has 18 lines and VIRURUV.PAR 11, each ended by CRLF, as in the logic test's byte
  // comparison.
  EXPECT_EQ(std::count(auftrag.begin(), auftrag.end(), '\n'), 18);
  EXPECT_EQ(std::count(auftrag.begin(), auftrag.end(), '\r'), 18);
  const std::string par = Bytes(dir / "VIRURUV.PAR");
  EXPECT_EQ(std::count(par.begin(), par.end(), '\n'), 11);

  // The same number again: refused, the stored project and its files stay as they are.
  const fs::path other = inst_.root() / "other";
  // A number already in the table is refused before anything is written, so the other directory is
  // never created.
  auto again = Confirmed(7, QString::fromStdString(other.string()));
  EXPECT_EQ(again->ProjectNumber(), 0);
  EXPECT_EQ(inst_.prompter.messages.back().text, QStringLiteral("Projektnummer 7 ist bereits vergeben."));
  EXPECT_FALSE(fs::exists(other));
}

TEST_F(ShellProjectDialog, ALockedOrDamagedTableIsReportedAndNothingIsWritten) {
  ::setenv("LOTA_TABLES_BUSY_TIMEOUT_MS", "50", 1);
  QProcess holder;  // another program holds the project table in a write transaction
  holder.start(QStringLiteral("sqlite3"), {QString::fromStdString((inst_.data / "VIRNPROJ.DB").string())});
  ASSERT_TRUE(holder.waitForStarted());
  // BEGIN IMMEDIATE takes the database's write lock. The SELECT prints a line, so waitForReadyRead
  // returns only once the lock is held, before the dialog tries to write.
  holder.write("BEGIN IMMEDIATE;\nSELECT 'locked';\n");
  ASSERT_TRUE(holder.waitForReadyRead(5000));
  const fs::path dir = inst_.root() / "p8";
  auto dialog = Confirmed(8, QString::fromStdString(dir.string()));
  // Quitting sqlite3 ends the transaction and releases the lock, so the damaged-table part below
  // starts unlocked.
  holder.write(".quit\n");
  holder.closeWriteChannel();
  holder.waitForFinished();
  ::unsetenv("LOTA_TABLES_BUSY_TIMEOUT_MS");
  EXPECT_EQ(dialog->ProjectNumber(), 0);
  ASSERT_FALSE(inst_.prompter.messages.empty());
  // The error shown to the user contains the word "locked", and no project directory is made.
  EXPECT_TRUE(inst_.prompter.messages.back().text.contains(QStringLiteral("locked")))
      << inst_.prompter.messages.back().text.toStdString();
  EXPECT_FALSE(fs::exists(dir));

  // A damaged table: the dialog says so and the file stays for the user to rescue.
  Write(inst_.data / "VIRNPROJ.DB", std::string(2048, 'x'));
  inst_.prompter.messages.clear();
  // A table file that is not a database is reported as soon as the dialog opens. The file is left
  // at its 2048 bytes rather than replaced.
  ProjectDialog damaged(inst_.environment, Surface::kVirn, 0, fs::path());
  ASSERT_EQ(inst_.prompter.messages.size(), 1u);
  EXPECT_TRUE(inst_.prompter.messages[0].text.contains(QStringLiteral("VIRNPROJ.DB")));
  EXPECT_EQ(fs::file_size(inst_.data / "VIRNPROJ.DB"), 2048u);
}

TEST_F(ShellProjectDialog, UnusableDirectoriesAreRefusedWithoutWritingAnything) {
  for (const QString& bad : {QStringLiteral("/"), QString(), QString::fromLocal8Bit(qgetenv("HOME")),
                             QStringLiteral("rel/dir"), QStringLiteral("C:\\VIRN\\P1\\")}) {
    inst_.prompter.messages.clear();
    auto dialog = Confirmed(9, bad);
    EXPECT_EQ(dialog->ProjectNumber(), 0) << bad.toStdString();
    ASSERT_EQ(inst_.prompter.messages.size(), 1u) << bad.toStdString();
    EXPECT_TRUE(inst_.prompter.messages[0].text.contains(QStringLiteral("ist nicht zulässig.")))
        << inst_.prompter.messages[0].text.toStdString();
  }
  // No row is written for any refused attempt. The Windows-style path must not turn into a /VIRN
  // directory at the file-system root.
  EXPECT_EQ(Rows("VIRNPROJ.DB", "VIRNPROJ"), 0);
  EXPECT_FALSE(fs::exists(fs::path("/VIRN")));
}

TEST_F(ShellProjectDialog, DeletionAsksAndDoesOnlyWhatWasConfirmed) {
  const fs::path dir = inst_.root() / "p3";
  ASSERT_EQ(Confirmed(3, QString::fromStdString(dir.string()))->ProjectNumber(), 3);
  Write(dir / "a.txt", "a");
  Write(dir / "NOEXT", "n");
  const fs::path outside = inst_.root() / "hosts";
  Write(outside, "keep");
  fs::create_symlink(outside, dir / "link");
  fs::create_directories(dir / "sub");
  // Project 3 is given a LOTA row too, so deleting its table entries must clear both tables.
  QProcess sqlite;
  sqlite.start(QStringLiteral("sqlite3"), {QString::fromStdString((inst_.data / "LOTAPROJ.DB").string()),
                                           QStringLiteral("INSERT INTO LOTAPROJ (Projektnummer) VALUES (3)")});
  sqlite.waitForFinished();

  // Yes, Yes, No: the files go (the subdirectory stays), the table entries stay.
  {
    ProjectDialog dialog(inst_.environment, Surface::kVirn, 3, dir);
    inst_.prompter.messages.clear();
    // The three answers are consumed in the order the questions are asked.
    inst_.prompter.AnswerQuestions({true, true, false});
    dialog.Delete();
    EXPECT_FALSE(fs::exists(dir / "a.txt"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "link")));
    EXPECT_EQ(Bytes(outside), "keep");
    EXPECT_TRUE(fs::is_directory(dir / "sub"));
    // The subdirectory keeps the project directory alive, which the single message reports.
    EXPECT_EQ(MessageTexts(inst_.prompter),
              std::vector<QString>{QStringLiteral("Kann Projektverzeichnis nicht löschen, es enthält Daten!")});
    EXPECT_EQ(Rows("VIRNPROJ.DB", "VIRNPROJ"), 1);
    EXPECT_EQ(Rows("LOTAPROJ.DB", "LOTAPROJ"), 1);
  }
  // No, -, Yes: only the table entries go.
  Write(dir / "b.txt", "b");
  {
    ProjectDialog dialog(inst_.environment, Surface::kVirn, 3, dir);
    // Only two answers are queued: a No to the file question skips the next question, and the true
    // answers the table question. Deleting the entries resets the dialog's project number to 0.
    inst_.prompter.AnswerQuestions({false, true});
    dialog.Delete();
    EXPECT_EQ(inst_.prompter.questions.back(), QStringLiteral("Eintrag in Projektdatenbank löschen"));
    EXPECT_TRUE(fs::exists(dir / "b.txt"));
    EXPECT_EQ(Rows("VIRNPROJ.DB", "VIRNPROJ"), 0);
    EXPECT_EQ(Rows("LOTAPROJ.DB", "LOTAPROJ"), 0);
    EXPECT_EQ(dialog.ProjectNumber(), 0);
  }
}

TEST_F(ShellProjectDialog, ADirectoryOfTwoProjectsAsksOnceMore) {
  const fs::path dir = inst_.root() / "shared";
  ASSERT_EQ(Confirmed(5, QString::fromStdString(dir.string()))->ProjectNumber(), 5);
  // The second project names the same directory with a trailing slash, and it still counts as the
  // same directory.
  ASSERT_EQ(Confirmed(6, QString::fromStdString(dir.string()) + "/")->ProjectNumber(), 6);
  Write(dir / "data.txt", "d");
  ProjectDialog dialog(inst_.environment, Surface::kVirn, 5, dir);
  // The third question warns that project 6 uses the directory too. Answering No keeps the files
  // and both table rows.
  inst_.prompter.AnswerQuestions({true, true, false});
  dialog.Delete();
  EXPECT_EQ(inst_.prompter.questions.back(),
            QStringLiteral("Das Verzeichnis gehört auch zu Projekt 6. Trotzdem löschen?"));
  EXPECT_EQ(inst_.prompter.questions.size(), 3);
  EXPECT_TRUE(fs::exists(dir / "data.txt"));
  EXPECT_EQ(Rows("VIRNPROJ.DB", "VIRNPROJ"), 2);
}

TEST_F(ShellProjectDialog, TheProgramDirectoryIsNeverDeleted) {
  ASSERT_EQ(Confirmed(4, QString::fromStdString((inst_.root() / "p4").string()))->ProjectNumber(), 4);
  // A record that names the program directory (written by another program).
  QProcess sqlite;
  // The stored record is changed behind the shell's back, so the program directory reaches Delete
  // from the table rather than from a field.
  sqlite.start(QStringLiteral("sqlite3"),
               {QString::fromStdString((inst_.data / "VIRNPROJ.DB").string()),
                QStringLiteral("UPDATE VIRNPROJ SET Projektverzeichnis = '%1'")
                    .arg(QString::fromStdString(inst_.program.string()))});
  sqlite.waitForFinished();
  // The empty path makes the dialog take the directory from the stored record.
  ProjectDialog dialog(inst_.environment, Surface::kVirn, 4, fs::path());
  inst_.prompter.messages.clear();
  inst_.prompter.AnswerQuestions({true, true, false});
  dialog.Delete();
  // Even with every deletion confirmed, the refusal keeps the program directory's files.
  EXPECT_TRUE(fs::exists(inst_.program / "VIRNPRON.DB"));
  ASSERT_FALSE(inst_.prompter.messages.empty());
  EXPECT_TRUE(inst_.prompter.messages[0].text.contains(QStringLiteral("ist nicht zulässig.")));
}

TEST_F(ShellProjectDialog, ListSortsByItemAndByColumnTitleAlike) {
  const auto add = [&](int number, const char* gemarkung, const char* amt) {
    auto dialog = std::make_unique<ProjectDialog>(inst_.environment, Surface::kVirn, 0, fs::path());
    dialog->New();
    dialog->Field("Projektnummer")->setText(QString::number(number));
    dialog->Field("Projektverzeichnis")->setText(QString::fromStdString((inst_.root() / std::to_string(number)).string()));
    dialog->Field("Gemarkung")->setText(QString::fromUtf8(gemarkung));
    dialog->Field("Katasteramt")->setText(QString::fromUtf8(amt));
    dialog->Confirm();
    ASSERT_EQ(dialog->ProjectNumber(), number);
  };
  add(1, "Beta", "Zell");
  add(2, "alpha", "Aach");
  add(3, "Gamma", "Mitte");
  ProjectListDialog list(inst_.environment);
  EXPECT_EQ(list.ShownNumbers(), (std::vector<int>{1, 2, 3}));
  // Descending by Gemarkung gives Gamma (3), Beta (1), alpha (2). "alpha" comes last, so case is
  // ignored; a byte order would put it first.
  list.Direction()->button(1)->click();  // "Abwärts"
  list.SortItems()->button(5)->click();  // "Gemarkung"
  const std::vector<int> by_item = list.ShownNumbers();
  EXPECT_EQ(by_item, (std::vector<int>{3, 1, 2}));
  list.SortItems()->button(0)->click();
  // Emitting sectionClicked directly stands in for a click on the column title. Column 6 must give
  // the same order as the Gemarkung sort item.
  list.Grid()->horizontalHeader()->sectionClicked(6);  // the title "Gemarkung"
  EXPECT_EQ(list.ShownNumbers(), by_item);
  // Column 5 sorts by Katasteramt, still descending: Zell (1), Mitte (3), Aach (2).
  list.Grid()->horizontalHeader()->sectionClicked(5);  // the title "Katasteramt"
  EXPECT_EQ(list.ShownNumbers(), (std::vector<int>{1, 3, 2}));

  // Printed to a PDF that poppler reads back.
  const QString pdf = QString::fromStdString((inst_.root() / "list.pdf").string());
  {
    // The writer is destroyed at the end of the block, so the PDF is complete before pdftotext
    // reads it.
    QPdfWriter writer(pdf);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageOrientation(QPageLayout::Landscape);
    ASSERT_TRUE(list.PrintTo(writer, QFont(QStringLiteral("Liberation Mono"), 8)));
  }
  QProcess text;
  text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  ASSERT_TRUE(text.waitForFinished());
  const QString printed = QString::fromUtf8(text.readAllStandardOutput());
  // pdftotext guesses the blanks between words; the words and the row order come back.
  EXPECT_TRUE(printed.contains(QStringLiteral("Gespeicherte VIRN-Projekte"))) << printed.toStdString();
  const auto zell = printed.indexOf(QStringLiteral("Zell"));
  const auto mitte = printed.indexOf(QStringLiteral("Mitte"));
  const auto aach = printed.indexOf(QStringLiteral("Aach"));
  // zell > 0 also places Zell after the heading. The three positions confirm the printed rows
  // follow the descending Katasteramt order.
  EXPECT_TRUE(zell > 0 && zell < mitte && mitte < aach) << printed.toStdString();
}

TEST(ShellTextWindow, ShowsTheListingAndCancelClearsIt) {
  // The text window shows its caption as the title and the listing as text. Abbruch empties the
  // text.
  TextWindow window(QStringLiteral("LOTAMAIN.LST"), QStringLiteral("FEHLER: singulär\n"));
  EXPECT_EQ(window.windowTitle(), QStringLiteral("LOTAMAIN.LST"));
  EXPECT_EQ(window.Text(), QStringLiteral("FEHLER: singulär\n"));
  window.findChild<QPushButton*>(QStringLiteral("Abbruch"))->click();
  EXPECT_TRUE(window.Text().isEmpty());
}

// lotawin as a process: the command line works without a display, a second start hands over.
TEST(ShellProgram, CommandLineAndSingleInstance) {
  // The display variables are removed, so the command-line options must answer without any GUI
  // platform.
  QProcessEnvironment bare = QProcessEnvironment::systemEnvironment();
  bare.remove(QStringLiteral("DISPLAY"));
  bare.remove(QStringLiteral("WAYLAND_DISPLAY"));
  bare.remove(QStringLiteral("QT_QPA_PLATFORM"));
  const auto run = [&](const QStringList& args) {
    QProcess p;
    p.setProcessEnvironment(bare);
    p.start(QStringLiteral(LOTAWIN_EXE), args);
    p.waitForFinished(20000);
    // Standard output and error are joined, so the version line is found wherever it is printed.
    return std::pair{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
  };
  EXPECT_EQ(run({QStringLiteral("--version")}),
            std::pair(0, QStringLiteral("lotawin %1\n").arg(QLatin1String(LOTA_VERSION_TEXT))));
  EXPECT_EQ(run({QStringLiteral("--help")}).first, 0);
  // An unknown option ends with exit code 2, unlike --help, which ends with 0.
  EXPECT_EQ(run({QStringLiteral("--bogus")}).first, 2);

  Installation inst;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  // The runtime, data and config directories point into the installation's root, so the instances
  // use only this test's files.
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(inst.root().string()));
  env.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString((inst.root() / "data").string()));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((inst.root() / "config").string()));
  env.insert(QStringLiteral("LOTA_PROGRAM_DIR"), QString::fromStdString(inst.program.string()));
  QProcess first;
  first.setProcessEnvironment(env);
  first.start(QStringLiteral(LOTAWIN_EXE), {});
  ASSERT_TRUE(first.waitForStarted());
  // The first instance is ready when its settings file has been written.
  const fs::path ini = inst.root() / "config" / "lotawin" / "LOTAWIN.ini";
  // The loop waits up to 200 times 50 ms for the settings file, then 300 ms more. The project
  // table is then expected in the data directory.
  for (int i = 0; i < 200 && !fs::exists(ini); ++i) QTest::qWait(50);
  QTest::qWait(300);
  EXPECT_TRUE(fs::exists(inst.root() / "data" / "lotawin" / "VIRNPROJ.DB"));
  QProcess second;
  second.setProcessEnvironment(env);
  second.start(QStringLiteral(LOTAWIN_EXE), {});
  // The second start must end by itself with code 0 while the first keeps running.
  EXPECT_TRUE(second.waitForFinished(10000));
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_EQ(first.state(), QProcess::Running);
  // The first instance has no window to close offscreen, so it is killed and reaped.
  first.kill();
  first.waitForFinished();
}

}  // namespace
}  // namespace lota::shell
