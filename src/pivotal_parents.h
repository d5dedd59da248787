// The parents of the simulated samples, Weibull and normal, and their draws from R's stream.
#ifndef MRRLIFE_PIVOTAL_PARENTS_H
#define MRRLIFE_PIVOTAL_PARENTS_H

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "call_boundary.h"
#include "line_fit.h"
#include "r_stream.h"

namespace mrrlife {
namespace core {

// A parent draws one value from R's generator by exactly the arithmetic of
// R's own random-variate function, so a sample equals what R draws from the
// same generator state.  Its raw variates come from a stream (Stream):
// R's uniforms drawn inline (ExpStream) for a parent whose variates are
// uniforms, R's own functions (RStream) otherwise.  Each value is a monotone function of one raw
// variate (a uniform for the Weibull, a standard normal for the normal);
// bucket() maps a raw variate to one of n buckets in the order of the
// values, which lets a sample be ordered in O(n).  With parameters that R's
// function rejects, no variate is drawn and every value is fill().
//
// A parent also names its probability plot: linearise() is the plot
// coordinate of an unreliability, and log_response tells whether the fit
// takes the logarithm of the values.

class WeibullParent {
public:
  WeibullParent(double eta, double beta, std::size_t /* n */)
      : eta_(eta), inv_beta_(1.0 / beta),
        random_(std::isfinite(beta) && std::isfinite(eta) && beta > 0.0 && eta > 0.0),
        fill_(eta == 0.0 ? 0.0 : std::numeric_limits<double>::quiet_NaN()) {}

  // the probability-plot coordinate of an unreliability p
  static double linearise(double p) { return weibull_ordinate(p); }
  // the response of the fit is the logarithm of the life
  static constexpr bool log_response = true;
  // the largest sample sorted by ranks (the buckets are cheap here)
  static constexpr std::size_t rank_limit = 24;

  // the raw variates are R's uniforms
  using Stream = ExpStream;

  bool random() const { return random_; }
  double fill() const { return fill_; }
  double draw(Stream& stream) const { return stream.uniform(); }
  // R's rweibull() raises with the C library's pow(), which differs from
  // R_pow() at the exponent 2 (there R_pow() squares)
  double value(double u) const { return eta_ * std::pow(-std::log(u), inv_beta_); }
  // values decrease with their uniform; top is n - 1
  std::size_t bucket(double u, double nd, double top) const {
    double x = u * nd;
    x = x > 0.0 ? x : 0.0;
    x = x < top ? x : top;
    return static_cast<std::size_t>(static_cast<std::int64_t>(top) - static_cast<std::int64_t>(x));
  }

private:
  double eta_;
  double inv_beta_;
  bool random_;
  double fill_;
};

class NormalParent {
public:
  NormalParent(double mu, double sigma, std::size_t n)
      : mu_(mu), sigma_(sigma),
        random_(!(std::isnan(mu) || !std::isfinite(sigma) || sigma < 0.0) &&
                !(sigma == 0.0 || !std::isfinite(mu))),
        fill_((std::isnan(mu) || !std::isfinite(sigma) || sigma < 0.0)
                  ? std::numeric_limits<double>::quiet_NaN()
                  : mu) {
    // n times the standard normal distribution function at the cell edges
    // of [-span, span]; between edges it is interpolated linearly.
    const double nd = static_cast<double>(n);
    for (std::size_t c = 0; c <= cells; ++c) {
      const double z = -span + (2.0 * span) * static_cast<double>(c) / cells;
      edge_[c] = nd * 0.5 * std::erfc(-z / std::sqrt(2.0));
    }
    for (std::size_t c = 0; c < cells; ++c) rise_[c] = edge_[c + 1] - edge_[c];
    rise_[cells] = 0.0;
  }

  // the probability-plot coordinate of an unreliability p
  static double linearise(double p) { return R::qnorm(p, 0.0, 1.0, 1, 0); }
  // the response of the fit is the value itself
  static constexpr bool log_response = false;
  // the largest sample sorted by ranks (the buckets cost a table look-up)
  static constexpr std::size_t rank_limit = 32;

  // the raw variates are R's norm_rand()
  using Stream = RStream;

  bool random() const { return random_; }
  double fill() const { return fill_; }
  double draw(Stream& /* stream */) const { return norm_rand(); }
  double value(double z) const { return mu_ + sigma_ * z; }
  // values increase with their normal variate; top is n - 1
  std::size_t bucket(double z, double /* nd */, double top) const {
    double x = (z + span) * (cells / (2.0 * span));
    x = x > 0.0 ? x : 0.0;
    x = x < static_cast<double>(cells) ? x : static_cast<double>(cells);
    const std::int64_t c = static_cast<std::int64_t>(x);
    double b = edge_[c] + rise_[c] * (x - static_cast<double>(c));
    b = b < top ? b : top;
    return static_cast<std::size_t>(static_cast<std::int64_t>(b));
  }

private:
  static constexpr std::size_t cells = 64;
  static constexpr double span = 4.0;
  double mu_;
  double sigma_;
  bool random_;
  double fill_;
  std::array<double, cells + 1> edge_;
  std::array<double, cells + 1> rise_;
};

}  // namespace core
}  // namespace mrrlife

#endif
