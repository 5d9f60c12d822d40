// Writers of small geoid data files in their binary layouts, for the tests. Every value is put
// byte by byte in little-endian order, independently of the readers under test.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "geoid/geoid_grids.h"

namespace lota::geoid_testing {

std::string Int16Bytes(std::int16_t v);
std::string Int32Bytes(std::int32_t v);
std::string DoubleBytes(double v);

void WriteFile(const std::filesystem::path& path, const std::string& bytes);

// "QGEOID.DAT": records of latitude, longitude, undulation (three doubles).
using Node = GeoidNode;
std::string DarmstadtRecords(const std::vector<Node>& records);

// "GEOIDFRG.DAT": tile number (int16), two unused bytes, 36 int32 values (mm).
struct Tile {
  std::int16_t number;
  std::array<std::int32_t, 36> values;  // row by row from north to south
};
std::string DenkerRecords(const std::vector<Tile>& tiles);

// Denker tiles of a linear field: node k (latitude, at (k − ½)′) and m (longitude, at
// (m − ½) × 100″) holds 50 000 + 7 k + 3 m mm, above 65 535 so that the byte order matters.
// Bilinear interpolation reproduces the field, so DenkerFieldUndulation is the model's exact
// value anywhere (the field less 1.000 m).
std::int32_t DenkerFieldMm(int k, int m);
double DenkerFieldUndulation(double latitude, double longitude);
Tile DenkerFieldTile(int row, int column);

// Type 11: three 6-byte reals per record.
std::string SupportPointRecords(const std::vector<Node>& records);

// EGG97 / SatNiv: 18 int32 header values (six angles as degrees, minutes, seconds × scale), then
// the values.
struct Dms {
  std::int32_t degrees, minutes, seconds;
};
std::string SplineGridFile(const std::array<Dms, 6>& header, const std::vector<std::int32_t>& values);

// The height reference surface database: header and heights, south row first.
std::string HeightGridFile(std::int32_t rows, std::int32_t columns, double south, double west, double lat_spacing,
                           double lon_spacing, double scale, const std::vector<double>& heights);

// Sets LOTA_PROGRAM_DIR for the lifetime of the object.
class ProgramDirOverride {
 public:
  explicit ProgramDirOverride(const std::filesystem::path& dir);
  ~ProgramDirOverride();
  ProgramDirOverride(const ProgramDirOverride&) = delete;
  ProgramDirOverride& operator=(const ProgramDirOverride&) = delete;

 private:
  bool had_value_ = false;
  std::string old_value_;
};

}  // namespace lota::geoid_testing
