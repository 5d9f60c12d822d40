/*
 * Converts between geographic positions and full transverse Mercator grid coordinates on an
 * ellipsoid given by its a and f, and keeps the bookkeeping of zones, central meridians and input
 * ranges. Both projection directions rebuild the meridian-arc constants from a and f on every call
 * and take k0 from CentralScaleFactor. GeographicToGrid writes the zone from ZoneOfCentralMeridian
 * into the millions of the easting, and GridToGeographic reads it back and recovers L0 with
 * CentralMeridianOfZone, so the two zone functions must stay inverse to each other. The only state
 * kept between calls is the cached UTM scale factor.
 */
#include "geodesy/transverse_mercator.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "text/real48.h"

namespace lota {
namespace {

// Constants of the meridian-arc series of one ellipsoid: e'², the polar radius of curvature c
// and the coefficients of G = c (α B + β sin 2B + γ sin 4B + δ sin 6B).
struct ArcSeries {
  double ep2 = 0.0;
  double c = 0.0;
  double alpha = 0.0, beta = 0.0, gamma = 0.0, delta = 0.0;
};

// e² = 2f − f² and e'² = e² / (1 − e²); for the suite's Bessel e² of 0.0066743722 this gives e'² ≈
// 0.00672, so the e'⁸ terms are near 2e-9 and the series stop there.
ArcSeries ArcSeriesOf(double a, double f) {
  ArcSeries s;
  const double e2 = 2.0 * f - f * f;
  const double ep2 = e2 / (1.0 - e2);
  const double ep4 = ep2 * ep2;
  const double ep6 = ep4 * ep2;
  const double ep8 = ep4 * ep4;
  s.ep2 = ep2;
  // c = a / sqrt(1 − e²) is the radius of curvature at the pole; at latitude B the prime-vertical
  // radius is c / sqrt(1 + e'² cos²B), which equals c at the pole.
  s.c = a / std::sqrt(1.0 - e2);
  s.alpha = 1.0 - 3.0 / 4.0 * ep2 + 45.0 / 64.0 * ep4 - 175.0 / 256.0 * ep6 +
            11025.0 / 16384.0 * ep8;
  s.beta = -3.0 / 8.0 * ep2 + 15.0 / 32.0 * ep4 - 525.0 / 1024.0 * ep6 + 2205.0 / 4096.0 * ep8;
  s.gamma = 15.0 / 256.0 * ep4 - 105.0 / 1024.0 * ep6 + 2205.0 / 16384.0 * ep8;
  s.delta = -35.0 / 3072.0 * ep6 + 315.0 / 12288.0 * ep8;
  return s;
}

// At b = 0 every term is 0. At b = π/2 the three sines vanish (sin π, sin 2π, sin 3π), so the
// quarter meridian is c α π/2.
double Arc(const ArcSeries& s, double b) {
  return s.c * (s.alpha * b + s.beta * std::sin(2.0 * b) + s.gamma * std::sin(4.0 * b) +
                s.delta * std::sin(6.0 * b));
}

// 200 / π ≈ 63.662 gon per radian, the factor that the grid reductions also use.
constexpr double kGonPerRadian = 200.0 / std::numbers::pi;

}  // namespace

double CentralScaleFactor(Projection projection) {
  // 0.9996 as a 6-byte real, computed once.
  static const double kUtmScale = RoundToReal48(0.9996);
  return projection == Projection::kUtm ? kUtmScale : 1.0;
}

int ZoneOfCentralMeridian(Projection projection, int central_meridian_deg) {
  const double l0 = central_meridian_deg;
  // L0 = 15 gives trunc(18 / 6 + 30) = 33; L0 = −9 gives trunc(−1 + 30) = 29. Gauss-Krüger L0 = 9
  // gives zone 3.
  if (projection == Projection::kUtm) return static_cast<int>(std::trunc((l0 + 3.0) / 6.0 + 30.0));
  return static_cast<int>(std::trunc(l0 / 3.0));
}

int CentralMeridianOfZone(Projection projection, int zone) {
  // Inverse of ZoneOfCentralMeridian for the central meridians that the zones define: UTM zone 33
  // gives 6 × 33 − 183 = 15°.
  return projection == Projection::kUtm ? 6 * zone - 183 : 3 * zone;
}

bool GridCoordinatesInRange(Projection projection, double northing, double easting) {
  if (!std::isfinite(northing) || !std::isfinite(easting)) return false;
  if (std::fabs(northing) > 10000000.0 || easting < 0.0) return false;
  // An easting of 3 512 345.6 gives zone 3. The easting is already 0 or more here, so the zone is
  // at least 0. Gauss-Krüger therefore accepts 0 to 120, while UTM refuses zone 0, which is an
  // easting written without its millions.
  const double zone = std::trunc(easting / 1000000.0);
  return projection == Projection::kUtm ? zone >= 1.0 && zone <= kMaxUtmZone : zone <= kMaxGaussKruegerZone;
}

bool GeographicCoordinatesInRange(int central_meridian_deg, double latitude_deg, double longitude_deg) {
  // NaN fails isfinite. The strict bounds keep out the poles and the edge of the hemisphere around
  // L0, where the easting's logarithm would be infinite.
  return std::isfinite(latitude_deg) && std::isfinite(longitude_deg) && std::fabs(latitude_deg) < 90.0 &&
         std::fabs(longitude_deg - central_meridian_deg) < 90.0;
}

double MeridianArc(const Ellipsoid& ellipsoid, double latitude_rad) {
  return Arc(ArcSeriesOf(ellipsoid.a, ellipsoid.f), latitude_rad);
}

GridPoint GeographicToGrid(Projection projection, int central_meridian_deg, double latitude_deg,
                           double longitude_deg, const Ellipsoid& reference) {
  const ArcSeries s = ArcSeriesOf(reference.a, reference.f);
  const double k0 = CentralScaleFactor(projection);
  const double ep2 = s.ep2;

  // B and l = L − L0 in radians; every series term below is in powers of l.
  const double b = latitude_deg / kRhoDeg;
  const double l = (longitude_deg - central_meridian_deg) / kRhoDeg;
  const double sin_b = std::sin(b);
  const double cos_b = std::cos(b);
  const double t = std::tan(b);
  const double t2 = t * t;
  const double eta2 = ep2 * cos_b * cos_b;
  const double n = s.c / std::sqrt(1.0 + eta2);
  const double sin_l = std::sin(l);
  const double cos_l = std::cos(l);

  const double cos2 = cos_b * cos_b;
  const double cos4 = cos2 * cos2;
  const double cos5 = cos4 * cos_b;
  const double cos6 = cos4 * cos2;
  const double cos7 = cos6 * cos_b;
  const double l2 = l * l;
  const double l3 = l2 * l;
  const double l4 = l2 * l2;
  const double l5 = l4 * l;

  GridPoint g;
  // On the central meridian l = 0, so atan(t / 1) = B cancels the −B N term and the l⁴ term
  // vanishes. The northing is then exactly k0 G(B).
  g.northing = k0 * (Arc(s, b) - b * n) + k0 * n * std::atan(t / cos_l) +
               3.0 / 8.0 * k0 * n * ep2 * t * cos6 * l4;

  // For positions that pass GeographicCoordinatesInRange, |cos B sin l| < 1, so the logarithm's
  // argument is positive and finite.
  const double cb_sl = cos_b * sin_l;
  const int zone = ZoneOfCentralMeridian(projection, central_meridian_deg);
  g.easting = k0 * n / 2.0 * std::log((1.0 + cb_sl) / (1.0 - cb_sl)) +
              1.0 / 6.0 * k0 * n * ep2 * cos5 * l3 +
              1.0 / 60.0 * k0 * n * ep2 * (7.0 - 29.0 * t2) * cos7 * l5 + 500000.0;
  // Gauss-Krüger L0 = 9 (zone 3) gives eastings of 3 500 000 plus the distance from the meridian.
  g.easting += 1000000.0 * zone;

  // The sign follows l · sin B: positive east of L0 in the north, 0 on the central meridian.
  g.convergence_gon = (std::atan(std::tan(l) * sin_b) + ep2 * t * cos5 * l3) * kGonPerRadian;

  // At l = 0 both correction terms vanish and the scale is exactly k0.
  g.scale = k0 / std::sqrt(1.0 - sin_l * sin_l * cos2) + 0.5 * k0 * ep2 * cos4 * l2 +
            1.0 / 12.0 * k0 * ep2 * (7.0 - 14.0 * t2) * cos6 * l4;
  return g;
}

GeographicPoint GridToGeographic(Projection projection, double northing, double easting,
                                 const Ellipsoid& reference) {
  const ArcSeries s = ArcSeriesOf(reference.a, reference.f);
  const double k0 = CentralScaleFactor(projection);
  const double ep2 = s.ep2;
  const double ep4 = ep2 * ep2;
  const double ep6 = ep4 * ep2;
  const double ep8 = ep4 * ep4;

  const double zone = std::trunc(easting / 1000000.0);
  // The negated comparison also catches NaN and infinite eastings, since every comparison with NaN
  // is false.
  if (!(std::fabs(zone) <= 1e6)) {
    // No zone number a meridian can be computed from (callers refuse such coordinates first).
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {nan, nan, nan, nan};
  }
  // 3 512 345.6 gives zone 3, y = 12 345.6 m and, for Gauss-Krüger, L0 = 9°.
  const double y = easting - (1000000.0 * zone + 500000.0);
  const int l0 = CentralMeridianOfZone(projection, static_cast<int>(zone));

  // Footpoint latitude: the latitude whose meridian arc equals the northing.
  const double beta = 3.0 / 8.0 * ep2 - 3.0 / 16.0 * ep4 + 213.0 / 2048.0 * ep6 -
                      255.0 / 4096.0 * ep8;
  const double gamma = 21.0 / 256.0 * ep4 - 21.0 / 256.0 * ep6 + 533.0 / 8192.0 * ep8;
  const double delta = 151.0 / 6144.0 * ep6 - 453.0 / 12288.0 * ep8;
  // c α is the mean meridian arc per radian, so σ is the northing as an angle on the rectifying
  // sphere; the series below turns it into the footpoint latitude.
  const double sigma = northing / (k0 * s.c * s.alpha);
  const double bf = sigma + beta * std::sin(2.0 * sigma) + gamma * std::sin(4.0 * sigma) +
                    delta * std::sin(6.0 * sigma);

  const double cos_bf = std::cos(bf);
  const double sin_bf = std::sin(bf);
  const double cos2 = cos_bf * cos_bf;
  const double nf = s.c / std::sqrt(1.0 + ep2 * cos2);
  const double tf = std::tan(bf);
  const double tf2 = tf * tf;
  const double q = y / (k0 * nf);
  const double q2 = q * q;
  const double q3 = q2 * q;
  const double q4 = q2 * q2;
  const double q5 = q4 * q;
  // ψ = 2 arctan(e^q) − π/2; q = 0 gives 2 · π/4 − π/2 = 0.
  const double psi = 2.0 * std::atan(std::exp(q)) - std::numbers::pi / 2.0;

  // On the central meridian ψ = 0 and the q terms vanish, so B = asin(sin Bf) = Bf.
  const double b = std::asin(sin_bf * std::cos(psi)) - ep2 / 2.0 * tf * cos2 * q2 +
                   ep2 / 4.0 * tf * (1.0 - tf2) * cos2 * q4;
  const double l = std::atan(std::tan(psi) / cos_bf) - ep2 / 6.0 * cos_bf * q3 +
                   ep2 / 60.0 * (3.0 + 4.0 * tf2) * cos_bf * q5;

  GeographicPoint p;
  p.latitude = b * kRhoDeg;
  p.longitude = l * kRhoDeg + l0;
  p.convergence_gon = (std::atan(tf * std::sin(psi)) + ep2 / 3.0 * tf * cos2 * q3) * kGonPerRadian;
  // At y = 0, cos ψ = 1 and q = 0, so the scale is exactly k0.
  p.scale = k0 / std::cos(psi) + ep2 / 2.0 * k0 * cos2 * q2 + ep4 / 4.0 * cos2 * q4;
  return p;
}

}  // namespace lota
