/*
 * Turns each accepted distance, direction and height difference into its part of the listing after
 * the adjustment and its table row. Each call takes the next row of the adjustment results
 * (residual, its variance, weight) through TakeResult, so the calls must come in the order of the
 * preprocessor's observation rows; FinishRun later checks the count of rows taken. Under robust
 * estimation RobustCheck may down-weight the observation first; otherwise JudgeObservation gives
 * its reliability figures with the test values that PrepareTests must have set. The running sums
 * and maxima of each kind live in the Context's KindStatistics, and Summary writes the maxima once
 * the KENNDAT count of that kind is reached.
 */
#include "lotaaus/observation_sections.h"

#include <cmath>

#include "geodesy/accuracy_models.h"
#include "text/encoding.h"
#include "geodesy/grid_reductions.h"
#include "text/number_format.h"
#include "statistics/statistics.h"
#include "text/text_file.h"
#include "geodesy/transverse_mercator.h"
#include "lotaaus/points.h"
#include "lotaaus/reliability.h"

namespace lota::aus {
namespace {

// 200 gon are π radians; this turns the radian result of GridAzimuth into gon.
constexpr double kGonPerRadian = 200.0 / 3.14159265358979323846;

// Selects the titles, column headers, legend line, summary layout and KENNDAT count of a section.
enum class Kind { kDistance, kDirection, kHeight };

std::string Blank(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// The probability is 1 − alfa0/200: alfa0 = 5 gives 0.975. The legend shows f as "f-1", the
// degrees of freedom the t value was taken with.
std::string TestLegend(const Context& ctx) {
  return "TG    Testgröße für T-Test, Vergleichswert T(P=" + PasStr(1.0 - ctx.params.alfa0 / 200.0, 5, 3) +
         ",f= " + std::to_string(ctx.results.degrees_of_freedom) + "-1) =" + PasStr(ctx.tg_critical, 6, 2);
}

// Starts a new sheet of a section: the common head (which sets the sheet's line count to 7), the
// legend on the first sheet only, then the kind's column headers.
void SheetHeader(Context& ctx, KindStatistics& s, Kind kind) {
  auto& l = ctx.listing;
  const bool robust = ctx.params.mode == kModeRobust;
  // Incremented before the title, so the first sheet is 1; a sheet of 0 tells BeforeLine that no
  // header has been written yet.
  ++s.section.sheet;
  const char* title = kind == Kind::kDistance  ? (robust ? "Robuste Schätzung Streckenmessung Seite " : "Ergebnisse Streckenmessung Seite ")
                      : kind == Kind::kDirection ? (robust ? "Robuste Schätzung Richtungsmessung Seite " : "Ergebnisse Richtungsmessung Seite ")
                                                 : (robust ? "Robuste Schätzung Höhenmessung Seite " : "Ergebnisse Höhenmessung Seite ");
  SheetHeaderLines(ctx, title + PasStr(static_cast<long long>(s.section.sheet), 3));
  if (s.section.sheet == 1) {
    l.Line();
    l.Line("V     Verbesserung");
    l.Line(TestLegend(ctx));
    l.Line("EP    Rel. Einfluß auf die Punkte, wenn Beob. weggelassen wird");
    l.Line("EV    Rel. Einfluß eines Fehlers auf die Verbesserung in %");
    l.Line("GRZW  Grenzwert für nicht erkennbare Fehler");
    l.Line(kind == Kind::kHeight ? "EGH   Einfluß von GRZW auf die relative Höhe der Punkte"
                                 : "EGP   Einfluß von GRZW auf die relative Lage der Punkte");
    l.Line("EF    Maximale Netzverzerrung");
    l.Line(kind == Kind::kDistance ? "GF    Vermutliche Grösse des groben Fehlers"
                                   : "GF    Vermutliche Größe des groben Fehlers");
  }
  l.Line();
  switch (kind) {
    case Kind::kDistance:
      l.Line("NR.   P1            P2                STRECKE     V     TG     EP      MF    EV"
             "   GRZW    EGP   EF   GF     MF  RICHTUNG");
      l.Line(Blank(38) + "GEMESSEN                       v.d.A                                n.d.A.");
      l.Line(Blank(41) + "(m)     (m)           (m)    (m)     %    (m)    (m)        (m)   (m)   (gon)");
      l.Line(std::string(120, '='));
      break;
    case Kind::kDirection:
      l.Line("NR.  STANDPUNKT     ZIELPUNKT         RICHTUNG     V      TG     EP      MF     EV"
             "    GRZW    EGP   EF    GF     MF    QUERABW. STRECKE");
      l.Line(Blank(38) + "GEMESSEN                         v.d.A.                                   n.d.A.");
      l.Line(Blank(39) + "(gon)     (mgon)          (m)   (mgon)   %    (mgon)   (m)       (mgon) (mgon)    (m)      (m)");
      l.Line(std::string(139, '='));
      break;
    case Kind::kHeight:
      l.Line("NR.  P1              NIV P2              NIV"
             "       HÖHE     V      TG     EP     MH     EV   GRZW    EGP   EF   GF     MH  STRECKE");
      l.Line(Blank(49) + "GEMESSEN                      v.d.A.                                n.d.A.");
      l.Line(Blank(52) + "(m)    (m)            (m)    (m)     %    (m)    (m)        (m)    (m)    (m)");
      l.Line(std::string(132, '='));
      break;
  }
}

// Before an observation line: a sheet header for the first line and whenever the sheet is full,
// otherwise an empty line after every fifth observation (distances, heights) or before the first
// direction of a station.
void BeforeLine(Context& ctx, KindStatistics& s, Kind kind, bool first_of_set) {
  // The header comes once the sheet holds more lines than allowed, so with 65 lines per sheet the
  // 66th line opens a new sheet.
  if (s.section.sheet == 0 || ctx.listing.SheetLines() > LinesPerSheet(ctx)) {
    SheetHeader(ctx, s, kind);
  } else if (kind == Kind::kDirection ? first_of_set : (s.running > 1 && (s.running - 1) % 5 == 0)) {
    ctx.listing.Line();
  }
}

long long CountOf(const Context& ctx, Kind kind) {
  const Kenndat& k = ctx.results.kenndat;
  return kind == Kind::kDistance ? k.distances : kind == Kind::kDirection ? k.directions : k.height_differences;
}

// After the section's last observation: the maxima.
void Summary(Context& ctx, KindStatistics& s, Kind kind) {
  // Called after every observation; it writes only once `running` reaches the count, and
  // `summary_written` keeps it from writing a second time.
  if (s.summary_written || s.running < CountOf(ctx, kind)) return;
  s.summary_written = true;
  auto& l = ctx.listing;
  // The lines the summary needs: an empty line, two heading lines and seven maxima make 10;
  // directions have the transverse deviation as an eighth maximum, so 11.
  const int reserve = kind == Kind::kDirection ? 11 : 10;
  if (l.SheetLines() > LinesPerSheet(ctx) - reserve) SheetHeader(ctx, s, kind);
  l.Line();
  // A maximum's line: its label, the running number of the observation where it occurred (6 wide),
  // then the value in the given width and decimals and its unit.
  auto line = [&](const char* label, const Maximum& m, int w, int d, const char* unit) {
    l.Line(std::string(label) + PasStr(static_cast<long long>(m.nr), 6) + PasStr(m.value, w, d) + unit);
  };
  if (kind == Kind::kDirection) {
    l.Line("Maximalwerte   Nr.     Wert");
    l.Line(std::string(36, '-'));
    line("Max V       ", s.v, 12, 2, "  mgon");
    line("Max TG      ", s.tg, 11, 1, "");
    line("Max QUERABW.", s.qa, 13, 3, " m");
    line("Max EP      ", s.ep, 13, 3, " m");
    line("Max GRZW    ", s.grzw, 12, 2, "  mgon");
    line("Max EGP     ", s.egp, 13, 3, " m");
    line("Max EF      ", s.ef, 11, 1, "");
    line("Max GF      ", s.gf, 12, 2, " mgon");
  } else {
    l.Line("Maximalwerte  Nr.   Wert");
    l.Line(std::string(kind == Kind::kDistance ? 35 : 33, '-'));
    line("Max V       ", s.v, 12, 3, " m");
    line("Max TG      ", s.tg, 10, 1, "");
    line("Max EP      ", s.ep, 12, 3, " m");
    line("Max GRZW    ", s.grzw, 12, 3, " m");
    line("Max EGP     ", s.egp, 12, 3, " m");
    line("Max EF      ", s.ef, 10, 1, "");
    line("Max GF      ", s.gf, 12, 3, " m");
  }
  // Written only when at least one observation of the kind was counted as a gross error.
  if (s.gross_errors > 0) l.Line(std::to_string(s.gross_errors) + " grobe(r) Fehler");
}

// What one row of the results gives for an observation.
struct RowResult {
  long long row = 0;  // 1-based running number of the observation equation
  // The residual, its variance and the weight, as read from the row, in the solver's units.
  double v = 0, sigma_v2 = 0, p = 0;
  bool down_weighted = false;  // robust estimation took the observation out
  // When down-weighted: the limit |v| was compared with and the weight factor it led to.
  double threshold = 0;
  double new_factor = 0;
  // Set by Evaluate; for a down-weighted observation they keep their defaults.
  ReliabilityFigures x;
  bool gross = false;
};

// Returns false without a message before "$NT" has loaded the results, so such observations are
// skipped and take no row. Running out of rows is fatal.
bool TakeResult(Context& ctx, RowResult& out) {
  auto& r = ctx.results;
  if (!r.loaded) return false;
  if (r.next_row >= r.residuals.size() || r.next_row >= r.weights.size()) {
    ctx.Fatal("FEHLER: Mehr Beobachtungen als Zeilen in den Ergebnissen der Ausgleichung");
    return false;
  }
  // The post-increment keeps next_row as the count of rows taken; `i` is 0-based, `row` 1-based.
  const std::size_t i = r.next_row++;
  out.row = static_cast<long long>(i) + 1;
  out.v = r.residuals[i].residual;
  out.sigma_v2 = r.residuals[i].variance;
  out.p = r.weights[i];
  return true;
}

// Robust estimation: an observation whose |v| exceeds c/sqrt(p0) is down-weighted.
void RobustCheck(Context& ctx, RowResult& row, const char* tag, int nr, const std::string& p1, const std::string& p2,
                 double v_for_protocol) {
  // The limit is t = robust_factor / sqrt(p0) with the first weight of the row: robust_factor 2
  // and p0 = 4 give t = 1, so |v| = 1.5 is down-weighted, |v| = 1 is not. Rows beyond the loaded
  // weights or factors (the factors are empty after a failed read of PFAKT) are left alone.
  if (ctx.params.mode != kModeRobust) return;
  auto& rb = ctx.robust;
  const std::size_t i = static_cast<std::size_t>(row.row - 1);
  if (i >= rb.first_weights.size() || i >= rb.factors.size()) return;
  const double p0 = rb.first_weights[i];
  // The negated comparison also skips a first weight that is NaN.
  if (!(p0 > 0.0)) return;
  const double t = ctx.params.robust_factor / std::sqrt(p0);
  const double abs_v = std::fabs(v_for_protocol);
  if (abs_v <= t) return;
  row.down_weighted = true;
  row.threshold = t;
  rb.factors[i] = DownWeightedFactor(rb.factors[i], abs_v, t);
  row.new_factor = rb.factors[i];
  // `changed` makes WriteRobustFactors write PFAKT at the end of the run; `gross_error` makes
  // FinishRun ask for a further run while iterations remain and leaves out the sections it guards.
  rb.changed = true;
  ctx.iteration.gross_error = true;
  // One protocol line per down-weighted observation; when ITERPROT.LST cannot be opened no line is
  // written and nothing is reported.
  TextWriter protocol;
  if (protocol.Append(ctx.Resolve("ITERPROT.LST"))) {
    protocol.WriteLine("Nr." + PasStr(row.row, 5) + tag + PasStr(static_cast<long long>(nr), 4) + " " +
                       PadRight(p1, 15) + PadRight(p2, 15) + " v=" + PasStr(abs_v, 10, 3) + " > " + PasStr(t, 10, 3) +
                       " P = " + PasReal(row.new_factor, 10));
    protocol.Close();
  }
}

// The figures come back in the solver's units of the observation: metres for lengths, gon for
// directions.
void Evaluate(Context& ctx, RowResult& row) { row.x = JudgeObservation(ctx, row.v, row.sigma_v2, row.p, row.gross); }

// The running sums and maxima of a kind after an evaluated observation; values in listing units.
void Account(KindStatistics& s, const RowResult& row, double v, double ep, double grzw, double egp, double gf) {
  s.sum_pvv += row.p * row.v * row.v;
  s.sum_r += row.x.r;
  if (!row.x.controlled) ++s.not_controllable;
  s.v.Update(std::fabs(v), s.running);
  s.tg.Update(row.x.tg, s.running);
  s.ep.Update(std::fabs(ep), s.running);
  s.grzw.Update(grzw, s.running);
  s.egp.Update(egp, s.running);
  s.ef.Update(row.x.ef, s.running);
  // The GF maximum only looks at observations counted as gross errors.
  if (row.gross) {
    ++s.gross_errors;
    s.gf.Update(std::fabs(gf), s.running, true);
  }
}

// A distance or height difference (lengths in m) judged and counted in its kind's sums and maxima.
void JudgeLength(Context& ctx, KindStatistics& s, RowResult& row) {
  Evaluate(ctx, row);
  const auto& x = row.x;
  Account(s, row, row.v, x.ep, x.grzw, x.egp, x.gf);
}

// The judged columns of a distance or height difference, appended to `line`, with the last
// column (`last` in `last_width`:`last_decimals`) before the marks.
void AppendLengthFigureColumns(std::string& line, const Context& ctx, const RowResult& row, double vmf, double last,
                               int last_width, int last_decimals, double max_v) {
  // An uncontrolled observation gets blanks of the same widths instead of EP (7) and GRZW, EGP, EF
  // (7 + 7 + 5 = 19), and GF is shown only for a gross error, so the later columns stay aligned.
  // The marks compare v, EP and EGP in metres with the limits.
  const auto& x = row.x;
  const auto& params = ctx.params;
  AppendPasStr(line, x.tg, 7, 1);
  if (x.controlled) AppendPasStr(line, x.ep, 7, 3);
  else line.append(7, ' ');
  AppendPasStr(line, vmf, 7, 3);
  AppendPasStr(line, x.r * 100.0, 6, 1);
  if (x.controlled) {
    AppendPasStr(line, x.grzw, 7, 3);
    AppendPasStr(line, x.egp, 7, 3);
    AppendPasStr(line, x.ef, 5, 1);
  } else {
    line.append(19, ' ');
  }
  if (row.gross) AppendPasStr(line, x.gf, 7, 3);
  else line.append(7, ' ');
  AppendPasStr(line, x.nmf, 7, 3);
  AppendPasStr(line, last, last_width, last_decimals);
  line += Marks(row.v, x.ep, x.egp, x, row.sigma_v2, ctx.tg_critical,
                {max_v, params.max_ep, params.max_egp, params.max_grzw, params.min_ev});
}

// The start of an observation line: the running number, then the point names, each padded.
std::string ObservationLineStart(int running, std::string_view first, std::size_t first_width,
                                 std::string_view second, std::size_t second_width) {
  // Room for the widest observation line, so appending the columns does not reallocate.
  std::string line;
  line.reserve(192);
  AppendPasStr(line, static_cast<long long>(running), 4);
  line += ' ';
  AppendPadRight(line, first, first_width);
  AppendPadRight(line, second, second_width);
  return line;
}

// The running sums of a kind after an observation that robust estimation took out.
void AccountDownWeighted(KindStatistics& s, const RowResult& row, double v) {
  // A down-weighted observation counts as a gross error and enters ΣPVV and the V maximum only; it
  // adds nothing to Σr, the other maxima or the count of uncontrollable ones.
  ++s.gross_errors;
  s.sum_pvv += row.p * row.v * row.v;
  s.v.Update(std::fabs(v), s.running);
}

// The figures of an evaluated observation in its table row (mm, %); ep_field is the row's
// presumed-error column.
void FillFigures(auto& t, double& ep_field, const RowResult& row, double ep_mm, double egp_mm) {
  // Works on any table row type with these fields. GRZW, GF and NMF are multiplied by 1000: mm for
  // lengths, mgon for directions; GF stays 0 unless the observation is a gross error.
  const auto& x = row.x;
  t.TG = x.tg;
  ep_field = ep_mm;
  t.EV = x.r * 100.0;
  t.GRZW = x.grzw * 1000.0;
  t.EGRZW = egp_mm;
  t.EF = x.ef;
  t.GF = row.gross ? x.gf * 1000.0 : 0.0;
  t.NMF = x.nmf * 1000.0;
  t.NK = !x.controlled;
  t.FF = row.gross;
}

}  // namespace

// Combines the observation's values with this run's Ω, f, m0, δ0 and MinEV; the gross-error
// decision uses tg_critical, so PrepareTests must have run before.
ReliabilityFigures JudgeObservation(const Context& ctx, double v, double sigma_v2, double p, bool& gross) {
  ReliabilityInput in;
  in.v = v;
  in.sigma_v2 = sigma_v2;
  in.p = p;
  in.omega = ctx.results.omega;
  in.f = ctx.results.degrees_of_freedom;
  in.m0 = ctx.results.m0;
  in.delta0 = ctx.delta0;
  in.min_ev = ctx.params.min_ev;
  const ReliabilityFigures x = ComputeReliability(in);
  gross = IsGrossError(x, ctx.tg_critical);
  return x;
}

void SheetHeaderLines(Context& ctx, const std::string& title_with_sheet, bool gap_after_title) {
  auto& l = ctx.listing;
  // The form feed starts a new printed page and is written without the margin.
  l.LineWithoutMargin("\f");
  l.Line("LOTAWIN Ver. " + ctx.version);
  l.Line("NETZAUSGLEICHUNG: " + ctx.params.title);
  if (gap_after_title) l.Line();
  l.Line("Berechnet: " + ctx.clock.date + " - " + PasStr(ctx.clock.time, 6, 2) + " Uhr.");
  l.Line();
  l.Line("Abriss nach der Ausgleichung");
  l.Line();
  l.Line(title_with_sheet);
  // The count is set to 7 whether or not the gap line after the title was written.
  l.SetSheetLines(7);
}

// Zero or a negative value falls back to 65 lines.
int LinesPerSheet(const Context& ctx) { return ctx.params.lines_per_sheet > 0 ? ctx.params.lines_per_sheet : 65; }

void PrepareTests(Context& ctx) {
  const long long f = ctx.results.degrees_of_freedom;
  const auto& p = ctx.params;
  // The t test uses f − 1 degrees of freedom: f = 10 gives TCritical(9, alfa0). With f ≤ 1 there
  // is no such t value and Delta0T with 1 degree stands in as comparison value; δ0 likewise uses f
  // − 1 but never fewer than 1.
  ctx.tg_critical = f > 1 ? TCritical(static_cast<int>(f - 1), p.alfa0) : Delta0T(1, p.alfa0, p.beta0);
  ctx.delta0 = Delta0T(static_cast<int>(f >= 2 ? f - 1 : 1), p.alfa0, p.beta0);
}

void DistanceResult(Context& ctx, const DistanceRecord& r, long station, long target) {
  RowResult row;
  // The row is taken even on runs without a listing, so the rows of later observations stay in
  // step.
  if (!TakeResult(ctx, row)) return;
  auto& s = ctx.distance_stats;
  ++s.running;
  const auto& params = ctx.params;
  // `station` and `target` must be indices into ctx.points and into the adjusted positions.
  const PunktTyp& ps = ctx.points[static_cast<std::size_t>(station)];
  const PunktTyp& pt = ctx.points[static_cast<std::size_t>(target)];
  // The observed distance as the adjustment used it: scale correction, then the reduction.
  const double s_computed = std::hypot(pt.Y - ps.Y, pt.X - ps.X);
  // The distance from the point coordinates is the argument of the group's accuracy formula.
  const DistanceSigma sigma = DistanceStandardDeviation(params.distance_formulas, r.group, s_computed);
  // The scale correction in ppm: 1000 m with 10 ppm become 1000.010 m; without a formula for the
  // group the distance stays unscaled.
  double observed = sigma.found ? r.distance * (1.0 + sigma.ppm / 1e6) : r.distance;
  // The reduction is added only when the record asks for it and the network is a grid or mixed
  // grid network, and it is applied to the already scaled distance.
  if (r.reduce == 1 && (params.network_type == kNetGrid || params.network_type == kNetMixedGrid)) {
    observed += DistanceReduction(static_cast<Projection>(params.projection), ps.Y, pt.Y, observed, params.reference);
  }
  const double vmf = ScaleSigma(sigma.m, EffectiveWeightFactor(r.weight), params.sm0);
  // Runs before the line is built, since `down_weighted` decides which form the line and the table
  // row take.
  RobustCheck(ctx, row, " ST", s.running, r.station, r.target, row.v);
  // The bearing is a figure of the adjusted network: from the points after the adjustment.
  const auto& adjusted = AdjustedPlanePositions(ctx);
  const PlanePosition& as = adjusted[static_cast<std::size_t>(station)];
  const PlanePosition& at = adjusted[static_cast<std::size_t>(target)];
  // GridAzimuth takes the y difference first, then the x difference.
  const double bearing = GridAzimuth(at.y - as.y, at.x - as.x) * kGonPerRadian;
  BeforeLine(ctx, s, Kind::kDistance, false);
  // Without a listing to write (the passes of an iteration before the last) the line stays empty.
  const bool listed = ctx.listing.Writes();
  std::string line;
  if (listed) {
    line = ObservationLineStart(s.running, r.station, 15, r.target, 15);
    AppendPasStr(line, observed, 11, 3);
    AppendPasStr(line, row.v, 7, 3);
  }
  tables::DistanceRow t;
  t.ID = s.running;
  t.P1 = r.station;
  t.P2 = r.target;
  t.ST = observed;
  t.VS = row.v * 1000.0;
  t.VMF = vmf * 1000.0;
  t.RI = bearing;
  // A down-weighted distance gets no reliability figures: the line ends after V with the mark and
  // the table row only gets the gross-error flag.
  if (row.down_weighted) {
    if (listed) line += " <-- grober Fehler!";
    AccountDownWeighted(s, row, row.v);
    t.FF = true;
  } else {
    JudgeLength(ctx, s, row);
    // The bearing is the last column, 7 wide with 2 decimals, in gon.
    if (listed) AppendLengthFigureColumns(line, ctx, row, vmf, bearing, 7, 2, params.max_v_distance);
    const auto& x = row.x;
    FillFigures(t, t.EP, row, x.ep * 1000.0, x.egp * 1000.0);
  }
  ctx.listing.Line(line);
  ctx.StoreRow(t);
  Summary(ctx, s, Kind::kDistance);
}

void DirectionResult(Context& ctx, const DirectionRecord& r, const std::string& station_name, long station,
                     long target, bool first_of_set) {
  RowResult row;
  if (!TakeResult(ctx, row)) return;
  auto& s = ctx.direction_stats;
  ++s.running;
  const auto& params = ctx.params;
  const PunktTyp& ps = ctx.points[static_cast<std::size_t>(station)];
  const PunktTyp& pt = ctx.points[static_cast<std::size_t>(target)];
  const double dist = std::hypot(pt.Y - ps.Y, pt.X - ps.X);
  double observed = r.direction;
  if (ctx.sections.set_reduce == 1 && (params.network_type == kNetGrid || params.network_type == kNetMixedGrid)) {
    // An N of 0 marks the reduction record as not yet built: it is built once from the points and
    // parameters at the first reduced direction and reused afterwards.
    if (ctx.reduction.N == 0.0) ctx.reduction = ReductionRecord(ctx.points, params);
    observed += DirectionReduction(static_cast<Projection>(params.projection), ps.Y, ps.X, pt.Y, pt.X, ctx.reduction);
  }
  double vmf = 0.0;
  // The formula number is 1-based; a number outside the defined formulas leaves the a-priori
  // deviation at 0 before scaling.
  if (r.formula >= 1 && r.formula <= params.direction_formula_count) {
    vmf = DirectionStandardDeviation(params.direction_formulas[static_cast<std::size_t>(r.formula - 1)], dist);
  }
  vmf = ScaleSigma(vmf, EffectiveWeightFactor(r.weight), params.rm0);
  RobustCheck(ctx, row, " RI", s.running, station_name, r.target, row.v);
  const double rho = kRhoGon;
  // v / ρ turns the angle into radians; times the sight length it gives the lateral offset at the
  // target.
  const double qa = row.v / rho * dist;  // transverse deviation, m
  BeforeLine(ctx, s, Kind::kDirection, first_of_set);
  const bool listed = ctx.listing.Writes();  // see DistanceResult
  std::string line;
  if (listed) {
    // Only the first direction of a set shows the station; the others get 15 blanks in its place.
    line = ObservationLineStart(s.running, first_of_set ? std::string_view(station_name) : std::string_view(), 15,
                                r.target, 16);
    AppendPasStr(line, observed, 11, 5);
    AppendPasStr(line, row.v * 1000.0, 8, 2);
  }
  tables::DirectionRow t;
  t.ID = s.running;
  t.PS = station_name;
  t.PZ = r.target;
  t.Satz = ctx.sections.sets;
  t.RI = observed;
  t.VR = row.v * 1000.0;
  t.VMF = vmf * 1000.0;
  t.QA = qa * 1000.0;  // mm, like every length figure of the tables
  t.ST = dist;
  if (row.down_weighted) {
    // The wide field puts the transverse deviation under its column although the figure columns in
    // between are missing.
    if (listed) line += " <-- grober Fehler! -->" + PasStr(qa, 50, 3) + PasStr(dist, 10, 2);
    AccountDownWeighted(s, row, row.v * 1000.0);
    t.FF = true;
  } else {
    Evaluate(ctx, row);
    const auto& x = row.x;
    // EP and EGP as lateral effects in metres; the angles in mgon.
    const double ep_m = x.ep / rho * dist;
    const double egp_m = x.egp / rho * dist;
    if (listed) {
      AppendPasStr(line, x.tg, 7, 1);
      if (x.controlled) AppendPasStr(line, ep_m, 7, 3);
      else line.append(7, ' ');
      AppendPasStr(line, vmf * 1000.0, 8, 2);
      AppendPasStr(line, x.r * 100.0, 6, 1);
      if (x.controlled) {
        AppendPasStr(line, x.grzw * 1000.0, 8, 2);
        AppendPasStr(line, egp_m, 7, 3);
        AppendPasStr(line, x.ef, 5, 1);
      } else {
        // 8 + 7 + 5 blanks for GRZW, EGP and EF.
        line.append(20, ' ');
      }
      if (row.gross) AppendPasStr(line, x.gf * 1000.0, 8, 2);
      else line.append(8, ' ');
      AppendPasStr(line, x.nmf * 1000.0, 8, 2);
      AppendPasStr(line, qa, 9, 3);
      AppendPasStr(line, dist, 10, 2);
      line += Marks(row.v, ep_m, egp_m, x, row.sigma_v2, ctx.tg_critical,
                    {params.max_v_direction, params.max_ep, params.max_egp, params.max_grzw, params.min_ev});
    }
    // The maxima of V, GRZW and GF are kept in mgon, those of EP and EGP in metres; the transverse
    // deviation maximum only counts evaluated directions.
    Account(s, row, row.v * 1000.0, ep_m, x.grzw * 1000.0, egp_m, x.gf * 1000.0);
    s.qa.Update(std::fabs(qa), s.running);
    FillFigures(t, t.EP, row, ep_m * 1000.0, egp_m * 1000.0);
  }
  ctx.listing.Line(line);
  ctx.StoreRow(t);
  Summary(ctx, s, Kind::kDirection);
}

void HeightResult(Context& ctx, const HeightRecord& r, long point1, long point2, bool fictitious) {
  RowResult row;
  if (!TakeResult(ctx, row)) return;
  auto& s = ctx.height_stats;
  ++s.running;
  const auto& params = ctx.params;
  const PunktTyp& p1 = ctx.points[static_cast<std::size_t>(point1)];
  const PunktTyp& p2 = ctx.points[static_cast<std::size_t>(point2)];
  const double dist = std::hypot(p2.Y - p1.Y, p2.X - p1.X);
  // A zenith record is turned into a height difference from the horizontal distance, the reading
  // and the record's instrument and target values.
  const double observed =
      r.zenith ? ZenithHeightDifference(dist, r.value, r.instrument, r.target, params.reference) : r.value;
  double vmf = 0.0;
  if (r.formula >= 1 && r.formula <= params.height_formula_count) {
    // The height formula gets the distance, the height difference and the reference's N.
    vmf = HeightStandardDeviation(params.height_formulas[static_cast<std::size_t>(r.formula - 1)], dist, observed,
                                  params.reference.N);
  }
  vmf = ScaleSigma(vmf, EffectiveWeightFactor(r.weight), params.hm0);
  RobustCheck(ctx, row, " DH", s.running, r.point1, r.point2, row.v);
  BeforeLine(ctx, s, Kind::kHeight, false);
  const bool listed = ctx.listing.Writes();  // see DistanceResult
  std::string line;
  if (listed) {
    // The second name is left out here so that each point's level number can follow it.
    line = ObservationLineStart(s.running, r.point1, 14, {}, 0);
    AppendPasStr(line, static_cast<long long>(r.level1), 6);
    line += ' ';
    AppendPadRight(line, r.point2, 14);
    AppendPasStr(line, static_cast<long long>(r.level2), 6);
    AppendPasStr(line, observed, 11, 3);
    AppendPasStr(line, row.v, 7, 3);
  }
  tables::HeightDifferenceRow t;
  t.ID = s.running;
  t.P1 = r.point1;
  t.P2 = r.point2;
  t.NIVP1 = r.level1;
  t.NIVP2 = r.level2;
  t.DH = observed;
  t.VH = row.v * 1000.0;
  t.VMF = vmf * 1000.0;
  t.ST = dist;
  if (row.down_weighted) {
    if (listed) line += " <- grober Fehler!";
    AccountDownWeighted(s, row, row.v);
    t.FF = true;
  } else {
    JudgeLength(ctx, s, row);
    // The horizontal distance is the last column, 7 wide without decimals.
    if (listed) AppendLengthFigureColumns(line, ctx, row, vmf, dist, 7, 0, params.max_v_height);
    const auto& x = row.x;
    FillFigures(t, t.EH, row, x.ep * 1000.0, x.egp * 1000.0);
  }
  // Appended after the marks, also to the line of a down-weighted observation.
  if (listed && fictitious) line += " fingiert";
  ctx.listing.Line(line);
  ctx.StoreRow(t);
  Summary(ctx, s, Kind::kHeight);
}

}  // namespace lota::aus
