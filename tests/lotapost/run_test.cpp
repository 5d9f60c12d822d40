// Whole runs of small plans: the protocol lines with their colour, the table rows, the new points
// and the failures that must neither stop the plan nor leave a point at 0/0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "lotapost/lotapost.h"

namespace lota::lotapost {
namespace {

// Six control points. A–B and A–C are both 100 apart and A–D is 80. E and F share Y 1050, so E–F
// crosses A–C (X 2000) at 1050/2000 and runs parallel to A–B (Y 1000). The worked numbers in the
// tests below follow from these coordinates.
std::vector<Point> ControlPoints() {
  auto p = [](const char* name, double y, double x) {
    // Each point takes Y before X, the order the plan and the protocol columns use, plus class 2
    // and the control status.
    return Point{name, 1, y, x, 2, kStatusControl, true};
  };
  return {p("A", 1000, 2000), p("B", 1000, 2100), p("C", 1100, 2000),
          p("D", 1000, 2080), p("E", 1050, 1900), p("F", 1050, 2100)};
}

// The first value is the run's class, which picks the limits seen below: 0.160 for class 2 and
// 0.053 for class 1. The version and the timestamp reappear verbatim in the protocol's header
// line.
RunSettings Settings(int lgs) { return {lgs, "1.0.0.0", "13.12.2026 10:00", "Flur 3"}; }

// Linear search by exact name. The pointer points into r.new_points and stays valid only while r
// lives; it is nullptr when the run produced no such point.
const Point* NewPoint(const RunResult& r, const std::string& name) {
  for (const Point& p : r.new_points)
    if (p.name == name) return &p;
  return nullptr;
}

// Every expected line must be in the protocol with the expected colour.
void ExpectLines(const RunResult& r, const std::vector<ProtocolLine>& expected) {
  // Lines are matched by exact text and only the first match is checked. Order is therefore not
  // tested and extra protocol lines are allowed. A missing line ends this helper through ASSERT,
  // while the calling test continues.
  for (const ProtocolLine& e : expected) {
    const auto it = std::find_if(r.protocol.begin(), r.protocol.end(),
                                 [&](const ProtocolLine& l) { return l.text == e.text; });
    ASSERT_NE(it, r.protocol.end()) << "missing: '" << e.text << "'";
    EXPECT_EQ(it->red, e.red) << e.text;
  }
}

// One plan with every computation kind and deliberate failures. It has a comma decimal (100,50)
// and a missing point X1. It has a measurement line measured as 100.30 against a grid length of
// 100. It has an arc whose radii 100 and 10 cannot meet across the 80 between A and D, and the
// parallel lines A–B and E–F. It ends with a mean over a failed point and a line whose ends both
// lack coordinates.
const std::vector<std::string> kPlan = {
    "Rechenplan Flur 3",
    " 2.00 A B 100.02",
    " 2.00 A B 100,50",
    " 2.00 A X1 10",
    "22.00 A 0 0",
    "22.00 N1 10 50",
    "22.00 B 0 100.30 >",
    "23.01 S1 A 50 D 50",
    " 9.00 A C E F S2",
    "23.01 S3 A 100 D 10",
    " 9.00 A B E F S4",
    " 2.00 A S3 10",
    "25.65 M S3 S1",
    "22.00 Q1 0 0",
    "22.00 Q2 0 10",
    ">",
};

TEST(Run, ProtocolLinesOfEveryComputation) {
  const RunResult r = RunPlan(ControlPoints(), kPlan, Settings(2));
  ASSERT_FALSE(r.aborted);
  // In a distance check, fS is the second distance minus the first: 100 − 100.50 = −0.500 is
  // beyond the class-2 value 0.160, so that line is red. On the measurement line every local value
  // is scaled by 100/100.30, so N1's 50 and 10 become 49.850 and 9.970 from A. S1 lies 40 along
  // A–D and 30 = √(50²−40²) across, at 1030/2040.
  ExpectLines(r, {
      {"LOTAPost Ver. 1.0.0.0  Berechnet am 13.12.2026 10:00", false},
      {"2.00 1 A                B                gem.  100.020 ger.  100.000 fS   -0.020 "
       "D(LGS 2)    0.160", false},
      {"2.00 2 A                B                gem.  100.500 ger.  100.000 fS   -0.500 "
       "D(LGS 2)    0.160 **Fehler", true},
      {"2.00 A                X1                 10.000 **Fehler P2 fehlt", false},
      {"      Messlinie 1", false},
      {"22.00 PA                 xA         yA          YA           XA  LGS", false},
      {"      A                 0.000     0.000     1000.000     2000.000 2 ", false},
      {"      B               100.300     0.000     1000.000     2100.000 2", false},
      {"      S-gem.     S-ger.       fS     D(LGS 2)", false},
      {"         100.300  100.000   -0.300    0.160 **Berechnung trotz Fehler", true},
      {"      N1               50.000    10.000     1009.970     2049.850 3 ", false},
      {"      Bogenschnitt 1", false},
      {"23.01 S1                              A   50.000                D   50.000", false},
      {"23.01 S1                   1030.000     2040.000 2", false},
      {"      Geradenschnitt 1", false},
      {" 9.00 P1               P2               P3               P4               PS"
       "              ", false},
      {"      S2                 1050.000     2000.000 2 ", false},
      {"23.01 S3 A 100 D 10 Fehler** Kein Bogenschnitt möglich", true},
      {" 9.00 A B E F S4 Fehler** Schnittpunkt nicht berechenbar", true},
      {"2.00 A                S3                 10.000 **Fehler P2 fehlt", false},
      {"22.00 PA               Q1 PE               Q2 **Fehler: Linie nicht berechenbar", true},
      {"      S3             nicht berechnet", false},
      {"      S4             nicht berechnet", false},
      {"    6 Anschlusspunkte gelesen", false},
      {"    4 Punkte berechnet", false},
      {"    2 Streckenkontrollen", false},
      {"    1 Geradenschnitte", false},
      {"    1 Messlinien", false},
      {"    1 Bogenschnitte", false},
      {"    0 Punkteingaben", false},
      {"    1 Punktmittel", false},
  });
  // Failed lines are recorded while the rest of the plan still runs to the end.
  EXPECT_TRUE(r.any_line_failed);
}

TEST(Run, TableRowsAndNewPoints) {
  const RunResult r = RunPlan(ControlPoints(), kPlan, Settings(2));
  ASSERT_EQ(r.distance_checks.size(), 2u);  // no row for a missing point or a placeholder
  EXPECT_EQ(r.distance_checks[0].lg, 2);
  EXPECT_FALSE(r.distance_checks[0].exceeded);
  // The exceeded row carries class 3, while the passing row keeps the run's class 2.
  EXPECT_EQ(r.distance_checks[1].lg, 3);
  EXPECT_TRUE(r.distance_checks[1].exceeded);
  // Signed as grid minus measured: 100 − 100.50.
  EXPECT_NEAR(r.distance_checks[1].difference, -0.5, 1e-9);

  ASSERT_EQ(r.measurement_lines.size(), 1u);
  const CheckRow& ml = r.measurement_lines[0];
  EXPECT_EQ(ml.p1, "A");
  EXPECT_EQ(ml.p2, "B");
  EXPECT_NEAR(ml.measured, 100.3, 1e-9);
  EXPECT_NEAR(ml.grid, 100.0, 1e-9);
  EXPECT_EQ(ml.lg, 3);  // the class after raising it
  EXPECT_TRUE(ml.exceeded);

  // Sorted by name; the failed S3 and S4 are not among them; the mean used S1 only.
  std::vector<std::string> names;
  for (const Point& p : r.new_points) names.push_back(p.name);
  EXPECT_EQ(names, (std::vector<std::string>{"M", "N1", "S1", "S2"}));
  const struct {
    const char* name;
    double y, x;
    int lgs, status;
  } expected[] = {{"N1", 1009.970, 2049.850, 3, kStatusMeasurementLine},
                  {"S1", 1030.0, 2040.0, 2, kStatusArcIntersection},
                  {"S2", 1050.0, 2000.0, 2, kStatusLineIntersection},
                  {"M", 1030.0, 2040.0, 2, kStatusMean}};
  for (const auto& e : expected) {
    const Point* p = NewPoint(r, e.name);
    ASSERT_NE(p, nullptr) << e.name;
    // N1's exact values, 1009.97009 and 2049.85045, differ from the printed three decimals by less
    // than this 5e-4 tolerance.
    EXPECT_NEAR(p->y, e.y, 5e-4) << e.name;
    EXPECT_NEAR(p->x, e.x, 5e-4) << e.name;
    EXPECT_EQ(p->lgs, e.lgs) << e.name;
    EXPECT_EQ(p->status, e.status) << e.name;
  }
  // Every stored point, control and new alike, must have finite coordinates, so no failed
  // computation leaves NaN or infinity behind.
  for (const Point& p : r.points.points()) {
    EXPECT_TRUE(std::isfinite(p.y) && std::isfinite(p.x)) << p.name;
  }
}

TEST(Run, PointMeanWithClassOne) {
  // P7 and P8 are entered points with comma or point decimals and a trailing 1 on P7. The mean M
  // of P7 and P8 is (1000.00 + 1000.08) / 2 = 1000.040, and each member lies 0.040 from it, beyond
  // the class-1 limit, so both member lines are red. The second mean targets A, which already
  // exists as a control point.
  const std::vector<std::string> plan = {
      "25.20 P7 12 1000,00 2000,00 1", "25.20 P8 13 1000.08 2000.00",
      "25.65 M P7 P8 ZZ",              "25.65 A P7 P8",
      " 2.00 A B 100",
  };
  const RunResult r = RunPlan(ControlPoints(), plan, Settings(1));
  // Both mean lines are counted, although the one for A stored nothing.
  ExpectLines(r, {
      {"      Punktmittel 1", false},
      {"25.65 M                    1000.040     2000.000 1", false},
      {"25.65 P7                   1000.000     2000.000 dY     0.040 dX     0.000 dS     0.040"
       " ** Fehler", true},
      {"25.65 P8                   1000.080     2000.000 dY    -0.040 dX     0.000 dS     0.040"
       " ** Fehler", true},
      // The mean point exists: its stored values are listed and kept.
      {"25.65 Doppelt              1000.000     2000.000 2", false},
      {"2.00 1 A                B                gem.  100.000 ger.  100.000 fS    0.000 "
       "D(LGS 1)    0.053", false},
      {"    2 Punkteingaben", false},
      {"    2 Punktmittel", false},
  });
  const Point* m = NewPoint(r, "M");
  ASSERT_NE(m, nullptr);
  // M takes P7's code 12 and the class 1, while A keeps its control values and status.
  EXPECT_EQ(m->code, 12);
  EXPECT_EQ(m->lgs, 1);
  EXPECT_EQ(r.points.Find("A")->y, 1000.0);
  EXPECT_EQ(r.points.Find("A")->status, kStatusControl);
}

// The first computation of a name wins. Each later one is compared with the stored point, and its
// distance fS is printed, in red when it is over the run's class limit.
TEST(Run, DuplicatesAreComparedWithTheRunsClass) {
  // N1 is computed by the arc first, then listed again on the measurement line.
  const std::vector<std::string> plan = {
      "23.01 N1 A 50 D 50",
      "22.00 A 0 0",
      "22.00 N1 30 40",
      "22.00 B 0 100",
      ">",
      " 9.00 A C E F N1",
      "23.01 N1 A 50 D 50",
  };
  const RunResult r = RunPlan(ControlPoints(), plan, Settings(2));
  // The measurement line's 30 across and 40 along, at scale 100/100, land exactly on the arc's
  // 1030/2040, giving fS 0. The intersection of A–C and E–F gives 1050/2000, which lies √(20²+40²)
  // = 44.721 from 1030/2040, so that line is red.
  ExpectLines(r, {
      {"      N1               40.000    30.000     1030.000     2040.000", false},
      {"      Doppelt          40.000    30.000     1030.000     2040.000 2 fS    0.000", false},
      {"      N1                 1030.000     2040.000 2", false},
      {"      Doppelt            1050.000     2000.000 fS   44.721", true},
      {"23.01 N1               A                  50.000 D                  50.000", false},
      {"23.01 Doppelt              1030.000     2040.000 fS    0.000", false},
  });
  const Point* n1 = NewPoint(r, "N1");
  ASSERT_NE(n1, nullptr);
  // The arc result stays, so the status and Y come from the first computation.
  EXPECT_EQ(n1->status, kStatusArcIntersection);
  EXPECT_NEAR(n1->y, 1030.0, 1e-9);
}

TEST(Run, MeasurementLineBlocks) {
  // ">" on the PE line closes the block; without any ">" the block runs to the end of the plan
  // and takes the last element as PE.
  const struct {
    std::vector<std::string> plan;
    int lines;
    double n1_y, n1_x;
  } cases[] = {
      {{"22.00 A 0 0", "22.00 N1 10 50", "22.00 C 0 100>", "22.00 N2 0 0"}, 1, 1050, 1990},
      {{"22.00 A 0 0", "22.00 N1 10 50", "22.00 N2 20 60", "22.00 B 0 100"}, 1, 1010, 2050},
      {{"22.00 A 0 0", "22.00 B 0 100", ">", "22.00 A 0 0", "22.00 N1 10 50", "22.00 C 0 100",
        ">"}, 2, 1050, 1990},
  };
  // Case 1: A–C runs along Y, so N1's 50 along and 10 across give 1050 and 2000 − 10 = 1990; N2,
  // after the closing '>', forms a block of one. Case 2: B is PE and N2 is an inner point. Case 3:
  // the two-point block A–B counts as a line too, so the count is 2.
  for (const auto& c : cases) {
    const RunResult r = RunPlan(ControlPoints(), c.plan, Settings(2));
    EXPECT_EQ(r.counters.measurement_lines, c.lines) << c.plan.size();
    const Point* n1 = NewPoint(r, "N1");
    ASSERT_NE(n1, nullptr);
    EXPECT_NEAR(n1->y, c.n1_y, 1e-9);
    EXPECT_NEAR(n1->x, c.n1_x, 1e-9);
  }
  // A one-element block and a line whose ends lie on one grid point compute nothing.
  for (const std::vector<std::string>& plan :
       {std::vector<std::string>{"22.00 A 0 0 >"},
        std::vector<std::string>{"22.00 A 0 0", "22.00 N1 1 1", "22.00 A 0 100 >"}}) {
    // A lone A has no PE, and A to A has zero grid length, so no scale exists. Both cases are
    // failed lines with no row and no point.
    const RunResult r = RunPlan(ControlPoints(), plan, Settings(2));
    EXPECT_EQ(r.counters.measurement_lines, 0);
    EXPECT_TRUE(r.measurement_lines.empty());
    EXPECT_TRUE(r.new_points.empty());
    EXPECT_TRUE(r.any_line_failed);
  }
}

TEST(Run, BadNumbersStopTheRunBeforeAnythingIsComputed) {
  const struct {
    const char* line;
    const char* message;
  } cases[] = {
      {" 2.00 A B 10x", "Fehler: 10x ist kein gültiger Double Wert."},
      {"25.20 P 1,5 1 2", "Fehler: 1,5 ist kein gültiger Integer Wert."},
      {"23.01 S A 50 D 50 abc", "Fehler: abc ist kein gültiger Double Wert."},
  };
  // Numbers are checked over the whole plan before anything is computed. The valid distance check
  // on the first line therefore yields no row, and the protocol holds only the red message.
  // Doubles accept a comma but integers do not, and surplus text on an arc line is read as a
  // number.
  for (const auto& c : cases) {
    const RunResult r = RunPlan(ControlPoints(), {" 2.00 A B 100", c.line}, Settings(2));
    EXPECT_TRUE(r.aborted) << c.line;
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(r.protocol, (std::vector<ProtocolLine>{{c.message, true}}));
    EXPECT_TRUE(r.distance_checks.empty());
  }
  // Text that is not a computation line is skipped, whatever it holds.
  const RunResult ok = RunPlan(ControlPoints(), {"Rechenplan 1,x", "Bemerkung: A B 10x"}, Settings(2));
  // Lines that are not computation lines neither abort the run nor count as failed.
  EXPECT_FALSE(ok.aborted);
  EXPECT_FALSE(ok.any_line_failed);
}

TEST(Run, NamesLongerThanTheTablesHoldAreRefused) {
  const RunResult r =
      RunPlan(ControlPoints(), {" 2.00 A 123456789012345 10", "25.20 123456789012345 1 5 5"},
          Settings(2));
  // Fifteen characters exceed 14, both for an existing name in a check and for a new name in an
  // input, and neither line is computed.
  ExpectLines(r, {{"Fehler: Punktnummer 123456789012345 ist länger als 14 Zeichen.", true}});
  EXPECT_TRUE(r.new_points.empty());
  EXPECT_EQ(r.counters.point_inputs, 0);
}

TEST(Run, MissingPointsAreReportedAndThePlanGoesOn) {
  const RunResult r = RunPlan(ControlPoints(),
                          {"23.01 S X 50 D 50", "23.01 S A 50 Y 50", " 9.00 A X C Y S",
                           "22.00 X 0 0", "22.00 B 0 100 >", "25.65 M X Y", " 2.00 X Y 1",
                           "25.20 0100 1 5 5"},
                          Settings(2));
  // Every missing name is reported without stopping the plan. The arc, intersection and mean
  // failures are red. The missing-point notes for the intersection, the measurement line start and
  // the distance check are not red.
  ExpectLines(r, {
      {"23.01 S X 50 D 50 Fehler** PA Bogenschnitt nicht berechenbar", true},
      {"23.01 S A 50 Y 50 Fehler** PB Bogenschnitt nicht berechenbar", true},
      {" 9.00 A X C Y S Fehler** Schnittpunkt nicht berechenbar", true},
      {" 9.00 X fehlt Y fehlt", false},
      {"22.00 PA                X PE                B **Fehler: PA fehlt", false},
      {"25.65 M X Y Fehler** Punktmittel nicht berechenbar", true},
      {"2.00 X                Y                   1.000 **Fehler P1 und P2 fehlen", false},
  });
  // Only the entered point is new; the names that never got coordinates are not written.
  ASSERT_EQ(r.new_points.size(), 1u);
  // The name keeps its leading zero, so names are compared as text.
  EXPECT_EQ(r.new_points[0].name, "0100");
  EXPECT_EQ(r.new_points[0].status, kStatusInput);
}

}  // namespace
}  // namespace lota::lotapost
