// Order-statistic selection: the values at given positions of a sorted array, without sorting it.
#ifndef MRRLIFE_ORDER_SELECT_H
#define MRRLIFE_ORDER_SELECT_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "storage.h"

namespace mrrlife {
namespace core {

// The values at the ascending 0-based positions pos[0..count) of the sorted
// a[lo..hi), written to out; a is reordered.  The values are exactly those
// of a full sort.
inline void select_exact(double* a, std::size_t lo, std::size_t hi, const std::size_t* pos,
                         std::size_t count, double* out) {
  if (count == 0) return;
  const std::size_t mid = count / 2;
  const std::size_t p = pos[mid];
  std::nth_element(a + lo, a + p, a + hi);
  // positions equal to p share its value
  std::size_t left = mid, right = mid + 1;
  out[mid] = a[p];
  while (left > 0 && pos[left - 1] == p) out[--left] = a[p];
  while (right < count && pos[right] == p) out[right++] = a[p];
  select_exact(a, lo, p, pos, left, out);
  select_exact(a, p + 1, hi, pos + right, count - right, out + right);
}

// Working storage of the selection: a sample of at most `capacity` values.
struct SelectScratch {
  static constexpr std::size_t capacity = 2048;
  Storage<double> sample;
};

// One pass over a[0..n) with three ascending brackets [lo, hi], each above
// the previous one (hi[b] < lo[b + 1]; an unused bracket is [+inf, +inf]):
// counts the values below each bracket and not above it, and moves the
// values inside any bracket to the front (a stays a permutation of its
// values).  A value is inside a bracket when an odd number of the six
// comparisons hold.  Returns the number of values moved.
inline std::size_t bracket_pass(double* a, std::size_t n, const double* lo,
                                       const double* hi, std::size_t* below,
                                       std::size_t* not_above) {
  const double lo0 = lo[0], lo1 = lo[1], lo2 = lo[2], hi0 = hi[0], hi1 = hi[1], hi2 = hi[2];
  std::size_t b0 = 0, b1 = 0, b2 = 0, h0 = 0, h1 = 0, h2 = 0, front = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double v = a[i];
    const std::size_t c0 = v < lo0, c1 = v < lo1, c2 = v < lo2;
    const std::size_t d0 = v <= hi0, d1 = v <= hi1, d2 = v <= hi2;
    b0 += c0;
    b1 += c1;
    b2 += c2;
    h0 += d0;
    h1 += d1;
    h2 += d2;
    const std::size_t in = (c0 + c1 + c2 + d0 + d1 + d2) & 1u;
    // a swap of a[front] and a[i] when v is inside, without a branch:
    // j is front when v is inside and i otherwise
    const std::size_t j = i - ((i - front) & (std::size_t(0) - in));
    a[i] = a[j];
    a[j] = v;
    front += in;
  }
  below[0] = b0;
  below[1] = b1;
  below[2] = b2;
  not_above[0] = h0;
  not_above[1] = h1;
  not_above[2] = h2;
  return front;
}

// The same as select_exact() on a[0..n) for up to three positions, faster
// on large arrays: the first values (a random sample, as the values stand
// in the order of independent simulated samples) bracket each position by
// two values; one pass counts the values below each bracket and moves those
// inside to the front, where the exact selection runs on a few percent of
// the values, and recursively so.  A bracket that misses its position, as
// it may on other input, falls back to the exact selection on the whole
// array.  The values must be finite: +inf would count as inside an unused
// bracket [+inf, +inf].
inline void select_positions(double* a, std::size_t n, const std::size_t* pos, std::size_t count,
                             double* out, SelectScratch& scratch) {
  const std::size_t q = std::min(std::size_t(SelectScratch::capacity), n / 16);
  if (count == 0 || count > 3 || q < 64) {
    select_exact(a, 0, n, pos, count, out);
    return;
  }
  double* sample = scratch.sample.get();
  std::copy(a, a + q, sample);
  std::sort(sample, sample + q);

  // brackets [lo, hi] of the positions, merged where they touch
  const double inf = std::numeric_limits<double>::infinity();
  double lo[3] = {inf, inf, inf}, hi[3] = {inf, inf, inf};
  std::size_t brackets = 0, owner[3];
  for (std::size_t k = 0; k < count; ++k) {
    const double f = (static_cast<double>(pos[k]) + 0.5) / static_cast<double>(n);
    const double r = f * static_cast<double>(q);
    const double margin = 3.0 * std::sqrt(static_cast<double>(q) * f * (1.0 - f)) + 3.0;
    const double rlo = r - margin, rhi = r + margin;
    const double l = rlo < 0.0 ? -inf : sample[static_cast<std::size_t>(rlo)];
    const double h = rhi >= static_cast<double>(q - 1) ? inf : sample[static_cast<std::size_t>(rhi) + 1];
    if (brackets > 0 && l <= hi[brackets - 1]) {
      hi[brackets - 1] = std::max(hi[brackets - 1], h);
    } else {
      lo[brackets] = l;
      hi[brackets] = h;
      ++brackets;
    }
    owner[k] = brackets - 1;
  }

  // one pass: values below each bracket counted, values inside moved to the front
  std::size_t below[3], not_above[3], inside[3];
  const std::size_t front = bracket_pass(a, n, lo, hi, below, not_above);
  for (std::size_t b = 0; b < 3; ++b) inside[b] = not_above[b] - below[b];

  // the front holds the brackets' values in bracket order
  std::size_t local[3];
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t b = owner[k];
    if (pos[k] < below[b] || pos[k] >= below[b] + inside[b]) {
      select_exact(a, 0, n, pos, count, out);
      return;
    }
    std::size_t offset = 0;
    for (std::size_t c = 0; c < b; ++c) offset += inside[c];
    local[k] = pos[k] - below[b] + offset;
  }
  // the moved values keep their order, so they are a random sample too
  if (2 * front <= n)
    select_positions(a, front, local, count, out, scratch);
  else
    select_exact(a, 0, front, local, count, out);
}

}  // namespace core
}  // namespace mrrlife

#endif
