#include "text/text_file.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

namespace lota {
namespace {

namespace fs = std::filesystem;

class TextReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("lota-text-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return dir_ / name;
  }
  // Every line with its number, "<too long>" for a line past the bound.
  static std::vector<std::string> Lines(TextReader& r) {
    std::vector<std::string> out;
    std::string line;
    while (r.ReadLine(line)) {
      out.push_back(std::to_string(r.LineNumber()) + ":" + (r.LineTooLong() ? "<too long>" : line));
    }
    return out;
  }
  fs::path dir_;
};

TEST_F(TextReaderTest, LinesPastTheBoundAreReportedAndPassedOver) {
  const std::string at_bound(kMaxLineBytes, 'x');
  TextReader r;
  ASSERT_TRUE(r.Open(Write("a.txt", "a\r\n" + at_bound + "y\r\nb\n" + at_bound + "\r\nc\n" + at_bound + "z")));
  EXPECT_EQ(Lines(r), (std::vector<std::string>{"1:a", "2:<too long>", "3:b", "4:" + at_bound, "5:c", "6:<too long>"}));
}

TEST_F(TextReaderTest, FilesWithoutLineEndsTakeNoMoreThanTheBound) {
  // A sparse file of 64 MiB of zero bytes: one line, passed over.
  const fs::path sparse = dir_ / "sparse";
  std::ofstream(sparse).close();
  ASSERT_EQ(::truncate(sparse.c_str(), 64 << 20), 0);
  TextReader r;
  ASSERT_TRUE(r.Open(sparse));
  EXPECT_EQ(Lines(r), std::vector<std::string>{"1:<too long>"});
  // A device never ends: its first line past the bound ends the reading.
  ASSERT_TRUE(r.Open("/dev/zero"));
  EXPECT_EQ(Lines(r), std::vector<std::string>{"1:<too long>"});
}

TEST_F(TextReaderTest, EachLineDecodedOnItsOwn) {
  // Windows-1252 and UTF-8 lines between plain ones, a long line before a short one.
  TextReader r;
  ASSERT_TRUE(r.Open(Write("d.txt", "plain\r\nH\xF6he\r\nH\xC3\xB6he\n" + std::string(300, 'y') + "\nab\r\n\r\nx")));
  EXPECT_EQ(Lines(r), (std::vector<std::string>{"1:plain", "2:H\xC3\xB6he", "3:H\xC3\xB6he", "4:" + std::string(300, 'y'),
                                                "5:ab", "6:", "7:x"}));
}

using TextWriterTest = TextReaderTest;  // the same scratch directory

TEST_F(TextWriterTest, KeepsEveryByteAcrossItsBlocks) {
  // Lines that end on both sides of the writer's block boundaries, one line longer than a block,
  // text that needs converting, blanks, and a second writer appending to the file.
  std::string expected;
  const fs::path path = dir_ / "w.txt";
  {
    TextWriter w;
    ASSERT_TRUE(w.Create(path));
    for (int i = 0; i < 40000; ++i) {
      const std::string line = std::to_string(i) + std::string(static_cast<std::size_t>(i % 23), 'x');
      w.WriteBlanks(static_cast<std::size_t>(i % 70));
      w.WriteLine(line);
      expected += std::string(static_cast<std::size_t>(i % 70), ' ') + line + "\r\n";
    }
    const std::string huge(700 * 1024, 'h');
    w.Write(huge);
    w.WriteLine("Höhe");
    expected += huge + "H\xF6he\r\n";
    ASSERT_TRUE(w.Close());
  }
  {
    TextWriter w;
    ASSERT_TRUE(w.Append(path));
    w.WriteLine("ende");
    expected += "ende\r\n";
    ASSERT_TRUE(w.Close());
  }
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes.size(), expected.size());
  EXPECT_TRUE(bytes == expected);
}

}  // namespace
}  // namespace lota
