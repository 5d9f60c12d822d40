// Quantiles per second for the arguments the postprocessor uses: the t test comparison value,
// δ0 of single observations, the F quantile of GPS vectors and sessions and their δ0.
// items_per_second is the number of quantiles (secant searches) per second.
#include "statistics/statistics.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include <benchmark/benchmark.h>

namespace {

// Redundancies from a small network to a large one.
constexpr std::array<int, 8> kDegreesOfFreedom = {1, 3, 8, 25, 120, 900, 4000, 20000};
constexpr std::array<double, 4> kAlfa0 = {0.1, 0.5, 1.0, 5.0};

void BM_TCritical(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    const int nu = kDegreesOfFreedom[i % kDegreesOfFreedom.size()];
    const double alfa0 = kAlfa0[(i / kDegreesOfFreedom.size()) % kAlfa0.size()];
    benchmark::DoNotOptimize(lota::TCritical(nu, alfa0));
    ++i;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_TCritical);

void BM_Delta0T(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    const int nu = kDegreesOfFreedom[i % kDegreesOfFreedom.size()];
    benchmark::DoNotOptimize(lota::Delta0T(nu, 0.1, 80.0));
    ++i;
  }
  state.SetItemsProcessed(2 * static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_Delta0T);

// F(3n, f − 3n) at 1 − Alfa0/100 for sessions of n = 1 … 9 vectors.
void BM_FQuantile(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    const int n = 1 + static_cast<int>(i % 9);
    const int nu2 = kDegreesOfFreedom[(i / 9) % kDegreesOfFreedom.size()];
    benchmark::DoNotOptimize(lota::FQuantile(3 * n, nu2, 0.95));
    ++i;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_FQuantile);

void BM_Delta0F(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    const int n = 1 + static_cast<int>(i % 9);
    const int nu2 = kDegreesOfFreedom[(i / 9) % kDegreesOfFreedom.size()];
    benchmark::DoNotOptimize(lota::Delta0F(3 * n, nu2, 0.1, 80.0));
    ++i;
  }
  state.SetItemsProcessed(2 * static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_Delta0F);

}  // namespace
