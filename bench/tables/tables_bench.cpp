// Appending rows to the result tables the way the postprocessor does: the tables created anew,
// one writer, one transaction, rows appended one by one, one commit. items_per_second is rows per
// second including the creation and the commit; the argument is the number of rows of the run.
#include "tables/result_tables.h"

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include <benchmark/benchmark.h>

namespace {

namespace fs = std::filesystem;
using namespace lota::tables;

// Each benchmark run owns a scratch directory with a random suffix. The destructor removes it with
// an error_code, so a failed cleanup is ignored rather than thrown.
class BenchDir {
 public:
  BenchDir() {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("lota-tables-bench-" + std::to_string(rd()));
    fs::create_directories(dir_);
  }
  ~BenchDir() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  const fs::path& dir() const { return dir_; }

 private:
  fs::path dir_;
};

// Every field is fixed or derived from id, so runs are repeatable. Point names wrap at 100000: id
// 100001 gets P1 "GPS1", the same as id 1.
GpsVectorRow VectorRow(std::int32_t id) {
  GpsVectorRow r;
  r.ID = id;
  r.P1 = std::string("GPS").append(std::to_string(id % 100000));
  r.P2 = std::string("GPS").append(std::to_string((id + 17) % 100000));
  r.NIVP1 = 1;
  r.NIVP2 = 1;
  const double v = id * 0.001;
  r.DX = 1234.5678 + v; r.DY = -2345.6789 + v; r.DZ = 345.6789 + v;
  r.VX = 1.2; r.VY = -0.8; r.VZ = 2.1; r.VL = 0.9; r.VQ = -1.1; r.VH = 1.7;
  r.TG = 1.4;
  r.EPN = 0.3; r.EPE = 0.2; r.EPH = 0.5;
  r.VMFX = 3.0; r.VMFY = 3.0; r.VMFZ = 5.0;
  r.EVX = 45.5; r.EVY = 51.2; r.EVZ = 38.9;
  r.GRZWX = 12.1; r.GRZWY = 11.4; r.GRZWZ = 19.8;
  r.EGRZWX = 6.6; r.EGRZWY = 5.6; r.EGRZWZ = 12.1;
  r.EF = 2.3; r.GFL = 2.0; r.GFQ = -1.5; r.GFH = 3.3;
  r.NMFX = 2.1; r.NMFY = 2.2; r.NMFZ = 3.9;
  // Only a few rows carry true flags: NKDZ on each multiple of 97 and FF on each multiple of 211.
  r.NKDX = false; r.NKDY = false; r.NKDZ = id % 97 == 0; r.FF = id % 211 == 0;
  return r;
}

PointRow PointRowFor(std::int32_t id) {
  PointRow r;
  r.ID = id;
  r.PKT = std::string("P").append(std::to_string(id));
  r.NIV = 1;
  // Coordinates grow with id, so no two rows are identical.
  r.X = 5650000.0 + id * 0.25; r.Y = 3450000.0 + id * 0.5; r.H = 120.0 + id * 0.001;
  r.UND = 47.1; r.dY = 1.2; r.dX = -0.7; r.dH = 2.2; r.dP = 1.4;
  r.mY = 3.1; r.mX = 2.9; r.mH = 4.4; r.mL = 4.2; r.A = 3.4; r.B = 2.5; r.Phi = 123.4567;
  r.ST = "NP";
  r.LS = 0;
  return r;
}

// Row is the table's row type and Make builds row id. One template therefore times any table whose
// row type the writer accepts.
template <class Row, Row (*Make)(std::int32_t)>
void BM_AppendRun(benchmark::State& state) {
  const auto rows = static_cast<std::int32_t>(state.range(0));
  BenchDir bench;
  std::string error;
  for (auto _ : state) {
    // The tables are recreated inside the timed loop. Every iteration starts from empty tables
    // instead of adding to the previous iteration's rows.
    if (!RecreateAllTables(bench.dir(), error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    ResultTablesWriter writer;
    // The writer is opened on kAdjustmentTables, which the shown code uses for both row types.
    if (!writer.Open(bench.dir(), kAdjustmentTables, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    for (std::int32_t id = 1; id <= rows; ++id) {
      // The first failed append stops the whole benchmark and reports its error text.
      if (!writer.Append(Make(id), error)) {
        state.SkipWithError(error.c_str());
        return;
      }
    }
    if (!writer.Commit(error)) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  // Items are rows written: 3 iterations at 10000 rows report 30000.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * rows);
}

// GPSTABLE is the widest table (41 fields); KooTABLE a narrow one.
BENCHMARK_TEMPLATE(BM_AppendRun, GpsVectorRow, VectorRow)
    ->Arg(10000)->Arg(1200000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_AppendRun, PointRow, PointRowFor)
    ->Arg(10000)->Arg(1200000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reading a whole table ordered by ID, as the plot and the coordinate tools do.
void BM_ReadPoints(benchmark::State& state) {
  const auto rows = static_cast<std::int32_t>(state.range(0));
  BenchDir bench;
  std::string error;
  // The table is filled and committed once before the loop, so only ReadRows is timed.
  ResultTablesWriter writer;
  if (!RecreateAllTables(bench.dir(), error) ||
      !writer.Open(bench.dir(), kAdjustmentTables, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (std::int32_t id = 1; id <= rows; ++id) writer.Append(PointRowFor(id), error);
  if (!writer.Commit(error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  // One vector is declared outside the loop and reused by every read.
  std::vector<PointRow> read;
  for (auto _ : state) {
    if (!ReadRows(bench.dir(), read, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    // Passing the row buffer keeps the compiler from discarding the read as unused.
    benchmark::DoNotOptimize(read.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * rows);
}
BENCHMARK(BM_ReadPoints)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
