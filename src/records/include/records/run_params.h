// The parameters of one run, as the control file's parameter records set them; the preprocessor
// and the postprocessor read them alike.
#pragma once

#include <array>
#include <string>

#include "geodesy/accuracy_models.h"
#include "geodesy/ellipsoid.h"

namespace lota {

// Network type codes of "$NT".
enum NetworkType {
  kNetNone = 0,
  kNetHeight = 1,        // height network
  kNetGrid = 2,          // position network, grid coordinates
  kNetMixedGrid = 3,     // terrestrial/GPS, grid coordinates
  kNetGeographic = 4,    // position network, geographic coordinates
  kNetCartesian = 6,     // GPS, cartesian, no datum parameters
  kNetCartesianTrf = 7,  // GPS, cartesian, with datum parameters
  kNetMixedGeographic = 50,
  kNetMixedEllipsoidal = 51,
};

bool IsValidNetworkType(int code);

// Computation modes of "$NT".
enum ComputationMode { kModeRobust = 0, kModeBaarda = 1 };

inline constexpr int kGpsGroups = 10;

struct RunParams {
  // "$RD"
  int margin = 0;
  int lines_per_sheet = 0;
  // "$AU"
  std::string title;
  // "$NT"
  int network_type = kNetNone;
  int free_network = 0;
  int scale_unknown = 0;
  int mode = kModeRobust;
  int iterations = 0;
  int add_constant = 0;
  int current_iteration = 0;
  // "$EL"
  int ellipsoid_code = kBessel;
  double mean_latitude = 50.5;
  Ellipsoid reference = EllipsoidRecord(kBessel, 50.5);
  Ellipsoid reduction{};  // built before the first observation (N == 0 until then)
  // "$KS"
  int central_meridian = 0;
  int projection = 0;  // 0 Gauss-Krüger, 1 UTM
  // "$QG"
  int geoid_type = 0;
  double geoid_dx = 0, geoid_dy = 0, geoid_dz = 0;
  double geoid_dm = 0;                              // factor after reading
  double geoid_rx = 0, geoid_ry = 0, geoid_rz = 0;  // radians after reading
  int geoid_ellipsoid = 0;
  std::string geoid_file;
  // "$GW"
  double max_v_distance = 0, max_v_direction = 0, max_v_height = 0;
  double alfa0 = 0.1;
  double max_ep = 0.03, max_egp = 0;
  double max_grzw = 10;
  double beta0 = 80;
  double min_ev = 0.1;
  double robust_factor = 5.0;
  double min_point_distance = 0.3;
  // "$MS", "$MR", "$MH"
  DistanceFormulas distance_formulas;
  std::array<DirectionFormula, kMaxFormulas> direction_formulas{};
  int direction_formula_count = 0;
  std::array<HeightFormula, kMaxFormulas> height_formulas{};
  int height_formula_count = 0;
  // "$MV"
  bool vector_accuracy_given = false;
  double mv_ax = 0, mv_bx = 0, mv_ay = 0, mv_by = 0, mv_az = 0, mv_bz = 0;
  // "$MA", "$MN"
  double fixed_my = 0.0005, fixed_mx = 0.0005, fixed_mz = 0.0005;
  double new_my = 30, new_mx = 30, new_mz = 30;
  // "$R0", "$S0", "$H0", "$P0", "$V0", "$G0"
  double rm0 = 1.0, sm0 = 1.0, hm0 = 1.0, pm0 = 1.0;
  std::array<double, kGpsGroups> vector_group_factor{1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  std::array<double, kGpsGroups> point_group_factor{1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  // "$RT": rotations in radians and scale as a factor after reading
  bool vector_transformation_given = false;
  double rt_rx = 0, rt_ry = 0, rt_rz = 0, rt_dm = 0;
  int rt_unknowns = 0;
  // "$YO", "$XO"
  double y_offset = 0, x_offset = 0;
  // "$PF": 1 = point records give x before y
  int point_order = 0;
  // "$LS"
  int position_status = 0, height_status = 0;
  // "$SG", "$WG"
  int vector_group = 0;
  int highest_vector_group = 0;
  int point_group = 0;
  int point_group_count = 0;  // highest point group seen + 1 (0 before any "$WG")
};

}  // namespace lota
