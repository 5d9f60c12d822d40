#include "dfhbf/height_grid.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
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

// The header's values as stated in height_grid.h. The surface heights are divided by 1 + m, so a
// factor of -1 or less is no scale (a division by zero or a change of sign).
bool WellFormed(const HeightGrid& g) {
  return g.rows >= 2 && g.columns >= 2 &&
         static_cast<std::uint64_t>(g.rows) * static_cast<std::uint64_t>(g.columns) <= kMaxNodes &&
         std::isfinite(g.south) && std::isfinite(g.west) && std::isfinite(g.lat_spacing) &&
         std::isfinite(g.lon_spacing) && g.lat_spacing > 0.0 && g.lon_spacing > 0.0 &&
         std::isfinite(g.scale) && g.scale > -1.0;
}

// Reads exactly `size` bytes; false at the end of the file or on a read error.
bool ReadFully(int fd, char* buffer, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::read(fd, buffer, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    buffer += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

ReadStatus ReadHeightGrid(const std::filesystem::path& path, HeightGrid& grid) {
  // Opened without waiting for a writer (a FIFO); only a regular file can be a database. Its size
  // is checked against the header before anything is allocated, and only the heights the header
  // announces are read, so a device without end or a huge file costs one header read.
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0) return ReadStatus::kCannotOpen;
  struct stat st {};
  if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return ReadStatus::kMalformed;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  char header[kHeaderSize];
  if (size < kHeaderSize || !ReadFully(file.get(), header, kHeaderSize) ||
      std::memcmp(header, kMagic, sizeof kMagic) != 0 || Int32At(header + 8) != kFormatVersion) {
    return ReadStatus::kMalformed;
  }
  HeightGrid g;
  g.rows = Int32At(header + 12);
  g.columns = Int32At(header + 16);
  g.south = DoubleAt(header + 24);
  g.west = DoubleAt(header + 32);
  g.lat_spacing = DoubleAt(header + 40);
  g.lon_spacing = DoubleAt(header + 48);
  g.scale = DoubleAt(header + 56);
  // WellFormed bounds the node count, so the byte count below cannot overflow.
  if (!WellFormed(g)) return ReadStatus::kMalformed;
  const std::uint64_t nodes = static_cast<std::uint64_t>(g.rows) * static_cast<std::uint64_t>(g.columns);
  if (size != kHeaderSize + 8 * nodes) return ReadStatus::kMalformed;
  g.heights.resize(nodes);
  constexpr std::uint64_t kBlockNodes = 8192;
  char block[8 * kBlockNodes];
  for (std::uint64_t k = 0; k < nodes;) {
    const std::uint64_t n = std::min(kBlockNodes, nodes - k);
    // A file cut short since its size was taken is as damaged as one that was short before.
    if (!ReadFully(file.get(), block, 8 * n)) return ReadStatus::kMalformed;
    for (std::uint64_t i = 0; i < n; ++i) g.heights[k + i] = DoubleAt(block + 8 * i);
    k += n;
  }
  grid = std::move(g);
  return ReadStatus::kOk;
}

bool WriteHeightGrid(const std::filesystem::path& path, const HeightGrid& g) {
  if (!WellFormed(g) ||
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
