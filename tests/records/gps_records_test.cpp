// The session block reader and the GPS point record: which sessions and points are taken, which
// are skipped, and how many lines a session consumes.
#include <cmath>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "records/gps_records.h"

namespace lota {
namespace {

struct Read {
  SessionBlock block;
  std::deque<std::string> left;  // lines not consumed
};

Read ReadBlock(const std::string& header, std::vector<std::string> lines, std::set<std::string> known = {"A", "B", "C"},
               bool create = false) {
  Read r;
  r.left.assign(lines.begin(), lines.end());
  FieldReader f(header, 3);
  r.block = ReadSessionBlock(
      f,
      [&](std::string& line) {
        if (r.left.empty()) return false;
        line = r.left.front();
        r.left.pop_front();
        return true;
      },
      [&](const std::string& n) { return known.count(n) ? VectorPointState::kKnown : VectorPointState::kMissing; },
      create);
  return r;
}

std::string Vector(int n, const std::string& p1, const std::string& p2) {
  return "$SV " + std::to_string(n) + " 0 " + p1 + " " + p2 + " 0 0 100.0 200.0 300.0 0.002 1 0.003 1 0.004 1";
}

// A negative count of -2 reads exactly two vector lines and no matrix lines. The "$CC" line
// between them is passed over without being counted, and the matrix is the identity, so an
// off-diagonal entry such as (3,2) is 0.
TEST(GpsSessionBlock, NegativeCountReadsNoMatrixLinesAndUsesTheIdentity) {
  const Read r = ReadBlock("$SH 17 -2 Text der Session", {Vector(1, "A", "B"), "$CC dazwischen", Vector(2, "B", "C"),
                                                          "$SQ 1 1 4.0"});
  ASSERT_TRUE(r.block.accepted);
  EXPECT_EQ(r.block.header.text, "Text der Session");
  EXPECT_EQ(r.block.matrix_kind, SessionMatrixKind::kIdentity);
  EXPECT_EQ(r.block.Matrix(2, 2), 1.0);
  EXPECT_EQ(r.block.Matrix(3, 2), 0.0);
  // Reading stops after the second vector, so the "$SQ" line is still unread.
  ASSERT_EQ(r.left.size(), 1u);  // the "$SQ" line is not the session's
}

// The limit applies to the magnitude of the count, so 10, -12 and 33 are all refused. This is a
// skip with a message, not a run error. The single vector line is left unread because the session
// is refused from its header alone.
TEST(GpsSessionBlock, TenOrMoreVectorsInEitherSignAreSkippedWithoutReading) {
  for (const char* h : {"$SH 12 10", "$SH 12 -12", "$SH 12 33"}) {
    const Read r = ReadBlock(h, {Vector(1, "A", "B")});
    EXPECT_FALSE(r.block.accepted) << h;
    EXPECT_FALSE(r.block.error) << h;
    ASSERT_EQ(r.block.messages.size(), 1u) << h;
    EXPECT_EQ(r.block.messages[0], "Session   12 maximal  9 Vektoren erlaubt!");
    EXPECT_EQ(r.left.size(), 1u) << h;
  }
  // Nine is the largest count taken. With -9 the nine vector lines are read and no matrix lines
  // follow.
  EXPECT_TRUE(ReadBlock("$SH 12 -9", std::vector<std::string>(9, Vector(1, "A", "B"))).block.accepted);
}

// A count of 1 means one vector and three matrix rows. Each matrix line names its row and holds
// that many lower-triangle values, and the rows may come in any order. The value for (0,1) is 0.5,
// the first value of row 2, so the upper triangle mirrors the lower. Three "$SQ"/"$SK" keys are
// mixed here, and the last one, "$SK", gives kCorrelation.
TEST(GpsSessionBlock, MatrixLinesGoToTheRowTheyNameAndTheLastKeyDecides) {
  const Read r = ReadBlock("$SH 1 1", {Vector(1, "A", "B"), "$SQ 0 3 0.1 0.2 9.0", "$CC not counted",
                                      "$SQ 0 1 4.0", "$SK 0 2 0.5 1.0", "$ST next"});
  ASSERT_TRUE(r.block.accepted);
  EXPECT_EQ(r.block.matrix_kind, SessionMatrixKind::kCorrelation);
  EXPECT_EQ(r.block.Matrix(0, 0), 4.0);
  EXPECT_EQ(r.block.Matrix(0, 1), 0.5);
  EXPECT_EQ(r.block.Matrix(0, 2), 0.1);
  EXPECT_EQ(r.block.Matrix(2, 1), 0.2);
  EXPECT_EQ(r.block.LowerAsRead(2, 1), 0.2);
  EXPECT_EQ(r.block.Matrix(2, 2), 9.0);
  ASSERT_EQ(r.left.size(), 1u);
  EXPECT_EQ(r.left.front(), "$ST next");
}

// Every faulty session is skipped whole and its lines are consumed all the same, so that the
// reader goes on with the line after it.
TEST(GpsSessionBlock, FaultySessionsAreSkippedWholeAfterReadingAllTheirLines) {
  // Each case holds exactly one fault, either in the vector or in the matrix rows.
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    // A missing or repeated point only skips the session; unreadable numbers and bad matrix rows
    // also set the error flag.
    bool error;  // sets the run's error flag
  };
  // The three rows of a 3×3 identity: row r carries r values, with 1 on the diagonal.
  const std::string ok_matrix[3] = {"$SQ 0 1 1", "$SQ 0 2 0 1", "$SQ 0 3 0 0 1"};
  const std::vector<Case> cases = {
      {"missing point 1", {Vector(1, "X", "B"), ok_matrix[0], ok_matrix[1], ok_matrix[2]}, false},
      {"same point", {Vector(1, "A", "A"), ok_matrix[0], ok_matrix[1], ok_matrix[2]}, false},
      {"unreadable vector", {"$SV 1 0 A B 0 0 1.0 x 3.0 0.1 1 0.1 1 0.1 1", ok_matrix[0], ok_matrix[1], ok_matrix[2]}, true},
      {"row 0", {Vector(1, "A", "B"), "$SQ 0 0", ok_matrix[1], ok_matrix[2]}, true},
      {"row beyond the order", {Vector(1, "A", "B"), ok_matrix[0], ok_matrix[1], "$SQ 0 4 1 1 1 1"}, true},
      {"too few values", {Vector(1, "A", "B"), ok_matrix[0], "$SQ 0 2 1", ok_matrix[2]}, true},
      {"too many values", {Vector(1, "A", "B"), ok_matrix[0], "$SQ 0 2 0 1 5", ok_matrix[2]}, true},
      {"row given twice", {Vector(1, "A", "B"), ok_matrix[0], ok_matrix[0], ok_matrix[2]}, true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = c.lines;
    // This line must survive, showing that exactly the session's four lines were consumed even
    // when the session was faulty.
    lines.push_back("$ST after");
    // A count of 1 means one vector line followed by three matrix lines.
    const Read r = ReadBlock("$SH 5 1", lines);
    EXPECT_FALSE(r.block.accepted) << c.what;
    EXPECT_EQ(r.block.error, c.error) << c.what;
    EXPECT_FALSE(r.block.messages.empty()) << c.what;
    ASSERT_EQ(r.left.size(), 1u) << c.what;
    EXPECT_EQ(r.left.front(), "$ST after") << c.what;
  }
  // With a negative count no matrix lines follow, so the vector is the only line consumed. The
  // message names the vector number, the end (P2) and the missing point.
  const Read missing = ReadBlock("$SH 5 -1", {Vector(7, "A", "Q")});
  ASSERT_EQ(missing.block.messages.size(), 1u);
  EXPECT_EQ(missing.block.messages[0], "Fehler in Raumvektor: 7 P2: Q fehlt!");
  // A vector whose two ends are the same gives two messages: the text and the offending line
  // itself.
  const Read same = ReadBlock("$SH 5 -1", {Vector(7, "A", "A")});
  ASSERT_EQ(same.block.messages.size(), 2u);
  EXPECT_EQ(same.block.messages[0], "Fehler in Raumvektor, gleiche Punktnummer A");
  EXPECT_EQ(same.block.messages[1], Vector(7, "A", "A"));
}

// "$SH 3 2" expects two vectors and six matrix rows, but the input ends after one row. This is a
// run error, and there is nothing to push back because no foreign line was read.
TEST(GpsSessionBlock, ASessionCutShortIsAnError) {
  const Read eof = ReadBlock("$SH 3 2", {Vector(1, "A", "B"), Vector(2, "B", "C"), "$SQ 0 1 1"});
  EXPECT_FALSE(eof.block.accepted);
  EXPECT_TRUE(eof.block.error);
  EXPECT_FALSE(eof.block.line_pushed_back);
  // A following session or the end record ends the block; the caller reads that line again.
  for (const char* next : {"$SH 4 -1", "$$$"}) {
    // The foreign line is consumed from the reader and flagged through line_pushed_back, and the
    // second vector line stays unread.
    const Read r = ReadBlock("$SH 3 -2", {Vector(1, "A", "B"), next, Vector(2, "B", "C")});
    EXPECT_FALSE(r.block.accepted) << next;
    EXPECT_TRUE(r.block.line_pushed_back) << next;
    EXPECT_EQ(r.left.size(), 1u) << next;
  }
}

// With create set and only A known, vector 1 (A to B) creates its end 2. Vector 2 (C to B) then
// finds B already created and creates its end 1. Vector indices in created are 0-based.
TEST(GpsSessionBlock, CartesianNetworksCreateAMissingEndInVectorOrder) {
  // A known; B created by vector 1, C by vector 2 from B; vector 3 has no known end.
  const Read chain = ReadBlock("$SH 1 -2", {Vector(1, "A", "B"), Vector(2, "C", "B")}, {"A"}, true);
  ASSERT_TRUE(chain.block.accepted);
  ASSERT_EQ(chain.block.created.size(), 2u);
  EXPECT_EQ(chain.block.created[0].vector, 0);
  EXPECT_EQ(chain.block.created[0].end, 2);
  EXPECT_EQ(chain.block.created[1].vector, 1);
  EXPECT_EQ(chain.block.created[1].end, 1);
  // Neither P nor Q is known or created, so the session is skipped.
  const Read none = ReadBlock("$SH 1 -2", {Vector(1, "A", "B"), Vector(2, "P", "Q")}, {"A"}, true);
  EXPECT_FALSE(none.block.accepted);
  EXPECT_TRUE(none.block.created.empty());  // nothing is created for a skipped session
  // Without create, the unknown end B makes the session fail.
  EXPECT_FALSE(ReadBlock("$SH 1 -1", {Vector(1, "A", "B")}, {"A"}, false).block.accepted);
}

// Values are cut toward zero at 1e-4. For example, 1.23456 gives 1.2345 and -0.00019 gives
// -0.0001. A result that cuts to zero, such as -0.00009, must be +0.0, never -0.0.
TEST(GpsSessionBlock, TruncationOfAbsoluteTermsIsTowardZeroAtATenthMillimetre) {
  const struct {
    double in, out;
  } cases[] = {{-0.00009, 0.0}, {0.00019, 0.0001}, {0.0003, 0.0003}, {-0.00019, -0.0001}, {1.23456, 1.2345},
               {-2.00009, -2.0}, {0.0, 0.0}};
  for (const auto& c : cases) {
    const double t = TruncateToTenthMillimetre(c.in);
    EXPECT_EQ(t, c.out) << c.in;
    EXPECT_FALSE(std::signbit(t) && t == 0.0) << c.in;
  }
}

// Without "$MV", each component is sigma divided by the square root of its weight factor. For x
// this is 0.01/√4 = 0.005, and for z it is 0.03/√1 = 0.03.
TEST(GpsSessionBlock, StandardDeviationsOfTheComponents) {
  SessionVector v;
  v.d = {300.0, 0.0, 400.0};  // S = 500 m
  v.sigma = {0.01, 0.02, 0.03};
  v.weight = {4.0, 0.0, 1.0};
  RunParams p;
  auto f = VectorComponentSigmas(v, p);
  EXPECT_DOUBLE_EQ(f[0], 0.005);
  EXPECT_DOUBLE_EQ(f[1], 0.02 / std::sqrt(1e-6));  // weight factor 0 stands for 1e-6
  EXPECT_DOUBLE_EQ(f[2], 0.03);
  // "$MV": the record's standard deviations are not used, its weight factors are.
  p.vector_accuracy_given = true;
  p.mv_ax = 0.001;
  p.mv_bx = 1e-6;
  p.mv_az = 0.002;
  p.mv_bz = 2e-6;
  f = VectorComponentSigmas(v, p);
  EXPECT_DOUBLE_EQ(f[0], (0.001 + 0.0005) / 2.0);
  EXPECT_DOUBLE_EQ(f[1], 0.0);
  EXPECT_DOUBLE_EQ(f[2], 0.002 + 0.001);
  // A component with no standard deviation gives no weight where the weights use them.
  SessionBlock s;
  s.vectors = {v};
  std::string message;
  // The session has a component with zero sigma. Robust mode rejects it with a message. Baarda
  // mode accepts it with a covariance matrix but rejects it with a correlation matrix.
  p.mode = kModeRobust;
  EXPECT_FALSE(CheckSessionSigmas(s, p, message));
  EXPECT_NE(message.find("Keine gültige Standardabweichung"), std::string::npos);
  p.mode = kModeBaarda;
  s.matrix_kind = SessionMatrixKind::kCovariance;
  EXPECT_TRUE(CheckSessionSigmas(s, p, message));
  s.matrix_kind = SessionMatrixKind::kCorrelation;
  EXPECT_FALSE(CheckSessionSigmas(s, p, message));
}

// The record holds a number, a flag, three coordinates, m0, then six cofactors. GpsPointSigmas
// multiplies the factor, m0 and the square root of the diagonal cofactors (4, 9 and 16). For
// example, the second component is 2.0 · 0.5 · 3.0 = 3.0.
TEST(GpsPointRecordTest, ParsingAndAcceptance) {
  GpsPointRecord r;
  ASSERT_EQ(ParseGpsPointRecord(" P1 0 3900000.1 600000.2 5000000.3 0.5 4 0.1 0.2 9 0.3 16 1 240 1215 Bem",
                                false, r),
            GpsPointParse::kOk);
  EXPECT_EQ(r.number, "P1");
  EXPECT_DOUBLE_EQ(r.c[2], 5000000.3);
  EXPECT_EQ(r.remark, "Bem");
  auto s = GpsPointSigmas(r, 2.0);
  EXPECT_DOUBLE_EQ(s[0], 2.0 * 0.5 * 2.0);
  EXPECT_DOUBLE_EQ(s[1], 2.0 * 0.5 * 3.0);
  EXPECT_DOUBLE_EQ(s[2], 2.0 * 0.5 * 4.0);
  std::string message;
  EXPECT_TRUE(CheckGpsPointRecord(r, 2.0, message));
  // Setting the sixth cofactor, the z diagonal, to zero makes the check fail.
  r.q[5] = 0.0;
  EXPECT_FALSE(CheckGpsPointRecord(r, 2.0, message));

  GpsPointRecord g;
  // Parsed with the flag set, the record has one extra field before m0 and no day field.
  ASSERT_EQ(ParseGpsPointRecord("P2 1 4500000 5600000 100 7 0.5 4 0 0 9 0 0 1", true, g), GpsPointParse::kOk);
  EXPECT_DOUBLE_EQ(g.c[1], 5600000.0);
  EXPECT_DOUBLE_EQ(g.m0, 0.5);
  EXPECT_TRUE(g.day.empty());
  EXPECT_TRUE(CheckGpsPointRecord(g, 1.0, message));  // c6 = 0 is not used by "$GV"

  // A blank line is reported as empty, not unreadable.
  EXPECT_EQ(ParseGpsPointRecord("   ", true, g), GpsPointParse::kEmpty);
  // The first line is too short to hold every field; the second has a non-numeric coordinate.
  EXPECT_EQ(ParseGpsPointRecord("P3 0 1 2 3 0.5 1 0 0 1 0", false, g), GpsPointParse::kUnreadable);
  EXPECT_EQ(ParseGpsPointRecord("P3 0 1 2 x 0.5 1 0 0 1 0 1 1", false, g), GpsPointParse::kUnreadable);
  EXPECT_EQ(MissingGpsPointText("P9"), "Warnung: Keine Näherungskoordinaten für P9 Punkt wurde überlesen!");
}

}  // namespace
}  // namespace lota
