// The lotaein program end to end: command line, files of a run, exit codes.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "text/number_format.h"
#include "records/point_table.h"
#include "text/version.h"
#include "lotaein/driver.h"
#include "test_project.h"

namespace lota::ein {
namespace {

using testing::TestProject;

const std::vector<std::string> kControl = {
    "$RD 2 60",  "$AU Prüfnetz", "$NT 2 0 0 1 2 0", "$EL 1 50.5", "$QG 0", "$KS 9 0",
    "$NP 1              0 1000 2000 0 0 0 0 0 0", "$NP 2              0 1100 2000 0 0 0 0 0 0",
    "$ST 1              2              100.0 1 DI", "$$$",
};

TEST(Lotaein, ListingNameFromTheControlFile) {
  EXPECT_EQ(DefaultListingName("/p/LOTA.srt"), "/p/LOTA.VDA");
  EXPECT_EQ(DefaultListingName("LOTA.EIN"), "LOTA.VDA");
  EXPECT_EQ(DefaultListingName("ab"), "VDA");
}

TEST(Lotaein, FirstPassWritesListingAndPassFiles) {
  TestProject project;
  project.WriteLines("LOTA.srt", kControl);
  const auto r = project.RunLotaein({project.Path("LOTA.srt").string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  for (const char* f : {"LOTA.VDA", "XMATDAT", "XMATBIN", "YMATDAT", "PMATDAT", "PMATBIN", "FEHLPKT.PKT",
                        "ITERCNT", "PMAT0.$", "PFAKT", "ITERPROT.LST", "PKTNIV.DAT"}) {
    EXPECT_TRUE(project.Exists(f)) << f;
  }
  EXPECT_EQ(project.ReadBytes("NFREI.A"), "3\r\n");  // no connection points, a distance: a datum defect
  EXPECT_EQ(project.ReadBytes("ITERCNT"), "2" + PasReal(1e16) + "\r\n");
  EXPECT_EQ(project.ReadBytes("ITERCNT"), "2 1.00000000000000E+0016\r\n");
  const auto lines = project.ReadLines("LOTA.VDA");
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], std::string("  LOTA ") + kVersionText);
  EXPECT_EQ(lines[1], "  NETZAUSGLEICHUNG: Prüfnetz");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "  Nullmeridian : 9. Längengrad."), lines.end());
  // Windows-1252 with CR LF.
  EXPECT_NE(project.ReadBytes("LOTA.VDA").find("Pr\xFC" "fnetz\r\n"), std::string::npos);
}

TEST(Lotaein, LaterPassWritesNoListingAndKeepsTheFirstOne) {
  TestProject project;
  project.WriteLines("LOTA.srt", kControl);
  ASSERT_EQ(project.RunLotaein({project.Path("LOTA.srt").string()}).exit_code, 0);
  const std::string first = project.ReadBytes("LOTA.VDA");
  // The postprocessor advances the pass. Whatever the listing argument of a later pass (the
  // chain gives "NUL", a manual run may give none), the first pass's listing stays as it is.
  project.WriteBytes("ITERCNT", "1 1.00000000000000E+0016\r\n");
  project.WriteBytes("INPKTE.A", project.ReadBytes("NPUNKTE.A"));
  project.WriteBytes("IFPKTE.A", project.ReadBytes("FPUNKTE.A"));
  const std::vector<std::vector<std::string>> later_args = {
      {"nul"}, {}, {project.Path("LOTA.VDA").string()}};
  for (const auto& extra : later_args) {
    std::vector<std::string> args = {project.Path("LOTA.srt").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    project.WriteBytes("XMATDAT", "stale");
    const auto r = project.RunLotaein(args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(project.ReadBytes("LOTA.VDA"), first) << args.size();
    EXPECT_NE(project.ReadBytes("XMATDAT"), "stale");  // solver files are still written
  }
  EXPECT_FALSE(project.Exists("nul"));
  EXPECT_FALSE(project.Exists("NUL"));
  // A later pass does not create a listing that is missing either.
  std::filesystem::remove(project.Path("LOTA.VDA"));
  EXPECT_EQ(project.RunLotaein({project.Path("LOTA.srt").string()}).exit_code, 0);
  EXPECT_FALSE(project.Exists("LOTA.VDA"));
}

// The lines a failed later pass added to the listing of the first pass, which must be intact.
std::vector<std::string> LinesAddedTo(const std::vector<std::string>& before, const std::vector<std::string>& after) {
  if (after.size() < before.size() || !std::equal(before.begin(), before.end(), after.begin())) {
    return {"<listing of the first pass changed>"};
  }
  return std::vector<std::string>(after.begin() + static_cast<std::ptrdiff_t>(before.size()), after.end());
}

TEST(Lotaein, LaterPassWithAnUnreadableIterationCountFails) {
  TestProject project;
  project.WriteLines("LOTA.srt", kControl);
  ASSERT_EQ(project.RunLotaein({project.Path("LOTA.srt").string()}).exit_code, 0);
  const std::string first = project.ReadBytes("LOTA.VDA");
  const std::vector<std::string> first_lines = project.ReadLines("LOTA.VDA");
  // Read as 0 these would run the final pass on the approximate coordinates.
  for (const std::string& itercnt : {std::string(), std::string("\r\n"), std::string("xyz 1E16\r\n"),
                                    std::string(40, '\xFF'), std::string(4, '\0')}) {
    project.WriteBytes("ITERCNT", itercnt);
    for (const std::vector<std::string>& extra : {std::vector<std::string>{"NUL"}, std::vector<std::string>{}}) {
      std::vector<std::string> args = {project.Path("LOTA.srt").string()};
      args.insert(args.end(), extra.begin(), extra.end());
      const auto r = project.RunLotaein(args);
      EXPECT_EQ(r.exit_code, 9) << itercnt.size();
      EXPECT_EQ(LinesAddedTo(first_lines, project.ReadLines("LOTA.VDA")),
                std::vector<std::string>{"  FEHLER: ITERCNT nicht lesbar"})
          << itercnt.size();
      project.WriteBytes("LOTA.VDA", first);
    }
  }
}

TEST(Lotaein, LaterRobustPassRefusesADamagedFactorFile) {
  TestProject project;
  // Robust mode, two points: PFAKT holds a factor for each row of the coordinate
  // pseudo-observations.
  project.WriteLines("LOTA.srt", {"$RD 0 60", "$NT 1 0 0 0 9 0", "$MH 2 0.001 0 0 0 0", "$KF PUNKTE.PKT", "$$$"});
  project.WriteLines("PUNKTE.PKT", {"$FP 1              0 0 0 100.0 0 0 0 0 0",
                                    "$NP 2              5 0 0 101.5 0 0 0 0 0"});
  ASSERT_EQ(project.RunLotaein({project.Path("LOTA.srt").string()}).exit_code, 0);
  const std::string first = project.ReadBytes("LOTA.VDA");
  const std::vector<std::string> first_lines = project.ReadLines("LOTA.VDA");
  const std::string factors = project.ReadBytes("PFAKT");
  ASSERT_EQ(factors.size(), 18u);
  project.WriteBytes("INPKTE.A", project.ReadBytes("NPUNKTE.A"));
  project.WriteBytes("IFPKTE.A", project.ReadBytes("FPUNKTE.A"));
  project.WriteBytes("ITERCNT", "8 1.00000000000000E+0016\r\n");
  std::string negative = factors;
  negative[11] = static_cast<char>(negative[11] | 0x80);  // sign bit of the second factor
  const std::string expected = ", erwartet 3 Faktoren (18 Bytes)";
  struct Case {
    std::string pfakt;
    std::string line;
  };
  const std::vector<Case> cases = {
      {factors.substr(0, 15), "FEHLER: PFAKT hat 15 Bytes" + expected},
      {"", "FEHLER: PFAKT hat 0 Bytes" + expected},
      {factors + factors.substr(0, 6), "FEHLER: PFAKT hat 24 Bytes" + expected},
      {std::string(18, '\xFF'), "FEHLER: PFAKT: ungültiger Faktor in Satz 1"},
      {negative, "FEHLER: PFAKT: ungültiger Faktor in Satz 2"},
  };
  for (const auto& c : cases) {
    project.WriteBytes("PFAKT", c.pfakt);
    const auto r = project.RunLotaein({project.Path("LOTA.srt").string(), "NUL"});
    EXPECT_EQ(r.exit_code, 9) << c.line;
    EXPECT_EQ(LinesAddedTo(first_lines, project.ReadLines("LOTA.VDA")), std::vector<std::string>{c.line});
    project.WriteBytes("LOTA.VDA", first);
    // The failed pass leaves the points of the previous pass for the next attempt.
    EXPECT_EQ(project.ReadBytes("INPKTE.A"), project.ReadBytes("NPUNKTE.A")) << c.line;
  }
  // The intact file passes.
  project.WriteBytes("PFAKT", factors);
  const auto r = project.RunLotaein({project.Path("LOTA.srt").string(), "NUL"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(project.ReadBytes("LOTA.VDA"), first);
}

TEST(Lotaein, PointsGoThroughTheExchangeFilesBetweenPasses) {
  TestProject project;
  project.WriteLines("LOTA.srt", {"$RD 0 60", "$NT 1 0 0 1 2 0", "$MH 2 0.001 0 0 0 0", "$KF PUNKTE.PKT", "$$$"});
  project.WriteLines("PUNKTE.PKT", {"$FP 1              0 0 0 100.0 0 0 0 0 0",
                                    "$NP 2              5 0 0 101.5 0 0 0 0 0",
                                    "$NI 2              5 101.5", "$NI 2              6 101.7"});
  ASSERT_EQ(project.RunLotaein({project.Path("LOTA.srt").string()}).exit_code, 0);
  const auto npunkte = project.ReadLines("NPUNKTE.A");
  const auto fpunkte = project.ReadLines("FPUNKTE.A");
  ASSERT_EQ(npunkte.size(), 1u);
  ASSERT_EQ(fpunkte.size(), 1u);
  EXPECT_EQ(npunkte[0].substr(0, 16), "2              5");
  const std::string levels = project.ReadBytes("PKTNIV.DAT");
  ASSERT_EQ(levels.size(), 2u * 161u);
  EXPECT_EQ(levels[0], 2);         // record 1 is the new point 2, sorted first
  EXPECT_EQ(levels[161], 0);
  // The postprocessor hands the points back for the next pass.
  project.WriteBytes("ITERCNT", "1 1.00000000000000E+0016\r\n");
  project.WriteBytes("INPKTE.A", project.ReadBytes("NPUNKTE.A"));
  project.WriteBytes("IFPKTE.A", project.ReadBytes("FPUNKTE.A"));
  project.WriteBytes("INPKTE.A", project.ReadBytes("NPUNKTE.A"));
  project.WriteBytes("IFPKTE.A", project.ReadBytes("FPUNKTE.A"));
  project.RunLotaein({project.Path("LOTA.srt").string(), "NUL"});
  EXPECT_EQ(project.ReadLines("INPKTE.A"), npunkte);
  EXPECT_EQ(project.ReadLines("IFPKTE.A"), fpunkte);
  EXPECT_EQ(project.ReadBytes("PKTNIV.DAT"), levels);  // read, not rewritten
}

// A network without points or without observations has nothing to adjust: the listing says so
// and the run fails; the solver files are still written, empty.
TEST(Lotaein, EmptyNetworkFailsWithAListingLine) {
  struct Case {
    std::vector<std::string> records;
    const char* line;
  };
  const Case cases[] = {
      {{}, "FEHLER: Netz ohne Punkte, keine Ausgleichung möglich!"},
      {{"$NP 1              0 1000 2000 0 0 0 0 0 0", "$NP 2              0 1100 2000 0 0 0 0 0 0"},
       "FEHLER: Netz ohne Beobachtungen, keine Ausgleichung möglich!"},
  };
  for (const Case& c : cases) {
    TestProject project;
    std::vector<std::string> control = {"$RD 2 60", "$AU Leer", "$NT 2 0 0 1 2 0"};
    control.insert(control.end(), c.records.begin(), c.records.end());
    control.push_back("$$$");
    project.WriteLines("LOTA.srt", control);
    const auto r = project.RunLotaein({project.Path("LOTA.srt").string()});
    EXPECT_EQ(r.exit_code, 9) << c.line;
    const auto lines = project.ReadLines("LOTA.VDA");
    EXPECT_NE(std::find(lines.begin(), lines.end(), std::string("  ") + c.line), lines.end()) << c.line;
    EXPECT_TRUE(project.Exists("KENNDAT")) << c.line;
  }
}

TEST(Lotaein, WrongNetworkTypeFailsWithACompleteListing) {
  TestProject project;
  auto control = kControl;
  control[2] = "$NT 5 0 0 1 1 0";
  project.WriteLines("LOTA.srt", control);
  const auto r = project.RunLotaein({project.Path("LOTA.srt").string()});
  EXPECT_EQ(r.exit_code, 9);
  const auto lines = project.ReadLines("LOTA.VDA");
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "  Nullmeridian : 9. Längengrad."), lines.end());
  bool found = false;
  for (const auto& l : lines) found |= l == "  Falscher Netztyp 5";
  EXPECT_TRUE(found);
  EXPECT_TRUE(project.Exists("XMATDAT"));
}

TEST(Lotaein, IncludeFilesWithoutLineEndsAreReportedNotHeldInMemory) {
  TestProject project;
  // A sparse file of 64 MiB of zero bytes (no disk use) and a device that never ends.
  std::ofstream(project.Path("LEER.PKT")).close();
  std::filesystem::resize_file(project.Path("LEER.PKT"), 64ull << 20);
  project.WriteBytes("LANG.PKT", "$CC kurz\r\n" + std::string(100000, 'x') + "\r\n$CC kurz\r\n");
  auto control = kControl;
  control.insert(control.end() - 1, {"$KF LEER.PKT", "$KF /dev/zero", "$KF LANG.PKT"});
  project.WriteLines("LOTA.srt", control);
  const auto r = project.RunLotaein({project.Path("LOTA.srt").string()});
  EXPECT_EQ(r.exit_code, 9);
  std::vector<std::string> reported;
  for (const auto& l : project.ReadLines("LOTA.VDA")) {
    if (l.find("länger als") != std::string::npos) reported.push_back(l);
  }
  EXPECT_EQ(reported, (std::vector<std::string>{
                          "  FEHLER: Zeile 1 in LEER.PKT ist länger als 65536 Zeichen, Satz übergangen.",
                          "  FEHLER: Zeile 1 in zero ist länger als 65536 Zeichen, Satz übergangen.",
                          "  FEHLER: Zeile 2 in LANG.PKT ist länger als 65536 Zeichen, Satz übergangen."}));
}

TEST(Lotaein, MissingIncludeFileFailsAndNamesTheFile) {
  TestProject project;
  auto control = kControl;
  control.insert(control.end() - 1, "$KF PUNKTE.KOO");
  project.WriteLines("LOTA.srt", control);
  const auto r = project.RunLotaein({project.Path("LOTA.srt").string()});
  EXPECT_EQ(r.exit_code, 9);
  const auto lines = project.ReadLines("LOTA.VDA");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "  PUNKTE.KOO Datei nicht gefunden"), lines.end());
}

TEST(Lotaein, FilesThatCannotBeOpenedGiveTheMessageOnStderr) {
  TestProject project;
  auto r = project.RunLotaein({project.Path("FEHLT.srt").string()});
  EXPECT_EQ(r.exit_code, 9);
  EXPECT_EQ(r.err, "Kann " + project.Path("FEHLT.srt").string() + " nicht öffnen!\n");
  project.WriteLines("LOTA.srt", kControl);
  const std::string listing = project.Path("nodir/LOTA.VDA").string();
  r = project.RunLotaein({project.Path("LOTA.srt").string(), listing});
  EXPECT_EQ(r.exit_code, 9);
  EXPECT_EQ(r.err, "Kann " + listing + " nicht anlegen!\n");
  // A directory is no control file.
  r = project.RunLotaein({project.dir().string()});
  EXPECT_EQ(r.exit_code, 9);
}

TEST(Lotaein, NoArgumentPrintsUsage) {
  TestProject project;
  const auto r = project.RunLotaein({});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.err.find("lotaein"), std::string::npos);
}

TEST(Lotaein, ControlFileFoundWithoutRegardToCase) {
  TestProject project;
  project.WriteLines("lota.SRT", kControl);
  const auto r = project.RunLotaein({project.Path("LOTA.srt").string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(project.Exists("LOTA.VDA"));
}

TEST(Lotaein, AFileThatCannotBeCreatedIsReportedAndFailsTheRun) {
  TestProject project;
  project.WriteLines("LOTA.srt", kControl);
  std::filesystem::create_directories(project.Path("XMATDAT"));  // a directory in the way
  const auto r = project.RunLotaein({project.Path("LOTA.srt").string()});
  EXPECT_EQ(r.exit_code, 9);
  const auto lines = project.ReadLines("LOTA.VDA");
  ASSERT_FALSE(lines.empty());
  // Written before "$RD" sets the margin; 21 is the system's number for "is a directory".
  EXPECT_EQ(lines.front(), "IO-Fehler 21 beim öffnen von XMATDAT");
  EXPECT_TRUE(project.Exists("YMATDAT"));  // the run goes on
}

#if defined(__SANITIZE_ADDRESS__)
#define LOTA_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LOTA_TEST_UNDER_ASAN 1
#endif
#endif

// lotaein run in `dir` in a child whose address space is limited to `bytes` (set between fork and
// exec, so the limit holds from the program's first instruction); standard streams on /dev/null.
// The exit code; -1 when a signal ended the program, 127 when it could not be executed.
[[maybe_unused]] int RunLotaeinWithAddressSpace(const std::filesystem::path& dir, rlim_t bytes) {
  const pid_t pid = ::fork();
  if (pid < 0) return -2;
  if (pid == 0) {
    const rlimit limit{bytes, bytes};
    const int null = ::open("/dev/null", O_RDWR);
    if (::setrlimit(RLIMIT_AS, &limit) != 0 || ::chdir(dir.c_str()) != 0 || null < 0) ::_exit(126);
    for (int fd = 0; fd <= 2; ++fd) ::dup2(null, fd);
    ::execl(LOTAEIN_EXE, LOTAEIN_EXE, "LOTA.EIN", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -2;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The smallest limit (to 64 KiB) between `low` and `high` at which `holds` is true, assuming it
// holds from some limit on.
[[maybe_unused]] rlim_t SmallestLimit(rlim_t low, rlim_t high, const std::function<bool(rlim_t)>& holds) {
  constexpr rlim_t kStep = 64 * 1024;
  while (high - low > kStep) {
    const rlim_t mid = (low + (high - low) / 2) / kStep * kStep;
    if (holds(mid)) high = mid;
    else low = mid;
  }
  return high;
}

// Memory running out while the control file is read ends the run with exit code 9 and the reason
// as the last line of LOTA.VDA. The address space is limited from outside: below the program's
// start-up it does not start, from some limit on it succeeds; halfway between, it starts, opens
// its listing and runs out on the way.
TEST(Lotaein, RunningOutOfMemoryIsReportedInTheListing) {
#ifdef LOTA_TEST_UNDER_ASAN
  GTEST_SKIP() << "the address sanitizer reserves more address space than any limit here allows";
#else
  const std::filesystem::path network = std::filesystem::path(LOTA_TEXTBOOK_DIR) / "Niemeier_DistanceDirection_fix";
  ASSERT_TRUE(std::filesystem::exists(network)) << "missing fixture: " << network;
  TestProject project;
  for (const auto& f : std::filesystem::directory_iterator(network)) {
    std::filesystem::copy_file(f.path(), project.Path(f.path().filename().string()));
  }
  const rlim_t kLow = rlim_t{1} << 20, kHigh = rlim_t{1} << 30;
  ASSERT_EQ(RunLotaeinWithAddressSpace(project.dir(), kHigh), 0);
  ASSERT_NE(RunLotaeinWithAddressSpace(project.dir(), kLow), 0);
  const rlim_t starts = SmallestLimit(kLow, kHigh, [&](rlim_t bytes) {
    const int rc = RunLotaeinWithAddressSpace(project.dir(), bytes);
    return rc != 127 && rc != -1;  // the loader could not map the libraries: 127
  });
  const rlim_t succeeds = SmallestLimit(kLow, kHigh, [&](rlim_t bytes) {
    return RunLotaeinWithAddressSpace(project.dir(), bytes) == 0;
  });
  ASSERT_LT(starts, succeeds);
  std::filesystem::remove(project.Path("LOTA.VDA"));
  const rlim_t halfway = starts + (succeeds - starts) / 2;
  EXPECT_EQ(RunLotaeinWithAddressSpace(project.dir(), halfway), 9)
      << "limit " << halfway << " between " << starts << " and " << succeeds;
  const std::vector<std::string> lines = project.ReadLines("LOTA.VDA");
  ASSERT_FALSE(lines.empty()) << "limit " << halfway << " between " << starts << " and " << succeeds;
  EXPECT_EQ(lines.back(), "FEHLER: zu wenig Speicher");
#endif
}

TEST(Lotaein, EveryTextbookControlFileIsRead) {
  const std::filesystem::path root = LOTA_TEXTBOOK_DIR;
  if (!std::filesystem::exists(root)) {
    GTEST_FAIL() << "missing fixture: no textbook networks at " << root;
  }
  int examples = 0;
  for (const auto& entry : std::filesystem::directory_iterator(root)) {
    if (!entry.is_directory() || !std::filesystem::exists(entry.path() / "LOTA.EIN")) continue;
    TestProject project;
    for (const auto& f : std::filesystem::directory_iterator(entry.path())) {
      std::filesystem::copy_file(f.path(), project.Path(f.path().filename().string()));
    }
    const auto r = project.RunLotaein({project.Path("LOTA.EIN").string()});
    EXPECT_TRUE(r.exit_code == 0 || r.exit_code == 9) << entry.path() << r.err;
    const auto lines = project.ReadLines("LOTA.VDA");
    ASSERT_GE(lines.size(), 2u) << entry.path();
    EXPECT_EQ(lines[1].rfind("NETZAUSGLEICHUNG: " + entry.path().filename().string(), 0), 0u) << lines[1];
    // Every point record comes back in the exchange files, new points first.
    std::map<std::string, std::vector<double>> given;
    for (const auto& line : project.ReadLines("PUNKTE.PKT")) {
      if (line.size() < 18) continue;
      std::istringstream fields(line.substr(18));
      int niv = 0;
      double y = 0, x = 0, h = 0;
      fields >> niv >> y >> x >> h;
      std::string number = line.substr(4, 14);
      number.erase(number.find_last_not_of(' ') + 1);
      given[number] = {y, x, h};
    }
    std::size_t found = 0;
    for (const char* file : {"NPUNKTE.A", "FPUNKTE.A"}) {
      for (const auto& line : project.ReadLines(file)) {
        PunktTyp p;
        ASSERT_TRUE(ParsePointFileLine(line, p)) << line;
        ASSERT_TRUE(given.count(p.P)) << p.P;
        EXPECT_NEAR(p.Y, given[p.P][0], 5e-5) << p.P;
        EXPECT_NEAR(p.X, given[p.P][1], 5e-5) << p.P;
        EXPECT_NEAR(p.Z, given[p.P][2], 5e-5) << p.P;
        EXPECT_EQ(p.Festpunkt, std::string(file) == "FPUNKTE.A") << p.P;
        ++found;
      }
    }
    EXPECT_EQ(found, given.size()) << entry.path();
    ++examples;
  }
  EXPECT_GT(examples, 0);
}

}  // namespace
}  // namespace lota::ein
