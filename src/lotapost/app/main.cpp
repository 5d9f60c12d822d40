// lotapost: the coordinate tools. With --batch the plan runs without a window.
#include <iostream>
#include <string>
#include <vector>

#include "lotapost/batch.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] != "--batch") {
    std::cerr << lota::lotapost::kBatchUsage;
    return 2;
  }
  const int code = lota::lotapost::RunBatch(args, std::cout, std::cerr);
  std::cout.flush();
  if (!std::cout) return code == 0 ? 1 : code;
  return code;
}
