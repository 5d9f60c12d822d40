#include "geodesy/grid_reductions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include <GeographicLib/Geodesic.hpp>
#include <GeographicLib/TransverseMercator.hpp>
#include <gtest/gtest.h>

#include "geodesy/ellipsoid.h"
#include "geodesy/transverse_mercator.h"

namespace lota {
namespace {

constexpr double kGonPerRadian = 200.0 / std::numbers::pi;

TEST(GridAzimuth, QuadrantsClockwiseFromGridNorth) {
  struct Case {
    double dy, dx, gon;
  };
  const Case cases[] = {
      {0, 1, 0},    {1, 1, 50},    {1, 0, 100},  {1, -1, 150}, {0, -1, 200},
      {-1, -1, 250}, {-1, 0, 300}, {-1, 1, 350}, {0, 0, 0},    {-1e-12, 1, 400 - 6.4e-11},
  };
  for (const Case& c : cases) {
    const double a = GridAzimuth(c.dy, c.dx);
    EXPECT_GE(a, 0.0);
    EXPECT_LT(a, 2.0 * std::numbers::pi);
    EXPECT_NEAR(a * kGonPerRadian, c.gon, 1e-12) << c.dy << " " << c.dx;
  }
}

// N M of the reference record appears in every expected value below.
double SixNM(const Ellipsoid& e) { return 6.0 * e.N * e.M; }

TEST(DistanceReduction, ZonePreparationAndLocalCoordinates) {
  const Ellipsoid ref = EllipsoidRecord(kBessel, 50.5);
  const double s = 1234.567;
  struct Case {
    double y1, y2;
    double sum;  // y1² + y1 y2 + y2² after preparing the eastings
  };
  const Case cases[] = {
      // Both 100 km west of the meridian of zone 3.
      {3400000.0, 3400000.0, 3e10},
      // Zone millions removed, then the false easting, from each.
      {4620000.0, 4580000.0, 120000.0 * 120000 + 120000.0 * 80000 + 80000.0 * 80000},
      // Without zone millions, as a point table may hold them.
      {380000.0, 620000.0, -120000.0 * -120000 + -120000.0 * 120000 + 120000.0 * 120000},
      // Only y1 exceeds 100 000: y2 keeps its value.
      {3600000.0, 80000.0, 1e10 + 8e9 + 6.4e9},
      // Local coordinates: no reduction.
      {50000.0, 60000.0, 0.0},
      {100000.0, 3600000.0, 0.0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(DistanceReduction(Projection::kGaussKrueger, c.y1, c.y2, s, ref),
                     s * c.sum / SixNM(ref))
        << c.y1 << " " << c.y2;
  }
}

TEST(DistanceReduction, UtmDividesByScaleSquaredAndOtherProjectionsGiveZero) {
  const Ellipsoid ref = EllipsoidRecord(kGrs80, 52.0);
  const double gk = DistanceReduction(Projection::kGaussKrueger, 33400000.0, 33410000.0, 5000.0,
                                      ref);
  EXPECT_DOUBLE_EQ(DistanceReduction(Projection::kUtm, 33400000.0, 33410000.0, 5000.0, ref),
                   gk / 0.99920016);
  EXPECT_EQ(DistanceReduction(static_cast<Projection>(2), 33400000.0, 33410000.0, 5000.0, ref),
            0.0);
}

TEST(DirectionReduction, BothEastingsMustBeGridEastings) {
  const Ellipsoid red = EllipsoidRecord(kBessel, 51.0);
  struct Case {
    double ys, xs, yt, xt;
    double value;  // (xs − xt)(2 ys + yt) after preparing the eastings
  };
  const Case cases[] = {
      {3580000.0, 5650000.0, 3584000.0, 5655000.0, -5000.0 * (2 * 80000.0 + 84000.0)},
      {3420000.0, 5650000.0, 3421000.0, 5640000.0, 10000.0 * (2 * -80000.0 - 79000.0)},
      {580000.0, 5650000.0, 584000.0, 5655000.0, -5000.0 * (2 * 80000.0 + 84000.0)},
      {3580000.0, 5650000.0, 84000.0, 5655000.0, 0.0},  // target in local coordinates
      {84000.0, 5650000.0, 3580000.0, 5655000.0, 0.0},  // station in local coordinates
  };
  for (const Case& c : cases) {
    const double expected = c.value / SixNM(red) * 63.66197723675813;
    EXPECT_DOUBLE_EQ(
        DirectionReduction(Projection::kGaussKrueger, c.ys, c.xs, c.yt, c.xt, red), expected);
    EXPECT_DOUBLE_EQ(DirectionReduction(Projection::kUtm, c.ys, c.xs, c.yt, c.xt, red),
                     expected / 0.99920016);
    EXPECT_EQ(DirectionReduction(static_cast<Projection>(7), c.ys, c.xs, c.yt, c.xt, red), 0.0);
  }
}

// The reductions against the exact projection: lines of 1 to 20 km in 12 directions from
// points at latitudes 45° to 56° and 0.7° and 1.4° either side of the central meridian (up to
// 110 km away), with the record built for the line's mean latitude. The grid distance and the
// grid bearing of the chord come from GeographicLib's transverse Mercator, the geodesic and
// its azimuth from its geodesic solution; the projected geodesic leaves the station in the
// grid direction azimuth − convergence. Tolerances just above the largest errors measured:
//
//                                              measured        tolerance
//   Gauss-Krüger  (S + ΔS − grid distance) / S   4.73e-9         5e-9
//                 δ − (chord − tangent)         3.10e-7 gon     3.2e-7 gon
//   UTM           (S + ΔS − grid distance) / S   6.66e-8         6.8e-8
//                 − (1 − k0), that is with the −400 ppm that DistanceReduction leaves out;
//                 the rest is its division by k0² where the scaled eastings need k0
//                 δ − (chord − tangent)         3.10e-7 gon     3.2e-7 gon
struct ReductionCase {
  const char* name;
  Projection projection;
  int ellipsoid;
  int meridian;
  double k0;
  double distance_tolerance;  // relative
  double direction_tolerance_gon;
};

TEST(GridReductionsOracle, AgreeWithTheExactProjection) {
  const ReductionCase cases[] = {
      {"Gauss-Krueger/Bessel", Projection::kGaussKrueger, kBessel, 9, 1.0, 5e-9, 3.2e-7},
      {"UTM/GRS80", Projection::kUtm, kGrs80, 15, 0.9996, 6.8e-8, 3.2e-7},
  };
  for (const ReductionCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Ellipsoid ell = EllipsoidRecord(c.ellipsoid, 50.0);
    const GeographicLib::Geodesic geodesic(ell.a, ell.f);
    const GeographicLib::TransverseMercator tm(ell.a, ell.f, c.k0);
    const double offset = 500000.0 + 1e6 * ZoneOfCentralMeridian(c.projection, c.meridian);
    double distance_error = 0.0, direction_error = 0.0;
    for (int i = 0; i <= 11; ++i) {
      const double lat1 = 45.0 + i;
      for (double dl : {-1.4, -0.7, 0.7, 1.4}) {
        const double lon1 = c.meridian + dl;
        for (int k = 0; k < 12; ++k) {
          for (double length : {1000.0, 5000.0, 10000.0, 20000.0}) {
            double lat2, lon2, s, azi1, azi2;
            geodesic.Direct(lat1, lon1, 30.0 * k + 7.0, length, lat2, lon2);
            geodesic.Inverse(lat1, lon1, lat2, lon2, s, azi1, azi2);
            double y1, x1, gamma1, k1, y2, x2, gamma2, k2;
            tm.Forward(c.meridian, lat1, lon1, y1, x1, gamma1, k1);
            tm.Forward(c.meridian, lat2, lon2, y2, x2, gamma2, k2);
            const Ellipsoid record = EllipsoidRecord(c.ellipsoid, (lat1 + lat2) / 2.0);

            const double grid_distance = std::hypot(y2 - y1, x2 - x1);
            const double ds =
                DistanceReduction(c.projection, y1 + offset, y2 + offset, s, record);
            distance_error = std::max(
                distance_error, std::fabs((s + ds - grid_distance) / s - (1.0 - c.k0)));

            const double chord = GridAzimuth(y2 - y1, x2 - x1) * kGonPerRadian;
            const double tangent = (azi1 - gamma1) / 0.9;
            const double exact = std::remainder(chord - tangent, 400.0);
            const double delta =
                DirectionReduction(c.projection, y1 + offset, x1, y2 + offset, x2, record);
            direction_error = std::max(direction_error, std::fabs(delta - exact));
          }
        }
      }
    }
    std::printf("measured grid reductions %s: distance %.3g of S, direction %.3g gon\n", c.name,
                distance_error, direction_error);
    EXPECT_LE(distance_error, c.distance_tolerance);
    EXPECT_LE(direction_error, c.direction_tolerance_gon);
  }
}

}  // namespace
}  // namespace lota
