/*
 * Tests the Listing writer, which writes Windows-1252 text with CR LF line ends behind a left
 * margin. BeginEntry starts a new sheet when the next entry would run past the lines per sheet. A
 * new sheet begins with a form feed, the header block and the section heading. The section carries
 * its own sheet counter, which BeginEntry advances.
 */
#include "text/listing.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace lota {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

ListingSection Distances() {
  return ListingSection{"Gemessene Strecken Seite ", {"h1", "h2", "h3"}, 5, 13, 0};
}

TEST(Listing, MarginSheetHeaderAndCp1252) {
  const fs::path p = fs::temp_directory_path() / "lota_listing_test.lst";
  Listing l;
  ASSERT_TRUE(l.Create(p));
  l.SetMargin(2);
  // The margin of 2 shows on every line except the one from LineWithoutMargin, and it also appears
  // on the form-feed line and the blank header lines.
  l.SetLinesPerSheet(14);
  l.SetHeader({"LOTAWIN Ver. 1.0.0.0", "Netz Süd", "01.02.2026", 14.05, "Abriss vor der Ausgleichung"});
  l.Line("Höhe");
  l.LineWithoutMargin("ohne Rand");
  EXPECT_EQ(l.SheetLines(), 2);
  ListingSection s = Distances();
  EXPECT_TRUE(l.BeginEntry(s));   // first entry: new sheet
  EXPECT_EQ(l.SheetLines(), 13);
  l.Line("a");
  EXPECT_FALSE(l.BeginEntry(s));  // 14 is not more than 14
  l.Line("b");
  EXPECT_TRUE(l.BeginEntry(s));   // 15 is
  EXPECT_EQ(s.sheet, 2);
  ASSERT_TRUE(l.Close());
  // Each non-ASCII letter comes out as a single Windows-1252 byte.
  const std::string expected =
      "  H\xF6he\r\nohne Rand\r\n"
      "  \f\r\n  LOTAWIN Ver. 1.0.0.0\r\n  NETZAUSGLEICHUNG: Netz S\xFC" "d\r\n  \r\n"
      "  Berechnet: 01.02.2026 -  14.05 Uhr.\r\n  \r\n  Abriss vor der Ausgleichung\r\n  \r\n"
      "  Gemessene Strecken Seite   1\r\n  \r\n  h1\r\n  h2\r\n  h3\r\n  =====\r\n"
      "  a\r\n  b\r\n"
      "  \f\r\n";
  // Only the prefix is compared; for the second sheet the test checks just its page number.
  EXPECT_EQ(ReadAll(p).substr(0, expected.size()), expected);
  EXPECT_NE(ReadAll(p).find("Gemessene Strecken Seite   2"), std::string::npos);
  fs::remove(p);
}

TEST(Listing, ZeroLinesPerSheetStartsASheetForEveryEntry) {
  Listing l;
  // SetLinesPerSheet is never called, so the value stays at zero and every BeginEntry starts a
  // sheet: three entries end on sheet 3.
  ASSERT_TRUE(l.Create("/dev/null"));
  ListingSection s = Distances();
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(l.BeginEntry(s));
    l.Line("x");
  }
  EXPECT_EQ(s.sheet, 3);
}

}  // namespace
}  // namespace lota
