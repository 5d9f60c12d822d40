// Incomplete beta function, t and F tail probabilities and their quantiles (see statistics.h).
#include "statistics/statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lota {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The continued fraction ends when two successive approximations agree to this relative amount.
constexpr double kFractionTolerance = 1e-7;
constexpr int kFractionRounds = 100;

// A quantile search ends when the tail probability is within this absolute amount of the target.
constexpr double kTailTolerance = 1e-8;
// Guard against a search that never ends. For ν ≥ 1 and targets from 0 to 1 the searches end
// after fewer than 50 steps, so the guard changes no result.
constexpr int kSearchRounds = 1000;
// A search that stalls (see SecantSearch) keeps its last value when the tail is this close.
constexpr double kStallTolerance = 1e-6;

void Message(const MessageSink* messages, std::string_view line) {
  if (messages != nullptr && *messages) (*messages)(line);
}

// Secant search for the argument at which the decreasing tail probability `tail` equals
// `target`: start values 1 and 1.01, secant steps, end when |target − tail| ≤ 1e-8 after a step.
// `admit(step, last)` may replace a step that left the domain of the tail function.
//
// Besides the rounds guard, a search also ends when the last two tail probabilities are equal,
// which leaves the secant step undefined: near the median of t with a large ν the tail function
// does not resolve 1e-8 (ν/(ν + t²) rounds) and two neighbouring values can give the same
// probability. The last value is then as close as the tail function can tell and is returned when
// its tail is within kStallTolerance of the target; otherwise, and when a value is not a number
// or the rounds run out, the result is NaN.
template <class Tail, class Admit>
double SecantSearch(const Tail& tail, double target, const Admit& admit) {
  double x0 = 1.0;
  double x1 = x0 + 0.01;
  double g0 = tail(x0);
  double g1 = tail(x1);
  for (int round = 0; round < kSearchRounds; ++round) {
    if (g1 == g0) return std::fabs(target - g1) <= kStallTolerance ? x1 : kNaN;
    const double step = x1 + (x1 - x0) / (g1 - g0) * (target - g1);
    g0 = g1;
    x0 = x1;
    x1 = admit(step, x0);
    g1 = tail(x1);
    if (std::fabs(target - g1) <= kTailTolerance) return x1;
    if (std::isnan(x1) || std::isnan(g1)) return kNaN;
  }
  return kNaN;
}

// Upper tail probability P(T > t) of Student's t with ν degrees of freedom. The incomplete beta
// function gives the tail at |t|; for t < 0 the tail is its complement. Towards a small t (a
// power between 50 % and about 58 %) a secant step from the start values 1 and 1.01 often lands
// below 0. With the tail at |t| there the search would see a function symmetric about 0: it then
// ends at −t (power 55 % gives −0.13 instead of +0.13) or runs away (power 50 % with ν ≤ 4).
// Keeping the tail decreasing over the whole line makes the search converge to the right side.
double TUpperTail(int nu, double t, const MessageSink* messages) {
  const double v = nu;
  const double tail = BetaI(v / 2.0, 0.5, v / (v + t * t), messages) / 2.0;
  return t < 0.0 ? 1.0 - tail : tail;
}

// The t whose upper tail probability is `target`. A target above 1/2 (a cumulative probability
// below 1/2) is found as the negative of the t with upper tail 1 − target, so that the quantiles
// are exactly symmetric.
double TUpperQuantile(int nu, double target, const MessageSink* messages) {
  if (nu < 1 || !(target >= 0.0 && target <= 1.0)) return kNaN;
  const auto tail = [nu, messages](double t) { return TUpperTail(nu, t, messages); };
  const auto any_step = [](double step, double /*last*/) { return step; };
  if (target > 0.5) return -SecantSearch(tail, 1.0 - target, any_step);
  return SecantSearch(tail, target, any_step);
}

}  // namespace

double LogGamma(double x) {
  if (!(x > 0.0)) return kNaN;
  static constexpr double kSeries[6] = {76.18009173,    -86.50532033,   24.01409822,
                                        -1.231739516,   0.120858003e-2, -0.536382e-5};
  double y = x - 1.0;
  double tmp = y + 5.5;
  tmp = (y + 0.5) * std::log(tmp) - tmp;
  double ser = 1.0;
  for (const double c : kSeries) {
    y += 1.0;
    ser += c / y;
  }
  return tmp + std::log(2.50662827465 * ser);
}

double BetaCF(double a, double b, double x, const MessageSink* messages) {
  double am = 1.0;
  double bm = 1.0;
  double az = 1.0;
  const double qab = a + b;
  const double qap = a + 1.0;
  const double qam = a - 1.0;
  double bz = 1.0 - qab * x / qap;
  for (int m = 1; m <= kFractionRounds; ++m) {
    const double em = m;
    const double tem = em + em;
    double d = em * (b - em) * x / ((qam + tem) * (a + tem));
    const double ap = az + d * am;
    const double bp = bz + d * bm;
    d = -(a + em) * (qab + em) * x / ((qap + tem) * (a + tem));
    const double app = ap + d * az;
    const double bpp = bp + d * bz;
    const double aold = az;
    am = ap / bpp;
    bm = bp / bpp;
    az = app / bpp;
    bz = 1.0;
    if (std::fabs(az - aold) < kFractionTolerance * std::fabs(az)) return az;
  }
  Message(messages, "FEHLER: in BetaCF");
  Message(messages, "a oder b zu groß, oder itmax zu klein");
  return az;
}

double BetaI(double a, double b, double x, const MessageSink* messages) {
  if (!(x >= 0.0 && x <= 1.0)) {
    Message(messages, "Fehler in BetaI");
    return 0.0;
  }
  if (!(a > 0.0 && b > 0.0)) return kNaN;
  double bt = 0.0;
  if (x != 0.0 && x != 1.0) {
    bt = std::exp(LogGamma(a + b) - LogGamma(a) - LogGamma(b) + a * std::log(x) +
                  b * std::log(1.0 - x));
  }
  if (x < (a + 1.0) / (a + b + 2.0)) return bt * BetaCF(a, b, x, messages) / a;
  return 1.0 - bt * BetaCF(b, a, 1.0 - x, messages) / b;
}

double FTailTwice(int nu1, int nu2, double f, const MessageSink* messages) {
  // Every F value exceeds f ≤ 0. The formula gives 2 at f = 0 as well, but below 0 it would hand
  // arguments outside 0 … 1 to BetaI; a secant step of a search for a small quantile can go there.
  if (f <= 0.0) return 2.0;
  const double v1 = nu1;
  const double v2 = nu2;
  const double p1 = BetaI(v2 / 2.0, v1 / 2.0, v2 / (v2 + v1 * f), messages);
  const double p2 = BetaI(v1 / 2.0, v2 / 2.0, v1 / (v2 / f + v1), messages);
  return 1.0 - p2 + p1;
}

double FQuantile(int nu1, int nu2, double p, const MessageSink* messages) {
  if (nu1 < 1 || nu2 < 1 || !(p >= 0.0 && p <= 1.0)) return kNaN;
  const auto tail = [nu1, nu2, messages](double f) {
    return FTailTwice(nu1, nu2, f, messages) / 2.0;
  };
  // F is positive. Towards a small quantile a secant step from the start values can overshoot
  // below 0, where the tail is flat (1); such a step goes to half the last value instead.
  const auto positive_step = [](double step, double last) {
    return step > 0.0 ? step : last / 2.0;
  };
  return SecantSearch(tail, 1.0 - p, positive_step);
}

double TCritical(int nu, double level_percent, const MessageSink* messages) {
  return TUpperQuantile(nu, level_percent / 200.0, messages);
}

double TQuantile(int nu, double p, const MessageSink* messages) {
  return TUpperQuantile(nu, 1.0 - p, messages);
}

double Delta0T(int nu, double alfa0, double beta0, const MessageSink* messages) {
  return TQuantile(nu, 1.0 - alfa0 / 200.0, messages) + TQuantile(nu, beta0 / 100.0, messages);
}

double Delta0F(int nu1, int nu2, double alfa0, double beta0, const MessageSink* messages) {
  return FQuantile(nu1, nu2, 1.0 - alfa0 / 200.0, messages) +
         FQuantile(nu1, nu2, beta0 / 100.0, messages);
}

double NoncentralFPower(int nu1, int nu2, double lambda, double f) {
  if (!(f > 0.0)) return 1.0;
  const double y = nu1 * f / (nu1 * f + nu2);
  const double half = 0.5 * std::max(lambda, 0.0);
  // Poisson weights of the mixture, from j = 0 until they are spent.
  const int last = static_cast<int>(half + 12.0 * std::sqrt(half) + 40.0);
  double cdf = 0.0;
  for (int j = 0; j <= last; ++j) {
    const double log_w = -half + (j > 0 ? j * std::log(half) : 0.0) - LogGamma(j + 1.0);
    const double w = std::exp(log_w);
    cdf += w * BetaI(0.5 * nu1 + j, 0.5 * nu2, y);
    if (j > half && w < 1e-16) break;
  }
  return std::clamp(1.0 - cdf, 0.0, 1.0);
}

double NoncentralityF(int nu1, int nu2, double alfa0, double beta0) {
  if (nu1 < 1 || nu2 < 1 || !(beta0 > 0.0) || !(beta0 < 100.0)) return 0.0;
  const double f_crit = FQuantile(nu1, nu2, 1.0 - alfa0 / 100.0);
  const double target = beta0 / 100.0;
  if (NoncentralFPower(nu1, nu2, 0.0, f_crit) >= target) return 0.0;
  double lo = 0.0, hi = 1.0;
  while (NoncentralFPower(nu1, nu2, hi, f_crit) < target && hi < 1e6) hi *= 2.0;
  for (int i = 0; i < 100 && hi - lo > 1e-9 * hi; ++i) {
    const double mid = 0.5 * (lo + hi);
    (NoncentralFPower(nu1, nu2, mid, f_crit) < target ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

}  // namespace lota
