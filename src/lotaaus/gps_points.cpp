// The imported GPS point sections of the listing after the adjustment: every coordinate of a
// point ("$KV": X, Y, Z earth-centred; "$GV": northing, easting) is one observation equation and
// is judged like a distance; the WGS84 variant lists the figures turned into east, north and up
// at the point, beside the grid coordinates of the point transformed with its group's seven
// parameters. The final run stores one WGSTABLE or WGSYXTABLE row per point.
#include <algorithm>
#include <array>
#include <cmath>

#include "text/encoding.h"
#include "geodesy/geocentric.h"
#include "text/number_format.h"
#include "text/text_file.h"
#include "geodesy/transverse_mercator.h"
#include "lotaaus/observation_sections.h"
#include "lotaaus/reliability.h"

namespace lota::aus {
namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
using Vec3 = std::array<double, 3>;

std::string Blank(int n) { return std::string(static_cast<std::size_t>(std::max(n, 0)), ' '); }

// One coordinate of the point as an observation.
struct Component {
  long long row = 0;  // 1-based running number of the observation equation
  double v = 0, sigma_v2 = 0, p = 0;
  double vmf = 0;  // a-priori standard deviation of the record
  bool down_weighted = false;
  ReliabilityFigures x;
  bool gross = false;
  std::string marks;
};

// `flip`: the row was formed computed minus observed ("$KV": absolute term and point coefficients
// both of the opposite sign), so the solver's residual is that of the observation negated.
bool TakeRow(Context& ctx, Component& c, bool flip) {
  auto& r = ctx.results;
  if (!r.loaded) return false;
  if (r.next_row >= r.residuals.size() || r.next_row >= r.weights.size()) {
    ctx.Fatal("FEHLER: Mehr Beobachtungen als Zeilen in den Ergebnissen der Ausgleichung");
    return false;
  }
  const std::size_t i = r.next_row++;
  c.row = static_cast<long long>(i) + 1;
  c.v = flip ? -r.residuals[i].residual : r.residuals[i].residual;
  c.sigma_v2 = r.residuals[i].variance;
  c.p = r.weights[i];
  return true;
}

// Robust estimation: a coordinate whose |v| exceeds c/sqrt(p0) is down-weighted.
void RobustCheck(Context& ctx, Component& c, int nr, const std::string& name, char axis) {
  if (ctx.params.mode != kModeRobust) return;
  auto& rb = ctx.robust;
  const std::size_t i = static_cast<std::size_t>(c.row - 1);
  if (i >= rb.first_weights.size() || i >= rb.factors.size()) return;
  const double p0 = rb.first_weights[i];
  if (!(p0 > 0.0)) return;
  const double t = ctx.params.robust_factor / std::sqrt(p0);
  const double abs_v = std::fabs(c.v);
  if (!(abs_v > t)) return;
  c.down_weighted = true;
  rb.factors[i] = DownWeightedFactor(rb.factors[i], abs_v, t);
  rb.changed = true;
  ctx.iteration.gross_error = true;
  TextWriter protocol;
  if (protocol.Append(ctx.Resolve("ITERPROT.LST"))) {
    protocol.WriteLine("Nr." + PasStr(c.row, 5) + " VK" + PasStr(static_cast<long long>(nr), 4) + " " +
                       PadRight(name, 15) + " v" + std::string(1, axis) + "=" + PasStr(abs_v, 10, 3) + " > " +
                       PasStr(t, 10, 3) + " P = " + PasReal(rb.factors[i], 10));
    protocol.Close();
  }
}

void Evaluate(Context& ctx, Component& c) {
  // A weight that is not positive leaves nothing to judge: the coordinate is not controllable.
  if (!(c.p > 0.0) || !std::isfinite(c.p) || !std::isfinite(c.v) || !std::isfinite(c.sigma_v2)) {
    c.x = ReliabilityFigures{};
    c.gross = false;
  } else {
    c.x = JudgeObservation(ctx, c.v, c.sigma_v2, c.p, c.gross);
  }
  const auto& p = ctx.params;
  c.marks = Marks(c.v, c.x.ep, c.x.egp, c.x, c.sigma_v2, ctx.tg_critical,
                  {p.max_v_distance, p.max_ep, p.max_egp, p.max_grzw, p.min_ev});
}

std::string TestLegend(const Context& ctx, const char* label) {
  return std::string(label) + "Testgröße für T-Test, Vergleichswert T(P=" +
         PasStr(1.0 - ctx.params.alfa0 / 200.0, 5, 3) + ",f= " + std::to_string(ctx.results.degrees_of_freedom) +
         "-1) =" + PasStr(ctx.tg_critical, 6, 2);
}

void SheetHeader(Context& ctx, bool grid, int group) {
  auto& l = ctx.listing;
  auto& s = ctx.gps_points.stats;
  ++s.section.sheet;
  ctx.gps_points.sheet_group = group;
  SheetHeaderLines(ctx, "Importierte GPS Punkte Gruppe " + std::to_string(group) + " Seite " +
                            PasStr(static_cast<long long>(s.section.sheet), 3));
  if (s.section.sheet == 1) {
    l.Line();
    if (!grid) {
      l.Line("X,Y,Z(GPS)     Gemessene Koordinaten (WGS84)");
      l.Line("VX,VY,VZ(GPS)  Verbesserungen (WGS84)");
      l.Line("EVX,EVY,EVZ    Rel. Einfluß eines Fehlers auf die Verbesserung in %");
      l.Line("Y,X,H          Koordinaten im Landessystem");
      l.Line("vY,vX,vH       Koordinatenverbessrungen im Landessystem");
      l.Line("EPY,EPX,EPH    Rel. Einfluß auf die Punkte, wenn Beob. weggelassen wird");
      l.Line("mfY,mfX,mfH    Mitterer Fehler");
      l.Line("GwY,GwX,GwH    Grenzwert für nicht erkennbare Fehler");
      l.Line("EGwY,EGwX,EGwH Einfluß des Grenzwertes auf die Punktlage");
      l.Line("EFY,EFX,EFH    Maximale Netzverzerrung");
      l.Line("GFY,GFX,GFH    Vermutliche Grösse eines groben Fehlers");
      l.Line(TestLegend(ctx, "TGX,TGY,TGZ    "));
    } else {
      l.Line("XS,YS      Koordinaten im Startsystem");
      l.Line("XZ,YZ      Koordinaten im Zielsystem");
      l.Line("VY,VX      Verbesserungen");
      l.Line("EVY,EVX    Rel. Einfluß eines Fehlers auf die Verbesserung in %");
      l.Line("EPY,EPX    Rel. Einfluß auf die Punkte, wenn Beob. weggelassen wird");
      l.Line("mfY,mfX    Mitterer Fehler");
      l.Line("GwY,GwX    Grenzwert für nicht erkennbare Fehler");
      l.Line("EGwY,EGwX  Einfluß des Grenzwertes auf die Punktlage");
      l.Line("EFY,EFX    Maximale Netzverzerrung");
      l.Line("GFY,GFX    Vermutliche Grösse eines groben Fehlers");
      l.Line(TestLegend(ctx, "TGX,TGY    "));
    }
  }
  l.Line();
  if (!grid) {
    l.Line(std::string(139, '='));
    l.Line(" Nr.   Punktnummer        X(GPS)     vX(GPS)  TGX  EVX         Y       vY      EPY     mfY     GwY     "
           "EGwY  EFY      GFY    mfY    Tag");
    l.Line("           NIV            Y(GPS)     vY(GPS)  TGY  EVY         X       vX      EPX     mfX     GwX     "
           "EGwX  EFX      GFX    mfX    Zeit");
    l.Line("                          Z(GPS)     vZ(GPS)  TGZ  EVZ         H       vH      EPH     mfH     GwH     "
           "EGwH  EFH      GFH    mfH    Bem");
    l.Line("                            (m)       (m)          (%)        (m)      (m)     (m)     (m)     (m)     "
           "(m)            (m)    (m)");
    l.Line("                       ------------ WGS84 --------------                               v.d.A        "
           "                        n.d.A.");
    l.Line(std::string(139, '='));
  } else {
    l.Line(std::string(130, '='));
    l.Line(" Nr.   Punktnummer          YS          YZ        vY      TGY  EVY     EPY     mfY     GwY     EGwY  EFY  "
           "    GFY    mfY    Tag");
    l.Line("           NIV              XS          XZ        vX      TGX  EVX     EPX     mfX     GwX     EGwX  EFX  "
           "    GFX    mfX    Zeit");
    l.Line("                            (m)         (m)       (m)          (%)     (m)     (m)     (m)     (m)         "
           "   (m)    (m)");
    l.Line("                                                                              v.d.A                       "
           "          n.d.A.");
    l.Line(std::string(130, '='));
  }
}

// After the section's last point: the maxima.
void Summary(Context& ctx, bool grid, int group) {
  auto& g = ctx.gps_points;
  auto& s = g.stats;
  if (s.summary_written || s.running < ctx.results.kenndat.gps_points) return;
  s.summary_written = true;
  auto& l = ctx.listing;
  if (l.SheetLines() > LinesPerSheet(ctx) - 10) SheetHeader(ctx, grid, group);
  l.Line();
  l.Line("Maximalwerte     Nr.      Wert");
  l.Line(std::string(35, '-'));
  auto line = [&](const char* label, const Maximum& m, int w, int d, const char* unit) {
    l.Line(std::string(label) + PasStr(static_cast<long long>(m.nr), 4) + PasStr(m.value, w, d) + unit);
  };
  const int n = grid ? 2 : 3;
  const char* v_labels[3] = {"Max VY         ", "Max VX         ", "Max VH         "};
  const char* gf_labels[3] = {"Max GFY        ", "Max GFX        ", "Max GFH        "};
  const char* mf_labels[3] = {"Max mfY v.d.A. ", "Max mfX v.d.A. ", "Max mfZ v.d.A. "};
  const char* ep_labels[3] = {"Max EPY        ", "Max EPX        ", "Max EPH        "};
  const char* egw_labels[3] = {"Max EGwY       ", "Max EGwX       ", "Max EGwH       "};
  for (int k = 0; k < n; ++k) line(v_labels[k], g.v[static_cast<std::size_t>(k)], 12, 3, " m");
  line("Max TG         ", s.tg, 12, 1, "");
  for (int k = 0; k < n; ++k) line(gf_labels[k], g.gf[static_cast<std::size_t>(k)], 12, 3, " m");
  for (int k = 0; k < n; ++k) line(mf_labels[k], g.mf[static_cast<std::size_t>(k)], 12, 3, " m");
  for (int k = 0; k < n; ++k) line(ep_labels[k], g.ep[static_cast<std::size_t>(k)], 12, 3, " m");
  for (int k = 0; k < n; ++k) line(egw_labels[k], g.egw[static_cast<std::size_t>(k)], 12, 3, " m");
  if (s.gross_errors > 0) l.Line(std::to_string(s.gross_errors) + " grobe(r) Fehler");
}

double Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// East, north and up at (B, L) in degrees, as rows of the rotation from earth-centred components.
std::array<Vec3, 3> EastNorthUp(double b_deg, double l_deg) {
  const double b = b_deg / kDegreesPerRadian, l = l_deg / kDegreesPerRadian;
  return {Vec3{-std::sin(l), std::cos(l), 0.0},
          Vec3{-std::sin(b) * std::cos(l), -std::sin(b) * std::sin(l), std::cos(b)},
          Vec3{std::cos(b) * std::cos(l), std::cos(b) * std::sin(l), std::sin(b)}};
}

// The per-line figures of a point, each already in the order of the listed coordinates.
struct Listed {
  std::array<double, 3> v{}, ep{}, mf_before{}, grzw{}, egw{}, gf{}, mf_after{};
};

// The figures of the three earth-centred components turned into east, north and up; the mean
// errors are carried over as variances.
Listed RotateFigures(const std::array<Component, 3>& c, const std::array<Vec3, 3>& r) {
  Vec3 v{}, ep{}, grzw{}, egw{}, gf{}, var_before{}, var_after{};
  for (std::size_t k = 0; k < 3; ++k) {
    v[k] = c[k].v;
    if (c[k].x.controlled) {
      ep[k] = c[k].x.ep;
      grzw[k] = c[k].x.grzw;
      egw[k] = c[k].x.egp;
    }
    gf[k] = c[k].gross ? c[k].x.gf : 0.0;
    var_before[k] = c[k].vmf * c[k].vmf;
    var_after[k] = c[k].x.nmf * c[k].x.nmf;
  }
  Listed out;
  for (std::size_t k = 0; k < 3; ++k) {
    const Vec3 sq{r[k][0] * r[k][0], r[k][1] * r[k][1], r[k][2] * r[k][2]};
    out.v[k] = Dot(r[k], v);
    out.ep[k] = Dot(r[k], ep);
    out.grzw[k] = Dot(r[k], grzw);
    out.egw[k] = Dot(r[k], egw);
    out.gf[k] = Dot(r[k], gf);
    out.mf_before[k] = std::sqrt(Dot(sq, var_before));
    out.mf_after[k] = std::sqrt(Dot(sq, var_after));
  }
  return out;
}

// The figures of the two grid coordinates, listed easting first.
Listed DirectFigures(const std::array<Component, 3>& c) {
  Listed out;
  const std::size_t order[2] = {1, 0};  // the rows are northing, easting
  for (std::size_t k = 0; k < 2; ++k) {
    const Component& x = c[order[k]];
    out.v[k] = x.v;
    out.ep[k] = x.x.controlled ? x.x.ep : 0.0;
    out.grzw[k] = x.x.controlled ? x.x.grzw : 0.0;
    out.egw[k] = x.x.controlled ? x.x.egp : 0.0;
    out.gf[k] = x.gross ? x.x.gf : 0.0;
    out.mf_before[k] = x.vmf;
    out.mf_after[k] = x.x.nmf;
  }
  return out;
}

// The reliability columns of one line: EP, mf before, Gw, EGw (8:3), EF (5:1), GF (9:3 or
// blank), mf after (8:3); or the robust gross-error text. The start-system header sets EGw and the
// mean error after the adjustment one place further right and left, and the columns follow it.
std::string FigureColumns(const Listed& f, std::size_t k, double ef, bool any_gross, bool down_weighted, bool grid) {
  if (down_weighted) return " <-- grober Fehler" + Blank(grid ? 36 : 37);
  return PasStr(f.ep[k], 8, 3) + PasStr(f.mf_before[k], 8, 3) + PasStr(f.grzw[k], 8, 3) +
         PasStr(f.egw[k], grid ? 9 : 8, 3) + PasStr(ef, 5, 1) + (any_gross ? PasStr(f.gf[k], 9, 3) : Blank(9)) +
         PasStr(f.mf_after[k], grid ? 7 : 8, 3);
}

// Everything listed and stored for one imported GPS point.
struct PointResult {
  int running = 0;  // running number of the point
  int group = 0;    // its point group
  std::array<Component, 3> c{};
  bool down_weighted = false;
  bool any_gross = false;
  Listed f;                        // the figures in the order of the listed coordinates
  std::array<double, 3> target{};  // grid Y, X, H or the start-system YZ, XZ
};

// The coordinates' rows of the solver's results, their a-priori standard deviations and, in
// robust estimation, the down-weighting; false when the results run short.
bool TakePointRows(Context& ctx, const GpsPointRecord& r, PointResult& out) {
  const bool grid = r.grid;
  const int n = grid ? 2 : 3;
  for (int k = 0; k < n; ++k) {
    // "$GV" rows are formed observed minus computed like a distance's: their residual is taken
    // as it is, so that GF = −v/r points the way of the error.
    if (!TakeRow(ctx, out.c[static_cast<std::size_t>(k)], !grid)) return false;
  }
  auto& g = ctx.gps_points;
  out.running = ++g.stats.running;
  const auto gi = static_cast<std::size_t>(out.group);
  ++g.points[gi];
  const std::array<double, 3> sigma = GpsPointSigmas(r, ctx.params.point_group_factor[gi]);
  const char axes_wgs[3] = {'X', 'Y', 'Z'};
  const char axes_grid[2] = {'X', 'Y'};  // northing row, easting row
  for (int k = 0; k < n; ++k) {
    Component& x = out.c[static_cast<std::size_t>(k)];
    x.vmf = sigma[static_cast<std::size_t>(k)];
    RobustCheck(ctx, x, out.running, r.number, grid ? axes_grid[k] : axes_wgs[k]);
    out.down_weighted = out.down_weighted || x.down_weighted;
  }
  return true;
}

// The test and reliability figures of each coordinate with the group's and the section's sums
// and counts; a down-weighted point only counts its down-weighted coordinates as gross errors.
void JudgeCoordinates(Context& ctx, int n, PointResult& out) {
  auto& g = ctx.gps_points;
  auto& s = g.stats;
  const auto gi = static_cast<std::size_t>(out.group);
  for (int k = 0; k < n; ++k) {
    Component& x = out.c[static_cast<std::size_t>(k)];
    g.sum_pvv[gi] += x.p * x.v * x.v;
    if (out.down_weighted) continue;
    Evaluate(ctx, x);
    g.sum_r[gi] += x.x.r;
    s.sum_r += x.x.r;
    s.sum_pvv += x.p * x.v * x.v;
    if (!x.x.controlled) ++s.not_controllable;
    s.tg.Update(x.x.tg, out.running);
    if (x.gross) {
      ++s.gross_errors;
      out.any_gross = true;
    }
  }
  if (out.down_weighted) {
    for (int k = 0; k < n; ++k) {
      if (out.c[static_cast<std::size_t>(k)].down_weighted) ++s.gross_errors;
    }
  }
}

// The point as the adjustment sees it, transformed with its group's parameters, and the figures
// in the order of the listed coordinates.
void TransformPoint(const Context& ctx, const GpsPointRecord& r, long point, PointResult& out) {
  const auto& params = ctx.params;
  const auto gi = static_cast<std::size_t>(out.group);
  const PointGroupParameters tp = gi < ctx.point_groups.size() ? ctx.point_groups[gi] : PointGroupParameters{};
  const PunktTyp& pt = ctx.points[static_cast<std::size_t>(point)];
  if (!r.grid) {
    const double X = r.c[0], Y = r.c[1], Z = r.c[2];
    const double m1 = 1.0 + tp.m;
    const double xt = tp.tx + m1 * (X + tp.rz * Y - tp.ry * Z);
    const double yt = tp.ty + m1 * (-tp.rz * X + Y + tp.rx * Z);
    const double zt = tp.tz + m1 * (tp.ry * X - tp.rx * Y + Z);
    const EllipsoidalPosition e = CartesianToGeographic(xt, yt, zt, params.reference);
    const GridPoint gp = GeographicToGrid(static_cast<Projection>(params.projection), params.central_meridian,
                                          e.latitude, e.longitude, params.reference);
    out.target = {gp.easting - params.y_offset, gp.northing - params.x_offset, e.height - pt.UND};
    const EllipsoidalPosition at = CartesianToGeographic(X, Y, Z, params.reference);
    out.f = RotateFigures(out.c, EastNorthUp(at.latitude, at.longitude));
  } else {
    // The four parameters as the rows of the preprocessor carry them: the measured coordinates
    // are the point's plus (tx + a·x − o·y, ty + a·y + o·x), with 1 + a = (1 + m) cos α and
    // o = (1 + m) sin α; the target coordinates take this part off again.
    const double x = r.c[1], y = r.c[0];
    const double a = (1.0 + tp.m) * std::cos(tp.rz) - 1.0, o = (1.0 + tp.m) * std::sin(tp.rz);
    out.target = {y - (tp.ty + a * y + o * x), x - (tp.tx + a * x - o * y), 0.0};
    out.f = DirectFigures(out.c);
  }
}

// The maxima of the section.
void UpdatePointMaxima(Context& ctx, int n, const PointResult& p) {
  auto& g = ctx.gps_points;
  for (int k = 0; k < n; ++k) {
    const std::size_t kk = static_cast<std::size_t>(k);
    g.v[kk].Update(std::fabs(p.f.v[kk]), p.running);
    if (p.down_weighted) continue;
    if (p.any_gross) g.gf[kk].Update(std::fabs(p.f.gf[kk]), p.running, true);
    g.mf[kk].Update(p.f.mf_before[kk], p.running);
    g.ep[kk].Update(std::fabs(p.f.ep[kk]), p.running);
    g.egw[kk].Update(std::fabs(p.f.egw[kk]), p.running);
  }
}

// The point's two or three lines and an empty line.
void WritePointLines(Context& ctx, const GpsPointRecord& r, const PointResult& p) {
  const bool grid = r.grid;
  const int n = grid ? 2 : 3;
  auto& l = ctx.listing;
  auto& s = ctx.gps_points.stats;
  // The records of one point group make a section of their own: its title names the group, its
  // sheets count from 1 and its first sheet carries the legend.
  if (ctx.gps_points.sheet_group != p.group) s.section.sheet = 0;
  if (s.section.sheet == 0 || l.SheetLines() > LinesPerSheet(ctx)) SheetHeader(ctx, grid, p.group);
  const std::string tails[3] = {r.day, r.time, r.remark};
  // Component shown on each line: X, Y, Z for the WGS84 variant; easting, northing for the grid.
  const std::size_t component_of_line[3] = {grid ? 1u : 0u, grid ? 0u : 1u, 2u};
  for (int k = 0; k < n; ++k) {
    const std::size_t kk = static_cast<std::size_t>(k);
    const Component& x = p.c[component_of_line[kk]];
    std::string line = k == 0 ? PasStr(static_cast<long long>(p.running), 5) + " " + PadRight(r.number, 14)
                       : k == 1 ? Blank(5) + PasStr(static_cast<long long>(r.level), 9) + Blank(6)
                                : Blank(20);
    const double tg = p.down_weighted ? 0.0 : x.x.tg;
    const double ev = p.down_weighted ? 0.0 : x.x.r * 100.0;
    if (!grid) {
      line += PasStr(r.c[kk], 12, 3) + PasStr(x.v, 10, 3) + PasStr(tg, 6, 1) + PasStr(ev, 6, 1) +
              PasStr(p.target[kk], 12, 3) + PasStr(p.f.v[kk], 9, 3);
    } else {
      const double start = r.c[kk];  // easting, northing as read
      line += PasStr(start, 12, 3) + PasStr(p.target[kk], 12, 3) + PasStr(p.f.v[kk], 8, 3) + PasStr(tg, 9, 1) +
              PasStr(ev, 5, 1);
    }
    line += FigureColumns(p.f, kk, p.down_weighted ? 0.0 : x.x.ef, p.any_gross, p.down_weighted, grid) + " " + tails[kk];
    if (!p.down_weighted) line += x.marks;
    l.Line(line);
  }
  l.Line();
}

// The figures of the easting and northing, the same in both tables.
template <typename Row>
void PlaneFields(const GpsPointRecord& r, const PointResult& p, Row& t) {
  const Listed& f = p.f;
  t.ID = p.running;
  t.PKT = r.number;
  t.NIV = r.level;
  t.Y = p.target[0];
  t.X = p.target[1];
  t.vY = f.v[0] * 1000.0;
  t.vX = f.v[1] * 1000.0;
  t.vP = std::hypot(f.v[0], f.v[1]) * 1000.0;
  t.EPY = f.ep[0] * 1000.0;
  t.EPX = f.ep[1] * 1000.0;
  t.VMFY = f.mf_before[0] * 1000.0;
  t.VMFX = f.mf_before[1] * 1000.0;
  t.GRZWY = f.grzw[0] * 1000.0;
  t.GRZWX = f.grzw[1] * 1000.0;
  t.EGRZWY = f.egw[0] * 1000.0;
  t.EGRZWX = f.egw[1] * 1000.0;
  t.GFY = f.gf[0] * 1000.0;
  t.GFX = f.gf[1] * 1000.0;
  t.NMFY = f.mf_after[0] * 1000.0;
  t.NMFX = f.mf_after[1] * 1000.0;
  t.TGX = p.c[0].x.tg;
  t.TGY = p.c[1].x.tg;
  t.EVX = p.c[0].x.r * 100.0;
  t.EVY = p.c[1].x.r * 100.0;
  if (!tables::IsoDateTimeFromWords(r.day, r.time, t.Zeit)) t.Zeit.clear();
  t.FF = p.any_gross || p.down_weighted;
}

// The point's WGSYXTABLE (start system) or WGSTABLE row.
void StorePointRow(Context& ctx, const GpsPointRecord& r, const PointResult& p) {
  const auto& c = p.c;
  const Listed& f = p.f;
  if (r.grid) {
    tables::StartSystemPointRow t;
    PlaneFields(r, p, t);
    t.EFY = c[1].x.ef;
    t.EFX = c[0].x.ef;
    ctx.StoreRow(t);
    return;
  }
  tables::WgsPointRow t;
  PlaneFields(r, p, t);
  t.H = p.target[2];
  t.vH = f.v[2] * 1000.0;
  t.EPH = f.ep[2] * 1000.0;
  t.VMFH = f.mf_before[2] * 1000.0;
  t.GRZWH = f.grzw[2] * 1000.0;
  t.EGRZWH = f.egw[2] * 1000.0;
  t.EFY = c[0].x.ef;
  t.EFX = c[1].x.ef;
  t.EFH = c[2].x.ef;
  t.GFH = f.gf[2] * 1000.0;
  t.NMFH = f.mf_after[2] * 1000.0;
  t.X_GPS = r.c[0];
  t.Y_GPS = r.c[1];
  t.Z_GPS = r.c[2];
  t.vX_GPS = c[0].v * 1000.0;
  t.vY_GPS = c[1].v * 1000.0;
  t.vZ_GPS = c[2].v * 1000.0;
  t.TGZ = c[2].x.tg;
  t.EVZ = c[2].x.r * 100.0;
  ctx.StoreRow(t);
}

}  // namespace

// An imported GPS point: its rows, the judgement of each coordinate, the transformed point and
// its figures, the maxima, the listing lines, the table row and, after the last point, the
// section's maxima.
void GpsPointResult(Context& ctx, const GpsPointRecord& r, long point) {
  const int n = r.grid ? 2 : 3;
  PointResult p;
  p.group = std::clamp(ctx.params.point_group, 0, kGpsGroups - 1);
  if (!TakePointRows(ctx, r, p)) return;
  JudgeCoordinates(ctx, n, p);
  TransformPoint(ctx, r, point, p);
  UpdatePointMaxima(ctx, n, p);
  WritePointLines(ctx, r, p);
  StorePointRow(ctx, r, p);
  Summary(ctx, r.grid, p.group);
}

}  // namespace lota::aus
