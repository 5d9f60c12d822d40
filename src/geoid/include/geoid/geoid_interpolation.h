// Interpolation of geoid undulations from support points in grid coordinates: a trend plane plus
// a multiquadric surface through the remaining differences.
//
// With n support points (E_i, N_i, u_i):
//   1. c = 0.6 × the smallest distance between two support points (m). The constant enters the
//      kernel as it is, sqrt(d² + c), as the suite has always computed it; any c > 0 still
//      reproduces every support point exactly.
//   2. Trend plane t(E, N) = t0 + t1 (E − Em) + t2 (N − Nm) about the centre (Em, Nm) of the
//      support points, fitted to the u_i by least squares (3 × 3 normal equations).
//   3. Coefficients α from K α = u − t with K[i][j] = sqrt(d(i, j)² + c).
//   4. u(E, N) = Σ α_i sqrt(d_i² + c) + t(E, N).
// Both systems are solved by the symmetric in-place sweep of SolveSymmetricPacked.
#pragma once

#include <cstddef>
#include <vector>

namespace lota {

// Solves A x = b for a symmetric matrix A of order n given as its packed lower triangle
// (row by row: a00, a10, a11, a20, a21, a22, ...), by Gauss-Jordan sweeps on the diagonal, taking
// at each step the unswept diagonal element of largest magnitude. Fails (false) when that element
// is not larger than 1e-12 times the largest element of A: A is then numerically singular.
bool SolveSymmetricPacked(std::vector<double> packed, std::size_t n, const std::vector<double>& b,
                          std::vector<double>& x);

struct SupportPoint {
  double easting = 0.0;     // m
  double northing = 0.0;    // m
  double undulation = 0.0;  // m
};

class MultiquadricInterpolation {
 public:
  static constexpr std::size_t kMaxSupportPoints = 140;

  enum class Status {
    kOk,
    kTooFewPoints,  // 3 support points or fewer
    kTrendFailed,   // the normal equations of the plane are singular (points on a line)
    kSystemFailed,  // the multiquadric system is singular (e.g. two points in one place)
  };

  // Fits the surface through the support points (at most kMaxSupportPoints are expected; the
  // caller chooses which).
  Status Fit(std::vector<SupportPoint> points);

  // The interpolated undulation at (E, N); only after a successful Fit.
  double Undulation(double easting, double northing) const;

  // True when the support points do not surround (E, N): the largest gap between the sorted
  // grid azimuths from the point to the support points, the gap from the last back to the first
  // included, exceeds 200 gon.
  bool IsExtrapolation(double easting, double northing) const;

  double SmoothingConstant() const { return c_; }
  const std::vector<double>& Coefficients() const { return alpha_; }
  // t0, t1, t2 of the trend plane and its centre.
  double TrendAt(double easting, double northing) const;

 private:
  std::vector<SupportPoint> points_;
  std::vector<double> alpha_;
  double c_ = 0.0;
  double e_mean_ = 0.0, n_mean_ = 0.0;
  double t0_ = 0.0, t1_ = 0.0, t2_ = 0.0;
};

// The largest gap (gon) between the sorted azimuths (gon, 0 to 400), counting the gap from the
// last azimuth round to the first; 400 for a single azimuth, 0 for none.
double LargestAzimuthGap(std::vector<double> azimuths_gon);

}  // namespace lota
