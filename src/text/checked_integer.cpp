// Float to integer conversions that cannot overflow.
#include "text/checked_integer.h"

#include <cmath>
#include <limits>

namespace lota {
namespace {

// 2^63 is exactly representable; every double below it (in magnitude) fits an int64_t, and so
// does -2^63 itself.
constexpr double kTwo63 = 9223372036854775808.0;

std::optional<std::int64_t> ToInt64(double integral) {
  if (!std::isfinite(integral) || integral >= kTwo63 || integral < -kTwo63) return std::nullopt;
  return static_cast<std::int64_t>(integral);
}

std::optional<std::int32_t> To32(std::optional<std::int64_t> v) {
  if (!v || *v > std::numeric_limits<std::int32_t>::max() || *v < std::numeric_limits<std::int32_t>::min()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(*v);
}

}  // namespace

std::optional<std::int64_t> CheckedRound(double x) {
  if (!std::isfinite(x)) return std::nullopt;
  // nearbyint rounds half to even in the default rounding mode, which the suite never changes.
  return ToInt64(std::nearbyint(x));
}

std::optional<std::int64_t> CheckedTrunc(double x) {
  if (!std::isfinite(x)) return std::nullopt;
  return ToInt64(std::trunc(x));
}

std::optional<std::int32_t> CheckedRound32(double x) { return To32(CheckedRound(x)); }
std::optional<std::int32_t> CheckedTrunc32(double x) { return To32(CheckedTrunc(x)); }

}  // namespace lota
