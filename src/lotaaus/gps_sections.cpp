// The GPS vector section of the listing after the adjustment: every accepted session takes its
// rows of the solver's results, is judged as a whole (gps_figures) and listed vector by vector,
// three lines each; the final run stores one GPSTABLE row per vector.
#include <algorithm>
#include <array>
#include <cmath>

#include <Eigen/Dense>

#include "text/encoding.h"
#include "geodesy/geocentric.h"
#include "text/number_format.h"
#include "statistics/statistics.h"
#include "text/text_file.h"
#include "geodesy/transverse_mercator.h"
#include "lotaaus/gps_figures.h"
#include "lotaaus/observation_sections.h"
#include "lotaaus/reliability.h"

namespace lota::aus {
namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
using Vec3 = std::array<double, 3>;

std::string Blank(int n) { return std::string(static_cast<std::size_t>(std::max(n, 0)), ' '); }

bool IsCartesianNetwork(int t) { return t == kNetCartesian || t == kNetCartesianTrf; }

// Latitude and longitude (degrees) of a point of the table.
std::array<double, 2> LatLon(const Context& ctx, long i) {
  const PunktTyp& pt = ctx.points[static_cast<std::size_t>(i)];
  const auto& p = ctx.params;
  const int t = p.network_type;
  if (IsCartesianNetwork(t)) {
    const EllipsoidalPosition g = CartesianToGeographic(pt.X, pt.Y, pt.Z, p.reference);
    return {g.latitude, g.longitude};
  }
  if (t == kNetMixedGrid) {
    const CartesianPoint c = GridToCartesian(static_cast<Projection>(p.projection), pt.X + p.x_offset,
                                             pt.Y + p.y_offset, pt.Z, p.reference);
    const EllipsoidalPosition g = CartesianToGeographic(c.x, c.y, c.z, p.reference);
    return {g.latitude, g.longitude};
  }
  return {pt.Phi, pt.Lam};
}

// The local north, east and up directions at (B, L) in degrees.
struct Frame {
  Vec3 n{}, e{}, u{};
};
Frame LocalFrame(double b_deg, double l_deg) {
  const double b = b_deg / kDegreesPerRadian, l = l_deg / kDegreesPerRadian;
  Frame f;
  f.n = {-std::sin(b) * std::cos(l), -std::sin(b) * std::sin(l), std::cos(b)};
  f.e = {-std::sin(l), std::cos(l), 0.0};
  f.u = {std::cos(b) * std::cos(l), std::cos(b) * std::sin(l), std::sin(b)};
  return f;
}
double Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec3 Unit(const Vec3& a) {
  const double n = std::sqrt(Dot(a, a));
  return n > 0.0 ? Vec3{a[0] / n, a[1] / n, a[2] / n} : Vec3{0.0, 0.0, 0.0};
}

// Longitudinal, transverse (to the right) and height directions of a vector in the frame.
struct VectorAxes {
  Vec3 l{}, q{}, h{};
};
VectorAxes AxesOf(const Vec3& d, const Frame& f) {
  const double up = Dot(d, f.u);
  VectorAxes a;
  a.h = f.u;
  a.l = Unit({d[0] - up * f.u[0], d[1] - up * f.u[1], d[2] - up * f.u[2]});
  if (Dot(a.l, a.l) == 0.0) a.l = f.n;
  a.q = Cross(a.l, f.u);
  return a;
}
Vec3 Rotate(const Vec3& x, const Vec3& a, const Vec3& b, const Vec3& c) { return {Dot(x, a), Dot(x, b), Dot(x, c)}; }

std::string SessionTitle(const Context& ctx, const SessionBlock& s) {
  const int group = std::clamp(ctx.params.vector_group, 0, kGpsGroups - 1);
  std::string text;
  if (s.vectors.size() > 1) {
    const int first = s.vectors.front().number;
    text = "Session" + PasStr(static_cast<long long>(first / 10), 4) + "-" + std::to_string(std::abs(first % 10)) +
           " " + s.header.text;
  } else {
    text = s.header.text;
  }
  if (IsCartesianNetwork(ctx.params.network_type)) return text;
  return "Gruppe " + std::to_string(group) + " " + text;
}

void GpsSheetHeader(Context& ctx) {
  auto& l = ctx.listing;
  auto& st = ctx.gps.stats;
  const bool robust = ctx.params.mode == kModeRobust;
  const bool cartesian = IsCartesianNetwork(ctx.params.network_type);
  ++st.section.sheet;
  SheetHeaderLines(ctx,
                   std::string(robust ? "Robuste Schätzung Raumvektoren Seite " : "Ergebnisse Raumvektoren Seite ") +
                       PasStr(static_cast<long long>(st.section.sheet), 3),
                   true);
  if (st.section.sheet == 1) {
    const long long f = ctx.results.degrees_of_freedom;
    l.Line();
    l.Line("DX,DY,DZ    Gemessene Koordinatenunterschiede (WGS84)");
    l.Line("VX,VY,VZ    Verbesserungen (WGS84)");
    l.Line("VL          Längsverbesserung");
    l.Line("VQ          Querverbesserung");
    l.Line("VH          Höhenverbesserung");
    if (f - 3 > 0) {
      l.Line("TG          Testgröße für F-Test, Fraktilwert F(3," + std::to_string(f - 3) +
             ",Alfa=" + PasStr(100.0 - ctx.params.alfa0, 4, 2) + ") =" +
             PasStr(FQuantile(3, static_cast<int>(f - 3), 1.0 - ctx.params.alfa0 / 100.0), 6, 2));
    } else {
      l.Line("TG          Testgröße für F-Test");
    }
    l.Line("EP_         Rel. Einfluß auf die Punkte, wenn Beob. weggelassen wird");
    l.Line("EV_         Rel. Einfluß eines Fehlers auf die Vektorverbesserung in %");
    l.Line("VMF_        Mittlerer Fehler der Beobachtung vor der Ausgleichung");
    l.Line("NMF_        Mittlerer Fehler der Beobachtung nach der Ausgleichung");
    l.Line("GRZW_       Grenzwertvektor für nicht erkennbare Fehler");
    l.Line("EGRZW_      Einfluß von GRZW auf die Punkte");
    l.Line("EF          Maximale Netzverzerrung");
    l.Line("GFL         Vermutliche Grösse des groben Fehlers (Längskomponente)");
    l.Line("GFQ         Vermutliche Grösse des groben Fehlers (Querkomponente)");
    l.Line("GFH         Vermutliche Grösse des groben Fehlers (Höhenkomponente)");
  }
  l.Line();
  l.Line(std::string(cartesian ? " Nr. PS             PZ                  DX       VX     VL             EPX   VMFX"
                               : " Nr. PS             PZ                  DX       VX     VL           EP-NORD VMFX") +
         "   EVX   GRZWX  EGRZWX         GFL    NMFX");
  l.Line(std::string(cartesian ? "     NIV            NIV                 DY       VY     VQ      TG     EPY   VMFY"
                               : "     NIV            NIV                 DY       VY     VQ      TG   EP-OST  VMFY") +
         "   EVY   GRZWY  EGRZWY  EF     GFQ    NMFY");
  l.Line(std::string(cartesian ? "                                        DZ       VZ     VH             EPZ   VMFZ"
                               : "                                        DZ       VZ     VH           EP-HÖHE VMFZ") +
         "   EVZ   GRZWZ  EGRZWZ         GFH    NMFZ");
  l.Line("                                        (m)      (m)    (m)            (m)    (m)"
         "    %     (m)     (m)          (m)     (m)");
  l.Line(std::string(124, '='));
}

void GpsSummary(Context& ctx) {
  auto& g = ctx.gps;
  auto& s = g.stats;
  if (s.summary_written || s.running < ctx.results.kenndat.gps_vectors) return;
  s.summary_written = true;
  auto& l = ctx.listing;
  if (l.SheetLines() > LinesPerSheet(ctx) - 14) GpsSheetHeader(ctx);
  l.Line();
  l.Line("Maximalwerte  Nr.   Wert");
  l.Line(std::string(33, '-'));
  auto line = [&](const char* label, const Maximum& m, int w, int d, const char* unit) {
    l.Line(std::string(label) + PasStr(static_cast<long long>(m.nr), 4) + PasStr(m.value, w, d) + unit);
  };
  line("Max V_      ", s.v, 12, 3, " m");
  line("Max VL      ", g.vl, 12, 3, " m");
  line("Max VQ      ", g.vq, 12, 3, " m");
  line("Max VH      ", g.vh, 12, 3, " m");
  if (s.tg.value >= 1e8) {
    l.Line("Max TG      " + PasStr(static_cast<long long>(s.tg.nr), 4) + "  >=  1E08");
  } else {
    line("Max TG      ", s.tg, 10, 1, "");
  }
  line("Max EP_     ", s.ep, 12, 3, " m");
  line("Max GRZW_   ", s.grzw, 12, 3, " m");
  line("Max EGRZW_  ", s.egp, 12, 3, " m");
  line("Max EF      ", s.ef, 10, 1, "");
  line("Max GF_     ", s.gf, 12, 3, " m");
  if (s.gross_errors > 0) l.Line(std::to_string(s.gross_errors) + " grobe(r) Fehler");
}

// RED and QLL of the next session; false (and the run's error) when the files run short.
bool NextSessionMatrices(Context& ctx, int m, Eigen::MatrixXd& red, Eigen::MatrixXd& qll) {
  auto& g = ctx.gps;
  const std::size_t size = static_cast<std::size_t>(m) * static_cast<std::size_t>(m);
  if (g.matrix_offset + size > g.red.size() || g.matrix_offset + size > g.qll.size()) {
    ctx.Fatal("FEHLER: RED/QLL enthalten weniger Sessions als die Steuerdatei");
    return false;
  }
  red = Eigen::Map<const Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>>(
      g.red.data() + g.matrix_offset, m, m);
  qll = Eigen::Map<const Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>>(
      g.qll.data() + g.matrix_offset, m, m);
  g.matrix_offset += size;
  return true;
}

// The session's weight matrix P = C⁻¹, its covariance C and the lower Cholesky factor L of P
// (P = L·Lᵀ) with which the preprocessor decorrelated the rows; false (and the listing line) when
// P is not positive definite.
struct SessionWeights {
  Eigen::MatrixXd cov, p, l_factor;
};
bool SessionWeightMatrices(Context& ctx, const SessionBlock& s, SessionWeights& out) {
  const auto& params = ctx.params;
  const int m = 3 * static_cast<int>(s.vectors.size());
  std::vector<double> sigmas(static_cast<std::size_t>(m));
  for (std::size_t k = 0; k < s.vectors.size(); ++k) {
    const auto f = VectorComponentSigmas(s.vectors[k], params);
    for (std::size_t c = 0; c < 3; ++c) sigmas[3 * k + c] = f[c];
  }
  const int group = std::clamp(params.vector_group, 0, kGpsGroups - 1);
  const std::vector<double> c =
      SessionCovariance(s, sigmas, params.vector_group_factor[static_cast<std::size_t>(group)]);
  out.cov = Eigen::Map<const Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>>(c.data(), m, m);
  Eigen::FullPivLU<Eigen::MatrixXd> lu(out.cov);
  bool ok = out.cov.allFinite() && lu.isInvertible();
  if (ok) {
    out.p = lu.inverse();
    out.p = 0.5 * (out.p + out.p.transpose());
  }
  Eigen::LLT<Eigen::MatrixXd> llt;
  if (ok) llt.compute(out.p);
  if (!ok || llt.info() != Eigen::Success) {
    // The preprocessor wrote no rows for such a session.
    ctx.listing.Line("Schwerer Fehler in P-Matrix bei Session" + PasStr(static_cast<long long>(s.header.number), 5));
    return false;
  }
  out.l_factor = llt.matrixL();
  return true;
}

// The solver's values of the session's m rows: residuals, their variances and the weights.
struct SessionRows {
  std::size_t first = 0;  // index of the first row
  Eigen::VectorXd v, sv2, pk;
};
bool TakeSessionRows(Context& ctx, int m, SessionRows& rows) {
  auto& res = ctx.results;
  const auto um = static_cast<std::size_t>(m);
  if (res.next_row + um > res.residuals.size() || res.next_row + um > res.weights.size()) {
    ctx.Fatal("FEHLER: Mehr Beobachtungen als Zeilen in den Ergebnissen der Ausgleichung");
    return false;
  }
  rows.first = res.next_row;
  res.next_row += um;
  rows.v.resize(m);
  rows.sv2.resize(m);
  rows.pk.resize(m);
  for (int k = 0; k < m; ++k) {
    const std::size_t i = rows.first + static_cast<std::size_t>(k);
    rows.v(k) = res.residuals[i].residual;
    rows.sv2(k) = res.residuals[i].variance;
    rows.pk(k) = res.weights[i];
  }
  return true;
}

// The input of the session figures: the residuals in the earth-centred components, RED and QLL,
// and the session test's constants. The robust mode takes the components as uncorrelated, with
// the weights the solver used (and sets the covariance from them).
bool SessionInput(Context& ctx, const SessionRows& rows, SessionWeights& weights, SessionFiguresInput& in) {
  const auto& params = ctx.params;
  const auto& res = ctx.results;
  auto& g = ctx.gps;
  const auto m = static_cast<int>(rows.v.size());
  if (params.mode == kModeRobust) {
    in.w = rows.v;
    SetRobustSessionMatrices(rows.pk, rows.sv2, in);
    weights.cov = rows.pk.cwiseInverse().asDiagonal();
  } else {
    // The solver's residuals are those of the decorrelated rows, Lᵀ·v with P = L·Lᵀ.
    in.w = weights.l_factor.transpose().triangularView<Eigen::Upper>().solve(rows.v);
    in.p = weights.p;
    if (!NextSessionMatrices(ctx, m, in.red, in.qll)) return false;
  }
  const auto group = static_cast<std::size_t>(std::clamp(params.vector_group, 0, kGpsGroups - 1));
  for (int k = 0; k < m; ++k) g.sum_r[group] += in.red(k, k);

  const long long rest = res.degrees_of_freedom - m;
  in.omega = res.omega;
  in.f = res.degrees_of_freedom;
  in.m0 = res.m0;
  // The non-centrality at which the session test has the power Beta0; the same for every session
  // of m components in this run.
  if (rest >= 1 && !g.noncentrality.contains(m)) {
    g.noncentrality[m] = NoncentralityF(m, static_cast<int>(rest), params.alfa0, params.beta0);
  }
  in.delta0 = rest >= 1 ? g.noncentrality[m] : 0.0;
  in.f_quantile = rest >= 1 ? FQuantile(m, static_cast<int>(rest), 1.0 - params.alfa0 / 100.0) : 0.0;
  in.min_ev = params.min_ev;
  return true;
}

// Robust estimation: a vector with one component beyond its threshold c/√p0 loses the weight of
// all three, each protocolled in ITERPROT.LST. True when the vector is down-weighted.
bool DownWeightVector(Context& ctx, const SessionVector& vec, const SessionRows& rows, int c0, const Vec3& w) {
  const auto& params = ctx.params;
  auto& rb = ctx.robust;
  bool down = false;
  std::array<double, 3> thresholds{};
  for (std::size_t c = 0; c < 3; ++c) {
    const std::size_t row = rows.first + static_cast<std::size_t>(c0) + c;
    const double p0 = row < rb.first_weights.size() ? rb.first_weights[row] : 0.0;
    thresholds[c] = p0 > 0.0 ? params.robust_factor / std::sqrt(p0) : 0.0;
    if (p0 > 0.0 && std::fabs(w[c]) > thresholds[c]) down = true;
  }
  if (!down) return false;
  TextWriter protocol;
  const bool open = protocol.Append(ctx.Resolve("ITERPROT.LST"));
  for (std::size_t c = 0; c < 3; ++c) {
    const std::size_t row = rows.first + static_cast<std::size_t>(c0) + c;
    if (row >= rb.factors.size()) continue;
    const double t = thresholds[c];
    const double aw = std::fabs(w[c]);
    rb.factors[row] = t > 0.0 ? DownWeightedFactor(rb.factors[row], aw, t) : rb.factors[row];
    if (!open) continue;
    std::string text = "Nr." + PasStr(static_cast<long long>(row + 1), 5) + " RV" +
                       PasStr(static_cast<long long>(ctx.gps.stats.running), 4) + " " + PadRight(vec.point1, 15) +
                       PadRight(vec.point2, 15) + "v" + std::string(1, "XYZ"[c]) + "=" + PasStr(aw, 10, 3) + " > " +
                       PasStr(t, 10, 3) + " P = " + PasReal(rb.factors[row], 10);
    if (IsCartesianNetwork(params.network_type)) text += PasStr(rows.sv2(c0 + static_cast<int>(c)), 6, 2);
    protocol.WriteLine(text);
  }
  if (open) protocol.Close();
  rb.changed = true;
  ctx.iteration.gross_error = true;
  return true;
}

// What the listing and the table show of one vector.
struct VectorResult {
  int running = 0;
  const SessionVector* vec = nullptr;
  Vec3 w{};                         // residuals of the measured components
  Vec3 shown{};                     // the same along the vector, across it and up (VL, VQ, VH)
  Vec3 ep{}, gf{}, grzw{}, egrzw{}, z{};
  Vec3 vmf{}, nmf{}, r{};
  std::array<bool, 3> controlled{};
  std::array<bool, 3> gross{};
  bool down = false;                // down-weighted by the robust estimation
  bool testable = false;            // f − m ≥ 1: TG, GRZW and EGRZW are listed
  double tg = 0, f_s = 0, ef = 0;
};

// The figures of vector k of the session. `ef_cut` is set by the first component that is not
// controllable; EF is 0 from there on for the rest of the session.
VectorResult VectorFigures(Context& ctx, const SessionBlock& s, int k, const SessionRows& rows, const Eigen::MatrixXd& cov,
                           const SessionFiguresInput& in, const SessionFigures& x, bool& ef_cut) {
  const bool cartesian = IsCartesianNetwork(ctx.params.network_type);
  const SessionVector& vec = s.vectors[static_cast<std::size_t>(k)];
  const int c0 = 3 * k;
  VectorResult r;
  r.running = ctx.gps.stats.running;
  r.vec = &vec;
  const long i1 = ctx.points.Find(vec.point1), i2 = ctx.points.Find(vec.point2);
  std::array<double, 2> ll{0.0, 0.0};
  if (i1 >= 0 && i2 >= 0) {
    const auto a = LatLon(ctx, i1), b = LatLon(ctx, i2);
    ll = {(a[0] + b[0]) / 2.0, (a[1] + b[1]) / 2.0};
  }
  const Frame fr = LocalFrame(ll[0], ll[1]);
  const VectorAxes ax = AxesOf(vec.d, fr);
  r.w = {in.w(c0), in.w(c0 + 1), in.w(c0 + 2)};
  // VL, VQ, VH: w along the vector, across it and up. (The solver's residuals are those of the
  // decorrelated rows, scaled by the inverse standard deviations: no lengths to show.)
  r.shown = Rotate(r.w, ax.l, ax.q, ax.h);
  r.down = ctx.params.mode == kModeRobust && DownWeightVector(ctx, vec, rows, c0, r.w);

  const long long rest = in.f - static_cast<long long>(in.w.size());
  r.testable = rest >= 1;
  r.tg = r.testable ? x.tg : 0.0;
  r.f_s = in.f_quantile;
  Vec3 ep_in{};
  for (std::size_t c = 0; c < 3; ++c) {
    const auto kk = static_cast<std::size_t>(c0) + c;
    const auto ki = static_cast<Eigen::Index>(kk);
    r.controlled[c] = !r.down && x.controlled[kk];
    r.vmf[c] = std::sqrt(std::max(cov(ki, ki), 0.0));
    r.nmf[c] = std::sqrt(std::fabs(in.qll(ki, ki)));
    if (!r.controlled[c]) {
      ef_cut = true;
      continue;
    }
    r.r[c] = x.r[kk];
    r.z[c] = x.z[kk];
    ep_in[c] = -x.z[kk] - r.w[c];
    r.grzw[c] = x.grzw[kk];
    r.egrzw[c] = x.egrzw[kk];
    r.gross[c] = r.tg > r.f_s && x.gross;
  }
  r.ef = ef_cut ? 0.0 : x.ef;
  r.ep = cartesian ? ep_in : Rotate(ep_in, fr.n, fr.e, fr.u);
  r.gf = Rotate(r.z, ax.l, ax.q, ax.h);
  return r;
}

// The marks after the line of component c: " *" or " !" as the test and the limits say, then
// " NK" for a component that is not controllable.
std::string ComponentMarks(const Context& ctx, const VectorResult& r, std::size_t c) {
  const auto& params = ctx.params;
  const bool beyond = !r.controlled[c] || std::fabs(r.ep[c]) > params.max_ep ||
                      std::fabs(r.egrzw[c]) > params.max_egp || std::fabs(r.grzw[c]) > params.max_grzw;
  std::string marks;
  if (r.tg <= r.f_s) {
    if (beyond) marks = " *";
  } else if (beyond) {
    marks = (std::fabs(r.grzw[c]) < std::fabs(r.z[c]) || std::fabs(r.ep[c]) >= params.max_ep ||
             std::fabs(r.egrzw[c]) >= params.max_egp)
                ? " !"
                : " *";
  }
  if (!r.controlled[c]) marks += " NK";
  return marks;
}

// The line of component c after its measured value and residuals: TG (Y line only), EP, VMF, EV,
// GRZW, EGRZW, EF (Y line only), GF of a gross error, NMF and the marks.
std::string ComponentFigures(const Context& ctx, const VectorResult& r, std::size_t c) {
  std::string line;
  if (r.controlled[c]) {
    if (c == 1 && r.testable) line += r.tg >= 100000.0 ? " >=1E05" : PasStr(r.tg, 7, 1);
    else line += Blank(7);
    line += PasStr(r.ep[c], 7, 3);
  } else {
    line += Blank(14);
  }
  line += PasStr(r.vmf[c], 7, 3) + PasStr(r.r[c] * 100.0, 6, 1);
  if (r.controlled[c] && r.testable) {
    line += PasStr(r.grzw[c], 7, 3) + PasStr(r.egrzw[c], 7, 3) + (c == 1 ? PasStr(r.ef, 5, 1) : Blank(5));
  } else {
    line += Blank(19);
  }
  line += r.gross[c] ? PasStr(r.gf[c], 9, 3) : Blank(9);
  return line + PasStr(r.nmf[c], 7, 3) + ComponentMarks(ctx, r, c);
}

// The three lines of a vector and an empty line; the session's title before its first vector.
void WriteVectorLines(Context& ctx, const SessionBlock& s, int k, const VectorResult& r) {
  auto& l = ctx.listing;
  if (ctx.gps.stats.section.sheet == 0 || l.SheetLines() > LinesPerSheet(ctx) - 5) GpsSheetHeader(ctx);
  if (k == 0) l.Line(Blank(5) + SessionTitle(ctx, s));
  const SessionVector& vec = *r.vec;
  const std::array<std::string, 3> lead = {
      PasStr(static_cast<long long>(r.running), 4) + " " + PadRight(vec.point1, 15) + PadRight(vec.point2, 15),
      Blank(8) + PasStr(static_cast<long long>(vec.level1), 5) + Blank(10) + PasStr(static_cast<long long>(vec.level2), 5) +
          Blank(7),
      Blank(35)};
  for (std::size_t c = 0; c < 3; ++c) {
    std::string line = lead[c] + PasStr(vec.d[c], 11, 3) + PasStr(r.w[c], 8, 3) + PasStr(r.shown[c], 8, 3);
    if (r.down) line += c == 1 ? " <-- grober Fehler!" : " <--" + Blank(15);
    else line += ComponentFigures(ctx, r, c);
    l.Line(line);
  }
  l.Line();
}

// The vector's share of the section's counts and maxima.
void CountVector(Context& ctx, const VectorResult& r) {
  auto& g = ctx.gps;
  auto& st = g.stats;
  for (std::size_t c = 0; c < 3; ++c) {
    st.v.Update(std::fabs(r.w[c]), r.running);
    if (r.down) continue;
    if (!r.controlled[c]) ++st.not_controllable;
    if (r.gross[c]) {
      ++st.gross_errors;
      st.gf.Update(std::fabs(r.gf[c]), r.running, true);
    }
    st.ep.Update(std::fabs(r.ep[c]), r.running);
    st.grzw.Update(std::fabs(r.grzw[c]), r.running);
    st.egp.Update(r.egrzw[c], r.running);
  }
  if (r.down) {
    ++st.gross_errors;
    st.gf.Update(std::max({std::fabs(r.w[0]), std::fabs(r.w[1]), std::fabs(r.w[2])}), r.running, true);
  } else {
    st.tg.Update(r.tg, r.running);
    st.ef.Update(r.ef, r.running);
  }
  g.vl.Update(std::fabs(r.shown[0]), r.running);
  g.vq.Update(std::fabs(r.shown[1]), r.running);
  g.vh.Update(std::fabs(r.shown[2]), r.running);
}

// The vector's GPSTABLE row, in mm.
void StoreVectorRow(Context& ctx, const VectorResult& r) {
  const SessionVector& vec = *r.vec;
  tables::GpsVectorRow t;
  t.ID = r.running;
  t.P1 = vec.point1;
  t.P2 = vec.point2;
  t.NIVP1 = vec.level1;
  t.NIVP2 = vec.level2;
  t.DX = vec.d[0];
  t.DY = vec.d[1];
  t.DZ = vec.d[2];
  const std::array<double*, 3> vw{&t.VX, &t.VY, &t.VZ}, vs{&t.VL, &t.VQ, &t.VH}, vmf{&t.VMFX, &t.VMFY, &t.VMFZ},
      ev{&t.EVX, &t.EVY, &t.EVZ}, grzw{&t.GRZWX, &t.GRZWY, &t.GRZWZ}, egrzw{&t.EGRZWX, &t.EGRZWY, &t.EGRZWZ},
      nmf{&t.NMFX, &t.NMFY, &t.NMFZ}, ep{&t.EPN, &t.EPE, &t.EPH}, gf{&t.GFL, &t.GFQ, &t.GFH};
  const std::array<bool*, 3> nk{&t.NKDX, &t.NKDY, &t.NKDZ};
  for (std::size_t c = 0; c < 3; ++c) {
    *vw[c] = r.w[c] * 1000.0;
    *vs[c] = r.shown[c] * 1000.0;
    *vmf[c] = r.vmf[c] * 1000.0;
    *nmf[c] = r.nmf[c] * 1000.0;
    *ev[c] = r.r[c] * 100.0;
    *nk[c] = !r.controlled[c];
    *ep[c] = r.ep[c] * 1000.0;
    *grzw[c] = r.grzw[c] * 1000.0;
    *egrzw[c] = r.egrzw[c] * 1000.0;
    *gf[c] = r.gf[c] * 1000.0;
  }
  t.FF = r.down || r.gross[0] || r.gross[1] || r.gross[2];
  if (!r.down) {
    t.TG = r.tg;
    t.EF = r.ef;
  }
  ctx.StoreRow(t);
}

}  // namespace

// A session: its weights, the solver's rows, the session figures, then vector by vector the
// figures, the listing lines, the counts and the table row.
void SessionResult(Context& ctx, const SessionBlock& s) {
  if (!ctx.results.loaded) return;
  const int nv = static_cast<int>(s.vectors.size());
  SessionWeights weights;
  if (ctx.params.mode != kModeRobust && !SessionWeightMatrices(ctx, s, weights)) return;
  SessionRows rows;
  if (!TakeSessionRows(ctx, 3 * nv, rows)) return;
  auto& g = ctx.gps;
  const auto group = static_cast<std::size_t>(std::clamp(ctx.params.vector_group, 0, kGpsGroups - 1));
  double pvv = 0.0;
  for (Eigen::Index k = 0; k < rows.v.size(); ++k) pvv += rows.pk(k) * rows.v(k) * rows.v(k);
  g.sum_pvv[group] += pvv;
  g.vectors[group] += nv;
  SessionFiguresInput in;
  if (!SessionInput(ctx, rows, weights, in)) return;
  const SessionFigures x = ComputeSessionFigures(in);
  bool ef_cut = false;
  for (int k = 0; k < nv; ++k) {
    ++g.stats.running;
    const VectorResult r = VectorFigures(ctx, s, k, rows, weights.cov, in, x, ef_cut);
    WriteVectorLines(ctx, s, k, r);
    CountVector(ctx, r);
    StoreVectorRow(ctx, r);
    GpsSummary(ctx);
  }
}

}  // namespace lota::aus
