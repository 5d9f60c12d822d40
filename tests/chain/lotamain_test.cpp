/*
 * Runs the lotamain solver on the synthetic networks of test_networks and checks its result files
 * against the dense reference from DenseReference. Each test writes a TestSystem into a fresh
 * TempDir with WriteSystem, runs RunLotamain in this process or the LOTAMAIN_EXE program in a
 * forked child, and reads OMEGA, QRESI.A, QAUSGABE.A, RED and QLL back through the record readers.
 * The failure tests first leave stale result files, then spoil the input; they check the listing's
 * FEHLER message and that every result file is gone. A last test checks how ThreadCount reads a
 * thread setting against a count of cores.
 */
#include "chain/lotamain.h"

#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "chain/sparse_adjustment.h"
#include "records/solver_files.h"
#include "text/text_file.h"
#include "temp_dir.h"
#include "test_networks.h"

namespace lota::chain {
namespace {

using chain_testing::DenseReference;
using chain_testing::DenseSolution;
using chain_testing::TempDir;
using chain_testing::TestSystem;

// The listing decoded from Windows-1252, lines joined with LF; CR LF line ends are checked apart.
std::string Listing(const TempDir& t) {
  TextReader r;
  std::string all, line;
  // If the listing cannot be opened, a placeholder is returned, so a failed assertion still prints
  // something, and any search in it for expected text fails.
  if (!r.Open(t.Path("LOTAMAIN.LST"))) return "(no LOTAMAIN.LST)";
  while (r.ReadLine(line)) all += line + "\n";
  return all;
}

// |a − b| within 1e-9 of the larger of |b| and `floor`.
::testing::AssertionResult Near(double a, double b, double floor) {
  // The tolerance is relative to the reference. `floor` sets the scale where the reference is near
  // zero: with b = 0 and floor = 1e-3, a may differ by at most 1e-12. With floor 0 and b = 0, a
  // must be exactly 0.
  if (std::fabs(a - b) <= 1e-9 * std::max(std::fabs(b), floor)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << a << " vs reference " << b << " (floor " << floor << ")";
}

void CompareResiduals(const TempDir& t, const char* file, const TestSystem& s,
                      const DenseSolution& ref) {
  std::vector<ResidualLine> res;
  std::string error;
  // The file must hold exactly s.k.rows lines. A failed ASSERT leaves only this helper; the
  // calling test goes on.
  ASSERT_TRUE(ReadResiduals(t.Path(file), s.k.rows, res, error)) << error;
  for (std::size_t r = 0; r < res.size(); ++r) {
    const double p = s.rows[r].p;
    // σv² to 1e-9 of 1/p (that is, the redundancy number p σv² to 1e-9); v to 1e-9 relative.
    EXPECT_TRUE(Near(res[r].variance, std::max(ref.s2(r), 0.0), 1.0 / p)) << file << " row " << r + 1;
    // Floor example: for p = 1e20 it is 1e-16, for p = 1e-32 it is 1e-6, since the min caps 1e10
    // at 1e-6.
    EXPECT_TRUE(Near(res[r].residual, ref.v(r), std::min(1e-6 / std::sqrt(p), 1e-6)))
        << file << " row " << r + 1;
  }
}

void CompareUnknowns(const TempDir& t, const char* file, const TestSystem& s,
                     const DenseSolution& ref) {
  std::vector<UnknownLine> unk;
  std::string error;
  // ResultUnknowns gives the number of lines the file must hold, which can differ from
  // s.k.unknowns.
  ASSERT_TRUE(ReadUnknowns(t.Path(file), s.k.ResultUnknowns(), unk, error)) << error;
  for (std::size_t i = 0; i < unk.size(); ++i) {
    // A floor of 1e-9 allows an absolute difference of 1e-18 for increments whose reference is
    // near 0.
    EXPECT_TRUE(Near(unk[i].increment, ref.x(i), 1e-9)) << file << " unknown " << i + 1;
    EXPECT_TRUE(Near(unk[i].cofactor, ref.qdiag(i), 0.0)) << file << " unknown " << i + 1;
    // The third number: the cofactor with the point's next coordinate.
    const long long partner = CoordinatePartner(s.k, static_cast<long long>(i));
    const double cross = partner >= 0 ? ref.q(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(partner)) : 0.0;
    // The floor √|qᵢᵢ qⱼⱼ| is the largest size a cross cofactor can have. Without a partner the
    // floor is 0, so the third number must be exactly 0.
    EXPECT_TRUE(Near(unk[i].third, cross, std::sqrt(std::fabs(ref.qdiag(i) * (partner >= 0 ? ref.qdiag(partner) : 0.0)))))
        << file << " unknown " << i + 1;
  }
}

// Session sizes come from the rows: a session row's prow has one entry per row of its session, so
// the walk jumps ahead by that count. MixedGpsNetwork gives sizes 6, 3 and 9. Each session's
// matrix is stored row by row, one after the other, with base growing by q².
void CompareSessionMatrices(const TempDir& t, const TestSystem& s, const DenseSolution& ref) {
  std::vector<int> sizes;
  for (std::size_t r = 0; r < s.rows.size();) {
    if (s.rows[r].kind == chain_testing::RowKind::kSession) {
      sizes.push_back(static_cast<int>(s.rows[r].prow.size()));
      r += s.rows[r].prow.size();
    } else {
      ++r;
    }
  }
  // Called only when sessions are expected, so an empty list means the rows were built wrongly.
  ASSERT_FALSE(sizes.empty());
  std::vector<double> red, qll;
  std::string error;
  ASSERT_TRUE(ReadSessionMatrices(t.Path("RED"), sizes, red, error)) << error;
  ASSERT_TRUE(ReadSessionMatrices(t.Path("QLL"), sizes, qll, error)) << error;
  std::size_t base = 0;
  for (int q : sizes) {
    for (int i = 0; i < q; ++i) {
      for (int j = 0; j < q; ++j) {
        const std::size_t at = base + static_cast<std::size_t>(i * q + j);
        const double qscale = std::sqrt(std::fabs(ref.qll[base + i * q + i] * ref.qll[base + j * q + j]));
        EXPECT_TRUE(Near(qll[at], ref.qll[at], qscale)) << "QLL " << i << "," << j;
        // RED entries have no unit, so a floor of 1 turns the check into an absolute 1e-9.
        EXPECT_TRUE(Near(red[at], ref.red[at], 1.0)) << "RED " << i << "," << j;
      }
    }
    // The diagonal of RED holds redundancy numbers between 0 and 1; their sum with the other
    // rows' is the degrees of freedom, checked loosely here by range.
    for (int i = 0; i < q; ++i) {
      EXPECT_GT(red[base + i * q + i], -1e-12);
      EXPECT_LT(red[base + i * q + i], 1.0 + 1e-12);
    }
    base += static_cast<std::size_t>(q) * q;
  }
}

struct Case {
  const char* name;
  TestSystem (*make)();
};

// Fixed and free networks of every row kind, and both GPS modes. The factories are called afresh
// for each ordering.
const Case kCases[] = {
    {"height, connection points", [] { return chain_testing::HeightNetwork(false); }},
    {"height, free kind 1", [] { return chain_testing::HeightNetwork(true); }},
    {"position, connection points", [] { return chain_testing::PositionNetwork(0, true); }},
    {"position, free kind 3", [] { return chain_testing::PositionNetwork(3, true); }},
    {"position, free kind 4", [] { return chain_testing::PositionNetwork(4, false); }},
    {"mixed with GPS, Baarda mode", [] { return chain_testing::MixedGpsNetwork(1); }},
    {"mixed with GPS, robust mode", [] { return chain_testing::MixedGpsNetwork(0); }},
    {"GPS sessions, free kind 3", [] { return chain_testing::GpsFreeNetwork(); }},
};

void ExpectReferenceResults(const Case& c, Ordering o) {
  const TestSystem s = c.make();
  TempDir t;
  chain_testing::WriteSystem(t, s);
  SolverOptions opt;
  opt.ordering = o;
  ASSERT_EQ(RunLotamain(t.dir(), opt), 0) << Listing(t);
  // RED and QLL are written only for GPS vectors outside mode 0. In that mode the session rows are
  // uncorrelated and use diagonal weights.
  const bool sessions = s.k.gps_vectors > 0 && s.k.mode != 0;
  const DenseSolution ref = DenseReference(s, sessions);

  double omega = 0;
  std::string error;
  ASSERT_TRUE(ReadOmega(t.Path("OMEGA"), omega, error)) << error;
  EXPECT_TRUE(Near(omega, ref.omega, 0.0));
  CompareResiduals(t, "QRESI.A", s, ref);
  // Only a fixed network has its unknowns written by lotamain. A free network leaves QDATUM for
  // lotadatr instead, and its increments are checked in the lotadatr test.
  if (s.datum_kind == 0) {
    CompareUnknowns(t, "QAUSGABE.A", s, ref);
    EXPECT_FALSE(t.Exists("QDATUM"));
  } else {
    EXPECT_TRUE(t.Exists("QDATUM"));
  }
  EXPECT_EQ(t.Exists("RED"), sessions);
  EXPECT_EQ(t.Exists("QLL"), sessions);
  if (sessions) CompareSessionMatrices(t, s, ref);
  EXPECT_NE(Listing(t).find("Ausgleichung erfolgreich beendet."), std::string::npos);
  // The block ordering must say in the listing that it was used, so a silent fallback to another
  // ordering fails here.
  if (o == Ordering::kBlockMetis) {
    EXPECT_NE(Listing(t).find("METIS (Nested Dissection) auf dem Punktgraphen"), std::string::npos);
  }
}

// The automatic ordering (CHOLMOD's choice at these sizes) and METIS on the graph of the points,
// which the automatic ordering takes for large systems: a point's block holds the orientation
// unknown of its direction set, the scale and group unknowns stand alone.
TEST(Lotamain, AgreesWithDenseReferenceForEveryRowKind) {
  for (const auto& c : kCases) {
    for (const Ordering o : {Ordering::kAuto, Ordering::kBlockMetis}) {
      SCOPED_TRACE(std::string(c.name) + (o == Ordering::kAuto ? "" : ", point graph"));
      ExpectReferenceResults(c, o);
    }
  }
}

// The reference includes the sessions because MixedGpsNetwork(1) has correlated sessions. Only
// residuals and unknowns are compared here, once for each ordering.
TEST(Lotamain, OrderingsGiveTheSameResults) {
  const TestSystem s = chain_testing::MixedGpsNetwork(1);
  const DenseSolution ref = DenseReference(s, true);
  for (Ordering o : {Ordering::kAmd, Ordering::kMetis, Ordering::kNesdis}) {
    TempDir t;
    chain_testing::WriteSystem(t, s);
    SolverOptions opt;
    opt.ordering = o;
    ASSERT_EQ(RunLotamain(t.dir(), opt), 0) << Listing(t);
    CompareResiduals(t, "QRESI.A", s, ref);
    CompareUnknowns(t, "QAUSGABE.A", s, ref);
  }
}

// Result files that could pass for a good result: none may be left after a failure.
void ExpectNoResults(const TempDir& t) {
  // QRESIT.A and QAUSGABD.A belong to lotadatr. They are listed too, so that no run of the chain
  // leaves them behind.
  for (const char* f : {"OMEGA", "QOMEGA", "QRESI.A", "QRESIT.A", "QAUSGABE.A", "QAUSGABD.A", "RED",
                        "QLL", "QDATUM"}) {
    EXPECT_FALSE(t.Exists(f)) << f;
  }
}

void WriteStaleResults(const TempDir& t) {
  // The content can be parsed as a number, so a left-over file would look like a real result.
  for (const char* f : {"OMEGA", "QOMEGA", "QRESI.A", "QAUSGABE.A", "RED", "QLL"}) t.Write(f, "1.0\r\n");
}

TEST(Lotamain, FailuresLeaveAClearListingAndNoResults) {
  struct Failure {
    const char* name;
    void (*spoil)(const TempDir&, TestSystem&);
    const char* expect;
  };
  // Each spoil gets the fresh fixed height network and the directory. Some cases replace the
  // system with another network before writing it.
  const Failure cases[] = {
      {"point without observations",
       [](const TempDir& t, TestSystem& s) {
         // A free height network in which H3 has no height difference at all.
         s = chain_testing::HeightNetwork(true);
         std::vector<chain_testing::TestRow> rows;
         for (const auto& r : s.rows) {
           // Only height differences have two unknowns here; the free network has no pseudo rows.
           // Dropping those that touch unknown 3 removes the pairs H2–H3 and H3–H4, which leaves 6
           // of the 8.
           if (r.u.size() == 2 && (r.u[0] == 3 || r.u[1] == 3)) continue;
           rows.push_back(r);
         }
         s.rows = rows;
         s.k.rows = static_cast<long long>(rows.size());
         s.k.height_differences = 6;
         chain_testing::WriteSystem(t, s);
       },
       "Normalgleichungsmatrix singulär bei Unbekannte 3 (Höhe von Punkt H3, 3. Punkt der "
       "Punkttabelle, Neupunkt)"},
      {"free network without NFREI.A",
       [](const TempDir& t, TestSystem& s) {
         s = chain_testing::PositionNetwork(3, true);
         s.datum_kind = 0;
         // Both fields are cleared, so WriteSystem removes NFREI.A and writes no datum files. The
         // rank defect of the free network stays in the normal matrix.
         s.k.datum_kind = 0;
         chain_testing::WriteSystem(t, s);
       },
       "Normalgleichungsmatrix singulär bei Unbekannte"},
      {"truncated XMATDAT",
       [](const TempDir& t, TestSystem& s) {
         chain_testing::WriteSystem(t, s);
         // The fixed height network has 8 height differences and 6 pseudo rows, so cutting 5 bytes
         // leaves the 14th row incomplete.
         t.Truncate("XMATDAT", t.Read("XMATDAT").size() - 5);
       },
       "XMATDAT: Datei endet in Zeile 14 (abgeschnitten)"},
      {"row count disagreeing with KENNDAT",
       [](const TempDir& t, TestSystem& s) {
         chain_testing::WriteSystem(t, s);
         // Only KENNDAT is rewritten with the raised count, so the rows already written still
         // number 14.
         s.k.rows += 1;
         WriteKenndat(t.Path("KENNDAT"), s.k);
       },
       "XMATDAT: 14 Zeilen, KENNDAT nennt 15"},
      {"NaN weight",
       [](const TempDir& t, TestSystem& s) {
         s.rows[2].p = std::nan("");
         chain_testing::WriteSystem(t, s);
       },
       "PMATDAT: ungültiges Gewicht Nan in Zeile 3"},
      {"infinite weight",
       [](const TempDir& t, TestSystem& s) {
         s.rows[4].p = HUGE_VAL;
         chain_testing::WriteSystem(t, s);
       },
       "PMATDAT: ungültiges Gewicht +Inf in Zeile 5"},
      {"missing PMATBIN",
       [](const TempDir& t, TestSystem& s) {
         chain_testing::WriteSystem(t, s);
         std::remove(t.Path("PMATBIN").c_str());
       },
       "PMATBIN: kann nicht geöffnet werden"},
      // Counts far beyond what the files hold fail at once, before anything of that size is
      // allocated.
      {"KENNDAT naming unknowns no row uses",
       [](const TempDir& t, TestSystem& s) {
         chain_testing::WriteSystem(t, s);
         s.k.unknowns = 100000000;
         WriteKenndat(t.Path("KENNDAT"), s.k);
       },
       "KENNDAT nennt 100000000 Unbekannte, die Zeilen von XMATDAT nutzen nur die Unbekannten 1 bis 6"},
      {"KENNDAT naming more rows than XMATDAT can hold",
       [](const TempDir& t, TestSystem& s) {
         chain_testing::WriteSystem(t, s);
         // KENNDAT is rewritten after the rows, so XMATDAT keeps its 320 bytes while the count
         // claims 1e12 rows.
         s.k.rows = 1000000000000;
         WriteKenndat(t.Path("KENNDAT"), s.k);
       },
       "XMATDAT: 320 Bytes fassen keine 1000000000000 Zeilen (KENNDAT Zeile 2)"},
      {"NFREI.A disagreeing with KENNDAT",
       [](const TempDir& t, TestSystem& s) {
         s = chain_testing::HeightNetwork(true);
         chain_testing::WriteSystem(t, s);
         // This overwrites the datum kind that WriteSystem wrote. KENNDAT still names kind 1.
         WriteNfrei(t.Path("NFREI.A"), 3);
       },
       "NFREI.A: Datumsdefektart 3, KENNDAT Zeile 3 nennt 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir t;
    TestSystem s = chain_testing::HeightNetwork(false);
    // The stale files are written before spoiling, so a failing run has to remove them.
    WriteStaleResults(t);
    c.spoil(t, s);
    EXPECT_NE(RunLotamain(t.dir()), 0);
    const std::string lst = Listing(t);
    EXPECT_NE(lst.find(std::string("FEHLER: ") + c.expect), std::string::npos) << lst;
    EXPECT_NE(lst.find("Keine Ergebnisdateien geschrieben."), std::string::npos);
    ExpectNoResults(t);
  }
}

TEST(Lotamain, ProgramRunsInTheProjectDirectory) {
  const TestSystem s = chain_testing::PositionNetwork(0, true);
  TempDir t;
  chain_testing::WriteSystem(t, s);
  // Runs the real program in a child process, in the project directory and without arguments, so
  // that it has to find its files in its working directory.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(t.dir().c_str()) != 0) _exit(100);
    // If execl returns, _exit ends the child without running the exit handlers it shares with the
    // parent. Codes 100 and 101 tell a failed chdir or exec apart from the program's own codes.
    execl(LOTAMAIN_EXE, "lotamain", static_cast<char*>(nullptr));
    _exit(101);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << Listing(t);
  const DenseSolution ref = DenseReference(s, false);
  CompareUnknowns(t, "QAUSGABE.A", s, ref);
  const std::string lst = Listing(t);
  for (const char* item : {"Nicht-Null-Elemente der Normalgleichungsmatrix:",
                           "Nicht-Null-Elemente des Faktors:", "Ordnung:", "Selektive Inversion:",
                           "Omega (vTPv):"}) {
    EXPECT_NE(lst.find(item), std::string::npos) << item;
  }
  // The raw bytes are read because Listing joins lines with LF and hides the CR LF line ends.
  EXPECT_NE(t.Read("LOTAMAIN.LST").find("\r\n"), std::string::npos);
}

// Under a limit on its address space the program ends with a message at every point where memory
// may run out, never hangs: the BLAS library retries a failed allocation of its workspace for ever,
// so that workspace must be taken while the memory is still there.
TEST(Lotamain, RunningOutOfMemoryEndsWithAMessage) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve more address space than any limit here allows";
#endif
  const TestSystem s = chain_testing::PositionNetwork(0, true);
  bool some_failed = false;
  bool some_ran = false;
  // Thirty-two limits from 48 MiB to 1040 MiB, each in a fresh directory and a fresh child.
  for (long mib = 48; mib <= 1040; mib += 32) {
    TempDir t;
    chain_testing::WriteSystem(t, s);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Soft and hard limits are equal, so the program cannot raise them: 48 MiB is 50331648
      // bytes.
      const rlimit limit{static_cast<rlim_t>(mib) << 20, static_cast<rlim_t>(mib) << 20};
      if (setrlimit(RLIMIT_AS, &limit) != 0 || chdir(t.dir().c_str()) != 0) _exit(100);
      // Discards stdout and stderr so that the many runs do not flood the test output.
      const int quiet = open("/dev/null", O_WRONLY);  // the messages are in the listing
      if (quiet >= 0) {
        dup2(quiet, 1);
        dup2(quiet, 2);
      }
      execl(LOTAMAIN_EXE, "lotamain", static_cast<char*>(nullptr));
      _exit(101);
    }
    int status = 0;
    pid_t done = 0;
    // Polls every 100 ms. 600 polls give the one-minute bound, after which a hang counts as a
    // failure.
    for (int tick = 0; tick < 600 && done == 0; ++tick) {  // up to a minute
      done = waitpid(pid, &status, WNOHANG);
      if (done == 0) usleep(100000);
    }
    // The child is killed and reaped before FAIL, so it does not outlive the test.
    if (done == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      FAIL() << "no end within a minute under a limit of " << mib << " MiB";
    }
    // A child killed by a signal fails the test: a crash under the limit counts as badly as a
    // hang.
    ASSERT_TRUE(WIFEXITED(status)) << mib << " MiB: signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) >= 100) continue;  // could not start (or load its libraries)
    ASSERT_TRUE(WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 1) << mib << " MiB";
    // Exit code 1 is the program's own failure. It must name the lack of memory and leave no
    // result files.
    if (WEXITSTATUS(status) == 1) {
      some_failed = true;
      const std::string lst = Listing(t);
      EXPECT_NE(lst.find("zu wenig Speicher"), std::string::npos) << mib << " MiB:\n" << lst;
      ExpectNoResults(t);
    } else {
      some_ran = true;
    }
  }
  // The range of limits must hold at least one that is too small and one that is large enough, or
  // the test proves nothing.
  EXPECT_TRUE(some_failed);
  EXPECT_TRUE(some_ran);
}

// The user's thread settings are followed, but never beyond the cores; without a setting, or
// with anything that is not a count, one thread.
TEST(ComputeThreads, EnvironmentValuesAreFollowedUpToTheCores) {
  struct ThreadCase {
    const char* value;
    int threads;
  };
  // With 4 cores: "16" is capped at 4, "2,1" takes its first count 2, and zero, negative, text,
  // trailing junk and a count too large for its type all give 1.
  const ThreadCase cases[] = {{nullptr, 1}, {"", 1},   {"1", 1},   {"3", 3},  {"16", 4},
                              {"2,1", 2},   {"0", 1},  {"-2", 1},  {"two", 1}, {"2x", 1},
                              {"99999999999999999999", 1}};
  for (const ThreadCase& c : cases) EXPECT_EQ(ThreadCount(c.value, 4), c.threads) << (c.value ? c.value : "unset");
}

}  // namespace
}  // namespace lota::chain
