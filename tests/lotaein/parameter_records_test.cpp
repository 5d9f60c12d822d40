// The parameter section of the listing, line by line, and the values the records leave behind.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "text/version.h"
#include "test_project.h"

namespace lota::ein {
namespace {

using testing::ReadControl;
using testing::TestProject;

const std::vector<std::string> kEveryParameterRecord = {
    "$RD 0 60",
    "$AU Testnetz Süd",
    "$NT 2 0 0 1 1 0",
    "$EL 1 50.5",
    "$QG 0",
    "$GW 0.05 0.003 0.01 0.1 0.03 0.05 10 80 0.1 3 0.3",
    "$MR 0.0003 0.002",
    "$MS E1 0.003 0.0 0.0 0.000002 1.5",
    "$MH 1 0.001 0.002 0.00001 0.001 0.5",
    "$MH 2 0.001 0.0005 0.0 0.001 0.0",
    "$MH 3 1 1 1 1 1",
    "$MV 0.005 0.000001 0.005 0.000001 0.01 0.000002",
    "$MA 0.001 0.001 0.002",
    "$MN 10 10 10",
    "$S0 1.0",
    "$R0 1.0",
    "$H0 1.0",
    "$P0 1.0",
    "$V0 3 2.0",
    "$G0 3 2.0",
    "$RT 0.1 0.2 0.3 1.5 0",
    "$PD punkte.koo",
    "$YO 0",
    "$XO 0",
    "$KS 9 0",
    "$PF 1",
    "$LS 100 200",
    "$SG 3",
    "$WG 2",
    "$$$",
};

TEST(ParameterSection, EveryRecordListsItsLinesExactly) {
  // A fresh project per test keeps files written by one run, such as pass state, from reaching the
  // next.
  TestProject project;
  // The records are read in the order given, so the listing below follows the record order; "$PD",
  // "$PF", "$LS", "$SG", "$WG" and the end record add no lines of their own.
  const auto r = ReadControl(project, kEveryParameterRecord);
  // "$MH 3" names a type other than 1 or 2: it is listed as an unknown formula type, yet still
  // counts as the third height formula and does not fail the run.
  const std::vector<std::string> expected = {
      std::string("LOTA ") + kVersionText,
      "NETZAUSGLEICHUNG: Testnetz Süd",
      "",
      "Berechnet: 12.12.2026 -  21.58 Uhr.",
      "",
      "Programmdimensionen:",
      "====================",
      "10 GPS-Empfänger pro Session",
      "",
      "Berechnungsmodus : Baarda-Test",
      "",
      "",
      "Bessel Ellipsoid",
      "Große Halbachse          A = 6377397.155",
      "Abplattung               f = 1/299.15281280",
      "Mittlere Breite des Gebiets = 50.50 °",
      "",
      "NN-Undulationen werden nicht berücksichtigt.",
      "",
      "Vergleichswerte:",
      "================",
      "Streckenverbesserungen:          0.050 m",
      "Richtungsverbesserungen:        0.0030 gon",
      "Höhenverbesserungen:             0.010 m",
      "Faktor bei robuster Schätzung:    3.00",
      "",
      "Grenzwerte:",
      "===========",
      "EK:                              0.030 m",
      "EGK:                             0.050 m",
      "Alfa-Null:                        0.10 %",
      "Beta-Null:                       80.00 %",
      "Nicht kontrolliert (NK)  :        0.10",
      "",
      "Konstanten zur Berechnung des mittleren Richtungsfehlers",
      std::string(55, '='),
      "MR(1) = (  0.0003 + 0.002 / S * Rho) * RM0",
      "",
      "Konstanten zur Berechnung des mittleren Streckenfehlers, geräteabhängige Maßstabskorrektur",
      std::string(90, '='),
      "E1: MS(1) = (   0.003 +0.000000 * SQRT(S) +0.000000 *SQR(S) +0.000002 * S ) * RS0, "
      "Ma_stabskorrektur:    1.50 ppm",
      "",
      "Konstanten zur Berechnung des mittleren Höhenfehlers MH0",
      std::string(59, '='),
      "MH(1) = mH(Zd)= 0.0010(gon) + mH(S)=( 0.002 + 0.000010* S)(m) + 0.001(m) + mH(Ref.)=  0.50",
      "MH(2) =  0.001(m) + 0.000500 *S(m) + 0.000000 *Sqr(S) (m) + 0.001000 * Sqrt(S) (m)",
      "MH(3) = Unbekanter Formeltyp (1,2)",
      "",
      "Konstanten zur Berechnung des mittleren Fehlers für Vektorkomponeneten",
      std::string(70, '='),
      "MdX = (   0.005 + 0.000001 * S ) * VM0",
      "MdY = (   0.005 + 0.000001 * S ) * VM0",
      "MdZ = (   0.010 + 0.000002 * S ) * VM0",
      "",
      "Strecken          SM0 =  1.00000",
      "Richtungen        RM0 =  1.00000",
      "Höhenunterschiede HM0 =  1.00000",
      "Bewegliche Punkte PM0 =  1.00000",
      "VM0 GPS-Gruppe 3      =  2.00000",
      "GM0 GPS-Punktgruppe 3 =  2.00000",
      "Eingelesene Transformationsparameter für Raumvektoren",
      "Rx:   0.100\" Ry:   0.200\" Rz:   0.300\" dm:   1.500ppm",
      "Parameter wurden fest vorgegeben.",
      "Koordinatenzuschlag Rechtswert            0.000",
      "Koordinatenzuschlag Hochwert              0.000",
      "Nullmeridian : 9. Längengrad.",
  };
  // The whole listing is compared as one vector, so any extra, missing or reordered line fails
  // here, not just a changed text.
  EXPECT_EQ(r.listing, expected);

  const RunContext& ctx = *r.ctx;
  const RunParams& p = ctx.params;
  // No record here is refused, so the unknown height formula type alone leaves the error flag
  // unset.
  EXPECT_FALSE(ctx.error);
  // 10 after the title, then every counted line; the "$MS" lines do not count, "$QG" adds 2.
  EXPECT_EQ(ctx.listing.SheetLines(), 10 + 3 + 5 + 2 + 15 + 4 + 6 + 7 + 4 + 2 + 3 + 2 + 1);
  // "$NT 2" selects the grid network, and its fourth value 1 selects the Baarda test.
  EXPECT_EQ(p.network_type, kNetGrid);
  EXPECT_EQ(p.mode, kModeBaarda);
  EXPECT_EQ(p.iterations, 1);
  // "$V0 3 2.0" stores the square of its factor for vector group 3, 2.0 giving 4.0, while "$G0 3
  // 2.0" keeps 2.0 as it stands.
  EXPECT_DOUBLE_EQ(p.vector_group_factor[3], 4.0);  // squared
  EXPECT_DOUBLE_EQ(p.point_group_factor[3], 2.0);   // not squared
  // Groups without a "$V0" record keep the factor 1.0.
  EXPECT_DOUBLE_EQ(p.vector_group_factor[0], 1.0);
  // "$MS E1" fills the first distance formula; its sixth value, 1.5, is the scale correction in
  // ppm.
  EXPECT_EQ(p.distance_formulas.entries[0].group, "E1");
  EXPECT_DOUBLE_EQ(p.distance_formulas.entries[0].ppm, 1.5);
  // All three "$MH" records count, the one with the unknown type included.
  EXPECT_EQ(p.height_formula_count, 3);
  // "$MA" gives the fixed-point values, its third being the height one; "$MN" gives the new-point
  // values, its first being 10.
  EXPECT_DOUBLE_EQ(p.fixed_mz, 0.002);
  EXPECT_DOUBLE_EQ(p.new_my, 10.0);
  // "$RT" rotations are read in arc seconds and kept in radians: 0.1 / 3600 degrees divided by
  // 57.2958 degrees per radian; the scale 1.5 ppm is kept as 1.5e-6.
  EXPECT_NEAR(p.rt_rx, 0.1 / 3600.0 / 57.295779513082320877, 1e-18);
  EXPECT_DOUBLE_EQ(p.rt_dm, 1.5e-6);
  // Order from "$PF 1", position and height status from "$LS 100 200", central meridian from "$KS
  // 9".
  EXPECT_EQ(p.point_order, 1);
  EXPECT_EQ(p.position_status, 100);
  EXPECT_EQ(p.height_status, 200);
  EXPECT_EQ(p.central_meridian, 9);
  // "$SG 3" sets the vector group; "$WG 2" yields three point groups, one more than its value.
  EXPECT_EQ(p.vector_group, 3);
  EXPECT_EQ(p.point_group_count, 3);
  EXPECT_EQ(ctx.listing.Margin(), 0);
}

// With only the end record, every value comes from the presets and nothing is listed.
TEST(ParameterSection, PresetsWithoutRecords) {
  TestProject project;
  const auto r = ReadControl(project, {"$$$"});
  const RunParams& p = r.ctx->params;
  // Without "$NT" the network type and the iteration count stay 0.
  EXPECT_EQ(p.network_type, 0);
  // Ellipsoid code 1 carries the same semi-major axis that the listing shows for Bessel, and the
  // radii N and M are already computed without any "$EL" record.
  EXPECT_EQ(p.ellipsoid_code, 1);
  EXPECT_DOUBLE_EQ(p.mean_latitude, 50.5);
  EXPECT_DOUBLE_EQ(p.reference.a, 6377397.155);
  EXPECT_GT(p.reference.N, 0.0);
  EXPECT_DOUBLE_EQ(p.fixed_my, 0.0005);
  EXPECT_DOUBLE_EQ(p.new_mz, 30.0);
  EXPECT_DOUBLE_EQ(p.alfa0, 0.1);
  EXPECT_DOUBLE_EQ(p.beta0, 80.0);
  EXPECT_DOUBLE_EQ(p.max_ep, 0.03);
  EXPECT_DOUBLE_EQ(p.max_grzw, 10.0);
  EXPECT_DOUBLE_EQ(p.min_ev, 0.1);
  EXPECT_DOUBLE_EQ(p.robust_factor, 5.0);
  EXPECT_DOUBLE_EQ(p.min_point_distance, 0.3);
  EXPECT_EQ(p.iterations, 0);
  EXPECT_TRUE(r.listing.empty());
  // The pass-state file "ITERCNT" is only written once a "$NT" record is read.
  EXPECT_FALSE(project.Exists("ITERCNT"));  // no "$NT": no pass state
}

// Each case gives a "$NT" record, the lines it lists, whether it fails the run, and the scale,
// mode and iteration count it leaves.
TEST(NetworkType, ChecksInOrder) {
  struct Case {
    const char* record;
    std::vector<std::string> lines;
    bool error;
    int scale, mode, iterations;
  };
  // Type 5 is refused but its mode is still listed; scale 2 is refused the same way; mode 7 is
  // replaced by 1 and only that notice is listed; mode 0 (robust) lists two iterations but stores
  // 9; the free network (type 3) gets scale 0 although its scale value is 1.
  const Case cases[] = {
      {"$NT 5 0 0 1 1", {"Falscher Netztyp 5", "", "Berechnungsmodus : Baarda-Test", ""}, true, 0, 1, 1},
      {"$NT 3 1 1 1 2 0",
       {"", "Freies Netz ohne Maßstabsunbekannte.", "", "", "Berechnungsmodus : Baarda-Test", "", "",
        "2 Iterationen", ""},
       false, 0, 1, 2},
      {"$NT 2 0 0 0 2 0",
       {"", "Berechnungsmodus : Robuste Schätzung", "", "", "2 Iterationen", ""}, false, 0, 0, 9},
      {"$NT 2 0 2 1 1",
       {"Falscher Maßststab.2 zul. (0,1).", "", "Berechnungsmodus : Baarda-Test", ""}, true, 0, 1, 1},
      {"$NT 2 0 1 7 1", {"", "Unbekannter Berechnungsmodus, Modus=1 gesetzt.", ""}, false, 1, 1, 1},
  };
  // A new project per case, so no case sees files or state left by another.
  for (const auto& c : cases) {
    TestProject project;
    const auto r = ReadControl(project, {c.record, "$$$"});
    EXPECT_EQ(r.listing, c.lines) << c.record;
    EXPECT_EQ(r.ctx->error, c.error) << c.record;
    EXPECT_EQ(r.ctx->params.scale_unknown, c.scale) << c.record;
    EXPECT_EQ(r.ctx->params.mode, c.mode) << c.record;
    EXPECT_EQ(r.ctx->params.iterations, c.iterations) << c.record;
  }
}

// The sixth "$NT" value is optional: when it is missing or unreadable the add constant stays 0.
TEST(NetworkType, AddConstantIsOptional) {
  TestProject project;
  EXPECT_EQ(ReadControl(project, {"$NT 2 0 0 1 1 1"}).ctx->params.add_constant, 1);
  TestProject p2;
  EXPECT_EQ(ReadControl(p2, {"$NT 2 0 0 1 1"}).ctx->params.add_constant, 0);
  TestProject p3;
  EXPECT_EQ(ReadControl(p3, {"$NT 2 0 0 1 1 x"}).ctx->params.add_constant, 0);
}

// "$GW" takes beta0 as its eighth value, the robust factor as its tenth and the minimum point
// distance as an optional eleventh.
TEST(Limits, BetaFactorAndMinimumDistance) {
  struct Case {
    const char* record;
    double beta0, factor, min_distance;
    bool warning;
  };
  // 50 and 100 are accepted as beta0, 49.9 and 100.1 are reset to 80 with a warning as the first
  // listing line; factors 3 and 10 are kept, 1 and 10.5 become 2.5; a missing or unreadable
  // eleventh value leaves 0.3.
  const Case cases[] = {
      {"$GW 0.05 0.003 0.01 0.1 0.03 0.05 10 50 0.1 3", 50, 3, 0.3, false},  // ten values
      {"$GW 0.05 0.003 0.01 0.1 0.03 0.05 10 100 0.1 10 0.5", 100, 10, 0.5, false},
      {"$GW 0.05 0.003 0.01 0.1 0.03 0.05 10 49.9 0.1 1 0.5", 80, 2.5, 0.5, true},
      {"$GW 0.05 0.003 0.01 0.1 0.03 0.05 10 100.1 0.1 10.5 x", 80, 2.5, 0.3, true},
  };
  for (const auto& c : cases) {
    TestProject project;
    const auto r = ReadControl(project, {c.record});
    const RunParams& p = r.ctx->params;
    EXPECT_DOUBLE_EQ(p.beta0, c.beta0) << c.record;
    EXPECT_DOUBLE_EQ(p.robust_factor, c.factor) << c.record;
    EXPECT_DOUBLE_EQ(p.min_point_distance, c.min_distance) << c.record;
    ASSERT_FALSE(r.listing.empty());
    EXPECT_EQ(r.listing[0] == "WARNUNG:Beta-Null falsch, Wert auf 80% gesetzt", c.warning) << c.record;
  }
}

// Ten records of each formula kind: only nine are kept, and each tenth one lists its warning
// exactly once.
TEST(Formulas, ATenthFormulaIsReportedAndIgnored) {
  std::vector<std::string> control;
  // i % 10 names the tenth group "E0", so the ninth entry is "E9" with a0 = 0.009.
  for (int i = 1; i <= 10; ++i) control.push_back("$MS E" + std::to_string(i % 10) + " 0.00" + std::to_string(i) + " 0 0 0");
  for (int i = 1; i <= 10; ++i) control.push_back("$MR 0.000" + std::to_string(i) + " 0.001");
  for (int i = 1; i <= 10; ++i) control.push_back("$MH 2 0.00" + std::to_string(i) + " 0 0 0 0");
  TestProject project;
  const auto r = ReadControl(project, control);
  const RunParams& p = r.ctx->params;
  EXPECT_EQ(p.distance_formulas.count, 9);
  EXPECT_EQ(p.direction_formula_count, 9);
  EXPECT_EQ(p.height_formula_count, 9);
  EXPECT_EQ(p.distance_formulas.entries[8].group, "E9");
  EXPECT_DOUBLE_EQ(p.distance_formulas.entries[8].a0, 0.009);
  EXPECT_DOUBLE_EQ(p.distance_formulas.entries[8].ppm, 0.0);  // the line ended after A3
  auto count = [&](const std::string& text) {
    int n = 0;
    for (const auto& l : r.listing) n += l == text;
    return n;
  };
  EXPECT_EQ(count("Warnung: Zu viele Konstanten bei mS."), 1);
  EXPECT_EQ(count("Warnung: Zu viele Formeln bei mR."), 1);
  EXPECT_EQ(count("Warnung: Zu viele Formeln bei mH."), 1);
  // The "$MR" heading is listed once, however many "$MR" records follow.
  EXPECT_EQ(count("Konstanten zur Berechnung des mittleren Richtungsfehlers"), 1);
}

// The constants of "$MR" and "$MH" are standard deviations and their rates: a negative one
// refuses the formula with a listing line and fails the run; the formula keeps its number.
TEST(Formulas, NegativeConstantsAreRefused) {
  // MR(1) and MR(3) have a negative constant, MR(2) does not; MH(1) and MH(2) are refused, MH(3)
  // is accepted, so each kind still counts three formulas.
  TestProject project;
  const auto r = ReadControl(project, {
      "$MR -0.0003 0.002",
      "$MR 0.0003 0.002",
      "$MR 0.0003 -0.002",
      "$MH 1 0.001 0.002 0.00001 0.001 -0.5",
      "$MH 2 0.001 -0.0005 0.0 0.001 0.0",
      "$MH 2 0.001 0.0005 0.0 0.001 0.0",
  });
  std::vector<std::string> formulas;
  for (const auto& l : r.listing) {
    // Only formula lines and refusals are kept, so the headings do not enter the comparison.
    if (l.rfind("MR(", 0) == 0 || l.rfind("MH(", 0) == 0 || l.find("Negative") != std::string::npos) {
      formulas.push_back(l);
    }
  }
  const std::vector<std::string> expected = {
      "FEHLER: Negative Konstante bei MR(1), Formel nicht zulässig!",
      "MR(2) = (  0.0003 + 0.002 / S * Rho) * RM0",
      "FEHLER: Negative Konstante bei MR(3), Formel nicht zulässig!",
      "FEHLER: Negative Konstante bei MH(1), Formel nicht zulässig!",
      "FEHLER: Negative Konstante bei MH(2), Formel nicht zulässig!",
      "MH(3) =  0.001(m) + 0.000500 *S(m) + 0.000000 *Sqr(S) (m) + 0.001000 * Sqrt(S) (m)",
  };
  EXPECT_EQ(formulas, expected);
  EXPECT_TRUE(r.ctx->error);
  EXPECT_EQ(r.ctx->params.direction_formula_count, 3);
  EXPECT_EQ(r.ctx->params.height_formula_count, 3);
}

// Group numbers outside 0 to 9 are reported and left unused.
TEST(Groups, InvalidGroupsAreReported) {
  TestProject project;
  // "$V0 10" and "$G0 -1" list the rejected group with its factor; "$SG 12" and "$WG 10" only
  // warn, and the later "$SG 4" is still applied.
  const auto r = ReadControl(project, {"$V0 10 1.5", "$G0 -1 1.5", "$SG 12", "$WG 10", "$SG 4"});
  const std::vector<std::string> expected = {
      "Unzulässige GPS-Gruppe 10 bei $V0  1.50000",
      "Unzulässige GPS-Punktgruppe -1 bei $G0  1.50000",
      "Warnung: Es sind nur 0-9 GPS-Gruppen möglich",
      "Warnung: Es sind nur 0-9 GPS Punktgruppen möglich",
  };
  EXPECT_EQ(r.listing, expected);
  const RunParams& p = r.ctx->params;
  // No factor changes, since both factor records were rejected.
  for (double f : p.vector_group_factor) EXPECT_EQ(f, 1.0);
  EXPECT_EQ(p.vector_group, 4);
  EXPECT_EQ(p.highest_vector_group, 9);
  // After "$WG 10" the point group is 9 and the count 10.
  EXPECT_EQ(p.point_group, 9);
  EXPECT_EQ(p.point_group_count, 10);
  EXPECT_FALSE(r.ctx->error);
}

// Code 9 lists an error and keeps the preset axis and flattening; code 7 changes axis and
// flattening while still listing the heading "Unbekanntes Ellipsoid".
TEST(Ellipsoid, UnknownCodesAndClarke) {
  TestProject project;
  const auto r = ReadControl(project, {"$EL 9 48", "$EL 7 48"});
  const std::vector<std::string> expected = {
      "Fehler : Unbekanntes Ellipsoid.",
      "",
      "Unbekanntes Ellipsoid",
      "Große Halbachse          A = 6377397.155",
      "Abplattung               f = 1/299.15281280",
      "Mittlere Breite des Gebiets = 48.00 °",
      "",
      "Unbekanntes Ellipsoid",
      "Große Halbachse          A = 6378206.400",
      "Abplattung               f = 1/294.97869820",
      "Mittlere Breite des Gebiets = 48.00 °",
  };
  EXPECT_EQ(r.listing, expected);
  EXPECT_DOUBLE_EQ(r.ctx->params.reference.a, 6378206.4);
}

// Each "$QG" type lists its own lines; types 11 and 12, which name a support file, add one sheet
// line more than they list.
TEST(GeoidModel, ListingAndSheetCountPerType) {
  struct Case {
    std::string record;
    std::vector<std::string> lines;
    int count;
  };
  // Type 10 lists three shifts in m, a scale in ppm and three rotations in arc seconds; types 11
  // and 12 also take the rest of the line as the file name, inner space kept; ellipsoid code 9 in
  // type 12 is listed as unknown.
  const std::vector<Case> cases = {
      {"$QG 5", {"", "Geoid nach Denker System GRS80."}, 2},
      {"$QG 77", {"", "NN-Undulationen werden nicht berücksichtigt."}, 2},
      {"$QG 4",
       {"", "Interpolation von NN-Undulationen mit Stntzpunkten im Netz.", "Maximal 140 Stntzpunkte m÷glich."},
       3},
      {"$QG 9",
       {"", "Interpolation von lokalen NN-Undulationen mit Stützpunkttabelle,", "Maximal 140 Stützpunkte möglich."},
       3},
      {"$QG 10 1.5 -2.25 3 4.5 0.1 0.2 0.3",
       {"", "Darmstädter Geoid", "Transformationsparemeter GRS80 -> Bezugsellipsoid",
        "dX=    1.5000m dY=   -2.2500m dZ=    3.0000m dM=    4.5000ppm",
        "RX=   0.10000\" RY=   0.20000\" RZ=   0.30000\""},
       5},
      {"$QG 11 1 2 3 4.123456 0.1 0.2 0.3 1 GEOID NBL.DAT ",
       {"", "IFAG Geoid neue Bundesländer",
        "Transformationsparemeter Bessel Ellipsoid -> Bezugsellipsoid des Landessystems",
        "dX=    1.0000m dY=    2.0000m dZ=    3.0000m dM=   4.12346ppm",
        "RX=   0.10000\" RY=   0.20000\" RZ=   0.30000\"", "Stützpunktdatei GEOID NBL.DAT"},
       7},
      {"$QG 12 0 0 0 0 0 0 0 9 egg97.dat",
       {"", "EGG97", "Transformationsparameter  Unbekanntes Ellipsoid -> Bezugsellipsoid des Landessystems",
        "dX=    0.0000m dY=    0.0000m dZ=    0.0000m dM=    0.0000ppm",
        "RX=   0.00000\" RY=   0.00000\" RZ=   0.00000\"", "Stützpunktdatei egg97.dat"},
       7},
  };
  for (const auto& c : cases) {
    TestProject project;
    // The record after "$QG" is read normally.
    const auto r = ReadControl(project, {c.record, "$S0 2"});
    auto lines = c.lines;
    lines.push_back("Strecken          SM0 =  2.00000");
    EXPECT_EQ(r.listing, lines) << c.record;
    EXPECT_EQ(r.ctx->listing.SheetLines(), c.count + 1) << c.record;
  }
  TestProject project;
  // 4 ppm is kept as 4e-6, and 3600 arc seconds, one degree, as 1 / 57.2958 radians.
  const auto r = ReadControl(project, {"$QG 10 1 2 3 4 3600 0 0"});
  EXPECT_DOUBLE_EQ(r.ctx->params.geoid_dm, 4e-6);
  EXPECT_NEAR(r.ctx->params.geoid_rx, 1.0 / 57.295779513082320877, 1e-15);
}

}  // namespace
}  // namespace lota::ein
