// The reading loop: continuation lines, include files, "$SQ", "$$$" and bad input.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "text/number_format.h"
#include "lotaein/control_reader.h"
#include "test_project.h"

namespace lota::ein {
namespace {

using testing::ReadControl;
using testing::TestProject;

TEST(ReadingLoop, ContinuationLinesTakeThePreviousRecordKind) {
  TestProject project;
  // The first line has no key yet and is skipped. "   2.5" continues the $R0 before it and
  // overwrites 1.5, and "$$$" ends reading, so "$R0 9" is never applied.
  const auto r = ReadControl(project, {"   2.0 before any key is skipped", "$R0 1.5", "   2.5", "$$$", "$R0 9"});
  EXPECT_DOUBLE_EQ(r.ctx->params.rm0, 2.5);  // "$$$" ends the reading
  const std::vector<std::string> expected = {"Richtungen        RM0 =  1.50000",
                                             "Richtungen        RM0 =  2.50000"};
  EXPECT_EQ(r.listing, expected);
}

TEST(ReadingLoop, SqOutsideASessionTakesTheNextKeyFromTheSameLine) {
  TestProject project;
  // Outside a session, $SQ reads the rest of its line as a record: $CC lists nothing, $R0 sets
  // rm0, and a line of bare numbers has no key and is dropped without an error.
  const auto r = ReadControl(project, {"$SQ $CC a comment", "$SQ $R0 2.0", "$SQ 1 2 3 4 5 6"});
  EXPECT_DOUBLE_EQ(r.ctx->params.rm0, 2.0);
  EXPECT_EQ(r.listing, std::vector<std::string>{"Richtungen        RM0 =  2.00000"});
  EXPECT_FALSE(r.ctx->error);
}

TEST(ReadingLoop, IncludeFilesMayHoldAnyRecords) {
  TestProject project;
  project.WriteLines("RICHT.DAT", {"$S0 3.0", "$GW 0.05 0.003 0.01 0.1 0.03 0.05 10 80 0.1 3 0.7"});
  // The include file's records apply, then reading goes back to the main file for $H0.
  const auto r = ReadControl(project, {"$RF RICHT.DAT", "$H0 4.0", "$$$"});
  EXPECT_DOUBLE_EQ(r.ctx->params.sm0, 3.0);
  // A record for the main file, met in an include file, takes its fields from its own line and
  // leaves the control file's next record alone.
  EXPECT_DOUBLE_EQ(r.ctx->params.min_point_distance, 0.7);
  EXPECT_DOUBLE_EQ(r.ctx->params.hm0, 4.0);
  EXPECT_FALSE(r.ctx->error);
}

TEST(ReadingLoop, IncludeNamesAreFoundWithoutRegardToCaseAndBackslashes) {
  TestProject project;
  std::filesystem::create_directories(project.Path("sub"));
  project.WriteLines("sub/Hoehen.dat", {"$H0 5.0"});
  // "SUB\\HOEHEN.DAT" resolves to sub/Hoehen.dat: backslashes act as separators and letter case is
  // not matched exactly. A leading ".\\" is accepted as well.
  const auto r = ReadControl(project, {"$HF SUB\\HOEHEN.DAT", "$$$"});
  EXPECT_FALSE(r.ctx->error);
  EXPECT_DOUBLE_EQ(r.ctx->params.hm0, 5.0);
  TestProject p2;
  p2.WriteLines("Hoehen.dat", {"$H0 5.0"});
  const auto r2 = ReadControl(p2, {"$HF .\\HOEHEN.DAT", "$$$"});
  EXPECT_FALSE(r2.ctx->error);
  EXPECT_DOUBLE_EQ(r2.ctx->params.hm0, 5.0);
}

TEST(ReadingLoop, MissingIncludeFileStopsAtOnce) {
  TestProject project;
  // A missing include sets exit code 9 and stops at once. The later "$S0 3.0" is never read, so
  // sm0 stays 2.0, and the last listing line names the file.
  const auto r = ReadControl(project, {"$S0 2.0", "$KF fehlt.koo", "$S0 3.0", "$$$"});
  EXPECT_TRUE(r.ctx->error);
  EXPECT_TRUE(r.ctx->stop);
  EXPECT_EQ(r.ctx->exit_code, 9);
  EXPECT_DOUBLE_EQ(r.ctx->params.sm0, 2.0);
  ASSERT_FALSE(r.listing.empty());
  EXPECT_EQ(r.listing.back(), "fehlt.koo Datei nicht gefunden");
}

TEST(ReadingLoop, AnIncludeFileNamingItselfIsReportedNotFollowed) {
  TestProject project;
  project.WriteLines("self.dat", {"$S0 2.0", "$KF self.dat", "$H0 3.0"});
  // The self-reference inside self.dat sets error but is not followed. Reading goes on with that
  // file's next line ($H0), then the main file ($P0).
  const auto r = ReadControl(project, {"$KF self.dat", "$P0 4.0", "$$$"});
  EXPECT_TRUE(r.ctx->error);
  EXPECT_FALSE(r.ctx->stop);
  EXPECT_DOUBLE_EQ(r.ctx->params.hm0, 3.0);
  EXPECT_DOUBLE_EQ(r.ctx->params.pm0, 4.0);
}

TEST(ReadingLoop, MarginIsOnEveryLine) {
  TestProject project;
  const auto r = ReadControl(project, {"$RD 5 60", "$AU Netz", "$S0 1"});
  // $RD 5 gives a 5-space margin that even the version heading carries; there are nine lines in
  // all.
  ASSERT_EQ(r.listing.size(), 9u);
  for (const auto& line : r.listing) EXPECT_EQ(line.substr(0, 5), "     ") << line;
  EXPECT_EQ(r.listing[0], "     LOTA " + r.ctx->version);
}

TEST(ReadingLoop, BadInputDoesNotBreakTheReader) {
  std::string binary;
  // The buffer is 4096 bytes. Because the factor is odd, each block of 256 holds every byte value
  // once.
  for (int i = 0; i < 4096; ++i) binary.push_back(static_cast<char>((i * 7919) % 256));
  const std::vector<std::string> inputs = {
      "",                                      // empty file
      binary,                                  // binary
      std::string(100000, 'x') + "\r\n$S0 2",  // a very long line
      "$S0 2\r\n$R0 3",                        // no "$$$"
      "$NT",                                   // a record without fields
      "$GW 1e400 -1e400 nan",                  // numbers out of range
  };
  for (const auto& bytes : inputs) {
    TestProject project;
    project.WriteBytes("LOTA.srt", bytes);
    // The context is built without the listing header that ReadControl sets. The test only
    // requires ReadControlFile to return for each input.
    RunContext ctx;
    ctx.work_dir = project.dir();
    ASSERT_TRUE(ctx.stream.OpenMain(project.Path("LOTA.srt")));
    ASSERT_TRUE(ctx.listing.Create(project.Path("LOTA.VDA")));
    ReadControlFile(ctx);
    ctx.listing.Close();
    SUCCEED();
  }
}

}  // namespace
}  // namespace lota::ein
