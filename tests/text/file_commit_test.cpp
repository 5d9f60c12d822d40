// A set of files committed together by renames.
#include "text/file_commit.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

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

// The commit record of `dir` as (staged, target) pairs; empty when there is none.
std::vector<std::pair<std::string, std::string>> RecordPairs(const fs::path& dir) {
  std::ifstream in(dir / kCommitRecordName, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string bytes = ss.str();
  const std::string header = "LOTA-COMMIT 1\n";
  std::vector<std::pair<std::string, std::string>> pairs;
  if (bytes.compare(0, header.size(), header) != 0) return pairs;
  std::vector<std::string> fields;
  for (std::size_t at = header.size(); at < bytes.size();) {
    const std::size_t end = bytes.find('\0', at);
    fields.push_back(bytes.substr(at, end - at));
    at = end + 1;
  }
  for (std::size_t k = 0; k + 1 < fields.size(); k += 2) pairs.emplace_back(fields[k], fields[k + 1]);
  return pairs;
}

// Runs `body` in a child process. The body ends the child itself with _exit(0) where a kill would
// end it, so that no destructor removes its files; _exit(1) reports a failure.
void InKilledChild(const std::function<void()>& body) {
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    body();
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

const std::string kDatabase = std::string("SQLite format 3\0 neue Tabelle", 30);

// Before the first rename each directory of the commit holds a record of its pairs in rename
// order (files another writer renames first ahead of the set's own, then by rank); the commit
// removes the records.
TEST_F(CommitDir, RecordNamesThePairsInRenameOrderUntilTheCommitEnds) {
  fs::create_directories(dir_ / "sub");
  FileCommitSet set;
  ASSERT_TRUE(set.StageText(dir_ / "A.NDA", "neu", 2));
  ASSERT_TRUE(set.StageText(dir_ / "B.KL", "neu", 1));
  ASSERT_TRUE(set.StageText(dir_ / "sub" / "C.KL", "neu", 1));
  const StagedFile table{TemporaryPathBeside(dir_ / "T.DB"), dir_ / "T.DB"};
  Write(table.staged, kDatabase);
  std::string error;
  ASSERT_TRUE(set.Prepare(error, std::vector<StagedFile>{table})) << error;
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(RecordPairs(dir_),
            (Pairs{{".T.DB.new", "T.DB"}, {".B.KL.new", "B.KL"}, {".A.NDA.new", "A.NDA"}}));
  EXPECT_EQ(RecordPairs(dir_ / "sub"), (Pairs{{".C.KL.new", "C.KL"}}));
  std::error_code ec;
  ASSERT_TRUE(RenameIntoPlace(table.staged, table.target, ec)) << ec.message();
  ASSERT_TRUE(set.Commit(error)) << error;
  EXPECT_FALSE(fs::exists(dir_ / kCommitRecordName));
  EXPECT_FALSE(fs::exists(dir_ / "sub" / kCommitRecordName));
  EXPECT_EQ(Read(dir_ / "A.NDA"), "neu\r\n");
  EXPECT_EQ(Read(dir_ / "sub" / "C.KL"), "neu\r\n");
}

// A commit cut off after its first rename is completed from its record: the files still staged
// are renamed in order, one the run had dropped is left out, a database takes its place without
// the journal beside its name, and the record goes.
TEST_F(CommitDir, InterruptedCommitIsCompletedFromItsRecord) {
  for (const char* name : {"T.DB", "A.KL", "B.KL", "L.NDA"}) Write(dir_ / name, "alt");
  Write(dir_ / "T.DB-journal", "journal of the old table");
  InKilledChild([&] {
    FileCommitSet set;
    Write(set.Stage(dir_ / "T.DB", 0), kDatabase);
    (void)set.StageText(dir_ / "A.KL", "neu", 1);
    (void)set.StageText(dir_ / "B.KL", "neu", 1);
    (void)set.StageText(dir_ / "L.NDA", "neu", 2);
    std::string error;
    if (!set.Prepare(error)) ::_exit(1);
    std::error_code ec;
    if (!RenameIntoPlace(TemporaryPathBeside(dir_ / "A.KL"), dir_ / "A.KL", ec)) ::_exit(1);
    ::_exit(0);
  });
  ASSERT_TRUE(fs::exists(dir_ / kCommitRecordName));
  EXPECT_EQ(Read(dir_ / "L.NDA"), "alt");
  fs::remove(TemporaryPathBeside(dir_ / "B.KL"));  // dropped before the cut
  std::string error;
  ASSERT_TRUE(CompleteInterruptedCommit(dir_, error)) << error;
  EXPECT_EQ(Read(dir_ / "T.DB"), kDatabase);
  EXPECT_FALSE(fs::exists(dir_ / "T.DB-journal"));
  EXPECT_EQ(Read(dir_ / "A.KL"), "neu\r\n");
  EXPECT_EQ(Read(dir_ / "B.KL"), "alt");
  EXPECT_EQ(Read(dir_ / "L.NDA"), "neu\r\n");
  EXPECT_FALSE(fs::exists(dir_ / kCommitRecordName));
  for (const auto& e : fs::directory_iterator(dir_)) {
    EXPECT_FALSE(IsTemporaryName(e.path().filename().string())) << e.path();
  }
  // Without a record there is nothing to do.
  EXPECT_TRUE(CompleteInterruptedCommit(dir_, error)) << error;
}

// A later commit in the directory completes an earlier record first, except for the targets it
// replaces itself: its own newer files win.
TEST_F(CommitDir, LaterCommitCompletesAnEarlierRecordFirst) {
  InKilledChild([&] {
    FileCommitSet set;
    (void)set.StageText(dir_ / "A.KL", "erster Lauf", 1);
    (void)set.StageText(dir_ / "L.NDA", "erster Lauf", 2);
    std::string error;
    if (!set.Prepare(error)) ::_exit(1);
    ::_exit(0);
  });
  ASSERT_TRUE(fs::exists(dir_ / kCommitRecordName));
  FileCommitSet set;
  ASSERT_TRUE(set.StageText(dir_ / "L.NDA", "zweiter Lauf", 2));
  std::string error;
  ASSERT_TRUE(set.Commit(error)) << error;
  EXPECT_EQ(Read(dir_ / "A.KL"), "erster Lauf\r\n");
  EXPECT_EQ(Read(dir_ / "L.NDA"), "zweiter Lauf\r\n");
  EXPECT_FALSE(fs::exists(dir_ / kCommitRecordName));
}

// A record that was not written by a commit is not followed: nothing is renamed, the message
// names the record, and the record goes so that it cannot stop every later run.
TEST_F(CommitDir, RecordsThatCannotBeFollowedAreRefused) {
  const std::string header = "LOTA-COMMIT 1\n";
  const std::string z(1, '\0');
  const struct {
    const char* what;
    std::string record;
  } cases[] = {
      {"no header", ".A.new" + z + "A" + z},
      {"cut short", header + ".A.new" + z + "A"},
      {"a name without its pair", header + ".A.new" + z},
      {"target outside the directory", header + "..new" + z + "../A" + z},
      {"staged file not the target's temporary", header + "A.KL" + z + "A" + z},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Write(dir_ / "A", "alt");
    Write(dir_ / "A.KL", "Datei des Benutzers");
    Write(dir_ / ".A.new", "neu");
    Write(dir_ / kCommitRecordName, c.record);
    std::string error;
    EXPECT_FALSE(CompleteInterruptedCommit(dir_, error));
    EXPECT_NE(error.find(kCommitRecordName), std::string::npos) << error;
    EXPECT_EQ(Read(dir_ / "A"), "alt");
    EXPECT_EQ(Read(dir_ / "A.KL"), "Datei des Benutzers");
    EXPECT_FALSE(fs::exists(dir_ / kCommitRecordName));
  }
}

TEST(TemporaryName, OnlyTheNamesTemporaryPathBesideGives) {
  EXPECT_TRUE(IsTemporaryName(TemporaryPathBeside("dir/LOTA.NDA").filename().string()));
  EXPECT_TRUE(IsTemporaryName(".x.new"));
  for (const char* name : {".new", "..new", "x.new", ".x.NEW", ".x.new.bak", "x", ".x"}) {
    EXPECT_FALSE(IsTemporaryName(name)) << name;
  }
}

}  // namespace
}  // namespace lota
