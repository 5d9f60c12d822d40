// Geoid undulations in the preprocessor: control files read in-process, the model files in a
// program directory of their own (LOTA_PROGRAM_DIR) and in the project directory.
#include "lotaein/undulations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "text/encoding.h"
#include "geoid/geoid_interpolation.h"
#include "geodesy/transverse_mercator.h"
#include "geoid_files.h"
#include "test_project.h"

namespace lota::ein {
namespace {

using namespace geoid_testing;
using testing::ReadControl;
using testing::ReadResult;
using testing::TestProject;
namespace fs = std::filesystem;

// Both sides are trimmed before an exact comparison, so listing lines written with leading padding
// (such as "     Undulationen interpolieren.") still match. A line that only contains the text
// does not match.
bool HasLine(const std::vector<std::string>& listing, const std::string& text) {
  return std::any_of(listing.begin(), listing.end(),
                     [&](const std::string& l) { return Trim(l) == Trim(text); });
}

// Uses the same trimmed, exact comparison as HasLine but counts the matches. This tells a message
// printed once per point (two points, count 2) apart from one printed once per run (count 1).
long CountLines(const std::vector<std::string>& listing, const std::string& text) {
  return std::count_if(listing.begin(), listing.end(), [&](const std::string& l) { return Trim(l) == Trim(text); });
}

// A missing number fails the test with that number in the message. The lookup then falls back to
// index 0, so the caller still gets a reference instead of indexing with -1.
const PunktTyp& Point(const ReadResult& r, const std::string& number) {
  const long i = r.ctx->points.Find(number);
  EXPECT_GE(i, 0) << number;
  return r.ctx->points[static_cast<std::size_t>(i < 0 ? 0 : i)];
}

// The record fields are space separated but names take a fixed width: "P1" becomes "P1" followed
// by 12 spaces.
std::string Name(const std::string& number) { return PadRight(number, 14); }

// A point of a geographic network (type 50): latitude and longitude as degrees and minutes.
std::string GeographicPoint(const std::string& number, int bd, double bm, int ld, double lm, double height) {
  // Degrees are written as an integer and minutes as a decimal. For example, 50 18 means 50°18′ =
  // 50.3°, which is the latitude the Denker test compares against.
  return "$NP " + Name(number) + " 0 " + std::to_string(bd) + " " + std::to_string(bm) + " 0 " +
         std::to_string(ld) + " " + std::to_string(lm) + " 0 " + std::to_string(height) + " 0 0 0 0 0";
}

// A point of a grid network (type 2) with or without a given undulation.
std::string GridRecord(const std::string& key, const std::string& number, double y, double x, int undflg,
                      double und) {
  // The key is "$FP" or "$NP". In the interpolation tests, a "$FP" record with undflg 1 carries a
  // given undulation and becomes a support point. "$NP" records with undflg 0 are the points to be
  // interpolated.
  return key + " " + Name(number) + " 0 " + std::to_string(y) + " " + std::to_string(x) + " 100 " +
         std::to_string(undflg) + " " + std::to_string(und) + " 0 0 0";
}

// Adds the header records for a geographic network (type 50), then the "$QG" model line, then the
// point records. The model line therefore comes before every point it applies to.
std::vector<std::string> GeographicRun(const std::string& qg, std::vector<std::string> points) {
  std::vector<std::string> lines = {"$RD 0 60", "$AU Geoid", "$NT 50 0 0 1 1 0", "$EL 6 50.0", "$KS 9 0", qg};
  lines.insert(lines.end(), points.begin(), points.end());
  return lines;
}

// Each test gets a fresh program directory and a fresh project directory, so model files written
// for one test never reach another.
class UndulationRun : public ::testing::Test {
 protected:
  TestProject program;  // the program directory
  TestProject project;
  // This must stay declared after program: default member initialisers run in declaration order,
  // and this one reads program.dir().
  ProgramDirOverride program_dir{program.dir()};
};

// ---------------------------------------------------------------------------------------------
// Denker geoid (types 5 to 8)

using DenkerRun = UndulationRun;

TEST_F(DenkerRun, PointsGetTheModelValueAndZeroOutsideIt) {
  // Only P1 at 50.3°, 8.1° is meant to hit a written tile. SOUTH at 45°54′ = 45.9° lies outside
  // the model.
  WriteFile(program.Path("GEOIDFRG.DAT"),
            DenkerRecords({DenkerFieldTile(0, 0), DenkerFieldTile(56, 14), DenkerFieldTile(57, 14),
                           DenkerFieldTile(99, 99)}));
  const auto r = ReadControl(project, GeographicRun("$QG 5", {GeographicPoint("P1", 50, 18, 8, 6, 300),
                                                              GeographicPoint("SOUTH", 45, 54, 8, 6, 300)}));
  EXPECT_NEAR(Point(r, "P1").UND, DenkerFieldUndulation(50.3, 8.1), 1e-6);
  EXPECT_EQ(Point(r, "SOUTH").UND, 0.0);
  // A point outside the Denker model silently gets 0: no warning line of any kind mentions
  // "Undulation", and no error is set.
  for (const auto& l : r.listing) EXPECT_EQ(l.find("Undulation"), std::string::npos) << l;
  EXPECT_FALSE(r.ctx->error);
}

TEST_F(DenkerRun, MissingFileIsReportedForEveryPoint) {
  const auto r = ReadControl(project, GeographicRun("$QG 6", {GeographicPoint("P1", 50, 18, 8, 6, 300),
                                                              GeographicPoint("P2", 50, 19, 8, 6, 300)}));
  // The missing file is reported once per point (two points, count 2). The error flag is set but
  // the run is not stopped, so P2 is still read and keeps 0.
  EXPECT_EQ(CountLines(r.listing, "FEHLER: Die Datei GEOIDFRG.DAT fehlt."), 2);
  EXPECT_TRUE(r.ctx->error);
  EXPECT_FALSE(r.ctx->stop);
  EXPECT_EQ(Point(r, "P2").UND, 0.0);
}

// ---------------------------------------------------------------------------------------------
// Darmstadt geoid (type 10)

using DarmstadtRun = UndulationRun;

TEST_F(DarmstadtRun, ModelValueThroughTheDatumRoundTrip) {
  std::vector<Node> records;
  for (int j = 0; j < 3; ++j) {
    // The grid has 4 latitudes 50.00 to 50.15 and 3 longitudes from 8.10 falling to 8.00. Node (i,
    // j) holds 40 + 3i + 0.5j, so P1 at i = 2, j = 1 expects 46.5.
    for (int i = 0; i < 4; ++i) records.push_back({50.0 + 0.05 * i, 8.10 - 0.05 * j, 40.0 + 3.0 * i + 0.5 * j});
  }
  WriteFile(program.Path("QGEOID.DAT"), DarmstadtRecords(records));
  // GRS 80 as the reference and no datum change: the model's own value.
  const auto r = ReadControl(project, GeographicRun("$QG 10 0 0 0 0 0 0 0",
                                                    {GeographicPoint("P1", 50, 6, 8, 3, 300),
                                                     GeographicPoint("FAR", 51, 0, 8, 3, 300)}));
  // (50.1, 8.05): latitude index 2, half a column west of 8.10.
  EXPECT_NEAR(Point(r, "P1").UND, 40.0 + 3.0 * 2 + 0.5 * 1, 1e-5);
  // FAR at 51° is north of the last latitude 50.15, so it gets a warning rather than an error.
  EXPECT_TRUE(HasLine(r.listing, "Warnung: FAR Keine Undulation berechenbar!"));
  EXPECT_FALSE(r.ctx->error);
}

// Unlike the Denker model, a missing Darmstadt file is reported once and stops the run with exit
// code 9.
TEST_F(DarmstadtRun, MissingFileStopsTheRun) {
  const auto r = ReadControl(project, GeographicRun("$QG 10 0 0 0 0 0 0 0",
                                                    {GeographicPoint("P1", 50, 6, 8, 3, 300),
                                                     GeographicPoint("P2", 50, 7, 8, 3, 300)}));
  EXPECT_EQ(CountLines(r.listing, "Fehler: Kann QGEOID.DAT nicht öffnen."), 1);
  EXPECT_TRUE(r.ctx->stop);
  EXPECT_EQ(r.ctx->exit_code, 9);
}

// ---------------------------------------------------------------------------------------------
// Support-point file (type 11), EGG97 and SatNiv (types 12 and 14)

using FileModelRun = UndulationRun;

// Four support points form a cross around (50.10, 8.10) with values 40 to 43. Any weighted mean at
// the centre therefore lies strictly between 40 and 43.
std::vector<Node> NblPoints() {
  return {{50.15, 8.10, 40.0}, {50.10, 8.05, 41.0}, {50.10, 8.15, 42.0}, {50.05, 8.10, 43.0}};
}

TEST_F(FileModelRun, SupportFileWithoutDirectoryComesFromTheProgramDirectory) {
  WriteFile(program.Path("NBL.DAT"), SupportPointRecords(NblPoints()));
  fs::create_directories(project.Path("sub"));
  WriteFile(project.Path("sub/NBL2.DAT"), SupportPointRecords(NblPoints()));
  // A bare name must come from the program directory, while a name with a directory part is taken
  // relative to the project. The backslash form checks that both separators are accepted.
  for (const std::string name : {"NBL.DAT", "sub/NBL2.DAT", "sub\\NBL2.DAT"}) {
    SCOPED_TRACE(name);
    const auto r = ReadControl(project, GeographicRun("$QG 11 0 0 0 0 0 0 0 6 " + name,
                                                      {GeographicPoint("P1", 50, 6, 8, 6, 300)}));
    // (50.1, 8.1) lies 0.05° from each of the four support points: the mean lies between them.
    EXPECT_GT(Point(r, "P1").UND, 40.0);
    EXPECT_LT(Point(r, "P1").UND, 43.0);
  }
}

TEST_F(FileModelRun, UnreadableSupportFileIsReportedOnce) {
  // The file exists only in the project. A bare name is looked up in the program directory, so it
  // cannot be opened.
  WriteFile(project.Path("NBL.DAT"), SupportPointRecords(NblPoints()));  // not in the program directory
  const auto r = ReadControl(project, GeographicRun("$QG 11 0 0 0 0 0 0 0 6 NBL.DAT",
                                                    {GeographicPoint("P1", 50, 6, 8, 6, 300),
                                                     GeographicPoint("P2", 50, 7, 8, 6, 300)}));
  // The open failure is listed once for the whole run, while the missing value is warned about per
  // point.
  EXPECT_EQ(CountLines(r.listing, "Fehler: Kann NBL.DAT nicht öffnen."), 1);
  EXPECT_TRUE(HasLine(r.listing, "Warnung: P1 Keine Undulation berechenbar!"));
  EXPECT_TRUE(HasLine(r.listing, "Warnung: P2 Keine Undulation berechenbar!"));
}

TEST_F(FileModelRun, GridFilesAreOpenedByTheirNameInTheProject) {
  // 10 × 9 nodes of 1′ × 1′30″ from 50° N, 8° E, constant 47.123 m (EGG97) with a hole far east.
  std::vector<std::int32_t> values(90, 47123);
  // The six header entries are written as degrees, minutes and seconds. The existing description
  // above gives their meaning.
  const std::array<Dms, 6> header = {Dms{50, 0, 0}, Dms{50, 9, 0}, Dms{8, 0, 0},
                                     Dms{8, 12, 0}, Dms{0, 1, 0}, Dms{0, 1, 300000}};
  WriteFile(project.Path("egg97.dat"), SplineGridFile(header, values));
  const auto r = ReadControl(project, GeographicRun("$QG 12 0 0 0 0 0 0 0 6 egg97.dat",
                                                    {GeographicPoint("P1", 50, 4, 8, 5, 300),
                                                     GeographicPoint("OUT", 50, 30, 8, 5, 300)}));
  // The constant integer 47123 is read back as 47.123 m, i.e. the stored values are thousandths of
  // a metre. OUT at 50°30′ lies beyond the grid's upper latitude of 50°9′.
  EXPECT_NEAR(Point(r, "P1").UND, 47.123, 1e-5);
  EXPECT_TRUE(HasLine(r.listing, "Warnung: OUT Keine Undulation berechenbar!"));

  // satniv.dat does not exist. For type 14 that produces only the per-point warning and leaves the
  // error flag clear.
  const auto missing = ReadControl(project, GeographicRun("$QG 14 0 0 0 0 0 0 0 6 satniv.dat",
                                                          {GeographicPoint("P1", 50, 4, 8, 5, 300)}));
  EXPECT_TRUE(HasLine(missing.listing, "Warnung: P1 Keine Undulation berechenbar!"));
  EXPECT_FALSE(missing.ctx->error);
}

// ---------------------------------------------------------------------------------------------
// Height reference surface (type 13)

class SurfaceRun : public UndulationRun {
 protected:
  void InstallLibrary(const fs::path& library, const fs::path& into) {
    // The file is installed under the fixed library name, overwriting any previous copy, so which
    // build is loaded depends only on which file was copied.
    fs::copy_file(library, into / kHeightSurfaceLibraryName, fs::copy_options::overwrite_existing);
  }
};

// The heights are linear in both row r and column c, so bilinear interpolation reproduces them
// exactly. At r = 1.5, c = 0.5 this gives 45 + 2.25 + 0.125 = 47.375.
std::vector<double> SurfaceHeights() {
  std::vector<double> h;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) h.push_back(45.0 + 1.5 * r + 0.25 * c);
  }
  return h;
}

TEST_F(SurfaceRun, UndulationFromTheLibraryInTheProgramDirectory) {
  InstallLibrary(DFHBF_LIBRARY, program.dir());
  WriteFile(project.Path("surface.hbf"), HeightGridFile(3, 4, 50.0, 8.0, 0.1, 0.1, -1.0e-5, SurfaceHeights()));
  const auto r = ReadControl(project, GeographicRun("$QG 13 0 0 0 0 0 0 0 6 surface.hbf",
                                                    {GeographicPoint("P1", 50, 9, 8, 3, 300),
                                                     GeographicPoint("OUT", 51, 0, 8, 3, 300)}));
  EXPECT_TRUE(HasLine(r.listing, "DFHBF DLL Version 1"));
  // The scale factor is printed with ShortRealText, so -1.0e-5 appears as "-1E-5".
  EXPECT_TRUE(HasLine(r.listing, "DFHBF Höhenmaßstabsfaktor -1E-5"));
  // (50.15, 8.05): halfway between the rows 1 and 2 and the columns 0 and 1.
  const double hs = 45.0 + 1.5 * 1.5 + 0.25 * 0.5;
  // The surface height is converted with (H + hs) / (1 + m) − H. With H = 300 m, hs = 47.375 and m
  // = −1e-5, this gives about 47.3785 m instead of hs itself.
  EXPECT_NEAR(Point(r, "P1").UND, (300.0 + hs) / (1.0 - 1.0e-5) - 300.0, 1e-4);
  EXPECT_TRUE(HasLine(r.listing, "Warnung: OUT Keine DFHBF Undulation berechenbar!"));
  EXPECT_FALSE(r.ctx->error);
}

TEST_F(SurfaceRun, FailedScaleFactorIsNeutral) {
  // The library reports version 77 and its scale factor query fails. The listing then shows m as 0
  // and the computation uses m = 0.
  InstallLibrary(FAKE_DFHBF_LIBRARY, program.dir());
  const auto r = ReadControl(project, GeographicRun("$QG 13 0 0 0 0 0 0 0 6 any.hbf",
                                                    {GeographicPoint("P1", 50, 9, 8, 3, 300)}));
  EXPECT_TRUE(HasLine(r.listing, "DFHBF DLL Version 77"));
  EXPECT_TRUE(HasLine(r.listing, "DFHBF Höhenmaßstabsfaktor 0"));
  // The stand-in's surface is 47.5 m (only for the height 0.0 and the accuracy 0.01 passed):
  // with m = 0 the undulation is the surface itself, not (300 + 47.5) / 2 − 300.
  EXPECT_NEAR(Point(r, "P1").UND, 47.5, 1e-4);
}

TEST_F(SurfaceRun, InitialisationFailuresAreErrors) {
  InstallLibrary(FAKE_DFHBF_LIBRARY, program.dir());
  struct Case {
    const char* database;
    const char* message;
  } cases[] = {
      {"fail-4", "DFHBF Datenbank konnte nicht geöffnet werden."},
      {"fail-3", "DFHBF falscher Datenbankaufbau."},
      {"fail-2", "DFHBF Datenbank konnte nicht initialisiert werden."},
      {"fail-1", "DFHBF kein Name angegeben"},
  };
  // Each database name makes Init fail differently, and each failure has its own listing line.
  // After a failed Init, the version line is never written.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.database);
    const auto r = ReadControl(project, GeographicRun(std::string("$QG 13 0 0 0 0 0 0 0 6 ") + c.database,
                                                      {GeographicPoint("P1", 50, 9, 8, 3, 300)}));
    EXPECT_TRUE(HasLine(r.listing, c.message));
    EXPECT_TRUE(r.ctx->error);
    // The version line is only written after a successful Init, so its absence shows the failure
    // was caught first.
    EXPECT_FALSE(HasLine(r.listing, "DFHBF DLL Version 77"));
  }
}

TEST_F(SurfaceRun, RealLibraryReportsMissingAndMalformedDatabases) {
  InstallLibrary(DFHBF_LIBRARY, program.dir());
  // The file exists but holds only a short text, so it fails the size and header checks and counts
  // as a malformed database.
  WriteFile(project.Path("bad.hbf"), "DFHBFGRD but not much more");
  struct Case {
    const char* qg;
    const char* message;
  } cases[] = {
      {"$QG 13 0 0 0 0 0 0 0 6 none.hbf", "DFHBF Datenbank konnte nicht geöffnet werden."},
      {"$QG 13 0 0 0 0 0 0 0 6 bad.hbf", "DFHBF falscher Datenbankaufbau."},
      {"$QG 13 0 0 0 0 0 0 0 6", "DFHBF kein Name angegeben"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.qg);
    // These three cases check the real library's results for a missing file, a malformed file and
    // an empty name, each through its own message.
    const auto r = ReadControl(project, GeographicRun(c.qg, {GeographicPoint("P1", 50, 9, 8, 3, 300)}));
    EXPECT_TRUE(HasLine(r.listing, c.message));
    EXPECT_TRUE(r.ctx->error);
  }
}

TEST_F(SurfaceRun, LibraryInTheProjectDirectoryIsNeverLoaded) {
  // A library copy placed only in the project directory must not be loaded, so the run reports the
  // library as not found.
  InstallLibrary(DFHBF_LIBRARY, project.dir());
  WriteFile(project.Path("surface.hbf"), HeightGridFile(3, 4, 50.0, 8.0, 0.1, 0.1, 0.0, SurfaceHeights()));
  const auto r = ReadControl(project, GeographicRun("$QG 13 0 0 0 0 0 0 0 6 surface.hbf",
                                                    {GeographicPoint("P1", 50, 9, 8, 3, 300)}));
  EXPECT_TRUE(HasLine(r.listing, "Kann DFHBFMAN.DLL nicht finden."));
  // No undulations and no warnings for the points.
  EXPECT_EQ(Point(r, "P1").UND, 0.0);
  // When the library is missing, points are left at 0 without a per-point DFHBF warning.
  for (const auto& l : r.listing) EXPECT_EQ(l.find("Keine DFHBF"), std::string::npos) << l;
}

TEST_F(SurfaceRun, CloseReleasesTheSurface) {
  InstallLibrary(DFHBF_LIBRARY, program.dir());
  WriteFile(project.Path("surface.hbf"), HeightGridFile(3, 4, 50.0, 8.0, 0.1, 0.1, 0.0, SurfaceHeights()));
  // A "$QG" line with no points is enough to load the library and open the surface in the context.
  auto r = ReadControl(project, GeographicRun("$QG 13 0 0 0 0 0 0 0 6 surface.hbf", {}));
  ASSERT_TRUE(r.ctx->geoid && r.ctx->geoid->surface.IsLoaded());
  // Closing releases the whole geoid state, not just the library: the context pointer itself
  // becomes null.
  CloseGeoidFiles(*r.ctx);
  EXPECT_EQ(r.ctx->geoid, nullptr);
}

TEST_F(SurfaceRun, PreprocessorRunsWithTheSurfaceAndReleasesIt) {
  InstallLibrary(DFHBF_LIBRARY, program.dir());
  WriteFile(project.Path("surface.hbf"), HeightGridFile(3, 4, 50.0, 8.0, 0.1, 0.1, 0.0, SurfaceHeights()));
  auto lines = GeographicRun("$QG 13 0 0 0 0 0 0 0 6 surface.hbf", {GeographicPoint("P1", 50, 9, 8, 3, 300)});
  // The full preprocessor is run as a separate program on a control file that ends with "$$$". The
  // surface is loaded and released within that process.
  lines.push_back("$$$");
  project.WriteLines("LOTA.srt", lines);
  const auto run = project.RunLotaein({project.Path("LOTA.srt").string()});
  // The run ends normally (a point without observations makes its exit code 9) and unloads the
  // library at its end without trouble.
  EXPECT_GE(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  const auto listing = project.ReadLines("LOTA.VDA");
  EXPECT_TRUE(HasLine(listing, "DFHBF DLL Version 1"));
  // P1 at 50°9′, 8°3′ lies inside the grid, so no warning is listed.
  for (const auto& l : listing) EXPECT_EQ(l.find("Undulation"), std::string::npos) << l;
}

// ---------------------------------------------------------------------------------------------
// Interpolation from support points (types 4 and 9)

using InterpolationRun = UndulationRun;

// Numbers the support points from one, so the first is "S1", the target of the "$ST" record that
// GridRun appends.
std::string SupportName(std::size_t i) {
  std::string name = "S";
  name += std::to_string(i + 1);
  return name;
}

std::vector<SupportPoint> NetworkSupport() {
  return {{12000, 21000, 47.12}, {14500, 20200, 47.31}, {13100, 23900, 47.05}, {16200, 22800, 47.44},
          {11200, 24400, 46.98}, {15300, 25100, 47.20}};
}

std::vector<std::string> GridRun(const std::string& qg, const std::vector<std::string>& points) {
  std::vector<std::string> lines = {"$RD 0 60", "$AU Geoid", "$NT 2 0 0 1 1 0", "$KS 9 0", qg};
  lines.insert(lines.end(), points.begin(), points.end());
  // The first distance record starts the observations: the undulations are interpolated then.
  lines.push_back("$ST N1             S1             1000.000");
  return lines;
}

// The expected values come from fitting MultiquadricInterpolation directly to the same six points,
// so the preprocessor must pass them unchanged and in the same order.
TEST_F(InterpolationRun, NetworkPointsWithUndulationsAreTheSupportPoints) {
  std::vector<std::string> points;
  const auto support = NetworkSupport();
  for (std::size_t i = 0; i < support.size(); ++i) {
    points.push_back(GridRecord("$FP", SupportName(i), support[i].easting, support[i].northing, 1,
                               support[i].undulation));
  }
  points.push_back(GridRecord("$NP", "N1", 13500, 22500, 0, 0));
  points.push_back(GridRecord("$NP", "WEST", 5000, 22500, 0, 0));
  const auto r = ReadControl(project, GridRun("$QG 4", points));

  MultiquadricInterpolation expected;
  ASSERT_EQ(expected.Fit(support), MultiquadricInterpolation::Status::kOk);
  EXPECT_TRUE(HasLine(r.listing, "     Undulationen interpolieren."));
  EXPECT_NEAR(Point(r, "N1").UND, expected.Undulation(13500, 22500), 1e-9);
  // WEST at easting 5000 lies west of every support point (the smallest is 11200). It still gets
  // the interpolated value, plus an extrapolation warning that N1 does not get.
  EXPECT_NEAR(Point(r, "WEST").UND, expected.Undulation(5000, 22500), 1e-9);
  // A point with a given undulation keeps it exactly rather than taking the surface value.
  EXPECT_EQ(Point(r, "S3").UND, 47.05);
  EXPECT_TRUE(HasLine(r.listing, "Warnung: Undulation in WEST wird extrapoliert."));
  EXPECT_FALSE(HasLine(r.listing, "Warnung: Undulation in N1 wird extrapoliert."));
}

// With three support points the preprocessor reports too few points and leaves N1 at 0, matching
// Fit's kTooFewPoints for three points.
TEST_F(InterpolationRun, ThreeSupportPointsAreTooFew) {
  std::vector<std::string> points;
  const auto support = NetworkSupport();
  for (std::size_t i = 0; i < 3; ++i) {
    points.push_back(GridRecord("$FP", SupportName(i), support[i].easting, support[i].northing, 1,
                               support[i].undulation));
  }
  points.push_back(GridRecord("$NP", "N1", 13500, 22500, 0, 0));
  const auto r = ReadControl(project, GridRun("$QG 4", points));
  EXPECT_TRUE(HasLine(r.listing, "Zu wenig Passpunkte für Interpolation von NN-Undulationen."));
  EXPECT_EQ(Point(r, "N1").UND, 0.0);
}

TEST_F(InterpolationRun, The141stSupportPointKeepsItsValueButIsNotUsed) {
  std::vector<std::string> points;
  std::vector<SupportPoint> first140;
  for (int i = 0; i < 141; ++i) {
    // The points form rows of 12, 150 m apart, and each row is shifted 7 m east of the one before.
    const double e = 10000 + 150.0 * (i % 12) + 7.0 * (i / 12), n = 20000 + 160.0 * (i / 12);
    // The 141st point (number 1141) gets an outlying 99 m, so using it would visibly move N1 away
    // from the fit over the first 140.
    const double und = i == 140 ? 99.0 : 47.0 + 0.001 * (i % 12) - 0.002 * (i / 12);
    points.push_back(GridRecord("$FP", std::to_string(1001 + i), e, n, 1, und));
    if (i < 140) first140.push_back({e, n, und});
  }
  points.push_back(GridRecord("$NP", "N1", 10500, 20500, 0, 0));
  const auto r = ReadControl(project, GridRun("$QG 4", points));
  MultiquadricInterpolation expected;
  ASSERT_EQ(expected.Fit(first140), MultiquadricInterpolation::Status::kOk);
  EXPECT_EQ(Point(r, "1141").UND, 99.0);
  EXPECT_NEAR(Point(r, "N1").UND, expected.Undulation(10500, 20500), 1e-6);
}

TEST_F(InterpolationRun, SupportTableIsReadFromTheProgramDirectory) {
  // 142 support points on a 0.01° lattice around 50.5° N, 9° E (the meridian of "$KS").
  std::vector<std::string> lines;
  std::vector<SupportPoint> first140;
  const Ellipsoid bessel = EllipsoidRecord(kBessel, 50.5);
  for (int i = 0; i < 142; ++i) {
    // i / 12 is the row and i % 12 the column, so latitudes run from 50.45 to 50.56 and longitudes
    // from 8.95 to 9.06. For example, i = 0 gives 47.0 − 0.015 + 0.01 = 46.995.
    const double b = 50.45 + 0.01 * (i / 12), l = 8.95 + 0.01 * (i % 12), und = 47.0 + 0.3 * (b - 50.5) - 0.2 * (l - 9);
    lines.push_back(std::to_string(b) + " " + std::to_string(l) + " " + std::to_string(und));
    if (i < 140) {
      // The expected support points are projected exactly as the preprocessor must project the
      // table: Gauss-Krüger about meridian 9 on Bessel.
      const GridPoint g = GeographicToGrid(Projection::kGaussKrueger, 9, b, l, bessel);
      first140.push_back({g.easting, g.northing, und});
    }
  }
  program.WriteLines("GEOIDLOK.DAT", lines);
  const GridPoint n1 = GeographicToGrid(Projection::kGaussKrueger, 9, 50.5, 9.0, bessel);
  const auto r = ReadControl(project, GridRun("$QG 9", {GridRecord("$NP", "N1", n1.easting, n1.northing, 0, 0),
                                                         GridRecord("$NP", "N2", n1.easting + 10, n1.northing, 0, 0)}));
  MultiquadricInterpolation expected;
  ASSERT_EQ(expected.Fit(first140), MultiquadricInterpolation::Status::kOk);
  EXPECT_NEAR(Point(r, "N1").UND, expected.Undulation(n1.easting, n1.northing), 1e-6);
  EXPECT_TRUE(HasLine(r.listing, "Warnung: Mehr als 140 Stützpunkte in GEOIDLOK.DAT, weitere werden nicht verwendet."));

  const TestProject empty_program;
  // Points the program directory at an empty one for the rest of the test, so the table is
  // missing.
  const ProgramDirOverride no_table(empty_program.dir());
  const auto missing = ReadControl(project, GridRun("$QG 9", {GridRecord("$NP", "N1", 1000, 2000, 0, 0)}));
  // A missing table stops the run with exit code 9, unlike the per-point reporting of the Denker
  // model.
  EXPECT_TRUE(HasLine(missing.listing, "FEHLER: Die Datei GOIDLOK.DAT fehlt!"));
  EXPECT_TRUE(missing.ctx->stop);
  EXPECT_EQ(missing.ctx->exit_code, 9);
}

TEST(ShortRealText, WritesTheShortestFormWithAnExponentWithoutZeros) {
  EXPECT_EQ(ShortRealText(0.0), "0");
  EXPECT_EQ(ShortRealText(0.5), "0.5");
  // The exponent uses a capital E with no plus sign and no leading zeros, and the mantissa keeps
  // only the digits it needs.
  EXPECT_EQ(ShortRealText(-1.000885e-5), "-1.000885E-5");
  // A value without a short exact form is written with 15 significant digits.
  EXPECT_EQ(ShortRealText(1.0 / 3.0), "0.333333333333333");
  EXPECT_EQ(ShortRealText(2.5e20), "2.5E20");
}

}  // namespace
}  // namespace lota::ein
