// Sorting kernels of simulated samples: the rank count of small samples, the finish of nearly sorted ones.
#ifndef MRRLIFE_SMALL_SORT_H
#define MRRLIFE_SMALL_SORT_H

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "kernel_path.h"

#if defined(MRRLIFE_HAVE_SSE2)
#include <emmintrin.h>
#endif
#if defined(MRRLIFE_HAVE_AVX2)
#include <immintrin.h>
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

// The largest sample the rank count takes (eight blocks of four).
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
// SSE2: each value compared with four at a time, in two pairs.
inline std::size_t place_by_rank_sse2(const double* v, std::size_t n, double* t) {
  const std::size_t blocks = padded(n) / rank_lanes;
  std::size_t total = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double x = v[i];
    const __m128d xs = _mm_set1_pd(x);
    __m128i b0 = _mm_setzero_si128(), b1 = _mm_setzero_si128();
    for (std::size_t b = 0; b < blocks; ++b) {
      const double* w = v + b * rank_lanes;
      // each comparison is all ones (-1) where the value is below x
      b0 = _mm_sub_epi64(b0, _mm_castpd_si128(_mm_cmplt_pd(_mm_loadu_pd(w), xs)));
      b1 = _mm_sub_epi64(b1, _mm_castpd_si128(_mm_cmplt_pd(_mm_loadu_pd(w + 2), xs)));
    }
    const __m128i sum = _mm_add_epi64(b0, b1);
    const std::size_t r = static_cast<std::size_t>(
        _mm_cvtsi128_si64(sum) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sum, sum)));
    t[r] = x;
    total += r;
  }
  return total;
}
#endif

#if defined(MRRLIFE_HAVE_AVX2)
// AVX2: rank[i] for i < n, the counts of B blocks of four kept in
// registers while each value in turn is compared with all of them.
template <std::size_t B>
__attribute__((target("avx2"))) void count_ranks_avx2(const double* v, std::size_t n,
                                                       std::int64_t* rank) {
  __m256d w[B];
  __m256i below[B];
#pragma GCC unroll 8
  for (std::size_t b = 0; b < B; ++b) {
    w[b] = _mm256_loadu_pd(v + b * rank_lanes);
    below[b] = _mm256_setzero_si256();
  }
  for (std::size_t j = 0; j < n; ++j) {
    const __m256d x = _mm256_broadcast_sd(v + j);
    // subtracting all ones (-1) counts v[j] where it is below the value
#pragma GCC unroll 8
    for (std::size_t b = 0; b < B; ++b)
      below[b] = _mm256_sub_epi64(below[b], _mm256_castpd_si256(_mm256_cmp_pd(x, w[b], _CMP_LT_OQ)));
  }
#pragma GCC unroll 8
  for (std::size_t b = 0; b < B; ++b)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(rank + b * rank_lanes), below[b]);
}

// rank holds padded(n) counts.
inline std::size_t place_by_rank_avx2(const double* v, std::size_t n, double* t,
                                      std::int64_t* rank) {
  switch (padded(n) / rank_lanes) {
  case 0: return 0;
  case 1: count_ranks_avx2<1>(v, n, rank); break;
  case 2: count_ranks_avx2<2>(v, n, rank); break;
  case 3: count_ranks_avx2<3>(v, n, rank); break;
  case 4: count_ranks_avx2<4>(v, n, rank); break;
  case 5: count_ranks_avx2<5>(v, n, rank); break;
  case 6: count_ranks_avx2<6>(v, n, rank); break;
  case 7: count_ranks_avx2<7>(v, n, rank); break;
  default: count_ranks_avx2<8>(v, n, rank); break;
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
#if defined(MRRLIFE_HAVE_AVX2)
  case KernelPath::avx2: total = place_by_rank_avx2(v, n, t, rank); break;
#endif
#if defined(MRRLIFE_HAVE_SSE2)
  case KernelPath::sse2: total = place_by_rank_sse2(v, n, t); break;
#endif
  default: total = place_by_rank_scalar(v, n, t); break;
  }
  (void)rank;
  if (total != n * (n - 1) / 2) {
    std::copy(v, v + n, t);
    std::sort(t, t + n);
  }
}

}  // namespace core
}  // namespace mrrlife

#endif
