// The parameter records of the control file and their listing lines.
#include <string>

#include "common/encoding.h"
#include "common/number_format.h"
#include "lotaein/control_reader.h"
#include "lotaein/record_readers.h"
#include "lotaein/undulations.h"

namespace lota::ein {
namespace {

using Result = FieldReader::Result;

std::string Str(double x, int w, int d) { return PasStr(x, w, d); }
std::string Str(long long n) { return std::to_string(n); }

constexpr double kArcSecondsPerRadian = 3600.0 * 57.295779513082320877;

void ReadLayout(RunContext& ctx, FieldReader& f) {
  auto& p = ctx.params;
  f.Int(p.margin);
  f.Int(p.lines_per_sheet);
  ctx.listing.SetMargin(p.margin);
  ctx.listing.SetLinesPerSheet(p.lines_per_sheet);
}

void ReadTitle(RunContext& ctx, FieldReader& f) {
  auto& p = ctx.params;
  p.title = std::string(Trim(f.Rest()));
  ctx.listing.Header().title = p.title;
  auto& l = ctx.listing;
  l.Line("LOTA " + ctx.version);
  l.Line("NETZAUSGLEICHUNG: " + p.title);
  l.Line();
  l.Line("Berechnet: " + ctx.clock.date + " - " + Str(ctx.clock.time, 6, 2) + " Uhr.");
  l.Line();
  l.Line("Programmdimensionen:");
  l.Line("====================");
  l.Line("10 GPS-Empfänger pro Session");
  l.SetSheetLines(10);
}

void ReadNetworkType(RunContext& ctx, FieldReader& f) {
  auto& p = ctx.params;
  auto& l = ctx.listing;
  f.Int(p.network_type);
  f.Int(p.free_network);
  f.Int(p.scale_unknown);
  f.Int(p.mode);
  f.Int(p.iterations);
  int add = 0;
  if (f.Int(add) != Result::kOk) add = 0;
  p.add_constant = add;

  if (!IsValidNetworkType(p.network_type)) {
    ctx.Error("Falscher Netztyp " + Str(p.network_type));
  }
  if (p.scale_unknown != 0 && p.scale_unknown != 1) {
    ctx.Error("Falscher Maßststab." + Str(p.scale_unknown) + " zul. (0,1).");
    p.scale_unknown = 0;
  }
  if (p.free_network >= 1) {
    l.Line();
    l.Line("Freies Netz ohne Maßstabsunbekannte.");
    l.Line();
    p.scale_unknown = 0;
  }
  if (p.mode != kModeRobust && p.mode != kModeBaarda) {
    l.Line();
    l.Line("Unbekannter Berechnungsmodus, Modus=1 gesetzt.");
    l.Line();
    p.mode = kModeBaarda;
  } else {
    l.Line();
    l.Line(std::string("Berechnungsmodus : ") +
           (p.mode == kModeRobust ? "Robuste Schätzung" : "Baarda-Test"));
    l.Line();
  }
  if (p.iterations >= 2) {
    l.Line();
    l.Line(Str(p.iterations) + " Iterationen");
    l.Line();
  }
  // Robust estimation always runs nine passes, whatever the record asked for.
  if (p.mode == kModeRobust) p.iterations = 9;
  RunIterationControl(ctx);
}

void ReadEllipsoid(RunContext& ctx, FieldReader& f) {
  auto& p = ctx.params;
  auto& l = ctx.listing;
  f.Int(p.ellipsoid_code);
  f.Real(p.mean_latitude);
  p.reference = EllipsoidRecord(p.ellipsoid_code, p.mean_latitude);
  if (!p.reference.known) l.Line("Fehler : Unbekanntes Ellipsoid.");
  l.Line();
  l.Line(EllipsoidName(p.ellipsoid_code));
  l.Line("Große Halbachse          A =" + Str(p.reference.a, 12, 3));
  l.Line("Abplattung               f = 1/" + Str(1.0 / p.reference.f, 12, 8));
  l.Line("Mittlere Breite des Gebiets =" + Str(p.mean_latitude, 6, 2) + " °");
}

void ReadProjection(RunContext& ctx, FieldReader& f) {
  auto& p = ctx.params;
  f.Int(p.central_meridian);
  f.Int(p.projection);
  ctx.listing.Line("Nullmeridian : " + Str(p.central_meridian) + ". Längengrad.");
}

void ReadGeoidModel(RunContext& ctx, FieldReader& f) {
  auto& p = ctx.params;
  auto& l = ctx.listing;
  f.Int(p.geoid_type);
  const int t = p.geoid_type;
  if (t >= 10 && t <= 14) {
    f.Real(p.geoid_dx);
    f.Real(p.geoid_dy);
    f.Real(p.geoid_dz);
    f.Real(p.geoid_dm);
    f.Real(p.geoid_rx);
    f.Real(p.geoid_ry);
    f.Real(p.geoid_rz);
  }
  if (t >= 11 && t <= 14) {
    f.Int(p.geoid_ellipsoid);
    p.geoid_file = std::string(Trim(f.Rest()));
  }
  // These lines are accounted for as a block below.
  l.LineUncounted();
  l.LineUncounted(GeoidModelListingLine(t));
  if (t == 4) l.LineUncounted("Maximal 140 Stntzpunkte m÷glich.");
  if (t == 9) l.LineUncounted("Maximal 140 Stützpunkte möglich.");
  auto shifts = [&](int dm_decimals) {
    l.LineUncounted("dX=" + Str(p.geoid_dx, 10, 4) + "m dY=" + Str(p.geoid_dy, 10, 4) + "m dZ=" +
                    Str(p.geoid_dz, 10, 4) + "m dM=" + Str(p.geoid_dm, 10, dm_decimals) + "ppm");
    l.LineUncounted("RX=" + Str(p.geoid_rx, 10, 5) + "\" RY=" + Str(p.geoid_ry, 10, 5) + "\" RZ=" +
                    Str(p.geoid_rz, 10, 5) + "\"");
  };
  int extra = 0;
  if (t == 4 || t == 9) extra = 1;
  if (t == 10) {
    l.LineUncounted("Transformationsparemeter GRS80 -> Bezugsellipsoid");
    shifts(4);
    extra = 3;
  } else if (t >= 11 && t <= 14) {
    const bool misspelt = (t == 11 || t == 13);
    const std::string name = (p.geoid_ellipsoid >= 1 && p.geoid_ellipsoid <= 6)
                                 ? EllipsoidName(p.geoid_ellipsoid)
                                 : std::string(" Unbekanntes Ellipsoid");
    l.LineUncounted(std::string(misspelt ? "Transformationsparemeter " : "Transformationsparameter ") +
                    name + " -> Bezugsellipsoid des Landessystems");
    shifts(t == 11 ? 5 : 4);
    l.LineUncounted((t == 13 ? "DFHBF Datenbank " : "Stützpunktdatei ") + p.geoid_file);
    extra = 5;
  }
  l.AddSheetLines(2 + extra);
  if (t >= 10 && t <= 14) {
    p.geoid_rx /= kArcSecondsPerRadian;
    p.geoid_ry /= kArcSecondsPerRadian;
    p.geoid_rz /= kArcSecondsPerRadian;
    p.geoid_dm /= 1e6;
  }
  if (t == 13) OpenHeightReferenceSurface(ctx);
}

void ReadLimits(RunContext& ctx, FieldReader& f) {
  auto& p = ctx.params;
  auto& l = ctx.listing;
  f.Real(p.max_v_distance);
  f.Real(p.max_v_direction);
  f.Real(p.max_v_height);
  f.Real(p.alfa0);
  f.Real(p.max_ep);
  f.Real(p.max_egp);
  f.Real(p.max_grzw);
  f.Real(p.beta0);
  f.Real(p.min_ev);
  f.Real(p.robust_factor);
  if (f.Real(p.min_point_distance) != Result::kOk) p.min_point_distance = 0.3;
  if (p.beta0 < 50.0 || p.beta0 > 100.0) {
    l.Line("WARNUNG:Beta-Null falsch, Wert auf 80% gesetzt");
    p.beta0 = 80.0;
  }
  if (p.robust_factor <= 1.0 || p.robust_factor > 10.0) p.robust_factor = 2.5;
  l.Line();
  l.Line("Vergleichswerte:");
  l.Line("================");
  l.Line("Streckenverbesserungen:       " + Str(p.max_v_distance, 8, 3) + " m");
  l.Line("Richtungsverbesserungen:      " + Str(p.max_v_direction, 8, 4) + " gon");
  l.Line("Höhenverbesserungen:          " + Str(p.max_v_height, 8, 3) + " m");
  l.Line("Faktor bei robuster Schätzung:" + Str(p.robust_factor, 8, 2));
  l.Line();
  l.Line("Grenzwerte:");
  l.Line("===========");
  l.Line("EK:                           " + Str(p.max_ep, 8, 3) + " m");
  l.Line("EGK:                          " + Str(p.max_egp, 8, 3) + " m");
  l.Line("Alfa-Null:                    " + Str(p.alfa0, 8, 2) + " %");
  l.Line("Beta-Null:                    " + Str(p.beta0, 8, 2) + " %");
  l.Line("Nicht kontrolliert (NK)  :    " + Str(p.min_ev, 8, 2));
}

void ReadDistanceFormula(RunContext& ctx, FieldReader& f) {
  auto& p = ctx.params;
  auto& l = ctx.listing;
  if (++ctx.reader.distance_formulas_seen > kMaxFormulas) {
    l.Line("Warnung: Zu viele Konstanten bei mS.");
    return;
  }
  DistanceFormula m;
  m.group = f.Columns(5, 2);
  f.Real(m.a0);
  f.Real(m.a1);
  f.Real(m.a2);
  f.Real(m.a3);
  f.Real(m.ppm);
  const int n = ++p.distance_formulas.count;
  p.distance_formulas.entries[static_cast<std::size_t>(n - 1)] = m;
  // The formula lines do not count on the sheet.
  if (n == 1) {
    l.LineUncounted();
    l.LineUncounted("Konstanten zur Berechnung des mittleren Streckenfehlers, geräteabhängige Maßstabskorrektur");
    l.LineUncounted(std::string(90, '='));
  }
  l.LineUncounted(m.group + ": MS(" + Str(n) + ") = (" + Str(m.a0, 8, 3) + " +" + Str(m.a1, 8, 6) +
                  " * SQRT(S) +" + Str(m.a2, 8, 6) + " *SQR(S) +" + Str(m.a3, 8, 6) +
                  " * S ) * RS0, Ma_stabskorrektur:" + Str(m.ppm, 8, 2) + " ppm");
}

void ReadDirectionFormula(RunContext& ctx, FieldReader& f) {
  auto& p = ctx.params;
  auto& l = ctx.listing;
  if (++ctx.reader.direction_formulas_seen > kMaxFormulas) {
    l.Line("Warnung: Zu viele Formeln bei mR.");
    return;
  }
  DirectionFormula m;
  f.Real(m.mr);
  f.Real(m.mq);
  const int n = ++p.direction_formula_count;
  p.direction_formulas[static_cast<std::size_t>(n - 1)] = m;
  if (n == 1) {
    l.Line();
    l.Line("Konstanten zur Berechnung des mittleren Richtungsfehlers");
    l.Line(std::string(55, '='));
  }
  l.Line("MR(" + Str(n) + ") = (" + Str(m.mr, 8, 4) + " +" + Str(m.mq, 6, 3) + " / S * Rho) * RM0");
}

void ReadHeightFormula(RunContext& ctx, FieldReader& f) {
  auto& p = ctx.params;
  auto& l = ctx.listing;
  if (++ctx.reader.height_formulas_seen > kMaxFormulas) {
    l.Line("Warnung: Zu viele Formeln bei mH.");
    return;
  }
  HeightFormula m;
  f.Int(m.type);
  f.Real(m.a0);
  f.Real(m.a1);
  f.Real(m.a2);
  f.Real(m.a3);
  f.Real(m.a4);
  const int n = ++p.height_formula_count;
  p.height_formulas[static_cast<std::size_t>(n - 1)] = m;
  if (n == 1) {
    l.Line();
    l.Line("Konstanten zur Berechnung des mittleren Höhenfehlers MH0");
    l.Line(std::string(59, '='));
  }
  std::string line = "MH(" + Str(n) + ") = ";
  if (m.type == 1) {
    line += "mH(Zd)=" + Str(m.a0, 7, 4) + "(gon) + mH(S)=(" + Str(m.a1, 6, 3) + " + " + Str(m.a2, 8, 6) +
            "* S)(m) +" + Str(m.a3, 6, 3) + "(m) + mH(Ref.)=" + Str(m.a4, 6, 2);
  } else if (m.type == 2) {
    line += Str(m.a0, 6, 3) + "(m) + " + Str(m.a1, 8, 6) + " *S(m) + " + Str(m.a2, 8, 6) +
            " *Sqr(S) (m) + " + Str(m.a3, 8, 6) + " * Sqrt(S) (m)";
  } else {
    line += "Unbekanter Formeltyp (1,2)";
  }
  l.Line(line);
}

void ReadVectorAccuracy(RunContext& ctx, FieldReader& f) {
  auto& p = ctx.params;
  auto& l = ctx.listing;
  f.Real(p.mv_ax);
  f.Real(p.mv_bx);
  f.Real(p.mv_ay);
  f.Real(p.mv_by);
  f.Real(p.mv_az);
  f.Real(p.mv_bz);
  p.vector_accuracy_given = true;
  l.Line();
  l.Line("Konstanten zur Berechnung des mittleren Fehlers für Vektorkomponeneten");
  l.Line(std::string(70, '='));
  l.Line("MdX = (" + Str(p.mv_ax, 8, 3) + " + " + Str(p.mv_bx, 8, 6) + " * S ) * VM0");
  l.Line("MdY = (" + Str(p.mv_ay, 8, 3) + " + " + Str(p.mv_by, 8, 6) + " * S ) * VM0");
  l.Line("MdZ = (" + Str(p.mv_az, 8, 3) + " + " + Str(p.mv_bz, 8, 6) + " * S ) * VM0");
  l.Line();
}

void ReadVarianceFactor(RunContext& ctx, FieldReader& f, double& factor, const char* text) {
  f.Real(factor);
  ctx.listing.Line(text + Str(factor, 9, 5));
}

void ReadGroupFactor(RunContext& ctx, FieldReader& f, bool vector_group) {
  auto& p = ctx.params;
  int g = 0;
  double v = 0.0;
  f.Int(g);
  f.Real(v);
  const bool valid = g >= 0 && g < kGpsGroups;
  if (vector_group) {
    if (valid) {
      p.vector_group_factor[static_cast<std::size_t>(g)] = v * v;
      ctx.listing.Line("VM0 GPS-Gruppe " + Str(g) + "      =" + Str(v, 9, 5));
    } else {
      ctx.listing.Line("Unzulässige GPS-Gruppe " + Str(g) + " bei $V0" + Str(v, 9, 5));
    }
  } else {
    if (valid) {
      p.point_group_factor[static_cast<std::size_t>(g)] = v;
      ctx.listing.Line("GM0 GPS-Punktgruppe " + Str(g) + " =" + Str(v, 9, 5));
    } else {
      ctx.listing.Line("Unzulässige GPS-Punktgruppe " + Str(g) + " bei $G0" + Str(v, 9, 5));
    }
  }
}

void ReadVectorTransformation(RunContext& ctx, FieldReader& f) {
  auto& p = ctx.params;
  auto& l = ctx.listing;
  double rx = 0, ry = 0, rz = 0, dm = 0;
  int flag = 0;
  f.Real(rx);
  f.Real(ry);
  f.Real(rz);
  f.Real(dm);
  f.Int(flag);
  l.Line("Eingelesene Transformationsparameter für Raumvektoren");
  l.Line("Rx:" + Str(rx, 8, 3) + "\" Ry:" + Str(ry, 8, 3) + "\" Rz:" + Str(rz, 8, 3) + "\" dm:" +
         Str(dm, 8, 3) + "ppm");
  l.Line(flag == 1 ? "Parameter sind Unbekannte in der Ausgleichung." : "Parameter wurden fest vorgegeben.");
  p.vector_transformation_given = true;
  p.rt_rx = rx / kArcSecondsPerRadian;
  p.rt_ry = ry / kArcSecondsPerRadian;
  p.rt_rz = rz / kArcSecondsPerRadian;
  p.rt_dm = dm / 1e6;
  p.rt_unknowns = flag == 1 ? 1 : 0;
}

void ReadGroup(RunContext& ctx, FieldReader& f, bool vector_group) {
  auto& p = ctx.params;
  int g = vector_group ? p.vector_group : p.point_group;
  f.Int(g);
  if (g >= kGpsGroups) {
    ctx.listing.Line(vector_group ? "Warnung: Es sind nur 0-9 GPS-Gruppen möglich"
                                  : "Warnung: Es sind nur 0-9 GPS Punktgruppen möglich");
    g = kGpsGroups - 1;
  }
  if (vector_group) {
    p.vector_group = g;
    if (g > p.highest_vector_group) p.highest_vector_group = g;
  } else {
    p.point_group = g;
    if (g + 1 > p.point_group_count) p.point_group_count = g + 1;
  }
}

}  // namespace

bool IsValidNetworkType(int code) {
  switch (code) {
    case kNetHeight:
    case kNetGrid:
    case kNetMixedGrid:
    case kNetGeographic:
    case kNetCartesian:
    case kNetCartesianTrf:
    case kNetMixedGeographic:
    case kNetMixedEllipsoidal:
      return true;
    default:
      return false;
  }
}

const char* GeoidModelListingLine(int type) {
  switch (type) {
    case 1: return "Quasigeoid nach Lelgemann Datum Rauenberg.";
    case 2: return "Quasigeoid nach Lelgemann Datum Heitz 1970.";
    case 3: return "NN-Undulationen werden eingelesen.";
    case 4: return "Interpolation von NN-Undulationen mit Stntzpunkten im Netz.";
    case 5: return "Geoid nach Denker System GRS80.";
    case 6: return "Geoid nach Denker System DHDN.";
    case 7: return "Geoid nach Denker System ED50.";
    case 8: return "Geoid nach Denker, spezielle DHDN Basislagerung.";
    case 9: return "Interpolation von lokalen NN-Undulationen mit Stützpunkttabelle,";
    case 10: return "Darmstädter Geoid";
    case 11: return "IFAG Geoid neue Bundesländer";
    case 12: return "EGG97";
    case 13: return "Digitale Finite Elemente Höhenbezugsfläche (DFHBF)";
    case 14: return "SatNiv Geoid für Deutschland";
    default: return "NN-Undulationen werden nicht berücksichtigt.";
  }
}

bool ReadParameterRecord(RunContext& ctx, int code, FieldReader& f) {
  auto& p = ctx.params;
  auto& l = ctx.listing;
  switch (code) {
    case kRecRD: ReadLayout(ctx, f); return true;
    case kRecAU: ReadTitle(ctx, f); return true;
    case kRecNT: ReadNetworkType(ctx, f); return true;
    case kRecEL: ReadEllipsoid(ctx, f); return true;
    case kRecKS: ReadProjection(ctx, f); return true;
    case kRecQG: ReadGeoidModel(ctx, f); return true;
    case kRecGW: ReadLimits(ctx, f); return true;
    case kRecMS: ReadDistanceFormula(ctx, f); return true;
    case kRecMR: ReadDirectionFormula(ctx, f); return true;
    case kRecMH: ReadHeightFormula(ctx, f); return true;
    case kRecMV: ReadVectorAccuracy(ctx, f); return true;
    case kRecMA:
      f.Real(p.fixed_my);
      f.Real(p.fixed_mx);
      f.Real(p.fixed_mz);
      return true;
    case kRecMN:
      f.Real(p.new_my);
      f.Real(p.new_mx);
      f.Real(p.new_mz);
      return true;
    case kRecR0: ReadVarianceFactor(ctx, f, p.rm0, "Richtungen        RM0 ="); return true;
    case kRecS0: ReadVarianceFactor(ctx, f, p.sm0, "Strecken          SM0 ="); return true;
    case kRecH0: ReadVarianceFactor(ctx, f, p.hm0, "Höhenunterschiede HM0 ="); return true;
    case kRecP0: ReadVarianceFactor(ctx, f, p.pm0, "Bewegliche Punkte PM0 ="); return true;
    case kRecV0: ReadGroupFactor(ctx, f, true); return true;
    case kRecG0: ReadGroupFactor(ctx, f, false); return true;
    case kRecRT: ReadVectorTransformation(ctx, f); return true;
    case kRecYO:
      f.Real(p.y_offset);
      l.Line("Koordinatenzuschlag Rechtswert " + Str(p.y_offset, 16, 3));
      return true;
    case kRecXO:
      f.Real(p.x_offset);
      l.Line("Koordinatenzuschlag Hochwert   " + Str(p.x_offset, 16, 3));
      return true;
    case kRecPF: f.Int(p.point_order); return true;
    case kRecLS:
      f.Int(p.position_status);
      f.Int(p.height_status);
      return true;
    case kRecSG: ReadGroup(ctx, f, true); return true;
    case kRecWG: ReadGroup(ctx, f, false); return true;
    default: return false;
  }
}

}  // namespace lota::ein
