#include "geodesy/transverse_mercator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include <GeographicLib/TransverseMercator.hpp>
#include <gtest/gtest.h>

#include "geodesy/ellipsoid.h"

namespace lota {
namespace {

// Values the suite has always listed for these points; the digits shown are the digits the
// listings print.
TEST(TransverseMercator, BesselGaussKruegerReferencePoint) {
  const Ellipsoid bessel = EllipsoidRecord(kBessel, 50.5);
  const GridPoint g = GeographicToGrid(Projection::kGaussKrueger, 9, 50.0, 10.0, bessel);
  EXPECT_NEAR(g.northing, 5540758.788, 0.0005);
  EXPECT_NEAR(g.easting, 3571686.387, 0.0005);
  EXPECT_NEAR(g.convergence_gon, 0.851196, 0.5e-6);
  EXPECT_NEAR(g.scale, 1.0000631, 0.5e-7);

  const GeographicPoint p = GridToGeographic(Projection::kGaussKrueger, g.northing, g.easting,
                                             bessel);
  EXPECT_NEAR(p.latitude, 50.0, 1e-9);
  EXPECT_NEAR(p.longitude, 10.0, 1e-9);
  EXPECT_NEAR(p.convergence_gon, g.convergence_gon, 1e-9);
  EXPECT_NEAR(p.scale, g.scale, 1e-9);
}

TEST(TransverseMercator, Grs80UtmReferencePoint) {
  const Ellipsoid grs80 = EllipsoidRecord(kGrs80, 52.0);
  const GridPoint g = GeographicToGrid(Projection::kUtm, 15, 52.0, 13.2, grs80);
  EXPECT_NEAR(g.northing, 5762567.941, 0.0005);
  EXPECT_NEAR(g.easting, 33376433.920, 0.0005);

  const GeographicPoint p = GridToGeographic(Projection::kUtm, g.northing, g.easting, grs80);
  EXPECT_NEAR(p.latitude, 52.0, 1e-9);
  EXPECT_NEAR(p.longitude, 13.2, 1e-9);
}

TEST(TransverseMercator, UtmScaleIsTheSixByteReal) {
  EXPECT_EQ(CentralScaleFactor(Projection::kUtm), 0.9996000000001004);
  EXPECT_EQ(CentralScaleFactor(Projection::kGaussKrueger), 1.0);
  // On the central meridian the point scale factor is k0 itself, to the last bit.
  const Ellipsoid grs80 = EllipsoidRecord(kGrs80, 50.0);
  EXPECT_EQ(GeographicToGrid(Projection::kUtm, 9, 50.0, 9.0, grs80).scale, 0.9996000000001004);
}

TEST(TransverseMercator, CentralMeridianGivesItsLongitudeExactly) {
  const Ellipsoid bessel = EllipsoidRecord(kBessel, 50.5);
  const GeographicPoint p = GridToGeographic(Projection::kGaussKrueger, 5600000.0, 3500000.0,
                                             bessel);
  EXPECT_EQ(p.longitude, 9.0);
  EXPECT_EQ(p.convergence_gon, 0.0);
  const GeographicPoint u = GridToGeographic(Projection::kUtm, 5600000.0, 32500000.0,
                                             EllipsoidRecord(kGrs80, 50.0));
  EXPECT_EQ(u.longitude, 9.0);
}

TEST(TransverseMercator, ZoneRules) {
  struct Case {
    Projection projection;
    int meridian;
    int zone;
  };
  const Case cases[] = {
      {Projection::kGaussKrueger, 6, 2},  {Projection::kGaussKrueger, 9, 3},
      {Projection::kGaussKrueger, 12, 4}, {Projection::kGaussKrueger, 15, 5},
      {Projection::kUtm, 3, 31},          {Projection::kUtm, 9, 32},
      {Projection::kUtm, 15, 33},         {Projection::kUtm, -3, 30},
      {Projection::kUtm, -177, 1},        {Projection::kUtm, 177, 60},
  };
  const Ellipsoid grs80 = EllipsoidRecord(kGrs80, 50.0);
  for (const Case& c : cases) {
    EXPECT_EQ(ZoneOfCentralMeridian(c.projection, c.meridian), c.zone) << c.meridian;
    EXPECT_EQ(CentralMeridianOfZone(c.projection, c.zone), c.meridian) << c.zone;
    // The zone is written into the millions of the easting, and read back from there.
    const GridPoint g = GeographicToGrid(c.projection, c.meridian, 50.0, c.meridian + 1.0, grs80);
    EXPECT_EQ(static_cast<int>(g.easting / 1e6), c.zone) << c.meridian;
    EXPECT_NEAR(GridToGeographic(c.projection, g.northing, g.easting, grs80).longitude,
                c.meridian + 1.0, 1e-9);
  }
}

TEST(TransverseMercator, MeridianArcMatchesTheKnownQuadrant) {
  // The quarter meridian of GRS 80 is 10 001 965.7293 m (Moritz, "Geodetic Reference System
  // 1980"); of the Bessel ellipsoid 10 000 855.7644 m.
  const double quarter = std::numbers::pi / 2.0;
  EXPECT_NEAR(MeridianArc(EllipsoidRecord(kGrs80, 0.0), quarter), 10001965.7293, 0.0005);
  EXPECT_NEAR(MeridianArc(EllipsoidRecord(kBessel, 0.0), quarter), 10000855.7644, 0.0005);
  EXPECT_EQ(MeridianArc(EllipsoidRecord(kBessel, 0.0), 0.0), 0.0);
}

// Comparison with Karney's Krüger series (GeographicLib, accurate to 5 nm) over latitudes 45° to
// 56° (step 0.25°) and up to ±3.5° from the central meridian (step 0.125°), both directions and
// both projections: Bessel Gauss-Krüger (k0 = 1, L0 = 9°) and GRS 80 UTM (k0 = 0.9996,
// L0 = 15°). The suite's series are truncated; each tolerance is set just above the largest
// error measured over this grid (the tests print the measured values as "measured ..."):
//
//                              measured GK     measured UTM    tolerance
//   forward   northing         9.05e-5 m       9.23e-5 m       1.0e-4 m
//             easting          6.05e-6 m       6.11e-6 m       7e-6 m
//             convergence      3.85e-8 gon     3.87e-8 gon     4e-8 gon
//             scale            8.25e-11        8.30e-11        9e-11
//   inverse   latitude         1.51e-9 deg     1.54e-9 deg     1.6e-9 deg (0.18 mm)
//             longitude        1.31e-10 deg    1.34e-10 deg    1.4e-10 deg
//             convergence      4.50e-8 gon     4.53e-8 gon     4.6e-8 gon
//             scale            2.87e-9         2.88e-9         2.9e-9
//
// The errors grow with the distance from the central meridian; the inverse scale factor
// carries the simplified last term e'⁴/4 cos²Bf q⁴.
struct Tolerances {
  double northing = 1.0e-4, easting = 7e-6, convergence_gon = 4e-8, scale = 9e-11;
  double latitude_deg = 1.6e-9, longitude_deg = 1.4e-10, inv_convergence_gon = 4.6e-8,
         inv_scale = 2.9e-9;
};

struct OracleCase {
  const char* name;
  Projection projection;
  int ellipsoid;
  int meridian;
  double k0;  // of the oracle
};

const OracleCase kOracleCases[] = {
    {"Gauss-Krueger/Bessel", Projection::kGaussKrueger, kBessel, 9, 1.0},
    {"UTM/GRS80", Projection::kUtm, kGrs80, 15, 0.9996},
};

struct Errors {
  double northing = 0, easting = 0, convergence_gon = 0, scale = 0;  // forward
  double latitude_deg = 0, longitude_deg = 0, inv_convergence_gon = 0, inv_scale = 0;
};

Errors Measure(const OracleCase& c) {
  const Ellipsoid ell = EllipsoidRecord(c.ellipsoid, 50.0);
  const GeographicLib::TransverseMercator tm(ell.a, ell.f, c.k0);
  const double false_easting =
      500000.0 + 1e6 * ZoneOfCentralMeridian(c.projection, c.meridian);
  Errors e;
  for (int i = 0; i <= 44; ++i) {
    const double lat = 45.0 + 0.25 * i;
    for (int j = 0; j <= 56; ++j) {
      const double lon = c.meridian - 3.5 + 0.125 * j;
      double x, y, gamma, k;
      tm.Forward(c.meridian, lat, lon, x, y, gamma, k);
      const double gamma_gon = gamma / 0.9;

      const GridPoint g = GeographicToGrid(c.projection, c.meridian, lat, lon, ell);
      e.northing = std::max(e.northing, std::fabs(g.northing - y));
      e.easting = std::max(e.easting, std::fabs(g.easting - false_easting - x));
      e.convergence_gon = std::max(e.convergence_gon, std::fabs(g.convergence_gon - gamma_gon));
      e.scale = std::max(e.scale, std::fabs(g.scale - k));

      const GeographicPoint p = GridToGeographic(c.projection, y, x + false_easting, ell);
      e.latitude_deg = std::max(e.latitude_deg, std::fabs(p.latitude - lat));
      e.longitude_deg = std::max(e.longitude_deg, std::fabs(p.longitude - lon));
      e.inv_convergence_gon =
          std::max(e.inv_convergence_gon, std::fabs(p.convergence_gon - gamma_gon));
      e.inv_scale = std::max(e.inv_scale, std::fabs(p.scale - k));
    }
  }
  std::printf(
      "measured %s: forward northing %.3g m, easting %.3g m, convergence %.3g gon, scale %.3g;"
      " inverse latitude %.3g deg, longitude %.3g deg, convergence %.3g gon, scale %.3g\n",
      c.name, e.northing, e.easting, e.convergence_gon, e.scale, e.latitude_deg, e.longitude_deg,
      e.inv_convergence_gon, e.inv_scale);
  return e;
}

TEST(TransverseMercatorOracle, AgreesWithGeographicLibWithinTheMeasuredErrors) {
  for (const OracleCase& c : kOracleCases) {
    SCOPED_TRACE(c.name);
    const Errors e = Measure(c);
    const Tolerances tol;
    EXPECT_LE(e.northing, tol.northing);
    EXPECT_LE(e.easting, tol.easting);
    EXPECT_LE(e.convergence_gon, tol.convergence_gon);
    EXPECT_LE(e.scale, tol.scale);
    EXPECT_LE(e.latitude_deg, tol.latitude_deg);
    EXPECT_LE(e.longitude_deg, tol.longitude_deg);
    EXPECT_LE(e.inv_convergence_gon, tol.inv_convergence_gon);
    EXPECT_LE(e.inv_scale, tol.inv_scale);
  }
}

}  // namespace
}  // namespace lota
