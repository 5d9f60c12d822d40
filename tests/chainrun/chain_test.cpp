// The chain loop driven through stand-in programs: order and arguments of the calls, passes
// while lotaaus exits 2, lotadatr only with NFREI.A, the messages of every failing step, and
// what the clean-up leaves.
#include "chainrun/chain.h"

#include <signal.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace lota::chainrun {
namespace {

using testing::CallNames;
using testing::Entries;
using testing::ReadCalls;
using testing::EnvironmentScope;
using testing::ScratchDir;
using testing::WriteFile;

// Each test gets a fresh scratch directory holding a program directory and a project directory,
// and both names contain a space, so every path the chain passes on contains one too. Because
// scratch_ is declared before programs_ and project_, it is constructed first, which their
// initialisers depend on.
class Chain : public ::testing::Test {
 protected:
  // The programs are installed afresh for every test, and LOTA.EIN gets a minimal control file
  // with CRLF line endings. Tests that need other input overwrite it.
  void SetUp() override {
    testing::InstallStandins(programs_);
    fs::create_directories(project_);
    WriteFile(project_ / "LOTA.EIN", "$NT 2 0 0 1 1 0\r\n$$$\r\n");
  }

  // Lines of STANDIN.CFG: "<program>\t<actions>", one per call.
  void Configure(const std::vector<std::string>& lines) {
    // The lines are joined with "\n" and replace any earlier STANDIN.CFG. An empty list therefore
    // writes an empty file.
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    WriteFile(project_ / "STANDIN.CFG", text);
  }

  // With keep false the chain may delete its intermediate files after a successful run.
  // SuccessDeletesTheIntermediateFilesUnlessTheyAreKept checks both settings.
  ChainResult Run(bool keep = false) {
    ChainOptions options;
    options.program_dir = programs_;
    options.project_dir = project_;
    options.keep_intermediate = keep;
    return RunChain(options);
  }

  // This is the absolute form in which the programs receive project files as arguments. The tests
  // spell it LOTA.ein or LOTA.srt, even though the file written in SetUp is LOTA.EIN.
  std::string Proj(const std::string& name) const { return (project_ / name).string(); }

  ScratchDir scratch_;
  fs::path programs_ = scratch_ / "program dir";
  fs::path project_ = scratch_ / "my project";
};

TEST_F(Chain, OnePassRunsEachProgramWithItsArgumentsInTheProjectDirectory) {
  // The working directory is remembered so the test can check that running the programs in the
  // project directory leaves the test process where it was.
  const fs::path before = fs::current_path();
  const ChainResult r = Run();
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.passes, 1);
  EXPECT_EQ(r.ExitStatus(), 0);
  const auto calls = ReadCalls(project_);
  // A fixed network makes one pass without lotadatr, since no NFREI.A is written.
  ASSERT_EQ(CallNames(calls), (std::vector<std::string>{"lotasort", "lotaein", "lotamain", "lotaaus"}));
  EXPECT_EQ(calls[0].args, std::vector<std::string>{Proj("LOTA.ein")});
  EXPECT_EQ(calls[1].args, std::vector<std::string>{Proj("LOTA.srt")});
  // lotamain is the only program called without arguments.
  EXPECT_TRUE(calls[2].args.empty());
  EXPECT_EQ(calls[3].args, std::vector<std::string>{Proj("LOTA.srt")});
  for (const auto& c : calls) EXPECT_EQ(c.cwd, project_.string()) << c.name;
  EXPECT_EQ(fs::current_path(), before);
  ASSERT_EQ(r.steps.size(), 4u);
  // A step records the full path of the program it ran, not just its name.
  EXPECT_EQ(r.steps[0].program, programs_ / "lotasort");
}

// A directory that holds anything but a project is refused before anything runs or is deleted,
// whatever name it is given (here also through a link).
TEST_F(Chain, DirectoriesThatAreNoProjectAreRefusedBeforeAnythingIsTouched) {
  // HOME and XDG_DATA_HOME point into the scratch directory, so the refusals for the home and data
  // directories depend only on this test's tree.
  const fs::path home = scratch_ / "home";
  const fs::path data = scratch_ / "data";
  fs::create_directories(home / "projects");
  fs::create_directories(data / "lotawin");
  fs::create_directory_symlink(programs_, scratch_ / "programs link");
  EnvironmentScope env({{"HOME", home.string()}, {"XDG_DATA_HOME", data.string()}});
  struct Case {
    fs::path dir;
    const char* why;
  };
  // "projects/.." must be recognised as the home directory itself, and the link must be recognised
  // as the program directory. The scratch root contains the home, data and program directories,
  // yet the reason expected for it names the home directory.
  const Case cases[] = {
      {"", "Es ist kein Verzeichnis angegeben."},
      {"my project", "Der Pfad ist nicht absolut."},
      {"/", "Es ist das Wurzelverzeichnis."},
      {home, "Es ist das Heimatverzeichnis des Benutzers."},
      {home / "projects" / "..", "Es ist das Heimatverzeichnis des Benutzers."},
      {programs_, "Es ist das Programmverzeichnis."},
      {scratch_ / "programs link", "Es ist das Programmverzeichnis."},
      {data / "lotawin", "Es ist das Datenverzeichnis des Benutzers."},
      {data, "Es enthält das Datenverzeichnis des Benutzers."},
      {scratch_.path(), "Es enthält das Heimatverzeichnis des Benutzers."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir.string());
    // A KENNDAT is planted in each protected directory before every case. It is a file the chain's
    // clean-up removes from a project, so a deletion in the wrong place would show.
    for (const fs::path& d : {home, programs_, data / "lotawin"}) WriteFile(d / "KENNDAT", "mine");
    ChainOptions options;
    options.program_dir = programs_;
    options.project_dir = c.dir;
    const ChainResult r = RunChain(options);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.refused);
    EXPECT_EQ(r.ExitStatus(), 2);
    // The message is the refused path on one line and the reason on the next, with exit status 2
    // and no step run.
    EXPECT_EQ(r.message, "Projektverzeichnis " + c.dir.string() + " ist nicht zulässig.\n" + c.why);
    EXPECT_TRUE(r.steps.empty());
    for (const fs::path& d : {home, programs_, data / "lotawin"}) EXPECT_TRUE(fs::exists(d / "KENNDAT")) << d;
  }
  // A project beside them is fine.
  EXPECT_TRUE(Run().ok);
}

TEST_F(Chain, IncludeFilesOfTheUserSurviveTheRunWhateverTheirNames) {
  // $KF and $RF name the include files PUNKTE and RED. The user files are kept beside them, and so
  // are README and Makefile, which LOTA.EIN does not name.
  WriteFile(project_ / "LOTA.EIN", "$NT 2 0 0 1 1 0\r\n$KF PUNKTE\r\n$RF RED\r\n$$$\r\n");
  for (const char* f : {"PUNKTE", "RED", "README", "Makefile"}) WriteFile(project_ / f, "mine");
  // Per the existing test fixture comments, absent= checks that a file is already gone when
  // lotasort is called. Together with the old KENNDAT written next, this shows KENNDAT is removed
  // before lotasort, and lotaein then creates it again for the clean-up to delete.
  Configure({"lotasort\tabsent=KENNDAT", "lotaein\ttouch=KENNDAT"});
  WriteFile(project_ / "KENNDAT", "old");
  const ChainResult r = Run();
  ASSERT_TRUE(r.ok) << r.message;
  for (const char* f : {"PUNKTE", "RED", "README", "Makefile"}) EXPECT_TRUE(fs::exists(project_ / f)) << f;
  EXPECT_FALSE(fs::exists(project_ / "KENNDAT"));
}

struct PassCase {
  std::vector<std::string> aus_exits;  // lotaaus exit code per call
  bool free_network;                   // lotaein writes NFREI.A
  int passes;
};

TEST_F(Chain, ExitCodeTwoRepeatsThePassWithNulAndNfreiDecidesLotadatr) {
  // Every "2" from lotaaus starts one more pass, so the number of passes equals the number of
  // lotaaus exit codes listed.
  const PassCase cases[] = {
      {{"0"}, false, 1}, {{"2", "0"}, false, 2}, {{"2", "2", "2", "2", "0"}, false, 5},
      {{"0"}, true, 1},  {{"2", "2", "0"}, true, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.aus_exits) + (c.free_network ? " free" : " fixed"));
    // Project files persist from case to case, so the call log is removed to make each case count
    // only its own calls.
    fs::remove(project_ / "CALLS.LOG");
    std::vector<std::string> cfg;
    if (c.free_network) cfg.push_back("lotaein\ttouch=NFREI.A");
    for (const auto& e : c.aus_exits) cfg.push_back("lotaaus\texit=" + e);
    Configure(cfg);

    const ChainResult r = Run();
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.passes, c.passes);

    std::vector<std::string> expected_names = {"lotasort"};
    // lotasort runs once. Then each pass runs lotaein, lotamain, lotadatr only for a free network,
    // and lotaaus.
    for (int pass = 1; pass <= c.passes; ++pass) {
      expected_names.insert(expected_names.end(), {"lotaein", "lotamain"});
      if (c.free_network) expected_names.push_back("lotadatr");
      expected_names.push_back("lotaaus");
    }
    const auto calls = ReadCalls(project_);
    ASSERT_EQ(CallNames(calls), expected_names);
    int ein_calls = 0;
    for (const auto& call : calls) {
      if (call.name != "lotaein") continue;
      ++ein_calls;
      // The first lotaein gets only the sorted file. Every later pass adds the argument "NUL".
      const std::vector<std::string> expected_args =
          ein_calls == 1 ? std::vector<std::string>{Proj("LOTA.srt")} : std::vector<std::string>{Proj("LOTA.srt"), "NUL"};
      EXPECT_EQ(call.args, expected_args) << "pass " << ein_calls;
    }
    // After a successful run no NFREI.A is left, so it cannot trigger lotadatr in a later run.
    EXPECT_FALSE(fs::exists(project_ / "NFREI.A"));
  }
}

TEST_F(Chain, StalePassStateOfAnEarlierRunIsGoneBeforeLotasort) {
  // These five files are pass state left by an earlier run. lotasort's call checks that each has
  // been removed before it starts.
  for (const char* f : {"NFREI.A", "ITERCNT", "PFAKT", "FINGDH", "INPKTE.A"}) WriteFile(project_ / f, "old");
  Configure({"lotasort\tabsent=NFREI.A\tabsent=ITERCNT\tabsent=PFAKT\tabsent=FINGDH\tabsent=INPKTE.A"});
  const ChainResult r = Run();
  ASSERT_TRUE(r.ok) << r.message;
  // The old NFREI.A did not make lotadatr run.
  EXPECT_EQ(CallNames(ReadCalls(project_)), (std::vector<std::string>{"lotasort", "lotaein", "lotamain", "lotaaus"}));
}

// A commit that an earlier run left unfinished (its record and a staged file) is completed before
// lotasort starts; temporary files without a record are deleted by then.
TEST_F(Chain, AnInterruptedCommitIsCompletedBeforeLotasort) {
  // The commit record written here is a header line followed by NUL-terminated name pairs: the
  // staged file, then its target.
  const std::string z(1, '\0');
  WriteFile(project_ / ".lota-commit", "LOTA-COMMIT 1\n.LOTA.KL.new" + z + "LOTA.KL" + z);
  WriteFile(project_ / "LOTA.KL", "alt");
  WriteFile(project_ / ".LOTA.KL.new", "neu");
  Configure({"lotasort\tabsent=.lota-commit\tabsent=.LOTA.KL.new"});
  ChainResult r = Run();
  ASSERT_TRUE(r.ok) << r.message;
  // The staged content has replaced the target, and both the record and the staged file were gone
  // before lotasort ran.
  EXPECT_EQ(testing::ReadFile(project_ / "LOTA.KL"), "neu");

  // Without a record the staged file is a leftover of a run cut off before its commit.
  WriteFile(project_ / ".LOTA.NDA.new", "halb");
  WriteFile(project_ / "LOTA.NDA", "alt");
  Configure({"lotasort\tabsent=.LOTA.NDA.new"});
  r = Run();
  ASSERT_TRUE(r.ok) << r.message;
  // The leftover staged file was deleted without touching its target.
  EXPECT_EQ(testing::ReadFile(project_ / "LOTA.NDA"), "alt");
}

// A record that cannot be completed (here its target became a directory with content) stops the
// chain before anything runs or is deleted, with the reason and exit status 9.
TEST_F(Chain, ARecordThatCannotBeCompletedStopsTheChainBeforeItRuns) {
  const std::string z(1, '\0');
  WriteFile(project_ / ".lota-commit", "LOTA-COMMIT 1\n.LOTA.KL.new" + z + "LOTA.KL" + z);
  // The target is a non-empty directory, so the staged file cannot take its place.
  fs::create_directories(project_ / "LOTA.KL" / "inside");
  WriteFile(project_ / ".LOTA.KL.new", "neu");
  // ITERCNT would otherwise be removed as stale pass state, so its survival shows that nothing was
  // cleaned up.
  WriteFile(project_ / "ITERCNT", "alt");
  const ChainResult r = Run();
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.unfinished_commit);
  EXPECT_EQ(r.ExitStatus(), 9);
  EXPECT_NE(r.message.find("LOTA.KL: kann nicht ersetzt werden"), std::string::npos) << r.message;
  EXPECT_TRUE(r.steps.empty());
  // The record and the staged file are both kept, so a later run can try the commit again.
  EXPECT_TRUE(fs::exists(project_ / ".lota-commit"));
  EXPECT_TRUE(fs::exists(project_ / ".LOTA.KL.new"));
  EXPECT_TRUE(fs::exists(project_ / "ITERCNT"));
}

// The listing field is the file in the project that the user is pointed to. show_listing_first is
// expected to be true only for lotamain and lotadatr, whose messages carry no hint-file sentence.
struct FailureCase {
  const char* what;
  std::vector<std::string> cfg;
  std::vector<std::string> calls;  // every call, the failing one last
  Step step;
  int exit_code;
  const char* message;
  const char* listing;
  bool show_listing_first;
};

TEST_F(Chain, AFailingStepStopsTheChainWithItsMessageAndLeavesEveryFile) {
  // lotaein leaves intermediate files behind whenever it runs.
  const std::string ein = "lotaein\ttouch=KENNDAT\ttouch=x.A\ttouch=PKTNIV.DAT";
  // lotasort's messages carry no exit code. A killed lotamain is reported as 128 plus the signal
  // number, 128 + 9 = 137. In pass 2, exit 1 from lotaaus fails the chain, while 2 only asks for
  // another pass.
  const FailureCase cases[] = {
      {"lotasort", {"lotasort\texit=1"}, {"lotasort"}, Step::kSort, 1,
       "Fehler 0 in Modul LOTASORT, Fehlerhinweise in LOTA.SRT beachten.", "LOTA.SRT", false},
      // A sorted file left behind is no hint file, though its name differs only in case.
      {"lotasort leaving LOTA.srt", {"lotasort\ttouch=LOTA.srt\texit=1"}, {"lotasort"}, Step::kSort, 1,
       "Fehler 0 in Modul LOTASORT, Fehlerhinweise in LOTA.SRT beachten.", "LOTA.SRT", false},
      {"lotaein", {"lotaein\ttouch=KENNDAT\texit=9"}, {"lotasort", "lotaein"}, Step::kPreprocess, 9,
       "Fehler 0 in Modul LOTAEIN ExitCode: 9. Fehlerhinweise in LOTA.VDA beachten.", "LOTA.VDA", false},
      {"lotamain", {ein, "lotamain\ttext=LOTAMAIN.LST\texit=3"}, {"lotasort", "lotaein", "lotamain"}, Step::kSolve, 3,
       "Fehler 0 in Modul LOTAMAIN ExitCode: 3", "LOTAMAIN.LST", true},
      {"lotamain killed", {ein, "lotamain\tsignal=9"}, {"lotasort", "lotaein", "lotamain"}, Step::kSolve, 128 + SIGKILL,
       "Fehler 0 in Modul LOTAMAIN ExitCode: 137", "LOTAMAIN.LST", true},
      {"lotadatr", {ein + "\ttouch=NFREI.A", "lotadatr\texit=4"}, {"lotasort", "lotaein", "lotamain", "lotadatr"},
       Step::kDatum, 4, "Fehler 0 in Modul LOTADATR ExitCode: 4", "LOTAMAIN.LST", true},
      {"lotaaus", {ein, "lotaaus\texit=9"}, {"lotasort", "lotaein", "lotamain", "lotaaus"}, Step::kPostprocess, 9,
       "Fehler 0 in Modul LOTAAUS ExitCode: 9. Fehlerhinweise in LOTA.NDA beachten.", "LOTA.NDA", false},
      {"lotaaus exit 1 in pass 2", {ein, "lotaaus\texit=2", "lotaaus\texit=1"},
       {"lotasort", "lotaein", "lotamain", "lotaaus", "lotaein", "lotamain", "lotaaus"}, Step::kPostprocess, 1,
       "Fehler 0 in Modul LOTAAUS ExitCode: 1. Fehlerhinweise in LOTA.NDA beachten.", "LOTA.NDA", false},
      {"lotaein in pass 2", {ein, ein + "\texit=5", "lotaaus\texit=2"},
       {"lotasort", "lotaein", "lotamain", "lotaaus", "lotaein"}, Step::kPreprocess, 5,
       "Fehler 0 in Modul LOTAEIN ExitCode: 5. Fehlerhinweise in LOTA.VDA beachten.", "LOTA.VDA", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Everything except LOTA.EIN is cleared, including the call log and STANDIN.CFG, so every case
    // starts from the same project.
    for (const auto& name : Entries(project_)) {
      if (name != "LOTA.EIN") fs::remove(project_ / name);
    }
    Configure(c.cfg);
    const ChainResult r = Run();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(CallNames(ReadCalls(project_)), c.calls);
    EXPECT_EQ(r.failed_step, c.step);
    // A start error of 0 means the program did start, and its exit code or signal is what failed.
    EXPECT_EQ(r.start_error, 0);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.ExitStatus(), c.exit_code);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(r.listing, project_ / c.listing);
    EXPECT_EQ(r.show_listing_first, c.show_listing_first);
    // Once lotaein has run, a failure leaves its intermediate files in place.
    if (c.calls.size() > 2) {
      for (const char* left : {"KENNDAT", "x.A", "PKTNIV.DAT"}) EXPECT_TRUE(fs::exists(project_ / left)) << left;
    }
  }
}

TEST_F(Chain, AProgramThatDoesNotStartStopsTheChainWithItsStartError) {
  struct Case {
    const char* missing;
    std::vector<std::string> cfg;
    std::vector<std::string> calls;
    const char* message;
  };
  // The 2 in each message is the start error. "ExitCode: 0" appears because no program has exited
  // with anything else yet, and lotasort's message has no ExitCode part at all. lotadatr is
  // reached only when lotaein writes NFREI.A.
  const Case cases[] = {
      {"lotasort", {}, {}, "Fehler 2 in Modul LOTASORT, Fehlerhinweise in LOTA.SRT beachten."},
      {"lotaein", {}, {"lotasort"}, "Fehler 2 in Modul LOTAEIN ExitCode: 0. Fehlerhinweise in LOTA.VDA beachten."},
      {"lotamain", {}, {"lotasort", "lotaein"}, "Fehler 2 in Modul LOTAMAIN ExitCode: 0"},
      {"lotadatr", {"lotaein\ttouch=NFREI.A"}, {"lotasort", "lotaein", "lotamain"}, "Fehler 2 in Modul LOTADATR ExitCode: 0"},
      {"lotaaus", {}, {"lotasort", "lotaein", "lotamain"}, "Fehler 2 in Modul LOTAAUS ExitCode: 0. Fehlerhinweise in LOTA.NDA beachten."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.missing);
    // The previous case removed one program, so all of them are installed again before this case
    // removes its own.
    testing::InstallStandins(programs_);
    fs::remove(programs_ / c.missing);
    fs::remove(project_ / "CALLS.LOG");
    Configure(c.cfg);
    const ChainResult r = Run();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(CallNames(ReadCalls(project_)), c.calls);
    EXPECT_EQ(r.start_error, 2);
    EXPECT_EQ(r.ExitStatus(), 2);
    EXPECT_EQ(r.message, c.message);
    // The failed step keeps the errno of the failed start.
    EXPECT_EQ(r.steps.back().result.start_errno, ENOENT);
  }
}

TEST_F(Chain, AFailedStartInALaterPassShowsTheLastExitCode) {
  // lotaaus asks for a second pass and removes lotaein first: the message carries lotaaus's 2,
  // the last exit code there is.
  Configure({"lotaaus\tremove=" + (programs_ / "lotaein").string() + "\texit=2"});
  // Here lotaaus removes lotaein's program file, so lotaein cannot start in pass 2.
  const ChainResult r = Run();
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.passes, 2);
  EXPECT_EQ(r.failed_step, Step::kPreprocess);
  EXPECT_EQ(r.message, "Fehler 2 in Modul LOTAEIN ExitCode: 2. Fehlerhinweise in LOTA.VDA beachten.");
  EXPECT_EQ(r.ExitStatus(), 2);
}

TEST_F(Chain, ProgramsNamedWithExeAreFound) {
  fs::remove_all(programs_);
  // The programs carry an .exe suffix, and the chain still finds them under their plain names and
  // records the suffixed path.
  testing::InstallStandins(programs_, ".exe");
  const ChainResult r = Run();
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(CallNames(ReadCalls(project_)), (std::vector<std::string>{"lotasort", "lotaein", "lotamain", "lotaaus"}));
  EXPECT_EQ(r.steps[0].program, programs_ / "lotasort.exe");
}

TEST_F(Chain, SuccessDeletesTheIntermediateFilesUnlessTheyAreKept) {
  // x.a ends like the deleted *.A files but survives, so a name ending in .A alone does not mark a
  // file for deletion. The hint files LOTA.VDA and LOTA.NDA are kept as well.
  const std::string ein = "lotaein\ttouch=KENNDAT\ttouch=NPUNKTE.A\ttouch=x.a\ttouch=LOTA.VDA";
  const std::string aus = "lotaaus\ttouch=INPKTE.A\ttouch=PKTNIV.DAT\ttouch=PMAT0.$\ttouch=LOTA.NDA\ttouch=ITERCNT";
  // The same project is reused, so the kept run follows a run whose intermediate files were
  // deleted and must recreate them.
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "kept" : "deleted");
    Configure({ein, aus});
    const ChainResult r = Run(keep);
    ASSERT_TRUE(r.ok) << r.message;
    for (const char* f : {"LOTA.EIN", "LOTA.VDA", "LOTA.NDA", "x.a", "CALLS.LOG", "STANDIN.CFG"}) {
      EXPECT_TRUE(fs::exists(project_ / f)) << f;
    }
    for (const char* f : {"KENNDAT", "NPUNKTE.A", "INPKTE.A", "PKTNIV.DAT", "PMAT0.$", "ITERCNT"}) {
      EXPECT_EQ(fs::exists(project_ / f), keep) << f;
    }
  }
}

TEST_F(Chain, CallbacksSeeEachStepBeforeAndAfterItRuns) {
  // The exit code 2 on the first lotaaus call gives two passes, so the callbacks also see pass 2.
  Configure({"lotaaus\texit=2", "lotaaus\texit=0"});
  std::vector<std::string> seen;
  ChainOptions options;
  options.program_dir = programs_;
  options.project_dir = project_;
  // The third number in each entry is how many calls the log holds when the step starts. It counts
  // only earlier steps.
  options.on_step_start = [&](const StepRun& s) {
    // Before the start the program has not been called yet.
    seen.push_back("start " + std::string(ProgramName(s.step)) + " " + std::to_string(s.pass) + " " +
                   std::to_string(ReadCalls(project_).size()));
  };
  options.on_step_end = [&](const StepRun& s) {
    seen.push_back("end " + std::string(ProgramName(s.step)) + " " + std::to_string(s.result.exit_code));
  };
  ASSERT_TRUE(RunChain(options).ok);
  // lotasort is reported with pass 0, and the two passes are numbered 1 and 2. Each end entry
  // carries that step's exit code, with lotaaus's 2 ending pass 1.
  const std::vector<std::string> expected = {
      "start lotasort 0 0", "end lotasort 0", "start lotaein 1 1", "end lotaein 0", "start lotamain 1 2",
      "end lotamain 0",     "start lotaaus 1 3", "end lotaaus 2",  "start lotaein 2 4", "end lotaein 0",
      "start lotamain 2 5", "end lotamain 0", "start lotaaus 2 6", "end lotaaus 0",
  };
  EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace lota::chainrun
