// Everything one run of the postprocessor holds: created by main, passed down to every step.
#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "text/binary_file.h"
#include "text/file_commit.h"
#include "records/control_record.h"
#include "text/listing.h"
#include "records/point_table.h"
#include "text/run_clock.h"
#include "records/run_params.h"
#include "records/solver_files.h"
#include "tables/result_tables.h"

namespace lota::aus {

namespace fs = std::filesystem;

// The solver's results and the counts they go with.
struct SolverResults {
  bool loaded = false;
  Kenndat kenndat;
  long long degrees_of_freedom = 0;
  double omega = 0.0;
  double m0 = 0.0;
  std::vector<double> weights;            // PMATDAT, one per row
  std::vector<ResidualLine> residuals;    // QRESI.A or QRESIT.A, one per row
  std::size_t next_row = 0;               // the next row an observation section takes
};

// The iteration state of "ITERCNT" and the decisions of this run.
struct IterationState {
  bool file_read = false;
  long long remaining = 0;      // c
  double previous_m0 = 0.0;
  bool first_run = false;       // ITERCNT still held the preprocessor's count
  bool real_listing = true;     // this run writes the listing (otherwise NUL)
  bool gross_error = false;     // mode 0: an observation was down-weighted
};

// Counters of the observation sections.
struct SectionState {
  bool set_open = false;
  std::string set_station;
  int set_reduce = 0;
  int set_directions = 0;
  int sets = 0;
  int directions = 0;
  int distances = 0;
  int heights = 0;
  bool fictitious_read = false;
};

// The largest value of a figure and the running number of its observation.
struct Maximum {
  double value = 0.0;
  int nr = 0;
  // Keeps the value when it is at least as large (the last of equal values wins), or only when
  // strictly larger.
  void Update(double x, int at, bool strictly = false) {
    if (strictly ? x > value : x >= value) {
      value = x;
      nr = at;
    }
  }
};

// Transformation parameters of a GPS point group, from the solver's unknowns.
struct PointGroupParameters {
  double tx = 0, ty = 0, tz = 0;  // shifts, m
  double rx = 0, ry = 0, rz = 0;  // rotations, rad (type 2: rz is the rotation α)
  double m = 0;                   // scale m = factor − 1
  double q_tx = 0, q_ty = 0, q_tz = 0, q_rx = 0, q_ry = 0, q_rz = 0, q_m = 0;  // cofactors
};

// Running values of one kind of observation.
struct KindStatistics {
  ListingSection section;
  int running = 0;  // running number within the kind (listing "Nr." and table ID)
  double sum_pvv = 0.0;
  double sum_r = 0.0;
  int gross_errors = 0;
  int not_controllable = 0;
  Maximum v, tg, ep, grzw, egp, ef, gf, qa;
  bool summary_written = false;
};

// Robust estimation: the first weights and the weight factors of every row.
struct RobustState {
  std::vector<double> first_weights;  // PMAT0.$
  std::vector<double> factors;        // PFAKT, rewritten when the run ends
  bool changed = false;
};

// The GPS vector section: running values per vector group and the session blocks of RED and QLL.
struct GpsSectionState {
  KindStatistics stats;    // running = running vector number; egp holds EGRZW
  Maximum vl, vq, vh;      // largest |VL|, |VQ|, |VH|
  std::array<double, kGpsGroups> sum_pvv{};
  std::array<double, kGpsGroups> sum_r{};
  std::array<int, kGpsGroups> vectors{};
  bool matrices_read = false;
  std::vector<double> red, qll;  // all sessions one after the other, row-major
  std::size_t matrix_offset = 0; // where the next session's block starts
  std::map<int, double> noncentrality;  // λ0 of the session test by number of components
};

// The imported GPS point section: running values per point group and the maxima of the summary.
struct GpsPointSectionState {
  KindStatistics stats;  // running = running GPS point number; tg, gross errors, not controllable
  // Figures listed per grid coordinate (east, north, up; up is the height or Z line).
  std::array<Maximum, 3> v, gf, mf, ep, egw;
  std::array<double, kGpsGroups> sum_pvv{};
  std::array<double, kGpsGroups> sum_r{};
  std::array<int, kGpsGroups> points{};
  int sheet_group = -1;  // the point group named in the title of the current sheet
};

// A point's position in the plane: grid easting y and northing x without the coordinate offsets
// (cartesian networks: Y and X), m.
struct PlanePosition {
  double y = 0, x = 0;
};

// The solver's unknowns (QAUSGABE.A, QAUSGABD.A for a datum defect), read once per run by the
// first step that needs them.
struct UnknownsFile {
  bool read = false;     // the reading was tried
  bool opened = false;   // the file could be opened and normalised
  int open_errno = 0;    // errno of a failed opening
  bool ok = false;       // the lines were read
  std::string error;     // the reader's message when they could not be
  std::vector<UnknownLine> lines;
};

// The coordinates of the points in the first pass of the chain, by point (table order): the point
// section shows the changes against them.
struct FirstPassPoints {
  struct Coordinates {
    double X = 0, Y = 0, Z = 0;
  };
  bool read = false;
  std::vector<bool> found;  // the first pass had a point of this number
  std::vector<Coordinates> coordinates;
};

// The files a run puts in place when it ends (see CommitOutputs): the result tables first, then
// the point lists of these ranks, the listing last.
inline constexpr int kRankPointLists = 1;
inline constexpr int kRankListing = 2;

struct Context {
  fs::path program_dir;
  fs::path work_dir;
  fs::path control_path;
  fs::path listing_path;
  std::string listing_argument;
  std::string version;
  RunClock clock;

  RunParams params;
  ControlStream stream;
  Listing listing;
  PointTable points;
  bool points_loaded = false;
  UnknownsFile unknowns_file;
  std::vector<PlanePosition> adjusted_plane;  // the points after the adjustment, once read
  bool adjusted_plane_read = false;           // built (from the unknowns when readable)
  std::vector<HeightLevels> previous_levels;  // PKTNIV.DAT, one record per point (PreviousLevels)
  bool previous_levels_read = false;
  FirstPassPoints first_pass;                 // see FirstPassCoordinates
  SolverResults results;
  IterationState iteration;
  SectionState sections;
  KindStatistics distance_stats, direction_stats, height_stats;
  GpsSectionState gps;
  GpsPointSectionState gps_points;
  RobustState robust;
  double tg_critical = 0.0;  // comparison value of the t test
  double delta0 = 0.0;       // non-centrality for one-dimensional observations
  bool write_rows = false;   // the final run stores the table rows
  Ellipsoid reduction{};     // reduction record of the direction reduction (N == 0 until built)
  tables::NewTableFiles new_tables;  // this run's tables, beside the current ones until the end
  tables::ResultTablesWriter tables;
  FileCommitSet outputs;              // the listing and the point lists under temporary names
  std::vector<PointGroupParameters> point_groups;
  std::string pd_path;  // the point file named in "$PD" 
  int distance_formulas_seen = 0, direction_formulas_seen = 0, height_formulas_seen = 0;

  bool error = false;
  bool stop = false;
  int exit_code = 0;

  fs::path Resolve(std::string_view name) const;
  void Error(std::string_view message) {
    EnsureListing();
    listing.Line(message);
    error = true;
  }
  // A fatal error: message, exit code 9, reading stops.
  void Fatal(std::string_view message) {
    Error(message);
    stop = true;
  }
  // Before this run has decided on its listing (or in a run that writes none), an error still
  // has to reach the listing the user reads: it is added to the end of a copy of it, which
  // replaces it when the run ends.
  void EnsureListing();
  void ReportOpenFailure(std::string_view name, int errno_value);
  // One row of a result table, stored only by the run that fills the tables; a failure is
  // reported in the listing.
  template <class Row>
  void StoreRow(const Row& row) {
    if (!write_rows) return;
    std::string message;
    if (!tables.Append(row, message)) Error("FEHLER: " + message);
  }
};

}  // namespace lota::aus
