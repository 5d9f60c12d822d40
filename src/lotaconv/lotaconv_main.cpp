// lotaconv: the converters of raw field data from the command line.
#include <iostream>
#include <string>
#include <vector>

#include "lotaconv/commands.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const int code = lota::conv::RunLotaconv(args, std::cout, std::cerr);
  std::cout.flush();
  if (!std::cout) return code == 0 ? 1 : code;
  return code;
}
