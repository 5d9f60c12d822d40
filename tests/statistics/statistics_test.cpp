#include "statistics/statistics.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include <boost/math/distributions/fisher_f.hpp>
#include <boost/math/distributions/non_central_f.hpp>
#include <boost/math/distributions/students_t.hpp>
#include <boost/math/special_functions/beta.hpp>
#include <gtest/gtest.h>

namespace lota {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Measured agreement with Boost.Math (see the oracle tests below). The suite's series are not
// exact: six-term Lanczos series, continued fraction to 1e-7 relative, searches that stop when
// the tail probability is within 1e-8 (absolute) of its target. Every bound is set just above the
// largest deviation measured over the cases of these tests (Release build, x86-64); the measured
// value and where it occurs follow each bound.
constexpr double kLogGammaAbs = 5e-10;     // 4.66e-10 at x ≈ 1.9e5 (rounding of ln Γ ≈ 2e6)
constexpr double kBetaIAbs = 4.5e-9;       // 4.33e-9 at a = b = 50, x = 0.5
constexpr double kFTailAbs = 7e-10;        // 6.5e-10 at ν1 = 27, ν2 = 10000, F = 1
constexpr double kTRel = 3.7e-6;           // 3.59e-6 at ν = 5, p = 0.9995
constexpr double kTMedianAbs = 2.8e-7;     // 2.64e-7 at ν = 1334 (exact value 0)
constexpr double kTProbAbs = 1e-8;         // 9.63e-9 at ν = 1, p = 0; 9.59e-9 at ν = 5, p = 0.999
constexpr double kFRel = 3.1e-5;           // 2.98e-5 at ν1 = 27, ν2 = 1, p = 0.9995
constexpr double kFProbAbs = 1.15e-8;      // 1.09e-8 at ν1 = 21, ν2 = 237, p = 0.55
constexpr double kDelta0TRel = 3.7e-6;     // 3.59e-6 at ν = 5, Alfa0 = 0.1, Beta0 = 50
constexpr double kDelta0FRel = 3.1e-5;     // 2.98e-5 at ν1 = 27, ν2 = 1, Alfa0 = 0.1, Beta0 = 50
constexpr double kFLowProbAbs = 2.5e-8;    // 2.38e-8 at ν1 = 1, ν2 = 1000, p = 1e-6
constexpr double kLargeNuProbAbs = 2.3e-7;  // 2.19e-7 at ν = 10^7, p = 0.5001
constexpr double kZeroTargetTail = 2e-8;   // 1.86e-8 at ν1 = 12, ν2 = 1, p = 1 (upper tail)

// Collects the message lines the functions write for the listing.
class Messages {
 public:
  Messages() : sink_([this](std::string_view line) { lines_.emplace_back(line); }) {}
  Messages(const Messages&) = delete;
  Messages& operator=(const Messages&) = delete;
  const MessageSink* Sink() const { return &sink_; }
  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
  MessageSink sink_;
};

// Degrees of freedom 1 … 10 000: every value up to 10, then about eight per decade.
std::vector<int> DegreesOfFreedom() {
  std::vector<int> nus;
  for (int nu = 1; nu <= 10; ++nu) nus.push_back(nu);
  for (int k = 9; k <= 32; ++k) {
    const int nu = static_cast<int>(std::lround(std::pow(10.0, k / 8.0)));
    if (nu > nus.back()) nus.push_back(nu);
  }
  return nus;
}

// Significance levels Alfa0 and powers Beta0 (percent) as the control file sets them. Beta0 50
// asks for the median of t (0), Beta0 55 for a small positive t: both send the secant search
// from its start values across 0.
const std::vector<double> kAlfa0 = {0.1, 0.2, 0.27, 0.5, 1.0, 2.0, 5.0};
const std::vector<double> kBeta0 = {50.0, 55.0, 60.0, 70.0, 75.0, 80.0, 85.0, 90.0, 95.0, 99.0};

// Largest deviation seen, and where.
struct Worst {
  double value = 0.0;
  std::string where;
  void Update(double deviation, const std::string& at) {
    if (deviation > value) {
      value = deviation;
      where = at;
    }
  }
};

void Report(const char* what, const Worst& worst) {
  std::printf("[ measured ] %-28s %.3g at %s\n", what, worst.value, worst.where.c_str());
}

std::string At(int nu, double p) { return "nu=" + std::to_string(nu) + " p=" + std::to_string(p); }
std::string At(int nu1, int nu2, double p) {
  return "nu1=" + std::to_string(nu1) + " nu2=" + std::to_string(nu2) + " p=" + std::to_string(p);
}

double RelativeDeviation(double value, double reference) {
  return std::fabs(value - reference) / std::fabs(reference);
}

// ---------------------------------------------------------------------------------------------
// Building blocks

TEST(LogGamma, AgreesWithTheStandardLibrary) {
  // Half-integers are what the t and F functions hand in (ν/2); the rest covers the range between.
  Worst worst;
  for (double x = 0.25; x < 2e5; x *= 1.07) {
    for (const double arg : {x, std::round(2.0 * x) / 2.0}) {
      if (arg <= 0.0) continue;
      const double deviation = std::fabs(LogGamma(arg) - std::lgamma(arg));
      EXPECT_LE(deviation, kLogGammaAbs) << "x=" << arg;
      worst.Update(deviation, "x=" + std::to_string(arg));
    }
  }
  Report("LogGamma abs", worst);
}

TEST(LogGamma, NonPositiveArgumentGivesNaN) {
  for (const double x : {0.0, -0.5, -3.0, kNaN}) EXPECT_TRUE(std::isnan(LogGamma(x))) << x;
}

TEST(BetaI, AgreesWithBoostIbeta) {
  Messages messages;
  Worst worst;
  for (const double a : {0.5, 1.0, 1.5, 2.5, 5.0, 13.5, 50.0, 500.0, 5000.0}) {
    for (const double b : {0.5, 1.5, 4.5, 13.5, 50.0}) {
      for (int i = 1; i < 200; ++i) {
        const double x = i / 200.0;
        const double deviation =
            std::fabs(BetaI(a, b, x, messages.Sink()) - boost::math::ibeta(a, b, x));
        EXPECT_LE(deviation, kBetaIAbs) << "a=" << a << " b=" << b << " x=" << x;
        worst.Update(deviation, "a=" + std::to_string(a) + " b=" + std::to_string(b) +
                                    " x=" + std::to_string(x));
      }
    }
  }
  EXPECT_TRUE(messages.Lines().empty());
  Report("BetaI abs", worst);
}

TEST(BetaI, EndpointsAreExact) {
  Messages messages;
  for (const auto& [a, b] : std::vector<std::pair<double, double>>{
           {0.5, 0.5}, {1.0, 1.0}, {2.0, 5.0}, {50.0, 0.5}, {0.5, 1500.0}, {5000.0, 13.5}}) {
    EXPECT_EQ(BetaI(a, b, 0.0, messages.Sink()), 0.0) << a << " " << b;
    EXPECT_EQ(BetaI(a, b, 1.0, messages.Sink()), 1.0) << a << " " << b;
  }
  EXPECT_TRUE(messages.Lines().empty());
}

TEST(BetaI, ArgumentOutsideTheUnitIntervalWritesOneLineAndGivesZero) {
  for (const double x : {1.5, -0.5, 1.0 + 1e-12, -1e-300, kNaN}) {
    Messages messages;
    EXPECT_EQ(BetaI(2.0, 3.0, x, messages.Sink()), 0.0) << x;
    EXPECT_EQ(messages.Lines(), std::vector<std::string>{"Fehler in BetaI"}) << x;
  }
}

TEST(BetaI, WorksWithoutAMessageSink) {
  const MessageSink empty;
  EXPECT_EQ(BetaI(2.0, 3.0, 1.5), 0.0);
  EXPECT_EQ(BetaI(2.0, 3.0, 1.5, &empty), 0.0);
  EXPECT_NEAR(BetaI(2.0, 3.0, 0.5, nullptr), 11.0 / 16.0, 1e-9);
}

TEST(BetaI, NonPositiveShapeGivesNaNWithoutAMessage) {
  Messages messages;
  EXPECT_TRUE(std::isnan(BetaI(0.0, 1.0, 0.5, messages.Sink())));
  EXPECT_TRUE(std::isnan(BetaI(1.0, -2.0, 0.5, messages.Sink())));
  EXPECT_TRUE(messages.Lines().empty());
}

TEST(BetaCF, WithoutConvergenceWritesTwoLinesAndKeepsTheLastApproximation) {
  // With a and b of 10^5 near the centre the fraction needs far more than its 100 rounds.
  Messages messages;
  const double last = BetaCF(1e5, 1e5, 0.5, messages.Sink());
  EXPECT_TRUE(std::isfinite(last));
  EXPECT_GT(last, 0.0);
  EXPECT_EQ(messages.Lines(), (std::vector<std::string>{"FEHLER: in BetaCF",
                                                         "a oder b zu groß, oder itmax zu klein"}));
  // BetaI goes on with that value and passes the lines on.
  Messages through_beta_i;
  const double i = BetaI(1e5, 1e5, 0.5, through_beta_i.Sink());
  EXPECT_TRUE(std::isfinite(i));
  EXPECT_EQ(through_beta_i.Lines().size(), 2u);
}

TEST(FTailTwice, IsTwiceTheUpperTail) {
  Messages messages;
  Worst worst;
  for (const auto& [nu1, nu2] : std::vector<std::pair<int, int>>{
           {1, 1}, {3, 1}, {3, 7}, {6, 30}, {27, 2}, {27, 10000}, {12, 500}}) {
    const boost::math::fisher_f d(nu1, nu2);
    for (const double f : {0.01, 0.3, 1.0, 2.7, 9.0, 80.0, 4000.0}) {
      const double deviation =
          std::fabs(FTailTwice(nu1, nu2, f, messages.Sink()) - 2.0 * cdf(complement(d, f)));
      const std::string at =
          "nu1=" + std::to_string(nu1) + " nu2=" + std::to_string(nu2) + " F=" + std::to_string(f);
      EXPECT_LE(deviation, kFTailAbs) << at;
      worst.Update(deviation, at);
    }
  }
  EXPECT_TRUE(messages.Lines().empty());
  Report("FTailTwice abs", worst);
}

TEST(FTailTwice, EveryFExceedsANonPositiveValue) {
  Messages messages;
  EXPECT_EQ(FTailTwice(3, 10, 0.0, messages.Sink()), 2.0);
  EXPECT_EQ(FTailTwice(3, 10, -0.5, messages.Sink()), 2.0);
  EXPECT_TRUE(messages.Lines().empty());
}

// ---------------------------------------------------------------------------------------------
// The values the listings are known for

TEST(Quantiles, KnownValues) {
  struct Case {
    const char* what;
    double value;
    double expected;
    double tolerance;
  };
  const Case cases[] = {
      {"TCritical(10, 5)", TCritical(10, 5.0), 2.228, 0.0005},
      {"TCritical(1e9, 5)", TCritical(1'000'000'000, 5.0), 1.960, 0.0005},
      {"TCritical(1e6, 5)", TCritical(1'000'000, 5.0), 1.960, 0.0005},
      {"TCritical(1, 5)", TCritical(1, 5.0), 12.706, 0.0005},
      {"Delta0T(1e9, 0.1, 80)", Delta0T(1'000'000'000, 0.1, 80.0), 4.13, 0.005},
      {"Delta0T(1e6, 0.1, 80)", Delta0T(1'000'000, 0.1, 80.0), 4.13, 0.005},
      {"FQuantile(3, 100, 0.95)", FQuantile(3, 100, 0.95), 2.696, 0.0005},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.value, c.expected, c.tolerance) << c.what;
}

TEST(Quantiles, TCriticalIsTheQuantileAtOneMinusHalfTheLevel) {
  for (const int nu : {1, 4, 30, 2000}) {
    for (const double a : kAlfa0) {
      EXPECT_NEAR(TCritical(nu, a), TQuantile(nu, 1.0 - a / 200.0), 1e-9 * TCritical(nu, a))
          << At(nu, a);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Oracle: Boost.Math over the degrees of freedom and the levels the tests use. Besides the
// quantile itself each case checks the exact probability of the value found, which the search's
// 1e-8 tolerance bounds wherever the quantile is.

TEST(Oracle, StudentT) {
  Messages messages;
  Worst rel, median, prob;
  const auto check = [&](const char* fn, int nu, double value, double p) {
    const boost::math::students_t d(nu);
    const double reference = quantile(d, p);
    const std::string at = std::string(fn) + " " + At(nu, p);
    if (p == 0.5) {
      // Near 0, ν/(ν + t²) rounds to 1 for |t| below about sqrt(ν · 1.1e-16): the tail function
      // is exactly 1/2 there, and the search ends anywhere in that band.
      EXPECT_LE(std::fabs(value), kTMedianAbs) << at;
      median.Update(std::fabs(value), at);
      return;
    }
    EXPECT_LE(RelativeDeviation(value, reference), kTRel) << at << " value " << value;
    rel.Update(RelativeDeviation(value, reference), at);
    const double deviation = std::fabs(cdf(d, value) - p);
    EXPECT_LE(deviation, kTProbAbs) << at;
    prob.Update(deviation, at);
  };
  for (const int nu : DegreesOfFreedom()) {
    for (const double a : kAlfa0) {
      check("TCritical", nu, TCritical(nu, a, messages.Sink()), 1.0 - a / 200.0);
      check("TQuantile", nu, TQuantile(nu, 1.0 - a / 200.0, messages.Sink()), 1.0 - a / 200.0);
    }
    for (const double b : kBeta0) {
      check("TQuantile", nu, TQuantile(nu, b / 100.0, messages.Sink()), b / 100.0);
    }
  }
  EXPECT_TRUE(messages.Lines().empty());
  Report("t quantile rel", rel);
  Report("t median abs", median);
  Report("t probability abs", prob);
}

TEST(Oracle, FisherF) {
  Messages messages;
  Worst rel, prob;
  for (int n = 1; n <= 9; ++n) {
    const int nu1 = 3 * n;
    for (const int nu2 : DegreesOfFreedom()) {
      const boost::math::fisher_f d(nu1, nu2);
      std::vector<double> ps;
      for (const double a : kAlfa0) {
        ps.push_back(1.0 - a / 100.0);  // the F test of a group of vectors
        ps.push_back(1.0 - a / 200.0);  // the first term of its δ0
      }
      for (const double b : kBeta0) ps.push_back(b / 100.0);
      for (const double p : ps) {
        const double value = FQuantile(nu1, nu2, p, messages.Sink());
        const std::string at = At(nu1, nu2, p);
        EXPECT_LE(RelativeDeviation(value, quantile(d, p)), kFRel) << at << " value " << value;
        rel.Update(RelativeDeviation(value, quantile(d, p)), at);
        const double deviation = std::fabs(cdf(d, value) - p);
        EXPECT_LE(deviation, kFProbAbs) << at;
        prob.Update(deviation, at);
      }
    }
  }
  EXPECT_TRUE(messages.Lines().empty());
  Report("F quantile rel", rel);
  Report("F probability abs", prob);
}

TEST(Oracle, Delta0) {
  Messages messages;
  Worst t_rel, f_rel;
  for (const int nu : DegreesOfFreedom()) {
    const boost::math::students_t t(nu);
    for (const double a : kAlfa0) {
      for (const double b : kBeta0) {
        const double reference = quantile(t, 1.0 - a / 200.0) + quantile(t, b / 100.0);
        const double deviation = RelativeDeviation(Delta0T(nu, a, b, messages.Sink()), reference);
        const std::string at = "nu=" + std::to_string(nu) + " Alfa0=" + std::to_string(a) +
                               " Beta0=" + std::to_string(b);
        EXPECT_LE(deviation, kDelta0TRel) << at;
        t_rel.Update(deviation, at);
      }
    }
  }
  for (int n = 1; n <= 9; ++n) {
    for (const int nu2 : {1, 2, 3, 5, 10, 31, 100, 1000, 10000}) {
      const boost::math::fisher_f f(3 * n, nu2);
      for (const double a : {0.1, 1.0, 5.0}) {
        for (const double b : {50.0, 80.0, 99.0}) {
          const double reference = quantile(f, 1.0 - a / 200.0) + quantile(f, b / 100.0);
          const double deviation =
              RelativeDeviation(Delta0F(3 * n, nu2, a, b, messages.Sink()), reference);
          const std::string at = "nu1=" + std::to_string(3 * n) + " nu2=" + std::to_string(nu2) +
                                 " Alfa0=" + std::to_string(a) + " Beta0=" + std::to_string(b);
          EXPECT_LE(deviation, kDelta0FRel) << at;
          f_rel.Update(deviation, at);
        }
      }
    }
  }
  EXPECT_TRUE(messages.Lines().empty());
  Report("Delta0T rel", t_rel);
  Report("Delta0F rel", f_rel);
}

// ---------------------------------------------------------------------------------------------
// The searches end

TEST(Searches, EndAtPowerHundredAndSignificanceNearZero) {
  // Beta0 = 100 and Alfa0 = 0 ask for the value whose tail probability is 0: the search ends where
  // the tail is within 1e-8 of it.
  Messages messages;
  Worst tail;
  for (const int nu : {1, 2, 3, 10, 100, 10000, 1'000'000}) {
    const boost::math::students_t d(nu);
    for (const double t : {TQuantile(nu, 1.0, messages.Sink()), TCritical(nu, 0.0, messages.Sink()),
                           TCritical(nu, 1e-9, messages.Sink())}) {
      ASSERT_TRUE(std::isfinite(t)) << nu;
      EXPECT_LE(cdf(complement(d, t)), kZeroTargetTail) << nu;
      tail.Update(cdf(complement(d, t)), At(nu, 1.0));
    }
    EXPECT_TRUE(std::isfinite(Delta0T(nu, 0.0, 100.0, messages.Sink()))) << nu;
  }
  for (int n = 1; n <= 9; ++n) {
    for (const int nu2 : {1, 2, 3, 10, 100, 10000}) {
      const boost::math::fisher_f d(3 * n, nu2);
      const double f = FQuantile(3 * n, nu2, 1.0, messages.Sink());
      ASSERT_TRUE(std::isfinite(f)) << At(3 * n, nu2, 1.0);
      EXPECT_LE(cdf(complement(d, f)), kZeroTargetTail) << At(3 * n, nu2, 1.0);
      tail.Update(cdf(complement(d, f)), At(3 * n, nu2, 1.0));
      EXPECT_TRUE(std::isfinite(Delta0F(3 * n, nu2, 0.0, 100.0, messages.Sink())));
    }
  }
  EXPECT_TRUE(messages.Lines().empty());
  Report("tail at zero target", tail);
}

TEST(Searches, NearTheMedianWithVeryLargeDegreesOfFreedom) {
  // With ν of 10^5 and more, ν/(ν + t²) resolves small t so coarsely that two secant points can
  // give the same tail probability before the tail is within 1e-8; the search then keeps the
  // value it reached.
  Worst prob;
  for (const int nu : {300'000, 1'000'000, 10'000'000}) {
    const boost::math::students_t d(nu);
    for (int k = 1; k <= 30; ++k) {
      const double p = 0.5 + k * 1e-4;
      const double t = TQuantile(nu, p);
      ASSERT_TRUE(std::isfinite(t)) << At(nu, p);
      EXPECT_LE(std::fabs(cdf(d, t) - p), kLargeNuProbAbs) << At(nu, p);
      prob.Update(std::fabs(cdf(d, t) - p), At(nu, p));
    }
  }
  Report("large nu near median prob", prob);
}

TEST(Searches, LowProbabilitiesFollowFromTheSameSearch) {
  // Not used by the tests of the adjustment, but the functions are general: t below its median
  // by symmetry, F near 0 by a search kept on the positive side.
  Messages messages;
  Worst t_prob;
  for (const int nu : {1, 3, 25, 1000}) {
    const boost::math::students_t d(nu);
    for (const double p : {0.0, 1e-6, 0.01, 0.2, 0.45}) {
      const double t = TQuantile(nu, p, messages.Sink());
      EXPECT_EQ(t, -TQuantile(nu, 1.0 - p, messages.Sink())) << At(nu, p);
      EXPECT_LE(std::fabs(cdf(d, t) - p), kTProbAbs) << At(nu, p);
      t_prob.Update(std::fabs(cdf(d, t) - p), At(nu, p));
    }
  }
  Report("t low-p probability abs", t_prob);
  Worst prob;
  for (const int nu1 : {1, 3, 9, 27}) {
    for (const int nu2 : {1, 4, 100, 1000}) {
      const boost::math::fisher_f d(nu1, nu2);
      for (const double p : {0.0, 1e-6, 0.01, 0.05, 0.3}) {
        const double f = FQuantile(nu1, nu2, p, messages.Sink());
        EXPECT_GE(f, 0.0) << At(nu1, nu2, p);
        const double deviation = std::fabs(cdf(d, f) - p);
        EXPECT_LE(deviation, kFLowProbAbs) << At(nu1, nu2, p);
        prob.Update(deviation, At(nu1, nu2, p));
      }
    }
  }
  EXPECT_TRUE(messages.Lines().empty());
  Report("F low-p probability abs", prob);
}

TEST(Searches, ArgumentsOutsideTheirRangeGiveNaN) {
  Messages messages;
  const double values[] = {
      TQuantile(0, 0.95, messages.Sink()),     TQuantile(-4, 0.95, messages.Sink()),
      TQuantile(10, 1.2, messages.Sink()),     TQuantile(10, -0.1, messages.Sink()),
      TQuantile(10, kNaN, messages.Sink()),    TCritical(0, 5.0, messages.Sink()),
      TCritical(10, 201.0, messages.Sink()),   TCritical(10, -1.0, messages.Sink()),
      FQuantile(3, 0, 0.95, messages.Sink()),  FQuantile(3, -2, 0.95, messages.Sink()),
      FQuantile(0, 10, 0.95, messages.Sink()), FQuantile(3, 10, 1.5, messages.Sink()),
      FQuantile(3, 10, kNaN, messages.Sink()), Delta0T(0, 0.1, 80.0, messages.Sink()),
      Delta0F(3, 0, 0.1, 80.0, messages.Sink()),
  };
  for (std::size_t i = 0; i < std::size(values); ++i) EXPECT_TRUE(std::isnan(values[i])) << i;
  EXPECT_TRUE(messages.Lines().empty());
}

// The non-centrality of the session test: at λ0 the noncentral F exceeds the test's critical
// value with the power Beta0 (Boost's noncentral F as the oracle).
TEST(Statistics, NoncentralityOfTheGroupTestGivesThePowerBeta0) {
  for (const int nu1 : {1, 3, 9, 27}) {
    for (const int nu2 : {5, 100, 10000}) {
      for (const double a : {0.1, 5.0}) {
        for (const double b : {50.0, 80.0, 95.0}) {
          const std::string at = "nu1=" + std::to_string(nu1) + " nu2=" + std::to_string(nu2) +
                                 " Alfa0=" + std::to_string(a) + " Beta0=" + std::to_string(b);
          const double lambda = NoncentralityF(nu1, nu2, a, b);
          ASSERT_GT(lambda, 0.0) << at;
          const double f_crit = quantile(boost::math::fisher_f(nu1, nu2), 1.0 - a / 100.0);
          const boost::math::non_central_f alternative(nu1, nu2, lambda);
          EXPECT_NEAR(cdf(complement(alternative, f_crit)), b / 100.0, 1e-5) << at;
          EXPECT_NEAR(NoncentralFPower(nu1, nu2, lambda, f_crit), b / 100.0, 1e-5) << at;
        }
      }
    }
  }
  // One observation with ν2 → ∞: λ0 is the square of the familiar δ0 (two-sided 5 %, 80 %: 2.80).
  EXPECT_NEAR(std::sqrt(NoncentralityF(1, 1000000, 5.0, 80.0)), 2.80, 0.01);
}

}  // namespace
}  // namespace lota
