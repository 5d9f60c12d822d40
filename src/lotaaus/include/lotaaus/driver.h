// The postprocessor run: command line, files, the reading of the control file, the iteration
// protocol and the exit code (0 done, 2 run the chain again, 9 failed).
#pragma once

#include <string>
#include <vector>

#include "lotaaus/context.h"

namespace lota::aus {

int RunPostprocessor(const std::vector<std::string>& args);

// Puts the run's files in place when it ends. Everything was written beside its target: the new
// tables first (ten renames in the order of creation, each under the lock of the current file),
// then the point lists and "PKTVERZ.QG", the listing last. A run that stopped, whose rows could
// not be committed or that could not take a table's lock keeps the previous tables and point
// lists; its listing (with the reason) still replaces the earlier one.
void CommitOutputs(Context& ctx);

// The listing path for a control file path without a second argument: the control path without
// its last three characters, followed by "NDA".
std::string DefaultListingName(const std::string& control);

// Degrees of freedom from the counts of KENNDAT: the observation rows (the rows without the
// coordinate pseudo-observations, which the preprocessor writes for every point unless the
// network is flagged free) minus the unknowns, plus the coordinates of the connection points
// (fixed by their pseudo-observations) or, for a network with a datum defect, plus the defect.
long long DegreesOfFreedom(const Kenndat& k, bool pseudo_observations);

// The transformation parameters of the GPS point groups: the last 4 (type 2: TX, TY, a, o) or 7
// (type 3: TX, TY, TZ, RX, RY, RZ, m) result lines of each group before the orientations.
std::vector<PointGroupParameters> PointGroupParametersFrom(const std::vector<UnknownLine>& unknowns,
                                                           const Kenndat& k);

// Reads the control file and acts on its records (steps 3 and 4 of the run).
void ReadControlFile(Context& ctx);

// Step 4 of the run, at the record "$NT": counts, Ω and m0, residuals, the iteration state and
// whether this run writes the real listing.
void StartAdjustmentResults(Context& ctx);

// What the adjustment gives a point besides its coordinates: the changes against the first pass
// and the mean errors (m) of northing (or latitude), easting (or longitude) and height, and the
// error ellipse (semi-axes in m, bearing of the major axis in gon).
struct AdjustedPoint {
  double dx = 0, dy = 0, dz = 0;
  double mx = 0, my = 0, mz = 0;
  double a = 0, b = 0, phi = 0;
};

// The point section of the listing (adjusted coordinates, changes against the first pass, mean
// errors, error ellipses, maxima, close points, " KP" for the points of KPUNKTE.DAT) and the
// KooTABLE rows; returns the figures of every point for the point files.
std::vector<AdjustedPoint> WritePointSection(Context& ctx, const std::vector<UnknownLine>& unknowns);

// The free control points: every coordinate of a connection point, whose pseudo-observation is
// tested like an observation (TG = |v|/σv, GRZW = δ0 σ with δ0 for f), with its maxima.
void WriteControlPointSection(Context& ctx);

// The code of the height reference of "PKTVERZ.QG" from the geoid type and the ellipsoid code.
int HeightReferenceCode(int geoid_type, int ellipsoid_code);
// The coordinate list named after the listing (".H", ".KL", ".KLH", ".GL", ".GLH", ".XYZ"; a
// second grid list for types 4 and 50) and "PKTVERZ.QG".
void WritePointFiles(Context& ctx, const std::vector<AdjustedPoint>& adjusted);
// The point file named in "$PD", in the layout of the point records.
void WritePdPointFile(Context& ctx, const std::vector<AdjustedPoint>& adjusted);
// The cadastral point list "LOTA_LST<position status>.ASC" (names of digits only, after the
// renaming of LOTA.VGL).
void WriteCadastralList(Context& ctx, const std::vector<AdjustedPoint>& adjusted);

// The statistics sheet: counts, redundancies, Σ p v², not controllable observations, m0 per kind,
// scale and addition constant.
void WriteStatisticsSheet(Context& ctx, const std::vector<UnknownLine>& unknowns);

// After the control file: the adjusted points, the point lists for the next run, the exit code.
void FinishRun(Context& ctx);

}  // namespace lota::aus
