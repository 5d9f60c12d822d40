// Terrestrial observations through the reader: sets and orientations, reductions of distances,
// height differences and zenith angles, fictitious height differences, and the design matrix
// checked against numerical derivatives of the observation functions.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "geodesy/grid_reductions.h"
#include "text/number_format.h"
#include "lotaein/record_readers.h"
#include "test_project.h"

namespace lota::ein {
namespace {

using testing::ReadControl;
using testing::TestProject;

std::string Num(const std::string& n) { return n + std::string(15 - n.size(), ' '); }

std::vector<std::string> GridNetwork(std::vector<std::string> observations) {
  std::vector<std::string> c = {
      "$NT 2 0 0 1 1 0", "$MR 0.0005 0.003", "$MS DI 0.005 0 0 2E-6 0",
      "$FP " + Num("1") + "0 1000 1000 0 0 0 0 0 0",
      "$FP " + Num("2") + "0 1000 2000 0 0 0 0 0 0",
      "$NP " + Num("3") + "0 2000 2000 0 0 0 0 0 0",
      "$NP " + Num("4") + "0 2000 1000 0 0 0 0 0 0",
  };
  c.insert(c.end(), observations.begin(), observations.end());
  c.push_back("$$$");
  return c;
}

long CountLines(const std::vector<std::string>& listing, const std::string& prefix) {
  return std::count_if(listing.begin(), listing.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

TEST(Directions, SetsOrientationsAndIgnoredRecords) {
  TestProject project;
  const auto r = ReadControl(project, GridNetwork({
      "$RZ " + Num("2") + "0 1 1",  // before any station: ignored
      "$RS " + Num("3") + "0",
      "$RZ " + Num("4") + "100 1 1",
      "$RZ " + Num("1") + "150 1 1",
      "$RS " + Num("1") + "0",
      "$AZ " + Num("2") + "399.99 1 1",  // opens the set: no orientation unknown
      "$RZ " + Num("3") + "50 1 1",
      "$AZ " + Num("4") + "100 1 1",  // a later azimuth keeps the set as it is
      "$RS " + Num("4") + "0",
      "$RZ " + Num("9") + "0 1 1",  // unknown target: listed, dropped
      "$RZ " + Num("4") + "0 1 1",  // station and target equal
  }));
  const RunContext& ctx = *r.ctx;
  EXPECT_EQ(ctx.obs.directions, 5);
  EXPECT_EQ(ctx.obs.stations, 3);
  EXPECT_EQ(ctx.obs.orientations, 1);
  EXPECT_EQ(ctx.rows.Rows(), 5u);
  // Rows of the first set carry the orientation unknown with -1.
  for (std::size_t row = 0; row < 2; ++row) {
    ASSERT_EQ(ctx.rows.RowEnd(row) - ctx.rows.RowBegin(row), 5u);
    EXPECT_EQ(ctx.rows.Ref(ctx.rows.RowEnd(row) - 1), Unknown::Orientation(0));
    EXPECT_EQ(ctx.rows.Coefficient(ctx.rows.RowEnd(row) - 1), -1.0);
  }
  for (std::size_t row = 2; row < 5; ++row) EXPECT_EQ(ctx.rows.RowEnd(row) - ctx.rows.RowBegin(row), 4u);
  // Station 3 to 4 is due west (300 gon), to 1 south-west (250 gon): orientation 200, vr 0.
  EXPECT_NEAR(ctx.rows.Absolute(1), 0.0, 1e-9);
  // The azimuth 1 -> 2 (grid north, 0 gon) observed as 399.99 gon: -0.01 gon, observed minus
  // computed across the full circle.
  EXPECT_NEAR(ctx.rows.Absolute(2), -0.01, 1e-9);
  // 1 -> 3 (50 gon) observed as 50 gon, oriented by the azimuth's orientation of 0.01 gon.
  EXPECT_NEAR(ctx.rows.Absolute(3), 0.01, 1e-9);
  EXPECT_NEAR(ctx.rows.Absolute(4), 0.01, 1e-9);
  EXPECT_EQ(CountLines(r.listing, "Fehler in Richtungsmessung: 9 Zielpunkt fehlt."), 1);
  EXPECT_EQ(CountLines(r.listing, "Fehler in Richtungsmessung: 4 Stand und Zielpunkt gleich."), 1);
  EXPECT_FALSE(ctx.error);
  // The station of the first set is checked: every position of the new points was reached.
  EXPECT_EQ(ctx.points[static_cast<std::size_t>(ctx.points.Find("3"))].Best & kBestRS, kBestRS);
}

TEST(Directions, UnreadableLineAndUnknownStation) {
  TestProject project;
  auto r = ReadControl(project, GridNetwork({"$RS " + Num("77") + "0", "$RS " + Num("1") + "0",
                                             "$RZ " + Num("2") + "abc 1 1", "$RS " + Num("3") + "0"}));
  EXPECT_TRUE(r.ctx->stop);
  EXPECT_EQ(r.ctx->exit_code, 9);
  EXPECT_EQ(CountLines(r.listing, "FEHLER in Richtungsmessung: 77 Standpunkt fehlt."), 1);
  EXPECT_EQ(r.listing.back(), "FEHLER: Kann Richtung 1 ->2 nicht lesen.");
}

TEST(Directions, FormulaThatSelectsNoEntryFailsTheRun) {
  TestProject project;
  const auto r = ReadControl(project, GridNetwork({"$RS " + Num("1") + "0", "$RZ " + Num("2") + "0 1 5"}));
  EXPECT_TRUE(r.ctx->error);
  EXPECT_TRUE(std::isfinite(r.ctx->rows.Weight(0)));
  EXPECT_EQ(CountLines(r.listing, "FEHLER: Keine gültige Standardabweichung bei Richtung 1 - 2"), 1);
}

TEST(Distances, WeightFactorScaleCorrectionAndListing) {
  TestProject project;
  auto control = GridNetwork({
      "$ST " + Num("1") + Num("2") + "1000.01 0 DI",   // weight factor 0 stands for 1e-6
      "$ST " + Num("1") + Num("3") + "1414.2 1 XX",    // unknown group: 0.01 m, no correction
      "$ST " + Num("1") + Num("4") + "1000.0 4 PP",
  });
  control.insert(control.begin() + 3, "$MS PP 0.002 0 0 0 100");
  const auto r = ReadControl(project, control);
  const RunContext& ctx = *r.ctx;
  ASSERT_EQ(ctx.rows.Rows(), 3u);
  EXPECT_NEAR(ctx.rows.Weight(0), 1e-6 / (0.007 * 0.007), 1e-9);
  EXPECT_NEAR(ctx.rows.Absolute(0), 0.01, 1e-9);
  EXPECT_NEAR(ctx.rows.Weight(1), 1.0 / (0.01 * 0.01), 1e-6);
  EXPECT_NEAR(ctx.rows.Absolute(1), 1414.2 - std::sqrt(2.0) * 1000, 1e-9);
  // 100 ppm on 1000 m: +0.1 m before anything else; w = 4 halves m.
  EXPECT_NEAR(ctx.rows.Absolute(2), 0.1, 1e-9);
  EXPECT_NEAR(ctx.rows.Weight(2), 1.0 / (0.001 * 0.001), 1e-3);
  const auto line = std::find_if(r.listing.begin(), r.listing.end(),
                                 [](const std::string& l) { return l.rfind("   1 1 ", 0) == 0; });
  ASSERT_NE(line, r.listing.end());
  EXPECT_EQ(*line, "   1 1               2                  1000.010           1000.010   1000.000   7.000  -0.010");
}

TEST(Distances, ReductionToTheGrid) {
  TestProject project;
  const auto r = ReadControl(project, {
      "$NT 2 0 0 1 1 0", "$MS DI 0.005 0 0 0 0", "$KS 9 0",
      "$FP " + Num("1") + "0 3400000 5600000 0 0 0 0 0 0",
      "$NP " + Num("2") + "0 3400000 5601000 0 0 0 0 0 0",
      "$ST " + Num("1") + Num("2") + "1000 1 DI 1",
      "$ST " + Num("1") + Num("2") + "1000 1 DI 0",
  });
  const RunContext& ctx = *r.ctx;
  const double ds = 1000.0 * 3e10 / (6 * ctx.params.reference.N * ctx.params.reference.M);
  EXPECT_NEAR(ctx.rows.Absolute(0), ds, 1e-9);
  EXPECT_NEAR(ctx.rows.Absolute(1), 0.0, 1e-9);
}

TEST(Heights, ZenithAnglesLevelsAndFictitiousDifferences) {
  TestProject project;
  const auto r = ReadControl(project, {
      "$NT 1 0 0 1 1 0", "$MH 2 0.001 0 0 0 0",
      "$FP " + Num("1") + "0 0 0 100.000 0 0 0 0 0",
      "$NP " + Num("2") + "0 300 400 101.000 0 0 0 0 0",
      "$NP " + Num("3") + "0 3000 4000 150.000 0 0 0 0 0",
      "$NP " + Num("4") + "0 10 0 0 0 0 0 0 0",
      "$NI " + Num("2") + "7 101.250",
      "$DH " + Num("1") + Num("2") + "0 7 1.2 1 1",
      "$ZD " + Num("1") + Num("2") + "0 0 100 1.5 1.7 1 1",
      "$ZD " + Num("1") + Num("2") + "0 0 99.9 1.5 1.7 1 1",
      "$ZD " + Num("1") + Num("9") + "0 0 99.9 1.5 1.7 1 1",
      "$RS " + Num("1") + "0",  // not a kind of height networks: skipped
      "$$$",
  });
  const RunContext& ctx = *r.ctx;
  const Ellipsoid& e = ctx.params.reference;
  ASSERT_EQ(ctx.rows.Rows(), 5u);
  // Level 7 of point 2 is 0.25 m above its own height.
  EXPECT_NEAR(ctx.rows.Absolute(0), 1.2 - 1.25, 1e-12);
  const double s = 500.0;
  EXPECT_NEAR(ctx.rows.Absolute(1), 0.435 * s * s / std::sqrt(e.N * e.M) + 1.5 - 1.7 - 1.0, 1e-12);
  EXPECT_NEAR(ctx.rows.Absolute(2),
              s / std::tan(99.9 * 3.14159265358979323846 / 200) + 0.435 * s * s / e.N + 1.5 - 1.7 - 1.0, 1e-12);
  // In table order (new points 2, 3, 4, then 1): point 3 has no height observation, so it gets a
  // fictitious difference to its nearest neighbour with a height (2), as written to FINGDH;
  // point 4 (height 0) is unobserved too, and its nearest neighbour with a height is 1.
  EXPECT_EQ(project.ReadLines("FINGDH"),
            (std::vector<std::string>{"$DH " + Num("3") + Num("2") + "     0     0   -49.000  0.000010  1",
                                      "$DH " + Num("4") + Num("1") + "     0     0   100.000  0.000010  1"}));
  EXPECT_EQ(CountLines(r.listing, "Fehler in Zenitwinkelmessung: 9 Zielpunkt fehlt."), 1);
  const long fingiert = std::count_if(r.listing.begin(), r.listing.end(), [](const std::string& l) {
    return l.size() > 9 && l.compare(l.size() - 9, 9, " fingiert") == 0;
  });
  EXPECT_EQ(fingiert, 2);
  EXPECT_EQ(ctx.obs.heights, 5);
  EXPECT_NEAR(ctx.rows.Weight(3), 1e-5 / (0.001 * 0.001), 1e-6);
  EXPECT_FALSE(ctx.error);
}

TEST(Heights, NearestPointWithAHeightAgreesWithASearchOfTheWholeTable) {
  PointTable table;
  unsigned seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<double>((seed >> 8) % 10000);
  };
  for (int i = 0; i < 1500; ++i) {
    PunktTyp p;
    p.P = std::to_string(i);
    // Clustered points on a coarse lattice give many equal distances; a third have no height.
    p.Y = std::floor(next() / 100) * (i % 7 == 0 ? 1000 : 10);
    p.X = std::floor(next() / 100) * 10;
    p.Z = i % 3 == 0 ? 0.0 : 100.0 + i;
    table.Add(p);
  }
  PunktTyp far;
  far.P = "far";
  far.Y = -5e5;
  far.X = 3e6;
  table.Add(far);
  const NearestHeightPoint nearest(table);
  for (std::size_t i = 0; i < table.Size(); ++i) {
    long best = -1;
    double best_d = 0;
    for (std::size_t j = 0; j < table.Size(); ++j) {
      if (j == i || table[j].Z == 0.0) continue;
      const double d = std::hypot(table[j].Y - table[i].Y, table[j].X - table[i].X);
      if (best < 0 || d < best_d) {
        best = static_cast<long>(j);
        best_d = d;
      }
    }
    ASSERT_EQ(nearest.Find(static_cast<long>(i)), best) << i;
  }
  EXPECT_EQ(NearestHeightPoint(PointTable()).Find(0), -1);
}

// The coefficients of every row are the derivatives of the observation (direction in gon,
// distance in m) by the coordinates, taken numerically at the approximate coordinates.
void CheckDesignByNumericalDerivatives(const RunContext& ctx) {
  const int k = 2;
  const auto& pts = ctx.points.Points();
  auto value = [&](RowKind kind, std::vector<PunktTyp> p, long a, long b) {
    const double dy = p[static_cast<std::size_t>(b)].Y - p[static_cast<std::size_t>(a)].Y;
    const double dx = p[static_cast<std::size_t>(b)].X - p[static_cast<std::size_t>(a)].X;
    return kind == RowKind::kDistance ? std::hypot(dy, dx) : GridAzimuth(dy, dx) * 200.0 / 3.14159265358979323846;
  };
  std::size_t checked = 0;
  for (std::size_t row = 0; row < ctx.rows.Rows(); ++row) {
    const RowKind kind = ctx.rows.Kind(row);
    if (kind != RowKind::kDirection && kind != RowKind::kDistance) continue;
    const std::size_t b = ctx.rows.RowBegin(row);
    const long station = (ctx.rows.Ref(b) - 1) / k;
    const long target = (ctx.rows.Ref(b + 2) - 1) / k;
    for (std::size_t i = b; i < b + 4; ++i) {
      const long point = (ctx.rows.Ref(i) - 1) / k;
      const int component = (ctx.rows.Ref(i) - 1) % k;  // 0 northing, 1 easting
      const double h = 0.01;  // coordinates of millions of metres: larger steps lose digits
      std::vector<PunktTyp> plus = pts, minus = pts;
      (component == 0 ? plus[static_cast<std::size_t>(point)].X : plus[static_cast<std::size_t>(point)].Y) += h;
      (component == 0 ? minus[static_cast<std::size_t>(point)].X : minus[static_cast<std::size_t>(point)].Y) -= h;
      double change = value(kind, plus, station, target) - value(kind, minus, station, target);
      if (change > 200) change -= 400;  // a direction across grid north
      if (change < -200) change += 400;
      const double derivative = change / (2 * h);
      EXPECT_NEAR(ctx.rows.Coefficient(i), derivative, 1e-6 * std::max(1.0, std::fabs(derivative)))
          << "row " << row << " entry " << i - b;
    }
    ++checked;
  }
  EXPECT_GT(checked, 0u);
}

TEST(DesignMatrix, AgreesWithNumericalDerivativesOnTextbookNetworks) {
  const std::filesystem::path root = LOTA_TEXTBOOK_DIR;
  if (!std::filesystem::exists(root)) {
    GTEST_FAIL() << "missing fixture: no textbook networks at " << LOTA_TEXTBOOK_DIR;
  }
  int networks = 0;
  for (const auto& entry : std::filesystem::directory_iterator(root)) {
    const auto control = entry.path() / "LOTA.EIN";
    if (!std::filesystem::exists(control)) continue;
    TestProject project;
    for (const auto& f : std::filesystem::directory_iterator(entry.path())) {
      std::filesystem::copy_file(f.path(), project.Path(f.path().filename().string()));
    }
    std::vector<std::string> lines = project.ReadLines("LOTA.EIN");
    if (std::none_of(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("$NT 2", 0) == 0; })) {
      continue;
    }
    const auto r = ReadControl(project, lines);
    SCOPED_TRACE(entry.path().filename().string());
    EXPECT_FALSE(r.ctx->error);
    CheckDesignByNumericalDerivatives(*r.ctx);
    ++networks;
  }
  EXPECT_GT(networks, 10);
}

}  // namespace
}  // namespace lota::ein
