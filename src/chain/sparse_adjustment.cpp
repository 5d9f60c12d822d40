#include "chain/sparse_adjustment.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <limits>
#include <omp.h>
#include <sched.h>
#include <thread>

#include <cholmod.h>

extern "C" {
void dtrsm_(const char* side, const char* uplo, const char* transa, const char* diag, const int* m,
            const int* n, const double* alpha, const double* a, const int* lda, double* b,
            const int* ldb);
void dsymm_(const char* side, const char* uplo, const int* m, const int* n, const double* alpha,
            const double* a, const int* lda, const double* b, const int* ldb, const double* beta,
            double* c, const int* ldc);
void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
            const double* alpha, const double* a, const int* lda, const double* b, const int* ldb,
            const double* beta, double* c, const int* ldc);
void dpotri_(const char* uplo, const int* n, double* a, const int* lda, int* info);
}

namespace lota::chain {

namespace {

// A pivot whose ratio to the diagonal of N is below this is taken as a breakdown: the unknown is
// not determined by the unknowns eliminated before it. The ratio does not change when rows or
// unknowns are scaled, so weights of any size are judged alike.
constexpr double kPivotRatio = 1e-12;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

std::string StatusText(int status) {
  switch (status) {
    case CHOLMOD_OUT_OF_MEMORY: return "zu wenig Speicher";
    case CHOLMOD_TOO_LARGE: return "Problem zu groß";
    case CHOLMOD_INVALID: return "ungültige Eingabe";
    case CHOLMOD_NOT_INSTALLED: return "Methode nicht verfügbar";
    case CHOLMOD_NOT_POSDEF: return "Matrix nicht positiv definit";
    default: return "CHOLMOD-Status " + std::to_string(status);
  }
}

}  // namespace

int SetComputeThreads() {
  int cores = 0;
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) cores = CPU_COUNT(&set);
  if (cores <= 0) cores = static_cast<int>(std::thread::hardware_concurrency());
  if (cores <= 0) cores = 1;
  omp_set_num_threads(cores);
  // OpenBLAS is reached through the BLAS alternative; its own thread setter is looked up so that
  // another BLAS works as well.
  using SetThreads = void (*)(int);
  if (auto f = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "openblas_set_num_threads"))) {
    f(cores);
  }
  return cores;
}

SparseNormalEquations::SparseNormalEquations() {
  common_ = new cholmod_common;
  cholmod_start(common_);
  common_->error_handler = nullptr;
  common_->print = 0;
  common_->supernodal = CHOLMOD_SUPERNODAL;
}

SparseNormalEquations::~SparseNormalEquations() {
  Release();
  cholmod_finish(common_);
  delete common_;
}

void SparseNormalEquations::Release() {
  if (factor_) cholmod_free_factor(&factor_, common_);
  if (normal_) {
    auto* a = static_cast<cholmod_sparse*>(normal_);
    cholmod_free_sparse(&a, common_);
    normal_ = nullptr;
  }
}

bool SparseNormalEquations::Assemble(const DesignRows& rows, std::span<const double> weights,
                                     std::span<const double> absolute, std::span<const int> reduced,
                                     int n, const std::vector<std::vector<int>>& cliques,
                                     std::string& error) {
  const auto t0 = std::chrono::steady_clock::now();
  Release();
  inverted_ = false;
  n_ = n;
  const std::int64_t m = rows.Rows();
  // Column lists: for each reduced unknown the design entries that carry it.
  std::vector<std::int64_t> cstart(static_cast<std::size_t>(n) + 1, 0);
  for (std::int64_t e = 0; e < rows.start[m]; ++e) {
    const int j = reduced[rows.unknown[e] - 1];
    if (j >= 0) ++cstart[j + 1];
  }
  for (int j = 0; j < n; ++j) cstart[j + 1] += cstart[j];
  std::vector<std::int64_t> centry(static_cast<std::size_t>(cstart[n]));
  std::vector<std::int32_t> crow(static_cast<std::size_t>(cstart[n]));
  {
    std::vector<std::int64_t> fill(cstart.begin(), cstart.end() - 1);
    for (std::int64_t r = 0; r < m; ++r) {
      for (std::int64_t e = rows.start[r]; e < rows.start[r + 1]; ++e) {
        const int j = reduced[rows.unknown[e] - 1];
        if (j < 0) continue;
        centry[fill[j]] = e;
        crow[fill[j]++] = static_cast<std::int32_t>(r);
      }
    }
  }
  // Cliques by column.
  std::vector<std::int64_t> qstart(static_cast<std::size_t>(n) + 1, 0);
  for (const auto& c : cliques) {
    for (int j : c) ++qstart[j + 1];
  }
  for (int j = 0; j < n; ++j) qstart[j + 1] += qstart[j];
  std::vector<std::int32_t> qlist(static_cast<std::size_t>(qstart[n]));
  {
    std::vector<std::int64_t> fill(qstart.begin(), qstart.end() - 1);
    for (std::size_t c = 0; c < cliques.size(); ++c) {
      for (int j : cliques[c]) qlist[fill[j]++] = static_cast<std::int32_t>(c);
    }
  }

  // The upper triangle of N column by column (rows i ≤ j), and b.
  std::vector<int> colptr(static_cast<std::size_t>(n) + 1, 0);
  std::vector<int> rowind;
  std::vector<double> values;
  rowind.reserve(static_cast<std::size_t>(cstart[n]) * 3);
  values.reserve(static_cast<std::size_t>(cstart[n]) * 3);
  std::vector<int> mark(static_cast<std::size_t>(n), -1);
  std::vector<double> work(static_cast<std::size_t>(n), 0.0);
  std::vector<int> pattern;
  diagonal_.assign(static_cast<std::size_t>(n), 0.0);
  rhs_.assign(static_cast<std::size_t>(n), 0.0);
  for (int j = 0; j < n; ++j) {
    pattern.clear();
    mark[j] = j;
    work[j] = 0.0;
    pattern.push_back(j);
    double b = 0.0;
    for (std::int64_t k = cstart[j]; k < cstart[j + 1]; ++k) {
      const std::int64_t r = crow[k];
      const double pa = weights[r] * rows.coefficient[centry[k]];
      b += pa * absolute[r];
      for (std::int64_t f = rows.start[r]; f < rows.start[r + 1]; ++f) {
        const int i = reduced[rows.unknown[f] - 1];
        if (i < 0 || i > j) continue;
        if (mark[i] != j) {
          mark[i] = j;
          work[i] = 0.0;
          pattern.push_back(i);
        }
        work[i] += pa * rows.coefficient[f];
      }
    }
    for (std::int64_t k = qstart[j]; k < qstart[j + 1]; ++k) {
      for (int i : cliques[qlist[k]]) {
        if (i > j || mark[i] == j) continue;
        mark[i] = j;
        work[i] = 0.0;
        pattern.push_back(i);
      }
    }
    std::sort(pattern.begin(), pattern.end());
    for (int i : pattern) {
      rowind.push_back(i);
      values.push_back(work[i]);
    }
    diagonal_[j] = work[j];
    rhs_[j] = b;
    if (rowind.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
      error = "Normalgleichungsmatrix zu groß";
      return false;
    }
    colptr[j + 1] = static_cast<int>(rowind.size());
  }
  normal_nnz_ = static_cast<std::int64_t>(rowind.size());
  cholmod_sparse* a = cholmod_allocate_sparse(static_cast<std::size_t>(n), static_cast<std::size_t>(n),
                                              rowind.size(), 1, 1, 1, CHOLMOD_REAL, common_);
  if (!a) {
    error = "CHOLMOD: Normalgleichungsmatrix nicht anlegbar (" + StatusText(common_->status) + ")";
    return false;
  }
  std::memcpy(a->p, colptr.data(), colptr.size() * sizeof(int));
  std::memcpy(a->i, rowind.data(), rowind.size() * sizeof(int));
  std::memcpy(a->x, values.data(), values.size() * sizeof(double));
  normal_ = a;
  times_.assemble = Seconds(t0);
  return true;
}

bool SparseNormalEquations::Factorise(Ordering ordering, int& singular, std::string& error) {
  singular = -1;
  auto* a = static_cast<cholmod_sparse*>(normal_);
  if (!a) {
    error = "Normalgleichungen fehlen";
    return false;
  }
  if (n_ == 0) {
    error = "keine Unbekannten";
    return false;
  }
  switch (ordering) {
    case Ordering::kAuto:
      common_->nmethods = 0;
      break;
    case Ordering::kAmd:
      common_->nmethods = 1;
      common_->method[0].ordering = CHOLMOD_AMD;
      break;
    case Ordering::kMetis:
      common_->nmethods = 1;
      common_->method[0].ordering = CHOLMOD_METIS;
      break;
    case Ordering::kNesdis:
      common_->nmethods = 1;
      common_->method[0].ordering = CHOLMOD_NESDIS;
      break;
  }
  auto t0 = std::chrono::steady_clock::now();
  factor_ = cholmod_analyze(a, common_);
  times_.analyse = Seconds(t0);
  if (!factor_ || common_->status < CHOLMOD_OK) {
    error = "CHOLMOD-Analyse fehlgeschlagen (" + StatusText(common_->status) + ")";
    return false;
  }
  t0 = std::chrono::steady_clock::now();
  const int ok = cholmod_factorize(a, factor_, common_);
  times_.factorise = Seconds(t0);
  if (!ok || common_->status < CHOLMOD_OK) {
    error = "CHOLMOD-Zerlegung fehlgeschlagen (" + StatusText(common_->status) + ")";
    return false;
  }
  const int* perm = static_cast<const int*>(factor_->Perm);
  if (common_->status == CHOLMOD_NOT_POSDEF || factor_->minor < factor_->n) {
    singular = perm[factor_->minor];
    error = "Normalgleichungsmatrix singulär";
    return false;
  }
  if (!factor_->is_super || !factor_->is_ll) {
    error = "CHOLMOD lieferte keine supernodale Zerlegung";
    return false;
  }
  // Pivot test and the maps for the selected inverse.
  const int nsuper = static_cast<int>(factor_->nsuper);
  const int* super = static_cast<const int*>(factor_->super);
  const int* pi = static_cast<const int*>(factor_->pi);
  const int* px = static_cast<const int*>(factor_->px);
  const int* ls = static_cast<const int*>(factor_->s);
  const double* lx = static_cast<const double*>(factor_->x);
  min_pivot_ratio_ = 1.0;
  col_super_.assign(static_cast<std::size_t>(n_), 0);
  inv_perm_.assign(static_cast<std::size_t>(n_), 0);
  for (int k = 0; k < n_; ++k) inv_perm_[perm[k]] = k;
  for (int s = 0; s < nsuper; ++s) {
    const int k1 = super[s], k2 = super[s + 1], nsrow = pi[s + 1] - pi[s];
    for (int k = k1; k < k2; ++k) {
      col_super_[k] = s;
      const double l = lx[px[s] + (k - k1) * nsrow + (k - k1)];
      const double d = diagonal_[perm[k]];
      if (d > 0.0) min_pivot_ratio_ = std::min(min_pivot_ratio_, l * l / d);
      if (!(l * l > kPivotRatio * d)) {
        singular = perm[k];
        error = "Normalgleichungsmatrix singulär";
        return false;
      }
    }
    for (int r = 1; r < nsrow; ++r) {
      if (ls[pi[s] + r] <= ls[pi[s] + r - 1]) {
        error = "CHOLMOD: Zeilenindizes eines Superknotens nicht aufsteigend";
        return false;
      }
    }
  }
  return true;
}

double SparseNormalEquations::FactorNonZeros() const {
  return factor_ ? static_cast<double>(factor_->xsize) : 0.0;
}

std::string SparseNormalEquations::OrderingName() const {
  if (!factor_) return "";
  switch (factor_->ordering) {
    case CHOLMOD_NATURAL: return "natürlich";
    case CHOLMOD_GIVEN: return "vorgegeben";
    case CHOLMOD_AMD: return "AMD";
    case CHOLMOD_METIS: return "METIS (Nested Dissection)";
    case CHOLMOD_NESDIS: return "CHOLMOD Nested Dissection";
    case CHOLMOD_COLAMD: return "COLAMD";
    default: return "Ordnung " + std::to_string(factor_->ordering);
  }
}

bool SparseNormalEquations::Solve(std::span<const double> rhs, int columns, std::vector<double>& x,
                                  std::string& error) {
  if (!factor_ || inverted_) {
    error = "keine Zerlegung zum Lösen";
    return false;
  }
  const auto t0 = std::chrono::steady_clock::now();
  cholmod_dense* b = cholmod_allocate_dense(static_cast<std::size_t>(n_), static_cast<std::size_t>(columns),
                                            static_cast<std::size_t>(n_), CHOLMOD_REAL, common_);
  if (!b) {
    error = "CHOLMOD: " + StatusText(common_->status);
    return false;
  }
  std::memcpy(b->x, rhs.data(), static_cast<std::size_t>(n_) * columns * sizeof(double));
  cholmod_dense* sol = cholmod_solve(CHOLMOD_A, factor_, b, common_);
  cholmod_free_dense(&b, common_);
  if (!sol || common_->status < CHOLMOD_OK) {
    if (sol) cholmod_free_dense(&sol, common_);
    error = "CHOLMOD-Lösung fehlgeschlagen (" + StatusText(common_->status) + ")";
    return false;
  }
  const double* sx = static_cast<const double*>(sol->x);
  x.assign(sx, sx + static_cast<std::size_t>(n_) * columns);
  cholmod_free_dense(&sol, common_);
  times_.solve += Seconds(t0);
  return true;
}

bool SparseNormalEquations::SolveNormalEquations(const DesignRows& rows,
                                                 std::span<const double> weights,
                                                 std::span<const int> reduced,
                                                 std::vector<double>& x, std::string& error) {
  if (!Solve(rhs_, 1, x, error)) return false;
  // One step of iterative refinement with the residual b − N x, where N x = Aᵀ P (A x) is formed
  // row by row.
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<double> r(rhs_);
  const std::int64_t m = rows.Rows();
  for (std::int64_t i = 0; i < m; ++i) {
    double ax = 0.0;
    for (std::int64_t e = rows.start[i]; e < rows.start[i + 1]; ++e) {
      const int j = reduced[rows.unknown[e] - 1];
      if (j >= 0) ax += rows.coefficient[e] * x[j];
    }
    const double pax = weights[i] * ax;
    for (std::int64_t e = rows.start[i]; e < rows.start[i + 1]; ++e) {
      const int j = reduced[rows.unknown[e] - 1];
      if (j >= 0) r[j] -= rows.coefficient[e] * pax;
    }
  }
  times_.solve += Seconds(t0);
  std::vector<double> dx;
  if (!Solve(r, 1, dx, error)) return false;
  for (int j = 0; j < n_; ++j) x[j] += dx[j];
  return true;
}

bool SparseNormalEquations::SelectedInverse(std::string& error) {
  if (!factor_ || inverted_) {
    error = "keine Zerlegung zum Invertieren";
    return false;
  }
  const auto t0 = std::chrono::steady_clock::now();
  const int nsuper = static_cast<int>(factor_->nsuper);
  const int* super = static_cast<const int*>(factor_->super);
  const int* pi = static_cast<const int*>(factor_->pi);
  const int* px = static_cast<const int*>(factor_->px);
  const int* ls = static_cast<const int*>(factor_->s);
  double* x = static_cast<double*>(factor_->x);

  // Work space sized for the largest supernode.
  std::size_t max_nr = 0, max_nrc = 0, max_c2 = 0;
  for (int s = 0; s < nsuper; ++s) {
    const std::size_t nscol = static_cast<std::size_t>(super[s + 1] - super[s]);
    const std::size_t nr = static_cast<std::size_t>(pi[s + 1] - pi[s]) - nscol;
    max_nr = std::max(max_nr, nr);
    max_nrc = std::max(max_nrc, nr * nscol);
    max_c2 = std::max(max_c2, nscol * nscol);
  }
  std::vector<double> zrr(max_nr * max_nr), lhat(max_nrc), y(max_nrc), t(max_c2);
  std::vector<int> pos(max_nr);

  const char L = 'L', R = 'R', N = 'N', T = 'T';
  const double one = 1.0, zero = 0.0;
  for (int s = nsuper - 1; s >= 0; --s) {
    const int k1 = super[s], nscol = super[s + 1] - k1;
    const int nsrow = pi[s + 1] - pi[s];
    const int nr = nsrow - nscol;
    double* xs = x + px[s];
    const int* rows = ls + pi[s] + nscol;  // the rows below the diagonal block

    // T = (L_JJ L_JJᵀ)⁻¹, lower triangle.
    for (int c = 0; c < nscol; ++c) {
      for (int r = c; r < nscol; ++r) t[static_cast<std::size_t>(c) * nscol + r] = xs[static_cast<std::size_t>(c) * nsrow + r];
    }
    int info = 0;
    dpotri_(&L, &nscol, t.data(), &nscol, &info);
    if (info != 0) {
      error = "Inversion eines Diagonalblocks fehlgeschlagen (LAPACK " + std::to_string(info) + ")";
      return false;
    }
    if (nr > 0) {
      // Lhat = L_RJ L_JJ⁻¹.
      for (int c = 0; c < nscol; ++c) {
        std::memcpy(&lhat[static_cast<std::size_t>(c) * nr], xs + static_cast<std::size_t>(c) * nsrow + nscol,
                    sizeof(double) * static_cast<std::size_t>(nr));
      }
      dtrsm_(&R, &L, &N, &N, &nr, &nscol, &one, xs, &nsrow, lhat.data(), &nr);
      // Gather the lower triangle of Z_RR from the supernodes that own the rows of R.
      for (int a = 0; a < nr;) {
        const int ks = col_super_[rows[a]];
        const int kk1 = super[ks], kk2 = super[ks + 1];
        const int knsrow = pi[ks + 1] - pi[ks];
        const int* krows = ls + pi[ks];
        const double* kx = x + px[ks];
        // Positions in supernode ks of rows a .. nr − 1 (all of them lie in its pattern).
        int p = kk2 - kk1;
        for (int b = a; b < nr; ++b) {
          const int rb = rows[b];
          if (rb < kk2) {
            pos[b] = rb - kk1;
          } else {
            while (p < knsrow && krows[p] < rb) ++p;
            if (p >= knsrow || krows[p] != rb) {
              error = "Muster des Faktors unvollständig (Superknoten " + std::to_string(ks) + ")";
              return false;
            }
            pos[b] = p;
          }
        }
        int a_end = a;
        while (a_end < nr && rows[a_end] < kk2) ++a_end;
        for (int c = a; c < a_end; ++c) {
          const double* kcol = kx + static_cast<std::size_t>(rows[c] - kk1) * knsrow;
          double* zcol = &zrr[static_cast<std::size_t>(c) * nr];
          for (int b = c; b < nr; ++b) zcol[b] = kcol[pos[b]];
        }
        a = a_end;
      }
      // Y = Z_RR Lhat; Z_RJ = −Y; Z_JJ = T + Lhatᵀ Y.
      dsymm_(&L, &L, &nr, &nscol, &one, zrr.data(), &nr, lhat.data(), &nr, &zero, y.data(), &nr);
      dgemm_(&T, &N, &nscol, &nscol, &nr, &one, lhat.data(), &nr, y.data(), &nr, &one, t.data(),
             &nscol);
      for (int c = 0; c < nscol; ++c) {
        double* dst = xs + static_cast<std::size_t>(c) * nsrow + nscol;
        const double* src = &y[static_cast<std::size_t>(c) * nr];
        for (int b = 0; b < nr; ++b) dst[b] = -src[b];
      }
    }
    for (int c = 0; c < nscol; ++c) {
      for (int r = c; r < nscol; ++r) {
        xs[static_cast<std::size_t>(c) * nsrow + r] = t[static_cast<std::size_t>(c) * nscol + r];
      }
    }
  }
  inverted_ = true;
  times_.inverse = Seconds(t0);
  return true;
}

int SparseNormalEquations::Position(int s, int row) const {
  const int* super = static_cast<const int*>(factor_->super);
  const int* pi = static_cast<const int*>(factor_->pi);
  const int* ls = static_cast<const int*>(factor_->s);
  const int k1 = super[s], k2 = super[s + 1];
  if (row < k2) return row - k1;
  const int* b = ls + pi[s] + (k2 - k1);
  const int* e = ls + pi[s + 1];
  const int* it = std::lower_bound(b, e, row);
  if (it == e || *it != row) return -1;
  return static_cast<int>(it - (ls + pi[s]));
}

double SparseNormalEquations::Inverse(int i, int j) const {
  if (!inverted_) return std::numeric_limits<double>::quiet_NaN();
  int r = inv_perm_[i], c = inv_perm_[j];
  if (r < c) std::swap(r, c);
  const int s = col_super_[c];
  const int p = Position(s, r);
  if (p < 0) return std::numeric_limits<double>::quiet_NaN();
  const int* super = static_cast<const int*>(factor_->super);
  const int* pi = static_cast<const int*>(factor_->pi);
  const int* px = static_cast<const int*>(factor_->px);
  const double* x = static_cast<const double*>(factor_->x);
  const int nsrow = pi[s + 1] - pi[s];
  return x[px[s] + static_cast<std::size_t>(c - super[s]) * nsrow + p];
}

}  // namespace lota::chain
