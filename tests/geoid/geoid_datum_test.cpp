// The datum round trip of the grid models and the undulation from a height reference surface.
#include "geoid/geoid_datum.h"

#include <GeographicLib/Geocentric.hpp>
#include <gtest/gtest.h>

#include "geodesy/geocentric.h"

namespace lota {
namespace {

// Rotations are given in seconds of arc and divided by 206264.806, the seconds of arc in one
// radian. The shift is large enough that a skipped or reversed transformation moves the result by
// metres.
HelmertParameters DatumShift() {
  HelmertParameters h;  // of the size of DHDN to ETRS89
  h.dx = 582.0;
  h.dy = 105.0;
  h.dz = 414.0;
  h.scale = 8.3e-6;
  h.rx = 1.04 / 206264.806;
  h.ry = 0.35 / 206264.806;
  h.rz = -3.08 / 206264.806;
  return h;
}

// With the same ellipsoid on both sides and a zero shift, the round trip is the identity. The
// model is asked at the input point, and its 47.25 comes back unchanged.
TEST(DatumRoundTripUndulation, WithoutADatumChangeIsTheModelValue) {
  const Ellipsoid grs80 = EllipsoidRecord(kGrs80, 50.0);
  double asked_b = 0, asked_l = 0;
  const auto und = DatumRoundTripUndulation(50.3, 8.1, grs80, grs80, HelmertParameters{}, [&](double b, double l) {
    asked_b = b;
    asked_l = l;
    return std::optional<double>(47.25);
  });
  ASSERT_TRUE(und.has_value());
  EXPECT_NEAR(*und, 47.25, 1e-5);
  EXPECT_NEAR(asked_b, 50.3, 1e-9);
  EXPECT_NEAR(asked_l, 8.1, 1e-12);
}

TEST(DatumRoundTripUndulation, AsksTheModelInItsOwnDatumAndCarriesTheSurfaceBack) {
  const Ellipsoid bessel = EllipsoidRecord(kBessel, 50.0);
  const Ellipsoid grs80 = EllipsoidRecord(kGrs80, 50.0);
  const HelmertParameters h = DatumShift();
  double asked_b = 0, asked_l = 0;
  // The callback records where the model is queried, so the forward leg is checked apart from the
  // returned height.
  const auto und = DatumRoundTripUndulation(50.3, 8.1, bessel, grs80, h, [&](double b, double l) {
    asked_b = b;
    asked_l = l;
    return std::optional<double>(47.25);
  });
  ASSERT_TRUE(und.has_value());

  // The same road with GeographicLib's exact conversions.
  const GeographicLib::Geocentric gl_bessel(bessel.a, bessel.f), gl_grs80(grs80.a, grs80.f);
  CartesianPoint p;
  // Forward leg: the point at height 0 on Bessel, shifted into the GRS80 frame, is where the model
  // must be asked.
  gl_bessel.Forward(50.3, 8.1, 0.0, p.x, p.y, p.z);
  const CartesianPoint q = Helmert7(HelmertDirection::kForward, p, h);
  double b, l, height;
  gl_grs80.Reverse(q.x, q.y, q.z, b, l, height);
  EXPECT_NEAR(asked_b, b, 1e-9);
  EXPECT_NEAR(asked_l, l, 1e-12);
  CartesianPoint s;
  // Return leg: the surface 47.25 m above GRS80 there, shifted back, has a Bessel height that is
  // the expected undulation.
  gl_grs80.Forward(b, l, 47.25, s.x, s.y, s.z);
  const CartesianPoint back = Helmert7(HelmertDirection::kReverse, s, h);
  gl_bessel.Reverse(back.x, back.y, back.z, b, l, height);
  EXPECT_NEAR(*und, height, 1e-4);
  // Far from the model value: the two ellipsoids lie some metres apart here.
  EXPECT_GT(std::fabs(*und - 47.25), 1.0);

  // If the model has no value at the shifted position, there is no undulation.
  EXPECT_FALSE(DatumRoundTripUndulation(50.3, 8.1, bessel, grs80, h, [](double, double) {
                 return std::optional<double>();
               }).has_value());
}

// The expected undulation is (H + N) / (1 + m) − H. For H = 300, N = 47.5 and m = −1e-5 that is
// 347.5 / 0.99999 − 300 ≈ 47.503475. With m = 0 it stays 47.5 at any height.
TEST(HeightReferenceSurfaceUndulation, ScalesHeightAndSurfaceByTheHeightScaleFactor) {
  const Ellipsoid grs80 = EllipsoidRecord(kGrs80, 50.0);
  auto surface = [](double, double) { return std::optional<double>(47.5); };
  struct Case {
    double height, m, und;
  } cases[] = {
      {300.0, 0.0, 47.5},
      {300.0, -1.0e-5, (300.0 + 47.5) / (1.0 - 1.0e-5) - 300.0},
      {1200.0, 2.5e-6, (1200.0 + 47.5) / (1.0 + 2.5e-6) - 1200.0},
  };
  for (const Case& c : cases) {
    const auto und = HeightReferenceSurfaceUndulation(50.3, 8.1, c.height, grs80, HelmertParameters{}, c.m, surface);
    ASSERT_TRUE(und.has_value());
    EXPECT_NEAR(*und, c.und, 1e-6);
  }
  // Without a surface value there is no undulation, even with a zero scale factor.
  EXPECT_FALSE(HeightReferenceSurfaceUndulation(50.3, 8.1, 300.0, grs80, HelmertParameters{}, 0.0,
                                                [](double, double) { return std::optional<double>(); })
                   .has_value());
}

}  // namespace
}  // namespace lota
