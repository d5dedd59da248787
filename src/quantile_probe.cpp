// A test probe of the normal and logistic quantiles of a log survivor
// probability.
#include "call_boundary.h"
#include "logistic_quantile.h"
#include "normal_quantile.h"

// z with ln(1 - G(z)) = log_s for every element of log_s: method 0 by
// the package's own normal quantile, 1 by R's qnorm, 2 none (a copy of
// log_s: the bench's measure of the loop and the result alone), 3 by the
// package's logistic quantile, 4 by ln(-expm1(log_s)) - log_s.
extern "C" SEXP mrrlife_quantile_log_survivor_probe(SEXP log_s, SEXP method) {
  BEGIN_RCPP
  using namespace mrrlife;
  const DoubleVector x(log_s);
  const int by = single_integer(method);
  if (by < 0 || by > 4) fail(Failure::invalid_argument, "'method' must be 0 to 4");
  Rcpp::NumericVector out = numeric_result(x.size());
  double* o = out.begin();
  const double* v = x.data();
  const R_xlen_t n = x.size();
  if (by == 0) {
    for (R_xlen_t i = 0; i < n; ++i) o[i] = normal_quantile::quantile_log_survivor(v[i]);
  } else if (by == 1) {
    for (R_xlen_t i = 0; i < n; ++i) o[i] = ::Rf_qnorm5(v[i], 0.0, 1.0, 0, 1);
  } else if (by == 3) {
    for (R_xlen_t i = 0; i < n; ++i) o[i] = logistic_quantile::quantile_log_survivor(v[i]);
  } else if (by == 4) {
    for (R_xlen_t i = 0; i < n; ++i) o[i] = std::log(-std::expm1(v[i])) - v[i];
  } else {
    for (R_xlen_t i = 0; i < n; ++i) o[i] = v[i];
  }
  return out;
  END_RCPP
}
