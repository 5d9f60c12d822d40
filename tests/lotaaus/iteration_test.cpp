#include <cmath>

#include <gtest/gtest.h>

#include "lotaaus/driver.h"

namespace lota::aus {
namespace {

TEST(Postprocessor, ListingNameAndDegreesOfFreedom) {
  EXPECT_EQ(DefaultListingName("/p/LOTA.EIN"), "/p/LOTA.NDA");
  EXPECT_EQ(DefaultListingName("X.EIN"), "X.NDA");
  Kenndat k;
  k.network_type = 2;
  k.new_points = 2;
  k.connection_points = 4;
  k.unknowns = 2 * 6 + 2;  // two orientations
  k.rows = 14 + 12;        // observations and the pseudo-observations
  EXPECT_EQ(DegreesOfFreedom(k, true), 14 - 2 - 4);
  k.datum_kind = 4;        // a free network: no pseudo-observations
  k.new_points = 6;
  k.connection_points = 0;
  k.rows = 14;
  EXPECT_EQ(DegreesOfFreedom(k, false), 14 - 14 + 4);
  k.rows = 14 + 12;        // no connection points but not flagged free: pseudo-observations too
  EXPECT_EQ(DegreesOfFreedom(k, true), 14 - 14 + 4);
  Kenndat h;
  h.network_type = 1;
  h.new_points = 3;
  h.connection_points = 2;
  h.unknowns = 5;
  h.rows = 5 + 7;
  EXPECT_EQ(DegreesOfFreedom(h, true), 7 - 3);
}

TEST(Postprocessor, PointGroupParametersAndTheirCofactors) {
  Kenndat k;
  k.network_type = 2;
  k.gps_point_groups = 1;
  k.unknowns = 2 * 3 + 4 + 1;  // three points, one group, one orientation
  k.orientations = 1;
  std::vector<UnknownLine> u(10);
  const double a = 0.0003, o = 0.0004, qa = 1e-8, qo = 4e-8;
  u[6] = {1.5, 0.01, 0};
  u[7] = {-2.5, 0.02, 0};
  u[8] = {a, qa, 0};
  u[9] = {o, qo, 0};
  const auto g = PointGroupParametersFrom(u, k);
  ASSERT_EQ(g.size(), 1u);
  EXPECT_DOUBLE_EQ(g[0].tx, 1.5);
  EXPECT_DOUBLE_EQ(g[0].q_ty, 0.02);
  EXPECT_NEAR(g[0].m, std::hypot(1 + a, o) - 1, 1e-15);
  // The rotation's cofactor by propagation from a and o: dα = (cos α do − sin α da) / |1 + a + i o|,
  // which for a ≈ o ≈ 0 is (qo cos²α + qa sin²α)/(1 + a)².
  const double alpha = std::atan(o / (1 + a));
  EXPECT_NEAR(g[0].rz, alpha, 1e-15);
  const double expected = (std::pow(std::cos(alpha), 4) * qo + std::pow(std::sin(alpha) * std::cos(alpha), 2) * qa) /
                          ((1 + a) * (1 + a));
  EXPECT_NEAR(g[0].q_rz, expected, 1e-20);
  EXPECT_NEAR(g[0].q_rz, qo, 0.01 * qo);
}

}  // namespace
}  // namespace lota::aus

// The iteration protocol across runs: the solver's results stay, the test writes the Ω of each
// run and checks ITERCNT, the exit code, whether the run wrote the real listing and ITERPROT.LST.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "text/number_format.h"
#include "chain_runs.h"
#include "test_project.h"

namespace lota::aus {
namespace {

using lota::ein::testing::TestProject;
using testing::RunIn;
namespace fs = std::filesystem;

class Iterations : public ::testing::Test {
 protected:
  // A missing fixture must fail in SetUp: in a helper the failure would only leave the helper.
  void SetUp() override {
    if (!fs::exists(fs::path(LOTA_TEXTBOOK_DIR) / "Niemeier_DistanceDirection_fix")) {
      GTEST_FAIL() << "missing fixture: no textbook networks at " << LOTA_TEXTBOOK_DIR;
    }
  }

  // The demo network (8 degrees of freedom) with the given "$NT" record, preprocessed and solved.
  void Prepare(const std::string& nt) {
    const fs::path demo = fs::path(LOTA_TEXTBOOK_DIR) / "Niemeier_DistanceDirection_fix";
    for (const auto& f : fs::directory_iterator(demo)) {
      fs::copy_file(f.path(), project.Path(f.path().filename().string()));
    }
    auto lines = project.ReadLines("LOTA.EIN");
    for (auto& l : lines) {
      if (l.rfind("$NT", 0) == 0) l = nt;
    }
    project.WriteLines("LOTA.EIN", lines);
    ASSERT_EQ(RunIn(project.dir(), LOTAEIN_EXE, {"LOTA.EIN"}), 0);
    ASSERT_EQ(RunIn(project.dir(), LOTAMAIN_EXE, {}), 0);
  }

  struct Outcome {
    int exit_code;
    std::string itercnt;
    bool real_listing;
  };
  // One run of the postprocessor with m0 made to be the given value.
  Outcome Run(double m0) {
    project.WriteBytes("OMEGA", PasReal(8.0 * m0 * m0) + "\r\n");
    project.WriteBytes("LOTA.NDA", "listing of an earlier run\r\n");
    Outcome o;
    o.exit_code = RunIn(project.dir(), LOTAAUS_EXE, {"LOTA.EIN"});
    o.itercnt = project.ReadBytes("ITERCNT");
    o.real_listing = project.ReadBytes("LOTA.NDA") != "listing of an earlier run\r\n";
    return o;
  }

  TestProject project;
};

TEST_F(Iterations, BaardaModeIteratesUntilM0Settles) {
  Prepare("$NT 2 0 0 1 3 0");
  ASSERT_EQ(project.ReadBytes("ITERCNT"), "3 1.00000000000000E+0016\r\n");
  Outcome o = Run(1.0);  // c: 3 -> 2, the first run writes the real listing
  EXPECT_EQ(o.exit_code, 2);
  EXPECT_EQ(o.itercnt, "2 1.00000000000000E+0000\r\n");
  EXPECT_TRUE(o.real_listing);
  o = Run(1.1);          // m0 changes by 0.1: c -> 1, listing to NUL
  EXPECT_EQ(o.exit_code, 2);
  EXPECT_EQ(o.itercnt, "1 1.10000000000000E+0000\r\n");
  EXPECT_FALSE(o.real_listing);
  o = Run(1.105);        // settled: c -> 0, the final listing
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_EQ(o.itercnt, "0 1.10500000000000E+0000\r\n");
  EXPECT_TRUE(o.real_listing);
  EXPECT_FALSE(project.Exists("ITERPROT.LST") && !project.ReadBytes("ITERPROT.LST").empty());
}

TEST_F(Iterations, ModeTwoIsTheBaardaMode) {
  Prepare("$NT 2 0 0 2 2 0");
  Outcome o = Run(1.0);
  EXPECT_EQ(o.exit_code, 2);
  EXPECT_EQ(o.itercnt, "1 1.00000000000000E+0000\r\n");
  o = Run(1.0);
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_EQ(o.itercnt, "0 1.00000000000000E+0000\r\n");
}

TEST_F(Iterations, RobustModeWithoutDownWeightingEndsWithOneMoreRun) {
  Prepare("$NT 2 0 0 0 2 0");  // robust estimation: nine passes at most
  ASSERT_EQ(project.ReadBytes("ITERCNT"), "9 1.00000000000000E+0016\r\n");
  Outcome o = Run(1.0);  // c -> 8: real listing; nothing was down-weighted, one more run
  EXPECT_EQ(o.exit_code, 2);
  EXPECT_EQ(o.itercnt, "0 1.00000000000000E+0000\r\n");
  EXPECT_TRUE(o.real_listing);
  o = Run(1.0);          // c stays 0: the final listing and exit 0
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_TRUE(o.real_listing);
  EXPECT_EQ(project.ReadLines("ITERPROT.LST"),
            (std::vector<std::string>{"1.Iteration m0=    1.0000", "Letzte Iteration m0=    1.0000"}));
}

// The weight factors of a robust adjustment: PFAKT must hold one 6-byte real per observation row,
// each finite and not negative. A file of another size, a negative factor or no file at all fails
// the run with a listing line naming PFAKT; nothing is filled in.
TEST_F(Iterations, RobustRunRefusesADamagedFactorFile) {
  Prepare("$NT 2 0 0 0 2 0");
  const std::string factors = project.ReadBytes("PFAKT");
  ASSERT_FALSE(factors.empty());
  ASSERT_EQ(factors.size() % 6, 0u);
  const std::size_t rows = factors.size() / 6;
  project.WriteBytes("OMEGA", PasReal(8.0) + "\r\n");
  std::string negative = factors;
  negative[6 + 5] = static_cast<char>(negative[6 + 5] | 0x80);  // sign bit of the second factor
  const std::string expected =
      ", erwartet " + std::to_string(rows) + " Faktoren (" + std::to_string(6 * rows) + " Bytes)";
  struct Case {
    const char* what;
    std::string pfakt;  // "-": no file
    std::string line;
  };
  const Case cases[] = {
      {"short", factors.substr(0, factors.size() - 3),
       "FEHLER: PFAKT hat " + std::to_string(factors.size() - 3) + " Bytes" + expected},
      {"one record short", factors.substr(0, factors.size() - 6),
       "FEHLER: PFAKT hat " + std::to_string(factors.size() - 6) + " Bytes" + expected},
      {"one record too many", factors + factors.substr(0, 6),
       "FEHLER: PFAKT hat " + std::to_string(factors.size() + 6) + " Bytes" + expected},
      {"empty", "", "FEHLER: PFAKT hat 0 Bytes" + expected},
      {"negative factor", negative, "FEHLER: PFAKT: ungültiger Faktor in Satz 2"},
      {"missing", "-", "IO-Fehler 2 beim öffnen von PFAKT"},
  };
  for (const Case& c : cases) {
    TestProject copy;
    for (const auto& f : fs::directory_iterator(project.dir())) {
      fs::copy_file(f.path(), copy.Path(f.path().filename().string()));
    }
    if (c.pfakt == "-") fs::remove(copy.Path("PFAKT"));
    else copy.WriteBytes("PFAKT", c.pfakt);
    EXPECT_EQ(RunIn(copy.dir(), LOTAAUS_EXE, {"LOTA.EIN"}), 9) << c.what;
    const std::vector<std::string> listing = copy.ReadLines("LOTA.NDA");
    EXPECT_EQ(std::count_if(listing.begin(), listing.end(),
                            [&](const std::string& l) { return l.find(c.line) != std::string::npos; }),
              1)
        << c.what;
    // The run wrote no factors of its own.
    if (c.pfakt != "-") { EXPECT_EQ(copy.ReadBytes("PFAKT"), c.pfakt) << c.what; }
  }
}

TEST_F(Iterations, MissingIterationStateAndBadFiles) {
  Prepare("$NT 2 0 0 1 1 0");
  fs::remove(project.Path("ITERCNT"));
  Outcome o = Run(1.0);
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_TRUE(o.real_listing);
  EXPECT_FALSE(project.Exists("ITERCNT"));
  // The solver's Ω with a "D" exponent.
  project.WriteBytes("OMEGA", " 8.0D+00\r\n");
  EXPECT_EQ(RunIn(project.dir(), LOTAAUS_EXE, {"LOTA.EIN"}), 0);
  struct Broken {
    const char* file;
    std::string content;  // empty: the file is removed
    const char* message;
  };
  const Broken cases[] = {
      {"KENNDAT", "", "FEHLER kann KENNDAT nicht lesen"},
      {"OMEGA", "", "FEHLER kann QOMEGA nicht lesen"},
      {"QRESI.A", " 1.0E-0007  2.0E-0004\r\n", "FEHLER: "},
      {"ITERCNT", "x y\r\n", "FEHLER: ITERCNT nicht lesbar"},
  };
  for (const auto& c : cases) {
    TestProject copy;
    for (const auto& f : fs::directory_iterator(project.dir())) {
      fs::copy_file(f.path(), copy.Path(f.path().filename().string()));
    }
    if (c.content.empty()) fs::remove(copy.Path(c.file));
    else copy.WriteBytes(c.file, c.content);
    EXPECT_EQ(RunIn(copy.dir(), LOTAAUS_EXE, {"LOTA.EIN"}), 9) << c.file;
    const std::string listing = copy.ReadBytes("LOTA.NDA");
    EXPECT_NE(listing.find(c.message), std::string::npos) << c.file << ": " << listing;
  }
}

// Solver results no adjustment can give: a negative Ω, residual variances below zero by more
// than rounding, negative cofactors. The run fails with the reason in the listing instead of
// printing figures built on them.
TEST_F(Iterations, ImpossibleSolverResultsAreRefused) {
  Prepare("$NT 2 0 0 1 1 0");
  // A result file with the `column`th number (0-based) of its second line replaced.
  const auto with_line_2_number = [&](const char* file, int column, const std::string& number) {
    std::string bytes = project.ReadBytes(file);
    std::size_t start = bytes.find('\n') + 1;
    for (int c = 0;; ++c) {
      start = bytes.find_first_not_of(' ', start);
      const std::size_t end = bytes.find_first_of(" \r", start);
      if (c == column) return bytes.replace(start, end - start, number);
      start = end;
    }
  };
  struct Damaged {
    const char* file;
    std::string content;
    const char* message;  // empty: the run succeeds
  };
  const Damaged cases[] = {
      {"OMEGA", "-7.47070564682958E+0000\r\n", "FEHLER kann OMEGA nicht lesen (OMEGA: Omega ist negativ"},
      {"OMEGA", " 7.0E+0400\r\n", "FEHLER kann OMEGA nicht lesen (OMEGA: erste Zeile ist keine Zahl"},
      {"OMEGA", " nan\r\n", "FEHLER kann OMEGA nicht lesen (OMEGA: erste Zeile ist keine Zahl"},
      // 1/p is 2.5E-7 for every row of this network.
      {"QRESI.A", with_line_2_number("QRESI.A", 0, "-1.00000000000000E-0007"),
       "FEHLER: QRESI.A: Zeile 2: negative Varianz des Residuums -1.00000000000000E-0007"},
      {"QRESI.A", with_line_2_number("QRESI.A", 0, "-1.00000000000000E-0020"), ""},
      {"QAUSGABE.A", with_line_2_number("QAUSGABE.A", 1, "-1.04700209880622E-0005"),
       "FEHLER: QAUSGABE.A: Zeile 2: negativer Kofaktor -1.04700209880622E-0005"},
  };
  for (const auto& c : cases) {
    TestProject copy;
    for (const auto& f : fs::directory_iterator(project.dir())) {
      fs::copy_file(f.path(), copy.Path(f.path().filename().string()));
    }
    copy.WriteBytes(c.file, c.content);
    const int rc = RunIn(copy.dir(), LOTAAUS_EXE, {"LOTA.EIN"});
    const std::string listing = copy.ReadBytes("LOTA.NDA");
    if (*c.message == '\0') {
      EXPECT_EQ(rc, 0) << c.file << ": " << listing;
      continue;
    }
    EXPECT_EQ(rc, 9) << c.file << " " << c.message;
    EXPECT_NE(listing.find(Utf8ToCp1252(c.message)), std::string::npos) << c.message << "\n" << listing;
  }
}

}  // namespace
}  // namespace lota::aus
