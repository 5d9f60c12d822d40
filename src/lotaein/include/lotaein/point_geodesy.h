// The geodetic side of the point table: conversions between the coordinate frames of the network
// types, the central meridian taken from the first point, the geoid undulation of each point.
#pragma once

#include <string>

#include "records/point_table.h"
#include "lotaein/run_context.h"

namespace lota::ein {

// After the fields of a point record are read (listing pass): cartesian networks take the
// transformation file "LOTAETRS.TPD" into account (a matching "$NP" becomes a "$FP": `code`
// changes) and get latitude and longitude; geographic networks get grid coordinates; networks of
// types 3 and 51 take the central meridian from their first point and get latitude, longitude
// and the model undulation.
void CompleteReadPoint(RunContext& ctx, int& code, PunktTyp& p, bool first_point);

// After the points of the previous pass are loaded (later passes): the same conversions for the
// whole table.
void CompleteLoadedPoints(RunContext& ctx);

// Latitude or longitude as the point listing prints it: degrees, ".", minutes, a blank and the
// seconds with six decimals, in 15 characters.
std::string AngleListingText(double degrees);

}  // namespace lota::ein
