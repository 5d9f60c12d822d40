#include "dfhbf/height_grid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace lota::dfhbf {
namespace {

std::uint64_t LittleEndian(const char* p, int bytes) {
  std::uint64_t v = 0;
  for (int k = bytes - 1; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(p[k]);
  return v;
}

std::int32_t Int32At(const char* p) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(LittleEndian(p, 4))); }

double DoubleAt(const char* p) {
  const std::uint64_t bits = LittleEndian(p, 8);
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

void PutLittleEndian(std::string& out, std::uint64_t v, int bytes) {
  for (int k = 0; k < bytes; ++k) out.push_back(static_cast<char>(v >> (8 * k) & 0xFF));
}

void PutDouble(std::string& out, double d) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, sizeof d);
  PutLittleEndian(out, bits, 8);
}

bool WellFormed(const HeightGrid& g) {
  return g.rows >= 2 && g.columns >= 2 && std::isfinite(g.south) && std::isfinite(g.west) &&
         std::isfinite(g.scale) && std::isfinite(g.lat_spacing) && std::isfinite(g.lon_spacing) &&
         g.lat_spacing > 0.0 && g.lon_spacing > 0.0;
}

}  // namespace

ReadStatus ReadHeightGrid(const std::filesystem::path& path, HeightGrid& grid) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return ReadStatus::kCannotOpen;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0 ||
      Int32At(bytes.data() + 8) != kFormatVersion) {
    return ReadStatus::kMalformed;
  }
  const char* p = bytes.data();
  HeightGrid g;
  g.rows = Int32At(p + 12);
  g.columns = Int32At(p + 16);
  g.south = DoubleAt(p + 24);
  g.west = DoubleAt(p + 32);
  g.lat_spacing = DoubleAt(p + 40);
  g.lon_spacing = DoubleAt(p + 48);
  g.scale = DoubleAt(p + 56);
  if (!WellFormed(g)) return ReadStatus::kMalformed;
  const std::uint64_t nodes = static_cast<std::uint64_t>(g.rows) * static_cast<std::uint64_t>(g.columns);
  if (bytes.size() - kHeaderSize != nodes * 8) return ReadStatus::kMalformed;
  g.heights.resize(nodes);
  for (std::uint64_t k = 0; k < nodes; ++k) g.heights[k] = DoubleAt(p + kHeaderSize + 8 * k);
  grid = std::move(g);
  return ReadStatus::kOk;
}

bool WriteHeightGrid(const std::filesystem::path& path, const HeightGrid& g) {
  // The surface heights are divided by 1 + m: a factor of -1 or less is no scale.
  if (!WellFormed(g) || !(g.scale > -1.0) ||
      g.heights.size() != static_cast<std::size_t>(g.rows) * static_cast<std::size_t>(g.columns)) {
    return false;
  }
  std::string out(kMagic, sizeof kMagic);
  PutLittleEndian(out, static_cast<std::uint32_t>(kFormatVersion), 4);
  PutLittleEndian(out, static_cast<std::uint32_t>(g.rows), 4);
  PutLittleEndian(out, static_cast<std::uint32_t>(g.columns), 4);
  PutLittleEndian(out, 0, 4);
  for (double d : {g.south, g.west, g.lat_spacing, g.lon_spacing, g.scale}) PutDouble(out, d);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  // The heights go out in blocks, not as one copy of the whole grid.
  constexpr std::size_t kBlock = 1 << 16;
  for (std::size_t k = 0; k < g.heights.size() && file; ++k) {
    PutDouble(out, g.heights[k]);
    if (out.size() >= kBlock) {
      file.write(out.data(), static_cast<std::streamsize>(out.size()));
      out.clear();
    }
  }
  file.write(out.data(), static_cast<std::streamsize>(out.size()));
  file.close();
  return static_cast<bool>(file);
}

std::optional<double> SurfaceHeight(const HeightGrid& g, double latitude, double longitude) {
  if (g.rows < 2 || g.columns < 2) return std::nullopt;
  // A point on the border stays on it even when its decimal degrees do not divide exactly.
  constexpr double kBorder = 1e-9;  // grid spacings
  double y = (latitude - g.south) / g.lat_spacing;
  double x = (longitude - g.west) / g.lon_spacing;
  if (!(y >= -kBorder && y <= g.rows - 1 + kBorder && x >= -kBorder && x <= g.columns - 1 + kBorder)) {
    return std::nullopt;
  }
  y = std::clamp(y, 0.0, static_cast<double>(g.rows - 1));
  x = std::clamp(x, 0.0, static_cast<double>(g.columns - 1));
  const int i = std::min(static_cast<int>(y), g.rows - 2);
  const int j = std::min(static_cast<int>(x), g.columns - 2);
  const double v = y - i, u = x - j;
  const double h00 = g.At(i, j), h01 = g.At(i, j + 1), h10 = g.At(i + 1, j), h11 = g.At(i + 1, j + 1);
  const double h = (1 - v) * ((1 - u) * h00 + u * h01) + v * ((1 - u) * h10 + u * h11);
  if (!std::isfinite(h)) return std::nullopt;  // a node without data
  return h;
}

}  // namespace lota::dfhbf
