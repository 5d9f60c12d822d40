// The clean-up of the project directory: only the chain's own files go, never a file a control
// file names, and only regular files and symbolic links (never their targets) are deleted.
#include "chainrun/clean_up.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace lota::chainrun {
namespace {

using testing::Entries;
using testing::ScratchDir;
using testing::WriteFile;

// A project directory holding every kind of entry the clean-up has to judge.
class CleanUp : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(project_);
    fs::create_directories(outside_ / "TARGETDIR");
    WriteFile(outside_ / "TARGET", "must survive\n");
    WriteFile(outside_ / "TARGETDIR" / "KEEP", "must survive\n");
    // The control file names two include files; one of them has the name of a solver file, the
    // other names a further one.
    WriteFile(project_ / "LOTA.EIN", "$NT 2 0 0 1 1 0\r\n$KF PUNKTE\r\n$RF RED\r\n$$$\r\n");
    WriteFile(project_ / "PUNKTE", "$FP 1 0 100.0 200.0\r\n$HF  omega \r\n");
    for (const char* f : {"RED", "OMEGA", "x.A", "x.a", "NOEXT", "README", "Makefile", "lotaein", "NFREI.A",
                          "ITERCNT", "PFAKT", "FINGDH", "KENNDAT", "XMATDAT", "QRESI.A", ".A", ".hidden",
                          "LOTA.srt", "LOTA.VDA", "PKTNIV.DAT", "PMAT0.$", "with blank.A", "with blank"}) {
      WriteFile(project_ / f, "x");
    }
    fs::create_directories(project_ / "SUBDIR");
    WriteFile(project_ / "SUBDIR" / "inner.A", "x");
    WriteFile(project_ / "SUBDIR" / "INNER", "x");
    fs::create_directories(project_ / "dir.A");
    fs::create_directories(project_ / "QLL");
    fs::create_symlink(outside_ / "TARGET", project_ / "YMATDAT");
    fs::create_symlink(outside_ / "TARGETDIR", project_ / "PMATDAT");
    fs::create_symlink(outside_ / "nothing", project_ / "QOMEGA");
    ASSERT_EQ(mkfifo((project_ / "RED.FIFO").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((project_ / "QDATUM").c_str(), 0600), 0);
  }

  void ExpectOutsideUntouched() {
    EXPECT_TRUE(fs::exists(outside_ / "TARGET"));
    EXPECT_TRUE(fs::exists(outside_ / "TARGETDIR" / "KEEP"));
    EXPECT_TRUE(fs::exists(project_ / "SUBDIR" / "inner.A"));
    EXPECT_TRUE(fs::exists(project_ / "SUBDIR" / "INNER"));
  }

  ScratchDir scratch_;
  fs::path project_ = scratch_ / "my project";
  fs::path outside_ = scratch_ / "outside";
};

// Kept before and after the chain: the user's files, whatever their names, the include files
// (also one named like a solver file, and one named only in an include file), directories and fifos.
const std::vector<std::string> kUserEntries = {
    ".A",      ".hidden",  "LOTA.EIN", "LOTA.VDA",     "LOTA.srt", "Makefile",     "NOEXT",
    "OMEGA",   "PUNKTE",   "QDATUM",   "QLL",          "README",   "RED",          "RED.FIFO",
    "SUBDIR",  "dir.A",    "lotaein",  "with blank",   "with blank.A", "x.A",      "x.a",
};

TEST_F(CleanUp, BeforeTheChainRemovesOnlyTheChainsOwnFilesThatNoControlFileNames) {
  std::vector<std::string> deleted = CleanUpBeforeChain(project_);
  std::sort(deleted.begin(), deleted.end());
  EXPECT_EQ(deleted, (std::vector<std::string>{"FINGDH", "ITERCNT", "KENNDAT", "NFREI.A", "PFAKT", "PMATDAT",
                                                "QOMEGA", "QRESI.A", "XMATDAT", "YMATDAT"}));
  std::vector<std::string> left = kUserEntries;
  left.insert(left.end(), {"PKTNIV.DAT", "PMAT0.$"});
  std::sort(left.begin(), left.end());
  EXPECT_EQ(Entries(project_), left);
  ExpectOutsideUntouched();
}

// Temporary files of a run cut off before its commit go before the chain: exactly the names
// ".<name>.new" (regular files and links, never a link's target), unless a control file names
// them or a commit record still needs them.
TEST(LeftoverTemporaries, OnlyTheTemporaryNamesGoAndOnlyWithoutARecord) {
  ScratchDir scratch;
  const fs::path project = scratch / "p";
  fs::create_directories(project / ".dir.new");
  WriteFile(scratch / "TARGET", "must survive\n");
  WriteFile(project / "LOTA.EIN", "$NT 2 0 0 1 1 0\r\n$KF .PUNKTE.new\r\n$$$\r\n");
  const std::vector<std::string> leftovers = {".LOTA.NDA.new", ".KooTABLE.DB.new", "..lota-commit.new",
                                              ".link.new"};
  const std::vector<std::string> kept = {".PUNKTE.new", ".new", "..new", "x.new", ".LOTA.NDA.NEW",
                                         ".LOTA.NDA.new.bak", "LOTA.NDA", "LOTA.EIN", ".dir.new"};
  for (const auto& name : leftovers) {
    if (name != ".link.new") WriteFile(project / name, "x");
  }
  fs::create_symlink(scratch / "TARGET", project / ".link.new");
  for (const auto& name : kept) {
    if (!fs::exists(project / name)) WriteFile(project / name, "x");
  }

  // A record present: its staged files are results still to be put in place.
  WriteFile(project / ".lota-commit", "record");
  EXPECT_EQ(DeleteLeftoverTemporaries(project), std::vector<std::string>{});
  fs::remove(project / ".lota-commit");

  std::vector<std::string> deleted = CleanUpBeforeChain(project);
  std::sort(deleted.begin(), deleted.end());
  std::vector<std::string> expected = leftovers;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(deleted, expected);
  std::vector<std::string> left = kept;
  std::sort(left.begin(), left.end());
  EXPECT_EQ(Entries(project), left);
  EXPECT_EQ(testing::ReadFile(scratch / "TARGET"), "must survive\n");
}

TEST_F(CleanUp, AfterTheChainAlsoRemovesThePointLevelsAndTheMatrixFile) {
  CleanUpAfterChain(project_);
  std::vector<std::string> left = kUserEntries;
  std::sort(left.begin(), left.end());
  EXPECT_EQ(Entries(project_), left);
  ExpectOutsideUntouched();
}

TEST(NamesInControlFiles, FollowIncludeFilesWithoutRegardToCaseAndStopAtCycles) {
  ScratchDir dir;
  WriteFile(dir / "lota.ein", "$NT 2 0\r\n$KF Punkte.pkt\r\n$SF DIST\r\n");
  WriteFile(dir / "PUNKTE.PKT", "$FP 1 0 1 2\r\n$SF lota.ein\r\n");  // names the control file again
  WriteFile(dir / "DIST", "$ST 1 2 3\r\n$WF  QLL\r\n");
  const std::set<std::string> names = NamesInControlFiles(dir.path());
  for (const char* n : {"PUNKTE.PKT", "$FP", "DIST", "QLL", "LOTA.EIN", "$ST"}) {
    EXPECT_EQ(names.count(n), 1u) << n;
  }
  EXPECT_TRUE(NamesInControlFiles(dir / "none").empty());
}

TEST_F(CleanUp, TheNamedFilesAreFoundWithoutRegardToCaseButNeverAsDirectories) {
  ScratchDir other;
  WriteFile(other / "pktniv.dat", "x");
  fs::create_directories(other / "PMAT0.$");
  EXPECT_TRUE(DeleteNamedFile(other.path(), "PKTNIV.DAT"));
  EXPECT_FALSE(DeleteNamedFile(other.path(), "PMAT0.$"));
  EXPECT_EQ(Entries(other.path()), std::vector<std::string>{"PMAT0.$"});
}

TEST_F(CleanUp, AMissingDirectoryIsNoError) {
  EXPECT_TRUE(CleanUpAfterChain(scratch_ / "no such project").empty());
}

}  // namespace
}  // namespace lota::chainrun
