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

// The section layout of the network type: column head, coordinate names and rule length.
struct ControlPointLayout {
  std::string head;
  // Coordinate names default to x, y, H, which the grid layout and the fallback layout keep.
  const char* names[3] = {"x", "y", "H"};
  int rule = 94;
};

// Picks the column head and coordinate names from the network type: geographic types name B and L,
// Cartesian types name X, Y, Z; the ruler is 95 characters for height networks and 94 for all
// others.
ControlPointLayout LayoutOf(int t) {
  ControlPointLayout lay;
  switch (t) {
    case kNetHeight:
      lay.head = " Nr. Punktnummer     NIV    HOEHE      V       TG       MF    EV    GRZW      EF     GF      MF";
      break;
    case kNetGeographic:
    case kNetMixedGeographic:
      lay.head = " Nr. Punktnummer         B        V       TG      MF     EV    GRZW      EF     GF     MF";
      lay.names[0] = "B";
      lay.names[1] = "L";
      break;
    case kNetCartesian:
    case kNetCartesianTrf:
      lay.head = " Nr. Punktnummer         X        V       TG      MF    EV    GRZW      EF     GF       MF";
      lay.names[0] = "X";
      lay.names[1] = "Y";
      lay.names[2] = "Z";
      break;
    case kNetGrid:
      lay.head = " Nr. Punktnummer         y           V       TG       MF    EV    GRZW      EF     GF      MF";
      break;
    default:
      lay.head = " Nr. Punktnummer         Y(m)       V       TG       mF    EV    GRZW      EF     GF      mF";
      break;
  }
  lay.rule = t == kNetHeight ? 95 : 94;
  return lay;
}

// The figures of one coordinate's pseudo-observation.
struct CoordinateTest {
  double v = 0, sigma = 0, after = 0;
  double tg = 0, r = 0, grzw = 0, gf = 0, ef = 0;
  bool show_gf = false;
};

CoordinateTest TestCoordinate(const Context& ctx, std::size_t row, double delta0) {
  const auto& res = ctx.results;
  const auto& p = ctx.params;
  CoordinateTest x;
  const double pw = res.weights[row];
  x.v = res.residuals[row].residual;
  const double s2 = res.residuals[row].variance;
  x.sigma = std::sqrt(1.0 / pw);
  x.after = res.m0 * std::sqrt(std::fabs(1.0 / pw - s2));
  // When the residual variance is not positive, tg, r and grzw stay 0, so the coordinate counts as
  // uncontrolled below.
  if (s2 > 0) {
    x.tg = std::fabs(x.v) / std::sqrt(s2);
    x.r = s2 * pw;
    x.grzw = delta0 * x.sigma;
  }
  // A coordinate is controlled only when its share r is positive and at least `min_ev`. In that
  // case gf = −v/r and ef = delta0·sqrt((1−r)/r); with r 0.5 and v 0.3 this gives gf −0.6 and ef
  // equal to delta0.
  const bool controlled = x.r >= p.min_ev && x.r > 0;
  if (controlled) {
    x.gf = -x.v / x.r;
    x.ef = delta0 * std::sqrt((1 - x.r) / x.r);
  } else {
    x.grzw = 0;
  }
  // The gross-error figure is shown only when tg exceeds the critical value and |gf| exceeds grzw;
  // for an uncontrolled coordinate both are 0, so it is never shown.
  x.show_gf = x.tg > ctx.tg_critical && std::fabs(x.gf) > x.grzw;
  return x;
}

// Starts a new sheet: the sheet counter goes up and is printed in the header, the legend appears
// only on sheet 1, and the column head between two rulers appears on every sheet.
void ControlPointSheet(Context& ctx, ListingSection& section, const ControlPointLayout& lay) {
  auto& l = ctx.listing;
  const auto& r = ctx.results;
  const auto& p = ctx.params;
  ++section.sheet;
  SheetHeaderLines(ctx, section.title + PasStr(static_cast<long long>(section.sheet), 3));
  if (section.sheet == 1) {
    l.Line();
    // The quantile's probability is 1 − alfa0/200, e.g. alfa0 5 gives 0.975.
    l.Line("TG    Testgröße für T-Test, Vergleichswert T(P=" + PasStr(1.0 - p.alfa0 / 200.0, 5, 3) + ",f= " +
           std::to_string(r.degrees_of_freedom) + "-1) =" + PasStr(ctx.tg_critical, 6, 2));
    l.Line("EV_ Einfluß eines Koordinatenfehlers auf die Verbesserung");
    l.Line("GF_ Vermutliche Größe eines Koordinatenfehlers");
    l.Line("GRZW_ Oberer Grenzwert für nicht erkennbare Fehler");
    l.Line("EF_ Maximale Netzverzerrung");
  }
  l.Line();
  l.Line(std::string(static_cast<std::size_t>(lay.rule), '='));
  l.Line(lay.head);
  l.Line(std::string(static_cast<std::size_t>(lay.rule), '='));
}

std::string ControlPointLine(const Context& ctx, int running, const PunktTyp& pt, const char* name, double coordinate,
                             const CoordinateTest& x) {
  const auto& p = ctx.params;
  const int t = p.network_type;
  // Fixed-width columns: a height network prints the `Niv` field where the others print a space
  // and the coordinate name; tg of 1000 or more prints as " >1000" to keep its width of 6; grzw
  // becomes stars when it is 100 or more or r is not above `min_ev`; ef is blank in that case too,
  // and gf is blank unless shown.
  return PasStr(static_cast<long long>(running), 4) + " " + PadRight(pt.P, 15) +
         (t == kNetHeight ? PasStr(static_cast<long long>(pt.Niv), 5) : Blank(1) + name) + PasStr(coordinate, 12, 3) +
         PasStr(x.v, 10, 3) + (x.tg >= 1000 ? std::string(" >1000") : PasStr(x.tg, 6, 1)) + PasStr(x.sigma, 10, 3) +
         PasStr(x.r * 100.0, 7, 2) + (x.grzw < 100 && x.r > p.min_ev ? PasStr(x.grzw, 7, 3) : std::string(" **.***")) +
         (x.r > p.min_ev ? PasStr(x.ef, 5, 1) : Blank(5)) + (x.show_gf ? PasStr(x.gf, 10, 3) : Blank(10)) +
         PasStr(x.after, 7, 3);
}

struct ControlPointMaximum {
  double value = 0;
  int nr = 0;
  std::string name;
};

void WriteControlPointSummary(Context& ctx, const ControlPointMaximum& max_tg, const ControlPointMaximum& max_gf) {
  auto& l = ctx.listing;
  l.Line();
  l.Line("Maximalwerte  Nr.  Punktnummer          Wert");
  l.Line(std::string(44, '-'));
  l.Line("Max TG      " + PasStr(static_cast<long long>(max_tg.nr), 4) + " " + PadRight(max_tg.name, 15) +
         PasStr(max_tg.value, 12, 1));
  l.Line("Max GF      " + PasStr(static_cast<long long>(max_gf.nr), 4) + " " + PadRight(max_gf.name, 15) +
         PasStr(max_gf.value, 12, 3));
}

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
  // The degrees of freedom are raised to at least 1 before delta0 is computed.
  const double delta0 = Delta0T(static_cast<int>(std::max<long long>(r.degrees_of_freedom, 1)), p.alfa0, p.beta0);

  ListingSection section;
  section.title = "Freie Anschlußpunkte Seite ";
  const ControlPointLayout lay = LayoutOf(t);
  ControlPointMaximum max_tg, max_gf;
  int running = 0;
  const std::size_t first_row = r.next_row;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const PunktTyp& pt = pts[i];
    // Points that are not `Festpunkt` are skipped, but they still take up rows, because the row
    // index counts every point. Example: 2 coordinates per point and `first_row` 100 put point 3,
    // coordinate 1 at row 107.
    if (!pt.Festpunkt) continue;
    const bool geographic = t == kNetGeographic || t == kNetMixedGeographic;
    // Offsets are added to projected coordinates only, and X gets none in a height network.
    const double coordinates[3] = {geographic ? pt.Phi : pt.X + (t == kNetHeight ? 0 : p.x_offset),
                                   geographic ? pt.Lam : pt.Y + p.y_offset, pt.Z};
    for (int c = 0; c < per_point; ++c) {
      const std::size_t row = first_row + i * static_cast<std::size_t>(per_point) + static_cast<std::size_t>(c);
      // Once the rows run past the residuals or weights, the section ends here, without the
      // summary.
      if (row >= r.residuals.size() || row >= r.weights.size()) return;
      const CoordinateTest x = TestCoordinate(ctx, row, delta0);
      ++running;
      // A sheet is started before the first line and whenever the current sheet has more lines
      // than `LinesPerSheet` allows.
      if (section.sheet == 0 || l.SheetLines() > LinesPerSheet(ctx)) ControlPointSheet(ctx, section, lay);
      // A height network prints the height Z whatever the coordinate index.
      const double coordinate = t == kNetHeight ? pt.Z : coordinates[c];
      l.Line(ControlPointLine(ctx, running, pt, lay.names[c], coordinate, x));
      // With `>=`, ties go to the later line, and the first line always qualifies because the
      // maximum starts at 0.
      if (x.tg >= max_tg.value) max_tg = {x.tg, running, pt.P};
      // The largest gf is sought only among the lines that show it.
      if (x.show_gf && std::fabs(x.gf) > max_gf.value) max_gf = {std::fabs(x.gf), running, pt.P};
    }
  }
  // Without any control point no heading was written, so the summary is skipped as well.
  if (running == 0) return;
  WriteControlPointSummary(ctx, max_tg, max_gf);
}

}  // namespace lota::aus
