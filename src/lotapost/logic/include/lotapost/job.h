// A whole job of the coordinate tools with its files: the control points and the plan read, the
// plan run, and the outputs written. The batch mode and the window call the same functions.
//
// Outputs are all-or-nothing: every table is built under a temporary name beside its file and
// every text file written under a temporary name; they replace the files in place only when all
// of them are complete and no other program holds a table. Otherwise nothing is replaced and the
// message says why.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lotapost/lotapost.h"
#include "lotapost/settings.h"

namespace lota::lotapost {

namespace fs = std::filesystem;

// The file names the outputs get.
inline constexpr char kListingName[] = "LotaPost.LST";
inline constexpr char kListOutputName[] = "LOTAPOST.KL";
inline constexpr char kAlkOutputName[] = "LOTAPOST.ASC";

// The input type a file name suggests: ".DB" 0, ".KL" 1, ".KLH" 2, ".ASC" 3 (any case).
std::optional<int> InputTypeOfFile(const fs::path& file);

// Reads the control points of `file` as input type `type`:
//   0  the coordinate table KooTABLE.DB (the file named; class 3 when mL is above 20 mm, else 2);
//   1, 2  a coordinate list of positions (list types 2, 3 and 51; any other type is refused);
//   3  an ALK point file: it must open, but it gives no points.
// False with a message for the user when the file cannot be read or cannot be used.
bool ReadControlPoints(const fs::path& file, int type, std::vector<Point>& points,
                       std::string& message);

// The lines of the plan; false with a message when it cannot be opened.
bool ReadPlanFile(const fs::path& file, std::vector<std::string>& lines, std::string& message);

// What goes where. A part with an empty directory or path is not written.
struct OutputTargets {
  fs::path check_tables_dir;  // MLTABLE.DB and STRKTRTable.DB, recreated with the run's rows
  fs::path listing_dir;       // LotaPost.LST (the protocol without colours)
  // The new points: type 0 the table PostKooTABLE.DB in the directory of `points_file`, type 1
  // the coordinate list `points_file`, type 3 the ALK point file `points_file`. Type 2 and -1
  // write nothing.
  int points_type = -1;
  fs::path points_file;
  std::string list_title;  // second header line of the coordinate list
};

// The file the new points of `type` go to in `dir`: PostKooTABLE.DB, LOTAPOST.KL or LOTAPOST.ASC
// (type 2: empty).
fs::path PointsFileIn(const fs::path& dir, int type);

// The text of the outputs (UTF-8, LF), for the writers and for checks.
std::string CoordinateListText(const std::vector<Point>& points, const std::string& title);
std::string AlkPointFileText(const std::vector<Point>& points);
// The second header line of the coordinate list: description + " Berechnet: " + date + " - " +
// time + " Uhr.", with today's date and the time now where they are empty.
std::string ListTitle(const std::string& description, std::string date = {},
                      std::string time = {});

struct WriteReport {
  int records = 0;               // new points written (rows or lines)
  std::vector<fs::path> files;   // the files replaced
};

// Writes the outputs of a run; false with a message when anything could not be written, and then
// no file was replaced.
bool WriteOutputs(const RunResult& result, const OutputTargets& targets, WriteReport& report,
                  std::string& error);

struct JobRequest {
  fs::path control_points;
  int input_type = -1;  // -1: from the file name
  fs::path plan;
  int lgs = 2;
  std::string description;
  std::string version;   // shown in the protocol's header line
  std::string date;      // "dd.mm.yyyy"; empty: today
  std::string time;      // " 10.15" (hours.minutes, 6 wide); empty: now
  OutputTargets outputs; // list_title is filled in by the job
};

enum class JobStatus {
  kComputed,      // every line computed, outputs written
  kLineFailed,    // a line of the plan could not be computed; the rest ran, outputs written
  kInputFailed,   // an input could not be read or the plan holds an unreadable number: no output
  kOutputFailed,  // an output could not be written: nothing replaced
};

struct JobOutcome {
  JobStatus status = JobStatus::kComputed;
  std::string message;  // why the job stopped (input or output), else empty
  RunResult run;
  WriteReport written;
};

// Reads the inputs, runs the plan and writes the outputs.
JobOutcome RunJob(const JobRequest& request);

// The batch mode's exit code: 0 computed, 1 otherwise.
int ExitCodeOf(const JobOutcome& outcome);

}  // namespace lota::lotapost
