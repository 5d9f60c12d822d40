/*
 * Converts between geographic and earth-centred cartesian coordinates using a record's a and f.
 * The forward direction is closed. The two inverse variants share NextLatitude and HeightAt and
 * differ only in how the latitude is stored between rounds and when they stop. GridToCartesian
 * chains a grid-to-geographic step with the forward formula on the same record.
 */
#include "geodesy/geocentric.h"

#include <cmath>
#include <numbers>

#include "text/real48.h"

namespace lota {
namespace {

// Radius of curvature in the prime vertical, N = a / sqrt(1 − e² sin²B), with e² = 2f − f²
// (as the ellipsoid record computes it).
double PrimeVerticalRadius(double a, double e2, double sin_b) {
  return a / std::sqrt(1.0 - e2 * sin_b * sin_b);
}

// One round of the latitude iteration: the new latitude for the current one.
double NextLatitude(double b, double z, double p, double a, double f, double e2) {
  const double n = PrimeVerticalRadius(a, e2, std::sin(b));
  // The height is recovered from Z and the current latitude, then fed into the latitude update.
  // With sin B = 0 this divides by zero.
  const double h = z / std::sin(b) - (1.0 - f) * (1.0 - f) * n;
  return std::atan((z / p) / (1.0 - e2 * n / (n + h)));
}

double HeightAt(double b, double z, double a, double f, double e2) {
  const double n = PrimeVerticalRadius(a, e2, std::sin(b));
  // This is the same height expression as in the iteration, evaluated once at the final latitude.
  return z / std::sin(b) - (1.0 - f) * (1.0 - f) * n;
}

}  // namespace

CartesianPoint GeographicToCartesian(double latitude_deg, double longitude_deg, double height,
                                     const Ellipsoid& ellipsoid) {
  const double a = ellipsoid.a;
  const double f = ellipsoid.f;
  const double e2 = 2.0 * f - f * f;
  const double b_ax = a * (1.0 - f);
  const double ep2 = (a * a - b_ax * b_ax) / (b_ax * b_ax);

  const double b = latitude_deg / kRhoDeg;
  const double l = longitude_deg / kRhoDeg;
  const double sin_b = std::sin(b);
  const double cos_b = std::cos(b);
  const double n = PrimeVerticalRadius(a, e2, sin_b);
  const double v = std::sqrt(1.0 + ep2 * cos_b * cos_b);

  CartesianPoint c;
  c.x = (n + height) * cos_b * std::cos(l);
  c.y = (n + height) * cos_b * std::sin(l);
  // b / V equals (1 − e²) N, so this is Z = ((1 − e²) N + h) sin B.
  c.z = (b_ax / v + height) * sin_b;
  return c;
}

EllipsoidalPosition CartesianToGeographic(double x, double y, double z,
                                          const Ellipsoid& ellipsoid) {
  constexpr int kMaxRounds = 20;
  const double a = ellipsoid.a;
  const double f = ellipsoid.f;
  const double e2 = 2.0 * f - f * f;
  const double p = std::sqrt(x * x + y * y);

  // Every latitude, the start included, is rounded to a 6-byte real, so the loop can end on exact
  // equality. If the value never repeats, the loop leaves after 20 rounds with the last value.
  double b = RoundToReal48(std::numbers::pi / 4.0);
  for (int round = 0; round < kMaxRounds; ++round) {
    const double next = RoundToReal48(NextLatitude(b, z, p, a, f, e2));
    if (next == b) break;
    b = next;
  }

  EllipsoidalPosition g;
  g.latitude = b * kRhoDeg;
  g.longitude = std::atan(y / x) * kRhoDeg;
  g.height = HeightAt(b, z, a, f, e2);
  return g;
}

EllipsoidalPosition CartesianToGeographicInDoubles(double x, double y, double z,
                                                   double semi_major_axis, double flattening) {
  constexpr int kMaxRounds = 50;
  const double a = semi_major_axis;
  // A value above 1 is read as inverse flattening: 298.257222101 becomes about 0.0033528.
  const double f = flattening > 1.0 ? 1.0 / flattening : flattening;
  const double e2 = 2.0 * f - f * f;
  const double p = std::sqrt(x * x + y * y);

  double b = std::numbers::pi / 4.0;
  for (int round = 0; round < kMaxRounds; ++round) {
    const double next = NextLatitude(b, z, p, a, f, e2);
    // The test runs before the assignment, so b always ends as the last computed latitude, whether
    // the loop settles or runs out of rounds.
    const bool settled = std::fabs(next - b) < 1e-15;
    b = next;
    if (settled) break;
  }

  EllipsoidalPosition g;
  g.latitude = b * kRhoDeg;
  g.longitude = std::atan(y / x) * kRhoDeg;
  g.height = HeightAt(b, z, a, f, e2);
  return g;
}

CartesianPoint GridToCartesian(Projection projection, double northing, double easting,
                               double height, const Ellipsoid& reference) {
  // The grid point's latitude and longitude feed the forward formula on the same record, and the
  // height is added as given.
  const GeographicPoint g = GridToGeographic(projection, northing, easting, reference);
  return GeographicToCartesian(g.latitude, g.longitude, height, reference);
}

}  // namespace lota
