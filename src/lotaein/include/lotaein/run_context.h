// Everything one run of the preprocessor holds: created by main, passed down to every step.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/binary_file.h"
#include "common/control_record.h"
#include "common/listing.h"
#include "common/run_clock.h"
#include "common/text_file.h"
#include "lotaein/run_params.h"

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
  BinaryFile pktniv;  // "PKTNIV.DAT": written on the first pass, read on later ones
};

struct RunContext {
  fs::path program_dir;
  fs::path work_dir;       // the directory of the control file: relative names resolve here
  fs::path control_path;
  fs::path listing_path;   // /dev/null for "NUL"
  std::string version;     // "%d.%d.%d.%d"
  RunClock clock;

  RunParams params;
  ReaderState reader;
  ControlStream stream;
  Listing listing;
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
