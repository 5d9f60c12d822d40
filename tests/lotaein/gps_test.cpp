// GPS sessions and GPS points through the preprocessor: exact vectors from known coordinates give
// zero absolute terms, the design rows match numerical derivatives of the vector components,
// the decorrelated rows satisfy Lᵀ A and Lᵀ l, faulty sessions are reported and skipped, points
// created by cartesian sessions join the new points, and the GPS listing sections.
#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include "geodesy/geocentric.h"
#include "geodesy/helmert.h"
#include "geodesy/transverse_mercator.h"
#include "text/number_format.h"
#include "records/solver_files.h"
#include "test_project.h"

namespace lota::ein {
namespace {

using testing::ReadControl;
using testing::TestProject;

// Writes control files of point and observation records, runs the preprocessor on them, and
// compares what it produced with values the test computes on its own. Tests either run it as a
// process through RunLotaein and read the solver files back with ReadBack, or read the control
// lines in-process with ReadControl and inspect the run context and listing. Exact vectors come
// from the same coordinate conversions the records are built from, and design coefficients are
// checked against central differences of those conversions or of Helmert7. Coefficient takes
// 1-based unknown indices, so the indices here are a table position times three, plus the
// component, plus one. Each case uses its own TestProject, and kDeg turns degrees into radians.
constexpr double kDeg = 3.14159265358979323846 / 180.0;

// Pads a point number on the right to the 15-character field that records and listings use. "H"
// becomes "H" and 14 blanks; numbers must stay at most 15 characters, since 15 - n.size() is
// unsigned.
std::string Num(const std::string& n) { return n + std::string(15 - n.size(), ' '); }
// Formats a record value with d decimals through PasStr at width 0. Coordinates and seconds use 4
// decimals, vector components and sigmas the default 6.
std::string F(double x, int d = 6) { return PasStr(x, 0, d); }

struct Xyz {
  double x, y, z;
};

// Builds a "$SV" vector record from p1 to p2 with the same sigma for all three components, each
// followed by the factor 1. With these factors and no "$V0" record, the type 50 test expects the
// weight 1 / σ² for each row.
std::string Vector(int n, const std::string& p1, const std::string& p2, const Xyz& d, double sigma = 0.003) {
  return "$SV " + std::to_string(n) + " 0 " + p1 + " " + p2 + " 0 0 " + F(d.x) + " " + F(d.y) + " " + F(d.z) + " " +
         F(sigma) + " 1 " + F(sigma) + " 1 " + F(sigma) + " 1";
}

// EXPECT_TRUE rather than ASSERT lets the test go on with whatever was read, so later checks
// report the failure as well.
SolverInput ReadBack(const TestProject& project) {
  SolverInput in;
  std::string error;
  EXPECT_TRUE(ReadSolverInput(project.dir(), in, error)) << error;
  return in;
}

// Design rows are in compressed-row form: the entries of row r run from start[r] up to start[r +
// 1]. An unknown with no entry gives 0.0, and only the first entry of an unknown would be found if
// it occurred twice.
double Coefficient(const DesignRows& rows, std::int64_t row, int unknown) {
  for (auto e = rows.start[row]; e < rows.start[row + 1]; ++e) {
    if (rows.unknown[e] == unknown) return rows.coefficient[e];
  }
  return 0.0;
}

// Substring match over all listing lines, so message checks ignore padding and surrounding text.
bool Contains(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

// ---------------------------------------------------------------------------------------------
// Type 50: points in latitude and longitude; vectors generated from them.

struct GeoPoint {
  std::string number;
  bool fixed;
  double seconds_b, seconds_l, h;  // B = 50° + seconds_b″, L = 10° + seconds_l″
  // Latitude in degrees from the record's "50 0 seconds" form, with zero arc minutes in the middle
  // term; seconds_b = 36 gives 50.01°.
  double B() const { return 50.0 + 0.0 / 60.0 + seconds_b / 3600.0; }
  double L() const { return 10.0 + 0.0 / 60.0 + seconds_l / 3600.0; }
};

// Converts a point to cartesian coordinates, optionally shifted dn north, de east and du up, in
// metres. The shifts become angles through the meridian radius M and the transverse radius N taken
// at the point's own latitude, then are divided by kDeg to give degrees.
CartesianPoint Cart(const GeoPoint& p, double dn = 0, double de = 0, double du = 0) {
  const Ellipsoid e = EllipsoidRecord(kBessel, p.B());
  const double b = p.B() + dn / (e.M + p.h) / kDeg;
  const double l = p.L() + de / ((e.N + p.h) * std::cos(p.B() * kDeg)) / kDeg;
  // The conversion itself uses the Bessel record at 50.5°, the same one the type 3 test uses for
  // grid points.
  return GeographicToCartesian(b, l, p.h + du, EllipsoidRecord(kBessel, 50.5));
}

// X(b) − X(a), the orientation of a "$SV" record from its first to its second point.
Xyz Diff(const CartesianPoint& a, const CartesianPoint& b) { return {b.x - a.x, b.y - a.y, b.z - a.z}; }

TEST(GpsSessions, Type50ExactVectorsHaveZeroTermsAndRowsMatchNumericalDerivatives) {
  const std::vector<GeoPoint> pts = {{"1", false, 12.3456, 20.1234, 250.0},
                                     {"2", false, 40.9876, 75.5432, 310.5},
                                     {"3", false, 95.1111, 15.2222, 180.25},
                                     {"9", true, 60.0, 130.0, 400.0}};
  // The first number of "$NT" is the network type the test names refer to, 50 here.
  std::vector<std::string> c = {"$RD 0 60", "$NT 50 0 0 0 1 0"};
  for (const auto& p : pts) {
    // Degrees, minutes and seconds of latitude, then of longitude, then height, matching
    // GeoPoint::B() and L().
    c.push_back(std::string(p.fixed ? "$FP " : "$NP ") + Num(p.number) + "0 50 0 " + F(p.seconds_b, 4) + " 10 0 " +
                F(p.seconds_l, 4) + " " + F(p.h, 3) + " 0 0 0 0 0");
  }
  // Index pairs into pts give the vectors 1→2, 1→3, 9→2 and 3→9, so the fixed point 9 starts one
  // vector and ends another.
  const std::vector<std::pair<int, int>> ends = {{0, 1}, {0, 2}, {3, 1}, {2, 3}};
  // Session 11 takes vectors 1 and 2 and session 12 vectors 3 and 4. In this file, a negative
  // count in a "$SH" header always heads a session without matrix lines.
  c.push_back("$SH 11 -2 erste");
  // Components come from Diff of the exact cartesian points, so measured and computed vectors
  // differ only by the six-decimal rounding of F.
  for (int k = 0; k < 2; ++k) c.push_back(Vector(k + 1, pts[ends[k].first].number, pts[ends[k].second].number, Diff(Cart(pts[ends[k].first]), Cart(pts[ends[k].second]))));
  c.push_back("$SH 12 -2 zweite");
  for (int k = 2; k < 4; ++k) c.push_back(Vector(k + 1, pts[ends[k].first].number, pts[ends[k].second].number, Diff(Cart(pts[ends[k].first]), Cart(pts[ends[k].second]))));
  c.push_back("$$$");
  TestProject project;
  project.WriteLines("LOTA.srt", c);
  const auto run = project.RunLotaein({project.Path("LOTA.srt").string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const SolverInput in = ReadBack(project);
  EXPECT_EQ(in.kenndat.gps_vectors, 4);
  ASSERT_EQ(in.sessions.size(), 2u);
  // Twelve rows, three per vector. Terms are cut to 0.1 mm (see the Baarda test), so the
  // micrometre rounding of F must leave each one at exactly zero.
  for (int r = 0; r < 12; ++r) EXPECT_EQ(in.ymatdat[static_cast<std::size_t>(r)], 0.0) << "row " << r;
  // Table order: new points 1, 2, 3, then the connection point 9 (indices as in `pts`).
  const double step = 0.01;
  // For each end of each vector, the three unknowns of its point are shifts north, east and up, in
  // the order Cart takes them. They are checked by central differences over ±1 cm.
  for (int k = 0; k < 4; ++k) {
    for (int end = 0; end < 2; ++end) {
      const int point = end == 0 ? ends[k].first : ends[k].second;
      for (int u = 0; u < 3; ++u) {
        const double dn[3] = {u == 0 ? step : 0, u == 1 ? step : 0, u == 2 ? step : 0};
        const CartesianPoint plus = Cart(pts[point], dn[0], dn[1], dn[2]);
        const CartesianPoint minus = Cart(pts[point], -dn[0], -dn[1], -dn[2]);
        const double sign = end == 0 ? -1.0 : 1.0;  // the vector is X(P2) - X(P1)
        // (X(+step) − X(−step)) / (2 · step) per cartesian component, with the sign of the vector
        // end applied.
        const double d[3] = {sign * (plus.x - minus.x) / (2 * step), sign * (plus.y - minus.y) / (2 * step),
                             sign * (plus.z - minus.z) / (2 * step)};
        for (int row = 0; row < 3; ++row) {
          // Row 3k + row of vector k against unknown 3 · point + u + 1, valid because the table
          // positions equal the indices in pts.
          EXPECT_NEAR(Coefficient(in.xmatbin, 3 * k + row, 3 * point + u + 1), d[row], 1e-6)
              << "vector " << k + 1 << " end " << end << " unknown " << u << " row " << row;
        }
      }
    }
  }
  // Robust mode: the rows are not decorrelated; PMATDAT holds the diagonal 1 / f².
  for (int r = 0; r < 12; ++r) {
    // Decorrelation would combine rows and change their entry counts, so equal counts per row are
    // what the robust mode must give.
    EXPECT_EQ(in.xmatdat.start[r + 1] - in.xmatdat.start[r], in.xmatbin.start[r + 1] - in.xmatbin.start[r]);
    // There is no "$V0" record and every sigma is 0.003, so each weight is 1 / 0.003² ≈ 111111.1.
    EXPECT_NEAR(in.pmatdat[static_cast<std::size_t>(r)], 1.0 / (0.003 * 0.003), 1e-6);
  }
}

// ---------------------------------------------------------------------------------------------
// Types 6 and 7: cartesian points.

struct CartPoint {
  std::string number;
  bool fixed;
  Xyz x;
};

// Whole control file for the cartesian tests: the "$RD" record, the given "$NT", one "$FP" or
// "$NP" per point with X, Y, Z at four decimals, then rest and the closing "$$$".
std::vector<std::string> CartesianNetwork(const char* nt, const std::vector<CartPoint>& pts, std::vector<std::string> rest) {
  std::vector<std::string> c = {"$RD 0 60", nt};
  for (const auto& p : pts) {
    c.push_back(std::string(p.fixed ? "$FP " : "$NP ") + Num(p.number) + "0 " + F(p.x.x, 4) + " " + F(p.x.y, 4) + " " +
                F(p.x.z, 4) + " 0 0 0");
  }
  c.insert(c.end(), rest.begin(), rest.end());
  c.push_back("$$$");
  return c;
}

// Exact vector between two table points, so a session of such vectors has zero terms.
Xyz Between(const CartPoint& a, const CartPoint& b) { return {b.x.x - a.x.x, b.x.y - a.x.y, b.x.z - a.x.z}; }

// Points 1 and 2 are new, 8 and 9 fixed, in the order that makes table positions 0 to 3 equal the
// indices here.
const std::vector<CartPoint> kCart = {{"1", false, {3980000.1234, 700000.5678, 4950000.9012}},
                                      {"2", false, {3981000.4321, 701500.8765, 4949100.2109}},
                                      {"8", true, {3979200.0, 702000.0, 4950600.0}},
                                      {"9", true, {3982000.0, 699000.0, 4948700.0}}};

// The vectors 8→1, 1→2 and 2→9 form one session in vector group 2. The four transformation
// unknowns of that group are checked against Helmert7 differences, and the point unknowns against
// ±1.
TEST(GpsSessions, Type7TransformationUnknownsOfTheVectorGroupMatchDerivativesOfTheRotation) {
  const std::vector<std::pair<int, int>> ends = {{2, 0}, {0, 1}, {1, 3}};
  // "$SG 2" puts the following session into vector group 2, as highest_vector_group confirms.
  std::vector<std::string> rest = {"$RT 0 0 0 0 1", "$SG 2", "$SH 7 -3 Gruppe zwei"};
  for (int k = 0; k < 3; ++k) rest.push_back(Vector(k + 1, kCart[ends[k].first].number, kCart[ends[k].second].number, Between(kCart[ends[k].first], kCart[ends[k].second])));
  TestProject project;
  project.WriteLines("LOTA.srt", CartesianNetwork("$NT 7 0 0 1 1 0", kCart, rest));
  const auto run = project.RunLotaein({project.Path("LOTA.srt").string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const SolverInput in = ReadBack(project);
  EXPECT_EQ(in.kenndat.highest_vector_group, 2);
  // Four points with three unknowns each, plus four for each of the vector groups 0, 1 and 2.
  EXPECT_EQ(in.kenndat.unknowns, 3 * 4 + 4 * 3);
  const int group_first = 12 + 4 * 2;  // unknowns of group 2 follow those of groups 0 and 1
  for (int k = 0; k < 3; ++k) {
    const Xyz v = Between(kCart[ends[k].first], kCart[ends[k].second]);
    // The measured vector as the transformation turns it: the coefficients are minus its
    // derivatives by rotation about X, Y, Z and scale.
    const double h = 1e-7;
    // q selects rx, ry, rz or scale: a gets +h and b gets −h in that parameter only, and all
    // others stay default-constructed.
    for (int q = 0; q < 4; ++q) {
      HelmertParameters a, b;
      double* pa[4] = {&a.rx, &a.ry, &a.rz, &a.scale};
      double* pb[4] = {&b.rx, &b.ry, &b.rz, &b.scale};
      *pa[q] = h;
      *pb[q] = -h;
      // Helmert7 is applied to the measured vector itself, so the quotient is its derivative by
      // that one parameter around the default parameters.
      const CartesianPoint up = Helmert7(HelmertDirection::kForward, {v.x, v.y, v.z}, a);
      const CartesianPoint down = Helmert7(HelmertDirection::kForward, {v.x, v.y, v.z}, b);
      const double d[3] = {(up.x - down.x) / (2 * h), (up.y - down.y) / (2 * h), (up.z - down.z) / (2 * h)};
      for (int row = 0; row < 3; ++row) {
        // The tolerance is relative because rotation derivatives are as large as the components,
        // here hundreds to about two thousand metres.
        EXPECT_NEAR(Coefficient(in.xmatbin, 3 * k + row, group_first + q + 1), -d[row], 1e-6 * (1 + std::fabs(d[row])))
            << "vector " << k + 1 << " parameter " << q << " row " << row;
      }
    }
    // Each row has −1 at the start point and +1 at the end point in its own component, and the
    // exact vectors leave zero terms.
    for (int row = 0; row < 3; ++row) {
      EXPECT_EQ(Coefficient(in.xmatbin, 3 * k + row, 3 * ends[k].first + row + 1), -1.0);
      EXPECT_EQ(Coefficient(in.xmatbin, 3 * k + row, 3 * ends[k].second + row + 1), 1.0);
      EXPECT_EQ(in.ymatdat[static_cast<std::size_t>(3 * k + row)], 0.0);
    }
  }
}

// The six rows of one correlated session must come out as Lᵀ A and Lᵀ l, where P = L Lᵀ is the
// Cholesky factorisation of P = (VM0 Q)⁻¹. The undecorrelated A and the full P come back in
// XMATBIN and PMATBIN.
TEST(GpsSessions, BaardaRowsAreDecorrelatedWithTheCholeskyFactorOfTheInverseCovariance) {
  // Two vectors, a full 6 × 6 covariance matrix, measured vectors off by known amounts.
  const Eigen::Matrix<double, 6, 6> q = [] {
    Eigen::Matrix<double, 6, 6> m;
    for (int i = 0; i < 6; ++i)
      for (int j = 0; j < 6; ++j) m(i, j) = (i == j ? 4.0 + i : 0.8 - 0.1 * std::abs(i - j)) * 1e-6;
    return m;
  }();
  // 0.00235 becomes the term 0.0023 and −0.00049 becomes −0.0004: the cut goes toward zero. Each
  // term keeps the sign of its offset, measured minus computed.
  const double off[6] = {0.00235, -0.00115, 0.01005, -0.00049, 0.00075, 0.00002};
  const double terms[6] = {0.0023, -0.0011, 0.01, -0.0004, 0.0007, 0.0};  // cut to 0.1 mm
  // The header count 2 is followed by the two vectors and then six "$SQ" lines.
  std::vector<std::string> rest = {"$V0 0 2.0", "$SH 31 2 korreliert"};
  Xyz v1 = Between(kCart[2], kCart[0]), v2 = Between(kCart[0], kCart[1]);
  v1 = {v1.x + off[0], v1.y + off[1], v1.z + off[2]};
  v2 = {v2.x + off[3], v2.y + off[4], v2.z + off[5]};
  rest.push_back(Vector(1, "8", "1", v1));
  rest.push_back(Vector(2, "1", "2", v2));
  for (int i = 0; i < 6; ++i) {
    // Each "$SQ" line gives row i + 1 of the lower triangle of Q, columns 1 to i + 1, at twelve
    // decimals.
    std::string line = "$SQ 0 " + std::to_string(i + 1);
    for (int j = 0; j <= i; ++j) line += " " + PasStr(q(i, j), 0, 12);
    rest.push_back(line);
  }
  TestProject project;
  project.WriteLines("LOTA.srt", CartesianNetwork("$NT 7 0 0 1 1 0", kCart, rest));
  const auto run = project.RunLotaein({project.Path("LOTA.srt").string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const SolverInput in = ReadBack(project);
  ASSERT_EQ(in.sessions.size(), 1u);
  const int u = static_cast<int>(in.kenndat.unknowns);
  // Dense copies of the six rows: a from XMATBIN, la_read from XMATDAT and p_read from PMATBIN.
  Eigen::MatrixXd a = Eigen::MatrixXd::Zero(6, u), la_read = Eigen::MatrixXd::Zero(6, u), p_read(6, 6);
  Eigen::VectorXd l(6), ll_read(6);
  for (int r = 0; r < 6; ++r) {
    for (int k = 1; k <= u; ++k) {
      a(r, k - 1) = Coefficient(in.xmatbin, r, k);
      la_read(r, k - 1) = Coefficient(in.xmatdat, r, k);
    }
    // Each PMATBIN row holds all six weights of the session, starting at start[r].
    for (int c = 0; c < 6; ++c) p_read(r, c) = in.pmatbin.value[static_cast<std::size_t>(in.pmatbin.start[r] + c)];
    l(r) = terms[r];
    ll_read(r) = in.ymatdat[static_cast<std::size_t>(r)];
    // With the weights inside the rows, the separate weight of each XMATDAT row is 1.
    EXPECT_EQ(in.pmatdat[static_cast<std::size_t>(r)], 1.0);
  }
  // P = (VM0 Q)⁻¹ with VM0 = 2².
  const Eigen::MatrixXd p = (4.0 * q).inverse();
  EXPECT_LT((p_read - p).norm(), 1e-9 * p.norm());
  // Eigen's LLT gives the lower factor L with P = L Lᵀ, and its transpose applied to A and l is
  // what must have been written.
  const Eigen::MatrixXd lt = Eigen::LLT<Eigen::MatrixXd>(p).matrixL().transpose();
  EXPECT_LT((la_read - lt * a).norm(), 1e-9 * (lt * a).norm());
  EXPECT_LT((ll_read - lt * l).norm(), 1e-9 * (lt * l).norm());
  // The normal equations are those of the correlated rows.
  EXPECT_LT((la_read.transpose() * la_read - a.transpose() * p * a).norm(), 1e-9 * (a.transpose() * p * a).norm());
  // This check holds for any factor with P = L Lᵀ, because (Lᵀ A)ᵀ (Lᵀ l) = Aᵀ P l. It therefore
  // tests the product without depending on which factor was chosen.
  EXPECT_LT((la_read.transpose() * ll_read - a.transpose() * p * l).norm(), 1e-9 * (a.transpose() * p * l).norm());
}

// The session's weight rows as they go to PMATBIN, read in-process.
std::vector<std::vector<double>> WeightRows(const RunContext& ctx) {
  std::vector<std::vector<double>> rows;
  // Sessions in their order in the context, each contributing size rows, all concatenated into one
  // list.
  for (const auto& s : ctx.rows.Sessions()) {
    for (int r = 0; r < s.size; ++r) {
      const auto w = ctx.rows.WeightRow(s, r);
      rows.emplace_back(w.begin(), w.end());
    }
  }
  return rows;
}

// One vector 8→1 with sigmas 0.002, 0.003 and 0.004 is read in-process under three settings. Each
// case gives the diagonal of the 3 × 3 weight rows and the entry (1, 0).
TEST(GpsSessions, WeightsOfIdentityRobustCovarianceAndAccuracyFormula) {
  const Xyz v = Between(kCart[2], kCart[0]);  // S = |v|
  // S ≈ 2235 m here, so in the "$MV" case σx = 0.001 + 1e-6 · S ≈ 0.003235.
  const double s = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  // The factors after the sigmas are 4, 1 and 0. The expected diagonals show 4 multiplying 1 /
  // (VM0 σ²), 1 leaving it unchanged and 0 giving 1e-6 of it.
  const std::string vec = "$SV 1 0 8 1 0 0 " + F(v.x) + " " + F(v.y) + " " + F(v.z) + " 0.002 4 0.003 1 0.004 0";
  struct Case {
    const char* what;
    const char* nt;
    std::vector<std::string> records;
    double diag[3];
    double left10;  // element (1, 0) of the weight row
  };
  const double vm0 = 9.0;  // "$V0 0 3"
  // First case worked: 4 / (9 · 0.002²) ≈ 111111.1, 1 / (9 · 0.003²) ≈ 12345.7 and 1e-6 / (9 ·
  // 0.004²) ≈ 6.94e-3.
  const std::vector<Case> cases = {
      {"Baarda, no matrix lines: the identity", "$NT 7 0 0 1 1 0", {"$SH 1 -1", vec},
       {4.0 / (vm0 * 0.002 * 0.002), 1.0 / (vm0 * 0.003 * 0.003), 1e-6 / (vm0 * 0.004 * 0.004)}, 0.0},
      {"robust, covariance lines: the diagonal from the records only", "$NT 7 0 0 0 1 0",
       {"$SH 1 1", vec, "$SQ 0 1 1", "$SQ 0 2 0.5 1", "$SQ 0 3 0.25 0.125 1"},
       {4.0 / (vm0 * 0.002 * 0.002), 1.0 / (vm0 * 0.003 * 0.003), 1e-6 / (vm0 * 0.004 * 0.004)}, 0.5},
      {"robust with $MV: the records' standard deviations are not used", "$NT 7 0 0 0 1 0",
       {"$MV 0.001 1E-6 0.002 0 0.003 2E-6", "$SH 1 -1", vec},
       {4.0 / (vm0 * std::pow(0.001 + 1e-6 * s, 2)), 1.0 / (vm0 * 0.002 * 0.002),
        1e-6 / (vm0 * std::pow(0.003 + 2e-6 * s, 2))}, 0.0},
  };
  for (const Case& c : cases) {
    TestProject project;
    std::vector<std::string> rest = {"$V0 0 3"};
    rest.insert(rest.end(), c.records.begin(), c.records.end());
    const auto r = ReadControl(project, CartesianNetwork(c.nt, kCart, rest));
    ASSERT_FALSE(r.ctx->error) << c.what;
    const auto w = WeightRows(*r.ctx);
    ASSERT_EQ(w.size(), 3u) << c.what;
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(w[static_cast<std::size_t>(i)][static_cast<std::size_t>(i)], c.diag[i], 1e-9 * c.diag[i]) << c.what << " " << i;
    }
    // Only the robust case with matrix lines expects a nonzero (1, 0), the 0.5 of its second "$SQ"
    // line. Entries (0, 1) and (0, 2) are zero in every case.
    EXPECT_EQ(w[1][0], c.left10) << c.what;
    EXPECT_EQ(w[0][1], 0.0) << c.what;
    EXPECT_EQ(w[0][2], 0.0) << c.what;
  }
}

// The weight matrix of a correlated session is the inverse of its covariance matrix, made exactly
// symmetric: the solver and the postprocessor rely on P = Pᵀ to the last bit. Strong correlations
// leave the inverse visibly unsymmetric before that.
TEST(GpsSessions, WeightRowsOfACorrelatedSessionAreExactlySymmetric) {
  const Xyz v = Between(kCart[2], kCart[0]);
  const std::string vec = "$SV 1 0 8 1 0 0 " + F(v.x) + " " + F(v.y) + " " + F(v.z) + " 0.0021 4 0.0033 1 0.0047 0";
  TestProject project;
  // Off-diagonals 0.97, 0.93 and 0.96 against unit diagonals give a determinant of about 0.0046.
  // The matrix is still positive definite but strongly correlated, so its inverse has large
  // off-diagonal entries.
  const auto r = ReadControl(project, CartesianNetwork("$NT 7 0 0 1 1 0", kCart,
                                                       {"$V0 0 3", "$SH 1 1", vec, "$SQ 0 1 1",
                                                        "$SQ 0 2 0.97 1", "$SQ 0 3 0.93 0.96 1"}));
  ASSERT_FALSE(r.ctx->error);
  const auto w = WeightRows(*r.ctx);
  ASSERT_EQ(w.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      // Nonzero lower entries keep the equality from holding trivially through zeros, and
      // EXPECT_EQ demands equality to the last bit.
      EXPECT_NE(w[i][j], 0.0) << i << " " << j;
      EXPECT_EQ(w[i][j], w[j][i]) << i << " " << j;
    }
  }
}

// Each case is one faulty session 5, read in-process. Every case must set the error flag, put its
// message in the listing and leave no rows and no counted vector. Only the covariance cases stop
// the run with exit code 9.
TEST(GpsSessions, BadSessionsAreReportedAndWriteNoRows) {
  const std::string vec = Vector(1, "8", "1", Between(kCart[2], kCart[0]));
  // Sigma 0 for the X component, with arbitrary components 1, 2, 3.
  const std::string zero = "$SV 1 0 8 1 0 0 1.0 2.0 3.0 0 1 0.003 1 0.003 1";
  struct Case {
    const char* what;
    const char* nt;
    std::vector<std::string> session;
    std::string message;
    bool fatal;
  };
  // The indefinite matrix is [[1, 2, 0], [2, 1, 0], [0, 0, 1]] with eigenvalues 3, −1 and 1. The
  // singular one is all zeros, and "$SQ 0 4" names row 4 of a three-row session.
  const std::vector<Case> cases = {
      {"singular covariance", "$NT 7 0 0 1 1 0", {"$SH 5 1", vec, "$SQ 0 1 0", "$SQ 0 2 0 0", "$SQ 0 3 0 0 0"},
       "Fehler in Kovarianzmatrix von Session 5", true},
      {"indefinite covariance", "$NT 7 0 0 1 1 0",
       {"$SH 5 1", vec, "$SQ 0 1 1", "$SQ 0 2 2 1", "$SQ 0 3 0 0 1"}, "Fehler in Kovarianzmatrix von Session 5", true},
      {"correlation with a zero standard deviation", "$NT 7 0 0 1 1 0",
       {"$SH 5 1", zero, "$SK 0 1 1", "$SK 0 2 0 1", "$SK 0 3 0 0 1"}, "Keine gültige Standardabweichung", false},
      {"zero standard deviation, robust", "$NT 7 0 0 0 1 0", {"$SH 5 -1", zero}, "Keine gültige Standardabweichung", false},
      {"row index out of range", "$NT 7 0 0 1 1 0", {"$SH 5 1", vec, "$SQ 0 1 1", "$SQ 0 2 0 1", "$SQ 0 4 0 0 1 1"},
       "Fehler in Matrixzeile von Session 5", false},
      {"cut short by the end of the file", "$NT 7 0 0 1 1 0", {"$SH 5 2", vec}, "Session 5 unvollständig", false},
  };
  for (const Case& c : cases) {
    TestProject project;
    std::vector<std::string> lines = CartesianNetwork(c.nt, kCart, c.session);
    // Removing "$$$" ends the file inside session 5, whose header promises more records than
    // follow.
    if (std::string(c.what).find("end of the file") != std::string::npos) lines.pop_back();  // no "$$$"
    const auto r = ReadControl(project, lines);
    EXPECT_TRUE(r.ctx->error) << c.what;
    EXPECT_EQ(r.ctx->stop, c.fatal) << c.what;
    // The non-fatal cases keep exit code 0, so the run continues past the bad session.
    EXPECT_EQ(r.ctx->exit_code, c.fatal ? 9 : 0) << c.what;
    EXPECT_TRUE(Contains(r.listing, c.message)) << c.what;
    EXPECT_EQ(r.ctx->rows.Rows(), 0u) << c.what;
    EXPECT_EQ(r.ctx->obs.gps_vectors, 0) << c.what;
  }
}

// Headers with counts 10 and −12, each followed by ten vectors, exceed the maximum of 9 and are
// rejected whole. Reading resumes at session 14, whose single vector gives the only three rows.
TEST(GpsSessions, TooManyVectorsAreRejectedAndTheFollowingSessionIsRead) {
  TestProject project;
  std::vector<std::string> rest;
  for (const char* h : {"$SH 12 10", "$SH 13 -12"}) {
    rest.push_back(h);
    for (int k = 0; k < 10; ++k) rest.push_back(Vector(k + 1, "8", "1", Between(kCart[2], kCart[0])));
  }
  rest.push_back("$SH 14 -1");
  rest.push_back(Vector(99, "8", "1", Between(kCart[2], kCart[0])));
  const auto r = ReadControl(project, CartesianNetwork("$NT 7 0 0 1 1 0", kCart, rest));
  EXPECT_TRUE(Contains(r.listing, "Session   12 maximal  9 Vektoren erlaubt!"));
  EXPECT_TRUE(Contains(r.listing, "Session   13 maximal  9 Vektoren erlaubt!"));
  EXPECT_EQ(r.ctx->obs.gps_vectors, 1);
  EXPECT_EQ(r.ctx->rows.Rows(), 3u);
}

TEST(GpsSessions, Type6CreatesAMissingPointAmongTheNewPoints) {
  // "N" is a new point, "A" a connection point; session 1 ties N to A, session 2 creates B from A
  // and C from B. The rows of session 1 must follow A to its new place.
  const std::vector<CartPoint> pts = {{"N", false, {3980000.0, 700000.0, 4950000.0}},
                                      {"A", true, {3981000.0, 701000.0, 4949000.0}}};
  // B = A + ab, and because vector 3 runs from C to B with −bc, C = B + bc.
  const Xyz ab = {120.5, -340.25, 80.125}, bc = {-60.0, 30.0, 15.5};
  const std::vector<std::string> rest = {"$SH 1 -1", Vector(1, "N", "A", Between(pts[0], pts[1])), "$SH 2 -2",
                                         Vector(2, "A", "B", ab), Vector(3, "C", "B", {-bc.x, -bc.y, -bc.z})};
  TestProject project;
  project.WriteLines("LOTA.srt", CartesianNetwork("$NT 6 0 0 1 1 0", pts, rest));
  const auto run = project.RunLotaein({project.Path("LOTA.srt").string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const SolverInput in = ReadBack(project);
  // N, B and C are new points, and A is the only connection point.
  EXPECT_EQ(in.kenndat.new_points, 3);
  EXPECT_EQ(in.kenndat.connection_points, 1);
  const auto listing = project.ReadLines("LOTA.VDA");
  EXPECT_TRUE(Contains(listing, "Neupunkt B aus Raumvektor 2 berechnet."));
  // Table: N, B, C, then A.
  const auto npunkte = project.ReadLines("NPUNKTE.A");
  // NPUNKTE.A holds one line per new point in table order, and FPUNKTE.A one per connection point.
  ASSERT_EQ(npunkte.size(), 3u);
  EXPECT_EQ(npunkte[0].substr(0, 2), "N ");
  EXPECT_EQ(npunkte[1].substr(0, 2), "B ");
  EXPECT_EQ(npunkte[2].substr(0, 2), "C ");
  ASSERT_EQ(project.ReadLines("FPUNKTE.A").size(), 1u);
  PunktTyp b, c;
  ASSERT_TRUE(ParsePointFileLine(npunkte[1], b));
  ASSERT_TRUE(ParsePointFileLine(npunkte[2], c));
  // B must sit at A plus the measured vector, to within 0.1 mm.
  EXPECT_NEAR(b.X, pts[1].x.x + ab.x, 1e-4);
  EXPECT_NEAR(b.Y, pts[1].x.y + ab.y, 1e-4);
  EXPECT_NEAR(b.Z, pts[1].x.z + ab.z, 1e-4);
  EXPECT_NEAR(c.X, b.X + bc.x, 1e-4);
  // One height-level record per table point, four in all.
  EXPECT_EQ(project.ReadBytes("PKTNIV.DAT").size(), 4 * HeightLevels::kRecordSize);
  const int n = 1, bi = 2, ci = 3, a = 4;  // 1-based table positions
  // Rows 0–2 are vector 1 (N to A), 3–5 vector 2 (A to B) and 6–8 vector 3 (C to B). A's unknowns
  // sit at position 4 although it was the second point in the control file.
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(Coefficient(in.xmatbin, row, 3 * (n - 1) + row + 1), -1.0);
    EXPECT_EQ(Coefficient(in.xmatbin, row, 3 * (a - 1) + row + 1), 1.0);
    EXPECT_EQ(Coefficient(in.xmatbin, 3 + row, 3 * (a - 1) + row + 1), -1.0);
    EXPECT_EQ(Coefficient(in.xmatbin, 3 + row, 3 * (bi - 1) + row + 1), 1.0);
    EXPECT_EQ(Coefficient(in.xmatbin, 6 + row, 3 * (ci - 1) + row + 1), -1.0);
    EXPECT_EQ(Coefficient(in.xmatbin, 6 + row, 3 * (bi - 1) + row + 1), 1.0);
  }
  // B and C were computed from vectors 2 and 3, so those six rows have zero terms.
  for (int r = 3; r < 9; ++r) EXPECT_EQ(in.ymatdat[static_cast<std::size_t>(r)], 0.0);
}

// Hub H and thirty points P0 to P29 (P0 fixed) are each tied to H by one vector. Sessions of 9, 9,
// 9 and 3 vectors fill the listing beyond one sheet.
TEST(GpsSessions, ListingOfSessionsAndOfThePointsWithVectors) {
  std::vector<CartPoint> pts = {{"H", false, {3980000.0, 700000.0, 4950000.0}}};
  // P_i lies 100 + 10 i m from H in X, 50 m in Y and −50 m in Z, so vector 1 to P0 is (100, 50,
  // −50).
  for (int i = 0; i < 30; ++i) pts.push_back({"P" + std::to_string(i), i == 0, {3980100.0 + 10 * i, 700050.0, 4949950.0}});
  std::vector<std::string> rest;
  for (int i = 0; i < 30; ++i) {
    // At i = 0, 9, 18 and 27 a header opens session 1230 + i / 9 · 10 + 4, i.e. 1234 to 1264, with
    // the text "Tag 1".
    if (i % 9 == 0) rest.push_back("$SH " + std::to_string(1230 + i / 9 * 10 + 4) + " " + std::to_string(i < 27 ? -9 : -3) + " Tag 1");
    rest.push_back(Vector(i + 1, "H", pts[static_cast<std::size_t>(i + 1)].number, Between(pts[0], pts[static_cast<std::size_t>(i + 1)])));
  }
  TestProject project;
  const auto r = ReadControl(project, CartesianNetwork("$NT 7 0 0 1 1 0", pts, rest));
  ASSERT_FALSE(r.ctx->error);
  const auto& l = r.listing;
  EXPECT_TRUE(Contains(l, "Gemessene Raumvektoren Seite   1"));
  // Session 1234 appears as "123-4" in the group header line, and the next three lines are vector
  // 1 in X, Y and Z, followed by a blank line.
  const auto head = std::find(l.begin(), l.end(), "     Gruppe 0 Session 123-4 Tag 1");
  ASSERT_NE(head, l.end());
  ASSERT_LT(head + 4, l.end());
  const std::string tail = "     0.000     0.000     0.003";
  // The X line holds the vector number, both point numbers in 15-character fields, the component
  // 100.000 and the same three-figure tail as the other lines.
  EXPECT_EQ(head[1], "   1 " + Num("H") + Num("P0") + "    100.000" + tail);
  EXPECT_EQ(head[2], std::string(8, ' ') + "    0" + std::string(10, ' ') + "    0" + std::string(7, ' ') + "     50.000" + tail);
  EXPECT_EQ(head[3], std::string(35, ' ') + "    -50.000" + tail);
  EXPECT_EQ(head[4], "");
  EXPECT_TRUE(Contains(l, "     Gruppe 0 Session 126-4 Tag 1"));
  // A sheet of 60 lines holds 14 header lines and about 15 vectors: a second sheet follows.
  EXPECT_TRUE(Contains(l, "Gemessene Raumvektoren Seite   2"));
}

// The same network with sessions 0, 9, 18 and 27, run as a process. Per point, the section lists
// the vector number, or the count when the point has several vectors.
TEST(GpsSessions, PointsWithGpsObservations) {
  std::vector<CartPoint> pts = {{"H", false, {3980000.0, 700000.0, 4950000.0}}};
  for (int i = 0; i < 30; ++i) pts.push_back({"P" + std::to_string(i), i == 0, {3980100.0 + 10 * i, 700050.0, 4949950.0}});
  std::vector<std::string> rest;
  for (int i = 0; i < 30; ++i) {
    if (i % 9 == 0) rest.push_back("$SH " + std::to_string(i) + " " + std::to_string(i < 27 ? -9 : -3));
    rest.push_back(Vector(i + 1, "H", pts[static_cast<std::size_t>(i + 1)].number, Between(pts[0], pts[static_cast<std::size_t>(i + 1)])));
  }
  TestProject project;
  project.WriteLines("LOTA.srt", CartesianNetwork("$NT 7 0 0 1 1 0", pts, rest));
  ASSERT_EQ(project.RunLotaein({project.Path("LOTA.srt").string()}).exit_code, 0);
  const auto l = project.ReadLines("LOTA.VDA");
  const auto title = std::find(l.begin(), l.end(), "Punkte mit GPS-Beobachtungen");
  ASSERT_NE(title, l.end());
  EXPECT_EQ(title[1], "Neupunkt       GPS-Vektor");
  // H is the start of all thirty vectors, so its line shows the count.
  EXPECT_EQ(title[2], Num("H") + "30 GPS-Vektoren");
  EXPECT_EQ(title[3], Num("P1") + "2");
  // Connection points follow in their own subsection, and the fixed P0 is reached only by vector
  // 1.
  const auto fixed = std::find(title, l.end(), "Anschlußpunkt  GPS-Vektor");
  ASSERT_NE(fixed, l.end());
  EXPECT_EQ(fixed[1], Num("P0") + "1");
}

// ---------------------------------------------------------------------------------------------
// GPS points

std::vector<std::string> GridNetwork3(std::vector<std::string> rest) {
  // Type 3 network with fixed point 1 and new point 2 given as easting, northing and height, 1000
  // m apart in each.
  std::vector<std::string> c = {"$RD 0 60", "$NT 3 0 0 1 1 0",
                                "$FP " + Num("1") + "0 3500000.0 5550000.0 100.0 0 0 0 0 0",
                                "$NP " + Num("2") + "0 3501000.0 5551000.0 120.0 0 0 0 0 0"};
  c.insert(c.end(), rest.begin(), rest.end());
  c.push_back("$$$");
  return c;
}

// M1 is in no point record, so each "$KV" for it is skipped with a warning and M1 is written to
// FEHLPKT.PKT. The two records differ by 1, 2 and 3 m, and together they must give one line at the
// mean of the single results.
TEST(GpsPoints, TheSameMissingPointTwiceIsWrittenOnceWithTheMeanCoordinates) {
  const std::string a = "$KV M1 3 3962000.0 703000.0 4967000.0 1 1 0 0 1 0 1 1 240 1200 x";
  const std::string b = "$KV M1 3 3962001.0 703002.0 4967003.0 1 1 0 0 1 0 1 1 240 1200 x";
  // Skips the four-character tag, reads number and level, then every following number up to the
  // first one that does not parse.
  auto fields = [](const std::string& line) {
    std::vector<double> v;
    std::istringstream in(line.substr(4));
    std::string number;
    int level;
    double x;
    in >> number >> level;
    while (in >> x) v.push_back(x);
    return v;
  };
  std::vector<std::vector<double>> single;
  // Each record alone, in its own project, gives the reference coordinates.
  for (const auto& rec : {a, b}) {
    TestProject project;
    const auto r = ReadControl(project, GridNetwork3({rec}));
    EXPECT_TRUE(Contains(r.listing, "Warnung: Keine Näherungskoordinaten für M1 Punkt wurde überlesen!"));
    const auto lines = project.ReadLines("FEHLPKT.PKT");
    ASSERT_EQ(lines.size(), 1u);
    single.push_back(fields(lines[0]));
  }
  TestProject project;
  const auto r = ReadControl(project, GridNetwork3({a, b}));
  EXPECT_EQ(r.ctx->obs.gps_points, 0);
  const auto lines = project.ReadLines("FEHLPKT.PKT");
  ASSERT_EQ(lines.size(), 1u);
  // 25 characters: the tag, the 15-character number field and the level right-aligned in six.
  EXPECT_EQ(lines[0].substr(0, 25), "$NP " + Num("M1") + "     3");
  EXPECT_NE(lines[0].find(" 0 0 0 0 0 100 100 4"), std::string::npos);
  const auto both = fields(lines[0]);
  ASSERT_GE(both.size(), 3u);
  // Each coordinate must lie within 1.5 mm of the mean of the two single results.
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(both[k], (single[0][k] + single[1][k]) / 2, 0.0015) << k;
  // The coordinates are near where a point of the network lies (metres, not kilometres).
  EXPECT_NEAR(single[0][0], 3500000.0, 200000.0);
}

// With "$YO 3000000" and "$XO 5000000", point 2 at 501000, 551000 stands for easting 3501000 and
// northing 5551000. The "$GV" record measures these 2 cm and 1 cm off.
TEST(GpsPoints, GridGpsPointRowsCarryFourUnknownsPerGroup) {
  std::vector<std::string> c = {"$RD 0 60", "$NT 2 0 0 1 1 0", "$XO 5000000", "$YO 3000000",
                                "$FP " + Num("1") + "0 500000.0 550000.0 0 0 0 0 0 0",
                                "$NP " + Num("2") + "0 501000.0 551000.0 0 0 0 0 0 0", "$WG 1",
                                "$GV 2 0 3501000.02 5551000.01 0 7 0.5 4 0 0 9 0 0 1 240 1200 r"};
  c.push_back("$$$");
  TestProject project;
  project.WriteLines("LOTA.srt", c);
  const auto run = project.RunLotaein({project.Path("LOTA.srt").string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const SolverInput in = ReadBack(project);
  EXPECT_EQ(in.kenndat.gps_points, 1);
  EXPECT_EQ(in.kenndat.gps_point_groups, 2);
  // Two points with two unknowns each, then four unknowns for each of the point groups 0 and 1.
  EXPECT_EQ(in.kenndat.unknowns, 4 + 8);
  EXPECT_EQ(in.entry_of_row[0], -1);  // no PMATBIN entry
  const int g = 4 + 4 * 1;            // group 1 follows group 0
  EXPECT_EQ(Coefficient(in.xmatdat, 0, 1), 1.0);           // northing of point 2 (index 0: new point)
  EXPECT_EQ(Coefficient(in.xmatdat, 0, g + 1), 1.0);
  // The northing row's group coefficients are 1 for its shift, then the measured northing and
  // minus the measured easting, both taken as written in the record.
  EXPECT_EQ(Coefficient(in.xmatdat, 0, g + 3), 5551000.01);
  EXPECT_EQ(Coefficient(in.xmatdat, 0, g + 4), -3501000.02);
  EXPECT_EQ(Coefficient(in.xmatdat, 1, 2), 1.0);
  EXPECT_EQ(Coefficient(in.xmatdat, 1, g + 2), 1.0);
  // Terms are measured minus offset-corrected coordinates: 0.01 m in northing and 0.02 m in
  // easting.
  EXPECT_NEAR(in.ymatdat[0], 0.01, 1e-6);
  EXPECT_NEAR(in.ymatdat[1], 0.02, 1e-6);
  // Weights 1 / (0.5² · 4) = 1 and 1 / (0.5² · 9) ≈ 0.444.
  EXPECT_NEAR(in.pmatdat[0], 1.0 / (0.5 * 0.5 * 4), 1e-9);
  EXPECT_NEAR(in.pmatdat[1], 1.0 / (0.5 * 0.5 * 9), 1e-9);
  EXPECT_TRUE(Contains(project.ReadLines("GPSPKTE.TXT"), "2"));
}

// One exact vector 1→2 in a robust session, then an exact "$KV" of point 2 in point group 1. The
// vector rows come first, followed by three GPS point rows.
TEST(GpsPoints, Type3SessionAndGpsPointWithGroupUnknownsAndOneWeightRecordPerRow) {
  const Ellipsoid bessel = EllipsoidRecord(kBessel, 50.5);
  struct GridPt {
    const char* number;
    double e, n, h;
  };
  const GridPt p1{"1", 3500000.0, 5550000.0, 100.0}, p2{"2", 3501000.0, 5551000.0, 120.0};
  // Grid to cartesian on Gauss–Krüger with optional shifts in northing, easting and height, used
  // for the exact observations and for central differences.
  auto cart = [&](const GridPt& p, double dn = 0, double de = 0, double dh = 0) {
    return GridToCartesian(Projection::kGaussKrueger, p.n + dn, p.e + de, p.h + dh, bessel);
  };
  const CartesianPoint c1 = cart(p1), c2 = cart(p2);
  std::vector<std::string> c = {"$RD 0 60", "$NT 3 0 0 1 1 0", "$RT 0 0 0 0 1",
                                "$FP " + Num("1") + "0 3500000.0 5550000.0 100.0 0 0 0 0 0",
                                "$NP " + Num("2") + "0 3501000.0 5551000.0 120.0 0 0 0 0 0",
                                "$SH 1 -1", Vector(1, "1", "2", Diff(c1, c2)), "$WG 1",
                                "$KV 2 0 " + F(c2.x, 5) + " " + F(c2.y, 5) + " " + F(c2.z, 5) +
                                    " 0.01 1 0 0 4 0 9 1 240 1200 r",
                                "$$$"};
  TestProject project;
  project.WriteLines("LOTA.srt", c);
  const auto run = project.RunLotaein({project.Path("LOTA.srt").string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const SolverInput in = ReadBack(project);
  // Unknowns: 2 points × 3, vector group 0 (4), point groups 0 and 1 (7 each).
  EXPECT_EQ(in.kenndat.unknowns, 6 + 4 + 14);
  EXPECT_EQ(in.kenndat.gps_points, 1);
  // Six bytes per row in both PMAT0.$ and PFAKT, one weight record for every row, vector and GPS
  // point rows alike.
  EXPECT_EQ(project.ReadBytes("PMAT0.$").size(), static_cast<std::size_t>(in.kenndat.rows) * 6);
  EXPECT_EQ(project.ReadBytes("PFAKT").size(), static_cast<std::size_t>(in.kenndat.rows) * 6);
  for (int r = 0; r < 3; ++r) EXPECT_EQ(in.ymatdat[static_cast<std::size_t>(r)], 0.0);
  // The GPS point rows 3 to 5: computed minus measured, minus the derivatives at point 2 (index
  // 0, the new point), and the seven unknowns of group 1.
  const int g = 6 + 4 + 7;
  const double m[3] = {c2.x, c2.y, c2.z};
  for (int row = 0; row < 3; ++row) {
    // The "$KV" coordinates carry five decimals, so the terms vanish only to within 1e-5.
    EXPECT_NEAR(in.ymatdat[static_cast<std::size_t>(3 + row)], 0.0, 1e-5);
    EXPECT_EQ(in.entry_of_row[static_cast<std::size_t>(3 + row)], -1);
    for (int u = 0; u < 3; ++u) {
      const double d = 0.01;
      const CartesianPoint a = cart(p2, u == 0 ? d : 0, u == 1 ? d : 0, u == 2 ? d : 0);
      const CartesianPoint b = cart(p2, u == 0 ? -d : 0, u == 1 ? -d : 0, u == 2 ? -d : 0);
      const double deriv[3] = {(a.x - b.x) / (2 * d), (a.y - b.y) / (2 * d), (a.z - b.z) / (2 * d)};
      // The coefficient is minus the derivative of the component by the northing, easting or
      // height of point 2, which holds unknowns 1 to 3 as the first new point.
      EXPECT_NEAR(Coefficient(in.xmatdat, 3 + row, u + 1), -deriv[row], 1e-6) << row << " " << u;
    }
    // Unknowns g + 1 to g + 3 take 1 in their own component, and unknown g + 7 takes the measured
    // coordinate.
    EXPECT_EQ(Coefficient(in.xmatdat, 3 + row, g + row + 1), 1.0);
    EXPECT_NEAR(Coefficient(in.xmatdat, 3 + row, g + 7), m[row], 1e-4);  // scale
  }
  // Row X gets −Z at g + 5, row Y gets +Z at g + 4 and row Z gets −Y at g + 4.
  EXPECT_NEAR(Coefficient(in.xmatdat, 3, g + 5), -m[2], 1e-4);
  EXPECT_NEAR(Coefficient(in.xmatdat, 4, g + 4), m[2], 1e-4);
  EXPECT_NEAR(Coefficient(in.xmatdat, 5, g + 4), -m[1], 1e-4);
  // Weights 1 / (0.01² · 1) = 10000 for the X row and 1 / (0.01² · 9) ≈ 1111.1 for the Z row.
  EXPECT_NEAR(in.pmatdat[3], 1.0 / (0.01 * 0.01 * 1), 1e-6);
  EXPECT_NEAR(in.pmatdat[5], 1.0 / (0.01 * 0.01 * 9), 1e-6);
}

}  // namespace
}  // namespace lota::ein
