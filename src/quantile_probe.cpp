// A test probe of the normal quantile of a log survivor probability.
#include "call_boundary.h"
#include "normal_quantile.h"

// z with ln(1 - Phi(z)) = log_s for every element of log_s: method 0 by
// the package's own quantile, 1 by R's qnorm, 2 none (a copy of log_s: the
// bench's measure of the loop and the result alone).
extern "C" SEXP mrrlife_quantile_log_survivor_probe(SEXP log_s, SEXP method) {
  BEGIN_RCPP
  using namespace mrrlife;
  const DoubleVector x(log_s);
  const int by = single_integer(method);
  if (by < 0 || by > 2) fail(Failure::invalid_argument, "'method' must be 0, 1 or 2");
  Rcpp::NumericVector out = numeric_result(x.size());
  double* o = out.begin();
  const double* v = x.data();
  const R_xlen_t n = x.size();
  if (by == 0) {
    for (R_xlen_t i = 0; i < n; ++i) o[i] = normal_quantile::quantile_log_survivor(v[i]);
  } else if (by == 1) {
    for (R_xlen_t i = 0; i < n; ++i) o[i] = ::Rf_qnorm5(v[i], 0.0, 1.0, 0, 1);
  } else {
    for (R_xlen_t i = 0; i < n; ++i) o[i] = v[i];
  }
  return out;
  END_RCPP
}
