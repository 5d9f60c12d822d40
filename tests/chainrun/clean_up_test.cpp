// The clean-up of the project directory: which names go, and that only regular files and
// symbolic links (never their targets) are deleted.
#include "chainrun/clean_up.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace lota::chainrun {
namespace {

using testing::Entries;
using testing::ScratchDir;
using testing::WriteFile;

TEST(FileExtension, IsEverythingFromTheLastDot) {
  struct Case {
    const char* name;
    const char* ext;
  };
  const Case cases[] = {{"x.A", ".A"}, {"x.a", ".a"}, {"x.AB", ".AB"}, {"NOEXT", ""}, {".A", ".A"},
                        {".hidden", ".hidden"}, {"a.b.A", ".A"}, {"y.", "."}, {"PMAT0.$", ".$"}};
  for (const auto& c : cases) EXPECT_EQ(FileExtension(c.name), c.ext) << c.name;
}

// A project directory holding every kind of entry the clean-up has to judge.
class CleanUp : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(project_);
    fs::create_directories(outside_ / "TARGETDIR");
    WriteFile(outside_ / "TARGET", "must survive\n");
    WriteFile(outside_ / "TARGET.A", "must survive\n");
    WriteFile(outside_ / "TARGETDIR" / "KEEP", "must survive\n");
    for (const char* f : {"x.A", "x.a", "x.AB", "NOEXT", "NFREI.A", "ITERCNT", "PFAKT", "FINGDH", "KENNDAT",
                          "a.b.A", ".A", "y.", ".hidden", "LOTA.EIN", "LOTA.srt", "LOTA.VDA", "PKTNIV.DAT",
                          "PMAT0.$", "with blank.A", "with blank"}) {
      WriteFile(project_ / f, "x");
    }
    fs::create_directories(project_ / "SUBDIR");
    WriteFile(project_ / "SUBDIR" / "inner.A", "x");
    WriteFile(project_ / "SUBDIR" / "INNER", "x");
    fs::create_directories(project_ / "dir.A");
    fs::create_symlink(outside_ / "TARGET", project_ / "LINK");
    fs::create_symlink(outside_ / "TARGET.A", project_ / "link.A");
    fs::create_symlink(outside_ / "TARGETDIR", project_ / "DIRLINK");
    fs::create_symlink(outside_ / "nothing", project_ / "DANGLING");
    ASSERT_EQ(mkfifo((project_ / "FIFO").c_str(), 0600), 0);
  }

  void ExpectOutsideUntouched() {
    EXPECT_TRUE(fs::exists(outside_ / "TARGET"));
    EXPECT_TRUE(fs::exists(outside_ / "TARGET.A"));
    EXPECT_TRUE(fs::exists(outside_ / "TARGETDIR" / "KEEP"));
    EXPECT_TRUE(fs::exists(project_ / "SUBDIR" / "inner.A"));
    EXPECT_TRUE(fs::exists(project_ / "SUBDIR" / "INNER"));
  }

  ScratchDir scratch_;
  fs::path project_ = scratch_ / "my project";
  fs::path outside_ = scratch_ / "outside";
};

TEST_F(CleanUp, BeforeTheChainRemovesExactlyDotAAndExtensionlessFiles) {
  CleanUpBeforeChain(project_);
  const std::vector<std::string> left = {
      ".hidden", "FIFO", "LOTA.EIN", "LOTA.VDA", "LOTA.srt", "PKTNIV.DAT", "PMAT0.$", "SUBDIR",
      "dir.A",   "x.AB", "x.a",      "y.",
  };
  EXPECT_EQ(Entries(project_), left);
  ExpectOutsideUntouched();
}

TEST_F(CleanUp, AfterTheChainAlsoRemovesThePointListAndTheMatrixFile) {
  CleanUpAfterChain(project_);
  const std::vector<std::string> left = {
      ".hidden", "FIFO", "LOTA.EIN", "LOTA.VDA", "LOTA.srt", "SUBDIR", "dir.A", "x.AB", "x.a", "y.",
  };
  EXPECT_EQ(Entries(project_), left);
  ExpectOutsideUntouched();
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
