// A whole run of a computation plan: the plan is read and checked first, then executed line by
// line over the point list, writing the protocol, the counters and the table rows.
#include <algorithm>
#include <cmath>
#include <string>

#include "lotapost/lotapost.h"
#include "text/number_format.h"

namespace lota::lotapost {

namespace {

// One line of the plan after reading.
struct Command {
  // Holds the selector scaled by 100, as ParseSelector returns it; RunPlan sets any value
  // IsComputation does not accept to 0, so such lines are never executed.
  int selector = 0;          // 0: not a computation line
  std::string text;          // the line without trailing blanks
  // Split after every '>' is turned into a blank, so "PE 10.0 0.0>" still gives a clean last
  // token; the selector's own token is removed.
  std::vector<std::string> args;  // the tokens after the selector
  // Ends a measurement-line block in RunPlan; set for any line containing '>', whether it is a
  // computation line or not.
  bool closes_block = false;      // the line holds ">"
};

std::string TrimRight(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return std::string(s);
}

bool IsComputation(int selector) {
  return selector == kDistanceCheck || selector == kLineIntersection ||
         selector == kMeasurementLine || selector == kArcIntersection ||
         selector == kPointInput || selector == kPointMean;
}

std::string BadReal(const std::string& token) {
  return "Fehler: " + token + " ist kein gültiger Double Wert.";
}
std::string BadInteger(const std::string& token) {
  return "Fehler: " + token + " ist kein gültiger Integer Wert.";
}

// Checks the numbers of a computation line; an empty result when they can all be read.
std::string CheckNumbers(const Command& c) {
  // An index past the end is not an error here; a short line is reported by Executor::Complete
  // when it runs.
  auto real = [&](std::size_t i) -> std::string {
    if (i < c.args.size() && !ParseReal(c.args[i])) return BadReal(c.args[i]);
    return {};
  };
  auto integer = [&](std::size_t i) -> std::string {
    if (i < c.args.size() && !ParseInteger(c.args[i])) return BadInteger(c.args[i]);
    return {};
  };
  std::vector<std::string> errors;
  // Only positions read as numbers are checked; line intersections and point means hold names only
  // and fall to the default.
  switch (c.selector) {
    case kDistanceCheck: errors = {real(2)}; break;
    case kMeasurementLine: errors = {real(1), real(2)}; break;
    case kArcIntersection: errors = {real(2), real(4), real(5)}; break;
    // Point input: code and LGS are integers, Y and X are reals; the LGS at index 4 may be absent.
    case kPointInput: errors = {integer(1), real(2), real(3), integer(4)}; break;
    default: break;
  }
  // Only the first bad token, in argument order, is reported.
  for (const std::string& e : errors)
    if (!e.empty()) return e;
  return {};
}

// Every position read with this in Executor has already passed CheckNumbers, so the 0.0 default is
// not used for those tokens.
double Real(const std::string& token) { return ParseReal(token).value_or(0.0); }

// Runs the checked commands one at a time, writing into the RunResult it is given and into that
// result's point list, so the result must outlive it. Failing lines go red through Add and mark
// the run failed; limit overruns go through Exceeded and are red without failing it.
class Executor {
 public:
  Executor(RunResult& result, int lgs) : r_(result), pts_(result.points), lgs_(lgs) {}

  void Add(std::string text, bool red = false) {
    if (red) r_.any_line_failed = true;
    r_.protocol.push_back({std::move(text), red});
  }
  // Marks the run failed for lines whose text is printed plain rather than red.
  void Failed() { r_.any_line_failed = true; }
  // A line that was computed but exceeds a limit: red, yet the line did not fail.
  void Exceeded(std::string text, bool red) { r_.protocol.push_back({std::move(text), red}); }

  // Refuses names the result tables cannot hold; truncating could merge two names.
  bool NamesFit(const std::vector<std::string>& names) {
    for (const std::string& n : names) {
      if (n.size() > kMaxNameLength) {
        Add("Fehler: Punktnummer " + n + " ist länger als 14 Zeichen.", true);
        return false;
      }
    }
    return true;
  }
  // A line with fewer tokens than needed is echoed with a red note and not computed.
  bool Complete(const Command& c, std::size_t needed) {
    if (c.args.size() >= needed) return true;
    Add(c.text + " Fehler** Zeile unvollständig", true);
    return false;
  }

  void PointInput(const Command& c) {
    // Needs name, code, Y and X; the LGS is optional and defaults to 1. The point is created or
    // overwritten whatever it held, and becomes an input point that a later computation may
    // replace.
    if (!Complete(c, 4) || !NamesFit({c.args[0]})) return;
    ++r_.counters.point_inputs;
    Point& p = pts_.FindOrAdd(c.args[0]);
    p.code = static_cast<int>(ParseInteger(c.args[1]).value_or(0));
    p.y = Real(c.args[2]);
    p.x = Real(c.args[3]);
    p.lgs = c.args.size() > 4 ? static_cast<int>(ParseInteger(c.args[4]).value_or(1)) : 1;
    p.status = kStatusInput;
    p.has_coordinates = true;
  }

  // Averages the points named after the first; names without coordinates are skipped silently, and
  // the line fails only when none remains.
  void PointMean(const Command& c) {
    if (!Complete(c, 2)) return;
    if (!NamesFit(c.args)) return;
    const std::string& name = c.args[0];
    pts_.FindOrAdd(name);
    std::vector<Point> used;
    for (std::size_t i = 1; i < c.args.size(); ++i)
      if (const Point* p = pts_.FindWithCoordinates(c.args[i])) used.push_back(*p);
    if (used.empty()) {
      Add(c.text + " Fehler** Punktmittel nicht berechenbar", true);
      Add("");
      return;
    }
    // Counted only once at least one source with coordinates was found.
    const int n = ++r_.counters.point_means;
    double sy = 0.0, sx = 0.0;
    int cls = 0;
    for (const Point& p : used) {
      sy += p.y;
      sx += p.x;
      // The mean takes the highest LGS among its sources.
      cls = std::max(cls, p.lgs);
    }
    // Plain arithmetic mean: sources at (100, 200) and (102, 204) give (101, 202), and each lies
    // 2.236 from it.
    const double my = sy / static_cast<double>(used.size());
    const double mx = sx / static_cast<double>(used.size());
    Add(Format("      Punktmittel %d", {n}));
    Add(Format("25.65 %-16s %12.3f %12.3f %d", {name, my, mx, cls}));
    Point& mean = *pts_.Find(name);
    // A target that is not an input point keeps its coordinates; they are printed as "Doppelt" and
    // the mean is not stored.
    if (mean.status != kStatusInput)
      Add(Format("25.65 %-16s %12.3f %12.3f %d", {"Doppelt", mean.y, mean.x, mean.lgs}));
    const double limit = AdmissiblePositionDifference(lgs_);
    for (const Point& p : used) {
      const double dy = my - p.y, dx = mx - p.x, ds = std::hypot(dy, dx);
      std::string line = Format("25.65 %-16s %12.3f %12.3f dY %9.3f dX %9.3f dS %9.3f",
                                {p.name, p.y, p.x, dy, dx, ds});
      // A source farther from the mean than the admissible position difference is marked red, but
      // the run is not marked failed.
      const bool bad = ds > limit;
      if (bad) line += " ** Fehler";
      Exceeded(std::move(line), bad);
    }
    if (mean.status == kStatusInput) {
      mean.y = my;
      mean.x = mx;
      mean.code = used.front().code;
      mean.lgs = cls;
      mean.status = kStatusMean;
      mean.has_coordinates = true;
    }
    Add("");
  }

  void DistanceCheck(const Command& c) {
    if (!Complete(c, 3) || !NamesFit({c.args[0], c.args[1]})) return;
    const std::string &n1 = c.args[0], &n2 = c.args[1];
    const double measured = Real(c.args[2]);
    const Point* a = pts_.FindWithCoordinates(n1);
    const Point* b = pts_.FindWithCoordinates(n2);
    // A missing point is named in plain text, yet the run is marked failed; no check row is
    // recorded and the counter is not raised.
    if (a == nullptr || b == nullptr) {
      const char* what = a == nullptr && b == nullptr ? "**Fehler P1 und P2 fehlen"
                         : a == nullptr             ? "**Fehler P1 fehlt"
                                                    : "**Fehler P2 fehlt";
      Add(Format("2.00 %-16s %-16s %8.3f ", {n1, n2, measured}) + what);
      Failed();
      Add("");
      return;
    }
    const int n = ++r_.counters.distance_checks;
    const double grid = Distance({a->y, a->x}, {b->y, b->x});
    const double admissible = AdmissibleDistanceDifference(lgs_, grid);
    // fS is computed minus measured: grid 50.012 against measured 50.000 gives fS 0.012, flagged
    // only when its size exceeds the admissible difference for this LGS and length.
    const double fs = grid - measured;
    const bool exceeded = std::abs(fs) > admissible;
    std::string line =
        Format("2.00 %d %-16s %-16s gem. %8.3f ger. %8.3f fS %8.3f D(LGS %d) %8.3f",
               {n, n1, n2, measured, grid, fs, lgs_, admissible});
    if (exceeded) line += " **Fehler";
    Exceeded(std::move(line), exceeded);
    // The row's class is 3 for an exceeded check and 2 otherwise.
    r_.distance_checks.push_back({n, n1, n2, measured, grid, exceeded ? 3 : 2, admissible, fs,
                                  exceeded});
    Add("");
  }

  void LineIntersectionLine(const Command& c) {
    if (!Complete(c, 5)) return;
    // The first four names give the lines P1–P2 and P3–P4, the fifth the intersection PS; tokens
    // after the fifth are ignored.
    const std::vector<std::string> names(c.args.begin(), c.args.begin() + 5);
    if (!NamesFit(names)) return;
    // PS enters the point list before anything can fail.
    pts_.FindOrAdd(names[4]);
    std::string missing;
    Xy p[4];
    int cls = 0;
    for (int i = 0; i < 4; ++i) {
      const Point* q = pts_.FindWithCoordinates(names[i]);
      // Every missing point is collected, so a single message names all of them.
      if (q == nullptr) {
        missing += " " + names[i] + " fehlt";
        continue;
      }
      p[i] = {q->y, q->x};
      cls = std::max(cls, q->lgs);
    }
    if (!missing.empty()) {
      Add(c.text + " Fehler** Schnittpunkt nicht berechenbar", true);
      Add(" 9.00" + missing);
      return;
    }
    const PointResult res = LineIntersection(p[0], p[1], p[2], p[3]);
    // A failed intersection is reported red, without the 9.00 detail line.
    if (!res.ok()) {
      Add(c.text + " Fehler** Schnittpunkt nicht berechenbar", true);
      return;
    }
    const int n = ++r_.counters.line_intersections;
    Add(Format("      Geradenschnitt %d", {n}));
    Add(Format(" 9.00 %-16s %-16s %-16s %-16s %-16s", {"P1", "P2", "P3", "P4", "PS"}));
    Add(Format("      %-16s %-16s %-16s %-16s %-16s",
               {names[0], names[1], names[2], names[3], names[4]}));
    Add("      PS                   YS           XS    LGS");
    Point& ps = *pts_.Find(names[4]);
    // Only an input point takes the result; any other keeps its coordinates, and the new result is
    // shown as "Doppelt" with its distance fS, red when beyond the admissible position difference.
    if (ps.status == kStatusInput) {
      Set(ps, res.point, cls, kStatusLineIntersection);
      Add(Format("      %-14s %12.3f %12.3f %1d ", {ps.name, ps.y, ps.x, cls}));
    } else {
      Add(Format("      %-14s %12.3f %12.3f %1d", {ps.name, ps.y, ps.x, ps.lgs}));
      Duplicate(Format("      %-14s %12.3f %12.3f fS %8.3f",
                       {"Doppelt", res.point.y, res.point.x, Gap(ps, res.point)}),
                Gap(ps, res.point));
    }
    Add("");
  }

  void ArcIntersectionLine(const Command& c) {
    // Only the point names PS, P1 and P2 are length-checked; the distances at 2 and 4 are numbers,
    // and a sixth token is ignored.
    if (!Complete(c, 5) || !NamesFit({c.args[0], c.args[1], c.args[3]})) return;
    const std::string &ns = c.args[0], &n1 = c.args[1], &n2 = c.args[3];
    const double s1 = Real(c.args[2]), s2 = Real(c.args[4]);
    pts_.FindOrAdd(ns);
    const Point* a = pts_.FindWithCoordinates(n1);
    // P1 is looked up first, so when both are missing only PA is reported.
    if (a == nullptr) {
      Add(c.text + " Fehler** PA Bogenschnitt nicht berechenbar", true);
      return;
    }
    const Point* b = pts_.FindWithCoordinates(n2);
    if (b == nullptr) {
      Add(c.text + " Fehler** PB Bogenschnitt nicht berechenbar", true);
      return;
    }
    const PointResult res = ArcIntersection({a->y, a->x}, s1, {b->y, b->x}, s2);
    if (!res.ok()) {
      Add(c.text + " Fehler** Kein Bogenschnitt möglich", true);
      return;
    }
    // Taken only after the intersection succeeded; the counter is likewise raised only then.
    const int cls = std::max(a->lgs, b->lgs);
    const int n = ++r_.counters.arc_intersections;
    Add(Format("      Bogenschnitt %d", {n}));
    Point& ps = *pts_.Find(ns);
    if (ps.status == kStatusInput) {
      Set(ps, res.point, cls, kStatusArcIntersection);
      // Both branches print the same fields, but here the source names are right-aligned and in
      // the duplicate branch left-aligned.
      Add(Format("23.01 %-16s %16s %8.3f %16s %8.3f", {ns, n1, s1, n2, s2}));
      Add(Format("23.01 %-16s %12.3f %12.3f %d", {ns, ps.y, ps.x, cls}));
    } else {
      Add(Format("23.01 %-16s %-16s %8.3f %-16s %8.3f", {ns, n1, s1, n2, s2}));
      Add(Format("23.01 %-16s %12.3f %12.3f %d", {ns, ps.y, ps.x, ps.lgs}));
      Duplicate(Format("23.01 %-16s %12.3f %12.3f fS %8.3f",
                       {"Doppelt", res.point.y, res.point.x, Gap(ps, res.point)}),
                Gap(ps, res.point));
    }
    Add("");
  }

  // One measurement-line point as the plan gives it: its name and the local y and x read from the
  // line's second and third tokens.
  struct Element {
    std::string name;
    double y = 0.0, x = 0.0;
  };

  // The first element is PA, the last PE, and every element between them is a point to compute;
  // with a single element PA and PE are the same point and nothing lies between.
  void MeasurementLine(const std::vector<Element>& elements) {
    if (elements.empty()) return;
    std::vector<std::string> names;
    for (const Element& e : elements) names.push_back(e.name);
    if (!NamesFit(names)) return;
    const Element &ea = elements.front(), &ee = elements.back();
    for (std::size_t i = 1; i + 1 < elements.size(); ++i) pts_.FindOrAdd(elements[i].name);
    const Point* a = pts_.FindWithCoordinates(ea.name);
    const Point* e = pts_.FindWithCoordinates(ee.name);
    const std::string head = Format("22.00 PA %16s PE %16s ", {ea.name, ee.name});
    // Both ends missing is a red failure; one end missing is printed plain but still marks the run
    // failed.
    if (a == nullptr || e == nullptr) {
      if (a == nullptr && e == nullptr) {
        Add(head + "**Fehler: Linie nicht berechenbar", true);
      } else {
        Add(head + (a == nullptr ? "**Fehler: PA fehlt" : "**Fehler: PE fehlt"));
        Failed();
      }
      Add("");
      return;
    }
    const Point pa = *a, pe = *e;
    // Built from the local and grid coordinates of both ends; its measured and grid lengths are
    // compared below as in a distance check.
    const LineTransform t =
        MeasurementLineTransform(ea.y, ea.x, {pa.y, pa.x}, ee.y, ee.x, {pe.y, pe.x});
    if (!t.ok()) {
      Add(head + "**Fehler: Linie nicht berechenbar", true);
      Add("");
      return;
    }
    int cls = std::max(pa.lgs, pe.lgs);
    const double admissible = AdmissibleDistanceDifference(lgs_, t.grid);
    const double diff = t.grid - t.measured;
    const bool exceeded = std::abs(diff) > admissible;
    // An exceeded line is still computed, but its points get one class more: ends of LGS 1 and 2
    // with an exceeded check give class 3.
    if (exceeded) ++cls;
    const int n = ++r_.counters.measurement_lines;
    Add(Format("      Messlinie %d", {n}));
    Add("22.00 PA                 xA         yA          YA           XA  LGS");
    Add("      PE                 xE         yE          YE           XE  LGS");
    // Local values are printed x before y under the xA/yA headings, grid values Y before X.
    Add(Format("      %-14s %8.3f  %8.3f %12.3f %12.3f %1d ",
               {pa.name, ea.x, ea.y, pa.y, pa.x, pa.lgs}));
    Add(Format("      %-14s %8.3f  %8.3f %12.3f %12.3f %1d",
               {pe.name, ee.x, ee.y, pe.y, pe.x, pe.lgs}));
    Add(Format("      S-gem.     S-ger.       fS     D(LGS %d)", {lgs_}));
    std::string check = Format("%16.3f %8.3f %8.3f %8.3f", {t.measured, t.grid, diff, admissible});
    if (exceeded) check += " **Berechnung trotz Fehler";
    Exceeded(std::move(check), exceeded);
    Add("      PN                 xN         yN          YN           XN  LGS");
    r_.measurement_lines.push_back(
        {n, pa.name, pe.name, t.measured, t.grid, cls, admissible, diff, exceeded});
    // Each inner point is mapped to grid coordinates; an input point takes them, any other keeps
    // its own and is shown as a duplicate with its position mapped back to local values.
    for (std::size_t i = 1; i + 1 < elements.size(); ++i) {
      const Element& el = elements[i];
      const Xy g = t.ToGrid(el.y, el.x);
      Point& p = *pts_.Find(el.name);
      if (p.status == kStatusInput) {
        Set(p, g, cls, kStatusMeasurementLine);
        Add(Format("      %-14s %8.3f  %8.3f %12.3f %12.3f %1d ", {p.name, el.x, el.y, g.y, g.x, cls}));
      } else {
        Add(Format("      %-14s %8.3f  %8.3f %12.3f %12.3f", {p.name, el.x, el.y, g.y, g.x}));
        const Xy local = t.ToLocal({p.y, p.x});
        const double fs = Gap(p, g);
        Duplicate(Format("      %-14s %8.3f  %8.3f %12.3f %12.3f %1d fS %8.3f",
                         {"Doppelt", local.x, local.y, p.y, p.x, p.lgs, fs}),
                  fs);
      }
    }
    Add("");
  }

 private:
  // Stores a computed position with its class and status and marks the point as having
  // coordinates.
  static void Set(Point& p, Xy at, int cls, int status) {
    p.y = at.y;
    p.x = at.x;
    p.lgs = cls;
    p.status = status;
    p.has_coordinates = true;
  }
  static double Gap(const Point& p, Xy at) { return std::hypot(p.y - at.y, p.x - at.x); }
  // A duplicate line is red only beyond the admissible position difference and never marks the run
  // failed.
  void Duplicate(std::string line, double gap) {
    Exceeded(std::move(line), gap > AdmissiblePositionDifference(lgs_));
  }

  // Receives the protocol, counters and table rows; pts_ refers to its point list and lgs_ is the
  // run's LGS, already clamped.
  RunResult& r_;
  PointList& pts_;
  int lgs_;
};

}  // namespace

RunResult RunPlan(const std::vector<Point>& control_points, const std::vector<std::string>& plan,
              const RunSettings& settings) {
  RunResult result;
  // Only LGS 1 and 2 are used: 0 becomes 1, 5 becomes 2.
  const int lgs = std::clamp(settings.lgs, 1, 2);

  // Read and check the whole plan first, so that a number that cannot be read stops the run
  // before anything is computed or any table is touched.
  std::vector<Command> commands;
  commands.reserve(plan.size());
  for (const std::string& raw : plan) {
    Command c;
    c.text = TrimRight(raw);
    c.closes_block = c.text.find('>') != std::string::npos;
    // Lines whose first five characters are no number, or not one of the six computations, become
    // selector 0 and matter only for the block scan below.
    c.selector = ParseSelector(c.text).value_or(0);
    if (!IsComputation(c.selector)) c.selector = 0;
    if (c.selector != 0) {
      std::string body = c.text;
      std::replace(body.begin(), body.end(), '>', ' ');
      c.args = SplitTokens(body);
      // The first token is the selector's own text.
      if (!c.args.empty()) c.args.erase(c.args.begin());
      const std::string error = CheckNumbers(c);
      if (!error.empty()) {
        // An aborted result has no points and a protocol holding only the error line.
        result.aborted = true;
        result.message = error;
        result.any_line_failed = true;
        result.protocol.push_back({error, true});
        return result;
      }
    }
    commands.push_back(std::move(c));
  }

  // Control points are loaded only after the whole plan passed; their count is taken from the
  // point list, not from the input vector.
  for (const Point& p : control_points) result.points.AddControl(p);
  result.counters.control_points = static_cast<int>(result.points.control_count());

  Executor ex(result, lgs);
  const std::string header =
      Format("LOTAPost Ver. %s  Berechnet am %s", {settings.version, settings.timestamp});
  // The same header is written again before the closing summary.
  ex.Add(header);
  ex.Add(settings.description);
  ex.Add("");

  for (std::size_t i = 0; i < commands.size(); ++i) {
    const Command& c = commands[i];
    switch (c.selector) {
      case kPointInput: ex.PointInput(c); break;
      case kPointMean: ex.PointMean(c); break;
      case kDistanceCheck: ex.DistanceCheck(c); break;
      case kLineIntersection: ex.LineIntersectionLine(c); break;
      case kArcIntersection: ex.ArcIntersectionLine(c); break;
      case kMeasurementLine: {
        // The block runs up to the next line holding ">" (that line included when it is an
        // element itself), or to the end of the plan.
        std::vector<Executor::Element> elements;
        // The scan starts at the current line, so a '>' on that line ends the block at once.
        std::size_t j = i;
        for (; j < commands.size(); ++j) {
          const Command& e = commands[j];
          // Other lines inside the block, computation lines included, are passed over and not
          // executed, since the outer loop resumes after the block.
          if (e.selector == kMeasurementLine && !e.args.empty()) {
            Executor::Element el;
            el.name = e.args[0];
            if (e.args.size() > 1) el.y = Real(e.args[1]);
            if (e.args.size() > 2) el.x = Real(e.args[2]);
            elements.push_back(std::move(el));
          }
          if (e.closes_block) break;
        }
        ex.MeasurementLine(elements);
        // j equals the size when no '>' was found; clamping to the last index lets the loop's ++i
        // end it, and the size is at least one here, so the subtraction cannot wrap.
        i = std::min(j, commands.size() - 1);
        break;
      }
      default: break;
    }
  }

  const std::vector<std::string> not_computed = result.points.NotComputed();
  for (const std::string& name : not_computed)
    ex.Add(Format("      %-14s nicht berechnet", {name}));
  result.new_points = result.points.NewPoints();
  Counters& n = result.counters;
  // The count of new points comes from NewPoints, not from the per-kind counters.
  n.new_points = static_cast<int>(result.new_points.size());
  ex.Add(header);
  ex.Add(Format("%5d Anschlusspunkte gelesen", {n.control_points}));
  ex.Add(Format("%5d Punkte berechnet", {n.new_points}));
  ex.Add(Format("%5d Streckenkontrollen", {n.distance_checks}));
  ex.Add(Format("%5d Geradenschnitte", {n.line_intersections}));
  ex.Add(Format("%5d Messlinien", {n.measurement_lines}));
  ex.Add(Format("%5d Bogenschnitte", {n.arc_intersections}));
  ex.Add(Format("%5d Punkteingaben", {n.point_inputs}));
  ex.Add(Format("%5d Punktmittel", {n.point_means}));
  return result;
}

// Drops the red marks, keeping only the text of each line in order.
std::vector<std::string> ProtocolText(const std::vector<ProtocolLine>& protocol) {
  std::vector<std::string> out;
  out.reserve(protocol.size());
  for (const ProtocolLine& l : protocol) out.push_back(l.text);
  return out;
}

}  // namespace lota::lotapost
