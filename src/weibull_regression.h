// The two-parameter Weibull rank regression, shared with the three-parameter fit: the Weibull plot and its fit.
#ifndef MRRLIFE_WEIBULL_REGRESSION_H
#define MRRLIFE_WEIBULL_REGRESSION_H

#include <vector>

#include "call_boundary.h"

namespace mrrlife {

// A fit result: first parameter, second parameter, R-squared.
struct FitResult {
  double first;
  double second;
  double r2;
};

// The Weibull plot of a sample whose failures and median ranks are fixed
// by its event codes.  Each fit takes the life values of the same units
// from a vector, less a shift, and fits ln(x - shift) on the plot ordinate;
// a fit allocates nothing.
class WeibullPlot {
public:
  // `event` describes n_units units; refused when its length differs.
  WeibullPlot(const DoubleVector& event, R_xlen_t n_units);

  // Scale, shape and R-squared of the line through the failures of x
  // (n_units values) less `shift`.
  FitResult fit(const double* x, double shift);

private:
  std::vector<R_xlen_t> rows_;  // position of each failure among the units
  std::vector<double> u_;       // plot ordinate of each failure
  std::vector<double> v_;       // log life of each failure, per fit
};

// The two-parameter Weibull fit of n life values with their event codes.
FitResult fit_weibull2p(const double* x, R_xlen_t n, SEXP event);

// The slope of R-squared of the fit of x - t0 with respect to the shift
// t0: the backward difference quotient with step 0.1 * tol.
double dR2dx(double t0, const DoubleVector& x, WeibullPlot& plot, double tol);

}  // namespace mrrlife

#endif
