// GPS sessions and imported GPS points: their observation rows, the listing sections, the points
// created by sessions of the cartesian networks, the file of GPS points without approximate
// coordinates and the lists written after reading.
#pragma once

#include <array>

#include "records/control_record.h"
#include "geodesy/geocentric.h"
#include "lotaein/run_context.h"

namespace lota::ein {

// "$SH" for network types 3, 7, 50, 51; `cartesian` for type 6 (no transformation unknowns, its
// own Cholesky message). Reads the whole session from the control stream.
void ReadSession(RunContext& ctx, FieldReader& fields, bool cartesian);

// "$KV" (type 3) and "$GV" (type 2).
void ReadGpsPoint(RunContext& ctx, int code, FieldReader& fields);

// After reading: moves the points created by sessions in among the new points (after the last
// of them), renumbering the rows already formed, so that the table again holds new points first
// and then connection points and the point files, PKTNIV.DAT and the unknowns agree.
void PlaceCreatedPoints(RunContext& ctx);

// The points that end GPS vectors, with their vector numbers (after reading, when vectors exist).
void ListGpsPointUse(RunContext& ctx);

// "GPSPKTE.TXT": the numbers of the points observed as GPS points (listing pass).
void WriteGpsPointList(RunContext& ctx);

// The earth-centred position of point i in a height level, as the vectors of the network type
// compare with it: types 50 and 51 from B, L and h = H + level correction + UND; type 3 from the
// full grid coordinates and that h; types 6 and 7 the point's X, Y, Z moved along the ellipsoid
// normal by the level correction.
CartesianPoint VectorEndPosition(RunContext& ctx, long i, int level);

// The partial derivatives of X, Y, Z with respect to northing, easting and height at a grid
// point (full coordinates), as forward differences with steps of 0.01 m: result[c][u] is
// ∂(X, Y, Z)[c] / ∂(N, E, h)[u].
std::array<std::array<double, 3>, 3> GridCartesianDerivatives(const RunParams& params, double northing,
                                                              double easting, double height);

}  // namespace lota::ein
