// The sample generator on an observed pattern of failures and suspensions: exponential spacings at the numbers at risk.
#ifndef MRRLIFE_PATTERN_SAMPLE_H
#define MRRLIFE_PATTERN_SAMPLE_H

#include <cmath>
#include <cstddef>

#include "call_boundary.h"
#include "family_table.h"
#include "line_fit.h"
#include "r_stream.h"
#include "storage.h"

namespace mrrlife {
namespace core {

// A parent of the pattern generator turns the failure time E of a standard
// exponential into the response of the fit, the log life, and tells whether
// its parameters allow a draw at all (with parameters that R's own
// random-variate function rejects, none is drawn).  linearise() is the plot
// coordinate of an unreliability, as for the parents of complete samples.

// Weibull with scale eta and shape beta: ln t = ln eta + ln(E) / beta.
class WeibullPatternParent {
public:
  WeibullPatternParent(double eta, double beta)
      : log_eta_(std::log(eta)), inv_beta_(1.0 / beta),
        random_(std::isfinite(eta) && std::isfinite(beta) && eta > 0.0 && beta > 0.0) {}
  static double linearise(double p) { return weibull_ordinate(p); }
  bool random() const { return random_; }
  double log_life(double E) const { return log_eta_ + std::log(E) * inv_beta_; }

private:
  double log_eta_;
  double inv_beta_;
  bool random_;
};

// Lognormal with log-mean mu and log-sd sigma: ln t = mu + sigma z, where z
// is the normal quantile of 1 - exp(-E), taken on the log scale of the
// upper tail, qnorm(-E, lower.tail = FALSE, log.p = TRUE), so that small E
// keep their accuracy.
class NormalPatternParent {
public:
  NormalPatternParent(double mu, double sigma)
      : mu_(mu), sigma_(sigma), random_(std::isfinite(mu) && std::isfinite(sigma) && sigma >= 0.0) {}
  static double linearise(double p) { return R::qnorm(p, 0.0, 1.0, 1, 0); }
  bool random() const { return random_; }
  double log_life(double E) const { return mu_ + sigma_ * Rf_qnorm5(-E, 0.0, 1.0, 0, 1); }

private:
  double mu_;
  double sigma_;
  bool random_;
};

// Any family of the table with standard distribution G (base B): the
// response is u = mu + sigma z on the family's scale (ln t or t), z the
// standard quantile of 1 - exp(-E) taken on the log scale of the survivor,
// G^-1 at ln(1 - G) = -E, so that neither tail loses digits.  The SEV base
// gives the Weibull's ln(E) with the arithmetic of the parent above: with
// mu = ln eta and sigma = 1 / beta the responses are its own bit for bit.
// The normal base takes the package's quantile (normal_quantile.h, within
// 2 ulp of the true one), about a quarter of the time of R's qnorm, which
// the lognormal parent above keeps: their responses agree to the accuracy
// of the two.  The logistic base likewise takes a table look-up for
// ln(e^E - 1) (logistic_quantile.h) instead of a log and an expm1.
// linearise() is the family's rank axis; on SEV paper
// it is the Weibull ordinate of the parent above.  Drawn from while mu and
// sigma are finite and sigma >= 0.
template <family::Base B>
class LocationScalePatternParent {
public:
  LocationScalePatternParent(double mu, double sigma)
      : mu_(mu), sigma_(sigma),
        random_(std::isfinite(mu) && std::isfinite(sigma) && sigma >= 0.0) {}
  static double linearise(double p) {
    return B == family::Base::sev ? weibull_ordinate(p) : family::quantile(B, p);
  }
  bool random() const { return random_; }
  double log_life(double E) const {
    return mu_ + sigma_ * family::quantile_log_survivor(B, -E);
  }

private:
  double mu_;
  double sigma_;
  bool random_;
};

}  // namespace core

// Samples on the pattern of n units in ascending order of life, event[i]
// 1 for a failure and 0 for a suspension.  Failure k (of r) stands at
// position j_k (1-based) with m_k = n - j_k + 1 units at risk just before
// it: a suspension leaves at the failure before it, or is never at risk when
// it comes before the first failure.  Each sample draws r standard
// exponentials Z_k from R's generator (R's exp_rand, in order, drawn inline
// under the Mersenne-Twister: r_stream.h) and forms
// E_k = Z_1/m_1 + ... + Z_k/m_k, the failure times of a standard exponential
// parent under that pattern of removals.  They come out increasing, so the
// log lives need no sort.  A generator of the simulation loop
// (pivotal_loop.h); event must hold only 0 and 1.
template <class Parent>
class PatternSample {
public:
  PatternSample(const Parent& parent, const double* event, std::size_t n) : parent_(parent) {
    for (std::size_t i = 0; i < n; ++i) r_ += event[i] == 1.0;
    allocate(at_risk_, r_);
    double* m = at_risk_.get();
    for (std::size_t i = 0, k = 0; i < n; ++i)
      if (event[i] == 1.0) m[k++] = static_cast<double>(n - i);
  }

  std::size_t size() const { return r_; }

  // One sample into v[0..r): false when a value is not finite, after the
  // whole sample has been drawn, or at once, drawing nothing, when the
  // parent cannot be drawn from.
  bool next(double* v) {
    if (r_ == 0) return true;
    if (!parent_.random()) return false;
    const double* m = at_risk_.get();
    // the exponentials in one block, then their running sums, then the
    // log lives: each loop free of the others' latencies
    stream_.exponentials(v, r_);
    double E = 0.0;
    for (std::size_t k = 0; k < r_; ++k) v[k] = E += v[k] / m[k];
    bool finite = true;
    for (std::size_t k = 0; k < r_; ++k) {
      v[k] = parent_.log_life(v[k]);
      finite &= std::isfinite(v[k]);
    }
    return finite;
  }

private:
  const Parent& parent_;
  std::size_t r_ = 0;
  core::Storage<double> at_risk_;
  core::ExpStream stream_;
};

}  // namespace mrrlife

#endif
