// Sorting kernels of simulated samples: the rank count of small samples (plain, SSE2), the finish of nearly sorted ones.
#ifndef MRRLIFE_SMALL_SORT_H
#define MRRLIFE_SMALL_SORT_H

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "kernel_path.h"

#if defined(MRRLIFE_HAVE_SSE2)
#include <emmintrin.h>
#endif

namespace mrrlife {
namespace core {

// The pair (a, b) in ascending order, without a branch (the two different
// comparisons compile to selects; equal values keep both operands).
inline void compare_exchange(double& a, double& b) {
  const double x = a, y = b;
  a = (y < x) ? y : x;
  b = (x <= y) ? y : x;
}

// Insertion sort of a nearly sorted array; when it needs more than `limit`
// moves the array (still a permutation of its values) is sorted in full.
inline void finish_sort(double* a, std::size_t n, std::size_t limit) {
  std::size_t moves = 0;
  for (std::size_t i = 1; i < n; ++i) {
    const double v = a[i];
    std::size_t j = i;
    for (; j > 0 && v < a[j - 1]; --j) a[j] = a[j - 1];
    a[j] = v;
    moves += i - j;
    if (moves > limit) {
      std::sort(a, a + n);
      return;
    }
  }
}

// Lanes of the rank count; the values are padded to a multiple of them.
constexpr std::size_t rank_lanes = 4;
inline std::size_t padded(std::size_t n) { return (n + rank_lanes - 1) / rank_lanes * rank_lanes; }

// The largest sample the rank count takes.
constexpr std::size_t rank_sort_limit = 8 * rank_lanes;

// Each kernel writes the values v[0..n) to t by their ranks, the number of
// values below each (the padding v[n..padded(n)) is +inf and never below),
// and returns the sum of the ranks.

// Plain C++.
inline std::size_t place_by_rank_scalar(const double* v, std::size_t n, double* t) {
  const std::size_t width = padded(n);
  std::size_t total = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double x = v[i];
    std::size_t r = 0;
    for (std::size_t j = 0; j < width; ++j) r += v[j] < x;
    t[r] = x;
    total += r;
  }
  return total;
}

#if defined(MRRLIFE_HAVE_SSE2)
// SSE2: the counts of P pairs of values w[0..2P) kept in registers while
// each value of v in turn is compared with all of them; rank[k] is the
// number of values of v[0..n) below w[k].
template <std::size_t P>
inline void count_ranks_sse2(const double* v, std::size_t n, const double* w, std::int64_t* rank) {
  __m128d x[P];
  __m128i below[P];
#pragma GCC unroll 8
  for (std::size_t p = 0; p < P; ++p) {
    x[p] = _mm_loadu_pd(w + 2 * p);
    below[p] = _mm_setzero_si128();
  }
  for (std::size_t j = 0; j < n; ++j) {
    const __m128d y = _mm_load1_pd(v + j);
    // subtracting all ones (-1) counts v[j] where it is below the value
#pragma GCC unroll 8
    for (std::size_t p = 0; p < P; ++p)
      below[p] = _mm_sub_epi64(below[p], _mm_castpd_si128(_mm_cmplt_pd(y, x[p])));
  }
#pragma GCC unroll 8
  for (std::size_t p = 0; p < P; ++p)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rank + 2 * p), below[p]);
}

// The ranks of v[0..padded(n)), at most eight pairs at a time, so that
// their values and counts stay in the sixteen SSE registers; rank holds
// padded(n) counts.
inline std::size_t place_by_rank_sse2(const double* v, std::size_t n, double* t,
                                      std::int64_t* rank) {
  const std::size_t pairs = padded(n) / 2;
  for (std::size_t first = 0; first < pairs; first += 8) {
    const double* w = v + 2 * first;
    std::int64_t* r = rank + 2 * first;
    switch (pairs - first < 8 ? pairs - first : 8) {
    case 2: count_ranks_sse2<2>(v, n, w, r); break;
    case 4: count_ranks_sse2<4>(v, n, w, r); break;
    case 6: count_ranks_sse2<6>(v, n, w, r); break;
    default: count_ranks_sse2<8>(v, n, w, r); break;
    }
  }
  std::size_t total = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t r = static_cast<std::size_t>(rank[i]);
    t[r] = v[i];
    total += r;
  }
  return total;
}
#endif

// The values v[0..n), n <= rank_sort_limit, written ascending to t by their
// ranks, on the kernel path chosen at load: without a branch on the data,
// which suits small samples, where the O(n^2) comparisons cost less than
// the mispredicted branches of a comparison sort.  v[n..padded(n)) must
// hold +inf; rank has room for padded(n) counts.  Distinct values have
// distinct ranks summing to n(n - 1)/2; equal values share one, which
// lowers the sum, and then v is sorted in full.  NaN is not allowed.
inline void rank_sort(const double* v, std::size_t n, double* t, std::int64_t* rank) {
  std::size_t total;
  switch (kernel_path()) {
#if defined(MRRLIFE_HAVE_SSE2)
  case KernelPath::avx2:
  case KernelPath::sse2: total = place_by_rank_sse2(v, n, t, rank); break;
#endif
  default: total = place_by_rank_scalar(v, n, t); break;
  }
  if (total != n * (n - 1) / 2) {
    std::copy(v, v + n, t);
    std::sort(t, t + n);
  }
}

}  // namespace core
}  // namespace mrrlife

#endif
