// Median ranks: medianRank (Benard's approximation) and medianRank1 (beta medians).
#include "median_rank.h"

namespace mrrlife {

int rank_count(const double* event, R_xlen_t n) {
  double sum = 0.0;
  for (R_xlen_t i = 0; i < n; ++i) sum += event[i];
  return truncate_to<int>(sum);
}

Rcpp::NumericVector median_ranks(SEXP event, RankMethod method) {
  const std::vector<double> e = numeric_column(event);
  const R_xlen_t n_units = static_cast<R_xlen_t>(e.size());
  const double N = static_cast<double>(n_units);

  // The number of failures is the sum of the codes, truncated toward zero
  // to 32 bits; a negative or unrepresentable sum is refused by R's
  // allocator with its own error.
  const int n_failures = rank_count(e.data(), n_units);
  Rcpp::NumericVector out = numeric_result(n_failures);
  double* result = out.begin();

  adjusted_ranks(e.data(), n_units, n_failures, [&](R_xlen_t i, R_xlen_t, double a) {
    if (method == RankMethod::benard) {
      result[i] = (a - 0.3) / (N + 0.4);
    } else {
      // qbeta() may warn, and a warning may be turned into an error
      const double shape1 = a, shape2 = N - a + 1.0;
      double q = 0.0;
      protected_call([&] { q = R::qbeta(0.5, shape1, shape2, 1, 0); return R_NilValue; });
      result[i] = q;
    }
  });
  return out;
}

}  // namespace mrrlife

extern "C" SEXP medianRank(SEXP event) {
  BEGIN_RCPP
  return mrrlife::median_ranks(event, mrrlife::RankMethod::benard);
  END_RCPP
}

extern "C" SEXP medianRank1(SEXP event) {
  BEGIN_RCPP
  return mrrlife::median_ranks(event, mrrlife::RankMethod::beta_median);
  END_RCPP
}
