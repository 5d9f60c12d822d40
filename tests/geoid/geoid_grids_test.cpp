// The data-file geoid models, each read from a small file written in its binary layout.
#include "geoid/geoid_grids.h"

#include <GeographicLib/Geocentric.hpp>
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <numbers>

#include "geodesy/ellipsoid.h"
#include "geoid_files.h"
#include "test_project.h"

namespace lota {
namespace {

using namespace geoid_testing;
using ein::testing::TestProject;

// ---------------------------------------------------------------------------------------------
// Darmstadt grid: 4 latitudes (50.00 … 50.15) × 3 longitudes (8.00 … 8.10). The undulation is a
// bilinear function with different slopes in latitude and longitude, which bilinear interpolation
// reproduces exactly, so any mix-up of rows, columns or directions shows.

double DarmstadtField(double b, double l) {
  return 40.0 + 20.0 * (b - 50.0) - 30.0 * (l - 8.0) + 100.0 * (b - 50.0) * (l - 8.0);
}

std::vector<Node> DarmstadtGrid() {
  std::vector<Node> records;
  for (int j = 0; j < 3; ++j) {    // columns from east to west
    for (int i = 0; i < 4; ++i) {  // each from south to north
      const double b = 50.0 + 0.05 * i, l = 8.10 - 0.05 * j;
      records.push_back({b, l, DarmstadtField(b, l)});
    }
  }
  return records;
}

TEST(DarmstadtGeoid, ReadsTheGridColumnByColumnFromEastToWest) {
  TestProject dir;
  WriteFile(dir.Path("QGEOID.DAT"), DarmstadtRecords(DarmstadtGrid()));
  DarmstadtGeoid model;
  ASSERT_TRUE(model.Load(dir.Path("QGEOID.DAT")));
  EXPECT_EQ(model.LatitudeCount(), 4);
  EXPECT_EQ(model.LongitudeCount(), 3);

  struct Case {
    double b, l;
    bool has_value;
  } cases[] = {
      {50.07, 8.03, true},   // inside
      {50.13, 8.06, true},   // between the last two rows at the northern edge
      {50.15, 8.02, true},   // on the northern edge
      {50.02, 8.10, true},   // on the eastern edge
      {49.98, 8.05, true},   // less than a spacing south: extrapolated from the border cell
      {50.07, 8.12, true},   // less than a spacing east: likewise
      {50.25, 8.05, false},  // north of the grid
      {49.94, 8.05, false},  // more than a spacing south
      {50.07, 7.90, false},  // west of the grid
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.b << " " << c.l);
    const auto n = model.Undulation(c.b, c.l);
    ASSERT_EQ(n.has_value(), c.has_value);
    if (c.has_value) {
      EXPECT_NEAR(*n, DarmstadtField(c.b, c.l), 1e-9);
    }
  }
}

TEST(DarmstadtGeoid, TruncatedFileGivesNoValueWhereRecordsAreMissing) {
  TestProject dir;
  std::string bytes = DarmstadtRecords(DarmstadtGrid());
  bytes.resize(bytes.size() - 24 - 10);  // the last record gone, half of the one before
  WriteFile(dir.Path("QGEOID.DAT"), bytes);
  DarmstadtGeoid model;
  ASSERT_TRUE(model.Load(dir.Path("QGEOID.DAT")));
  EXPECT_FALSE(model.Undulation(50.12, 8.02).has_value());  // north-west cell
  ASSERT_TRUE(model.Undulation(50.02, 8.08).has_value());   // south-east cell
  EXPECT_NEAR(*model.Undulation(50.02, 8.08), DarmstadtField(50.02, 8.08), 1e-9);
}

TEST(DarmstadtGeoid, MissingFileCannotBeLoaded) {
  TestProject dir;
  DarmstadtGeoid model;
  EXPECT_FALSE(model.Load(dir.Path("QGEOID.DAT")));
}

// ---------------------------------------------------------------------------------------------
// Denker tiles. Node k (latitude) lies at (k − ½)′, node m (longitude) at (m − ½) × 100″. The
// node values are a linear function of k and m above 65 535 mm (DenkerFieldTile), so a wrong
// byte order, row order or column order shows.

Tile Garbage(std::int16_t number) {
  Tile t{number, {}};
  t.values.fill(-987654);
  return t;
}

// Record 0 holds tile 5613 and must not be found; tile 14 lies at the northern edge, tiles 5700
// and 5800 are where the east edge would alias to.
std::vector<Tile> DenkerFile() {
  return {DenkerFieldTile(56, 13), DenkerFieldTile(0, 14),  DenkerFieldTile(56, 14), DenkerFieldTile(56, 99), DenkerFieldTile(57, 0),
          DenkerFieldTile(57, 13), DenkerFieldTile(57, 14), DenkerFieldTile(57, 99), DenkerFieldTile(58, 0),  Garbage(9999)};
}

TEST(DenkerGeoid, InterpolatesAcrossTileBordersAndSubtractsOneMetre) {
  TestProject dir;
  WriteFile(dir.Path("GEOIDFRG.DAT"), DenkerRecords(DenkerFile()));
  DenkerGeoid model;
  ASSERT_TRUE(model.Load(dir.Path("GEOIDFRG.DAT")));

  // 50.30° N, 8.10° E: the four nodes lie in the tiles 5614 and 5714.
  ASSERT_TRUE(model.Undulation(50.30, 8.10).has_value());
  EXPECT_NEAR(*model.Undulation(50.30, 8.10), DenkerFieldUndulation(50.30, 8.10), 1e-9);

  // Exactly on a node: its value in metres minus 1.000.
  const double b = (3018 - 0.5) / 60.0, l = (292 - 0.5) / 36.0;
  ASSERT_TRUE(model.Undulation(b, l).has_value());
  EXPECT_NEAR(*model.Undulation(b, l), DenkerFieldMm(3018, 292) / 1000.0 - 1.000, 1e-9);
}

TEST(DenkerGeoid, NoValueOutsideTheModelOrWithoutTiles) {
  TestProject dir;
  WriteFile(dir.Path("GEOIDFRG.DAT"), DenkerRecords(DenkerFile()));
  DenkerGeoid model;
  ASSERT_TRUE(model.Load(dir.Path("GEOIDFRG.DAT")));
  struct Case {
    const char* what;
    double b, l;
  } cases[] = {
      {"45.9 degrees north", 45.9, 8.10},
      {"tile 5613 only in the first record", 50.30, 285.2 / 36.0},
      {"tile 5615 not in the file", 50.30, 8.40},
      {"upper node north of 56 degrees", 55.995, 8.10},
      {"exactly 56 degrees", 56.0, 8.10},
      {"upper node east of 22 degrees 20 minutes", 50.30, 22.33},
      {"east of the model", 50.30, 22.40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(model.Undulation(c.b, c.l).has_value());
  }
  // The nodes next to the north and east edges are read where they lie inside the model.
  EXPECT_TRUE(model.Undulation(55.99, 8.10).has_value());
  EXPECT_TRUE(model.Undulation(50.30, 22.31).has_value());
  EXPECT_NEAR(*model.Undulation(50.30, 22.31), DenkerFieldUndulation(50.30, 22.31), 1e-9);
}

TEST(DenkerGeoid, FirstAndLastRecordsAreNeverTiles) {
  // Sorted by tile number from the first record to the last.
  DenkerGeoid model;
  TestProject dir;
  WriteFile(dir.Path("GEOIDFRG.DAT"), DenkerRecords({DenkerFieldTile(56, 13), DenkerFieldTile(56, 14),
                                                     DenkerFieldTile(57, 13), DenkerFieldTile(57, 14)}));
  ASSERT_TRUE(model.Load(dir.Path("GEOIDFRG.DAT")));
  EXPECT_FALSE(model.Undulation(50.30, 285.2 / 36.0).has_value());  // needs 5613 (first) and 5713
  EXPECT_FALSE(model.Undulation(50.30, 8.10).has_value());          // needs 5614 and 5714 (last)
  EXPECT_FALSE(model.Undulation(50.30, 288.2 / 36.0).has_value());  // 5613 and 5614, 5713 and 5714
}

// The local datums of types 6 to 8: the shifted point's height on the local ellipsoid, checked
// against GeographicLib's exact cartesian-to-geographic conversion.
TEST(DenkerGeoid, LocalDatumHeightsMatchAnExactConversion) {
  struct Datum {
    int type;
    double a, f, dx, dy, dz, rx, ry, rz, s;
  };
  const double bessel_f = 1.0 - std::sqrt(1.0 - 0.0066743722);
  const Datum datums[] = {
      {6, 6377397.155, bessel_f, 583.0, 68.2, 399.1, 0, 0, 2.546, 1.052e-5},
      {7, 6378388.0, 1.0 / 297.0, -86.4, -90.1, -118.4, 0, 0, 0.276, 5.0e-7},
      {8, 6377397.155, bessel_f, 573.7123, 100.6977, 402.7534, 0.816228, 0.308556, 1.873448, 1.046e-5},
  };
  const GeographicLib::Geocentric grs80(6378137.0, 1.0 / 298.257222101);
  const double k = std::numbers::pi / (180.0 * 3600.0);
  for (const Datum& d : datums) {
    for (const auto& [b, l, n0] : {std::array<double, 3>{50.3, 8.1, 47.25}, {53.9, 13.7, 38.0}}) {
      SCOPED_TRACE(testing::Message() << "type " << d.type << " at " << b << " " << l);
      double x, y, z;
      grs80.Forward(b, l, n0, x, y, z);
      const double xs = (x - (y * d.rz - z * d.ry) * k) * (1 - d.s) - d.dx;
      const double ys = (y - (z * d.rx - x * d.rz) * k) * (1 - d.s) - d.dy;
      const double zs = (z - (x * d.ry - y * d.rx) * k) * (1 - d.s) - d.dz;
      double lat, lon, h;
      GeographicLib::Geocentric(d.a, d.f).Reverse(xs, ys, zs, lat, lon, h);
      EXPECT_NEAR(DenkerLocalDatumUndulation(d.type, b, l, n0), h, 1e-6);
    }
  }
  EXPECT_EQ(DenkerLocalDatumUndulation(5, 50.0, 8.0, 47.0), 47.0);
}

// ---------------------------------------------------------------------------------------------
// Support-point geoid of type 11: inverse-square-distance mean over a window.

std::vector<Node> SupportPoints() {
  return {
      {52.10, 13.00, 99.0},  // north of the window
      {52.05, 13.00, 40.0},
      {52.00, 13.05, 41.0},
      {51.95, 12.95, 42.0},
      {51.95, 13.10, 50.0},  // east of the window
      {51.90, 13.00, 60.0},  // south of the window
  };
}

double InverseDistanceMean(double b, double l, const std::vector<Node>& used) {
  const Ellipsoid e = EllipsoidRecord(kGrs80, b);
  double num = 0, den = 0;
  for (const Node& n : used) {
    const double dx = (b - n.latitude) * e.M / kRhoDeg, dy = (l - n.longitude) * e.N / kRhoDeg;
    num += n.undulation / (dx * dx + dy * dy);
    den += 1 / (dx * dx + dy * dy);
  }
  return num / den;
}

TEST(SupportPointGeoid, AveragesThePointsOfTheWindowFromSixByteRealRecords) {
  TestProject dir;
  WriteFile(dir.Path("NBL.DAT"), SupportPointRecords(SupportPoints()));
  SupportPointGeoid model;
  ASSERT_TRUE(model.Load(dir.Path("NBL.DAT")));
  const auto n = model.Undulation(52.0, 13.0);
  ASSERT_TRUE(n.has_value());
  EXPECT_NEAR(*n, InverseDistanceMean(52.0, 13.0, {{52.05, 13.00, 40.0}, {52.00, 13.05, 41.0}, {51.95, 12.95, 42.0}}),
              1e-9);
  // On a support point: its own value.
  EXPECT_NEAR(*model.Undulation(52.05, 13.00), 40.0, 1e-6);
  SupportPointGeoid exact;
  exact.SetRecords(SupportPoints());
  EXPECT_EQ(*exact.Undulation(52.05, 13.00), 40.0);
  // One point in the window only.
  EXPECT_FALSE(model.Undulation(52.2, 13.0).has_value());
}

TEST(SupportPointGeoid, UsesEveryPointOfACrowdedWindow) {
  std::vector<Node> crowd;
  for (int i = 0; i < 150; ++i) crowd.push_back({52.05 - 0.0007 * i, 13.0 + 0.0004 * (i % 7), 30.0 + 0.1 * i});
  SupportPointGeoid model;
  model.SetRecords(crowd);
  ASSERT_TRUE(model.Undulation(51.99, 13.0011).has_value());
  EXPECT_NEAR(*model.Undulation(51.99, 13.0011), InverseDistanceMean(51.99, 13.0011, crowd), 1e-9);
}

// ---------------------------------------------------------------------------------------------
// Natural cubic spline of seven values, against a dense solve of the piecewise cubic.

struct SplineOracle {
  // Coefficients a + b t + c t² + d t³ of each of the six pieces, t = x − k.
  Eigen::VectorXd coef;
  explicit SplineOracle(const std::array<double, 7>& y) {
    Eigen::MatrixXd a = Eigen::MatrixXd::Zero(24, 24);
    Eigen::VectorXd r = Eigen::VectorXd::Zero(24);
    int row = 0;
    for (int k = 0; k < 6; ++k) {
      a(row, 4 * k) = 1;  // S_k(0) = y_k
      r(row++) = y[static_cast<std::size_t>(k)];
      for (int p = 0; p < 4; ++p) a(row, 4 * k + p) = 1;  // S_k(1) = y_{k+1}
      r(row++) = y[static_cast<std::size_t>(k + 1)];
    }
    for (int k = 0; k < 5; ++k) {  // S_k'(1) = S_{k+1}'(0), S_k''(1) = S_{k+1}''(0)
      a(row, 4 * k + 1) = 1, a(row, 4 * k + 2) = 2, a(row, 4 * k + 3) = 3, a(row, 4 * k + 5) = -1;
      ++row;
      a(row, 4 * k + 2) = 2, a(row, 4 * k + 3) = 6, a(row, 4 * k + 6) = -2;
      ++row;
    }
    a(row++, 2) = 2;                     // S_0''(0) = 0
    a(row, 22) = 2, a(row++, 23) = 6;    // S_5''(1) = 0
    coef = a.fullPivLu().solve(r);
  }
  double operator()(double x) const {
    const int k = x < 0 ? 0 : x > 6 ? 5 : std::min(5, static_cast<int>(x));
    const double t = x - k;
    const double* c = coef.data() + 4 * k;
    if (x < 0) return c[0] + c[1] * t;  // straight on with the end slope
    if (x > 6) {
      return c[0] + c[1] + c[2] + c[3] + (c[1] + 2 * c[2] + 3 * c[3]) * (x - 6);
    }
    return c[0] + c[1] * t + c[2] * t * t + c[3] * t * t * t;
  }
};

TEST(NaturalSpline7, AgreesWithADenseSolveInsideAndBeyondTheNodes) {
  const std::array<std::array<double, 7>, 3> data = {{{0, 1, 0, 0, 0, 0, 0},
                                                      {3.5, -1.25, 7.0, 2.0, 2.5, -4.0, 10.0},
                                                      {1, 2, 4, 8, 16, 32, 64}}};
  for (const auto& y : data) {
    const SplineOracle oracle(y);
    for (double x : {-0.5, 0.0, 0.3, 1.0, 2.71, 3.5, 4.999, 5.6, 6.0, 6.5}) {
      SCOPED_TRACE(x);
      EXPECT_NEAR(NaturalSpline7(y, x), oracle(x), 1e-10);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// EGG97 and SatNiv grids. The header is 47°…47°9′ N (1′ spacing, 10 rows) and 8°…8°12′ E (1′30″,
// 9 columns). Node values are linear in row and column, so the spline reproduces them; rows run
// from north to south.

struct GridKind {
  SplineGrid::Kind kind;
  std::int32_t second_scale;
  double unit;  // metres per stored unit
};
const GridKind kKinds[] = {{SplineGrid::Kind::kEgg97, 10000, 1e-3}, {SplineGrid::Kind::kSatNiv, 1000000, 1e-4}};

std::array<Dms, 6> Header(const GridKind& k, int rows, int columns) {
  // 1′ latitude and 1′30″ longitude spacing.
  return {Dms{47, 0, 0},
          Dms{47 + (rows - 1) / 60, (rows - 1) % 60, 0},
          Dms{8, 0, 0},
          Dms{8, (columns - 1) * 3 / 2, ((columns - 1) % 2) * 30 * k.second_scale},
          Dms{0, 1, 0},
          Dms{0, 1, 30 * k.second_scale}};
}

// A value of about 70 m, in the file's units (above 65 535 in both, whole numbers at the nodes).
double LinearNode(const GridKind& k, double row, double column) {
  return (70.0 + 0.003 * column - 0.007 * row) / k.unit;
}

std::vector<std::int32_t> LinearValues(const GridKind& k, int rows, int columns) {
  std::vector<std::int32_t> v;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) v.push_back(static_cast<std::int32_t>(std::lround(LinearNode(k, r, c))));
  }
  return v;
}

double GridExpected(const GridKind& k, double b, double l) {
  const double row = (47.0 + 9.0 / 60.0 - b) * 60.0, column = (l - 8.0) * 40.0;
  return LinearNode(k, row, column) * k.unit;
}

TEST(SplineGrid, ReadsHeaderAndRowsFromNorthToSouth) {
  for (const GridKind& k : kKinds) {
    SCOPED_TRACE(k.second_scale);
    TestProject dir;
    WriteFile(dir.Path("GRID.DAT"), SplineGridFile(Header(k, 10, 9), LinearValues(k, 10, 9)));
    SplineGrid grid(k.kind);
    ASSERT_TRUE(grid.Load(dir.Path("GRID.DAT")));
    EXPECT_EQ(grid.Rows(), 10);
    EXPECT_EQ(grid.Columns(), 9);
    struct Case {
      double b, l;
      bool has_value;
    } cases[] = {
        {47.07, 8.09, true},                        // inside, window shifted to the south-east
        {47.01, 8.01, true},                        // near the south-west corner
        {47.0 + 9.5 / 60.0, 8.1, true},             // half a spacing north of the grid
        {47.0 - 0.5 / 60.0, 8.1, true},             // half a spacing south
        {47.0 + 9.6 / 60.0, 8.1, false},            // more than 0.501 spacings north
        {47.05, 8.0 + 12.7 / 60.0, true},           // 0.47 spacings east
        {47.05, 8.0 + 12.8 / 60.0, false},          // 0.53 spacings east
        {47.05, 368.1, true},                       // the same longitude one turn on
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.b << " " << c.l);
      const auto n = grid.Undulation(c.b, c.l);
      ASSERT_EQ(n.has_value(), c.has_value);
      if (c.has_value) {
      EXPECT_NEAR(*n, GridExpected(k, c.b, c.l > 360 ? c.l - 360 : c.l), 2e-6);
    }
    }
  }
}

TEST(SplineGrid, WindowIsCentredOnTheNearestNodeAndShiftedInside) {
  const GridKind& k = kKinds[0];
  constexpr int kRows = 20, kColumns = 9;
  std::vector<std::int32_t> values = LinearValues(k, kRows, kColumns);
  // A node without data in row 14 and another in row 6, both in column 4.
  values[14 * kColumns + 4] = SplineGrid::kNoData;
  values[6 * kColumns + 4] = SplineGrid::kNoData;
  SplineGrid grid(k.kind);
  SplineGrid::Header h{47.0, 47.0 + (kRows - 1) / 60.0, 8.0, 8.0 + (kColumns - 1) / 40.0, 1 / 60.0, 1 / 40.0};
  grid.Set(h, values);
  const double l = 8.1;
  auto at_row = [&](double row) { return grid.Undulation(h.north - row / 60.0, l); };
  EXPECT_TRUE(at_row(10.4).has_value());   // window rows 7 to 13
  EXPECT_FALSE(at_row(10.6).has_value());  // window rows 8 to 14
  EXPECT_FALSE(at_row(9.4).has_value());   // window rows 6 to 12

  // Near the northern edge the window stays at rows 0 to 6 even with a hole in row 7.
  values = LinearValues(k, kRows, kColumns);
  values[7 * kColumns + 4] = SplineGrid::kNoData;
  grid.Set(h, values);
  ASSERT_TRUE(at_row(0.2).has_value());
  EXPECT_NEAR(*at_row(0.2), LinearNode(k, 0.2, 4.0) * k.unit, 2e-6);
}

TEST(SplineGrid, NoValueForSmallGridsLargeResultsAndTruncatedFiles) {
  const GridKind& egg = kKinds[0];
  const GridKind& satniv = kKinds[1];
  TestProject dir;
  // Six rows only.
  WriteFile(dir.Path("SMALL.DAT"), SplineGridFile(Header(egg, 6, 9), LinearValues(egg, 6, 9)));
  SplineGrid small(egg.kind);
  ASSERT_TRUE(small.Load(dir.Path("SMALL.DAT")));
  EXPECT_FALSE(small.Undulation(47.04, 8.1).has_value());

  // 999 m and more (EGG97), 100 m and more (SatNiv) are no values.
  struct Case {
    const GridKind* kind;
    std::int32_t value;
    bool has_value;
  } cases[] = {{&egg, 998999, true}, {&egg, 999000, false}, {&satniv, 999999 - 1, true}, {&satniv, 1000000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    SplineGrid grid(c.kind->kind);
    grid.Set({47.0, 47.15, 8.0, 8.2, 1 / 60.0, 1 / 40.0}, std::vector<std::int32_t>(10 * 9, c.value));
    const auto n = grid.Undulation(47.07, 8.1);
    ASSERT_EQ(n.has_value(), c.has_value);
    if (c.has_value) {
      EXPECT_NEAR(*n, c.value * c.kind->unit, 1e-9);
    }
  }

  // A file cut within the values: the rows still there give values, the others none.
  std::string bytes = SplineGridFile(Header(egg, 10, 9), LinearValues(egg, 10, 9));
  bytes.resize(bytes.size() - 4 * 9 - 2);
  WriteFile(dir.Path("CUT.DAT"), bytes);
  SplineGrid cut(egg.kind);
  ASSERT_TRUE(cut.Load(dir.Path("CUT.DAT")));
  EXPECT_TRUE(cut.Undulation(47.14, 8.1).has_value());
  EXPECT_FALSE(cut.Undulation(47.01, 8.1).has_value());

  // A file cut within the header cannot be used at all.
  WriteFile(dir.Path("HEAD.DAT"), bytes.substr(0, 40));
  SplineGrid head(egg.kind);
  EXPECT_FALSE(head.Load(dir.Path("HEAD.DAT")));
}

TEST(SplineGrid, NegativeDegreesMakeTheWholeAngleNegative) {
  const GridKind& k = kKinds[0];
  TestProject dir;
  // West −3°30′, east 3°30′ in 1° steps: 8 columns; 47° to 47°9′.
  const std::array<Dms, 6> header = {Dms{47, 0, 0}, Dms{47, 9, 0}, Dms{-3, 30, 0},
                                     Dms{3, 30, 0}, Dms{0, 1, 0},  Dms{1, 0, 0}};
  std::vector<std::int32_t> values;
  for (int r = 0; r < 10; ++r) {
    for (int c = 0; c < 8; ++c) values.push_back(40000 + 100 * c);
  }
  WriteFile(dir.Path("WRAP.DAT"), SplineGridFile(header, values));
  SplineGrid grid(k.kind);
  ASSERT_TRUE(grid.Load(dir.Path("WRAP.DAT")));
  EXPECT_EQ(grid.Columns(), 8);
  ASSERT_TRUE(grid.Undulation(47.05, 358.0).has_value());  // −2°: 1.5 columns east of −3°30′
  EXPECT_NEAR(*grid.Undulation(47.05, 358.0), (40000 + 150) / 1000.0, 1e-9);
}

}  // namespace
}  // namespace lota
