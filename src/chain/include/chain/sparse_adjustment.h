// The sparse least-squares engine of the solver: normal equations from design rows, a
// fill-reducing ordering, the supernodal Cholesky factor (CHOLMOD), solves, and the selected
// inverse of the normal matrix on the pattern of the factor.
//
// Unknowns are addressed by their 0-based index in the reduced system (fixed unknowns removed).
// After SelectedInverse() the factor's storage holds Z = N⁻¹ on the pattern of L, which covers
// every entry N⁻¹(i, j) for which i and j share a design row (or a pattern clique), so a Qxx aᵀ
// is available for every row and every block of rows that share a clique. No dense n × n matrix
// is ever formed.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "records/solver_files.h"

struct cholmod_common_struct;
struct cholmod_factor_struct;

namespace lota::chain {

// Sets the thread counts of OpenMP (used by CHOLMOD) and of OpenBLAS to 1, or to the user's
// OMP_NUM_THREADS and OPENBLAS_NUM_THREADS when they are set (never more than the cores this
// process may run on), and returns the larger of the two. One thread is the default because it
// measured fastest on two cores: the BLAS calls of the factorisation and the selected inversion
// are mostly small, and a second thread costs more in waiting than it computes. With one OpenMP
// thread CHOLMOD's parallel loops, which otherwise start 4 threads of their own, run in the
// calling thread.
int SetComputeThreads();

// The thread count an environment value asks for: a whole number from 1 on (the first entry of
// an OpenMP list), at most `cores`; 1 when the value is missing or not such a number.
int ThreadCount(const char* value, int cores);

enum class Ordering { kAuto, kAmd, kMetis, kNesdis };

struct StepTimes {
  double assemble = 0, analyse = 0, factorise = 0, solve = 0, inverse = 0;
};

class SparseNormalEquations {
 public:
  SparseNormalEquations();
  ~SparseNormalEquations();
  SparseNormalEquations(const SparseNormalEquations&) = delete;
  SparseNormalEquations& operator=(const SparseNormalEquations&) = delete;

  // Forms N = Aᵀ P A and b = Aᵀ P l over `n` reduced unknowns. `reduced[u − 1]` maps the 1-based
  // unknown number u of the rows to its reduced index, −1 for a fixed unknown (its entries are
  // dropped). Every clique in `cliques` (reduced indices) is added to the pattern with zero
  // values. False with a message on failure.
  bool Assemble(const DesignRows& rows, std::span<const double> weights,
                std::span<const double> absolute, std::span<const int> reduced, int n,
                const std::vector<std::vector<int>>& cliques, std::string& error);

  // Orders and factorises. On a matrix that is not (numerically) positive definite it returns
  // false and sets `singular` to the reduced index of the unknown where elimination broke down.
  bool Factorise(Ordering ordering, int& singular, std::string& error);

  // x = N⁻¹ rhs (reduced indices); several right-hand sides column after column.
  bool Solve(std::span<const double> rhs, int columns, std::vector<double>& x, std::string& error);
  // The solution of the assembled system, with one step of iterative refinement.
  bool SolveNormalEquations(const DesignRows& rows, std::span<const double> weights,
                            std::span<const int> reduced, std::vector<double>& x,
                            std::string& error);

  // Replaces the factor by the selected inverse (supernodal Takahashi recurrences). After this,
  // Solve() is no longer possible.
  bool SelectedInverse(std::string& error);
  // N⁻¹(i, j) for reduced indices whose entry lies in the pattern; NaN when it does not.
  double Inverse(int i, int j) const;

  int Size() const { return n_; }
  std::int64_t NormalNonZeros() const { return normal_nnz_; }  // upper triangle with diagonal
  double FactorNonZeros() const;
  std::string OrderingName() const;
  const StepTimes& Times() const { return times_; }
  const std::vector<double>& Rhs() const { return rhs_; }
  // The smallest ratio of a pivot to its diagonal element of N (1 for a diagonal matrix; near 0
  // when the system is close to singular).
  double MinPivotRatio() const { return min_pivot_ratio_; }

 private:
  int Position(int super, int row) const;
  void Release();

  cholmod_common_struct* common_ = nullptr;
  void* normal_ = nullptr;  // cholmod_sparse*
  cholmod_factor_struct* factor_ = nullptr;
  int n_ = 0;
  std::int64_t normal_nnz_ = 0;
  std::vector<double> diagonal_;  // of N, for the pivot test
  std::vector<double> rhs_;
  std::vector<int> col_super_;  // permuted column → supernode
  std::vector<int> inv_perm_;   // reduced index → permuted column
  bool inverted_ = false;
  double min_pivot_ratio_ = 1.0;
  StepTimes times_;
};

}  // namespace lota::chain
