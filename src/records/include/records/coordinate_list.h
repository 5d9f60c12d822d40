// The coordinate lists of the adjusted points that the postprocessor writes beside its listing
// (".H" heights, ".KL" positions, ".KLH" positions with heights, and the geographic and
// earth-centred lists), read back for the programs that work on adjusted coordinates.
//
// A list has three header lines and one line per point:
//   1. network type (3), number of new points (5), the two coordinate additive constants (12:3
//      each), position status (5), height status (5), ellipsoid code (3), central meridian (4),
//      projection code (3), height-reference code (4);
//   2. the job title with the date and time of the run;
//   3. the column header of the network type.
// The point lines of the position types: the name left-aligned in 14 characters, level, Y, X
// [, height, undulation], the changes, the mean errors [, the error ellipse] and the status code
// ("NP", "FP", "FL", "FH") last. Height lists: name (15), level, height, change, mH, status; a
// point with further levels is followed by one line per level (name, level, height).
//
// The coordinates in a list already include the additive constants: the writer adds them to every
// coordinate it lists, and the header repeats them for information only. The reader therefore
// takes the coordinates as they stand and never adds the header's constants again.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace lota {

// The network types a list can carry (its first header field).
inline constexpr int kListHeights = 1;
inline constexpr int kListPositions = 2;
inline constexpr int kListPositionsHeights = 3;
inline constexpr int kListGeographic = 4;
inline constexpr int kListCartesian = 6;
inline constexpr int kListCartesianTrf = 7;
inline constexpr int kListGeographicHeights = 50;
inline constexpr int kListEllipsoidalHeights = 51;

// The first header line. The additive constants are information only (see above).
struct CoordinateListHeader {
  int type = 0;
  int new_points = 0;
  double y_offset = 0.0;
  double x_offset = 0.0;
  int position_status = 0;
  int height_status = 0;
  int ellipsoid_code = 0;
  int central_meridian = 0;
  int projection = 0;
  int height_reference = 0;
};

// One point line. Which values a line gives depends on the list type; the flags say which are set.
struct CoordinatePoint {
  std::string name;     // trimmed, at most 14 characters as written
  int level = 0;        // level number (NIV)
  double y = 0.0;       // easting as listed (additive constant included)
  double x = 0.0;       // northing as listed
  double h = 0.0;       // height
  double mh = 0.0;      // mean error of the height
  double mp = 0.0;      // mean position error
  std::string status;   // "NP", "FP", "FL", "FH"; empty on the extra-level lines of height lists
  bool has_position = false;  // y, x and mp are set
  bool has_height = false;    // h is set
  bool has_height_error = false;  // mh is set
  bool extra_level = false;   // a further level of the point above it (height lists)
  long line_number = 0;       // in the file
};

struct CoordinateList {
  CoordinateListHeader header;
  std::string title_line;   // second header line as it stands
  std::string column_line;  // third header line as it stands
  std::vector<CoordinatePoint> points;
};

// Whether a list of this type carries grid coordinates (types 2, 3, 51) or heights (1, 3, 51).
bool ListHasPositions(int type);
bool ListHasHeights(int type);

// The first header line: type (3), count (5), the two additive constants (12:3), position and
// height status (5 each), ellipsoid (3), central meridian (4), projection (3), height reference
// (4). A count of six digits or more does not fit its field; then every field that would touch the
// one before it is set apart by a blank, so that the line reads by blanks (the reader's fallback).
std::string CoordinateListHeaderLine(const CoordinateListHeader& header);

enum class CoordinateListRead { kRead, kCannotOpen, kBadLine };

// Reads a list. Point lines of types 1, 2, 3 and 51 are read with their values; those of the
// geographic and earth-centred types with name and level only. Blank lines are passed over.
// kCannotOpen when the file cannot be opened; kBadLine when the first header line or a point line
// does not hold the numbers of its type (`error` names the file and the line; `list` then holds
// what was read before it).
CoordinateListRead ReadCoordinateList(const std::filesystem::path& path, CoordinateList& list,
                                      std::string& error);

}  // namespace lota
