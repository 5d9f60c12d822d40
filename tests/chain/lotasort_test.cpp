#include "chain/lotasort.h"

#include <functional>

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace lota::chain {
namespace {

using chain_testing::TempDir;

TEST(Lotasort, PointsMoveAheadOfTheFirstObservationWithTheirContinuationLines) {
  struct Case {
    const char* name;
    std::vector<std::string> in, out;
  };
  const Case cases[] = {
      {"already sorted",
       {"$NT 2 0 0 1 1", "$NP P1 0 100 200", "$ST P1 P2 10.0", "$$$"},
       {"$NT 2 0 0 1 1", "$NP P1 0 100 200", "$ST P1 P2 10.0", "$$$"}},
      {"points and includes after observations",
       {"$CC head", "$NT 3 0 0 1 1", "$GF gps.vec", "$RS A 0", "$RZ B 0 10.0 1",
        "   continuation of the direction", "$FP A 0 1 2 3", "   continuation of the point",
        "$NI A 2 0.5", "$GW 1 2 3 4 5 6 7 8 9 10 11", "$KF more.pkt", "$ST A B 5.0", "$NP B 0 4 5 6",
        "$$$"},
       {"$CC head", "$NT 3 0 0 1 1", "$FP A 0 1 2 3", "   continuation of the point",
        "$NI A 2 0.5", "$KF more.pkt", "$NP B 0 4 5 6", "$GF gps.vec", "$RS A 0", "$RZ B 0 10.0 1",
        "   continuation of the direction", "$GW 1 2 3 4 5 6 7 8 9 10 11", "$ST A B 5.0", "$$$"}},
      {"nothing moves past the end record",
       {"$ST A B 5.0", "$$$", "$NP late 0 1 2"},
       {"$ST A B 5.0", "$$$", "$NP late 0 1 2"}},
      {"lines before the first key stay in front; unknown keys continue",
       {"free text", "$SH 1 2 session", "$SV 1 0 A B 0 0 1 2 3 .1 1 .1 1 .1 1", "$XX odd line",
        "$NP A 0 1 2"},
       {"free text", "$NP A 0 1 2", "$SH 1 2 session", "$SV 1 0 A B 0 0 1 2 3 .1 1 .1 1 .1 1",
        "$XX odd line"}},
      {"no observations at all", {"$NT 1", "$NP A", "$$$"}, {"$NT 1", "$NP A", "$$$"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SortControlLines(c.in), c.out) << c.name;
  }
}

TEST(Lotasort, WritesLotaSrtBytewiseWithCrLf) {
  TempDir t;
  // Windows-1252 "ä" (0xE4) in a point name and LF-only line ends in the input.
  t.Write("LOTA.EIN", "$NT 2 0 0 1 1\n$ST P\xE4 Q 1.0\r\n$NP P\xE4 0 1 2\n$$$\n");
  t.Write("LOTA.SRT", "lotasort: old hint\r\n");
  ASSERT_EQ(RunLotasort({(t.dir() / "LOTA.ein").string()}), 0);  // found without regard to case
  EXPECT_EQ(t.Read("LOTA.srt"), "$NT 2 0 0 1 1\r\n$NP P\xE4 0 1 2\r\n$ST P\xE4 Q 1.0\r\n$$$\r\n");
  EXPECT_FALSE(t.Exists("LOTA.SRT"));
}

TEST(Lotasort, FailureWritesHintsAndNoSortedFile) {
  TempDir t;
  t.Write("LOTA.srt", "$NP stale\r\n");
  EXPECT_EQ(RunLotasort({(t.dir() / "LOTA.ein").string()}), 1);
  EXPECT_FALSE(t.Exists("LOTA.srt"));
  const std::string hint = t.Read("LOTA.SRT");
  EXPECT_NE(hint.find("nicht \xF6" "ffnen! ("), std::string::npos) << hint;  // Windows-1252
  EXPECT_EQ(hint.substr(hint.size() - 2), "\r\n");
  EXPECT_NE(hint.find("LOTA.ein"), std::string::npos) << hint;
}

// A control file that has no line ends (a sparse file, a device) is not held in memory: the
// first line past the bound fails the run with its line number.
TEST(Lotasort, LinesPastTheBoundFailTheRun) {
  struct Case {
    const char* name;
    std::function<void(const TempDir&)> make;
    const char* hint;
  };
  const Case cases[] = {
      {"long line", [](const TempDir& t) { t.Write("LOTA.EIN", "$AU a\r\n$AU " + std::string(70000, 'x') + "\r\n"); },
       "Zeile 2 in "},
      {"sparse file",
       [](const TempDir& t) {
         t.Write("LOTA.EIN", "");
         std::filesystem::resize_file(t.Path("LOTA.EIN"), 64ull << 20);
       },
       "Zeile 1 in "},
      {"device", [](const TempDir& t) { std::filesystem::create_symlink("/dev/zero", t.Path("LOTA.EIN")); },
       "Zeile 1 in "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir t;
    c.make(t);
    EXPECT_EQ(RunLotasort({(t.dir() / "LOTA.EIN").string()}), 1);
    EXPECT_FALSE(t.Exists("LOTA.srt"));
    const std::string hint = t.Read("LOTA.SRT");
    EXPECT_NE(hint.find(c.hint), std::string::npos) << hint;
    EXPECT_NE(hint.find("LOTA.EIN ist l\xE4nger als 65536 Zeichen"), std::string::npos) << hint;
  }
}

// A sorted file of an earlier run that cannot be removed (here a directory with content) stays;
// the hints say so, so that it is not taken for this run's sorted file.
TEST(Lotasort, FailureNamesAStaleSortedFileItCannotRemove) {
  TempDir t;
  std::filesystem::create_directory(t.dir() / "LOTA.srt");
  t.Write("LOTA.srt/inhalt", "x");
  EXPECT_EQ(RunLotasort({(t.dir() / "LOTA.ein").string()}), 1);
  const std::string hint = t.Read("LOTA.SRT");
  EXPECT_EQ(hint.find("lotasort: Kann "), 0u) << hint;
  EXPECT_NE(hint.find("\r\nlotasort: Veraltete " + (t.dir() / "LOTA.srt").string() +
                      " kann nicht gel\xF6scht werden!\r\n"),
            std::string::npos)
      << hint;
}

}  // namespace
}  // namespace lota::chain
