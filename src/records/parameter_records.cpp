/*
 * Reads the parameter records of the control file into RunParams, one function per record kind,
 * each taking its fields in a fixed order from the FieldReader. Values out of range are replaced
 * with fixed defaults. Functions that return a findings struct report what they read or replaced,
 * for the caller's messages, while p already holds the corrected value.
 */
#include "records/parameter_records.h"

#include "text/encoding.h"

namespace lota {
namespace {
using Result = FieldReader::Result;
// Arc seconds per radian, 3600 times the degrees per radian; used to turn rotations given in
// seconds into radians.
constexpr double kArcSecondsPerRadian = 3600.0 * 57.295779513082320877;
}  // namespace

bool IsValidNetworkType(int code) {
  switch (code) {
    case kNetHeight:
    case kNetGrid:
    case kNetMixedGrid:
    case kNetGeographic:
    case kNetCartesian:
    case kNetCartesianTrf:
    case kNetMixedGeographic:
    case kNetMixedEllipsoidal:
      return true;
    // Codes 0 and 5, and any other code not listed, are rejected.
    default:
      return false;
  }
}

void ParseLayout(FieldReader& f, RunParams& p) {
  f.Int(p.margin);
  f.Int(p.lines_per_sheet);
}

void ParseTitle(FieldReader& f, RunParams& p) { p.title = std::string(Trim(f.Rest())); }

NetworkTypeFindings ParseNetworkType(FieldReader& f, RunParams& p) {
  NetworkTypeFindings out;
  f.Int(p.network_type);
  f.Int(p.free_network);
  f.Int(p.scale_unknown);
  f.Int(p.mode);
  f.Int(p.iterations);
  int add = 0;
  // The add constant is optional; a missing or unreadable field gives 0.
  if (f.Int(add) != Result::kOk) add = 0;
  p.add_constant = add;
  // An invalid type is only reported here; p keeps the value that was read.
  out.invalid_type = !IsValidNetworkType(p.network_type);
  out.scale_read = p.scale_unknown;
  if (p.scale_unknown != 0 && p.scale_unknown != 1) {
    out.invalid_scale = true;
    p.scale_unknown = 0;
  }
  // A free network forces the scale unknown off, even after a valid 1 was read. scale_read keeps
  // the original value.
  if (p.free_network >= 1) {
    out.free_network = true;
    p.scale_unknown = 0;
  }
  if (p.mode != kModeRobust && p.mode != kModeBaarda) {
    out.unknown_mode = true;
    p.mode = kModeBaarda;
  }
  // The requested count is kept for the findings before robust mode overrides it.
  out.iterations_read = p.iterations;
  // Robust estimation always runs nine passes, whatever the record asked for.
  if (p.mode == kModeRobust) p.iterations = 9;
  return out;
}

void ParseEllipsoid(FieldReader& f, RunParams& p) {
  f.Int(p.ellipsoid_code);
  f.Real(p.mean_latitude);
  // The reference ellipsoid is rebuilt from the code and latitude just read, so it follows each
  // "$EL" record.
  p.reference = EllipsoidRecord(p.ellipsoid_code, p.mean_latitude);
}

void ParseProjection(FieldReader& f, RunParams& p) {
  f.Int(p.central_meridian);
  f.Int(p.projection);
}

void ParseGeoidModel(FieldReader& f, RunParams& p) {
  f.Int(p.geoid_type);
  const int t = p.geoid_type;
  // Types 10 to 14 carry three shifts, a scale and three rotations. Types 11 to 14 also name an
  // ellipsoid and take the rest of the record as a file name.
  if (t >= 10 && t <= 14) {
    f.Real(p.geoid_dx);
    f.Real(p.geoid_dy);
    f.Real(p.geoid_dz);
    f.Real(p.geoid_dm);
    f.Real(p.geoid_rx);
    f.Real(p.geoid_ry);
    f.Real(p.geoid_rz);
  }
  if (t >= 11 && t <= 14) {
    f.Int(p.geoid_ellipsoid);
    p.geoid_file = std::string(Trim(f.Rest()));
  }
}

// Converts in place: rotations from arc seconds to radians, and the scale from ppm to a factor (2
// ppm gives 2e-6). It must run once after reading, because a second call would divide again.
void ConvertGeoidParameters(RunParams& p) {
  if (p.geoid_type < 10 || p.geoid_type > 14) return;
  p.geoid_rx /= kArcSecondsPerRadian;
  p.geoid_ry /= kArcSecondsPerRadian;
  p.geoid_rz /= kArcSecondsPerRadian;
  p.geoid_dm /= 1e6;
}

LimitsFindings ParseLimits(FieldReader& f, RunParams& p) {
  LimitsFindings out;
  f.Real(p.max_v_distance);
  f.Real(p.max_v_direction);
  f.Real(p.max_v_height);
  f.Real(p.alfa0);
  f.Real(p.max_ep);
  f.Real(p.max_egp);
  f.Real(p.max_grzw);
  f.Real(p.beta0);
  f.Real(p.min_ev);
  f.Real(p.robust_factor);
  // Only the last field has a fallback for a failed read.
  if (f.Real(p.min_point_distance) != Result::kOk) p.min_point_distance = 0.3;
  if (p.beta0 < 50.0 || p.beta0 > 100.0) {
    out.beta_replaced = true;
    p.beta0 = 80.0;
  }
  // A robust factor outside (1, 10] is replaced without a finding: 12 becomes 2.5.
  if (p.robust_factor <= 1.0 || p.robust_factor > 10.0) p.robust_factor = 2.5;
  return out;
}

std::optional<int> ParseDistanceFormula(FieldReader& f, RunParams& p, int& seen) {
  // `seen` counts every formula record, including those past the limit, which are rejected without
  // being stored. The result is the 1-based number of the stored formula.
  if (++seen > kMaxFormulas) return std::nullopt;
  DistanceFormula m;
  // The two-character group is taken from fixed columns, not as a token.
  m.group = f.Columns(5, 2);
  f.Real(m.a0);
  f.Real(m.a1);
  f.Real(m.a2);
  f.Real(m.a3);
  f.Real(m.ppm);
  const int n = ++p.distance_formulas.count;
  p.distance_formulas.entries[static_cast<std::size_t>(n - 1)] = m;
  return n;
}

std::optional<int> ParseDirectionFormula(FieldReader& f, RunParams& p, int& seen) {
  if (++seen > kMaxFormulas) return std::nullopt;
  DirectionFormula m;
  f.Real(m.mr);
  f.Real(m.mq);
  const int n = ++p.direction_formula_count;
  p.direction_formulas[static_cast<std::size_t>(n - 1)] = m;
  return n;
}

std::optional<int> ParseHeightFormula(FieldReader& f, RunParams& p, int& seen) {
  if (++seen > kMaxFormulas) return std::nullopt;
  HeightFormula m;
  f.Int(m.type);
  f.Real(m.a0);
  f.Real(m.a1);
  f.Real(m.a2);
  f.Real(m.a3);
  f.Real(m.a4);
  const int n = ++p.height_formula_count;
  p.height_formulas[static_cast<std::size_t>(n - 1)] = m;
  return n;
}

bool HasNegativeConstant(const DirectionFormula& m) { return m.mr < 0.0 || m.mq < 0.0; }

bool HasNegativeConstant(const HeightFormula& m) {
  return m.a0 < 0.0 || m.a1 < 0.0 || m.a2 < 0.0 || m.a3 < 0.0 || m.a4 < 0.0;
}

void ParseVectorAccuracy(FieldReader& f, RunParams& p) {
  f.Real(p.mv_ax);
  f.Real(p.mv_bx);
  f.Real(p.mv_ay);
  f.Real(p.mv_by);
  f.Real(p.mv_az);
  f.Real(p.mv_bz);
  // The flag is set even when some of the fields could not be read.
  p.vector_accuracy_given = true;
}

void ParseConnectionSigmas(FieldReader& f, RunParams& p) {
  f.Real(p.fixed_my);
  f.Real(p.fixed_mx);
  f.Real(p.fixed_mz);
}

void ParseNewPointSigmas(FieldReader& f, RunParams& p) {
  f.Real(p.new_my);
  f.Real(p.new_mx);
  f.Real(p.new_mz);
}

GroupFactorFindings ParseGroupFactor(FieldReader& f, RunParams& p, bool vector_group) {
  GroupFactorFindings out;
  f.Int(out.group);
  f.Real(out.value);
  out.valid = out.group >= 0 && out.group < kGpsGroups;
  if (out.valid) {
    const auto g = static_cast<std::size_t>(out.group);
    // A vector group stores the square of the value, so 2 gives 4; a point group stores the value
    // as read. A group outside 0 .. kGpsGroups − 1 stores nothing.
    if (vector_group) p.vector_group_factor[g] = out.value * out.value;
    else p.point_group_factor[g] = out.value;
  }
  return out;
}

VectorTransformationFindings ParseVectorTransformation(FieldReader& f, RunParams& p) {
  VectorTransformationFindings out;
  int flag = 0;
  f.Real(out.rx);
  f.Real(out.ry);
  f.Real(out.rz);
  f.Real(out.dm);
  f.Int(flag);
  // Only a flag of exactly 1 turns on the transformation unknowns. The findings keep the values as
  // read, while p gets radians and a factor.
  out.unknowns = flag == 1;
  p.vector_transformation_given = true;
  p.rt_rx = out.rx / kArcSecondsPerRadian;
  p.rt_ry = out.ry / kArcSecondsPerRadian;
  p.rt_rz = out.rz / kArcSecondsPerRadian;
  p.rt_dm = out.dm / 1e6;
  p.rt_unknowns = out.unknowns ? 1 : 0;
  return out;
}

GroupFindings ParseGroup(FieldReader& f, RunParams& p, bool vector_group) {
  GroupFindings out;
  // The current group is the starting value, so it is kept when the record gives no readable
  // number.
  int g = vector_group ? p.vector_group : p.point_group;
  f.Int(g);
  // A group of kGpsGroups or more is clamped to the last group, 9, and reported.
  if (g >= kGpsGroups) {
    out.too_large = true;
    g = kGpsGroups - 1;
  }
  if (vector_group) {
    p.vector_group = g;
    if (g > p.highest_vector_group) p.highest_vector_group = g;
  } else {
    p.point_group = g;
    // The count is the highest point group seen plus one: "$WG 3" after groups 0 and 1 makes it 4.
    if (g + 1 > p.point_group_count) p.point_group_count = g + 1;
  }
  return out;
}

bool ParseSimpleParameter(int code, FieldReader& f, RunParams& p) {
  switch (code) {
    case kRecR0: f.Real(p.rm0); return true;
    case kRecS0: f.Real(p.sm0); return true;
    case kRecH0: f.Real(p.hm0); return true;
    case kRecP0: f.Real(p.pm0); return true;
    case kRecYO: f.Real(p.y_offset); return true;
    case kRecXO: f.Real(p.x_offset); return true;
    case kRecPF: f.Int(p.point_order); return true;
    case kRecLS:
      f.Int(p.position_status);
      f.Int(p.height_status);
      return true;
    // Returns false for any code not listed, so the caller can tell that the record was not
    // handled here.
    default: return false;
  }
}

}  // namespace lota
