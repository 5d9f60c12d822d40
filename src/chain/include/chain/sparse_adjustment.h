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

// Makes the BLAS library take its workspaces now, while the memory is there, and keep them for the
// run. OpenBLAS keeps one workspace (128 MiB) per processor a thread ran on and per worker thread,
// and retries a failed allocation of one for ever, so that a run short of memory would hang in the
// factorisation instead of ending with a message. Here room for all of them is tried first (when
// there is none, std::bad_alloc), then the calling thread takes the workspace of each processor it
// may run on.
void ReserveBlasWorkspace();

// The thread count an environment value asks for: a whole number from 1 on (the first entry of
// an OpenMP list), at most `cores`; 1 when the value is missing or not such a number.
int ThreadCount(const char* value, int cores);

// Lets CHOLMOD allocate through MallocLarge and its kin (chain/large_pages.h), so that the factor
// lies on huge pages. Call before the first CHOLMOD call.
void UseHugePagesInCholmod() noexcept;

// kAuto: METIS on the graph of the blocks of unknowns (see Factorise) for a system of
// kBlockOrderingFrom unknowns or more whose blocks hold two unknowns or more on average, else
// CHOLMOD's own choice (AMD, and METIS too when AMD's factor is much fuller than N). kBlockMetis
// forces the former; kAmd, kMetis and kNesdis force CHOLMOD's methods on the whole normal matrix.
//
// Measured with one thread on 2D networks (two coordinates and an orientation per point) from
// 700 to 100 000 points, METIS on the point graph gave the sparsest factor and the shortest run at
// every size (at 100 000 points analysis 0.7 s against 1.9 s, a factor 2 % smaller than CHOLMOD's
// METIS). On a levelling network every block is a single unknown: there METIS on the whole graph
// takes seconds where AMD takes a fraction of one, and CHOLMOD's choice stays.
enum class Ordering { kAuto, kAmd, kMetis, kNesdis, kBlockMetis };

inline constexpr int kBlockOrderingFrom = 5000;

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
  // `blocks` (empty, or one entry per reduced unknown) numbers blocks of unknowns that are
  // eliminated together, such as the coordinates of a point with the orientation of its direction
  // set: the block ordering orders the graph of the blocks (one node per block, an edge where N
  // couples two blocks) with METIS and keeps the unknowns of a block together. That graph has a
  // third of the nodes of N's, so METIS takes a fraction of the time, and the factor is as sparse.
  bool Factorise(Ordering ordering, std::span<const int> blocks, int& singular, std::string& error);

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
  // a N⁻¹ aᵀ for the row a with the coefficients `coefficient` at the reduced indices `index`
  // (an index below 0 is skipped: a held unknown); NaN when an entry it needs is not in the
  // pattern. Finds the entries pair by pair searching each supernode's rows only forward, and
  // sums in the order of the row (the same sum as entry by entry with Inverse()).
  double QuadraticForm(std::span<const int> index, std::span<const double> coefficient) const;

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
  bool OrderBlocks(std::span<const int> blocks, std::vector<int>& perm, std::string& error);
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
  bool block_ordering_ = false;
  StepTimes times_;
};

}  // namespace lota::chain
