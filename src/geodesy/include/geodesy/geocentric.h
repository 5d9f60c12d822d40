// Conversions between geographic coordinates (latitude, longitude, ellipsoidal height) and
// earth-centred cartesian coordinates on the suite's reference ellipsoids.
//
// The forward conversion is the closed formula; the inverse is the classical fixed-point
// iteration on the latitude (Heiskanen and Moritz, "Physical Geodesy", 1967, section 5-3),
// started at 45°. Compared with GeographicLib's Geocentric (exact to a few nm) for latitudes 45° to
// 56°, longitudes −3.5° to 20° and heights −100 m to 5000 m (see tests/geodesy):
//
//   GeographicToCartesian   X, Y, Z ≤ 2e-9 m (rounding only)
//   CartesianToGeographic   latitude ≤ 2.2e-11° (2.4 µm: the latitude is held as a 6-byte
//                           real), longitude ≤ 6e-15°, height ≤ 2.4e-6 m
//
// Latitudes and longitudes in degrees, lengths in metres.
#pragma once

#include "geodesy/ellipsoid.h"
#include "geodesy/transverse_mercator.h"

namespace lota {

// Earth-centred cartesian coordinates, m: X towards longitude 0 in the equator, Z towards the
// north pole, Y completing a right-handed frame.
struct CartesianPoint {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

// Latitude and longitude (degrees) and ellipsoidal height (m).
struct EllipsoidalPosition {
  double latitude = 0.0;
  double longitude = 0.0;
  double height = 0.0;
};

// B, L (degrees, any longitude) and ellipsoidal height h (m) to X, Y, Z on the ellipsoid of the
// record (its a and f; N is taken at B): with b = a (1 − f), e'² = (a² − b²) / b² and
// V = sqrt(1 + e'² cos²B),
//
//   X = (N + h) cos B cos L,  Y = (N + h) cos B sin L,  Z = (b / V + h) sin B.
CartesianPoint GeographicToCartesian(double latitude_deg, double longitude_deg, double height,
                                     const Ellipsoid& ellipsoid);

// X, Y, Z (m) to B, L, h on the ellipsoid of the record (its a and f).
//
// Longitude: the plain arc tangent of Y / X, so X must be positive (longitudes between −90°
// and 90°), which covers every network the suite serves. Latitude: fixed-point iteration from
// B = π/4 with p = sqrt(X² + Y²):
//
//   N = N(B),  h = Z / sin B − (1 − f)² N,  B' = arctan((Z / p) / (1 − e² N / (N + h))).
//
// The latitude is held as a 6-byte real between the rounds, as the suite always has; the
// iteration ends when the stored latitude no longer changes (at most 20 rounds; it converges
// by a factor of about e² per round and needs six or seven). The height uses the same
// expression with the final latitude. The height expression divides by sin B: the conversion
// is not meant for points near the equator (|B| below about 1°).
EllipsoidalPosition CartesianToGeographic(double x, double y, double z,
                                          const Ellipsoid& ellipsoid);

// The same iteration entirely in doubles, in the form the height reference surface library
// uses: `flattening` greater than 1 is read as 1/f, and the iteration ends when the latitude
// changes by less than 1e-15 rad (at most 50 rounds). Latitude ≤ 1.5e-14°, height ≤ 2e-9 m
// against GeographicLib over the same points.
EllipsoidalPosition CartesianToGeographicInDoubles(double x, double y, double z,
                                                   double semi_major_axis, double flattening);

// Grid to geographic (GridToGeographic on the reference record) and on to cartesian
// (GeographicToCartesian on the same ellipsoid), with the ellipsoidal height h (m).
CartesianPoint GridToCartesian(Projection projection, double northing, double easting,
                               double height, const Ellipsoid& reference);

}  // namespace lota
