/*
 * Converts between doubles and the six-byte real. The encoder splits |x| with frexp, rounds the
 * fraction to 39 bits and clamps the exponent to 1..255. The decoder rebuilds the value with
 * ldexp, and RoundToReal48 chains the two.
 */
#include "text/real48.h"

#include <cmath>

namespace lota {
namespace {
constexpr double kTwo39 = 549755813888.0;  // 2^39
}

Real48Bytes EncodeReal48(double x, Real48Status* status) {
  Real48Bytes b{};
  auto set = [&](Real48Status s) {
    if (status) *status = s;
  };
  if (std::isnan(x)) {
    set(Real48Status::kNotANumber);
    return b;
  }
  if (x == 0.0) {
    set(Real48Status::kExact);
    return b;
  }
  const bool negative = std::signbit(x);
  int e2 = 0;
  std::uint64_t mant = 0;
  int exponent = 0;
  Real48Status st = Real48Status::kExact;
  if (std::isinf(x)) {
    exponent = 256;  // forces the overflow branch
  } else {
    // Here |x| = 2m × 2^(e2 − 1) with 2m in [1, 2), so 2m − 1 is the stored fraction and the
    // biased exponent is e2 − 1 + 129; for x = 1, m = 0.5 and e2 = 1 give fraction 0 and exponent
    // byte 129.
    const double m = std::frexp(std::fabs(x), &e2);  // |x| = m × 2^e2, m in [0.5, 1)
    const double scaled = (2.0 * m - 1.0) * kTwo39;   // exact: m has 53 bits
    const double rounded = std::nearbyint(scaled);
    if (rounded != scaled) st = Real48Status::kRounded;
    mant = static_cast<std::uint64_t>(rounded);
    exponent = e2 + 128;
    // A rounded fraction of 2^39 means 2 × 2^(e − 129), which is stored as mantissa 0 with the
    // exponent one higher.
    if (mant == (std::uint64_t{1} << 39)) {  // rounding carried into the next power of two
      mant = 0;
      ++exponent;
    }
  }
  if (exponent <= 0) {
    set(Real48Status::kUnderflow);
    return b;
  }
  if (exponent > 255) {
    exponent = 255;
    mant = (std::uint64_t{1} << 39) - 1;
    st = Real48Status::kOverflow;
  }
  b[0] = static_cast<std::uint8_t>(exponent);
  for (int k = 0; k < 5; ++k) b[1 + k] = static_cast<std::uint8_t>((mant >> (8 * k)) & 0xFF);
  // mant is below 2^39 here, so bit 39, the top bit of byte 5, is free for the sign.
  if (negative) b[5] |= 0x80;
  set(st);
  return b;
}

double DecodeReal48(const std::uint8_t* b) {
  if (b[0] == 0) return 0.0;
  std::uint64_t mant = 0;
  for (int k = 0; k < 5; ++k) mant |= static_cast<std::uint64_t>(b[1 + k]) << (8 * k);
  const bool negative = (mant >> 39) & 1;
  mant &= (std::uint64_t{1} << 39) - 1;
  const double v = std::ldexp(1.0 + static_cast<double>(mant) / kTwo39, static_cast<int>(b[0]) - 129);
  return negative ? -v : v;
}

double DecodeReal48(const Real48Bytes& bytes) { return DecodeReal48(bytes.data()); }

double RoundToReal48(double x) { return DecodeReal48(EncodeReal48(x)); }

}  // namespace lota
