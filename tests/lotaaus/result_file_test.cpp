// The normal form of the solver's result files: " ." becomes " 0.", every line ends with CR LF.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "lotaaus/points.h"

namespace lota::aus {
namespace {

namespace fs = std::filesystem;

std::string Normalised(const std::string& bytes) {
  const fs::path path = fs::temp_directory_path() / ("lota-result-" + std::to_string(::getpid()) + ".A");
  std::ofstream(path, std::ios::binary) << bytes;
  EXPECT_TRUE(NormaliseResultFile(path));
  std::ifstream in(path, std::ios::binary);
  std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fs::remove(path);
  return out;
}

TEST(ResultFile, NormalFormWhateverTheFileLooksLike) {
  // Files larger than the blocks the file is checked in: a line end or a " ." cut by a block.
  // (The lines stay below the longest line a reader takes.)
  const std::string filler = std::string(64531, 'x') + "\r\n" + std::string(1000, 'y');  // 65533 bytes
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {" 1.5 -2.0E-0003\r\n 2.5 3.0\r\n", " 1.5 -2.0E-0003\r\n 2.5 3.0\r\n"},
      {" .5 -.25\r\n", " 0.5 -.25\r\n"},
      {" 1.5\n 2.5\n", " 1.5\r\n 2.5\r\n"},
      {" 1.5\r\n 2.5", " 1.5\r\n 2.5\r\n"},
      {"H\xF6he 1.0\r\n", "H\xF6he 1.0\r\n"},
      {filler + "ab\r\n.5\r\n", filler + "ab\r\n.5\r\n"},      // CR LF cut by the block's end
      {filler + "ab\r\n .5\r\n", filler + "ab\r\n 0.5\r\n"},
      {filler + "abc\n.5\r\n", filler + "abc\r\n.5\r\n"},      // LF first in the second block
      {filler + "ab .5\r\n", filler + "ab 0.5\r\n"},          // " ." cut by the block's end
      {filler + "a .5\r\n", filler + "a 0.5\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(Normalised(c.in) == c.out) << c.in.size() << ": " << c.in.substr(c.in.size() > 12 ? c.in.size() - 12 : 0);
  }
}

}  // namespace
}  // namespace lota::aus
