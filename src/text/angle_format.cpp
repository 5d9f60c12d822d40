#include "text/angle_format.h"

#include <algorithm>
#include <cmath>

#include "text/number_format.h"

namespace lota {

double ToDegreesMinutesSeconds(double degrees) {
  // Seconds this close below 60 are 60 as far as the packed number can tell (its last bit is
  // worth about 1e-10″ at 360°); they come from rounding in the products below.
  constexpr double kSecondsCarry = 60.0 - 1e-9;
  const double x = std::fabs(degrees);
  double d = std::trunc(x);
  const double minutes = (x - d) * 60.0;
  double m = std::trunc(minutes);
  double s = (minutes - m) * 60.0;
  if (s >= kSecondsCarry) {
    s = std::max(s - 60.0, 0.0);
    m += 1.0;
  }
  if (m >= 60.0) {
    m -= 60.0;
    d += 1.0;
  }
  const double packed = d + m / 100.0 + s / 10000.0;
  return degrees < 0.0 ? -packed : packed;
}

double DegreesFromSexagesimal(double degrees, double minutes, double seconds) {
  const double value = std::fabs(degrees) + minutes / 60.0 + seconds / 3600.0;
  return std::signbit(degrees) ? -value : value;
}

std::string DegreesMinutesSecondsText(double degrees) {
  if (!std::isfinite(degrees)) return PasStr(degrees, 17, 6);
  constexpr long long kMicroPerSecond = 1000000;
  constexpr long long kMicroPerMinute = 60 * kMicroPerSecond;
  constexpr long long kMicroPerDegree = 60 * kMicroPerMinute;
  // Whole microseconds of arc, rounded half away from zero.
  const long long total = std::llround(std::fabs(degrees) * 3600.0 * 1e6);
  const long long d = total / kMicroPerDegree;
  const long long m = total % kMicroPerDegree / kMicroPerMinute;
  const long long s = total % kMicroPerMinute / kMicroPerSecond;
  const long long micro = total % kMicroPerSecond;
  const bool negative = degrees < 0.0 && total != 0;
  return Format("%17s", {Format("%s%d.%02d %02d.%06d", {negative ? "-" : "", d, m, s, micro})});
}

}  // namespace lota
