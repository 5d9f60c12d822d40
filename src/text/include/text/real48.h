// The 6-byte real of the weight files, the height level file, the type 11 geoid file and the
// point table.
//
// Layout: byte 0 is the exponent e with bias 129 (e = 0 means the value 0); bytes 1 to 5 hold the
// 39-bit mantissa m, least significant byte first, with the sign in the top bit of byte 5.
// value = (-1)^sign × (1 + m / 2^39) × 2^(e − 129). About 11 to 12 significant digits; the
// largest value is about 1.7e38, the smallest non-zero one about 2.9e-39.
#pragma once

#include <array>
#include <cstdint>

namespace lota {

using Real48Bytes = std::array<std::uint8_t, 6>;

enum class Real48Status { kExact, kRounded, kUnderflow, kOverflow, kNotANumber };

// Encodes x, rounding the mantissa to the nearest value. Values too small for the format become
// 0 (kUnderflow); values too large, and infinities, become the largest value of their sign
// (kOverflow); NaN becomes 0 (kNotANumber).
Real48Bytes EncodeReal48(double x, Real48Status* status = nullptr);

// Decodes the six bytes; an exponent byte of 0 gives 0 whatever the other bytes hold.
double DecodeReal48(const Real48Bytes& bytes);
double DecodeReal48(const std::uint8_t* bytes);

// x as it comes back after being stored as a 6-byte real.
double RoundToReal48(double x);

}  // namespace lota
