// lotageo end to end: the built program run in a temporary directory.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int exit_code = -1;
  std::string out, err;
};

// Wraps s in single quotes for a POSIX shell. Each single quote inside becomes '\'' (close the
// quote, add an escaped quote, reopen), so it's turns into 'it'\''s' and an empty string gives ''.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

// Reads in binary mode, so any CR bytes the program writes reach the comparisons unchanged.
std::string ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Splits on '\n' with getline: a final newline adds no empty element, a CR stays at the end of its
// line, and empty text gives an empty vector.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream s(text);
  for (std::string line; std::getline(s, line);) lines.push_back(line);
  return lines;
}

// Each test gets its own fresh directory, made in SetUp and removed with everything in it in
// TearDown, so the fixed names stdin.txt, stdout.txt and stderr.txt never collide between tests.
class Lotageo : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in place, hence the writable string and data(); the
    // ASSERT ends the test at once if no directory could be made.
    std::string templ = (fs::temp_directory_path() / "lotageo_test_XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Replaces any earlier file of that name; binary mode keeps "\r\n" inputs byte for byte.
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }

  // Runs lotageo in the temporary directory with `input` on standard input.
  Outcome RunLotageo(const std::vector<std::string>& args, const std::string& input = "",
                     const std::string& environment = "") {
    // Every run overwrites stdin.txt, stdout.txt and stderr.txt, so a second run in one test
    // discards the first run's files; the returned Outcome keeps its own copies of the output.
    Write("stdin.txt", input);
    std::string cmd = "cd ";
    // environment goes in unquoted in front of the program, so assignments such as LC_ALL=...
    // apply to that one command; an empty string leaves only an extra blank.
    cmd.append(Quote(dir_.string())).append(" && ").append(environment).append(" ");
    cmd.append(Quote(LOTAGEO_EXE));
    for (const std::string& a : args) cmd.append(" ").append(Quote(a));
    cmd.append(" < stdin.txt > stdout.txt 2> stderr.txt");
    // std::system returns the raw wait status; WIFEXITED and WEXITSTATUS turn it into the exit
    // code, and any other end leaves the -1 that Outcome also starts with.
    const int status = std::system(cmd.c_str());
    Outcome r;
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadFile(dir_ / "stdout.txt");
    r.err = ReadFile(dir_ / "stderr.txt");
    return r;
  }

  fs::path dir_;
};

// Only checks that each string occurs somewhere in the help text, not its order or wording around
// it; rfind(..., 0) tests that the version line starts with "lotageo ".
TEST_F(Lotageo, HelpDocumentsEveryOption) {
  const Outcome r = RunLotageo({"--help"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  for (const char* option :
       {"--from", "--to", "--ellipsoid", "--to-ellipsoid", "--projection", "--to-projection",
        "--meridian", "--helmert=dX,dY,dZ,rX,rY,rZ,dM", "--reverse-helmert", "--inverse",
        "--ids", "--help", "--version", "arc seconds", "ppm", "Exit status"}) {
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(RunLotageo({"--version"}).out.rfind("lotageo ", 0), 0u);
}

// Reference values: the first two are the suite's reference points; every value below agrees
// with GeographicLib to the accuracy of the computations (0.1 mm in the grid, 1e-9 degrees).
TEST_F(Lotageo, ConvertsInFixedColumns) {
  struct Case {
    std::vector<std::string> args;
    std::string input, output;
  };
  const Case cases[] = {
      // Bessel, Gauss-Krüger, zone from the longitude.
      {{}, "50 10\n", "  3571686.3866  5540758.7878     0.0000   0.8511965 1.0000631045\n"},
      {{"-e", "6", "-p", "utm"}, "52 13.2 35.5\n",
       " 33376433.9202  5762567.9409    35.5000  -1.5762195 0.9997874415\n"},
      // A meridian given: the same point in the next zone. CR LF line ends are read too.
      {{"--meridian=12"}, "50 10\r\n",
       "  4356630.9990  5542196.7423     0.0000  -1.7026091 1.0002524120\n"},
      {{"--from=grid", "--to=geo"}, "3571686.3866 5540758.7878 100\n",
       "   50.0000000000    9.9999999997   100.0000\n"},
      {{"--from=grid", "--to=dms"}, "3500000 5600000\n",
       "   50.32 13.020845    9.00 00.000000     0.0000\n"},
      // The sign of the degrees applies to the whole angle, also for 0 degrees.
      {{"-f", "dms", "-t", "geo"}, "50 29 59.9999996 -0 30 0\n",
       "   50.4999999999   -0.5000000000     0.0000\n"},
      {{"-t", "xyz", "-e", "6"}, "50 10 100\n", "   4045519.7076    713334.2754   4862865.6420\n"},
      {{"-f", "xyz", "-t", "geo", "-e", "6"}, "4045519.7076 713334.2754 4862865.6420\n",
       "   49.9999999999    9.9999999995   100.0000\n"},
      {{"-n", "-t", "dms", "-f", "grid"}, "Pkt-1 3500000 5540000 12.25\n",
       "Pkt-1            49.59 50.951412    9.00 00.000000    12.2500\n"},
      // Long options abbreviated to a unique prefix.
      {{"--proj=utm", "--ell=6"}, "52 13.2\n",
       " 33376433.9202  5762567.9409     0.0000  -1.5762195 0.9997874415\n"},
  };
  // Each case is a separate program run in the same directory; stderr is shown when the exit code
  // is not 0.
  for (const Case& c : cases) {
    const Outcome r = RunLotageo(c.args, c.input);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, c.output) << c.input;
  }
}

// A German locale writes decimal commas; the expected points show the output does not follow
// LC_ALL or LANG, at least where that locale is installed.
TEST_F(Lotageo, OutputIgnoresTheLocale) {
  const Outcome r = RunLotageo({"-t", "geo", "-f", "grid"}, "3571686.3866 5540758.7878\n",
                               "LC_ALL=de_DE.UTF-8 LANG=de_DE.UTF-8");
  EXPECT_EQ(r.out, "   50.0000000000    9.9999999997     0.0000\n");
}

TEST_F(Lotageo, HelmertParametersInMetresArcSecondsAndPpm) {
  struct Case {
    std::vector<std::string> args;
    std::string output;
  };
  // All cases convert X = 6378137, Y = Z = 0. The shifts add or, reversed, subtract 1, 2, 3 m; rZ
  // = 1″ gives Y' = −6378137 × 4.8481e-6 = −30.9221 m; dM = 1 ppm adds 6.3781 m to X.
  const Case cases[] = {
      {{"--helmert=1,2,3,0,0,0,0"}, "   6378138.0000         2.0000         3.0000\n"},
      {{"--helmert=1,2,3,0,0,0,0", "--reverse-helmert"},
       "   6378136.0000        -2.0000        -3.0000\n"},
      // rZ = 1″ turns the frame: Y' = −rZ X.
      {{"--helmert=0,0,0,0,0,1,0"}, "   6378137.0000       -30.9221         0.0000\n"},
      {{"--helmert=0,0,0,0,0,0,1"}, "   6378143.3781         0.0000         0.0000\n"},
  };
  for (const Case& c : cases) {
    // Both formats are xyz, so only the Helmert options change the point.
    std::vector<std::string> args = {"-f", "xyz", "-t", "xyz"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome r = RunLotageo(args, "6378137 0 0\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, c.output) << c.args[0];
  }
}

TEST_F(Lotageo, DatumChangeThereAndBack) {
  // Gauss-Krüger on Bessel to UTM on GRS 80 with parameters of the DHDN to ETRS89 size, and
  // back with the same parameters reversed: the points return to within a millimetre.
  const std::string helmert = "--helmert=598.1,73.7,418.2,0.202,0.045,-2.455,6.7";
  const std::string input = "P1 3571686.387 5540758.788 110\nP2 4468000.5 5920000.25 35.4\n";
  const Outcome there = RunLotageo(
      {"-n", "-f", "grid", "-t", "grid", "--to-ellipsoid=6", "--to-projection=utm", helmert},
      input);
  ASSERT_EQ(there.exit_code, 0) << there.err;
  const auto utm = Lines(there.out);
  ASSERT_EQ(utm.size(), 2u);
  // In UTM zone 32, the point number in front.
  EXPECT_EQ(utm[0].substr(0, 17), "P1             32");

  // Keeps only the id, easting, northing and height of each output line, dropping the columns
  // after them, to build the input of the return run.
  std::string back_input;
  for (const std::string& line : utm) {
    std::istringstream fields(line);
    std::string id, e, n, h;
    fields >> id >> e >> n >> h;
    back_input += id + " " + e + " " + n + " " + h + "\n";
  }
  const Outcome back =
      RunLotageo({"-n", "-f", "grid", "-t", "grid", "-e", "6", "-p", "utm", "--to-ellipsoid=1",
                  "--to-projection=gk", helmert, "--reverse-helmert"},
                 back_input);
  ASSERT_EQ(back.exit_code, 0) << back.err;
  const auto gk = Lines(back.out);
  ASSERT_EQ(gk.size(), 2u);
  // Re-reads the original input so that each returned line is compared, in order, with the point
  // it came from.
  std::istringstream in(input);
  for (const std::string& line : gk) {
    std::string id, id0;
    double e, n, h, e0, n0, h0;
    std::istringstream(line) >> id >> e >> n >> h;
    in >> id0 >> e0 >> n0 >> h0;
    EXPECT_EQ(id, id0);
    EXPECT_NEAR(e, e0, 0.001) << id;
    EXPECT_NEAR(n, n0, 0.001) << id;
    EXPECT_NEAR(h, h0, 0.001) << id;
  }
}

TEST_F(Lotageo, InverseProblemBetweenTwoPoints) {
  // 0.1° north and 0.1° east of 50° N, 10° E on GRS 80 (GeographicLib: 13229.4111 m,
  // 36.3769932 gon, back azimuth 236.4621716 gon).
  const Outcome r = RunLotageo({"--inverse", "-e", "6"}, "50 10 50.1 10.1\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "    13229.4111   36.3769932  236.4621715\n");
  // On the central meridian the Gauss-Krüger northing is the meridian arc: 10 km apart, due
  // north and back due south.
  const Outcome g = RunLotageo({"-i", "-n", "-f", "grid"},
                               "A B 3500000 5540000 3500000 5550000\n"
                               "B A 3500000 5550000 3500000 5540000\n");
  // On the central meridian the northing difference is the distance itself, and due north and due
  // south read 0 and 200 gon; each line gives both ids, the distance, the azimuth and the back
  // azimuth.
  EXPECT_EQ(g.exit_code, 0) << g.err;
  EXPECT_EQ(g.out,
            "A              B                 10000.0000    0.0000000  200.0000000\n"
            "B              A                 10000.0000  200.0000000    0.0000000\n");
}

TEST_F(Lotageo, BadLinesAreReportedAndTheRestGoesOn) {
  const Outcome r = RunLotageo({"-t", "geo", "-f", "dms"},
                               "50 0 0 10 0 0\n"
                               "50 0 x 10 0 0\n"
                               "\n"
                               "   # a comment\n"
                               "50 0 0 10 0 0 1 2\n"
                               "95 0 0 10 0 0\n"
                               "50 60 0 10 0 0\n"
                               "50,5 0 0 10 0 0\n"
                               "51 0 0 11 0 0\n");
  // Exit status 1 marks that at least one line failed while the others were still written.
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out,
            "   50.0000000000   10.0000000000     0.0000\n"
            "   51.0000000000   11.0000000000     0.0000\n");
  const auto errors = Lines(r.err);
  ASSERT_EQ(errors.size(), 5u) << r.err;
  EXPECT_EQ(errors[0], "lotageo: (standard input):2: 'x' is not a number");
  EXPECT_EQ(errors[1], "lotageo: (standard input):5: expected 6 or 7 numbers, found 8");
  EXPECT_EQ(errors[2], "lotageo: (standard input):6: latitude outside -90 to 90 degrees");
  // Only the start of this message is fixed here, so it is matched as a substring.
  EXPECT_NE(errors[3].find("(standard input):7: the latitude needs"), std::string::npos);
  EXPECT_EQ(errors[4], "lotageo: (standard input):8: '50,5' is not a number");
}

// Values that fill their field (at a pole) keep a blank before them; an easting whose millions
// name no zone is refused before it is projected.
TEST_F(Lotageo, FieldsStaySeparatedAndEastingsOutsideTheZonesAreRefused) {
  // At −90° the Bessel northing −10000855.7645 fills its whole field, yet a blank still separates
  // it. The convergence is (10° − 9°) × sin(−90°) = −1°, that is −1.1111111 gon.
  const Outcome south = RunLotageo({}, "-90 10\n");
  EXPECT_EQ(south.exit_code, 0) << south.err;
  EXPECT_EQ(south.out, "  3500000.0000 -10000855.7645     0.0000  -1.1111111 1.0000000000\n");
  // 1e308 and 121500000 (millions 121) name no zone from 0 to 120 and are refused; 120500000 is
  // accepted and gives the single output line.
  const Outcome r = RunLotageo({"-f", "grid", "-t", "geo"}, "1e308 5000000\n121500000 5000000\n120500000 5000000\n");
  EXPECT_EQ(r.exit_code, 1);
  const auto errors = Lines(r.err);
  ASSERT_EQ(errors.size(), 2u) << r.err;
  EXPECT_EQ(errors[0], "lotageo: (standard input):1: Gauss-Krueger easting without a zone number 0 to 120 in its millions");
  EXPECT_EQ(errors[1], "lotageo: (standard input):2: Gauss-Krueger easting without a zone number 0 to 120 in its millions");
  EXPECT_EQ(Lines(r.out).size(), 1u) << r.out;
}

// Arguments are read in order, with "-" as standard input. A missing file is reported with the
// system's message and the run goes on; P1 fails in b.txt because ids were not asked for, but its
// second line is still converted.
TEST_F(Lotageo, ReadsFilesInTurnAndGoesOnAfterAMissingOne) {
  Write("a.txt", "50 10\n");
  Write("b.txt", "P1 50 10\n51 11\n");
  const Outcome r = RunLotageo({"-t", "geo", "a.txt", "missing.txt", "b.txt", "-"}, "52 12\n");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out,
            "   50.0000000000   10.0000000000     0.0000\n"
            "   51.0000000000   11.0000000000     0.0000\n"
            "   52.0000000000   12.0000000000     0.0000\n");
  const auto errors = Lines(r.err);
  ASSERT_EQ(errors.size(), 2u) << r.err;
  EXPECT_EQ(errors[0], "lotageo: missing.txt: No such file or directory");
  EXPECT_EQ(errors[1], "lotageo: b.txt:1: 'P1' is not a number");
}

// Each case must end with exit 2, print nothing, and point to --help. Among them are an unknown
// format, ellipsoid numbers 8 and 0, meridians that are not a zone's central meridian for the
// projection, --reverse-helmert without --helmert, six or eight Helmert values, and a value given
// to --ids.
TEST_F(Lotageo, UsageErrorsExitWithTwo) {
  const std::vector<std::vector<std::string>> cases = {
      {"--frm=geo"},
      {"--to"},
      {"--to=utm"},
      {"-e", "8"},
      {"--ellipsoid=0"},
      {"--meridian=10"},
      {"-p", "utm", "--meridian=12"},
      {"--inverse", "--to=geo"},
      {"--reverse-helmert"},
      {"--helmert=1,2,3,4,5,6"},
      {"--helmert=1,2,3,4,5,6,7,8"},
      {"--to-"},  // ambiguous
      {"-x"},
      {"--ids=3"},
  };
  for (const auto& args : cases) {
    // The input line is valid, so any output would show the program had gone on past the usage
    // error.
    const Outcome r = RunLotageo(args, "50 10\n");
    EXPECT_EQ(r.exit_code, 2) << args[0];
    EXPECT_EQ(r.out, "") << args[0];
    EXPECT_NE(r.err.find("Try 'lotageo --help'"), std::string::npos) << args[0];
  }
}

}  // namespace
