// lotamain: the least-squares solver of the chain; runs in the project directory.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "chain/lotamain.h"
#include "chain/sparse_adjustment.h"

namespace {

// Ends the process without the libraries' exit handlers: the BLAS library joins its worker threads
// there, and a worker that could not get its workspace at start-up (the process is short of
// memory) never returns, so a normal exit would hang. Every file of the run is closed by now.
[[noreturn]] void End(int code) {
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace

int main() {
  std::setlocale(LC_ALL, "C");
  lota::chain::UseHugePagesInCholmod();
  try {
    lota::chain::SolverOptions options;
    options.ordering = lota::chain::OrderingFromEnvironment();
    const int code = lota::chain::RunLotamain(".", options);
    if (code != 0) std::fprintf(stderr, "lotamain: Fehler, siehe LOTAMAIN.LST\n");
    End(code);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lotamain: unerwarteter Fehler: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "lotamain: unerwarteter Fehler\n");
  }
  End(9);
}
