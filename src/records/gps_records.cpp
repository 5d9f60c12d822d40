/*
 * Reads GPS session blocks and GPS point records, checks them and derives the standard deviations
 * and covariances used for them. A session block is a header, then vector lines ("$SV"), then
 * optionally matrix lines ("$SQ"/"$SK") holding a packed lower triangle. ReadSessionBlock parses
 * the header from the caller's FieldReader and pulls further lines through a callback, which a
 * local SessionBlockReader consumes. A "$SH" or "$$$" line met early ends the block and is flagged
 * for re-reading. VectorComponentSigmas, SessionCovariance and CheckSessionSigmas then scale an
 * accepted block by the group factor, and the point functions do the same for single points.
 */
#include "records/gps_records.h"

#include <algorithm>
#include <cmath>

#include "geodesy/accuracy_models.h"
#include "text/encoding.h"
#include "text/number_format.h"
#include "records/point_table.h"

namespace lota {
namespace {

using Result = FieldReader::Result;

// A field counts only when it reads as a number and is finite. kMissing and kBad both give false,
// and the value may keep its earlier content.
bool Real(FieldReader& f, double& v) { return f.Real(v) == Result::kOk && std::isfinite(v); }
bool Int(FieldReader& f, int& v) { return f.Int(v) == Result::kOk; }

// The token is stored even when empty or too long, so a message can quote it. The length limit
// counts UTF-8 characters, not bytes.
bool PointWord(FieldReader& f, std::string& number) {
  const std::string_view w = f.Token();
  number = std::string(w);
  return !w.empty() && Utf8Length(w) <= kPointNumberLength;
}

// The first three bytes, or the whole line if it is shorter. The text is compared directly, so a
// short key such as "$S" never matches.
std::string_view KeyOf(const std::string& line) {
  return std::string_view(line).substr(0, std::min<std::size_t>(3, line.size()));
}

bool EndsSessionBlock(std::string_view key) { return key == "$SH" || key == "$$$"; }

std::string SessionText(const SessionHeader& h) { return std::to_string(h.number); }

// The effective weight factor of a component: 0 stands for 1e-6; on later robust passes the
// factor of the row scales it, never below 1e-32.
double ScaledWeight(double w, double robust_factor) {
  // Example: a weight of 1 with a robust factor of 1e-40 gives 1e-40, which is raised to 1e-32.
  // The floor keeps the later division by the square root finite.
  w = EffectiveWeightFactor(w);
  if (robust_factor != 1.0) {
    w *= robust_factor;
    if (w < 1e-32) w = 1e-32;
  }
  return w;
}

// NaN, infinities, zero and negative values are all refused.
bool Usable(double m) { return std::isfinite(m) && m > 0.0; }

}  // namespace

bool ParseSessionHeader(FieldReader& f, SessionHeader& h) {
  // Each Int call stands left of `&& ok`, so every field is still read after a failure. The text
  // is taken from the trimmed rest of the line even when the numbers fail.
  bool ok = Int(f, h.number);
  ok = Int(f, h.vectors) && ok;
  h.text = std::string(Trim(f.Rest()));
  return ok;
}

std::string SessionTooLargeText(int session_number) {
  return "Session" + PasStr(static_cast<long long>(session_number), 5) + " maximal" +
         PasStr(static_cast<long long>(kMaxSessionVectors), 3) + " Vektoren erlaubt!";
}

// Field order: number, second, two point numbers, two levels, the d values, then sigma and weight
// alternating per component (σ1 w1 σ2 w2 σ3 w3). The whole line is kept for messages.
bool ParseSessionVector(FieldReader& f, SessionVector& v) {
  v.line = std::string(f.Line());
  bool ok = Int(f, v.number);
  ok = Int(f, v.second) && ok;
  ok = PointWord(f, v.point1) && ok;
  ok = PointWord(f, v.point2) && ok;
  ok = Int(f, v.level1) && ok;
  ok = Int(f, v.level2) && ok;
  for (double& d : v.d) ok = Real(f, d) && ok;
  for (int c = 0; c < 3; ++c) {
    ok = Real(f, v.sigma[static_cast<std::size_t>(c)]) && ok;
    ok = Real(f, v.weight[static_cast<std::size_t>(c)]) && ok;
  }
  return ok;
}

MatrixLineProblem ParseMatrixLine(FieldReader& f, int order, MatrixLine& line) {
  int ignored = 0;
  // The first integer is read and dropped. The row is 1-based and must lie in 1..order.
  if (!Int(f, ignored) || !Int(f, line.row)) return MatrixLineProblem::kUnreadable;
  if (line.row < 1 || line.row > order) return MatrixLineProblem::kRowOutOfRange;
  line.values.clear();
  while (!f.AtEnd()) {
    double v = 0;
    if (!Real(f, v)) return MatrixLineProblem::kUnreadable;
    line.values.push_back(v);
  }
  // Row r of a lower triangle carries exactly r values. With order 6, row 4 needs four reals: five
  // gives kCountDiffers, and row 7 gives kRowOutOfRange.
  if (static_cast<int>(line.values.size()) != line.row) return MatrixLineProblem::kCountDiffers;
  return MatrixLineProblem::kNone;
}

double SessionBlock::Matrix(int i, int j) const {
  if (matrix_kind == SessionMatrixKind::kIdentity) return i == j ? 1.0 : 0.0;
  // The lower triangle is packed row by row, and swapping the indices so that a ≥ b makes the
  // lookup symmetric. (1,2) and (2,1) both read index 2·3/2+1 = 4. The identity kind never touches
  // `lower`.
  const int a = std::max(i, j), b = std::min(i, j);
  return lower[static_cast<std::size_t>(a * (a + 1) / 2 + b)];
}

double SessionBlock::LowerAsRead(int i, int j) const {
  // No swap is done here, so j must not exceed i. The identity kind gives 0 even on the diagonal.
  if (matrix_kind == SessionMatrixKind::kIdentity) return 0.0;
  return lower[static_cast<std::size_t>(i * (i + 1) / 2 + j)];
}

namespace {

// Reads the vector and matrix lines of one session block into a SessionBlock, noting whether
// the block is bad (a line that cannot be used) or cut short (it ended before all its lines).
class SessionBlockReader {
 public:
  // Keeps references to the block and the callbacks; it is built and used only within one
  // ReadSessionBlock call.
  SessionBlockReader(SessionBlock& s, const std::function<bool(std::string&)>& next_line,
                     const std::function<VectorPointState(const std::string&)>& point_state,
                     bool create_missing)
      : s_(s), next_line_(next_line), point_state_(point_state), create_missing_(create_missing) {}

  // The "$SV" lines, up to `count` vectors; other lines in between are skipped.
  void ReadVectors(int count) {
    std::string line;
    // Every "$SV" line adds an entry, readable or not, so `count` limits lines rather than good
    // vectors.
    while (static_cast<int>(s_.vectors.size()) < count) {
      if (!NextBlockLine(line)) break;
      if (KeyOf(line) != "$SV") continue;
      AddVector(line);
    }
  }

  // The "$SQ" and "$SK" lines of the lower triangle, `order` of them; other lines in between
  // are skipped and not counted.
  void ReadMatrixLines(int order) {
    // Zero-filled, so rows never given stay 0. Order 6 gives 21 places, and `given` catches a row
    // that appears twice.
    s_.lower.assign(static_cast<std::size_t>(order * (order + 1) / 2), 0.0);
    std::vector<bool> given(static_cast<std::size_t>(order), false);
    std::string line;
    int lines = 0;
    while (lines < order) {
      if (!NextBlockLine(line)) break;
      const std::string_view key = KeyOf(line);
      if (key != "$SQ" && key != "$SK") continue;
      ++lines;
      // The kind is set from each line, so when keys are mixed the last matrix line decides.
      s_.matrix_kind = key == "$SQ" ? SessionMatrixKind::kCovariance : SessionMatrixKind::kCorrelation;
      AddMatrixLine(line, order, given);
    }
  }

  bool Bad() const { return bad_; }
  bool CutShort() const { return cut_short_; }

 private:
  // The next line of the block; false when the input ends or a key line ends the block (that
  // line is left for the next record).
  bool NextBlockLine(std::string& line) {
    if (!next_line_(line)) {
      cut_short_ = true;
      return false;
    }
    // The ending key line is not consumed: line_pushed_back tells the caller to read it again as
    // the next record.
    if (EndsSessionBlock(KeyOf(line))) {
      s_.line_pushed_back = true;
      cut_short_ = true;
      return false;
    }
    return true;
  }

  // A point of the table, or one that an earlier vector of this session creates.
  bool Known(const std::string& number) const {
    return point_state_(number) == VectorPointState::kKnown ||
           std::find(created_numbers_.begin(), created_numbers_.end(), number) != created_numbers_.end();
  }

  void AddVector(const std::string& line) {
    // Field reading starts at byte 3, just after the key.
    FieldReader f(line, 3);
    SessionVector v;
    const bool readable = ParseSessionVector(f, v);
    const int index = static_cast<int>(s_.vectors.size());
    // Pushed before any check, so `index` matches the vector's position even for rejected vectors.
    s_.vectors.push_back(v);
    if (!readable) {
      s_.messages.push_back("Fehler in Raumvektor, Satz nicht lesbar:");
      s_.messages.push_back(line);
      // The error flag is set only for an unreadable line; equal or missing points mark the block
      // bad without it.
      s_.error = true;
      bad_ = true;
      return;
    }
    if (v.point1 == v.point2) {
      s_.messages.push_back("Fehler in Raumvektor, gleiche Punktnummer " + v.point1);
      s_.messages.push_back(line);
      bad_ = true;
      return;
    }
    const bool k1 = Known(v.point1), k2 = Known(v.point2);
    // With exactly one end known, the unknown end is recorded as created (1 or 2 names which end).
    // Its number is noted, so later vectors of this session count it as known. When both ends are
    // unknown, the code falls through to the messages.
    if (create_missing_ && k1 != k2) {
      s_.created.push_back({index, k1 ? 2 : 1});
      created_numbers_.push_back(k1 ? v.point2 : v.point1);
      return;
    }
    if (!k1) s_.messages.push_back("Fehler in Raumvektor: " + std::to_string(v.number) + " P1: " + v.point1 + " fehlt!");
    if (!k2) s_.messages.push_back("Fehler in Raumvektor: " + std::to_string(v.number) + " P2: " + v.point2 + " fehlt!");
    if (!k1 || !k2) bad_ = true;
  }

  void AddMatrixLine(const std::string& line, int order, std::vector<bool>& given) {
    FieldReader f(line, 3);
    MatrixLine m;
    const MatrixLineProblem problem = ParseMatrixLine(f, order, m);
    if (problem != MatrixLineProblem::kNone) {
      const char* what = problem == MatrixLineProblem::kRowOutOfRange ? "Zeilennummer ausserhalb 1 bis "
                         : problem == MatrixLineProblem::kCountDiffers ? "Anzahl Werte ungleich Zeilennummer, Ordnung "
                                                                       : "nicht lesbar, Ordnung ";
      s_.messages.push_back("Fehler in Matrixzeile von Session " + SessionText(s_.header) + ": " + what +
                            std::to_string(order));
      s_.messages.push_back(line);
      s_.error = true;
      bad_ = true;
      return;
    }
    const std::size_t r = static_cast<std::size_t>(m.row - 1);
    if (given[r]) {
      s_.messages.push_back("Fehler in Matrixzeile von Session " + SessionText(s_.header) + ": Zeile " +
                            std::to_string(m.row) + " doppelt");
      s_.messages.push_back(line);
      s_.error = true;
      bad_ = true;
      return;
    }
    given[r] = true;
    // With r zero-based, row r starts at offset r(r+1)/2. Row 3 has r = 2, and its three values go
    // to places 3 to 5.
    std::copy(m.values.begin(), m.values.end(), s_.lower.begin() + static_cast<std::ptrdiff_t>(r * (r + 1) / 2));
  }

  SessionBlock& s_;
  const std::function<bool(std::string&)>& next_line_;
  const std::function<VectorPointState(const std::string&)>& point_state_;
  const bool create_missing_;
  std::vector<std::string> created_numbers_;
  bool bad_ = false;
  bool cut_short_ = false;
};

}  // namespace

SessionBlock ReadSessionBlock(FieldReader& header_fields, const std::function<bool(std::string&)>& next_line,
                              const std::function<VectorPointState(const std::string&)>& point_state,
                              bool create_missing) {
  SessionBlock s;
  SessionHeader& h = s.header;
  // An unreadable header ends reading at once; no block lines are taken.
  if (!ParseSessionHeader(header_fields, h)) {
    s.messages.push_back("Fehler: Sessionkopf nicht lesbar: " + std::string(header_fields.Line()));
    s.error = true;
    return s;
  }
  // An oversized session only gets a message, without the error flag, and none of its lines are
  // read here.
  if (SessionTooLarge(h)) {
    s.messages.push_back(SessionTooLargeText(h.number));
    return s;
  }
  const int count = h.Count();
  SessionBlockReader reader(s, next_line, point_state, create_missing);
  reader.ReadVectors(count);
  // Matrix lines are read only when all vectors arrived, with three rows per vector: two vectors
  // give order 6.
  if (!reader.CutShort() && h.HasMatrixLines()) reader.ReadMatrixLines(3 * count);
  bool bad = reader.Bad();
  if (reader.CutShort()) {
    s.messages.push_back("Fehler: Session " + SessionText(h) + " unvollständig, Session übergangen.");
    s.error = true;
    bad = true;
  }
  s.accepted = !bad;
  // A rejected session creates no points, so its recorded creations are dropped.
  if (!s.accepted) s.created.clear();
  return s;
}

std::array<double, 3> VectorComponentSigmas(const SessionVector& v, const RunParams& params,
                                            const std::array<double, 3>& robust_factors) {
  // The vector's length is used for the a + b·s model. With a = 0.005, b = 1e-6 and s = 1000, m =
  // 0.006; a weight of 4 then gives 0.006 / 2 = 0.003.
  const double s = std::sqrt(v.d[0] * v.d[0] + v.d[1] * v.d[1] + v.d[2] * v.d[2]);
  const double a[3] = {params.mv_ax, params.mv_ay, params.mv_az};
  const double b[3] = {params.mv_bx, params.mv_by, params.mv_bz};
  std::array<double, 3> f{};
  for (std::size_t c = 0; c < 3; ++c) {
    const double m = params.vector_accuracy_given ? a[c] + b[c] * s : v.sigma[c];
    f[c] = m / std::sqrt(ScaledWeight(v.weight[c], robust_factors[c]));
  }
  return f;
}

bool SessionUsesSigmas(int mode, SessionMatrixKind kind) {
  // Robust mode always works from sigmas; otherwise only correlation and identity matrices need
  // them.
  return mode == kModeRobust || kind != SessionMatrixKind::kCovariance;
}

std::vector<double> SessionCovariance(const SessionBlock& s, const std::vector<double>& sigmas, double vm0) {
  const int n = s.Order();
  const auto un = static_cast<std::size_t>(n);
  std::vector<double> c(un * un, 0.0);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const double m = s.Matrix(i, j);
      const auto ui = static_cast<std::size_t>(i), uj = static_cast<std::size_t>(j);
      // The result is a full n×n matrix stored row by row. A covariance matrix is only scaled by
      // vm0; any other kind becomes vm0·σi·m·σj, and a missing sigma makes its row and column 0.
      c[ui * un + uj] = s.matrix_kind == SessionMatrixKind::kCovariance
                            ? vm0 * m
                            : vm0 * (ui < sigmas.size() ? sigmas[ui] : 0.0) * m * (uj < sigmas.size() ? sigmas[uj] : 0.0);
    }
  }
  return c;
}

bool CheckSessionSigmas(const SessionBlock& s, const RunParams& params, std::string& message) {
  if (!SessionUsesSigmas(params.mode, s.matrix_kind)) return true;
  // An out-of-range group reads the factor of the nearest end.
  const int g = std::clamp(params.vector_group, 0, kGpsGroups - 1);
  const double vm0 = params.vector_group_factor[static_cast<std::size_t>(g)];
  for (const SessionVector& v : s.vectors) {
    const std::array<double, 3> f = VectorComponentSigmas(v, params);
    for (double x : f) {
      // The square and its reciprocal must also be usable, so a sigma of 1e-200, whose square
      // underflows to 0, is refused.
      if (!Usable(x) || !Usable(vm0 * x * x) || !Usable(1.0 / (vm0 * x * x))) {
        message = "Fehler in Raumvektor " + std::to_string(v.number) +
                  ": Keine gültige Standardabweichung, Session " + SessionText(s.header) + " übergangen.";
        return false;
      }
    }
  }
  return true;
}

double TruncateToTenthMillimetre(double v) {
  double x = v * 10000.0;
  // A product that misses a whole number by rounding only (0.0003 × 10000 = 2.9999999999999996)
  // is that number.
  const double r = std::round(x);
  // A product within a relative 1e-9 (at least 1e-9 absolute) of a whole number is snapped to it
  // before truncating.
  if (std::fabs(x - r) <= 1e-9 * std::max(1.0, std::fabs(x))) x = r;
  const double t = std::trunc(x);
  // Truncates toward zero to four decimals: 0.00037 gives 0.0003 and -0.00037 gives -0.0003. A
  // zero result returns +0.0, so -0.00004 does not give -0.
  return t == 0.0 ? 0.0 : t / 10000.0;
}

GpsPointParse ParseGpsPointRecord(std::string_view fields, bool grid, GpsPointRecord& r) {
  r.grid = grid;
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < fields.size()) {
    while (i < fields.size() && (fields[i] == ' ' || fields[i] == '\t')) ++i;
    const std::size_t b = i;
    while (i < fields.size() && fields[i] != ' ' && fields[i] != '\t') ++i;
    if (i > b) words.push_back(fields.substr(b, i - b));
  }
  if (words.empty()) return GpsPointParse::kEmpty;
  // The number is stored before the checks, so even an unreadable record names its point.
  r.number = std::string(words[0]);
  // Counting the number and level, 13 words are needed: 11 reals, or 12 with grid. Fewer words
  // give kUnreadable.
  const std::size_t numbers = grid ? 14 : 13;
  if (words.size() < numbers || Utf8Length(words[0]) > kPointNumberLength) return GpsPointParse::kUnreadable;
  long long level = 0;
  if (!ParseInt(words[1], level)) return GpsPointParse::kUnreadable;
  r.level = static_cast<int>(level);
  std::vector<double> v;
  for (std::size_t k = 2; k < numbers; ++k) {
    double x = 0;
    if (!ParseReal(words[k], x) || !std::isfinite(x)) return GpsPointParse::kUnreadable;
    v.push_back(x);
  }
  // The reals fill c, then (grid only) `unused`, m0, q and weight, in that order. Up to three
  // further words give day, time and remark, each empty when absent; anything after them is
  // ignored.
  std::size_t k = 0;
  for (double& c : r.c) c = v[k++];
  if (grid) r.unused = v[k++];
  r.m0 = v[k++];
  for (double& q : r.q) q = v[k++];
  r.weight = v[k++];
  auto word = [&](std::size_t n) { return n < words.size() ? std::string(words[n]) : std::string(); };
  r.day = word(numbers);
  r.time = word(numbers + 1);
  r.remark = word(numbers + 2);
  return GpsPointParse::kOk;
}

std::array<double, 3> GpsPointSigmas(const GpsPointRecord& r, double gm0, const std::array<double, 3>& robust_factors) {
  // Reads q at positions 0, 3 and 5. Grid records use only the first two, so the third sigma stays
  // 0.
  const std::size_t index[3] = {0, 3, 5};
  std::array<double, 3> s{};
  const int used = r.grid ? 2 : 3;
  for (int c = 0; c < used; ++c) {
    const std::size_t cc = static_cast<std::size_t>(c);
    // Example: gm0 = 1, m0 = 0.002, q = 4 and a weight of 1 give 0.002 · 2 = 0.004.
    s[cc] = gm0 * r.m0 * std::sqrt(r.q[index[c]]) / std::sqrt(ScaledWeight(r.weight, robust_factors[cc]));
  }
  return s;
}

bool CheckGpsPointRecord(const GpsPointRecord& r, double gm0, std::string& message) {
  const std::array<double, 3> s = GpsPointSigmas(r, gm0);
  const int used = r.grid ? 2 : 3;
  for (int c = 0; c < used; ++c) {
    const double m = s[static_cast<std::size_t>(c)];
    // The reciprocal of the square must also be finite and positive, which refuses sigmas so small
    // that the square underflows.
    if (!Usable(m) || !Usable(1.0 / (m * m))) {
      message = "Fehler bei GPS-Punkt " + r.number + ": Keine gültige Standardabweichung, Punkt übergangen.";
      return false;
    }
  }
  return true;
}

std::string MissingGpsPointText(const std::string& number) {
  return "Warnung: Keine Näherungskoordinaten für " + number + " Punkt wurde überlesen!";
}

}  // namespace lota
