// lotarun as a user runs it: the command line, the report on stderr, the exit status; the real
// chain programs on the demo project and on the textbook networks.
#include <stdlib.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chainrun/clean_up.h"
#include "chainrun/start_and_wait.h"
#include "test_support.h"

namespace lota::chainrun {
namespace {

using testing::Entries;
using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

struct Outcome {
  int status = -1;
  std::string output;  // stdout and stderr
};

// Runs lotarun from the test process and returns its status and output. LOTA_PROGRAM_DIR is set in
// this process's own environment just before the start, so the child inherits it, and is unset
// afterwards, so later tests do not see it.
Outcome RunLotarun(const fs::path& program_dir, const std::vector<std::string>& args, const fs::path& cwd) {
  ::setenv("LOTA_PROGRAM_DIR", program_dir.c_str(), 1);
  // Both output streams go into one file in a scratch directory of its own. The file is read
  // inside the return statement, before `out` goes out of scope.
  ScratchDir out;
  StartOptions options;
  options.output = out / "output.txt";
  const StartResult r = StartAndWait(LOTARUN_EXE, args, cwd, options);
  ::unsetenv("LOTA_PROGRAM_DIR");
  // A failed start is recorded as a test failure, but the function still returns, so the caller's
  // checks on status and output report as well.
  EXPECT_TRUE(r.Started());
  return {r.exit_code, ReadFile(options.output)};
}

// This is a plain substring search with no anchoring, so "pass 1" would also match "pass 10".
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Names the successful chain must not leave behind: every name with extension ".A" or without
// extension (the projects here have no such input files), so a file a chain program writes but
// the clean-up does not know shows up here.
std::vector<std::string> IntermediateFiles(const fs::path& dir) {
  std::vector<std::string> left;
  for (const auto& name : Entries(dir)) {
    // The extension runs from the last dot. "NOEXT" gives "" and is listed, "x.tar.A" gives ".A"
    // and is listed, ".hidden" gives ".hidden" and is not, and "x.a" is not because the comparison
    // is case-sensitive.
    const auto dot = name.rfind('.');
    const std::string ext = dot == std::string::npos ? "" : name.substr(dot);
    // PKTNIV.DAT and PMAT0.$ are named one by one: their extensions match neither rule, yet the
    // clean-up after the chain removes them.
    if (ext.empty() || ext == ".A" || name == "PKTNIV.DAT" || name == "PMAT0.$") left.push_back(name);
  }
  return left;
}

// Copies only the top-level regular files; subdirectories are skipped. is_regular_file follows
// links, so a link to a file arrives as a plain copy. copy_file with default options throws if a
// name already exists, so `to` must be new or empty.
void CopyProject(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  for (const auto& f : fs::directory_iterator(from)) {
    if (f.is_regular_file()) fs::copy_file(f.path(), to / f.path().filename());
  }
}

// Each test gets the programs InstallStandins puts in programs_ and a project holding only the end
// marker "$$$" as its control file. Both paths contain a blank, so every run also checks that
// arguments are passed whole.
class StandinRun : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::InstallStandins(programs_);
    fs::create_directories(project_);
    WriteFile(project_ / "LOTA.EIN", "$$$\r\n");
  }
  ScratchDir scratch_;
  fs::path programs_ = scratch_ / "program dir";
  fs::path project_ = scratch_ / "my project";
};

TEST_F(StandinRun, ControlFileOrDirectoryNameTheProject) {
  // The project can be named by the control file in either case of spelling, by its directory, or
  // by a path relative to the working directory scratch_. --keep/-k may stand before or after it,
  // and "--" ends the options.
  const std::vector<std::vector<std::string>> forms = {
      {(project_ / "LOTA.EIN").string()}, {(project_ / "lota.ein").string()}, {project_.string()},
      {"--keep", "my project"}, {"my project/LOTA.EIN", "-k"}, {"--", "my project"},
  };
  for (const auto& args : forms) {
    SCOPED_TRACE(::testing::PrintToString(args));
    // CALLS.LOG is appended to by every call, so it is removed for each form; otherwise the count
    // below would add up across forms.
    fs::remove(project_ / "CALLS.LOG");
    const Outcome o = RunLotarun(programs_, args, scratch_.path());
    EXPECT_EQ(o.status, 0) << o.output;
    const auto calls = testing::ReadCalls(project_);
    // Without STANDIN.CFG every program exits 0, so the chain makes one pass, which gives exactly
    // four calls.
    ASSERT_EQ(calls.size(), 4u) << o.output;
    // Whatever spelling was given, the first program gets the absolute path with the name written
    // "LOTA.ein". Even the lower-case "lota.ein" form, which is not on disk under that name, leads
    // here.
    EXPECT_EQ(calls[0].args, std::vector<std::string>{(project_ / "LOTA.ein").string()});
    EXPECT_TRUE(Contains(o.output, "pass 1")) << o.output;
  }
}

TEST_F(StandinRun, ShowsEveryStepAndPass) {
  // The k-th line for lotaaus governs its k-th call: exit 2, exit 2, then 0. The test expects
  // three passes, so each exit 2 of lotaaus makes the chain run another pass.
  WriteFile(project_ / "STANDIN.CFG", "lotaaus\texit=2\nlotaaus\texit=2\nlotaaus\texit=0\n");
  const Outcome o = RunLotarun(programs_, {project_.string()}, scratch_.path());
  EXPECT_EQ(o.status, 0) << o.output;
  for (const char* part : {"pass 1", "pass 2", "pass 3", "lotasort ended with 0", "lotaaus ended with 2",
                           "chain finished after 3 passes", "LOTA.srt' NUL"}) {
    EXPECT_TRUE(Contains(o.output, part)) << part << "\n" << o.output;
  }
}

TEST_F(StandinRun, AFailureEndsWithTheStepsCodeTheMessageAndTheListing) {
  struct Case {
    const char* cfg;
    int status;
    std::vector<std::string> parts;
  };
  // Each case ends the chain in a different program: by exit code 3, by signal 15 (reported as 128
  // + 15 = 143) or by exit code 1. The status must equal that code, and the parts are the report
  // lines.
  const Case cases[] = {
      {"lotaein\ttouch=KENNDAT\nlotamain\ttext=LOTAMAIN.LST\texit=3\n", 3,
       {"Fehler 0 in Modul LOTAMAIN ExitCode: 3", "FEHLER: Normalgleichungsmatrix singul\xC3\xA4r",
        "read " + (project_ / "LOTAMAIN.LST").string()}},
      {"lotaaus\ttouch=KENNDAT\tsignal=15\n", 128 + 15,
       {"Fehler 0 in Modul LOTAAUS ExitCode: 143. Fehlerhinweise in LOTA.NDA beachten.",
        "read " + (project_ / "LOTA.NDA").string() + " (not written)"}},
      {"lotasort\ttouch=KENNDAT\texit=1\n", 1, {"Fehler 0 in Modul LOTASORT, Fehlerhinweise in LOTA.SRT beachten."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cfg);
    // The config is rewritten for each case, so only this case's lines apply. CALLS.LOG keeps
    // growing, but with one line per name that line covers every later call too.
    WriteFile(project_ / "STANDIN.CFG", c.cfg);
    const Outcome o = RunLotarun(programs_, {project_.string()}, scratch_.path());
    EXPECT_EQ(o.status, c.status) << o.output;
    for (const auto& part : c.parts) EXPECT_TRUE(Contains(o.output, part)) << part << "\n" << o.output;
    // KENNDAT was created by the failing run and must still be there: a failed chain leaves its
    // files for inspection.
    EXPECT_TRUE(fs::exists(project_ / "KENNDAT"));
  }
}

TEST_F(StandinRun, AnInterruptFromTheTerminalIsLeftToTheRunningProgram) {
  // lotamain passes the interrupt on to lotarun and finishes; lotarun must neither die nor stop.
  WriteFile(project_ / "STANDIN.CFG", "lotamain\tinterrupt=2\tsleep=100\texit=0\n");
  // lotamain sends SIGINT to its parent, lotarun, and then sleeps before exiting 0. Status 0 and
  // "chain finished" show that lotarun neither ended on the signal nor broke off the chain.
  const Outcome o = RunLotarun(programs_, {project_.string()}, scratch_.path());
  EXPECT_EQ(o.status, 0) << o.output;
  EXPECT_TRUE(Contains(o.output, "chain finished")) << o.output;
}

TEST_F(StandinRun, AProgramThatCannotStartIsNamedWithTheStartErrorText) {
  // With lotaaus gone, its start fails with ENOENT. That maps to code 2, which becomes lotarun's
  // status and fills the "Fehler 2" slot, while ExitCode is reported as 0 because the program
  // never ran.
  fs::remove(programs_ / "lotaaus");
  const Outcome o = RunLotarun(programs_, {project_.string()}, scratch_.path());
  EXPECT_EQ(o.status, 2);
  EXPECT_TRUE(Contains(o.output, "Fehler 2 in Modul LOTAAUS ExitCode: 0. Fehlerhinweise in LOTA.NDA beachten.")) << o.output;
  EXPECT_TRUE(Contains(o.output, "LOTAAUS: Datei wurde nicht gefunden.")) << o.output;
}

TEST_F(StandinRun, BadCommandLinesAreRefusedBeforeAnythingRuns) {
  WriteFile(project_ / "OTHER.EIN", "$$$\r\n");
  // The bad forms are: no argument, an unknown option, two projects, a control file with another
  // name, and a control file or directory that does not exist.
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"--bogus", project_.string()},
      {project_.string(), project_.string()},
      {(project_ / "OTHER.EIN").string()},
      {(scratch_ / "no such dir" / "LOTA.EIN").string()},
      {(scratch_ / "no such dir").string()},
  };
  for (const auto& args : bad) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const Outcome o = RunLotarun(programs_, args, scratch_.path());
    EXPECT_EQ(o.status, 2) << o.output;
    EXPECT_TRUE(Contains(o.output, "lotarun: ")) << o.output;
  }
  // No CALLS.LOG means that no program was called for any of the refused forms.
  EXPECT_FALSE(fs::exists(project_ / "CALLS.LOG"));

  // The program directory as project: refused with the reason, and the programs stay.
  WriteFile(programs_ / "LOTA.EIN", "$$$\r\n");
  const Outcome refused = RunLotarun(programs_, {programs_.string()}, scratch_.path());
  EXPECT_EQ(refused.status, 2) << refused.output;
  EXPECT_TRUE(Contains(refused.output, "lotarun: Projektverzeichnis " + programs_.string() +
                                           " ist nicht zulässig.\nEs ist das Programmverzeichnis.")) << refused.output;
  EXPECT_TRUE(fs::exists(programs_ / "lotaein"));
  EXPECT_FALSE(fs::exists(programs_ / "CALLS.LOG"));

  // --help is the one form here that ends with status 0.
  const Outcome help = RunLotarun(programs_, {"--help"}, scratch_.path());
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(Contains(help.output, "Usage: lotarun")) << help.output;
  EXPECT_TRUE(Contains(help.output, "--keep")) << help.output;
}

// The real chain programs from here on.

TEST(LotarunChain, DemoProjectInAPathWithBlanks) {
  ScratchDir scratch;
  const fs::path project = scratch / "demo project";
  // The copy sits in a path containing a blank, so the real programs must also handle such paths.
  CopyProject(LOTA_DEMO_DIR, project);
  const Outcome o = RunLotarun(LOTA_BIN_DIR, {(project / "LOTA.EIN").string()}, scratch.path());
  ASSERT_EQ(o.status, 0) << o.output;
  for (const char* f : {"LOTA.VDA", "LOTA.NDA", "LOTAMAIN.LST", "LOTA.srt"}) {
    EXPECT_TRUE(fs::exists(project / f)) << f;
  }
  // An empty list means that the clean-up after a successful chain removed every intermediate file
  // the real programs wrote.
  EXPECT_EQ(IntermediateFiles(project), std::vector<std::string>{});
  EXPECT_TRUE(Contains(o.output, "chain finished")) << o.output;

  // Kept, the point lists of the last pass are there to read.
  const Outcome kept = RunLotarun(LOTA_BIN_DIR, {"--keep", project.string()}, scratch.path());
  ASSERT_EQ(kept.status, 0) << kept.output;
  for (const char* f : {"INPKTE.A", "IFPKTE.A", "KENNDAT"}) EXPECT_TRUE(fs::exists(project / f)) << f;
}

TEST(LotarunChain, RobustEstimationRunsSeveralPassesAndDownWeightsTheFalsifiedDistance) {
  ScratchDir scratch;
  const fs::path project = scratch / "robust";
  CopyProject(LOTA_DEMO_DIR, project);
  // The write bit is added to each copy so that LOTA.EIN can be rewritten, whatever permissions
  // the copies came with.
  for (const auto& f : fs::directory_iterator(project)) {
    fs::permissions(f.path(), fs::perms::owner_write, fs::perm_options::add);
  }
  std::string control = ReadFile(project / "LOTA.EIN");
  const auto nt = control.find("$NT ");
  ASSERT_NE(nt, std::string::npos);
  // The replaced length runs from "$NT " up to the next '\r', so the CRLF stays. If the line
  // starts at offset 40 and its '\r' is at 55, 15 characters are replaced.
  control.replace(nt, control.find('\r', nt) - nt, "$NT 2 0 0 0 9 0");
  WriteFile(project / "LOTA.EIN", control);

  const Outcome o = RunLotarun(LOTA_BIN_DIR, {project.string()}, scratch.path());
  ASSERT_EQ(o.status, 0) << o.output;
  // "pass 2" in the output shows that more than one pass ran.
  EXPECT_TRUE(Contains(o.output, "pass 2")) << o.output;
  EXPECT_TRUE(fs::exists(project / "LOTA.NDA"));
  EXPECT_EQ(IntermediateFiles(project), std::vector<std::string>{});
  // The protocol of the down-weighting survives the clean-up and names the long distance.
  const std::string protocol = ReadFile(project / "ITERPROT.LST");
  // The two numbers are matched as one substring together with the blanks between them, so this
  // check depends on the listing's column layout.
  EXPECT_TRUE(Contains(protocol, "1008           1015")) << protocol;
}

TEST(LotarunChain, SingularNetworkStopsInLotamainAndKeepsTheFiles) {
  ScratchDir scratch;
  const fs::path project = scratch / "singular project";
  CopyProject(LOTA_DEMO_DIR, project);
  for (const auto& f : fs::directory_iterator(project)) {
    fs::permissions(f.path(), fs::perms::owner_write, fs::perm_options::add);
  }
  // A new point tied in by one distance only, and new points practically free: the normal
  // matrix is singular in the direction across that distance.
  WriteFile(project / "PUNKTE.PKT",
            ReadFile(project / "PUNKTE.PKT") + "$NP 1999           0 3512600.000 5541500.000 0.0 0 0.0 0 0 0\r\n");
  WriteFile(project / "STRECKEN.STR", ReadFile(project / "STRECKEN.STR") + "$ST 1002           1999            600.000 1 DI\r\n");
  std::string control = ReadFile(project / "LOTA.EIN");
  const auto mn = control.find("$MN ");
  ASSERT_NE(mn, std::string::npos);
  // The same in-place line replacement as above, here for the "$MN " line.
  control.replace(mn, control.find('\r', mn) - mn, "$MN 10000000 10000000 10000000");
  WriteFile(project / "LOTA.EIN", control);

  const Outcome o = RunLotarun(LOTA_BIN_DIR, {project.string()}, scratch.path());
  EXPECT_NE(o.status, 0) << o.output;
  // The reported ExitCode must be the very status lotarun ended with.
  EXPECT_TRUE(Contains(o.output, "Fehler 0 in Modul LOTAMAIN ExitCode: " + std::to_string(o.status))) << o.output;
  EXPECT_TRUE(Contains(o.output, "Normalgleichungsmatrix singul\xC3\xA4r")) << o.output;
  EXPECT_TRUE(Contains(o.output, "read " + (project / "LOTAMAIN.LST").string())) << o.output;
  // The files of the stopped chain stay for inspection, and LOTA.NDA is never written because the
  // chain stopped before it.
  for (const char* f : {"KENNDAT", "XMATDAT", "PMATDAT", "NPUNKTE.A", "LOTA.VDA"}) EXPECT_TRUE(fs::exists(project / f)) << f;
  EXPECT_FALSE(fs::exists(project / "LOTA.NDA"));
}

TEST(LotarunChain, EveryTextbookNetworkEndsWithSuccess) {
  const fs::path root = LOTA_TEXTBOOK_DIR;
  if (!fs::exists(root)) {
    // A missing directory fails the test instead of letting the loop below pass with no networks
    // run.
    GTEST_FAIL() << "missing fixture: no textbook networks at " << root;
  }
  int run = 0;
  for (const auto& entry : fs::directory_iterator(root)) {
    // Entries without a control file, such as plain files or unrelated directories, are skipped.
    if (!fs::exists(entry.path() / "LOTA.EIN")) continue;
    SCOPED_TRACE(entry.path().filename().string());
    ScratchDir scratch;
    const fs::path project = scratch / entry.path().filename().string();
    CopyProject(entry.path(), project);
    const Outcome o = RunLotarun(LOTA_BIN_DIR, {(project / "LOTA.EIN").string()}, scratch.path());
    EXPECT_EQ(o.status, 0) << o.output;
    EXPECT_TRUE(fs::exists(project / "LOTA.NDA"));
    EXPECT_EQ(IntermediateFiles(project), std::vector<std::string>{});
    ++run;
  }
  // Guards against the loop running only a few networks, or none, and still passing.
  EXPECT_GT(run, 20);
}

}  // namespace
}  // namespace lota::chainrun
