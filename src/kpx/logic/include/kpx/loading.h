// Building the figure list from a control file and the files it includes, and colouring the lines
// of observations the result tables flag as gross errors.
#pragma once

#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "kpx/model.h"
#include "kpx/settings.h"
#include "tables/table_rows.h"

namespace lota::kpx {

struct LoadResult {
  bool ok = false;                    // false: the file could not be read, nothing was loaded
  Liste list;
  std::vector<std::string> messages;  // the messages to show, in order
  std::vector<std::string> numbers;   // every point number, sorted without regard to case
};

// Reads the control file: points of the four point sections, lines from directions, bearings,
// distances, height differences and zenith angles, GPS vectors of sessions. Include files are
// taken relative to the control file's directory. The list gets the picture size, the frame, the
// scale ("show all") and the picture positions. A missing include file ends reading with a
// message and keeps what was read; an unreadable point line is reported and skipped.
LoadResult LoadControlFile(const std::filesystem::path& path, const KpxSettings& settings, int width,
                           int height);

// Colours every line whose observation a result table in `dir` flags as a gross error (distances,
// directions, height differences, GPS vectors, distance checks, measuring lines). Tables that do
// not exist are skipped; a table that cannot be read gives a message. Returns the lines coloured.
int ApplyGrossErrors(Liste& list, const std::filesystem::path& dir, Colour colour,
                     std::vector<std::string>& messages);

// The point pairs of every observation flagged as a gross error in the tables of `dir` (read
// without touching a list, so it can run beside the control-file reading), and colouring the
// lines between them.
using NumberPairs = std::vector<std::pair<std::string, std::string>>;
NumberPairs ReadGrossErrorPairs(const std::filesystem::path& dir, std::vector<std::string>& messages);
int ColourGrossErrors(Liste& list, const NumberPairs& pairs, Colour colour);

// The adjusted points of "KooTABLE" in `dir` by number (the first row of a number). Empty when
// the table does not exist; false with a message when it cannot be read.
using PointResults = std::unordered_map<std::string, tables::PointRow>;
bool LoadPointResults(const std::filesystem::path& dir, PointResults& out, std::string& message);

// The point numbers sorted without regard to case.
void SortNumbers(std::vector<std::string>& numbers);

}  // namespace lota::kpx
