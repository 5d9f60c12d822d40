// The point lists of the postprocessor: loading them, applying the solver's increments, and the
// lists for the next run of an iteration.
#pragma once

#include <vector>

#include "lotaaus/context.h"

namespace lota::aus {

// Loads the points once, at the first point record: on the first run of a chain from NPUNKTE.A
// and FPUNKTE.A, on later runs from INPKTE.A and IFPKTE.A.
void LoadPointLists(Context& ctx);

// The further height levels of the loaded points (PKTNIV.DAT), read on the first call.
const std::vector<HeightLevels>& PreviousLevels(Context& ctx);

// The coordinates of the loaded points in the first pass of the chain: on the first run those
// the points were loaded with, on later runs read from NPUNKTE.A and FPUNKTE.A (the first point
// of a number there stands for every point of that number).
const FirstPassPoints& FirstPassCoordinates(Context& ctx);

// Replaces every " ." by " 0." in a result file of the solver (written through a temporary file
// that is renamed over it).
bool NormaliseResultFile(const fs::path& path);

// Reads the increments of the unknowns (QAUSGABE.A, or QAUSGABD.A for a free network) and adds
// those of the coordinates to the points; gives the unknowns. Returns null after a listing line
// when the file cannot be read.
const std::vector<UnknownLine>* ApplyIncrements(Context& ctx);

// The solver's file of the unknowns of this run, normalised and read on the first call; its name
// is ResultFileName(ctx).
const UnknownsFile& ResultUnknowns(Context& ctx);
const char* ResultFileName(const Context& ctx);

// The plane positions of all points (table order) after the adjustment, for the figures that the
// observation sections take from the adjusted network while the control file is still being read.
// The solver's unknowns are read on the first call; as long as they cannot be read the
// approximate positions stand (the point section reports the file).
const std::vector<PlanePosition>& AdjustedPlanePositions(Context& ctx);

// INPKTE.A (new points) and IFPKTE.A (connection points) for the next run.
void WriteNextRunPointLists(Context& ctx);

}  // namespace lota::aus
