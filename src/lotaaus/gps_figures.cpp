#include "lotaaus/gps_figures.h"

#include <cmath>

namespace lota::aus {

double LargestEigenvalue(const Eigen::MatrixXd& b, Eigen::VectorXd& x) {
  const Eigen::Index n = b.rows();
  x.resize(0);
  if (n < 2 || n > 50 || b.cols() != n) return 0.0;
  x = Eigen::VectorXd::Constant(n, 1.0 / std::sqrt(static_cast<double>(n)));
  double lambda = 0.0;
  for (int round = 0; round < 200; ++round) {
    const Eigen::VectorXd y = b * x;
    lambda = x.dot(y);
    const double norm = y.norm();
    if (norm == 0.0) {
      lambda = 0.0;
      break;
    }
    const double d = (y - lambda * x).norm();
    x = y / norm;
    if (d < 2.3283064e-10 * lambda) break;
  }
  x = -x;
  return lambda;
}

void SetRobustSessionMatrices(const Eigen::VectorXd& p, const Eigen::VectorXd& sigma_v2, SessionFiguresInput& in) {
  in.p = p.asDiagonal();
  in.red = p.cwiseProduct(sigma_v2).asDiagonal();
  in.qll = (p.cwiseInverse() - sigma_v2).asDiagonal();
}

SessionFigures ComputeSessionFigures(const SessionFiguresInput& in) {
  SessionFigures out;
  const Eigen::Index m = in.w.size();
  const auto mm = static_cast<std::size_t>(m);
  out.grzw.assign(mm, 0.0);
  out.egrzw.assign(mm, 0.0);
  out.z.assign(mm, 0.0);
  out.r.assign(mm, 0.0);
  out.controlled.assign(mm, false);
  if (m == 0 || in.red.rows() != m || in.red.cols() != m || in.p.rows() != m || in.qll.rows() != m) return out;
  for (Eigen::Index k = 0; k < m; ++k) {
    const double r = in.red(k, k);
    if (r > in.min_ev && r <= 1.0 && r > 0.0) {
      out.r[static_cast<std::size_t>(k)] = r;
      out.controlled[static_cast<std::size_t>(k)] = true;
    }
  }
  const long long rest = in.f - static_cast<long long>(m);
  // A singular R (a vector that alone fixes a point) has no inverse: nothing can be tested.
  Eigen::FullPivLU<Eigen::MatrixXd> lu(in.red);
  lu.setThreshold(1e-10);
  const bool regular = in.red.allFinite() && lu.isInvertible();
  if (rest < 1 || !(in.delta0 > 0.0) || !(in.m0 > 0.0) || !regular) {
    out.controlled.assign(mm, false);
    out.r.assign(mm, 0.0);
    return out;
  }
  const Eigen::VectorXd red_inv_w = lu.solve(in.w);
  out.s = in.w.dot(in.p * red_inv_w);
  const double omega_rest = in.omega - out.s;
  if (omega_rest > 0.0 && out.s > 0.0) {
    out.tg = (out.s / static_cast<double>(m)) * static_cast<double>(rest) / omega_rest;
  }
  out.testable = true;
  const Eigen::VectorXd z = -red_inv_w;
  for (Eigen::Index k = 0; k < m; ++k) out.z[static_cast<std::size_t>(k)] = z(k);

  const Eigen::MatrixXd a = in.p * in.red;  // P·Qvv·P
  const Eigen::MatrixXd d = in.p * in.qll * in.p;
  const Eigen::MatrixXd a_scaled = a / (in.m0 * in.m0 * in.delta0);
  Eigen::FullPivLU<Eigen::MatrixXd> alu(a_scaled);
  alu.setThreshold(1e-10);
  if (alu.isInvertible()) {
    const Eigen::MatrixXd b = alu.solve(d / (in.m0 * in.m0));
    Eigen::VectorXd u;
    const double lambda = LargestEigenvalue(b, u);
    out.ef = lambda > 0.0 ? std::sqrt(lambda) : 0.0;
    if (u.size() == m) {
      double t = u.dot(a_scaled * u);
      if (!(t > 0.0)) t = 1.0;
      u /= std::sqrt(t);
      const Eigen::VectorXd eg = in.qll * in.p * u;
      for (Eigen::Index k = 0; k < m; ++k) {
        out.grzw[static_cast<std::size_t>(k)] = u(k);
        out.egrzw[static_cast<std::size_t>(k)] = eg(k);
      }
    }
  }
  // The non-centrality of the session's error estimated with the variance of the other
  // residuals, λ̂ = s/((Ω − s)/(f − m)) = m·TG, reaches the limit δ0. (s/m0² would stay at or
  // below f, since m0 holds the session's own residuals, and could never reach a δ0 above f.)
  out.gross = out.s > 0.0 && (omega_rest <= 0.0 || static_cast<double>(m) * out.tg >= in.delta0);
  return out;
}

}  // namespace lota::aus
