// The standard normal quantile of a log survivor probability: the z with
// ln(1 - Phi(z)) = log_s, within 2 units in the last place (ulp) over the
// whole range of log_s, from -5e-324 (z near -38.5) to -Inf, and within
// 1.5 units of the larger of ulp(z) and the change in z that one ulp of
// log_s makes (near z = 0 no arithmetic on log_s in doubles does better).
// tests/testthat/test-normal-quantile.R measures it against a
// double-double reference, tools/normal-quantile-accuracy.R by region.
//
// In E = -log_s, the failure time of a standard exponential, S = e^-E:
//  - 2^-10 <= E < 2^10: the table of quantile_table.h, on [1/2, 1.1875)
//    in the product form; its relative error in exact arithmetic is below
//    1e-17;
//  - E >= 2^10: Newton steps on the asymptotic equation of the tail,
//    z^2 / 2 + ln(z sqrt(2 pi)) - ln M(z) = E,
//    M(z) = z (1 - Phi(z)) / phi(z) = 1 - 1/z^2 + 3/z^4 - ...;
//  - E < 2^-10: by symmetry z = -z_upper(L), L = -ln(1 - e^-E) in
//    (6.9, 745) from the table, the log taken as ln E + ln((1 - e^-E) / E)
//    with the second term by its series.
// No allocation and no R calls; the common path is a table look-up and a
// polynomial, without division.
#ifndef MRRLIFE_NORMAL_QUANTILE_H
#define MRRLIFE_NORMAL_QUANTILE_H

#include <cmath>
#include <limits>

#include "normal_quantile_table.h"
#include "quantile_table.h"

namespace mrrlife {
namespace normal_quantile {
namespace detail {

constexpr double table_low = 0.0009765625, table_high = 1024.0;

// z for table_low <= E < table_high
inline double tabulated(double E) {
  return quantile_table::evaluate<-10>(table, product_first, product_last, E);
}

constexpr double ln_4pi = 2.531024246969290792167;

// The upper quantile for L >= table_high: Newton on
// G(v) = v + ln(4 pi v) / 2 - ln M - L for v = z^2 / 2, M by its
// asymptotic series in x = 1 / z^2 (the terms left out are below 1e-17
// for z > 38), from v = L - ln(4 pi L) / 2.
inline double deep_tail(double L) {
  if (L == std::numeric_limits<double>::infinity()) return L;
  double v = L - 0.5 * (ln_4pi + std::log(L));
  for (int i = 0; i < 3; ++i) {
    const double x = 0.5 / v;
    const double m1 = x * (-1.0 + x * (3.0 + x * (-15.0 + x * (105.0 + x * (-945.0 + x * 10395.0)))));
    const double g = (v - L) + 0.5 * (ln_4pi + std::log(v)) - std::log1p(m1);
    v -= g / (1.0 + x + 2.0 * x * x);
  }
  return v < 8e307 ? std::sqrt(2.0 * v) : 1.4142135623730950488 * std::sqrt(v);
}

}  // namespace detail

// z with ln(1 - Phi(z)) = log_s: -Inf at 0, +Inf at -Inf, NaN for NaN and
// log_s > 0.
inline double quantile_log_survivor(double log_s) {
  const double E = -log_s;
  if (!(E > 0.0)) return E == 0.0 ? -std::numeric_limits<double>::infinity() : NAN;
  if (E >= detail::table_low) {
    return E < detail::table_high ? detail::tabulated(E) : detail::deep_tail(E);
  }
  // ln(1 - e^-E) = ln E - E/2 + E^2/24 - E^4/2880 + ..., the rest below 1e-23
  const double log_p = std::log(E) + E * (-0.5 + E * (1.0 / 24.0 - E * E * (1.0 / 2880.0)));
  return -detail::tabulated(-log_p);
}

}  // namespace normal_quantile
}  // namespace mrrlife

#endif
