// The result view as a widget: caption, tabs and grid follow the picked point or line, and a
// table file that is gone empties the grid.
#include <gtest/gtest.h>

#include <QTabWidget>
#include <QTableView>
#include <filesystem>

#include "fixture.h"
#include "result_view.h"

namespace lota::kpx {
namespace {

using testing::ProjectDir;

QStringList Column(const QAbstractItemModel* m, int column) {
  QStringList out;
  for (int r = 0; r < m->rowCount(); ++r) out << m->data(m->index(r, column)).toString();
  return out;
}

void Choose(ResultView& v, ResultTab tab) { v.Tabs()->setCurrentIndex(static_cast<int>(tab)); }

TEST(ResultViewWidget, FollowsThePointOrLineAndTheTab) {
  ProjectDir dir;
  std::string error;
  ASSERT_TRUE(testing::WriteResultTables(dir.Path(), error)) << error;
  ResultView v;
  v.SetProjectDirectory(dir.Path());
  v.show();

  v.ShowPoint("12'3");
  EXPECT_EQ(v.Caption(), "Abriss nach der Ausgleichung Punkt 12'3");
  const ResultTableModel* koo = v.Model(ResultTab::kCoordinates);
  EXPECT_EQ(Column(koo, 1), QStringList{"12'3"});
  EXPECT_EQ(koo->headerData(5, Qt::Horizontal).toString(), QString::fromUtf8("Höhe"));
  EXPECT_EQ(koo->data(koo->index(0, 3)).toString(), "2000.040");
  EXPECT_FALSE(koo->flags(koo->index(0, 3)) & Qt::ItemIsEditable);
  EXPECT_EQ(v.View(ResultTab::kCoordinates)->editTriggers(), QAbstractItemView::NoEditTriggers);

  // Changing the tab reads that tab's table for the same point.
  Choose(v, ResultTab::kDistances);
  EXPECT_EQ(Column(v.Model(ResultTab::kDistances), 0), (QStringList{"1", "2", "5"}));

  // A line: distances in both orientations, GPS vectors as stored only.
  v.ShowLine("7", "12'3");
  EXPECT_EQ(v.Caption(), "Abriss nach der Ausgleichung P1= 7  P2= 12'3");
  EXPECT_EQ(Column(v.Model(ResultTab::kDistances), 0), (QStringList{"1", "2"}));
  Choose(v, ResultTab::kGpsVectors);
  EXPECT_EQ(Column(v.Model(ResultTab::kGpsVectors), 0), QStringList{"2"});
  EXPECT_TRUE(v.Message().isEmpty());
}

TEST(ResultViewWidget, AMissingTableFileEmptiesTheGrid) {
  ProjectDir dir;
  std::string error;
  ASSERT_TRUE(testing::WriteResultTables(dir.Path(), error)) << error;
  ResultView v;
  v.SetProjectDirectory(dir.Path());
  Choose(v, ResultTab::kDistances);
  v.ShowPoint("7");
  ASSERT_EQ(v.Model(ResultTab::kDistances)->rowCount(), 5);

  std::filesystem::remove(dir.Path() / "STRTABLE.DB");
  v.ShowPoint("12'3");
  EXPECT_EQ(v.Caption(), "Abriss nach der Ausgleichung Punkt 12'3");
  EXPECT_EQ(v.Model(ResultTab::kDistances)->rowCount(), 0);
  EXPECT_TRUE(v.Message().isEmpty());

  // Another project without any table: every tab is empty, whatever was shown before.
  ProjectDir empty;
  Choose(v, ResultTab::kCoordinates);
  ASSERT_EQ(v.Model(ResultTab::kCoordinates)->rowCount(), 1);
  v.SetProjectDirectory(empty.Path());
  EXPECT_EQ(v.Model(ResultTab::kCoordinates)->rowCount(), 0);
}

}  // namespace
}  // namespace lota::kpx
