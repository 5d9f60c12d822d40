// The lotaein program end to end: command line, files of a run, exit codes.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/number_format.h"
#include "common/version.h"
#include "lotaein/driver.h"
#include "test_project.h"

namespace lota::ein {
namespace {

using testing::TestProject;

const std::vector<std::string> kControl = {
    "$RD 2 60",  "$AU Prüfnetz", "$NT 2 0 0 1 2 0", "$EL 1 50.5", "$QG 0", "$KS 9 0", "$$$",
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
  EXPECT_FALSE(project.Exists("NFREI.A"));
  EXPECT_EQ(project.ReadBytes("ITERCNT"), "2" + PasReal(1e16) + "\r\n");
  EXPECT_EQ(project.ReadBytes("ITERCNT"), "2 1.00000000000000E+0016\r\n");
  const auto lines = project.ReadLines("LOTA.VDA");
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], std::string("  LOTA ") + kVersionText);
  EXPECT_EQ(lines[1], "  NETZAUSGLEICHUNG: Prüfnetz");
  EXPECT_EQ(lines.back(), "  Nullmeridian : 9. Längengrad.");
  // Windows-1252 with CR LF.
  EXPECT_NE(project.ReadBytes("LOTA.VDA").find("Pr\xFC" "fnetz\r\n"), std::string::npos);
}

TEST(Lotaein, LaterPassWritesNoListingAndKeepsTheFirstOne) {
  TestProject project;
  project.WriteLines("LOTA.srt", kControl);
  ASSERT_EQ(project.RunLotaein({project.Path("LOTA.srt").string()}).exit_code, 0);
  const std::string first = project.ReadBytes("LOTA.VDA");
  // The postprocessor advances the pass.
  project.WriteBytes("ITERCNT", "1 1.00000000000000E+0016\r\n");
  project.WriteBytes("XMATDAT", "stale");
  const auto r = project.RunLotaein({project.Path("LOTA.srt").string(), "nul"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(project.ReadBytes("LOTA.VDA"), first);
  EXPECT_FALSE(project.Exists("nul"));
  EXPECT_FALSE(project.Exists("NUL"));
  EXPECT_EQ(project.ReadBytes("XMATDAT"), "");  // solver files are still written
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
  EXPECT_EQ(lines.back(), "  Nullmeridian : 9. Längengrad.");
  bool found = false;
  for (const auto& l : lines) found |= l == "  Falscher Netztyp 5";
  EXPECT_TRUE(found);
  EXPECT_TRUE(project.Exists("XMATDAT"));
}

TEST(Lotaein, MissingIncludeFileFailsAndNamesTheFile) {
  TestProject project;
  auto control = kControl;
  control.insert(control.end() - 1, "$KF PUNKTE.KOO");
  project.WriteLines("LOTA.srt", control);
  const auto r = project.RunLotaein({project.Path("LOTA.srt").string()});
  EXPECT_EQ(r.exit_code, 9);
  EXPECT_EQ(project.ReadLines("LOTA.VDA").back(), "  PUNKTE.KOO Datei nicht gefunden");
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

TEST(Lotaein, EveryTextbookControlFileIsRead) {
  const std::filesystem::path root = LOTA_TEXTBOOK_DIR;
  if (!std::filesystem::exists(root)) GTEST_SKIP() << "no textbook data at " << root;
  int examples = 0;
  for (const auto& entry : std::filesystem::directory_iterator(root)) {
    if (!entry.is_directory() || !std::filesystem::exists(entry.path() / "LOTA.EIN")) continue;
    TestProject project;
    for (const auto& f : std::filesystem::directory_iterator(entry.path())) {
      std::filesystem::copy_file(f.path(), project.Path(f.path().filename().string()));
    }
    const auto r = project.RunLotaein({project.Path("LOTA.EIN").string()});
    EXPECT_EQ(r.exit_code, 0) << entry.path() << r.err;
    const auto lines = project.ReadLines("LOTA.VDA");
    ASSERT_GE(lines.size(), 2u) << entry.path();
    EXPECT_EQ(lines[1].rfind("NETZAUSGLEICHUNG: " + entry.path().filename().string(), 0), 0u) << lines[1];
    ++examples;
  }
  EXPECT_GT(examples, 0);
}

}  // namespace
}  // namespace lota::ein
