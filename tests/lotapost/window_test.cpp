// The window offscreen: files chosen through the prompter, a run with its protocol (red lines in
// red), the outputs, the settings read once and written on close, and the messages instead of a
// run.
#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <gtest/gtest.h>

#include "desktop/editor.h"
#include "desktop/prompter.h"
#include "lotapost_window.h"
#include "scratch.h"

namespace lota::lotapost {
namespace {

using testing::ReadAll;
using testing::Scratch;
using testing::WriteCrLf;

// Folder of the sample control point file and plan that each test copies into its project.
const fs::path kData = LOTAPOST_DATA_DIR;

// Launcher that records each start instead of running anything. Both calls return true, so the
// window goes on as after a real start.
class Recorder : public desktop::Launcher {
 public:
  // Records the program and its arguments joined by single spaces; the third parameter is not
  // recorded.
  bool StartDetached(const QString& program, const QStringList& args, const QString&) override {
    starts << program + " " + args.join(' ');
    return true;
  }
  // Records only the local file path of the URL.
  bool OpenUrl(const QUrl& url) override {
    starts << url.toLocalFile();
    return true;
  }
  QStringList starts;
};

// Each test gets its own scratch tree. It holds a project folder whose name contains a space, with
// copies of the samples, and the settings and program paths, so no real settings file is read or
// written.
class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(project_);
    fs::copy_file(kData / "ANSCHL.KL", project_ / "ANSCHL.KL");
    fs::copy_file(kData / "PLAN.RPL", project_ / "PLAN.RPL");
    env_.prompter = &prompter_;
    env_.launcher = &launcher_;
    env_.settings_file = scratch_ / "config/lotawin/LOTAPOST.PAR";
    env_.program_dir = scratch_ / "bin";
    env_.version = "1.0.0.0";
  }
  QString File(const char* name) const { return QString::fromStdString((project_ / name).string()); }

  Scratch scratch_;
  // scratch_ is declared before project_, so it already exists when project_ is built from its
  // path.
  fs::path project_ = scratch_ / "flur 3";
  desktop::ScriptedPrompter prompter_;
  Recorder launcher_;
  WindowEnvironment env_;
};

// Returns the first push button labelled "..." under the field's parent. This relies on each field
// having its own parent; otherwise another field's button could be found.
QPushButton* BrowseButtonBeside(QLineEdit* field) {
  for (QPushButton* b : field->parentWidget()->findChildren<QPushButton*>())
    if (b->text() == "...") return b;
  return nullptr;
}

TEST_F(Window, ChosenFilesRunAndShowTheProtocolInColour) {
  LotaPostWindow w(env_);
  EXPECT_EQ(w.windowTitle(), "LOTAPOST Ver. 1.0.0.0");
  // Answers are used in the order of the requests: the plan browse first, then the control points
  // browse.
  prompter_.AnswerFiles({File("PLAN.RPL")});
  prompter_.AnswerFiles({File("ANSCHL.KL")});
  QTest::mouseClick(BrowseButtonBeside(w.PlanField()), Qt::LeftButton);
  QTest::mouseClick(BrowseButtonBeside(w.ControlPointsField()), Qt::LeftButton);
  ASSERT_EQ(prompter_.file_requests.size(), 2u);
  EXPECT_EQ(prompter_.file_requests[0].title, "Rechenplanaweisungen auswählen");
  EXPECT_EQ(prompter_.file_requests[1].title, "Anschlusspunktdatei auswählen");
  EXPECT_EQ(prompter_.file_requests[1].filter, "LOTA KL-Datei (*.KL)");
  // The working directory follows the folder of the chosen files.
  EXPECT_EQ(w.WorkingDirectory(), project_);
  w.ClassField()->setValue(1);
  w.DescriptionField()->setText("Flur 3");

  // A compute run with class 1 shows no message and brings the protocol tab to the front. It
  // writes the list file and the two tables, but not the output point file.
  w.ComputeAction()->trigger();
  EXPECT_TRUE(prompter_.messages.empty());
  EXPECT_EQ(w.Sheets()->currentWidget(), w.Protocol());
  EXPECT_EQ(w.statusBar()->currentMessage(), "Fertig");
  // The mean exceeds the class-1 limit: its lines are red, the others are not.
  int red = 0;
  // Every non-empty block must carry a format, and its first format's foreground decides whether
  // it is red. Exactly the lines ending in " ** Fehler" are red; there are two here.
  for (QTextBlock b = w.Protocol()->document()->begin(); b.isValid(); b = b.next()) {
    ASSERT_FALSE(b.textFormats().isEmpty() && !b.text().isEmpty());
    const bool is_red = !b.textFormats().isEmpty() && b.textFormats().front().format.foreground().color() == Qt::red;
    EXPECT_EQ(is_red, b.text().endsWith(" ** Fehler")) << b.text().toStdString();
    red += is_red;
  }
  EXPECT_EQ(red, 2);
  EXPECT_TRUE(w.Protocol()->toPlainText().contains("D(LGS 1)    0.053"));
  EXPECT_TRUE(fs::exists(project_ / "LotaPost.LST"));
  EXPECT_TRUE(fs::exists(project_ / "MLTABLE.DB"));
  EXPECT_TRUE(fs::exists(project_ / "STRKTRTable.DB"));
  EXPECT_FALSE(fs::exists(project_ / "LOTAPOST.KL"));

  // "Erzeugen" writes the points of that run as the output type says.
  w.OutputTypes()->button(kTypeList)->click();
  // Choosing the list type fills the output field with LOTAPOST.KL in the project and makes it
  // read-only.
  EXPECT_EQ(w.OutputField()->text(), File("LOTAPOST.KL"));
  EXPECT_TRUE(w.OutputField()->isReadOnly());
  // Generate writes the new points of the last run: six records for this plan.
  QTest::mouseClick(w.GenerateButton(), Qt::LeftButton);
  EXPECT_EQ(w.statusBar()->currentMessage(), "Fertig 6 Datensätze geschrieben");
  EXPECT_NE(ReadAll(project_ / "LOTAPOST.KL").find("S2                   0    1050.000    2000.000"),
            std::string::npos);
  w.OutputTypes()->button(kTypeTable)->click();
  QTest::mouseClick(w.GenerateButton(), Qt::LeftButton);
  EXPECT_EQ(w.statusBar()->currentMessage(), "Fertig 6 Datensätze geschrieben");
  EXPECT_TRUE(fs::exists(project_ / "PostKooTABLE.DB"));
  EXPECT_TRUE(prompter_.messages.empty());

  // The result table and the protocol file open outside.
  QAction* table = nullptr;
  // The action is found by its visible text.
  for (QAction* a : w.findChildren<QAction*>())
    if (a->text() == "Ergebnistabelle aufrufen") table = a;
  ASSERT_NE(table, nullptr);
  table->trigger();
  w.OpenProtocolFile();
  ASSERT_EQ(launcher_.starts.size(), 2);
  // The table viewer starts from program_dir with MLTABLE.DB, and the protocol file goes through
  // OpenUrl.
  EXPECT_EQ(launcher_.starts[0], QString::fromStdString((scratch_ / "bin/lotatabl").string() + " " +
                                                        (project_ / "MLTABLE.DB").string()));
  EXPECT_EQ(launcher_.starts[1], File("LotaPost.LST"));

  // A double-click on a file field opens the file, except a table.
  QTest::mouseDClick(w.PlanField(), Qt::LeftButton);
  // A double-click on the plan field opened it. One on a .DB path starts nothing, so the count
  // rises by only one.
  w.ControlPointsField()->setText(File("KooTABLE.DB"));
  QTest::mouseDClick(w.ControlPointsField(), Qt::LeftButton);
  ASSERT_EQ(launcher_.starts.size(), 3);
  EXPECT_EQ(launcher_.starts[2], File("PLAN.RPL"));
}

TEST_F(Window, SettingsAreReadOnceAndWrittenOnClose) {
  fs::create_directories(env_.settings_file.parent_path());
  // The file uses both section spellings and sets LGS 9, which is out of range.
  WriteCrLf(env_.settings_file,
            "[Main]\nKOORDIN=" + (project_ / "ANSCHL.KL").string() + "\nRPL=" + (project_ / "PLAN.RPL").string() +
                "\n[MAIN]\nKOORDINTYP=1\nKOORDOUTTYP=1\nLGS=9\nPROJBEZ=Flur 3, Gemarkung X\n");
  auto w = std::make_unique<LotaPostWindow>(env_);
  // LGS 9 is clamped to 2, and the output field points into the project folder.
  EXPECT_EQ(w->ClassField()->value(), 2);
  EXPECT_EQ(w->DescriptionField()->text(), "Flur 3, Gemarkung X");
  EXPECT_EQ(w->OutputField()->text(), File("LOTAPOST.KL"));
  w->show();
  w->ControlPointsField()->setText(File("OTHER.KL"));
  // Activating the shown window does not reload the file, so the edited field stays.
  w->activateWindow();
  QApplication::processEvents();
  EXPECT_EQ(w->ControlPointsField()->text(), File("OTHER.KL"));
  w->ClassField()->setValue(1);
  // Closing writes the current fields under one section spelling, in CR LF lines.
  w->close();
  const std::string text = ReadAll(env_.settings_file);
  EXPECT_NE(text.find("KOORDIN=" + (project_ / "OTHER.KL").string() + "\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("LGS=1\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("PROJBEZ=Flur 3, Gemarkung X\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("[MAIN]"), std::string::npos) << text;
}

TEST_F(Window, ProblemsAreToldAndTheTablesStay) {
  LotaPostWindow w(env_);
  // With neither file set, only the control point message comes. The second run then gives the
  // plan message.
  w.ComputeAction()->trigger();
  w.ControlPointsField()->setText(File("ANSCHL.KL"));
  w.ComputeAction()->trigger();
  WriteCrLf(project_ / "ZAHL.RPL", " 2.00 A B 10x\n");
  // An old table is in place before the failing run.
  WriteCrLf(project_ / "MLTABLE.DB", "alt\n");
  w.PlanField()->setText(File("ZAHL.RPL"));
  w.ComputeAction()->trigger();
  // Generate with no computed points gives the fourth message.
  QTest::mouseClick(w.GenerateButton(), Qt::LeftButton);
  const QString bad = QString::fromUtf8("Fehler: 10x ist kein gültiger Double Wert.");
  ASSERT_EQ(prompter_.messages.size(), 4u);
  EXPECT_EQ(prompter_.messages[0].text, "Keine Anschlusspunktdatei gesetzt.");
  EXPECT_EQ(prompter_.messages[1].text, "Keine Rechenanweisungen gesetzt.");
  EXPECT_EQ(prompter_.messages[2].text, bad);
  EXPECT_EQ(prompter_.messages[3].text, "Keine berechneten Punkte: zuerst Rechnen.");
  EXPECT_EQ(w.Protocol()->toPlainText(), bad);
  EXPECT_EQ(w.Protocol()->document()->begin().textFormats().front().format.foreground().color(), Qt::red);
  // The aborted run rewrote neither the table nor the list file.
  EXPECT_EQ(ReadAll(project_ / "MLTABLE.DB"), "alt\r\n");
  EXPECT_FALSE(fs::exists(project_ / "LotaPost.LST"));
}

}  // namespace
}  // namespace lota::lotapost
