// Conversions per second of GeographicToGrid, GridToGeographic and CartesianToGeographic, one
// core. Run from the build directory: bin/geodesy_bench (a Release build); the
// "items_per_second" column is the number of conversions per second.
#include <array>
#include <cstddef>

#include <benchmark/benchmark.h>

#include "geodesy/ellipsoid.h"
#include "geodesy/geocentric.h"
#include "geodesy/transverse_mercator.h"

namespace {

using lota::Ellipsoid;
using lota::Projection;

// Each benchmark steps its index through these 1024 prepared points and wraps to 0, so the timed
// loop only converts and never generates inputs.
constexpr std::size_t kPoints = 1024;

// Points spread over a Gauss-Krüger zone (latitudes 47° to 55°, ±1.5° about 9°).
struct Workload {
  std::array<double, kPoints> latitude{}, longitude{}, northing{}, easting{}, x{}, y{}, z{};
  // All three benchmarks convert with this one ellipsoid, built once together with the point
  // tables.
  Ellipsoid bessel = lota::EllipsoidRecord(lota::kBessel, 50.5);

  Workload() {
    for (std::size_t i = 0; i < kPoints; ++i) {
      // Latitude walks 97 steps from 47 to 55 and longitude 89 steps from 7.5 to 10.5. Because 97
      // and 89 share no factor, all 1024 pairs differ: i = 96 gives latitude 55.0, and i = 97
      // starts again at 47.0 while its longitude is at step 8.
      latitude[i] = 47.0 + 8.0 * static_cast<double>(i % 97) / 96.0;
      longitude[i] = 7.5 + 3.0 * static_cast<double>(i % 89) / 88.0;
      // The grid and Cartesian tables are outputs of the forward conversions. GridToGeographic and
      // CartesianToGeographic are therefore timed on points that round-trip to the same geographic
      // inputs.
      const lota::GridPoint g =
          lota::GeographicToGrid(Projection::kGaussKrueger, 9, latitude[i], longitude[i], bessel);
      northing[i] = g.northing;
      easting[i] = g.easting;
      const lota::CartesianPoint c =
          lota::GeographicToCartesian(latitude[i], longitude[i], 250.0, bessel);
      x[i] = c.x;
      y[i] = c.y;
      z[i] = c.z;
    }
  }
};

const Workload& Points() {
  // The function-local static builds the tables on the first call. Each benchmark makes that call
  // before its timed loop, so construction never counts.
  static const Workload w;
  return w;
}

void BM_GeographicToGrid(benchmark::State& state) {
  const Workload& w = Points();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(lota::GeographicToGrid(Projection::kGaussKrueger, 9, w.latitude[i],
                                                    w.longitude[i], w.bessel));
    i = (i + 1) % kPoints;
  }
  // One conversion per iteration, so items_per_second equals conversions per second.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GeographicToGrid);

void BM_GridToGeographic(benchmark::State& state) {
  const Workload& w = Points();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        lota::GridToGeographic(Projection::kGaussKrueger, w.northing[i], w.easting[i], w.bessel));
    i = (i + 1) % kPoints;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GridToGeographic);

void BM_CartesianToGeographic(benchmark::State& state) {
  const Workload& w = Points();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(lota::CartesianToGeographic(w.x[i], w.y[i], w.z[i], w.bessel));
    i = (i + 1) % kPoints;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CartesianToGeographic);

}  // namespace
