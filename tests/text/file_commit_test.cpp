// A set of files committed together by renames.
#include "text/file_commit.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace lota {
namespace {

namespace fs = std::filesystem;

class CommitDir : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("lota-commit-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  void Write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
  std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  fs::path dir_;
};

// Nothing changes before Commit; Commit puts every file in place, replacing a symbolic link at
// a target instead of writing through it, and leaves no temporary behind.
TEST_F(CommitDir, TargetsChangeOnlyOnCommit) {
  Write(dir_ / "A.NDA", "alt\r\n");
  Write(dir_ / "outside", "fremd\r\n");
  fs::create_symlink(dir_ / "outside", dir_ / "B.KL");
  {
    FileCommitSet set;
    ASSERT_TRUE(set.StageText(dir_ / "A.NDA", "neu", 2));
    ASSERT_TRUE(set.StageText(dir_ / "B.KL", "liste\nzwei", 1));
    EXPECT_EQ(Read(dir_ / "A.NDA"), "alt\r\n");
    std::string error;
    ASSERT_TRUE(set.Commit(error)) << error;
    EXPECT_TRUE(set.Empty());
  }
  EXPECT_EQ(Read(dir_ / "A.NDA"), "neu\r\n");
  EXPECT_EQ(Read(dir_ / "B.KL"), "liste\r\nzwei\r\n");
  EXPECT_FALSE(fs::is_symlink(dir_ / "B.KL"));
  EXPECT_EQ(Read(dir_ / "outside"), "fremd\r\n");
  EXPECT_FALSE(fs::exists(TemporaryPathBeside(dir_ / "A.NDA")));
}

// A set that is dropped (or destroyed) removes its files; dropping by rank keeps the higher ranks.
TEST_F(CommitDir, DiscardKeepsTheTargets) {
  Write(dir_ / "A.NDA", "alt");
  Write(dir_ / "B.KL", "alt");
  {
    FileCommitSet set;
    ASSERT_TRUE(set.StageText(dir_ / "A.NDA", "neu", 2));
    ASSERT_TRUE(set.StageText(dir_ / "B.KL", "neu", 1));
    set.DiscardUpTo(1);
    EXPECT_FALSE(fs::exists(TemporaryPathBeside(dir_ / "B.KL")));
    EXPECT_TRUE(fs::exists(TemporaryPathBeside(dir_ / "A.NDA")));
  }
  EXPECT_FALSE(fs::exists(TemporaryPathBeside(dir_ / "A.NDA")));
  EXPECT_EQ(Read(dir_ / "A.NDA"), "alt");
  EXPECT_EQ(Read(dir_ / "B.KL"), "alt");
}

// Files are renamed by rank, then in the order staged; staging again gives the same temporary
// file; a device is written directly, never renamed over.
TEST_F(CommitDir, OrderAndSpecialTargets) {
  FileCommitSet set;
  const fs::path listing = set.Stage(dir_ / "L.NDA", 2);
  EXPECT_EQ(set.Stage(dir_ / "L.NDA", 0), listing);
  EXPECT_EQ(set.Stage("/dev/null", 2), fs::path("/dev/null"));
  Write(listing, "listing");
  ASSERT_TRUE(set.StageText(dir_ / "first", "1", 1));
  ASSERT_TRUE(set.StageText(dir_ / "second", "2", 1));
  // The last rename fails (a directory with content took its target's name meanwhile): the
  // files before it are in place, the rest is removed.
  ASSERT_TRUE(set.StageText(dir_ / "third", "3", 2));
  fs::create_directories(dir_ / "third" / "inside");
  std::string error;
  EXPECT_FALSE(set.Commit(error));
  EXPECT_NE(error.find("third"), std::string::npos) << error;
  EXPECT_EQ(Read(dir_ / "first"), "1\r\n");
  EXPECT_EQ(Read(dir_ / "second"), "2\r\n");
  EXPECT_EQ(Read(dir_ / "L.NDA"), "listing");
  EXPECT_FALSE(fs::exists(TemporaryPathBeside(dir_ / "third")));
}

}  // namespace
}  // namespace lota
