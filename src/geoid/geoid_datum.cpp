/*
 * Evaluates a geoid or height-reference-surface model that is defined in another datum at a
 * position of the reference datum. Each function places the position on the reference ellipsoid at
 * height 0 and moves it into the model datum with Helmert7 forward. It then reads the model at the
 * latitude and longitude found there, puts a point at the model's height above the model's
 * ellipsoid, and returns it with the reverse parameters. The ellipsoidal height of that point over
 * the reference ellipsoid is the result, so it carries the datum shift as well as the model value.
 * A model that yields nothing makes the result nothing.
 */
#include "geoid/geoid_datum.h"

#include "geodesy/geocentric.h"

namespace lota {

std::optional<double> DatumRoundTripUndulation(double latitude, double longitude, const Ellipsoid& reference,
                                               const Ellipsoid& model_ellipsoid,
                                               const HelmertParameters& parameters,
                                               const GeoidModelFunction& model) {
  const CartesianPoint on_reference = GeographicToCartesian(latitude, longitude, 0.0, reference);
  const CartesianPoint in_model_datum = Helmert7(HelmertDirection::kForward, on_reference, parameters);
  const EllipsoidalPosition g = CartesianToGeographic(in_model_datum.x, in_model_datum.y, in_model_datum.z,
                                                      model_ellipsoid);
  const std::optional<double> n = model(g.latitude, g.longitude);
  if (!n) return std::nullopt;
  const CartesianPoint surface = GeographicToCartesian(g.latitude, g.longitude, *n, model_ellipsoid);
  const CartesianPoint back = Helmert7(HelmertDirection::kReverse, surface, parameters);
  return CartesianToGeographic(back.x, back.y, back.z, reference).height;
}

std::optional<double> HeightReferenceSurfaceUndulation(double latitude, double longitude, double height,
                                                       const Ellipsoid& reference,
                                                       const HelmertParameters& parameters, double scale_m,
                                                       const GeoidModelFunction& surface_height) {
  // GRS 80 record built for the point's latitude; it serves both for reading the model position
  // and for placing the surface point.
  const Ellipsoid grs80 = EllipsoidRecord(kGrs80, latitude);
  const CartesianPoint on_reference = GeographicToCartesian(latitude, longitude, 0.0, reference);
  const CartesianPoint in_grs80 = Helmert7(HelmertDirection::kForward, on_reference, parameters);
  const EllipsoidalPosition g =
      CartesianToGeographicInDoubles(in_grs80.x, in_grs80.y, in_grs80.z, grs80.a, 1.0 / grs80.f);
  const std::optional<double> hs = surface_height(g.latitude, g.longitude);
  if (!hs) return std::nullopt;
  const CartesianPoint surface = GeographicToCartesian(g.latitude, g.longitude, *hs, grs80);
  const CartesianPoint back = Helmert7(HelmertDirection::kReverse, surface, parameters);
  const double u = CartesianToGeographicInDoubles(back.x, back.y, back.z, reference.a, reference.f).height;
  // Removes the scale from the height above the surface: height 100 m, u = 40 m and scale_m = 1e-6
  // give 140 / 1.000001 − 100 ≈ 39.99986 m; with scale_m = 0 the result is u itself.
  return (height + u) / (1.0 + scale_m) - height;
}

}  // namespace lota
