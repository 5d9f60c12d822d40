/*
 * Tests the six-byte Real48 encoding: known byte patterns, zero and its sign, the precision kept
 * by a round trip through RoundToReal48, and the out-of-range cases that EncodeReal48 reports
 * through Real48Status. Values too small become zero. Values too large, and infinities, are
 * clamped near 1.7e38 with their sign kept. NaN becomes zero.
 */
#include "text/real48.h"

#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

namespace lota {
namespace {

TEST(Real48, KnownBytePatterns) {
  struct Case {
    double x;
    Real48Bytes bytes;
  };
  const Case cases[] = {
      {1.0, {0x81, 0, 0, 0, 0, 0}},
      {-2.5, {0x82, 0, 0, 0, 0, 0xA0}},
      {0.5, {0x80, 0, 0, 0, 0, 0}},
      {1e16, {0xB6, 0x04, 0xBF, 0xC9, 0x1B, 0x0E}},
      {0.9996, {0x80, 0x15, 0x1D, 0xC9, 0xE5, 0x7F}},
      {0.0, {0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeReal48(c.x), c.bytes) << c.x;
    // 0.9996 has no exact Real48 form, so it decodes to the nearest value the format can hold;
    // every other case comes back exactly.
    EXPECT_EQ(DecodeReal48(c.bytes), c.x == 0.9996 ? 0.9996000000001004 : c.x) << c.x;
  }
  // The UTM scale factor as stored.
  EXPECT_DOUBLE_EQ(RoundToReal48(0.9996), 0.9996000000001004);
  // EXPECT_DOUBLE_EQ allows a few units in the last place; this check bounds the difference
  // absolutely.
  EXPECT_NEAR(RoundToReal48(0.9996), 0.9996000000001004, 1e-16);
}

TEST(Real48, ZeroExponentMeansZeroAndSignIsKept) {
  // When the exponent byte is 0, the value decodes as zero whatever the other bytes hold.
  EXPECT_EQ(DecodeReal48(Real48Bytes{0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), 0.0);
  // Negative zero encodes like positive zero, while a nonzero negative value keeps its sign.
  EXPECT_EQ(EncodeReal48(-0.0), (Real48Bytes{0, 0, 0, 0, 0, 0}));
  EXPECT_LT(DecodeReal48(EncodeReal48(-123.456)), 0.0);
}

TEST(Real48, RoundTripKeepsElevenSignificantDigits) {
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> mant(-1.0, 1.0);
  // Exponents from -120 to 120 keep the values inside the format's range.
  std::uniform_int_distribution<int> exp(-120, 120);
  for (int i = 0; i < 20000; ++i) {
    const double x = std::ldexp(mant(rng), exp(rng));
    if (x == 0.0) continue;
    const double y = RoundToReal48(x);
    // The relative error stays within 2^-40 (about 9.1e-13), which keeps about eleven significant
    // digits.
    EXPECT_LE(std::fabs(y - x), std::fabs(x) * std::ldexp(1.0, -40)) << x;
    EXPECT_EQ(RoundToReal48(y), y);  // stored values are stable
  }
}

TEST(Real48, RangeLimits) {
  // Each call sets the status, so every check reads the result of the encode just before it.
  Real48Status st;
  EXPECT_EQ(DecodeReal48(EncodeReal48(1e-40, &st)), 0.0);
  EXPECT_EQ(st, Real48Status::kUnderflow);
  const double big = DecodeReal48(EncodeReal48(1e39, &st));
  EXPECT_EQ(st, Real48Status::kOverflow);
  EXPECT_GT(big, 1.7e38);
  // An overflow is clamped to the largest value the format can hold instead of becoming infinity.
  EXPECT_LT(big, 1.71e38);
  EXPECT_LT(DecodeReal48(EncodeReal48(-std::numeric_limits<double>::infinity(), &st)), -1.7e38);
  EXPECT_EQ(st, Real48Status::kOverflow);
  EXPECT_EQ(DecodeReal48(EncodeReal48(std::numeric_limits<double>::quiet_NaN(), &st)), 0.0);
  EXPECT_EQ(st, Real48Status::kNotANumber);
  // Smallest normal value: exponent byte 1.
  EXPECT_EQ(EncodeReal48(std::ldexp(1.0, -128))[0], 1);
  // Rounding up into the next power of two.
  EXPECT_EQ(EncodeReal48(std::nextafter(2.0, 0.0)), EncodeReal48(2.0));
}

}  // namespace
}  // namespace lota
