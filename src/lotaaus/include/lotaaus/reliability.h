// Test values and reliability figures of a one-dimensional observation (direction, distance,
// height difference) from the solver's residual, its variance and the weight.
#pragma once

#include <string>

namespace lota::aus {

struct ReliabilityInput {
  double v = 0;          // residual
  double sigma_v2 = 0;   // variance (cofactor) of the residual
  double p = 0;          // weight 1 / σ²
  double omega = 0;      // Ω of the adjustment
  long long f = 0;       // degrees of freedom
  double m0 = 0;         // mean error of unit weight
  double delta0 = 0;     // non-centrality of the test
  double min_ev = 0;     // smallest redundancy number that counts as controlled
};

struct ReliabilityFigures {
  double nmf = 0;   // mean error after the adjustment, sqrt(|1/p − σv²|)
  double tg = 0;    // test value
  double r = 0;     // redundancy number (EV = 100 r percent)
  double grzw = 0;  // limit of an undetectable error
  double ef = 0;    // largest network distortion
  double gf = 0;    // presumed gross error
  double ep = 0;    // effect on the points of leaving the observation out
  double egp = 0;   // effect of GRZW on the points
  bool controlled = false;  // r ≥ MinEV (and r > 0)
};

// TG from Ω without this observation: Ω' = Ω − v²/σv², TG = m0 · sqrt((Ω − Ω')/Ω' · (f − 1)),
// 0 when σv² ≤ 0 or Ω' ≤ 0 (the observation carries all of Ω: it cannot be tested). r = σv² p;
// GRZW = δ0 σ / sqrt(r); EF = δ0 sqrt(|1 − r| / r); and when r ≥ MinEV: GF = −v / r, EP = v + GF,
// EGP = (1 − r) GRZW. Nothing is divided by a redundancy number of 0, whatever MinEV is.
ReliabilityFigures ComputeReliability(const ReliabilityInput& in);

// The gross-error decision: TG above the comparison value, controlled, and |GF| above GRZW.
bool IsGrossError(const ReliabilityFigures& x, double tg_critical);

// The limits an observation is judged against.
struct Limits {
  double max_v = 0, max_ep = 0, max_egp = 0, max_grzw = 0, min_ev = 0;
};
// The marks after an observation's line: " *" or " !", then " NK" (not controllable), then "#"
// (a negative residual variance). `v`, `ep`, `egp` in the units of the limits.
std::string Marks(double v, double ep, double egp, const ReliabilityFigures& x, double sigma_v2, double tg_critical,
                  const Limits& limits);

// Robust estimation: the new weight factor of an observation whose |v| exceeds T:
// factor · exp(−|v|/T) while |v|/T < 75, else 1e-32; never below 1e-32.
double DownWeightedFactor(double factor, double abs_v, double t);

}  // namespace lota::aus
