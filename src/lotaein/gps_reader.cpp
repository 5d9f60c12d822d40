// GPS sessions and imported GPS points.
#include "lotaein/gps_reader.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

#include <Eigen/Dense>

#include "text/encoding.h"
#include "records/gps_records.h"
#include "geodesy/helmert.h"
#include "text/number_format.h"
#include "geodesy/transverse_mercator.h"
#include "lotaein/record_readers.h"
#include "lotaein/solver_input.h"
#include "lotaein/undulations.h"

namespace lota::ein {
namespace {

// Degree-to-radian factor; every angle in this file is kept in degrees and multiplied by this just
// before a trigonometric call.
constexpr double kDegree = 3.14159265358979323846 / 180.0;
constexpr double kArcSecond = kDegree / 3600.0;

// Projection code 1 selects UTM, and any other value falls back to Gauss-Krüger.
Projection ProjectionOf(const RunParams& p) {
  return p.projection == 1 ? Projection::kUtm : Projection::kGaussKrueger;
}

// Networks of these two types carry cartesian point unknowns, and only in them may a session
// create points that are missing from the table.
bool IsCartesianType(int t) { return t == kNetCartesian || t == kNetCartesianTrf; }

// Builds the two listing sections once per run; the sections_ready flag makes every later call
// return at once, so ReadSession and ReadGpsPoint can both call it before they list anything.
void InitSections(RunContext& ctx) {
  GpsState& g = ctx.obs.gps;
  if (g.sections_ready) return;
  g.sections_ready = true;
  // The section title depends on the adjustment mode, so it is fixed by the parameters in force at
  // the first GPS record.
  g.vectors_section = {ctx.params.mode == kModeRobust ? "Robuste Schätzung Raumvektoren Seite "
                                                      : "Gemessene Raumvektoren Seite ",
                       {" Nr.   PS             PZ               DX          VX       VL       MFX",
                        "       NIV            NIV              DY          VY       VQ       MFY",
                        "                                       DZ          VZ       VH       MFZ",
                        "                                       (m)         (m)      (m)      (m)"},
                       76, 14, 0};
  // Grid networks list imported points as grid coordinates with a height, and all other networks
  // list them as WGS84 cartesian coordinates.
  const bool grid = ctx.params.network_type == kNetGrid;
  g.points_section = {"Importierte GPS Punkte Seite ",
                      {grid ? " Nr.   Punkt          NIV        Y           X           H           mX        mY        mH     Tag      Zeit   Bem"
                            : " Nr.   Punkt          NIV     X(WGS84)    Y(WGS84)    Z(WGS84)       mX        mY        mZ     Tag      Zeit   Bem"},
                      115, 11, 0};
}

// The robust factor of observation row k (1-based) on the later passes of a robust adjustment,
// 1 otherwise.
double RobustFactor(const RunContext& ctx, long k) {
  // The listing pass and non-robust modes always weight with factor 1, and only later robust
  // passes read the stored factors.
  if (ctx.listing_pass || ctx.params.mode != kModeRobust) return 1.0;
  const auto& f = ctx.obs.robust_factors;
  // Row k maps to element k-1, so row 1 is f[0]; a row outside 1..size yields 0 rather than 1.
  return k >= 1 && static_cast<std::size_t>(k) <= f.size() ? f[static_cast<std::size_t>(k - 1)] : 0.0;
}


// Unit ellipsoid normal in earth-centred cartesian axes; at B=0, L=0 it is (1, 0, 0), and at B=90
// it is (0, 0, 1).
std::array<double, 3> Normal(double b_deg, double l_deg) {
  const double b = b_deg * kDegree, l = l_deg * kDegree;
  return {std::cos(b) * std::cos(l), std::cos(b) * std::sin(l), std::sin(b)};
}

// Thin overloads that let the listing code call PasStr under a short name for both fixed-point and
// integer fields.
std::string Str(double x, int w, int d) { return PasStr(x, w, d); }
std::string Str(long long n, int w) { return PasStr(n, w); }

// The measured vector turned and scaled by the "$RT" values (no shifts).
std::array<double, 3> TransformedVector(const RunParams& params, const std::array<double, 3>& d) {
  HelmertParameters h;
  h.rx = params.rt_rx;
  h.ry = params.rt_ry;
  h.rz = params.rt_rz;
  h.scale = params.rt_dm;
  const CartesianPoint t = Helmert7(HelmertDirection::kForward, {d[0], d[1], d[2]}, h);
  return {t.x, t.y, t.z};
}

// Azimuth, horizontal length and height of a vector in the local horizon at (B, L).
struct Horizon {
  double azimuth = 0, horizontal = 0, up = 0;
};
// Rotates the earth-centred vector into north, east and up at (B, L). The azimuth is atan2(east,
// north), counted from north toward east, and horizontal is the length in the north-east plane. At
// B=0, L=0 the vector (0, 1, 0) gives north 0, east 1 and up 0, so the azimuth is 90 degrees.
Horizon LocalHorizon(const std::array<double, 3>& d, double b_deg, double l_deg) {
  const double b = b_deg * kDegree, l = l_deg * kDegree;
  const double n = -d[0] * std::sin(b) * std::cos(l) - d[1] * std::sin(b) * std::sin(l) + d[2] * std::cos(b);
  const double e = -d[0] * std::sin(l) + d[1] * std::cos(l);
  const double u = d[0] * std::cos(b) * std::cos(l) + d[1] * std::cos(b) * std::sin(l) + d[2] * std::sin(b);
  return {std::atan2(e, n), std::hypot(n, e), u};
}

// Appends a point created by a session of a cartesian network at the end of the table.
long CreatePoint(RunContext& ctx, const std::string& number, int level, const CartesianPoint& x) {
  const auto& params = ctx.params;
  PunktTyp p;
  p.P = number;
  p.Niv = level;
  p.X = x.x;
  p.Y = x.y;
  p.Z = x.z;
  // The geographic position is derived from the new cartesian coordinates, so later code that
  // reads Phi and Lam (normals, local horizon) works for created points too.
  const EllipsoidalPosition g = CartesianToGeographic(x.x, x.y, x.z, params.reference);
  p.Phi = g.latitude;
  p.Lam = g.longitude;
  // A created point starts with the a-priori new-point sigmas scaled by pm0.
  p.my = params.new_my * params.pm0;
  p.mX = params.new_mx * params.pm0;
  p.mZ = params.new_mz * params.pm0;
  p.Festpunkt = false;
  p.FestpunktArt = N_P;
  // Both counters are raised here: PlaceCreatedPoints relies on created counting the points at the
  // end of the table and new_count including them.
  ++ctx.points.new_count;
  ++ctx.obs.gps.created;
  return static_cast<long>(ctx.points.Add(std::move(p)));
}

// Working data of one vector. Each of the three rows holds its own sparse coefficient list as
// parallel vectors of unknown references and values, and i1 and i2 are the table indices of the
// vector's ends.
struct VectorRows {
  std::array<double, 3> measured{};  // transformed
  std::array<double, 3> computed{};
  std::array<double, 3> absolute{};
  long i1 = -1, i2 = -1;
  // Coefficients of the three rows.
  std::array<std::vector<std::int32_t>, 3> refs;
  std::array<std::vector<double>, 3> coefs;
};

void AddCoefficient(VectorRows& r, int row, std::int32_t unknown, double c) {
  // Exact zeros are dropped, so a sparse row holds only non-zero coefficients; east[2] of the
  // mixed types, for example, never enters a row.
  if (c == 0.0) return;
  r.refs[static_cast<std::size_t>(row)].push_back(unknown);
  r.coefs[static_cast<std::size_t>(row)].push_back(c);
}

void FormVectorRows(RunContext& ctx, const SessionVector& v, VectorRows& r, bool cartesian) {
  const auto& params = ctx.params;
  const int t = params.network_type;
  const CartesianPoint x1 = VectorEndPosition(ctx, r.i1, v.level1);
  const CartesianPoint x2 = VectorEndPosition(ctx, r.i2, v.level2);
  // The computed vector runs from end 1 to end 2, both corrected to the vector's height levels, so
  // it is comparable with the measured vector.
  r.computed = {x2.x - x1.x, x2.y - x1.y, x2.z - x1.z};
  // Absolute term = measured minus computed, cut to a tenth of a millimetre.
  for (std::size_t c = 0; c < 3; ++c) r.absolute[c] = TruncateToTenthMillimetre(r.measured[c] - r.computed[c]);

  const PunktTyp& p1 = ctx.points[static_cast<std::size_t>(r.i1)];
  const PunktTyp& p2 = ctx.points[static_cast<std::size_t>(r.i2)];
  auto unknown = [](long i, int c) { return Unknown::Point(i, 3, c); };
  // For mixed geographic and ellipsoidal networks the unknowns of each end are north, east and up
  // shifts. Their cartesian effects are the columns of the local-horizon rotation, with sign -1 at
  // the start point and +1 at the end point, because the vector is end minus start.
  if (t == kNetMixedGeographic || t == kNetMixedEllipsoidal) {
    for (int end = 0; end < 2; ++end) {
      const PunktTyp& p = end == 0 ? p1 : p2;
      const long i = end == 0 ? r.i1 : r.i2;
      const double sign = end == 0 ? -1.0 : 1.0;
      const double b = p.Phi * kDegree, l = p.Lam * kDegree;
      const double north[3] = {-std::sin(b) * std::cos(l), -std::sin(b) * std::sin(l), std::cos(b)};
      const double east[3] = {-std::sin(l), std::cos(l), 0.0};
      const double up[3] = {std::cos(b) * std::cos(l), std::cos(b) * std::sin(l), std::sin(b)};
      for (int row = 0; row < 3; ++row) {
        AddCoefficient(r, row, unknown(i, 0), sign * north[row]);
        AddCoefficient(r, row, unknown(i, 1), sign * east[row]);
        AddCoefficient(r, row, unknown(i, 2), sign * up[row]);
      }
    }
  } else if (t == kNetMixedGrid) {
    // For mixed grid networks the grid-to-cartesian derivatives are evaluated once, at the start
    // point, and are used for both ends with opposite signs.
    const double h = p1.Z + LevelCorrection(ctx, r.i1, v.level1) + p1.UND;
    const auto d = GridCartesianDerivatives(params, p1.X + params.x_offset, p1.Y + params.y_offset, h);
    for (int end = 0; end < 2; ++end) {
      const long i = end == 0 ? r.i1 : r.i2;
      const double sign = end == 0 ? -1.0 : 1.0;
      for (int row = 0; row < 3; ++row) {
        for (int u = 0; u < 3; ++u) {
          AddCoefficient(r, row, unknown(i, u), sign * d[static_cast<std::size_t>(row)][static_cast<std::size_t>(u)]);
        }
      }
    }
  } else {  // types 6 and 7
    // Cartesian networks use the identity: row c of the vector depends only on component c of each
    // end, with -1 for the start point and +1 for the end point.
    for (int row = 0; row < 3; ++row) {
      AddCoefficient(r, row, unknown(r.i1, row), -1.0);
      AddCoefficient(r, row, unknown(r.i2, row), 1.0);
    }
  }
  // With one set of transformation unknowns per vector group, each row gets three skew-symmetric
  // columns built from the measured components and a fourth column of minus the component itself.
  // For example, the X row is 0, dz, -dy, -dx.
  if (!cartesian && params.rt_unknowns == 1) {
    // The group number is clamped into 0..kGpsGroups-1, so an out-of-range group shares the
    // unknowns of the nearest valid group.
    const int g = std::clamp(params.vector_group, 0, kGpsGroups - 1);
    const double dx = r.measured[0], dy = r.measured[1], dz = r.measured[2];
    const double rows[3][4] = {{0.0, dz, -dy, -dx}, {-dz, 0.0, dx, -dy}, {dy, -dx, 0.0, -dz}};
    for (int row = 0; row < 3; ++row) {
      for (int k = 0; k < 4; ++k) AddCoefficient(r, row, Unknown::VectorGroup(g, k), rows[row][k]);
    }
  }
}

// The rows of session A (n × ... sparse) combined with the upper triangular Lᵀ: row i of Lᵀ A is
// Σ_{j ≥ i} L(j, i) A_j.
void Decorrelate(const Eigen::MatrixXd& l, const SessionRowSet& in, SessionRowSet& out) {
  const int n = in.size;
  // The absolute terms are copied first because out.absolute is overwritten row by row while later
  // rows still need the original values. Coefficients are read only from bin_* and written only to
  // dat_*, so in and out can be the same object.
  const std::vector<double> terms = in.absolute;  // `out` may be `in`
  for (int i = 0; i < n; ++i) {
    std::vector<std::int32_t> refs;
    std::vector<double> coefs;
    double absolute = 0.0;
    // Row i sums rows j >= i weighted by L(j, i). For n=3, row 0 is L(0,0)A0 + L(1,0)A1 +
    // L(2,0)A2, and row 2 is L(2,2)A2 alone.
    for (int j = i; j < n; ++j) {
      const double f = l(j, i);
      if (f == 0.0) continue;
      const auto& rr = in.bin_refs[static_cast<std::size_t>(j)];
      const auto& rc = in.bin_coefs[static_cast<std::size_t>(j)];
      for (std::size_t k = 0; k < rr.size(); ++k) {
        // Unknowns that appear in several source rows are merged by summing into the one entry, so
        // each reference occurs at most once in the result.
        const auto it = std::find(refs.begin(), refs.end(), rr[k]);
        if (it == refs.end()) {
          refs.push_back(rr[k]);
          coefs.push_back(f * rc[k]);
        } else {
          coefs[static_cast<std::size_t>(it - refs.begin())] += f * rc[k];
        }
      }
      absolute += f * terms[static_cast<std::size_t>(j)];
    }
    std::vector<std::int32_t> kept_refs;
    std::vector<double> kept_coefs;
    // Coefficients that cancel to exactly zero after the summation are removed, which keeps the
    // written rows sparse.
    for (std::size_t k = 0; k < refs.size(); ++k) {
      if (coefs[k] != 0.0) {
        kept_refs.push_back(refs[k]);
        kept_coefs.push_back(coefs[k]);
      }
    }
    out.dat_refs[static_cast<std::size_t>(i)] = std::move(kept_refs);
    out.dat_coefs[static_cast<std::size_t>(i)] = std::move(kept_coefs);
    out.absolute[static_cast<std::size_t>(i)] = absolute;
  }
}

void ListSession(RunContext& ctx, const SessionBlock& s, const std::vector<VectorRows>& rows,
                 const std::vector<double>& mf) {
  auto& l = ctx.listing;
  GpsState& g = ctx.obs.gps;
  const auto& h = s.header;
  l.BeginEntry(g.vectors_section);
  // The session number is shown as tens and last digit, so header number 123 prints as "  12-3".
  l.Line("     Gruppe " + std::to_string(ctx.params.vector_group) + " Session" + Str(static_cast<long long>(h.number / 10), 4) +
         "-" + std::to_string(h.number % 10) + " " + h.text);
  for (std::size_t k = 0; k < s.vectors.size(); ++k) {
    const SessionVector& v = s.vectors[k];
    const VectorRows& r = rows[k];
    const PunktTyp& p1 = ctx.points[static_cast<std::size_t>(r.i1)];
    std::array<double, 3> primed{};
    // Measured plus absolute term is the computed vector, up to the tenth-millimetre truncation.
    // Both vectors are resolved in the horizon at the start point.
    for (std::size_t c = 0; c < 3; ++c) primed[c] = r.measured[c] + r.absolute[c];
    const Horizon a = LocalHorizon(r.measured, p1.Phi, p1.Lam);
    const Horizon b = LocalHorizon(primed, p1.Phi, p1.Lam);
    // The differences are listed as longitudinal (change of horizontal length), transverse
    // (horizontal length times sine of the azimuth change) and height parts.
    const double vl = b.horizontal - a.horizontal;
    const double vq = b.horizontal * std::sin(b.azimuth - a.azimuth);
    const double vh = b.up - a.up;
    // Each vector takes three consecutive standard deviations in mf, in X, Y, Z order.
    const std::size_t m = 3 * k;
    l.BeginEntry(g.vectors_section);
    l.Line(Str(static_cast<long long>(v.number), 4) + " " + PadRight(v.point1, 15) + PadRight(v.point2, 15) +
           Str(r.measured[0], 11, 3) + Str(r.absolute[0], 10, 3) + Str(vl, 10, 3) + Str(mf[m], 10, 3));
    l.Line("        " + Str(static_cast<long long>(v.level1), 5) + std::string(10, ' ') +
           Str(static_cast<long long>(v.level2), 5) + std::string(7, ' ') + Str(r.measured[1], 11, 3) +
           Str(r.absolute[1], 10, 3) + Str(vq, 10, 3) + Str(mf[m + 1], 10, 3));
    l.Line(std::string(35, ' ') + Str(r.measured[2], 11, 3) + Str(r.absolute[2], 10, 3) + Str(vh, 10, 3) +
           Str(mf[m + 2], 10, 3));
    l.Line();
  }
}

// Geoid undulation of a GPS point without approximate coordinates; 0 with a warning when the
// model gives none.
double MissingPointUndulation(RunContext& ctx, const PunktTyp& p) {
  const int t = ctx.params.geoid_type;
  // Only geoid types 5 to 13, excluding 9, have a model to ask; every other type returns 0 without
  // a warning.
  if (t < 5 || t > 13 || t == 9) return 0.0;
  std::optional<double> und;
  // Type 13 is asked only when the geoid surface has been prepared. Otherwise und stays empty and
  // the warning below is written.
  if (t != 13 || (ctx.geoid && ctx.geoid->surface_ready)) und = GeoidModelUndulation(ctx, p);
  if (und) return *und;
  ctx.listing.Line("Warnung: " + p.P + (t == 13 ? " Keine DFHBF Undulation berechenbar!" : " Keine Undulation berechenbar!"));
  return 0.0;
}

void WriteMissingPointFile(RunContext& ctx) {
  TextWriter w;
  // The whole file is rewritten from the current list on each call, so it always holds every
  // missing point read so far.
  if (!ctx.CreateText(w, "FEHLPKT.PKT")) return;
  for (const MissingGpsPoint& m : ctx.obs.gps.missing_points) {
    // Each point becomes a "$NP" line with the approximate easting, northing and height, followed
    // by a fixed trailer of flags.
    w.WriteLine("$NP " + PadRight(m.number, 15) + Str(static_cast<long long>(m.level), 6) + Str(m.easting, 14, 3) +
                Str(m.northing, 14, 3) + Str(m.height, 12, 3) + " 0 0 0 0 0 100 100 4");
  }
  if (!w.Close()) ctx.ReportOpenFailure("FEHLPKT.PKT", errno);
}

void AddMissingPoint(RunContext& ctx, const GpsPointRecord& r) {
  const auto& params = ctx.params;
  MissingGpsPoint m;
  m.number = r.number;
  m.level = r.level;
  // Grid records give easting in c[0] and northing in c[1]; the false offsets are removed to match
  // the point table's reduced coordinates.
  if (r.grid) {
    m.easting = r.c[0] - params.y_offset;
    m.northing = r.c[1] - params.x_offset;
    m.height = r.c[2];
  } else {
    // Into the reference system by the fixed parameters of its ellipsoid, then onto the grid.
    HelmertParameters h;
    // A fixed seven-parameter set is chosen for each of the two named ellipsoid codes, with
    // rotations given in arc seconds. Any other code keeps HelmertParameters as
    // default-constructed.
    if (params.ellipsoid_code == kBessel) {
      h = {-575.8883, -98.8529, -405.6148, -10.0059e-6, 1.08584 * kArcSecond, 0.37382 * kArcSecond,
           -2.80457 * kArcSecond};
    } else if (params.ellipsoid_code == kKrassowsky) {
      h = {-24.0, -123.0, 94.0, -1.1e-6, -0.13 * kArcSecond, -0.25 * kArcSecond, 0.02 * kArcSecond};
    }
    const CartesianPoint x = Helmert7(HelmertDirection::kForward, {r.c[0], r.c[1], r.c[2]}, h);
    const EllipsoidalPosition g = CartesianToGeographic(x.x, x.y, x.z, params.reference);
    const GridPoint grid = GeographicToGrid(ProjectionOf(params), params.central_meridian, g.latitude, g.longitude,
                                            params.reference);
    PunktTyp p;
    p.P = r.number;
    p.Phi = g.latitude;
    p.Lam = g.longitude;
    p.Y = grid.easting - params.y_offset;
    p.X = grid.northing - params.x_offset;
    p.Z = g.height;
    m.easting = p.Y;
    m.northing = p.X;
    // The height is ellipsoidal minus the undulation; when no undulation is available, the
    // ellipsoidal height is kept unchanged.
    m.height = g.height - MissingPointUndulation(ctx, p);
  }
  // Any NaN or infinite coordinate, for example from a failed projection, rejects the point before
  // it can reach the file.
  if (!(std::isfinite(m.easting) && std::isfinite(m.northing) && std::isfinite(m.height))) {
    ctx.Error("FEHLER: Keine Näherungskoordinaten berechenbar für GPS-Punkt " + r.number);
    return;
  }
  auto& list = ctx.obs.gps.missing_points;
  const auto it = std::find_if(list.begin(), list.end(), [&](const MissingGpsPoint& x) { return x.number == r.number; });
  if (it == list.end()) {
    list.push_back(m);
  } else {
    // A repeated number is averaged with the stored entry. Three records with eastings 10, 20 and
    // 40 give (10+20)/2 = 15 and then (15+40)/2 = 27.5, so later records weigh more.
    it->easting = (it->easting + m.easting) / 2.0;
    it->northing = (it->northing + m.northing) / 2.0;
    it->height = (it->height + m.height) / 2.0;
  }
  WriteMissingPointFile(ctx);
}

}  // namespace

// Forward differences with a 1 cm step. Entry d[row][u] is the change of cartesian X, Y or Z per
// metre of northing (u=0), easting (u=1) or height (u=2), taken at the given grid position.
std::array<std::array<double, 3>, 3> GridCartesianDerivatives(const RunParams& params, double northing,
                                                              double easting, double height) {
  const Projection pr = ProjectionOf(params);
  const CartesianPoint x0 = GridToCartesian(pr, northing, easting, height, params.reference);
  const CartesianPoint xs[3] = {GridToCartesian(pr, northing + 0.01, easting, height, params.reference),
                                GridToCartesian(pr, northing, easting + 0.01, height, params.reference),
                                GridToCartesian(pr, northing, easting, height + 0.01, params.reference)};
  std::array<std::array<double, 3>, 3> d{};
  for (std::size_t u = 0; u < 3; ++u) {
    d[0][u] = (xs[u].x - x0.x) / 0.01;
    d[1][u] = (xs[u].y - x0.y) / 0.01;
    d[2][u] = (xs[u].z - x0.z) / 0.01;
  }
  return d;
}

CartesianPoint VectorEndPosition(RunContext& ctx, long i, int level) {
  const auto& params = ctx.params;
  const PunktTyp& p = ctx.points[static_cast<std::size_t>(i)];
  // The level correction moves the end from the point to the height level the vector refers to.
  const double dh = LevelCorrection(ctx, i, level);
  switch (params.network_type) {
    case kNetMixedGeographic:
    case kNetMixedEllipsoidal:
      // In the mixed types Z holds the height above the geoid, so the undulation is added to get
      // the ellipsoidal height.
      return GeographicToCartesian(p.Phi, p.Lam, p.Z + dh + p.UND, params.reference);
    case kNetMixedGrid:
      return GridToCartesian(ProjectionOf(params), p.X + params.x_offset, p.Y + params.y_offset, p.Z + dh + p.UND,
                             params.reference);
    default: {
      // Cartesian networks store X, Y, Z directly, so the level correction is applied along the
      // ellipsoid normal.
      const std::array<double, 3> n = Normal(p.Phi, p.Lam);
      return {p.X + dh * n[0], p.Y + dh * n[1], p.Z + dh * n[2]};
    }
  }
}

namespace {

// Reads the session block that starts with the header in `fields` from the record stream and
// lists its messages. A key line that ended the block is left for the next record.
SessionBlock ReadSessionFromStream(RunContext& ctx, FieldReader& fields) {
  auto& stream = ctx.stream;
  // Sessions may create missing ends only in cartesian networks; in other types a missing end is
  // reported through the block's messages.
  const bool create = IsCartesianType(ctx.params.network_type);
  auto next_line = [&](std::string& line) {
    if (!stream.NextLine()) return false;
    line = stream.CurrentLine();
    return true;
  };
  auto state = [&](const std::string& number) {
    return ctx.points.Find(number) >= 0 ? VectorPointState::kKnown : VectorPointState::kMissing;
  };
  SessionBlock s = ReadSessionBlock(fields, next_line, state, create);
  // When the block was ended by the next record's key line, the stream is told that this key
  // follows, so the caller reads it as a new record.
  if (s.line_pushed_back) stream.KeyFollowsOnSameLine();  // the position is at the start of that line
  for (const std::string& m : s.messages) ctx.listing.Line(m);
  if (s.error) ctx.error = true;
  return s;
}

// Appends the points the session creates (cartesian networks), in the order of the vectors:
// the known end plus or minus the measured vector.
void CreateSessionPoints(RunContext& ctx, const SessionBlock& s, const std::vector<VectorRows>& rows) {
  for (const SessionBlock::Created& c : s.created) {
    const SessionVector& v = s.vectors[static_cast<std::size_t>(c.vector)];
    const auto& d = rows[static_cast<std::size_t>(c.vector)].measured;
    // When end 2 is created it is end 1 plus the measured vector; when end 1 is created it is end
    // 2 minus the vector. In both cases the known end is taken at its own height level.
    const bool second = c.end == 2;
    const long known = ctx.points.Find(second ? v.point1 : v.point2);
    const CartesianPoint x = VectorEndPosition(ctx, known, second ? v.level1 : v.level2);
    const double sign = second ? 1.0 : -1.0;
    const std::string& number = second ? v.point2 : v.point1;
    // The new coordinates are placed at the height level of the created end.
    CreatePoint(ctx, number, second ? v.level2 : v.level1, {x.x + sign * d[0], x.y + sign * d[1], x.z + sign * d[2]});
    ctx.listing.Line("Neupunkt " + number + " aus Raumvektor " + std::to_string(v.number) + " berechnet.");
  }
}

// The three rows of every vector: the measured vector (turned and scaled), its ends in the
// point table, the absolute terms and the coefficients.
std::vector<VectorRows> FormSessionRows(RunContext& ctx, const SessionBlock& s, bool cartesian) {
  const int nv = static_cast<int>(s.vectors.size());
  std::vector<VectorRows> rows(static_cast<std::size_t>(nv));
  // Vectors are transformed before any points are created, because CreateSessionPoints uses the
  // transformed vectors.
  for (int k = 0; k < nv; ++k) rows[static_cast<std::size_t>(k)].measured = TransformedVector(ctx.params, s.vectors[static_cast<std::size_t>(k)].d);
  // Creation must come before the index lookup below, so that created ends are found in the table.
  CreateSessionPoints(ctx, s, rows);
  for (int k = 0; k < nv; ++k) {
    const SessionVector& v = s.vectors[static_cast<std::size_t>(k)];
    VectorRows& r = rows[static_cast<std::size_t>(k)];
    r.i1 = ctx.points.Find(v.point1);
    r.i2 = ctx.points.Find(v.point2);
    FormVectorRows(ctx, v, r, cartesian);
  }
  return rows;
}

// Standard deviations of the 3nv components (robust factors of the rows k+1 … k+3nv on later
// robust passes).
std::vector<double> SessionComponentSigmas(const RunContext& ctx, const SessionBlock& s) {
  const int nv = static_cast<int>(s.vectors.size());
  // Session rows are numbered on from the running observation count: with running=40, vector 0
  // uses rows 41 to 43 and vector 1 uses rows 44 to 46.
  const long first_row = ctx.obs.running + 1;
  std::vector<double> f(static_cast<std::size_t>(3 * nv));
  for (int k = 0; k < nv; ++k) {
    std::array<double, 3> factors{};
    for (int c = 0; c < 3; ++c) factors[static_cast<std::size_t>(c)] = RobustFactor(ctx, first_row + 3 * k + c);
    const auto fk = VectorComponentSigmas(s.vectors[static_cast<std::size_t>(k)], ctx.params, factors);
    for (int c = 0; c < 3; ++c) f[static_cast<std::size_t>(3 * k + c)] = fk[static_cast<std::size_t>(c)];
  }
  return f;
}

// The row set of the session with the rows as formed (XMATBIN) and their absolute terms; the
// weights follow.
SessionRowSet SessionRows(const std::vector<VectorRows>& rows) {
  const int n = 3 * static_cast<int>(rows.size());
  SessionRowSet set;
  set.size = n;
  set.dat_refs.resize(static_cast<std::size_t>(n));
  set.dat_coefs.resize(static_cast<std::size_t>(n));
  set.bin_refs.resize(static_cast<std::size_t>(n));
  set.bin_coefs.resize(static_cast<std::size_t>(n));
  set.absolute.resize(static_cast<std::size_t>(n));
  set.pmatdat.resize(static_cast<std::size_t>(n));
  set.first_pass_weight.resize(static_cast<std::size_t>(n));
  // The weight matrix is n×n, stored row by row and zero-filled; the weight functions fill only
  // the parts they need.
  set.weight_rows.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0.0);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    for (int c = 0; c < 3; ++c) {
      const std::size_t i = 3 * k + static_cast<std::size_t>(c);
      // Rows are laid out as 3k+c, with component c of vector k, and the as-formed coefficients go
      // into the bin_* lists.
      set.bin_refs[i] = rows[k].refs[static_cast<std::size_t>(c)];
      set.bin_coefs[i] = rows[k].coefs[static_cast<std::size_t>(c)];
      set.absolute[i] = rows[k].absolute[static_cast<std::size_t>(c)];
    }
  }
  return set;
}

// Robust estimation: the components taken as uncorrelated, the diagonal from the standard
// deviations; left of it the values of the matrix lines as read. `mf` gets the standard
// deviations of the listing.
void RobustSessionWeights(const SessionBlock& s, const std::vector<double>& f, double vm0,
                          SessionRowSet& set, std::vector<double>& mf) {
  const int n = set.size;
  for (int i = 0; i < n; ++i) {
    const std::size_t ii = static_cast<std::size_t>(i);
    // Variance c = vm0·f². With vm0=1 and f=0.002 m this gives c=4e-6, a weight p=250000 and a
    // listed sigma of 0.002.
    const double c = vm0 * f[ii] * f[ii];
    const double p = 1.0 / c;
    mf[ii] = std::sqrt(c);
    // Only the strict lower triangle is filled, with the matrix values as read; the diagonal holds
    // the weight, and the upper triangle stays zero.
    for (int j = 0; j < i; ++j) set.weight_rows[ii * static_cast<std::size_t>(n) + static_cast<std::size_t>(j)] = s.LowerAsRead(i, j);
    set.weight_rows[ii * static_cast<std::size_t>(n) + ii] = p;
    set.pmatdat[ii] = p;
    set.first_pass_weight[ii] = p;
    // No decorrelation takes place in robust mode, so the written rows are the formed rows
    // unchanged.
    set.dat_refs[ii] = set.bin_refs[ii];
    set.dat_coefs[ii] = set.bin_coefs[ii];
  }
}

// Correlated components: P = C⁻¹ from the session's covariance (or correlation) matrix, and the
// rows decorrelated with the Cholesky factor of P. False after a fatal message when the matrix
// cannot be inverted or P is not positive definite.
bool CorrelatedSessionWeights(RunContext& ctx, const SessionBlock& s, const std::vector<double>& f,
                              double vm0, bool cartesian, SessionRowSet& set, std::vector<double>& mf) {
  const int n = set.size;
  Eigen::MatrixXd cov(n, n);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const double m = s.Matrix(i, j);
      // A covariance matrix is only scaled by vm0. A correlation matrix is turned into a
      // covariance by the sigmas of its row and column: C(i,j) = vm0·f_i·r(i,j)·f_j.
      cov(i, j) = s.matrix_kind == SessionMatrixKind::kCovariance
                      ? vm0 * m
                      : vm0 * f[static_cast<std::size_t>(i)] * m * f[static_cast<std::size_t>(j)];
    }
  }
  const std::string number = std::to_string(s.header.number);
  Eigen::FullPivLU<Eigen::MatrixXd> lu(cov);
  Eigen::MatrixXd p;
  // Non-finite entries or a singular matrix fail the session before any inversion.
  bool ok = cov.allFinite() && lu.isInvertible();
  if (ok) {
    p = lu.inverse();
    // Into a new matrix: evaluated in place, the upper triangle would average with the already
    // averaged lower one and stay unsymmetric.
    p = (0.5 * (p + p.transpose())).eval();
    ok = p.allFinite();
    // A non-positive diagonal weight already shows that P is not positive definite, so the
    // factorisation is not attempted.
    for (int i = 0; ok && i < n; ++i) ok = p(i, i) > 0.0;
  }
  if (!ok) {
    ctx.Fatal("Fehler in Kovarianzmatrix von Session " + number);
    return false;
  }
  // Cholesky of P = L·Lᵀ. Scaling the rows by Lᵀ folds the full weight matrix into the rows, which
  // is why each decorrelated row is later written with weight 1.
  Eigen::LLT<Eigen::MatrixXd> llt(p);
  if (llt.info() != Eigen::Success) {
    ctx.Fatal(cartesian ? "Fehler in P-Matrix" : "Fehler in P-Matrix Session " + number);
    return false;
  }
  const Eigen::MatrixXd l = llt.matrixL();
  for (int i = 0; i < n; ++i) {
    const std::size_t ii = static_cast<std::size_t>(i);
    // The listed standard deviations come from the covariance diagonal and not from P.
    mf[ii] = std::sqrt(cov(i, i));
    for (int j = 0; j < n; ++j) set.weight_rows[ii * static_cast<std::size_t>(n) + static_cast<std::size_t>(j)] = p(i, j);
    set.pmatdat[ii] = 1.0;
    // first_pass_weight holds the diagonal weight of P, while pmatdat is 1 for the decorrelated
    // rows.
    set.first_pass_weight[ii] = p(i, i);
  }
  Decorrelate(l, set, set);
  return true;
}

// Adds the session's rows to the solver rows, counts them and marks the vectors' ends.
void RecordSession(RunContext& ctx, const SessionBlock& s, const std::vector<VectorRows>& rows,
                   const SessionRowSet& set) {
  auto& o = ctx.obs;
  // The running count advances by 3 rows per vector, matching the row numbering used by
  // SessionComponentSigmas.
  o.running += set.size;
  o.gps_vectors += static_cast<int>(s.vectors.size());
  ctx.rows.AddSession(set);
  for (std::size_t k = 0; k < s.vectors.size(); ++k) {
    const SessionVector& v = s.vectors[k];
    const VectorRows& r = rows[k];
    for (long i : {r.i1, r.i2}) {
      PunktTyp& p = ctx.points[static_cast<std::size_t>(i)];
      // Each vector end is marked as observed by a space vector and gains two position and one
      // height determinations.
      p.Best |= kBestRV;
      p.BL += 2;
      p.BH += 1;
    }
    // Point numbers map to the numbers of the vectors that touch them; ListGpsPointUse prints this
    // map.
    o.gps.vectors_at_point[v.point1].push_back(v.number);
    o.gps.vectors_at_point[v.point2].push_back(v.number);
  }
}

}  // namespace

void ReadSession(RunContext& ctx, FieldReader& fields, bool cartesian) {
  InitSections(ctx);
  const auto& params = ctx.params;
  const SessionBlock s = ReadSessionFromStream(ctx, fields);
  // Rejected or empty blocks add nothing, and their messages have already been listed by
  // ReadSessionFromStream.
  if (!s.accepted || s.vectors.empty()) return;
  std::string message;
  if (!CheckSessionSigmas(s, params, message)) {
    ctx.Error(message);
    return;
  }

  const std::vector<VectorRows> rows = FormSessionRows(ctx, s, cartesian);
  const std::vector<double> f = SessionComponentSigmas(ctx, s);
  const int group = std::clamp(params.vector_group, 0, kGpsGroups - 1);
  // The variance factor comes from the clamped vector group, the same group that FormVectorRows
  // uses for the transformation unknowns.
  const double vm0 = params.vector_group_factor[static_cast<std::size_t>(group)];
  SessionRowSet set = SessionRows(rows);
  std::vector<double> mf(static_cast<std::size_t>(set.size));
  if (params.mode == kModeRobust) {
    RobustSessionWeights(s, f, vm0, set, mf);
  } else if (!CorrelatedSessionWeights(ctx, s, f, vm0, cartesian, set, mf)) {
    return;
  }
  // Recording comes before listing, so the running counters already include this session when it
  // is printed.
  RecordSession(ctx, s, rows, set);
  ListSession(ctx, s, rows, mf);
}

void ReadGpsPoint(RunContext& ctx, int code, FieldReader& fields) {
  InitSections(ctx);
  auto& params = ctx.params;
  auto& o = ctx.obs;
  // A kRecGV record gives grid easting, northing and height; any other code gives WGS84 cartesian
  // X, Y, Z.
  const bool grid = code == kRecGV;
  GpsPointRecord r;
  const GpsPointParse parsed = ParseGpsPointRecord(fields.Rest(), grid, r);
  if (parsed == GpsPointParse::kEmpty) return;
  if (parsed == GpsPointParse::kUnreadable) {
    ctx.Error("FEHLER: Kann GPS-Punkt " + r.number + " nicht lesen.");
    return;
  }
  const long i = ctx.points.Find(r.number);
  // A point missing from the table produces no rows. It is only listed and added to the
  // approximate-coordinate file for a later run.
  if (i < 0) {
    ctx.listing.Line(MissingGpsPointText(r.number));
    AddMissingPoint(ctx, r);
    return;
  }
  const int group = std::clamp(params.point_group, 0, kGpsGroups - 1);
  const double gm0 = params.point_group_factor[static_cast<std::size_t>(group)];
  std::string message;
  if (!CheckGpsPointRecord(r, gm0, message)) {
    ctx.Error(message);
    return;
  }
  // Using any point group makes the group count at least 1.
  params.point_group_count = std::max(params.point_group_count, 1);
  PunktTyp& p = ctx.points[static_cast<std::size_t>(i)];
  p.Best |= kBestGP;
  const int rows = grid ? 2 : 3;
  std::array<double, 3> factors{1.0, 1.0, 1.0};
  // Only as many robust factors as rows are read; for grid records the third factor stays 1 and
  // its weight stays 0.
  for (int c = 0; c < rows; ++c) factors[static_cast<std::size_t>(c)] = RobustFactor(ctx, o.running + 1 + c);
  const std::array<double, 3> sigma = GpsPointSigmas(r, gm0, factors);
  std::array<double, 3> weight{};
  for (int c = 0; c < rows; ++c) weight[static_cast<std::size_t>(c)] = 1.0 / (sigma[static_cast<std::size_t>(c)] * sigma[static_cast<std::size_t>(c)]);
  auto group_unknown = [&](int k) { return Unknown::PointGroup(group, k); };
  auto add = [&](std::int32_t u, double c) {
    if (c != 0.0) ctx.rows.Add(u, c);
  };

  if (grid) {
    // Note the swap: x is the northing, c[1], and y is the easting, c[0]. Row 0 is the northing
    // row and row 1 the easting row.
    const double x = r.c[1], y = r.c[0];
    const double absolute[2] = {x - params.x_offset - p.X, y - params.y_offset - p.Y};
    // The group unknowns form a plane similarity transform: two shifts and two terms built from
    // the record's coordinates.
    const double group_rows[2][4] = {{1.0, 0.0, x, -y}, {0.0, 1.0, y, x}};
    for (int row = 0; row < 2; ++row) {
      add(Unknown::Point(i, 2, row), 1.0);
      for (int k = 0; k < 4; ++k) add(group_unknown(k), group_rows[row][k]);
      ctx.rows.EndRow(absolute[row], weight[static_cast<std::size_t>(row)], RowKind::kGpsPoint);
    }
    p.BL += 2;
  } else {
    // The point's approximate grid position with its height level and undulation is converted to
    // cartesian; both the computed value and the derivatives are taken there.
    const double h = p.Z + LevelCorrection(ctx, i, r.level) + p.UND;
    const double n = p.X + params.x_offset, e = p.Y + params.y_offset;
    const CartesianPoint x0 = GridToCartesian(ProjectionOf(params), n, e, h, params.reference);
    const auto d = GridCartesianDerivatives(params, n, e, h);
    const double X = r.c[0], Y = r.c[1], Z = r.c[2];
    const double computed[3] = {x0.x, x0.y, x0.z};
    // The seven group unknowns are three shifts, three rotation terms built from the measured X,
    // Y, Z, and a scale term.
    const double group_rows[3][7] = {{1, 0, 0, 0, -Z, Y, X}, {0, 1, 0, Z, 0, -X, Y}, {0, 0, 1, -Y, X, 0, Z}};
    for (int row = 0; row < 3; ++row) {
      // The point coefficients are the negative grid-to-cartesian derivatives, and the absolute
      // term below is computed minus measured, so the sign convention is the reverse of the grid
      // branch.
      for (int u = 0; u < 3; ++u) add(Unknown::Point(i, 3, u), -d[static_cast<std::size_t>(row)][static_cast<std::size_t>(u)]);
      for (int k = 0; k < 7; ++k) add(group_unknown(k), group_rows[row][k]);
      ctx.rows.EndRow(computed[row] - r.c[static_cast<std::size_t>(row)], weight[static_cast<std::size_t>(row)], RowKind::kGpsPoint);
    }
    p.BL += 2;
    p.BH += 1;
  }
  // Two or three rows are counted, matching the robust-factor row numbers used above.
  o.running += rows;
  ++o.gps_points;

  auto& l = ctx.listing;
  l.BeginEntry(o.gps.points_section);
  // The listing numbers only imported points that produced rows, starting at 1.
  ++o.gps.points_listed;
  l.Line(Str(static_cast<long long>(o.gps.points_listed), 4) + " " + PadRight(r.number, 14) +
         Str(static_cast<long long>(r.level), 7) + Str(r.c[0], 12, 3) + Str(r.c[1], 12, 3) + Str(r.c[2], 12, 3) +
         Str(sigma[0], 10, 3) + Str(sigma[1], 10, 3) + Str(sigma[2], 10, 3) + " " + r.day + " " + r.time + " " + r.remark);
}

void PlaceCreatedPoints(RunContext& ctx) {
  GpsState& g = ctx.obs.gps;
  if (g.created == 0) return;
  auto& table = ctx.points;
  const std::size_t total = table.Size();
  const std::size_t m = g.created;
  // The table holds, in order: earlier new points, other points, then the created points at the
  // end. new_index moves the created block to follow the earlier new points. With total=10,
  // new_count=5 and created=2, indices 0–2 stay, 3–7 move to 5–9, and 8–9 move to 3–4.
  const std::size_t old_new = static_cast<std::size_t>(table.new_count) - m;
  const std::size_t first_created = total - m;
  auto new_index = [&](std::size_t i) {
    if (i < old_new) return i;
    if (i < first_created) return i + m;
    return old_new + (i - first_created);
  };
  const int k = UnknownsPerPoint(ctx.params.network_type);
  // Point unknown references already written to the solver rows are 1-based and grouped k per
  // point; each is decoded into point index and component, and rebuilt at the point's new index.
  ctx.rows.RemapPointUnknowns([&](std::int32_t ref) {
    const std::size_t i = static_cast<std::size_t>(ref - 1) / static_cast<std::size_t>(k);
    const int c = (ref - 1) % k;
    return Unknown::Point(static_cast<long>(new_index(i)), k, c);
  });
  std::vector<PunktTyp> points(total);
  std::vector<HeightLevels> levels(total);
  // Height levels travel with their points, so the same permutation is applied to both arrays.
  for (std::size_t i = 0; i < total; ++i) {
    points[new_index(i)] = table[i];
    levels[new_index(i)] = table.Levels(i);
  }
  const int new_count = table.new_count, fixed_count = table.fixed_count;
  table.Clear();
  for (std::size_t i = 0; i < total; ++i) {
    table.Add(std::move(points[i]));
    table.Levels(i) = levels[i];
  }
  // The counters are restored after the rebuild. Resetting created makes a second call a no-op.
  table.new_count = new_count;
  table.fixed_count = fixed_count;
  g.created = 0;
}

void ListGpsPointUse(RunContext& ctx) {
  const GpsState& g = ctx.obs.gps;
  if (ctx.obs.gps_vectors == 0) return;
  auto& l = ctx.listing;
  l.Line("Punkte mit GPS-Beobachtungen");
  l.Line("Neupunkt       GPS-Vektor");
  bool fixed_heading = false;
  for (const PunktTyp& p : ctx.points.Points()) {
    const auto it = g.vectors_at_point.find(p.P);
    if (it == g.vectors_at_point.end()) continue;
    // The fixed-point heading is printed before the first fixed point that has vectors; if none of
    // them has vectors, it is printed at the end.
    if (p.Festpunkt && !fixed_heading) {
      l.Line("Anschlußpunkt  GPS-Vektor");
      fixed_heading = true;
    }
    std::string line = PadRight(p.P, 15);
    // Points with more than 25 vectors show the count instead of the numbers.
    if (it->second.size() > 25) {
      line += std::to_string(it->second.size()) + " GPS-Vektoren";
    } else {
      for (std::size_t k = 0; k < it->second.size(); ++k) {
        if (k > 0) line += ' ';
        line += std::to_string(it->second[k]);
      }
    }
    l.Line(line);
  }
  if (!fixed_heading) l.Line("Anschlußpunkt  GPS-Vektor");
}

void WriteGpsPointList(RunContext& ctx) {
  // Only the listing pass writes this file.
  if (!ctx.listing_pass) return;
  TextWriter w;
  if (!ctx.CreateText(w, "GPSPKTE.TXT")) return;
  for (const PunktTyp& p : ctx.points.Points()) {
    // Points observed as imported GPS points or marked with the RTK bit are written, one number
    // per line, in table order.
    if (p.Best & (kBestGP | kBestRTK)) w.WriteLine(p.P);
  }
  if (!w.Close()) ctx.ReportOpenFailure("GPSPKTE.TXT", errno);
}

}  // namespace lota::ein
