/*
 * Builds the byte images of the geoid files that the tests load, without using the readers. Each
 * number is split into bytes, least significant first, and records are joined in the order given.
 * The Denker helpers produce tiles of a linear field whose exact undulation is known anywhere.
 * ProgramDirOverride swaps LOTA_PROGRAM_DIR for one scope and restores it.
 */
#include "geoid_files.h"

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "text/real48.h"

namespace lota::geoid_testing {

namespace {
// Takes the low `bytes` bytes of v, least significant first, so the output is the same on any
// host. For example, Int32Bytes(70000) gives 0x70 0x11 0x01 0x00.
std::string LittleEndian(std::uint64_t v, int bytes) {
  std::string out;
  for (int k = 0; k < bytes; ++k) out.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
  return out;
}
}  // namespace

std::string Int16Bytes(std::int16_t v) { return LittleEndian(static_cast<std::uint16_t>(v), 2); }
std::string Int32Bytes(std::int32_t v) { return LittleEndian(static_cast<std::uint32_t>(v), 4); }
// memcpy copies out the double's bit pattern, which is then laid out little-endian like the
// integers.
std::string DoubleBytes(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof v);
  return LittleEndian(bits, 8);
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  // Truncates any earlier file and writes in binary, so the bytes are not translated. A failure to
  // open is not reported.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string DarmstadtRecords(const std::vector<Node>& records) {
  std::string out;
  for (const Node& n : records) out += DoubleBytes(n.latitude) + DoubleBytes(n.longitude) + DoubleBytes(n.undulation);
  return out;
}

std::string DenkerRecords(const std::vector<Tile>& tiles) {
  std::string out;
  for (const Tile& t : tiles) {
    out += Int16Bytes(t.number) + std::string("\x5A\xA5", 2);  // unused bytes, not zero
    for (std::int32_t v : t.values) out += Int32Bytes(v);
  }
  return out;
}

std::int32_t DenkerFieldMm(int k, int m) { return 50000 + 7 * k + 3 * m; }

double DenkerFieldUndulation(double latitude, double longitude) {
  // Inverts the node positions: latitude in minutes is k − ½, and 36 × longitude is m − ½. At
  // 50.30°, 8.10° this gives k = 3018.5 and m = 292.1, so (50000 + 21129.5 + 876.3) / 1000 − 1 =
  // 71.0058 m.
  const double k = 60.0 * latitude + 0.5, m = 36.0 * longitude + 0.5;  // continuous node indices
  return (50000.0 + 7.0 * k + 3.0 * m) / 1000.0 - 1.000;
}

// Tile 5614 covers k 3024 down to 3019 and m 289 to 294. Node (3018, 292) falls in tile 5714.
Tile DenkerFieldTile(int row, int column) {
  Tile t{static_cast<std::int16_t>(100 * row + column), {}};
  for (int r = 1; r <= 6; ++r) {
    for (int c = 1; c <= 6; ++c) {
      const int k = 3361 - 6 * row - r;    // rows from north to south
      const int m = 204 + 6 * column + c;  // columns from west to east
      t.values[static_cast<std::size_t>((r - 1) * 6 + c - 1)] = DenkerFieldMm(k, m);
    }
  }
  return t;
}

std::string SupportPointRecords(const std::vector<Node>& records) {
  std::string out;
  for (const Node& n : records) {
    for (double v : {n.latitude, n.longitude, n.undulation}) {
      const Real48Bytes b = EncodeReal48(v);
      out.append(reinterpret_cast<const char*>(b.data()), b.size());
    }
  }
  return out;
}

std::string SplineGridFile(const std::array<Dms, 6>& header, const std::vector<std::int32_t>& values) {
  std::string out;
  for (const Dms& a : header) out += Int32Bytes(a.degrees) + Int32Bytes(a.minutes) + Int32Bytes(a.seconds);
  for (std::int32_t v : values) out += Int32Bytes(v);
  return out;
}

std::string HeightGridFile(std::int32_t rows, std::int32_t columns, double south, double west, double lat_spacing,
                           double lon_spacing, double scale, const std::vector<double>& heights) {
  std::string out = "DFHBFGRD";
  out += Int32Bytes(1) + Int32Bytes(rows) + Int32Bytes(columns) + Int32Bytes(0);
  for (double d : {south, west, lat_spacing, lon_spacing, scale}) out += DoubleBytes(d);
  for (double h : heights) out += DoubleBytes(h);
  return out;
}

// The previous value is kept so the destructor can restore it, or unset the variable if there was
// none.
ProgramDirOverride::ProgramDirOverride(const std::filesystem::path& dir) {
  if (const char* old = std::getenv("LOTA_PROGRAM_DIR")) {
    had_value_ = true;
    old_value_ = old;
  }
  ::setenv("LOTA_PROGRAM_DIR", dir.c_str(), 1);
}

ProgramDirOverride::~ProgramDirOverride() {
  if (had_value_) ::setenv("LOTA_PROGRAM_DIR", old_value_.c_str(), 1);
  else ::unsetenv("LOTA_PROGRAM_DIR");
}

}  // namespace lota::geoid_testing
