/*
 * Computes grid reductions of distances and directions for Gauss–Krüger and UTM eastings, and the
 * azimuth of a coordinate difference. Eastings lose their zone millions and the false easting.
 * Eastings up to 100 km count as local and get no reduction.
 */
#include "geodesy/grid_reductions.h"

#include <cmath>
#include <numbers>

namespace lota {
namespace {

constexpr double kUtmScaleSquared = 0.99920016;  // 0.9996²
constexpr double kZoneWidth = 1000000.0;
constexpr double kFalseEasting = 500000.0;
constexpr double kLocalLimit = 100000.0;  // eastings up to this are local coordinates

// Removes the zone millions from an easting that carries them.
double WithoutZone(double y) {
  // Example: 4512345.6 becomes 512345.6. Values up to 1,000,000 stay as they are.
  return y > kZoneWidth ? y - std::trunc(y / kZoneWidth) * kZoneWidth : y;
}

// 1 / (6 N M), scaled for UTM; 0 for an unknown projection value.
double ReductionFactor(Projection projection, const Ellipsoid& record) {
  const double gk = 1.0 / (6.0 * record.N * record.M);
  switch (projection) {
    case Projection::kGaussKrueger: return gk;
    case Projection::kUtm: return gk / kUtmScaleSquared;
  }
  return 0.0;
}

}  // namespace

double GridAzimuth(double dy, double dx) {
  // A zero difference gives 0; otherwise the result is atan2 of east over north, moved into [0,
  // 2π).
  if (dy == 0.0 && dx == 0.0) return 0.0;
  const double t = std::atan2(dy, dx);
  return t < 0.0 ? t + 2.0 * std::numbers::pi : t;
}

double DistanceReduction(Projection projection, double y1, double y2, double distance,
                         const Ellipsoid& reference) {
  y1 = WithoutZone(y1);
  y2 = WithoutZone(y2);
  // Only y1 decides whether the line is local; y2 loses the false easting only when it lies above
  // the limit.
  if (y1 <= kLocalLimit) return 0.0;
  y1 -= kFalseEasting;
  if (y2 > kLocalLimit) y2 -= kFalseEasting;
  // Example: y1 = y2 = 600000 m become 100000 each, giving 3e10 m². With N ≈ M ≈ 6.38e6 m the
  // factor is about 4.1e-15, so a 1000 m line gets about 0.12 m.
  return distance * (y1 * y1 + y1 * y2 + y2 * y2) * ReductionFactor(projection, reference);
}

double DirectionReduction(Projection projection, double ys, double xs, double yt, double xt,
                          const Ellipsoid& reduction) {
  ys = WithoutZone(ys);
  yt = WithoutZone(yt);
  if (ys <= kLocalLimit || yt <= kLocalLimit) return 0.0;
  ys -= kFalseEasting;
  yt -= kFalseEasting;
  // The constant equals kRhoGon and turns the radians into gon.
  return (xs - xt) * (2.0 * ys + yt) * ReductionFactor(projection, reduction) *
         63.66197723675813;
}

}  // namespace lota
