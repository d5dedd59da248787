// Three-parameter Weibull median-rank regression: the location search of MRRw3pXonY.
#include "failure_positions.h"
#include "shift_search.h"
#include "weibull_regression.h"

namespace mrrlife {

double dR2dx(double t0, const DoubleVector& x, WeibullPlot& plot, double tol) {
  const double h = 0.1 * tol;
  // Both fits overwrite the plot's log lives, so one plot cannot serve two calls at once. With tol
  // = 0.01 the shifts are t0 and t0 - 0.001; stepping down keeps the second below the ceiling
  // whenever t0 is.
  const double r1 = plot.fit(x.data(), t0).r2;
  const double r2 = plot.fit(x.data(), t0 - h).r2;
  return (r1 - r2) / h;
}

}  // namespace mrrlife

extern "C" SEXP MRRw3pXonY(SEXP x, SEXP event, SEXP tol) {
  BEGIN_RCPP
  using namespace mrrlife;
  const DoubleVector life(x);
  const DoubleVector codes(event);
  const double tolerance = single_double(tol);
  const R_xlen_t n = life.size();
  require_same_units(n, codes.size());
  if (n == 0) fail(Failure::invalid_argument, "'x' must have at least one element");

  // The search stays below the first failure coded exactly 1.
  double ceiling = life[n - 1];
  // With lives 5, 8, 12 and codes 0, 1, 1 the ceiling is 8; if no code is 1 the last life stands.
  for (R_xlen_t i = 0; i < n; ++i) {
    if (codes[i] == 1.0) {
      ceiling = life[i];
      break;
    }
  }

  WeibullPlot plot(codes, n);
  const double t0 = core::search_shift(ceiling, tolerance, [&](double s) {
    return dR2dx(s, life, plot, tolerance);
  });
  // The search returns only the shift, so the parameters need one more fit there.
  const FitResult fit = plot.fit(life.data(), t0);

  Rcpp::NumericVector out = numeric_result(4);
  out[0] = fit.first;
  out[1] = fit.second;
  out[2] = t0;
  out[3] = fit.r2;
  return out;
  END_RCPP
}
