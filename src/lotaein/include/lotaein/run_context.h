// Everything one run of the preprocessor holds: created by main, passed down to every step.
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <unordered_map>
#include <string>
#include <string_view>

#include "text/binary_file.h"
#include "text/file_commit.h"
#include "records/control_record.h"
#include "text/listing.h"
#include "records/point_table.h"
#include "text/run_clock.h"
#include "text/text_file.h"
#include "lotaein/run_params.h"
#include "lotaein/solver_rows.h"

namespace lota::ein {

namespace fs = std::filesystem;

// Status text and progress on stderr while a run goes on (only when stderr is a terminal).
class Progress {
 public:
  explicit Progress(bool enabled) : enabled_(enabled) {}
  void Status(std::string_view text);
  void Set(int percent);
  void Advance(int percent) { Set(percent_ + percent); }
  void Finish();

 private:
  void Draw();
  bool enabled_;
  int percent_ = 0;
  std::string text_;
};

// The state of the control-file reader for one run.
struct ReaderState {
  int record_kind = kRecUnknown;   // sticky: continuation lines take this kind
  bool points_listed = false;      // the point table was finished and listed
  bool new_points_loaded = false;  // later passes: points of the previous pass loaded
  bool fixed_points_loaded = false;
  bool observations_started = false;
  bool pass_state_known = false;   // the iteration control of "$NT" has run  // the first station/distance/height/session record met
  int distance_formulas_seen = 0;
  int direction_formulas_seen = 0;
  int height_formulas_seen = 0;
};

// The solver input and pass files the run writes.
struct SolverFiles {
  BinaryFile xmatdat, xmatbin, ymatdat, pmatdat, pmatbin;
  BinaryFile pmat0;   // "PMAT0.$", first pass only
  BinaryFile pfakt;   // "PFAKT": written on the first pass, read on later robust passes
};

// The points of "LOTAETRS.TPD" (cartesian networks), read once: key number + '\n' + level.
struct TransformationPoints {
  bool loaded = false;
  bool present = false;
  std::unordered_map<std::string, std::array<double, 3>> entries;
};

// A GPS point without approximate coordinates, for "FEHLPKT.PKT" (coordinates without the
// offsets, as a point record gives them).
struct MissingGpsPoint {
  std::string number;
  int level = 0;
  double easting = 0, northing = 0, height = 0;
};

// GPS sessions and GPS points of a run.
struct GpsState {
  bool sections_ready = false;
  ListingSection vectors_section;
  ListingSection points_section;
  int points_listed = 0;  // running number of the GPS point listing
  // The vector numbers that end at each point, in reading order (for ListGpsPointUse).
  std::unordered_map<std::string, std::vector<int>> vectors_at_point;
  std::vector<MissingGpsPoint> missing_points;
  // Points created by sessions of the cartesian networks are appended to the table while
  // reading; they are moved in among the new points afterwards (PlaceCreatedPoints).
  std::size_t created = 0;
};

// Counters and the current direction set of the terrestrial observations.
struct ObservationState {
  long running = 0;     // running number of all observations (indexes the robust factors)
  int stations = 0;     // direction sets opened by "$RS"
  int directions = 0;
  int distances = 0;
  int heights = 0;      // height differences and zenith angles, fictitious ones included
  int orientations = 0;
  int gps_vectors = 0;
  int gps_points = 0;
  // The current direction set.
  bool set_open = false;
  std::string set_station;
  int set_reduce = 0;
  int set_directions = 0;      // accepted directions of the set
  int set_orientation = -1;    // index of the set's orientation unknown, -1 when it has none
  double o0 = 0.0;             // orientation of the set's first direction, gon
  bool fictitious_done = false;
  std::vector<double> robust_factors;  // later robust passes: the factors of "PFAKT"
  long long robust_factor_bytes = 0;   // and that file's size
  ListingSection directions_section;
  ListingSection distances_section;
  std::string line;  // the listing line of an observation being built (one buffer for all)
  ListingSection heights_section;
  GpsState gps;
};

// The geoid model of a run: its data files, support points and the height reference surface.
struct GeoidState;

struct RunContext {
  fs::path program_dir;
  fs::path work_dir;       // the directory of the control file: relative names resolve here
  fs::path control_path;
  fs::path listing_path;   // /dev/null for "NUL"
  std::string version;     // "%d.%d.%d.%d"
  RunClock clock;

  RunParams params;
  ReaderState reader;
  PointTable points;
  int current_height_level = 0;        // Niv of the point read last
  bool write_height_levels = false;    // first pass: PKTNIV.DAT is written at the end of the run
  std::vector<HeightLevels> previous_levels;  // later passes: PKTNIV.DAT of the previous pass
  ListingSection point_section;
  TransformationPoints transformation_points;
  std::shared_ptr<GeoidState> geoid;
  ObservationState obs;
  SolverRows rows;  // created by the geoid code when it needs state
  ControlStream stream;
  Listing listing;
  // The listing under its temporary name until the run ends (the listing pass's own, or a copy of
  // the earlier one that a later pass's failure is added to).
  FileCommitSet listing_file;
  SolverFiles files;
  Progress progress{false};

  bool listing_pass = true;  // the pass whose current iteration equals the iteration count
  bool error = false;        // run-wide error flag: exit code 9 at the end
  bool stop = false;         // a fatal error: reading ends at once
  int exit_code = 0;

  // A path in the working directory, found without regard to case when the exact name is absent.
  fs::path Resolve(std::string_view name) const;

  // Sets the error flag after a message in the listing.
  void Error(std::string_view message) {
    listing.Line(message);
    error = true;
  }
  // A fatal reading error: message, exit code 9, reading stops.
  void Fatal(std::string_view message) {
    listing.Line(message);
    error = true;
    stop = true;
    exit_code = 9;
  }

  // Creates a text file in the working directory through the common open routine: on failure
  // the listing gets "IO-Fehler <n> beim öffnen von <name>" and the error flag is set.
  bool CreateText(TextWriter& writer, std::string_view name);
  bool OpenTextForReading(TextReader& reader, std::string_view name);
  // The same for binary files.
  bool CreateBinary(BinaryFile& file, std::string_view name);
  bool OpenBinaryForReading(BinaryFile& file, std::string_view name);
  void ReportOpenFailure(std::string_view name, int errno_value);
};

}  // namespace lota::ein
