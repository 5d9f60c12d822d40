// Small adjustment systems of every row kind, written as solver files, and their dense reference
// solution with Eigen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "records/solver_files.h"
#include "temp_dir.h"

namespace lota::chain_testing {

enum class RowKind { kPlain, kSession, kGpsPoint };

struct TestRow {
  std::vector<std::int32_t> u;  // XMATDAT
  std::vector<double> a;
  double l = 0.0;  // YMATDAT
  double p = 1.0;  // PMATDAT
  RowKind kind = RowKind::kPlain;
  // Session rows: the undecorrelated row (XMATBIN) and the row of the weight matrix (PMATBIN).
  std::vector<std::int32_t> ub;
  std::vector<double> ab;
  std::vector<double> prow;
};

struct TestSystem {
  Kenndat k;
  std::vector<TestRow> rows;
  // Free network: null-space columns over all u unknowns (column-major) and ABHGNUM.
  int datum_kind = 0;
  std::vector<int> abhgnum;
  std::vector<double> g, b;
  int scale_unknown = 0;  // 1-based number of the scale unknown, 0 when there is none
  std::vector<std::string> point_names;  // written to NPUNKTE.A / FPUNKTE.A when not empty
};

void WriteSystem(const TempDir& t, const TestSystem& s);

struct DenseSolution {
  Eigen::VectorXd x, v, s2, qdiag;
  double omega = 0;
  std::vector<double> red, qll;
  Eigen::MatrixXd q;  // Qxx (free network: the minimum-norm one)
};
// The reference: N = Aᵀ P A, Qxx = N⁻¹ (free network: the upper left block of the inverse of the
// bordered matrix [N B; Bᵀ 0]), x = Qxx Aᵀ P l, v = A x − l, σv² = 1/p − a Qxx aᵀ, and per session
// RED = (P⁻¹ − A Qxx Aᵀ) P, QLL = A Qxx Aᵀ from the undecorrelated rows.
DenseSolution DenseReference(const TestSystem& s, bool with_sessions);

// Test systems. Coordinates are in metres, directions in gon.
TestSystem HeightNetwork(bool free_network);
// Type 2: directions with orientation unknowns; with distances (and, when not free, the scale
// and addition-constant unknowns); free kind 3 (with distances) or 4 (without).
TestSystem PositionNetwork(int datum_kind, bool with_distances);
// Type 3, not free: directions, distances, height differences, GPS sessions with full
// covariance (decorrelated in the Baarda mode, mode 1; as they are in robust mode 0), vector-group
// unknowns, GPS point rows of one point group, pseudo-observations with weights from 1e-32 to 1e20.
TestSystem MixedGpsNetwork(int mode);
// Type 7, free (kind 3): GPS sessions only (cartesian, three shifts).
TestSystem GpsFreeNetwork();

}  // namespace lota::chain_testing
