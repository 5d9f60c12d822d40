/*
 * Tests the file-name helpers: case-insensitive lookup of a name in a directory, recognition of
 * the NUL device name and its mapping for listings, normalisation of stored paths, the mapping of
 * errno values to reported numbers, and the environment override of the program directory.
 */
#include "text/file_names.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

namespace lota {
namespace {

TEST(ResolveName, ExactThenCaseInsensitive) {
  const fs::path dir = fs::temp_directory_path() / "lota_resolve_test";
  // Clears leftovers from an earlier run, so the directory holds only the files created below.
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "KooTABLE.DB") << "x";
  EXPECT_EQ(ResolveName(dir, "KooTABLE.DB"), dir / "KooTABLE.DB");
  EXPECT_EQ(ResolveName(dir, "kootable.db"), dir / "KooTABLE.DB");
  EXPECT_EQ(ResolveName(dir, "LOTA.VDA"), dir / "LOTA.VDA");  // absent: the spelling given
  // Two candidates that differ only in case: nothing is guessed.
  std::ofstream(dir / "a.txt") << "1";
  std::ofstream(dir / "A.TXT") << "2";
  // Both a.txt and A.TXT match case-insensitively, so the name is returned as given.
  EXPECT_EQ(ResolveName(dir, "a.Txt"), dir / "a.Txt");
  fs::remove_all(dir);
}

TEST(FileNames, NulStoredPathsAndErrorNumbers) {
  EXPECT_TRUE(IsNullDevice("NUL"));
  EXPECT_TRUE(IsNullDevice("nul"));
  EXPECT_FALSE(IsNullDevice("NUL.txt"));
  EXPECT_EQ(ListingPath("Nul"), fs::path("/dev/null"));
  EXPECT_EQ(ListingPath("LOTA.VDA"), fs::path("LOTA.VDA"));
  // The drive prefix is dropped and backslashes become slashes.
  EXPECT_EQ(NormaliseStoredPath("C:\\Projekte\\Netz1\\PUNKTE.KOO"), "/Projekte/Netz1/PUNKTE.KOO");
  EXPECT_EQ(NormaliseStoredPath("sub\\a.dat"), "sub/a.dat");
  EXPECT_EQ(ReportedErrorNumber(ENOENT), 2);
  EXPECT_EQ(ReportedErrorNumber(EACCES), 5);
  EXPECT_EQ(ReportedErrorNumber(ENOTDIR), 3);
}

TEST(FileNames, ProgramDirectoryCanBeOverridden) {
  ::setenv("LOTA_PROGRAM_DIR", "/opt/lota", 1);
  // The variable is unset afterwards, so the next check sees the fallback, which must not be
  // empty.
  EXPECT_EQ(ProgramDirectory(), fs::path("/opt/lota"));
  ::unsetenv("LOTA_PROGRAM_DIR");
  EXPECT_FALSE(ProgramDirectory().empty());
}

}  // namespace
}  // namespace lota
