#include "chain/sparse_adjustment.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <limits>
#include <new>
#include <omp.h>
#include <sched.h>
#include <thread>

#include <cholmod.h>

#include "chain/large_pages.h"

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

// The design entries of each reduced unknown, in row order: the design rows turned into columns,
// without the held unknowns.
struct DesignColumns {
  std::vector<std::int64_t> start;  // column j has the entries [start[j], start[j + 1])
  std::vector<std::int64_t> entry;  // index of the entry in the design rows
  std::vector<std::int32_t> row;
};

DesignColumns ColumnsOfRows(const DesignRows& rows, std::span<const int> reduced, int n) {
  const std::int64_t m = rows.Rows();
  DesignColumns c;
  c.start.assign(static_cast<std::size_t>(n) + 1, 0);
  for (std::int64_t e = 0; e < rows.start[m]; ++e) {
    const int j = reduced[rows.unknown[e] - 1];
    if (j >= 0) ++c.start[j + 1];
  }
  for (int j = 0; j < n; ++j) c.start[j + 1] += c.start[j];
  c.entry.resize(static_cast<std::size_t>(c.start[n]));
  c.row.resize(static_cast<std::size_t>(c.start[n]));
  std::vector<std::int64_t> fill(c.start.begin(), c.start.end() - 1);
  for (std::int64_t r = 0; r < m; ++r) {
    for (std::int64_t e = rows.start[r]; e < rows.start[r + 1]; ++e) {
      const int j = reduced[rows.unknown[e] - 1];
      if (j < 0) continue;
      c.entry[fill[j]] = e;
      c.row[fill[j]++] = static_cast<std::int32_t>(r);
    }
  }
  return c;
}

// The cliques that hold each reduced unknown.
struct CliqueColumns {
  std::vector<std::int64_t> start;  // column j has the cliques [start[j], start[j + 1])
  std::vector<std::int32_t> clique;
};

CliqueColumns CliquesByColumn(const std::vector<std::vector<int>>& cliques, int n) {
  CliqueColumns q;
  q.start.assign(static_cast<std::size_t>(n) + 1, 0);
  for (const auto& c : cliques) {
    for (int j : c) ++q.start[j + 1];
  }
  for (int j = 0; j < n; ++j) q.start[j + 1] += q.start[j];
  q.clique.resize(static_cast<std::size_t>(q.start[n]));
  std::vector<std::int64_t> fill(q.start.begin(), q.start.end() - 1);
  for (std::size_t c = 0; c < cliques.size(); ++c) {
    for (int j : cliques[c]) q.clique[fill[j]++] = static_cast<std::int32_t>(c);
  }
  return q;
}

// Forms N = Aᵀ P A and b = Aᵀ P l one column at a time: the rows i ≤ j of column j are gathered
// in a dense work column, their indices marked so that each is listed once.
class ColumnAssembler {
 public:
  ColumnAssembler(const DesignRows& rows, std::span<const double> weights,
                  std::span<const double> absolute, std::span<const int> reduced, int n,
                  const std::vector<std::vector<int>>& cliques)
      : rows_(rows), weights_(weights), absolute_(absolute), reduced_(reduced), cliques_(cliques),
        columns_(ColumnsOfRows(rows, reduced, n)), clique_columns_(CliquesByColumn(cliques, n)),
        mark_(static_cast<std::size_t>(n), -1), work_(static_cast<std::size_t>(n), 0.0) {}

  // Design entries of all columns, for sizing the result.
  std::int64_t DesignEntries() const { return columns_.start.back(); }

  // Forms column j and returns b(j). Pattern() then lists its rows i ≤ j in ascending order
  // (clique members with the value 0 included), Value(i) gives N(i, j).
  double Column(int j) {
    pattern_.clear();
    mark_[j] = j;
    work_[j] = 0.0;
    pattern_.push_back(j);
    double b = 0.0;
    for (std::int64_t k = columns_.start[j]; k < columns_.start[j + 1]; ++k) {
      const std::int64_t r = columns_.row[k];
      const double pa = weights_[r] * rows_.coefficient[columns_.entry[k]];
      b += pa * absolute_[r];
      for (std::int64_t f = rows_.start[r]; f < rows_.start[r + 1]; ++f) {
        const int i = reduced_[rows_.unknown[f] - 1];
        if (i < 0 || i > j) continue;
        Touch(i, j);
        work_[i] += pa * rows_.coefficient[f];
      }
    }
    for (std::int64_t k = clique_columns_.start[j]; k < clique_columns_.start[j + 1]; ++k) {
      for (int i : cliques_[clique_columns_.clique[k]]) {
        if (i <= j) Touch(i, j);
      }
    }
    std::sort(pattern_.begin(), pattern_.end());
    return b;
  }
  const std::vector<int>& Pattern() const { return pattern_; }
  double Value(int i) const { return work_[i]; }

 private:
  // Adds row i to the pattern of column j the first time it is met.
  void Touch(int i, int j) {
    if (mark_[i] == j) return;
    mark_[i] = j;
    work_[i] = 0.0;
    pattern_.push_back(i);
  }

  const DesignRows& rows_;
  std::span<const double> weights_, absolute_;
  std::span<const int> reduced_;
  const std::vector<std::vector<int>>& cliques_;
  DesignColumns columns_;
  CliqueColumns clique_columns_;
  std::vector<int> mark_;
  std::vector<double> work_;
  std::vector<int> pattern_;
};

// The arrays of a supernodal factor, with CHOLMOD's names. Supernode s holds the columns
// super[s] .. super[s + 1] − 1; its row indices are ls[pi[s]] .. ls[pi[s + 1] − 1], the
// diagonal block's first; its values stand column by column from x[px[s]].
struct Supernodes {
  explicit Supernodes(cholmod_factor* f)
      : count(static_cast<int>(f->nsuper)), super(static_cast<const int*>(f->super)),
        pi(static_cast<const int*>(f->pi)), px(static_cast<const int*>(f->px)),
        ls(static_cast<const int*>(f->s)), x(static_cast<double*>(f->x)) {}
  int Columns(int s) const { return super[s + 1] - super[s]; }
  int Rows(int s) const { return pi[s + 1] - pi[s]; }

  int count;
  const int* super;
  const int* pi;
  const int* px;
  const int* ls;
  double* x;
};

// Work space of the selected inversion, sized for the largest supernode. For the supernode at
// hand, J are its columns and R its rows below the diagonal block.
struct InverseWork {
  explicit InverseWork(const Supernodes& f) {
    std::size_t max_nr = 0, max_nrc = 0, max_c2 = 0;
    for (int s = 0; s < f.count; ++s) {
      const std::size_t nscol = static_cast<std::size_t>(f.Columns(s));
      const std::size_t nr = static_cast<std::size_t>(f.Rows(s)) - nscol;
      max_nr = std::max(max_nr, nr);
      max_nrc = std::max(max_nrc, nr * nscol);
      max_c2 = std::max(max_c2, nscol * nscol);
    }
    zrr.resize(max_nr * max_nr);
    lhat.resize(max_nrc);
    y.resize(max_nrc);
    t.resize(max_c2);
    pos.resize(max_nr);
  }
  std::vector<double> zrr;   // Z_RR, lower triangle
  std::vector<double> lhat;  // L_RJ L_JJ⁻¹
  std::vector<double> y;     // Z_RR Lhat
  std::vector<double> t;     // (L_JJ L_JJᵀ)⁻¹, then Z_JJ
  std::vector<int> pos;      // positions of the rows R within the supernode that owns them
};

// T = (L_JJ L_JJᵀ)⁻¹ of supernode s, lower triangle.
bool InvertDiagonalBlock(const Supernodes& f, int s, InverseWork& w, std::string& error) {
  const int nscol = f.Columns(s), nsrow = f.Rows(s);
  const double* xs = f.x + f.px[s];
  for (int c = 0; c < nscol; ++c) {
    for (int r = c; r < nscol; ++r) w.t[static_cast<std::size_t>(c) * nscol + r] = xs[static_cast<std::size_t>(c) * nsrow + r];
  }
  const char L = 'L';
  int info = 0;
  dpotri_(&L, &nscol, w.t.data(), &nscol, &info);
  if (info != 0) {
    error = "Inversion eines Diagonalblocks fehlgeschlagen (LAPACK " + std::to_string(info) + ")";
    return false;
  }
  return true;
}

// Lhat = L_RJ L_JJ⁻¹ of supernode s.
void SolveLowerBlock(const Supernodes& f, int s, InverseWork& w) {
  const int nscol = f.Columns(s), nsrow = f.Rows(s), nr = nsrow - nscol;
  const double* xs = f.x + f.px[s];
  for (int c = 0; c < nscol; ++c) {
    std::memcpy(&w.lhat[static_cast<std::size_t>(c) * nr], xs + static_cast<std::size_t>(c) * nsrow + nscol,
                sizeof(double) * static_cast<std::size_t>(nr));
  }
  const char R = 'R', L = 'L', N = 'N';
  const double one = 1.0;
  dtrsm_(&R, &L, &N, &N, &nr, &nscol, &one, xs, &nsrow, w.lhat.data(), &nr);
}

// Gathers the lower triangle of Z_RR of supernode s from the supernodes that own the rows of R
// (all inverted already, as they come later in the elimination).
bool GatherRowBlock(const Supernodes& f, const std::vector<int>& col_super, int s, InverseWork& w,
                    std::string& error) {
  const int nscol = f.Columns(s), nr = f.Rows(s) - nscol;
  const int* rows = f.ls + f.pi[s] + nscol;
  for (int a = 0; a < nr;) {
    const int ks = col_super[rows[a]];
    const int kk1 = f.super[ks], kk2 = f.super[ks + 1];
    const int knsrow = f.Rows(ks);
    const int* krows = f.ls + f.pi[ks];
    const double* kx = f.x + f.px[ks];
    // Positions in supernode ks of rows a .. nr − 1 (all of them lie in its pattern).
    int p = kk2 - kk1;
    for (int b = a; b < nr; ++b) {
      const int rb = rows[b];
      if (rb < kk2) {
        w.pos[b] = rb - kk1;
      } else {
        while (p < knsrow && krows[p] < rb) ++p;
        if (p >= knsrow || krows[p] != rb) {
          error = "Muster des Faktors unvollständig (Superknoten " + std::to_string(ks) + ")";
          return false;
        }
        w.pos[b] = p;
      }
    }
    int a_end = a;
    while (a_end < nr && rows[a_end] < kk2) ++a_end;
    for (int c = a; c < a_end; ++c) {
      const double* kcol = kx + static_cast<std::size_t>(rows[c] - kk1) * knsrow;
      double* zcol = &w.zrr[static_cast<std::size_t>(c) * nr];
      for (int b = c; b < nr; ++b) zcol[b] = kcol[w.pos[b]];
    }
    a = a_end;
  }
  return true;
}

// Y = Z_RR Lhat; Z_RJ = −Y into the factor's storage; Z_JJ = T + Lhatᵀ Y into T.
void InvertRowBlock(const Supernodes& f, int s, InverseWork& w) {
  const int nscol = f.Columns(s), nsrow = f.Rows(s), nr = nsrow - nscol;
  const char L = 'L', N = 'N', T = 'T';
  const double one = 1.0, zero = 0.0;
  dsymm_(&L, &L, &nr, &nscol, &one, w.zrr.data(), &nr, w.lhat.data(), &nr, &zero, w.y.data(), &nr);
  dgemm_(&T, &N, &nscol, &nscol, &nr, &one, w.lhat.data(), &nr, w.y.data(), &nr, &one, w.t.data(),
         &nscol);
  double* xs = f.x + f.px[s];
  for (int c = 0; c < nscol; ++c) {
    double* dst = xs + static_cast<std::size_t>(c) * nsrow + nscol;
    const double* src = &w.y[static_cast<std::size_t>(c) * nr];
    for (int b = 0; b < nr; ++b) dst[b] = -src[b];
  }
}

// Z_JJ (lower triangle) into the factor's storage.
void StoreDiagonalBlock(const Supernodes& f, int s, const InverseWork& w) {
  const int nscol = f.Columns(s), nsrow = f.Rows(s);
  double* xs = f.x + f.px[s];
  for (int c = 0; c < nscol; ++c) {
    for (int r = c; r < nscol; ++r) {
      xs[static_cast<std::size_t>(c) * nsrow + r] = w.t[static_cast<std::size_t>(c) * nscol + r];
    }
  }
}

// The number of blocks, an unknown without a block (−1) counted as one of its own.
int BlockCount(std::span<const int> blocks) {
  int largest = -1;
  for (int b : blocks) largest = std::max(largest, b);
  std::vector<char> seen(static_cast<std::size_t>(largest) + 1, 0);
  int count = 0;
  for (int b : blocks) {
    if (b < 0) {
      ++count;
    } else if (!seen[b]) {
      seen[b] = 1;
      ++count;
    }
  }
  return count;
}

}  // namespace

int ThreadCount(const char* value, int cores) {
  if (value == nullptr || *value == '\0') return 1;
  char* end = nullptr;
  errno = 0;
  const long n = std::strtol(value, &end, 10);
  // OpenMP allows a list ("2,1" for nested levels); its first entry is the outer count.
  if (errno != 0 || end == value || (*end != '\0' && *end != ',') || n < 1) return 1;
  return static_cast<int>(std::min<long>(n, std::max(cores, 1)));
}

int SetComputeThreads() {
  int cores = 0;
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) cores = CPU_COUNT(&set);
  if (cores <= 0) cores = static_cast<int>(std::thread::hardware_concurrency());
  if (cores <= 0) cores = 1;
  const int omp = ThreadCount(std::getenv("OMP_NUM_THREADS"), cores);
  const int blas = ThreadCount(std::getenv("OPENBLAS_NUM_THREADS"), cores);
  omp_set_num_threads(omp);
  // CHOLMOD's parallel loops ask for a fixed team of 4 threads whatever the count above says; with
  // one thread wanted they run in the calling thread only.
  omp_set_max_active_levels(omp > 1 ? 1 : 0);
  // OpenBLAS is reached through the BLAS alternative; its own thread setter is looked up so that
  // another BLAS works as well.
  using SetThreads = void (*)(int);
  if (auto f = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "openblas_set_num_threads"))) {
    f(blas);
  }
  return std::max(omp, blas);
}

// The threads of this process now: the caller and the BLAS library's workers, which it starts when
// it is loaded.
int ProcessThreads() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 1;
  char line[256];
  int threads = 1;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, "Threads: %d", &threads) == 1) break;
  }
  std::fclose(status);
  return std::max(threads, 1);
}

void ReserveBlasWorkspace() {
  using Potrf = void (*)(const char*, const int*, double*, const int*, int*);
  // Looked up like the thread setter, so that another LAPACK works as well.
  const auto potrf = reinterpret_cast<Potrf>(dlsym(RTLD_DEFAULT, "dpotrf_"));
  if (potrf == nullptr) return;
  cpu_set_t allowed;
  const bool pinnable = sched_getaffinity(0, sizeof allowed, &allowed) == 0;
  const int cpus = pinnable ? std::max(CPU_COUNT(&allowed), 1) : 1;
  // The library keeps a workspace (128 MiB and a little) per processor that a thread ran on and
  // one per worker; the workers take theirs when they first run, which may be after this point.
  // Room for all of them and a margin is asked for first.
  const int workers = ProcessThreads() - 1;
  const std::size_t probe_size = static_cast<std::size_t>(cpus + workers) * (std::size_t{136} << 20) +
                                 (std::size_t{64} << 20);
  void* probe = std::malloc(probe_size);
  if (probe == nullptr) throw std::bad_alloc();
  std::free(probe);
  // A Cholesky factorisation of order 1 takes the workspace of the processor it runs on and gives
  // it back to the library's pool, where the later calls on that processor find it: so it runs
  // once on each processor this process may use.
  const auto take = [potrf] {
    const char lower = 'L';
    const int order = 1;
    double a = 1.0;
    int info = 0;
    potrf(&lower, &order, &a, &order, &info);
  };
  if (!pinnable) {
    take();
    return;
  }
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &allowed)) continue;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    if (sched_setaffinity(0, sizeof one, &one) == 0) take();
  }
  sched_setaffinity(0, sizeof allowed, &allowed);
}

void UseHugePagesInCholmod() noexcept {
  SuiteSparse_config.malloc_func = MallocLarge;
  SuiteSparse_config.calloc_func = CallocLarge;
  SuiteSparse_config.realloc_func = ReallocLarge;
  SuiteSparse_config.free_func = std::free;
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
  ColumnAssembler columns(rows, weights, absolute, reduced, n, cliques);
  // The upper triangle of N column by column (rows i ≤ j), written straight into CHOLMOD's
  // arrays: room for more entries than N will have (only the pages written are ever touched),
  // grown when a dense system needs more, and cut to size at the end.
  std::size_t room = std::max<std::size_t>(static_cast<std::size_t>(columns.DesignEntries()) * 4 +
                                               static_cast<std::size_t>(n), 1);
  room = std::min<std::size_t>(room, std::numeric_limits<int>::max());
  cholmod_sparse* a = cholmod_allocate_sparse(static_cast<std::size_t>(n), static_cast<std::size_t>(n), room, 1,
                                              1, 1, CHOLMOD_REAL, common_);
  if (!a) {
    error = "CHOLMOD: Normalgleichungsmatrix nicht anlegbar (" + StatusText(common_->status) + ")";
    return false;
  }
  normal_ = a;
  diagonal_.assign(static_cast<std::size_t>(n), 0.0);
  rhs_.assign(static_cast<std::size_t>(n), 0.0);
  auto* colptr = static_cast<int*>(a->p);
  auto* rowind = static_cast<int*>(a->i);
  auto* values = static_cast<double*>(a->x);
  std::size_t count = 0;
  colptr[0] = 0;
  for (int j = 0; j < n; ++j) {
    const double b = columns.Column(j);
    const std::vector<int>& pattern = columns.Pattern();
    if (count + pattern.size() > a->nzmax) {
      const std::size_t limit = std::numeric_limits<int>::max();
      if (count + pattern.size() > limit) {
        error = "Normalgleichungsmatrix zu groß";
        return false;
      }
      const std::size_t grown = std::min(std::max(2 * a->nzmax, count + pattern.size()), limit);
      if (!cholmod_reallocate_sparse(grown, a, common_)) {
        error = "CHOLMOD: Normalgleichungsmatrix nicht anlegbar (" + StatusText(common_->status) + ")";
        return false;
      }
      rowind = static_cast<int*>(a->i);
      values = static_cast<double*>(a->x);
    }
    for (int i : pattern) {
      rowind[count] = i;
      values[count++] = columns.Value(i);
    }
    diagonal_[j] = columns.Value(j);
    rhs_[j] = b;
    colptr[j + 1] = static_cast<int>(count);
  }
  normal_nnz_ = static_cast<std::int64_t>(count);
  if (!cholmod_reallocate_sparse(std::max<std::size_t>(count, 1), a, common_)) {
    error = "CHOLMOD: Normalgleichungsmatrix nicht anlegbar (" + StatusText(common_->status) + ")";
    return false;
  }
  times_.assemble = Seconds(t0);
  return true;
}

// The permutation of the n unknowns that METIS finds for the graph of their blocks: the
// unknowns of each block one after the other (ascending), the blocks in METIS's order.
bool SparseNormalEquations::OrderBlocks(std::span<const int> blocks, std::vector<int>& perm,
                                        std::string& error) {
  // Blocks numbered 0 .. nb − 1 in the order of their first unknown; members of each block.
  std::vector<int> block_of(static_cast<std::size_t>(n_));
  std::vector<int> renumber;
  int nb = 0;
  {
    int largest = -1;
    for (int b : blocks) largest = std::max(largest, b);
    renumber.assign(static_cast<std::size_t>(largest) + 1, -1);
    for (int i = 0; i < n_; ++i) {
      const int b = blocks.empty() ? -1 : blocks[static_cast<std::size_t>(i)];
      if (b < 0) {
        block_of[i] = nb++;  // an unknown in no block stands alone
      } else {
        if (renumber[b] < 0) renumber[b] = nb++;
        block_of[i] = renumber[b];
      }
    }
  }
  std::vector<int> member_start(static_cast<std::size_t>(nb) + 1, 0);
  for (int i = 0; i < n_; ++i) ++member_start[block_of[i] + 1];
  for (int b = 0; b < nb; ++b) member_start[b + 1] += member_start[b];
  std::vector<int> members(static_cast<std::size_t>(n_));
  {
    std::vector<int> fill(member_start.begin(), member_start.end() - 1);
    for (int i = 0; i < n_; ++i) members[fill[block_of[i]]++] = i;
  }
  // The block graph, upper triangle: for each block the blocks of smaller number it is coupled
  // with, each once. First every coupling of N with its repeats, then the repeats dropped.
  const auto* a = static_cast<const cholmod_sparse*>(normal_);
  const int* ap = static_cast<const int*>(a->p);
  const int* ai = static_cast<const int*>(a->i);
  std::vector<std::int64_t> start(static_cast<std::size_t>(nb) + 1, 0);
  for (int j = 0; j < n_; ++j) {
    for (int p = ap[j]; p < ap[j + 1]; ++p) {
      const int bi = block_of[ai[p]], bj = block_of[j];
      if (bi != bj) ++start[std::max(bi, bj) + 1];
    }
  }
  for (int b = 0; b < nb; ++b) start[b + 1] += start[b];
  std::vector<int> neighbour(static_cast<std::size_t>(start[nb]));
  {
    std::vector<std::int64_t> fill(start.begin(), start.end() - 1);
    for (int j = 0; j < n_; ++j) {
      for (int p = ap[j]; p < ap[j + 1]; ++p) {
        const int bi = block_of[ai[p]], bj = block_of[j];
        if (bi != bj) neighbour[fill[std::max(bi, bj)]++] = std::min(bi, bj);
      }
    }
  }
  std::vector<int> mark(static_cast<std::size_t>(nb), -1);
  std::vector<int> qp(static_cast<std::size_t>(nb) + 1, 0);
  std::size_t kept = 0;
  for (int b = 0; b < nb; ++b) {
    for (std::int64_t p = start[b]; p < start[b + 1]; ++p) {
      const int c = neighbour[p];
      if (mark[c] == b) continue;
      mark[c] = b;
      neighbour[kept++] = c;
    }
    qp[b + 1] = static_cast<int>(kept);
  }
  cholmod_sparse* q = cholmod_allocate_sparse(static_cast<std::size_t>(nb), static_cast<std::size_t>(nb),
                                              std::max<std::size_t>(kept, 1), 0, 1, 1, CHOLMOD_PATTERN, common_);
  if (!q) {
    error = "CHOLMOD: Graph der Punkte nicht anlegbar (" + StatusText(common_->status) + ")";
    return false;
  }
  std::memcpy(q->p, qp.data(), qp.size() * sizeof(int));
  if (kept > 0) std::memcpy(q->i, neighbour.data(), kept * sizeof(int));
  std::vector<int> block_order(static_cast<std::size_t>(nb));
  const int ok = cholmod_metis(q, nullptr, 0, 0, block_order.data(), common_);
  cholmod_free_sparse(&q, common_);
  if (!ok || common_->status < CHOLMOD_OK) {
    error = "CHOLMOD: METIS-Ordnung der Punkte fehlgeschlagen (" + StatusText(common_->status) + ")";
    return false;
  }
  perm.clear();
  perm.reserve(static_cast<std::size_t>(n_));
  for (int b : block_order) {
    for (int p = member_start[b]; p < member_start[b + 1]; ++p) perm.push_back(members[p]);
  }
  return true;
}

bool SparseNormalEquations::Factorise(Ordering ordering, std::span<const int> blocks, int& singular,
                                      std::string& error) {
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
  if (!blocks.empty() && blocks.size() != static_cast<std::size_t>(n_)) {
    error = "Blöcke der Unbekannten passen nicht zur Normalgleichungsmatrix";
    return false;
  }
  block_ordering_ = ordering == Ordering::kBlockMetis ||
                    (ordering == Ordering::kAuto && n_ >= kBlockOrderingFrom && !blocks.empty() &&
                     2 * static_cast<std::int64_t>(BlockCount(blocks)) <= n_);
  switch (ordering) {
    case Ordering::kAuto:
    case Ordering::kBlockMetis:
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
  if (block_ordering_) {
    std::vector<int> perm;
    if (!OrderBlocks(blocks, perm, error)) return false;
    // The given permutation, followed by CHOLMOD's postordering of the elimination tree.
    common_->nmethods = 1;
    common_->method[0].ordering = CHOLMOD_GIVEN;
    factor_ = cholmod_analyze_p(a, perm.data(), nullptr, 0, common_);
  } else {
    factor_ = cholmod_analyze(a, common_);
  }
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
    case CHOLMOD_GIVEN: return block_ordering_ ? "METIS (Nested Dissection) auf dem Punktgraphen" : "vorgegeben";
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
  if (n_ > 0 && columns > 0) std::memcpy(b->x, rhs.data(), static_cast<std::size_t>(n_) * columns * sizeof(double));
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
  const Supernodes f(factor_);
  InverseWork w(f);
  // From the last supernode to the first, each one needs the inverse of those after it.
  for (int s = f.count - 1; s >= 0; --s) {
    if (!InvertDiagonalBlock(f, s, w, error)) return false;
    if (f.Rows(s) > f.Columns(s)) {
      SolveLowerBlock(f, s, w);
      if (!GatherRowBlock(f, col_super_, s, w, error)) return false;
      InvertRowBlock(f, s, w);
    }
    StoreDiagonalBlock(f, s, w);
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

double SparseNormalEquations::QuadraticForm(std::span<const int> index,
                                            std::span<const double> coefficient) const {
  if (!inverted_) return std::numeric_limits<double>::quiet_NaN();
  const int k = static_cast<int>(index.size());
  // Per entry its column in the elimination order; the entries sorted by it (held ones left
  // out); the entries of N⁻¹ between every two of them.
  int column_small[16], sorted_small[16];
  double z_small[16 * 16];
  std::vector<int> column_large, sorted_large;
  std::vector<double> z_large;
  int* column = column_small;
  int* sorted = sorted_small;
  double* z = z_small;
  if (k > 16) {
    column_large.resize(static_cast<std::size_t>(k));
    sorted_large.resize(static_cast<std::size_t>(k));
    z_large.resize(static_cast<std::size_t>(k) * static_cast<std::size_t>(k));
    column = column_large.data();
    sorted = sorted_large.data();
    z = z_large.data();
  }
  int count = 0;
  for (int e = 0; e < k; ++e) {
    column[e] = index[static_cast<std::size_t>(e)] < 0 ? -1 : inv_perm_[index[static_cast<std::size_t>(e)]];
    if (column[e] < 0) continue;
    int at = count++;
    while (at > 0 && column[sorted[at - 1]] > column[e]) {
      sorted[at] = sorted[at - 1];
      --at;
    }
    sorted[at] = e;
  }
  const int* super = static_cast<const int*>(factor_->super);
  const int* pi = static_cast<const int*>(factor_->pi);
  const int* px = static_cast<const int*>(factor_->px);
  const int* ls = static_cast<const int*>(factor_->s);
  const double* x = static_cast<const double*>(factor_->x);
  for (int i = 0; i < count; ++i) {
    // Z(r, c) for r ≥ c lies in column c of the supernode of c, whose rows below the diagonal
    // block ascend: the later entries are found searching forward only.
    const int ei = sorted[i];
    const int c = column[ei];
    const int s = col_super_[c];
    const int k1 = super[s], k2 = super[s + 1];
    const int nsrow = pi[s + 1] - pi[s];
    const double* zc = x + px[s] + static_cast<std::size_t>(c - k1) * nsrow;
    const int* rows = ls + pi[s];
    int p = k2 - k1;
    for (int j = i; j < count; ++j) {
      const int ej = sorted[j];
      const int r = column[ej];
      int at;
      if (r < k2) {
        at = r - k1;
      } else {
        p = static_cast<int>(std::lower_bound(rows + p, rows + nsrow, r) - rows);
        if (p == nsrow || rows[p] != r) return std::numeric_limits<double>::quiet_NaN();
        at = p;
      }
      z[ei * k + ej] = z[ej * k + ei] = zc[at];
    }
  }
  // Summed in the order of the row's entries: the sum a Qxx aᵀ does not depend on the ordering.
  double sum = 0.0;
  for (int i = 0; i < k; ++i) {
    if (column[i] < 0) continue;
    const double ai = coefficient[static_cast<std::size_t>(i)];
    sum += ai * ai * z[i * k + i];
    for (int j = 0; j < i; ++j) {
      if (column[j] >= 0) sum += 2.0 * ai * coefficient[static_cast<std::size_t>(j)] * z[i * k + j];
    }
  }
  return sum;
}

}  // namespace lota::chain
