// The adjustment parameters without widgets: the control file read back by the preprocessor's
// own reader, the stored defaults, the rules between the controls, the file lists and paths, and
// the weight factors adapted from the listing after the adjustment.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QSettings>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "records/control_record.h"
#include "records/parameter_records.h"
#include "shell/control_file.h"
#include "shell/parameters.h"
#include "shell/weight_factors.h"
#include "text/encoding.h"
#include "shell_test_support.h"

namespace lota::shell {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::Bytes;
using testing::Write;

// What the preprocessor's reader takes from a control file.
struct ReadBack {
  RunParams p;
  NetworkTypeFindings network;
  VectorTransformationFindings rt;
  std::string point_file;                               // "$PD"
  std::map<std::string, std::vector<std::string>> files;  // include key -> names
  std::map<std::string, int> count;                       // records per key
  std::vector<std::pair<int, double>> vector_groups, point_groups;  // as written
};

ReadBack ReadControlFile(const fs::path& file) {
  ReadBack r;
  ControlStream stream;
  // EXPECT rather than ASSERT, because gtest's fatal assertions only work in functions that return
  // void. A failed open is reported, and the helper still returns whatever the loop gathered.
  EXPECT_TRUE(stream.OpenMain(file));
  // The running counters for the distance, direction and height formula records are declared
  // outside the loop, so their state carries across the repeated records of each kind instead of
  // starting again with every key.
  int ms = 0, mr = 0, mh = 0;
  while (stream.NextKey()) {
    const int code = stream.Code();
    FieldReader f = stream.Fields();
    // Each key is counted before the end check, so the end record itself appears in count. The
    // tests rely on this when they expect count.at("$$$") to be 1.
    ++r.count[std::string(stream.Key())];
    // Anything after the end record is never looked at; the loop stops here rather than handing
    // the end code to a parser.
    if (code == kRecEnd) break;
    switch (code) {
      case kRecRD: ParseLayout(f, r.p); break;
      case kRecAU: ParseTitle(f, r.p); break;
      case kRecNT: r.network = ParseNetworkType(f, r.p); break;
      case kRecEL: ParseEllipsoid(f, r.p); break;
      case kRecKS: ParseProjection(f, r.p); break;
      case kRecQG: ParseGeoidModel(f, r.p); break;
      case kRecGW: ParseLimits(f, r.p); break;
      case kRecMS: ParseDistanceFormula(f, r.p, ms); break;
      case kRecMR: ParseDirectionFormula(f, r.p, mr); break;
      case kRecMH: ParseHeightFormula(f, r.p, mh); break;
      case kRecMA: ParseConnectionSigmas(f, r.p); break;
      case kRecMN: ParseNewPointSigmas(f, r.p); break;
      // Vector and point group factors share one parser, told apart by the flag. Each record adds
      // a (group, value) pair to its own list in file order, so duplicates are kept rather than
      // overwritten.
      case kRecV0:
      case kRecG0: {
        const GroupFactorFindings g = ParseGroupFactor(f, r.p, code == kRecV0);
        (code == kRecV0 ? r.vector_groups : r.point_groups).emplace_back(g.group, g.value);
        break;
      }
      case kRecRT: r.rt = ParseVectorTransformation(f, r.p); break;
      // The point-file record carries its path as the trimmed rest of the line. A later record of
      // this kind replaces an earlier one.
      case kRecPD: r.point_file = std::string(Trim(f.Rest())); break;
      default:
        // Include records keep every name. For the repeated records of one key, the names collect
        // in the order written. One leading character is dropped before trimming, and only when
        // the rest is non-empty, since remove_prefix on an empty view is undefined.
        if (IsIncludeRecord(code)) {
          std::string_view rest = f.Rest();
          if (!rest.empty()) rest.remove_prefix(1);
          r.files[std::string(stream.Key())].emplace_back(Trim(rest));
        } else {
          // Every code not handled above and not an include record goes to the generic parser,
          // which fills the matching field of p.
          ParseSimpleParameter(code, f, r.p);
        }
    }
  }
  return r;
}

// Composes the record, writes it into dir and reads it back with ReadControlFile. A refusal or a
// failed write is reported, but the read still happens, so later expectations show what came back.
ReadBack ComposeAndRead(const ParameterRecord& record, const fs::path& dir) {
  const ControlFileText file = ComposeControlFile(record);
  EXPECT_FALSE(file.refusal) << *file.refusal;
  std::string error;
  EXPECT_TRUE(WriteControlFile(dir, file.text, error)) << error;
  // Reads the upper-case name. The tests that use this helper always start from a directory
  // without a differently spelled control file, so this is the name WriteControlFile uses.
  return ReadControlFile(dir / "LOTA.EIN");
}

// Numbers are compared as the text NumberText gives them, so each read value is matched against
// the same text the record shows for its column.
std::string N(double value) { return NumberText(value); }

// One field of the round trip: the text it is set from, and what the reader must give back.
struct FieldCase {
  // The record column the case is set through, as named in the parameter tables.
  std::string column;
  // The text handed to SetFromText, parsed as a user would type it.
  std::string value;
  std::string expected;  // "" = the record's own text of the value
  // Pulls the corresponding value out of what the reader produced, already turned into text.
  std::function<std::string(const ReadBack&)> read;
};

std::vector<FieldCase> RoundTripCases() {
  using R = const ReadBack&;
  // Where expected is given, it pins the read-back text instead of the record's own. For example,
  // "Robuste Schätzung" set to 1 must come back as mode 0, and "Netztyp" set to 3 as code 3.
  std::vector<FieldCase> cases = {
      {"Ausdrucktitelzeile", "Netz Süd-Ost 2024", "", [](R r) { return r.p.title; }},
      {"Zeilen", "60", "", [](R r) { return N(r.p.lines_per_sheet); }},
      {"Rand", "7", "", [](R r) { return N(r.p.margin); }},
      {"Netztyp", "3", "3", [](R r) { return N(r.p.network_type); }},
      {"Streckenmaßstab", "1", "", [](R r) { return N(r.p.scale_unknown); }},
      {"Robuste Schätzung", "1", "0", [](R r) { return N(r.p.mode); }},
      {"Iterationen", "4", "", [](R r) { return N(r.network.iterations_read); }},
      {"Schätzfaktor", "7", "", [](R r) { return N(r.p.robust_factor); }},
      {"Ellipsoid", "3", "", [](R r) { return N(r.p.ellipsoid_code); }},
      {"Mittlere Breite", "48.25", "", [](R r) { return N(r.p.mean_latitude); }},
      {"Abbildung", "1", "", [](R r) { return N(r.p.projection); }},
      {"Nullmeridian", "15", "", [](R r) { return N(r.p.central_meridian); }},
      {"Y-Offset", "4500000", "", [](R r) { return N(r.p.y_offset); }},
      {"X-Offset", "5000000.5", "", [](R r) { return N(r.p.x_offset); }},
      {"Lagestatus", "150", "", [](R r) { return N(r.p.position_status); }},
      {"Höhenstatus", "160", "", [](R r) { return N(r.p.height_status); }},
      {"XY-Reihenfolge", "1", "", [](R r) { return N(r.p.point_order); }},
      {"Quasigeoid", "11", "", [](R r) { return N(r.p.geoid_type); }},
      {"QGdX", "600.5", "", [](R r) { return N(r.p.geoid_dx); }},
      {"QGdY", "-110.25", "", [](R r) { return N(r.p.geoid_dy); }},
      {"QGdZ", "400", "", [](R r) { return N(r.p.geoid_dz); }},
      {"QGdM", "7.5", "", [](R r) { return N(r.p.geoid_dm); }},
      {"QGrX", "2.5", "", [](R r) { return N(r.p.geoid_rx); }},
      {"QGrY", "-0.125", "", [](R r) { return N(r.p.geoid_ry); }},
      {"QGrZ", "-1.5", "", [](R r) { return N(r.p.geoid_rz); }},
      {"GeoidBezugsellipsoid", "3", "", [](R r) { return N(r.p.geoid_ellipsoid); }},
      {"GeoidStuetzpunktDatei", "/srv/geoid/GEOID NBL.DAT", "", [](R r) { return r.p.geoid_file; }},
      {"MaxVST", "0.25", "", [](R r) { return N(r.p.max_v_distance); }},
      {"MaxVRI", "0.02", "", [](R r) { return N(r.p.max_v_direction); }},
      {"MaxVDH", "0.04", "", [](R r) { return N(r.p.max_v_height); }},
      {"Alfa0", "0.5", "", [](R r) { return N(r.p.alfa0); }},
      {"MaxEP", "0.06", "", [](R r) { return N(r.p.max_ep); }},
      {"MaxEGP", "0.07", "", [](R r) { return N(r.p.max_egp); }},
      {"MaxGrzw", "0.2", "", [](R r) { return N(r.p.max_grzw); }},
      {"Beta0", "90", "", [](R r) { return N(r.p.beta0); }},
      {"MinEv", "0.15", "", [](R r) { return N(r.p.min_ev); }},
      {"MinPktDist", "0.07", "", [](R r) { return N(r.p.min_point_distance); }},
      {"MY-Festpunkte", "0.001", "", [](R r) { return N(r.p.fixed_my); }},
      {"MX-Festpunkte", "0.002", "", [](R r) { return N(r.p.fixed_mx); }},
      {"MZ-Festpunkte", "3E-12", "", [](R r) { return N(r.p.fixed_mz); }},
      {"MY-Neupunkte", "100", "", [](R r) { return N(r.p.new_my); }},
      {"MX-Neupunkte", "200", "", [](R r) { return N(r.p.new_mx); }},
      {"MZ-Neupunkte", "300", "", [](R r) { return N(r.p.new_mz); }},
      {"M0-Strecken", "1.25", "", [](R r) { return N(r.p.sm0); }},
      {"M0-Richtungen", "0.75", "", [](R r) { return N(r.p.rm0); }},
      {"M0-Höhen", "2", "", [](R r) { return N(r.p.hm0); }},
      {"M0-Punkte", "3", "", [](R r) { return N(r.p.pm0); }},
      {"GPSParameter", "1", "", [](R r) { return N(r.p.vector_transformation_given); }},
      {"RX", "0.5", "", [](R r) { return N(r.rt.rx); }},
      {"RY", "-0.25", "", [](R r) { return N(r.rt.ry); }},
      {"RZ", "1.75", "", [](R r) { return N(r.rt.rz); }},
      {"DM", "-9.5", "", [](R r) { return N(r.rt.dm); }},
      {"AddKonst", "1", "", [](R r) { return N(r.p.add_constant); }},
      {"Punktdatei", "/srv/p1/ERGEBNIS.PKT", "", [](R r) { return r.point_file; }},
  };
  // Nine slots each for distance, height and direction formulas. The values are built from the
  // slot digit so that every slot differs. For i = 3 the group is "Z3", A0 "0.003", A1 "3E-5" and
  // PPM "3.5", read from entry index 2.
  for (int i = 1; i <= 9; ++i) {
    const std::string d = std::to_string(i);
    const auto k = static_cast<std::size_t>(i - 1);
    cases.push_back({"MFST" + d + "MG", "Z" + d, "", [k](R r) { return r.p.distance_formulas.entries[k].group; }});
    cases.push_back({"MFST" + d + "A0", "0.00" + d, "", [k](R r) { return N(r.p.distance_formulas.entries[k].a0); }});
    cases.push_back({"MFST" + d + "A1", d + "E-5", "", [k](R r) { return N(r.p.distance_formulas.entries[k].a1); }});
    cases.push_back({"MFST" + d + "A2", d + "E-7", "", [k](R r) { return N(r.p.distance_formulas.entries[k].a2); }});
    cases.push_back({"MFST" + d + "A3", d + "E-6", "", [k](R r) { return N(r.p.distance_formulas.entries[k].a3); }});
    cases.push_back({"MFST" + d + "PPM", d + ".5", "", [k](R r) { return N(r.p.distance_formulas.entries[k].ppm); }});
    // The height formula type alternates: odd slots get 2 and even slots get 1, so both types
    // appear in the round trip.
    cases.push_back({"MFDH" + d + "TYP", i % 2 == 1 ? "2" : "1", "", [k](R r) { return N(r.p.height_formulas[k].type); }});
    cases.push_back({"MFDH" + d + "A0", "0.01" + d, "", [k](R r) { return N(r.p.height_formulas[k].a0); }});
    cases.push_back({"MFDH" + d + "A1", "0.02" + d, "", [k](R r) { return N(r.p.height_formulas[k].a1); }});
    cases.push_back({"MFDH" + d + "A2", d + "E-6", "", [k](R r) { return N(r.p.height_formulas[k].a2); }});
    cases.push_back({"MFDH" + d + "A3", "0.04" + d, "", [k](R r) { return N(r.p.height_formulas[k].a3); }});
    cases.push_back({"MFDH" + d + "A4", "0.05" + d, "", [k](R r) { return N(r.p.height_formulas[k].a4); }});
    cases.push_back({"MFRI" + d + "MR", "0.000" + d, "", [k](R r) { return N(r.p.direction_formulas[k].mr); }});
    cases.push_back({"MFRI" + d + "MQ", "0.00" + d, "", [k](R r) { return N(r.p.direction_formulas[k].mq); }});
  }
  // Group factors for groups 0 to 9. With v = 1 + 0.5·g, group 2 has v = 2: the vector factor is
  // set to "2" and must read back as "4". The point factor is set to 2.25 and must come back
  // unchanged.
  for (int g = 0; g <= 9; ++g) {
    // A vector group's factor is read as a standard deviation and squared.
    const double v = 1.0 + g * 0.5;
    cases.push_back({"M0-Vektorgruppe " + std::to_string(g), N(v), N(v * v),
                     [g](R r) { return N(r.p.vector_group_factor[static_cast<std::size_t>(g)]); }});
    cases.push_back({"M0 GPS-Punktgruppe " + std::to_string(g), N(v + 0.25), "",
                     [g](R r) { return N(r.p.point_group_factor[static_cast<std::size_t>(g)]); }});
  }
  // Each file-list column paired with the include key its names are written under.
  const std::vector<std::pair<const char*, const char*>> lists = {
      {"PKTDAT", "$KF"}, {"GPSDAT", "$GF"}, {"WGSDAT", "$WF"},
      {"STRDAT", "$SF"}, {"HOEDAT", "$HF"}, {"RTGDAT", "$RF"}};
  for (const auto& [column, key] : lists) {
    const std::string k = key;
    const std::string a = std::string("/srv/p1/") + column + " A.DAT";
    const std::string b = std::string("/srv/p1/Größe-") + column + ".dat";
    // The value mixes CR LF and LF line ends, has a trailing line break, and its names contain a
    // space and non-ASCII letters. The expected text joins both names with "|", so both must come
    // back, in order.
    cases.push_back({column, a + "\r\n" + b + "\n", a + "|" + b, [k](R r) {
                       std::string joined;
                       // A missing key gives an empty string, which never equals the non-empty
                       // expected text, so a list that was not written fails the case.
                       if (r.files.count(k) == 0) return joined;
                       for (const auto& name : r.files.at(k)) joined += (joined.empty() ? "" : "|") + name;
                       return joined;
                     }});
  }
  return cases;
}

// First checks that the cases cover every field the tables say goes into the control file. Then it
// sets all cases on one record and compares every value read back through the preprocessor's
// parsers.
TEST(ParameterControlFile, EveryFieldComesBackThroughThePreprocessorsReader) {
  const std::vector<FieldCase> cases = RoundTripCases();
  // Every field the control file carries has its case (the key, the switch-only field and the
  // one field the file never carries aside).
  std::set<std::string> covered;
  for (const auto& c : cases) covered.insert(c.column);
  covered.insert("Freies Netz");  // the other state of "Streckenmaßstab", checked below
  // Fields without a record key are skipped, and so is "$PF", the one field the file never
  // carries.
  for (const auto& field : tables::ParameterFields()) {
    if (field.record.empty() || field.record == "$PF") continue;
    EXPECT_TRUE(covered.count(std::string(field.column))) << "no round-trip case: " << field.column;
  }

  ParameterRecord record;
  record.Set("Projektnummer", std::int64_t{4});
  // SetFromText gives back something that converts to true only when the text is refused, so each
  // case must be accepted as typed.
  for (const auto& c : cases) ASSERT_FALSE(SetFromText(record, c.column, c.value)) << c.column;
  // The whole record must pass the table check before composing, so a refusal later cannot come
  // from an inconsistent combination of case values.
  ASSERT_FALSE(tables::CheckParameterRecord(record));
  TempDir dir;
  const ReadBack back = ComposeAndRead(record, dir.path());
  for (const auto& c : cases) {
    // When no expected text is given, the comparison is against ValueText, the record's own
    // rendering after parsing, not against the raw input text.
    EXPECT_EQ(c.read(back), c.expected.empty() ? ValueText(record, c.column) : c.expected)
        << c.column;
  }
  // A free network is the other state of the pair; the reader then drops the scale itself.
  SetFreeNetwork(record, true);
  // Composing again into the same directory overwrites the earlier file. There must still be
  // exactly one network-type record and one end record.
  const ReadBack free = ComposeAndRead(record, dir.path());
  EXPECT_EQ(free.p.free_network, 1);
  EXPECT_TRUE(free.network.free_network);
  EXPECT_EQ(free.count.at("$NT"), 1);
  EXPECT_EQ(free.count.at("$$$"), 1);
}

// For both surfaces, a record built from settings that hold nothing must write the preset values,
// checked both as text and through the reader.
TEST(ParameterControlFile, AFreshRecordWritesTheStoredDefaults) {
  TempDir dir;
  // The ini file lives in the fresh temporary directory and has not been written, so
  // NewParameterRecord finds no stored values and falls back to its presets.
  QSettings settings(QString::fromStdString((dir.path() / "LOTAWIN.ini").string()), QSettings::IniFormat);
  for (const Surface surface : {Surface::kVirn, Surface::kLota}) {
    ParameterRecord record = NewParameterRecord(settings, surface, 1);
    // A network type must be chosen before composing; without one the record is refused with "Kein
    // Netztyp", as the refusal cases show.
    ChooseNetworkType(record, 2);
    const ControlFileText text = ComposeControlFile(record);
    ASSERT_FALSE(text.refusal);
    // The composed text uses LF line ends; CR LF is only added when the file is written, as the
    // byte check at the end shows.
    EXPECT_NE(text.text.find("$NT 2 0 0 1 2 0\n"), std::string::npos) << text.text;
    const ReadBack r = ComposeAndRead(record, dir.path());
    EXPECT_EQ(r.p.margin, 0);
    EXPECT_EQ(r.p.lines_per_sheet, 45);
    EXPECT_EQ(r.p.ellipsoid_code, 1);
    EXPECT_EQ(r.p.mean_latitude, 50.5);
    EXPECT_EQ(r.p.geoid_type, 0);
    const std::vector<double> limits = {r.p.max_v_distance, r.p.max_v_direction, r.p.max_v_height,
                                        r.p.alfa0, r.p.max_ep, r.p.max_egp, r.p.max_grzw, r.p.beta0,
                                        r.p.min_ev, r.p.robust_factor, r.p.min_point_distance};
    // The limits in the order listed above. The minimum point distance default here is 0.03, while
    // the reader's own preset seen later is 0.3.
    EXPECT_EQ(limits, (std::vector<double>{0.3, 0.01, 0.03, 0.1, 0.03, 0.03, 0.1, 80, 0.05, 5, 0.03}));
    // A fresh record writes three direction formulas and five each of the distance and height
    // formulas.
    EXPECT_EQ(r.count.at("$MR"), 3);
    EXPECT_EQ(r.count.at("$MS"), 5);
    EXPECT_EQ(r.count.at("$MH"), 5);
    std::vector<std::string> groups;
    for (int i = 0; i < r.p.distance_formulas.count; ++i) {
      groups.push_back(r.p.distance_formulas.entries[static_cast<std::size_t>(i)].group);
    }
    // The two surfaces differ only in the group name of the first distance formula.
    EXPECT_EQ(groups, (std::vector<std::string>{surface == Surface::kVirn ? "ED" : "DI", "MB",
                                                "ML", "BL", "DT"}));
    std::vector<int> types;
    for (int i = 0; i < r.p.height_formula_count; ++i) {
      types.push_back(r.p.height_formulas[static_cast<std::size_t>(i)].type);
    }
    EXPECT_EQ(types, (std::vector<int>{1, 1, 2, 2, 2}));
    EXPECT_EQ(r.p.distance_formulas.entries[0].a3, 2E-6);
    EXPECT_EQ(r.p.fixed_my, 1E-10);
    EXPECT_EQ(r.p.new_mz, 500);
    EXPECT_EQ((std::vector<double>{r.p.sm0, r.p.rm0, r.p.hm0, r.p.pm0}),
              (std::vector<double>{1, 1, 1, 1}));
    // With nothing set, none of the group factors, vector transformation, file lists or point file
    // are written.
    for (const char* absent : {"$V0", "$G0", "$RT", "$KF", "$SF", "$RF", "$PD", "$PF"}) {
      EXPECT_EQ(r.count.count(absent), 0u) << absent;
    }
    EXPECT_EQ(r.p.y_offset, 0);
    EXPECT_EQ(r.p.central_meridian, 9);
    EXPECT_EQ(r.p.projection, 0);
    EXPECT_EQ(r.p.position_status, 100);
    EXPECT_EQ(r.p.height_status, 100);
    EXPECT_EQ(r.count.at("$$$"), 1);
  }
  // The file is Windows-1252 with CR LF.
  const std::string bytes = Bytes(dir.path() / "LOTA.EIN");
  // The last five bytes are the end key followed by CR LF, so the "\n" of the composed text became
  // "\r\n" on disk.
  EXPECT_EQ(bytes.substr(bytes.size() - 5), "$$$\r\n");
}

// Line breaks inside text values become spaces, so a value can never begin a new record. Each
// break character becomes one space: "A\r\n$NT 5" becomes "A  $NT 5", and the two-byte U+0085
// becomes a single space.
TEST(ParameterControlFile, TextValuesCannotStartARecord) {
  TempDir dir;
  QSettings settings(QString::fromStdString((dir.path() / "LOTAWIN.ini").string()), QSettings::IniFormat);
  ParameterRecord record = NewParameterRecord(settings, Surface::kVirn, 1);
  ChooseNetworkType(record, 2);
  record.Set("Ausdrucktitelzeile", std::string("A\r\n$NT 5"));
  record.Set("MFST2MG", std::string("\n$"));
  record.Set("MFST3MG", std::string("\xC2\x85X"));  // U+0085, a C1 line break
  const ControlFileText text = ComposeControlFile(record);
  ASSERT_FALSE(text.refusal);
  EXPECT_NE(text.text.find("\n$AU A  $NT 5\n"), std::string::npos) << text.text;
  const ReadBack r = ComposeAndRead(record, dir.path());
  // The injected "$NT 5" stays inside the title: there is still one network-type record, and the
  // type is still 2.
  EXPECT_EQ(r.count.at("$NT"), 1);
  EXPECT_EQ(r.p.network_type, 2);
  EXPECT_EQ(r.p.title, "A  $NT 5");
  EXPECT_EQ(r.p.distance_formulas.entries[1].group, " $");
  EXPECT_EQ(r.p.distance_formulas.entries[2].group, " X");
  // The break in the group names did not add or split records; all five distance formulas are
  // still there.
  EXPECT_EQ(r.count.at("$MS"), 5);
}

// Records the control file must not be written from: the message names what is wrong.
TEST(ParameterControlFile, RefusedRecordsNameTheirField) {
  TempDir dir;
  QSettings settings(QString::fromStdString((dir.path() / "LOTAWIN.ini").string()), QSettings::IniFormat);
  // Built once and copied for every case, so one case's change cannot leak into the next.
  const ParameterRecord fresh = NewParameterRecord(settings, Surface::kVirn, 1);
  struct Case {
    const char* what;
    std::function<void(ParameterRecord&)> change;
    const char* message_part;
  };
  // "Before" in the case names refers to position within a record. An empty value with further
  // fields after it in the same record is refused, while the trailing empties checked below are
  // allowed.
  const std::vector<Case> cases = {
      {"no network type", [](ParameterRecord&) {}, "Kein Netztyp"},
      {"network type outside the list", [](ParameterRecord& r) { r.Set("Netztyp", std::int64_t{9}); },
       "Kein Netztyp"},
      {"empty margin before the lines", [](ParameterRecord& r) { r.Clear("Rand"); }, "„Rand“"},
      {"empty dM before the rotations",
       [](ParameterRecord& r) {
         ChooseGeoidModel(r, 10);
         r.Clear("QGdM");
       },
       "„QGdM“"},
      {"empty geoid ellipsoid before the file",
       [](ParameterRecord& r) {
         ChooseGeoidModel(r, 11);
         r.Set("GeoidStuetzpunktDatei", std::string("/g/GEOIDNBL.DAT"));
         r.Clear("GeoidBezugsellipsoid");
       },
       "„GeoidBezugsellipsoid“"},
      {"empty limit in the middle", [](ParameterRecord& r) { r.Clear("MaxEP"); }, "„MaxEP“"},
      {"empty iterations", [](ParameterRecord& r) { r.Clear("Iterationen"); }, "„Iterationen“"},
      {"empty A2 of a formula", [](ParameterRecord& r) { r.Clear("MFDH3A2"); }, "„MFDH3A2“"},
      {"empty rotation of the GPS parameters",
       [](ParameterRecord& r) {
         ChooseNetworkType(r, 3);
         SetGpsParameter(r, true);
         r.Clear("DM");
       },
       "„DM“"},
      {"control character in a path",
       [](ParameterRecord& r) { r.Set("Punktdatei", std::string("/p/a\tb.PKT")); }, "Steuerzeichen"},
      {"path outside Windows-1252",
       [](ParameterRecord& r) { r.Set("PKTDAT", std::string("/p/\xE2\x82\xAC.PKT\n/p/\xCE\xA9.PKT")); },
       "Windows-1252"},
      {"path longer than its field",
       [](ParameterRecord& r) { r.Set("Punktdatei", "/" + std::string(80, 'p')); }, "länger als 80"},
      {"backslash in a path", [](ParameterRecord& r) { r.Set("RTGDAT", std::string("/p/a\\b.RTG")); },
       "„\\“"},
  };
  for (const Case& c : cases) {
    ParameterRecord record = fresh;
    // Every case except the first chooses type 2 first, so the first case checks the missing type
    // on its own.
    if (std::string(c.what) != "no network type") ChooseNetworkType(record, 2);
    c.change(record);
    const ControlFileText text = ComposeControlFile(record);
    ASSERT_TRUE(text.refusal) << c.what;
    EXPECT_NE(text.refusal->find(c.message_part), std::string::npos) << c.what << ": " << *text.refusal;
    // A refused record yields no text at all, so nothing partial can be written.
    EXPECT_TRUE(text.text.empty()) << c.what;
  }
  // An empty value at the end of its record is left to the reader's preset.
  ParameterRecord record = fresh;
  ChooseNetworkType(record, 2);
  // Each of these columns is the last field of its record, so clearing it only shortens the line.
  for (const char* column : {"Zeilen", "MinPktDist", "M0-Strecken", "MFST1PPM", "MFRI1MQ", "MFDH1A4"}) {
    record.Clear(column);
  }
  const ReadBack r = ComposeAndRead(record, dir.path());
  // Trailing empties get the reader's presets, not the stored defaults. The point distance becomes
  // 0.3 instead of 0.03, and the lines per sheet 0 instead of 45.
  EXPECT_EQ(r.p.min_point_distance, 0.3);
  EXPECT_EQ(r.p.sm0, 1.0);
  EXPECT_EQ(r.p.lines_per_sheet, 0);
}

TEST(ParameterControlFile, AFailedWriteLeavesTheOldFile) {
  TempDir dir;
  Write(dir.path() / "LOTA.EIN", "old\r\n");
  std::string error;
  // Writing into a directory that does not exist fails, and the message names the control file.
  EXPECT_FALSE(WriteControlFile(dir.path() / "missing", "$$$\n", error));
  EXPECT_NE(error.find("LOTA.EIN"), std::string::npos);
  if (::geteuid() != 0) {  // root writes anywhere
    // Removing write permission from the directory makes the write fail. Permission is restored
    // before reading so the file can be checked and the temporary directory removed, and the old
    // content must be intact.
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(WriteControlFile(dir.path(), "$$$\n", error));
    fs::permissions(dir.path(), fs::perms::owner_all);
    EXPECT_EQ(Bytes(dir.path() / "LOTA.EIN"), "old\r\n");
  }
  // The existing spelling is the one written.
  fs::rename(dir.path() / "LOTA.EIN", dir.path() / "lota.ein");
  ASSERT_TRUE(WriteControlFile(dir.path(), "$$$\n", error)) << error;
  // Writing into a directory that already holds the lower-case name replaces that file, with LF
  // turned into CR LF.
  EXPECT_EQ(Bytes(dir.path() / "lota.ein"), "$$$\r\n");
  // No second file with the upper-case spelling appears beside it.
  EXPECT_FALSE(fs::exists(dir.path() / "LOTA.EIN"));
}

TEST(ParameterDefaults, StoredUnderTheirOwnKeysAndReadBack) {
  TempDir dir;
  const QString ini = QString::fromStdString((dir.path() / "LOTAWIN.ini").string());
  {
    QSettings settings(ini, QSettings::IniFormat);
    ParameterRecord record = NewParameterRecord(settings, Surface::kVirn, 3);
    ASSERT_FALSE(SetFromText(record, "MaxGrzw", "0.4"));
    ASSERT_FALSE(SetFromText(record, "MinEv", "0,08"));  // a comma is a decimal point
    ASSERT_FALSE(SetFromText(record, "DM", "-3.5"));
    ASSERT_FALSE(SetFromText(record, "XY-Reihenfolge", "1"));
    ASSERT_FALSE(SetFromText(record, "Mittlere Breite", "52.125"));
    ASSERT_FALSE(SetFromText(record, "MFST2MG", "XY"));
    ASSERT_FALSE(SetFromText(record, "M0-Strecken", "1.5"));  // has no stored default
    ASSERT_FALSE(SetFromText(record, "Ausdrucktitelzeile", "Titel"));
    SaveParameterDefaults(settings, record);
    // Defaults are stored under keys spelled differently from the columns: MaxGrzw is stored as
    // MaxGrzW, MinEv as MinEV and DM as dM. The check below confirms the column spelling itself is
    // not used.
    EXPECT_EQ(settings.value("LOTAPAR/MaxGrzW").toString(), QStringLiteral("0.4"));
    EXPECT_EQ(settings.value("LOTAPAR/MinEV").toString(), QStringLiteral("0.08"));
    EXPECT_EQ(settings.value("LOTAPAR/dM").toString(), QStringLiteral("-3.5"));
    EXPECT_EQ(settings.value("LOTAPAR/XY-Reihenfolge").toString(), QStringLiteral("1"));
    // Columns without a stored default are left out of the settings entirely, and so is the title.
    EXPECT_FALSE(settings.contains("LOTAPAR/M0-Strecken"));
    EXPECT_FALSE(settings.contains("LOTAPAR/MaxGrzw"));
    EXPECT_FALSE(settings.contains("LOTAPAR/Ausdrucktitelzeile"));
    // The robust-estimation factor is kept without decimals, rounded half to even.
    for (const auto& [factor, stored] : std::vector<std::pair<const char*, int>>{
             {"2.5", 2}, {"3.5", 4}, {"4.7", 5}}) {
      // With half to even, 2.5 becomes 2 and 3.5 becomes 4, while 4.7 becomes 5. The last value
      // saved, 5, is what the next record reads back.
      ASSERT_FALSE(SetFromText(record, "Schätzfaktor", factor));
      SaveParameterDefaults(settings, record);
      EXPECT_EQ(settings.value(QStringLiteral("LOTAPAR/Schätzfaktor")).toInt(), stored) << factor;
    }
  }
  QSettings settings(ini, QSettings::IniFormat);
  // Read on the other surface with another number. The number comes from the argument, and the
  // stored values are still used.
  const ParameterRecord next = NewParameterRecord(settings, Surface::kLota, 8);
  EXPECT_EQ(next.Number(), 8);
  EXPECT_EQ(next.Float("MaxGrzw"), 0.4);
  EXPECT_EQ(next.Float("MinEv"), 0.08);
  EXPECT_EQ(next.Float("DM"), -3.5);
  EXPECT_TRUE(next.Flag("XY-Reihenfolge"));
  EXPECT_EQ(next.Float("Mittlere Breite"), 52.125);
  EXPECT_EQ(next.Float("Schätzfaktor"), 5.0);
  EXPECT_EQ(next.Text("MFST1MG"), "ED");  // stored on the VIRN surface, so no longer the preset
  EXPECT_EQ(next.Text("MFST2MG"), "XY");
  EXPECT_TRUE(next.Empty("M0-Strecken"));
  // The network type and title are never stored, so a new record starts with both empty.
  EXPECT_TRUE(next.Empty("Netztyp"));
  EXPECT_TRUE(next.Empty("Ausdrucktitelzeile"));

  // A value that cannot be read gives the preset.
  settings.setValue("LOTAPAR/Zeilen", "viele");
  settings.setValue("LOTAPAR/Alfa0", "x");
  const ParameterRecord repaired = NewParameterRecord(settings, Surface::kVirn, 9);
  // Unreadable stored text falls back to the same presets a fresh record has: 45 lines and 0.1 for
  // Alfa0.
  EXPECT_EQ(repaired.Integer("Zeilen"), 45);
  EXPECT_EQ(repaired.Float("Alfa0"), 0.1);
}


// Each position in the network-type list maps to a written code, a set of file lists, visible
// controls and a rule for the GPS switch. Positions 5 to 8 map to codes 50, 51, 6 and 7.
TEST(ParameterRules, NetworkTypesGiveTheirCodesListsAndSwitches) {
  struct Case {
    int position;
    int code;
    std::set<std::string> lists;  // the file records written with every list filled
    // Whether the GPS parameter switch survives choosing this type, and whether it can be ticked
    // again afterwards.
    bool gps_kept;
  };
  const std::vector<Case> cases = {
      {1, 1, {"$KF", "$HF"}, false},
      {2, 2, {"$KF", "$WF", "$SF", "$RF"}, false},
      {3, 3, {"$KF", "$GF", "$WF", "$SF", "$HF", "$RF"}, true},
      {4, 4, {"$KF", "$SF", "$RF"}, false},
      {5, 50, {"$KF", "$GF", "$SF", "$HF", "$RF"}, true},
      {6, 51, {"$KF", "$GF", "$SF", "$HF", "$RF"}, true},
      {7, 6, {"$KF", "$GF"}, false},
      {8, 7, {"$KF", "$GF"}, true},
  };
  TempDir dir;
  QSettings settings(QString::fromStdString((dir.path() / "LOTAWIN.ini").string()), QSettings::IniFormat);
  for (const Case& c : cases) {
    ParameterRecord record = NewParameterRecord(settings, Surface::kVirn, 1);
    // All six lists are filled, so the set of include keys written shows exactly which lists the
    // type keeps.
    for (const char* column : {"PKTDAT", "GPSDAT", "WGSDAT", "STRDAT", "HOEDAT", "RTGDAT"}) {
      record.Set(column, std::string("/p/") + column);
    }
    // The switches that some types clear are on before the type is chosen.
    ChooseNetworkType(record, 3);
    SetGpsParameter(record, true);
    SetDistanceScale(record, true);
    record.Set("AddKonst", std::int64_t{1});
    ChooseNetworkType(record, c.position);
    // The free network is switched on after the type. For position 8, choosing the type again
    // clears it, which the check below expects.
    SetFreeNetwork(record, true);
    if (c.position == 8) ChooseNetworkType(record, 8);  // which clears the free network again
    EXPECT_EQ(record.Flag("GPSParameter"), c.gps_kept) << c.position;
    SetGpsParameter(record, true);  // ticking it again follows the same rule
    EXPECT_EQ(record.Flag("GPSParameter"), c.gps_kept) << c.position;
    // Positions 7 and 8 are grouped here: they clear AddKonst and hide the coordinate system, the
    // observation lists and the distance scale.
    const bool cartesian = c.position >= 7;
    EXPECT_EQ(record.Flag("AddKonst"), !cartesian) << c.position;
    EXPECT_EQ(record.Flag("Freies Netz"), c.position != 8) << c.position;
    // Free network and distance scale are never on together, whatever order the switches were set
    // in above.
    EXPECT_FALSE(record.Flag("Freies Netz") && record.Flag("Streckenmaßstab")) << c.position;
    const ParameterView view = ViewOf(record);
    // The coordinate system is shown for every position except 4 and the two grouped ones.
    EXPECT_EQ(view.coordinate_system, c.position != 4 && !cartesian) << c.position;
    EXPECT_EQ(view.free_network, c.position != 8) << c.position;
    EXPECT_EQ(view.observation_lists, !cartesian) << c.position;
    EXPECT_EQ(view.distance_scale, !cartesian) << c.position;

    const ReadBack r = ComposeAndRead(record, dir.path());
    EXPECT_EQ(r.p.network_type, c.code) << c.position;
    std::set<std::string> lists;
    for (const auto& [key, names] : r.files) lists.insert(key);
    EXPECT_EQ(lists, c.lists) << c.position;
    // The vector transformation record is written exactly when the GPS switch was kept.
    EXPECT_EQ(r.count.count("$RT"), c.gps_kept ? 1u : 0u) << c.position;
  }
}

TEST(ParameterRules, TheGeoidEllipsoidFollowsTheModelAtOnce) {
  TempDir dir;
  QSettings settings(QString::fromStdString((dir.path() / "LOTAWIN.ini").string()), QSettings::IniFormat);
  ParameterRecord record = NewParameterRecord(settings, Surface::kVirn, 1);
  ChooseNetworkType(record, 2);
  // Model 11 accepts the chosen ellipsoid 3. Model 12 sets 6 right away and ignores a later choice
  // of 1.
  ChooseGeoidModel(record, 11);
  ChooseGeoidEllipsoid(record, 3);
  EXPECT_EQ(record.Integer("GeoidBezugsellipsoid"), 3);
  EXPECT_TRUE(ViewOf(record).geoid_file);
  ChooseGeoidModel(record, 12);
  EXPECT_EQ(record.Integer("GeoidBezugsellipsoid"), 6);
  ChooseGeoidEllipsoid(record, 1);  // forced for this model
  EXPECT_EQ(record.Integer("GeoidBezugsellipsoid"), 6);
  for (const char* column : {"QGdX", "QGdY", "QGdZ", "QGdM", "QGrX", "QGrY", "QGrZ"}) {
    record.Set(column, 1.0);
  }
  record.Set("GeoidStuetzpunktDatei", std::string("G60S90S.BIN"));
  const ControlFileText text = ComposeControlFile(record);
  ASSERT_FALSE(text.refusal) << *text.refusal;
  // The geoid record carries the model, the seven values, the ellipsoid forced to 6 and the file
  // name, in that order.
  EXPECT_NE(text.text.find("$QG 12 1 1 1 1 1 1 1 6 G60S90S.BIN\n"), std::string::npos) << text.text;

  // Models 9 and 10 show no file field. 11 and 14 label it "GeoidDatei", 13 shows the other label,
  // and every model from 10 up shows the transformation values.
  const std::vector<std::pair<int, const char*>> labels = {
      {9, nullptr}, {10, nullptr}, {11, "GeoidDatei"}, {13, "DFHBF Datenbank"}, {14, "GeoidDatei"}};
  for (const auto& [model, label] : labels) {
    ChooseGeoidModel(record, model);
    const ParameterView view = ViewOf(record);
    EXPECT_EQ(view.geoid_transformation, model >= 10) << model;
    EXPECT_EQ(view.geoid_file, label != nullptr) << model;
    if (label != nullptr) {
      EXPECT_EQ(view.geoid_file_label, label) << model;
    }
  }
}

TEST(ParameterRules, AGeoidTransformationIsTakenOverWhole) {
  ParameterRecord record;
  record.Set("QGdX", 1.0);
  record.Set("GeoidStuetzpunktDatei", std::string("/alt.BIN"));
  const ParameterRecord before = record;
  GeoidTransformation taken{582, 105, 414, 8.3, 3.08, -0.35, -1.04, "/g/a\tb.BIN"};
  // A path with a control character is refused, signalled by a true result, and the record stays
  // equal to its copy. Nothing is taken over in part.
  ASSERT_TRUE(TakeGeoidTransformation(record, taken));
  EXPECT_EQ(record, before);
  taken.file = "/g/x.BIN";
  // With an acceptable path, all seven values and the file replace the old ones together.
  ASSERT_FALSE(TakeGeoidTransformation(record, taken));
  const std::vector<double> values = {*record.Float("QGdX"), *record.Float("QGdY"), *record.Float("QGdZ"),
                                      *record.Float("QGdM"), *record.Float("QGrX"), *record.Float("QGrY"),
                                      *record.Float("QGrZ")};
  EXPECT_EQ(values, (std::vector<double>{582, 105, 414, 8.3, 3.08, -0.35, -1.04}));
  EXPECT_EQ(record.Text("GeoidStuetzpunktDatei"), "/g/x.BIN");
}

TEST(ParameterRules, TheGeoidFileIsLookedUpWhereThePreprocessorOpensIt) {
  TempDir dir;
  const fs::path program = dir.path() / "bin";
  const fs::path project = dir.path() / "p1";
  fs::create_directories(program);
  fs::create_directories(project);
  ParameterRecord record;
  record.Set("GeoidStuetzpunktDatei", std::string("G60S90S.BIN"));
  // Every missing case gives this same message, whatever place was searched.
  const std::string missing = "Keine Geoid Stützpunktdatei angegeben.";
  ChooseGeoidModel(record, 12);
  EXPECT_EQ(MissingGeoidFile(record, program, project), missing);
  Write(program / "G60S90S.BIN", "x");  // model 12 does not look into the program directory
  EXPECT_EQ(MissingGeoidFile(record, program, project), missing);
  // Model 12 finds the file in the project directory even though the name there differs in letter
  // case.
  Write(project / "g60s90s.bin", "x");
  EXPECT_FALSE(MissingGeoidFile(record, program, project));
  // Model 11 takes a bare name from the program directory, a path relative to the project.
  ChooseGeoidModel(record, 11);
  record.Set("GeoidStuetzpunktDatei", std::string("GEOIDNBL.DAT"));
  // For model 11, a bare name in the project directory does not count; only the program directory
  // is searched for it.
  Write(project / "GEOIDNBL.DAT", "x");
  EXPECT_EQ(MissingGeoidFile(record, program, project), missing);
  Write(program / "GEOIDNBL.DAT", "x");
  EXPECT_FALSE(MissingGeoidFile(record, program, project));
  // A name with a directory part is resolved against the project directory, not the program
  // directory.
  record.Set("GeoidStuetzpunktDatei", std::string("sub/NBL.DAT"));
  EXPECT_EQ(MissingGeoidFile(record, program, project), missing);
  fs::create_directories(project / "sub");
  Write(project / "sub" / "NBL.DAT", "x");
  EXPECT_FALSE(MissingGeoidFile(record, program, project));
  // An empty file name counts as missing for model 11 as well.
  record.Clear("GeoidStuetzpunktDatei");
  EXPECT_EQ(MissingGeoidFile(record, program, project), missing);
  // Only these two models need their file here.
  ChooseGeoidModel(record, 14);
  EXPECT_FALSE(MissingGeoidFile(record, program, project));
}

TEST(ParameterFileLists, SplitAppendAndCheck) {
  // CR LF, LF and a lone CR each end a line. The first empty line ends the list, so "/after" is
  // not part of it.
  EXPECT_EQ(FileListLines("/a\r\n/b\n/c\r/d\r\n\r\n/after"),
            (std::vector<std::string>{"/a", "/b", "/c", "/d"}));
  EXPECT_TRUE(FileListLines("").empty());
  bool added = false;
  // The added flag reports whether the name was appended; names are joined with LF.
  std::string list = AppendToFileList("", "/p/A.PKT", &added);
  EXPECT_TRUE(added);
  list = AppendToFileList(list, "/p/B.PKT", &added);
  EXPECT_EQ(list, "/p/A.PKT\n/p/B.PKT");
  // A name already in the list leaves the text unchanged and clears the flag.
  EXPECT_EQ(AppendToFileList(list, "/p/A.PKT", &added), list);
  EXPECT_FALSE(added);
  // Appended where the written list ends, so that the new file is written as well.
  EXPECT_EQ(FileListLines(AppendToFileList("/p/A\r\n\r\n/p/old\r\n", "/p/C")),
            (std::vector<std::string>{"/p/A", "/p/C"}));

  struct Case {
    std::string path;
    const char* problem;  // nullptr: accepted
  };
  // Spaces, "&", relative paths and non-ASCII letters that Windows-1252 has are accepted. Control
  // characters including DEL and C1, characters outside Windows-1252, a trailing space, a drive
  // letter and a backslash are refused, the last two under the same message.
  const std::vector<Case> cases = {
      {"/home/vermessung/Höhen & Straßen/Netz 1.PKT", nullptr},
      {"/p/\xE2\x82\xAC.PKT", nullptr},  // the euro sign is in Windows-1252
      {"relativ.PKT", nullptr},
      {"/p/a\nb.PKT", "Steuerzeichen"},
      {"/p/a\x7F.PKT", "Steuerzeichen"},
      {"/p/\xC2\x85.PKT", "Steuerzeichen"},
      {"/p/\xCE\xA9.PKT", "Windows-1252"},
      {"/p/\xC3\x83\xC2\xA4.PKT", "Windows-1252"},  // "Ã¤" would be read back as "ä"
      {"/p/a.PKT ", "Leerzeichen"},
      {"C:/p/a.PKT", "Laufwerksangabe"},
      {"/p/a\\b.PKT", "Laufwerksangabe"},
  };
  for (const Case& c : cases) {
    const auto problem = PathProblem("PKTDAT", c.path, 0);
    if (c.problem == nullptr) {
      EXPECT_FALSE(problem) << c.path << ": " << *problem;
    } else {
      ASSERT_TRUE(problem) << c.path;
      EXPECT_NE(problem->find(c.problem), std::string::npos) << *problem;
      // The message also names the column, in the quotes the messages use.
      EXPECT_NE(problem->find("„PKTDAT“"), std::string::npos) << *problem;
    }
  }
  std::string longest(80, 'x');
  longest.front() = '/';
  // Exactly 80 characters are accepted and 81 refused.
  EXPECT_FALSE(PathProblem("Punktdatei", longest, 80));
  EXPECT_TRUE(PathProblem("Punktdatei", longest + "x", 80));
  // After the replacement the path has 80 characters but 81 bytes in UTF-8, and it is still
  // accepted.
  longest.replace(79, 1, "ä");  // characters, not bytes, count
  EXPECT_FALSE(PathProblem("Punktdatei", longest, 80));
}

// A listing after the adjustment with the given m0 lines, in Windows-1252 as lotaaus writes it.
void WriteListing(const fs::path& file, const std::vector<std::string>& lines) {
  // A heading line comes first. Each given line is converted to Windows-1252 and ended with CR LF.
  std::string text = "Mittlere Fehler\r\n";
  for (const auto& line : lines) text += Utf8ToCp1252(line) + "\r\n";
  Write(file, text);
}

std::string M0Line(const std::string& label, const std::string& value) {
  // The label is padded to 40 columns, followed by a colon and the value text as given, leading
  // spaces included.
  return PadRight(label, 40) + ":" + value;
}

// One listing is read for each group, and each column is adapted by multiplying its old factor
// with the m0 found. The unreadable star field for directions does not make the whole read fail.
TEST(ParameterWeightFactors, AdaptedFromTheListingAsAWhole) {
  TempDir dir;
  const fs::path nda = dir.path() / "LOTA.NDA";
  WriteListing(nda, {M0Line("m0 Strecken", "      1.2000"), M0Line("m0 Richtungen", " ***********"),
                     M0Line("m0 Höhenunterschiede", "      0.5000"),
                     M0Line("m0 GPS-Vektoren Gruppe 2", "      1.2000"),
                     M0Line("m0 GPS-Punkte Gruppe  3", "      0.9000"),
                     M0Line("Mittlerer Fehler m0", "      1.0000")});
  struct Case {
    const char* column;
    std::optional<double> old;
    FactorGroup group;
    std::optional<double> adapted;  // nothing: unchanged
  };
  // Old 0.8 with m0 1.2 gives 0.96, and an empty old value counts as 1. An old 0 stays 0 for
  // observations, but for vector groups an old 0 or -1 counts as 1, giving 1.2. 1.000004 × 0.9
  // rounds to 0.9.
  const std::vector<Case> cases = {
      {"M0-Strecken", 0.8, FactorGroup::kObservations, 0.96},
      {"M0-Strecken", std::nullopt, FactorGroup::kObservations, 1.2},  // the reader used 1
      {"M0-Strecken", 0.0, FactorGroup::kObservations, 0.0},           // a 0 stays 0
      {"M0-Richtungen", 0.7, FactorGroup::kObservations, std::nullopt},
      {"M0-Höhen", 2.0, FactorGroup::kObservations, 1.0},
      {"M0-Punkte", 3.0, FactorGroup::kObservations, std::nullopt},
      {"M0-Vektorgruppe 2", 0.0, FactorGroup::kGpsVectors, 1.2},
      {"M0-Vektorgruppe 2", -1.0, FactorGroup::kGpsVectors, 1.2},
      {"M0-Vektorgruppe 2", 2.0, FactorGroup::kGpsVectors, 2.4},
      {"M0-Vektorgruppe 3", 2.0, FactorGroup::kGpsVectors, std::nullopt},
      {"M0 GPS-Punktgruppe 3", std::nullopt, FactorGroup::kGpsPoints, 0.9},
      {"M0 GPS-Punktgruppe 3", 1.000004, FactorGroup::kGpsPoints, 0.9},  // 5 decimals
      {"M0 GPS-Punktgruppe 2", 1.5, FactorGroup::kGpsPoints, std::nullopt},
  };
  for (const Case& c : cases) {
    ParameterRecord record;
    // Without an old value the column is left empty, as the reader's default case needs.
    if (c.old) record.Set(c.column, *c.old);
    VarianceFactors factors;
    std::string error;
    ASSERT_TRUE(ReadVarianceFactors(nda, c.group, factors, error)) << error;
    ApplyVarianceFactors(record, c.group, factors);
    // A case with no adapted value must leave the column exactly as it was, empty included.
    EXPECT_EQ(record.Float(c.column), c.adapted ? c.adapted : c.old) << c.column;
  }
  // Only the group asked for is touched.
  ParameterRecord record;
  record.Set("M0-Strecken", 0.5);
  VarianceFactors factors;
  std::string error;
  ASSERT_TRUE(ReadVarianceFactors(nda, FactorGroup::kGpsVectors, factors, error));
  // The result lists the columns that were changed; only vector group 2 has a line in the listing.
  EXPECT_EQ(ApplyVarianceFactors(record, FactorGroup::kGpsVectors, factors),
            std::vector<std::string>{"M0-Vektorgruppe 2"});
  EXPECT_EQ(record.Float("M0-Strecken"), 0.5);

  // A later line overrides an earlier one.
  WriteListing(nda, {M0Line("m0 Strecken", " 2.0"), M0Line("m0 Strecken", " 3.0")});
  ASSERT_TRUE(ReadVarianceFactors(nda, FactorGroup::kObservations, factors, error));
  // Factors are keyed by column name, so the second line for the same label replaces the first.
  EXPECT_EQ(factors.at("M0-Strecken"), 3.0);
}

TEST(ParameterWeightFactors, AnUnreadableListingChangesNothing) {
  TempDir dir;
  VarianceFactors factors{{"M0-Strecken", 9.0}};
  std::string error;
  // A missing listing fails, the message names the file, and factors prefilled by the caller are
  // emptied.
  EXPECT_FALSE(ReadVarianceFactors(dir.path() / "LOTA.NDA", FactorGroup::kObservations, factors, error));
  EXPECT_NE(error.find("LOTA.NDA"), std::string::npos);
  EXPECT_TRUE(factors.empty());
  WriteListing(dir.path() / "LOTA.NDA",
               {M0Line("m0 Strecken", " 1.1"), M0Line("m0 Richtungen", " 1,2a")});
  EXPECT_FALSE(ReadVarianceFactors(dir.path() / "LOTA.NDA", FactorGroup::kObservations, factors, error));
  EXPECT_NE(error.find("Zeile 3"), std::string::npos) << error;
  // Although the first line was readable, nothing is kept: the listing is taken whole or not at
  // all.
  EXPECT_TRUE(factors.empty());
}

}  // namespace
}  // namespace lota::shell
