// The solver input of a run: numbering of the unknowns, the observation rows and the coordinate
// pseudo-observations, the weights of the first pass, the dimensions and the datum files.
#pragma once

#include "lotaein/run_context.h"

namespace lota::ein {

// Unknowns per point: 1 (height network), 2 (types 2, 4), 3 (all others).
int UnknownsPerPoint(int network_type);

// The numbering of the unknowns once reading has ended.
UnknownNumbering NumberUnknowns(const RunContext& ctx);

// The datum defect kind: 0 unless the network is free or has no connection points; then 1 for a
// height network with height differences, 3 or 4 for position networks (4 without distances),
// 3 for three-dimensional networks.
int DatumDefectKind(const RunContext& ctx);

// Writes XMATDAT, XMATBIN, YMATDAT, PMATDAT, PMATBIN (the observation rows, then, for a network
// that is not free, the coordinate pseudo-observations), on the first pass PMAT0.$ and PFAKT,
// and KENNDAT, ABHGNUM, NULRAUM, BMATDAT. Returns the datum defect kind.
int WriteSolverInput(RunContext& ctx);

}  // namespace lota::ein
