// Order-statistic selection: the values at given positions of a sorted array, without sorting it.
#ifndef MRRLIFE_ORDER_SELECT_H
#define MRRLIFE_ORDER_SELECT_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "kernel_path.h"
#include "storage.h"

#if defined(MRRLIFE_HAVE_SSE2)
#include <emmintrin.h>
#endif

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

// Working storage of the selection: a sample of at most `capacity` values,
// and optionally room for a copy of the candidates of the first pass over
// arrays of up to buffer_size values.
struct SelectScratch {
  static constexpr std::size_t capacity = 2048;
  Storage<double> sample;
  Storage<double> buffer;
  std::size_t buffer_size = 0;
  // room for arrays of n values; without it the selection works in place
  void reserve(std::size_t n) {
    buffer_size = buffer.allocate(n) ? n : 0;
  }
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

// One pass over a[0..n) with three ascending brackets as for
// bracket_pass(): counts the values below each bracket and copies those
// inside any bracket to out[0..) in their order, a left as it is; out has
// room for n values.  Returns the number copied.  The kernels give the same
// counts and copies.
inline std::size_t bracket_copy_scalar(const double* a, std::size_t n, const double* lo,
                                       const double* hi, std::size_t* below, double* out) {
  const double lo0 = lo[0], lo1 = lo[1], lo2 = lo[2], hi0 = hi[0], hi1 = hi[1], hi2 = hi[2];
  std::size_t b0 = 0, b1 = 0, b2 = 0, front = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double v = a[i];
    const std::size_t c0 = v < lo0, c1 = v < lo1, c2 = v < lo2;
    const std::size_t d0 = v <= hi0, d1 = v <= hi1, d2 = v <= hi2;
    b0 += c0;
    b1 += c1;
    b2 += c2;
    // inside a bracket: not below it and not above it
    out[front] = v;
    front += (c0 ^ d0) | (c1 ^ d1) | (c2 ^ d2);
  }
  below[0] = b0;
  below[1] = b1;
  below[2] = b2;
  return front;
}

#if defined(MRRLIFE_HAVE_SSE2)
// SSE2: two values a step, the counts kept in the lanes of three registers.
inline std::size_t bracket_copy_sse2(const double* a, std::size_t n, const double* lo,
                                     const double* hi, std::size_t* below, double* out) {
  const __m128d l0 = _mm_set1_pd(lo[0]), l1 = _mm_set1_pd(lo[1]), l2 = _mm_set1_pd(lo[2]);
  const __m128d h0 = _mm_set1_pd(hi[0]), h1 = _mm_set1_pd(hi[1]), h2 = _mm_set1_pd(hi[2]);
  __m128i b0 = _mm_setzero_si128(), b1 = b0, b2 = b0;
  std::size_t front = 0, i = 0;
  for (; i + 2 <= n; i += 2) {
    const __m128d v = _mm_loadu_pd(a + i);
    const __m128d c0 = _mm_cmplt_pd(v, l0), c1 = _mm_cmplt_pd(v, l1), c2 = _mm_cmplt_pd(v, l2);
    const __m128d d0 = _mm_cmple_pd(v, h0), d1 = _mm_cmple_pd(v, h1), d2 = _mm_cmple_pd(v, h2);
    // subtracting all ones (-1) counts a value below the bracket
    b0 = _mm_sub_epi64(b0, _mm_castpd_si128(c0));
    b1 = _mm_sub_epi64(b1, _mm_castpd_si128(c1));
    b2 = _mm_sub_epi64(b2, _mm_castpd_si128(c2));
    const __m128d in =
        _mm_or_pd(_mm_or_pd(_mm_xor_pd(c0, d0), _mm_xor_pd(c1, d1)), _mm_xor_pd(c2, d2));
    const int mask = _mm_movemask_pd(in);
    _mm_store_sd(out + front, v);
    front += static_cast<std::size_t>(mask & 1);
    _mm_storeh_pd(out + front, v);
    front += static_cast<std::size_t>(mask >> 1);
  }
  std::int64_t c[6];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(c), b0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(c + 2), b1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(c + 4), b2);
  std::size_t rest[3];
  front += bracket_copy_scalar(a + i, n - i, lo, hi, rest, out + front);
  below[0] = static_cast<std::size_t>(c[0] + c[1]) + rest[0];
  below[1] = static_cast<std::size_t>(c[2] + c[3]) + rest[1];
  below[2] = static_cast<std::size_t>(c[4] + c[5]) + rest[2];
  return front;
}
#endif

inline std::size_t bracket_copy(const double* a, std::size_t n, const double* lo, const double* hi,
                                std::size_t* below, double* out) {
  switch (kernel_path()) {
#if defined(MRRLIFE_HAVE_SSE2)
  case KernelPath::avx2:
  case KernelPath::sse2: return bracket_copy_sse2(a, n, lo, hi, below, out);
#endif
  default: return bracket_copy_scalar(a, n, lo, hi, below, out);
  }
}

// Brackets [lo, hi] of the positions pos[0..count) of the sorted a[0..n),
// from the order statistics of its first q values (copied to the scratch's
// sample and selected there, not sorted), merged where they touch (unused
// brackets [+inf, +inf]); owner[k] is the bracket of position k.
inline void position_brackets(const double* a, std::size_t q, std::size_t n,
                              const std::size_t* pos, std::size_t count, double* lo, double* hi,
                              std::size_t* owner, SelectScratch& scratch) {
  const double inf = std::numeric_limits<double>::infinity();
  // the ranks in the sample of each bracket's ends; q marks an open end
  std::size_t first[3], last[3], ranks[6];
  std::size_t wanted = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const double f = (static_cast<double>(pos[k]) + 0.5) / static_cast<double>(n);
    const double r = f * static_cast<double>(q);
    const double margin = 3.0 * std::sqrt(static_cast<double>(q) * f * (1.0 - f)) + 3.0;
    const double rlo = r - margin, rhi = r + margin;
    first[k] = rlo < 0.0 ? q : static_cast<std::size_t>(rlo);
    last[k] = rhi >= static_cast<double>(q - 1) ? q : static_cast<std::size_t>(rhi) + 1;
    if (first[k] < q) ranks[wanted++] = first[k];
    if (last[k] < q) ranks[wanted++] = last[k];
  }
  std::sort(ranks, ranks + wanted);
  double value[6];
  double* sample = scratch.sample.get();
  std::copy(a, a + q, sample);
  select_exact(sample, 0, q, ranks, wanted, value);
  const auto at = [&](std::size_t rank) {
    return value[std::lower_bound(ranks, ranks + wanted, rank) - ranks];
  };
  for (std::size_t b = 0; b < 3; ++b) lo[b] = hi[b] = inf;
  std::size_t brackets = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const double l = first[k] == q ? -inf : at(first[k]);
    const double h = last[k] == q ? inf : at(last[k]);
    if (brackets > 0 && l <= hi[brackets - 1]) {
      hi[brackets - 1] = std::max(hi[brackets - 1], h);
    } else {
      lo[brackets] = l;
      hi[brackets] = h;
      ++brackets;
    }
    owner[k] = brackets - 1;
  }
}

inline void select_in_place(double* a, std::size_t n, const std::size_t* pos, std::size_t count,
                            double* out, SelectScratch& scratch);

// The same as select_exact() on a[0..n) for up to three positions, faster
// on large arrays: the first values (a random sample, as the values stand
// in the order of independent simulated samples) bracket each position by
// two values; one pass counts the values below each bracket and moves those
// inside to the front, where the exact selection runs on a few percent of
// the values, and recursively so.  A bracket that misses its position, as
// it may on other input, falls back to the exact selection on the whole
// array.  The values must be finite: +inf would count as inside an unused
// bracket [+inf, +inf].
inline void select_in_place(double* a, std::size_t n, const std::size_t* pos, std::size_t count,
                            double* out, SelectScratch& scratch) {
  const std::size_t q = std::min(std::size_t(SelectScratch::capacity), n / 16);
  if (count == 0 || count > 3 || q < 64) {
    select_exact(a, 0, n, pos, count, out);
    return;
  }
  double lo[3], hi[3];
  std::size_t owner[3];
  position_brackets(a, q, n, pos, count, lo, hi, owner, scratch);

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
    select_in_place(a, front, local, count, out, scratch);
  else
    select_exact(a, 0, front, local, count, out);
}

// The values at the ascending positions pos[0..count) of the sorted
// a[0..n), as select_exact() gives them.  With room in the scratch's
// buffer the first pass copies the candidates there, leaving a as it is,
// and the selection goes on in the copy; otherwise it works on a in place
// (select_in_place()), reordering it.  The values must be finite.
inline void select_positions(double* a, std::size_t n, const std::size_t* pos, std::size_t count,
                             double* out, SelectScratch& scratch) {
  const std::size_t q = std::min(std::size_t(SelectScratch::capacity), n / 16);
  if (count == 0 || count > 3 || q < 64 || scratch.buffer_size < n) {
    select_in_place(a, n, pos, count, out, scratch);
    return;
  }
  double lo[3], hi[3];
  std::size_t owner[3];
  position_brackets(a, q, n, pos, count, lo, hi, owner, scratch);

  double* copy = scratch.buffer.get();
  std::size_t below[3];
  const std::size_t front = bracket_copy(a, n, lo, hi, below, copy);
  // the copies by bracket: those not above each bracket's top
  std::size_t upto[3] = {0, 0, 0};
  for (std::size_t i = 0; i < front; ++i) {
    const double v = copy[i];
    upto[0] += v <= hi[0];
    upto[1] += v <= hi[1];
    upto[2] += v <= hi[2];
  }
  std::size_t local[3];
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t b = owner[k];
    const std::size_t first = b == 0 ? 0 : upto[b - 1];
    if (pos[k] < below[b] || pos[k] - below[b] >= upto[b] - first) {
      // a bracket missed its position: the exact selection on the whole array
      select_exact(a, 0, n, pos, count, out);
      return;
    }
    local[k] = pos[k] - below[b] + first;
  }
  // the copies keep their order, so they are a random sample too
  select_in_place(copy, front, local, count, out, scratch);
}

}  // namespace core
}  // namespace mrrlife

#endif
