// Set means of raw total-station recordings (the .RLF files of the field recorders).
//
// For every station the recorder files hold up to four half-sets of directions, zenith angles and
// distances. The set means correct them for the instrument errors, orient the half-sets to each
// other, form one mean per target, check every half-set against the project's limits and write
// the listing "Viruruv.LST" and the measurement file "MESS.DAT" that the approximate-coordinate
// program reads. docs/lotaconv.md describes the three recorder dialects and the outputs.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "text/run_clock.h"

namespace lota::conv {

// Gon per radian.
inline constexpr double kRho = 63.66197723675813;
// Room in one station: targets in its target list, entries in one half-set, half-sets.
inline constexpr int kMaxTargets = 100;
inline constexpr int kMaxEntries = 100;
inline constexpr int kMaxHalfSets = 4;
// The mean height difference of a target that has none; any value of magnitude kNoHeightLimit
// or more counts as none.
inline constexpr double kNoHeight = 9999.0;
inline constexpr double kNoHeightLimit = 8000.0;

// The limits of VIRURUV.PAR (one value a line, in this order). The defaults are those a new
// project gets.
struct SetMeanLimits {
  int lines_per_sheet = 45;
  int margin = 0;                                // read, not used
  double direction[4] = {0.003, 0.002, 0.003, 0.004};  // R1..R4 (gon) for 1..4 half-sets
  double transverse = 0.01;                      // Q (m)
  double distance[4] = {0.01, 0.02, 0.025, 0.03};      // S1..S4 (m)
};

enum class LimitsFile { kRead, kMissing, kBad };
// Reads the limits; a missing file leaves the defaults (kMissing); a line that is not a number
// gives kBad with a message.
LimitsFile ReadSetMeanLimits(const std::filesystem::path& file, SetMeanLimits& limits,
                             std::string& error);

// ---- Instrument errors and reductions (all angles in gon, lengths in m) ----

// A direction difference brought into [-100, 100] by steps of 200 (a two-face difference).
double ReduceFaceDifference(double d);
// A direction brought into [0, 400).
double NormalizeDirection(double direction);
// A direction difference brought into (-200, 200].
double ReduceDifference(double d);

// A two-face sight of one target: the direction and zenith angle of the first and second line.
struct TwoFaceSight {
  double first_direction = 0, first_zenith = 0;
  double second_direction = 0, second_zenith = 0;
};
// Collimation error c from a two-face sight: sin(effect) = sin c / sin z.
double CollimationError(const TwoFaceSight& sight);
// Trunnion-axis error k with the collimation error c already known: sin(effect) = tan k / tan z.
// A level sight (z = 100) tells nothing about k and gives 0.
double TrunnionAxisError(const TwoFaceSight& sight, double c);
// Vertical index error from the two zenith angles of one target.
double VerticalIndexError(double z1, double z2);
// The direction corrected for c and k at zenith angle z (either face).
double CorrectForAxisErrors(double direction, double zenith, double c, double k);
// A slope distance made horizontal with its zenith angle (face II angles above 200 too).
double HorizontalDistance(double slope, double zenith);
// The height difference of a sight; kNoHeight when the horizontal distance, the zenith angle or
// the instrument height is not above 0.
double SightHeightDifference(double instrument_height, double horizontal, double zenith,
                             double target_height);

// A sight given as horizontal distance w1 and height difference w2 (third recorder dialect, type
// 1): the zenith angle and the slope distance that reduce back to w1 and w2.
struct ZenithAndSlope {
  double zenith = 0;
  double slope = 0;
};
ZenithAndSlope SightFromDistanceAndHeight(double w1, double w2);

// ---- Recorder files ----

enum class Dialect { kA, kB, kC };
// The dialect that the first non-empty line of a file gives (its bytes).
Dialect DetectDialect(std::string_view first_line);

// The outcome of one run over a list of recorder files.
struct SetMeansOutcome {
  std::string listing;   // Viruruv.LST, UTF-8 lines each ended by '\n'
  std::string mess_dat;  // MESS.DAT, the same
  std::vector<std::string> messages;  // for standard error / a message box
  int stations = 0;         // stations finished
  int failed_stations = 0;  // stations written unreduced
  int error_lines = 0;      // "FEHLER" lines in the listing
  int unreadable_files = 0;
  bool stopped = false;     // a field that is no number ended the run: MESS.DAT must stay
  bool AllReduced() const {
    return failed_stations == 0 && error_lines == 0 && unreadable_files == 0 && !stopped;
  }
};

// The set means of the files in order.
SetMeansOutcome ComputeSetMeans(const std::vector<std::filesystem::path>& files,
                                const SetMeanLimits& limits, const RunClock& clock);

// Names of the outputs in the project directory.
inline constexpr char kListingName[] = "Viruruv.LST";
inline constexpr char kMessDatName[] = "MESS.DAT";

// Writes the outcome into `dir`: the listing, and MESS.DAT unless the run stopped; both through
// temporary files that replace the old ones only when everything was written. False with a
// message when something could not be written (then neither is replaced).
bool WriteSetMeans(const std::filesystem::path& dir, const SetMeansOutcome& outcome,
                   std::string& error);

}  // namespace lota::conv
