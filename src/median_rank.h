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

// Johnson's adjusted ranks of the first `limit` failures (codes above 0)
// of n units in order: take(k, i, a) for the k-th failure, unit i.
template <class Take>
inline void adjusted_ranks(const double* event, R_xlen_t n, R_xlen_t limit, Take take) {
  const double N = static_cast<double>(n);
  double a = 0.0;  // adjusted rank reached so far
  R_xlen_t k = 0;
  for (R_xlen_t j = 1; j <= n; ++j) {
    if (!(event[j - 1] > 0.0)) continue;  // a suspension keeps the adjusted rank
    const double r = static_cast<double>(n - j + 1);  // reverse rank
    a = ((a * r) + N + 1.0) / (r + 1.0);
    if (k < limit) take(k++, j - 1, a);
  }
}

// Benard's ranks of them, as median_ranks() gives them, without a vector
// of them: take(k, i, F).
template <class Take>
inline void benard_ranks(const double* event, R_xlen_t n, R_xlen_t limit, Take take) {
  const double N = static_cast<double>(n);
  adjusted_ranks(event, n, limit,
                 [&](R_xlen_t k, R_xlen_t i, double a) { take(k, i, (a - 0.3) / (N + 0.4)); });
}

}  // namespace mrrlife

#endif
