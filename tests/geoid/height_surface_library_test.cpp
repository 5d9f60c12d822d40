// The height reference surface library, loaded as the programs load it.
#include "geoid/height_surface_library.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include "geoid_files.h"
#include "test_project.h"

namespace lota {
namespace {

using namespace geoid_testing;
using ein::testing::TestProject;
namespace fs = std::filesystem;

const fs::path kLibraryDir = fs::path(DFHBF_LIBRARY).parent_path();

// 3 rows (50.0, 50.1, 50.2) × 4 columns (8.0 … 8.3); heights differ along both axes and in the
// order of the rows, so a transposed or upside-down reading shows.
std::vector<double> Heights() {
  std::vector<double> h;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) h.push_back(45.0 + 1.5 * r + 0.25 * c + 0.1 * r * c);
  }
  return h;
}

std::string Database() { return HeightGridFile(3, 4, 50.0, 8.0, 0.1, 0.1, -1.25e-5, Heights()); }

TEST(HeightSurfaceLibrary, InterpolatesTheDatabaseBilinearly) {
  TestProject dir;
  WriteFile(dir.Path("surface.hbf"), Database());
  HeightSurfaceLibrary lib;
  ASSERT_TRUE(lib.Load(kLibraryDir));
  ASSERT_EQ(lib.Init(Utf8ToUtf16(dir.Path("surface.hbf").string())), 0);
  EXPECT_EQ(lib.Version(), 1);
  double m = 0;
  ASSERT_EQ(lib.DeltaM(m), 0);
  EXPECT_EQ(m, -1.25e-5);

  // (50.15, 8.05): halfway between rows 1 and 2 and columns 0 and 1.
  const double expected = 0.25 * (Heights()[4] + Heights()[5] + Heights()[8] + Heights()[9]);
  ASSERT_TRUE(lib.SurfaceHeight(50.15, 8.05).has_value());
  EXPECT_NEAR(*lib.SurfaceHeight(50.15, 8.05), expected, 1e-12);
  // The border belongs to the grid, beyond it there is no value.
  ASSERT_TRUE(lib.SurfaceHeight(50.2, 8.3).has_value());
  EXPECT_NEAR(*lib.SurfaceHeight(50.2, 8.3), Heights()[11], 1e-12);
  EXPECT_FALSE(lib.SurfaceHeight(50.21, 8.1).has_value());
  EXPECT_FALSE(lib.SurfaceHeight(50.1, 7.99).has_value());

  lib.Unload();
  EXPECT_FALSE(lib.IsLoaded());
  EXPECT_FALSE(lib.SurfaceHeight(50.15, 8.05).has_value());
}

TEST(HeightSurfaceLibrary, NodeWithoutDataGivesNoValue) {
  TestProject dir;
  std::vector<double> h = Heights();
  h[5] = std::numeric_limits<double>::quiet_NaN();
  WriteFile(dir.Path("hole.hbf"), HeightGridFile(3, 4, 50.0, 8.0, 0.1, 0.1, 0.0, h));
  HeightSurfaceLibrary lib;
  ASSERT_TRUE(lib.Load(kLibraryDir));
  ASSERT_EQ(lib.Init(Utf8ToUtf16(dir.Path("hole.hbf").string())), 0);
  EXPECT_FALSE(lib.SurfaceHeight(50.15, 8.05).has_value());
  EXPECT_TRUE(lib.SurfaceHeight(50.15, 8.25).has_value());
}

TEST(HeightSurfaceLibrary, MissingOrMalformedDatabasesGiveTheirCodes) {
  TestProject dir;
  const std::string good = Database();
  std::string bad_magic = good;
  bad_magic[0] = 'X';
  std::string bad_version = good;
  bad_version[8] = 2;
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  auto grid = [](std::int32_t rows, std::int32_t columns, double south, double spacing, double m) {
    return HeightGridFile(rows, columns, south, 8.0, spacing, 0.1, m, Heights());
  };
  struct Case {
    const char* what;
    std::string bytes;
    std::int32_t code;
  } cases[] = {
      {"truncated", good.substr(0, good.size() - 3), -3},
      {"one byte too many", good + "x", -3},
      {"header only", good.substr(0, 40), -3},
      {"wrong magic", bad_magic, -3},
      {"wrong version", bad_version, -3},
      {"a single row", HeightGridFile(1, 4, 50.0, 8.0, 0.1, 0.1, 0.0, {1, 2, 3, 4}), -3},
      {"zero spacing", grid(3, 4, 50.0, 0.0, 0.0), -3},
      {"more rows than the file holds", grid(300, 4, 50.0, 0.1, 0.0), -3},
      {"rows times columns beyond 32 bits", grid(0x7fffffff, 0x7fffffff, 50.0, 0.1, 0.0), -3},
      // The heights are divided by 1 + m.
      {"m = -1", grid(3, 4, 50.0, 0.1, -1.0), -3},
      {"m below -1", grid(3, 4, 50.0, 0.1, -2.5), -3},
      {"m not a number", grid(3, 4, 50.0, 0.1, nan), -3},
      {"m infinite", grid(3, 4, 50.0, 0.1, inf), -3},
      {"corner not a number", grid(3, 4, nan, 0.1, 0.0), -3},
      {"spacing infinite", grid(3, 4, 50.0, inf, 0.0), -3},
  };
  HeightSurfaceLibrary lib;
  ASSERT_TRUE(lib.Load(kLibraryDir));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(dir.Path("db.hbf"), c.bytes);
    EXPECT_EQ(lib.Init(Utf8ToUtf16(dir.Path("db.hbf").string())), c.code);
    double m = 0;
    EXPECT_NE(lib.DeltaM(m), 0);  // nothing is open after a failure
  }
  EXPECT_EQ(lib.Init(Utf8ToUtf16(dir.Path("missing.hbf").string())), -4);
  EXPECT_EQ(lib.Init(u""), -1);
}

// A file that is no database is refused from its header and its size, without being read: a
// device without end, huge sparse files whose header claims a grid or disagrees with the size,
// and a FIFO. None of them may take the memory of its size or wait for more bytes.
TEST(HeightSurfaceLibrary, HugeOrEndlessFilesAreRefusedWithoutReadingThem) {
  TestProject dir;
  const std::uintmax_t size = std::uintmax_t{1} << 32;  // 4 GiB, 2^29 heights
  const fs::path claims_less = dir.Path("claims-less.hbf");
  WriteFile(claims_less, Database());
  fs::resize_file(claims_less, size);
  // 2^16 rows × 2^13 columns: the header agrees with the size, far beyond any grid dfhbfdb writes.
  const fs::path claims_all = dir.Path("claims-all.hbf");
  WriteFile(claims_all, HeightGridFile(1 << 16, 1 << 13, 50.0, 8.0, 0.1, 0.1, 0.0, {}));
  fs::resize_file(claims_all, 64 + size);
  // A FIFO without a writer: opening it must not wait for one.
  const fs::path fifo = dir.Path("fifo.hbf");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  HeightSurfaceLibrary lib;
  ASSERT_TRUE(lib.Load(kLibraryDir));
  for (const fs::path& file : {fs::path("/dev/zero"), claims_less, claims_all, fifo}) {
    SCOPED_TRACE(file.string());
    EXPECT_EQ(lib.Init(Utf8ToUtf16(file.string())), -3);
    double m = 0;
    EXPECT_NE(lib.DeltaM(m), 0);
  }
}

TEST(HeightSurfaceLibrary, IsOnlyLoadedFromTheGivenDirectory) {
  TestProject dir;
  HeightSurfaceLibrary lib;
  EXPECT_FALSE(lib.Load(dir.dir()));
  EXPECT_FALSE(lib.IsLoaded());
  // A file of that name that is no library is refused as well.
  WriteFile(dir.Path(kHeightSurfaceLibraryName), "not a library");
  EXPECT_FALSE(lib.Load(dir.dir()));
}

TEST(HeightSurfaceLibrary, DatabaseToolWritesWhatTheLibraryReads) {
  TestProject dir;
  std::string text = "3 4 50.0 8.0 0.1 0.1 -1.25e-5\n";
  for (double h : Heights()) text += std::to_string(h) + " ";
  WriteFile(dir.Path("grid.txt"), text);
  const std::string cmd = std::string("'") + DFHBFDB_EXE + "' '" + dir.Path("grid.txt").string() + "' '" +
                          dir.Path("tool.hbf").string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  HeightSurfaceLibrary lib;
  ASSERT_TRUE(lib.Load(kLibraryDir));
  ASSERT_EQ(lib.Init(Utf8ToUtf16(dir.Path("tool.hbf").string())), 0);
  EXPECT_NEAR(*lib.SurfaceHeight(50.1, 8.2), Heights()[6], 1e-6);
}

// Faulty grids are refused, each with its own message, before anything is written; input that is
// no grid at all (a device without end, a huge sparse file) is refused after its first bytes.
TEST(HeightSurfaceLibrary, DatabaseToolRefusesFaultyGrids) {
  TestProject dir;
  auto heights = [](int n) {
    std::string t;
    for (int k = 0; k < n; ++k) t += " 45.5";
    return t;
  };
  struct Case {
    std::string input;  // the text grid, or a path to read as the grid
    const char* message;
  };
  const fs::path sparse = dir.Path("sparse.txt");
  WriteFile(sparse, "");
  fs::resize_file(sparse, std::uintmax_t{1} << 32);
  const Case cases[] = {
      {"2.5 2.5 50.0 8.0 0.1 0.1 0" + heights(4), "Zeilen- und Spaltenzahl müssen ganze Zahlen ab 2 sein."},
      {"1 4 50.0 8.0 0.1 0.1 0" + heights(4), "Zeilen- und Spaltenzahl müssen ganze Zahlen ab 2 sein."},
      {"2 2 50.0 8.0 0 0.1 0" + heights(4), "Gitterabstände müssen größer als 0 sein."},
      {"2 2 50.0 8.0 0.1 -0.1 0" + heights(4), "Gitterabstände müssen größer als 0 sein."},
      {"2 2 50.0 8.0 0.1 0.1 -1" + heights(4), "Höhenmaßstabsfaktor m muss größer als -1 sein."},
      {"2 2 50.0 8.0 0.1 0.1 NaN" + heights(4), "Höhenmaßstabsfaktor m muss größer als -1 sein."},
      {"2 5e7 50.0 8.0 0.1 0.1 0" + heights(4), "Gitter unvollständig."},
      {"2 6e7 50.0 8.0 0.1 0.1 0" + heights(4), "Mehr als 100000000 Gitterpunkte."},
      {"2 2 50.0 8.0 0.1 0.1 0" + heights(5), "Mehr Höhen als Zeilen × Spalten."},
      {"2 2 50.0 8.0 0.1 0.1 0 45.5 x 1 2", "'x' ist keine Zahl."},
      {"2 2 50,0 8.0 0.1 0.1 0" + heights(4), "'50,0' ist keine Zahl."},
      {"/dev/zero", "Zahl mit mehr als 64 Zeichen, keine Gitterdatei."},
      {sparse.string(), "Zahl mit mehr als 64 Zeichen, keine Gitterdatei."},
  };
  for (const Case& c : cases) {
    fs::path grid = c.input;
    if (c.input.front() != '/') {
      grid = dir.Path("grid.txt");
      WriteFile(grid, c.input + "\n");
    }
    fs::remove(dir.Path("tool.hbf"));
    const std::string cmd = std::string("'") + DFHBFDB_EXE + "' '" + grid.string() + "' '" +
                            dir.Path("tool.hbf").string() + "' 2> '" + dir.Path("err.txt").string() + "'";
    const int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9) << c.input.substr(0, 40);
    EXPECT_EQ(dir.ReadBytes("err.txt"), "Fehler in " + grid.string() + ": " + c.message + "\n")
        << c.input.substr(0, 40);
    EXPECT_FALSE(fs::exists(dir.Path("tool.hbf"))) << c.input.substr(0, 40);
  }
}

TEST(Utf8ToUtf16, EncodesEveryPlane) {
  EXPECT_EQ(Utf8ToUtf16("a/ü€𝄞"), u"a/ü€𝄞");
  EXPECT_EQ(Utf8ToUtf16("\xff"), u"\xfffd");
}

}  // namespace
}  // namespace lota
