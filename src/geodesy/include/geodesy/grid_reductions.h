// Grid azimuth and the reductions of measured distances and directions into the plane of a
// transverse Mercator projection (Gauss-Krüger, UTM).
//
// The reductions are the leading terms of the classical series (Jordan/Eggert/Kneissl,
// "Handbuch der Vermessungskunde", vol. IV; Großmann, "Geodätische Rechnungen und Abbildungen",
// 1976): the distance reduction S (y1² + y1 y2 + y2²) / (6 R²) and the arc-to-chord
// correction (x1 − x2)(2 y1 + y2) / (6 R²), with R² = N M of a record near the network. On
// lines up to 20 km within 110 km of the central meridian, with the record built for the
// line's latitude, they agree with the exact projection (GeographicLib) to 5e-9 of the
// distance and 3.2e-7 gon (Gauss-Krüger; for UTM see DistanceReduction; tests/geodesy).
#pragma once

#include "geodesy/ellipsoid.h"
#include "geodesy/transverse_mercator.h"

namespace lota {

// Azimuth (bearing) in the grid, radians in [0, 2π): 0 towards grid north, clockwise; dy is the
// difference of the eastings, dx of the northings. The quadrant-correct arc tangent of dy / dx;
// 0 when both are 0.
double GridAzimuth(double dy, double dx);

// Reduction ΔS (m) of a distance S (m) on the ellipsoid to the grid; the reduced distance is
// S + ΔS. y1 and y2 are the eastings of station and target as the point table holds them (m,
// with or without the zone millions). From an easting above 1 000 000 the zone millions are
// removed; when y1 then exceeds 100 000, 500 000 is subtracted from it, and from y2 when y2
// also exceeds 100 000. Then
//
//   ΔS = S (y1² + y1 y2 + y2²) / (6 N M)                  Gauss-Krüger
//   ΔS = S (y1² + y1 y2 + y2²) / (6 N M) / 0.99920016     UTM (0.9996²)
//
// with N, M of the reference record. A y1 of 100 000 or less (local coordinates) gives 0, and
// so does any other projection value.
//
// For UTM this is the suite's long-standing formula: it leaves out the central scale factor
// term S (k0 − 1) = −400 ppm, so the result is about 0.4 m per km longer than the grid
// distance. Control files compensate with −400 in the scale of "$MS"; the formula is kept so
// that they stay right.
double DistanceReduction(Projection projection, double y1, double y2, double distance,
                         const Ellipsoid& reference);

// Arc-to-chord reduction δ (gon) of a direction from the station (ys, xs) to the target
// (yt, xt) (eastings and northings, m); the reduced direction is r + δ. The eastings are
// prepared as for DistanceReduction; δ is 0 unless both exceed 100 000 after removing the
// zone millions. Then
//
//   δ = (xs − xt)(2 ys + yt) / (6 N M) × 63.66197723675813 gon      Gauss-Krüger
//
// and the same divided by 0.99920016 for UTM, with N, M of the reduction record (built for
// the network's centroid). Any other projection value gives 0.
double DirectionReduction(Projection projection, double ys, double xs, double yt, double xt,
                          const Ellipsoid& reduction);

}  // namespace lota
