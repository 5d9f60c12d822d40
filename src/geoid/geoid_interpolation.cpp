/*
 * Fits and evaluates a geoid surface from support points in grid coordinates. Fit stores the
 * points, fits a least-squares trend plane about their centroid, then solves the multiquadric
 * system for the residuals, using SolveSymmetricPacked for both systems. Undulation and
 * IsExtrapolation read the stored points, the constant c_, the plane and alpha_, so they are only
 * meaningful after Fit returns kOk.
 */
#include "geoid/geoid_interpolation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace lota {
namespace {

// Maps (i, j) to the packed lower-triangle offset, in either order: (2, 1) and (1, 2) both give 2
// × 3 / 2 + 1 = 4.
std::size_t PackedIndex(std::size_t i, std::size_t j) {
  if (i < j) std::swap(i, j);
  return i * (i + 1) / 2 + j;
}

}  // namespace

bool SolveSymmetricPacked(std::vector<double> a, std::size_t n, const std::vector<double>& b,
                          std::vector<double>& x) {
  // The right-hand side becomes row n of an augmented symmetric matrix of order n + 1. Sweeping
  // the first n diagonal elements leaves A⁻¹ b in that row.
  const std::size_t order = n + 1;
  // Appends row n for b with a zero corner. The caller's matrix is a copy, so it is never changed.
  a.resize(order * (order + 1) / 2, 0.0);
  for (std::size_t j = 0; j < n; ++j) a[PackedIndex(n, j)] = b[j];
  a[PackedIndex(n, n)] = 0.0;

  double largest = 0.0;
  // Only the n × n block of A sets the scale of the tolerance, not the appended b.
  for (std::size_t k = 0; k < n * (n + 1) / 2; ++k) largest = std::max(largest, std::fabs(a[k]));
  const double tolerance = 1e-12 * largest;

  std::vector<bool> swept(n, false);
  for (std::size_t step = 0; step < n; ++step) {
    std::size_t k = n;
    double best = -1.0;
    for (std::size_t i = 0; i < n; ++i) {
      // Picks the unswept diagonal of largest magnitude. A diagonal already swept holds −1/d and
      // is skipped through swept.
      if (!swept[i] && std::fabs(a[PackedIndex(i, i)]) > best) {
        best = std::fabs(a[PackedIndex(i, i)]);
        k = i;
      }
    }
    if (!(best > tolerance)) return false;
    swept[k] = true;
    const double d = a[PackedIndex(k, k)];
    for (std::size_t i = 0; i < order; ++i) {
      if (i == k) continue;
      const double aik = a[PackedIndex(i, k)];
      if (aik == 0.0) continue;
      for (std::size_t j = 0; j <= i; ++j) {
        if (j == k) continue;
        // Only the lower triangle is updated because PackedIndex folds (k, j) for j > k. Column k
        // is skipped so that it still holds the old a_ik for the rows that follow.
        a[PackedIndex(i, j)] -= aik * a[PackedIndex(k, j)] / d;
      }
    }
    for (std::size_t i = 0; i < order; ++i) {
      if (i != k) a[PackedIndex(i, k)] /= d;
    }
    // After every pivot the appended row holds bᵀA⁻¹, which is x because A is symmetric. The
    // corner is then −bᵀA⁻¹b and is not read.
    a[PackedIndex(k, k)] = -1.0 / d;
  }
  x.assign(n, 0.0);
  for (std::size_t j = 0; j < n; ++j) x[j] = a[PackedIndex(n, j)];
  for (double v : x) {
    // Returning false here leaves x filled, so callers that need an empty x on failure must clear
    // it.
    if (!std::isfinite(v)) return false;
  }
  return true;
}

double LargestAzimuthGap(std::vector<double> az) {
  if (az.empty()) return 0.0;
  std::sort(az.begin(), az.end());
  // The wrap-around gap through 400 gon. A single azimuth gives 400.
  double largest = az.front() + 400.0 - az.back();
  for (std::size_t k = 1; k < az.size(); ++k) largest = std::max(largest, az[k] - az[k - 1]);
  return largest;
}

MultiquadricInterpolation::Status MultiquadricInterpolation::Fit(std::vector<SupportPoint> points) {
  points_ = std::move(points);
  alpha_.clear();
  const std::size_t n = points_.size();
  // alpha_ is already empty, so a failed Fit leaves Undulation summing no multiquadric terms.
  if (n <= 3) return Status::kTooFewPoints;

  double smallest = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      smallest = std::min(smallest, std::hypot(points_[i].easting - points_[j].easting,
                                               points_[i].northing - points_[j].northing));
    }
  }
  // Coincident points make smallest and c zero, which the solve of K then rejects as
  // kSystemFailed.
  c_ = 0.6 * smallest;

  e_mean_ = n_mean_ = 0.0;
  for (const SupportPoint& p : points_) {
    e_mean_ += p.easting;
    n_mean_ += p.northing;
  }
  e_mean_ /= static_cast<double>(n);
  n_mean_ /= static_cast<double>(n);

  // Normal equations of the plane (packed lower triangle) and their right-hand side.
  std::vector<double> normal(6, 0.0);
  std::vector<double> rhs(3, 0.0);
  for (const SupportPoint& p : points_) {
    // Centring on the mean keeps the coordinate columns small next to the constant column of the
    // normal equations.
    const double row[3] = {1.0, p.easting - e_mean_, p.northing - n_mean_};
    for (std::size_t i = 0; i < 3; ++i) {
      for (std::size_t j = 0; j <= i; ++j) normal[PackedIndex(i, j)] += row[i] * row[j];
      rhs[i] += row[i] * p.undulation;
    }
  }
  std::vector<double> t;
  if (!SolveSymmetricPacked(normal, 3, rhs, t)) return Status::kTrendFailed;
  t0_ = t[0];
  t1_ = t[1];
  t2_ = t[2];

  std::vector<double> k(n * (n + 1) / 2);
  std::vector<double> residual(n);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j <= i; ++j) {
      const double de = points_[i].easting - points_[j].easting;
      const double dn = points_[i].northing - points_[j].northing;
      k[PackedIndex(i, j)] = std::sqrt(de * de + dn * dn + c_);
    }
    residual[i] = points_[i].undulation - TrendAt(points_[i].easting, points_[i].northing);
  }
  if (!SolveSymmetricPacked(std::move(k), n, residual, alpha_)) {
    // The solver may have filled alpha_ before rejecting a non-finite result.
    alpha_.clear();
    return Status::kSystemFailed;
  }
  return Status::kOk;
}

double MultiquadricInterpolation::TrendAt(double easting, double northing) const {
  return t0_ + t1_ * (easting - e_mean_) + t2_ * (northing - n_mean_);
}

double MultiquadricInterpolation::Undulation(double easting, double northing) const {
  double sum = 0.0;
  // alpha_[i] pairs with points_[i]. An empty alpha_ leaves only the trend.
  for (std::size_t i = 0; i < alpha_.size(); ++i) {
    const double de = easting - points_[i].easting;
    const double dn = northing - points_[i].northing;
    sum += alpha_[i] * std::sqrt(de * de + dn * dn + c_);
  }
  return sum + TrendAt(easting, northing);
}

bool MultiquadricInterpolation::IsExtrapolation(double easting, double northing) const {
  std::vector<double> azimuths;
  azimuths.reserve(points_.size());
  for (const SupportPoint& p : points_) {
    // atan2(ΔE, ΔN) measures clockwise from grid north. Multiplying by 200/π converts radians to
    // gon, and the shift below maps the range to [0, 400).
    double az = std::atan2(p.easting - easting, p.northing - northing) * 200.0 / std::numbers::pi;
    if (az < 0.0) az += 400.0;
    azimuths.push_back(az);
  }
  // A gap above 200 gon means every support point lies within one half-plane through the point.
  // With no support points the gap is 0, so the result is false.
  return LargestAzimuthGap(std::move(azimuths)) > 200.0;
}

}  // namespace lota
