// The checked float to integer conversions: rounding as the suite rounds, and no value where a
// cast would be undefined.
#include "text/checked_integer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lota {
namespace {

TEST(CheckedInteger, RoundsHalfToEvenAndTruncatesTowardsZero) {
  struct Case {
    double x;
    std::int64_t round, trunc;
  };
  for (const Case& c : {Case{0.5, 0, 0}, Case{1.5, 2, 1}, Case{2.5, 2, 2}, Case{-0.5, 0, 0}, Case{-1.5, -2, -1},
                        Case{-2.7, -3, -2}, Case{1e15 + 0.5, 1000000000000000, 1000000000000000}}) {
    EXPECT_EQ(CheckedRound(c.x), c.round) << c.x;
    EXPECT_EQ(CheckedTrunc(c.x), c.trunc) << c.x;
  }
}

TEST(CheckedInteger, GivesNoValueWhereACastWouldBeUndefined) {
  const double inf = std::numeric_limits<double>::infinity();
  for (double x : {std::nan(""), inf, -inf, 9223372036854775808.0, -9223372036854775808.0 * 2, 1e300}) {
    EXPECT_FALSE(CheckedRound(x)) << x;
    EXPECT_FALSE(CheckedTrunc(x)) << x;
  }
  // The edges of the 64-bit range: -2^63 fits, 2^63 does not.
  EXPECT_EQ(CheckedTrunc(-9223372036854775808.0), std::numeric_limits<std::int64_t>::min());
  EXPECT_FALSE(CheckedRound32(2147483648.0));
  EXPECT_EQ(CheckedRound32(-2147483648.0), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(CheckedTrunc32(2147483647.9), 2147483647);
}

}  // namespace
}  // namespace lota
