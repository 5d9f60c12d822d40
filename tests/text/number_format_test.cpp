/*
 * Tests the Pascal-style number formatting: PasStr with a width and a number of decimals,
 * PasReal's exponent form, PasRound and PasTrunc, the printf-like Format, and the forms of PasStr
 * that append. Fixed-point rounding goes half away from zero. The half is decided on the value's
 * 17-significant-digit decimal string, not on its binary value and not by printf. Output does not
 * depend on the process's numeric locale.
 */
#include "text/number_format.h"

#include <clocale>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace lota {
namespace {

// One fixed-point case: the value, the field width, the number of decimals and the expected text.
// A width of 0 adds no padding.
struct FixedCase {
  double x;
  int w, d;
  const char* text;
};

TEST(PasStr, FixedPointRoundsHalfAwayFromZeroOnTheDecimalString) {
  // The width is a minimum: shorter text is padded with blanks on the left, and longer text is not
  // cut. Both 1.005 and 0.00035 lie below the half in binary. The 17-digit string of 1.005 still
  // reads 1.00499…, so it rounds down. The 17-digit string of 0.00035 ends exactly on 5, so it
  // rounds up to 0.0004.
  const FixedCase cases[] = {
      {0.125, 0, 2, "0.13"},      // printf gives 0.12
      {2.5, 0, 0, "3"},           // printf gives 2
      {-2.5, 0, 0, "-3"},
      {0.5, 0, 0, "1"},
      {1.005, 0, 2, "1.00"},      // 1.00499999999999989...: below the half
      {3.14159, 8, 3, "   3.142"},
      {-3.14159, 8, 3, "  -3.142"},
      {123456.789, 5, 2, "123456.79"},  // widened when too long
      {0.0, 6, 2, "  0.00"},
      {9.9996, 7, 3, " 10.000"},  // carry into a new digit
      {0.0004, 0, 3, "0.000"},
      {0.0005, 0, 3, "0.001"},
      {0.00049, 0, 3, "0.000"},
      {1e-20, 0, 3, "0.000"},
      {1e20, 0, 1, "100000000000000000000.0"},
      {6377397.155, 12, 3, " 6377397.155"},
      {299.1528128, 12, 8, "299.15281280"},
      {50.5, 6, 2, " 50.50"},
      {14.05, 6, 2, " 14.05"},
      // Just below the half in binary, but exactly on it in 17 digits: the 17-digit string decides.
      {0.00035, 0, 4, "0.0004"},
      {6.2163385, 0, 6, "6.216339"},
      {68844205.9595, 0, 3, "68844205.960"},
      {-47987701.4005, 0, 3, "-47987701.401"},
      {-0.0001, 0, 2, "-0.00"},  // the sign of the value, not of its rounded text
      {4503599627370495.5, 0, 0, "4503599627370496"},
      {999999999999999.9, 0, 0, "1000000000000000"},
  };
  // The value, width and decimals are streamed so that a failing case identifies itself.
  for (const auto& c : cases) {
    EXPECT_EQ(PasStr(c.x, c.w, c.d), c.text) << c.x << ":" << c.w << ":" << c.d;
  }
}

TEST(PasStr, NonFiniteAndIntegers) {
  // NaN is right-aligned in its width like a number; infinity is written with an explicit plus
  // sign.
  EXPECT_EQ(PasStr(std::numeric_limits<double>::quiet_NaN(), 6, 2), "   Nan");
  EXPECT_EQ(PasStr(std::numeric_limits<double>::infinity(), 0, 2), "+Inf");
  EXPECT_EQ(PasStr(-std::numeric_limits<double>::infinity(), 0, 2), "-Inf");
  EXPECT_EQ(PasStr(42LL, 5), "   42");
  EXPECT_EQ(PasStr(-42LL, 2), "-42");
}

// Without a width the text is 23 characters long: a sign column (a blank for positive numbers),
// one digit, a point, 14 decimals, E, and a signed four-digit exponent.
TEST(PasReal, DefaultRealForm) {
  EXPECT_EQ(PasReal(1e16), " 1.00000000000000E+0016");
  EXPECT_EQ(PasReal(2.0), " 2.00000000000000E+0000");
  EXPECT_EQ(PasReal(0.0), " 0.00000000000000E+0000");
  EXPECT_EQ(PasReal(-0.0005), "-5.00000000000000E-0004");
  EXPECT_EQ(PasReal(1.0 / 3.0), " 3.33333333333333E-0001");
  // At 14 decimals the value rounds to 10.0, so the mantissa becomes 1 and the exponent rises by
  // one.
  EXPECT_EQ(PasReal(9.999999999999999), " 1.00000000000000E+0001");  // rounding carries
  // A three-digit exponent still fits the four-digit field, so the length stays at 23.
  EXPECT_EQ(PasReal(1e-300).size(), 23u);
}

TEST(PasReal, WidthGivesTheMantissaDigits) {
  // Width 10 minus the nine fixed characters (sign, digit, point, E, exponent sign and four
  // digits) leaves one decimal. Width 12 leaves three, giving 1.235. Width 5 would leave none, so
  // the text grows to 10. Width 26 keeps 14 decimals and pads with blanks in front.
  EXPECT_EQ(PasReal(1e-32, 10), " 1.0E-0032");
  EXPECT_EQ(PasReal(-1e-32, 10), "-1.0E-0032");
  EXPECT_EQ(PasReal(12345.678, 12), " 1.235E+0004");
  EXPECT_EQ(PasReal(1.0, 5), " 1.0E+0000");   // never fewer than one decimal
  EXPECT_EQ(PasReal(1.0, 26), "    1.00000000000000E+0000");
}

TEST(Rounding, RoundIsHalfToEvenTruncTowardZero) {
  // PasRound sends halves to the even neighbour, unlike PasStr, which rounds halves away from
  // zero.
  EXPECT_EQ(PasRound(2.5), 2);
  EXPECT_EQ(PasRound(3.5), 4);
  EXPECT_EQ(PasRound(-2.5), -2);
  EXPECT_EQ(PasTrunc(-2.7), -2);
  EXPECT_EQ(PasTrunc(2.7), 2);
}

TEST(Format, DirectivesLikePrintfWithTheListingRounding) {
  EXPECT_EQ(Format("%12.4f", {3.14159265}), "      3.1416");
  // %f uses PasStr's rounding, so 0.125 gives 0.13; without a precision, %f writes two decimals.
  EXPECT_EQ(Format("%.2f", {0.125}), "0.13");
  EXPECT_EQ(Format("%f", {1.0}), "1.00");
  EXPECT_EQ(Format("%3.3d", {7}), "007");
  EXPECT_EQ(Format("%5d|%-5d|", {42, 42}), "   42|42   |");
  // Zero padding goes after the sign.
  EXPECT_EQ(Format("%05d", {-42}), "-0042");
  EXPECT_EQ(Format("%-16s|", {"Punkt"}), "Punkt           |");
  EXPECT_EQ(Format("%-6s|", {"Höhe"}), "Höhe  |");  // widths count characters
  EXPECT_EQ(Format("%.3s", {"abcdef"}), "abc");
  EXPECT_EQ(Format("%x %X", {255, 255}), "ff FF");
  EXPECT_EQ(Format("100%% %d", {5}), "100% 5");
  EXPECT_EQ(Format("%d %d", {1}), "1 ");       // a missing argument prints nothing
  EXPECT_EQ(Format("%q %d", {3}), "%q 3");     // an unknown directive stays
  EXPECT_EQ(Format("%d", {2.5}), "2");         // a real for %d is rounded
  EXPECT_EQ(Format("%6.1f", {3}), "   3.0");   // an integer for %f
}

TEST(Format, IgnoresTheProcessLocale) {
  // Saves the current numeric locale so it can be restored; a null result is replaced by "C".
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = old ? old : "C";
  // The German locale uses a comma as the decimal separator, so it shows whether the formatting
  // follows the locale.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no German locale";
  EXPECT_EQ(PasStr(1.5, 0, 2), "1.50");
  EXPECT_EQ(PasReal(1.5), " 1.50000000000000E+0000");
  // EXPECT failures do not return early, so the old locale is always restored for later tests.
  std::setlocale(LC_NUMERIC, saved.c_str());
}

// The appending forms give PasStr's text behind what the buffer already holds, padding included.
TEST(AppendPasStr, AppendsPasStrsTextBehindTheBuffer) {
  // The text field is unused here: each expected string comes from PasStr itself, so only the
  // appending path is under test.
  const FixedCase reals[] = {{3.14159, 8, 3, ""}, {-0.0001, 0, 2, ""}, {123456.789, 5, 2, ""},
                             {9.9996, 7, 3, ""},  {std::numeric_limits<double>::quiet_NaN(), 6, 2, ""}};
  // Starting with "ab" checks that existing contents are kept and the new text is added behind
  // them.
  std::string line = "ab";
  std::string expected = "ab";
  for (const auto& c : reals) {
    AppendPasStr(line, c.x, c.w, c.d);
    expected += PasStr(c.x, c.w, c.d);
  }
  for (const long long n : {42LL, -42LL, 0LL, 1234567LL}) {
    AppendPasStr(line, n, 5);
    expected += PasStr(n, 5);
  }
  AppendPasStr(line, 7LL);
  expected += PasStr(7LL);
  EXPECT_EQ(line, expected);
}

}  // namespace
}  // namespace lota
