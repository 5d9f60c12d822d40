// Geoid undulations of the points: the model of "$QG" for single points, the interpolation from
// support points of the network or of a table, and the height reference surface.
#pragma once

#include <optional>
#include <string>

#include "geoid/geoid_grids.h"
#include "geoid/height_surface_library.h"
#include "records/point_table.h"
#include "lotaein/run_context.h"

namespace lota::ein {

// The geoid model of a run: data files read on first use and the height reference surface.
struct GeoidState {
  std::optional<DenkerGeoid> denker;          // "GEOIDFRG.DAT", types 5 to 8
  std::optional<DarmstadtGeoid> darmstadt;    // "QGEOID.DAT", type 10
  std::optional<SupportPointGeoid> support;   // type 11 file
  bool support_unreadable = false;            // reported once
  std::optional<SplineGrid> spline;           // types 12 and 14
  bool spline_tried = false;                  // a missing file yields no value for every point
  HeightSurfaceLibrary surface;               // type 13
  bool surface_ready = false;                 // library loaded and database initialised
  double surface_scale = 0.0;                 // height scale factor m of the surface
};

// The undulation of a point from the geoid model of "$QG" (types 5 to 14), nothing when the model
// yields no value there. Type 13 while the height reference surface is not available leaves the
// model out and gives the point's own value.
std::optional<double> GeoidModelUndulation(RunContext& ctx, const PunktTyp& p);

// Geoid types 4 and 9: interpolates the undulations of all points, before the first observation.
void InterpolateUndulations(RunContext& ctx);

// Geoid type 13: opens the height reference surface named in "$QG".
void OpenHeightReferenceSurface(RunContext& ctx);

// Closes the geoid data files and releases the height reference surface at the end of reading.
void CloseGeoidFiles(RunContext& ctx);

// A real as the height-scale listing line writes it: the shortest form with up to 15 significant
// digits, an exponent as "E-5" ("0.5", "-1.000885E-5", "0").
std::string ShortRealText(double x);

}  // namespace lota::ein
