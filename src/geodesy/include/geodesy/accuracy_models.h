// A-priori standard deviations of the observations from the accuracy formulas of the control
// file ("$MS", "$MR", "$MH"). The formulas give m; the caller divides by sqrt(w) and multiplies
// by the variance factor of the kind (see ScaleSigma).
#pragma once

#include <array>
#include <cmath>
#include <optional>
#include <string>

namespace lota {

inline constexpr int kMaxFormulas = 9;

// Distance accuracy formula of "$MS": instrument group code (2 characters), A0 (m),
// A1 (m per sqrt(m)), A2 (per m), A3 (dimensionless), scale correction PPM.
struct DistanceFormula {
  std::string group;
  double a0 = 0, a1 = 0, a2 = 0, a3 = 0, ppm = 0;
};
// Direction accuracy formula of "$MR": MR (gon), MQ (m).
struct DirectionFormula {
  double mr = 0, mq = 0;
};
// Height accuracy formula of "$MH": type 1 (A0 gon, A1 m, A2 –, A3 m, A4 –) or type 2 (A0 m,
// A1 –, A2 per m, A3 m per sqrt(m)).
struct HeightFormula {
  int type = 0;
  double a0 = 0, a1 = 0, a2 = 0, a3 = 0, a4 = 0;
};

struct DistanceFormulas {
  std::array<DistanceFormula, kMaxFormulas> entries{};
  int count = 0;
};

// m of a distance: the first entry whose group code equals `group` gives
// m = A0 + A1 sqrt(S) + A2 S² + A3 S (a plain sum) and its scale correction; without one,
// m = 0.01 m and no scale correction (`found` false).
struct DistanceSigma {
  double m = 0.01;
  double ppm = 0.0;
  bool found = false;
  int entry = -1;  // 0-based entry used, -1 when none
};
DistanceSigma DistanceStandardDeviation(const DistanceFormulas& formulas, const std::string& group,
                                        double s);

// m of a direction over the distance s (m): sqrt(MR² + (MQ / S × ρ)²) in gon.
double DirectionStandardDeviation(const DirectionFormula& f, double s);

// m of a height difference dH over the horizontal distance s with the prime-vertical radius N:
// type 1: sqrt((A0 S/ρ)² + ((A1 + A2 S) dH / S)² + A3² + (A4 S² / (2N))²);
// type 2: sqrt(A0² + (A1 S)² + (A2 S²)² + (A3 sqrt(S))²); any other type 0.
double HeightStandardDeviation(const HeightFormula& f, double s, double dh, double n);

// m / sqrt(w) × factor.
inline double ScaleSigma(double m, double w, double factor) {
  return m / std::sqrt(w) * factor;
}

// A weight factor of 0 stands for 1e-6 (the observation then carries practically no weight).
inline double EffectiveWeightFactor(double w) { return w == 0.0 ? 1e-6 : w; }

// True when m gives a usable weight 1 / m²: finite and greater than 0.
bool UsableSigma(double m);

}  // namespace lota
