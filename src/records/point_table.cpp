/*
 * Keeps the points of a network in a vector with an open-addressing hash index over their numbers,
 * a small direct-mapped cache of recent lookups and optional per-point height-level records, and
 * provides the file formats and checks built around them. Add appends a point and indexes it, and
 * Find tries the cache before probing the index. Sort reorders points, their sort keys and any
 * levels together, then rebuilds the index, because slots and cache store positions in the vector.
 * Point lines and height-level records are written to a temporary file carrying the process id,
 * which is renamed over the target only on success. ClosePointPairs lists the first close pairs in
 * table order within a work budget and counts the rest over a cell grid.
 */
#include "records/point_table.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <unistd.h>
#include <unordered_map>

#include "text/binary_file.h"
#include "records/control_record.h"
#include "text/encoding.h"
#include "text/number_format.h"
#include "text/real48.h"
#include "text/text_file.h"

namespace lota {

// Lays out one fixed-size record: byte 0 holds the count cast to one byte, bytes 1 onward hold
// each level as 16-bit two's complement with the low byte first, and bytes 41 onward hold each
// height as six Real48 bytes; all kMaxEntries slots are written whatever the count.
std::array<std::uint8_t, HeightLevels::kRecordSize> HeightLevels::Encode() const {
  std::array<std::uint8_t, kRecordSize> b{};
  b[0] = static_cast<std::uint8_t>(count);
  for (int k = 0; k < kMaxEntries; ++k) {
    // Going through int16_t first makes a negative level such as -1 come out as 0xFFFF, split
    // below into 0xFF and 0xFF.
    const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(level[static_cast<std::size_t>(k)]));
    b[static_cast<std::size_t>(1 + 2 * k)] = static_cast<std::uint8_t>(v & 0xFF);
    b[static_cast<std::size_t>(2 + 2 * k)] = static_cast<std::uint8_t>(v >> 8);
    const Real48Bytes r = EncodeReal48(height[static_cast<std::size_t>(k)]);
    for (int i = 0; i < 6; ++i) b[static_cast<std::size_t>(41 + 6 * k + i)] = r[static_cast<std::size_t>(i)];
  }
  return b;
}

HeightLevels HeightLevels::Decode(const std::uint8_t* b) {
  HeightLevels h;
  // A stored count above kMaxEntries is clamped, so callers that index by count stay inside the
  // arrays; every slot is still decoded.
  h.count = b[0] > kMaxEntries ? kMaxEntries : b[0];
  for (int k = 0; k < kMaxEntries; ++k) {
    // Reassembles the little-endian pair; reinterpreting it as int16_t restores negatives, e.g.
    // bytes 0xFE 0xFF give -2.
    const auto v = static_cast<std::uint16_t>(b[1 + 2 * k] | (b[2 + 2 * k] << 8));
    h.level[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(v);
    h.height[static_cast<std::size_t>(k)] = DecodeReal48(b + 41 + 6 * k);
  }
  return h;
}

std::uint64_t PointTable::HashOf(std::string_view number) {
  // The upper 32 bits of this value serve as the slot tag and the lower bits pick the start slot.
  return static_cast<std::uint64_t>(std::hash<std::string_view>{}(number));
}

std::size_t PointTable::Probe(std::string_view number, std::uint64_t h) const {
  // Linear probing from the slot picked by the low hash bits; the mask needs a power-of-two slot
  // count, which Rehash guarantees. The loop ends because Insert keeps at most half the slots
  // filled, so an empty slot is always reached. Returns either the slot holding the number or the
  // empty slot where it would go. Comparing the tag first spares most string comparisons. Example:
  // with 16 slots, a hash ending in 0x23 starts at slot 3.
  const std::size_t mask = slots_.size() - 1;
  const auto tag = static_cast<std::uint32_t>(h >> 32);
  for (std::size_t i = static_cast<std::size_t>(h) & mask;; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (s.index_plus_one == 0) return i;
    if (s.tag == tag && points_[s.index_plus_one - 1].P == number) return i;
  }
}

const HeightLevels PointTable::kNoLevels{};

long PointTable::Find(std::string_view number) const {
  // Probe must not run on an empty slot vector: its mask would wrap and no empty slot exists.
  if (slots_.empty()) return -1;
  const std::uint64_t h = HashOf(number);
  const auto tag = static_cast<std::uint32_t>(h >> 32);
  // The cache is allocated on the first lookup after Clear or RebuildIndex has emptied it.
  if (recent_.empty()) recent_.assign(kRecentSlots, Slot{});
  Slot& r = recent_[static_cast<std::size_t>(h) & (kRecentSlots - 1)];
  // Different numbers share cache entries, so a cached slot counts only after the full number
  // compares equal; the position it holds is current because the cache is emptied whenever
  // positions can change.
  if (r.index_plus_one != 0 && r.tag == tag && points_[r.index_plus_one - 1].P == number) {
    return static_cast<long>(r.index_plus_one) - 1;
  }
  const Slot& s = slots_[Probe(number, h)];
  if (s.index_plus_one == 0) return -1;
  // A hit from the index replaces whatever this cache entry held.
  r = s;
  return static_cast<long>(s.index_plus_one) - 1;
}

void PointTable::Insert(std::size_t index) {
  // Grows before inserting so the table stays at most half full, which Probe needs in order to
  // end; the first growth makes 16 slots.
  if ((indexed_ + 1) * 2 > slots_.size()) Rehash(std::max<std::size_t>(16, slots_.size() * 2));
  const std::string& number = points_[index].P;
  const std::uint64_t h = HashOf(number);
  Slot& s = slots_[Probe(number, h)];
  if (s.index_plus_one != 0) return;  // keeps the first point of a number
  // Stores index + 1 because 0 marks an empty slot; a later point with the same number stays in
  // points_, but Find never returns it.
  s.index_plus_one = static_cast<std::uint32_t>(index + 1);
  s.tag = static_cast<std::uint32_t>(h >> 32);
  ++indexed_;
}

void PointTable::Rehash(std::size_t slots) {
  // Rounds the request up to a power of two no smaller than 16, e.g. 40 becomes 64.
  std::size_t n = 16;
  while (n < slots) n *= 2;
  // Entries move with their tags. The numbers are already distinct, so reinsertion only needs an
  // empty slot and compares no strings.
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(n, Slot{});
  const std::size_t mask = n - 1;
  for (const Slot& s : old) {
    if (s.index_plus_one == 0) continue;
    const std::string& number = points_[s.index_plus_one - 1].P;
    std::size_t i = static_cast<std::size_t>(HashOf(number)) & mask;
    while (slots_[i].index_plus_one != 0) i = (i + 1) & mask;
    slots_[i] = s;
  }
}

// Returns the new point's position, which Find also returns for its number unless an earlier point
// has that number.
std::size_t PointTable::Add(PunktTyp point) {
  const std::size_t i = points_.size();
  points_.push_back(std::move(point));
  Insert(i);
  return i;
}

void PointTable::Reserve(std::size_t count) {
  // Sizing the index for twice the count lets that many inserts run without growing it.
  points_.reserve(count);
  if (count * 2 > slots_.size()) Rehash(count * 2);
}

void PointTable::Clear() {
  // Everything, including the lookup cache, is dropped, so no stale position survives into a
  // refilled table.
  points_.clear();
  levels_.clear();
  slots_.clear();
  recent_.clear();
  indexed_ = 0;
  new_count = fixed_count = 0;
}

void PointTable::RebuildIndex() {
  // Needed after any reordering, because slots and cache store positions in points_; the cache is
  // dropped, not repaired. Presizing to twice the point count (at least 16 slots) means no Insert
  // below triggers a Rehash. With duplicate numbers, the point that now comes first wins.
  slots_.clear();
  recent_.clear();
  indexed_ = 0;
  Rehash(points_.size() * 2);
  for (std::size_t i = 0; i < points_.size(); ++i) Insert(i);
}

void PointTable::Sort() {
  const std::size_t n = points_.size();
  if (n < 2) return;
  if (!levels_.empty()) levels_.resize(n);  // the levels that were set move with their points
  std::vector<std::string> keys(n);
  // Each key is computed once, so sorting compares strings only, and the lambda below swaps keys,
  // points and levels in step.
  for (std::size_t i = 0; i < n; ++i) keys[i] = PointSortKey(points_[i].P, points_[i].Festpunkt);
  auto swap = [&](long i, long j) {
    std::swap(keys[static_cast<std::size_t>(i)], keys[static_cast<std::size_t>(j)]);
    std::swap(points_[static_cast<std::size_t>(i)], points_[static_cast<std::size_t>(j)]);
    if (!levels_.empty()) std::swap(levels_[static_cast<std::size_t>(i)], levels_[static_cast<std::size_t>(j)]);
  };
  // Keys compare as unsigned bytes (std::string compares char_traits<char>, which is unsigned
  // comparison of the bytes).
  struct Range {
    long l, r;
  };
  // An iterative quicksort with an explicit stack of index ranges; it is not stable, so points
  // with equal keys may change their relative order.
  std::vector<Range> pending{{0, static_cast<long>(n) - 1}};
  while (!pending.empty()) {
    Range range = pending.back();
    pending.pop_back();
    while (range.l < range.r) {
      long i = range.l;
      long j = range.r;
      // The pivot is copied because the swaps below can move another key into the middle position.
      const std::string x = keys[static_cast<std::size_t>((range.l + range.r) / 2)];
      // Hoare partition: afterwards no key in [l, j] is greater and no key in [i, r] is less than
      // the pivot, with j < i.
      do {
        while (keys[static_cast<std::size_t>(i)] < x) ++i;
        while (x < keys[static_cast<std::size_t>(j)]) --j;
        if (i <= j) {
          swap(i, j);
          ++i;
          --j;
        }
      } while (i <= j);
      // The two parts are disjoint, so the order they are sorted in does not change the
      // result; the smaller one is taken first to keep the pending list short.
      if (j - range.l < range.r - i) {
        if (i < range.r) pending.push_back({i, range.r});
        range.r = j;
      } else {
        if (range.l < j) pending.push_back({range.l, j});
        range.l = i;
      }
    }
  }
  // The old index still maps numbers to their positions before sorting.
  RebuildIndex();
}

namespace {

// Accepts the byte range 'A' to 'z', which also holds the six characters between 'Z' and 'a', such
// as '_'.
bool IsLetter(unsigned char c) { return c >= 'A' && c <= 'z'; }

// The value of the longest leading part of `text` that reads as a number (0 when none).
double LeadingValue(const std::string& text) {
  // Tries every prefix from the whole string down to one character and returns the value of the
  // first that parses, so an empty string gives 0.
  for (std::size_t len = text.size(); len > 0; --len) {
    double v = 0;
    if (ParseReal(std::string_view(text).substr(0, len), v)) return v;
  }
  return 0.0;
}

}  // namespace

std::string PointSortKey(std::string_view number, bool connection_point) {
  // Works on CP1252 bytes, so each character is one byte and the 1-based positions below count
  // characters.
  const std::string s = Utf8ToCp1252(number);
  const std::size_t n = s.size();
  auto at = [&](std::size_t pos1) -> unsigned char {  // 1-based character of s
    return pos1 <= n ? static_cast<unsigned char>(s[pos1 - 1]) : 0;
  };
  // letter_last and prefix_t look at the original number; later steps change k but keep reading s
  // through at.
  const bool letter_last = n > 0 && IsLetter(at(n));
  const bool prefix_t = n >= 5 && at(5) == 'T';

  std::string k = s;
  for (auto& c : k) {
    if (c == '/') c = '.';
  }
  // The trailing letter and a five-character prefix ending in 'T' are removed before the numeric
  // part is read; they are put back at the end and the front below.
  if (letter_last) k.pop_back();
  if (prefix_t) k.erase(0, std::min<std::size_t>(5, k.size()));
  for (auto& c : k) {
    // Every other character becomes '0', so the text reads as a number made of its digits and
    // dots.
    if (c != '.' && !(c >= '0' && c <= '9')) c = '0';
  }
  // PasStr gives the value as a field of width 14 with three decimals; any leading blanks in it
  // are the places that the letter and prefix steps below fill.
  k = PasStr(LeadingValue(k), 14, 3);
  // Letters among the first three characters go to the same place in the key if it is blank,
  // otherwise in front; going from position 3 down to 1 keeps their order when all go in front.
  for (std::size_t pos = 3; pos >= 1; --pos) {
    if (n >= pos && IsLetter(at(pos))) {
      const char letter = static_cast<char>(at(pos));
      if (k[pos - 1] == ' ') k[pos - 1] = letter;
      else k.insert(k.begin(), letter);
    }
  }
  if (prefix_t) {
    // A key whose first five places are not all blank gets the prefix in front and is cut to 14
    // characters; otherwise the prefix takes those blank places.
    if (k.compare(0, 5, "     ") != 0) {
      k = (s.substr(0, 5) + k).substr(0, 14);
    } else {
      k.replace(0, 5, s.substr(0, 5));
    }
  }
  for (auto& c : k) {
    // With blanks turned into zeros, numeric parts of equal width compare digit by digit, so 12
    // sorts before 123.
    if (c == ' ') c = '0';
  }
  if (letter_last) k.push_back(static_cast<char>(at(n)));
  // The leading "A" or "Z" sorts every new point before every connection point.
  return (connection_point ? "Z" : "A") + k;
}

namespace {

void AppendPointFileLine(std::string& line, const PunktTyp& p) {
  // Fields in the order ParsePointFileLine reads them; Y precedes X and my precedes mX in both, so
  // a line read back sets the same members.
  AppendPadRight(line, p.P, 15);
  AppendPasStr(line, static_cast<long long>(p.Niv));
  AppendPasStr(line, p.Y, 16, 4);
  AppendPasStr(line, p.X, 16, 4);
  AppendPasStr(line, p.Phi, 18, 12);
  AppendPasStr(line, p.Lam, 18, 12);
  AppendPasStr(line, p.Z, 16, 4);
  AppendPasStr(line, static_cast<long long>(p.UNDFLG), 2);
  AppendPasStr(line, p.UND, 10, 3);
  // The three accuracies go through PasReal, separated by single blanks, rather than through a
  // fixed width.
  line += PasReal(p.my);
  line += ' ';
  line += PasReal(p.mX);
  line += ' ';
  line += PasReal(p.mZ);
  AppendPasStr(line, static_cast<long long>(p.FestpunktArt), 3);
}

}  // namespace

std::string PointFileLine(const PunktTyp& p) {
  std::string line;
  AppendPointFileLine(line, p);
  return line;
}

bool ParsePointFileLine(std::string_view line, PunktTyp& p) {
  FieldReader f(line, 0);
  // p is reset first, so members the line does not carry get their defaults and nothing of an
  // earlier point remains.
  p = PunktTyp{};
  // The number occupies the first kPointNumberLength columns; only its ends are trimmed.
  p.P = std::string(Trim(f.Columns(1, static_cast<int>(kPointNumberLength))));
  int art = 0;
  using R = FieldReader::Result;
  // The && chain stops at the first field that fails, leaving later members at their defaults.
  const bool ok = f.Int(p.Niv) == R::kOk && f.Real(p.Y) == R::kOk && f.Real(p.X) == R::kOk &&
                  f.Real(p.Phi) == R::kOk && f.Real(p.Lam) == R::kOk && f.Real(p.Z) == R::kOk &&
                  f.Int(p.UNDFLG) == R::kOk && f.Real(p.UND) == R::kOk && f.Real(p.my) == R::kOk &&
                  f.Real(p.mX) == R::kOk && f.Real(p.mZ) == R::kOk && f.Int(art) == R::kOk;
  // A line is refused when a field is missing or unreadable, the point kind lies outside N_P to
  // F_H, or the number is blank; Festpunkt then follows from the kind.
  if (!ok || art < N_P || art > F_H || p.P.empty()) return false;
  p.FestpunktArt = static_cast<FestPunktTyp>(art);
  p.Festpunkt = art != N_P;
  return true;
}

bool WritePointFile(const std::filesystem::path& path, const std::vector<PunktTyp>& points,
                    std::size_t first, std::size_t last) {
  // Line by line through a temporary file that is renamed over the target, as
  // WriteTextFileAtomically writes a whole text.
  std::filesystem::path tmp = path;
  // The process id keeps the temporary names of concurrent runs apart; rename within one directory
  // replaces the target in one step, so readers see either the old file or the new one.
  tmp += ".tmp" + std::to_string(::getpid());
  TextWriter w;
  if (!w.Create(tmp)) return false;
  std::string line;
  line.reserve(192);
  // Writes points[first, last); first must not exceed last, and last must not exceed
  // points.size().
  for (std::size_t i = first; i < last; ++i) {
    line.clear();
    AppendPointFileLine(line, points[i]);
    w.WriteLine(line);
  }
  // On a failed close or rename, the temporary file is removed and the target keeps its old
  // content.
  if (!w.Close() || std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

bool ReadHeightLevelFile(const std::filesystem::path& path, std::vector<HeightLevels>& records) {
  BinaryFile f;
  if (!f.OpenRead(path)) return false;
  // The output is emptied only after the file has opened, so a missing file leaves the caller's
  // records as they were.
  records.clear();
  std::array<std::uint8_t, HeightLevels::kRecordSize> buf{};
  while (f.Read(buf.data(), buf.size())) records.push_back(HeightLevels::Decode(buf.data()));
  return true;
}

bool WriteHeightLevelFile(const std::filesystem::path& path, const PointTable& table) {
  std::filesystem::path tmp = path;
  tmp += ".tmp" + std::to_string(::getpid());
  BinaryFile f;
  if (!f.Create(tmp)) return false;
  // One record per point in table order, so record i of the file belongs to point i, and
  // ReadHeightLevelFile returns them in that order.
  for (std::size_t i = 0; i < table.Size(); ++i) {
    const auto rec = table.Levels(i).Encode();
    f.Write(rec.data(), rec.size());
  }
  if (!f.Close() || std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

namespace {

// Multiplying the first coordinate before the xor makes cells (a, b) and (b, a) hash differently.
struct CellHash {
  std::size_t operator()(const std::pair<long long, long long>& c) const {
    return static_cast<std::size_t>((static_cast<unsigned long long>(c.first) * 0x9E3779B97F4A7C15ULL) ^
                                    static_cast<unsigned long long>(c.second));
  }
};
using CellGrid = std::unordered_map<std::pair<long long, long long>, std::vector<std::size_t>, CellHash>;

// Cells of the size of the limit: pairs closer than the limit lie in the same or in neighbouring
// cells. A coordinate that is not finite is never close to anything; it gets cell 0.
struct Cells {
  double size;
  std::pair<long long, long long> Of(double y, double x) const { return {One(y), One(x)}; }
  long long One(double v) const {
    // Floor rather than truncation, so with size 1 the values -0.5 and 0.5 land in cells -1 and 0
    // instead of both in 0.
    const double c = std::floor(v / size);
    // Clamping keeps the cast to long long defined and leaves room for the ±1 neighbour offsets.
    return std::isfinite(c) ? static_cast<long long>(std::clamp(c, -4e18, 4e18)) : 0;
  }
};

}  // namespace

ClosePairs ClosePointPairs(const std::vector<PunktTyp>& pts, double limit, std::size_t max_listed) {
  ClosePairs out;
  // A limit that is zero, negative or NaN (the negated comparison catches NaN) yields no pairs, as
  // does a table of fewer than two points.
  if (!(limit > 0.0) || pts.size() < 2) return out;
  // Cells never shrink below 1e-3; as long as they are at least as large as the limit, closer
  // points still lie in neighbouring cells.
  const Cells cells{std::max(limit, 1e-3)};
  // Comparisons of points that are not close are bounded per phase, so that a crowd of distinct
  // positions within the limit costs time in the order of the points, not of their pairs.
  const unsigned long long budget = 32ULL * pts.size() + (1ULL << 20);

  // The first pairs in table order. Each cell keeps its points in ascending table order, so the
  // later partners of point i in a cell follow the first index above i.
  CellGrid grid;
  // Points are pushed in ascending index order, which keeps each cell's list sorted for
  // upper_bound.
  grid.reserve(pts.size());
  std::vector<std::pair<long long, long long>> cell_of(pts.size());
  for (std::size_t i = 0; i < pts.size(); ++i) {
    cell_of[i] = cells.Of(pts[i].Y, pts[i].X);
    grid[cell_of[i]].push_back(i);
  }
  unsigned long long work = 0;
  std::vector<ClosePair> near;
  // need is the room left in the list. For each point i, candidates from all nine cells are
  // gathered, sorted by distance and cut to need, so the list runs by first index and then by
  // distance.
  for (std::size_t i = 0; i < pts.size() && out.listed.size() < max_listed && work <= budget; ++i) {
    const std::size_t need = max_listed - out.listed.size();
    near.clear();
    for (long long dy = -1; dy <= 1 && work <= budget; ++dy) {
      for (long long dx = -1; dx <= 1 && work <= budget; ++dx) {
        const auto cell = grid.find({cell_of[i].first + dy, cell_of[i].second + dx});
        if (cell == grid.end()) continue;
        const auto& members = cell->second;
        std::size_t found = 0;
        // Only partners above i are looked at, so each pair is found once, from its lower index;
        // at most need close partners per cell are taken, since no more could be kept.
        for (auto it = std::upper_bound(members.begin(), members.end(), i); it != members.end() && found < need;
             ++it) {
          const std::size_t j = *it;
          const double d = std::hypot(pts[j].Y - pts[i].Y, pts[j].X - pts[i].X);
          // Only comparisons that find no close pair count as work, so many close pairs alone
          // never stop the search.
          if (d < limit) {
            near.push_back({i, j, d});
            ++found;
          } else if (++work > budget) {
            break;
          }
        }
      }
    }
    if (work > budget) break;  // the partners of i are incomplete; the count below covers them
    // Example: partners of i at distances 0.3, 0.1 and 0.2 with need 2 are listed as the pairs at
    // 0.1 and 0.2.
    std::sort(near.begin(), near.end(), [](const ClosePair& a, const ClosePair& b) { return a.second < b.second; });
    if (near.size() > need) near.resize(need);
    out.listed.insert(out.listed.end(), near.begin(), near.end());
  }

  // The count of all close pairs, over distinct positions with the number of points at each.
  struct Position {
    double y, x;
    unsigned long long points;
  };
  struct PositionHash {
    std::size_t operator()(const std::pair<double, double>& p) const {
      return std::hash<double>{}(p.first) * 31 + std::hash<double>{}(p.second);
    }
  };
  std::unordered_map<std::pair<double, double>, std::size_t, PositionHash> position_index;
  std::vector<Position> positions;
  // Points with a non-finite coordinate are left out of the count, as the search above never finds
  // them close.
  for (const PunktTyp& p : pts) {
    if (!std::isfinite(p.Y) || !std::isfinite(p.X)) continue;
    const std::pair<double, double> at{p.Y + 0.0, p.X + 0.0};  // -0 and +0 are one position
    const auto [it, inserted] = position_index.try_emplace(at, positions.size());
    if (inserted) positions.push_back({at.first, at.second, 0});
    ++positions[it->second].points;
  }
  unsigned long long total = 0;
  // Points at one position all lie at distance 0, below the positive limit: three of them make 3
  // pairs.
  for (const Position& p : positions) total += p.points * (p.points - 1) / 2;
  CellGrid position_grid;
  position_grid.reserve(positions.size());
  // Position indices are again pushed in ascending order, so upper_bound finds the later positions
  // of each cell.
  for (std::size_t a = 0; a < positions.size(); ++a) position_grid[cells.Of(positions[a].y, positions[a].x)].push_back(a);
  work = 0;
  // Here every comparison counts as work; once the budget is spent, the total is only a lower
  // bound, marked by further_at_least.
  for (std::size_t a = 0; a < positions.size() && !out.further_at_least; ++a) {
    const auto home = cells.Of(positions[a].y, positions[a].x);
    for (long long dy = -1; dy <= 1 && !out.further_at_least; ++dy) {
      for (long long dx = -1; dx <= 1 && !out.further_at_least; ++dx) {
        const auto cell = position_grid.find({home.first + dy, home.second + dx});
        if (cell == position_grid.end()) continue;
        const auto& members = cell->second;
        for (auto it = std::upper_bound(members.begin(), members.end(), a); it != members.end(); ++it) {
          if (++work > budget) {
            out.further_at_least = true;
            break;
          }
          const Position& b = positions[*it];
          // Each pair of distinct close positions adds the product of their point counts, e.g. 2
          // and 3 points give 6 pairs.
          if (std::hypot(b.y - positions[a].y, b.x - positions[a].x) < limit) total += positions[a].points * b.points;
        }
      }
    }
  }
  // The listed pairs are part of the total, so the rest is the difference: a total of 10 with 4
  // listed gives 6. The clamp at 0 covers a total that the budget cut short.
  out.further = total > out.listed.size() ? total - out.listed.size() : 0;
  return out;
}

std::string FurtherClosePairsLine(const ClosePairs& pairs) {
  // An empty line means nothing to report; a lower-bound count is reported with "mindestens" even
  // when it is 0.
  if (pairs.further == 0 && !pairs.further_at_least) return {};
  return std::string("Warnung: ") + (pairs.further_at_least ? "mindestens " : "") + std::to_string(pairs.further) +
         " weitere Punktpaare unter dem Mindestabstand nicht aufgeführt";
}

}  // namespace lota
