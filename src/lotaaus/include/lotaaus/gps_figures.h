// Test value and reliability figures of a GPS session: all components of its vectors judged
// together, from the session's weight matrix, the solver's residuals and the session blocks of
// RED (the redundancy matrix R = Qvv·P) and QLL (A·Qxx·Aᵀ) over the original components.
#pragma once

#include <vector>

#include <Eigen/Dense>

namespace lota::aus {

struct SessionFiguresInput {
  Eigen::MatrixXd p;    // weight matrix P of the session (m × m)
  Eigen::VectorXd w;    // residuals in the original (earth-centred) components
  Eigen::MatrixXd red;  // R = Qvv·P
  Eigen::MatrixXd qll;  // A·Qxx·Aᵀ
  double omega = 0;     // Ω of the adjustment
  long long f = 0;      // degrees of freedom
  double m0 = 0;        // mean error of unit weight
  double delta0 = 0;    // non-centrality λ0 at which the session's F test has the power Beta0
  double f_quantile = 0;  // critical value of F(m, f − m)
  double min_ev = 0;    // smallest redundancy number that counts as controlled
};

struct SessionFigures {
  bool testable = false;   // the session test could be formed (f − m ≥ 1, δ0 > 0, m0 > 0, R regular)
  double s = 0;            // wᵀ·Qvv⁻¹·w
  double tg = 0;           // (s/m)·(f − m)/(Ω − s), F(m, f − m) distributed
  double ef = 0;           // largest network distortion
  bool gross = false;      // m·TG ≥ δ0: the estimated errors reach the limit
  std::vector<double> grzw;   // limit vector of undetectable errors
  std::vector<double> egrzw;  // its effect on the adjusted observations, QLL·P·GRZW
  std::vector<double> z;      // presumed gross errors, −R⁻¹·w
  std::vector<double> r;      // redundancy numbers (0 when not controllable)
  std::vector<bool> controlled;
};

// The session figures. Omega' = Ω − s ≤ 0 and every degenerate case (no degrees of freedom
// left, δ0 or m0 of 0, a singular R) leave TG, EF, GRZW, EGRZW and z at 0 and the components
// not controllable.
//
// With A = P·R = P·Qvv·P: the test value uses s = wᵀ·P·R⁻¹·w = wᵀ·Qvv⁻¹·w (χ²(m)·σ0² under the
// null hypothesis); the limit vector u is the eigenvector of the largest eigenvalue λ of
// B = δ0·A⁻¹·(P·QLL·P), scaled to uᵀ·A·u = m0²·δ0; EF = sqrt(λ). The session holds a gross error
// when the non-centrality of its estimated errors, taken against the variance of the other
// residuals, λ̂ = s/((Ω − s)/(f − m)) = m·TG, reaches δ0 (unbounded, and s/m0² for large f). For
// one component these are the figures of a single observation: r = p·σv², EF = sqrt(δ0·(1 − r)/r).
SessionFigures ComputeSessionFigures(const SessionFiguresInput& in);

// Robust estimation judges a session's components as uncorrelated, with the weights p the solver
// used and its σv²: P = diag(p), R = diag(p_k·σv²_k) (the redundancy numbers, as in the other
// modes) and QLL = diag(1/p_k − σv²_k) (the cofactors of the adjusted observations).
void SetRobustSessionMatrices(const Eigen::VectorXd& p, const Eigen::VectorXd& sigma_v2, SessionFiguresInput& in);

// The largest eigenvalue of a square matrix of order 2 … 50 by power iteration from the start
// vector of equal components 1/sqrt(n), at most 200 rounds, ending when the change falls below
// 2⁻³²·λ; the eigenvector comes back negated. Other orders give λ = 0 and an empty vector.
double LargestEigenvalue(const Eigen::MatrixXd& b, Eigen::VectorXd& x);

}  // namespace lota::aus
