// Geoid models read from data files: the Darmstadt grid, the Denker tiles, the support-point file of
// the new federal states and the EGG97 and SatNiv grids.
//
// Every model is a small class that reads its whole file once (`Load`) and then answers
// `Undulation(latitude, longitude)` in metres, or nothing where the model has no value. All files
// are binary and little-endian; a trailing incomplete record is not part of a file, and a node
// that the file does not hold counts as a node without data. Latitudes and longitudes in degrees.
// The file layouts are described with each class and in docs/geoid.md.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lota {

// A node or support point of a geoid file.
struct GeoidNode {
  double latitude = 0.0;    // degrees
  double longitude = 0.0;   // degrees
  double undulation = 0.0;  // m
};

// The Darmstadt geoid ("QGEOID.DAT", datum GRS 80).
//
// File: records of 24 bytes, three doubles each: latitude, longitude, undulation of a node of a
// regular grid of 0.05° in both directions. The extent is the smallest and largest latitude
// Bmin, Bmax and longitude Lmin, Lmax of all records; nLat = round((Bmax − Bmin) / 0.05) + 1,
// nLon = round((Lmax − Lmin) / 0.05) + 1 (round: half to even). The node i steps north of Bmin
// and j steps west of Lmax is record j × nLat + i: the file runs column by column from east to
// west, each column from south to north.
class DarmstadtGeoid {
 public:
  static constexpr std::size_t kRecordSize = 24;
  static constexpr double kSpacing = 0.05;

  // Reads the file; false when it cannot be opened.
  bool Load(const std::filesystem::path& path);
  // Takes the records as they would come from the file, in file order.
  void SetRecords(std::vector<GeoidNode> records);

  // Bilinear interpolation in the cell of the node r0 = j × nLat + i with
  // i = trunc((B − Bmin) / 0.05), j = trunc((Lmax − L) / 0.05); nothing unless 0 ≤ i < nLat and
  // 0 ≤ j < nLon. The second row is the one north of r0 (south in the last row), the second
  // column the one west of r0 (east in the last column); the weights come from the coordinates
  // stored in the four records. Because of trunc, points less than one spacing south of Bmin or
  // east of Lmax are extrapolated from the border cell.
  std::optional<double> Undulation(double latitude, double longitude) const;

  int LatitudeCount() const { return n_lat_; }
  int LongitudeCount() const { return n_lon_; }

 private:
  std::vector<GeoidNode> records_;
  double b_min_ = 0.0, b_max_ = 0.0, l_min_ = 0.0, l_max_ = 0.0;
  int n_lat_ = 0, n_lon_ = 0;
};

// The Denker geoid ("GEOIDFRG.DAT", datum GRS 80), covering 46° to 56° N and 5°40′ to 22°20′ E.
//
// File: records of 148 bytes, each a tile of 6 × 6 nodes: bytes 0–1 the tile number (int16),
// bytes 2–3 unused, bytes 4–147 36 undulations (int32, mm) row by row from north to south, each
// row from west to east. Node spacing 1′ in latitude and 100″ in longitude, nodes half a spacing
// inside the tile edges. Tile (row, column) with row = tenths of a degree south of 56° and
// column = sixths of a degree east of 5°40′ has the number 100 × row + column. The tiles are
// sorted by number; the first and the last record of the file are never taken as tiles.
class DenkerGeoid {
 public:
  static constexpr std::size_t kRecordSize = 148;

  struct Tile {
    int number = 0;
    std::array<std::int32_t, 36> values{};  // mm, row by row from north to south
  };

  bool Load(const std::filesystem::path& path);
  void SetTiles(std::vector<Tile> records);

  // The undulation for GRS 80: bilinear interpolation between the four nodes around the point,
  // less 1.000 m. Nothing outside 46° ≤ B ≤ 56°, 5°40′ ≤ L ≤ 22°20′, and nothing when one of the
  // four nodes lies outside that area or in a tile the file does not hold.
  std::optional<double> Undulation(double latitude, double longitude) const;

 private:
  // The value (mm) of a node given by its index s (0 to 599, minutes south of the first node row
  // at 56° − 30″) and q (0 to 599, steps of 100″ east of the first node column at
  // 5°40′ + 50″); nothing when its tile is missing.
  std::optional<std::int32_t> NodeValue(int s, int q) const;
  const Tile* FindTile(int number) const;
  std::vector<Tile> tiles_;
};

// Types 6, 7 and 8 of the Denker geoid: the ellipsoidal height, on the local ellipsoid of the type,
// of the point (B, L, height n0 on GRS 80) after the fixed datum shift of the type:
//
//   X' = (X − (Y RZ − Z RY) k)(1 − s) − dX,  Y' = (Y − (Z RX − X RZ) k)(1 − s) − dY,
//   Z' = (Z − (X RY − Y RX) k)(1 − s) − dZ,  k = π / (180 × 3600)
//
//   type 6  a = 6377397.155, e² = 0.0066743722; 583.0, 68.2, 399.1 m; 0, 0, 2.546″; s = 1.052e-5
//   type 7  a = 6378388, f = 1/297; −86.4, −90.1, −118.4 m; 0, 0, 0.276″; s = 5.0e-7
//   type 8  as type 6; 573.7123, 100.6977, 402.7534 m; 0.816228, 0.308556, 1.873448″;
//           s = 1.046e-5
//
// The height comes from the iteration on the reduced latitude ψ of the point (start
// c = 1 / sqrt(1 − cos²ψ (2 − e²) e²), repeat with ε = e² N / (h + N) until the change of the
// latitude Δ satisfies Δ² < 1e-24). Any other type returns n0.
double DenkerLocalDatumUndulation(int type, double latitude, double longitude, double n0);

// The support-point geoid of the new federal states (type 11).
//
// File: records of 18 bytes, three 6-byte reals each: latitude, longitude, undulation; sorted by
// latitude, northernmost first.
class SupportPointGeoid {
 public:
  static constexpr std::size_t kRecordSize = 18;

  bool Load(const std::filesystem::path& path);
  void SetRecords(std::vector<GeoidNode> records);

  // Inverse-square-distance mean of the support points in the window
  // Bi in (B + 1/15° − 0.15°, B + 1/15°], Li in [L − 0.075°, L + 0.075°], found by a binary
  // search on the latitude. Distances on GRS 80 at B: dx = (B − Bi) M / ρ, dy = (L − Li) N / ρ
  // (no cos B factor). A support point at distance 0 gives its own value. Nothing with fewer than
  // two points in the window. Every point of the window is used, however many there are.
  std::optional<double> Undulation(double latitude, double longitude) const;

 private:
  std::vector<GeoidNode> records_;
};

// A natural cubic spline through seven values at the abscissae 0 to 6 (second derivatives 0 at
// both ends), evaluated at x; outside [0, 6] it is continued linearly with its end slope.
double NaturalSpline7(const std::array<double, 7>& values, double x);

// The EGG97 quasigeoid (type 12) and the SatNiv geoid (type 14).
//
// File: int32 values. The first 18 are six angles as degrees, minutes and seconds (seconds × 10⁴
// for EGG97, × 10⁶ for SatNiv; the sign of the degrees is the sign of the angle): southern and
// northern latitude, western and eastern longitude, latitude and longitude spacing. Rows =
// trunc((north − south) / spacing + 1.5), columns likewise. Then the values row by row from north
// to south, each row from west to east, in mm (EGG97) or 0.1 mm (SatNiv); 999999 marks a node
// without data.
class SplineGrid {
 public:
  enum class Kind { kEgg97, kSatNiv };
  static constexpr std::int32_t kNoData = 999999;

  struct Header {
    double south = 0, north = 0, west = 0, east = 0;  // degrees
    double lat_spacing = 0, lon_spacing = 0;          // degrees
  };

  explicit SplineGrid(Kind kind) : kind_(kind) {}

  // Reads the file; false when it cannot be opened or holds no complete, usable header.
  bool Load(const std::filesystem::path& path);
  // Takes the header (as angles in degrees) and the values from north to south.
  void Set(const Header& header, std::vector<std::int32_t> values);

  // 7 × 7 window of nodes centred on the node nearest to the point and shifted to lie inside
  // the grid; each row is interpolated with NaturalSpline7 at the point's longitude, then the
  // seven results at its latitude. Nothing when the point is more than 0.501 spacings outside
  // the grid (longitudes brought into the grid's range by ± 360°), the grid has fewer than seven
  // rows or columns, a node of the window has no data, or the result is 999 m or more (EGG97),
  // 100 m or more (SatNiv).
  std::optional<double> Undulation(double latitude, double longitude) const;

  int Rows() const { return rows_; }
  int Columns() const { return columns_; }
  const Header& GetHeader() const { return header_; }

 private:
  std::optional<double> Node(long long row, long long column) const;

  Kind kind_;
  Header header_;
  int rows_ = 0, columns_ = 0;
  std::vector<std::int32_t> values_;
};

}  // namespace lota
