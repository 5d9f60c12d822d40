// Reference ellipsoids and the ellipsoid record the geodetic computations work with.
#pragma once

#include <string>

namespace lota {

// Ellipsoid codes of the control file and of the geoid models.
enum EllipsoidCode {
  kBessel = 1,
  kInternational = 2,  // Hayford
  kKrassowsky = 3,
  kWgs72 = 4,
  kWgs84 = 5,
  kGrs80 = 6,
  kClarke1866 = 7,
};

// Semi-major axis a (m) and flattening f of an ellipsoid, and the radii of curvature at the
// latitude the record was built for.
struct Ellipsoid {
  int code = kBessel;
  bool known = true;    // false for a code outside 0..7 (built with the Bessel values)
  double a = 0.0;       // semi-major axis, m
  double f = 0.0;       // flattening
  double latitude = 0.0;  // degrees, the latitude N and M belong to
  double N = 0.0;       // radius of curvature in the prime vertical, m: a / W
  double M = 0.0;       // meridian radius of curvature, m: a (1 − f)² / W³
};

// Builds the record for an ellipsoid code and a latitude in degrees, with
// e² = 2f − f² and W = sqrt(1 − e² sin²B). Code 0 gives the Bessel values; a code above 7 or
// below 0 gives the Bessel values with `known` false (the caller reports
// "Fehler : Unbekanntes Ellipsoid.").
Ellipsoid EllipsoidRecord(int code, double latitude_deg);

// The ellipsoid's name as the listings print it: "Bessel Ellipsoid" … "GRS 80 Ellipsoid" for
// codes 1 to 6, "Unbekanntes Ellipsoid" for every other code (7 included).
std::string EllipsoidName(int code);

// Degrees per radian and gon per radian as the suite's formulas use them.
inline constexpr double kRhoDeg = 57.295779513082320877;
inline constexpr double kRhoGon = 63.661977236758134305;

}  // namespace lota
