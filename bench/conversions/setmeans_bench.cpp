// lotaconv satzmittel on one recording of 10 000 stations (two half-sets of eight targets each):
// reading, reducing, the listing and MESS.DAT written into a project directory, as the program
// does it (its subcommand run in-process). The goal is well under one second per run.
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <benchmark/benchmark.h>

#include "lotaconv/commands.h"
#include "recording_generator.h"

namespace {

namespace fs = std::filesystem;

void BM_SetMeans(benchmark::State& state) {
  std::random_device rd;
  const fs::path dir = fs::temp_directory_path() / ("lota-setmeans-bench-" + std::to_string(rd()));
  fs::create_directories(dir);
  const fs::path file = dir / "DAY.RLF";
  const int stations = static_cast<int>(state.range(0));
  if (!lota::bench::WriteSetMeansRecording(file, stations)) state.SkipWithError("cannot write");
  const std::vector<std::string> args{"satzmittel", "-p", dir.string(), file.string()};
  for (auto _ : state) {
    std::ostringstream out, err;
    const int code = lota::conv::RunLotaconv(args, out, err);
    if (code > 1) state.SkipWithError("lotaconv failed");
    benchmark::DoNotOptimize(code);
  }
  state.SetItemsProcessed(state.iterations() * stations);
  std::error_code ec;
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_SetMeans)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
