// QDATUM: what the solver hands to the free-network datum program.
//
// For a free network the solver fixes the datum unknowns (ABHGNUM) and solves the regular system
// that remains. The datum program turns that solution into the minimum-norm solution with the
// S-transformation, for which it needs, besides the null-space files, the increments x0, the
// diagonal of their cofactor matrix Q0 and the d columns Q0 B (B the columns of BMATDAT).
//
// Layout (binary, little-endian): the 8 bytes "LOTAQD02", int64 u, int32 d, int32 0, then
// u doubles x0, u doubles diag(Q0), u doubles Q0(i, CoordinatePartner(i)) (0 where there is no
// partner), and d columns of u doubles Q0 B. The fixed unknowns have 0 in all four. Like every file without an extension it is removed when the chain has finished.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace lota::chain {

struct DatumTransfer {
  std::int64_t unknowns = 0;
  int columns = 0;
  std::vector<double> increment;  // x0
  std::vector<double> diagonal;   // diag(Q0)
  std::vector<double> cross;      // Q0 between each coordinate and the point's next coordinate
  std::vector<double> q_b;        // Q0 B, column-major
};

bool WriteDatumTransfer(const std::filesystem::path& path, const DatumTransfer& t);
bool ReadDatumTransfer(const std::filesystem::path& path, DatumTransfer& t, std::string& error);

}  // namespace lota::chain
