/*
 * Evaluates the control file's accuracy formulas into a-priori standard deviations m for
 * distances, directions and height differences, and tests whether an m can serve as a weight.
 * Scaling by weight and variance factor is left to the caller.
 */
#include "geodesy/accuracy_models.h"

#include <cmath>

#include "geodesy/ellipsoid.h"

namespace lota {

DistanceSigma DistanceStandardDeviation(const DistanceFormulas& formulas, const std::string& group,
                                        double s) {
  DistanceSigma out;
  // The loop stops at the smaller of count and kMaxFormulas, and the first entry with the same
  // group wins. With no match, the DistanceSigma defaults come back: m 0.01, entry −1.
  for (int i = 0; i < formulas.count && i < kMaxFormulas; ++i) {
    const DistanceFormula& f = formulas.entries[static_cast<std::size_t>(i)];
    if (f.group == group) {
      out.m = f.a0 + f.a1 * std::sqrt(std::fabs(s)) + f.a2 * s * s + f.a3 * s;
      out.ppm = f.ppm;
      out.found = true;
      out.entry = i;
      return out;
    }
  }
  return out;
}

double DirectionStandardDeviation(const DirectionFormula& f, double s) {
  // At s = 0 the distance part is infinite when MQ is nonzero, and UsableSigma then rejects it;
  // otherwise the part is 0. Example: MR 0.0003 gon, MQ 0.002 m and S 200 m give q ≈ 0.000637 gon
  // and m ≈ 0.000704 gon.
  const double q = s != 0.0 ? f.mq / s * kRhoGon : (f.mq != 0.0 ? HUGE_VAL : 0.0);
  return std::sqrt(f.mr * f.mr + q * q);
}

double HeightStandardDeviation(const HeightFormula& f, double s, double dh, double n) {
  switch (f.type) {
    case 1: {
      const double zenith = f.a0 * s / kRhoGon;
      // A zero distance or a zero radius drops its term instead of dividing by zero.
      const double carried = s != 0.0 ? (f.a1 + f.a2 * s) * dh / s : 0.0;
      const double refraction = n != 0.0 ? f.a4 * s * s / (2.0 * n) : 0.0;
      return std::sqrt(zenith * zenith + carried * carried + f.a3 * f.a3 + refraction * refraction);
    }
    case 2: {
      const double b = f.a1 * s;
      const double c = f.a2 * s * s;
      const double d = f.a3 * std::sqrt(std::fabs(s));
      return std::sqrt(f.a0 * f.a0 + b * b + c * c + d * d);
    }
    default:
      return 0.0;
  }
}

bool UsableSigma(double m) { return std::isfinite(m) && m > 0.0; }

}  // namespace lota
