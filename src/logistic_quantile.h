// The standard logistic quantile of a log survivor probability: the z with
// ln(1 - G(z)) = log_s, G(z) = 1 / (1 + e^-z), that is z = ln(e^E - 1) for
// E = -log_s, over the whole range of log_s, as accurate as
// ln(-expm1(log_s)) - log_s and about as fast as one table look-up
// (tests/testthat/test-logistic-quantile.R measures the error against a
// double-double reference, in units of the larger of ulp(z) and the change
// in z that one ulp of E makes):
//  - 2^-10 <= E < 2^6: the table of quantile_table.h, on [1/2, 1.1875)
//    around z = 0 in the product form; its relative error in exact
//    arithmetic is below 1e-17;
//  - E >= 2^6: z = E + ln(1 - e^-E) = E, e^-E far below half an ulp of E;
//  - E < 2^-10: z = ln E + ln((e^E - 1) / E), the second term by its
//    series E/2 + E^2/24 - E^4/2880 (the rest below 1e-23).
#ifndef MRRLIFE_LOGISTIC_QUANTILE_H
#define MRRLIFE_LOGISTIC_QUANTILE_H

#include <cmath>
#include <limits>

#include "logistic_quantile_table.h"
#include "quantile_table.h"

namespace mrrlife {
namespace logistic_quantile {

// z with ln(1 - G(z)) = log_s: -Inf at 0, +Inf at -Inf, NaN for NaN and
// log_s > 0.
inline double quantile_log_survivor(double log_s) {
  const double E = -log_s;
  if (!(E > 0.0)) return E == 0.0 ? -std::numeric_limits<double>::infinity() : NAN;
  if (E >= 0.0009765625) {
    return E < 64.0 ? quantile_table::evaluate<-10>(detail::table, detail::product_first,
                                                    detail::product_last, E)
                    : E;
  }
  return std::log(E) + E * (0.5 + E * (1.0 / 24.0 - E * E * (1.0 / 2880.0)));
}

}  // namespace logistic_quantile
}  // namespace mrrlife

#endif
