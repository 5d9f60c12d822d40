// lotamain: the least-squares solver of the chain; runs in the project directory.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

#include "chain/large_pages.h"
#include "chain/lotamain.h"

// Every allocation of this program goes through malloc as before; large ones (the vectors of the
// design rows, the normal matrix, the work arrays) are marked for huge pages, see large_pages.h.
// The default operator delete releases them with free().
void* operator new(std::size_t size) {
  if (void* p = lota::chain::MallocLarge(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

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
