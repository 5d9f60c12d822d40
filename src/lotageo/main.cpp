// lotageo: the coordinate calculator on the command line.
#include <clocale>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "lotageo/calculator.h"

int main(int argc, char** argv) {
  // The "C" locale is set for the whole run, so locale-sensitive library calls behave the same on
  // every system.
  std::setlocale(LC_ALL, "C");
  std::ios::sync_with_stdio(false);
  try {
    return lota::geo::RunLotageo(std::vector<std::string>(argv + 1, argv + argc), std::cin,
                                 std::cout, std::cerr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lotageo: unexpected error: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "lotageo: unexpected error\n");
  }
  // Status 9 keeps an escaped exception apart from the statuses 0, 1 and 2 that RunLotageo
  // returns.
  return 9;
}
