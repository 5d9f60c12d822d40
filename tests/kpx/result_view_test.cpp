// The rows the result view shows for a point or a line, read from real table files.
#include <gtest/gtest.h>

#include <filesystem>

#include "fixture.h"
#include "kpx/result_view.h"
#include "tables/result_tables.h"

namespace lota::kpx {
namespace {

using testing::ProjectDir;

// Reads one tab's rows for a subject and checks that the table file was found and that every row
// has exactly ColumnCount cells. It returns the row ids, so the cases compare only which rows were
// chosen.
std::vector<int> Ids(const std::filesystem::path& dir, ResultTab tab, const ResultSubject& s) {
  ResultGrid grid;
  std::string error;
  EXPECT_TRUE(ReadResultGrid(dir, tab, s, grid, error)) << error;
  EXPECT_TRUE(grid.file_found);
  for (const auto& row : grid.cells) EXPECT_EQ(row.size(), grid.ColumnCount());
  return grid.ids;
}

TEST(ResultView, RowsOfAPointOrALineAreChosenByTheirOwnNumbersOnly) {
  ProjectDir dir;
  std::string error;
  ASSERT_TRUE(testing::WriteResultTables(dir.Path(), error)) << error;
  using P = std::vector<int>;
  const auto point = ResultSubject::Point;
  const auto line = ResultSubject::Line;
  struct Case {
    ResultTab tab;
    ResultSubject subject;
    P ids;
  };
  // The quote closes a quoted number and the OR would match every row, so a reader that treated
  // the number as query text would return everything.
  const std::string injection = "x') OR ('1'='1";
  const Case cases[] = {
      // A quote in the number selects that point's rows, nothing of "12" or "123".
      {ResultTab::kCoordinates, point("12'3"), P{2}},
      {ResultTab::kGpsPoints3D, point("12'3"), P{2}},
      {ResultTab::kGpsPoints2D, point("12'3"), P{2}},
      {ResultTab::kDistances, point("12'3"), P{1, 2, 5}},
      {ResultTab::kGpsVectors, point("12'3"), P{1, 2, 5}},
      {ResultTab::kHeightDifferences, point("12'3"), P{1, 2, 5}},
      {ResultTab::kDirections, point("12'3"), P{1, 2, 5}},
      // A number that would change a query's meaning is only a number.
      {ResultTab::kCoordinates, point(injection), P{}},
      {ResultTab::kDistances, point(injection), P{6}},
      {ResultTab::kCoordinates, point("12' OR '1'='1"), P{}},
      // Lines: the points of both ends; distances, height differences and directions in both
      // orientations; GPS vectors only as stored from the first point to the second.
      {ResultTab::kCoordinates, line("7", "12'3"), P{2, 3}},
      {ResultTab::kGpsPoints3D, line("7", "12'3"), P{2, 3}},
      {ResultTab::kGpsPoints2D, line("12'3", "7"), P{2, 3}},
      {ResultTab::kDistances, line("12'3", "7"), P{1, 2}},
      {ResultTab::kDistances, line("7", "12'3"), P{1, 2}},
      {ResultTab::kHeightDifferences, line("7", "12'3"), P{1, 2}},
      {ResultTab::kDirections, line("7", "12'3"), P{1, 2}},
      {ResultTab::kGpsVectors, line("12'3", "7"), P{1}},
      {ResultTab::kGpsVectors, line("7", "12'3"), P{2}},
      {ResultTab::kDistances, line("12", "12'3"), P{}},
      {ResultTab::kDistances, point("99"), P{}},
  };
  // The tab title and caption go into the failure message, so a failing case names itself.
  for (const Case& c : cases) {
    EXPECT_EQ(Ids(dir.Path(), c.tab, c.subject), c.ids)
        << ResultTabTitle(c.tab) << ": " << ResultCaption(c.subject);
  }
}

TEST(ResultView, CellsInDisplayFormatsCaptionsAndTabs) {
  ProjectDir dir;
  std::string error;
  ASSERT_TRUE(testing::WriteResultTables(dir.Path(), error)) << error;
  ResultGrid grid;
  // The number contains a quote, which the reader must take literally.
  ASSERT_TRUE(ReadResultGrid(dir.Path(), ResultTab::kCoordinates, ResultSubject::Point("12'3"), grid, error)) << error;
  ASSERT_EQ(grid.RowCount(), 1u);
  ASSERT_EQ(grid.ColumnCount(), 20u);
  EXPECT_EQ(grid.Label(1), "PKT");
  EXPECT_EQ(grid.Label(5), "Höhe");
  EXPECT_EQ(grid.cells[0][0], "2");
  EXPECT_EQ(grid.cells[0][1], "12'3");
  // "#.000" keeps three decimals and writes no leading zero, so 0.5 appears as ".500".
  EXPECT_EQ(grid.cells[0][3], "2000.040");  // X, "#.000"
  EXPECT_EQ(grid.cells[0][5], ".500");      // H, "#.000"
  EXPECT_TRUE(grid.IsNumberColumn(3));
  EXPECT_FALSE(grid.IsNumberColumn(1));

  EXPECT_EQ(ResultCaption(ResultSubject::Point("12'3")), "Abriss nach der Ausgleichung Punkt 12'3");
  EXPECT_EQ(ResultCaption(ResultSubject::Line("1", "2")), "Abriss nach der Ausgleichung P1= 1  P2= 2");
  std::vector<std::string> titles;
  // The titles follow the order of kResultTabs.
  for (ResultTab t : kResultTabs) titles.emplace_back(ResultTabTitle(t));
  EXPECT_EQ(titles, (std::vector<std::string>{"Koordinaten", "GPS Vektoren", "Strecken", "Höhenunterschiede",
                                              "Richtungen", "GPS Punkte 3D", "GPS Punkte 2D"}));
}

TEST(ResultView, AMissingTableGivesAnEmptyGridAndABrokenOneAMessage) {
  ProjectDir dir;
  std::string error;
  ResultGrid grid;
  // Stale cells and ids are set first, to show that a read with no table file still empties the
  // grid.
  grid.cells = {{"stale"}};
  grid.ids = {1};
  // A missing table is not an error: the call succeeds, file_found is false and no rows are left,
  // but the grid still records which table the tab uses.
  EXPECT_TRUE(ReadResultGrid(dir.Path(), ResultTab::kDistances, ResultSubject::Point("7"), grid, error));
  EXPECT_FALSE(grid.file_found);
  EXPECT_EQ(grid.RowCount(), 0u);
  EXPECT_EQ(grid.table, tables::TableId::kDistances);

  // Text that is not a database, under the distances table's file name, must make the read fail
  // with a message and leave no rows.
  dir.Write("STRTABLE.DB", "not a database at all, not even close to one\n");
  grid.cells = {{"stale"}};
  EXPECT_FALSE(ReadResultGrid(dir.Path(), ResultTab::kDistances, ResultSubject::Point("7"), grid, error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(grid.RowCount(), 0u);
}

}  // namespace
}  // namespace lota::kpx
