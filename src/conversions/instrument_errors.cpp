// Instrument errors from two-face sights and the reductions of single sights.
#include <algorithm>
#include <cmath>

#include "conversions/set_means.h"

namespace lota::conv {

namespace {

// Every trigonometric call in this file takes radians, so an angle in gon is divided by kRho
// before it goes into sin, cos or atan.
double Rad(double gon) { return gon / kRho; }

// Below this the cosine of a zenith angle counts as 0 (a level sight).
constexpr double kLevel = 1e-12;

}  // namespace

// Steps of 200 gon rather than 400, because the face-II reading of the same target lies about 200
// gon from the face-I reading. Example: 199.99 leaves the loop as -0.01, so the two-face
// difference becomes a small signed error in [-100, 100].
double ReduceFaceDifference(double d) {
  while (d > 100.0) d -= 200.0;
  while (d < -100.0) d += 200.0;
  return d;
}

// std::fmod keeps the sign of its argument, so -10 comes back as -10 and is lifted to 390.
double NormalizeDirection(double direction) {
  double r = std::fmod(direction, 400.0);
  if (r < 0) r += 400.0;
  // A tiny negative remainder such as -1e-14 plus 400 can round to exactly 400.0; this keeps the
  // result below 400.
  if (r >= 400.0) r -= 400.0;
  return r == 0 ? 0.0 : r;  // never -0
}

// Brings a difference into (-200, 200]. Example: 390 becomes -10, and -200 becomes 200. The result
// is the shortest signed turn between two directions.
double ReduceDifference(double d) {
  double r = std::fmod(d, 400.0);
  if (r > 200.0) r -= 400.0;
  if (r <= -200.0) r += 400.0;
  return r;
}

// The reading error r of the face-I sight and its zenith angle: half the two-face difference,
// taken from the face the first line was recorded in.
static void FaceOneError(const TwoFaceSight& s, double& r, double& z) {
  // The reading error is half the face difference. Example: 0.0000 and 200.0020 give a difference
  // of 0.0020, reduced to 0.0020, so r = 0.0010.
  r = ReduceFaceDifference(s.second_direction - s.first_direction) / 2.0;
  // A zenith below 200 means the first line was taken in face I. Otherwise the first line is face
  // II, so the sign of r flips and the face-I zenith is the second one.
  if (s.first_zenith < 200.0) {
    z = s.first_zenith;
  } else {
    r = -r;
    z = s.second_zenith;
  }
}

double CollimationError(const TwoFaceSight& sight) {
  double r = 0, z = 0;
  FaceOneError(sight, r, z);
  double arg = std::sin(Rad(r)) * std::sin(Rad(z));
  // Rounding can push the product of two sines a hair past ±1, which would make std::asin return
  // NaN.
  arg = std::clamp(arg, -1.0, 1.0);
  return std::asin(arg) * kRho;
}

double TrunnionAxisError(const TwoFaceSight& sight, double c) {
  double r = 0, z = 0;
  FaceOneError(sight, r, z);
  const double sz = std::sin(Rad(z));
  const double cz = std::cos(Rad(z));
  // A level sight (cos z near 0) or sin z of 0 would divide by zero below. Such a sight yields no
  // trunnion-axis error at all.
  if (std::fabs(cz) < kLevel || sz == 0) return 0.0;
  return std::atan(std::sin(Rad(r - c / sz)) * sz / cz) * kRho;
}

double VerticalIndexError(double z1, double z2) { return (400.0 - z1 - z2) / 2.0; }

double CorrectForAxisErrors(double direction, double zenith, double c, double k) {
  const double sz = std::sin(Rad(zenith));
  const double cz = std::cos(Rad(zenith));
  if (c != 0 && sz != 0) direction += c / sz;
  if (k != 0 && std::fabs(cz) >= kLevel) direction += k * cz / sz;
  return direction;
}

double HorizontalDistance(double slope, double zenith) {
  // A zenith above 200 is a face-II reading and is mirrored to its face-I value. The slope is then
  // reduced with the sine of that value.
  const double z = zenith > 200.0 ? 400.0 - zenith : zenith;
  return slope * std::sin(Rad(z));
}

double SightHeightDifference(double instrument_height, double horizontal, double zenith,
                             double target_height) {
  // A missing (non-positive) distance, zenith or instrument height gives kNoHeight instead of a
  // number. Callers test for it against kNoHeightLimit.
  if (horizontal <= 0 || zenith <= 0 || instrument_height <= 0) return kNoHeight;
  const double z = zenith > 200.0 ? 400.0 - zenith : zenith;
  // g grows with the square of the horizontal distance and is added to every height difference,
  // level sights included.
  const double g = 6.8166e-8 * horizontal * horizontal;
  const double cz = std::cos(Rad(z));
  if (z == 100.0 || std::fabs(cz) < kLevel) return instrument_height + g - target_height;
  return instrument_height + g + horizontal * cz / std::sin(Rad(z)) - target_height;
}

ZenithAndSlope SightFromDistanceAndHeight(double w1, double w2) {
  if (w1 <= 0) return {};
  ZenithAndSlope s;
  // Inverts the height formula: atan2 of the horizontal distance w1 and the height difference w2
  // (less the same quadratic term) gives the zenith. The slope is then w1 divided by sin of that
  // zenith.
  s.zenith = std::atan2(w1, w2 - 6.8166e-8 * w1 * w1) * kRho;
  s.slope = w1 / std::sin(Rad(s.zenith));
  return s;
}

}  // namespace lota::conv
