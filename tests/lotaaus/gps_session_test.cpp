// GPS sessions after the adjustment: the session figures checked by hand on a small case, and a
// cartesian GPS network run through the chain many times with noise of the sessions' own
// covariance, whose session test values must follow F(m, f − m).
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <boost/math/distributions/fisher_f.hpp>
#include <boost/math/distributions/non_central_f.hpp>
#include <gtest/gtest.h>

#include "chain_runs.h"
#include "text/number_format.h"
#include "text/real48.h"
#include "records/solver_files.h"
#include "statistics/statistics.h"
#include "lotaaus/gps_figures.h"
#include "tables/result_tables.h"
#include "test_project.h"

namespace lota::aus {
namespace {

namespace fs = std::filesystem;
using lota::ein::testing::TestProject;
using testing::RunIn;

// ---------------------------------------------------------------------------------------------
// One uncorrelated vector whose point is fixed equally well by a second vector: P = 10⁴·I (σ of
// 1 cm), R = Qvv·P = I/2, QLL = C/2. By hand: s = wᵀ·P·R⁻¹·w = 2·10⁴·|w|², z = −2w,
// B = δ0·(P·Qvv·P)⁻¹·P·QLL·P = δ0·I, so EF = sqrt(δ0) = sqrt(δ0·(1 − r)/r) with r = 1/2, and the
// limit vector has uᵀ·(P·Qvv·P)·u = m0²·δ0.
SessionFiguresInput HalfRedundantVector() {
  SessionFiguresInput in;
  in.p = 1e4 * Eigen::MatrixXd::Identity(3, 3);
  in.red = 0.5 * Eigen::MatrixXd::Identity(3, 3);
  in.qll = 0.5e-4 * Eigen::MatrixXd::Identity(3, 3);
  in.w = Eigen::Vector3d(0.01, -0.02, 0.005);
  in.omega = 14.5;
  in.f = 6;
  in.m0 = std::sqrt(14.5 / 6.0);
  in.delta0 = 9.0;
  in.min_ev = 0.1;
  return in;
}

TEST(GpsSessionFigures, OneVectorByHand) {
  const SessionFiguresInput in = HalfRedundantVector();
  const SessionFigures x = ComputeSessionFigures(in);
  ASSERT_TRUE(x.testable);
  EXPECT_NEAR(x.s, 10.5, 1e-9);                    // 2·10⁴·(1 + 4 + 0.25)·10⁻⁴
  EXPECT_NEAR(x.tg, (10.5 / 3.0) * 3.0 / 4.0, 1e-9);  // (s/m)·(f − m)/(Ω − s)
  EXPECT_NEAR(x.ef, 3.0, 1e-9);                    // sqrt(δ0)
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(x.r[static_cast<std::size_t>(k)], 0.5, 1e-12);
    EXPECT_NEAR(x.z[static_cast<std::size_t>(k)], -2.0 * in.w(k), 1e-12);
    // EGRZW = QLL·P·GRZW = GRZW/2 here.
    EXPECT_NEAR(x.egrzw[static_cast<std::size_t>(k)], 0.5 * x.grzw[static_cast<std::size_t>(k)], 1e-12);
  }
  const Eigen::Vector3d u(x.grzw[0], x.grzw[1], x.grzw[2]);
  EXPECT_NEAR(u.dot(in.p * in.red * u), in.m0 * in.m0 * in.delta0, 1e-9);
  // The non-centrality estimated against the other residuals, s/((Ω − s)/(f − m)) = 7.875, stays
  // below δ0 = 9.
  EXPECT_FALSE(x.gross);
}

// The session's gross-error decision compares s/((Ω − s)/(f − m)) = m·TG with δ0; with s/m0² it
// could never exceed f (here 6 against δ0 = 9), as m0 holds the session's own residuals.
TEST(GpsSessionFigures, GrossErrorDecisionReachesBeyondTheDegreesOfFreedom) {
  struct Case {
    double scale, omega;  // w times scale, Ω of the adjustment
    bool gross;
  } cases[] = {
      {2.0, 45.0, true},    // s = 42, λ̂ = 42·3/3 = 42 (s/m0² = 5.6)
      {1.0, 14.5, false},   // s = 10.5, λ̂ = 7.875
      {1.0, 13.9, true},    // s = 10.5, λ̂ = 9.26 (s/m0² = 4.5)
  };
  for (const Case& c : cases) {
    SessionFiguresInput in = HalfRedundantVector();
    in.w *= c.scale;
    in.omega = c.omega;
    in.m0 = std::sqrt(c.omega / 6.0);
    const SessionFigures x = ComputeSessionFigures(in);
    EXPECT_NEAR(3.0 * x.tg, x.s * 3.0 / (c.omega - x.s), 1e-9) << c.scale << " " << c.omega;
    EXPECT_EQ(x.gross, c.gross) << c.scale << " " << c.omega;
  }
}

// The same vector in robust estimation: uncorrelated components with the solver's weights
// p = (10⁴, 2500, 10⁴) (σ of 1, 2 and 1 cm) and σv² = (0.5, 3, 0.2)·10⁻⁴. By hand: R = diag(p·σv²)
// = diag(0.5, 0.75, 0.2), QLL = diag(1/p − σv²), s = Σ w²/σv² = 2 + 4/3 + 1.25, z = −w/r; A = P·R
// and P·QLL·P = diag(p·(1 − r)) make B = δ0·diag((1 − r)/r), whose largest eigenvalue 36 belongs
// to Z: EF = 6, the limit vector lies along Z with u² = m0²·δ0/(p·r), the single-observation
// limit δ0^½·m0·σ/√r, and EGRZW = (1 − r)·u.
TEST(GpsSessionFigures, OneVectorByHandInRobustEstimation) {
  SessionFiguresInput in = HalfRedundantVector();
  SetRobustSessionMatrices(Eigen::Vector3d(1e4, 2.5e3, 1e4), Eigen::Vector3d(0.5e-4, 3e-4, 0.2e-4), in);
  const double qll[3] = {0.5e-4, 1e-4, 0.8e-4};
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(in.qll(k, k), qll[k], 1e-15) << k;
  const SessionFigures x = ComputeSessionFigures(in);
  ASSERT_TRUE(x.testable);
  const double s = 2.0 + 4.0 / 3.0 + 1.25;
  EXPECT_NEAR(x.s, s, 1e-9);
  EXPECT_NEAR(x.tg, (s / 3.0) * 3.0 / (14.5 - s), 1e-9);
  EXPECT_NEAR(x.ef, 6.0, 1e-6);
  const double r[3] = {0.5, 0.75, 0.2};
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_NEAR(x.r[k], r[k], 1e-12) << k;
    EXPECT_TRUE(x.controlled[k]) << k;
    EXPECT_NEAR(x.z[k], -in.w(static_cast<Eigen::Index>(k)) / r[k], 1e-12) << k;
  }
  EXPECT_NEAR(x.grzw[0], 0.0, 1e-9);
  EXPECT_NEAR(x.grzw[1], 0.0, 1e-9);
  EXPECT_NEAR(std::fabs(x.grzw[2]), in.m0 * std::sqrt(9.0 / (1e4 * 0.2)), 1e-9);
  EXPECT_NEAR(x.egrzw[2], 0.8 * x.grzw[2], 1e-9);
  EXPECT_FALSE(x.gross);
}

// The cases that leave nothing to test: all figures 0 and no component controllable.
TEST(GpsSessionFigures, DegenerateSessionsAreNotControllable) {
  struct Case {
    const char* name;
    void (*spoil)(SessionFiguresInput&);
  } cases[] = {
      {"no degrees of freedom left", [](SessionFiguresInput& in) { in.f = 3; }},
      {"delta0 of 0", [](SessionFiguresInput& in) { in.delta0 = 0.0; }},
      {"m0 of 0", [](SessionFiguresInput& in) { in.m0 = 0.0; }},
      {"singular R (a vector alone fixes a point)",
       [](SessionFiguresInput& in) { in.red(2, 2) = 0.0; }},
  };
  for (const auto& c : cases) {
    SessionFiguresInput in = HalfRedundantVector();
    c.spoil(in);
    const SessionFigures x = ComputeSessionFigures(in);
    EXPECT_FALSE(x.testable) << c.name;
    EXPECT_EQ(x.tg, 0.0) << c.name;
    EXPECT_EQ(x.ef, 0.0) << c.name;
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_FALSE(x.controlled[k]) << c.name;
      EXPECT_EQ(x.grzw[k], 0.0) << c.name;
      EXPECT_EQ(x.egrzw[k], 0.0) << c.name;
      EXPECT_EQ(x.z[k], 0.0) << c.name;
    }
  }
}

// A residual carrying all of Ω cannot be tested: TG stays 0 rather than dividing by Ω − s ≤ 0.
TEST(GpsSessionFigures, SessionCarryingAllOfOmegaHasTestValueZero) {
  SessionFiguresInput in = HalfRedundantVector();
  in.omega = 10.5;
  EXPECT_EQ(ComputeSessionFigures(in).tg, 0.0);
}

// ---------------------------------------------------------------------------------------------
// Chain runs of a cartesian GPS network.

constexpr int kSide = 4;
std::string Name(int i) { return std::string("P").append(std::to_string(i + 1)); }
std::string Num(const std::string& n) { return n + std::string(15 - n.size(), ' '); }
bool Corner(int i) {
  const int r = i / kSide, c = i % kSide;
  return (r == 0 || r == kSide - 1) && (c == 0 || c == kSide - 1);
}
std::vector<std::pair<int, int>> Lines() {
  std::vector<std::pair<int, int>> out;
  for (int i = 0; i < kSide * kSide; ++i) {
    const int r = i / kSide, c = i % kSide;
    if (c + 1 < kSide) out.push_back({i, i + 1});
    if (r + 1 < kSide) out.push_back({i, i + kSide});
    if (r + 1 < kSide && c + 1 < kSide) out.push_back({i, i + kSide + 1});
  }
  return out;
}

// The covariance of every vector (m²): correlated components.
const std::array<std::array<double, 3>, 3> kQ = {{{9e-6, 2e-6, 1e-6}, {2e-6, 9e-6, 2e-6}, {1e-6, 2e-6, 9e-6}}};

bool RunChain(const TestProject& project) {
  for (int pass = 1; pass <= 12; ++pass) {
    std::vector<std::string> ein = {"LOTA.EIN"};
    if (pass > 1) ein.push_back("NUL");
    if (RunIn(project.dir(), LOTAEIN_EXE, ein) != 0) return ADD_FAILURE() << "lotaein, pass " << pass, false;
    if (RunIn(project.dir(), LOTAMAIN_EXE, {}) != 0) return ADD_FAILURE() << "lotamain, pass " << pass, false;
    const int rc = RunIn(project.dir(), LOTAAUS_EXE, {"LOTA.EIN"});
    if (rc == 0) return true;
    if (rc != 2) return ADD_FAILURE() << "lotaaus " << rc << ", pass " << pass, false;
  }
  return false;
}

struct Network {
  std::vector<std::array<double, 3>> xyz;
};

Network MakeNetwork() {
  Network n;
  for (int i = 0; i < kSide * kSide; ++i) {
    n.xyz.push_back({4000000.0 + 400.0 * (i % kSide), 700000.0 + 350.0 * (i / kSide) + 30.0 * (i % 2),
                     4900000.0 + 120.0 * (i / kSide)});
  }
  return n;
}

// The control file with vector noise drawn from N(0, Q) (or none); `mode` 1 Baarda, 0 robust;
// `session_matrix` "$SQ" rows, or none (negative count: uncorrelated σ = 3 mm).
std::vector<std::string> ControlFile(const Network& n, std::mt19937& rng, bool noise, int mode, bool correlated,
                                     double alfa0, int bad_session = -1, std::array<double, 3> bad = {}) {
  std::normal_distribution<double> g(0.0, 1.0);
  // Cholesky factor of Q.
  double l[3][3] = {};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j <= i; ++j) {
      double s = kQ[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
      for (int k = 0; k < j; ++k) s -= l[i][k] * l[j][k];
      l[i][j] = i == j ? std::sqrt(s) : s / l[j][j];
    }
  }
  std::vector<std::string> c = {"$RD 0 65", "$NT 7 0 0 " + std::to_string(mode) + " 1 0", "$EL 6 50.0",
                                "$GW 1 1 1 " + PasStr(alfa0, 0, 3) + " 1 1 1 80 0.001 5"};
  for (int i = 0; i < kSide * kSide; ++i) {
    const auto& t = n.xyz[static_cast<std::size_t>(i)];
    const double off = Corner(i) ? 0.0 : 0.05;
    c.push_back(std::string(Corner(i) ? "$FP " : "$NP ") + Num(Name(i)) + "0 " + PasStr(t[0] + off, 0, 4) + " " +
                PasStr(t[1] - off, 0, 4) + " " + PasStr(t[2] + off, 0, 4) + " 0 0 0");
  }
  int session = 0;
  for (auto [a, b] : Lines()) {
    const auto& p = n.xyz[static_cast<std::size_t>(a)];
    const auto& q = n.xyz[static_cast<std::size_t>(b)];
    std::array<double, 3> e{};
    if (noise) {
      const double u[3] = {g(rng), g(rng), g(rng)};
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j <= i; ++j) e[static_cast<std::size_t>(i)] += l[i][j] * u[j];
      }
    }
    if (session == bad_session) {
      for (std::size_t i = 0; i < 3; ++i) e[i] += bad[i];
    }
    ++session;
    c.push_back("$SH " + std::to_string(session) + (correlated ? " 1 Session" : " -1 Session"));
    c.push_back("$SV 1 0 " + Name(a) + " " + Name(b) + " 0 0 " + PasStr(q[0] - p[0] + e[0], 0, 6) + " " +
                PasStr(q[1] - p[1] + e[1], 0, 6) + " " + PasStr(q[2] - p[2] + e[2], 0, 6) +
                " 0.003 1 0.003 1 0.003 1");
    if (correlated) {
      c.push_back("$SQ 0 1 0.000009");
      c.push_back("$SQ 0 2 0.000002 0.000009");
      c.push_back("$SQ 0 3 0.000001 0.000002 0.000009");
    }
  }
  c.push_back("$$$");
  return c;
}

std::vector<tables::GpsVectorRow> GpsRows(const TestProject& project) {
  std::vector<tables::GpsVectorRow> rows;
  std::string error;
  EXPECT_TRUE(tables::ReadRows(project.dir(), rows, error)) << error;
  return rows;
}

// Degrees of freedom of the network: three components per vector, three unknowns per new point.
long long DegreesOfFreedom() {
  int new_points = 0;
  for (int i = 0; i < kSide * kSide; ++i) new_points += Corner(i) ? 0 : 1;
  return 3 * static_cast<long long>(Lines().size()) - 3 * new_points;
}

// The redundancy numbers of the vector components (from RED) and those of the other rows add up
// to the number of rows less the number of unknowns.
TEST(GpsSessionChain, RedundancyNumbersAddUpToTheRedundancy) {
  const Network n = MakeNetwork();
  for (bool correlated : {false, true}) {
    TestProject project;
    std::mt19937 rng(7);
    project.WriteLines("LOTA.EIN", ControlFile(n, rng, true, 1, correlated, 5.0));
    ASSERT_TRUE(RunChain(project));
    const auto rows = GpsRows(project);
    ASSERT_EQ(rows.size(), Lines().size());
    double sum_r = 0.0;
    for (const auto& r : rows) {
      sum_r += (r.EVX + r.EVY + r.EVZ) / 100.0;
      EXPECT_NEAR(r.VMFX, 3.0, 1e-9);
      EXPECT_FALSE(r.NKDX || r.NKDY || r.NKDZ);
    }
    // The rows after the vectors (the coordinates of the points as observations) hold the rest.
    Kenndat k;
    std::vector<ResidualLine> res;
    std::vector<double> weights;
    std::string error;
    ASSERT_TRUE(ReadKenndat(project.Path("KENNDAT"), k, error)) << error;
    ASSERT_TRUE(ReadResiduals(project.Path("QRESI.A"), k.rows, res, error)) << error;
    ASSERT_TRUE(ReadDoubles(project.Path("PMATDAT"), k.rows, true, weights, error)) << error;
    for (std::size_t i = 3 * Lines().size(); i < res.size(); ++i) sum_r += weights[i] * res[i].variance;
    EXPECT_NEAR(sum_r, static_cast<double>(k.rows - k.unknowns), 0.01) << correlated;
    const std::string nda = project.ReadBytes("LOTA.NDA");
    EXPECT_NE(nda.find("Ergebnisse Raumvektoren Seite   1"), std::string::npos);
    EXPECT_NE(nda.find("Max EGRZW_  "), std::string::npos);
  }
}

// Session test values of correlated sessions follow F(3, f − 3): at a level of 5 % the share of
// rejected sessions over many realisations stays within its binomial band.
TEST(GpsSessionChain, SessionTestValuesFollowTheFDistribution) {
  const Network n = MakeNetwork();
  const double alfa0 = 5.0;
  const long long f = DegreesOfFreedom();
  const double f_crit = FQuantile(3, static_cast<int>(f - 3), 1.0 - alfa0 / 100.0);
  std::mt19937 rng(20240611);
  int tests = 0, rejected = 0;
  const int realisations = 40;
  for (int k = 0; k < realisations; ++k) {
    TestProject project;
    project.WriteLines("LOTA.EIN", ControlFile(n, rng, true, 1, true, alfa0));
    ASSERT_TRUE(RunChain(project)) << project.ReadBytes("LOTA.NDA");
    for (const auto& r : GpsRows(project)) {
      ++tests;
      if (r.TG > f_crit) ++rejected;
    }
  }
  const double expected = tests * alfa0 / 100.0;
  const double sd = std::sqrt(tests * alfa0 / 100.0 * (1.0 - alfa0 / 100.0));
  EXPECT_GT(rejected, expected - 4.0 * sd) << rejected << " of " << tests;
  EXPECT_LT(rejected, expected + 4.0 * sd) << rejected << " of " << tests;
}

// Sessions of three vectors with their full covariance, measured with 0.1 mm of noise against an
// a-priori 3 mm, and 10 m of error in one vector: the session headings, three lines and an empty
// line per vector, the session's test value on the Y line of each of its vectors (" >=1E05" for
// the wrong one, whose maximum shows as "  >=  1E08"), and one GPSTABLE row per vector in mm
// with the session's values.
TEST(GpsSessionChain, SessionsOfThreeVectorsInTheListingAndTheTable) {
  const Network n = MakeNetwork();
  std::mt19937 rng(11);
  std::normal_distribution<double> noise(0.0, 0.0001);
  std::vector<std::string> c = {"$RD 0 65", "$NT 7 0 0 1 1 0", "$EL 6 50.0", "$GW 1 1 1 5 1 1 1 80 0.001 5"};
  for (int i = 0; i < kSide * kSide; ++i) {
    const auto& t = n.xyz[static_cast<std::size_t>(i)];
    const double off = Corner(i) ? 0.0 : 0.05;
    c.push_back(std::string(Corner(i) ? "$FP " : "$NP ") + Num(Name(i)) + "0 " + PasStr(t[0] + off, 0, 4) + " " +
                PasStr(t[1] - off, 0, 4) + " " + PasStr(t[2] + off, 0, 4) + " 0 0 0");
  }
  const auto lines = Lines();
  ASSERT_EQ(lines.size() % 3, 0u);
  const int sessions = static_cast<int>(lines.size() / 3), bad = 3;
  for (int sn = 0; sn < sessions; ++sn) {
    c.push_back("$SH " + std::to_string(sn + 1) + " 3 Block");
    for (int k = 0; k < 3; ++k) {
      const auto [a, b] = lines[static_cast<std::size_t>(3 * sn + k)];
      const auto& p = n.xyz[static_cast<std::size_t>(a)];
      const auto& q = n.xyz[static_cast<std::size_t>(b)];
      const double error = sn == bad && k == 1 ? 10.0 : 0.0;
      c.push_back("$SV " + std::to_string(10 * (sn + 1) + k + 1) + " 0 " + Name(a) + " " + Name(b) + " 0 0 " +
                  PasStr(q[0] - p[0] + noise(rng) + error, 0, 6) + " " + PasStr(q[1] - p[1] + noise(rng), 0, 6) + " " +
                  PasStr(q[2] - p[2] + noise(rng), 0, 6) + " 0.003 1 0.003 1 0.003 1");
    }
    for (int r = 0; r < 9; ++r) {  // the lower triangle, kQ on the diagonal blocks
      std::string row = "$SQ 0 " + std::to_string(r + 1);
      for (int col = 0; col <= r; ++col) {
        const double q = r / 3 == col / 3 ? kQ[static_cast<std::size_t>(r % 3)][static_cast<std::size_t>(col % 3)] : 0.0;
        row.append(" ").append(PasStr(q, 0, 6));
      }
      c.push_back(row);
    }
  }
  c.push_back("$$$");
  TestProject project;
  project.WriteLines("LOTA.EIN", c);
  ASSERT_TRUE(RunChain(project)) << project.ReadBytes("LOTA.NDA");

  const auto listing = project.ReadLines("LOTA.NDA");
  const auto rows = GpsRows(project);
  ASSERT_EQ(rows.size(), lines.size());
  // A sheet may break between the vectors of a session, never inside a vector.
  for (int sn = 0; sn < sessions; ++sn) {
    SCOPED_TRACE("session " + std::to_string(sn + 1));
    std::string first_tg;
    for (int k = 0; k < 3; ++k) {
      const std::size_t vector = static_cast<std::size_t>(3 * sn + k);
      const auto [a, b] = lines[vector];
      const std::string lead = PasStr(static_cast<long long>(vector + 1), 4) + " " + Num(Name(a)) + Num(Name(b));
      const auto it = std::find_if(listing.begin(), listing.end(),
                                   [&](const std::string& line) { return line.rfind(lead, 0) == 0; });
      ASSERT_TRUE(it != listing.end() && it != listing.begin() && listing.end() - it > 3) << lead;
      if (k == 0) {
        EXPECT_EQ(*(it - 1), "     Session" + PasStr(static_cast<long long>(sn + 1), 4) + "-1 Block");
      }
      EXPECT_TRUE((it + 3)->empty());
      // The test value: on the Y line only, the same for the three vectors.
      const std::string tg = (it + 1)->substr(62, 7);
      EXPECT_EQ(it->substr(62, 7), std::string(7, ' '));
      EXPECT_EQ((it + 2)->substr(62, 7), std::string(7, ' '));
      if (k == 0) first_tg = tg;
      EXPECT_EQ(tg, first_tg);
      if (sn == bad) { EXPECT_EQ(tg, " >=1E05"); }
      // The table in mm; VX as listed in m.
      const auto& row = rows[vector];
      EXPECT_EQ(row.P1, Name(a));
      EXPECT_NEAR(row.VX, 1000.0 * std::stod(it->substr(46, 8)), 0.5001);
      EXPECT_EQ(row.TG, rows[static_cast<std::size_t>(3 * sn)].TG);
      EXPECT_EQ(row.FF, sn == bad);
    }
  }
  EXPECT_GE(rows[3 * bad].TG, 1e8);
  // The maximum names the last of the session's equal values.
  EXPECT_TRUE(std::find(listing.begin(), listing.end(),
                        "Max TG      " + PasStr(static_cast<long long>(3 * bad + 3), 4) + "  >=  1E08") != listing.end());
}

// A gross error of several times the limit in one component is found: its session is the one
// with the largest test value and it is marked as a gross error.
TEST(GpsSessionChain, GrossErrorInOneComponentIsFound) {
  const Network n = MakeNetwork();
  TestProject project;
  std::mt19937 rng(3);
  project.WriteLines("LOTA.EIN", ControlFile(n, rng, true, 1, true, 5.0, 7, {0.06, 0.0, 0.0}));
  ASSERT_TRUE(RunChain(project)) << project.ReadBytes("LOTA.NDA");
  const auto rows = GpsRows(project);
  ASSERT_EQ(rows.size(), Lines().size());
  std::size_t worst = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].TG > rows[worst].TG) worst = i;
  }
  EXPECT_EQ(worst, 7u);
  EXPECT_TRUE(rows[7].FF);
  EXPECT_NE(project.ReadBytes("LOTA.NDA").find("grobe(r) Fehler"), std::string::npos);
}

// Robust estimation: a vector 5 cm off in X (17 σ) loses the weight of all three components, is
// protocolled per component and listed with " <-- grober Fehler!" on its Y line and " <--" on the
// other two, in place of its figures.
TEST(GpsSessionChain, RobustEstimationDownWeightsTheWholeVector) {
  const Network n = MakeNetwork();
  TestProject project;
  std::mt19937 rng(3);
  const int bad = 7;
  project.WriteLines("LOTA.EIN", ControlFile(n, rng, true, 0, false, 5.0, bad, {0.05, 0.0, 0.0}));
  ASSERT_TRUE(RunChain(project)) << project.ReadBytes("LOTA.NDA");
  const std::string protocol = project.ReadBytes("ITERPROT.LST");
  const auto [a, b] = Lines()[bad];
  for (const char* axis : {"vX=", "vY=", "vZ="}) {
    EXPECT_NE(protocol.find(" RV   8 " + Num(Name(a)) + Num(Name(b)) + axis), std::string::npos) << axis << protocol;
  }
  const std::string factors = project.ReadBytes("PFAKT");
  ASSERT_GE(factors.size(), 6u * 3u * (bad + 1));
  for (int c = 0; c < 3; ++c) {
    const double factor = DecodeReal48(reinterpret_cast<const std::uint8_t*>(factors.data()) + 6 * (3 * bad + c));
    EXPECT_LT(factor, 0.99) << c;  // exp(−|v|/T) for each of the three
  }
  const auto lines = project.ReadLines("LOTA.NDA");
  const auto first = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.rfind("   8 " + Num(Name(a)) + Num(Name(b)), 0) == 0;
  });
  ASSERT_TRUE(first != lines.end() && lines.end() - first >= 3);
  EXPECT_NE(first->find(" <--"), std::string::npos) << *first;
  EXPECT_EQ(first->find("grober"), std::string::npos) << *first;
  EXPECT_NE((first + 1)->find(" <-- grober Fehler!"), std::string::npos) << *(first + 1);
  EXPECT_NE((first + 2)->find(" <--"), std::string::npos) << *(first + 2);
  EXPECT_EQ((first + 2)->find("grober"), std::string::npos) << *(first + 2);
  EXPECT_TRUE(std::find(lines.begin(), lines.end(), "Robuste Schätzung Raumvektoren Seite   1") != lines.end());
}

// An error of the size of the session's limit vector is found with about the power Beta0 (80 %):
// over many realisations the share of rejections of that session stays within its binomial band.
TEST(GpsSessionChain, ErrorOfTheLimitVectorIsFoundWithThePowerBeta0) {
  const Network n = MakeNetwork();
  const double alfa0 = 5.0, beta0 = 0.8;
  const int bad = 7;
  const long long f = DegreesOfFreedom();
  const double f_crit = FQuantile(3, static_cast<int>(f - 3), 1.0 - alfa0 / 100.0);
  std::mt19937 rng(1988);
  // The limit vector of the session for σ0 = 1 (the listed one is scaled by the estimated m0).
  std::array<double, 3> limit{};
  {
    TestProject project;
    project.WriteLines("LOTA.EIN", ControlFile(n, rng, true, 1, true, alfa0));
    ASSERT_TRUE(RunChain(project));
    const auto rows = GpsRows(project);
    ASSERT_EQ(rows.size(), Lines().size());
    const std::string state = project.ReadBytes("ITERCNT");
    const double m0 = std::stod(state.substr(state.find(' ')));
    ASSERT_GT(m0, 0.0);
    const auto& r = rows[static_cast<std::size_t>(bad)];
    limit = {r.GRZWX / 1000.0 / m0, r.GRZWY / 1000.0 / m0, r.GRZWZ / 1000.0 / m0};
    ASSERT_GT(std::hypot(limit[0], limit[1], limit[2]), 0.001);
  }
  const int realisations = 60;
  int found = 0;
  for (int k = 0; k < realisations; ++k) {
    TestProject project;
    project.WriteLines("LOTA.EIN", ControlFile(n, rng, true, 1, true, alfa0, bad, limit));
    ASSERT_TRUE(RunChain(project));
    const auto rows = GpsRows(project);
    ASSERT_EQ(rows.size(), Lines().size());
    if (rows[static_cast<std::size_t>(bad)].TG > f_crit) ++found;
  }
  const double expected = realisations * beta0;
  const double sd = std::sqrt(realisations * beta0 * (1.0 - beta0));
  EXPECT_GT(found, expected - 3.0 * sd) << found << " of " << realisations;
  EXPECT_LT(found, expected + 3.0 * sd) << found << " of " << realisations;
}

// ---------------------------------------------------------------------------------------------
// Sessions of several vectors with their block-diagonal covariance: a network given by its points
// and its sessions, noise drawn from N(0, kQ) per vector, and an error added to the components of
// one session.
struct SessionNetwork {
  std::vector<std::array<double, 3>> xyz;
  std::vector<bool> fixed;
  std::vector<std::vector<std::pair<int, int>>> sessions;
  long long DegreesOfFreedom() const {
    long long rows = 0, unknowns = 0;
    for (const auto& s : sessions) rows += 3 * static_cast<long long>(s.size());
    for (bool f : fixed) unknowns += f ? 0 : 3;
    return rows - unknowns;
  }
};

// The 4 × 4 grid with one vector per session (f = 63).
SessionNetwork GridOfSingleVectors() {
  SessionNetwork net;
  net.xyz = MakeNetwork().xyz;
  for (int i = 0; i < kSide * kSide; ++i) net.fixed.push_back(Corner(i));
  for (const auto& line : Lines()) net.sessions.push_back({line});
  return net;
}

// Four connection points around two new points, six vectors in sessions of two (f = 12): the
// non-centrality λ0 of a session's test (about 35) lies above f.
SessionNetwork TwoPointsInSessionsOfTwo() {
  SessionNetwork net;
  net.xyz = {{4000000.0, 700000.0, 4900000.0}, {4000900.0, 700050.0, 4900100.0}, {4000950.0, 700800.0, 4900250.0},
             {3999980.0, 700750.0, 4900200.0}, {4000330.0, 700300.0, 4900080.0}, {4000620.0, 700450.0, 4900160.0}};
  net.fixed = {true, true, true, true, false, false};
  net.sessions = {{{0, 4}, {1, 4}}, {{3, 4}, {4, 5}}, {{2, 5}, {3, 5}}};
  return net;
}

std::vector<std::string> SessionControlFile(const SessionNetwork& n, std::mt19937& rng, double alfa0,
                                            int bad_session = -1, const std::vector<double>& bad = {}) {
  std::normal_distribution<double> g(0.0, 1.0);
  double l[3][3] = {};  // Cholesky factor of kQ
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j <= i; ++j) {
      double s = kQ[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
      for (int k = 0; k < j; ++k) s -= l[i][k] * l[j][k];
      l[i][j] = i == j ? std::sqrt(s) : s / l[j][j];
    }
  }
  std::vector<std::string> c = {"$RD 0 65", "$NT 7 0 0 1 1 0", "$EL 6 50.0",
                                "$GW 1 1 1 " + PasStr(alfa0, 0, 3) + " 1 1 1 80 0.001 5"};
  for (std::size_t i = 0; i < n.xyz.size(); ++i) {
    const auto& t = n.xyz[i];
    const double off = n.fixed[i] ? 0.0 : 0.05;
    c.push_back(std::string(n.fixed[i] ? "$FP " : "$NP ") + Num(Name(static_cast<int>(i))) + "0 " +
                PasStr(t[0] + off, 0, 4) + " " + PasStr(t[1] - off, 0, 4) + " " + PasStr(t[2] + off, 0, 4) + " 0 0 0");
  }
  for (std::size_t sn = 0; sn < n.sessions.size(); ++sn) {
    const auto& session = n.sessions[sn];
    c.push_back("$SH " + std::to_string(sn + 1) + " " + std::to_string(session.size()) + " Session");
    for (std::size_t v = 0; v < session.size(); ++v) {
      const auto [a, b] = session[v];
      const auto& p = n.xyz[static_cast<std::size_t>(a)];
      const auto& q = n.xyz[static_cast<std::size_t>(b)];
      std::array<double, 3> d{};
      const double u[3] = {g(rng), g(rng), g(rng)};
      for (std::size_t i = 0; i < 3; ++i) {
        d[i] = q[i] - p[i];
        for (std::size_t j = 0; j <= i; ++j) d[i] += l[i][j] * u[j];
        if (static_cast<int>(sn) == bad_session) d[i] += bad[3 * v + i];
      }
      c.push_back("$SV " + std::to_string(10 * (sn + 1) + v + 1) + " 0 " + Name(a) + " " + Name(b) + " 0 0 " +
                  PasStr(d[0], 0, 6) + " " + PasStr(d[1], 0, 6) + " " + PasStr(d[2], 0, 6) +
                  " 0.003 1 0.003 1 0.003 1");
    }
    const std::size_t m = 3 * session.size();
    for (std::size_t r = 0; r < m; ++r) {  // the lower triangle, kQ on the diagonal blocks
      std::string row = "$SQ 0 " + std::to_string(r + 1);
      for (std::size_t col = 0; col <= r; ++col) {
        row.append(" ").append(PasStr(r / 3 == col / 3 ? kQ[r % 3][col % 3] : 0.0, 0, 6));
      }
      c.push_back(row);
    }
  }
  c.push_back("$$$");
  return c;
}

// A session with an error of its limit vector is flagged as a gross error (GF printed, FF true)
// when its F test rejects and the non-centrality estimated against the other residuals,
// m·TG = s/((Ω − s)/(f − m)), reaches λ0. TG then follows the non-central F(m, f − m, λ0), so the
// share of flagged realisations is 1 − F'(max(F_s, λ0/m)) (Boost as the reference), also where
// λ0 exceeds f and s/m0² ≤ f could never reach it; an error of twice the limit vector is flagged
// nearly always.
TEST(GpsSessionChain, ErrorOfTheLimitVectorIsFlaggedAsAGrossError) {
  const double alfa0 = 5.0, beta0 = 0.8;
  struct Case {
    const char* name;
    SessionNetwork net;
    int bad;
  };
  for (const Case& c : {Case{"grid, one vector per session", GridOfSingleVectors(), 7},
                        Case{"two new points, sessions of two vectors", TwoPointsInSessionsOfTwo(), 0}}) {
    SCOPED_TRACE(c.name);
    const std::size_t first = [&] {
      std::size_t k = 0;
      for (int s = 0; s < c.bad; ++s) k += c.net.sessions[static_cast<std::size_t>(s)].size();
      return k;
    }();
    const std::size_t vectors = c.net.sessions[static_cast<std::size_t>(c.bad)].size();
    const int m = 3 * static_cast<int>(vectors);
    const long long f = c.net.DegreesOfFreedom();
    const boost::math::fisher_f central(m, static_cast<double>(f - m));
    const double f_s = boost::math::quantile(central, 1.0 - alfa0 / 100.0);
    const double lambda0 = NoncentralityF(m, static_cast<int>(f - m), alfa0, beta0 * 100.0);
    const boost::math::non_central_f shifted(m, static_cast<double>(f - m), lambda0);
    EXPECT_NEAR(1.0 - boost::math::cdf(shifted, f_s), beta0, 1e-3);
    const double p_flag = 1.0 - boost::math::cdf(shifted, std::max(f_s, lambda0 / m));

    std::mt19937 rng(4711);
    std::vector<double> limit;  // the session's limit vector for σ0 = 1
    {
      TestProject project;
      project.WriteLines("LOTA.EIN", SessionControlFile(c.net, rng, alfa0));
      ASSERT_TRUE(RunChain(project)) << project.ReadBytes("LOTA.NDA");
      const std::string state = project.ReadBytes("ITERCNT");
      const double m0 = std::stod(state.substr(state.find(' ')));
      const auto rows = GpsRows(project);
      ASSERT_GT(rows.size(), first + vectors - 1);
      for (std::size_t v = first; v < first + vectors; ++v) {
        for (double x : {rows[v].GRZWX, rows[v].GRZWY, rows[v].GRZWZ}) limit.push_back(x / 1000.0 / m0);
      }
    }
    for (const double times : {1.0, 2.0}) {
      std::vector<double> bad = limit;
      for (double& x : bad) x *= times;
      const int realisations = times == 1.0 ? 60 : 15;
      int flagged = 0;
      for (int k = 0; k < realisations; ++k) {
        TestProject project;
        project.WriteLines("LOTA.EIN", SessionControlFile(c.net, rng, alfa0, c.bad, bad));
        ASSERT_TRUE(RunChain(project));
        const auto rows = GpsRows(project);
        ASSERT_GT(rows.size(), first);
        if (rows[first].FF) ++flagged;
      }
      const double p = times == 1.0 ? p_flag : 1.0;
      const double sd = std::sqrt(realisations * std::max(p * (1.0 - p), 0.25 / realisations));
      EXPECT_GT(flagged, realisations * p - 3.0 * sd) << flagged << " of " << realisations << " at " << times;
      EXPECT_LT(flagged, realisations * p + 3.0 * sd) << flagged << " of " << realisations << " at " << times;
    }
  }
}

}  // namespace
}  // namespace lota::aus
