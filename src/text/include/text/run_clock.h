// The run date and time that a program takes once at start and prints in its listing headers.
#pragma once

#include <ctime>
#include <string>

namespace lota {

struct RunClock {
  std::string date;    // "dd.mm.yyyy"
  double time = 0.0;   // hours + minutes / 100 (14 h 5 min is 14.05), printed as 6:2

  // The local date and time now, or at `when`.
  static RunClock Now();
  static RunClock At(std::time_t when);
};

}  // namespace lota
