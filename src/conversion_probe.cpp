// A test-only entry point that exposes the boundary's conversions and failure delivery.
#include "call_boundary.h"

// conversion: 1 a double vector, 2 a numeric column, 3 an integer vector
// (its first element), 4 a double, 5 an integer, 6 a count, 7 a logical;
// 8 raises a matrix-library failure with the text of x; 9 refuses a
// too-short vector (x needs four elements).  Returns the converted value as
// R sees it.
extern "C" SEXP mrrlife_probe(SEXP x, SEXP conversion) {
  BEGIN_RCPP
  using namespace mrrlife;
  const int r = single_integer(conversion);
  switch (r) {
  case 1: {
    DoubleVector v(x);
    Rcpp::NumericVector out = numeric_result(v.size());
    for (R_xlen_t i = 0; i < v.size(); ++i) out[i] = v[i];
    return out;
  }
  case 2: {
    const std::vector<double> c = numeric_column(x);
    return numeric_matrix(c.data(), static_cast<R_xlen_t>(c.size()), 1);
  }
  case 3: {
    IntegerVector v(x);
    return Rcpp::wrap(v.size() > 0 ? v[0] : NA_INTEGER);
  }
  case 4: return Rcpp::wrap(single_double(x));
  case 5: return Rcpp::wrap(single_integer(x));
  case 6: return Rcpp::wrap(static_cast<double>(single_count(x)));
  case 7: return Rcpp::wrap(single_logical(x));
  case 8: {
    const std::string msg = Rcpp::as<std::string>(x);
    matrix_failure(Failure::logic_error, msg);
  }
  case 9: {
    DoubleVector v(x);
    require_length(v.size(), 4, "'control' must have at least 4 elements");
    return Rcpp::wrap(v[3]);
  }
  default: return R_NilValue;
  }
  END_RCPP
}
