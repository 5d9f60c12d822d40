// The ellipsoid codes as the geodetic computations see them, with the radii of curvature
// checked against GeographicLib.
#include <cmath>

#include <GeographicLib/Ellipsoid.hpp>
#include <gtest/gtest.h>

#include "geodesy/ellipsoid.h"
#include "geodesy/transverse_mercator.h"

namespace lota {
namespace {

TEST(EllipsoidCodes, ConstantsNamesAndFallback) {
  struct Case {
    int code;
    double a, inverse_f;
    bool known;
    const char* name;
  };
  const Case cases[] = {
      {0, 6377397.155, 299.1528128, true, "Unbekanntes Ellipsoid"},
      {1, 6377397.155, 299.1528128, true, "Bessel Ellipsoid"},
      {2, 6378388.0, 297.0, true, "Internationales Ellipsoid"},
      {3, 6378245.0, 298.3, true, "Krassowsky Ellipsoid"},
      {4, 6378135.0, 298.26, true, "WGS 72 Ellipsoid"},
      {5, 6378137.0, 298.257223563, true, "WGS 84 Ellipsoid"},
      {6, 6378137.0, 298.257222101, true, "GRS 80 Ellipsoid"},
      // Clarke 1866 is computed with its own constants but listed as unknown.
      {7, 6378206.4, 294.9786982, true, "Unbekanntes Ellipsoid"},
      {8, 6377397.155, 299.1528128, false, "Unbekanntes Ellipsoid"},
      {-1, 6377397.155, 299.1528128, false, "Unbekanntes Ellipsoid"},
  };
  for (const Case& c : cases) {
    const Ellipsoid e = EllipsoidRecord(c.code, 50.0);
    EXPECT_EQ(e.a, c.a) << c.code;
    EXPECT_DOUBLE_EQ(1.0 / e.f, c.inverse_f) << c.code;
    EXPECT_EQ(e.known, c.known) << c.code;
    EXPECT_EQ(EllipsoidName(c.code), c.name) << c.code;
  }
}

TEST(EllipsoidCodes, RadiiOfCurvatureAgreeWithGeographicLib) {
  for (int code = 1; code <= 7; ++code) {
    for (double lat : {0.0, 45.0, 50.5, 56.0, 89.0}) {
      const Ellipsoid e = EllipsoidRecord(code, lat);
      const GeographicLib::Ellipsoid oracle(e.a, e.f);
      EXPECT_NEAR(e.N, oracle.TransverseCurvatureRadius(lat), 1e-8) << code << " " << lat;
      EXPECT_NEAR(e.M, oracle.MeridionalCurvatureRadius(lat), 1e-8) << code << " " << lat;
    }
  }
}

TEST(EllipsoidCodes, ClarkeProjectsWithItsOwnConstants) {
  // Code 7 is a working ellipsoid for the projection: the same point lands elsewhere than
  // on Bessel, and comes back.
  const Ellipsoid clarke = EllipsoidRecord(kClarke1866, 50.0);
  const GridPoint c = GeographicToGrid(Projection::kGaussKrueger, 9, 50.0, 10.0, clarke);
  const GridPoint b =
      GeographicToGrid(Projection::kGaussKrueger, 9, 50.0, 10.0, EllipsoidRecord(kBessel, 50.0));
  EXPECT_GT(std::fabs(c.northing - b.northing), 100.0);
  const GeographicPoint back = GridToGeographic(Projection::kGaussKrueger, c.northing, c.easting,
                                                clarke);
  EXPECT_NEAR(back.latitude, 50.0, 1e-9);
  EXPECT_NEAR(back.longitude, 10.0, 1e-9);
}

}  // namespace
}  // namespace lota
