/*
 * Completes a point as it is read or reloaded: derives the coordinates the network type does not
 * give from those it does, and sets the geoid undulation. It uses the projection, the geocentric
 * conversion or the transformation file LOTAETRS.TPD. CompleteReadPoint handles one point at
 * reading time and may turn a new point into a connection point when the file lists it.
 * CompleteLoadedPoints redoes the derivation for the whole table after the point files of a
 * previous pass are loaded. For mixed grid and mixed ellipsoidal networks both take the zone
 * meridian from the first point.
 */
#include "lotaein/point_geodesy.h"

#include <cmath>

#include "text/angle_format.h"
#include "text/encoding.h"
#include "geodesy/geocentric.h"
#include "text/number_format.h"
#include "geodesy/transverse_mercator.h"
#include "lotaein/undulations.h"

namespace lota::ein {
namespace {

// Any value other than 1 selects Gauss-Krüger here; MeridianOfEasting checks for 0 or 1 itself.
Projection ProjectionOf(const RunParams& p) {
  return p.projection == 1 ? Projection::kUtm : Projection::kGaussKrueger;
}

// The central meridian of the zone of a full easting; 0 for an easting outside the range of the
// projection (such a point is refused when it is read).
int MeridianOfEasting(const RunParams& params, double full_easting) {
  // Projection values other than 0 and 1 have no zones, so they give no meridian.
  if (params.projection != 0 && params.projection != 1) return 0;
  if (!GridCoordinatesInRange(ProjectionOf(params), 0.0, full_easting)) return 0;
  // The zone is the full easting divided by a million and truncated: 4512345.0 m gives zone 4,
  // whose central meridian CentralMeridianOfZone supplies.
  return CentralMeridianOfZone(ProjectionOf(params), static_cast<int>(std::trunc(full_easting / 1e6)));
}

// Coordinates the projection cannot take are refused: the run fails, and the point is not
// projected (its computed coordinates stay 0).
bool InRangeOfProjection(RunContext& ctx, const PunktTyp& p) {
  const RunParams& params = ctx.params;
  // Geographic networks check latitude and longitude against the central meridian; all others
  // check the grid coordinates with their offsets added back.
  const bool in_range =
      params.network_type == kNetGeographic || params.network_type == kNetMixedGeographic
          ? GeographicCoordinatesInRange(params.central_meridian, p.Phi, p.Lam)
          : GridCoordinatesInRange(ProjectionOf(params), p.X + params.x_offset, p.Y + params.y_offset);
  if (!in_range) ctx.Error("FEHLER: Koordinaten außerhalb des Bereichs der Abbildung bei " + p.P);
  return in_range;
}

// Undulation by geoid model for types 5 to 14 (`last_type` limits the models used).
void ApplyModelUndulation(RunContext& ctx, PunktTyp& p, int last_type, bool warn) {
  const int t = ctx.params.geoid_type;
  // Types below 5 and type 9 get no model undulation here; reading passes 14 as last_type and
  // reloading 13, so type 14 applies only while reading.
  if (t < 5 || t > last_type || t == 9) return;
  // The height reference surface is used only while its library is loaded.
  if (t == 13 && !(ctx.geoid && ctx.geoid->surface_ready)) return;
  const std::optional<double> und = GeoidModelUndulation(ctx, p);
  // Models up to type 8 give 0 outside their area; higher types keep the previous UND and only
  // warn, and only when warn is set.
  if (und) {
    p.UND = *und;
  } else if (t <= 8) {
    p.UND = 0.0;  // outside the area of the model
  } else if (warn) {
    ctx.listing.Line("Warnung: " + p.P +
                     (t == 13 ? " Keine DFHBF Undulation berechenbar!" : " Keine Undulation berechenbar!"));
  }
}

void GridFromGeographic(const RunParams& params, PunktTyp& p) {
  const GridPoint g = GeographicToGrid(ProjectionOf(params), params.central_meridian, p.Phi, p.Lam,
                                       params.reference);
  // Stored grid coordinates are relative: the offsets are subtracted after projecting, and
  // GeographicFromGrid adds them back before the inverse.
  p.Y = g.easting - params.y_offset;
  p.X = g.northing - params.x_offset;
}

void GeographicFromGrid(const RunParams& params, PunktTyp& p) {
  const GeographicPoint g = GridToGeographic(ProjectionOf(params), p.X + params.x_offset,
                                             p.Y + params.y_offset, params.reference);
  p.Phi = g.latitude;
  p.Lam = g.longitude;
}

void LoadTransformationFile(RunContext& ctx, TransformationPoints& tf) {
  // Set before opening, so a missing file is not tried again for each later point; only a first
  // point triggers another load.
  tf.loaded = true;
  TextReader in;
  if (!in.Open(ctx.Resolve("LOTAETRS.TPD"))) return;
  tf.present = true;
  std::string line;
  while (in.ReadLine(line)) {
    FieldReader f(line, 0);
    // The number is the first kPointNumberLength columns, trimmed; the level, three coordinates
    // and a flag follow as fields.
    const std::string number(Trim(f.Columns(1, static_cast<int>(kPointNumberLength))));
    int level = 0, flag = 0;
    std::array<double, 3> e{};
    using R = FieldReader::Result;
    if (f.Int(level) != R::kOk || f.Real(e[0]) != R::kOk || f.Real(e[1]) != R::kOk || f.Real(e[2]) != R::kOk ||
        f.Int(flag) != R::kOk) {
      // A line with an unreadable field is listed with its line number and skipped; the rest of
      // the file is still read.
      ctx.listing.Line("FEHLER in LOTAETRS.TPD " + std::to_string(in.LineNumber()));
      continue;
    }
    // The key joins number and level with a newline, e.g. point A1 at level 3 gives "A1\n3";
    // CompleteReadPoint builds the same key. emplace keeps the first entry of a repeated key.
    tf.entries.emplace(number + '\n' + std::to_string(level), e);
  }
}

}  // namespace

std::string AngleListingText(double degrees) { return DegreesMinutesSecondsText(degrees); }

// first_point is true only for the first point of the table. code may change from kRecNP to
// kRecFP, and the caller then sets the standard deviations by the changed code.
void CompleteReadPoint(RunContext& ctx, int& code, PunktTyp& p, bool first_point) {
  auto& params = ctx.params;
  switch (params.network_type) {
    case kNetCartesian:
    case kNetCartesianTrf: {
      // Only networks with a fixed datum take coordinates from the transformation file.
      if (params.free_network < 1) {
        TransformationPoints& tf = ctx.transformation_points;
        if (first_point || !tf.loaded) LoadTransformationFile(ctx, tf);
        if (tf.present) {
          const auto it = tf.entries.find(p.P + '\n' + std::to_string(p.Niv));
          if (it != tf.entries.end()) {
            p.X = it->second[0];
            p.Y = it->second[1];
            p.Z = it->second[2];
            // A new point found in the file becomes a full connection point; one count moves from
            // new to fixed, so the two still add up to the points read.
            if (code == kRecNP) {
              code = kRecFP;
              --ctx.points.new_count;
              ++ctx.points.fixed_count;
              p.Festpunkt = true;
              p.FestpunktArt = F_P;
            }
          }
        }
      }
      // Latitude and longitude always follow from X, Y, Z, whether these came from the file or
      // from the record.
      const EllipsoidalPosition g = CartesianToGeographic(p.X, p.Y, p.Z, params.reference);
      p.Phi = g.latitude;
      p.Lam = g.longitude;
      break;
    }
    case kNetGeographic:
      // A point out of range stays unprojected; InRangeOfProjection has already failed the run.
      if (!InRangeOfProjection(ctx, p)) break;
      GridFromGeographic(params, p);
      break;
    case kNetMixedGeographic:
      if (!InRangeOfProjection(ctx, p)) break;
      GridFromGeographic(params, p);
      ApplyModelUndulation(ctx, p, 14, true);
      break;
    case kNetMixedGrid:
    case kNetMixedEllipsoidal:
      if (!InRangeOfProjection(ctx, p)) break;
      // The meridian is fixed by the first point read, and every later point is converted with it.
      if (first_point) {
        params.central_meridian = MeridianOfEasting(params, p.Y + params.y_offset);
        ctx.listing.Line("Nullmeridian : " + std::to_string(params.central_meridian) + ". Längengrad.");
      }
      GeographicFromGrid(params, p);
      ApplyModelUndulation(ctx, p, 14, true);
      break;
    default:
      break;
  }
}

// Rederives the dependent coordinates of every point in the table, with undulations by models up
// to type 13 and without warnings.
void CompleteLoadedPoints(RunContext& ctx) {
  auto& params = ctx.params;
  auto& pts = ctx.points.Points();
  const int t = params.network_type;
  if ((t == kNetMixedGrid || t == kNetMixedEllipsoidal) && !pts.empty()) {
    // The meridian comes from the first point, in every pass alike.
    params.central_meridian = MeridianOfEasting(params, pts.front().Y + params.y_offset);
  }
  for (auto& p : pts) {
    switch (t) {
      case kNetMixedGrid:
      case kNetMixedEllipsoidal:
        GeographicFromGrid(params, p);
        ApplyModelUndulation(ctx, p, 13, false);
        break;
      case kNetGeographic:
        GridFromGeographic(params, p);
        break;
      case kNetMixedGeographic:
        GridFromGeographic(params, p);
        ApplyModelUndulation(ctx, p, 13, false);
        break;
      default:
        break;
    }
  }
}

}  // namespace lota::ein
