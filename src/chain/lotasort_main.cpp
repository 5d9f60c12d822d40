// lotasort: sorts the control file so that points precede observations (LOTA.srt).
#include <clocale>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "chain/lotasort.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C");
  try {
    return lota::chain::RunLotasort(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lotasort: unerwarteter Fehler: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "lotasort: unerwarteter Fehler\n");
  }
  return 9;
}
