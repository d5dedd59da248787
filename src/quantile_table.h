// The tabulated quantiles of a log survivor probability (normal_quantile.h,
// logistic_quantile.h): z as a function of E = -log_s, a polynomial of
// degree 8 in t = (E - c) / h on each of 16 equal pieces of a binade of E
// (midpoint c, half-width h), the piece found from the bits of E and t
// exact: z = a0 + (a0' + t P(t)), a0 + a0' the quantile at the midpoint to
// twice double precision, or, on the rows [first, last] of the pieces
// around z = 0 at E = ln 2, z = (E - ln 2) P(t) so that z keeps its
// relative accuracy.  tools/fit-quantile-table.R fits the tables.
#ifndef MRRLIFE_QUANTILE_TABLE_H
#define MRRLIFE_QUANTILE_TABLE_H

#include <cstdint>
#include <cstring>

namespace mrrlife {
namespace quantile_table {

constexpr double ln2_hi = 0.6931471805599453, ln2_lo = 2.3190468138462996e-17;

// z for 2^low_binade <= E < 2^(low_binade + rows / 16); rows in the
// product form from first to last
template <int low_binade>
inline double evaluate(const double (*table)[10], unsigned first, unsigned last, double E) {
  std::uint64_t b;
  std::memcpy(&b, &E, sizeof b);
  const unsigned binade = static_cast<unsigned>(b >> 52) - static_cast<unsigned>(1023 + low_binade);
  const unsigned piece = static_cast<unsigned>(b >> 48) & 15u;
  const unsigned row = binade * 16u + piece;
  // m = E / 2^floor(log2 E) in [1, 2), and t = 32 (m - midpoint), exact
  b = (b & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull;
  double m;
  std::memcpy(&m, &b, sizeof m);
  const double t = (m - (1.0 + (piece + 0.5) / 16.0)) * 32.0;
  const double* a = table[row];
  const double t2 = t * t;
  const double p = (a[2] + t * a[3]) + t2 * (a[4] + t * a[5]) +
                   t2 * t2 * ((a[6] + t * a[7]) + t2 * (a[8] + t * a[9]));
  const double z = a[0] + (a[1] + t * p);
  if (row - first > last - first) return z;
  return ((E - ln2_hi) - ln2_lo) * z;
}

}  // namespace quantile_table
}  // namespace mrrlife

#endif
