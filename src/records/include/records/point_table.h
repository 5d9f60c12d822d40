// Points of a network: the point record, the point table with its sort order, the height levels
// of "PKTNIV.DAT" and the point exchange files between the passes of the chain.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace lota {

// Kind of a point.
enum FestPunktTyp : int {
  N_P = 0,  // new point
  F_P = 1,  // connection point fixed in position and height
  F_L = 2,  // connection point fixed in position only
  F_H = 3,  // connection point fixed in height only
};

// The kind as the point lists write it: "NP", "FP", "FL", "FH".
inline const char* FestpunktArtCode(FestPunktTyp kind) {
  switch (kind) {
    case F_P: return "FP";
    case F_L: return "FL";
    case F_H: return "FH";
    default: return "NP";
  }
}

// Kinds of observations that reach a point (`Best`), bits 0 to 7 in this order.
enum BestBit : std::uint8_t {
  kBestRS = 1u << 0,   // station of a direction set
  kBestRZ = 1u << 1,   // direction target
  kBestAZ = 1u << 2,   // azimuth
  kBestST = 1u << 3,   // distance
  kBestRV = 1u << 4,   // GPS vector
  kBestGP = 1u << 5,   // GPS point
  kBestDH = 1u << 6,   // height difference
  kBestRTK = 1u << 7,
};

inline constexpr std::size_t kPointNumberLength = 14;

// One point. Grid coordinates are held without the offsets of "$YO" and "$XO"; for cartesian
// networks Y, X and Z hold the earth-centred coordinates.
struct PunktTyp {
  std::string P;       // point number, at most 14 characters, trimmed
  int Niv = 0;         // height level of Z
  double Y = 0;        // easting (cartesian: Y)
  double X = 0;        // northing (cartesian: X)
  double Lam = 0;      // longitude, degrees
  double Phi = 0;      // latitude, degrees
  double Z = 0;        // height (cartesian: Z)
  double UND = 0;      // geoid undulation, m
  double my = 0, mX = 0, mZ = 0;  // a-priori standard deviations, m
  double dy = 0, dx = 0, dz = 0;  // reserved
  int BL = 0;          // position observations reaching the point
  int BH = 0;          // height observations reaching the point
  int UNDFLG = 0;      // 1 when the undulation came with the point record
  bool Festpunkt = false;
  FestPunktTyp FestpunktArt = N_P;
  std::uint8_t Best = 0;
};

// A record of "PKTNIV.DAT": up to 20 heights of a point in different height levels.
// File layout (161 bytes): byte 0 the number of entries; bytes 1..40 twenty little-endian 16-bit
// level numbers; bytes 41..160 twenty 6-byte reals, the heights.
struct HeightLevels {
  static constexpr int kMaxEntries = 20;
  static constexpr std::size_t kRecordSize = 161;
  int count = 0;
  std::array<int, kMaxEntries> level{};
  std::array<double, kMaxEntries> height{};

  std::array<std::uint8_t, kRecordSize> Encode() const;
  static HeightLevels Decode(const std::uint8_t* bytes);
};

// The point table: new points first once sorted, then connection points. Indices are 0-based.
class PointTable {
 public:
  std::size_t Size() const { return points_.size(); }
  bool Empty() const { return points_.empty(); }
  PunktTyp& operator[](std::size_t i) { return points_[i]; }
  const PunktTyp& operator[](std::size_t i) const { return points_[i]; }
  std::vector<PunktTyp>& Points() { return points_; }
  const std::vector<PunktTyp>& Points() const { return points_; }
  // The height levels of point i (empty until set). They take room only in a table whose levels
  // are written: the records are made for all points at the first write.
  HeightLevels& Levels(std::size_t i) {
    if (levels_.size() < points_.size()) levels_.resize(points_.size());
    return levels_[i];
  }
  const HeightLevels& Levels(std::size_t i) const { return i < levels_.size() ? levels_[i] : kNoLevels; }

  // Index of the first point with this number, -1 when there is none (a hash lookup).
  long Find(std::string_view number) const;
  // Appends a point with empty height levels; returns its index.
  std::size_t Add(PunktTyp point);
  // Makes room for `count` points in all, so that adding them moves nothing.
  void Reserve(std::size_t count);

  int new_count = 0;
  int fixed_count = 0;

  // Sorts the table (and the height level records with it) by the sort keys: a quicksort with
  // Hoare partition and the middle element as pivot, so points with equal keys end in the order
  // this algorithm gives them, which fixes the numbering of the unknowns.
  void Sort();

  void Clear();

 private:
  // The index of the point numbers: open addressing with linear probing over a power-of-two
  // table at most half full, one slot per distinct number (its first point). A slot is small (the
  // point's index and part of the number's hash), so that the index of a large network stays in
  // the processor's caches; the number itself is compared with the point's.
  struct Slot {
    std::uint32_t index_plus_one = 0;  // 0: empty
    std::uint32_t tag = 0;             // upper half of the number's hash
  };
  static std::uint64_t HashOf(std::string_view number);
  // The slot of `number` (with hash h), or the empty slot where it belongs.
  std::size_t Probe(std::string_view number, std::uint64_t h) const;
  void Insert(std::size_t index);  // indexes point `index` unless its number is indexed already
  void Rehash(std::size_t slots);
  void RebuildIndex();

  static const HeightLevels kNoLevels;
  std::vector<PunktTyp> points_;
  std::vector<HeightLevels> levels_;  // shorter than points_ while the last points have none
  std::vector<Slot> slots_;
  std::size_t indexed_ = 0;  // slots in use
  // The numbers found last, by the low bits of their hash: the observations of a network name the
  // same neighbouring points again and again, and a look-up found here reads a small table that
  // stays in the nearest cache instead of the large index. Emptied whenever the index is rebuilt;
  // a look-up fills it, so a table is not for look-ups from several threads at once.
  static constexpr std::size_t kRecentSlots = 4096;
  mutable std::vector<Slot> recent_;
};

// The pairs (i, j), i < j, of points whose grid distance sqrt(dY² + dX²) is below `limit`, in the
// order of the pairs of the table (i, then j); found through a grid of cells so that only
// neighbours are compared. Nothing for a limit of 0 or less.
//
// At most `max_listed` pairs are returned; the close pairs beyond them are only counted
// (`further`). Points at exactly the same position are counted per group (k points give
// k (k - 1) / 2 pairs), so a heap of coincident points costs time linear in the points. Distinct
// positions crowded closer than the limit are compared pair by pair up to a work bound in the
// order of the number of points; when that bound is reached the count stops and is a lower bound
// (`further_at_least`).
struct ClosePair {
  std::size_t first, second;
  double distance;
};
struct ClosePairs {
  std::vector<ClosePair> listed;
  unsigned long long further = 0;
  bool further_at_least = false;
};
inline constexpr std::size_t kMaxListedClosePairs = 1000;
ClosePairs ClosePointPairs(const std::vector<PunktTyp>& points, double limit,
                           std::size_t max_listed = kMaxListedClosePairs);
// The listing line that follows the listed pairs when more pairs are close: "Warnung: <n> weitere
// Punktpaare unter dem Mindestabstand nicht aufgeführt" ("mindestens <n>" for a lower bound);
// empty when every close pair was listed.
std::string FurtherClosePairsLine(const ClosePairs& pairs);

// The sort key of a point number: numeric parts compare by value ("12/3" and "12.3" as 12.300,
// "12" as 12.000), letters in front and at the end keep their place, a 'T' in the fifth place
// marks a prefix of five characters; connection points sort after new points ("Z…" after "A…").
// The key is a byte string in Windows-1252 that compares as unsigned bytes.
std::string PointSortKey(std::string_view number, bool connection_point);

// Point exchange files ("NPUNKTE.A", "FPUNKTE.A", "INPKTE.A", "IFPKTE.A"): one line per point,
// the number padded to 15, Niv, Y 16:4, X 16:4, Phi 18:12, Lam 18:12, Z 16:4, UNDFLG in 2,
// UND 10:3, my, mX, mZ in the default real form, FestpunktArt in 3.
std::string PointFileLine(const PunktTyp& p);
// Reads a line back: the first 14 characters are the number, the rest blank-separated fields.
// False when a field cannot be read.
bool ParsePointFileLine(std::string_view line, PunktTyp& p);

// Writes the points [first, last) to an exchange file (atomically). False on failure.
bool WritePointFile(const std::filesystem::path& path, const std::vector<PunktTyp>& points,
                    std::size_t first, std::size_t last);

// "PKTNIV.DAT" as a whole: read all records; write all records (atomically).
bool ReadHeightLevelFile(const std::filesystem::path& path, std::vector<HeightLevels>& records);
bool WriteHeightLevelFile(const std::filesystem::path& path, const PointTable& table);

}  // namespace lota
