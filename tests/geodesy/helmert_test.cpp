#include "geodesy/helmert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <gtest/gtest.h>

#include "geodesy/ellipsoid.h"
#include "geodesy/geocentric.h"

namespace lota {
namespace {

constexpr double kArcSecond = 1.0 / 3600.0 / 57.2957795130823;  // as the readers convert

TEST(Helmert7, ForwardMatchesThePublishedCoordinateFrameExample) {
  // WGS 72 to WGS 84 by the coordinate frame rotation (EPSG guidance note 7-2, method 1032):
  // tZ = 4.5 m, rZ = −0.554″, dS = 0.219 ppm. The guide prints the result to the centimetre;
  // its X is 6 mm above the exact value (3657660.774), so the check allows 1 cm.
  HelmertParameters p;
  p.dz = 4.5;
  p.rz = -0.554 * kArcSecond;
  p.scale = 0.219e-6;
  const CartesianPoint q =
      Helmert7(HelmertDirection::kForward, {3657660.66, 255768.55, 5201382.11}, p);
  EXPECT_NEAR(q.x, 3657660.78, 0.01);
  EXPECT_NEAR(q.y, 255778.43, 0.005);
  EXPECT_NEAR(q.z, 5201387.75, 0.005);
}

TEST(Helmert7, RotationsTurnTheFrameAboutEachAxis) {
  // A small positive rotation of the frame about one axis moves a point on the next axis
  // towards minus the one after it: (0, 1, 0) about X gets Z' = −RX, and so on round.
  HelmertParameters p;
  const double r = 1e-6;
  p.rx = r;
  EXPECT_NEAR(Helmert7(HelmertDirection::kForward, {0, 1e6, 0}, p).z, -r * 1e6, 1e-12);
  EXPECT_NEAR(Helmert7(HelmertDirection::kForward, {0, 0, 1e6}, p).y, r * 1e6, 1e-12);
  p = {};
  p.ry = r;
  EXPECT_NEAR(Helmert7(HelmertDirection::kForward, {0, 0, 1e6}, p).x, -r * 1e6, 1e-12);
  EXPECT_NEAR(Helmert7(HelmertDirection::kForward, {1e6, 0, 0}, p).z, r * 1e6, 1e-12);
  p = {};
  p.rz = r;
  EXPECT_NEAR(Helmert7(HelmertDirection::kForward, {1e6, 0, 0}, p).y, -r * 1e6, 1e-12);
  EXPECT_NEAR(Helmert7(HelmertDirection::kForward, {0, 1e6, 0}, p).x, r * 1e6, 1e-12);
}

TEST(Helmert7, ReverseParametersComeFromTheExactInverseMatrix) {
  // Closed forms of the inverse for one parameter at a time.
  struct Case {
    HelmertParameters forward;
    HelmertParameters reverse;
  };
  const double r = 3e-5, s = 2e-5;
  const Case cases[] = {
      {{.dx = 1.5, .dy = -2.0, .dz = 3.25}, {.dx = -1.5, .dy = 2.0, .dz = -3.25}},
      {{.scale = s}, {.scale = 1.0 / (1.0 + s) - 1.0}},
      {{.rz = r}, {.scale = -r * r / (1.0 + r * r), .rz = -r / (1.0 + r * r)}},
      {{.rx = r}, {.scale = 0.0, .rx = -r / (1.0 + r * r)}},
      {{.dx = 100.0, .scale = s}, {.dx = -100.0 / (1.0 + s), .scale = 1.0 / (1.0 + s) - 1.0}},
  };
  for (const Case& c : cases) {
    const HelmertParameters p = ReverseHelmertParameters(c.forward);
    EXPECT_NEAR(p.dx, c.reverse.dx, 1e-12);
    EXPECT_NEAR(p.dy, c.reverse.dy, 1e-12);
    EXPECT_NEAR(p.dz, c.reverse.dz, 1e-12);
    EXPECT_NEAR(p.scale, c.reverse.scale, 2e-16);  // m'11 − 1 loses the leading digits
    EXPECT_NEAR(p.rx, c.reverse.rx, 1e-18);
    EXPECT_NEAR(p.ry, c.reverse.ry, 1e-18);
    EXPECT_NEAR(p.rz, c.reverse.rz, 1e-18);
  }
}

TEST(Helmert7, ReverseUndoesForwardToSecondOrder) {
  // Parameters of the size of a national datum change (DHDN to ETRS89 for Germany as a
  // whole: shifts of some hundred metres, rotations up to 2.5″, scale 6.7 ppm). The reverse
  // parameters applied with the forward formulas reproduce the inverse matrix only to second
  // order; over Germany the round trip closes to 0.73 mm (measured), the tolerance.
  HelmertParameters p;
  p.dx = 598.1;
  p.dy = 73.7;
  p.dz = 418.2;
  p.rx = 0.202 * kArcSecond;
  p.ry = 0.045 * kArcSecond;
  p.rz = -2.455 * kArcSecond;
  p.scale = 6.7e-6;
  const Ellipsoid bessel = EllipsoidRecord(kBessel, 50.0);
  double largest = 0.0;
  for (double lat = 47.0; lat <= 55.0; lat += 1.0) {
    for (double lon = 6.0; lon <= 15.0; lon += 1.0) {
      const CartesianPoint a = GeographicToCartesian(lat, lon, 200.0, bessel);
      const CartesianPoint b = Helmert7(HelmertDirection::kForward, a, p);
      EXPECT_GT(std::fabs(b.x - a.x), 500.0);
      const CartesianPoint c = Helmert7(HelmertDirection::kReverse, b, p);
      largest = std::max({largest, std::fabs(c.x - a.x), std::fabs(c.y - a.y),
                          std::fabs(c.z - a.z)});
    }
  }
  std::printf("measured Helmert round trip: %.3g m\n", largest);
  EXPECT_LE(largest, 0.00075);
}

}  // namespace
}  // namespace lota
