/*
 * Computes the reliability figures of one observation from its residual v, weight p and residual
 * cofactor sigma_v2, then judges them. IsGrossError flags a suspected gross error, Marks builds
 * the listing marks, and DownWeightedFactor shrinks a weight factor exponentially with the
 * residual.
 */
#include "lotaaus/reliability.h"

#include <cmath>

namespace lota::aus {

ReliabilityFigures ComputeReliability(const ReliabilityInput& in) {
  ReliabilityFigures x;
  x.nmf = std::sqrt(std::fabs(1.0 / in.p - in.sigma_v2));
  const double sigma = std::sqrt(1.0 / in.p);
  if (in.sigma_v2 > 0.0) {
    const double w2 = in.v * in.v / in.sigma_v2;
    const double rest = in.omega - w2;
    // The test value needs a remainder of Ω that is positive and below Ω, and f greater than 1;
    // the scaling by m0 applies whenever sigma_v2 is positive.
    if (rest < in.omega && rest > 0.0 && in.f > 1) {
      x.tg = std::sqrt((in.omega - rest) / rest * static_cast<double>(in.f - 1));
    }
    x.tg *= in.m0;
    x.r = in.sigma_v2 * in.p;
  }
  x.controlled = x.r > 0.0 && x.r >= in.min_ev;
  if (x.controlled) {
    x.grzw = in.delta0 * sigma / std::sqrt(x.r);
    x.ef = in.delta0 * std::sqrt(std::fabs(1.0 - x.r) / x.r);
    // gf = −v/r, so v = 0.01 with p = 1 and sigma_v2 = 0.5 (r = 0.5) gives gf = −0.02 and ep =
    // −0.01.
    x.gf = -in.v / x.r;
    x.ep = in.v + x.gf;
    x.egp = (1.0 - x.r) * x.grzw;
  }
  return x;
}

bool IsGrossError(const ReliabilityFigures& x, double tg_critical) {
  return x.tg > tg_critical && x.controlled && std::fabs(x.gf) > x.grzw;
}

std::string Marks(double v, double ep, double egp, const ReliabilityFigures& x, double sigma_v2, double tg_critical,
                  const Limits& limits) {
  const bool within = std::fabs(v) <= limits.max_v && x.r >= limits.min_ev && std::fabs(ep) <= limits.max_ep &&
                      std::fabs(egp) <= limits.max_egp && x.grzw <= limits.max_grzw;
  std::string marks;
  if (!within) {
    if (x.tg > tg_critical) {
      // Over the critical test value, " *" needs all three conditions; any one failing gives " !".
      marks = (x.grzw > std::fabs(x.gf) && std::fabs(ep) < limits.max_ep && std::fabs(egp) < limits.max_egp) ? " *"
                                                                                                          : " !";
    } else {
      marks = " *";
    }
  }
  if (x.r < limits.min_ev || !x.controlled) marks += " NK";
  if (sigma_v2 < 0.0) marks += "#";
  return marks;
}

double DownWeightedFactor(double factor, double abs_v, double t) {
  const double ratio = abs_v / t;
  double f = ratio < 75.0 ? factor * std::exp(-ratio) : 1e-32;
  // The negated comparison also catches NaN, so the result is never below 1e-32.
  if (!(f >= 1e-32)) f = 1e-32;
  return f;
}

}  // namespace lota::aus
