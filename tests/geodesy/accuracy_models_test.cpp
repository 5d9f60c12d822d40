/*
 * Checks the accuracy formulas on hand-made inputs. Distance sigmas come from the first table
 * entry whose code matches. Direction sigmas add a fixed part and a centring part, turned into an
 * angle by the distance. Height sigmas depend on the type, and two small helpers scale a sigma and
 * bound a weight factor.
 */
#include "geodesy/accuracy_models.h"

#include <cmath>

#include <gtest/gtest.h>

namespace lota {
namespace {

TEST(AccuracyModels, DistanceFormulaIsAPlainSumOfTheFirstMatchingGroup) {
  DistanceFormulas table;
  table.entries[0] = {"EL", 0.1, 0, 0, 0, 9};
  table.entries[1] = {"DI", 0.005, 0, 0, 2e-6, 1.5};
  table.entries[2] = {"DI", 0.5, 0, 0, 0, 0};  // a later entry with the same code is not used
  table.count = 3;
  // "DI" at 1000 m uses entry 1: 0.005 + 2e-6 · 1000 = 0.007. Its last value, 1.5, is passed
  // through as ppm.
  const DistanceSigma d = DistanceStandardDeviation(table, "DI", 1000.0);
  EXPECT_NEAR(d.m, 0.007, 1e-15);
  EXPECT_TRUE(d.found);
  EXPECT_EQ(d.entry, 1);
  EXPECT_EQ(d.ppm, 1.5);
  // With no matching code, m falls back to 0.01, with found false and ppm 0.
  const DistanceSigma none = DistanceStandardDeviation(table, "XX", 1000.0);
  EXPECT_EQ(none.m, 0.01);
  EXPECT_FALSE(none.found);
  EXPECT_EQ(none.ppm, 0.0);
  table.entries[3] = {"SQ", 0.001, 0.002, 1e-9, 0, 0};
  table.count = 4;
  // At 400 m the square-root term is 0.002 · 20 and the square term is 1e-9 · 160000.
  EXPECT_NEAR(DistanceStandardDeviation(table, "SQ", 400.0).m, 0.001 + 0.002 * 20 + 1e-9 * 160000, 1e-15);
}

TEST(AccuracyModels, DirectionIsARootSumOfSquares) {
  // 0.003 m at 100 m is 3e-5 rad, or 0.00191 gon (63.66 gon per radian). With 0.0005 gon, the root
  // sum of squares gives about 0.00197 gon.
  EXPECT_NEAR(DirectionStandardDeviation({0.0005, 0.003}, 100.0),
              std::sqrt(0.0005 * 0.0005 + std::pow(0.003 / 100 * 63.661977236758134305, 2)), 1e-15);
  EXPECT_NEAR(DirectionStandardDeviation({0.0005, 0.003}, 100.0) * 1000, 1.97, 0.005);  // mgon
  // A zero distance or all-zero inputs must give a sigma that UsableSigma rejects.
  EXPECT_FALSE(UsableSigma(DirectionStandardDeviation({0.0, 0.003}, 0.0)));           // S = 0
  EXPECT_FALSE(UsableSigma(DirectionStandardDeviation({0.0, 0.0}, 100.0)));           // all zero
}

TEST(AccuracyModels, HeightFormulasByType) {
  EXPECT_DOUBLE_EQ(HeightStandardDeviation({2, 0.001, 0, 0, 0, 0}, 1234.0, 5.0, 6.4e6), 0.001);
  const double s = 500, dh = 20, n = 6.39e6;
  const double expected1 = std::sqrt(std::pow(0.001 * s / 63.661977236758134305, 2) +
                                     std::pow((0.002 + 1e-5 * s) * dh / s, 2) + 0.003 * 0.003 +
                                     std::pow(0.1 * s * s / (2 * n), 2));
  EXPECT_NEAR(HeightStandardDeviation({1, 0.001, 0.002, 1e-5, 0.003, 0.1}, s, dh, n), expected1, 1e-15);
  EXPECT_NEAR(HeightStandardDeviation({2, 0.001, 1e-6, 1e-9, 0.002, 0}, s, dh, n),
              std::sqrt(1e-6 + std::pow(1e-6 * s, 2) + std::pow(1e-9 * s * s, 2) + 0.002 * 0.002 * s), 1e-15);
  // Type 3 gives 0 whatever the other values are.
  EXPECT_EQ(HeightStandardDeviation({3, 1, 1, 1, 1, 1}, s, dh, n), 0.0);
  EXPECT_DOUBLE_EQ(ScaleSigma(0.002, 0.25, 1.5), 0.006);
  // A zero input gives 1e-6, not zero.
  EXPECT_EQ(EffectiveWeightFactor(0.0), 1e-6);
}

}  // namespace
}  // namespace lota
