// Two-parameter Weibull median-rank regression, X on Y: MRRw2pXonY.
#include "weibull_regression.h"

namespace mrrlife {

void require_same_units(R_xlen_t n_x, R_xlen_t n_event) {
  if (n_x != n_event)
    fail(Failure::invalid_argument, "'x' and 'event' must have the same length");
}

namespace {
constexpr const char* too_few_failures =
    "'event' gives more median ranks (the sum of its values) than it has "
    "failures (values > 0): code a failure 1 and a suspension 0";
}  // namespace

void require_ranks_within_failures(const DoubleVector& event) {
  R_xlen_t failures = 0;
  for (R_xlen_t i = 0; i < event.size(); ++i) failures += event[i] > 0.0;
  const int ranks = rank_count(event.data(), event.size());
  if (ranks > 0 && ranks > failures) fail(Failure::invalid_argument, too_few_failures);
}

std::vector<R_xlen_t> failure_positions(const DoubleVector& event, R_xlen_t m) {
  std::vector<R_xlen_t> rows(static_cast<std::size_t>(m));
  R_xlen_t k = 0;
  for (R_xlen_t i = 0; i < event.size(); ++i) {
    if (!(event[i] > 0.0)) continue;  // suspensions, NaN included
    if (k >= m) matrix_failure(Failure::logic_error, text::index_out_of_bounds);
    rows[static_cast<std::size_t>(k++)] = i;
  }
  if (k < m) fail(Failure::invalid_argument, too_few_failures);
  return rows;
}

WeibullPlot::WeibullPlot(const DoubleVector& event, R_xlen_t n_units) {
  require_same_units(n_units, event.size());
  require_ranks_within_failures(event);
  const Rcpp::NumericVector F = median_ranks(event.sexp(), RankMethod::benard);
  const R_xlen_t m = F.size();
  rows_ = failure_positions(event, m);
  u_.resize(static_cast<std::size_t>(m));
  v_.resize(static_cast<std::size_t>(m));
  for (R_xlen_t k = 0; k < m; ++k) u_[static_cast<std::size_t>(k)] = core::weibull_ordinate(F[k]);
}

FitResult WeibullPlot::fit(const double* x, double shift) {
  const std::size_t m = rows_.size();
  for (std::size_t k = 0; k < m; ++k) v_[k] = std::log(x[rows_[k]] - shift);
  const LineFit line = fit_line(u_.data(), v_.data(), m);
  return FitResult{std::exp(line.b0), 1.0 / line.b1, line.r2};
}

FitResult fit_weibull2p(const double* x, R_xlen_t n, SEXP event) {
  const DoubleVector e(event);
  WeibullPlot plot(e, n);
  return plot.fit(x, 0.0);
}

}  // namespace mrrlife

extern "C" SEXP MRRw2pXonY(SEXP x, SEXP event) {
  BEGIN_RCPP
  using namespace mrrlife;
  const DoubleVector life(x);
  const DoubleVector codes(event);
  const FitResult fit = fit_weibull2p(life.data(), life.size(), codes.sexp());
  Rcpp::NumericVector out = numeric_result(3);
  out[0] = fit.first;
  out[1] = fit.second;
  out[2] = fit.r2;
  return out;
  END_RCPP
}
