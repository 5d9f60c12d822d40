// Terrestrial observations: direction sets, distances, height differences and zenith angles,
// their reductions, standard deviations, observation equations and listing lines, and the
// fictitious height differences.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>

#include "geodesy/accuracy_models.h"
#include "text/encoding.h"
#include "geodesy/ellipsoidal_inverse.h"
#include "geodesy/grid_reductions.h"
#include "text/number_format.h"
#include "records/observation_records.h"
#include "geodesy/transverse_mercator.h"
#include "lotaein/record_readers.h"
#include "lotaein/solver_input.h"

namespace lota::ein {
namespace {

constexpr double kPi = 3.14159265358979323846;
// There are 400 gon in a full circle, so one radian is 200/π gon, about 63.662 gon.
constexpr double kGonPerRadian = 200.0 / kPi;

// Grid networks are the only type whose directions and distances get the projection reduction (see
// ReadDirectionRecord and ReadDistanceRecord).
bool IsGridType(int t) { return t == kNetGrid || t == kNetMixedGrid; }
// For these network types the geometry comes from the ellipsoidal inverse problem on Phi/Lam
// rather than from the planar grid coordinates.
bool IsEllipsoidalType(int t) {
  return t == kNetGeographic || t == kNetMixedGeographic || t == kNetMixedEllipsoidal;
}

// Unknown numbers of a point's coordinates.
std::int32_t NorthingOf(const RunContext& ctx, long i) { return Unknown::Point(i, UnknownsPerPoint(ctx.params.network_type), 0); }
// With one unknown per point that unknown is the height, so it has index 0; otherwise the height
// is the third unknown, index 2.
std::int32_t EastingOf(const RunContext& ctx, long i) { return Unknown::Point(i, UnknownsPerPoint(ctx.params.network_type), 1); }
std::int32_t HeightOf(const RunContext& ctx, long i) {
  const int k = UnknownsPerPoint(ctx.params.network_type);
  return Unknown::Point(i, k, k == 1 ? 0 : 2);
}

// The listing section of measured distances: the sheet title, then three header lines with the
// column names and units (m).
ListingSection DistanceSection() {
  return {"Gemessene Strecken Seite ",
          {" Nr.        PS              PZ         Strecke    GK/UTM-   Strecke   Strecke    mS      vS",
           "                                       gemessen  Reduktion  reduziert gerechnet v.d.A",
           "                                           (m)     (m)        (m)        (m)     (m)     (m)"},
          94, 13, 0};
}
// The listing section of measured directions, with the same layout as the distance section;
// direction columns are in gon and mgon.
ListingSection DirectionSection() {
  return {"Gemessene Richtungen Seite ",
          {" Nr.        PS              PZ         Richtung  GK/UTM-  Richtung     mR        vR        Q          S",
           "                                       gemessen    Red.   reduziert   v.d.A",
           "                                        (gon)     (mgon)   (gon)     (mgon)    (mgon)     (m)        (m)"},
          105, 13, 0};
}
// The listing section of height differences and zenith angles; the two level columns give the
// reference level of each point.
ListingSection HeightSection() {
  return {"Gemessene Höhenunterschiede Seite ",
          {"NR.  P1              NIV P2              NIV       dH         dH        mH      vH       Z        F      T",
           "                                                 gemessen  gerechnet  v.d.A",
           "                                                   (m)        (m)      (cm)    (cm)    (gon)     (m)    (m)"},
          109, 12, 0};
}

// The sections are built only once; a non-empty distance title marks them as built. Every reader
// calls this first, so the listing works whichever record type comes first.
void InitSections(ObservationState& o) {
  if (!o.distances_section.title.empty()) return;
  o.distances_section = DistanceSection();
  o.directions_section = DirectionSection();
  o.heights_section = HeightSection();
}

// Step 2 of every observation: the next running number and, on later robust passes, the robust
// factor of that row applied to the weight factor.
double NextObservation(RunContext& ctx, double w) {
  // The running number counts every accepted observation of every kind. On a robust pass it is the
  // 1-based index into robust_factors. Every reader must therefore call this exactly once per row,
  // in the same order on each pass, or the factors shift onto the wrong rows.
  auto& o = ctx.obs;
  ++o.running;
  w = EffectiveWeightFactor(w);
  // The robust factors apply only outside the listing pass. A row beyond the stored factors gets
  // factor 0, and the floor of 1e-32 keeps its weight factor above zero.
  if (!ctx.listing_pass && ctx.params.mode == kModeRobust) {
    const std::size_t k = static_cast<std::size_t>(o.running);
    const double factor = k <= o.robust_factors.size() ? o.robust_factors[k - 1] : 0.0;
    w *= factor;
    if (w < 1e-32) w = 1e-32;
  }
  return w;
}

// 1 / m², or 0 with a listing line and the error flag when m gives no usable weight. The
// observation is named "<kind><point1> - <point2>" in that line (built only then).
double WeightOf(RunContext& ctx, double m, const char* kind, const std::string& point1,
                const std::string& point2) {
  // For example, m = 0.002 m gives the weight 1/0.000004 = 250000. The error text is built only on
  // failure, and the observation then enters with weight 0.
  if (UsableSigma(m)) return 1.0 / (m * m);
  ctx.Error("FEHLER: Keine gültige Standardabweichung bei " + std::string(kind) + point1 + " - " + point2 +
            " (Formel prüfen)");
  return 0.0;
}

// PadRight(text, width) appended to a listing line.
void AppendPadded(std::string& line, std::string_view text, std::size_t width) {
  line.append(text);
  // Padding counts UTF-8 characters, not bytes, so names with umlauts still line up. Text longer
  // than the width is appended in full, not cut.
  const std::size_t n = Utf8Length(text);
  if (n < width) line.append(width - n, ' ');
}

// The distance and azimuths between a station and a target. k1 and k2 stay 1 in planar networks.
struct Geometry {
  double s = 0;      // distance, m
  double a1 = 0;     // azimuth at the station, rad
  double a2 = 0;     // azimuth at the target towards the station, rad (ellipsoidal networks)
  double k1 = 1, k2 = 1;
};

Geometry GeometryOf(const RunContext& ctx, const PunktTyp& p1, const PunktTyp& p2) {
  Geometry g;
  const int t = ctx.params.network_type;
  if (IsEllipsoidalType(t)) {
    const InverseProblem inv = EllipsoidalInverse(p1.Phi, p1.Lam, p2.Phi, p2.Lam, ctx.params.ellipsoid_code);
    g.s = inv.distance;
    g.a1 = inv.azimuth1;
    g.a2 = inv.azimuth2;
    const Ellipsoid e1 = EllipsoidRecord(ctx.params.ellipsoid_code, p1.Phi);
    const Ellipsoid e2 = EllipsoidRecord(ctx.params.ellipsoid_code, p2.Phi);
    // This is the correction factor 1 − s²/(3MN) at each end, using the radii of curvature at that
    // end's latitude. For example, s = 3000 m and M ≈ N ≈ 6.38e6 m give about 1 − 7.4e-8.
    g.k1 = 1.0 - g.s * g.s / (3.0 * e1.M * e1.N);
    g.k2 = 1.0 - g.s * g.s / (3.0 * e2.M * e2.N);
  } else {
    // Planar case: Y differences come first in both calls. No back azimuth is computed here,
    // because the planar coefficients use a1 for both ends.
    g.s = std::hypot(p2.Y - p1.Y, p2.X - p1.X);
    g.a1 = GridAzimuth(p2.Y - p1.Y, p2.X - p1.X);
  }
  return g;
}


// Best collects the observation kinds of the point as bit flags. BH counts height observations and
// BL all others. CheckFictitiousHeightDifferences uses BH to find points without height
// observations.
void CountObservation(RunContext& ctx, long i, std::uint8_t kind, bool height) {
  PunktTyp& p = ctx.points[static_cast<std::size_t>(i)];
  p.Best |= kind;
  if (height) ++p.BH;
  else ++p.BL;
}

// A height difference or zenith angle, accepted and with its points looked up.
void ProcessHeight(RunContext& ctx, const HeightRecord& r, long i1, long i2, bool fictitious) {
  auto& params = ctx.params;
  auto& o = ctx.obs;
  const PunktTyp& p1 = ctx.points[static_cast<std::size_t>(i1)];
  const PunktTyp& p2 = ctx.points[static_cast<std::size_t>(i2)];
  const double w = NextObservation(ctx, r.weight);
  // The horizontal distance always comes from the grid coordinates, whatever the network type. It
  // feeds both the zenith-angle reduction and the accuracy formula.
  const double s = std::hypot(p2.Y - p1.Y, p2.X - p1.X);
  // The computed difference uses the current heights, each moved to the level the observation
  // refers to. LevelCorrection gives 0 when that level is the point's own.
  const double computed = (p2.Z + LevelCorrection(ctx, i2, r.level2)) - (p1.Z + LevelCorrection(ctx, i1, r.level1));
  double observed = r.value;
  const Ellipsoid& ref = params.reference;
  if (r.zenith) observed = ZenithHeightDifference(s, r.value, r.instrument, r.target, ref);
  double m = 0.0;
  // A formula number outside 1..height_formula_count leaves m at 0 before it is scaled.
  if (r.formula >= 1 && r.formula <= params.height_formula_count) {
    m = HeightStandardDeviation(params.height_formulas[static_cast<std::size_t>(r.formula - 1)], s, observed, ref.N);
  }
  m = ScaleSigma(m, w, params.hm0);
  const double weight = WeightOf(ctx, m, r.zenith ? "Zenitwinkel " : "Höhenunterschied ", r.point1, r.point2);
  CountObservation(ctx, i1, kBestDH, true);
  CountObservation(ctx, i2, kBestDH, true);
  ++o.heights;

  // The row has −1 on the first point's height and +1 on the second. Its absolute term is observed
  // minus computed.
  ctx.rows.Add(HeightOf(ctx, i1), -1.0);
  ctx.rows.Add(HeightOf(ctx, i2), 1.0);
  const double absolute = observed - computed;
  ctx.rows.EndRow(absolute, weight, RowKind::kHeight);

  auto& l = ctx.listing;
  l.BeginEntry(o.heights_section);
  // A blank line precedes entries 6, 11, 16 and so on, which groups the listing in fives.
  if (o.heights > 1 && (o.heights - 1) % 5 == 0) l.Line();
  std::string& line = o.line;
  line.clear();
  AppendPasStr(line, static_cast<long long>(o.heights), 4);
  line += ' ';
  AppendPadded(line, r.point1, 14);
  AppendPasStr(line, static_cast<long long>(r.level1), 6);
  line += ' ';
  AppendPadded(line, r.point2, 14);
  AppendPasStr(line, static_cast<long long>(r.level2), 6);
  AppendPasStr(line, observed, 11, 3);
  AppendPasStr(line, computed, 11, 3);
  AppendPasStr(line, m, 8, 3);
  // The residual column shows computed minus observed.
  AppendPasStr(line, -absolute, 8, 3);
  if (r.zenith) {
    AppendPasStr(line, r.value, 11, 5);
    AppendPasStr(line, r.instrument, 7, 3);
    AppendPasStr(line, r.target, 7, 3);
  }
  if (fictitious) line += " fingiert";
  l.Line(line);
}

}  // namespace

// Candidates are points with a nonzero height and finite coordinates. Their bounding box is found
// first, then they are bucketed into a uniform grid for the nearest-point search.
NearestHeightPoint::NearestHeightPoint(const PointTable& points) : points_(points) {
  const auto& pts = points.Points();
  for (std::size_t i = 0; i < pts.size(); ++i) {
    if (pts[i].Z == 0.0 || !std::isfinite(pts[i].Y) || !std::isfinite(pts[i].X)) continue;
    if (candidates_ == 0) {
      min_y_ = max_y_ = pts[i].Y;
      min_x_ = max_x_ = pts[i].X;
    }
    min_y_ = std::min(min_y_, pts[i].Y);
    max_y_ = std::max(max_y_, pts[i].Y);
    min_x_ = std::min(min_x_, pts[i].X);
    max_x_ = std::max(max_x_, pts[i].X);
    ++candidates_;
  }
  if (candidates_ == 0) return;
  // About one candidate per cell.
  const double extent = std::max({max_y_ - min_y_, max_x_ - min_x_, 1e-3});
  const double area = std::max((max_y_ - min_y_) * (max_x_ - min_x_), extent * extent / static_cast<double>(candidates_));
  // The lower bound extent/4096 limits the grid to at most 4097 cells per side.
  cell_ = std::max(std::sqrt(area / static_cast<double>(candidates_)), extent / 4096.0);
  ny_ = static_cast<long>((max_y_ - min_y_) / cell_) + 1;
  nx_ = static_cast<long>((max_x_ - min_x_) / cell_) + 1;
  cells_.assign(static_cast<std::size_t>(ny_ * nx_), {});
  // Candidates are appended in index order, so each cell lists its indices in ascending order.
  for (std::size_t i = 0; i < pts.size(); ++i) {
    if (pts[i].Z == 0.0 || !std::isfinite(pts[i].Y) || !std::isfinite(pts[i].X)) continue;
    cells_[static_cast<std::size_t>(CellY(pts[i].Y) * nx_ + CellX(pts[i].X))].push_back(static_cast<long>(i));
  }
}

long NearestHeightPoint::CellY(double y) const {
  // Clamping maps query points outside the bounding box to the nearest edge cell.
  return std::clamp(static_cast<long>(std::floor((y - min_y_) / cell_)), 0L, ny_ - 1);
}
long NearestHeightPoint::CellX(double x) const {
  return std::clamp(static_cast<long>(std::floor((x - min_x_) / cell_)), 0L, nx_ - 1);
}

// Returns the index of the candidate nearest to point i, excluding i itself. Ties go to the
// smaller index. The result is −1 when there is no other candidate. Point i itself need not be a
// candidate.
long NearestHeightPoint::Find(long i) const {
  if (candidates_ == 0) return -1;
  const PunktTyp& p = points_[static_cast<std::size_t>(i)];
  const auto& pts = points_.Points();
  long best = -1;
  double best_d = std::numeric_limits<double>::infinity();
  auto consider = [&](long j) {
    // Point i is skipped so that it never pairs with itself, even when it has a height of its own.
    if (j == i) return;
    const double d = std::hypot(pts[static_cast<std::size_t>(j)].Y - p.Y, pts[static_cast<std::size_t>(j)].X - p.X);
    if (d < best_d || (d == best_d && j < best)) {
      best_d = d;
      best = j;
    }
  };
  // A query point with non-finite coordinates cannot be placed in the grid, so every candidate is
  // examined.
  if (!std::isfinite(p.Y) || !std::isfinite(p.X)) {
    for (const auto& cell : cells_) for (long j : cell) consider(j);
    return best;
  }
  // Rings of cells around the point's cell (clamped into the grid); a point in ring r is at
  // least (r - 1) cells away, and a point outside the grid at least its distance to the grid.
  const long cy = CellY(p.Y), cx = CellX(p.X);
  // This is the distance from the query point to the bounding box, which is 0 inside it. It is
  // added to each ring's lower bound.
  const double outside = std::hypot(std::max({min_y_ - p.Y, p.Y - max_y_, 0.0}), std::max({min_x_ - p.X, p.X - max_x_, 0.0}));
  // max(ny_, nx_) rings reach every cell from any cell of the grid.
  const long rings = std::max(ny_, nx_);
  for (long r = 0; r <= rings; ++r) {
    // The search stops once the nearest possible point of ring r, (r − 1) cells plus the outside
    // distance, is farther than the best found. The −1 allows for the point sitting anywhere in
    // its own cell.
    if (best >= 0 && outside + static_cast<double>(r - 1) * cell_ > best_d) break;
    for (long y = cy - r; y <= cy + r; ++y) {
      if (y < 0 || y >= ny_) continue;
      const bool edge_row = y == cy - r || y == cy + r;
      // On the top and bottom rows of a ring every cell is visited. On the rows between, only the
      // two side cells are visited, using a step of 2r. Ring 0 has step 0, so the break after its
      // single cell is needed.
      for (long x = cx - r; x <= cx + r; x += (edge_row ? 1 : 2 * r)) {
        if (x >= 0 && x < nx_) {
          for (long j : cells_[static_cast<std::size_t>(y * nx_ + x)]) consider(j);
        }
        if (r == 0) break;
      }
    }
  }
  return best;
}

namespace {

}  // namespace

// Returns the shift from the point's own height to its height on the given level. For example, Z =
// 100.000 with level 2 stored as 100.035 gives +0.035. An unknown level gets a warning and 0.
double LevelCorrection(RunContext& ctx, long i, int level) {
  const PunktTyp& p = ctx.points[static_cast<std::size_t>(i)];
  if (level == p.Niv) return 0.0;
  const HeightLevels& h = ctx.points.Levels(static_cast<std::size_t>(i));
  for (int k = 0; k < h.count; ++k) {
    if (h.level[static_cast<std::size_t>(k)] == level) return h.height[static_cast<std::size_t>(k)] - p.Z;
  }
  ctx.listing.Line("Warnung: Punkt " + p.P + " hat kein Bezugsniveau " + std::to_string(level) +
                   ", Niveaukorrektur 0");
  return 0.0;
}

void EnsureReductionRecord(RunContext& ctx) {
  auto& params = ctx.params;
  const int t = params.network_type;
  // A nonzero N marks the record as already computed. With no points the computation is postponed
  // to a later call.
  if (params.reduction.N != 0.0 || ctx.points.Empty()) return;
  if (t == kNetGrid || t == kNetMixedGrid || t == kNetGeographic || t == kNetMixedGeographic ||
      t == kNetMixedEllipsoidal) {
    params.reduction = ReductionRecord(ctx.points, params);
  }
}

// Opens a new direction set and resets its counters. A missing station is reported but the set
// still opens, so its directions then fail the point lookup one by one. The orientation index
// stays −1 until the set's first direction.
void ReadStationRecord(RunContext& ctx, FieldReader& f) {
  auto& o = ctx.obs;
  InitSections(o);
  if (!UsesDirections(ctx.params.network_type)) return;
  StationRecord r;
  if (!ParseStationRecord(f, r)) {
    ctx.Fatal("FEHLER: Lesefehler bei Richtungsstandpunkt " + r.station);
    return;
  }
  if (ctx.points.Find(r.station) < 0) {
    ctx.Error("FEHLER in Richtungsmessung: " + r.station + " Standpunkt fehlt.");
  }
  o.set_open = true;
  o.set_station = r.station;
  o.set_reduce = r.reduce;
  o.set_directions = 0;
  o.set_orientation = -1;
  o.o0 = 0.0;
  ++o.stations;
}

void ReadDirectionRecord(RunContext& ctx, int code, FieldReader& f) {
  auto& params = ctx.params;
  auto& o = ctx.obs;
  InitSections(o);
  if (!UsesDirections(params.network_type)) return;
  DirectionRecord r;
  const bool ok = ParseDirectionRecord(f, code == kRecAZ, r);
  // The record is parsed even when no set is open. A direction with no set is dropped without any
  // message.
  if (!o.set_open) return;  // a direction before any station belongs to no set
  if (!ok) {
    ctx.Fatal("FEHLER: Kann Richtung " + o.set_station + " ->" + r.target + " nicht lesen.");
    return;
  }
  const ObservationPoints pts = LookUpPoints(ctx.points, o.set_station, r.target);
  if (pts.problem != ObservationPoints::Problem::kNone) {
    ctx.listing.Line(PointProblemText("Fehler in Richtungsmessung: ", pts, o.set_station, r.target));
    return;
  }
  const PunktTyp& ps = ctx.points[static_cast<std::size_t>(pts.station)];
  const PunktTyp& pt = ctx.points[static_cast<std::size_t>(pts.target)];
  const Geometry g = GeometryOf(ctx, ps, pt);
  // The negated test also rejects a NaN distance.
  if (!(g.s > 0.0)) {
    ctx.Error("Fehler in Richtungsmessung: " + r.target + " Zielpunkt liegt auf dem Standpunkt " + o.set_station + ".");
    return;
  }
  // The running number is taken only after all rejections, so rejected records never use a robust
  // factor slot.
  const double w = NextObservation(ctx, r.weight);

  const double t = g.a1 * kGonPerRadian;
  double delta = 0.0;
  const bool reduce = o.set_reduce == 1 && IsGridType(params.network_type);
  if (reduce) {
    delta = DirectionReduction(static_cast<Projection>(params.projection), ps.Y, ps.X, pt.Y, pt.X, params.reduction);
  }
  const double reduced = r.direction + delta;
  // The orientation is the computed azimuth minus the reduced direction, brought into [0, 400).
  // Example: t = 50 and reduced = 350 give −300, then +400 gives 100.
  double orientation = t - reduced;
  if (reduced > t) orientation += 400.0;
  if (orientation >= 400.0) orientation -= 400.0;
  double vr;
  // The first direction of a set fixes o0. An opening azimuth creates no orientation unknown, and
  // its residual is the whole difference between computed and measured azimuth. An opening
  // direction creates a new orientation unknown and has residual 0. Later directions give their
  // orientation minus o0.
  if (o.set_directions == 0) {
    o.o0 = orientation;
    if (r.azimuth) {
      vr = o.o0;  // an azimuth opens the set: no orientation unknown
    } else {
      o.set_orientation = o.orientations++;
      vr = 0.0;
    }
  } else {
    vr = orientation - o.o0;
  }
  // Folds the residual into [−200, 200). For example, 399.9 becomes −0.1 and 200 becomes −200.
  if (vr > 200.0) vr -= 400.0;
  if (vr < -200.0) vr += 400.0;
  if (vr >= 200.0) vr -= 400.0;
  ++o.set_directions;

  double m = 0.0;
  if (r.formula >= 1 && r.formula <= params.direction_formula_count) {
    m = DirectionStandardDeviation(params.direction_formulas[static_cast<std::size_t>(r.formula - 1)], g.s);
  }
  m = ScaleSigma(m, w, params.rm0);
  const double weight = WeightOf(ctx, m, "Richtung ", o.set_station, r.target);
  CountObservation(ctx, pts.station, r.azimuth ? kBestAZ : kBestRS, false);
  CountObservation(ctx, pts.target, r.azimuth ? kBestAZ : kBestRZ, false);
  ++o.directions;

  const double rho = kRhoGon;
  double cs1, cs2, ct1, ct2;  // coefficients: station northing, easting; target northing, easting
  // Coefficients in gon per metre. In ellipsoidal networks the target uses its back azimuth a2,
  // and both ends are scaled by their k factor. In planar networks the target coefficients are the
  // station's with opposite sign.
  if (IsEllipsoidalType(params.network_type)) {
    cs1 = g.k1 * std::sin(g.a1) / g.s * rho;
    cs2 = -g.k1 * std::cos(g.a1) / g.s * rho;
    ct1 = g.k2 * std::sin(g.a2) / g.s * rho;
    ct2 = -g.k2 * std::cos(g.a2) / g.s * rho;
  } else {
    cs1 = std::sin(g.a1) / g.s * rho;
    cs2 = -std::cos(g.a1) / g.s * rho;
    ct1 = -std::sin(g.a1) / g.s * rho;
    ct2 = std::cos(g.a1) / g.s * rho;
  }
  ctx.rows.Add(NorthingOf(ctx, pts.station), cs1);
  ctx.rows.Add(EastingOf(ctx, pts.station), cs2);
  ctx.rows.Add(NorthingOf(ctx, pts.target), ct1);
  ctx.rows.Add(EastingOf(ctx, pts.target), ct2);
  // Only sets that opened with a direction have an orientation unknown to take −1.
  if (o.set_orientation >= 0) ctx.rows.Add(Unknown::Orientation(o.set_orientation), -1.0);
  ctx.rows.EndRow(-vr, weight, RowKind::kDirection);

  auto& l = ctx.listing;
  const bool new_sheet = l.BeginEntry(o.directions_section);
  // A blank line separates sets, except before the very first direction and directly after a sheet
  // break.
  if (o.set_directions == 1 && o.directions > 1 && !new_sheet) l.Line();
  std::string& line = o.line;
  line.clear();
  AppendPasStr(line, static_cast<long long>(o.directions), 4);
  line += ' ';
  // The station name is listed only on the first line of each set.
  if (o.set_directions == 1) {
    AppendPadded(line, o.set_station, 16);
  } else {
    line.append(16, ' ');
  }
  AppendPadded(line, r.target, 16);
  AppendPasStr(line, r.direction, 11, 5);
  if (reduce) {
    AppendPasStr(line, delta * 1000.0, 8, 2);
  } else {
    line.append(8, ' ');
  }
  AppendPasStr(line, reduced, 11, 5);
  AppendPasStr(line, m * 1000.0, 8, 2);
  AppendPasStr(line, vr * 1000.0, 10, 2);
  // The residual is converted by rho and multiplied by the distance, which gives the lateral
  // offset at the target in metres.
  AppendPasStr(line, vr / rho * g.s, 10, 3);
  AppendPasStr(line, g.s, 10, 2);
  l.Line(line);
}

void ReadDistanceRecord(RunContext& ctx, FieldReader& f) {
  auto& params = ctx.params;
  auto& o = ctx.obs;
  InitSections(o);
  if (!UsesDirections(params.network_type)) return;
  DistanceRecord r;
  if (!ParseDistanceRecord(f, r)) {
    ctx.Error("FEHLER: Kann Strecke " + r.station + " ->" + r.target + " nicht lesen.");
    return;
  }
  const ObservationPoints pts = LookUpPoints(ctx.points, r.station, r.target);
  if (pts.problem != ObservationPoints::Problem::kNone) {
    ctx.listing.Line(PointProblemText("Fehler in Streckenmessung: ", pts, r.station, r.target));
    return;
  }
  const PunktTyp& ps = ctx.points[static_cast<std::size_t>(pts.station)];
  const PunktTyp& pt = ctx.points[static_cast<std::size_t>(pts.target)];
  const Geometry g = GeometryOf(ctx, ps, pt);
  if (!(g.s > 0.0)) {
    ctx.Error("Fehler in Streckenmessung: " + r.target + " Zielpunkt liegt auf dem Standpunkt " + r.station + ".");
    return;
  }
  const double w = NextObservation(ctx, r.weight);
  // The accuracy formula is picked by the record's group. Its ppm value is the instrument scale
  // correction; for example, 1000.000 m with 5 ppm gives 1000.005 m.
  const DistanceSigma sigma = DistanceStandardDeviation(params.distance_formulas, r.group, g.s);
  // The instrument's scale correction comes first, then the reduction to the grid.
  const double corrected = sigma.found ? r.distance * (1.0 + sigma.ppm / 1e6) : r.distance;
  const bool reduce = r.reduce == 1 && IsGridType(params.network_type);
  // The grid reduction uses the Y coordinates of both ends and applies to the already
  // scale-corrected distance.
  const double ds = reduce ? DistanceReduction(static_cast<Projection>(params.projection), ps.Y, pt.Y, corrected,
                                               params.reference)
                           : 0.0;
  const double reduced = corrected + ds;
  const double m = ScaleSigma(sigma.m, w, params.sm0);
  const double weight = WeightOf(ctx, m, "Strecke ", r.station, r.target);
  CountObservation(ctx, pts.station, kBestST, false);
  CountObservation(ctx, pts.target, kBestST, false);
  ++o.distances;

  // In ellipsoidal networks the target row uses the back azimuth a2. In planar networks the target
  // coefficients are the station's with opposite sign.
  if (IsEllipsoidalType(params.network_type)) {
    ctx.rows.Add(NorthingOf(ctx, pts.station), -std::cos(g.a1));
    ctx.rows.Add(EastingOf(ctx, pts.station), -std::sin(g.a1));
    ctx.rows.Add(NorthingOf(ctx, pts.target), -std::cos(g.a2));
    ctx.rows.Add(EastingOf(ctx, pts.target), -std::sin(g.a2));
  } else {
    ctx.rows.Add(NorthingOf(ctx, pts.station), -std::cos(g.a1));
    ctx.rows.Add(EastingOf(ctx, pts.station), -std::sin(g.a1));
    ctx.rows.Add(NorthingOf(ctx, pts.target), std::cos(g.a1));
    ctx.rows.Add(EastingOf(ctx, pts.target), std::sin(g.a1));
  }
  // The scale unknown multiplies the reduced distance. The addition constant gets −1 only when the
  // formula entry is 0, and a 0 coefficient otherwise.
  if (params.scale_unknown == 1) ctx.rows.Add(Unknown::kScale, -reduced);
  if (params.add_constant == 1) ctx.rows.Add(Unknown::kAdditionConstant, sigma.entry == 0 ? -1.0 : 0.0);
  const double absolute = reduced - g.s;
  ctx.rows.EndRow(absolute, weight, RowKind::kDistance);

  auto& l = ctx.listing;
  l.BeginEntry(o.distances_section);
  if (o.distances > 1 && (o.distances - 1) % 5 == 0) l.Line();
  std::string& line = o.line;
  line.clear();
  AppendPasStr(line, static_cast<long long>(o.distances), 4);
  line += ' ';
  AppendPadded(line, r.station, 16);
  AppendPadded(line, r.target, 16);
  AppendPasStr(line, r.distance, 11, 3);
  if (reduce) {
    AppendPasStr(line, ds, 8, 3);
  } else {
    line.append(8, ' ');
  }
  AppendPasStr(line, reduced, 11, 3);
  AppendPasStr(line, g.s, 11, 3);
  AppendPasStr(line, m, 8, 3);
  AppendPasStr(line, -absolute, 8, 3);
  l.Line(line);
}

void ReadHeightRecord(RunContext& ctx, int code, FieldReader& f) {
  InitSections(ctx.obs);
  if (!UsesHeights(ctx.params.network_type)) return;
  HeightRecord r;
  const bool zenith = code == kRecZD;
  const char* prefix = zenith ? "Fehler in Zenitwinkelmessung: " : "Fehler in Höhenmessung: ";
  // Unlike a direction read error, which is fatal, an unreadable height record is an ordinary
  // error and only skips the record.
  if (!ParseHeightRecord(f, zenith, r)) {
    ctx.Error(std::string(zenith ? "FEHLER: Kann Zenitwinkel " : "FEHLER: Kann Höhenunterschied ") + r.point1 +
              " ->" + r.point2 + " nicht lesen.");
    return;
  }
  const ObservationPoints pts = LookUpPoints(ctx.points, r.point1, r.point2);
  if (pts.problem != ObservationPoints::Problem::kNone) {
    ctx.listing.Line(PointProblemText(prefix, pts, r.point1, r.point2));
    return;
  }
  ProcessHeight(ctx, r, pts.station, pts.target, false);
}

void CheckFictitiousHeightDifferences(RunContext& ctx) {
  auto& o = ctx.obs;
  const int t = ctx.params.network_type;
  InitSections(o);
  // The flag is set before the file is created, so a failed creation is not retried and no
  // fictitious differences are added.
  if (o.fictitious_done || !UsesHeights(t)) return;
  o.fictitious_done = true;
  TextWriter file;
  if (!ctx.CreateText(file, "FINGDH")) return;
  const std::size_t n = ctx.points.Size();
  const NearestHeightPoint nearest(ctx.points);
  for (std::size_t i = 0; i < n; ++i) {
    // Only points without any height observation get a fictitious difference. The nearest point
    // with a nonzero height may itself lack observations.
    if (ctx.points[i].BH >= 1) continue;
    const long j = nearest.Find(static_cast<long>(i));
    if (j < 0) {
      ctx.Error("FEHLER: Zu wenig Höhenbeobachtungen bei " + ctx.points[i].P);
      continue;
    }
    const PunktTyp& p1 = ctx.points[i];
    const PunktTyp& p2 = ctx.points[static_cast<std::size_t>(j)];
    // The record carries the current height difference p2.Z − p1.Z with three decimals.
    const std::string line = "$DH " + PadRight(p1.P, 15) + PadRight(p2.P, 15) +
                             PasStr(static_cast<long long>(p1.Niv), 6) + PasStr(static_cast<long long>(p2.Niv), 6) +
                             PasStr(p2.Z - p1.Z, 10, 3) + PasStr(1e-5, 10, 6) + PasStr(1LL, 3);
    file.WriteLine(line);
    // The record is taken as written, rounded to the millimetre, as the postprocessor reads it.
    HeightRecord r;
    FieldReader f(line, 3);
    ParseHeightRecord(f, false, r);
    // The point names are taken from the points themselves rather than from the parsed fields.
    r.point1 = p1.P;
    r.point2 = p2.P;
    ProcessHeight(ctx, r, static_cast<long>(i), j, true);
  }
  if (!file.Close()) ctx.ReportOpenFailure("FINGDH", errno);
}

}  // namespace lota::ein
