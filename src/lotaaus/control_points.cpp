// The free control points: the connection points whose coordinates enter the adjustment as
// weighted pseudo-observations, tested like observations.
#include <cmath>
#include <string>

#include "text/encoding.h"
#include "text/number_format.h"
#include "statistics/statistics.h"
#include "lotaaus/driver.h"
#include "lotaaus/observation_sections.h"

namespace lota::aus {
namespace {
std::string Blank(int n) { return std::string(static_cast<std::size_t>(n), ' '); }
}  // namespace

void WriteControlPointSection(Context& ctx) {
  auto& l = ctx.listing;
  const auto& r = ctx.results;
  const Kenndat& k = r.kenndat;
  const auto& p = ctx.params;
  const int t = p.network_type;
  const int per_point = k.CoordinatesPerPoint();
  const auto& pts = ctx.points.Points();
  // The pseudo-observations follow the observation rows, point by point in table order.
  if (p.free_network >= 1 || k.datum_kind != 0 || k.connection_points == 0) return;
  const double delta0 = Delta0T(static_cast<int>(std::max<long long>(r.degrees_of_freedom, 1)), p.alfa0, p.beta0);

  ListingSection section;
  section.title = "Freie Anschlußpunkte Seite ";
  const char* coordinate_names[3] = {"x", "y", "H"};
  std::string head;
  switch (t) {
    case kNetHeight:
      head = " Nr. Punktnummer     NIV    HOEHE      V       TG       MF    EV    GRZW      EF     GF      MF";
      break;
    case kNetGeographic:
    case kNetMixedGeographic:
      head = " Nr. Punktnummer         B        V       TG      MF     EV    GRZW      EF     GF     MF";
      coordinate_names[0] = "B";
      coordinate_names[1] = "L";
      break;
    case kNetCartesian:
    case kNetCartesianTrf:
      head = " Nr. Punktnummer         X        V       TG      MF    EV    GRZW      EF     GF       MF";
      coordinate_names[0] = "X";
      coordinate_names[1] = "Y";
      coordinate_names[2] = "Z";
      break;
    case kNetGrid:
      head = " Nr. Punktnummer         y           V       TG       MF    EV    GRZW      EF     GF      MF";
      break;
    default:
      head = " Nr. Punktnummer         Y(m)       V       TG       mF    EV    GRZW      EF     GF      mF";
      break;
  }
  const int rule = t == kNetHeight ? 95 : 94;
  auto sheet = [&] {
    ++section.sheet;
    SheetHeaderLines(ctx, section.title + PasStr(static_cast<long long>(section.sheet), 3));
    if (section.sheet == 1) {
      l.Line();
      l.Line("TG    Testgröße für T-Test, Vergleichswert T(P=" + PasStr(1.0 - p.alfa0 / 200.0, 5, 3) + ",f= " +
             std::to_string(r.degrees_of_freedom) + "-1) =" + PasStr(ctx.tg_critical, 6, 2));
      l.Line("EV_ Einfluß eines Koordinatenfehlers auf die Verbesserung");
      l.Line("GF_ Vermutliche Größe eines Koordinatenfehlers");
      l.Line("GRZW_ Oberer Grenzwert für nicht erkennbare Fehler");
      l.Line("EF_ Maximale Netzverzerrung");
    }
    l.Line();
    l.Line(std::string(static_cast<std::size_t>(rule), '='));
    l.Line(head);
    l.Line(std::string(static_cast<std::size_t>(rule), '='));
  };

  struct {
    double value = 0;
    int nr = 0;
    std::string name;
  } max_tg, max_gf;
  int running = 0;
  const std::size_t first_row = r.next_row;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const PunktTyp& pt = pts[i];
    if (!pt.Festpunkt) continue;
    const double coordinates[3] = {t == kNetGeographic || t == kNetMixedGeographic ? pt.Phi : pt.X + (t == kNetHeight ? 0 : p.x_offset),
                                   t == kNetGeographic || t == kNetMixedGeographic ? pt.Lam : pt.Y + p.y_offset, pt.Z};
    for (int c = 0; c < per_point; ++c) {
      const std::size_t row = first_row + i * static_cast<std::size_t>(per_point) + static_cast<std::size_t>(c);
      if (row >= r.residuals.size() || row >= r.weights.size()) return;
      const double pw = r.weights[row];
      const double v = r.residuals[row].residual;
      const double s2 = r.residuals[row].variance;
      const double sigma = std::sqrt(1.0 / pw);
      const double after = r.m0 * std::sqrt(std::fabs(1.0 / pw - s2));
      double tg = 0, rr = 0, grzw = 0, gf = 0, ef = 0;
      if (s2 > 0) {
        tg = std::fabs(v) / std::sqrt(s2);
        rr = s2 * pw;
        grzw = delta0 * sigma;
      }
      const bool controlled = rr >= p.min_ev && rr > 0;
      if (controlled) {
        gf = -v / rr;
        ef = delta0 * std::sqrt((1 - rr) / rr);
      } else {
        grzw = 0;
      }
      const bool show_gf = tg > ctx.tg_critical && std::fabs(gf) > grzw;
      ++running;
      if (section.sheet == 0 || l.SheetLines() > LinesPerSheet(ctx)) sheet();
      const double coordinate = t == kNetHeight ? pt.Z : coordinates[c];
      std::string line = PasStr(static_cast<long long>(running), 4) + " " + PadRight(pt.P, 15) +
                         (t == kNetHeight ? PasStr(static_cast<long long>(pt.Niv), 5) : Blank(1) + coordinate_names[c]) +
                         PasStr(coordinate, 12, 3) + PasStr(v, 10, 3) + (tg >= 1000 ? std::string(" >1000") : PasStr(tg, 6, 1)) +
                         PasStr(sigma, 10, 3) + PasStr(rr * 100.0, 7, 2) +
                         (grzw < 100 && rr > p.min_ev ? PasStr(grzw, 7, 3) : std::string(" **.***")) +
                         (rr > p.min_ev ? PasStr(ef, 5, 1) : Blank(5)) + (show_gf ? PasStr(gf, 10, 3) : Blank(10)) +
                         PasStr(after, 7, 3);
      l.Line(line);
      if (tg >= max_tg.value) max_tg = {tg, running, pt.P};
      if (show_gf && std::fabs(gf) > max_gf.value) max_gf = {std::fabs(gf), running, pt.P};
    }
  }
  if (running == 0) return;
  l.Line();
  l.Line("Maximalwerte  Nr.  Punktnummer          Wert");
  l.Line(std::string(44, '-'));
  l.Line("Max TG      " + PasStr(static_cast<long long>(max_tg.nr), 4) + " " + PadRight(max_tg.name, 15) +
         PasStr(max_tg.value, 12, 1));
  l.Line("Max GF      " + PasStr(static_cast<long long>(max_gf.nr), 4) + " " + PadRight(max_gf.name, 15) +
         PasStr(max_gf.value, 12, 3));
}

}  // namespace lota::aus
