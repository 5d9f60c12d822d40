// The statistics sheet at the end of the listing after the adjustment.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "text/encoding.h"
#include "text/number_format.h"
#include "lotaaus/driver.h"
#include "lotaaus/observation_sections.h"

namespace lota::aus {
namespace {

std::string Label(const std::string& text) { return PadRight(text, 40) + ":"; }

constexpr double kArcSecondsPerRadian = 3600.0 * 57.2957795130823;
constexpr double kGonPerRadian = 200.0 / 3.14159265358979323846;

// A parameter of a transformation group and its cofactor, in the unit of the unknown.
struct GroupValue {
  double x = 0.0;
  double q = 0.0;
};

// The significance marks of one parameter: per group, " +" when the parameter of its own group
// (test value |x| / (m0·√|q|)), or its difference to the other group's (|x_D − x| / (m0·√(|q| +
// |q_D|))), exceeds the comparison value of the t test or cannot be compared; else " -".
std::string SignificanceMarks(const std::vector<GroupValue>& groups, std::size_t own, double m0, double critical) {
  std::string marks;
  const GroupValue& a = groups[own];
  for (std::size_t d = 0; d < groups.size(); ++d) {
    const GroupValue& b = groups[d];
    const double diff = d == own ? std::fabs(a.x) : std::fabs(b.x - a.x);
    const double sigma = m0 * std::sqrt(d == own ? std::fabs(a.q) : std::fabs(a.q) + std::fabs(b.q));
    const double test = sigma > 0.0 ? diff / sigma : std::numeric_limits<double>::infinity();
    marks += !std::isfinite(test) || test > critical ? " +" : " -";
  }
  return marks;
}

// The group numbers over the columns of the marks.
std::string GroupNumbers(std::size_t count) {
  std::string s;
  for (std::size_t g = 0; g < count; ++g) s += PasStr(static_cast<long long>(g), 2);
  return s;
}

void IntegerLine(Listing& l, const std::string& label, long long value) { l.Line(Label(label) + PasStr(value, 7)); }
void RealLine(Listing& l, const std::string& label, double value) { l.Line(Label(label) + PasStr(value, 12, 4)); }

// The value lines of m0: "***********" where the redundancy is not positive.
void MeanErrorLine(Listing& l, const std::string& label, double pvv, double redundancy) {
  if (redundancy <= 0.0) l.Line(Label(label) + " ***********");
  else RealLine(l, label, std::sqrt(pvv / redundancy));
}

// What the rows after the observations (the coordinate pseudo-observations) contribute: their
// Σ p v², and the redundancy and Σ p v² of those of the connection points.
struct PointRowSums {
  double pvv_points = 0.0, r_connection = 0.0, pvv_connection = 0.0;
};
PointRowSums SumPointRows(const Context& ctx) {
  const auto& r = ctx.results;
  const int per_point = r.kenndat.CoordinatesPerPoint();
  PointRowSums out;
  for (std::size_t i = r.next_row; i < r.residuals.size() && i < r.weights.size(); ++i) {
    const double pw = r.weights[i];
    out.pvv_points += pw * r.residuals[i].residual * r.residuals[i].residual;
    const std::size_t point = (i - r.next_row) / static_cast<std::size_t>(per_point);
    if (point < ctx.points.Size() && ctx.points[point].Festpunkt) {
      out.r_connection += pw * r.residuals[i].variance;
      out.pvv_connection += pw * r.residuals[i].residual * r.residuals[i].residual;
    }
  }
  return out;
}

// One observation kind of the sheet.
struct KindLine {
  const KindStatistics& s;
  long long count;
  const char* name;     // "Strecken" …
  const char* nk_name;  // label of the not-controllable count
};
std::array<KindLine, 3> Kinds(const Context& ctx) {
  const Kenndat& k = ctx.results.kenndat;
  return {KindLine{ctx.distance_stats, k.distances, "Strecken", "Nicht kontrollierbare Strecken"},
          KindLine{ctx.direction_stats, k.directions, "Richtungen", "Nicht kontrollierbare Richtungen"},
          KindLine{ctx.height_stats, k.height_differences, "Höhenunterschiede",
                   "Nicht kontrollierbare Höhenunterschiede"}};
}

// line(g, Σ p v², redundancy) for each GPS vector group with vectors.
template <typename F>
void ForEachVectorGroup(const Context& ctx, F&& line) {
  const auto& gps = ctx.gps;
  for (int g = 0; g < kGpsGroups; ++g) {
    const auto gi = static_cast<std::size_t>(g);
    if (gps.vectors[gi] > 0) line(g, gps.sum_pvv[gi], gps.sum_r[gi]);
  }
}
// line(g, Σ p v², redundancy) for each GPS point group with points.
template <typename F>
void ForEachPointGroup(const Context& ctx, F&& line) {
  const auto& points = ctx.gps_points;
  for (int g = 0; g < kGpsGroups; ++g) {
    const auto gi = static_cast<std::size_t>(g);
    if (points.points[gi] > 0) line(g, points.sum_pvv[gi], points.sum_r[gi]);
  }
}
// The kinds in the order of the sheet, with the GPS vector groups after the directions.
template <typename K, typename G>
void PerKind(const Context& ctx, const std::array<KindLine, 3>& kinds, K&& kind_line, G&& group_line) {
  for (std::size_t i = 0; i < 3; ++i) {
    if (i == 2) ForEachVectorGroup(ctx, group_line);
    if (kinds[i].count > 0) kind_line(kinds[i]);
  }
}

bool HasConnectionRows(const Context& ctx) {
  return ctx.params.free_network < 1 && ctx.results.kenndat.connection_points > 0;
}

bool HasVectorUnknowns(const Context& ctx) {
  const int t = ctx.params.network_type;
  return ctx.params.rt_unknowns == 1 && ctx.results.kenndat.gps_vectors > 0 &&
         (t == kNetMixedGrid || t == kNetCartesianTrf || t == kNetMixedGeographic || t == kNetMixedEllipsoidal);
}

long long VectorGroups(const Context& ctx) {
  return std::max<long long>(0, ctx.results.kenndat.highest_vector_group) + 1;
}

void WriteSheetHeader(Context& ctx) {
  auto& l = ctx.listing;
  l.LineWithoutMargin("\f");
  l.Line("LOTAWIN Version " + ctx.version);
  l.Line("NETZAUSGLEICHUNG: " + ctx.params.title);
  l.Line("Berechnet: " + ctx.clock.date + " - " + PasStr(ctx.clock.time, 6, 2) + " Uhr.");
  l.Line();
  l.Line("Statistische Angaben");
  l.Line(std::string(22, '='));
}

// The numbers of observations, degrees of freedom, unknowns and points.
void WriteCounts(Context& ctx) {
  auto& l = ctx.listing;
  const Kenndat& k = ctx.results.kenndat;
  const auto& p = ctx.params;
  const int t = p.network_type;
  if (k.distances > 0) IntegerLine(l, "Gemessene Strecken", k.distances);
  if (k.directions > 0) IntegerLine(l, "Gemessene Richtungen", k.directions);
  if (k.gps_vectors > 0) IntegerLine(l, "Gemessene GPS-Vektoren", k.gps_vectors);
  if (k.height_differences > 0) IntegerLine(l, "Gemessene Höhenunterschiede", k.height_differences);
  if (t == kNetMixedGrid && k.gps_points > 0) IntegerLine(l, "Importierte GPS-Punkte", k.gps_points);
  IntegerLine(l, "Zahl der Freiheitsgrade", ctx.results.degrees_of_freedom);
  const long long n = k.Points();
  const int per_point = k.CoordinatesPerPoint();
  if (t == kNetHeight) {
    IntegerLine(l, "Höhenunbekannte", n);
  } else if (per_point == 2 || t == kNetCartesian || t == kNetCartesianTrf) {
    IntegerLine(l, "Koordinatenunbekannte", per_point * n);
  } else {
    IntegerLine(l, "Höhenunbekannte", n);
    IntegerLine(l, "Koordinatenunbekannte", 2 * n);
  }
  if (k.orientations > 0) IntegerLine(l, "Orientierungsunbekannte", k.orientations);
  if (p.scale_unknown == 1) IntegerLine(l, "Maßstabsunbekannte", 1);
  if (p.add_constant == 1) IntegerLine(l, "Additionskonstante", 1);
  IntegerLine(l, "Anschlusspunkte", k.connection_points);
  IntegerLine(l, "Neupunkte", k.new_points);
  if (HasVectorUnknowns(ctx)) {
    IntegerLine(l, "GPS-Maßstabsunbekannte", VectorGroups(ctx));
    IntegerLine(l, "Rotationen", 3 * VectorGroups(ctx));
  }
  if (k.gps_point_groups > 0) IntegerLine(l, "GPS-Transformationsparameter", k.gps_point_groups);
}

// The partial redundancies per kind and group, their sum and the redundancy.
void WriteRedundancies(Context& ctx, const std::array<KindLine, 3>& kinds, const PointRowSums& rows) {
  auto& l = ctx.listing;
  double sum_r = 0.0;
  for (const auto& kind : kinds) {
    if (kind.count <= 0) continue;
    RealLine(l, std::string("Redundanz ") + kind.name, kind.s.sum_r);
    sum_r += kind.s.sum_r;
  }
  if (HasConnectionRows(ctx)) {
    RealLine(l, "Redundanz Anschlußpunkte", rows.r_connection);
    sum_r += rows.r_connection;
  }
  ForEachVectorGroup(ctx, [&](int g, double, double redundancy) {
    RealLine(l, "Redundanz GPS-Vektoren Gruppe " + PasStr(static_cast<long long>(g), 2), redundancy);
    sum_r += redundancy;
  });
  ForEachPointGroup(ctx, [&](int g, double, double redundancy) {
    RealLine(l, "Redundanz GPS-Punkte Gruppe " + PasStr(static_cast<long long>(g), 2), redundancy);
    sum_r += redundancy;
  });
  RealLine(l, "Summe Teilredundanzen", sum_r);
  IntegerLine(l, "Redundanz", ctx.results.degrees_of_freedom);
}

// Σ p v² per kind and group, their sum and Ω of the solver as the check.
void WritePvvSums(Context& ctx, const std::array<KindLine, 3>& kinds, const PointRowSums& rows) {
  auto& l = ctx.listing;
  double sum_pvv = 0.0;
  PerKind(
      ctx, kinds,
      [&](const KindLine& kind) {
        RealLine(l, std::string("Summe PVV ") + kind.name, kind.s.sum_pvv);
        sum_pvv += kind.s.sum_pvv;
      },
      [&](int g, double pvv, double) {
        RealLine(l, "Summe PVV Raumvektoren Gruppe " + std::to_string(g), pvv);
        sum_pvv += pvv;
      });
  ForEachPointGroup(ctx, [&](int g, double pvv, double) {
    RealLine(l, "Summe PVV GPS-Punkte Gruppe " + PasStr(static_cast<long long>(g), 2), pvv);
    sum_pvv += pvv;
  });
  if (ctx.params.free_network < 1) {
    RealLine(l, "Summe PVV Punkte", rows.pvv_points);
    sum_pvv += rows.pvv_points;
  }
  RealLine(l, "Summe PVV aus Fehlergleichungen", sum_pvv);
  RealLine(l, "Summe PVV (Kontrolle)", ctx.results.omega);
}

// The not-controllable counts, and m0 per kind and group and of the whole adjustment.
void WriteMeanErrors(Context& ctx, const std::array<KindLine, 3>& kinds, const PointRowSums& rows) {
  auto& l = ctx.listing;
  for (const auto& kind : kinds) {
    if (kind.count > 0) IntegerLine(l, kind.nk_name, kind.s.not_controllable);
  }
  if (ctx.results.kenndat.gps_vectors > 0) {
    IntegerLine(l, "Nicht kontrollierbare Vektorkomponenten", ctx.gps.stats.not_controllable);
  }
  PerKind(
      ctx, kinds,
      [&](const KindLine& kind) { MeanErrorLine(l, std::string("m0 ") + kind.name, kind.s.sum_pvv, kind.s.sum_r); },
      [&](int g, double pvv, double redundancy) {
        MeanErrorLine(l, "m0 GPS-Vektoren Gruppe " + std::to_string(g), pvv, redundancy);
      });
  if (HasConnectionRows(ctx)) MeanErrorLine(l, "m0 Anschlußpunkte", rows.pvv_connection, rows.r_connection);
  ForEachPointGroup(ctx, [&](int g, double pvv, double redundancy) {
    MeanErrorLine(l, "m0 GPS-Punkte Gruppe " + PasStr(static_cast<long long>(g), 2), pvv, redundancy);
  });
  RealLine(l, "Mittlerer Fehler m0", ctx.results.m0);
}

// Scale and addition constant, which follow the point coordinates among the unknowns; `next` is
// the index of the next unknown.
void WriteScaleAndAddition(Context& ctx, const std::vector<UnknownLine>& unknowns, std::size_t& next) {
  auto& l = ctx.listing;
  const double m0 = ctx.results.m0;
  if (ctx.params.scale_unknown == 1 && next < unknowns.size()) {
    const UnknownLine& u = unknowns[next++];
    l.Line(Label("Maßstabsverbesserung") + PasStr(u.increment * 1e6, 12, 4) + " ppm +- " +
           PasStr(m0 * std::sqrt(std::fabs(u.cofactor)) * 1e6, 0, 4) + " ppm");
  }
  if (ctx.params.add_constant == 1 && next < unknowns.size()) {
    const UnknownLine& u = unknowns[next++];
    l.Line(Label("Additionskonstante") + PasStr(u.increment, 12, 4) + " m +- " +
           PasStr(m0 * std::sqrt(std::fabs(u.cofactor)), 0, 4) + " m");
  }
}

// The rotations and scale of the GPS vector groups (unknowns when "$RT" says so), from the
// unknown `next` on, four per group.
void WriteVectorGroupParameters(Context& ctx, const std::vector<UnknownLine>& unknowns, std::size_t next) {
  if (!HasVectorUnknowns(ctx)) return;
  auto& l = ctx.listing;
  const double m0 = ctx.results.m0;
  const auto groups = static_cast<std::size_t>(VectorGroups(ctx));
  if (next + 4 * groups > unknowns.size()) return;
  const std::size_t marks_column = 70;  // where the marks begin on a value line
  const char* names[] = {"Rotation um X-Achse (WGS84)", "Rotation um Y-Achse (WGS84)", "Rotation um Z-Achse (WGS84)",
                         "GPS-Maßstabsfaktor"};
  for (std::size_t g = 0; g < groups; ++g) {
    l.Line();
    l.Line(Label("GPS-Transformationsparameter Gruppe " + std::to_string(g)) +
           PasStr(static_cast<long long>(ctx.gps.vectors[std::min<std::size_t>(g, kGpsGroups - 1)]), 7) + " Vektoren");
    l.Line(std::string(marks_column, ' ') + "Signifikanz");
    l.Line(std::string(marks_column, ' ') + GroupNumbers(groups));
    for (std::size_t j = 0; j < 4; ++j) {
      std::vector<GroupValue> values(groups);
      for (std::size_t d = 0; d < groups; ++d) {
        values[d] = {unknowns[next + 4 * d + j].increment, unknowns[next + 4 * d + j].cofactor};
      }
      const double factor = j < 3 ? kArcSecondsPerRadian : 1e6;
      const char* unit = j < 3 ? "\"" : "ppm";
      l.Line(Label(names[j]) + PasStr(values[g].x * factor, 11, 3) + unit + "   +- " +
             PasStr(m0 * std::sqrt(std::fabs(values[g].q)) * factor, 6, 3) + unit +
             PasStr(static_cast<long long>(g), 4) + SignificanceMarks(values, g, m0, ctx.tg_critical));
    }
  }
}

// One value line of the parameters of a GPS point group.
struct PointGroupLine {
  const char* name;
  double PointGroupParameters::*x;
  double PointGroupParameters::*q;
  double factor;
  int width, decimals;
  const char* unit;  // after each number
  const char* gap;   // after each unit
};
std::vector<PointGroupLine> PointGroupLines(bool grid) {
  using P = PointGroupParameters;
  std::vector<PointGroupLine> lines = {{"TX", &P::tx, &P::q_tx, 1.0, 12, 4, "  m", "   "},
                                       {"TY", &P::ty, &P::q_ty, 1.0, 12, 4, "  m", "   "}};
  if (!grid) {
    lines.push_back({"TZ", &P::tz, &P::q_tz, 1.0, 12, 4, "  m", "   "});
    lines.push_back({"RX", &P::rx, &P::q_rx, kArcSecondsPerRadian, 12, 4, "\"", "   "});
    lines.push_back({"RY", &P::ry, &P::q_ry, kArcSecondsPerRadian, 12, 4, "\"", "   "});
  }
  lines.push_back({"RZ", &P::rz, &P::q_rz, kGonPerRadian, 13, 5, " gon", " "});
  lines.push_back({"dM", &P::m, &P::q_m, 1e6, 13, 5, " ppm", " "});
  return lines;
}

// The transformation parameters of the GPS point groups with their significance marks.
void WritePointGroupParameters(Context& ctx) {
  auto& l = ctx.listing;
  const double m0 = ctx.results.m0;
  const std::size_t point_groups = ctx.point_groups.size();
  const std::vector<PointGroupLine> lines = PointGroupLines(ctx.params.network_type == kNetGrid);
  for (std::size_t g = 0; g < point_groups; ++g) {
    l.Line();
    l.Line("Transformationsparameter GPS-Punkte Gruppe " + std::to_string(g) + std::string(31, ' ') + "Signifikanz");
    l.Line(std::string(76, ' ') + GroupNumbers(point_groups));
    for (const PointGroupLine& line : lines) {
      std::vector<GroupValue> values(point_groups);
      for (std::size_t d = 0; d < point_groups; ++d) values[d] = {ctx.point_groups[d].*line.x, ctx.point_groups[d].*line.q};
      const std::string unit = std::string(line.unit) + line.gap;
      l.Line(Label(line.name) + PasStr(values[g].x * line.factor, line.width, line.decimals) + unit + "+-" +
             PasStr(m0 * std::sqrt(std::fabs(values[g].q)) * line.factor, line.width - 2, line.decimals) + unit +
             PasStr(static_cast<long long>(g), 1) + SignificanceMarks(values, g, m0, ctx.tg_critical));
    }
  }
}

}  // namespace

// The sheet in its blocks: counts, redundancies, Σ p v², controllability and mean errors, the
// scale and addition constant, the parameters of the GPS vector and point groups.
void WriteStatisticsSheet(Context& ctx, const std::vector<UnknownLine>& unknowns) {
  const PointRowSums rows = SumPointRows(ctx);
  const std::array<KindLine, 3> kinds = Kinds(ctx);
  WriteSheetHeader(ctx);
  WriteCounts(ctx);
  WriteRedundancies(ctx, kinds, rows);
  WritePvvSums(ctx, kinds, rows);
  WriteMeanErrors(ctx, kinds, rows);
  const Kenndat& k = ctx.results.kenndat;
  std::size_t next = static_cast<std::size_t>(k.CoordinatesPerPoint() * k.Points());
  WriteScaleAndAddition(ctx, unknowns, next);
  WriteVectorGroupParameters(ctx, unknowns, next);
  WritePointGroupParameters(ctx);
}

}  // namespace lota::aus
