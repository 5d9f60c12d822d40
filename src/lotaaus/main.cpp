// lotaaus: the postprocessor of the adjustment chain.
#include <clocale>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "lotaaus/driver.h"

// Runs the postprocessor on the arguments after the program name, with the "C" locale for number
// formatting; any exception is reported on stderr and gives exit code 9.
int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C");
  try {
    return lota::aus::RunPostprocessor(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lotaaus: unerwarteter Fehler: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "lotaaus: unerwarteter Fehler\n");
  }
  return 9;
}
