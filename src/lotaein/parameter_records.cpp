// The listing lines of the parameter records (the parsing is shared with the postprocessor).
#include <string>

#include "text/encoding.h"
#include "text/number_format.h"
#include "records/parameter_records.h"
#include "lotaein/control_reader.h"
#include "lotaein/record_readers.h"
#include "lotaein/undulations.h"

namespace lota::ein {
namespace {

// Fixed-width reals go through PasStr. Integers are written without padding.
std::string Str(double x, int w, int d) { return PasStr(x, w, d); }
std::string Str(long long n) { return std::to_string(n); }

void ListTitle(RunContext& ctx) {
  auto& p = ctx.params;
  // Setting the header title makes later sheet headers carry the run title.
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

void ListNetworkType(RunContext& ctx, const NetworkTypeFindings& n) {
  auto& p = ctx.params;
  auto& l = ctx.listing;
  // Invalid values are reported as errors, but the listing continues.
  if (n.invalid_type) ctx.Error("Falscher Netztyp " + Str(p.network_type));
  if (n.invalid_scale) ctx.Error("Falscher Maßststab." + Str(n.scale_read) + " zul. (0,1).");
  if (n.free_network) {
    l.Line();
    l.Line("Freies Netz ohne Maßstabsunbekannte.");
    l.Line();
  }
  l.Line();
  if (n.unknown_mode) {
    l.Line("Unbekannter Berechnungsmodus, Modus=1 gesetzt.");
  } else {
    // Every mode other than the robust one is listed as the Baarda test.
    l.Line(std::string("Berechnungsmodus : ") + (p.mode == kModeRobust ? "Robuste Schätzung" : "Baarda-Test"));
  }
  l.Line();
  // The iteration count is listed only when at least two iterations were read.
  if (n.iterations_read >= 2) {
    l.Line();
    l.Line(Str(n.iterations_read) + " Iterationen");
    l.Line();
  }
}

void ListEllipsoid(RunContext& ctx) {
  auto& p = ctx.params;
  auto& l = ctx.listing;
  // An unknown ellipsoid is flagged, and its name and parameters are still listed. The flattening
  // is printed as its inverse.
  if (!p.reference.known) l.Line("Fehler : Unbekanntes Ellipsoid.");
  l.Line();
  l.Line(EllipsoidName(p.ellipsoid_code));
  l.Line("Große Halbachse          A =" + Str(p.reference.a, 12, 3));
  l.Line("Abplattung               f = 1/" + Str(1.0 / p.reference.f, 12, 8));
  l.Line("Mittlere Breite des Gebiets =" + Str(p.mean_latitude, 6, 2) + " °");
}

void ListGeoidModel(RunContext& ctx) {
  auto& p = ctx.params;
  auto& l = ctx.listing;
  const int t = p.geoid_type;
  // These lines are accounted for as a block below.
  l.LineUncounted();
  l.LineUncounted(GeoidModelListingLine(t));
  // Types 4 and 9 each add a line on the limit of support points.
  if (t == 4) l.LineUncounted("Maximal 140 Stntzpunkte m÷glich.");
  if (t == 9) l.LineUncounted("Maximal 140 Stützpunkte möglich.");
  // The shift lines list the translations in m, the scale in ppm with the given decimals, and the
  // rotations in arc seconds.
  auto shifts = [&](int dm_decimals) {
    l.LineUncounted("dX=" + Str(p.geoid_dx, 10, 4) + "m dY=" + Str(p.geoid_dy, 10, 4) + "m dZ=" +
                    Str(p.geoid_dz, 10, 4) + "m dM=" + Str(p.geoid_dm, 10, dm_decimals) + "ppm");
    l.LineUncounted("RX=" + Str(p.geoid_rx, 10, 5) + "\" RY=" + Str(p.geoid_ry, 10, 5) + "\" RZ=" +
                    Str(p.geoid_rz, 10, 5) + "\"");
  };
  // extra is the per-type number of lines beyond the blank line and the model name, as charged to
  // the sheet at the end.
  int extra = 0;
  if (t == 4 || t == 9) extra = 1;
  if (t == 10) {
    l.LineUncounted("Transformationsparemeter GRS80 -> Bezugsellipsoid");
    shifts(4);
    extra = 3;
  } else if (t >= 11 && t <= 14) {
    // Types 11 and 13 use a different spelling of the header word than 12 and 14. Changing it
    // changes the listing text.
    const bool misspelt = (t == 11 || t == 13);
    // Only ellipsoid codes 1 to 6 have names here; any other code is listed as unknown.
    const std::string name = (p.geoid_ellipsoid >= 1 && p.geoid_ellipsoid <= 6)
                                 ? EllipsoidName(p.geoid_ellipsoid)
                                 : std::string(" Unbekanntes Ellipsoid");
    l.LineUncounted(std::string(misspelt ? "Transformationsparemeter " : "Transformationsparameter ") +
                    name + " -> Bezugsellipsoid des Landessystems");
    // Type 11 lists dM with five decimals, the other types with four.
    shifts(t == 11 ? 5 : 4);
    // Type 13 names the height reference surface database; the other types name their support
    // point file.
    l.LineUncounted((t == 13 ? "DFHBF Datenbank " : "Stützpunktdatei ") + p.geoid_file);
    extra = 5;
  }
  l.AddSheetLines(2 + extra);
}

void ListLimits(RunContext& ctx, const LimitsFindings& found) {
  auto& p = ctx.params;
  auto& l = ctx.listing;
  // When Beta-Null was replaced, the warning comes before the list of limits.
  if (found.beta_replaced) l.Line("WARNUNG:Beta-Null falsch, Wert auf 80% gesetzt");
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

void ListDistanceFormula(RunContext& ctx, std::optional<int> number) {
  auto& l = ctx.listing;
  // An empty number means the formula did not fit, so only a warning is listed.
  if (!number) {
    l.Line("Warnung: Zu viele Konstanten bei mS.");
    return;
  }
  const int n = *number;
  // n counts from 1, so entry n − 1 is the formula just read. The heading is written only before
  // formula 1.
  const DistanceFormula& m = ctx.params.distance_formulas.entries[static_cast<std::size_t>(n - 1)];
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

void ListDirectionFormula(RunContext& ctx, std::optional<int> number) {
  auto& l = ctx.listing;
  if (!number) {
    l.Line("Warnung: Zu viele Formeln bei mR.");
    return;
  }
  const int n = *number;
  // Unlike distance formulas, direction and height formula lines count on the sheet.
  const DirectionFormula& m = ctx.params.direction_formulas[static_cast<std::size_t>(n - 1)];
  if (n == 1) {
    l.Line();
    l.Line("Konstanten zur Berechnung des mittleren Richtungsfehlers");
    l.Line(std::string(55, '='));
  }
  // A formula with a negative constant is reported as an error and not listed.
  if (HasNegativeConstant(m)) {
    ctx.Error("FEHLER: Negative Konstante bei MR(" + Str(n) + "), Formel nicht zulässig!");
    return;
  }
  l.Line("MR(" + Str(n) + ") = (" + Str(m.mr, 8, 4) + " +" + Str(m.mq, 6, 3) + " / S * Rho) * RM0");
}

void ListHeightFormula(RunContext& ctx, std::optional<int> number) {
  auto& l = ctx.listing;
  if (!number) {
    l.Line("Warnung: Zu viele Formeln bei mH.");
    return;
  }
  const int n = *number;
  const HeightFormula& m = ctx.params.height_formulas[static_cast<std::size_t>(n - 1)];
  if (n == 1) {
    l.Line();
    l.Line("Konstanten zur Berechnung des mittleren Höhenfehlers MH0");
    l.Line(std::string(59, '='));
  }
  if (HasNegativeConstant(m)) {
    ctx.Error("FEHLER: Negative Konstante bei MH(" + Str(n) + "), Formel nicht zulässig!");
    return;
  }
  std::string line = "MH(" + Str(n) + ") = ";
  // Type 1 combines a zenith-angle term, a distance term, a constant term and a refraction term.
  // Type 2 is a polynomial in the distance. Any other type is listed as unknown.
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

void ListVectorAccuracy(RunContext& ctx) {
  auto& p = ctx.params;
  auto& l = ctx.listing;
  l.Line();
  l.Line("Konstanten zur Berechnung des mittleren Fehlers für Vektorkomponeneten");
  l.Line(std::string(70, '='));
  l.Line("MdX = (" + Str(p.mv_ax, 8, 3) + " + " + Str(p.mv_bx, 8, 6) + " * S ) * VM0");
  l.Line("MdY = (" + Str(p.mv_ay, 8, 3) + " + " + Str(p.mv_by, 8, 6) + " * S ) * VM0");
  l.Line("MdZ = (" + Str(p.mv_az, 8, 3) + " + " + Str(p.mv_bz, 8, 6) + " * S ) * VM0");
  l.Line();
}

void ListGroupFactor(RunContext& ctx, const GroupFactorFindings& g, bool vector_group) {
  auto& l = ctx.listing;
  // The $V0 record sets a factor per GPS group and $G0 a factor per GPS point group. An invalid
  // group is listed with the value read.
  if (vector_group) {
    l.Line(g.valid ? "VM0 GPS-Gruppe " + Str(g.group) + "      =" + Str(g.value, 9, 5)
                   : "Unzulässige GPS-Gruppe " + Str(g.group) + " bei $V0" + Str(g.value, 9, 5));
  } else {
    l.Line(g.valid ? "GM0 GPS-Punktgruppe " + Str(g.group) + " =" + Str(g.value, 9, 5)
                   : "Unzulässige GPS-Punktgruppe " + Str(g.group) + " bei $G0" + Str(g.value, 9, 5));
  }
}

void ListVectorTransformation(RunContext& ctx, const VectorTransformationFindings& v) {
  auto& l = ctx.listing;
  l.Line("Eingelesene Transformationsparameter für Raumvektoren");
  l.Line("Rx:" + Str(v.rx, 8, 3) + "\" Ry:" + Str(v.ry, 8, 3) + "\" Rz:" + Str(v.rz, 8, 3) + "\" dm:" +
         Str(v.dm, 8, 3) + "ppm");
  // The line states whether the parameters are unknowns of the adjustment or held fixed.
  l.Line(v.unknowns ? "Parameter sind Unbekannte in der Ausgleichung." : "Parameter wurden fest vorgegeben.");
}

}  // namespace

// Types 1 to 14 have their own line; every other type, 0 included, is listed as not considered.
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

// Records with their own listing are handled first. Any other code is left to
// ParseSimpleParameter, and false means that function did not accept it.
bool ReadParameterRecord(RunContext& ctx, int code, FieldReader& f) {
  auto& p = ctx.params;
  auto& l = ctx.listing;
  auto& r = ctx.reader;
  switch (code) {
    case kRecRD:
      ParseLayout(f, p);
      // Margin and sheet length take effect at once, for all following lines.
      l.SetMargin(p.margin);
      l.SetLinesPerSheet(p.lines_per_sheet);
      return true;
    case kRecAU:
      ParseTitle(f, p);
      ListTitle(ctx);
      return true;
    case kRecNT:
      ListNetworkType(ctx, ParseNetworkType(f, p));
      // Iteration control runs right after the network type has been read and listed.
      RunIterationControl(ctx);
      return true;
    case kRecEL:
      ParseEllipsoid(f, p);
      ListEllipsoid(ctx);
      return true;
    case kRecKS:
      ParseProjection(f, p);
      l.Line("Nullmeridian : " + Str(p.central_meridian) + ". Längengrad.");
      return true;
    case kRecQG:
      ParseGeoidModel(f, p);
      // The geoid model is listed before ConvertGeoidParameters, so the listing shows the values
      // as read. The surface for type 13 is opened only after the conversion.
      ListGeoidModel(ctx);
      ConvertGeoidParameters(p);
      if (p.geoid_type == 13) OpenHeightReferenceSurface(ctx);
      return true;
    case kRecGW: ListLimits(ctx, ParseLimits(f, p)); return true;
    case kRecMS: ListDistanceFormula(ctx, ParseDistanceFormula(f, p, r.distance_formulas_seen)); return true;
    case kRecMR: ListDirectionFormula(ctx, ParseDirectionFormula(f, p, r.direction_formulas_seen)); return true;
    case kRecMH: ListHeightFormula(ctx, ParseHeightFormula(f, p, r.height_formulas_seen)); return true;
    case kRecMV:
      ParseVectorAccuracy(f, p);
      ListVectorAccuracy(ctx);
      return true;
    case kRecMA: ParseConnectionSigmas(f, p); return true;
    case kRecMN: ParseNewPointSigmas(f, p); return true;
    case kRecV0: ListGroupFactor(ctx, ParseGroupFactor(f, p, true), true); return true;
    case kRecG0: ListGroupFactor(ctx, ParseGroupFactor(f, p, false), false); return true;
    case kRecRT: ListVectorTransformation(ctx, ParseVectorTransformation(f, p)); return true;
    case kRecSG:
      // A group number that is too large gives only a warning; the record still counts as handled.
      if (ParseGroup(f, p, true).too_large) l.Line("Warnung: Es sind nur 0-9 GPS-Gruppen möglich");
      return true;
    case kRecWG:
      if (ParseGroup(f, p, false).too_large) l.Line("Warnung: Es sind nur 0-9 GPS Punktgruppen möglich");
      return true;
    default:
      break;
  }
  if (!ParseSimpleParameter(code, f, p)) return false;
  // Only these six simple parameters get a listing line; the others are taken without one.
  switch (code) {
    case kRecR0: l.Line("Richtungen        RM0 =" + Str(p.rm0, 9, 5)); break;
    case kRecS0: l.Line("Strecken          SM0 =" + Str(p.sm0, 9, 5)); break;
    case kRecH0: l.Line("Höhenunterschiede HM0 =" + Str(p.hm0, 9, 5)); break;
    case kRecP0: l.Line("Bewegliche Punkte PM0 =" + Str(p.pm0, 9, 5)); break;
    case kRecYO: l.Line("Koordinatenzuschlag Rechtswert " + Str(p.y_offset, 16, 3)); break;
    case kRecXO: l.Line("Koordinatenzuschlag Hochwert   " + Str(p.x_offset, 16, 3)); break;
    default: break;
  }
  return true;
}

}  // namespace lota::ein
