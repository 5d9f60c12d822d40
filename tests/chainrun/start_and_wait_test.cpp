// Start-and-wait: exit codes, signals, arguments without a shell, the child's environment of
// descriptors, start errors and their texts, interrupted and failed waits.
#include "chainrun/start_and_wait.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace lota::chainrun {
namespace {

using testing::ReadCalls;
using testing::ScratchDir;
using testing::WriteFile;

const char* const kStandinName = "chainrun_standin";

// Runs the stand-in in `dir` with the given actions for its (only) call.
StartResult RunStandin(const fs::path& dir, const std::string& actions, const std::vector<std::string>& args = {}) {
  // The file is overwritten with a single line, and a single line applies to every call of that
  // name, so all calls in `dir` after this use these actions.
  WriteFile(dir / "STANDIN.CFG", std::string(kStandinName) + "\t" + actions + "\n");
  return StartAndWait(STANDIN_EXE, args, dir);
}

struct EndCase {
  const char* actions;
  int exit_code;
};

TEST(StartAndWait, ReportsTheExitCodeOr128PlusTheSignal) {
  // Exit codes pass through unchanged, 255 included. A death by signal N gives 128 + N, e.g.
  // SIGTERM 15 gives 143.
  const EndCase cases[] = {
      {"exit=0", 0},      {"exit=1", 1},       {"exit=2", 2},        {"exit=9", 9},
      {"exit=255", 255},  {"signal=15", 128 + SIGTERM}, {"signal=9", 128 + SIGKILL},
      {"signal=6", 128 + SIGABRT}, {"signal=11", 128 + SIGSEGV},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.actions);
    ScratchDir dir;
    const StartResult r = RunStandin(dir.path(), c.actions);
    EXPECT_TRUE(r.Started());
    EXPECT_EQ(r.start_error, 0);
    EXPECT_EQ(r.wait_errno, 0);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.Succeeded(), c.exit_code == 0);
  }
}

TEST(StartAndWait, PassesEveryArgumentUnchangedAndRunsInTheGivenDirectory) {
  ScratchDir scratch;
  const fs::path dir = scratch / "project with blanks";
  fs::create_directories(dir);
  // Each of these would be split, expanded or executed by a shell.
  const std::vector<std::string> args = {
      (dir / "LOTA.srt").string(), "NUL", "two words", "", "'single'", "\"double\"", "$HOME", "`id`",
      "; touch injected", "*", "back\\slash", "umlaut \xC3\xBC", "  leading and trailing  ",
  };
  // Each argument, the empty string included, must arrive as one argv entry, byte for byte.
  const StartResult r = RunStandin(dir, "exit=0", args);
  ASSERT_TRUE(r.Succeeded());
  const auto calls = ReadCalls(dir);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].name, kStandinName);
  EXPECT_EQ(calls[0].cwd, dir.string());
  EXPECT_EQ(calls[0].args, args);
  // "; touch injected" would create this file in the working directory or its parent if a shell
  // had parsed the arguments.
  EXPECT_FALSE(fs::exists(dir / "injected"));
  EXPECT_FALSE(fs::exists(scratch / "injected"));
}

TEST(StartAndWait, ChildReadsDevNullAndInheritsNoFurtherDescriptors) {
  ScratchDir dir;
  // Descriptors the caller left open without close-on-exec, and a blocked, an ignored signal.
  const int loose = ::open("/dev/null", O_RDONLY);
  // The pipe's two descriptors and `loose` are open without close-on-exec, so they would reach the
  // child unless StartAndWait closes them.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_GE(loose, 0);
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGTERM);
  // A blocked signal mask and SIG_IGN dispositions both survive exec, so the child would inherit
  // them unless they are reset before it runs.
  sigprocmask(SIG_BLOCK, &block, &old);
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &previous);

  const StartResult clean = RunStandin(dir.path(), "stdin-null\tno-extra-fds\texit=0");
  // Neither the blocked nor the ignored signal may reach the child as such.
  const StartResult term = RunStandin(dir.path(), "signal=15");
  const StartResult intr = RunStandin(dir.path(), "signal=2");

  // The mask and the handler are restored before the checks, so the rest of the test binary runs
  // as before whatever the outcome.
  sigaction(SIGINT, &previous, nullptr);
  sigprocmask(SIG_SETMASK, &old, nullptr);
  ::close(loose);
  ::close(fds[0]);
  ::close(fds[1]);

  EXPECT_EQ(clean.exit_code, 0) << "91: stdin is not /dev/null, 92: a descriptor leaked";
  EXPECT_EQ(term.exit_code, 128 + SIGTERM);
  EXPECT_EQ(intr.exit_code, 128 + SIGINT);
}

TEST(StartAndWait, OutputCanGoToAFile) {
  ScratchDir dir;
  WriteFile(dir / "STANDIN.CFG", std::string(kStandinName) + "\tsay=hello from the program\texit=3\n");
  StartOptions options;
  options.output = dir / "out put.txt";
  const StartResult r = StartAndWait(STANDIN_EXE, {}, dir.path(), options);
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(testing::ReadFile(options.output), "hello from the program\n");
}

struct StartErrorCase {
  const char* what;
  int start_errno;
  int code;
  const char* text;
};

TEST(StartAndWait, FailedStartsGiveTheMappedCodeAndText) {
  ScratchDir dir;
  WriteFile(dir / "plain file", "not a program\n");
  WriteFile(dir / "no exec bit", "#!/bin/sh\nexit 0\n");
  // With execute permission the kernel rejects the unknown format with ENOEXEC rather than EACCES.
  WriteFile(dir / "garbage", std::string("\x01\x02\x03 not an executable format\n"));
  fs::permissions(dir / "garbage", fs::perms::owner_all);
  fs::create_directories(dir / "a directory");

  struct Attempt {
    StartErrorCase expect;
    fs::path program;
    fs::path working_dir;
  };
  const Attempt attempts[] = {
      {{"missing program", ENOENT, 2, "Datei wurde nicht gefunden."}, dir / "no such program", dir.path()},
      {{"path through a file", ENOTDIR, 3, "Verzeichnis wurde nicht gefunden."}, dir / "plain file" / "prog", dir.path()},
      {{"no execute permission", EACCES, 5,
        "Fehler beim gemeinsamen Zugriff auf eine Datei im Netz oder Fehler beim Zugriff auf eine "
        "gesperrte Datei im Netz."},
       dir / "no exec bit", dir.path()},
      {{"a directory", EACCES, 5,
        "Fehler beim gemeinsamen Zugriff auf eine Datei im Netz oder Fehler beim Zugriff auf eine "
        "gesperrte Datei im Netz."},
       dir / "a directory", dir.path()},
      {{"unknown executable format", ENOEXEC, 11,
        "Ungültige ausführbare Datei. Entweder keine Windows-Anwendung oder Fehler in der EXE-Datei."},
       dir / "garbage", dir.path()},
      {{"missing working directory", ENOENT, 2, "Datei wurde nicht gefunden."}, STANDIN_EXE, dir / "gone"},
  };
  for (const auto& a : attempts) {
    SCOPED_TRACE(a.expect.what);
    const StartResult r = StartAndWait(a.program, {"x"}, a.working_dir);
    EXPECT_FALSE(r.Started());
    EXPECT_FALSE(r.Succeeded());
    EXPECT_EQ(r.start_errno, a.expect.start_errno);
    EXPECT_EQ(r.start_error, a.expect.code);
    EXPECT_EQ(StartErrorTextForErrno(r.start_errno), a.expect.text);
    // ProgramFailureText puts the program name and ": " in front of the text looked up for the
    // start error.
    EXPECT_EQ(ProgramFailureText("LOTASORT", r), std::string("LOTASORT: ") + a.expect.text);
  }
  // The garbage file was not handed to a shell instead.
  EXPECT_FALSE(fs::exists(dir / "CALLS.LOG"));
}

TEST(StartAndWait, AnUnmappedErrnoKeepsItsNumberButBorrowsNoText) {
  ScratchDir dir;
  // One argument longer than the kernel takes: E2BIG.
  const StartResult r = StartAndWait(STANDIN_EXE, {std::string(200 * 1024, 'x')}, dir.path());
  EXPECT_EQ(r.start_errno, E2BIG);
  // An errno with no entry in the table keeps its own number as the code, and the failure text is
  // empty after the prefix.
  EXPECT_EQ(r.start_error, E2BIG);
  EXPECT_EQ(ProgramFailureText("LOTAEIN", r), "LOTAEIN: ");
  // Errno values that share a number with a code of the table get no text either.
  for (int e : {ENXIO, ECHILD, EFAULT, EBUSY, ENODEV, EAGAIN}) {
    SCOPED_TRACE(e);
    // For example, EAGAIN is 11 on Linux, the code ENOEXEC maps to above. The code-based lookup
    // therefore finds a text, while the errno-based one must not.
    EXPECT_EQ(StartErrorCode(e), e);
    EXPECT_EQ(StartErrorTextForErrno(e), "");
    EXPECT_NE(StartErrorText(e), "");
  }
}

TEST(StartAndWait, AProgramThatRanButFailedIsReportedWithTheTextOfCodeZero) {
  ScratchDir dir;
  // The program started and ended with 4, so its start error is 0, and the failure text is the one
  // for code 0.
  const StartResult r = RunStandin(dir.path(), "exit=4");
  EXPECT_EQ(ProgramFailureText("APPRO.EXE", r),
            "APPRO.EXE: Zuwenig Speicher, ausführbare Datei war zerstört, Relokationswerte waren ungültig");
}

// This is updated only in the handler. volatile sig_atomic_t makes that write well defined and
// keeps the read after the wait from being cached.
volatile sig_atomic_t g_alarms = 0;
void CountAlarm(int) { g_alarms = g_alarms + 1; }

TEST(StartAndWait, AWaitInterruptedBySignalsIsResumed) {
  ScratchDir dir;
  struct sigaction count {}, previous {};
  count.sa_handler = CountAlarm;
  count.sa_flags = 0;  // no SA_RESTART: waitpid returns EINTR
  sigemptyset(&count.sa_mask);
  sigaction(SIGALRM, &count, &previous);
  // The first alarm comes after 10 ms and then one every 10 ms, about 30 during the child's 300 ms
  // sleep.
  itimerval every_10ms{{0, 10000}, {0, 10000}}, stop{};
  g_alarms = 0;
  setitimer(ITIMER_REAL, &every_10ms, nullptr);
  const StartResult r = RunStandin(dir.path(), "sleep=300\texit=7");
  // The timer is stopped and the handler restored right after the wait, so no SIGALRM lands in
  // later tests.
  setitimer(ITIMER_REAL, &stop, nullptr);
  sigaction(SIGALRM, &previous, nullptr);

  // More than five alarms prove that waitpid was interrupted repeatedly and resumed each time.
  EXPECT_GT(g_alarms, 5);
  EXPECT_EQ(r.wait_errno, 0);
  EXPECT_EQ(r.exit_code, 7);
}

TEST(StartAndWait, AFailedWaitIsAFailure) {
  ScratchDir dir;
  // With SIGCHLD ignored the kernel reaps the child itself and waitpid finds none.
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGCHLD, &ignore, &previous);
  const StartResult r = RunStandin(dir.path(), "exit=0");
  sigaction(SIGCHLD, &previous, nullptr);

  EXPECT_TRUE(r.Started());
  EXPECT_EQ(r.wait_errno, ECHILD);
  // A failed wait must not look like exit 0, so the code is nonzero and Succeeded is false.
  EXPECT_NE(r.exit_code, 0);
  EXPECT_FALSE(r.Succeeded());
  // It did run.
  EXPECT_EQ(ReadCalls(dir.path()).size(), 1u);
}

TEST(FindProgram, PrefersThePlainNameThenTriesExe) {
  struct Case {
    bool plain, exe;
    const char* found;
  };
  // The plain name wins over ".exe". When neither file exists, the plain name's path is still
  // returned.
  const Case cases[] = {{true, false, "lotaein"}, {false, true, "lotaein.exe"}, {true, true, "lotaein"}, {false, false, "lotaein"}};
  for (const auto& c : cases) {
    ScratchDir dir;
    if (c.plain) WriteFile(dir / "lotaein", "");
    if (c.exe) WriteFile(dir / "lotaein.exe", "");
    EXPECT_EQ(FindProgram(dir.path(), "lotaein"), dir / c.found) << c.plain << c.exe;
  }
}

}  // namespace
}  // namespace lota::chainrun
