#include "geodesy/geocentric.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <GeographicLib/Geocentric.hpp>
#include <gtest/gtest.h>

#include "geodesy/ellipsoid.h"
#include "text/real48.h"
#include "geodesy/transverse_mercator.h"

namespace lota {
namespace {

// Comparison with GeographicLib's Geocentric (exact to a few nm) on the Bessel and GRS 80
// ellipsoids over latitudes 45° to 56° (step 0.5°), longitudes −3.5° to 20° (step 0.5°) and
// heights −100, 0, 500 and 5000 m. Each tolerance is set just above the largest error measured
// (the tests print them as "measured ..."):
//
//                                          measured        tolerance
//   GeographicToCartesian  X, Y, Z         1.86e-9 m       2e-9 m
//   CartesianToGeographic  latitude        2.13e-11 deg    2.2e-11 deg (2.4 µm; the latitude
//                                                          is held as a 6-byte real)
//                          longitude       5.33e-15 deg    6e-15 deg
//                          height          2.37e-6 m       2.4e-6 m
//   ... in doubles         latitude        1.42e-14 deg    1.5e-14 deg
//                          height          1.86e-9 m       2e-9 m
//
// Both ellipsoids give the same figures.
struct Errors {
  double xyz = 0, latitude_deg = 0, longitude_deg = 0, height = 0;
  double fine_latitude_deg = 0, fine_height = 0;  // the iteration in doubles
};

Errors Measure(int code) {
  const Ellipsoid ell = EllipsoidRecord(code, 50.0);
  const GeographicLib::Geocentric oracle(ell.a, ell.f);
  const double heights[] = {-100.0, 0.0, 500.0, 5000.0};
  Errors e;
  for (int i = 0; i <= 22; ++i) {
    const double lat = 45.0 + 0.5 * i;
    for (int j = 0; j <= 47; ++j) {
      const double lon = -3.5 + 0.5 * j;
      for (double h : heights) {
        double x, y, z;
        oracle.Forward(lat, lon, h, x, y, z);
        const CartesianPoint c = GeographicToCartesian(lat, lon, h, ell);
        e.xyz = std::max({e.xyz, std::fabs(c.x - x), std::fabs(c.y - y), std::fabs(c.z - z)});

        const EllipsoidalPosition g = CartesianToGeographic(x, y, z, ell);
        e.latitude_deg = std::max(e.latitude_deg, std::fabs(g.latitude - lat));
        e.longitude_deg = std::max(e.longitude_deg, std::fabs(g.longitude - lon));
        e.height = std::max(e.height, std::fabs(g.height - h));

        const EllipsoidalPosition d = CartesianToGeographicInDoubles(x, y, z, ell.a, 1.0 / ell.f);
        e.fine_latitude_deg = std::max(e.fine_latitude_deg, std::fabs(d.latitude - lat));
        e.fine_height = std::max(e.fine_height, std::fabs(d.height - h));
      }
    }
  }
  std::printf(
      "measured cartesian (code %d): forward %.3g m; inverse latitude %.3g deg, longitude %.3g "
      "deg, height %.3g m; in doubles latitude %.3g deg, height %.3g m\n",
      code, e.xyz, e.latitude_deg, e.longitude_deg, e.height, e.fine_latitude_deg, e.fine_height);
  return e;
}

TEST(GeocentricOracle, AgreesWithGeographicLibWithinTheMeasuredErrors) {
  for (int code : {kBessel, kGrs80}) {
    SCOPED_TRACE(code);
    const Errors e = Measure(code);
    EXPECT_LE(e.xyz, 2e-9);
    EXPECT_LE(e.latitude_deg, 2.2e-11);
    EXPECT_LE(e.longitude_deg, 6e-15);
    EXPECT_LE(e.height, 2.4e-6);
    EXPECT_LE(e.fine_latitude_deg, 1.5e-14);
    EXPECT_LE(e.fine_height, 2e-9);
  }
}

TEST(CartesianToGeographic, LatitudeIsHeldAsSixByteReal) {
  // The iteration keeps the latitude (radians) as a 6-byte real: the result is one, and it
  // differs from the double-precision iteration by up to the 6-byte real's spacing.
  const Ellipsoid bessel = EllipsoidRecord(kBessel, 50.0);
  double largest_difference = 0.0;
  for (int i = 0; i <= 20; ++i) {
    const CartesianPoint c = GeographicToCartesian(45.0 + 0.55 * i, 10.0 + 0.3 * i, 300.0, bessel);
    const EllipsoidalPosition held = CartesianToGeographic(c.x, c.y, c.z, bessel);
    const double rad = held.latitude / kRhoDeg;
    EXPECT_NEAR(rad, RoundToReal48(rad), 2e-16);
    const EllipsoidalPosition fine =
        CartesianToGeographicInDoubles(c.x, c.y, c.z, bessel.a, bessel.f);
    largest_difference = std::max(largest_difference, std::fabs(held.latitude - fine.latitude));
  }
  EXPECT_GT(largest_difference, 1e-13);
  EXPECT_LT(largest_difference, 5e-11);
}

TEST(CartesianToGeographic, DoublesVariantReadsFlatteningAboveOneAsInverse) {
  const Ellipsoid grs80 = EllipsoidRecord(kGrs80, 50.0);
  const CartesianPoint c = GeographicToCartesian(51.5, 7.25, 120.0, grs80);
  const EllipsoidalPosition by_f = CartesianToGeographicInDoubles(c.x, c.y, c.z, grs80.a, grs80.f);
  const EllipsoidalPosition by_inverse =
      CartesianToGeographicInDoubles(c.x, c.y, c.z, grs80.a, 298.257222101);
  EXPECT_NEAR(by_f.latitude, 51.5, 1e-13);
  EXPECT_NEAR(by_f.height, 120.0, 1e-8);
  EXPECT_NEAR(by_inverse.latitude, by_f.latitude, 1e-14);
  EXPECT_NEAR(by_inverse.height, by_f.height, 1e-8);
}

TEST(CartesianToGeographic, LongitudeIsThePlainArcTangent) {
  // Valid for X > 0; on the far side of the earth the longitude comes out half a turn off.
  const Ellipsoid bessel = EllipsoidRecord(kBessel, 50.0);
  const CartesianPoint west = GeographicToCartesian(50.0, -75.0, 0.0, bessel);
  EXPECT_NEAR(CartesianToGeographic(west.x, west.y, west.z, bessel).longitude, -75.0, 1e-12);
  const CartesianPoint far = GeographicToCartesian(50.0, 170.0, 0.0, bessel);
  EXPECT_NEAR(CartesianToGeographic(far.x, far.y, far.z, bessel).longitude, -10.0, 1e-12);
}

TEST(GridToCartesian, IsGridToGeographicThenGeographicToCartesian) {
  // Checked against GeographicLib for a Gauss-Krüger point 150 km east of its meridian: the
  // grid coordinates are the oracle's own, so the difference is the error of the inverse
  // projection (below 0.2 mm) carried into space.
  const Ellipsoid bessel = EllipsoidRecord(kBessel, 50.0);
  const double lat = 52.25, lon = 11.2;
  const GridPoint g = GeographicToGrid(Projection::kGaussKrueger, 9, lat, lon, bessel);
  const CartesianPoint c = GridToCartesian(Projection::kGaussKrueger, g.northing, g.easting,
                                           250.0, bessel);
  double x, y, z;
  GeographicLib::Geocentric(bessel.a, bessel.f).Forward(lat, lon, 250.0, x, y, z);
  EXPECT_NEAR(c.x, x, 2e-4);
  EXPECT_NEAR(c.y, y, 2e-4);
  EXPECT_NEAR(c.z, z, 2e-4);
}

}  // namespace
}  // namespace lota
