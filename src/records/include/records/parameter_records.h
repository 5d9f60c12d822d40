// Parsing the parameter records of the control file into the run parameters, with the checks and
// replacements both programs of the chain apply alike. The listing lines are the caller's: each
// function reports what it found so that the caller can list it.
#pragma once

#include <optional>

#include "records/control_record.h"
#include "records/run_params.h"

namespace lota {

// "$RD" margin lines.
void ParseLayout(FieldReader& f, RunParams& p);
// "$AU": the rest of the line, trimmed.
void ParseTitle(FieldReader& f, RunParams& p);

// "$NT" type free scale mode iterations [addconst], checked in this order: an invalid type; a
// scale flag other than 0 or 1 (becomes 0); a free network (the scale flag becomes 0); a mode
// other than 0 or 1 (becomes 1); robust estimation always runs 9 iterations.
struct NetworkTypeFindings {
  bool invalid_type = false;
  bool invalid_scale = false;
  int scale_read = 0;       // the scale flag as read
  bool free_network = false;
  bool unknown_mode = false;
  int iterations_read = 0;  // the iteration count as read
};
NetworkTypeFindings ParseNetworkType(FieldReader& f, RunParams& p);

// "$EL" code latitude: builds the reference ellipsoid record.
void ParseEllipsoid(FieldReader& f, RunParams& p);
// "$KS" meridian projection.
void ParseProjection(FieldReader& f, RunParams& p);
// "$QG" type [dX dY dZ dM RX RY RZ [ellipsoid file]]: the values as written (arc seconds, ppm).
void ParseGeoidModel(FieldReader& f, RunParams& p);
// After listing: rotations to radians, dM to a factor.
void ConvertGeoidParameters(RunParams& p);

// "$GW": eleven values; a missing or unreadable last one gives 0.3 m; Beta0 outside 50..100
// becomes 80 (`beta_replaced`); a robust factor not in (1, 10] becomes 2.5.
struct LimitsFindings {
  bool beta_replaced = false;
};
LimitsFindings ParseLimits(FieldReader& f, RunParams& p);

// "$MS", "$MR", "$MH": appends the formula and returns its number (1..9), nothing when nine are
// already there (the record is then ignored). `seen` counts the records of the kind.
std::optional<int> ParseDistanceFormula(FieldReader& f, RunParams& p, int& seen);
std::optional<int> ParseDirectionFormula(FieldReader& f, RunParams& p, int& seen);
std::optional<int> ParseHeightFormula(FieldReader& f, RunParams& p, int& seen);
// Whether a direction or height formula has a negative constant. Its terms are standard
// deviations and their rates; the preprocessor refuses such a formula.
bool HasNegativeConstant(const DirectionFormula& m);
bool HasNegativeConstant(const HeightFormula& m);

// "$MV" six values; "$MA", "$MN" three values each.
void ParseVectorAccuracy(FieldReader& f, RunParams& p);
void ParseConnectionSigmas(FieldReader& f, RunParams& p);
void ParseNewPointSigmas(FieldReader& f, RunParams& p);

// "$V0" / "$G0" group value: stored when the group is 0..9 (vector groups squared).
struct GroupFactorFindings {
  int group = 0;
  double value = 0.0;
  bool valid = false;
};
GroupFactorFindings ParseGroupFactor(FieldReader& f, RunParams& p, bool vector_group);

// "$RT" RX RY RZ dM flag: stored in radians and as a factor; returns the values as written.
struct VectorTransformationFindings {
  double rx = 0, ry = 0, rz = 0, dm = 0;
  bool unknowns = false;
};
VectorTransformationFindings ParseVectorTransformation(FieldReader& f, RunParams& p);

// "$SG" / "$WG" group: 10 or more becomes 9 (`too_large`).
struct GroupFindings {
  bool too_large = false;
};
GroupFindings ParseGroup(FieldReader& f, RunParams& p, bool vector_group);

// The simple records "$R0", "$S0", "$H0", "$P0", "$YO", "$XO", "$PF", "$LS": true when `code` was
// one of them.
bool ParseSimpleParameter(int code, FieldReader& f, RunParams& p);

}  // namespace lota
