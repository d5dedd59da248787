// Median ranks of the failures of a sample with suspensions, for the in-library callers.
#ifndef MRRLIFE_MEDIAN_RANK_H
#define MRRLIFE_MEDIAN_RANK_H

#include "call_boundary.h"

namespace mrrlife {

enum class RankMethod {
  benard,      // (a - 0.3) / (N + 0.4)
  beta_median  // median of Beta(a, N - a + 1)
};

// The number of median ranks the codes ask for: their sum, truncated toward
// zero to 32 bits (negative, or the most negative value when the sum is not
// representable).
int rank_count(const double* event, R_xlen_t n);

// The median ranks of the failures in `event` (converted as a numeric
// column), one per failure in data order, with Johnson's adjusted ranks.
Rcpp::NumericVector median_ranks(SEXP event, RankMethod method);

}  // namespace mrrlife

#endif
