// Plan reading, the point list and the geometry, checked against values computed by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "lotapost/lotapost.h"
#include "records/alk_names.h"
#include "records/coordinate_list.h"

namespace lota::lotapost {
namespace {

// Each line's selector is its first five characters read as a number and multiplied by 100. For
// example, "25,65 M 1 2" gives 25.65 × 100 = 2565 (a decimal comma counts as a point), and
// "9.00\t…" gives 900 (a tab inside the five characters is accepted). A heading, an empty line and
// ">" yield no selector, so such lines are skipped rather than read as statements.
TEST(PlanReading, SelectorIsTheFirstFiveCharactersTimesHundred) {
  const struct {
    const char* line;
    std::optional<int> selector;
  } cases[] = {
      {" 2.00 P1 P2 100.0", 200},   {"25,65 M 1 2", 2565},      {"23.01 PS P1 1 P2 2", 2301},
      {" 9.00  1 2 3 4 5", 900},    {"9.00\t1\t2\t3\t4\t5", 900}, {"22.00 PA 0 0", 2200},
      {"25.20 7 1 1 2", 2520},      {"Rechenplan Flur 3", std::nullopt},
      {"", std::nullopt},           {">", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseSelector(c.line), c.selector) << c.line;
}

// A number must use up its whole token. "1.5x" and "1,2,3" are refused rather than read as 1.5 or
// 1.2, and "nan" and "inf" are refused although a plain floating-point parse would accept them.
TEST(PlanReading, NumbersTakeACommaAndMustBeWhole) {
  EXPECT_EQ(ParseReal("100,25"), 100.25);
  EXPECT_EQ(ParseReal("-3.5"), -3.5);
  EXPECT_EQ(ParseReal("+2"), 2.0);
  for (const char* bad : {"", "1.5x", "abc", "1,2,3", "++1", "nan", "inf"})
    EXPECT_FALSE(ParseReal(bad)) << bad;
  EXPECT_EQ(ParseInteger("12"), 12);
  // ParseInteger refuses a fractional value instead of truncating it to 1.
  EXPECT_FALSE(ParseInteger("1.5"));
  // Runs of spaces and tabs count as one separator, and leading or trailing whitespace produces no
  // empty token.
  EXPECT_EQ(SplitTokens(" a\tb  c "), (std::vector<std::string>{"a", "b", "c"}));
}

// The admissible distance difference grows with the measured distance, e.g. 0.160 at 100 m and
// 0.330 at 400 m for class 2. Class 1 gets a third of class 2 at 100 m (0.0533 against 0.160). A
// zero or negative distance and the unknown class 3 all give 0.
TEST(AdmissibleDifferences, DistanceRuleByClass) {
  const struct {
    int lgs;
    double s, d;
  } cases[] = {{1, 100, 0.16 / 3}, {2, 100, 0.160},          {2, 400, 0.330},
               {2, 1000, 0.60298}, {2, 0, 0.0},              {2, -5, 0.0},
               {3, 100, 0.0}};
  for (const auto& c : cases)
    EXPECT_NEAR(AdmissibleDistanceDifference(c.lgs, c.s), c.d, 1e-5) << c.lgs << " " << c.s;
  // Each position limit is a constant per class; any class other than 1 or 2 gives 0.
  EXPECT_EQ(AdmissiblePositionDifference(1), 0.03);
  EXPECT_EQ(AdmissiblePositionDifference(2), 0.06);
  EXPECT_EQ(AdmissiblePositionDifference(4), 0.0);
}

// Xy is written as {y, x}, with y to the east and x to the north. Bearings run clockwise from
// north, so east is π/2 and west is 1.5π, never −π/2. A target at the start point gives 0.
TEST(Geometry, BearingsAreGeodetic) {
  const double pi = std::numbers::pi;
  const struct {
    Xy to;
    double t;
  } cases[] = {{{0, 10}, 0.0},      {{10, 0}, pi / 2}, {{0, -10}, pi},
               {{-10, 0}, 1.5 * pi}, {{10, 10}, pi / 4}, {{0, 0}, 0.0}};
  for (const auto& c : cases) EXPECT_NEAR(Bearing({0, 0}, c.to), c.t, 1e-15);
}

// The base runs north from x 2000 to x 2080 (length 80). With cos α = 0.8 the point lies 50·0.8 =
// 40 along the base and 50·0.6 = 30 to its right (east), which gives y 1030 and x 2040.
TEST(Geometry, ArcIntersectionLiesRightOfTheBaseLine) {
  // Law of cosines at P1: cos(alpha) = (80^2 + 50^2 - 50^2) / (2*80*50) = 0.8.
  PointResult r = ArcIntersection({1000, 2000}, 50, {1000, 2080}, 50);
  ASSERT_TRUE(r.ok());
  EXPECT_NEAR(r.point.y, 1030.0, 1e-9);
  EXPECT_NEAR(r.point.x, 2040.0, 1e-9);
  // 3-4-5 triangle, base toward east: the right side is south.
  r = ArcIntersection({0, 0}, 3, {5, 0}, 4);
  ASSERT_TRUE(r.ok());
  EXPECT_NEAR(r.point.y, 1.8, 1e-12);
  EXPECT_NEAR(r.point.x, -2.4, 1e-12);
}

// Every case must be refused with the same failure. Touching circles give cos α = (100 + 16 − 36)
// / (2·10·4) = 1 exactly, so a single tangent point also counts as no intersection.
TEST(Geometry, ArcIntersectionRefusesEveryDegenerateCase) {
  const struct {
    Xy p1;
    double s1;
    Xy p2;
    double s2;
    const char* what;
  } cases[] = {
      {{0, 0}, 100, {0, 10}, 50, "second circle inside the first (cos 3.8)"},
      {{0, 0}, 5, {0, 10}, 50, "first circle inside the second"},
      {{0, 0}, 10, {0, 0}, 10, "equal centres"},
      {{0, 0}, 0, {0, 10}, 10, "zero radius"},
      {{0, 0}, 10, {0, 10}, -1, "negative radius"},
      {{0, 0}, 4, {0, 10}, 5, "circles apart"},
      {{0, 0}, 4, {0, 10}, 6, "touching circles"},
  };
  for (const auto& c : cases) {
    const PointResult r = ArcIntersection(c.p1, c.s1, c.p2, c.s2);
    EXPECT_EQ(r.failure, Failure::kNoArcIntersection) << c.what;
  }
}

TEST(Geometry, LineIntersection) {
  PointResult r = LineIntersection({0, 0}, {100, 100}, {0, 100}, {100, 0});
  ASSERT_TRUE(r.ok());
  EXPECT_NEAR(r.point.y, 50.0, 1e-9);
  EXPECT_NEAR(r.point.x, 50.0, 1e-9);
  r = LineIntersection({1000, 2000}, {1100, 2000}, {1050, 1900}, {1050, 2100});
  ASSERT_TRUE(r.ok());
  EXPECT_NEAR(r.point.y, 1050.0, 1e-9);
  EXPECT_NEAR(r.point.x, 2000.0, 1e-9);
  // The intersection beyond both segments.
  r = LineIntersection({0, 0}, {1, 0}, {10, 5}, {10, 6});
  ASSERT_TRUE(r.ok());
  EXPECT_NEAR(r.point.y, 10.0, 1e-9);
  EXPECT_NEAR(r.point.x, 0.0, 1e-9);

  // Parallel, antiparallel and collinear lines and a zero-length line are all refused. Collinear
  // lines are not treated as having many intersections.
  const struct {
    Xy p1, p2, p3, p4;
    const char* what;
  } degenerate[] = {
      {{0, 0}, {100, 0}, {0, 10}, {100, 10}, "parallel"},
      {{0, 0}, {100, 0}, {100, 10}, {0, 10}, "antiparallel"},
      {{0, 0}, {100, 0}, {200, 0}, {300, 0}, "collinear"},
      {{5, 5}, {5, 5}, {0, 10}, {100, 10}, "P1 = P2"},
      {{0, 0}, {100, 0}, {7, 7}, {7, 7}, "P3 = P4"},
  };
  for (const auto& c : degenerate)
    EXPECT_EQ(LineIntersection(c.p1, c.p2, c.p3, c.p4).failure, Failure::kNoLineIntersection)
        << c.what;
}

// The arguments are the local ordinate, the local abscissa and the grid point, first for PA and
// then for PE. ToGrid(10, 50) goes 50 along the line and 10 to its right.
TEST(Geometry, MeasurementLineMapsLocalOntoGrid) {
  // Line toward north: positive ordinates lie to the right (east).
  LineTransform t = MeasurementLineTransform(0, 0, {1000, 2000}, 0, 100, {1000, 2100});
  ASSERT_TRUE(t.ok());
  Xy g = t.ToGrid(10, 50);
  EXPECT_NEAR(g.y, 1010.0, 1e-9);
  EXPECT_NEAR(g.x, 2050.0, 1e-9);
  // Line toward east: positive ordinates lie to the south.
  t = MeasurementLineTransform(0, 0, {1000, 2000}, 0, 100, {1100, 2000});
  ASSERT_TRUE(t.ok());
  g = t.ToGrid(10, 50);
  EXPECT_NEAR(g.y, 1050.0, 1e-9);
  EXPECT_NEAR(g.x, 1990.0, 1e-9);
  // PE falls exactly on its grid point, and a grid point maps back to its local values, also
  // on a line that does not start at local zero.
  t = MeasurementLineTransform(2, 5, {1000, 2000}, -3, 130.3, {1077, 2101});
  ASSERT_TRUE(t.ok());
  g = t.ToGrid(-3, 130.3);
  EXPECT_NEAR(g.y, 1077.0, 1e-9);
  EXPECT_NEAR(g.x, 2101.0, 1e-9);
  const Xy local = t.ToLocal(t.ToGrid(7.5, 42.0));
  EXPECT_NEAR(local.y, 7.5, 1e-9);
  EXPECT_NEAR(local.x, 42.0, 1e-9);
}

// A zero local length (both ends at abscissa 50) and a zero grid length (equal grid points) are
// both degenerate.
TEST(Geometry, MeasurementLineOfZeroLengthIsRefused) {
  EXPECT_EQ(MeasurementLineTransform(0, 50, {1000, 2000}, 0, 50, {1000, 2100}).failure,
            Failure::kMeasurementLineDegenerate);
  EXPECT_EQ(MeasurementLineTransform(0, 0, {1000, 2000}, 0, 100, {1000, 2000}).failure,
            Failure::kMeasurementLineDegenerate);
}

// A short name is completed from the coordinates, and a name already in full form comes back
// unchanged. If y or x is too small, or y is negative, the name is kept as given.
TEST(AlkNames, CompletedFromTheCoordinates) {
  const struct {
    const char* name;
    double y, x;
    const char* expected;
  } cases[] = {
      {"1200123", 3512345.1, 5612345.2, "35561212200123"},
      {"35561212200123", 3512345.1, 5612345.2, "35561212200123"},
      {"123", 3512345.1, 5612345.2, "35561212123"},
      {"1200123", 1010.0, 5612345.2, "1200123"},
      {"1200123", 3512345.1, 999.0, "1200123"},
      {"1200123", -3512345.1, 5612345.2, "1200123"},
  };
  for (const auto& c : cases) EXPECT_EQ(AlkPointName(c.name, c.y, c.x), c.expected) << c.name;
}

// Names match exactly, so "0100" and "100" are two points. FindOrAdd returns the existing point
// instead of adding a duplicate. A point without coordinates exists in the list (size 4) but is
// not found by FindWithCoordinates and is reported by NotComputed. NewPoints returns only
// non-control points that have coordinates, sorted by name, so "A" comes before "B" although it
// was added later.
TEST(PointList, NamesAreExactAndPlaceholdersAreNotPoints) {
  PointList list;
  list.AddControl({"100", 1, 10.0, 20.0, 2, 1, true});
  list.FindOrAdd("0100");
  list.FindOrAdd("B").has_coordinates = true;
  list.FindOrAdd("A").has_coordinates = true;
  EXPECT_EQ(list.Find("100")->y, 10.0);
  EXPECT_NE(list.Find("0100"), list.Find("100"));
  EXPECT_EQ(list.FindWithCoordinates("0100"), nullptr);
  EXPECT_EQ(&list.FindOrAdd("100"), list.Find("100"));
  EXPECT_EQ(list.size(), 4u);
  EXPECT_EQ(list.control_count(), 1u);
  const std::vector<Point> fresh = list.NewPoints();
  ASSERT_EQ(fresh.size(), 2u);
  EXPECT_EQ(fresh[0].name, "A");
  EXPECT_EQ(fresh[1].name, "B");
  EXPECT_EQ(list.NotComputed(), std::vector<std::string>{"0100"});
}

TEST(ControlPoints, ListCoordinatesAsTheyStandWithTheirClass) {
  CoordinateList list;
  std::string error;
  ASSERT_EQ(ReadCoordinateList(LOTA_LISTS_DIR "/LOTA.KL", list, error), CoordinateListRead::kRead)
      << error;
  // A non-zero offset is required here; otherwise the check that the offset is not added twice
  // would prove nothing.
  ASSERT_NE(list.header.y_offset, 0.0);
  const auto points = ControlPointsFromList(list);
  ASSERT_TRUE(points);
  ASSERT_GE(points->size(), 3u);
  EXPECT_EQ((*points)[1].name, "1200123");
  EXPECT_DOUBLE_EQ((*points)[1].y, 3512345.100);  // the header's offset is not added again
  EXPECT_DOUBLE_EQ((*points)[1].x, 5612345.200);
  EXPECT_EQ((*points)[1].lgs, 2);                 // mP 0.015
  EXPECT_EQ((*points)[2].lgs, 3);                 // mP 0.035
  EXPECT_EQ((*points)[0].code, 1234);

  CoordinateList heights;
  ASSERT_EQ(ReadCoordinateList(LOTA_LISTS_DIR "/LOTA.H", heights, error),
            CoordinateListRead::kRead);
  // A list holding only heights has no usable positions, so the result is empty rather than a list
  // of points.
  EXPECT_FALSE(ControlPointsFromList(heights));  // heights only: not usable
}

}  // namespace
}  // namespace lota::lotapost
