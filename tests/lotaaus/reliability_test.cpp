// Test values and reliability figures of one observation, the gross-error decision, the marks
// and the robust down-weighting.
#include <cmath>

#include <gtest/gtest.h>

#include "lotaaus/context.h"
#include "lotaaus/reliability.h"

namespace lota::aus {
namespace {

ReliabilityInput Input(double v, double sigma_v2, double p) {
  ReliabilityInput in;
  in.v = v;
  in.sigma_v2 = sigma_v2;
  in.p = p;
  in.omega = 8.0;
  in.f = 8;
  in.m0 = 1.0;
  in.delta0 = 4.13;
  in.min_ev = 0.1;
  return in;
}

TEST(Reliability, FiguresOfOneObservation) {
  // σ = 1 cm, r = 0.5: v = 1 cm.
  const ReliabilityFigures x = ComputeReliability(Input(0.01, 0.5e-4, 1e4));
  EXPECT_NEAR(x.r, 0.5, 1e-12);
  const double w2 = 0.01 * 0.01 / 0.5e-4;  // 2
  EXPECT_NEAR(x.tg, std::sqrt(w2 / (8.0 - w2) * 7.0), 1e-12);
  EXPECT_NEAR(x.grzw, 4.13 * 0.01 / std::sqrt(0.5), 1e-12);
  EXPECT_NEAR(x.ef, 4.13, 1e-12);
  EXPECT_NEAR(x.gf, -0.02, 1e-12);
  EXPECT_NEAR(x.ep, -0.01, 1e-12);
  EXPECT_NEAR(x.egp, 0.5 * x.grzw, 1e-12);
  EXPECT_NEAR(x.nmf, std::sqrt(1e-4 - 0.5e-4), 1e-12);
}

TEST(Reliability, EdgeCases) {
  // v = 0: TG 0 and GF 0.
  ReliabilityFigures x = ComputeReliability(Input(0.0, 0.5e-4, 1e4));
  EXPECT_EQ(x.tg, 0.0);
  EXPECT_EQ(x.gf, 0.0);
  // r = 0.05 below MinEV 0.1: nothing but TG, marked not controllable.
  x = ComputeReliability(Input(0.001, 0.05e-4, 1e4));
  EXPECT_FALSE(x.controlled);
  EXPECT_EQ(x.grzw, 0.0);
  EXPECT_EQ(x.gf, 0.0);
  EXPECT_EQ(x.ef, 0.0);
  EXPECT_NE(Marks(0.001, 0, 0, x, 0.05e-4, 5.0, {1, 1, 1, 100, 0.1}).find(" NK"), std::string::npos);
  // MinEV 0 with r = 0 divides by nothing.
  ReliabilityInput zero = Input(0.001, 0.0, 1e4);
  zero.min_ev = 0.0;
  x = ComputeReliability(zero);
  EXPECT_TRUE(std::isfinite(x.grzw) && std::isfinite(x.ef) && std::isfinite(x.gf));
  // One residual carrying all of Ω cannot be tested (Ω' ≤ 0).
  ReliabilityInput all = Input(0.02, 0.5e-4, 1e4);
  all.omega = 8.0;  // w² = 8
  x = ComputeReliability(all);
  EXPECT_EQ(x.tg, 0.0);
  // A negative residual variance: TG and r are 0, the mark "#".
  x = ComputeReliability(Input(0.001, -1e-12, 1e4));
  EXPECT_EQ(x.r, 0.0);
  EXPECT_EQ(Marks(0.001, 0, 0, x, -1e-12, 5.0, {1, 1, 1, 100, 0.1}).back(), '#');
}

TEST(Reliability, GrossErrorDecisionAndMarks) {
  ReliabilityFigures x;
  x.tg = 6.0;
  x.r = 0.5;
  x.controlled = true;
  x.grzw = 0.05;
  x.gf = 0.04;  // TG above the limit but |GF| ≤ GRZW: no gross error
  EXPECT_FALSE(IsGrossError(x, 5.0));
  x.gf = 0.06;
  EXPECT_TRUE(IsGrossError(x, 5.0));
  x.r = 0.05;
  x.controlled = false;
  EXPECT_FALSE(IsGrossError(x, 5.0));
  // Marks: within every limit → none; TG too large with GRZW > |GF| → " *", otherwise " !".
  ReliabilityFigures y;
  y.r = 0.5;
  y.controlled = true;
  y.grzw = 0.01;
  const Limits limits{0.3, 0.03, 0.03, 10, 0.1};
  EXPECT_EQ(Marks(0.001, 0.001, 0.001, y, 1e-5, 5.0, limits), "");
  y.tg = 6;
  y.gf = 0.005;
  EXPECT_EQ(Marks(0.5, 0.001, 0.001, y, 1e-5, 5.0, limits), " *");
  y.gf = 0.05;
  EXPECT_EQ(Marks(0.5, 0.001, 0.001, y, 1e-5, 5.0, limits), " !");
  y.tg = 1;
  EXPECT_EQ(Marks(0.5, 0.001, 0.001, y, 1e-5, 5.0, limits), " *");
}

TEST(Reliability, RobustDownWeighting) {
  EXPECT_NEAR(DownWeightedFactor(1.0, 2.0, 1.0), std::exp(-2.0), 1e-15);
  EXPECT_NEAR(DownWeightedFactor(0.5, 2.0, 1.0), 0.5 * std::exp(-2.0), 1e-15);
  EXPECT_EQ(DownWeightedFactor(1.0, 80.0, 1.0), 1e-32);  // |v|/T = 80
  EXPECT_EQ(DownWeightedFactor(1e-31, 74.0, 1.0), 1e-32);  // never below 1e-32
}

// The maxima summaries: of equal values the last one is named, except for GF, which moves only
// to a strictly larger value.
TEST(Reliability, MaximaNameTheLastOfEqualValuesButGfOnlyALargerOne) {
  Maximum v, gf;
  for (int nr : {1, 2, 3}) {
    v.Update(0.5, nr);
    gf.Update(0.5, nr, true);
  }
  EXPECT_EQ(v.nr, 3);
  EXPECT_EQ(gf.nr, 1);
  gf.Update(0.6, 4, true);
  EXPECT_EQ(gf.nr, 4);
}

}  // namespace
}  // namespace lota::aus
