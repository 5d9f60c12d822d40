// Float to integer conversions that cannot overflow.
//
// A picture position or size computed from table values, settings or a scale may be NaN,
// infinite or far beyond any integer type. Converting such a value with a cast is undefined
// behaviour; these functions give no value instead, and the caller leaves the figure out.
#pragma once

#include <cstdint>
#include <optional>

namespace lota {

// Round half to even (as the suite's Round does); no value for a non-finite input or a result
// outside the range of a 64-bit signed integer.
std::optional<std::int64_t> CheckedRound(double x);

// Truncation towards zero; no value under the same conditions.
std::optional<std::int64_t> CheckedTrunc(double x);

// The same, limited to a 32-bit signed integer.
std::optional<std::int32_t> CheckedRound32(double x);
std::optional<std::int32_t> CheckedTrunc32(double x);

}  // namespace lota
