// Trend plane plus multiquadric interpolation, checked against dense Eigen solves.
#include "geoid/geoid_interpolation.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>

namespace lota {
namespace {

TEST(SolveSymmetricPacked, AgreesWithADenseSolveForIndefiniteMatrices) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-5.0, 5.0);
  for (std::size_t n = 1; n <= 9; ++n) {
    SCOPED_TRACE(n);
    Eigen::MatrixXd a(n, n);
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = 0; j <= i; ++j) a(i, j) = a(j, i) = u(rng);
    }
    Eigen::VectorXd b(n);
    for (std::size_t i = 0; i < n; ++i) b(i) = u(rng);
    std::vector<double> packed, rhs(b.data(), b.data() + n), x;
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = 0; j <= i; ++j) packed.push_back(a(i, j));
    }
    ASSERT_TRUE(SolveSymmetricPacked(packed, n, rhs, x));
    const Eigen::VectorXd expected = a.fullPivLu().solve(b);
    for (std::size_t i = 0; i < n; ++i) EXPECT_NEAR(x[i], expected(i), 1e-9 * (1 + std::fabs(expected(i))));
  }
}

TEST(SolveSymmetricPacked, RefusesASingularMatrix) {
  // Rows 0 and 2 are equal.
  const std::vector<double> packed = {2, 1, 3, 2, 1, 2};
  std::vector<double> x;
  EXPECT_FALSE(SolveSymmetricPacked(packed, 3, {1, 2, 1}, x));
}

std::vector<SupportPoint> Support() {
  return {{3512000, 5601000, 47.12}, {3514500, 5600200, 47.31}, {3513100, 5603900, 47.05},
          {3516200, 5602800, 47.44}, {3511200, 5604400, 46.98}, {3515300, 5605100, 47.20},
          {3513700, 5601900, 47.27}, {3517000, 5600500, 47.58}};
}

// The same surface computed independently: least-squares plane and dense multiquadric system.
struct DenseSurface {
  std::vector<SupportPoint> p;
  double c = 0, em = 0, nm = 0;
  Eigen::Vector3d t;
  Eigen::VectorXd alpha;

  explicit DenseSurface(std::vector<SupportPoint> points) : p(std::move(points)) {
    const int n = static_cast<int>(p.size());
    double dmin = std::numeric_limits<double>::infinity();
    for (int i = 0; i < n; ++i) {
      em += p[i].easting / n;
      nm += p[i].northing / n;
      for (int j = 0; j < i; ++j) {
        dmin = std::min(dmin, std::hypot(p[i].easting - p[j].easting, p[i].northing - p[j].northing));
      }
    }
    c = 0.6 * dmin;
    Eigen::MatrixXd design(n, 3);
    Eigen::VectorXd u(n);
    for (int i = 0; i < n; ++i) {
      design.row(i) << 1, p[i].easting - em, p[i].northing - nm;
      u(i) = p[i].undulation;
    }
    t = design.colPivHouseholderQr().solve(u);
    Eigen::MatrixXd k(n, n);
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) k(i, j) = Kernel(i, p[j].easting, p[j].northing);
    }
    alpha = k.fullPivLu().solve(u - design * t);
  }
  double Kernel(int i, double e, double n) const {
    const double d = std::hypot(e - p[i].easting, n - p[i].northing);
    return std::sqrt(d * d + c);
  }
  double operator()(double e, double n) const {
    double s = t(0) + t(1) * (e - em) + t(2) * (n - nm);
    for (int i = 0; i < static_cast<int>(p.size()); ++i) s += alpha(i) * Kernel(i, e, n);
    return s;
  }
};

TEST(MultiquadricInterpolation, MatchesADenseSolveAndReproducesTheSupportPoints) {
  MultiquadricInterpolation surface;
  ASSERT_EQ(surface.Fit(Support()), MultiquadricInterpolation::Status::kOk);
  const DenseSurface dense(Support());
  EXPECT_DOUBLE_EQ(surface.SmoothingConstant(), dense.c);
  for (const SupportPoint& s : Support()) EXPECT_NEAR(surface.Undulation(s.easting, s.northing), s.undulation, 1e-8);
  for (const auto& [e, n] : {std::pair{3513500.0, 5602500.0}, {3515900.0, 5601400.0}, {3509000.0, 5603000.0}}) {
    EXPECT_NEAR(surface.Undulation(e, n), dense(e, n), 1e-8);
  }
}

TEST(MultiquadricInterpolation, ReportsWhyItCannotInterpolate) {
  MultiquadricInterpolation surface;
  auto support = Support();
  support.resize(3);
  EXPECT_EQ(surface.Fit(support), MultiquadricInterpolation::Status::kTooFewPoints);

  // Support points on one line: the plane is not determined.
  const std::vector<SupportPoint> line = {{0, 0, 1}, {100, 100, 2}, {200, 200, 3}, {300, 300, 4}, {450, 450, 5}};
  EXPECT_EQ(surface.Fit(line), MultiquadricInterpolation::Status::kTrendFailed);

  // Two support points in one place: the smoothing constant is 0 and two rows are equal.
  support = Support();
  support.push_back(support.front());
  EXPECT_EQ(surface.Fit(support), MultiquadricInterpolation::Status::kSystemFailed);
}

TEST(LargestAzimuthGap, CountsTheGapRoundThroughNorth) {
  struct Case {
    std::vector<double> azimuths;
    double gap;
  } cases[] = {
      {{50, 150, 240}, 210},       // the largest gap is the one from 240 round to 50
      {{10, 150, 300}, 150},
      {{399, 1, 200}, 199},
      {{123}, 400},
  };
  for (const Case& c : cases) EXPECT_NEAR(LargestAzimuthGap(c.azimuths), c.gap, 1e-12);
}

TEST(MultiquadricInterpolation, WarnsWhereThePointIsNotSurrounded) {
  MultiquadricInterpolation surface;
  ASSERT_EQ(surface.Fit(Support()), MultiquadricInterpolation::Status::kOk);
  EXPECT_FALSE(surface.IsExtrapolation(3514000, 5602500));  // among the support points
  EXPECT_TRUE(surface.IsExtrapolation(3505000, 5602500));   // west of all of them
  EXPECT_TRUE(surface.IsExtrapolation(3514000, 5610000));   // north of all of them

  // Support points at 50, 150 and 240 gon as seen from the origin and one more close by: only
  // the gap from the last azimuth round to the first exceeds 200 gon.
  std::vector<SupportPoint> fan;
  for (double az : {50.0, 150.0, 240.0, 100.0}) {
    const double a = az * std::numbers::pi / 200.0;
    fan.push_back({1000 * std::sin(a), 1000 * std::cos(a), 40 + az / 100});
  }
  ASSERT_EQ(surface.Fit(fan), MultiquadricInterpolation::Status::kOk);
  EXPECT_TRUE(surface.IsExtrapolation(0, 0));
}

}  // namespace
}  // namespace lota
