// Point records through the reader: kinds, standard deviations, duplicates, the point listing,
// the minimum distance check, height levels and the exchange files between passes.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "text/number_format.h"
#include "records/point_table.h"
#include "lotaein/record_readers.h"
#include "test_project.h"

namespace lota::ein {
namespace {

using testing::ReadControl;
using testing::TestProject;

// Looks a point up by its number. A missing number fails the test through EXPECT_GE, and the index
// then falls back to 0, so the caller still gets an entry and the test goes on with its other
// checks.
const PunktTyp& Point(const RunContext& ctx, const std::string& number) {
  const long i = ctx.points.Find(number);
  EXPECT_GE(i, 0) << number;
  return ctx.points[static_cast<std::size_t>(i < 0 ? 0 : i)];
}

TEST(PointRecords, KindsAndStandardDeviations) {
  TestProject project;
  // Unlike the free-network test below, the second $NT field is 0 here. The last record repeats
  // number 1 with other coordinates to exercise duplicates.
  const auto r = ReadControl(project, {
      "$NT 2 0 0 1 1 0",
      "$MA 0.001 0.001 0.002",
      "$MN 10 10 20",
      "$P0 2.0",
      "$FP 1              0 1000 2000 100 0 0.0 0 0 0",
      "$FL 2              0 1000 2000 100 0 0.0 0 0 0",
      "$FH 3              0 1000 2000 100 0 0.0 0.5 0 0",
      "$NP 4              0 1000 2000 100 0 0.0 0 0 0.1",
      "$FP 1              0 9999 9999 100 0 0.0 0 0 0",
  });
  const RunContext& ctx = *r.ctx;
  // Worked from the records above, with $P0 2.0 as the factor. Point 1 has no sigmas of its own,
  // so it takes the $MA presets (0.001, 0.001, 0.002) times 2. Point 2 takes $MA for position and
  // $MN for height (20 × 2 = 40). Point 3 keeps its given 0.5 for my (× 2 = 1.0), takes $MN for mx
  // (10 × 2 = 20) and $MA for height. New point 4 takes $MN for position (10 × 2) and its given
  // 0.1 for height (× 2 = 0.2).
  const struct {
    const char* number;
    double my, mx, mz;
    FestPunktTyp kind;
  } expected[] = {
      {"1", 0.002, 0.002, 0.004, F_P},
      {"2", 0.002, 0.002, 40.0, F_L},
      {"3", 1.0, 20.0, 0.004, F_H},  // a given sigma is kept, then multiplied by PM0
      {"4", 20.0, 20.0, 0.2, N_P},
  };
  for (const auto& e : expected) {
    const PunktTyp& p = Point(ctx, e.number);
    EXPECT_DOUBLE_EQ(p.my, e.my) << e.number;
    EXPECT_DOUBLE_EQ(p.mX, e.mx) << e.number;
    EXPECT_DOUBLE_EQ(p.mZ, e.mz) << e.number;
    EXPECT_EQ(p.FestpunktArt, e.kind) << e.number;
    // Festpunkt must be set for all three fixed kinds and clear only for N_P.
    EXPECT_EQ(p.Festpunkt, e.kind != N_P) << e.number;
  }
  // The repeated "$FP 1" adds no entry: four points remain, three of them fixed.
  EXPECT_EQ(ctx.points.Size(), 4u);
  EXPECT_EQ(ctx.points.fixed_count, 3);
  EXPECT_EQ(ctx.points.new_count, 1);
  EXPECT_DOUBLE_EQ(Point(ctx, "1").Y, 1000.0);  // the first definition stays
  // The duplicate is reported as the last listing line, yet ctx.error stays false, so a repeated
  // number does not fail the run.
  EXPECT_EQ(r.listing.back(), "1 mehrfach vorhanden!");
  EXPECT_FALSE(ctx.error);
}

TEST(PointRecords, FreeNetworkMakesEveryPointNew) {
  TestProject project;
  // With the second $NT field set to 1, fixed point 1 becomes a new point. Its given 0.001 sigmas
  // are dropped and the $MN presets come through as 10 for position and 20 for height.
  const auto r = ReadControl(project, {
      "$NT 2 1 0 1 1 0",
      "$MN 10 10 20",
      "$FP 1              0 1000 2000 100 0 0.0 0.001 0.001 0.001",
  });
  const PunktTyp& p = Point(*r.ctx, "1");
  EXPECT_FALSE(p.Festpunkt);
  EXPECT_EQ(p.FestpunktArt, N_P);
  EXPECT_DOUBLE_EQ(p.my, 10.0);
  EXPECT_DOUBLE_EQ(p.mZ, 20.0);
  EXPECT_EQ(r.ctx->points.new_count, 1);
}

TEST(PointRecords, CoordinateOrderAndUnreadableFields) {
  TestProject project;
  // $PF 1 makes the reader take X before Y. Each of the three later records has one unreadable
  // part: a non-number coordinate, a point number too long to read, and missing value fields.
  const auto r = ReadControl(project, {
      "$NT 2 0 0 1 1 0",
      "$PF 1",
      "$NP 5              0 5000 3000 10 0 0 0.1 0.2 0.3",
      "$NP 6              0 5000 x 10 0 0 0 0 0",
      "$NP 123456789012345 0 1 2 3 0 0 0 0 0",
      "$NP 7              0 5000 3000",
  });
  const PunktTyp& p = Point(*r.ctx, "5");
  EXPECT_DOUBLE_EQ(p.X, 5000.0);
  EXPECT_DOUBLE_EQ(p.Y, 3000.0);
  // The sigmas follow the same swapped order: the first given value, 0.1, goes to mX and the
  // second, 0.2, to my.
  EXPECT_DOUBLE_EQ(p.mX, 0.1);
  EXPECT_DOUBLE_EQ(p.my, 0.2);
  EXPECT_TRUE(r.ctx->error);
  const std::vector<std::string> expected = {
      "FEHLER:Kann Punktwerte nich lesen bei 6",
      "FEHLER:Kann Punktnummer nicht lesen bei 123456789012345",
      "FEHLER:Kann Punktwerte nich lesen bei 7",
  };
  // Each bad record yields exactly one line naming its point, in input order. The comparison
  // starts at the fourth listing line.
  EXPECT_EQ(std::vector<std::string>(r.listing.begin() + 3, r.listing.end()), expected);
  EXPECT_FALSE(r.ctx->stop);  // reading goes on with the next record
}

TEST(PointListing, SheetLayoutHeadingsAndEveryFifthLine) {
  TestProject project;
  // $RD 1 60 gives the one-column margin seen as the leading space of every expected line. $AU and
  // $LS fill the heading lines below.
  std::vector<std::string> control = {"$RD 1 60", "$AU T", "$NT 2 0 0 1 1 0", "$LS 100 200"};
  for (int i = 1; i <= 6; ++i) {
    // Numbers 11 to 16 are padded to the 15-column number field, with y from 1001 to 1006 and the
    // same x and height for all. None has sigmas and there is no $MN record, so each lists 30.000.
    control.push_back("$NP " + std::to_string(i + 10) + std::string(12, ' ') + " 0 " + std::to_string(1000 + i) +
                      " 2000.5 12.25 0 0 0 0 0");
  }
  control.push_back("$FP 1              3 1000 2000 100 0 0.0 0.001 0.002 0.003");
  control.push_back("$ST 1              11             1.0 1 DI");  // finishes the point table
  const auto r = ReadControl(project, control);
  // The sheet starts at the form-feed line; whatever the reader wrote before it is dropped.
  const auto sheet = std::find(r.listing.begin(), r.listing.end(), " \f");
  std::vector<std::string> listing(sheet, r.listing.end());
  listing.resize(std::min<std::size_t>(listing.size(), 23));  // the distance section follows
  // A blank line follows every fifth point. New points are listed before connection points, each
  // group under its own heading, with one running number across both groups.
  const std::vector<std::string> expected = {
      " \f",
      " LOTAWIN Ver. " + r.ctx->version,
      " NETZAUSGLEICHUNG: T",
      " ",
      " Berechnet: 12.12.2026 -  21.58 Uhr.",
      " ",
      " Abriss vor der Ausgleichung",
      " ",
      " Lagestatus   100 Höhenstatus   200   Seite   1",
      " ",
      "  Nr. PUNKTNUMMER      NIV        y            x       Höhe        my      mx      mH",
      "                                 (m)          (m)       (m)        (m)     (m)     (m)",
      " " + std::string(100, '='),
      " NEUPUNKTE",
      "    1 11                  0    1001.000    2000.500    12.250  30.000  30.000  30.000",
      "    2 12                  0    1002.000    2000.500    12.250  30.000  30.000  30.000",
      "    3 13                  0    1003.000    2000.500    12.250  30.000  30.000  30.000",
      "    4 14                  0    1004.000    2000.500    12.250  30.000  30.000  30.000",
      "    5 15                  0    1005.000    2000.500    12.250  30.000  30.000  30.000",
      " ",
      "    6 16                  0    1006.000    2000.500    12.250  30.000  30.000  30.000",
      " ANSCHLUSSPUNKTE",
      "    7 1                   3    1000.000    2000.000   100.000   0.001   0.002   0.003",
  };
  EXPECT_EQ(listing, expected);
}

TEST(PointListing, MinimumDistanceWarningsWithoutMarginInTableOrder) {
  TestProject project;
  // The last $GW value, 0.5, is the minimum distance. C, A and B lie 0.2 apart along y, D is 4000
  // m away, and $RD gives a 3-column margin.
  const auto r = ReadControl(project, {
      "$RD 3 60",
      "$NT 2 0 0 1 1 0",
      "$GW 0.05 0.003 0.01 0.1 0.03 0.05 10 80 0.1 3 0.5",
      "$NP C              0 1000.4 2000 0 0 0 0 0 0",
      "$NP A              0 1000.0 2000 0 0 0 0 0 0",
      "$NP B              0 1000.2 2000 0 0 0 0 0 0",
      "$NP D              0 5000.0 2000 0 0 0 0 0 0",
      "$ST A              B              1.0 1 DI",
  });
  std::vector<std::string> warnings;
  for (const auto& l : r.listing) {
    // rfind from position 0 can only match at the start, so this is a starts-with test; it also
    // shows that the warnings carry no margin.
    if (l.rfind("Warnung: Distanz", 0) == 0) warnings.push_back(l);
  }
  // Pairs come in sorted-table order A, B, C, not input order C, A, B: A–B 0.2, A–C 0.4, B–C 0.2.
  // D is in no pair.
  const std::vector<std::string> expected = {
      "Warnung: Distanz A              - B              =    0.200 m",
      "Warnung: Distanz A              - C              =    0.400 m",
      "Warnung: Distanz B              - C              =    0.200 m",
  };
  EXPECT_EQ(warnings, expected);
}

// Once the points are listed the table is sorted and counted; a point record met later (in an
// observation include file or after the first observation) is reported with its file and left
// out, and reading goes on.
TEST(PointListing, PointRecordsAfterTheListingAreRefused) {
  TestProject project;
  // The include file starts with an observation, so its two point records arrive after the listing
  // and name MESS.RF.
  project.WriteLines("MESS.RF", {
      "$ST 1              11             100.0 1 DI",
      "$NP 12             0 1000 2100 0 0 0 0 0 0",
      "$FP 2              0 1100 2000 0 0 0 0 0 0",
      "$ST 11             1              100.0 1 DI",
  });
  // Point 13 comes after the include returns, so its message names the main file LOTA.srt.
  const auto r = ReadControl(project, {
      "$NT 2 0 0 1 1 0",
      "$GW 0.05 0.003 0.01 0.1 0.03 0.05 10 80 0.1 3 0.5",
      "$FP 1              0 1000 2000 0 0 0 0 0 0",
      "$NP 11             0 1000 2100.2 0 0 0 0 0 0",
      "$RF MESS.RF",
      "$NP 13             0 1000 2300 0 0 0 0 0 0",
      "$ST 1              11             100.0 1 DI",
      "$$$",
  });
  const RunContext& ctx = *r.ctx;
  ASSERT_EQ(ctx.points.Size(), 2u);
  EXPECT_EQ(ctx.points[0].P, "11");  // sorted: the new point before the connection point
  EXPECT_EQ(ctx.points[1].P, "1");
  EXPECT_EQ(ctx.points.new_count, 1);
  EXPECT_EQ(ctx.points.fixed_count, 1);
  EXPECT_EQ(ctx.obs.distances, 3);  // reading went on after each refused record
  // Refused records set error but not stop: the run fails, yet the whole input is still read.
  EXPECT_TRUE(ctx.error);
  EXPECT_FALSE(ctx.stop);
  std::vector<std::string> refused;
  for (const auto& l : r.listing) {
    if (l.rfind("FEHLER: Punkt ", 0) == 0) refused.push_back(l);
  }
  const std::vector<std::string> expected = {
      "FEHLER: Punkt 12 in MESS.RF nach der Punktliste, Punkt wurde überlesen!",
      "FEHLER: Punkt 2 in MESS.RF nach der Punktliste, Punkt wurde überlesen!",
      "FEHLER: Punkt 13 in LOTA.srt nach der Punktliste, Punkt wurde überlesen!",
  };
  EXPECT_EQ(refused, expected);
}

TEST(PointListing, GridCheckAgreesWithThePairwiseRule) {
  // Points on a jittered lattice, some pairs closer than the limit: the warnings must be the
  // pairs (i, j), i < j, of the sorted table, in that order.
  TestProject project;
  // The limit, 0.7, comes from the last $GW value; the 300 points lie in rows of 20.
  std::vector<std::string> control = {"$NT 2 0 0 1 1 0", "$GW 0.05 0.003 0.01 0.1 0.03 0.05 10 80 0.1 3 0.7"};
  std::vector<std::pair<double, double>> xy;
  for (int i = 0; i < 300; ++i) {
    // The lattice spacing is 0.9, plus a jitter of 0 to 0.5 in y and 0 to 0.6 in x, so neighbours
    // can fall under 0.7. For example, point 1 sits at y = 0.9 + 4 × 0.05 = 1.1 and x = 1 × 0.05 =
    // 0.05.
    const double y = (i % 20) * 0.9 + ((i * 37) % 11) * 0.05;
    const double x = (i / 20) * 0.9 + ((i * 53) % 13) * 0.05;
    // Names P0 to P299 are padded to 14 characters, then a space, filling the 15-column number
    // field.
    control.push_back("$NP P" + std::to_string(i) + std::string(13 - std::to_string(i).size(), ' ') + " 0 " +
                      PasStr(y, 0, 3) + " " + PasStr(x, 0, 3) + " 0 0 0 0 0 0");
  }
  // An observation ends the point table, which brings on the listing and the distance check.
  control.push_back("$ST P1             P2             1.0 1 DI");
  const auto r = ReadControl(project, control);
  std::vector<std::string> got;
  for (const auto& l : r.listing) {
    if (l.rfind("Warnung: Distanz", 0) == 0) got.push_back(l);
  }
  std::vector<std::string> want;
  // The expected warnings come from a brute-force pass over the sorted table, with the same
  // 14-character names and an 8-wide, 3-decimal distance. Whatever method the reader uses must
  // give the same pairs in the same order.
  const auto& pts = r.ctx->points.Points();
  for (std::size_t i = 0; i < pts.size(); ++i) {
    for (std::size_t j = i + 1; j < pts.size(); ++j) {
      const double d = std::hypot(pts[j].Y - pts[i].Y, pts[j].X - pts[i].X);
      if (d < 0.7) {
        std::string a = pts[i].P, b = pts[j].P;
        a.resize(14, ' ');
        b.resize(14, ' ');
        want.push_back("Warnung: Distanz " + a + " - " + b + " = " + PasStr(d, 8, 3) + " m");
      }
    }
  }
  // Guards against a vacuous pass: the jitter must yield more than ten close pairs.
  EXPECT_GT(want.size(), 10u);
  EXPECT_EQ(got, want);
}

// A heap of coincident points: the first pairs in table order are listed, the rest counted in one
// line, so the listing and the work stay bounded however many pairs there are.
TEST(PointListing, CoincidentPointsListABoundedNumberOfPairs) {
  TestProject project;
  std::vector<std::string> control = {"$NT 2 0 0 1 1 0", "$GW 0.05 0.003 0.01 0.1 0.03 0.05 10 80 0.1 3 0.3"};
  // All 20000 points share one position, so every pair is under the 0.3 limit.
  constexpr int kPoints = 20000;
  for (int i = 0; i < kPoints; ++i) {
    const std::string number = std::to_string(100000 + i);
    control.push_back("$NP " + number + std::string(15 - number.size(), ' ') + "0 1000 2000 0 0 0 0 0 0");
  }
  control.push_back("$ST 100000         100001         1.0 1 DI");
  const auto r = ReadControl(project, control);
  std::vector<std::string> warnings;
  for (const auto& l : r.listing) {
    if (l.rfind("Warnung: ", 0) == 0) warnings.push_back(l);
  }
  // Expected are 1000 pair lines plus one summary line. The summary counts the unlisted rest:
  // 199990000 pairs minus the 1000 shown gives 199989000.
  ASSERT_EQ(warnings.size(), 1001u);
  EXPECT_EQ(warnings[0], "Warnung: Distanz 100000         - 100001         =    0.000 m");
  // Pairs are listed in table order, so the first 1000 all start at 100000 and run up to 101000.
  EXPECT_EQ(warnings[999], "Warnung: Distanz 100000         - 101000         =    0.000 m");
  // 20000 · 19999 / 2 pairs in all, 1000 of them listed.
  EXPECT_EQ(warnings[1000], "Warnung: 199989000 weitere Punktpaare unter dem Mindestabstand nicht aufgeführt");
}

// Coordinates the projection cannot take (a zone number no meridian belongs to, a latitude at or
// beyond a pole) are refused with a listing line and fail the run; the others are projected.
TEST(PointListing, CoordinatesOutsideTheProjectionAreRefused) {
  struct Case {
    const char* network;
    const char* values;  // level and coordinates of "$NP 7"
    bool refused;
  };
  // Each case runs in a fresh project so nothing carries over. A refused case must show both the
  // listing line and ctx.error; an accepted case must show neither.
  const Case cases[] = {
      {"$NT 3 0 0 1 1 0", "0 3512345.6 5600000 0 0 0 0 0 0", false},
      {"$NT 3 0 0 1 1 0", "0 1e308 5600000 0 0 0 0 0 0", true},
      {"$NT 3 0 0 1 1 0", "0 -3512345.6 5600000 0 0 0 0 0 0", true},
      {"$NT 3 0 0 1 1 0", "0 3512345.6 -1e300 0 0 0 0 0 0", true},
      {"$NT 51 0 0 1 1 0", "0 1e308 5600000 0 0 0 0 0 0", true},
      {"$NT 4 0 0 1 1 0", "0 50 0 0 10 0 0 0 0 0 0 0 0", false},
      {"$NT 4 0 0 1 1 0", "0 95 0 0 10 0 0 0 0 0 0 0 0", true},
      {"$NT 50 0 0 1 1 0", "0 1e300 0 0 10 0 0 0 0 0 0 0 0", true},
      {"$NT 50 0 0 1 1 0", "0 50 0 0 1e300 0 0 0 0 0 0 0 0", true},
  };
  for (const Case& c : cases) {
    TestProject project;
    const auto r = ReadControl(project, {c.network, std::string("$NP 7              ") + c.values});
    const bool listed = std::find(r.listing.begin(), r.listing.end(),
                                  "FEHLER: Koordinaten außerhalb des Bereichs der Abbildung bei 7") != r.listing.end();
    EXPECT_EQ(listed, c.refused) << c.network << " " << c.values;
    EXPECT_EQ(r.ctx->error, c.refused) << c.network << " " << c.values;
  }
}

TEST(HeightLevels, LevelsAreStoredAndChecked) {
  TestProject project;
  // Points 1 and 2 carry level 1. For point 1 the records set level 1 to 100.5, add level 2, then
  // set level 1 again to 100.25. The mismatched record later is not stored either, as the count
  // stays 2.
  std::vector<std::string> control = {
      "$NT 1 0 0 1 1 0",
      "$NP 2              1 0 0 100 0 0 0 0 0",
      "$NP 1              1 0 0 100 0 0 0 0 0",
      "$NI 1              1 100.5",
      "$NI 1              2 101.5",
      "$NI 1              1 100.25",  // an existing level gets the new height
      "$NI 99             1 5.0",     // unknown point: ignored
      "$NP 3              7 0 0 100 0 0 0 0 0",
      "$NI 1              3 102.0",   // the current level (7) differs from the point's (1)
  };
  // Point 3 is at level 7, the current one, so these 21 records raise no mismatch. Only 20 fit,
  // and the 21st gives a single "Mehr als 20" warning.
  for (int k = 0; k < 21; ++k) control.push_back("$NI 3              " + std::to_string(10 + k) + " 1.0");
  // An observation ends the point table, which sorts it.
  control.push_back("$DH 1              2              1 1 0.1 1 1");
  const auto r = ReadControl(project, control);
  const RunContext& ctx = *r.ctx;
  // Levels are indexed by table position, so the position comes from Find after sorting.
  const HeightLevels& h = ctx.points.Levels(static_cast<std::size_t>(ctx.points.Find("1")));
  EXPECT_EQ(h.count, 2);
  EXPECT_EQ(h.level[0], 1);
  EXPECT_DOUBLE_EQ(h.height[0], 100.25);
  EXPECT_EQ(h.level[1], 2);
  EXPECT_EQ(ctx.points.Levels(static_cast<std::size_t>(ctx.points.Find("3"))).count, 20);
  int mismatch = 0, too_many = 0;
  for (const auto& l : r.listing) {
    mismatch += l == "Warnung: Abweichendes Bezugsniveau     7 bei 1";
    too_many += l.rfind("Warnung: Mehr als 20 Bezugsniveaus bei 3", 0) == 0;
  }
  EXPECT_EQ(mismatch, 1);
  EXPECT_EQ(too_many, 1);
  EXPECT_EQ(ctx.points[0].P, "1");  // sorted: the levels moved with their point
}

TEST(PointDetermination, MessagesByNetworkType) {
  TestProject project;
  auto r = ReadControl(project, {
      "$NT 3 0 0 1 1 0",
      "$NP 10             0 3512345.6 5600000 0 0 0 0 0 0",
      "$NP 11K            0 3512346.6 5600000 0 0 0 0 0 0",
      "$FP 12             0 3512347.6 5600000 0 0 0 0 0 0",
  });
  RunContext& ctx = *r.ctx;
  // BL is set directly, without observation records. With BL 2 and Best set to kBestRZ, point 10
  // is listed as possibly underdetermined by 2 directions; point 12 with BL 1 is not.
  ctx.points[static_cast<std::size_t>(ctx.points.Find("12"))].BL = 1;
  auto& p10 = ctx.points[static_cast<std::size_t>(ctx.points.Find("10"))];
  p10.BL = 2;
  p10.Best = kBestRZ;
  // The check writes to its own listing file, so the output of each call can be read by itself.
  ctx.listing.Create(project.Path("CHECK.LST"));
  // None of the three points has a height observation. Points 10 and 12 each get a warning, 11K
  // gets none.
  CheckPointDetermination(ctx);
  ctx.listing.Close();
  const std::vector<std::string> expected = {
      "Folgende Punkte sind möglicherweise unterbestimmt:",
      "10               bestimmt durch   2 Richtung(en)",
      "\f",
      "Warnung: Keine Höhenbeobachtung     : 10",
      "Warnung: Keine Höhenbeobachtung     : 12",  // 11K is passed over
  };
  EXPECT_EQ(project.ReadLines("CHECK.LST"), expected);
  EXPECT_FALSE(ctx.error);
  // A connection point without observations is reported; a new point fails the run.
  ctx.points[static_cast<std::size_t>(ctx.points.Find("12"))].BL = 0;
  ctx.listing.Create(project.Path("CHECK.LST"));
  CheckPointDetermination(ctx);
  ctx.listing.Close();
  // Connection point 12 now has BL 0: it gets a "Fehler" line, but ctx.error stays false.
  EXPECT_FALSE(ctx.error);
  auto lines = project.ReadLines("CHECK.LST");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Fehler: Keine Lagebeobachtungen    : 12"), lines.end());
  // New point 10 with BL 0 sets ctx.error. p10 still refers to the right entry because the table
  // has not changed since it was taken.
  p10.BL = 0;
  ctx.listing.Create(project.Path("CHECK.LST"));
  CheckPointDetermination(ctx);
  ctx.listing.Close();
  EXPECT_TRUE(ctx.error);
  lines = project.ReadLines("CHECK.LST");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Fehler: Keine Lagebeobachtungen    : 10"), lines.end());
}

TEST(CentralMeridian, TakenFromTheFirstPointOfMixedNetworks) {
  struct Case {
    const char* ks;
    const char* point;
    int meridian;
  };
  const Case cases[] = {
      {"$KS 15 0", "$NP 1              0 3512345.6 5600000 0 0 0 0 0 0", 9},
      {"$KS 15 1", "$NP 1              0 32512345.6 5600000 0 0 0 0 0 0", 9},
  };
  for (const auto& c : cases) {
    TestProject project;
    // Both easting forms, with $KS 15 0 or $KS 15 1, lead to meridian 9. The meridian is taken
    // from the first point and reported as the last listing line, and the point gets Lam and Phi
    // near 9.17 and 50.5.
    const auto r = ReadControl(project, {"$NT 3 0 0 1 1 0", c.ks, c.point});
    EXPECT_EQ(r.ctx->params.central_meridian, c.meridian) << c.point;
    EXPECT_EQ(r.listing.back(), "Nullmeridian : 9. Längengrad.");
    EXPECT_NEAR(Point(*r.ctx, "1").Lam, 9.17, 0.01);
    EXPECT_NEAR(Point(*r.ctx, "1").Phi, 50.5, 0.1);
  }
}

}  // namespace
}  // namespace lota::ein
