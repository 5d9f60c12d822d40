#include "text/angle_format.h"

#include <cmath>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "text/number_format.h"

namespace lota {
namespace {

TEST(ToDegreesMinutesSeconds, PacksMinutesAndSeconds) {
  struct Case {
    double degrees, packed;
  };
  const Case cases[] = {
      {50.5, 50.30},
      {DegreesFromSexagesimal(50, 29, 59.5), 50.29595},
      {-9.25, -9.15},
      {0.0, 0.0},
      {1.0 / 3.0, 0.20},
      {DegreesFromSexagesimal(123, 27, 24.4404), 123.27244404},
      // Within 1e-9″ of a whole minute: the packed number could not tell the difference.
      {DegreesFromSexagesimal(1, 0, 59.9999999999), 1.01},
  };
  for (const Case& c : cases) EXPECT_NEAR(ToDegreesMinutesSeconds(c.degrees), c.packed, 1e-12);
}

TEST(ToDegreesMinutesSeconds, WholeSecondsNeverComeOutAsSixty) {
  // Every whole second of the first three degrees: the conversion must carry a seconds value
  // that rounding in the products leaves at 59.99999… into the next minute.
  for (int k = 0; k < 3 * 3600; ++k) {
    const int d = k / 3600, m = k / 60 % 60, s = k % 60;
    const double packed = ToDegreesMinutesSeconds(k / 3600.0);
    ASSERT_NEAR(packed, d + m / 100.0 + s / 10000.0, 1e-12) << k;
  }
}

TEST(DegreesFromSexagesimal, SignOfTheDegreesAppliesToTheWholeAngle) {
  EXPECT_DOUBLE_EQ(DegreesFromSexagesimal(50, 30, 0), 50.5);
  EXPECT_DOUBLE_EQ(DegreesFromSexagesimal(-50, 30, 0), -50.5);
  EXPECT_DOUBLE_EQ(DegreesFromSexagesimal(-0.0, 30, 0), -0.5);
  EXPECT_DOUBLE_EQ(DegreesFromSexagesimal(0, 0, 36), 0.01);
}

TEST(DegreesMinutesSecondsText, ListingForm) {
  struct Case {
    double degrees;
    const char* text;
  };
  const Case cases[] = {
      {50.5, "  50.30 00.000000"},
      {DegreesFromSexagesimal(50, 29, 59.5), "  50.29 59.500000"},
      // Seconds that round up to 60 are carried into the minute, and on into the degree.
      {DegreesFromSexagesimal(50, 29, 59.9999996), "  50.30 00.000000"},
      {DegreesFromSexagesimal(50, 29, 59.9999994), "  50.29 59.999999"},
      {DegreesFromSexagesimal(9, 59, 59.9999997), "  10.00 00.000000"},
      {-9.25, "  -9.15 00.000000"},
      {-1e-12, "   0.00 00.000000"},  // no sign on an angle that rounds to zero
      {0.0, "   0.00 00.000000"},
      {123.456789, " 123.27 24.440400"},
      {-123.5, "-123.30 00.000000"},
      {DegreesFromSexagesimal(7, 5, 3.000001), "   7.05 03.000001"},
  };
  for (const Case& c : cases) EXPECT_EQ(DegreesMinutesSecondsText(c.degrees), c.text) << c.degrees;
}

TEST(DegreesMinutesSecondsText, IsThePackedNumberWithTenDecimalsSplitUp) {
  // Away from the carry, the text is the packed number written 15:10 with a blank inserted
  // after the minutes and a point after the whole seconds. The angles lie at least 0.2 µas
  // from a rounding boundary of the text, so the rounding of the packed number's products
  // cannot decide a tie differently.
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<long long> microseconds(-180LL * 3600000000, 180LL * 3600000000);
  std::uniform_int_distribution<int> tenths(2, 7);
  for (int i = 0; i < 5000; ++i) {
    const int t = tenths(rng);
    const double x = (microseconds(rng) + (t < 5 ? t : t + 1) / 10.0) / 3.6e9;
    std::string packed = PasStr(ToDegreesMinutesSeconds(x), 15, 10);
    const std::size_t point = packed.find('.');
    if (packed.compare(point + 3, 2, "60") == 0) continue;  // the carry case, tested above
    packed.insert(point + 5, ".");
    packed.insert(point + 3, " ");
    EXPECT_EQ(DegreesMinutesSecondsText(x), packed) << x;
  }
}

}  // namespace
}  // namespace lota
