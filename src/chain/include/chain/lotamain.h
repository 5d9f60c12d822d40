// lotamain: the least-squares solver of the chain.
//
// Reads KENNDAT, XMATDAT, XMATBIN, YMATDAT, PMATDAT, PMATBIN (and NFREI.A, ABHGNUM, NULRAUM,
// BMATDAT of a free network) from the project directory and writes OMEGA, QRESI.A, QAUSGABE.A,
// RED and QLL (GPS sessions outside the robust mode), QDATUM (free networks) and the listing
// LOTAMAIN.LST. Result files from an earlier run are removed first; on failure none is written.
//
// The solution: v = A x − l with the rows of XMATDAT, the absolute terms l of YMATDAT and the
// weights p of PMATDAT; Ω = Σ p v²; σv² = 1/p − a Qxx aᵀ per row (rounded-off negative values
// become 0); QAUSGABE.A per unknown except the orientation unknowns: the increment x, the
// cofactor Qxx(i, i) and sqrt(Qxx(i, i)). For a free network the datum unknowns of ABHGNUM are
// held at 0 (their three numbers are 0), which makes the system regular; lotadatr then
// transforms the solution to the minimum-norm datum.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "chain/sparse_adjustment.h"

namespace lota::chain {

struct SolverOptions {
  Ordering ordering = Ordering::kAuto;
};

// Runs the solver in `dir`; returns the exit code (0 success, 1 failure). The listing lines are
// also returned in `listing` when it is not null.
int RunLotamain(const std::filesystem::path& dir, const SolverOptions& options = {},
                std::vector<std::string>* listing = nullptr);

// A readable name of the 1-based unknown u for messages: the point (from NPUNKTE.A and
// FPUNKTE.A when they are there) and the coordinate, or the kind of additional unknown.
std::string DescribeUnknown(const std::filesystem::path& dir, const Kenndat& k, long long u);

// Ordering from the environment variable LOTA_ORDERING ("amd", "metis", "nesdis", "points" for
// METIS on the graph of the points; anything else: the automatic choice).
Ordering OrderingFromEnvironment();

}  // namespace lota::chain
