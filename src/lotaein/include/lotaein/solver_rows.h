// The observation equations of a run, kept in memory in the order they are formed and written
// to the solver files when reading has ended: only then are the numbers of the unknowns that
// follow the point coordinates known (scale, addition constant, GPS group parameters,
// orientations).
#pragma once

#include <cstdint>
#include <vector>

namespace lota::ein {

// An unknown of an equation. Point coordinates are final when the row is formed (the point table
// no longer changes order); the others are placeholders resolved by the numbering.
struct Unknown {
  static std::int32_t Point(long point_index, int per_point, int component) {
    return static_cast<std::int32_t>(point_index * per_point + component + 1);
  }
  static constexpr std::int32_t kScale = -1;
  static constexpr std::int32_t kAdditionConstant = -2;
  static std::int32_t Orientation(int set) { return -(1000000 + set); }
  static std::int32_t VectorGroup(int group, int parameter) { return -(100 + 4 * group + parameter); }
  static std::int32_t PointGroup(int group, int parameter) { return -(1000 + 7 * group + parameter); }
};

// The numbers the placeholders stand for once reading has ended.
struct UnknownNumbering {
  int point_unknowns = 0;          // k·n
  int scale = 0;                   // 0 when there is no scale unknown
  int addition_constant = 0;
  int vector_groups_first = 0;     // number of the first vector-group unknown minus 1, or -1
  int point_groups_first = 0;      // likewise
  int point_group_size = 0;        // 4 or 7
  int orientations_first = 0;      // number of the first orientation unknown minus 1
  int total = 0;

  std::int32_t Resolve(std::int32_t ref) const;
};

// What a row observes (for checks and statistics; the solver files do not carry it).
enum class RowKind : std::uint8_t { kDirection, kDistance, kHeight, kGps, kPseudo };

class SolverRows {
 public:
  void Add(std::int32_t unknown, double coefficient) {
    refs_.push_back(unknown);
    coefs_.push_back(coefficient);
  }
  // Ends the row: its absolute term (observed minus computed) and weight 1 / m².
  void EndRow(double absolute, double weight, RowKind kind) {
    row_end_.push_back(static_cast<std::uint32_t>(refs_.size()));
    kind_.push_back(kind);
    absolute_.push_back(absolute);
    weight_.push_back(weight);
  }
  // Drops the coefficients added since the last EndRow.
  void DiscardOpenRow() {
    const std::size_t keep = row_end_.empty() ? 0 : row_end_.back();
    refs_.resize(keep);
    coefs_.resize(keep);
  }

  std::size_t Rows() const { return row_end_.size(); }
  std::size_t RowBegin(std::size_t r) const { return r == 0 ? 0 : row_end_[r - 1]; }
  std::size_t RowEnd(std::size_t r) const { return row_end_[r]; }
  std::int32_t Ref(std::size_t i) const { return refs_[i]; }
  double Coefficient(std::size_t i) const { return coefs_[i]; }
  double Absolute(std::size_t r) const { return absolute_[r]; }
  double Weight(std::size_t r) const { return weight_[r]; }
  RowKind Kind(std::size_t r) const { return kind_[r]; }

 private:
  std::vector<std::uint32_t> row_end_;
  std::vector<std::int32_t> refs_;
  std::vector<double> coefs_;
  std::vector<double> absolute_;
  std::vector<double> weight_;
  std::vector<RowKind> kind_;
};

}  // namespace lota::ein
