/*
 * Reads and interpolates four kinds of geoid data. The Darmstadt grid holds double (B, L, N)
 * records and is read bilinearly; the Denker model holds numbered tiles of 6 × 6 integers and is
 * read bilinearly; the support-point geoid holds 6-byte real records and is read with inverse
 * squared distance weights; EGG97 and SatNiv grids have a header of angles and are read with a 7 ×
 * 7 natural spline window. Each Load reads the whole file, decodes little-endian records and
 * passes them to a setter, which also derives the node counts. Undulation only reads that state,
 * so a setter must run first; every Undulation returns nothing outside the data or for a missing
 * node. DenkerLocalDatumUndulation moves a GRS 80 undulation onto one of three local ellipsoids.
 */
#include "geoid/geoid_grids.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>

#include "geodesy/ellipsoid.h"
#include "geodesy/geocentric.h"
#include "text/number_format.h"
#include "text/real48.h"

namespace lota {
namespace {

// The whole file, or nothing when it cannot be opened.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
  // Binary mode keeps every byte as stored. A file that opens but is empty gives an empty string,
  // not nothing.
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::uint32_t LittleEndian32(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  // Assembled byte by byte, so the value does not depend on the host's byte order: the bytes 01 00
  // 00 00 give 1.
  return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
         static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

std::int32_t Int32At(const char* p) { return static_cast<std::int32_t>(LittleEndian32(p)); }

std::int16_t Int16At(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  // Two's complement: the bytes FF FF give 0xFFFF and then −1.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(b[0] | b[1] << 8));
}

double DoubleAt(const char* p) {
  // Low word first; the 64 bits are then copied into the double without any conversion.
  const std::uint64_t bits = static_cast<std::uint64_t>(LittleEndian32(p)) |
                             static_cast<std::uint64_t>(LittleEndian32(p + 4)) << 32;
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// trunc of a quotient as an index, or nothing when it is far outside any grid.
std::optional<long long> TruncatedIndex(double x) {
  // NaN, infinities and quotients beyond 1e9 become nothing, so the index fits easily before it is
  // truncated.
  if (!std::isfinite(x) || std::fabs(x) > 1e9) return std::nullopt;
  return PasTrunc(x);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Darmstadt geoid

bool DarmstadtGeoid::Load(const std::filesystem::path& path) {
  const auto bytes = ReadWholeFile(path);
  if (!bytes) return false;
  std::vector<GeoidNode> records;
  // Trailing bytes that do not fill a whole record are ignored. Each record is three doubles at
  // offsets 0, 8 and 16, in the field order of GeoidNode.
  const std::size_t n = bytes->size() / kRecordSize;
  records.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    const char* r = bytes->data() + k * kRecordSize;
    records.push_back({DoubleAt(r), DoubleAt(r + 8), DoubleAt(r + 16)});
  }
  SetRecords(std::move(records));
  return true;
}

void DarmstadtGeoid::SetRecords(std::vector<GeoidNode> records) {
  records_ = std::move(records);
  // The counts are reset first, so an empty or unusable record set leaves Undulation refusing
  // every query.
  n_lat_ = n_lon_ = 0;
  if (records_.empty()) return;
  b_min_ = b_max_ = records_.front().latitude;
  l_min_ = l_max_ = records_.front().longitude;
  for (const GeoidNode& r : records_) {
    b_min_ = std::min(b_min_, r.latitude);
    b_max_ = std::max(b_max_, r.latitude);
    l_min_ = std::min(l_min_, r.longitude);
    l_max_ = std::max(l_max_, r.longitude);
  }
  // A span of ten spacings gives eleven nodes on that axis; the rounding absorbs small errors in
  // the stored coordinates.
  const double lat_steps = (b_max_ - b_min_) / kSpacing;
  const double lon_steps = (l_max_ - l_min_) / kSpacing;
  if (!std::isfinite(lat_steps) || !std::isfinite(lon_steps) || lat_steps > 1e7 || lon_steps > 1e7) {
    return;  // not a grid this model can use
  }
  n_lat_ = static_cast<int>(PasRound(lat_steps)) + 1;
  n_lon_ = static_cast<int>(PasRound(lon_steps)) + 1;
}

std::optional<double> DarmstadtGeoid::Undulation(double latitude, double longitude) const {
  if (n_lat_ < 1 || n_lon_ < 1) return std::nullopt;
  // i counts spacings north of the southern edge and j counts spacings west of the eastern edge.
  // Records are therefore taken as columns from east to west, each of n_lat_ records running south
  // to north, and r0 = j · n_lat_ + i.
  const auto i = TruncatedIndex((latitude - b_min_) / kSpacing);
  const auto j = TruncatedIndex((l_max_ - longitude) / kSpacing);
  if (!i || !j || *i < 0 || *i > n_lat_ - 1 || *j < 0 || *j > n_lon_ - 1) return std::nullopt;
  const long long r0 = *j * n_lat_ + *i;
  // r1 is the next node north, or the one south on the northern edge. r2 is the same latitude one
  // column further west, or east on the western edge. r3 is r2's neighbour in latitude, so the
  // four nodes always form a cell.
  const long long r1 = *i < n_lat_ - 1 ? r0 + 1 : r0 - 1;
  const long long r2 = *j < n_lon_ - 1 ? r0 + n_lat_ : r0 - n_lat_;
  const long long r3 = *i < n_lat_ - 1 ? r2 + 1 : r2 - 1;
  const long long count = static_cast<long long>(records_.size());
  for (long long r : {r0, r1, r2, r3}) {
    if (r < 0 || r >= count) return std::nullopt;  // a file too short for its extent
  }
  const GeoidNode& n0 = records_[static_cast<std::size_t>(r0)];
  const GeoidNode& n1 = records_[static_cast<std::size_t>(r1)];
  const GeoidNode& n2 = records_[static_cast<std::size_t>(r2)];
  const GeoidNode& n3 = records_[static_cast<std::size_t>(r3)];
  const double dl = n2.longitude - n0.longitude;
  const double db = n1.latitude - n0.latitude;
  if (dl == 0.0 || db == 0.0) return std::nullopt;  // records that do not form a cell
  // u and v are the fractions of the cell from n0. When a neighbour lies on the other side, dl or
  // db is negative, and the fraction still measures towards it. A point in the middle of a cell
  // gets u = v = ½ and the mean of the four undulations.
  const double u = (longitude - n0.longitude) / dl;
  const double v = (latitude - n0.latitude) / db;
  return (1 - u) * (1 - v) * n0.undulation + (1 - u) * v * n1.undulation +
         u * (1 - v) * n2.undulation + u * v * n3.undulation;
}

// ---------------------------------------------------------------------------------------------
// Denker geoid

namespace {

// Coverage of the model: 46° to 56° north and 5°40′ to 22°20′ east.
constexpr double kDenkerSouth = 46.0;
constexpr double kDenkerNorth = 56.0;
constexpr double kDenkerWest = 5.0 + 40.0 / 60.0;
constexpr double kDenkerEast = 22.0 + 20.0 / 60.0;
// Node k (latitude, minutes) lies at (k − ½)′; the northernmost node of the model is k = 3360.
constexpr int kDenkerFirstLatitudeNode = 3360;
// Node m (longitude, steps of 100″) lies at (m − ½) × 100″; the westernmost is m = 205.
constexpr int kDenkerFirstLongitudeNode = 205;
// 10° × 60 = 600 latitude nodes of 1′, and 16°40′ = 60 000″, which is 600 longitude nodes of 100″.
constexpr int kDenkerNodesPerAxis = 600;  // 10° of 1′, 16°40′ of 100″

}  // namespace

bool DenkerGeoid::Load(const std::filesystem::path& path) {
  const auto bytes = ReadWholeFile(path);
  if (!bytes) return false;
  std::vector<Tile> tiles;
  const std::size_t n = bytes->size() / kRecordSize;
  tiles.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    const char* r = bytes->data() + k * kRecordSize;
    Tile t;
    t.number = Int16At(r);
    // Each record holds the tile number as a 16-bit integer at offset 0 and then 36 32-bit values
    // from offset 4, 6 × 6 in row order.
    for (int v = 0; v < 36; ++v) t.values[static_cast<std::size_t>(v)] = Int32At(r + 4 + 4 * v);
    tiles.push_back(t);
  }
  SetTiles(std::move(tiles));
  return true;
}

void DenkerGeoid::SetTiles(std::vector<Tile> records) { tiles_ = std::move(records); }

const DenkerGeoid::Tile* DenkerGeoid::FindTile(int number) const {
  // Binary search over the records 1 to n − 2: the first and the last record are no tiles.
  if (tiles_.size() < 3) return nullptr;
  // The search relies on records 1 to n − 2 being in ascending order of tile number.
  long lo = 1, hi = static_cast<long>(tiles_.size()) - 2;
  while (lo <= hi) {
    const long mid = lo + (hi - lo) / 2;
    const int here = tiles_[static_cast<std::size_t>(mid)].number;
    if (here == number) return &tiles_[static_cast<std::size_t>(mid)];
    if (here < number) lo = mid + 1;
    else hi = mid - 1;
  }
  return nullptr;
}

std::optional<std::int32_t> DenkerGeoid::NodeValue(int s, int q) const {
  // A node outside the model has no tile: without this check the north edge would read before
  // the first value of tile 0 and the east edge would alias the next tile row's column 0.
  if (s < 0 || s >= kDenkerNodesPerAxis || q < 0 || q >= kDenkerNodesPerAxis) return std::nullopt;
  // s counts nodes south of the northern edge and q nodes east of the western edge. For s = 13 and
  // q = 7, row 2, r = 2, column 1 and c = 2 select tile 201 and value (2 − 1) × 6 + (2 − 1) = 7.
  const int row = s / 6, r = s % 6 + 1;
  const int column = q / 6, c = q % 6 + 1;
  const Tile* tile = FindTile(100 * row + column);
  if (!tile) return std::nullopt;
  return tile->values[static_cast<std::size_t>((r - 1) * 6 + (c - 1))];
}

std::optional<double> DenkerGeoid::Undulation(double latitude, double longitude) const {
  if (!(latitude >= kDenkerSouth && latitude <= kDenkerNorth && longitude >= kDenkerWest &&
        longitude <= kDenkerEast)) {
    return std::nullopt;
  }
  // B = 50° gives trunc(3000.5) = 3000 and B0 = 2999.5′ = 49.99167°, so u = 0.5. In the same way,
  // L = 10° gives il = 360 and L0 = 359.5 × 100″.
  const int ib = static_cast<int>(PasTrunc(60.0 * latitude + 0.5));
  const int il = static_cast<int>(PasTrunc(36.0 * longitude + 0.5));
  const double b0 = (ib - 0.5) / 60.0;
  const double l0 = (il - 0.5) / 36.0;
  // Node (k, m) of the window lies at (B0 + k/60, L0 + m/36).
  double n[2][2];
  for (int k = 0; k < 2; ++k) {
    for (int m = 0; m < 2; ++m) {
      // s = 3360 − (ib + k), so k = 1 is one node north; B = 50° gives s = 360 and 359. At B = 56°
      // the northern node gets s = −1 and the result is nothing.
      const auto v = NodeValue(kDenkerFirstLatitudeNode - (ib + k), il + m - kDenkerFirstLongitudeNode);
      if (!v) return std::nullopt;
      // The tile values are stored as thousandths.
      n[k][m] = *v / 1000.0;
    }
  }
  const double u = (latitude - b0) * 60.0;
  const double v = (longitude - l0) * 36.0;
  const double n0 = (1 - u) * (1 - v) * n[0][0] + u * (1 - v) * n[1][0] + (1 - u) * v * n[0][1] +
                    u * v * n[1][1];
  return n0 - 1.000;
}

// Types 6, 7 and 8 each select a local ellipsoid (a, e²) with seven parameters; every other type
// returns n0 unchanged. The point at height n0 above GRS 80 is rotated (arc seconds), scaled by (1
// − s) and shifted by minus the translations. Its height over the local ellipsoid is then found
// iteratively.
double DenkerLocalDatumUndulation(int type, double latitude, double longitude, double n0) {
  struct LocalDatum {
    double a, e2, dx, dy, dz, rx, ry, rz, s;
  };
  constexpr double kBesselE2 = 0.0066743722;
  constexpr double kHayfordF = 1.0 / 297.0;
  LocalDatum d;
  switch (type) {
    case 6: d = {6377397.155, kBesselE2, 583.0, 68.2, 399.1, 0, 0, 2.546, 1.052e-5}; break;
    case 7:
      // e² of the flattening 1/297 as 2f − f².
      d = {6378388.0, 2 * kHayfordF - kHayfordF * kHayfordF, -86.4, -90.1, -118.4, 0, 0, 0.276, 5.0e-7};
      break;
    case 8:
      d = {6377397.155, kBesselE2, 573.7123, 100.6977, 402.7534, 0.816228, 0.308556, 1.873448, 1.046e-5};
      break;
    default: return n0;
  }
  const CartesianPoint g = GeographicToCartesian(latitude, longitude, n0, EllipsoidRecord(kGrs80, latitude));
  // Radians per arc second, π / 648 000.
  const double k = std::numbers::pi / (180.0 * 3600.0);
  const double x = (g.x - (g.y * d.rz - g.z * d.ry) * k) * (1 - d.s) - d.dx;
  const double y = (g.y - (g.z * d.rx - g.x * d.rz) * k) * (1 - d.s) - d.dy;
  const double z = (g.z - (g.x * d.ry - g.y * d.rx) * k) * (1 - d.s) - d.dz;

  const double e2 = d.e2;
  const double p = std::sqrt(x * x + y * y);
  const double r = std::sqrt(p * p + z * z);
  const double sin_psi = z / r, cos_psi = p / r;
  // c normalises (cos B, sin B) with tan B = tan ψ / (1 − e²), the latitude of a point on the
  // ellipsoid's surface. The loop repeats this with e²N / (N + h) in place of e², which holds at
  // height h.
  double c = 1.0 / std::sqrt(1.0 - cos_psi * cos_psi * (2.0 - e2) * e2);
  double cos_b = c * (1.0 - e2) * cos_psi;
  double sin_b = c * sin_psi;
  double h = 0.0;
  for (int round = 0; round < 50; ++round) {
    const double w2 = 1.0 - e2 * sin_b * sin_b;
    const double n = d.a / std::sqrt(w2);
    // h = p cos B + z sin B − a sqrt(1 − e² sin²B), written as w2 · n.
    h = z * sin_b + p * cos_b - w2 * n;
    const double eps = e2 * n / (h + n);
    c = 1.0 / std::sqrt(1.0 - cos_psi * cos_psi * (2.0 - eps) * eps);
    const double cos_b1 = c * (1.0 - eps) * cos_psi;
    const double sin_b1 = c * sin_psi;
    const double delta = cos_b * sin_b1 - sin_b * cos_b1;
    cos_b = cos_b1;
    sin_b = sin_b1;
    // delta is sin(B1 − B). The loop stops once the change is below 1e-12 radians or after 50
    // rounds, and returns the height of the last round.
    if (delta * delta < 1e-24) break;
  }
  return h;
}

// ---------------------------------------------------------------------------------------------
// Support-point geoid of the new federal states

bool SupportPointGeoid::Load(const std::filesystem::path& path) {
  const auto bytes = ReadWholeFile(path);
  if (!bytes) return false;
  std::vector<GeoidNode> records;
  const std::size_t n = bytes->size() / kRecordSize;
  records.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    const auto* r = reinterpret_cast<const std::uint8_t*>(bytes->data() + k * kRecordSize);
    // Three 6-byte reals at offsets 0, 6 and 12 per record, in the field order of GeoidNode.
    records.push_back({DecodeReal48(r), DecodeReal48(r + 6), DecodeReal48(r + 12)});
  }
  SetRecords(std::move(records));
  return true;
}

void SupportPointGeoid::SetRecords(std::vector<GeoidNode> records) { records_ = std::move(records); }

std::optional<double> SupportPointGeoid::Undulation(double latitude, double longitude) const {
  // The window runs from 1/15° north to 1/12° south of the point (north − 0.15) and 0.075° either
  // side in longitude.
  const double north = latitude + 1.0 / 15.0;
  const double south = north - 0.15;
  // The file runs from north to south: the first record at or south of the window's north edge.
  const auto first = std::partition_point(records_.begin(), records_.end(),
                                          [&](const GeoidNode& r) { return r.latitude > north; });
  const Ellipsoid grs80 = EllipsoidRecord(kGrs80, latitude);
  double sum_weighted = 0.0, sum_weights = 0.0;
  int collected = 0;
  for (auto it = first; it != records_.end() && it->latitude > south; ++it) {
    if (it->longitude < longitude - 0.075 || it->longitude > longitude + 0.075) continue;
    // Differences in metres on a sphere with the meridian radius M in latitude and N in longitude,
    // both of the GRS 80 record for the point's latitude.
    const double dx = (latitude - it->latitude) * grs80.M / kRhoDeg;
    const double dy = (longitude - it->longitude) * grs80.N / kRhoDeg;
    const double d2 = dx * dx + dy * dy;
    // A node at the point itself is returned as it is, which also avoids dividing by 0.
    if (d2 == 0.0) return it->undulation;
    // Weights 1 / d²: a node twice as far away counts a quarter as much.
    sum_weighted += it->undulation / d2;
    sum_weights += 1.0 / d2;
    ++collected;
  }
  // Fewer than two nodes in the window give nothing, not the value of a single node.
  if (collected < 2) return std::nullopt;
  return sum_weighted / sum_weights;
}

// ---------------------------------------------------------------------------------------------
// EGG97 and SatNiv grids

double NaturalSpline7(const std::array<double, 7>& y, double x) {
  // Second derivatives M1..M5 from M[i−1] + 4 M[i] + M[i+1] = 6 (y[i+1] − 2 y[i] + y[i−1]),
  // M0 = M6 = 0 (Thomas algorithm).
  std::array<double, 7> m{};
  std::array<double, 7> diag{}, rhs{};
  for (int i = 1; i <= 5; ++i) {
    diag[i] = 4.0;
    rhs[i] = 6.0 * (y[i + 1] - 2.0 * y[i] + y[i - 1]);
  }
  // Forward elimination of the tridiagonal system: the off-diagonal elements are all 1, so each
  // step subtracts 1 / diag of the row above.
  for (int i = 2; i <= 5; ++i) {
    const double w = 1.0 / diag[i - 1];
    diag[i] -= w;
    rhs[i] -= w * rhs[i - 1];
  }
  m[5] = rhs[5] / diag[5];
  for (int i = 4; i >= 1; --i) m[i] = (rhs[i] - m[i + 1]) / diag[i];

  if (x < 0.0) {
    // The slope of the end interval at the end node, with m[0] = 0. The line continues the spline
    // with a matching first derivative.
    const double slope = (y[1] - y[0]) - (2.0 * m[0] + m[1]) / 6.0;
    return y[0] + slope * x;
  }
  if (x > 6.0) {
    const double slope = (y[6] - y[5]) + (m[5] + 2.0 * m[6]) / 6.0;
    return y[6] + slope * (x - 6.0);
  }
  // k stops at 5, so x = 6 uses the last interval with b = 1 and returns y[6] exactly.
  const int k = std::min(5, static_cast<int>(std::floor(x)));
  const double a = (k + 1) - x, b = x - k;
  return m[k] * a * a * a / 6.0 + m[k + 1] * b * b * b / 6.0 + (y[k] - m[k] / 6.0) * a +
         (y[k + 1] - m[k + 1] / 6.0) * b;
}

namespace {

double AngleFromDms(std::int32_t degrees, std::int32_t minutes, std::int32_t seconds, double second_scale) {
  const double magnitude = std::abs(static_cast<double>(degrees)) + std::abs(static_cast<double>(minutes)) / 60.0 +
                           std::abs(static_cast<double>(seconds)) / second_scale / 3600.0;
  // The sign comes from the degrees alone: −10°, 30′ and 0 give −10.5°.
  return degrees < 0 ? -magnitude : magnitude;
}

// trunc(extent / spacing + 1.5), or 0 when that is no usable count.
int NodeCount(double extent, double spacing) {
  if (!(spacing > 0.0)) return 0;
  // The extent in spacings plus one node, with an extra 0.5 to absorb rounding: 10° at 1′ gives
  // 601.5 and so 601 nodes.
  const double n = extent / spacing + 1.5;
  if (!std::isfinite(n) || n < 1.0 || n > 1e7) return 0;
  return static_cast<int>(PasTrunc(n));
}

}  // namespace

bool SplineGrid::Load(const std::filesystem::path& path) {
  const auto bytes = ReadWholeFile(path);
  // The 72-byte header holds six angles as degrees, minutes and scaled seconds (three 32-bit
  // values each). They are passed in the field order of Header. The second scale is 1e4 for EGG97
  // and 1e6 otherwise.
  if (!bytes || bytes->size() < 18 * 4) return false;
  const double scale = kind_ == Kind::kEgg97 ? 1e4 : 1e6;
  const char* p = bytes->data();
  double angle[6];
  for (int k = 0; k < 6; ++k) {
    angle[k] = AngleFromDms(Int32At(p + 12 * k), Int32At(p + 12 * k + 4), Int32At(p + 12 * k + 8), scale);
  }
  std::vector<std::int32_t> values;
  // The 72-byte check above keeps this count from wrapping; the values are every remaining whole
  // 32-bit word.
  const std::size_t n = bytes->size() / 4 - 18;
  values.reserve(n);
  for (std::size_t k = 0; k < n; ++k) values.push_back(Int32At(p + 72 + 4 * k));
  Set(Header{angle[0], angle[1], angle[2], angle[3], angle[4], angle[5]}, std::move(values));
  return true;
}

void SplineGrid::Set(const Header& header, std::vector<std::int32_t> values) {
  header_ = header;
  values_ = std::move(values);
  rows_ = NodeCount(header.north - header.south, header.lat_spacing);
  columns_ = NodeCount(header.east - header.west, header.lon_spacing);
}

std::optional<double> SplineGrid::Node(long long row, long long column) const {
  // Row-major with row 0 at the northern edge, matching y in Undulation. An index outside the
  // values or a kNoData node gives nothing.
  const long long index = row * columns_ + column;
  if (index < 0 || index >= static_cast<long long>(values_.size())) return std::nullopt;
  const std::int32_t v = values_[static_cast<std::size_t>(index)];
  if (v == kNoData) return std::nullopt;
  return static_cast<double>(v);
}

std::optional<double> SplineGrid::Undulation(double latitude, double longitude) const {
  constexpr int kWindow = 7;
  if (rows_ < kWindow || columns_ < kWindow) return std::nullopt;
  const Header& h = header_;
  const double lat_margin = 0.501 * h.lat_spacing;
  const double lon_margin = 0.501 * h.lon_spacing;
  // One shift by 360°: with a western edge at 350°, a longitude of −5° becomes 355°.
  if (longitude < h.west - lon_margin) longitude += 360.0;
  else if (longitude > h.east + lon_margin) longitude -= 360.0;
  // The margin of 0.501 spacing lets a point lying half a spacing beyond the outer nodes through.
  if (latitude < h.south - lat_margin || latitude > h.north + lat_margin || longitude < h.west - lon_margin ||
      longitude > h.east + lon_margin) {
    return std::nullopt;
  }
  const double y = (h.north - latitude) / h.lat_spacing;  // rows south of the northern edge
  const double x = (longitude - h.west) / h.lon_spacing;  // columns east of the western edge
  // The 7 × 7 window is centred on the nearest node and shifted to stay inside the grid. Near an
  // edge the point then lies off-centre, and outside 0 to 6 the spline extrapolates linearly.
  const long long i0 = std::clamp<long long>(PasRound(y) - 3, 0, rows_ - kWindow);
  const long long j0 = std::clamp<long long>(PasRound(x) - 3, 0, columns_ - kWindow);

  std::array<double, kWindow> across{};
  for (int k = 0; k < kWindow; ++k) {
    std::array<double, kWindow> row{};
    for (int m = 0; m < kWindow; ++m) {
      const auto v = Node(i0 + k, j0 + m);
      if (!v) return std::nullopt;
      row[static_cast<std::size_t>(m)] = *v;
    }
    // Each row is interpolated at the point's column position first; the seven results are then
    // interpolated along the column.
    across[static_cast<std::size_t>(k)] = NaturalSpline7(row, x - static_cast<double>(j0));
  }
  const double result = NaturalSpline7(across, y - static_cast<double>(i0)) /
                        (kind_ == Kind::kEgg97 ? 1000.0 : 10000.0);
  // Results at or above 999 (EGG97) or 100 (SatNiv) after scaling are returned as nothing.
  if (result >= (kind_ == Kind::kEgg97 ? 999.0 : 100.0)) return std::nullopt;
  return result;
}

}  // namespace lota
