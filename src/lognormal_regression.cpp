// Lognormal median-rank regressions, X on Y and Y on X: MRRln2pXonY, MRRln2pYonX.
#include <cmath>
#include <vector>

#include "call_boundary.h"
#include "failure_positions.h"
#include "line_fit.h"
#include "median_rank.h"

namespace mrrlife {

namespace {

enum class Direction {
  x_on_y,  // ln t = mu + sigma z
  y_on_x   // z = -mu / sigma + ln t / sigma
};

Rcpp::NumericVector fit_lognormal(SEXP x, SEXP event, SEXP method, Direction direction) {
  const DoubleVector life(x);
  const DoubleVector codes(event);
  const IntegerVector choice(method);
  require_same_units(life.size(), codes.size());
  require_length(choice.size(), 1, "'method' must have at least one element");
  const RankMethod ranks = choice[0] == 1 ? RankMethod::beta_median : RankMethod::benard;

  require_ranks_within_failures(codes);
  const Rcpp::NumericVector F = median_ranks(codes.sexp(), ranks);
  const R_xlen_t m = F.size();
  const std::vector<R_xlen_t> rows = failure_positions(codes, m);

  std::vector<double> z(static_cast<std::size_t>(m)), log_life(static_cast<std::size_t>(m));
  for (R_xlen_t k = 0; k < m; ++k) {
    const std::size_t j = static_cast<std::size_t>(k);
    z[j] = R::qnorm(F[k], 0.0, 1.0, 1, 0);
    log_life[j] = std::log(life[rows[j]]);
  }

  Rcpp::NumericVector out = numeric_result(3);
  const std::size_t n = static_cast<std::size_t>(m);
  if (direction == Direction::x_on_y) {
    const LineFit line = fit_line(z.data(), log_life.data(), n);
    out[0] = line.b0;
    out[1] = line.b1;
    out[2] = line.r2;
  } else {
    const LineFit line = fit_line(log_life.data(), z.data(), n);
    out[0] = -line.b0 / line.b1;
    out[1] = 1.0 / line.b1;
    out[2] = line.r2;
  }
  return out;
}

}  // namespace

}  // namespace mrrlife

// The X-on-Y fit has a symbol decorated with its argument types, which
// callers may look up, and a plain one for .Call (lognormal_plain_symbol.c).
SEXP MRRln2pXonY(SEXP x, SEXP event, SEXP method) {
  BEGIN_RCPP
  return mrrlife::fit_lognormal(x, event, method, mrrlife::Direction::x_on_y);
  END_RCPP
}

extern "C" SEXP mrrlife_MRRln2pXonY(SEXP x, SEXP event, SEXP method) {
  BEGIN_RCPP
  return mrrlife::fit_lognormal(x, event, method, mrrlife::Direction::x_on_y);
  END_RCPP
}

extern "C" SEXP MRRln2pYonX(SEXP x, SEXP event, SEXP method) {
  BEGIN_RCPP
  return mrrlife::fit_lognormal(x, event, method, mrrlife::Direction::y_on_x);
  END_RCPP
}
