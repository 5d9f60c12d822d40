// The parameter dialog on the offscreen platform: a new project's record, the rules between the
// controls, the file lists, the stored defaults, the weight factors, the refusals of "&RECHNEN",
// the main window hidden while the dialog is open, and a textbook network run from the dialog.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTableView>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <random>
#include <sstream>

#include "desktop/editor.h"
#include "desktop/prompter.h"
#include "geoid_table_dialog.h"
#include "main_window.h"
#include "parameter_dialog.h"
#include "records/control_record.h"
#include "text/encoding.h"
#include "shell_test_support.h"

namespace lota::shell {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::Write;

// Drives the parameter dialog through its accessors on the offscreen platform and checks the
// project record it stores. The stored record is read back from LOTAPROJ.DB with the sqlite3
// command-line tool. The fixture builds a fresh temporary tree with program, data and project
// directories, seeds the project tables and opens a main window on project 1. A scripted prompter
// hands out answers and file choices queued beforehand and records each message and question.
// RecordingLauncher records what would have been opened. Run tests put the STANDIN_EXE program
// under each external program's name and expect it to log calls in CALLS.LOG. The textbook test
// copies the real programs instead. QP turns a filesystem path into a QString by way of
// std::string.
QString QP(const fs::path& path) { return QString::fromStdString(path.string()); }

// Records each detached start as program and arguments joined by single spaces, and each URL as
// its string. Both calls report success and start nothing, and the working directory is ignored.
class RecordingLauncher : public desktop::Launcher {
 public:
  bool StartDetached(const QString& program, const QStringList& args, const QString&) override {
    starts.push_back(program + " " + args.join(QLatin1Char(' ')));
    return true;
  }
  bool OpenUrl(const QUrl& url) override {
    starts.push_back(url.toString());
    return true;
  }
  QStringList starts;
};

// A program directory with the templates, a data directory with the project tables, a settings
// file, a project directory, and the main window on project 1.
class ParameterDialogTest : public ::testing::Test {
 protected:
  // The order matters: the templates and settings have to be in place and the tables seeded before
  // the main window is built, because the window is constructed from env_.
  void SetUp() override {
    std::random_device rd;
    for (;;) {
      // create_directory returns false when the name already exists, so the loop draws new random
      // numbers until it has a directory no other run is using.
      root_ = fs::temp_directory_path() / ("lota-pardlg-" + std::to_string(rd()) + std::to_string(rd()));
      if (fs::create_directory(root_)) break;
    }
    program_ = root_ / "bin";
    data_ = root_ / "data";
    project_ = root_ / "p1";
    fs::create_directories(program_);
    fs::create_directories(project_);
    for (const char* name : {"VIRNPRON.DB", "LOTAPRON.DB"}) {
      fs::copy_file(fs::path(LOTA_BIN_DIR) / name, program_ / name);
    }
    // The settings live in an INI file inside the temporary tree, so stored defaults never reach
    // the user's own settings.
    settings_ = std::make_unique<QSettings>(QP(root_ / "LOTAWIN.ini"), QSettings::IniFormat);
    env_.program_dir = program_;
    env_.data_dir = data_;
    env_.prompter = &prompter_;
    env_.launcher = &launcher_;
    env_.settings = settings_.get();
    std::string error;
    ASSERT_TRUE(tables::SeedProjectTables(data_, program_, error)) << error;
    window_ = std::make_unique<MainWindow>(env_);
    window_->SetProject(1, project_);
  }
  // The window goes first, then the whole tree. Passing an error_code keeps remove_all from
  // throwing when something cannot be deleted.
  void TearDown() override {
    window_.reset();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // Sets exactly one of the two modes, saves the settings and refreshes the window, so
  // CurrentSurface, which Open passes on, reflects the change.
  void UseSurface(Surface surface) {
    ShellSettings values = LoadShellSettings(*settings_);
    values.virn_mode = surface == Surface::kVirn;
    values.lota_mode = !values.virn_mode;
    SaveShellSettings(*settings_, values);
    window_->Refresh();
  }
  // Each call builds a new dialog for project 1 with the window's current surface. Destroying the
  // returned pointer closes it.
  std::unique_ptr<ParameterDialog> Open() {
    return std::make_unique<ParameterDialog>(*window_, env_, window_->CurrentSurface(), 1, project_);
  }
  std::string Stored(const std::string& column) {
    // Column names such as "Freies Netz" contain spaces and umlauts, so they are put in double
    // quotes. The trimmed output is empty for an empty or NULL value.
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"),
                 {QP(data_ / "LOTAPROJ.DB"),
                  QStringLiteral("SELECT \"%1\" FROM LOTAPROJ WHERE Projektnummer = 1")
                      .arg(QString::fromStdString(column))});
    sqlite.waitForFinished();
    return sqlite.readAllStandardOutput().trimmed().toStdString();
  }
  template <typename W>
  static W* As(ParameterDialog& dialog, const std::string& column) {
    // qobject_cast gives null when the column has no control or one of another type. The EXPECT
    // then records a failure that names the column.
    auto* widget = qobject_cast<W*>(dialog.Control(column));
    EXPECT_NE(widget, nullptr) << column;
    return widget;
  }
  static void Type(ParameterDialog& dialog, const std::string& column, const QString& text) {
    As<QLineEdit>(dialog, column)->setText(text);
  }
  // setCurrentIndex alone does not emit activated, which Qt emits only for user choices. Emitting
  // it by hand makes the dialog react as it would to a real choice.
  static void Choose(ParameterDialog& dialog, const std::string& column, int index) {
    QComboBox* list = As<QComboBox>(dialog, column);
    list->setCurrentIndex(index);
    emit list->activated(index);
  }
  // Overwriting lets a test replace a program that an earlier step already put there.
  void StandIn(const std::string& name) {
    fs::copy_file(STANDIN_EXE, program_ / name, fs::copy_options::overwrite_existing);
  }
  void InstallStandins() {
    for (const char* name : {"lotasort", "lotaein", "lotamain", "lotadatr", "lotaaus"}) StandIn(name);
  }
  // Only the texts of the shown messages are kept, which makes them easy to compare or print.
  std::vector<QString> Messages() const {
    std::vector<QString> texts;
    for (const auto& shown : prompter_.messages) texts.push_back(shown.text);
    return texts;
  }

  fs::path root_, program_, data_, project_;
  desktop::ScriptedPrompter prompter_;
  RecordingLauncher launcher_;
  std::unique_ptr<QSettings> settings_;
  ShellEnvironment env_;
  std::unique_ptr<MainWindow> window_;
};

// The stored default of 50 rows should reach the new record as soon as the dialog opens.
TEST_F(ParameterDialogTest, ANewProjectGetsTheStoredDefaultsAndKeepsItsRecord) {
  settings_->setValue(QStringLiteral("LOTAPAR/Zeilen"), 50);
  {
    auto dialog = Open();
    EXPECT_TRUE(prompter_.messages.empty()) << Messages().front().toStdString();
    EXPECT_EQ(Stored("Zeilen"), "50");  // stored on opening
    EXPECT_EQ(Stored("Netztyp"), "");
    EXPECT_EQ(As<QLineEdit>(*dialog, "Zeilen")->text(), QStringLiteral("50"));
    EXPECT_EQ(As<QLineEdit>(*dialog, "MFST1MG")->text(), QStringLiteral("ED"));
    // Index -1 means no network type is chosen yet, which matches the empty stored value.
    EXPECT_EQ(As<QComboBox>(*dialog, "Netztyp")->currentIndex(), -1);
    EXPECT_TRUE(dialog->GaussKrueger()->isChecked());
    Type(*dialog, "Ausdrucktitelzeile", QStringLiteral("Testnetz"));
    // The comma is typed on purpose: after OK the second opening shows "0.25".
    Type(*dialog, "MaxVST", QStringLiteral("0,25"));
    dialog->Button(QStringLiteral("&OK"))->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
  }
  settings_->setValue(QStringLiteral("LOTAPAR/Zeilen"), 60);  // a record that exists stays as it is
  {
    auto dialog = Open();
    EXPECT_EQ(As<QLineEdit>(*dialog, "Zeilen")->text(), QStringLiteral("50"));
    EXPECT_EQ(As<QLineEdit>(*dialog, "Ausdrucktitelzeile")->text(), QStringLiteral("Testnetz"));
    // The record now exists, so the changed default of 60 is ignored and what was stored earlier
    // comes back.
    EXPECT_EQ(As<QLineEdit>(*dialog, "MaxVST")->text(), QStringLiteral("0.25"));
    // "&Abbruch" drops what was typed since the last store.
    Type(*dialog, "MaxVST", QStringLiteral("0.5"));
    dialog->Button(QStringLiteral("&Abbruch"))->click();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
  }
  EXPECT_EQ(Stored("MaxVST"), "0.25");
}

TEST_F(ParameterDialogTest, SwitchesFollowTheRulesAndStoreAtOnce) {
  auto dialog = Open();
  dialog->Sheets()->setCurrentIndex(2);
  Choose(*dialog, "Netztyp", 1);  // "02 - Lagenetz"
  EXPECT_EQ(dialog->Sheets()->currentIndex(), 0);
  // The stored network type is the list index plus one: index 1 gives 2.
  EXPECT_EQ(Stored("Netztyp"), "2");

  // Free network and distance scale are never both on.
  As<QCheckBox>(*dialog, "Streckenmaßstab")->click();
  As<QCheckBox>(*dialog, "Freies Netz")->click();
  EXPECT_FALSE(As<QCheckBox>(*dialog, "Streckenmaßstab")->isChecked());
  // "Freies Netz" then "Streckenmaßstab" reads "10": the free network is on and the scale was
  // switched off when it came on.
  EXPECT_EQ(Stored("Freies Netz") + Stored("Streckenmaßstab"), "10");
  As<QCheckBox>(*dialog, "Streckenmaßstab")->click();
  EXPECT_FALSE(As<QCheckBox>(*dialog, "Freies Netz")->isChecked());

  // The GPS switch is refused where the network type has no GPS parameters.
  As<QCheckBox>(*dialog, "GPSParameter")->click();
  // The refused click leaves the box unchecked and stores 0.
  EXPECT_FALSE(As<QCheckBox>(*dialog, "GPSParameter")->isChecked());
  EXPECT_EQ(Stored("GPSParameter"), "0");
  // Index 2 stores 3, a type for which the GPS switch is allowed and its parameter group is shown.
  Choose(*dialog, "Netztyp", 2);  // "03 - GPS-Mischnetz"
  As<QCheckBox>(*dialog, "GPSParameter")->click();
  EXPECT_TRUE(As<QCheckBox>(*dialog, "GPSParameter")->isChecked());
  EXPECT_FALSE(dialog->findChild<QGroupBox*>(QStringLiteral("Transformationsparameter GPS Vektoren"))->isHidden());

  // The cartesian type with parameters: the coordinate system, the free network, the scale, the
  // addition constant and the lists of terrestrial observations go; the GPS switch stays.
  As<QCheckBox>(*dialog, "AddKonst")->click();
  As<QCheckBox>(*dialog, "Freies Netz")->click();
  dialog->Sheets()->setCurrentIndex(2);
  // Unlike the earlier choice, this one leaves the sheet on index 2. The hidden switches are also
  // unchecked and stored as 0.
  Choose(*dialog, "Netztyp", 7);
  EXPECT_EQ(dialog->Sheets()->currentIndex(), 2);
  EXPECT_TRUE(dialog->findChild<QGroupBox*>(QStringLiteral("Koordinatensystem"))->isHidden());
  for (const char* column : {"Freies Netz", "Streckenmaßstab", "AddKonst"}) {
    EXPECT_TRUE(dialog->Control(column)->isHidden()) << column;
    EXPECT_FALSE(As<QCheckBox>(*dialog, column)->isChecked()) << column;
  }
  EXPECT_TRUE(dialog->Control("STRDAT")->isHidden());
  EXPECT_FALSE(dialog->Control("GPSDAT")->isHidden());
  EXPECT_EQ(Stored("Freies Netz") + Stored("AddKonst") + Stored("GPSParameter"), "001");

  // Gauß-Krüger and UTM are one pair that always shows the projection.
  Choose(*dialog, "Netztyp", 1);
  // The two projection buttons act as one exclusive pair. A second click on UTM keeps it checked,
  // and the stored value is 1 for UTM and 0 for Gauß-Krüger.
  dialog->Utm()->click();
  EXPECT_FALSE(dialog->GaussKrueger()->isChecked());
  EXPECT_EQ(Stored("Abbildung"), "1");
  dialog->Utm()->click();
  EXPECT_TRUE(dialog->Utm()->isChecked());
  EXPECT_EQ(Stored("Abbildung"), "1");
  dialog->GaussKrueger()->click();
  EXPECT_FALSE(dialog->Utm()->isChecked());
  EXPECT_EQ(Stored("Abbildung"), "0");

  // Robust estimation shows its factor.
  EXPECT_TRUE(dialog->Control("Schätzfaktor")->isHidden());
  As<QCheckBox>(*dialog, "Robuste Schätzung")->click();
  EXPECT_FALSE(dialog->Control("Schätzfaktor")->isHidden());

  // Model 12 sets the geoid ellipsoid in the record at once.
  Choose(*dialog, "Quasigeoid", 11);
  // The ellipsoid is also stored as index plus one: index 2 gives 3.
  Choose(*dialog, "GeoidBezugsellipsoid", 2);
  EXPECT_EQ(Stored("GeoidBezugsellipsoid"), "3");
  // Quasigeoid is stored as its index itself (12 stays 12, as the run test confirms). It moves the
  // ellipsoid list to index 5 and stores 6 in both the database and the dialog's record.
  Choose(*dialog, "Quasigeoid", 12);
  EXPECT_EQ(As<QComboBox>(*dialog, "GeoidBezugsellipsoid")->currentIndex(), 5);
  EXPECT_EQ(Stored("GeoidBezugsellipsoid"), "6");
  EXPECT_EQ(dialog->Record().Integer("GeoidBezugsellipsoid"), 6);
  Choose(*dialog, "Quasigeoid", 13);
  // Model 13 should show a visible label with the text "DFHBF Datenbank".
  bool labelled = false;
  for (const QLabel* label : dialog->findChildren<QLabel*>()) {
    labelled = labelled || (label->text() == QStringLiteral("DFHBF Datenbank") && !label->isHidden());
  }
  EXPECT_TRUE(labelled);
  EXPECT_FALSE(dialog->Control("GeoidStuetzpunktDatei")->isHidden());
  // Model 5 hides both the support-point file and the ellipsoid parameter group.
  Choose(*dialog, "Quasigeoid", 5);
  EXPECT_TRUE(dialog->Control("GeoidStuetzpunktDatei")->isHidden());
  EXPECT_TRUE(dialog->findChild<QGroupBox*>(QStringLiteral("Transformationsparameter Bezugsellipsoid"))->isHidden());
}

TEST_F(ParameterDialogTest, FileListsTakeEachPathOnceAndRefuseUnwritableOnes) {
  auto dialog = Open();
  auto* points = As<QPlainTextEdit>(*dialog, "PKTDAT");
  const QString file = QP(project_ / "PUNKTE.PKT");
  // Two answers are queued: the double-click takes the first and ChooseListFile the second. Both
  // give the same path, and the list still holds it only once.
  prompter_.AnswerFiles({file});
  prompter_.AnswerFiles({file});
  QTest::mouseDClick(points->viewport(), Qt::LeftButton);
  dialog->ChooseListFile("PKTDAT");
  EXPECT_EQ(points->toPlainText(), file);
  EXPECT_EQ(Stored("PKTDAT"), file.toStdString());
  // The first request opens in the project directory, and its filter list starts with the usual
  // name of the point file.
  ASSERT_EQ(prompter_.file_requests.size(), 2u);
  EXPECT_EQ(prompter_.file_requests[0].title, QStringLiteral("Punktdatei wählen"));
  EXPECT_EQ(prompter_.file_requests[0].start_dir, QP(project_));
  EXPECT_TRUE(prompter_.file_requests[0].filter.startsWith(QStringLiteral("PUNKTE.DAT (PUNKTE.DAT)")))
      << prompter_.file_requests[0].filter.toStdString();

  // A path with a line break is refused with a message, and the list keeps its earlier contents.
  prompter_.AnswerFiles({QP(project_ / "a\nb.PKT")});
  dialog->ChooseListFile("PKTDAT");
  ASSERT_EQ(prompter_.messages.size(), 1u);
  EXPECT_TRUE(prompter_.messages[0].text.contains(QStringLiteral("Steuerzeichen")));
  EXPECT_EQ(points->toPlainText(), file);

  // The geoid file: its dialog opens in the program directory with the model's filter.
  Choose(*dialog, "Quasigeoid", 12);
  prompter_.AnswerFiles({QP(program_ / "G60S90S.BIN")});
  QTest::mouseDClick(dialog->Control("GeoidStuetzpunktDatei"), Qt::LeftButton);
  // The refused choice made the third request (index 2), so the geoid file's request is index 3.
  // It starts in the program directory with the model's file as the filter.
  ASSERT_EQ(prompter_.file_requests.size(), 4u);
  EXPECT_EQ(prompter_.file_requests[3].title, QStringLiteral("Stützpunktdatei wählen"));
  EXPECT_EQ(prompter_.file_requests[3].start_dir, QP(program_));
  EXPECT_TRUE(prompter_.file_requests[3].filter.startsWith(QStringLiteral("G60S90S.BIN")));
  EXPECT_EQ(Stored("GeoidStuetzpunktDatei"), (program_ / "G60S90S.BIN").string());
}

TEST_F(ParameterDialogTest, DefaultAsksTwiceAndStoresOrTakesTheDefaults) {
  auto dialog = Open();
  Type(*dialog, "Schätzfaktor", QStringLiteral("2.5"));
  Type(*dialog, "MaxGrzw", QStringLiteral("0.4"));
  // One Yes answers the single question whether to store the current values as defaults.
  prompter_.AnswerQuestions({true});
  dialog->Button(QStringLiteral("Default"))->click();
  EXPECT_EQ(prompter_.questions,
            QStringList{QStringLiteral("Sollen die aktuellen Parameter als Defaultwerte gespeichert werden ?")});
  // The factor is stored as a whole number: the typed 2.5 is read back as 2. The settings key is
  // spelled MaxGrzW.
  EXPECT_EQ(settings_->value(QStringLiteral("LOTAPAR/Schätzfaktor")).toInt(), 2);
  EXPECT_EQ(settings_->value(QStringLiteral("LOTAPAR/MaxGrzW")).toString(), QStringLiteral("0.4"));

  // No, then Yes: the stored defaults come back into the controls.
  Type(*dialog, "MaxGrzw", QStringLiteral("0.9"));
  Type(*dialog, "M0-Strecken", QStringLiteral("1.5"));
  // Defaults first asks whether to store (No) and then whether to take over the stored ones (Yes).
  prompter_.AnswerQuestions({false, true});
  dialog->Defaults();
  EXPECT_EQ(prompter_.questions.back(), QStringLiteral("Gespeicherte Defaultwerte übernehmen ?"));
  EXPECT_EQ(As<QLineEdit>(*dialog, "MaxGrzw")->text(), QStringLiteral("0.4"));
  EXPECT_EQ(As<QLineEdit>(*dialog, "Schätzfaktor")->text(), QStringLiteral("2"));
  // M0-Strecken keeps the typed 1.5 because no default was stored for it.
  EXPECT_EQ(As<QLineEdit>(*dialog, "M0-Strecken")->text(), QStringLiteral("1.5"));
  // No and No change nothing.
  Type(*dialog, "MaxGrzw", QStringLiteral("0.7"));
  // Answering No twice leaves the typed value untouched.
  prompter_.AnswerQuestions({false, false});
  dialog->Defaults();
  EXPECT_EQ(As<QLineEdit>(*dialog, "MaxGrzw")->text(), QStringLiteral("0.7"));
  // Nothing was asked that had no queued answer.
  EXPECT_TRUE(prompter_.unexpected.isEmpty());
}

// The listing after the adjustment with m0 lines, Windows-1252 as lotaaus writes it.
void WriteListing(const fs::path& file, const std::vector<std::pair<std::string, std::string>>& lines) {
  // Each line is the label padded to 40 characters, a colon and the value. It is converted to code
  // page 1252 and ended with CRLF, after a "Statistik" heading.
  std::string text = "Statistik\r\n";
  for (const auto& [label, value] : lines) text += Utf8ToCp1252(PadRight(label, 40) + ":" + value) + "\r\n";
  Write(file, text);
}

TEST_F(ParameterDialogTest, WeightFactorsAdaptedByAClickOnTheirFrame) {
  auto dialog = Open();
  dialog->show();  // laid out, so that a click finds the frame
  dialog->Sheets()->setCurrentIndex(1);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
  Type(*dialog, "M0-Strecken", QStringLiteral("0.8"));
  Type(*dialog, "M0-Richtungen", QStringLiteral("0.9"));
  Type(*dialog, "M0-Vektorgruppe 2", QStringLiteral("0"));
  // The directions value is all asterisks, which cannot be read as a number.
  WriteListing(project_ / "LOTA.NDA", {{"m0 Strecken", "      1.2000"},
                                       {"m0 Richtungen", " ***********"},
                                       {"m0 Höhenunterschiede", "      1.1000"},
                                       {"m0 GPS-Vektoren Gruppe 2", "      1.2000"}});
  // No: nothing happens.
  prompter_.AnswerQuestions({false});
  // The click at (2, 2) falls inside the frame of the observation factors, which asks first. No
  // changes nothing.
  QTest::mouseClick(dialog->FactorBox(FactorGroup::kObservations), Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_EQ(prompter_.questions, QStringList{QStringLiteral("Gewichtsfaktoren anpassen")});
  EXPECT_EQ(As<QLineEdit>(*dialog, "M0-Strecken")->text(), QStringLiteral("0.8"));

  prompter_.AnswerQuestions({true});
  QTest::mouseClick(dialog->FactorBox(FactorGroup::kObservations), Qt::LeftButton, {}, QPoint(2, 2));
  // Each new factor is the old one times the listed m0: 0.8 times 1.2 gives 0.96. The unreadable
  // directions value leaves 0.9 as it was.
  EXPECT_EQ(As<QLineEdit>(*dialog, "M0-Strecken")->text(), QStringLiteral("0.96"));
  EXPECT_EQ(As<QLineEdit>(*dialog, "M0-Richtungen")->text(), QStringLiteral("0.9"));
  EXPECT_EQ(As<QLineEdit>(*dialog, "M0-Höhen")->text(), QStringLiteral("1.1"));  // empty counts as 1
  EXPECT_EQ(Stored("M0-Strecken") + "|" + Stored("M0-Richtungen") + "|" + Stored("M0-Höhen"),
            "0.96|0.9|1.1");
  // Adapting the observation factors leaves the GPS vector factors alone.
  EXPECT_EQ(As<QLineEdit>(*dialog, "M0-Vektorgruppe 2")->text(), QStringLiteral("0"));

  prompter_.AnswerQuestions({true});
  dialog->AdaptFactors(FactorGroup::kGpsVectors);
  EXPECT_EQ(prompter_.questions.back(), QStringLiteral("Gewichtsfaktoren GPS-Vektoren anpassen"));
  // The factor typed as 0 comes back as the listed 1.2 for group 2.
  EXPECT_EQ(As<QLineEdit>(*dialog, "M0-Vektorgruppe 2")->text(), QStringLiteral("1.2"));

  // A listing that cannot be read changes nothing and says so.
  fs::remove(project_ / "LOTA.NDA");
  prompter_.AnswerQuestions({true});
  dialog->AdaptFactors(FactorGroup::kObservations);
  // With LOTA.NDA removed, one message names the file and the stored factor stays 0.96.
  ASSERT_EQ(prompter_.messages.size(), 1u);
  EXPECT_TRUE(prompter_.messages[0].text.contains(QStringLiteral("LOTA.NDA")));
  EXPECT_EQ(Stored("M0-Strecken"), "0.96");
}

TEST_F(ParameterDialogTest, RechnenRefusesBeforeWritingAnything) {
  Write(project_ / "LOTA.EIN", "old\r\n");
  InstallStandins();
  auto dialog = Open();
  // Each refusal must leave the old LOTA.EIN unchanged, start no program (no CALLS.LOG) and show
  // exactly one message containing the given part.
  const auto refused = [&](const QString& part) {
    prompter_.messages.clear();
    dialog->Button(QStringLiteral("&RECHNEN"))->click();
    EXPECT_EQ(Bytes(project_ / "LOTA.EIN"), "old\r\n") << part.toStdString();
    EXPECT_FALSE(fs::exists(project_ / "CALLS.LOG")) << part.toStdString();
    ASSERT_EQ(prompter_.messages.size(), 1u) << part.toStdString();
    EXPECT_TRUE(prompter_.messages[0].text.contains(part)) << prompter_.messages[0].text.toStdString();
  };
  // The checks are passed one by one in this order: network type, empty Rand, MaxVST that is not a
  // number, a character outside code page 1252, and a missing geoid file.
  refused(QStringLiteral("Kein Netztyp"));
  Choose(*dialog, "Netztyp", 1);
  Type(*dialog, "Rand", QString());
  refused(QStringLiteral("„Rand“"));
  Type(*dialog, "Rand", QStringLiteral("0"));
  Type(*dialog, "MaxVST", QStringLiteral("abc"));
  refused(QStringLiteral("„MaxVST“"));
  Type(*dialog, "MaxVST", QStringLiteral("0.3"));
  // Ω (U+03A9) has no place in code page 1252. The list is cleared again afterwards so the next
  // check can be reached.
  As<QPlainTextEdit>(*dialog, "PKTDAT")->setPlainText(QStringLiteral("/p/\u03A9.PKT"));
  refused(QStringLiteral("Windows-1252"));
  As<QPlainTextEdit>(*dialog, "PKTDAT")->setPlainText(QString());
  Choose(*dialog, "Quasigeoid", 12);
  Type(*dialog, "GeoidStuetzpunktDatei", QStringLiteral("G60S90S.BIN"));
  // The bare name G60S90S.BIN is looked for in the project directory, where it does not exist yet.
  refused(QStringLiteral("Keine Geoid Stützpunktdatei angegeben."));
  EXPECT_EQ(prompter_.messages[0].text, QStringLiteral("Keine Geoid Stützpunktdatei angegeben."));

  // With the file in the project directory the run starts.
  Write(project_ / "G60S90S.BIN", "x");
  prompter_.messages.clear();
  dialog->Compute();
  EXPECT_TRUE(prompter_.messages.empty()) << prompter_.messages[0].text.toStdString();
  EXPECT_TRUE(fs::exists(project_ / "CALLS.LOG"));
  // The control file carries the geoid line with ellipsoid 6 and the file's bare name. After the
  // run the dialog is enabled again and model 12 is stored.
  EXPECT_NE(Bytes(project_ / "LOTA.EIN").find("$QG 12 582 105 414 8.3 3.08 -0.35 -1.04 6 G60S90S.BIN\r\n"),
            std::string::npos);
  EXPECT_TRUE(dialog->isEnabled());
  EXPECT_EQ(Stored("Quasigeoid"), "12");
}

TEST_F(ParameterDialogTest, ALockedParameterTableLosesNothing) {
  InstallStandins();
  ::setenv("LOTA_TABLES_BUSY_TIMEOUT_MS", "50", 1);
  QProcess holder;  // another program holds the parameter table in a write transaction
  holder.start(QStringLiteral("sqlite3"), {QP(data_ / "LOTAPROJ.DB")});
  ASSERT_TRUE(holder.waitForStarted());
  holder.write("BEGIN IMMEDIATE;\nSELECT 'locked';\n");
  // Waiting for the output of the SELECT makes sure the write transaction has begun before the
  // dialog opens. The 50 ms busy timeout set above makes the lock show up quickly.
  ASSERT_TRUE(holder.waitForReadyRead(5000));
  // Opening with the table locked shows one message that names LOTAPROJ.DB and contains sqlite's
  // "locked" text, and the dialog opens anyway.
  auto dialog = Open();
  ASSERT_EQ(prompter_.messages.size(), 1u);
  EXPECT_TRUE(prompter_.messages[0].text.contains(QStringLiteral("LOTAPROJ.DB")));
  EXPECT_TRUE(prompter_.messages[0].text.contains(QStringLiteral("locked")));
  Choose(*dialog, "Netztyp", 1);
  Type(*dialog, "Ausdrucktitelzeile", QStringLiteral("bleibt"));
  prompter_.messages.clear();
  dialog->Compute();
  // When the record cannot be stored, Compute writes no control file and starts nothing.
  EXPECT_FALSE(fs::exists(project_ / "LOTA.EIN"));
  EXPECT_FALSE(fs::exists(project_ / "CALLS.LOG"));
  ASSERT_EQ(prompter_.messages.size(), 1u);
  EXPECT_TRUE(prompter_.messages[0].text.contains(QStringLiteral("locked")));

  // .quit ends the sqlite3 session and with it the open transaction, so the lock is released.
  holder.write(".quit\n");
  holder.closeWriteChannel();
  holder.waitForFinished();
  ::unsetenv("LOTA_TABLES_BUSY_TIMEOUT_MS");
  // Once the table is free, what was entered meanwhile is stored and run.
  prompter_.messages.clear();
  dialog->Compute();
  EXPECT_TRUE(prompter_.messages.empty()) << prompter_.messages[0].text.toStdString();
  // The network type and title typed while the table was locked are stored now, and the run
  // starts.
  EXPECT_EQ(Stored("Netztyp") + "|" + Stored("Ausdrucktitelzeile"), "2|bleibt");
  EXPECT_TRUE(fs::exists(project_ / "CALLS.LOG"));
}

// Trigger opens the dialog modally and returns only after it closes. Each way out is therefore run
// from a zero-delay timer that fires inside the dialog's event loop.
TEST_F(ParameterDialogTest, TheMainWindowIsHiddenWhileTheDialogIsOpen) {
  window_->show();
  const std::vector<std::function<void(ParameterDialog&)>> ways_out = {
      [](ParameterDialog& d) { d.Button(QStringLiteral("&OK"))->click(); },
      [](ParameterDialog& d) { d.Button(QStringLiteral("&Abbruch"))->click(); },
      [](ParameterDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); },
      [](ParameterDialog& d) { d.close(); },
  };
  for (std::size_t i = 0; i < ways_out.size(); ++i) {
    bool hidden_meanwhile = false;
    // The lambda records whether the dialog was visible while the window was hidden, and then
    // leaves by one way.
    QTimer::singleShot(0, window_.get(), [&] {
      auto* dialog = window_->findChild<ParameterDialog*>();
      ASSERT_NE(dialog, nullptr);
      hidden_meanwhile = dialog->isVisible() && !window_->isVisible();
      ways_out[i](*dialog);
      // A dialog that is still open after its way out would block the test: close it anyway.
      if (dialog->isVisible()) {
        ADD_FAILURE() << "way out " << i << " left the dialog open";
        // Rejecting here lets Trigger return, so the loop can go on to the next way out.
        dialog->done(QDialog::Rejected);
      }
    });
    window_->Trigger("ausgleichung.parameter");
    EXPECT_TRUE(hidden_meanwhile) << i;
    EXPECT_TRUE(window_->isVisible()) << i;
    // After each way out the window is visible again and no dialog remains among its children.
    EXPECT_EQ(window_->findChild<ParameterDialog*>(), nullptr) << i;
  }
}

TEST_F(ParameterDialogTest, TableAndPlotAreStartedWithTheirFiles) {
  auto dialog = Open();
  dialog->Button(QStringLiteral("  &Tabelle"))->click();
  // Without a lotatabl program the table button shows "Fehler 2 in Modul LOTTABL".
  EXPECT_EQ(Messages(), std::vector<QString>{QStringLiteral("Fehler 2 in Modul LOTTABL")});
  StandIn("lotatabl");
  dialog->ShowResultTable();
  EXPECT_EQ(prompter_.messages.size(), 1u);
  // Each logged call is one tab-separated line: the program, the project directory and the file
  // passed to it.
  EXPECT_NE(Bytes(project_ / "CALLS.LOG")
                .find("lotatabl\t" + project_.string() + "\t" + (project_ / "KooTABLE.DB").string() + "\n"),
            std::string::npos)
      << Bytes(project_ / "CALLS.LOG");

  // The plot needs the control file.
  StandIn("kpx");
  // Without LOTA.EIN in the project, the plot is refused with a message naming that file.
  dialog->ShowNetworkPlot();
  ASSERT_EQ(prompter_.messages.size(), 2u);
  EXPECT_TRUE(prompter_.messages[1].text.contains(QStringLiteral("LOTA.EIN")));
  Write(project_ / "LOTA.EIN", "$$$\r\n");
  // STANDIN.CFG sets exit=3 for kpx. The test expects "Fehler 0 in Modul Netzbild" and a dialog
  // that is enabled again.
  Write(project_ / "STANDIN.CFG", "kpx\texit=3\n");
  dialog->Button(QStringLiteral("  Netz&bild"))->click();
  EXPECT_NE(Bytes(project_ / "CALLS.LOG")
                .find("kpx\t" + project_.string() + "\t" + (project_ / "LOTA.EIN").string() + "\n"),
            std::string::npos);
  EXPECT_EQ(prompter_.messages.back().text, QStringLiteral("Fehler 0 in Modul Netzbild"));
  EXPECT_TRUE(dialog->isEnabled());

  // The listings open in the editor.
  Write(project_ / "LOTA.NDA", "");
  // The listing is passed to the launcher, whose last start must end with LOTA.NDA.
  dialog->Button(QStringLiteral("&NDA"))->click();
  ASSERT_FALSE(launcher_.starts.isEmpty());
  EXPECT_TRUE(launcher_.starts.back().endsWith(QStringLiteral("LOTA.NDA"))) << launcher_.starts.back().toStdString();
}

// The m0 a listing gives for a kind, read the plain way.
double ListedM0(const fs::path& nda, const std::string& label) {
  // The listing is converted from code page 1252 before matching, so labels with umlauts match.
  std::istringstream lines(Cp1252ToUtf8(Bytes(nda)));
  std::string line;
  double value = -1.0;
  while (std::getline(lines, line)) {
    // rfind with position 0 tests only for a prefix, and the last matching line wins. -1 stays
    // when no line matches.
    if (line.rfind(label, 0) == 0) value = std::stod(line.substr(line.find(':') + 1));
  }
  return value;
}

TEST_F(ParameterDialogTest, ATextbookNetworkRunFromAFreshProject) {
  const fs::path textbook = fs::path(LOTA_TEXTBOOK_DIR) / "Benning83_DistanceDirection_fix";
  for (const char* name : {"PUNKTE.PKT", "STRECKEN.STR", "RICHTUNG.RTG"}) {
    fs::copy_file(textbook / name, project_ / name);
  }
  // The real programs are copied here, so this test runs the whole chain of programs.
  for (const char* name : {"lotasort", "lotaein", "lotamain", "lotadatr", "lotaaus"}) {
    fs::copy_file(fs::path(LOTA_BIN_DIR) / name, program_ / name);
  }
  UseSurface(Surface::kLota);  // the distances of the network are of the instrument group "DI"
  auto dialog = Open();
  Choose(*dialog, "Netztyp", 1);  // "02 - Lagenetz, (E,N) konform"
  for (const auto& [column, file] : std::vector<std::pair<std::string, const char*>>{
           {"PKTDAT", "PUNKTE.PKT"}, {"STRDAT", "STRECKEN.STR"}, {"RTGDAT", "RICHTUNG.RTG"}}) {
    prompter_.AnswerFiles({QP(project_ / file)});
    QTest::mouseDClick(As<QPlainTextEdit>(*dialog, column)->viewport(), Qt::LeftButton);
  }
  // The run has to end without any message and leave the LOTA.NDA listing.
  dialog->Button(QStringLiteral("&RECHNEN"))->click();
  ASSERT_TRUE(prompter_.messages.empty()) << prompter_.messages[0].text.toStdString();
  ASSERT_TRUE(fs::exists(project_ / "LOTA.NDA"));
  dialog->show();
  dialog->Sheets()->setCurrentIndex(1);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
  EXPECT_TRUE(fs::exists(project_ / "KooTABLE.DB"));
  EXPECT_TRUE(dialog->isEnabled());
  // No override cursor may remain after the run.
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);  // the busy cursor is gone again
  const std::string control = Bytes(project_ / "LOTA.EIN");
  // The point file is passed with its full path. No "$HF" line appears because no height file was
  // chosen.
  EXPECT_NE(control.find("$KF " + (project_ / "PUNKTE.PKT").string() + "\r\n"), std::string::npos) << control;
  EXPECT_EQ(control.find("$HF"), std::string::npos);

  const double distances = ListedM0(project_ / "LOTA.NDA", "m0 Strecken");
  const double directions = ListedM0(project_ / "LOTA.NDA", "m0 Richtungen");
  ASSERT_GT(distances, 0.0);
  ASSERT_GT(directions, 0.0);
  prompter_.AnswerQuestions({true});
  QTest::mouseClick(dialog->FactorBox(FactorGroup::kObservations), Qt::LeftButton, {}, QPoint(2, 2));
  ASSERT_TRUE(prompter_.messages.empty()) << prompter_.messages[0].text.toStdString();
  ASSERT_EQ(prompter_.questions, QStringList{QStringLiteral("Gewichtsfaktoren anpassen")});
  // The factors were empty, which the run took as 1: the new ones are the listed m0.
  EXPECT_NEAR(*dialog->Record().Float("M0-Strecken"), distances, 0.5e-5);
  // The tolerance of 0.5e-5 allows for the factor being written as text with limited digits. The
  // empty heights factor stays empty.
  EXPECT_NEAR(*dialog->Record().Float("M0-Richtungen"), directions, 0.5e-5);
  EXPECT_TRUE(dialog->Record().Empty("M0-Höhen"));
  // The stored text is NumberText of the record's value, which also makes it the form the next
  // "$S0" line must use.
  EXPECT_EQ(Stored("M0-Strecken"), NumberText(*dialog->Record().Float("M0-Strecken")));

  // The next run takes the adapted factors.
  dialog->Compute();
  ASSERT_TRUE(prompter_.messages.empty()) << prompter_.messages[0].text.toStdString();
  // The next control file's "$S0" line carries the adapted distance factor exactly as it was
  // stored.
  EXPECT_NE(Bytes(project_ / "LOTA.EIN").find("$S0 " + Stored("M0-Strecken") + "\r\n"), std::string::npos);
}

TEST_F(ParameterDialogTest, ASetOfTheGeoidTableIsTakenOverWhole) {
  fs::create_directories(data_);
  Write(data_ / "GEOIDTRF.DAT",
        "\"DHDN\",\"582\",\"105\",\"414\",\"3.08\",\"-0.35\",\"-1.04\",\"8.3\",\"/g/x.BIN\",\"\"\r\n"
        "\"ohne rZ\",\"1\",\"2\",\"3\",\"4\",\"5\",\"\",\"6\",\"/g/y.BIN\",\"\"\r\n");
  auto dialog = Open();
  Choose(*dialog, "Quasigeoid", 11);
  // The timer runs inside the modal loop of the geoid table dialog that the button opens. It picks
  // a row and takes it over. A refused row leaves the table open, so it is rejected to end the
  // loop.
  const auto take_row = [&](int row) {
    QTimer::singleShot(0, dialog.get(), [&, row] {
      auto* table = dialog->findChild<GeoidTableDialog*>();
      ASSERT_NE(table, nullptr);
      table->Grid()->setCurrentIndex(table->Grid()->model()->index(row, 0));
      table->Take();
      if (table->isVisible()) table->done(QDialog::Rejected);  // refused: nothing taken over
    });
    dialog->findChild<QPushButton*>(QStringLiteral("Transformationsparameter auswählen"))->click();
  };
  // A row without rZ: its error, and every field stays as it was, also after a later store.
  take_row(1);
  // Row 1 has an empty rZ, so the whole row is refused with a message naming rZ.
  ASSERT_EQ(prompter_.messages.size(), 1u);
  EXPECT_TRUE(prompter_.messages[0].text.contains(QStringLiteral("rZ"))) << prompter_.messages[0].text.toStdString();
  As<QCheckBox>(*dialog, "Freies Netz")->click();
  // Clicking the checkbox stores the record. The earlier geoid values are still stored, including
  // the empty file, so nothing from the refused row got in.
  EXPECT_EQ(Stored("QGdX") + "|" + Stored("QGrY") + "|" + Stored("GeoidStuetzpunktDatei"), "582.0|-0.35|");

  // The typed 1 must be replaced by the row's 582, so the take-over overwrites each of the seven
  // numbers and the file.
  Type(*dialog, "QGdX", QStringLiteral("1"));
  take_row(0);
  // The successful take-over adds no message.
  EXPECT_EQ(prompter_.messages.size(), 1u);
  for (const auto& [column, value] : std::vector<std::pair<const char*, const char*>>{
           {"QGdX", "582"}, {"QGdY", "105"}, {"QGdZ", "414"}, {"QGrX", "3.08"}, {"QGrY", "-0.35"},
           {"QGrZ", "-1.04"}, {"QGdM", "8.3"}, {"GeoidStuetzpunktDatei", "/g/x.BIN"}}) {
    EXPECT_EQ(As<QLineEdit>(*dialog, column)->text(), QString::fromUtf8(value)) << column;
  }
  EXPECT_EQ(Stored("GeoidStuetzpunktDatei"), "/g/x.BIN");
  // After taking a row the table dialog is closed and no longer exists.
  EXPECT_EQ(dialog->findChild<GeoidTableDialog*>(), nullptr);
}

TEST_F(ParameterDialogTest, TheMenuEntryOpensTheDialog) {
  bool opened = false;
  // With the hook replaced, the menu entry only calls it. This checks the wiring without opening a
  // modal dialog.
  window_->open_parameter_dialog = [&] { opened = true; };
  window_->Trigger("ausgleichung.parameter");
  EXPECT_TRUE(opened);
  EXPECT_TRUE(prompter_.messages.empty());
}

}  // namespace
}  // namespace lota::shell
