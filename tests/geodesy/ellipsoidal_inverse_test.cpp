#include "geodesy/ellipsoidal_inverse.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include <GeographicLib/Geodesic.hpp>
#include <gtest/gtest.h>

#include "geodesy/ellipsoid.h"

namespace lota {
namespace {

constexpr double kGonPerRadian = 200.0 / std::numbers::pi;

// Difference of two angles in gon, reduced to (−200, 200].
double AngleDifferenceGon(double a_gon, double b_gon) {
  double d = std::fmod(a_gon - b_gon, 400.0);
  if (d > 200.0) d -= 400.0;
  if (d <= -200.0) d += 400.0;
  return d;
}

// Comparison with Karney's geodesic solution (GeographicLib, exact to 15 nm) on lines of
// 0.5, 2, 5, 10 and 20 km in 24 directions from points at latitudes 45° to 56° (step 1°),
// on the Bessel ellipsoid and on GRS 80. Each tolerance is set just above the largest error
// measured (the tests print them as "measured ..."). The distance error grows with the cube
// of the line's length, the azimuth error with its square (at 10 km they are 0.75 µm and
// 7e-9 gon); the largest errors are on the 20 km lines:
//
//                         measured Bessel     measured GRS 80     tolerance
//   distance              6.04e-6 m           6.06e-6 m           6.5e-6 m
//   azimuth at point 1    2.91e-8 gon         2.91e-8 gon         3.0e-8 gon
//   azimuth at point 2    2.90e-8 gon         2.91e-8 gon         3.0e-8 gon
struct Errors {
  double distance = 0, azimuth1_gon = 0, azimuth2_gon = 0;
};

Errors Measure(int code) {
  const Ellipsoid ell = EllipsoidRecord(code, 50.0);
  const GeographicLib::Geodesic oracle(ell.a, ell.f);
  const double lengths[] = {500.0, 2000.0, 5000.0, 10000.0, 20000.0};
  Errors e;
  for (int i = 0; i <= 11; ++i) {
    const double lat1 = 45.0 + i;
    const double lon1 = 7.0 + 0.5 * i;
    for (int k = 0; k < 24; ++k) {
      const double azi = 15.0 * k + 2.5;
      for (double s : lengths) {
        double lat2, lon2;
        oracle.Direct(lat1, lon1, azi, s, lat2, lon2);
        double s12, azi1, azi2;
        oracle.Inverse(lat1, lon1, lat2, lon2, s12, azi1, azi2);

        const InverseProblem r = EllipsoidalInverse(lat1, lon1, lat2, lon2, code);
        e.distance = std::max(e.distance, std::fabs(r.distance - s12));
        e.azimuth1_gon = std::max(
            e.azimuth1_gon, std::fabs(AngleDifferenceGon(r.azimuth1 * kGonPerRadian, azi1 / 0.9)));
        // GeographicLib gives the forward azimuth at point 2; the back azimuth is half a turn
        // from it.
        e.azimuth2_gon =
            std::max(e.azimuth2_gon, std::fabs(AngleDifferenceGon(r.azimuth2 * kGonPerRadian,
                                                                  azi2 / 0.9 + 200.0)));
      }
    }
  }
  std::printf("measured inverse problem (code %d): distance %.3g m, azimuth 1 %.3g gon, "
              "azimuth 2 %.3g gon\n",
              code, e.distance, e.azimuth1_gon, e.azimuth2_gon);
  return e;
}

TEST(EllipsoidalInverseOracle, AgreesWithGeographicLibWithinTheMeasuredErrors) {
  for (int code : {kBessel, kGrs80}) {
    SCOPED_TRACE(code);
    const Errors e = Measure(code);
    EXPECT_LE(e.distance, 6.5e-6);
    EXPECT_LE(e.azimuth1_gon, 3.0e-8);
    EXPECT_LE(e.azimuth2_gon, 3.0e-8);
  }
}

TEST(EllipsoidalInverse, AzimuthsInRadiansWithTheBackAzimuthHalfATurnOn) {
  // Along a meridian the mid-azimuth is 0 or π and the convergence term vanishes, so the
  // azimuths are exact multiples of π: the back azimuth is not reduced to one turn.
  struct Case {
    double b1, l1, b2, l2;
    double azimuth1, azimuth2;
  };
  const double pi = std::numbers::pi;
  const Case cases[] = {
      {50.0, 10.0, 50.1, 10.0, 0.0, pi},
      {50.1, 10.0, 50.0, 10.0, pi, 2.0 * pi},
      {50.0, 10.0, 50.0, 10.0, 0.0, pi},  // the same point twice
  };
  for (const Case& c : cases) {
    const InverseProblem r = EllipsoidalInverse(c.b1, c.l1, c.b2, c.l2, kBessel);
    EXPECT_DOUBLE_EQ(r.azimuth1, c.azimuth1);
    EXPECT_DOUBLE_EQ(r.azimuth2, c.azimuth2);
  }
  // Eastwards at 50°: the azimuth turns by ΔL sin B along the line (to first order).
  const InverseProblem east = EllipsoidalInverse(50.0, 10.0, 50.0, 10.2, kBessel);
  EXPECT_NEAR(east.azimuth2 - east.azimuth1 - pi, 0.2 / kRhoDeg * std::sin(50.0 / kRhoDeg), 1e-8);
  EXPECT_GT(east.azimuth2, pi);
}

TEST(EllipsoidalInverse, EllipsoidCodeChoosesTheRecord) {
  // The same coordinates are farther apart on the larger ellipsoid, by the ratio of the radii.
  const InverseProblem bessel = EllipsoidalInverse(50.0, 10.0, 50.05, 10.05, kBessel);
  const InverseProblem hayford = EllipsoidalInverse(50.0, 10.0, 50.05, 10.05, kInternational);
  const InverseProblem unknown = EllipsoidalInverse(50.0, 10.0, 50.05, 10.05, 12);
  EXPECT_GT(hayford.distance - bessel.distance, 0.5);
  EXPECT_EQ(unknown.distance, bessel.distance);
}

}  // namespace
}  // namespace lota
