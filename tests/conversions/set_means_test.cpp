// The set means: instrument errors against simulated sights, the three recorder dialects against
// hand-checked outputs, the rules that need a small recording of their own, and damaged input.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "conversions/set_means.h"
#include "conversions_test_support.h"
#include "text/encoding.h"
#include "text/text_file.h"

namespace lota::conv {
namespace {

namespace fs = std::filesystem;
using test::ReadLines;
using test::ScratchDir;
using test::SplitLines;

// A fixed date and time for every run in this file, so that anything ComputeSetMeans derives from
// the clock comes out the same each time and can match the stored expected files line by line.
RunClock FixedClock() {
  RunClock clock;
  clock.date = "01.02.2026";
  clock.time = 14.05;
  return clock;
}

// Divides by kRho to turn gon into the radians that std::sin and std::tan take.
double Rad(double gon) { return gon / kRho; }

// ---- Instrument errors ----

// A target at true direction T seen in both faces with collimation error c and trunnion-axis
// error k: face I reads T - E, face II reads T + 200 + E, where E is the exact effect of both.
TwoFaceSight Simulate(double truth, double zenith, double c, double k) {
  // E is the collimation effect asin(sin c / sin z) plus the trunnion-axis effect asin(tan k / tan
  // z), converted back to gon. On a level sight (z = 100 gon) tan z is unbounded, so the k term
  // vanishes and E is just c. That is why the collimation error is recovered from a sight with k =
  // 0 and k from a steep sight.
  const double e = std::asin(std::sin(Rad(c)) / std::sin(Rad(zenith))) * kRho +
                   std::asin(std::tan(Rad(k)) / std::tan(Rad(zenith))) * kRho;
  // The fields are first direction, first zenith, second direction, second zenith. Face II is read
  // 200 gon round with the zenith mirrored to 400 - z, and E has the opposite sign to face I.
  return {truth - e, zenith, truth + 200.0 + e, 400.0 - zenith};
}

double CorrectedFaceDifference(const TwoFaceSight& s, double c, double k) {
  return CorrectForAxisErrors(s.second_direction, s.second_zenith, c, k) -
         CorrectForAxisErrors(s.first_direction, s.first_zenith, c, k);
}

TEST(InstrumentErrors, KnownCollimationAndTrunnionErrorsComeBack) {
  // The first two fields are the zeniths of the sight used for c and of the sight used for k. The
  // last case has c = 0, so k is found with no collimation present.
  struct Case {
    double zenith_c, zenith_k, c, k;  // gon
  };
  for (const Case& t : {Case{100.0, 50.0, 0.005, 0.010}, Case{60.0, 70.0, -0.008, 0.02},
                        Case{130.0, 30.0, 0.012, -0.015}, Case{85.0, 140.0, 0.0, 0.007}}) {
    // Traces each case by its c value, so a failure names the case.
    SCOPED_TRACE(t.c);
    // c from a sight without trunnion-axis error, then k from a steep one with c known.
    const double c = CollimationError(Simulate(123.4567, t.zenith_c, t.c, 0.0));
    // The recovered c must match the simulated one to 1e-9 gon, which proves CollimationError
    // inverts the asin term exactly rather than approximately.
    EXPECT_NEAR(c, t.c, 1e-9);
    // A sight carrying both errors; TrunnionAxisError is given the c just recovered, so an error
    // in c would carry into k.
    const TwoFaceSight steep = Simulate(321.0, t.zenith_k, t.c, t.k);
    const double k = TrunnionAxisError(steep, c);
    EXPECT_NEAR(k, t.k, 1e-9);
    // With both recovered errors applied, the two faces differ by 200 gon again to 1e-8.
    EXPECT_NEAR(CorrectedFaceDifference(steep, c, k), 200.0, 1e-8);
    // The same sight recorded face II first.
    const TwoFaceSight swapped{steep.second_direction, steep.second_zenith, steep.first_direction,
                               steep.first_zenith};
    // The result must not depend on which face was recorded first.
    EXPECT_NEAR(TrunnionAxisError(swapped, c), t.k, 1e-9);
  }
}

TEST(InstrumentErrors, TwoFaceExamples) {
  // Collimation: z = 60, readings 100.0000 / 300.0200.
  EXPECT_NEAR(CollimationError({100.0, 60.0, 300.02, 340.0}) * 1000.0, 8.090, 5e-4);
  struct Case {
    // The zenith of the sight, the face II reading against 100.0000 on face I, the known c, and
    // the expected k in mgon.
    double zenith, second, c, k_mgon;
  };
  // z = 50 gon has tan z = 1, so an excess of 20 mgon gives k = 10.000 mgon. At z = 70, tan z ≈
  // 1.9626 gives 19.626. With c = 0.005 and an excess of 30 mgon, the half-excess of 15 loses 5 /
  // sin(50 gon) ≈ 7.071, and 7.929 × tan 50 gon = 7.929 is left.
  for (const Case& t : {Case{50.0, 300.02, 0.0, 10.000}, Case{70.0, 300.02, 0.0, 19.626},
                        Case{50.0, 300.03, 0.005, 7.929}}) {
    // Face II zenith mirrored as 400 - z, matching Simulate.
    const TwoFaceSight s{100.0, t.zenith, t.second, 400.0 - t.zenith};
    const double k = TrunnionAxisError(s, t.c);
    // Streams the zenith so a failing case can be told apart.
    EXPECT_NEAR(k * 1000.0, t.k_mgon, 5e-4) << t.zenith;
    EXPECT_NEAR(CorrectedFaceDifference(s, t.c, k), 200.0, 1e-9) << t.zenith;
  }
  // A level sight tells nothing about k.
  EXPECT_EQ(TrunnionAxisError({100.0, 100.0, 300.02, 300.0}, 0.0), 0.0);
  // Vertical index error.
  EXPECT_NEAR(VerticalIndexError(99.99, 300.004), 0.003, 1e-12);
}

// The expected zenith is not simply 100 - atan(w2/w1) in gon. A level 100 m sight gives 100.0004,
// and the excess grows with distance (about 0.0043 at 1000 m). Reducing back must undo it exactly,
// since the distance and height are checked to 1e-9.
TEST(InstrumentErrors, DistanceAndHeightSightsReduceBack) {
  struct Case {
    double w1, w2, zenith;
  };
  for (const Case& t : {Case{100.0, 10.0, 93.6553}, Case{100.0, -10.0, 106.3455},
                        Case{100.0, 0.0, 100.0004}, Case{1000.0, 100.0, 93.6592}}) {
    SCOPED_TRACE(t.w2);
    // Turns a horizontal distance w1 and a height difference w2 into a zenith and a slope
    // distance.
    const ZenithAndSlope s = SightFromDistanceAndHeight(t.w1, t.w2);
    EXPECT_NEAR(s.zenith, t.zenith, 5e-5);
    // Reducing the slope distance with that zenith must give w1 back.
    const double e = HorizontalDistance(s.slope, s.zenith);
    EXPECT_NEAR(e, t.w1, 1e-9);
    // Instrument height 1.5 and target height 1.2 around the sight give 1.5 + w2 - 1.2.
    EXPECT_NEAR(SightHeightDifference(1.5, e, s.zenith, 1.2), 1.5 + t.w2 - 1.2, 1e-9);
  }
}

TEST(InstrumentErrors, FaceTwoSightsGiveTheSameDistanceAndHeight) {
  // A face II zenith of 300 is a level sight, so the horizontal distance is the whole slope
  // distance.
  EXPECT_NEAR(HorizontalDistance(100.0, 300.0), 100.0, 1e-12);
  EXPECT_NEAR(HorizontalDistance(100.0, 320.0), HorizontalDistance(100.0, 80.0), 1e-12);
  EXPECT_NEAR(SightHeightDifference(1.6, 100.0, 320.0, 1.5),
              SightHeightDifference(1.6, 100.0, 80.0, 1.5), 1e-12);
  // At zenith 80 gon the rise over 100 m is about 100 × tan(20 gon) ≈ 32.5 m, hence more than 30.
  EXPECT_GT(SightHeightDifference(1.6, 100.0, 80.0, 1.5), 30.0);  // upwards
  // A zero instrument height, a zero distance or a zero zenith each yields kNoHeight instead of a
  // number.
  EXPECT_EQ(SightHeightDifference(0.0, 100.0, 80.0, 1.5), kNoHeight);
  EXPECT_EQ(SightHeightDifference(1.6, 0.0, 80.0, 1.5), kNoHeight);
  EXPECT_EQ(SightHeightDifference(1.6, 100.0, 0.0, 1.5), kNoHeight);
}

// NormalizeDirection wraps into 0 to 400 gon. ReduceDifference brings a difference near zero, so
// 399.9994 becomes -0.0006, while exactly 200 stays at +200. ReduceFaceDifference removes the 200
// gon between faces from either side: 200.02 gives 0.02 and -199.99 gives 0.01.
TEST(Directions, WrapAndReduction) {
  EXPECT_DOUBLE_EQ(NormalizeDirection(-0.0002), 399.9998);
  EXPECT_DOUBLE_EQ(NormalizeDirection(400.0), 0.0);
  EXPECT_NEAR(ReduceDifference(399.9994), -0.0006, 1e-12);
  EXPECT_DOUBLE_EQ(ReduceDifference(200.0), 200.0);
  EXPECT_NEAR(ReduceFaceDifference(200.02), 0.02, 1e-12);
  EXPECT_NEAR(ReduceFaceDifference(-199.99), 0.01, 1e-12);
}

// Only the first line is inspected: a leading "***" means dialect C, 29 blanks then "." means A,
// and 29 blanks then a digit means B, as does a short line such as "  1   14".
TEST(Dialects, FirstLineDecides) {
  EXPECT_EQ(DetectDialect("***x"), Dialect::kC);
  EXPECT_EQ(DetectDialect(std::string(29, ' ') + "."), Dialect::kA);
  EXPECT_EQ(DetectDialect(std::string(29, ' ') + "5"), Dialect::kB);
  EXPECT_EQ(DetectDialect("  1   14"), Dialect::kB);
}

// ---- The hand-checked recordings ----

TEST(SetMeansFixtures, ListingAndMessDatLineByLine) {
  // Each dialect's recording is run on its own, and both outputs are compared against hand-checked
  // files of the same base name.
  for (const char* name : {"dialect_a", "dialect_b", "dialect_c"}) {
    SCOPED_TRACE(name);
    // The fixture directory comes from the LOTA_SETMEANS_DATA build definition.
    const fs::path dir = fs::path(LOTA_SETMEANS_DATA);
    const SetMeansOutcome out =
        ComputeSetMeans({dir / (std::string(name) + ".RLF")}, SetMeanLimits{}, FixedClock());
    // Pairs each output text with the suffix of its expected file, so one loop checks both the
    // listing and MESS.DAT.
    for (const auto& [text, expected_file] :
         {std::pair{out.listing, ".LST.expected"}, std::pair{out.mess_dat, ".MESS.expected"}}) {
      const std::vector<std::string> got = SplitLines(text);
      const std::vector<std::string> want = ReadLines(dir / (std::string(name) + expected_file));
      for (std::size_t i = 0; i < std::max(got.size(), want.size()); ++i) {
        EXPECT_EQ(i < got.size() ? got[i] : "<missing>", i < want.size() ? want[i] : "<none>")
            << expected_file << " line " << i + 1;
      }
    }
  }
}

TEST(SetMeansFixtures, FilesInOneRunShareUnitAndTargetHeight) {
  const fs::path dir = fs::path(LOTA_SETMEANS_DATA);
  // The three recordings in one run, in a different order from their names, so the run-wide state
  // carried from file to file is exercised.
  const SetMeansOutcome out = ComputeSetMeans(
      {dir / "dialect_b.RLF", dir / "dialect_a.RLF", dir / "dialect_c.RLF"}, SetMeanLimits{},
      FixedClock());
  // Stations are counted across all files, failed ones included.
  EXPECT_EQ(out.stations, 5);
  EXPECT_EQ(out.failed_stations, 2);
  const std::vector<std::string> lines = SplitLines(out.mess_dat);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "CO"), 1);  // one header for the run
  // The default target height 1.500 of the second file reaches the third: 1.5 + 0.000436 - 1.5.
  EXPECT_TRUE(std::count(lines.begin(), lines.end(), "KM 40100001  100.0000      80.000       0.000"))
      << out.mess_dat;

  // The distance unit of an earlier file: instrument height "01600" is 1.600 m after millimetres
  // were announced, 16.00 m otherwise.
  ScratchDir scratch;
  // A file holding only the unit record. Listed before the station file in the same run, it
  // changes how that file's heights read.
  const fs::path mm = scratch.Write("mm.RLF", {"                    0001   6"});
  // One station, an instrument height record "01600", and one target record.
  const fs::path station = scratch.Write(
      "st.RLF", {"                    0001  40         1", "                    0002  50     01600",
                 "                    0003  41         2000000010000000100000"});
  // The same station file with and without the unit file before it. Only the reading of "01600"
  // differs, so only the height difference changes: 1.601 against 16.001.
  for (const auto& [files, record] :
       {std::pair{std::vector<fs::path>{mm, station}, "KM 2    0.0000     100.000       1.601"},
        std::pair{std::vector<fs::path>{station}, "KM 2    0.0000     100.000      16.001"}}) {
    const std::vector<std::string> mess =
        SplitLines(ComputeSetMeans(files, SetMeanLimits{}, FixedClock()).mess_dat);
    // std::count serves as a presence test here: any count above zero passes.
    EXPECT_TRUE(std::count(mess.begin(), mess.end(), record)) << record;
  }
}

// ---- Rules shown on small recordings of the first dialect ----

// A dialect-A record built at its columns.
std::string A(int no, int code, std::string point = "", std::string dist = "",
              std::string direction = "", std::string zenith = "") {
  // Starts from 55 blanks, so every field column exists before put writes into it.
  std::string line(55, ' ');
  // Right-aligns text in a field of the given width at a 1-based column. Text longer than the
  // field is cut to its first width characters. For example, put(1, "10", 3) writes " 10" in
  // columns 1 to 3.
  const auto put = [&](int column, const std::string& text, int width) {
    const std::string field = std::string(width - std::min<int>(width, text.size()), ' ') + text;
    // Column minus one turns the 1-based column into a string index.
    line.replace(column - 1, width, field.substr(0, width));
  };
  // Columns: record number 1 to 3, code 7 to 8, point 9 to 18, distance 25 to 33, direction 37 to
  // 44, zenith 48 to 55.
  put(1, std::to_string(no), 3);
  put(7, std::to_string(code), 2);
  if (!point.empty()) put(9, point, 10);
  // Right-aligned in columns 25 to 33, kFirstA's "0.000" takes columns 29 to 33, which puts its
  // "." in column 30, the mark DetectDialect looks for.
  if (!dist.empty()) put(25, dist, 9);
  if (!direction.empty()) put(37, direction, 8);
  if (!zenith.empty()) put(48, zenith, 8);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  // Trailing blanks are stripped, so an omitted last field leaves a shorter line, as a recorder
  // would write it.
  return line;
}
// The first line of a dialect-A file: the "." in column 30.
const std::string kFirstA = A(1, 14, "", "0.000");
// Record number and code, then from column 13 the raw sign character followed by the value, for
// example "901550".
std::string Height(int no, int code, const std::string& sign_and_value) {
  std::string line = A(no, code);
  // Pads or cuts to 12 characters, so the sign always lands in column 13.
  line.resize(12, ' ');
  return line + sign_and_value;
}

// The outcome together with its listing and MESS.DAT already split into lines.
struct RunResult {
  SetMeansOutcome out;
  std::vector<std::string> listing, mess;
};

// Each call writes t.RLF in the given scratch directory, overwriting any earlier one, and runs it
// alone with the fixed clock.
RunResult RunRecording(const ScratchDir& scratch, const std::vector<std::string>& lines,
              const SetMeanLimits& limits = {}) {
  const fs::path file = scratch.Write("t.RLF", lines);
  // The two line lists stay empty here and are filled from out afterwards, since they are split
  // from its texts.
  RunResult r{ComputeSetMeans({file}, limits, FixedClock()), {}, {}};
  r.listing = SplitLines(r.out.listing);
  r.mess = SplitLines(r.out.mess_dat);
  return r;
}

// Whole-line match only; a line that merely contains the text does not count.
bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(SetMeansRules, SmallRecordings) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::string mess_record;  // a record MESS.DAT must hold
    // The expected value of AllReduced() for the run.
    bool all_reduced;
  };
  const std::vector<Case> cases = {
      {"instrument height with 9 in the sign column is negative: no height difference",
       {kFirstA, A(10, 40, "1"), Height(11, 50, "901550"),
        A(12, 41, "2", "100.000", "0.0000", "100.0000")},
       "RS 2    0.0000     100.000", true},
      {"any other sign character is positive",
       {kFirstA, A(10, 40, "1"), Height(11, 50, "x01550"),
        A(12, 41, "2", "100.000", "0.0000", "100.0000")},
       "KM 2    0.0000     100.000      15.501", true},
      {"a direction-only entry stays out of the mean height difference",
       {kFirstA, A(10, 40, "1"), Height(11, 50, " 00160"),
        A(12, 41, "2", "100.000", "0.0000", "100.0000"), A(13, 41, "3", "50.000", "100.0000", "100.0000"),
        A(20, 40, "1"), Height(21, 50, " 00160"), A(22, 49, "2", "", "0.0000", "100.0000"),
        A(23, 49, "3", "", "100.0000", "100.0000")},
       "KM 2    0.0000     100.000       1.601", true},
      {"an entry with a distance but no instrument height stays out of it too",
       {kFirstA, A(10, 40, "1"), Height(11, 50, " 00160"),
        A(12, 41, "2", "100.000", "0.0000", "100.0000"), A(20, 40, "1"),
        A(22, 41, "2", "100.000", "0.0000", "100.0000")},
       "KM 2    0.0000     100.000       1.601", true},
      {"the reference check needs a closing reading",
       {kFirstA, A(10, 40, "1", "", "123.4567"), A(12, 41, "2", "100.000", "0.0000", "100.0000")},
       "RS 2    0.0000     100.000", true},
      {"a direction mark across 400 gon: 399.9995 and 0.0007 agree",
       {kFirstA, A(10, 40, "1"), A(12, 49, "2", "", "399.9995"), A(13, 49, "2", "", "0.0007"),
        A(14, 49, "3", "", "100.0000")},
       "RI 3   99.9999", true},
      {"no distance mark on an entry without a distance",
       {kFirstA, A(10, 40, "1"), A(12, 41, "2", "100.000", "0.0000", "100.0000"),
        A(20, 40, "1"), A(22, 49, "2", "", "0.0000")},
       "RS 2    0.0000     100.000", true},
      {"a face II distance is positive",
       {kFirstA, A(10, 40, "1"), A(12, 41, "2", "100.000", "200.0000", "300.0000")},
       "RS 2    0.0000     100.000", true},
      {"the collimation error corrects both faces onto one direction",
       {kFirstA, A(2, 11, "", "", "100.0000", "60.0000"), A(3, 11, "", "", "300.0200", "340.0000"),
        A(10, 40, "1"), A(11, 41, "2", "100.000", "100.0000", "60.0000"),
        A(12, 41, "3", "50.000", "150.0000", "100.0000"), A(20, 40, "1"),
        A(21, 41, "2", "100.000", "300.0200", "340.0000"),
        A(22, 41, "3", "50.000", "350.0000", "300.0000")},
       "RS 3   49.9900      50.000", true},
      {"a target repeated past the room of a half-set is refused", [] {
         // A station followed by kMaxEntries + 1 readings of the same target in one half-set, one
         // more than a half-set holds. The target still reaches MESS.DAT, but the run is no longer
         // all reduced.
         std::vector<std::string> l{kFirstA, A(10, 40, "1")};
         for (int i = 0; i < kMaxEntries + 1; ++i) l.push_back(A(11, 49, "2", "", "0.0000"));
         return l;
       }(),
       "RI 2    0.0000", false},
  };
  // Each case runs in its own scratch directory, so no file from one case reaches the next.
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    ScratchDir scratch;
    const RunResult r = RunRecording(scratch, t.lines);
    // On failure the whole MESS.DAT is printed to show what was written instead.
    EXPECT_TRUE(Has(r.mess, t.mess_record)) << r.out.mess_dat;
    EXPECT_EQ(r.out.AllReduced(), t.all_reduced) << r.out.listing;
  }
}

// Five half-sets of station 1 in a row: the fifth does not fit and opens a second station.
TEST(SetMeansRules, FifthHalfSetStartsANewStation) {
  ScratchDir scratch;
  std::vector<std::string> lines{kFirstA};
  for (int h = 0; h < 5; ++h) {
    // Record numbers 10, 20 and so on keep every record distinct.
    lines.push_back(A(10 * h + 10, 40, "1"));
    lines.push_back(A(10 * h + 11, 41, "2", "100.000", "0.0000", "100.0000"));
  }
  const RunResult r = RunRecording(scratch, lines);
  // The error line naming the overflow is followed by the offending raw record.
  const auto at = std::find(r.listing.begin(), r.listing.end(), "FEHLER: Zu viele Halbsaetze bei:");
  ASSERT_NE(at, r.listing.end());
  // lines[9] is the fifth half-set's station record: index 0 is kFirstA, and each half-set adds
  // two lines.
  EXPECT_EQ(*(at + 1), lines[9]);  // the raw record of the fifth
  // Both stations keep point number 1, so its station record appears twice.
  EXPECT_EQ(std::count(r.mess.begin(), r.mess.end(), "SP 1"), 2);
  EXPECT_EQ(r.out.stations, 2);
  EXPECT_FALSE(r.out.AllReduced());
}

TEST(SetMeansRules, SheetsAlwaysTakeABodyLine) {
  // Zero, three and twelve lines per sheet. Even zero or three, too few for the header, must still
  // give every sheet a body line.
  for (int lines_per_sheet : {0, 3, 12}) {
    SCOPED_TRACE(lines_per_sheet);
    ScratchDir scratch;
    SetMeanLimits limits;
    limits.lines_per_sheet = lines_per_sheet;
    std::vector<std::string> lines{kFirstA};
    for (int s = 1; s <= 3; ++s) {
      // Three stations, each with one direction-only reading to target 7.
      lines.push_back(A(10 * s, 40, std::to_string(s)));
      lines.push_back(A(10 * s + 1, 49, "7", "", "0.0000"));
    }
    const RunResult r = RunRecording(scratch, lines, limits);
    int sheets = 0;
    for (std::size_t i = 0; i < r.listing.size(); ++i) {
      // A sheet header starts with a line beginning "Vereinigung".
      if (r.listing[i].rfind("Vereinigung", 0) == 0) {
        ++sheets;
        // Every header (10 lines on the first sheet, 9 later) is followed by a body line.
        const std::size_t body = i + (sheets == 1 ? 9 : 8);
        ASSERT_LT(body, r.listing.size());
        EXPECT_NE(r.listing[body], "\f");
        EXPECT_NE(r.listing[body].rfind("Vereinigung", 0), 0u);
      }
    }
    // With 0 or 3 lines per sheet nearly every body line takes its own sheet, so at least 9
    // sheets. With 12, the output still needs at least 2.
    EXPECT_GE(sheets, lines_per_sheet == 12 ? 2 : 9);
    // Sheets are separated by form feeds, with none before the first or after the last.
    EXPECT_EQ(std::count(r.listing.begin(), r.listing.end(), "\f"), sheets - 1);
  }
}

TEST(SetMeansBadInput, RunGoesOnOrStopsWithoutCrash) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::string listed;  // a line the listing must hold
    bool stopped;
    int stations;
  };
  // Control and non-ASCII bytes with no digits. A record like this cannot be read as a number, so
  // the run stops at it.
  const std::string junk = std::string("\x01\xff\x80 ab\x7f\x90") + std::string(40, '\xfe');
  const std::vector<Case> cases = {
      {"a recording cut off in the middle of a record",
       {kFirstA, A(10, 40, "1"), A(12, 41, "2", "100.000", "0.0000", "100.0000"), A(13, 41, "3")},
       "Keine Grenzwertueberschreitungen festgestellt.", false, 1},
      {"a line of binary junk", {kFirstA, A(10, 40, "1"), junk}, "", true, 0},
      {"a code 11 record without its second line", {kFirstA, A(10, 40, "1"), A(11, 11, "", "", "1.0")},
       "Keine Grenzwertueberschreitungen festgestellt.", false, 1},
      {"a target before any station", {kFirstA, A(11, 41, "2", "100.000", "0.0000")},
       "Keine Grenzwertueberschreitungen festgestellt.", false, 0},
      {"a target record with the station's number and nothing to overwrite (second dialect)",
       {"                    0001  40         5", "                    0002  49         5 1000000"},
       "Keine Grenzwertueberschreitungen festgestellt.", false, 1},
  };
  // Every case must end normally, either going on past the damage or stopping with a message.
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    ScratchDir scratch;
    const RunResult r = RunRecording(scratch, t.lines);
    EXPECT_EQ(r.out.stopped, t.stopped);
    EXPECT_EQ(r.out.stations, t.stations);
    // An empty expectation skips the listing check, as for the junk case.
    if (!t.listed.empty()) {
      EXPECT_TRUE(Has(r.listing, t.listed)) << r.out.listing;
    }
    // For a stopped run, the first message and the last listing line both report the unreadable
    // number.
    if (t.stopped) {
      ASSERT_FALSE(r.out.messages.empty());
      EXPECT_NE(r.out.messages[0].find("keine Zahl in Zeile 3"), std::string::npos);
      EXPECT_EQ(r.listing.back().rfind("FEHLER: keine Zahl", 0), 0u);
    }
  }
}

TEST(SetMeansOutputs, MessDatIsReplacedOnlyByACompleteRun) {
  ScratchDir scratch;
  const fs::path good = fs::path(LOTA_SETMEANS_DATA) / "dialect_a.RLF";
  // The point field "1x" of the station record is not a number, so a run with this file stops.
  const fs::path bad = scratch.Write("bad.RLF", {kFirstA, A(10, 40, "1x")});
  const fs::path project = scratch.Path() / "proj";
  fs::create_directory(project);
  // A MESS.DAT already in the project, standing for the user's own file.
  scratch.Write("proj/MESS.DAT", {"CO the user's own"});
  std::string error;

  // The good file first, then the bad one: the run stops even though the first file was fine.
  SetMeansOutcome out = ComputeSetMeans({good, bad}, SetMeanLimits{}, FixedClock());
  ASSERT_TRUE(out.stopped);
  // Writing still succeeds for a stopped run, but MESS.DAT keeps its old content while the listing
  // ends with the error.
  ASSERT_TRUE(WriteSetMeans(project, out, error)) << error;
  EXPECT_EQ(ReadLines(project / "MESS.DAT"), std::vector<std::string>{"CO the user's own"});
  EXPECT_EQ(ReadLines(project / "Viruruv.LST").back().rfind("FEHLER: keine Zahl", 0), 0u);

  // The good file alone runs to completion, and its MESS.DAT replaces the old one.
  out = ComputeSetMeans({good}, SetMeanLimits{}, FixedClock());
  ASSERT_TRUE(WriteSetMeans(project, out, error)) << error;
  EXPECT_EQ(ReadLines(project / "MESS.DAT"), SplitLines(out.mess_dat));
  // Windows-1252 with CR LF.
  std::ifstream in(project / "MESS.DAT", std::ios::binary);
  // Read as raw bytes, so both the text encoding and the line ends can be checked.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(bytes.find("CO HD : H\xf6hendifferenz\r\n"), std::string::npos);
  // No temporary files stay behind.
  int files = 0;
  // Only MESS.DAT and Viruruv.LST may be left in the project directory.
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(project)) ++files;
  EXPECT_EQ(files, 2);
}

TEST(SetMeansOutputs, LimitsFile) {
  ScratchDir scratch;
  SetMeanLimits limits;
  std::string error;
  // A file that does not exist is reported as kMissing.
  EXPECT_EQ(ReadSetMeanLimits(scratch.Path() / "VIRURUV.PAR", limits, error), LimitsFile::kMissing);
  // Eleven lines. The fourth, "0,002", is written with a decimal comma and still reads as 0.002.
  const fs::path par = scratch.Write("VIRURUV.PAR", {"60", "0", "0.001", "0,002", "0.003", "0.004",
                                                      "0.02", "0.01", "0.02", "0.03", "0.04"});
  ASSERT_EQ(ReadSetMeanLimits(par, limits, error), LimitsFile::kRead);
  EXPECT_EQ(limits.lines_per_sheet, 60);
  EXPECT_DOUBLE_EQ(limits.direction[1], 0.002);
  EXPECT_DOUBLE_EQ(limits.transverse, 0.02);
  EXPECT_DOUBLE_EQ(limits.distance[3], 0.04);
  scratch.Write("VIRURUV.PAR", {"60", "0", "x"});
  EXPECT_EQ(ReadSetMeanLimits(par, limits, error), LimitsFile::kBad);
  EXPECT_NE(error.find("Zeile 3"), std::string::npos);
}

}  // namespace
}  // namespace lota::conv
