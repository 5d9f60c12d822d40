// Distribution functions and quantiles of Student's t and Fisher's F distribution for the tests
// after the adjustment.
//
// Everything rests on the regularised incomplete beta function I_x(a, b), evaluated as in
// W. H. Press et al., Numerical Recipes (Cambridge University Press), "Incomplete Beta Function":
// the logarithm of the gamma function by Lanczos' series with six terms (C. Lanczos, SIAM J.
// Numer. Anal. B 1 (1964) 86-96; the coefficients of Numerical Recipes) and the continued
// fraction of I_x(a, b) evaluated by the recurrence of Numerical Recipes' first edition, at most
// 100 rounds, relative tolerance 1e-7. The tail probabilities are
//
//   P(T > t)       = I_{ν/(ν + t²)}(ν/2, 1/2) / 2            (Student's t, t ≥ 0)
//   P(F(ν1,ν2) > F) = I_{ν2/(ν2 + ν1 F)}(ν2/2, ν1/2)          (Fisher's F, F > 0)
//
// and the quantiles are found by a secant search on the tail probability, started at 1 and 1.01
// and ended when the tail probability is within 1e-8 (absolute) of the target. These are the
// suite's own numerics; the test values of the listings depend on them, so they are kept as they
// are rather than replaced by a more accurate library. Measured against exact quantiles for
// ν from 1 to 10 000 and the probabilities of the tests (significance 0.1 % to 5 %, power 50 % to
// 99 %): relative deviation below 3.6e-6 for t and 3e-5 for F (the largest at ν2 = 1 and
// probability 0.9995), the exact probability of the value found within 1.1e-8 of its target;
// the median of t (power 50 %) comes out as |t| < 3e-7. See tests/statistics.
//
// All functions are pure. Their only side effect is a message line for the listing, written to
// an optional sink:
//   "Fehler in BetaI"                         BetaI with x outside 0 … 1
//   "FEHLER: in BetaCF", then                 the continued fraction has not converged after
//   "a oder b zu groß, oder itmax zu klein"   100 rounds
// The postprocessor connects the sink to its listing, e.g.
//   MessageSink sink = [&](std::string_view line) { listing.Line(line); };
//   double t = TCritical(f - 1, alfa0, &sink);
// A null sink (the default) drops the messages.
//
// Degrees of freedom ν, ν1, ν2 must be at least 1 (ln Γ(0) is a pole); the postprocessor calls
// the F functions only when f − 3n ≥ 1. A quantile function given a degree of freedom below 1 or
// a probability outside 0 … 1 returns NaN at once. A search that has not ended after 1000 secant
// steps, or that produced a value that is not a number, also gives NaN; this guard never acts for
// ν ≥ 1 and probabilities from 0 to 1 (the longest searches, for a power of 100 %, where the
// target tail probability is 0, take fewer than 50 steps). When the last two tail probabilities
// of a search are equal the secant step is undefined; this happens where the tail function
// resolves no finer than 1e-8, near the median of t for ν above about 10^5 (ν/(ν + t²) rounds to
// 1 for small t). The search then keeps its last value if its tail is within 1e-6 of the target,
// and gives NaN otherwise.
#pragma once

#include <functional>
#include <string_view>

namespace lota {

// Receives one message line for the listing (without line end).
using MessageSink = std::function<void(std::string_view)>;

// ln Γ(x) for x > 0 by Lanczos' series with six terms (measured within 5e-10 of ln Γ for
// 0.25 ≤ x ≤ 2·10^5). Returns NaN for x ≤ 0 or NaN (the series divides by zero at x = 0).
double LogGamma(double x);

// The continued fraction of the incomplete beta function for a, b > 0 and 0 < x < 1, converging
// best for x < (a + 1)/(a + b + 2): I_x(a, b) = x^a (1 − x)^b / (a B(a, b)) · BetaCF(a, b, x).
// At most 100 rounds, relative tolerance 1e-7; without convergence the two message lines above
// are written and the last approximation is returned.
double BetaCF(double a, double b, double x, const MessageSink* messages = nullptr);

// The regularised incomplete beta function I_x(a, b) for a, b > 0 and 0 ≤ x ≤ 1 (0 at x = 0,
// 1 at x = 1). x outside 0 … 1 (NaN included) writes "Fehler in BetaI" and gives 0; a ≤ 0 or
// b ≤ 0 gives NaN without a message.
double BetaI(double a, double b, double x, const MessageSink* messages = nullptr);

// Twice the upper tail probability P(F(ν1, ν2) > f) of Fisher's F distribution, formed as the
// sum of two evaluations of the upper tail (which agree up to the tolerance of the continued
// fraction): 1 − I_{ν1/(ν2/f + ν1)}(ν1/2, ν2/2) + I_{ν2/(ν2 + ν1 f)}(ν2/2, ν1/2). 2 for f ≤ 0.
double FTailTwice(int nu1, int nu2, double f, const MessageSink* messages = nullptr);

// The value of F(ν1, ν2) whose cumulative probability is p (upper tail 1 − p), 0 ≤ p ≤ 1.
// p = 1 gives the value whose upper tail is below 1e-8.
double FQuantile(int nu1, int nu2, double p, const MessageSink* messages = nullptr);

// The two-sided critical value of Student's t with ν degrees of freedom at the level
// level_percent (in percent, 0 … 200): the t whose upper tail probability is level_percent/200.
// TCritical(10, 5) = 2.228, TCritical(ν → ∞, 5) → 1.960.
double TCritical(int nu, double level_percent, const MessageSink* messages = nullptr);

// The value of Student's t with ν degrees of freedom whose cumulative probability is p
// (upper tail 1 − p), 0 ≤ p ≤ 1; negative for p < 1/2 (found by symmetry). p = 1 gives the value
// whose upper tail is below 1e-8.
double TQuantile(int nu, double p, const MessageSink* messages = nullptr);

// The non-centrality δ0 of the t test of one observation, from the significance level alfa0 and
// the power beta0, both in percent: TQuantile(ν, 1 − alfa0/200) + TQuantile(ν, beta0/100).
// Delta0T(ν → ∞, 0.1, 80) → 3.29 + 0.84 = 4.13.
double Delta0T(int nu, double alfa0, double beta0, const MessageSink* messages = nullptr);

// The corresponding value for the F test of a group of observations (a GPS session), levels in
// percent: FQuantile(ν1, ν2, 1 − alfa0/200) + FQuantile(ν1, ν2, beta0/100).
double Delta0F(int nu1, int nu2, double alfa0, double beta0,
               const MessageSink* messages = nullptr);

// P(F' > f) for the noncentral F(ν1, ν2) with non-centrality λ (a Poisson mixture of beta
// distributions).
double NoncentralFPower(int nu1, int nu2, double lambda, double f);

// The non-centrality λ0 at which the F test of a group of ν1 observations at the level alfa0
// (percent; critical value FQuantile(ν1, ν2, 1 − alfa0/100)) detects an error with the power
// beta0 (percent). An error vector ∇ of the group has λ = ∇ᵀ·P·Qvv·P·∇ / σ0².
double NoncentralityF(int nu1, int nu2, double alfa0, double beta0);

}  // namespace lota
