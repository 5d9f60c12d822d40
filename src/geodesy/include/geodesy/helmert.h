// Seven-parameter similarity (Helmert) transformation of earth-centred cartesian coordinates
// between two geodetic datums, in the small-angle form with the rotation signs of the
// "coordinate frame" convention (ISO 19111 / EPSG method 1032):
//
//   X' = (1 + dM) ( X + RZ Y − RY Z) + dX
//   Y' = (1 + dM) (−RZ X + Y + RX Z) + dY
//   Z' = (1 + dM) ( RY X − RX Y + Z) + dZ
//
// Rotations in radians and dM as a factor here; the readers of the suite convert arc seconds
// (÷ 3600 ÷ 57.2957795130823) and ppm (÷ 1e6) on reading.
#pragma once

#include "geodesy/geocentric.h"

namespace lota {

struct HelmertParameters {
  double dx = 0.0, dy = 0.0, dz = 0.0;  // translations, m
  double scale = 0.0;                   // dM, a factor (1 ppm = 1e-6)
  double rx = 0.0, ry = 0.0, rz = 0.0;  // rotations, rad
};

enum class HelmertDirection { kForward, kReverse };

// The parameters of the way back. M = (1 + dM) R is the 3 × 3 matrix of the forward formula and
// M⁻¹ (elements m'ij) its exact inverse; then dM' = m'11 − 1, RX' = m'23, RY' = m'31,
// RZ' = m'12 and (dX', dY', dZ') = −M⁻¹ (dX, dY, dZ). Applied with the same three formulas
// these reproduce M⁻¹ only to second order in the small parameters (terms of dM·R and R²):
// a forward and reverse round trip returns the point to 0.73 mm for parameters of the size of
// a national datum change (DHDN to ETRS89: shifts of 600 m, rotations up to 2.5″, dM of
// 6.7 ppm), and the suite relies on exactly this behaviour.
HelmertParameters ReverseHelmertParameters(const HelmertParameters& forward);

// Transforms a point with the parameters (kForward) or with ReverseHelmertParameters of them
// (kReverse).
CartesianPoint Helmert7(HelmertDirection direction, const CartesianPoint& point,
                        const HelmertParameters& parameters);

}  // namespace lota
