/*
 * Turns a time into the listing's date text and its hours-dot-minutes number, using the local time
 * zone.
 */
#include "text/run_clock.h"

#include <cstdio>

namespace lota {

RunClock RunClock::At(std::time_t when) {
  std::tm tm{};
  localtime_r(&when, &tm);
  RunClock c;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
  c.date = buf;
  c.time = tm.tm_hour + tm.tm_min / 100.0;
  return c;
}

RunClock RunClock::Now() { return At(std::time(nullptr)); }

}  // namespace lota
