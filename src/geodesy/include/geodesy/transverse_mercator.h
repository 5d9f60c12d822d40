// Transverse Mercator projection (Gauss-Krüger and UTM) of the suite's reference ellipsoids.
//
// The projection is computed as the transverse Mercator projection of a sphere whose radius is
// the prime-vertical radius N of the point (closed terms: arc tangent and logarithm), corrected by
// the leading ellipsoidal terms in e'² (the second eccentricity squared). The meridian arc and
// the footpoint latitude are the classical series in powers of e'² up to e'⁸ (Helmert, "Die
// mathematischen und physikalischen Theorieen der höheren Geodäsie", 1880; in this form in
// Großmann, "Geodätische Rechnungen und Abbildungen in der Landesvermessung", 3rd ed. 1976,
// and Hofmann-Wellenhof et al., "GPS: Theory and Practice", chapter on map projections).
//
// These are the suite's own formulas and they are reproduced term by term, including two
// deliberate simplifications (see GridToGeographic). The series are truncated: compared with
// Karney's Krüger series (GeographicLib, accurate to 5 nm) over latitudes 45° to 56° and up to
// ±3.5° from the central meridian, the errors are
//
//   GeographicToGrid   northing ≤ 0.1 mm, easting ≤ 0.007 mm, convergence ≤ 4e-8 gon,
//                      scale ≤ 9e-11
//   GridToGeographic   latitude ≤ 1.6e-9° (0.18 mm), longitude ≤ 1.4e-10° (0.01 mm),
//                      convergence ≤ 4.6e-8 gon, scale ≤ 2.9e-9
//
// on the Bessel ellipsoid with k0 = 1 and on GRS 80 with k0 = 0.9996 alike (the measured
// figures are held as tolerances in tests/geodesy). The errors grow with the distance from
// the central meridian; within ±1.5° they are far smaller.
//
// Latitudes and longitudes are in degrees, lengths in metres, meridian convergences in gon
// (400 gon per circle). Only the northern hemisphere is served: there is no false northing.
#pragma once

#include "geodesy/ellipsoid.h"

namespace lota {

// The projection of the "$KS" record: 0 Gauss-Krüger (scale 1 on the central meridian), 1 UTM
// (scale 0.9996). The projection functions treat every value other than kUtm as Gauss-Krüger;
// the grid reductions give 0 for a value that is neither.
enum class Projection : int { kGaussKrueger = 0, kUtm = 1 };

// Scale factor on the central meridian: 1 for Gauss-Krüger; for UTM 0.9996 as the suite holds
// it, a 6-byte real (0.9996000000001004). The difference from 0.9996 is below 0.1 mm anywhere in
// a zone, but it shows in the last digits of a listing.
double CentralScaleFactor(Projection projection);

// Zone number written into the millions of the easting for a central meridian L0 (whole
// degrees): trunc(L0 / 3) for Gauss-Krüger, trunc((L0 + 3) / 6 + 30) for UTM (L0 = 15 → 33).
int ZoneOfCentralMeridian(Projection projection, int central_meridian_deg);

// Central meridian (degrees) of a zone number: 3 z for Gauss-Krüger, 6 z − 183 for UTM.
int CentralMeridianOfZone(Projection projection, int zone);

// The zone numbers a full easting may carry in its millions: Gauss-Krüger 0 to 120 (central
// meridians 0° to 360°), UTM 1 to 60.
inline constexpr int kMaxGaussKruegerZone = 120;
inline constexpr int kMaxUtmZone = 60;

// Whether full grid coordinates lie in the range of the projection: both finite, the easting 0
// or more with a zone number of the projection in its millions, the northing within
// ±10 000 000 m (the meridian arc from the equator to a pole is some 10 000 km). Coordinates
// outside it are refused by the programs before they are projected.
bool GridCoordinatesInRange(Projection projection, double northing, double easting);

// Whether a geographic position can be projected with the central meridian L0 (whole degrees):
// both finite, |B| < 90° and |L − L0| < 90° (the transverse Mercator projection maps the
// hemisphere around the central meridian; its edge goes to infinity).
bool GeographicCoordinatesInRange(int central_meridian_deg, double latitude_deg, double longitude_deg);

// Meridian arc length (m) from the equator to the latitude B (radians, |B| ≤ π/2) on the
// ellipsoid with semi-major axis a and flattening f of `ellipsoid` (its N and M are not used):
//
//   G = c (α B + β sin 2B + γ sin 4B + δ sin 6B),  c = a / sqrt(1 − e²) the polar radius of
//   curvature, with α … δ the series in e'² to e'⁸.
//
// Truncation error below 0.1 mm for the suite's ellipsoids.
double MeridianArc(const Ellipsoid& ellipsoid, double latitude_rad);

// A point in the grid with the local properties of the projection there.
struct GridPoint {
  double northing = 0.0;         // x ("Hochwert"), m
  double easting = 0.0;          // full y ("Rechtswert"), m: zone × 1e6 + 500 000 + distance
  double convergence_gon = 0.0;  // meridian convergence, gon; positive east of the meridian
                                 // in the northern hemisphere (grid north to true north,
                                 // clockwise)
  double scale = 1.0;            // point scale factor
};

// A geographic position with the local properties of the projection there.
struct GeographicPoint {
  double latitude = 0.0;         // B, degrees
  double longitude = 0.0;        // L, degrees
  double convergence_gon = 0.0;  // as in GridPoint
  double scale = 1.0;            // point scale factor
};

// Forward projection: geographic B, L (degrees; B in (−90°, 90°), L within a few degrees of the
// central meridian) to the full grid coordinates for the central meridian L0 (whole degrees) on
// the reference ellipsoid (its a and f). With l = L − L0, t = tan B, η² = e'² cos²B and
// N = c / sqrt(1 + η²):
//
//   x = k0 (G(B) − B N) + k0 N arctan(tan B / cos l) + 3/8 k0 N e'² t cos⁶B l⁴
//   y = k0 N/2 ln((1 + cos B sin l) / (1 − cos B sin l)) + 1/6 k0 N e'² cos⁵B l³
//       + 1/60 k0 N e'² (7 − 29 t²) cos⁷B l⁵ + 500 000 + 1 000 000 × zone
//   convergence = arctan(tan l sin B) + e'² t cos⁵B l³
//   scale = k0 / sqrt(1 − sin²l cos²B) + 1/2 k0 e'² cos⁴B l² + 1/12 k0 e'² (7 − 14 t²) cos⁶B l⁴
//
// Accuracy: see the top of this file.
GridPoint GeographicToGrid(Projection projection, int central_meridian_deg, double latitude_deg,
                           double longitude_deg, const Ellipsoid& reference);

// Inverse projection: full grid coordinates (northing x ≥ 0 and full easting E, m) to B, L in
// degrees on the reference ellipsoid (its a and f). The zone, and from it the central meridian,
// is taken from the millions of the easting: z = trunc(E / 1e6), y = E − (1e6 z + 500 000). The
// footpoint latitude Bf comes from the inverted meridian-arc series at σ = x / (k0 c α); with
// Nf = c / sqrt(1 + e'² cos²Bf), tf = tan Bf, q = y / (k0 Nf) and ψ = 2 arctan(e^q) − π/2
// (the spherical inverse in closed form):
//
//   B = arcsin(sin Bf cos ψ) − e'²/2 tf cos²Bf q² + e'²/4 tf (1 − tf²) cos²Bf q⁴
//   l = arctan(tan ψ / cos Bf) − e'²/6 cos Bf q³ + e'²/60 (3 + 4 tf²) cos Bf q⁵
//   convergence = arctan(tf sin ψ) + e'²/3 tf cos²Bf q³
//   scale = k0 / cos ψ + e'²/2 k0 cos²Bf q² + e'⁴/4 cos²Bf q⁴
//
// The last scale term carries e'⁴ and no k0, as the suite has always computed it; the
// difference from the full series is below 2e-9. Accuracy: see the top of this file. On the
// central meridian (y = 0) the longitude is exactly L0.
GeographicPoint GridToGeographic(Projection projection, double northing, double easting,
                                 const Ellipsoid& reference);

}  // namespace lota
