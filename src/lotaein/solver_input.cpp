#include "lotaein/solver_input.h"

#include <cerrno>
#include <cmath>
#include <span>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "text/real48.h"
#include "records/solver_files.h"
#include "text/text_file.h"
#include "lotaein/control_reader.h"

namespace lota::ein {

int UnknownsPerPoint(int t) {
  if (t == kNetHeight) return 1;
  if (t == kNetGrid || t == kNetGeographic) return 2;
  return 3;
}

std::int32_t UnknownNumbering::Resolve(std::int32_t ref) const {
  if (ref > 0) return ref;
  if (ref == Unknown::kScale) return scale;
  if (ref == Unknown::kAdditionConstant) return addition_constant;
  if (ref <= -1000000) return orientations_first + (-ref - 1000000) + 1;
  if (ref <= -1000) {
    // Placeholders count 7 parameters per group; a group of type 2 has 4.
    const int index = -ref - 1000;
    return point_groups_first + point_group_size * (index / 7) + index % 7 + 1;
  }
  return vector_groups_first + (-ref - 100) + 1;
}

UnknownNumbering NumberUnknowns(const RunContext& ctx) {
  const auto& p = ctx.params;
  const int t = p.network_type;
  UnknownNumbering u;
  u.point_unknowns = UnknownsPerPoint(t) * static_cast<int>(ctx.points.Size());
  int next = u.point_unknowns;
  if (t != kNetHeight && p.scale_unknown == 1) u.scale = ++next;
  if (t != kNetHeight && t != kNetCartesian && p.add_constant == 1) u.addition_constant = ++next;
  u.vector_groups_first = next;
  const bool vector_parameters = (t == kNetMixedGrid || t == kNetCartesianTrf || t == kNetMixedGeographic ||
                                  t == kNetMixedEllipsoidal) &&
                                 p.rt_unknowns == 1 && ctx.obs.gps_vectors > 0;
  if (vector_parameters) next += 4 * (p.highest_vector_group + 1);
  u.point_groups_first = next;
  u.point_group_size = t == kNetGrid ? 4 : 7;
  if ((t == kNetGrid || t == kNetMixedGrid) && ctx.obs.gps_points > 0) {
    next += u.point_group_size * p.point_group_count;
  }
  u.orientations_first = next;
  if (t != kNetHeight && t != kNetCartesian) next += ctx.obs.orientations;
  u.total = next;
  return u;
}

int DatumDefectKind(const RunContext& ctx) {
  const auto& p = ctx.params;
  const bool free_network = p.free_network >= 1 || ctx.points.fixed_count == 0;
  if (!free_network) return 0;
  switch (p.network_type) {
    case kNetHeight: return ctx.obs.heights > 0 ? 1 : 0;
    case kNetGrid:
    case kNetGeographic: return ctx.obs.distances > 0 ? 3 : 4;
    case kNetMixedGrid:
    case kNetCartesian:
    case kNetCartesianTrf:
    case kNetMixedGeographic:
    case kNetMixedEllipsoidal: return 3;
    default: return 0;
  }
}

namespace {

// The coordinates the pseudo-observations observe: on the first pass the point table itself; on
// later passes the connection points as the point records gave them, which the first pass wrote
// to FPUNKTE.A (the table now holds the coordinates of the previous pass).
std::vector<const PunktTyp*> GivenCoordinates(RunContext& ctx, std::vector<PunktTyp>& storage) {
  const auto& pts = ctx.points.Points();
  std::vector<const PunktTyp*> given(pts.size(), nullptr);
  if (ctx.listing_pass) {
    for (std::size_t i = 0; i < pts.size(); ++i) given[i] = &pts[i];
    return given;
  }
  TextReader in;
  if (!ctx.OpenTextForReading(in, "FPUNKTE.A")) return given;
  std::string line;
  while (in.ReadLine(line)) {
    PunktTyp p;
    if (ParsePointFileLine(line, p)) storage.push_back(std::move(p));
  }
  for (const auto& p : storage) {
    const long i = ctx.points.Find(p.P);
    if (i >= 0) given[static_cast<std::size_t>(i)] = &p;
  }
  return given;
}

void WritePassWeights(RunContext& ctx, const std::vector<double>& weights) {
  if (!ctx.files.pmat0.IsOpen() || !ctx.files.pfakt.IsOpen()) return;
  std::vector<std::uint8_t> w, f;
  w.reserve(weights.size() * 6);
  f.reserve(weights.size() * 6);
  const Real48Bytes one = EncodeReal48(1.0);
  for (double x : weights) {
    const Real48Bytes b = EncodeReal48(x);
    w.insert(w.end(), b.begin(), b.end());
    f.insert(f.end(), one.begin(), one.end());
  }
  if (!ctx.files.pmat0.Write(w.data(), w.size())) ctx.ReportOpenFailure("PMAT0.$", errno);
  if (!ctx.files.pfakt.Write(f.data(), f.size())) ctx.ReportOpenFailure("PFAKT", errno);
}

void WriteDatumFiles(RunContext& ctx, const UnknownNumbering& u, int kind) {
  const auto dir = ctx.work_dir;
  const auto& pts = ctx.points.Points();
  const int t = ctx.params.network_type;
  const int k = UnknownsPerPoint(t);
  if (kind < 1) {
    for (const char* name : {"ABHGNUM", "NULRAUM", "BMATDAT"}) std::remove(ctx.Resolve(name).c_str());
    return;
  }
  std::vector<int> datum_unknowns;
  for (int i = 1; i <= kind; ++i) datum_unknowns.push_back(i);
  if (!WriteAbhgnum(ctx.Resolve("ABHGNUM"), datum_unknowns)) ctx.ReportOpenFailure("ABHGNUM", errno);

  // One value per unknown except the scale unknown.
  const std::size_t length = static_cast<std::size_t>(u.total - (u.scale > 0 ? 1 : 0));
  auto position = [&](int unknown) {  // 0-based index of an unknown within a column
    return static_cast<std::size_t>(unknown - 1 - ((u.scale > 0 && unknown > u.scale) ? 1 : 0));
  };
  std::vector<double> nulraum(length * static_cast<std::size_t>(kind), 0.0);
  double mean_y = 0, mean_x = 0;
  for (const auto& p : pts) {
    mean_y += p.Y;
    mean_x += p.X;
  }
  if (!pts.empty()) {
    mean_y /= static_cast<double>(pts.size());
    mean_x /= static_cast<double>(pts.size());
  }
  auto at = [&](int column, int unknown) -> double& {
    return nulraum[static_cast<std::size_t>(column) * length + position(unknown)];
  };
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const int base = static_cast<int>(i) * k;
    if (t == kNetHeight) {
      at(0, base + 1) = 1.0;
    } else if (k == 2) {
      const double ey = pts[i].Y - mean_y, ex = pts[i].X - mean_x;
      at(0, base + 1) = 1.0;  // shift in northing
      at(1, base + 2) = 1.0;  // shift in easting
      at(2, base + 1) = ey;   // rotation
      at(2, base + 2) = -ex;
      if (kind == 4) {        // scale
        at(3, base + 1) = ex;
        at(3, base + 2) = ey;
      }
    } else {
      for (int c = 0; c < 3 && c < kind; ++c) at(c, base + 1 + c) = 1.0;
    }
  }
  std::vector<double> bmatdat = nulraum;
  if (k == 2 && kind >= 3) {
    for (int o = 0; o < ctx.obs.orientations; ++o) at(2, u.orientations_first + o + 1) = -kRhoGon;
  }
  if (!WriteNullSpace(ctx.Resolve("NULRAUM"), nulraum)) ctx.ReportOpenFailure("NULRAUM", errno);
  if (!WriteNullSpace(ctx.Resolve("BMATDAT"), bmatdat)) ctx.ReportOpenFailure("BMATDAT", errno);
}

// The unknown numbers and coefficients of row r of the solver rows (XMATDAT).
void ResolveRow(const RunContext& ctx, const UnknownNumbering& u, std::size_t r,
                std::vector<std::int32_t>& unknowns, std::vector<double>& coefficients) {
  unknowns.clear();
  coefficients.clear();
  for (std::size_t i = ctx.rows.RowBegin(r); i < ctx.rows.RowEnd(r); ++i) {
    unknowns.push_back(u.Resolve(ctx.rows.Ref(i)));
    coefficients.push_back(ctx.rows.Coefficient(i));
  }
}

// The unknown numbers and coefficients of XMATBIN row b (a session row before decorrelation).
void ResolveBinRow(const RunContext& ctx, const UnknownNumbering& u, std::size_t b,
                   std::vector<std::int32_t>& unknowns, std::vector<double>& coefficients) {
  unknowns.clear();
  coefficients.clear();
  for (std::size_t i = ctx.rows.BinRowBegin(b); i < ctx.rows.BinRowEnd(b); ++i) {
    unknowns.push_back(u.Resolve(ctx.rows.BinRef(i)));
    coefficients.push_back(ctx.rows.BinCoefficient(i));
  }
}

// Writes the observation rows; `weights` gets the weight of the first pass of every row.
void WriteObservationRows(const RunContext& ctx, const UnknownNumbering& u, SolverRowWriter& w,
                          std::vector<double>& weights) {
  std::vector<std::int32_t> unknowns, bin_unknowns;
  std::vector<double> coefficients, bin_coefficients;
  const auto& sessions = ctx.rows.Sessions();
  std::size_t next_session = 0;
  for (std::size_t r = 0; r < ctx.rows.Rows(); ++r) {
    ResolveRow(ctx, u, r, unknowns, coefficients);
    while (next_session < sessions.size() &&
           sessions[next_session].first_row + static_cast<std::size_t>(sessions[next_session].size) <= r) {
      ++next_session;
    }
    if (next_session < sessions.size() && sessions[next_session].first_row <= r) {
      // A GPS session row: XMATDAT and XMATBIN may differ, PMATBIN holds the row of P.
      const auto& s = sessions[next_session];
      const int kr = static_cast<int>(r - s.first_row);
      ResolveBinRow(ctx, u, s.bin_first + static_cast<std::size_t>(kr), bin_unknowns, bin_coefficients);
      w.DesignRowDat(unknowns, coefficients);
      w.DesignRowBin(bin_unknowns, bin_coefficients);
      w.AbsoluteTerm(ctx.rows.Absolute(r));
      w.SessionWeight(ctx.rows.Weight(r), ctx.rows.WeightRow(s, kr));
      weights.push_back(ctx.rows.FirstPassWeight(s, kr));
      continue;
    }
    w.DesignRow(unknowns, coefficients);
    w.AbsoluteTerm(ctx.rows.Absolute(r));
    if (ctx.rows.Kind(r) == RowKind::kGpsPoint) w.GpsPointWeight(ctx.rows.Weight(r));
    else w.Weight(ctx.rows.Weight(r));
    // PMAT0.$ and PFAKT get one record for every row, so that record k belongs to row k.
    weights.push_back(ctx.rows.Weight(r));
  }
}

// One coordinate a pseudo-observation observes.
struct ObservedCoordinate {
  double sigma, given, current;
};

// The coordinates of point p that are unknowns, with the given values of `g`.
std::vector<ObservedCoordinate> ObservedCoordinates(int t, const PunktTyp& p, const PunktTyp& g) {
  if (t == kNetHeight) return {{p.mZ, g.Z, p.Z}};
  if (UnknownsPerPoint(t) == 2) {
    if (t == kNetGeographic) return {{p.mX, g.Phi, p.Phi}, {p.my, g.Lam, p.Lam}};
    return {{p.mX, g.X, p.X}, {p.my, g.Y, p.Y}};
  }
  return {{p.mX, g.X, p.X}, {p.my, g.Y, p.Y}, {p.mZ, g.Z, p.Z}};
}

// Writes one pseudo-observation per coordinate unknown of every point (networks with a fixed
// datum); returns their number. `weights` gets their weights.
long long WritePseudoObservations(RunContext& ctx, SolverRowWriter& w, std::vector<double>& weights) {
  const int t = ctx.params.network_type;
  const int k = UnknownsPerPoint(t);
  long long pseudo_rows = 0;
  std::vector<PunktTyp> storage;
  const std::vector<const PunktTyp*> given = GivenCoordinates(ctx, storage);
  const auto& pts = ctx.points.Points();
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const PunktTyp& p = pts[i];
    const PunktTyp* g = p.Festpunkt && given[i] ? given[i] : &p;
    const std::vector<ObservedCoordinate> coords = ObservedCoordinates(t, p, *g);
    for (std::size_t c = 0; c < coords.size(); ++c) {
      const std::int32_t unknown = Unknown::Point(static_cast<long>(i), k, static_cast<int>(c));
      const double one = 1.0;
      w.DesignRow(std::span<const std::int32_t>(&unknown, 1), std::span<const double>(&one, 1));
      // A connection point keeps observing its given coordinate on every pass.
      w.AbsoluteTerm(p.Festpunkt ? coords[c].given - coords[c].current : 0.0);
      const double s = coords[c].sigma;
      double weight = 0.0;
      if (s > 0.0 && std::isfinite(s)) {
        weight = 1.0 / (s * s);
      } else {
        ctx.Error("FEHLER: Keine gültige Standardabweichung bei Punkt " + p.P);
      }
      w.Weight(weight);
      weights.push_back(weight);
      ++pseudo_rows;
    }
  }
  return pseudo_rows;
}

Kenndat KenndatOf(const RunContext& ctx, const UnknownNumbering& u, int kind, long long pseudo_rows) {
  const auto& params = ctx.params;
  const int t = params.network_type;
  Kenndat kd;
  kd.unknowns = u.total;
  kd.rows = static_cast<long long>(ctx.rows.Rows()) + pseudo_rows;
  kd.datum_kind = kind;
  kd.new_points = ctx.points.new_count;
  kd.connection_points = ctx.points.fixed_count;
  kd.orientations = (t == kNetHeight || t == kNetCartesian) ? 0 : ctx.obs.orientations;
  kd.directions = ctx.obs.directions;
  kd.distances = ctx.obs.distances;
  kd.height_differences = ctx.obs.heights;
  kd.gps_vectors = ctx.obs.gps_vectors;
  kd.network_type = t;
  kd.highest_vector_group = params.highest_vector_group;
  kd.mode = params.mode;
  kd.gps_points = ctx.obs.gps_points;
  kd.gps_point_groups = ctx.obs.gps_points > 0 ? params.point_group_count : 0;
  return kd;
}

}  // namespace

int WriteSolverInput(RunContext& ctx) {
  const int k = UnknownsPerPoint(ctx.params.network_type);
  const UnknownNumbering u = NumberUnknowns(ctx);
  const int kind = DatumDefectKind(ctx);
  const bool free_network = ctx.params.free_network >= 1;
  // A network without points or without observations has nothing to adjust: the run fails. The
  // files are still written (empty), so that no file of an earlier run is taken for this one. A
  // run that was already stopped has said why.
  if (!ctx.stop) {
    if (ctx.points.Empty()) ctx.Error("FEHLER: Netz ohne Punkte, keine Ausgleichung möglich!");
    else if (ctx.rows.Rows() == 0) ctx.Error("FEHLER: Netz ohne Beobachtungen, keine Ausgleichung möglich!");
  }

  // The files created empty at the start of the run are replaced as a whole.
  for (BinaryFile* b : {&ctx.files.xmatdat, &ctx.files.xmatbin, &ctx.files.ymatdat, &ctx.files.pmatdat,
                        &ctx.files.pmatbin}) {
    b->Close();
  }
  SolverRowFiles files;
  std::string error;
  if (!files.Create(ctx.work_dir, error)) {
    ctx.Error("FEHLER: " + error);
    return kind;
  }
  std::vector<double> weights;
  weights.reserve(ctx.rows.Rows() + ctx.points.Size() * static_cast<std::size_t>(k));
  WriteObservationRows(ctx, u, files.Rows(), weights);
  const long long pseudo_rows = free_network ? 0 : WritePseudoObservations(ctx, files.Rows(), weights);
  // Factors of another set of rows would weight the wrong observations: nothing is committed.
  if (!CheckRobustFactorCount(ctx, weights.size())) return kind;
  if (!files.Commit(error)) ctx.Error("FEHLER: " + error);
  if (ctx.listing_pass) WritePassWeights(ctx, weights);

  if (!WriteKenndat(ctx.Resolve("KENNDAT"), KenndatOf(ctx, u, kind, pseudo_rows))) {
    ctx.ReportOpenFailure("KENNDAT", errno);
  }
  WriteDatumFiles(ctx, u, kind);
  return kind;
}

}  // namespace lota::ein
