// Two-parameter Weibull median-rank regression, X on Y: MRRw2pXonY.
#include "weibull_regression.h"

#include <cmath>

#include "failure_positions.h"
#include "line_fit.h"
#include "median_rank.h"

namespace mrrlife {

WeibullPlot::WeibullPlot(const DoubleVector& event, R_xlen_t n_units) {
  require_same_units(n_units, event.size());
  require_ranks_within_failures(event);
  const R_xlen_t m = rank_count(event.data(), event.size());
  if (m < 0) numeric_result(m);  // refused by R's allocator, as median_ranks() is
  rows_ = failure_positions(event, m);
  u_.resize(static_cast<std::size_t>(m));
  v_.resize(static_cast<std::size_t>(m));
  // the ordinate of each median rank as it comes: no vector of the ranks
  benard_ranks(event.data(), event.size(), m, [&](R_xlen_t k, R_xlen_t, double F) {
    u_[static_cast<std::size_t>(k)] = core::weibull_ordinate(F);
  });
}

FitResult WeibullPlot::fit(const double* x, double shift) {
  const std::size_t m = rows_.size();
  // Suspensions are not read. The shift must lie below the life of each failure: at that life the
  // logarithm is minus infinity, above it NaN.
  for (std::size_t k = 0; k < m; ++k) v_[k] = std::log(x[rows_[k]] - shift);
  const LineFit line = fit_line(u_.data(), v_.data(), m);
  // The line is ln(x - shift) = b0 + b1 u, so b0 = 0 and b1 = 0.5 give scale 1 and shape 2.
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
