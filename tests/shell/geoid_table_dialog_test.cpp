// The geoid transformation table's dialog on the offscreen platform: the grid over GEOIDTRF.DAT,
// edits through the grid's own editor, "Übernehmen", abort, the navigator and a file that cannot
// be read or written. Messages and the file dialog are answered through a scripted prompter.
//
// With LOTA_WRITE_SCREENSHOTS naming a folder, the picture for the documentation is saved there:
//   LOTA_WRITE_SCREENSHOTS=docs/screenshots build/bin/geoid_table_widgets_tests --gtest_filter='*Screenshot*'
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <fstream>
#include <random>
#include <sstream>

#include "desktop/prompter.h"
#include "desktop/screenshot.h"
#include "geoid_table_dialog.h"
#include "shell_test_support.h"

namespace lota::shell {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;

// A program directory and a data directory (not yet there) with the prompter the dialog asks.
class Installation {
 public:
  Installation() {
    std::random_device rd;
    for (;;) {
      root_ = fs::temp_directory_path() / ("lota-geoidw-" + std::to_string(rd()) + std::to_string(rd()));
      if (fs::create_directory(root_)) break;
    }
    program = root_ / "bin";
    data = root_ / "data" / "lotawin";
    fs::create_directories(program);
    env.program_dir = program;
    env.data_dir = data;
    env.prompter = &prompter;
  }
  ~Installation() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  fs::path Table() const { return data / "GEOIDTRF.DAT"; }
  void WriteTable(const std::vector<GeoidRecord>& records) {
    fs::create_directories(data);
    std::string error;
    ASSERT_TRUE(WriteGeoidTable(Table(), records, error)) << error;
  }
  std::vector<GeoidRecord> ReadTable() const {
    std::vector<GeoidRecord> records;
    std::string error;
    EXPECT_TRUE(ReadGeoidTable(Table(), records, error)) << error;
    return records;
  }
  std::vector<std::string> Messages() {
    std::vector<std::string> texts;
    for (const auto& shown : prompter.messages) texts.push_back(shown.text.toStdString());
    prompter.messages.clear();
    return texts;
  }

  fs::path program, data;
  desktop::ScriptedPrompter prompter;
  ShellEnvironment env;

 private:
  fs::path root_;
};

const GeoidRecord kRauenberg = {"DHDN Rauenberg", "582", "105", "414", "3.08", "-0.35", "-1.04", "8.3",
                                "/g/x.BIN", ""};
const GeoidRecord kPotsdam = {"DHDN Potsdam", "598.1", "73.7", "418.2", "0.202", "0.045", "-2.455",
                              "6.7", "/g/y.BIN", "Beispiel"};

// The grid commits an edit ended with Return on the next turn of the event loop, and the dialog
// shows a refusal on the turn after that.
void Settle() {
  for (int turn = 0; turn < 3; ++turn) QApplication::processEvents();
}

std::string Cell(const GeoidTableDialog& dialog, int row, int field) {
  return dialog.Grid()->model()->index(row, field).data().toString().toStdString();
}

// Types into a cell through the grid's own editor and ends the edit with Return, as a user does.
void Type(GeoidTableDialog& dialog, int row, int field, const QString& text) {
  QTableView* grid = dialog.Grid();
  const QModelIndex index = grid->model()->index(row, field);
  grid->setCurrentIndex(index);
  grid->edit(index);
  auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(index));
  ASSERT_NE(editor, nullptr) << "no editor on row " << row << ", field " << field;
  editor->selectAll();
  editor->insert(text);  // as typed or pasted
  QTest::keyClick(editor, Qt::Key_Return);
  Settle();
}

void Click(GeoidTableDialog& dialog, const char* name) {
  auto* button = dialog.findChild<QAbstractButton*>(QLatin1String(name));
  ASSERT_NE(button, nullptr) << name;
  button->click();
  Settle();
}

TEST(GeoidTableDialog, FirstOpeningCreatesTheFileWithOneEmptyRow) {
  Installation inst;
  GeoidTableDialog dialog(inst.env);
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Geoid Transformationsparameter bearbeiten und auswählen"));
  EXPECT_EQ(dialog.File(), inst.Table());
  EXPECT_EQ(dialog.Grid()->model()->rowCount(), 1);
  EXPECT_EQ(dialog.Record(0), GeoidRecord{});
  EXPECT_EQ(Bytes(inst.Table()), "\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n");
  EXPECT_FALSE(dialog.ReadOnly());
  QStringList titles;
  for (int i = 0; i < kGeoidFieldCount; ++i) {
    titles << dialog.Grid()->model()->headerData(i, Qt::Horizontal).toString();
  }
  EXPECT_EQ(titles, QStringList({"Bezeichnung", "dX(m)", "dY(m)", "dZ(m)", "rX(\")", "rY(\")", "rZ(\")",
                                 "dM(ppm)", "Datei", "Bemerkung"}));
  dialog.reject();

  // Every opening of an empty table gives it its one blank row; a table with rows gets none.
  ASSERT_TRUE(fs::remove(inst.Table()));
  std::ofstream(inst.Table(), std::ios::binary).flush();
  dialog.show();
  EXPECT_EQ(dialog.Grid()->model()->rowCount(), 1);
  EXPECT_EQ(inst.ReadTable().size(), 1u);
  dialog.reject();
  dialog.show();
  EXPECT_EQ(inst.ReadTable().size(), 1u);
  EXPECT_EQ(inst.Messages(), std::vector<std::string>{});
}

TEST(GeoidTableDialog, ShippedSetsAreCopiedAndTheCopyIsEdited) {
  Installation inst;
  std::string error;
  ASSERT_TRUE(WriteGeoidTable(inst.program / "GEOIDTRF.DAT", {kRauenberg, kPotsdam}, error));
  const std::string shipped = Bytes(inst.program / "GEOIDTRF.DAT");
  GeoidTableDialog dialog(inst.env);
  dialog.show();
  ASSERT_EQ(dialog.Grid()->model()->rowCount(), 2);
  EXPECT_EQ(dialog.Record(1), kPotsdam);
  Type(dialog, 1, kGeoidBemerkung, QStringLiteral("geändert"));
  EXPECT_EQ(inst.ReadTable()[1][kGeoidBemerkung], "geändert");
  EXPECT_EQ(Bytes(inst.program / "GEOIDTRF.DAT"), shipped);
}

TEST(GeoidTableDialog, CommaRuleReplacesOneCommaPerEdit) {
  Installation inst;
  inst.WriteTable({kRauenberg});
  GeoidTableDialog dialog(inst.env);
  dialog.show();

  Type(dialog, 0, kGeoidRX, QStringLiteral("0,41"));
  EXPECT_EQ(Cell(dialog, 0, kGeoidRX), "0.41");
  Type(dialog, 0, kGeoidRX, QStringLiteral("1,2,3"));
  EXPECT_EQ(Cell(dialog, 0, kGeoidRX), "1.2,3");
  EXPECT_EQ(inst.ReadTable()[0][kGeoidRX], "1.2,3");
  // Opening the editor and leaving it unchanged is no edit: the second comma stays.
  Type(dialog, 0, kGeoidRX, QStringLiteral("1.2,3"));
  EXPECT_EQ(Cell(dialog, 0, kGeoidRX), "1.2,3");

  Type(dialog, 0, kGeoidBezeichnung, QStringLiteral("Bessel, Rauenberg"));
  EXPECT_EQ(Cell(dialog, 0, kGeoidBezeichnung), "Bessel. Rauenberg");
  Type(dialog, 0, kGeoidBemerkung, QStringLiteral("a, \"b\""));
  EXPECT_EQ(inst.Messages(), std::vector<std::string>{});

  // What was entered comes back from the file in a new dialog.
  GeoidTableDialog again(inst.env);
  again.show();
  EXPECT_EQ(again.Record(0)[kGeoidBemerkung], "a, \"b\"");
  EXPECT_EQ(again.Record(0)[kGeoidBezeichnung], "Bessel. Rauenberg");
  EXPECT_EQ(again.Record(0)[kGeoidRX], "1.2,3");
}

TEST(GeoidTableDialog, TakeHandsOverTheCurrentRowAndCloses) {
  Installation inst;
  inst.WriteTable({kPotsdam, kRauenberg});
  GeoidTableDialog dialog(inst.env);
  dialog.show();
  dialog.Grid()->setCurrentIndex(dialog.Grid()->model()->index(1, kGeoidBezeichnung));
  Click(dialog, "Uebernehmen");
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  ASSERT_TRUE(dialog.Taken());
  const GeoidTransformation taken = *dialog.Taken();
  EXPECT_EQ(taken.dx, 582);
  EXPECT_EQ(taken.dy, 105);
  EXPECT_EQ(taken.dz, 414);
  EXPECT_EQ(taken.rx, 3.08);
  EXPECT_EQ(taken.ry, -0.35);
  EXPECT_EQ(taken.rz, -1.04);
  EXPECT_EQ(taken.dm, 8.3);
  EXPECT_EQ(taken.file, "/g/x.BIN");

  // Showing the dialog again starts without a set taken.
  dialog.show();
  EXPECT_FALSE(dialog.Taken());
}

TEST(GeoidTableDialog, AnIncompleteRowIsNotTakenAndTheDialogStaysOpen) {
  Installation inst;
  GeoidRecord incomplete = kRauenberg;
  incomplete[kGeoidRZ] = "";
  inst.WriteTable({incomplete});
  GeoidTableDialog dialog(inst.env);
  dialog.show();
  Click(dialog, "Uebernehmen");
  EXPECT_EQ(inst.Messages(), std::vector<std::string>{"rZ(\"): '' ist kein gültiger Gleitkommawert."});
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_FALSE(dialog.Taken());

  // A value typed into the open editor counts when "Übernehmen" is clicked.
  QTableView* grid = dialog.Grid();
  const QModelIndex rz = grid->model()->index(0, kGeoidRZ);
  grid->setCurrentIndex(rz);
  grid->edit(rz);
  auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(rz));
  ASSERT_NE(editor, nullptr);
  QTest::keyClicks(editor, QStringLiteral("-1,04"));
  Click(dialog, "Uebernehmen");
  ASSERT_TRUE(dialog.Taken());
  EXPECT_EQ(dialog.Taken()->rz, -1.04);
  EXPECT_EQ(inst.ReadTable()[0][kGeoidRZ], "-1.04");
}

TEST(GeoidTableDialog, AbortTakesNothingAndKeepsWhatWasPosted) {
  Installation inst;
  inst.WriteTable({kRauenberg});
  GeoidTableDialog dialog(inst.env);
  dialog.show();
  Type(dialog, 0, kGeoidDX, QStringLiteral("583"));
  // A cell still being edited when the dialog is aborted is not posted.
  QTableView* grid = dialog.Grid();
  const QModelIndex dy = grid->model()->index(0, kGeoidDY);
  grid->setCurrentIndex(dy);
  grid->edit(dy);
  auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(dy));
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  QTest::keyClicks(editor, QStringLiteral("999"));
  Click(dialog, "Abbrechen");
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_FALSE(dialog.Taken());
  GeoidRecord expected = kRauenberg;
  expected[kGeoidDX] = "583";
  EXPECT_EQ(inst.ReadTable(), std::vector<GeoidRecord>{expected});
}

TEST(GeoidTableDialog, InsertedRowsReachTheFileOnlyWithAValueAndDeletingAsksFirst) {
  Installation inst;
  inst.WriteTable({kRauenberg, kPotsdam});
  GeoidTableDialog dialog(inst.env);
  dialog.show();
  QAbstractItemModel* model = dialog.Grid()->model();

  // Inserted before the current row; left untouched, it is gone when the grid moves on.
  dialog.Grid()->setCurrentIndex(model->index(1, kGeoidBezeichnung));
  Click(dialog, "insert");
  EXPECT_EQ(model->rowCount(), 3);
  EXPECT_EQ(dialog.Grid()->currentIndex().row(), 1);
  EXPECT_EQ(inst.ReadTable().size(), 2u);
  Click(dialog, "last");
  EXPECT_EQ(model->rowCount(), 2);
  EXPECT_EQ(dialog.Record(1), kPotsdam);

  // The navigator's cancel drops it too; a value entered posts it.
  Click(dialog, "insert");
  Click(dialog, "cancel");
  EXPECT_EQ(model->rowCount(), 2);
  Click(dialog, "insert");
  Type(dialog, 1, kGeoidBezeichnung, QStringLiteral("Neu"));
  ASSERT_EQ(inst.ReadTable().size(), 3u);
  EXPECT_EQ(inst.ReadTable()[1][kGeoidBezeichnung], "Neu");
  EXPECT_EQ(inst.ReadTable()[2], kPotsdam);

  // "Datensatz löschen?": No keeps the row, Yes removes it from the file.
  dialog.Grid()->setCurrentIndex(model->index(0, kGeoidBezeichnung));
  inst.prompter.AnswerQuestions({false, true});
  Click(dialog, "delete");
  EXPECT_EQ(inst.ReadTable().size(), 3u);
  Click(dialog, "delete");
  EXPECT_EQ(inst.prompter.questions, QStringList({"Datensatz löschen?", "Datensatz löschen?"}));
  ASSERT_EQ(inst.ReadTable().size(), 2u);
  EXPECT_EQ(inst.ReadTable()[0][kGeoidBezeichnung], "Neu");
  EXPECT_EQ(model->rowCount(), 2);
  EXPECT_EQ(inst.prompter.unexpected, QStringList());
}

TEST(GeoidTableDialog, AClickOnTheFileCellChoosesTheFile) {
  Installation inst;
  inst.WriteTable({kRauenberg});
  GeoidTableDialog dialog(inst.env);
  dialog.show();
  QTableView* grid = dialog.Grid();
  const QModelIndex file = grid->model()->index(0, kGeoidDatei);
  const auto click = [&] {
    grid->scrollTo(file);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(file).center());
    Settle();
  };

  inst.prompter.AnswerFiles({QStringLiteral("/geoid/G60S90S.BIN")});
  click();
  ASSERT_EQ(inst.prompter.file_requests.size(), 1u);
  EXPECT_EQ(inst.prompter.file_requests[0].start_dir, QStringLiteral("/g"));
  EXPECT_EQ(Cell(dialog, 0, kGeoidDatei), "/geoid/G60S90S.BIN");
  EXPECT_EQ(inst.ReadTable()[0][kGeoidDatei], "/geoid/G60S90S.BIN");

  // A name the field cannot hold is refused, never changed or cut; cancelling changes nothing.
  inst.prompter.AnswerFiles({QStringLiteral("/geoid/a\nb.BIN")});
  click();
  inst.prompter.AnswerFiles({"/" + QString(128, QLatin1Char('g'))});
  click();
  inst.prompter.AnswerFiles({});
  click();
  EXPECT_EQ(inst.Messages(), (std::vector<std::string>{"Der Text für Datei enthält Steuerzeichen.",
                                                       "Der Text für Datei ist länger als 128 Zeichen."}));
  EXPECT_EQ(inst.ReadTable()[0][kGeoidDatei], "/geoid/G60S90S.BIN");
  EXPECT_EQ(inst.prompter.unexpected, QStringList());
}

TEST(GeoidTableDialog, AFileThatCannotBeWrittenKeepsTheGridReadable) {
  Installation inst;
  inst.WriteTable({kRauenberg});
  GeoidTableDialog dialog(inst.env);
  dialog.show();
  // The data directory vanishes while the dialog is open.
  fs::remove_all(inst.data);
  Type(dialog, 0, kGeoidDX, QStringLiteral("600"));
  const std::vector<std::string> messages = inst.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("Kann " + inst.Table().string() + " nicht schreiben: ", 0), 0u) << messages[0];
  EXPECT_EQ(Cell(dialog, 0, kGeoidDX), "582");
  Click(dialog, "Uebernehmen");
  ASSERT_TRUE(dialog.Taken());
  EXPECT_EQ(dialog.Taken()->dx, 582);
}

TEST(GeoidTableDialog, ADamagedFileIsShownReadOnlyAndNeverWritten) {
  Installation inst;
  fs::create_directories(inst.data);
  const std::string damaged =
      "\"DHDN Rauenberg\",\"582\",\"105\",\"414\",\"3.08\",\"-0.35\",\"-1.04\",\"8.3\",\"/g/x.BIN\",\"\"\r\n"
      "\"Kaputt,\"1\"\r\n";
  std::ofstream(inst.Table(), std::ios::binary) << damaged;
  GeoidTableDialog dialog(inst.env);
  dialog.show();
  const std::vector<std::string> messages = inst.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("GEOIDTRF.DAT, Zeile 2: "), std::string::npos) << messages[0];
  EXPECT_TRUE(dialog.ReadOnly());
  ASSERT_EQ(dialog.Grid()->model()->rowCount(), 1);
  EXPECT_EQ(dialog.Record(0), kRauenberg);
  EXPECT_FALSE(dialog.Grid()->model()->setData(dialog.Grid()->model()->index(0, kGeoidDX), "1"));
  EXPECT_FALSE(dialog.findChild<QToolButton*>(QStringLiteral("insert"))->isEnabled());
  Click(dialog, "Uebernehmen");
  ASSERT_TRUE(dialog.Taken());
  EXPECT_EQ(Bytes(inst.Table()), damaged);
}

TEST(GeoidTableDialog, Screenshot) {
  const QString folder = qEnvironmentVariable("LOTA_WRITE_SCREENSHOTS");
  if (folder.isEmpty()) GTEST_SKIP() << "LOTA_WRITE_SCREENSHOTS names no folder";
  Installation inst;
  inst.WriteTable({kRauenberg,
                   {"Krassowsky Pulkowo 42/83", "24", "-123", "-94", "-0.02", "0.25", "0.13", "1.1",
                    "/opt/lota/GEOIDNBL.DAT", "neue Bundesländer"},
                   kPotsdam});
  GeoidTableDialog dialog(inst.env);
  dialog.show();
  dialog.Grid()->setCurrentIndex(dialog.Grid()->model()->index(0, kGeoidDX));
  EXPECT_TRUE(desktop::SaveScreenshot(&dialog, folder + QStringLiteral("/lotawin-geoid-table.png")));
}

}  // namespace
}  // namespace lota::shell
