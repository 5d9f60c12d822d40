// Carrying a geoid model across datums: a model that refers to its own ellipsoid yields the
// undulation of a point for the network's reference ellipsoid through a round trip of the surface
// point, and the height reference surface turns its surface height into an undulation.
//
// Latitudes and longitudes in degrees, lengths in metres; the Helmert parameters as in
// common/helmert.h (rotations in radians, scale as a factor), forward from the reference
// ellipsoid's datum to the model's.
#pragma once

#include <functional>
#include <optional>

#include "geodesy/ellipsoid.h"
#include "geodesy/helmert.h"

namespace lota {

// A model's value at a latitude and longitude of its own datum, nothing where it has none.
using GeoidModelFunction = std::function<std::optional<double>(double latitude, double longitude)>;

// The undulation of (B, L) for the reference ellipsoid from a model on another datum:
//   1. (B, L, 0) on the reference ellipsoid to cartesian coordinates,
//   2. Helmert7 forward,
//   3. CartesianToGeographic on the model's ellipsoid gives B′, L′,
//   4. the model's undulation N′ at (B′, L′) (nothing ends the computation),
//   5. (B′, L′, N′) on the model's ellipsoid to cartesian, Helmert7 reverse, and to geographic on
//      the reference ellipsoid: the ellipsoidal height found there is the undulation.
std::optional<double> DatumRoundTripUndulation(double latitude, double longitude, const Ellipsoid& reference,
                                               const Ellipsoid& model_ellipsoid,
                                               const HelmertParameters& parameters,
                                               const GeoidModelFunction& model);

// The undulation of a point of height H from the height reference surface:
//   1. (B, L, 0) on the reference ellipsoid to cartesian, Helmert7 forward, to B′, L′ on GRS 80
//      (CartesianToGeographicInDoubles with a = 6378137, 1/f = 298.257222101),
//   2. hs = the surface's height above GRS 80 at (B′, L′) (nothing ends the computation),
//   3. (B′, L′, hs) on GRS 80 to cartesian, Helmert7 reverse, to geographic on the reference
//      ellipsoid: its ellipsoidal height is u,
//   4. UND = (H + u) / (1 + m) − H with the height scale factor m of the surface.
std::optional<double> HeightReferenceSurfaceUndulation(double latitude, double longitude, double height,
                                                       const Ellipsoid& reference,
                                                       const HelmertParameters& parameters, double scale_m,
                                                       const GeoidModelFunction& surface_height);

}  // namespace lota
