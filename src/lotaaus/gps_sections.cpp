// The GPS vector section of the listing after the adjustment: every accepted session takes its
// rows of the solver's results, is judged as a whole (gps_figures) and listed vector by vector,
// three lines each; the final run stores one GPSTABLE row per vector.
#include <algorithm>
#include <array>
#include <cmath>

#include <Eigen/Dense>

#include "common/encoding.h"
#include "common/geocentric.h"
#include "common/number_format.h"
#include "common/statistics.h"
#include "common/text_file.h"
#include "common/transverse_mercator.h"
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

}  // namespace

void SessionResult(Context& ctx, const SessionBlock& s) {
  auto& res = ctx.results;
  if (!res.loaded) return;
  const auto& params = ctx.params;
  const bool robust = params.mode == kModeRobust;
  const bool cartesian = IsCartesianNetwork(params.network_type);
  const int nv = static_cast<int>(s.vectors.size());
  const int m = 3 * nv;
  const auto um = static_cast<std::size_t>(m);
  const int group = std::clamp(params.vector_group, 0, kGpsGroups - 1);
  const double vm0 = params.vector_group_factor[static_cast<std::size_t>(group)];

  // Weight matrix and the factor that maps the solver's residuals back.
  std::vector<double> sigmas(um);
  for (int k = 0; k < nv; ++k) {
    const auto f = VectorComponentSigmas(s.vectors[static_cast<std::size_t>(k)], params);
    for (int c = 0; c < 3; ++c) sigmas[static_cast<std::size_t>(3 * k + c)] = f[static_cast<std::size_t>(c)];
  }
  Eigen::MatrixXd cov(m, m), p(m, m), l_factor;
  if (!robust) {
    const std::vector<double> c = SessionCovariance(s, sigmas, vm0);
    cov = Eigen::Map<const Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>>(c.data(), m, m);
    Eigen::FullPivLU<Eigen::MatrixXd> lu(cov);
    bool ok = cov.allFinite() && lu.isInvertible();
    if (ok) {
      p = lu.inverse();
      p = 0.5 * (p + p.transpose());
    }
    Eigen::LLT<Eigen::MatrixXd> llt;
    if (ok) llt.compute(p);
    if (!ok || llt.info() != Eigen::Success) {
      // The preprocessor wrote no rows for such a session.
      ctx.listing.Line("Schwerer Fehler in P-Matrix bei Session" + PasStr(static_cast<long long>(s.header.number), 5));
      return;
    }
    l_factor = llt.matrixL();
  }
  if (res.next_row + um > res.residuals.size() || res.next_row + um > res.weights.size()) {
    ctx.Fatal("FEHLER: Mehr Beobachtungen als Zeilen in den Ergebnissen der Ausgleichung");
    return;
  }
  const std::size_t first_row = res.next_row;
  res.next_row += um;
  Eigen::VectorXd v(m), sv2(m), pk(m);
  for (int k = 0; k < m; ++k) {
    const auto& line = res.residuals[first_row + static_cast<std::size_t>(k)];
    v(k) = line.residual;
    sv2(k) = line.variance;
    pk(k) = res.weights[first_row + static_cast<std::size_t>(k)];
  }
  auto& g = ctx.gps;
  double pvv = 0.0;
  for (int k = 0; k < m; ++k) pvv += pk(k) * v(k) * v(k);
  g.sum_pvv[static_cast<std::size_t>(group)] += pvv;
  g.vectors[static_cast<std::size_t>(group)] += nv;

  // Residuals in the earth-centred components, RED and QLL.
  SessionFiguresInput in;
  if (robust) {
    // Taken as uncorrelated, with the weights the solver used.
    in.w = v;
    SetRobustSessionMatrices(pk, sv2, in);
    cov = pk.cwiseInverse().asDiagonal();
  } else {
    // The solver's residuals are those of the decorrelated rows, Lᵀ·v with P = L·Lᵀ.
    in.w = l_factor.transpose().triangularView<Eigen::Upper>().solve(v);
    in.p = p;
    if (!NextSessionMatrices(ctx, m, in.red, in.qll)) return;
  }
  for (int k = 0; k < m; ++k) g.sum_r[static_cast<std::size_t>(group)] += in.red(k, k);

  const long long f = res.degrees_of_freedom;
  const long long rest = f - m;
  in.omega = res.omega;
  in.f = f;
  in.m0 = res.m0;
  // The non-centrality at which the session test has the power Beta0; the same for every session
  // of m components in this run.
  if (rest >= 1 && !g.noncentrality.contains(m)) {
    g.noncentrality[m] = NoncentralityF(m, static_cast<int>(rest), params.alfa0, params.beta0);
  }
  in.delta0 = rest >= 1 ? g.noncentrality[m] : 0.0;
  in.f_quantile = rest >= 1 ? FQuantile(m, static_cast<int>(rest), 1.0 - params.alfa0 / 100.0) : 0.0;
  in.min_ev = params.min_ev;
  const SessionFigures x = ComputeSessionFigures(in);
  const double f_s = in.f_quantile;

  auto& st = g.stats;
  auto& l = ctx.listing;
  const int limit = LinesPerSheet(ctx);
  bool ef_cut = false;
  for (int k = 0; k < nv; ++k) {
    const SessionVector& vec = s.vectors[static_cast<std::size_t>(k)];
    const int c0 = 3 * k;
    ++st.running;
    const long i1 = ctx.points.Find(vec.point1), i2 = ctx.points.Find(vec.point2);
    std::array<double, 2> ll{0.0, 0.0};
    if (i1 >= 0 && i2 >= 0) {
      const auto a = LatLon(ctx, i1), b = LatLon(ctx, i2);
      ll = {(a[0] + b[0]) / 2.0, (a[1] + b[1]) / 2.0};
    }
    const Frame fr = LocalFrame(ll[0], ll[1]);
    const VectorAxes ax = AxesOf(vec.d, fr);
    const Vec3 wk{in.w(c0), in.w(c0 + 1), in.w(c0 + 2)};
    // VL, VQ, VH: w along the vector, across it and up. (The solver's residuals are those of the
    // decorrelated rows, scaled by the inverse standard deviations: no lengths to show.)
    const Vec3 shown = Rotate(wk, ax.l, ax.q, ax.h);

    // Robust estimation: a vector with one component beyond its threshold loses all three.
    bool down = false;
    std::array<double, 3> thresholds{};
    if (robust) {
      auto& rb = ctx.robust;
      for (int c = 0; c < 3; ++c) {
        const std::size_t row = first_row + static_cast<std::size_t>(c0 + c);
        const double p0 = row < rb.first_weights.size() ? rb.first_weights[row] : 0.0;
        thresholds[static_cast<std::size_t>(c)] = p0 > 0.0 ? params.robust_factor / std::sqrt(p0) : 0.0;
        if (p0 > 0.0 && std::fabs(wk[static_cast<std::size_t>(c)]) > thresholds[static_cast<std::size_t>(c)]) down = true;
      }
      if (down) {
        TextWriter protocol;
        const bool open = protocol.Append(ctx.Resolve("ITERPROT.LST"));
        for (int c = 0; c < 3; ++c) {
          const std::size_t row = first_row + static_cast<std::size_t>(c0 + c);
          if (row >= rb.factors.size()) continue;
          const double t = thresholds[static_cast<std::size_t>(c)];
          const double aw = std::fabs(wk[static_cast<std::size_t>(c)]);
          rb.factors[row] = t > 0.0 ? DownWeightedFactor(rb.factors[row], aw, t) : rb.factors[row];
          if (open) {
            std::string text = "Nr." + PasStr(static_cast<long long>(row + 1), 5) + " RV" +
                               PasStr(static_cast<long long>(st.running), 4) + " " + PadRight(vec.point1, 15) +
                               PadRight(vec.point2, 15) + "v" + std::string(1, "XYZ"[c]) + "=" + PasStr(aw, 10, 3) +
                               " > " + PasStr(t, 10, 3) + " P = " + PasReal(rb.factors[row], 10);
            if (cartesian) text += PasStr(sv2(c0 + c), 6, 2);
            protocol.WriteLine(text);
          }
        }
        if (open) protocol.Close();
        rb.changed = true;
        ctx.iteration.gross_error = true;
      }
    }

    // Per component: controllability and the values that count.
    std::array<bool, 3> ctrl{};
    Vec3 ep_in{}, zk{}, grzw{}, egrzw{};
    for (int c = 0; c < 3; ++c) {
      const auto kk = static_cast<std::size_t>(c0 + c);
      const auto uc = static_cast<std::size_t>(c);
      ctrl[uc] = !down && x.controlled[kk];
      if (!ctrl[uc]) {
        ef_cut = true;
        continue;
      }
      zk[uc] = x.z[kk];
      ep_in[uc] = -x.z[kk] - in.w(c0 + c);
      grzw[uc] = x.grzw[kk];
      egrzw[uc] = x.egrzw[kk];
    }
    const double ef = ef_cut ? 0.0 : x.ef;
    const Vec3 ep = cartesian ? ep_in : Rotate(ep_in, fr.n, fr.e, fr.u);
    const Vec3 gf = Rotate(zk, ax.l, ax.q, ax.h);
    const Vec3 d = vec.d;

    // Lines.
    if (st.section.sheet == 0 || l.SheetLines() > limit - 5) GpsSheetHeader(ctx);
    if (k == 0) l.Line(Blank(5) + SessionTitle(ctx, s));
    tables::GpsVectorRow t;
    t.ID = st.running;
    t.P1 = vec.point1;
    t.P2 = vec.point2;
    t.NIVP1 = vec.level1;
    t.NIVP2 = vec.level2;
    t.DX = d[0];
    t.DY = d[1];
    t.DZ = d[2];
    t.VX = wk[0] * 1000.0;
    t.VY = wk[1] * 1000.0;
    t.VZ = wk[2] * 1000.0;
    t.VL = shown[0] * 1000.0;
    t.VQ = shown[1] * 1000.0;
    t.VH = shown[2] * 1000.0;
    std::array<double*, 3> vmf_f{&t.VMFX, &t.VMFY, &t.VMFZ}, ev_f{&t.EVX, &t.EVY, &t.EVZ},
        grzw_f{&t.GRZWX, &t.GRZWY, &t.GRZWZ}, egrzw_f{&t.EGRZWX, &t.EGRZWY, &t.EGRZWZ}, nmf_f{&t.NMFX, &t.NMFY, &t.NMFZ},
        ep_f{&t.EPN, &t.EPE, &t.EPH}, gf_f{&t.GFL, &t.GFQ, &t.GFH};
    std::array<bool*, 3> nk_f{&t.NKDX, &t.NKDY, &t.NKDZ};
    const std::array<std::string, 3> lead = {
        PasStr(static_cast<long long>(st.running), 4) + " " + PadRight(vec.point1, 15) + PadRight(vec.point2, 15),
        Blank(8) + PasStr(static_cast<long long>(vec.level1), 5) + Blank(10) + PasStr(static_cast<long long>(vec.level2), 5) +
            Blank(7),
        Blank(35)};
    const double tg_value = rest >= 1 ? x.tg : 0.0;
    for (int c = 0; c < 3; ++c) {
      const auto uc = static_cast<std::size_t>(c);
      const int kk = c0 + c;
      std::string line = lead[uc] + PasStr(d[uc], 11, 3) + PasStr(wk[uc], 8, 3) + PasStr(shown[uc], 8, 3);
      const double vmf = std::sqrt(std::max(cov(kk, kk), 0.0));
      const double nmf = std::sqrt(std::fabs(in.qll(kk, kk)));
      const double r = ctrl[uc] ? x.r[static_cast<std::size_t>(kk)] : 0.0;
      *vmf_f[uc] = vmf * 1000.0;
      *nmf_f[uc] = nmf * 1000.0;
      *ev_f[uc] = r * 100.0;
      *nk_f[uc] = !ctrl[uc];
      *ep_f[uc] = ep[uc] * 1000.0;
      *grzw_f[uc] = grzw[uc] * 1000.0;
      *egrzw_f[uc] = egrzw[uc] * 1000.0;
      *gf_f[uc] = gf[uc] * 1000.0;
      st.v.Update(std::fabs(wk[uc]), st.running);
      if (down) {
        line += c == 1 ? " <-- grober Fehler!" : " <--" + Blank(15);
        l.Line(line);
        continue;
      }
      const bool gross = ctrl[uc] && tg_value > f_s && x.gross;
      if (ctrl[uc]) {
        if (c == 1 && rest >= 1) line += tg_value >= 100000.0 ? " >=1E05" : PasStr(tg_value, 7, 1);
        else line += Blank(7);
        line += PasStr(ep[uc], 7, 3);
      } else {
        line += Blank(14);
      }
      line += PasStr(vmf, 7, 3) + PasStr(r * 100.0, 6, 1);
      if (ctrl[uc] && rest >= 1) {
        line += PasStr(grzw[uc], 7, 3) + PasStr(egrzw[uc], 7, 3) + (c == 1 ? PasStr(ef, 5, 1) : Blank(5));
      } else {
        line += Blank(19);
      }
      line += gross ? PasStr(gf[uc], 9, 3) : Blank(9);
      line += PasStr(nmf, 7, 3);
      // Marks.
      const bool beyond = !ctrl[uc] || std::fabs(ep[uc]) > params.max_ep || std::fabs(egrzw[uc]) > params.max_egp ||
                          std::fabs(grzw[uc]) > params.max_grzw;
      if (tg_value <= f_s) {
        if (beyond) line += " *";
      } else if (beyond) {
        line += (std::fabs(grzw[uc]) < std::fabs(zk[uc]) || std::fabs(ep[uc]) >= params.max_ep ||
                 std::fabs(egrzw[uc]) >= params.max_egp)
                    ? " !"
                    : " *";
      }
      if (!ctrl[uc]) {
        line += " NK";
        ++st.not_controllable;
      }
      if (gross) {
        ++st.gross_errors;
        st.gf.Update(std::fabs(gf[uc]), st.running, true);
        t.FF = true;
      }
      st.ep.Update(std::fabs(ep[uc]), st.running);
      st.grzw.Update(std::fabs(grzw[uc]), st.running);
      st.egp.Update(egrzw[uc], st.running);
      l.Line(line);
    }
    l.Line();
    if (down) {
      ++st.gross_errors;
      st.gf.Update(std::max({std::fabs(wk[0]), std::fabs(wk[1]), std::fabs(wk[2])}), st.running, true);
      t.FF = true;
    } else {
      st.tg.Update(tg_value, st.running);
      st.ef.Update(ef, st.running);
      t.TG = tg_value;
      t.EF = ef;
    }
    g.vl.Update(std::fabs(shown[0]), st.running);
    g.vq.Update(std::fabs(shown[1]), st.running);
    g.vh.Update(std::fabs(shown[2]), st.running);
    ctx.StoreRow(t);
    GpsSummary(ctx);
  }
}

}  // namespace lota::aus
