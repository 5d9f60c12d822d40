// The menu entries that run the shell's own converters: set means, tape measures, BEB files and
// their GPS file references, the exchange files made from coordinate lists; answered through a
// scripted prompter.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSettings>
#include <QUrl>
#include <memory>
#include <random>
#include <string>

#include "desktop/background_run.h"
#include "desktop/editor.h"
#include "desktop/prompter.h"
#include "main_window.h"
#include "conversions/set_means.h"
#include "shell/projects.h"
#include "recording_launcher.h"
#include "shell_test_support.h"
#include "tables/project_tables.h"
#include "trimble_dialog.h"

namespace lota::shell {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::TempDir;
using testing::Write;

class ConverterMenu : public ::testing::Test {
 protected:
  // The window is built last because it receives environment, whose pointers refer to prompter,
  // launcher and settings, so those must be filled in first.
  ConverterMenu() {
    program = dir.path() / "bin";
    project = dir.path() / "p1";
    fs::create_directories(program);
    fs::create_directories(project);
    for (const char* name : {"VIRNPRON.DB", "LOTAPRON.DB"}) {
      // Each test gets its own copies of both databases from LOTA_BIN_DIR in the temporary program
      // directory.
      fs::copy_file(fs::path(LOTA_BIN_DIR) / name, program / name);
    }
    settings = std::make_unique<QSettings>(QString::fromStdString((dir.path() / "LOTAWIN.ini").string()),
                                           QSettings::IniFormat);
    environment.program_dir = program;
    environment.data_dir = dir.path() / "data";
    environment.prompter = &prompter;
    environment.launcher = &launcher;
    environment.settings = settings.get();
    window = std::make_unique<MainWindow>(environment);
    // The project is registered as number 1; the QZVERM export later names its output 1.QZV after
    // this number.
    window->SetProject(1, project);
  }
  // Queues one answer for the next file prompt, so answers must be queued before Trigger. An empty
  // list stands for a cancelled dialog, as the BEB and EDBS cases use it.
  void Answer(const std::vector<fs::path>& files) {
    QStringList list;
    for (const fs::path& f : files) list << QString::fromStdString(f.string());
    prompter.AnswerFiles(list);
  }
  // Keeps only each message's text, in the order shown, so a test can compare the whole sequence
  // with one EXPECT_EQ.
  std::vector<QString> Texts() const {
    std::vector<QString> texts;
    for (const auto& shown : prompter.messages) texts.push_back(shown.text);
    return texts;
  }

  // Declared first, so it is destroyed last, after the window and settings that refer to paths
  // inside it.
  TempDir dir{"lota-convmenu"};
  fs::path program, project;
  desktop::ScriptedPrompter prompter;
  testing::RecordingLauncher launcher;
  // Held by pointer because its INI path is only known once dir exists; environment keeps a raw
  // pointer to it.
  std::unique_ptr<QSettings> settings;
  ShellEnvironment environment;
  std::unique_ptr<MainWindow> window;
};

// The limits a new project writes are the ones the set means take when a project has none.
TEST(SetMeanLimitsOfANewProject, AreTheDefaults) {
  TempDir dir;
  Write(dir.path() / "VIRURUV.PAR", ViruruvText(tables::NewProjectRecord({2026, 2, 1})));
  // Fields are first set to zero, so a reader that leaves them untouched would fail the comparison
  // with the defaults below instead of passing by accident.
  conv::SetMeanLimits read;
  read.lines_per_sheet = 0;
  read.direction[3] = read.distance[2] = read.transverse = 0;
  std::string error;
  // kRead means the file was found and parsed; any other result leaves its reason in error.
  ASSERT_EQ(conv::ReadSetMeanLimits(dir.path() / "VIRURUV.PAR", read, error), conv::LimitsFile::kRead)
      << error;
  const conv::SetMeanLimits defaults;
  EXPECT_EQ(read.lines_per_sheet, defaults.lines_per_sheet);
  EXPECT_EQ(read.margin, defaults.margin);
  for (int i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(read.direction[i], defaults.direction[i]) << i;
    EXPECT_DOUBLE_EQ(read.distance[i], defaults.distance[i]) << i;
  }
  EXPECT_DOUBLE_EQ(read.transverse, defaults.transverse);
}

TEST_F(ConverterMenu, SetMeansWriteIntoTheProject) {
  // Without the project's limits nothing runs.
  const fs::path raw0 = dir.path() / "ZERO.RLF";
  fs::copy_file(fs::path(LOTA_SETMEANS_DATA) / "dialect_c.RLF", raw0);
  Answer({raw0});
  window->Trigger("messdaten.satzmittel.mittelbildung");
  EXPECT_FALSE(fs::exists(project / "MESS.DAT"));
  // Exactly one message, and no MESS.DAT, shows the run stopped at the missing limits file.
  ASSERT_EQ(prompter.messages.size(), 1u);
  EXPECT_TRUE(prompter.messages[0].text.endsWith(QStringLiteral("VIRURUV.PAR nicht gefunden.")));
  // Cleared so the emptiness check after the second run sees only that run's messages.
  prompter.messages.clear();
  Write(project / "VIRURUV.PAR", ViruruvText(tables::NewProjectRecord({2026, 2, 1})));

  fs::create_directories(dir.path() / "field");
  const fs::path raw = dir.path() / "field" / "DAY.RLF";
  fs::copy_file(fs::path(LOTA_SETMEANS_DATA) / "dialect_c.RLF", raw);
  Answer({raw});
  window->Trigger("messdaten.satzmittel.mittelbildung");
  // The first run's request is still recorded, so index 1 is this run's open dialog.
  ASSERT_EQ(prompter.file_requests.size(), 2u);
  EXPECT_EQ(prompter.file_requests[1].title, QStringLiteral("Öffnen"));
  EXPECT_NE(Bytes(project / "MESS.DAT").find("KM 501    0.0000     100.000      10.300\r\n"),
            std::string::npos);
  EXPECT_TRUE(fs::exists(project / "Viruruv.LST"));
  // The output goes to the project directory, never next to the raw file.
  EXPECT_FALSE(fs::exists(dir.path() / "field" / "MESS.DAT"));
  EXPECT_TRUE(prompter.messages.empty());

  // A recording with a field that is no number: the message, and MESS.DAT as it was.
  const std::string before = Bytes(project / "MESS.DAT");
  // "4x" is the field that is no number; the run must fail without touching the snapshot taken
  // above.
  Write(raw, "                    0001  4x\r\n");
  Answer({raw});
  window->Trigger("messdaten.satzmittel.mittelbildung");
  EXPECT_EQ(Bytes(project / "MESS.DAT"), before);
  ASSERT_EQ(prompter.messages.size(), 1u);
  EXPECT_TRUE(prompter.messages[0].text.contains(QStringLiteral("keine Zahl")));
}

TEST_F(ConverterMenu, TapeMeasuresConvertedOnce) {
  const fs::path spa = dir.path() / "T.SPA";
  Write(spa, "1 1001 1002 12345\r\n");
  Answer({spa});
  window->Trigger("messdaten.spannmasse");
  // The file is rewritten in place: the raw 12345 becomes 12.345 in the SK line.
  EXPECT_EQ(Bytes(spa), "SK       1001      1002    12.345\r\n");
  Answer({spa});
  window->Trigger("messdaten.spannmasse");
  // The second run recognises the converted format and changes nothing; the message's "\n\r" order
  // is compared exactly as the code emits it.
  EXPECT_EQ(Texts(), std::vector<QString>{QString::fromStdString(spa.string()) +
                                          QStringLiteral("\n\rDatei wurde bereits umgesetzt!")});
  EXPECT_EQ(Bytes(spa), "SK       1001      1002    12.345\r\n");
}

TEST_F(ConverterMenu, InsertedTapeMeasuresKeepTheirNamesOnOneLine) {
  Write(project / "MESS.DAT", "SP 1\r\n");
  // The name holds a newline followed by "SP 99.SPA"; written into MESS.DAT it would form a line
  // of its own, so the insert is refused.
  const fs::path odd = dir.path() / "A.SPA\nSP 99.SPA";
  Write(odd, "SK       1001      1002    12.345\r\n");
  Answer({odd});
  window->Trigger("naeherung.spannmasse");
  EXPECT_EQ(Bytes(project / "MESS.DAT"), "SP 1\r\n");
  ASSERT_EQ(prompter.messages.size(), 1u);
  EXPECT_TRUE(prompter.messages[0].text.startsWith(QStringLiteral("Der Dateiname enthält einen Zeilenumbruch")));
}

TEST_F(ConverterMenu, BebFileAndItsReferences) {
  // A name without extension gets .BEB added and an AU line naming it.
  Answer({project / "NEU"});
  window->Trigger("tivex.beb.neu");
  const fs::path beb = project / "NEU.BEB";
  ASSERT_TRUE(fs::exists(beb));
  EXPECT_NE(Bytes(beb).find("AU NEU\r\n"), std::string::npos);
  EXPECT_EQ(launcher.urls.size(), 1u);

  Write(beb, "AU x\r\nRF /a.GPS\r\nCC y\r\n");
  // Cancelling the GPS file dialog leaves the BEB file alone.
  Answer({beb});
  // Two answers: the first picks the BEB file, the empty second one cancels the GPS selection.
  Answer({});
  window->Trigger("tivex.gps.vektordateien");
  EXPECT_EQ(Bytes(beb), "AU x\r\nRF /a.GPS\r\nCC y\r\n");

  Answer({beb});
  Answer({"/c.GPS", "/d.GPS"});
  window->Trigger("tivex.gps.vektordateien");
  // Old RF lines are dropped, other lines keep their order, and one RF line per chosen file is
  // appended.
  EXPECT_EQ(Bytes(beb), "AU x\r\nCC y\r\nRF /c.GPS\r\nRF /d.GPS\r\n");
  EXPECT_EQ(prompter.file_requests.back().title, QStringLiteral("GPS-Dateien wählen"));
  EXPECT_EQ(Texts().back(), QStringLiteral("Ausgewählte GPS-Datei in %1 vermerkt.")
                                .arg(QString::fromStdString(beb.string())));

  Answer({beb});
  Answer({"/p.KAR"});
  window->Trigger("tivex.gps.punktdateien");
  // A point file adds a WF line and leaves the RF lines as they were.
  EXPECT_EQ(Bytes(beb), "AU x\r\nCC y\r\nRF /c.GPS\r\nRF /d.GPS\r\nWF /p.KAR\r\n");
  EXPECT_EQ(prompter.file_requests.back().title, QStringLiteral("GPS-Punkte importieren"));
}

TEST_F(ConverterMenu, TrimbleConverterGetsAnArgumentVectorInTheProject) {
  TrimbleDialog dialog(environment, project);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Trimble -> LOTA"));
  dialog.PathField()->setText(QStringLiteral("/data/my ssf"));
  // Emitted by hand since nothing was typed; the dialog reacts by appending the trailing slash.
  emit dialog.PathField()->editingFinished();
  EXPECT_EQ(dialog.PathField()->text(), QStringLiteral("/data/my ssf/"));

  // Without the converter in the program directory: the error, and the dialog stays.
  EXPECT_FALSE(dialog.Start());
  EXPECT_EQ(Texts(), std::vector<QString>{QStringLiteral("Fehler bei der Datenumsetzung")});
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(launcher.starts.empty());

  // An empty file is enough here, because the recording launcher only records the start.
  Write(program / "TRMLES.exe", "");
  ASSERT_TRUE(dialog.Start());
  ASSERT_EQ(launcher.starts.size(), 1u);
  EXPECT_EQ(launcher.starts[0].program, QString::fromStdString((program / "TRMLES.exe").string()));
  EXPECT_EQ(launcher.starts[0].args,
            (QStringList{"/data/my ssf/", "*", "O", "GPS.DAT", "GPS.KAR", "GPS.NUM"}));
  EXPECT_EQ(launcher.starts[0].working_dir, QString::fromStdString(project.string()));
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(ConverterMenu, ExportsWriteExchangeFilesIntoTheProject) {
  const fs::path lists = LOTA_COORDINATE_LISTS;
  fs::copy_file(lists / "LOTA.KLH", project / "LOTA.KLH");
  fs::copy_file(lists / "LOTA.KL", project / "LOTA.KL");

  // QZVERM: named by the project number.
  Answer({project / "LOTA.KLH"});
  window->Trigger("ausgleichung.umsetzung.qzverm");
  // Requests accumulate over the whole test: one here, two after ALK, then three and four for the
  // EDBS open and save pickers.
  ASSERT_EQ(prompter.file_requests.size(), 1u);
  EXPECT_EQ(prompter.file_requests[0].title, QStringLiteral("Umsetzen"));
  EXPECT_NE(Bytes(project / "1.QZV").find(" 12345.678  23456.789  123.456           12345 1 2 E 1\r\n"),
            std::string::npos);

  // ALK: LOTA.ALK and the count.
  Answer({project / "LOTA.KL"});
  window->Trigger("ausgleichung.umsetzung.alk");
  EXPECT_TRUE(fs::exists(project / "LOTA.ALK"));
  ASSERT_FALSE(prompter.messages.empty());
  // Only the message's first line is compared.
  EXPECT_EQ(prompter.messages.back().text.split(QLatin1Char('\n')).front(), QStringLiteral("5 ALK Punkte geschrieben"));

  // EDBS: the save picker proposes the list's name with the extension EDB; cancelling writes nothing.
  Answer({project / "LOTA.KL"});
  Answer({});
  window->Trigger("ausgleichung.umsetzung.edbs");
  ASSERT_EQ(prompter.file_requests.size(), 4u);
  EXPECT_EQ(prompter.file_requests[3].proposed_file, QString::fromStdString((project / "LOTA.EDB").string()));
  EXPECT_EQ(prompter.file_requests[3].mode, desktop::FileMode::kCreate);
  EXPECT_FALSE(fs::exists(project / "LOTA.EDB"));
  // Written on the worker thread: the status line ends on the last record, the bar at 100.
  auto* run = window->findChild<desktop::BackgroundRun*>();
  ASSERT_NE(run, nullptr);
  QStringList status;
  QObject::connect(run, &desktop::BackgroundRun::ProgressChanged, run, [&](const QString& text) { status << text; });
  Answer({project / "LOTA.KL"});
  Answer({project / "OUT.EDB"});
  window->Trigger("ausgleichung.umsetzung.edbs");
  const std::string edb = Bytes(project / "OUT.EDB");
  // The file starts with the record marker and version text.
  EXPECT_EQ(edb.substr(0, 8), "EDBS0 98");
  ASSERT_FALSE(status.isEmpty());
  const std::string last_record = edb.substr(edb.rfind("EDBS0"));
  // The status text carries no CRLF, so it is appended before comparing it with the last record,
  // found as the final "EDBS0".
  EXPECT_EQ(status.back().toStdString() + "\r\n", last_record);
  EXPECT_EQ(run->ProgressPercent(), 100);
  EXPECT_EQ(prompter.messages.back().text.split(QLatin1Char('\n')).front(),
            QStringLiteral("EDBS Datei %1 geschrieben").arg(QString::fromStdString((project / "OUT.EDB").string())));

  // A list that cannot be read: the error, and the previous file stays.
  const std::string before = Bytes(project / "1.QZV");
  prompter.messages.clear();
  Answer({project / "MISSING.KL"});
  window->Trigger("ausgleichung.umsetzung.qzverm");
  EXPECT_EQ(Texts(), std::vector<QString>{QStringLiteral("Keine Ergebnisdatei gefunden!")});
  EXPECT_EQ(Bytes(project / "1.QZV"), before);
}

}  // namespace
}  // namespace lota::shell
