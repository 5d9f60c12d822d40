/*
 * Builds the ellipsoid record from a code and a latitude, with a and f and the radii N and M at
 * that latitude, and names the codes for the listings.
 */
#include "geodesy/ellipsoid.h"

#include <cmath>

namespace lota {

Ellipsoid EllipsoidRecord(int code, double latitude_deg) {
  Ellipsoid e;
  e.code = code;
  // The Bessel values are the start, so code 0, kBessel and any unknown code keep them; only the
  // other listed codes replace them.
  double inv_f = 299.1528128;
  e.a = 6377397.155;
  switch (code) {
    case 0:
    case kBessel: break;
    case kInternational: e.a = 6378388.0; inv_f = 297.0; break;
    case kKrassowsky: e.a = 6378245.0; inv_f = 298.3; break;
    case kWgs72: e.a = 6378135.0; inv_f = 298.26; break;
    case kWgs84: e.a = 6378137.0; inv_f = 298.257223563; break;
    case kGrs80: e.a = 6378137.0; inv_f = 298.257222101; break;
    case kClarke1866: e.a = 6378206.4; inv_f = 294.9786982; break;
    default: e.known = false; break;
  }
  e.f = 1.0 / inv_f;
  e.latitude = latitude_deg;
  // These are e² and W at the record's latitude. At 0° W is 1, so N = a and M = a (1 − f)².
  const double e2 = 2.0 * e.f - e.f * e.f;
  const double s = std::sin(latitude_deg / kRhoDeg);
  const double w = std::sqrt(1.0 - e2 * s * s);
  e.N = e.a / w;
  e.M = e.a * (1.0 - e.f) * (1.0 - e.f) / (w * w * w);
  return e;
}

std::string EllipsoidName(int code) {
  switch (code) {
    case kBessel: return "Bessel Ellipsoid";
    case kInternational: return "Internationales Ellipsoid";
    case kKrassowsky: return "Krassowsky Ellipsoid";
    case kWgs72: return "WGS 72 Ellipsoid";
    case kWgs84: return "WGS 84 Ellipsoid";
    case kGrs80: return "GRS 80 Ellipsoid";
    default: return "Unbekanntes Ellipsoid";
  }
}

}  // namespace lota
