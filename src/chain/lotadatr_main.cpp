// lotadatr: the minimum-norm datum of a free network; runs in the project directory after lotamain.
#include <clocale>
#include <cstdio>
#include <exception>

#include "chain/lotadatr.h"

int main() {
  std::setlocale(LC_ALL, "C");
  try {
    const int code = lota::chain::RunLotadatr(".");
    if (code != 0) std::fprintf(stderr, "lotadatr: Fehler, siehe LOTAMAIN.LST\n");
    return code;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lotadatr: unerwarteter Fehler: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "lotadatr: unerwarteter Fehler\n");
  }
  return 9;
}
