// Maximum-likelihood Weibull and lognormal fits with likelihood-ratio bounds: mlFit, mlBounds.
#include <algorithm>
#include <vector>

#include "call_boundary.h"
#include "line_fit.h"
#include "location_scale_ml.h"
#include "median_rank.h"
#include "failure_positions.h"

namespace mrrlife {
namespace {

// The sample of an entry point: log lives with the failures first.
struct MlSample {
  std::vector<double> y;
  ml::Sample sample;
};

ml::Model model_of(const IntegerVector& dist) {
  require_length(dist.size(), 1, "'dist' must have at least one element");
  if (dist[0] != 0 && dist[0] != 1)
    fail(Failure::invalid_argument, "'dist' must be 0 (Weibull) or 1 (lognormal)");
  return dist[0] == 0 ? ml::Model::sev : ml::Model::normal;
}

// Checks the units and takes their log lives.  A likelihood with fewer than
// two failures, or with all failures at one life, grows without bound as
// sigma goes to 0 or infinity.
MlSample ml_sample(const DoubleVector& x, const DoubleVector& event) {
  require_same_units(x.size(), event.size());
  const R_xlen_t n = x.size();
  std::size_t failures = 0;
  double lo = 0.0, hi = 0.0;
  for (R_xlen_t i = 0; i < n; ++i) {
    if (!(x[i] > 0.0 && x[i] <= std::numeric_limits<double>::max()))
      fail(Failure::invalid_argument, "'x' must hold positive, finite life values");
    if (event[i] != 0.0 && event[i] != 1.0)
      fail(Failure::invalid_argument, "'event' must be 1 (failure) or 0 (suspension)");
    if (event[i] == 1.0) {
      if (failures == 0 || x[i] < lo) lo = x[i];
      if (failures == 0 || x[i] > hi) hi = x[i];
      ++failures;
    }
  }
  if (failures < 2)
    fail(Failure::invalid_argument, "fewer than two failures: the likelihood has no finite maximum");
  if (lo == hi)
    fail(Failure::invalid_argument,
         "all failures have the same life value: the likelihood has no finite maximum");

  MlSample out;
  out.y.resize(static_cast<std::size_t>(n));
  std::size_t f = 0, s = failures;
  long double sum = 0.0;
  for (R_xlen_t i = 0; i < n; ++i) {
    const double y = std::log(x[i]);
    if (event[i] == 1.0) {
      out.y[f++] = y;
      sum += y;
    } else {
      out.y[s++] = y;
    }
  }
  out.sample = ml::Sample{out.y.data(), failures, static_cast<std::size_t>(n), static_cast<double>(sum)};
  return out;
}

// The start of Newton's method: the rank-regression line of the log life on
// the plot ordinate of the Benard median ranks (for units in ascending
// order), or the mean and standard deviation of the failures' log lives
// when that line has no positive slope.
void rank_start(const DoubleVector& event, const MlSample& data, ml::Model model, double& mu,
                double& s) {
  const std::size_t m = data.sample.failures;
  const Rcpp::NumericVector F = median_ranks(event.sexp(), RankMethod::benard);
  std::vector<double> u(m);
  for (std::size_t k = 0; k < m; ++k)
    u[k] = model == ml::Model::sev ? core::weibull_ordinate(F[k]) : R::qnorm(F[k], 0.0, 1.0, 1, 0);
  core::Line line;
  if (core::solve_line(u.data(), data.y.data(), m, line) && line.b1 > 0.0 &&
      std::isfinite(line.b0) && std::isfinite(line.b1)) {
    mu = line.b0;
    s = std::log(line.b1);
    return;
  }
  const double mean = data.sample.sum_failed / static_cast<double>(m);
  double ss = 0.0;
  for (std::size_t k = 0; k < m; ++k) ss += (data.y[k] - mean) * (data.y[k] - mean);
  mu = mean;
  s = 0.5 * std::log(ss / static_cast<double>(m));
}

constexpr const char* not_converged = "the maximum-likelihood fit did not converge";

ml::Estimate fit_from(const MlSample& data, ml::Model model, double mu0, double s0) {
  ml::Estimate est;
  if (ml::maximise(data.sample, model, mu0, s0, est) != ml::Status::ok)
    fail(Failure::runtime_error, not_converged);
  return est;
}

}  // namespace
}  // namespace mrrlife

// x: life values; event: 1 failure, 0 suspension; dist: 0 Weibull, 1 lognormal.
// Returns mu, sigma, the log-likelihood, the covariance of (mu, ln sigma) as
// var(mu), cov(mu, ln sigma), var(ln sigma), and the number of Newton steps.
extern "C" SEXP mlFit(SEXP x, SEXP event, SEXP dist) {
  BEGIN_RCPP
  using namespace mrrlife;
  const DoubleVector life(x);
  const DoubleVector codes(event);
  const IntegerVector family(dist);
  const ml::Model model = model_of(family);
  const MlSample data = ml_sample(life, codes);
  double mu0, s0;
  rank_start(codes, data, model, mu0, s0);
  const ml::Estimate est = fit_from(data, model, mu0, s0);
  Rcpp::NumericVector out = numeric_result(7);
  out[0] = est.mu;
  out[1] = std::exp(est.s);
  out[2] = ml::log_likelihood(data.sample, est.ll);
  out[3] = est.cov.mumu;
  out[4] = est.cov.mus;
  out[5] = est.cov.ss;
  out[6] = est.iterations;
  return out;
  END_RCPP
}

// Two-sided likelihood-ratio bounds at level conf, from the fit reached
// from start = (mu, sigma).  kind 0: on ln t_p for each standardised
// quantile q in values; 1: on (ln t - mu) / sigma for each log life ln t in
// values; 2: on ln sigma (values are not read).  Returns a matrix with one
// row per bound: estimate, lower, upper.
extern "C" SEXP mlBounds(SEXP x, SEXP event, SEXP dist, SEXP start, SEXP kind, SEXP values,
                         SEXP conf) {
  BEGIN_RCPP
  using namespace mrrlife;
  const DoubleVector life(x);
  const DoubleVector codes(event);
  const IntegerVector family(dist);
  const DoubleVector from(start);
  const IntegerVector quantity(kind);
  const DoubleVector at(values);
  const double level = single_double(conf);

  const ml::Model model = model_of(family);
  require_length(from.size(), 2, "'start' must hold a location and a scale");
  if (!(std::isfinite(from[0]) && from[1] > 0.0 && std::isfinite(from[1])))
    fail(Failure::invalid_argument, "'start' must hold a finite location and a positive, finite scale");
  require_length(quantity.size(), 1, "'kind' must have at least one element");
  if (quantity[0] < 0 || quantity[0] > 2)
    fail(Failure::invalid_argument, "'kind' must be 0 (life), 1 (reliability) or 2 (scale)");
  const ml::Quantity what = static_cast<ml::Quantity>(quantity[0]);
  const R_xlen_t m = what == ml::Quantity::log_scale ? 1 : at.size();
  if (what != ml::Quantity::log_scale)
    for (R_xlen_t i = 0; i < m; ++i)
      if (!std::isfinite(at[i])) fail(Failure::invalid_argument, "'values' must be finite");
  if (!(level > 0.0 && level < 1.0)) fail(Failure::invalid_argument, "'conf' must be between 0 and 1");

  const MlSample data = ml_sample(life, codes);
  const ml::Estimate est = fit_from(data, model, from[0], std::log(from[1]));
  const double cut = 0.5 * R::qchisq(level, 1.0, 1, 0);
  const double z = R::qnorm(0.5 * (1.0 + level), 0.0, 1.0, 1, 0);

  std::vector<double> cells(static_cast<std::size_t>(3 * m));
  for (R_xlen_t i = 0; i < m; ++i) {
    check_interrupt();  // each bound takes several passes over a sample that may be large
    ml::Interval b;
    const double a = what == ml::Quantity::log_scale ? 0.0 : at[i];
    const ml::Status st = ml::lr_interval(data.sample, model, est, what, a, cut, z, b);
    if (st == ml::Status::no_bound)
      fail(Failure::runtime_error,
           "a likelihood-ratio bound was not found: the profile likelihood does not fall to the cut");
    if (st != ml::Status::ok)
      fail(Failure::runtime_error, "a profile-likelihood maximisation did not converge");
    const std::size_t j = static_cast<std::size_t>(i);
    const std::size_t rows = static_cast<std::size_t>(m);
    cells[j] = b.estimate;
    cells[rows + j] = b.lower;
    cells[2 * rows + j] = b.upper;
  }
  return numeric_matrix(cells.data(), m, 3);
  END_RCPP
}
