// The database of the height reference surface library: a grid of surface heights above GRS 80.
//
// File layout (binary, little-endian), 64 header bytes followed by the heights:
//
//   offset  type      content
//        0  char[8]   "DFHBFGRD"
//        8  int32     format version, 1
//       12  int32     rows (2 or more), from south to north
//       16  int32     columns (2 or more), from west to east
//       20  int32     reserved, 0
//       24  double    latitude of the southern row (degrees, GRS 80)
//       32  double    longitude of the western column (degrees)
//       40  double    latitude spacing (degrees, greater than 0)
//       48  double    longitude spacing (degrees, greater than 0)
//       56  double    height scale factor m of the surface (dimensionless, e.g. −1.0e-5; above −1:
//                     the heights are divided by 1 + m)
//       64  double[]  rows × columns surface heights above GRS 80 (m), row by row from south to
//                     north, each row from west to east; NaN marks a node without data
//
// A file is well formed when it is a regular file, the magic text and the version match, the
// counts and spacings are as stated, rows × columns is at most kMaxNodes, the corner and the
// spacings are finite, the scale factor is finite and above −1, and the file holds exactly
// 64 + 8 × rows × columns bytes. The reader checks the header against the file's size before it
// allocates anything and reads only the heights the header announces.
//
// Between the nodes the surface is interpolated bilinearly; points on the grid's border belong to
// it (within 1e-9 spacings), points outside it have no value.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace lota::dfhbf {

inline constexpr char kMagic[8] = {'D', 'F', 'H', 'B', 'F', 'G', 'R', 'D'};
inline constexpr std::int32_t kFormatVersion = 1;
inline constexpr std::size_t kHeaderSize = 64;
// The most nodes a database holds (800 MB of heights).
inline constexpr std::uint64_t kMaxNodes = 100'000'000;

struct HeightGrid {
  int rows = 0;
  int columns = 0;
  double south = 0.0, west = 0.0;                   // degrees
  double lat_spacing = 0.0, lon_spacing = 0.0;      // degrees
  double scale = 0.0;                               // height scale factor m
  std::vector<double> heights;                      // rows × columns, south row first

  double At(int row, int column) const { return heights[static_cast<std::size_t>(row) * columns + column]; }
};

enum class ReadStatus { kOk, kCannotOpen, kMalformed };

// Reads a database file.
ReadStatus ReadHeightGrid(const std::filesystem::path& path, HeightGrid& grid);

// Writes a database file (false when it cannot be written or the grid is not well formed).
bool WriteHeightGrid(const std::filesystem::path& path, const HeightGrid& grid);

// The surface height at (latitude, longitude) in degrees, bilinear between the four nodes of the
// cell; nothing outside the grid or next to a node without data.
std::optional<double> SurfaceHeight(const HeightGrid& grid, double latitude, double longitude);

}  // namespace lota::dfhbf
