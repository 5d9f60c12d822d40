// GPS sessions and imported GPS points: the records, their parsing and every decision on
// accepting or skipping them. The preprocessor and the postprocessor both read the sessions
// through ReadSessionBlock and the GPS points through ParseGpsPointRecord and
// CheckGpsPointRecord, so that both skip exactly the same sessions and points and keep their
// rows in step.
//
// Records (after the key and a blank, blank-separated fields):
//   "$SH" session number, number of vectors nv (negative: |nv| vectors and no matrix lines),
//         free text (rest of the line)
//   "$SV" vector number, a second integer (not used), point 1, point 2 (words of up to 14
//         characters), level 1, level 2, dX, dY, dZ (m), then per component a standard
//         deviation and a weight factor
//   "$SQ" one row of the session's covariance matrix: an integer that is not used, the row
//         index i (1 … 3|nv|), then exactly i elements, the lower triangle up to the diagonal
//   "$SK" one row of the session's correlation matrix, same layout
//   "$KV" GPS point, cartesian: number, level, X, Y, Z, m0, c1 … c6, w, day, time, remark
//   "$GV" GPS point, grid: number, level, easting, northing, height, one value not used, m0,
//         c1 … c6, w, day, time, remark
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "records/control_record.h"
#include "records/run_params.h"

namespace lota {

// At most 9 vectors (10 receivers) per session.
inline constexpr int kMaxSessionVectors = 9;

struct SessionHeader {
  int number = 0;
  int vectors = 0;   // nv as given; negative: no matrix lines follow
  std::string text;  // the rest of the line, trimmed
  int Count() const { return vectors < 0 ? -vectors : vectors; }
  bool HasMatrixLines() const { return vectors > 0; }
};

// False when the session number or the vector count cannot be read.
bool ParseSessionHeader(FieldReader& f, SessionHeader& h);

// A session of 10 or more vectors, in either sign, is skipped as a whole (its "$SV" and matrix
// lines are then met by the reading loop, which skips them).
inline bool SessionTooLarge(const SessionHeader& h) { return h.Count() > kMaxSessionVectors; }
// "Session" + number in 5 + " maximal" + 9 in 3 + " Vektoren erlaubt!"
std::string SessionTooLargeText(int session_number);

struct SessionVector {
  int number = 0;
  int second = 0;  // read and not used
  std::string point1, point2;
  int level1 = 0, level2 = 0;
  std::array<double, 3> d{};       // dX, dY, dZ, m
  std::array<double, 3> sigma{};   // standard deviation per component, m
  std::array<double, 3> weight{};  // weight factor per component, as read
  std::string line;                // the whole record line, for messages
};

// False when a field cannot be read or a point number is longer than 14 characters.
bool ParseSessionVector(FieldReader& f, SessionVector& v);

// The matrix of a session: the identity (no matrix lines), a covariance or a correlation matrix.
enum class SessionMatrixKind { kIdentity, kCovariance, kCorrelation };

struct MatrixLine {
  int row = 0;                 // 1-based
  std::vector<double> values;  // the `row` elements of the lower triangle
};
enum class MatrixLineProblem { kNone, kUnreadable, kRowOutOfRange, kCountDiffers };
// Parses a "$SQ"/"$SK" line of a session matrix of the given order (3 × vectors): the row index
// must lie in 1 … order and exactly that many numbers must follow.
MatrixLineProblem ParseMatrixLine(FieldReader& f, int order, MatrixLine& line);

// How a point of a vector is found.
enum class VectorPointState { kKnown, kMissing };

// Everything read for one session and the decision on it.
struct SessionBlock {
  SessionHeader header;
  std::vector<SessionVector> vectors;
  SessionMatrixKind matrix_kind = SessionMatrixKind::kIdentity;
  // The lower triangle as read, row-major: element (i, j), j ≤ i, at i (i + 1) / 2 + j.
  std::vector<double> lower;
  // Points created by the session (cartesian networks): vector index and end (1 or 2), in the
  // order in which they were created; a later vector of the session may use them.
  struct Created {
    int vector = 0;
    int end = 0;
  };
  std::vector<Created> created;
  bool accepted = false;
  // The listing lines of the problems found, in order; `error` when one of them sets the run's
  // error flag (unreadable or faulty lines, a session cut short).
  std::vector<std::string> messages;
  bool error = false;
  // The block ended at a line that belongs to what follows ("$SH", "$$$"): the caller reads its
  // key again from that line.
  bool line_pushed_back = false;

  int Order() const { return 3 * static_cast<int>(vectors.size()); }
  // Element (i, j) of the symmetric matrix as read (0-based; the identity without matrix lines).
  double Matrix(int i, int j) const;
  // The value left of the diagonal as read (robust mode keeps it in the weight row), 0 for the
  // identity.
  double LowerAsRead(int i, int j) const;
};

// Reads a session after its "$SH" line. `next_line` delivers the following lines of the current
// source (false at its end). `point_state` tells whether a point exists; with `create_missing`
// (cartesian networks) a missing end of a vector whose other end exists (or was created earlier
// in the session) is created instead of rejecting the vector.
//
// The rules, in order:
// - a header that cannot be read, or of 10 or more vectors, is skipped at once (no line read);
// - the vector block: "$SV" lines are the vectors, any other line is skipped, except "$SH" and
//   "$$$", which end the block early (the session is cut short);
// - the matrix block (nv > 0): "$SQ"/"$SK" lines are its rows, other lines are skipped and not
//   counted, "$SH" and "$$$" cut the session short; the key of the last line decides the kind;
// - the session is skipped whole when a vector cannot be read, has the same number at both ends
//   or a missing point, when a matrix line is faulty, a row is given twice or not at all, or the
//   session is cut short. All its lines are read in any case.
SessionBlock ReadSessionBlock(FieldReader& header_fields, const std::function<bool(std::string&)>& next_line,
                              const std::function<VectorPointState(const std::string&)>& point_state,
                              bool create_missing);

// The a-priori standard deviation of each component of a vector before the variance factor:
// without "$MV" σ / sqrt(w), with "$MV" (a + b S) / sqrt(w), S the length of the measured vector;
// a weight factor of 0 stands for 1e-6. `robust_factors` (one per component) scale the weight
// factors on later passes of a robust adjustment.
std::array<double, 3> VectorComponentSigmas(const SessionVector& v, const RunParams& params,
                                            const std::array<double, 3>& robust_factors = {1.0, 1.0, 1.0});

// Whether the session's weights use the standard deviations of the vectors: always in robust
// mode, in the Baarda mode unless a covariance matrix is given.
bool SessionUsesSigmas(int mode, SessionMatrixKind kind);

// The covariance matrix C of a session in the Baarda mode, m × m row-major (m = 3 × vectors):
// VM0·Q for a covariance matrix, VM0·s_i·K_ij·s_j for a correlation matrix or the identity, with
// `sigmas` the components' standard deviations (VectorComponentSigmas, vector after vector).
std::vector<double> SessionCovariance(const SessionBlock& s, const std::vector<double>& sigmas, double vm0);

// A session whose standard deviations give no usable weight (a standard deviation or variance
// factor of 0, a negative weight factor) is skipped: false and the listing line.
bool CheckSessionSigmas(const SessionBlock& s, const RunParams& params, std::string& message);

// An absolute term cut toward zero at 0.1 mm, never -0.0.
double TruncateToTenthMillimetre(double v);

// ---------------------------------------------------------------------------------------------
// GPS points

struct GpsPointRecord {
  bool grid = false;  // "$GV"
  std::string number;
  int level = 0;
  std::array<double, 3> c{};  // X, Y, Z ("$KV") or easting, northing, height ("$GV"), m
  double unused = 0;          // "$GV" only
  double m0 = 0;
  std::array<double, 6> q{};  // c1 … c6
  double weight = 1;
  std::string day, time, remark;
};

enum class GpsPointParse { kOk, kEmpty, kUnreadable };
// The line after the key, read as a whole and split into words. Day, time and remark may be
// missing; every number must be readable.
GpsPointParse ParseGpsPointRecord(std::string_view fields, bool grid, GpsPointRecord& r);

// Standard deviations of the observed coordinates: GM0 m0 sqrt(c) / sqrt(w) with c1, c4, c6
// ("$KV": X, Y, Z) or c1, c4 ("$GV": northing, easting; the third is 0). GM0 is the factor of the
// point group (not squared); w = 0 stands for 1e-6; `robust_factors` scale w on later passes of a
// robust adjustment.
std::array<double, 3> GpsPointSigmas(const GpsPointRecord& r, double gm0,
                                     const std::array<double, 3>& robust_factors = {1.0, 1.0, 1.0});

// The decision on a GPS point whose number exists: false with the listing line when its
// standard deviations give no usable weight (the point is skipped and counts no rows).
bool CheckGpsPointRecord(const GpsPointRecord& r, double gm0, std::string& message);

// The warning for a GPS point without approximate coordinates (skipped, listed in FEHLPKT.PKT).
std::string MissingGpsPointText(const std::string& number);

}  // namespace lota
