/*
 * Checks the reading of control files. KeyCode maps three-character keys to codes, FieldReader
 * takes numbers and fixed columns from the text after a key, and ControlStream yields one keyed
 * record after another. A reader calls OpenMain, then NextKey in a loop, looking at Key, Code and
 * Fields of each record. After a $SF record it may call OpenInclude, and after $SQ
 * KeyFollowsOnSameLine, which rereads the rest of that line as a new record. The cases cover CRLF,
 * blank lines, includes that return to their parent file, and binary or overlong lines.
 */
#include "records/control_record.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lota {
namespace {

namespace fs = std::filesystem;

// The directory name joins gtest's random seed and the test's name, and any leftover of that name
// is removed first.
class TempDir {
 public:
  TempDir() {
    path_ = fs::temp_directory_path() / ("lota_cr_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                         "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  fs::path Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path_ / name, std::ios::binary) << bytes;
    return path_ / name;
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Known codes lie between 1 and 59, and the loop demands that each of them survive KeyText and
// then KeyCode. Keys must be three capital characters.
TEST(KeyCode, All54KeysHaveTheirCodes) {
  EXPECT_EQ(KeyCode("$$$"), kRecEnd);
  EXPECT_EQ(KeyCode("$ST"), 20);
  EXPECT_EQ(KeyCode("$WG"), 54);
  EXPECT_EQ(KeyCode("$KS"), 50);
  EXPECT_EQ(KeyCode("$st"), kRecUnknown);  // keys are capital letters
  EXPECT_EQ(KeyCode("   "), kRecUnknown);
  EXPECT_EQ(KeyCode("$S"), kRecUnknown);
  int known = 0;
  for (int c = 1; c < 60; ++c) {
    if (!KeyText(c).empty()) {
      ++known;
      EXPECT_EQ(KeyCode(KeyText(c)), c);
    }
  }
  EXPECT_EQ(known, 54);
}

TEST(FieldReader, BadTokenIsConsumedAndTheFieldKeepsItsValue) {
  // Reading starts after the three-character key. A token that does not parse is consumed and
  // reported kBad, its variable is left unchanged, and the next read goes on with the following
  // token. When no token is left, the result is kMissing.
  const std::string line = "$GW 0.05 abc 0.02 1,5 7";
  FieldReader f(line, 3);
  double a = -1, b = -1, c = -1, d = -1;
  int e = -1, g = -1;
  EXPECT_EQ(f.Real(a), FieldReader::Result::kOk);
  EXPECT_EQ(f.Real(b), FieldReader::Result::kBad);
  EXPECT_EQ(f.Real(c), FieldReader::Result::kOk);
  EXPECT_EQ(f.Real(d), FieldReader::Result::kBad);
  EXPECT_EQ(f.Int(e), FieldReader::Result::kOk);
  EXPECT_EQ(f.Int(g), FieldReader::Result::kMissing);
  EXPECT_EQ(a, 0.05);
  EXPECT_EQ(b, -1);
  EXPECT_EQ(c, 0.02);
  EXPECT_EQ(d, -1);
  EXPECT_EQ(e, 7);
  EXPECT_EQ(g, -1);
}

TEST(FieldReader, NumberSyntax) {
  struct Case {
    const char* token;
    bool ok;
    double value;
  };
  // Accepted are a sign, a leading or trailing point and an exponent. Rejected are a decimal
  // comma, inf, nan, trailing letters, two signs, a lone sign and an empty token.
  const Case cases[] = {{"1", true, 1},       {"-2.5", true, -2.5}, {"+3", true, 3},
                        {".5", true, 0.5},    {"1.", true, 1},      {"2E-6", true, 2e-6},
                        {"1e16", true, 1e16}, {"1,5", false, 0},    {"inf", false, 0},
                        {"nan", false, 0},    {"1.5x", false, 0},   {"+-1", false, 0},
                        {"-", false, 0},      {"", false, 0}};
  for (const auto& c : cases) {
    double v = 0;
    EXPECT_EQ(ParseReal(c.token, v), c.ok) << c.token;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.token;
    }
  }
  long long n = 0;
  EXPECT_FALSE(ParseInt("2.0", n));
  EXPECT_TRUE(ParseInt("-12", n));
  EXPECT_EQ(n, -12);
  // A value beyond the range of long long is rejected and not clamped.
  EXPECT_FALSE(ParseInt("99999999999999999999", n));
}

TEST(FieldReader, FixedColumnsCountCharactersFromColumnFive) {
  // Columns counts characters, not bytes, from column five, so the two-byte "Ö" plus "1" makes
  // two. The next Real reads on after those columns.
  const std::string line = "$MS Ö1 0.003 0.0 0.0 2e-6";
  FieldReader f(line, 3);
  EXPECT_EQ(f.Columns(5, 2), "Ö1");
  double a0 = 0;
  EXPECT_EQ(f.Real(a0), FieldReader::Result::kOk);
  EXPECT_EQ(a0, 0.003);
  FieldReader g("$MS", 3);
  // Columns past the end of a short line give empty text.
  EXPECT_EQ(g.Columns(5, 2), "");
}

// Records key and rest for each record. After $SQ, KeyFollowsOnSameLine makes the rest of that
// line come back as the next record, which is why "$CC| rest" follows "$SQ| $CC rest".
std::vector<std::string> Keys(ControlStream& s) {
  std::vector<std::string> keys;
  while (s.NextKey()) {
    keys.push_back(std::string(s.Key()) + "|" + std::string(s.Fields().Rest()));
    if (s.Code() == kRecSQ) s.KeyFollowsOnSameLine();
  }
  return keys;
}

TEST(ControlStream, KeysLinesAndCrLf) {
  TempDir dir;
  // CRLF endings lose their CR. A line that is empty or only blanks is skipped, while "   1 2"
  // comes back with a key of three blanks. The short "$S" still makes a record, and "$$$" with no
  // line end is read as well.
  const auto main = dir.Write("LOTA.srt", "$RD 5 60\r\n\r\n   \r\n   1 2\r\n$S\n$SQ $CC rest\r\n$$$");
  ControlStream s;
  ASSERT_TRUE(s.OpenMain(main));
  EXPECT_EQ(Keys(s), (std::vector<std::string>{"$RD| 5 60", "   |1 2", "$S|", "$SQ| $CC rest", "$CC| rest", "$$$|"}));
}

TEST(ControlStream, IncludeFilesReturnToTheFileThatNamedThem) {
  TempDir dir;
  dir.Write("inc.dat", "$ST a\r\n$ST b");
  const auto main = dir.Write("LOTA.srt", "$SF inc.dat\r\n$RD 1 2\r\n");
  ControlStream s;
  ASSERT_TRUE(s.OpenMain(main));
  ASSERT_TRUE(s.NextKey());
  EXPECT_EQ(s.Code(), kRecSF);
  // The include is opened after its $SF record has been read. Once it ends, reading returns to the
  // line after $SF in the main file.
  EXPECT_EQ(s.OpenInclude(dir.path() / "inc.dat"), ControlStream::IncludeResult::kOk);
  EXPECT_TRUE(s.InInclude());
  // The include file cannot be opened a second time while it is read.
  EXPECT_EQ(s.OpenInclude(dir.path() / "inc.dat"), ControlStream::IncludeResult::kAlreadyOpen);
  // An include that is missing gives kCannotOpen.
  EXPECT_EQ(s.OpenInclude(dir.path() / "missing.dat"), ControlStream::IncludeResult::kCannotOpen);
  EXPECT_EQ(Keys(s), (std::vector<std::string>{"$ST| a", "$ST| b", "$RD| 1 2"}));
  EXPECT_FALSE(s.InInclude());
}

TEST(ControlStream, SurvivesBinaryAndHugeLines) {
  TempDir dir;
  // The first line exceeds the length limit. All 256 byte values follow, including NUL and LF.
  std::string junk(100000, 'x');
  junk += "\n";
  for (int b = 0; b < 256; ++b) junk.push_back(static_cast<char>(b));
  const auto main = dir.Write("junk", junk);
  ControlStream s;
  ASSERT_TRUE(s.OpenMain(main));
  std::vector<long> too_long;
  // The callback gets the file and the line number of each line that is too long.
  s.OnLineTooLong([&](const std::filesystem::path&, long line) { too_long.push_back(line); });
  int n = 0;
  while (s.NextKey()) ++n;
  // The huge line is reported and passed over like a blank one; the binary line is read.
  EXPECT_EQ(too_long, std::vector<long>{1});
  EXPECT_GE(n, 1);
  // The message shows the file name alone, not the full path.
  EXPECT_EQ(ControlStream::LineTooLongText(main, 1),
            "FEHLER: Zeile 1 in junk ist länger als 65536 Zeichen, Satz übergangen.");
}

}  // namespace
}  // namespace lota
