/*
 * Solves the inverse problem with mid-latitude series. The ellipsoid record is built at the mean
 * latitude, and its radii scale ΔL and ΔB into the line's components u and v. The convergence ΔA
 * then splits the mid azimuth into the azimuths at both ends.
 */
#include "geodesy/ellipsoidal_inverse.h"

#include <cmath>
#include <numbers>

#include "geodesy/ellipsoid.h"
#include "geodesy/grid_reductions.h"
#include "text/real48.h"

namespace lota {

InverseProblem EllipsoidalInverse(double latitude1_deg, double longitude1_deg,
                                  double latitude2_deg, double longitude2_deg,
                                  int ellipsoid_code) {
  // The value is rounded once, on the first call, and kept for every later call.
  static const double kC2 = RoundToReal48(1.0 / 24.0);

  const double bm_deg = (latitude1_deg + latitude2_deg) / 2.0;
  const Ellipsoid record = EllipsoidRecord(ellipsoid_code, bm_deg);
  const double bm = bm_deg / kRhoDeg;
  const double t = std::tan(bm);
  const double t2 = t * t;
  const double dl = (longitude2_deg - longitude1_deg) / kRhoDeg;
  const double db = (latitude2_deg - latitude1_deg) / kRhoDeg;

  const double a = record.a;
  const double b = a * (1.0 - record.f);
  const double ep2 = (a * a - b * b) / (b * b);
  const double cos_bm = std::cos(bm);
  const double sin_bm = std::sin(bm);
  const double eta2 = ep2 / (1.0 - ep2) * cos_bm * cos_bm;
  const double v2 = 1.0 + eta2;
  const double v4 = v2 * v2;

  const double c3 = (1.0 + eta2 - 9.0 * eta2 * t2) / (24.0 * v4);
  const double c4 = (1.0 - eta2) / 24.0;
  const double c5 = (1.0 - t2) * eta2 / (8.0 * v4);
  const double c6 = (1.0 - eta2) / 12.0;
  const double c7 = (3.0 - 8.0 * eta2) / (24.0 * v4);

  const double dl_sin = dl * sin_bm;
  const double dl_cos = dl * cos_bm;
  const double db2 = db * db;
  // u and v are S sin Am and S cos Am. On one meridian (ΔL 0), u is 0 and S is M |ΔB|, with Am 0
  // going north and π going south.
  const double u = record.N * dl * cos_bm * (1.0 - kC2 * dl_sin * dl_sin + c3 * db2);
  const double v = record.M * db * std::cos(dl / 2.0) * (1.0 + c4 * dl_cos * dl_cos + c5 * db2);
  const double da = dl * sin_bm * (1.0 + c6 * dl_cos * dl_cos + c7 * db2);

  // Coincident points give u = v = 0, so the distance is 0 and Am is 0.
  const double am = GridAzimuth(u, v);
  InverseProblem r;
  r.distance = std::sqrt(u * u + v * v);
  r.azimuth1 = am - da / 2.0;
  r.azimuth2 = am + da / 2.0 + std::numbers::pi;
  return r;
}

}  // namespace lota
