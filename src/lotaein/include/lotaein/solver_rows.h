// The observation equations of a run, kept in memory in the order they are formed and written
// to the solver files when reading has ended: only then are the numbers of the unknowns that
// follow the point coordinates known (scale, addition constant, GPS group parameters,
// orientations).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace lota::ein {

// An unknown of an equation. Point coordinates are numbered by table position when the row is
// formed; points that GPS sessions create are moved in among the new points after reading, and
// the rows are renumbered with them (RemapPointUnknowns). The others are placeholders resolved
// by the numbering.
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
// kGps: a component row of a GPS session; kGpsPoint: a coordinate row of an imported GPS point
// (no PMATBIN entry).
enum class RowKind : std::uint8_t { kDirection, kDistance, kHeight, kGps, kPseudo, kGpsPoint };

// The rows of one GPS session as the solver files take them.
struct SessionRowSet {
  int size = 0;  // 3 × vectors
  // Per row: the XMATDAT row (decorrelated in the Baarda mode), the XMATBIN row (before
  // decorrelation), the YMATDAT term, the PMATDAT value and the weight of the first pass
  // (PMAT0.$).
  std::vector<std::vector<std::int32_t>> dat_refs, bin_refs;
  std::vector<std::vector<double>> dat_coefs, bin_coefs;
  std::vector<double> absolute, pmatdat, first_pass_weight;
  // The PMATBIN rows, size × size row-major.
  std::vector<double> weight_rows;
};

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

  // Appends the rows of a GPS session.
  void AddSession(const SessionRowSet& set) {
    SessionInfo info;
    info.first_row = Rows();
    info.size = set.size;
    info.bin_first = bin_row_end_.size();
    info.weights_first = weight_rows_.size();
    info.pass_first = pass_weight_.size();
    for (int r = 0; r < set.size; ++r) {
      const std::size_t i = static_cast<std::size_t>(r);
      for (std::size_t k = 0; k < set.dat_refs[i].size(); ++k) Add(set.dat_refs[i][k], set.dat_coefs[i][k]);
      EndRow(set.absolute[i], set.pmatdat[i], RowKind::kGps);
      bin_refs_.insert(bin_refs_.end(), set.bin_refs[i].begin(), set.bin_refs[i].end());
      bin_coefs_.insert(bin_coefs_.end(), set.bin_coefs[i].begin(), set.bin_coefs[i].end());
      bin_row_end_.push_back(static_cast<std::uint32_t>(bin_refs_.size()));
      pass_weight_.push_back(set.first_pass_weight[i]);
    }
    weight_rows_.insert(weight_rows_.end(), set.weight_rows.begin(), set.weight_rows.end());
    sessions_.push_back(info);
  }

  // Renumbers the point unknowns (positive references) of every row.
  void RemapPointUnknowns(const std::function<std::int32_t(std::int32_t)>& map) {
    for (auto& r : refs_) if (r > 0) r = map(r);
    for (auto& r : bin_refs_) if (r > 0) r = map(r);
  }

  // The GPS sessions, in row order.
  struct SessionInfo {
    std::size_t first_row = 0;
    int size = 0;
    std::size_t bin_first = 0;      // its first row among the XMATBIN rows
    std::size_t weights_first = 0;  // its first value among the weight rows
    std::size_t pass_first = 0;     // its first first-pass weight
  };
  const std::vector<SessionInfo>& Sessions() const { return sessions_; }
  std::size_t BinRowBegin(std::size_t b) const { return b == 0 ? 0 : bin_row_end_[b - 1]; }
  std::size_t BinRowEnd(std::size_t b) const { return bin_row_end_[b]; }
  std::int32_t BinRef(std::size_t i) const { return bin_refs_[i]; }
  double BinCoefficient(std::size_t i) const { return bin_coefs_[i]; }
  std::span<const double> WeightRow(const SessionInfo& s, int r) const {
    return std::span<const double>(weight_rows_).subspan(
        s.weights_first + static_cast<std::size_t>(r) * static_cast<std::size_t>(s.size), static_cast<std::size_t>(s.size));
  }
  double FirstPassWeight(const SessionInfo& s, int r) const { return pass_weight_[s.pass_first + static_cast<std::size_t>(r)]; }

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
  // GPS sessions.
  std::vector<SessionInfo> sessions_;
  std::vector<std::uint32_t> bin_row_end_;
  std::vector<std::int32_t> bin_refs_;
  std::vector<double> bin_coefs_;
  std::vector<double> weight_rows_;
  std::vector<double> pass_weight_;
};

}  // namespace lota::ein
