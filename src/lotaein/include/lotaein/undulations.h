// Geoid undulations of the points: the model of "$QG" for single points, the interpolation from
// support points of the network or of a table, and the height reference surface.
#pragma once

#include <optional>

#include "common/point_table.h"
#include "lotaein/run_context.h"

namespace lota::ein {

// The undulation of a point from the geoid model of "$QG" (types 5 to 14), nothing when the model
// yields no value there.
std::optional<double> GeoidModelUndulation(RunContext& ctx, const PunktTyp& p);

// Geoid types 4 and 9: interpolates the undulations of all points, before the first observation.
void InterpolateUndulations(RunContext& ctx);

// Geoid type 13: opens the height reference surface named in "$QG".
void OpenHeightReferenceSurface(RunContext& ctx);

// Closes the geoid data files and releases the height reference surface at the end of reading.
void CloseGeoidFiles(RunContext& ctx);

}  // namespace lota::ein
