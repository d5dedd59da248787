// A test-only entry point that runs the location search on a slope function given in R.
#include "call_boundary.h"
#include "shift_search.h"

// Runs the search with ceiling and tol on slope(s), an R function of one
// shift returning one number; returns list(t0, shifts), shifts being every
// shift whose slope was taken, in order.
extern "C" SEXP mrrlife_search_probe(SEXP ceiling, SEXP tol, SEXP slope) {
  BEGIN_RCPP
  using namespace mrrlife;
  const double top = single_double(ceiling);
  const double tolerance = single_double(tol);
  Rcpp::RObject fn(slope);
  std::vector<double> shifts;
  const double t0 = core::search_shift(top, tolerance, [&](double s) {
    shifts.push_back(s);
    SEXP f = fn;
    Rcpp::RObject call(protected_call([&] {
      SEXP arg = PROTECT(Rf_ScalarReal(s));
      SEXP c = Rf_lang2(f, arg);
      UNPROTECT(1);
      return c;
    }));
    Rcpp::RObject value(evaluate(call));
    return single_double(value);
  });
  Rcpp::NumericVector shift(Rcpp::wrap(t0));
  Rcpp::NumericVector taken(Rcpp::wrap(shifts));
  return named_list({{"t0", shift}, {"shifts", taken}});
  END_RCPP
}
