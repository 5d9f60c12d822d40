// The statistics sheet at the end of the listing after the adjustment.
#include <algorithm>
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

}  // namespace

void WriteStatisticsSheet(Context& ctx, const std::vector<UnknownLine>& unknowns) {
  auto& l = ctx.listing;
  const auto& r = ctx.results;
  const Kenndat& k = r.kenndat;
  const auto& p = ctx.params;
  const int t = p.network_type;
  auto integer = [&](const std::string& label, long long value) { l.Line(Label(label) + PasStr(value, 7)); };
  auto real = [&](const std::string& label, double value) { l.Line(Label(label) + PasStr(value, 12, 4)); };

  // What the rows after the observations (the coordinate pseudo-observations) contribute: their
  // Σ p v², and the redundancy of those of the connection points.
  double pvv_points = 0.0, r_connection = 0.0, pvv_connection = 0.0;
  const int per_point = k.CoordinatesPerPoint();
  for (std::size_t i = r.next_row; i < r.residuals.size() && i < r.weights.size(); ++i) {
    const double pw = r.weights[i];
    pvv_points += pw * r.residuals[i].residual * r.residuals[i].residual;
    const std::size_t point = (i - r.next_row) / static_cast<std::size_t>(per_point);
    if (point < ctx.points.Size() && ctx.points[point].Festpunkt) {
      r_connection += pw * r.residuals[i].variance;
      pvv_connection += pw * r.residuals[i].residual * r.residuals[i].residual;
    }
  }

  l.LineWithoutMargin("\f");
  l.Line("LOTAWIN Version " + ctx.version);
  l.Line("NETZAUSGLEICHUNG: " + p.title);
  l.Line("Berechnet: " + ctx.clock.date + " - " + PasStr(ctx.clock.time, 6, 2) + " Uhr.");
  l.Line();
  l.Line("Statistische Angaben");
  l.Line(std::string(22, '='));
  if (k.distances > 0) integer("Gemessene Strecken", k.distances);
  if (k.directions > 0) integer("Gemessene Richtungen", k.directions);
  if (k.gps_vectors > 0) integer("Gemessene GPS-Vektoren", k.gps_vectors);
  if (k.height_differences > 0) integer("Gemessene Höhenunterschiede", k.height_differences);
  if (t == kNetMixedGrid && k.gps_points > 0) integer("Importierte GPS-Punkte", k.gps_points);
  integer("Zahl der Freiheitsgrade", r.degrees_of_freedom);
  const long long n = k.Points();
  if (t == kNetHeight) {
    integer("Höhenunbekannte", n);
  } else if (per_point == 2 || t == kNetCartesian || t == kNetCartesianTrf) {
    integer("Koordinatenunbekannte", per_point * n);
  } else {
    integer("Höhenunbekannte", n);
    integer("Koordinatenunbekannte", 2 * n);
  }
  if (k.orientations > 0) integer("Orientierungsunbekannte", k.orientations);
  if (p.scale_unknown == 1) integer("Maßstabsunbekannte", 1);
  if (p.add_constant == 1) integer("Additionskonstante", 1);
  integer("Anschlusspunkte", k.connection_points);
  integer("Neupunkte", k.new_points);
  const bool vector_unknowns = p.rt_unknowns == 1 && k.gps_vectors > 0 &&
                               (t == kNetMixedGrid || t == kNetCartesianTrf || t == kNetMixedGeographic ||
                                t == kNetMixedEllipsoidal);
  const long long vector_groups = std::max<long long>(0, k.highest_vector_group) + 1;
  if (vector_unknowns) {
    integer("GPS-Maßstabsunbekannte", vector_groups);
    integer("Rotationen", 3 * vector_groups);
  }
  if (k.gps_point_groups > 0) integer("GPS-Transformationsparameter", k.gps_point_groups);

  const struct {
    const KindStatistics& s;
    long long count;
    const char* name;       // "Strecken" …
    const char* nk_name;    // label of the not-controllable count
  } kinds[] = {
      {ctx.distance_stats, k.distances, "Strecken", "Nicht kontrollierbare Strecken"},
      {ctx.direction_stats, k.directions, "Richtungen", "Nicht kontrollierbare Richtungen"},
      {ctx.height_stats, k.height_differences, "Höhenunterschiede", "Nicht kontrollierbare Höhenunterschiede"},
  };
  double sum_r = 0.0, sum_pvv = 0.0;
  for (const auto& kind : kinds) {
    if (kind.count <= 0) continue;
    real(std::string("Redundanz ") + kind.name, kind.s.sum_r);
    sum_r += kind.s.sum_r;
  }
  const bool connection_rows = p.free_network < 1 && k.connection_points > 0;
  if (connection_rows) {
    real("Redundanz Anschlußpunkte", r_connection);
    sum_r += r_connection;
  }
  // The GPS vectors per vector group.
  const auto& gps = ctx.gps;
  auto for_each_group = [&](auto&& line) {
    for (int g = 0; g < kGpsGroups; ++g) {
      if (gps.vectors[static_cast<std::size_t>(g)] > 0) line(g, gps.sum_pvv[static_cast<std::size_t>(g)], gps.sum_r[static_cast<std::size_t>(g)]);
    }
  };
  for_each_group([&](int g, double, double redundancy) {
    real("Redundanz GPS-Vektoren Gruppe " + PasStr(static_cast<long long>(g), 2), redundancy);
    sum_r += redundancy;
  });
  // The imported GPS points per point group.
  const auto& gps_points = ctx.gps_points;
  auto for_each_point_group = [&](auto&& line) {
    for (int g = 0; g < kGpsGroups; ++g) {
      const auto gi = static_cast<std::size_t>(g);
      if (gps_points.points[gi] > 0) line(g, gps_points.sum_pvv[gi], gps_points.sum_r[gi]);
    }
  };
  for_each_point_group([&](int g, double, double redundancy) {
    real("Redundanz GPS-Punkte Gruppe " + PasStr(static_cast<long long>(g), 2), redundancy);
    sum_r += redundancy;
  });
  real("Summe Teilredundanzen", sum_r);
  integer("Redundanz", r.degrees_of_freedom);
  // The kinds in the order of the sheet, with the GPS vector groups after the directions.
  auto per_kind = [&](auto&& kind_line, auto&& group_line) {
    for (std::size_t i = 0; i < 3; ++i) {
      if (i == 2) for_each_group(group_line);
      if (kinds[i].count > 0) kind_line(kinds[i]);
    }
  };
  per_kind(
      [&](const auto& kind) {
        real(std::string("Summe PVV ") + kind.name, kind.s.sum_pvv);
        sum_pvv += kind.s.sum_pvv;
      },
      [&](int g, double pvv, double) {
        real("Summe PVV Raumvektoren Gruppe " + std::to_string(g), pvv);
        sum_pvv += pvv;
      });
  for_each_point_group([&](int g, double pvv, double) {
    real("Summe PVV GPS-Punkte Gruppe " + PasStr(static_cast<long long>(g), 2), pvv);
    sum_pvv += pvv;
  });
  if (p.free_network < 1) {
    real("Summe PVV Punkte", pvv_points);
    sum_pvv += pvv_points;
  }
  real("Summe PVV aus Fehlergleichungen", sum_pvv);
  real("Summe PVV (Kontrolle)", r.omega);
  for (const auto& kind : kinds) {
    if (kind.count > 0) integer(kind.nk_name, kind.s.not_controllable);
  }
  if (k.gps_vectors > 0) integer("Nicht kontrollierbare Vektorkomponenten", gps.stats.not_controllable);
  auto m0_line = [&](const std::string& label, double pvv, double redundancy) {
    if (redundancy <= 0.0) l.Line(Label(label) + " ***********");
    else real(label, std::sqrt(pvv / redundancy));
  };
  per_kind([&](const auto& kind) { m0_line(std::string("m0 ") + kind.name, kind.s.sum_pvv, kind.s.sum_r); },
           [&](int g, double pvv, double redundancy) {
             m0_line("m0 GPS-Vektoren Gruppe " + std::to_string(g), pvv, redundancy);
           });
  if (connection_rows) m0_line("m0 Anschlußpunkte", pvv_connection, r_connection);
  for_each_point_group([&](int g, double pvv, double redundancy) {
    m0_line("m0 GPS-Punkte Gruppe " + PasStr(static_cast<long long>(g), 2), pvv, redundancy);
  });
  real("Mittlerer Fehler m0", r.m0);
  // Scale and addition constant follow the point coordinates among the unknowns.
  std::size_t next = static_cast<std::size_t>(per_point * n);
  if (p.scale_unknown == 1 && next < unknowns.size()) {
    const UnknownLine& u = unknowns[next++];
    l.Line(Label("Maßstabsverbesserung") + PasStr(u.increment * 1e6, 12, 4) + " ppm +- " +
           PasStr(r.m0 * std::sqrt(std::fabs(u.cofactor)) * 1e6, 0, 4) + " ppm");
  }
  if (p.add_constant == 1 && next < unknowns.size()) {
    const UnknownLine& u = unknowns[next++];
    l.Line(Label("Additionskonstante") + PasStr(u.increment, 12, 4) + " m +- " +
           PasStr(r.m0 * std::sqrt(std::fabs(u.cofactor)), 0, 4) + " m");
  }

  // The rotations and scale of the GPS vector groups (unknowns when "$RT" says so).
  if (vector_unknowns) {
    const auto groups = static_cast<std::size_t>(vector_groups);
    if (next + 4 * groups <= unknowns.size()) {
      const std::size_t marks_column = 70;  // where the marks begin on a value line
      const char* names[] = {"Rotation um X-Achse (WGS84)", "Rotation um Y-Achse (WGS84)",
                             "Rotation um Z-Achse (WGS84)", "GPS-Maßstabsfaktor"};
      for (std::size_t g = 0; g < groups; ++g) {
        l.Line();
        l.Line(Label("GPS-Transformationsparameter Gruppe " + std::to_string(g)) +
               PasStr(static_cast<long long>(gps.vectors[std::min<std::size_t>(g, kGpsGroups - 1)]), 7) + " Vektoren");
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
                 PasStr(r.m0 * std::sqrt(std::fabs(values[g].q)) * factor, 6, 3) + unit +
                 PasStr(static_cast<long long>(g), 4) + SignificanceMarks(values, g, r.m0, ctx.tg_critical));
        }
      }
    }
  }

  // The transformation parameters of the GPS point groups.
  const std::size_t point_groups = ctx.point_groups.size();
  for (std::size_t g = 0; g < point_groups; ++g) {
    struct Line {
      const char* name;
      double PointGroupParameters::*x;
      double PointGroupParameters::*q;
      double factor;
      int width, decimals;
      const char* unit;  // after each number
      const char* gap;   // after each unit
    };
    const bool grid = t == kNetGrid;
    std::vector<Line> lines = {{"TX", &PointGroupParameters::tx, &PointGroupParameters::q_tx, 1.0, 12, 4, "  m", "   "},
                               {"TY", &PointGroupParameters::ty, &PointGroupParameters::q_ty, 1.0, 12, 4, "  m", "   "}};
    if (!grid) {
      lines.push_back({"TZ", &PointGroupParameters::tz, &PointGroupParameters::q_tz, 1.0, 12, 4, "  m", "   "});
      lines.push_back({"RX", &PointGroupParameters::rx, &PointGroupParameters::q_rx, kArcSecondsPerRadian, 12, 4, "\"", "   "});
      lines.push_back({"RY", &PointGroupParameters::ry, &PointGroupParameters::q_ry, kArcSecondsPerRadian, 12, 4, "\"", "   "});
    }
    lines.push_back({"RZ", &PointGroupParameters::rz, &PointGroupParameters::q_rz, kGonPerRadian, 13, 5, " gon", " "});
    lines.push_back({"dM", &PointGroupParameters::m, &PointGroupParameters::q_m, 1e6, 13, 5, " ppm", " "});
    l.Line();
    l.Line("Transformationsparameter GPS-Punkte Gruppe " + std::to_string(g) + std::string(31, ' ') + "Signifikanz");
    l.Line(std::string(76, ' ') + GroupNumbers(point_groups));
    for (const Line& line : lines) {
      std::vector<GroupValue> values(point_groups);
      for (std::size_t d = 0; d < point_groups; ++d) values[d] = {ctx.point_groups[d].*line.x, ctx.point_groups[d].*line.q};
      const std::string unit = std::string(line.unit) + line.gap;
      l.Line(Label(line.name) + PasStr(values[g].x * line.factor, line.width, line.decimals) + unit + "+-" +
             PasStr(r.m0 * std::sqrt(std::fabs(values[g].q)) * line.factor, line.width - 2, line.decimals) + unit +
             PasStr(static_cast<long long>(g), 1) + SignificanceMarks(values, g, r.m0, ctx.tg_critical));
    }
  }
}

}  // namespace lota::aus
