// The statistics sheet at the end of the listing after the adjustment.
#include <cmath>
#include <string>

#include "common/encoding.h"
#include "common/number_format.h"
#include "lotaaus/driver.h"
#include "lotaaus/observation_sections.h"

namespace lota::aus {
namespace {

std::string Label(const std::string& text) { return PadRight(text, 40) + ":"; }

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
  double pvv_points = 0.0, r_connection = 0.0;
  const int per_point = k.CoordinatesPerPoint();
  for (std::size_t i = r.next_row; i < r.residuals.size() && i < r.weights.size(); ++i) {
    const double pw = r.weights[i];
    pvv_points += pw * r.residuals[i].residual * r.residuals[i].residual;
    const std::size_t point = (i - r.next_row) / static_cast<std::size_t>(per_point);
    if (point < ctx.points.Size() && ctx.points[point].Festpunkt) r_connection += pw * r.residuals[i].variance;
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
  if (connection_rows) m0_line("m0 Anschlußpunkte", 0.0, r_connection);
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
}

}  // namespace lota::aus
