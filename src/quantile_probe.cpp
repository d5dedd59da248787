// A test probe of the normal quantile of a log survivor probability.
#include "call_boundary.h"
#include "normal_quantile.h"

// z with ln(1 - Phi(z)) = log_s for every element of log_s: by the
// package's own approximation, or with `r_qnorm` by R's qnorm (the
// bench's side-by-side contender).
extern "C" SEXP mrrlife_quantile_log_survivor_probe(SEXP log_s, SEXP r_qnorm) {
  BEGIN_RCPP
  using namespace mrrlife;
  const DoubleVector x(log_s);
  const bool by_r = single_logical(r_qnorm);
  Rcpp::NumericVector out = numeric_result(x.size());
  double* o = out.begin();
  const double* v = x.data();
  const R_xlen_t n = x.size();
  if (by_r) {
    for (R_xlen_t i = 0; i < n; ++i) o[i] = ::Rf_qnorm5(v[i], 0.0, 1.0, 0, 1);
  } else {
    for (R_xlen_t i = 0; i < n; ++i) o[i] = normal_quantile::quantile_log_survivor(v[i]);
  }
  return out;
  END_RCPP
}
