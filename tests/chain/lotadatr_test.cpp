#include "chain/lotadatr.h"

#include <cmath>

#include <gtest/gtest.h>

#include "chain/lotamain.h"
#include "records/solver_files.h"
#include "text/text_file.h"
#include "temp_dir.h"
#include "test_networks.h"

namespace lota::chain {
namespace {

using chain_testing::DenseReference;
using chain_testing::DenseSolution;
using chain_testing::TempDir;
using chain_testing::TestSystem;

::testing::AssertionResult Near(double a, double b, double floor) {
  if (std::fabs(a - b) <= 1e-9 * std::max(std::fabs(b), floor)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << a << " vs reference " << b;
}

std::string Listing(const TempDir& t) {
  TextReader r;
  std::string all, line;
  if (!r.Open(t.Path("LOTAMAIN.LST"))) return "(no LOTAMAIN.LST)";
  while (r.ReadLine(line)) all += line + "\n";
  return all;
}

// The free network through lotamain and lotadatr against the minimum-norm reference (bordered
// normal matrix with Bᵀ x = 0).
void CheckFree(const TestSystem& s) {
  TempDir t;
  chain_testing::WriteSystem(t, s);
  ASSERT_EQ(RunLotamain(t.dir()), 0) << Listing(t);
  ASSERT_EQ(RunLotadatr(t.dir()), 0) << Listing(t);
  const DenseSolution ref = DenseReference(s, false);
  std::string error;
  std::vector<UnknownLine> unk;
  ASSERT_TRUE(ReadUnknowns(t.Path("QAUSGABD.A"), s.k.ResultUnknowns(), unk, error)) << error;
  // The scale of the increments: their cofactors (a datum at the centroid gives small values).
  for (std::size_t i = 0; i < unk.size(); ++i) {
    EXPECT_TRUE(Near(unk[i].increment, ref.x(i), std::sqrt(ref.qdiag(i)) * 1e-3)) << "unknown " << i + 1;
    EXPECT_TRUE(Near(unk[i].cofactor, ref.qdiag(i), 0.0)) << "unknown " << i + 1;
    // The cofactor with the point's next coordinate, in the minimum-norm datum as well.
    const long long partner = CoordinatePartner(s.k, static_cast<long long>(i));
    const double cross = partner >= 0 ? ref.q(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(partner)) : 0.0;
    EXPECT_NEAR(unk[i].third, cross, 1e-9 * std::max(1.0, std::fabs(ref.qdiag(i)))) << "unknown " << i + 1;
  }
  // Bᵀ x = 0: the datum conditions hold for the increments as written.
  const int d = static_cast<int>(s.abhgnum.size());
  const std::size_t u = static_cast<std::size_t>(s.k.unknowns);
  for (int c = 0; c < d; ++c) {
    double sum = 0, scale = 0;
    for (std::size_t i = 0; i < unk.size(); ++i) {
      sum += s.b[c * u + i] * unk[i].increment;
      scale += std::fabs(s.b[c * u + i] * unk[i].increment);
    }
    EXPECT_LE(std::fabs(sum), 1e-12 * scale + 1e-15) << "datum column " << c + 1;
  }
  // Residuals are those of QRESI.A, which the lotamain test compares with the reference.
  EXPECT_EQ(t.Read("QRESIT.A"), t.Read("QRESI.A"));
  std::vector<ResidualLine> res;
  ASSERT_TRUE(ReadResiduals(t.Path("QRESIT.A"), s.k.rows, res, error)) << error;
  for (std::size_t r = 0; r < res.size(); ++r) {
    EXPECT_TRUE(Near(res[r].variance, ref.s2(r), 1.0 / s.rows[r].p)) << "row " << r + 1;
  }
  EXPECT_NE(Listing(t).find("Datumsfestlegung erfolgreich beendet."), std::string::npos);
}

TEST(Lotadatr, MinimumNormDatumAgreesWithDenseReference) {
  {
    SCOPED_TRACE("height network, kind 1");
    CheckFree(chain_testing::HeightNetwork(true));
  }
  {
    SCOPED_TRACE("position network, kind 3");
    CheckFree(chain_testing::PositionNetwork(3, true));
  }
  {
    SCOPED_TRACE("position network without distances, kind 4");
    CheckFree(chain_testing::PositionNetwork(4, false));
  }
  {
    SCOPED_TRACE("GPS sessions, kind 3");
    CheckFree(chain_testing::GpsFreeNetwork());
  }
}

TEST(Lotadatr, DatumUnknownsThatCannotFixTheDatumAreReplaced) {
  // Three northings cannot fix the easting shift: lotamain chooses other unknowns and the result
  // is the same minimum-norm solution.
  TestSystem s = chain_testing::PositionNetwork(3, true);
  s.abhgnum = {1, 3, 5};
  CheckFree(s);
  TempDir t;
  chain_testing::WriteSystem(t, s);
  ASSERT_EQ(RunLotamain(t.dir()), 0);
  EXPECT_NE(Listing(t).find("statt ABHGNUM"), std::string::npos);
}

TEST(Lotadatr, FailuresAndTheNetworkThatIsNotFree) {
  {
    // Not free: nothing to do, success, no free-network files.
    TempDir t;
    chain_testing::WriteSystem(t, chain_testing::HeightNetwork(false));
    t.Write("QAUSGABD.A", "stale\r\n");
    EXPECT_EQ(RunLotadatr(t.dir()), 0);
    EXPECT_FALSE(t.Exists("QAUSGABD.A"));
    EXPECT_FALSE(t.Exists("QRESIT.A"));
  }
  {
    // lotamain failed or did not run: no QDATUM, so no result either.
    TempDir t;
    chain_testing::WriteSystem(t, chain_testing::HeightNetwork(true));
    t.Write("QRESIT.A", "stale\r\n");
    EXPECT_NE(RunLotadatr(t.dir()), 0);
    EXPECT_NE(Listing(t).find("FEHLER: QDATUM: kann nicht geöffnet werden"), std::string::npos)
        << Listing(t);
    EXPECT_FALSE(t.Exists("QRESIT.A"));
    EXPECT_FALSE(t.Exists("QAUSGABD.A"));
  }
  {
    // QDATUM of another network.
    TempDir t;
    chain_testing::WriteSystem(t, chain_testing::PositionNetwork(3, true));
    ASSERT_EQ(RunLotamain(t.dir()), 0);
    chain_testing::WriteSystem(t, chain_testing::PositionNetwork(4, false));
    EXPECT_NE(RunLotadatr(t.dir()), 0);
    EXPECT_NE(Listing(t).find("QDATUM passt nicht"), std::string::npos);
    EXPECT_FALSE(t.Exists("QAUSGABD.A"));
  }
}

}  // namespace
}  // namespace lota::chain
