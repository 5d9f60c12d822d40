// The plot file: its size, the round trip, and refusing every damaged file while the previous
// list stays.
#include "kpx/plot_file.h"

#include <gtest/gtest.h>

#include <QFile>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

#include "fixture.h"

namespace lota::kpx {
namespace {

using testing::LoadFourPoints;
using testing::ProjectDir;

// Reads the whole file as raw bytes, so the tests can compare a file's bytes before and after a
// save, or damage a copy at exact offsets.
std::string ReadBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream truncates the file, writes the bytes and closes at the end of the
// statement, so the file is complete before ReadPlotFile opens it.
void WriteBytes(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

TEST(PlotFile, SizeFollowsTheCountsAndARoundTripReversesTheOrder) {
  ProjectDir dir;
  std::string msg;
  std::vector<std::string> warnings;
  ASSERT_TRUE(WritePlotFile(dir.Path() / "EMPTY.KPX", Liste(), msg, warnings)) << msg;
  // An empty list still writes the 84-byte header.
  EXPECT_EQ(std::filesystem::file_size(dir.Path() / "EMPTY.KPX"), 84u);

  const Liste original = LoadFourPoints().list;
  ASSERT_TRUE(WritePlotFile(dir.Path() / "NET.KPX", original, msg, warnings)) << msg;
  // Each point adds 95 bytes (a 41-byte point record plus a 54-byte text record) and each line
  // adds 43 bytes, so four points and five lines give 84 + 380 + 215 = 679 bytes.
  EXPECT_EQ(std::filesystem::file_size(dir.Path() / "NET.KPX"), 84u + 4 * 95 + 5 * 43);
  EXPECT_TRUE(warnings.empty());

  Liste back;
  ASSERT_TRUE(ReadPlotFile(dir.Path() / "NET.KPX", back, msg)) << msg;
  ASSERT_EQ(back.MaxPkte(), 4);
  ASSERT_EQ(back.MaxKant(), 5);
  EXPECT_EQ(back.Faktor, original.Faktor);
  EXPECT_EQ(back.MinXW, original.MinXW);
  for (int i = 0; i < 4; ++i) {
    const Punkt& a = original.Points()[static_cast<std::size_t>(i)];
    const Punkt& b = back.Points()[static_cast<std::size_t>(3 - i)];
    EXPECT_EQ(b.PNr, a.PNr);
    EXPECT_EQ(b.XWPu, a.XWPu);
    EXPECT_EQ(b.XO, a.XO);
    EXPECT_EQ(b.Farbe, a.Farbe);
    EXPECT_EQ(b.PktArt, PunktArt::FP);  // the kind is not stored
    EXPECT_EQ(back.GetPktText(b.PNr), original.GetPktText(a.PNr));
  }
  for (int i = 0; i < 5; ++i) {
    const Kante& a = original.Edges()[static_cast<std::size_t>(i)];
    const Kante& b = back.Edges()[static_cast<std::size_t>(4 - i)];
    EXPECT_TRUE(a.ANr == b.ANr && a.ENr == b.ENr && a.LAttr == b.LAttr && a.KAttr == b.KAttr);
  }
}

TEST(PlotFile, EveryDamagedFileIsRefusedAndThePreviousListKept) {
  ProjectDir dir;
  std::string msg;
  std::vector<std::string> warnings;
  const auto good = dir.Path() / "NET.KPX";
  ASSERT_TRUE(WritePlotFile(good, LoadFourPoints().list, msg, warnings));
  const std::string bytes = ReadBytes(good);
  // Start offsets of the three sections in the good file: points at 84, texts at 84 + 164 = 248,
  // and lines at 84 + 380 = 464, after the four point and four text records.
  const std::size_t points = 84, texts = 84 + 4 * 41, edges = 84 + 4 * 95;
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
  };
  // These write native-endian integers straight into the byte copy at an absolute offset, e.g. the
  // point count at 56 or a 16-bit point index at 16 within a point record.
  auto put32 = [](std::string& b, std::size_t at, std::int32_t v) { std::memcpy(&b[at], &v, 4); };
  auto put16 = [](std::string& b, std::size_t at, std::uint16_t v) { std::memcpy(&b[at], &v, 2); };
  const std::vector<Case> cases = {
      {"one byte short", [](std::string& b) { b.pop_back(); }},
      {"one byte more", [](std::string& b) { b.push_back('\0'); }},
      {"truncated header", [](std::string& b) { b.resize(40); }},
      {"empty", [](std::string& b) { b.clear(); }},
      {"negative point count", [&](std::string& b) { put32(b, 56, -1); }},
      {"huge edge count", [&](std::string& b) { put32(b, 60, 0x7FFFFFFF); }},
      {"symbol out of range", [&](std::string& b) { b[points + 23] = 6; }},
      {"fill out of range", [&](std::string& b) { b[points + 22] = 2; }},
      {"repeated index", [&](std::string& b) { put16(b, points + 41 + 16, 1); put16(b, points + 16, 1); }},
      {"index 0", [&](std::string& b) { put16(b, points + 16, 0); }},
      {"number longer than 14", [&](std::string& b) { b[texts + 2] = 15; }},
      {"line to no point", [&](std::string& b) { put16(b, edges + 2, 99); }},
      {"line state out of range", [&](std::string& b) { b[edges + 25] = 7; }},
      {"observed set out of range", [&](std::string& b) { b[edges + 24] = 16; }},
      {"scale not a number", [&](std::string& b) { const double nan = std::nan(""); std::memcpy(&b[0], &nan, 8); }},
  };
  // Each case damages a fresh copy of the good bytes, so one damage never hides behind another.
  // The target list already holds four points, and it must still hold them after the read is
  // refused.
  for (const Case& c : cases) {
    std::string damaged = bytes;
    c.damage(damaged);
    const auto path = dir.Path() / "BAD.KPX";
    WriteBytes(path, damaged);
    Liste keep = LoadFourPoints().list;
    EXPECT_FALSE(ReadPlotFile(path, keep, msg)) << c.name;
    EXPECT_FALSE(msg.empty()) << c.name;
    EXPECT_EQ(keep.MaxPkte(), 4) << c.name;
  }
}

TEST(PlotFile, AFailedSaveLeavesThePreviousFile) {
  ProjectDir dir;
  std::string msg;
  std::vector<std::string> warnings;
  const auto path = dir.Path() / "NET.KPX";
  ASSERT_TRUE(WritePlotFile(path, LoadFourPoints().list, msg, warnings));
  const std::string before = ReadBytes(path);
  // Too many indices for the file's 16-bit fields.
  Liste big;
  Punkt p;
  // 70000 is above 65535, the largest value a 16-bit field holds, so the save must fail before it
  // touches the existing file.
  p.PNr = 70000;
  big.AddPunkt(p);
  EXPECT_FALSE(WritePlotFile(path, big, msg, warnings));
  EXPECT_EQ(ReadBytes(path), before);
  // A directory that cannot be written.
  if (::geteuid() != 0) {
    // With read and execute only, no file can be created in the directory. The full rights come
    // back afterwards so that the later save and the directory's removal can work.
    std::filesystem::permissions(dir.Path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_FALSE(WritePlotFile(path, Liste(), msg, warnings));
    std::filesystem::permissions(dir.Path(), std::filesystem::perms::owner_all);
    EXPECT_EQ(ReadBytes(path), before);
  }
  // A number Windows-1252 cannot hold is saved with '?' and reported.
  Liste odd;
  Punkt q;
  q.PNr = 1;
  odd.AddPunkt(q);
  odd.AddPktText({1, "P\u4e00"});
  // Emptied so that the count below covers only this save.
  warnings.clear();
  ASSERT_TRUE(WritePlotFile(path, odd, msg, warnings));
  EXPECT_EQ(warnings.size(), 1u);
}

}  // namespace
}  // namespace lota::kpx
