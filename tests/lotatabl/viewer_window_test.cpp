// The viewer's window on the offscreen platform: sorting by a click on a column title, the point
// filter, the switch to the project's other tables, copy and export of the rows shown, and
// tables that cannot be read. Messages and file choices go through a scripted prompter.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

#include <limits>

#include <gtest/gtest.h>

#include "desktop/prompter.h"
#include "test_support.h"
#include "viewer_window.h"

namespace lota::tabl {
namespace {

using testing::ScratchDir;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Column indices in KooTABLE: PKT is second and X fourth.
constexpr int kPkt = 1;  // columns of KooTABLE
constexpr int kX = 3;

QString Q(const fs::path& path) { return QString::fromStdString(path.string()); }

// Writes the same five points as the data tests and two distances, then shows the window. It waits
// for it to be exposed so that the header has the geometry the clicks need.
class Viewer : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::WriteTables(dir_.path(),
                         std::vector{testing::Point(1, "10", 3.0, 0, 1), testing::Point(2, "2", kNaN, 0, 1),
                                     testing::Point(3, "A7", 1.0, 0, 1), testing::Point(4, "1001", 3.0, 0, 1),
                                     testing::Point(5, "a10", 2.0, 0, 1)},
                         std::vector{testing::Distance(1, "2", "1001", 1000.02),
                                     testing::Distance(2, "A7", "10", 12.5)});
    // A project whose coordinate tools never ran.
    fs::remove(dir_ / "MLTABLE.DB");
    // With both files gone, the table switch must show these two entries disabled.
    fs::remove(dir_ / "PostKooTABLE.DB");
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }

  // The texts of a column, top to bottom.
  QStringList Column(int column) const {
    QStringList out;
    const TableModel* model = window_.Model();
    for (int r = 0; r < model->rowCount(); ++r) out << model->index(r, column).data().toString();
    return out;
  }

  // Clicks the middle of the column's title. sectionViewportPosition takes scrolling into account.
  void ClickTitle(int column) {
    QHeaderView* header = window_.View()->horizontalHeader();
    const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
  }

  // Members are built in this order and destroyed in reverse, so the window goes before its
  // prompter and the files outlive both.
  ScratchDir dir_;
  desktop::ScriptedPrompter prompter_;
  ViewerWindow window_{prompter_};
};

TEST_F(Viewer, AClickOnAColumnTitleSortsAndASecondReverses) {
  ASSERT_TRUE(window_.Open(Q(dir_ / "kootable.db")));
  EXPECT_EQ(Column(kPkt), (QStringList{"10", "2", "A7", "1001", "a10"}));  // ID order
  // Column 5 is H, and its title is the label, not the field name.
  EXPECT_EQ(window_.Model()->headerData(5, Qt::Horizontal).toString(), QStringLiteral("Höhe"));

  ClickTitle(kPkt);
  // The first click sorts up by point name, and the second reverses. A click on X puts the empty
  // one first, with the tie at 3.000 kept in ID order: "10" before "1001".
  EXPECT_EQ(Column(kPkt), (QStringList{"2", "10", "1001", "A7", "a10"}));
  ClickTitle(kPkt);
  EXPECT_EQ(Column(kPkt), (QStringList{"a10", "A7", "1001", "10", "2"}));
  ClickTitle(kX);
  EXPECT_EQ(Column(kX), (QStringList{"", "1.000", "2.000", "3.000", "3.000"}));
  EXPECT_EQ(Column(kPkt), (QStringList{"2", "A7", "a10", "10", "1001"}));
}

TEST_F(Viewer, TheFilterKeepsThePointsAskedForInTheOrderShown) {
  ASSERT_TRUE(window_.Open(Q(dir_ / "KooTABLE.DB")));
  // Typing filters at once, and the status shows the rows kept out of all the rows.
  QTest::keyClicks(window_.FilterEdit(), QStringLiteral("10"));
  EXPECT_EQ(Column(kPkt), (QStringList{"10", "1001", "a10"}));
  EXPECT_EQ(window_.StatusText(), QStringLiteral("3 von 5 Zeilen"));
  ClickTitle(kPkt);
  // Two clicks sort the filtered rows down by name.
  ClickTitle(kPkt);
  EXPECT_EQ(Column(kPkt), (QStringList{"a10", "1001", "10"}));

  window_.FilterEdit()->setText(QStringLiteral("1*"));
  // A new filter keeps the sort already chosen.
  EXPECT_EQ(Column(kPkt), (QStringList{"1001", "10"}));
  window_.FilterEdit()->clear();
  EXPECT_EQ(window_.Model()->rowCount(), 5);
}

TEST_F(Viewer, TheSwitchShowsTheOtherTablesOfTheProject) {
  ASSERT_TRUE(window_.Open(Q(dir_ / "KooTABLE.DB")));
  QComboBox* tables = window_.TableSwitch();
  // Ten tables are listed even though two files are missing.
  ASSERT_EQ(tables->count(), 10);
  EXPECT_TRUE(tables->currentText().startsWith(QStringLiteral("KooTABLE.DB")));
  auto* items = qobject_cast<QStandardItemModel*>(tables->model());
  int distances = -1;
  for (int i = 0; i < tables->count(); ++i) {
    const QString text = tables->itemText(i);
    const bool missing = text.startsWith(QStringLiteral("MLTABLE.DB")) ||
                         text.startsWith(QStringLiteral("PostKooTABLE.DB"));
    EXPECT_EQ(items->item(i)->isEnabled(), !missing) << text.toStdString();
    if (text.startsWith(QStringLiteral("STRTABLE.DB"))) distances = i;
  }
  ASSERT_GE(distances, 0);

  // The filter is set before switching, to show that it carries over to the other table.
  window_.FilterEdit()->setText(QStringLiteral("A7"));
  tables->setCurrentIndex(distances);
  EXPECT_TRUE(window_.windowTitle().contains(QStringLiteral("STRTABLE.DB")));
  EXPECT_EQ(window_.Model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("P1"));
  // The filter stays and looks at both points of an observation.
  EXPECT_EQ(Column(1), (QStringList{"A7"}));
  EXPECT_EQ(Column(3), (QStringList{"12.5"}));
  EXPECT_EQ(tables->count(), 10);
  // Neither the switch nor the filter raised any message.
  EXPECT_TRUE(prompter_.messages.empty());
}

TEST_F(Viewer, ALockedOrDamagedTableGivesAMessageAndAnEmptyGrid) {
  // Set for the whole test, before any Open, so that opening the locked file gives up after a
  // short wait.
  testing::EnvironmentSetting wait("LOTA_TABLES_BUSY_TIMEOUT_MS", "50");
  {
    // The lock lasts only for this block, so the later Reload finds the file free.
    testing::ExclusiveLock lock(dir_ / "KooTABLE.DB");
    EXPECT_FALSE(window_.Open(Q(dir_ / "KooTABLE.DB")));
  }
  ASSERT_EQ(prompter_.messages.size(), 1u);
  EXPECT_EQ(prompter_.messages[0].kind, desktop::MessageKind::kError);
  EXPECT_TRUE(prompter_.messages[0].text.contains(QStringLiteral("KooTABLE.DB")));
  EXPECT_TRUE(prompter_.messages[0].text.contains(QStringLiteral("database is locked")))
      << prompter_.messages[0].text.toStdString();
  // After a failed open the grid has neither rows nor columns, yet the switch keeps all ten
  // tables.
  EXPECT_EQ(window_.Model()->rowCount(), 0);
  EXPECT_EQ(window_.Model()->columnCount(), 0);
  EXPECT_EQ(window_.TableSwitch()->count(), 10);
  window_.CopySelection();  // nothing to copy, nothing to fail
  EXPECT_FALSE(window_.ExportShownRows());

  // Once the other program is done, reading again shows the table.
  EXPECT_TRUE(window_.Reload());
  EXPECT_EQ(window_.Model()->rowCount(), 5);

  // A damaged table chosen in the switch: a message, and the way back still works.
  testing::WriteFile(dir_ / "STRTABLE.DB", std::string(4096, 'z'));
  prompter_.messages.clear();
  QComboBox* tables = window_.TableSwitch();
  // Entries begin with the file name and carry more text, hence MatchStartsWith.
  tables->setCurrentIndex(tables->findText(QStringLiteral("STRTABLE.DB"), Qt::MatchStartsWith));
  ASSERT_EQ(prompter_.messages.size(), 1u);
  EXPECT_TRUE(prompter_.messages[0].text.contains(QStringLiteral("not a database")));
  EXPECT_EQ(window_.Model()->rowCount(), 0);
  // Choosing the points table again reads it afresh, without a message.
  tables->setCurrentIndex(tables->findText(QStringLiteral("KooTABLE.DB"), Qt::MatchStartsWith));
  EXPECT_EQ(window_.Model()->rowCount(), 5);
}

TEST_F(Viewer, CopyAndExportTakeTheRowsAsShown) {
  ASSERT_TRUE(window_.Open(Q(dir_ / "KooTABLE.DB")));
  window_.FilterEdit()->setText(QStringLiteral("10"));
  ClickTitle(kPkt);
  ClickTitle(kPkt);  // a10, 1001, 10

  const TableModel* model = window_.Model();
  // Selects rows 0 to 1 from PKT to X, plus the ID cell of row 2. The clipboard holds the bounding
  // box of the selection, tab-separated, with cells outside the selection left empty.
  window_.View()->selectionModel()->select(
      QItemSelection(model->index(0, kPkt), model->index(1, kX)), QItemSelectionModel::ClearAndSelect);
  window_.View()->selectionModel()->select(model->index(2, 0), QItemSelectionModel::Select);
  window_.View()->setFocus();
  QTest::keyClick(window_.View(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(),
            QStringLiteral("\ta10\t0\t2.000\n\t1001\t0\t3.000\n1\t\t\t\n"));

  const fs::path target = dir_ / "auswahl.csv";
  // Scripts the answer to the file dialog that the export opens.
  prompter_.AnswerFiles({Q(target)});
  ASSERT_TRUE(window_.ExportShownRows());
  ASSERT_EQ(prompter_.file_requests.size(), 1u);
  EXPECT_EQ(prompter_.file_requests[0].mode, desktop::FileMode::kCreate);
  const std::string csv = testing::ReadFile(target);
  const auto records = testing::ParseCsv(csv);
  ASSERT_EQ(records.size(), 4u) << csv;
  // Column 5 is headed "H" and not "Höhe".
  EXPECT_EQ(records[0][5], "H");  // field names, not labels
  // The rows come out in the order shown: filtered, then sorted down.
  EXPECT_EQ(records[1][1] + "," + records[2][1] + "," + records[3][1], "a10,1001,10");

  // An existing file is replaced only when the user says so.
  testing::WriteFile(target, "keep");
  prompter_.AnswerFiles({Q(target)});
  // Answering no to the overwrite question makes the export fail and leaves the file as it was.
  // Exactly one question and no unscripted prompts may occur.
  prompter_.AnswerQuestions({false});
  EXPECT_FALSE(window_.ExportShownRows());
  EXPECT_EQ(testing::ReadFile(target), "keep");
  EXPECT_EQ(prompter_.questions.size(), 1);
  EXPECT_TRUE(prompter_.unexpected.isEmpty());
}

}  // namespace
}  // namespace lota::tabl
