#include "records/point_table.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <unistd.h>

#include "text/binary_file.h"
#include "records/control_record.h"
#include "text/encoding.h"
#include "text/number_format.h"
#include "text/real48.h"
#include "text/text_file.h"

namespace lota {

std::array<std::uint8_t, HeightLevels::kRecordSize> HeightLevels::Encode() const {
  std::array<std::uint8_t, kRecordSize> b{};
  b[0] = static_cast<std::uint8_t>(count);
  for (int k = 0; k < kMaxEntries; ++k) {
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
  h.count = b[0] > kMaxEntries ? kMaxEntries : b[0];
  for (int k = 0; k < kMaxEntries; ++k) {
    const auto v = static_cast<std::uint16_t>(b[1 + 2 * k] | (b[2 + 2 * k] << 8));
    h.level[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(v);
    h.height[static_cast<std::size_t>(k)] = DecodeReal48(b + 41 + 6 * k);
  }
  return h;
}

long PointTable::Find(std::string_view number) const {
  const auto it = index_.find(number);
  return it == index_.end() ? -1 : static_cast<long>(it->second);
}

std::size_t PointTable::Add(PunktTyp point) {
  const std::size_t i = points_.size();
  index_.emplace(point.P, i);  // keeps the first point of a number
  points_.push_back(std::move(point));
  levels_.emplace_back();
  return i;
}

void PointTable::Clear() {
  points_.clear();
  levels_.clear();
  index_.clear();
  new_count = fixed_count = 0;
}

void PointTable::RebuildIndex() {
  index_.clear();
  index_.reserve(points_.size());
  for (std::size_t i = 0; i < points_.size(); ++i) index_.emplace(points_[i].P, i);
}

void PointTable::Sort() {
  const std::size_t n = points_.size();
  if (n < 2) return;
  std::vector<std::string> keys(n);
  for (std::size_t i = 0; i < n; ++i) keys[i] = PointSortKey(points_[i].P, points_[i].Festpunkt);
  auto swap = [&](long i, long j) {
    std::swap(keys[static_cast<std::size_t>(i)], keys[static_cast<std::size_t>(j)]);
    std::swap(points_[static_cast<std::size_t>(i)], points_[static_cast<std::size_t>(j)]);
    std::swap(levels_[static_cast<std::size_t>(i)], levels_[static_cast<std::size_t>(j)]);
  };
  // Keys compare as unsigned bytes (std::string compares char_traits<char>, which is unsigned
  // comparison of the bytes).
  struct Range {
    long l, r;
  };
  std::vector<Range> pending{{0, static_cast<long>(n) - 1}};
  while (!pending.empty()) {
    Range range = pending.back();
    pending.pop_back();
    while (range.l < range.r) {
      long i = range.l;
      long j = range.r;
      const std::string x = keys[static_cast<std::size_t>((range.l + range.r) / 2)];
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
  RebuildIndex();
}

namespace {

bool IsLetter(unsigned char c) { return c >= 'A' && c <= 'z'; }

// The value of the longest leading part of `text` that reads as a number (0 when none).
double LeadingValue(const std::string& text) {
  for (std::size_t len = text.size(); len > 0; --len) {
    double v = 0;
    if (ParseReal(std::string_view(text).substr(0, len), v)) return v;
  }
  return 0.0;
}

}  // namespace

std::string PointSortKey(std::string_view number, bool connection_point) {
  const std::string s = Utf8ToCp1252(number);
  const std::size_t n = s.size();
  auto at = [&](std::size_t pos1) -> unsigned char {  // 1-based character of s
    return pos1 <= n ? static_cast<unsigned char>(s[pos1 - 1]) : 0;
  };
  const bool letter_last = n > 0 && IsLetter(at(n));
  const bool prefix_t = n >= 5 && at(5) == 'T';

  std::string k = s;
  for (auto& c : k) {
    if (c == '/') c = '.';
  }
  if (letter_last) k.pop_back();
  if (prefix_t) k.erase(0, std::min<std::size_t>(5, k.size()));
  for (auto& c : k) {
    if (c != '.' && !(c >= '0' && c <= '9')) c = '0';
  }
  k = PasStr(LeadingValue(k), 14, 3);
  for (std::size_t pos = 3; pos >= 1; --pos) {
    if (n >= pos && IsLetter(at(pos))) {
      const char letter = static_cast<char>(at(pos));
      if (k[pos - 1] == ' ') k[pos - 1] = letter;
      else k.insert(k.begin(), letter);
    }
  }
  if (prefix_t) {
    if (k.compare(0, 5, "     ") != 0) {
      k = (s.substr(0, 5) + k).substr(0, 14);
    } else {
      k.replace(0, 5, s.substr(0, 5));
    }
  }
  for (auto& c : k) {
    if (c == ' ') c = '0';
  }
  if (letter_last) k.push_back(static_cast<char>(at(n)));
  return (connection_point ? "Z" : "A") + k;
}

std::string PointFileLine(const PunktTyp& p) {
  std::string line = PadRight(p.P, 15);
  line += std::to_string(p.Niv);
  line += PasStr(p.Y, 16, 4);
  line += PasStr(p.X, 16, 4);
  line += PasStr(p.Phi, 18, 12);
  line += PasStr(p.Lam, 18, 12);
  line += PasStr(p.Z, 16, 4);
  line += PasStr(static_cast<long long>(p.UNDFLG), 2);
  line += PasStr(p.UND, 10, 3);
  line += PasReal(p.my) + " " + PasReal(p.mX) + " " + PasReal(p.mZ);
  line += PasStr(static_cast<long long>(p.FestpunktArt), 3);
  return line;
}

bool ParsePointFileLine(std::string_view line, PunktTyp& p) {
  FieldReader f(line, 0);
  p = PunktTyp{};
  p.P = std::string(Trim(f.Columns(1, static_cast<int>(kPointNumberLength))));
  int art = 0;
  using R = FieldReader::Result;
  const bool ok = f.Int(p.Niv) == R::kOk && f.Real(p.Y) == R::kOk && f.Real(p.X) == R::kOk &&
                  f.Real(p.Phi) == R::kOk && f.Real(p.Lam) == R::kOk && f.Real(p.Z) == R::kOk &&
                  f.Int(p.UNDFLG) == R::kOk && f.Real(p.UND) == R::kOk && f.Real(p.my) == R::kOk &&
                  f.Real(p.mX) == R::kOk && f.Real(p.mZ) == R::kOk && f.Int(art) == R::kOk;
  if (!ok || art < N_P || art > F_H || p.P.empty()) return false;
  p.FestpunktArt = static_cast<FestPunktTyp>(art);
  p.Festpunkt = art != N_P;
  return true;
}

bool WritePointFile(const std::filesystem::path& path, const std::vector<PunktTyp>& points,
                    std::size_t first, std::size_t last) {
  std::string text;
  text.reserve((last - first) * 180);
  for (std::size_t i = first; i < last; ++i) {
    text += PointFileLine(points[i]);
    text += '\n';
  }
  return WriteTextFileAtomically(path, text);
}

bool ReadHeightLevelFile(const std::filesystem::path& path, std::vector<HeightLevels>& records) {
  BinaryFile f;
  if (!f.OpenRead(path)) return false;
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

std::vector<ClosePair> ClosePointPairs(const std::vector<PunktTyp>& pts, double limit) {
  std::vector<ClosePair> out;
  if (!(limit > 0.0) || pts.size() < 2) return out;
  // Pairs closer than the limit lie in the same or in neighbouring cells of that size.
  const double cell = std::max(limit, 1e-3);
  auto key = [](long long cy, long long cx) {
    return (static_cast<unsigned long long>(cy) * 0x9E3779B97F4A7C15ULL) ^ static_cast<unsigned long long>(cx);
  };
  auto cell_of = [&](double v) { return static_cast<long long>(std::clamp(std::floor(v / cell), -4e18, 4e18)); };
  std::unordered_multimap<unsigned long long, std::size_t> grid;
  grid.reserve(pts.size());
  std::vector<std::pair<long long, long long>> cells(pts.size());
  for (std::size_t i = 0; i < pts.size(); ++i) {
    cells[i] = {cell_of(pts[i].Y), cell_of(pts[i].X)};
    grid.emplace(key(cells[i].first, cells[i].second), i);
  }
  std::vector<std::size_t> near;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    near.clear();
    for (long long dy = -1; dy <= 1; ++dy) {
      for (long long dx = -1; dx <= 1; ++dx) {
        const long long cy = cells[i].first + dy;
        const long long cx = cells[i].second + dx;
        auto range = grid.equal_range(key(cy, cx));
        for (auto it = range.first; it != range.second; ++it) {
          const std::size_t j = it->second;
          if (j > i && cells[j].first == cy && cells[j].second == cx) near.push_back(j);
        }
      }
    }
    std::sort(near.begin(), near.end());
    for (std::size_t j : near) {
      const double d = std::hypot(pts[j].Y - pts[i].Y, pts[j].X - pts[i].X);
      if (d < limit) out.push_back({i, j, d});
    }
  }
  return out;
}

}  // namespace lota
