// lotamain: the least-squares solver of the chain; runs in the project directory.
#include <clocale>
#include <cstdio>
#include <exception>

#include "chain/lotamain.h"
#include "chain/sparse_adjustment.h"

int main() {
  std::setlocale(LC_ALL, "C");
  lota::chain::UseHugePagesInCholmod();
  try {
    lota::chain::SolverOptions options;
    options.ordering = lota::chain::OrderingFromEnvironment();
    const int code = lota::chain::RunLotamain(".", options);
    if (code != 0) std::fprintf(stderr, "lotamain: Fehler, siehe LOTAMAIN.LST\n");
    return code;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lotamain: unerwarteter Fehler: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "lotamain: unerwarteter Fehler\n");
  }
  return 9;
}
