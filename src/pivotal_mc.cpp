// Pivotal Monte Carlo of the two-parameter Weibull and lognormal rank regressions.
#include "call_boundary.h"
#include "line_fit.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <limits>

#if defined(__SSE2__) && (defined(__x86_64__) || defined(_M_X64))
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define MRRLIFE_RANK_AVX2 1
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace mrrlife {
namespace core {

// ---------------------------------------------------------------------------
// Storage

// An array obtained without throwing and without touching its memory, so
// that storage which cannot be had is refused at once and storage that is
// never written costs no physical memory.  Large arrays are asked for in
// huge pages where the system offers them, which saves most of the page
// faults of their first writes.
template <typename T>
class Storage {
public:
  Storage() = default;
  ~Storage() { std::free(data_); }
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;

  // false when the memory cannot be had; a count of 0 needs none
  bool allocate(std::size_t count) {
    release();
    if (count == 0) return true;
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) return false;
    const std::size_t bytes = count * sizeof(T);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const std::size_t huge = std::size_t(1) << 21;
    if (bytes >= 2 * huge) {
      void* p = nullptr;
      if (posix_memalign(&p, huge, bytes) != 0) return false;
      madvise(p, bytes, MADV_HUGEPAGE);  // advice only: its failure changes nothing
      data_ = static_cast<T*>(p);
      return true;
    }
#endif
    data_ = static_cast<T*>(std::malloc(bytes));
    return data_ != nullptr;
  }
  void release() {
    std::free(data_);
    data_ = nullptr;
  }
  T* get() const { return data_; }

private:
  T* data_ = nullptr;
};

// ---------------------------------------------------------------------------
// Parents of the simulated samples
//
// A parent draws one value from R's generator by exactly the arithmetic of
// R's own random-variate function, so a sample equals what R draws from the
// same generator state.  Each value is a monotone function of one raw
// variate (a uniform for the Weibull, a standard normal for the normal);
// bucket() maps a raw variate to one of n buckets in the order of the
// values, which lets a sample be ordered in O(n).  With parameters that R's
// function rejects, no variate is drawn and every value is fill().

class WeibullParent {
public:
  WeibullParent(double eta, double beta, std::size_t /* n */)
      : eta_(eta), inv_beta_(1.0 / beta),
        random_(std::isfinite(beta) && std::isfinite(eta) && beta > 0.0 && eta > 0.0),
        fill_(eta == 0.0 ? 0.0 : std::numeric_limits<double>::quiet_NaN()) {}

  // the probability-plot coordinate of an unreliability p
  static double linearise(double p) { return weibull_ordinate(p); }
  // the response of the fit is the logarithm of the life
  static constexpr bool log_response = true;
  // the largest sample sorted by ranks (the buckets are cheap here)
  static constexpr std::size_t rank_limit = 24;

  bool random() const { return random_; }
  double fill() const { return fill_; }
  double draw() const { return unif_rand(); }
  // R's rweibull() raises with the C library's pow(), which differs from
  // R_pow() at the exponent 2 (there R_pow() squares)
  double value(double u) const { return eta_ * std::pow(-std::log(u), inv_beta_); }
  // values decrease with their uniform; top is n - 1
  std::size_t bucket(double u, double nd, double top) const {
    double x = u * nd;
    x = x > 0.0 ? x : 0.0;
    x = x < top ? x : top;
    return static_cast<std::size_t>(static_cast<std::int64_t>(top) - static_cast<std::int64_t>(x));
  }

private:
  double eta_;
  double inv_beta_;
  bool random_;
  double fill_;
};

class NormalParent {
public:
  NormalParent(double mu, double sigma, std::size_t n)
      : mu_(mu), sigma_(sigma),
        random_(!(std::isnan(mu) || !std::isfinite(sigma) || sigma < 0.0) &&
                !(sigma == 0.0 || !std::isfinite(mu))),
        fill_((std::isnan(mu) || !std::isfinite(sigma) || sigma < 0.0)
                  ? std::numeric_limits<double>::quiet_NaN()
                  : mu) {
    // n times the standard normal distribution function at the cell edges
    // of [-span, span]; between edges it is interpolated linearly.
    const double nd = static_cast<double>(n);
    for (std::size_t c = 0; c <= cells; ++c) {
      const double z = -span + (2.0 * span) * static_cast<double>(c) / cells;
      edge_[c] = nd * 0.5 * std::erfc(-z / std::sqrt(2.0));
    }
    for (std::size_t c = 0; c < cells; ++c) rise_[c] = edge_[c + 1] - edge_[c];
    rise_[cells] = 0.0;
  }

  // the probability-plot coordinate of an unreliability p
  static double linearise(double p) { return R::qnorm(p, 0.0, 1.0, 1, 0); }
  // the response of the fit is the value itself
  static constexpr bool log_response = false;
  // the largest sample sorted by ranks (the buckets cost a table look-up)
  static constexpr std::size_t rank_limit = 32;

  bool random() const { return random_; }
  double fill() const { return fill_; }
  double draw() const { return norm_rand(); }
  double value(double z) const { return mu_ + sigma_ * z; }
  // values increase with their normal variate; top is n - 1
  std::size_t bucket(double z, double /* nd */, double top) const {
    double x = (z + span) * (cells / (2.0 * span));
    x = x > 0.0 ? x : 0.0;
    x = x < static_cast<double>(cells) ? x : static_cast<double>(cells);
    const std::int64_t c = static_cast<std::int64_t>(x);
    double b = edge_[c] + rise_[c] * (x - static_cast<double>(c));
    b = b < top ? b : top;
    return static_cast<std::size_t>(static_cast<std::int64_t>(b));
  }

private:
  static constexpr std::size_t cells = 64;
  static constexpr double span = 4.0;
  double mu_;
  double sigma_;
  bool random_;
  double fill_;
  std::array<double, cells + 1> edge_;
  std::array<double, cells + 1> rise_;
};

// ---------------------------------------------------------------------------
// Sorting and selection

// Whether every value is finite: v * 0 is 0 for a finite v and NaN otherwise.
inline bool all_finite(const double* a, std::size_t n) {
  double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    s0 += a[i] * 0.0;
    s1 += a[i + 1] * 0.0;
    s2 += a[i + 2] * 0.0;
    s3 += a[i + 3] * 0.0;
  }
  for (; i < n; ++i) s0 += a[i] * 0.0;
  return (s0 + s1) + (s2 + s3) == 0.0;
}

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

// Working storage of the sampler, allocated once per call.
struct SampleScratch {
  Storage<double> raw;         // the raw variates in draw order, or the values (padded)
  Storage<std::size_t> key;    // their buckets
  Storage<std::size_t> start;  // bucket starts, n + 1
  Storage<std::int64_t> rank;  // ranks of a small sample
};

// Lanes of the rank count; the values are padded to a multiple of them.
constexpr std::size_t rank_lanes = 4;
inline std::size_t padded(std::size_t n) { return (n + rank_lanes - 1) / rank_lanes * rank_lanes; }

#if defined(MRRLIFE_RANK_AVX2)
// With AVX2: rank[i] for i < n, the counts of B blocks of four kept in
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

// Whether the processor runs AVX2; asked once.
inline bool rank_avx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}

// The ranks by AVX2 for up to eight blocks; false when not done.
inline bool count_ranks_fast(const double* v, std::size_t n, std::int64_t* rank) {
  if (!rank_avx2()) return false;
  switch (padded(n) / rank_lanes) {
  case 1: count_ranks_avx2<1>(v, n, rank); return true;
  case 2: count_ranks_avx2<2>(v, n, rank); return true;
  case 3: count_ranks_avx2<3>(v, n, rank); return true;
  case 4: count_ranks_avx2<4>(v, n, rank); return true;
  case 5: count_ranks_avx2<5>(v, n, rank); return true;
  case 6: count_ranks_avx2<6>(v, n, rank); return true;
  case 7: count_ranks_avx2<7>(v, n, rank); return true;
  case 8: count_ranks_avx2<8>(v, n, rank); return true;
  default: return false;
  }
}
#endif

// The finite values v[0..n) written ascending to t by their ranks, the
// number of values below each: without a branch on the data, which suits
// small samples, where the O(n^2) comparisons cost less than the
// mispredicted branches of a comparison sort.  v[n..padded(n)) must hold
// +inf.  Distinct values have distinct ranks summing to n(n - 1)/2; equal
// values share one, which lowers the sum, and then v is sorted in full.
inline void rank_sort(const double* v, std::size_t n, double* t, std::int64_t* rank) {
  const std::size_t blocks = padded(n) / rank_lanes;
  std::size_t total = 0;
#if defined(MRRLIFE_RANK_AVX2)
  if (count_ranks_fast(v, n, rank)) {
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t r = static_cast<std::size_t>(rank[i]);
      t[r] = v[i];
      total += r;
    }
  } else
#else
  (void)rank;
#endif
  {
#if defined(__SSE2__) && (defined(__x86_64__) || defined(_M_X64))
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
#else
  for (std::size_t i = 0; i < n; ++i) {
    const double x = v[i];
    std::size_t r = 0;
    for (std::size_t j = 0; j < blocks * rank_lanes; ++j) r += v[j] < x;
    t[r] = x;
    total += r;
  }
#endif
  }
  if (total != n * (n - 1) / 2) {
    std::copy(v, v + n, t);
    std::sort(t, t + n);
  }
}

// Draw a sample of n values from the parent into t, sorted ascending.
// Returns false when a value is not finite; the whole sample has been drawn
// by then, as R would have drawn it.
template <class Parent>
inline bool draw_sorted(const Parent& parent, std::size_t n, double* t, SampleScratch& s) {
  if (!parent.random()) {
    std::fill(t, t + n, parent.fill());
    return n == 0 || std::isfinite(parent.fill());
  }
  if (n <= Parent::rank_limit) {
    double* v = s.raw.get();
    for (std::size_t i = 0; i < n; ++i) v[i] = parent.value(parent.draw());
    if (!all_finite(v, n)) return false;
    rank_sort(v, n, t, s.rank.get());
    return true;
  }

  // A counting sort: each value goes to the bucket of its raw variate, the
  // buckets standing in the order of the values; the insertion pass then
  // orders each bucket, and any value out of step with its variate.
  double* raw = s.raw.get();
  std::size_t* key = s.key.get();
  std::size_t* start = s.start.get();
  const double nd = static_cast<double>(n), top = nd - 1.0;
  std::fill(start, start + n + 1, std::size_t(0));
  for (std::size_t i = 0; i < n; ++i) raw[i] = parent.draw();
  for (std::size_t i = 0; i < n; ++i) {
    key[i] = parent.bucket(raw[i], nd, top);
    ++start[key[i] + 1];
  }
  for (std::size_t b = 1; b < n; ++b) start[b] += start[b - 1];
  bool finite = true;
  for (std::size_t i = 0; i < n; ++i) {
    const double v = parent.value(raw[i]);
    finite &= std::isfinite(v);
    t[start[key[i]]++] = v;
  }
  if (!finite) return false;
  // two odd-even transposition passes without branches order most buckets
  // of two, which spares the insertion pass its mispredicted branches
  for (std::size_t i = 1; i < n; i += 2) compare_exchange(t[i - 1], t[i]);
  for (std::size_t i = 2; i < n; i += 2) compare_exchange(t[i - 1], t[i]);
  finish_sort(t, n, 8 * n);
  return true;
}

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
inline std::size_t bracket_pass_scalar(double* a, std::size_t n, const double* lo,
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

#if defined(MRRLIFE_RANK_AVX2)
// bracket_pass() with AVX2: the six comparisons and their counts four
// values at a time; the moves of the values inside, value by value as
// there, give the same permutation.
__attribute__((target("avx2"))) inline std::size_t bracket_pass_avx2(
    double* a, std::size_t n, const double* lo, const double* hi, std::size_t* below,
    std::size_t* not_above) {
  const __m256d l0 = _mm256_set1_pd(lo[0]), l1 = _mm256_set1_pd(lo[1]), l2 = _mm256_set1_pd(lo[2]);
  const __m256d h0 = _mm256_set1_pd(hi[0]), h1 = _mm256_set1_pd(hi[1]), h2 = _mm256_set1_pd(hi[2]);
  __m256i b0 = _mm256_setzero_si256(), b1 = b0, b2 = b0, n0 = b0, n1 = b0, n2 = b0;
  std::size_t front = 0, i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m256d v = _mm256_loadu_pd(a + i);
    const __m256d c0 = _mm256_cmp_pd(v, l0, _CMP_LT_OQ), c1 = _mm256_cmp_pd(v, l1, _CMP_LT_OQ),
                  c2 = _mm256_cmp_pd(v, l2, _CMP_LT_OQ);
    const __m256d d0 = _mm256_cmp_pd(v, h0, _CMP_LE_OQ), d1 = _mm256_cmp_pd(v, h1, _CMP_LE_OQ),
                  d2 = _mm256_cmp_pd(v, h2, _CMP_LE_OQ);
    b0 = _mm256_sub_epi64(b0, _mm256_castpd_si256(c0));
    b1 = _mm256_sub_epi64(b1, _mm256_castpd_si256(c1));
    b2 = _mm256_sub_epi64(b2, _mm256_castpd_si256(c2));
    n0 = _mm256_sub_epi64(n0, _mm256_castpd_si256(d0));
    n1 = _mm256_sub_epi64(n1, _mm256_castpd_si256(d1));
    n2 = _mm256_sub_epi64(n2, _mm256_castpd_si256(d2));
    const __m256d odd = _mm256_xor_pd(_mm256_xor_pd(_mm256_xor_pd(c0, c1), _mm256_xor_pd(c2, d0)),
                                      _mm256_xor_pd(d1, d2));
    const unsigned inside = static_cast<unsigned>(_mm256_movemask_pd(odd));
    alignas(32) double lane[4];
    _mm256_store_pd(lane, v);
    for (std::size_t k = 0; k < 4; ++k) {
      const std::size_t in = (inside >> k) & 1u, at = i + k;
      const std::size_t j = at - ((at - front) & (std::size_t(0) - in));
      a[at] = a[j];
      a[j] = lane[k];
      front += in;
    }
  }
  alignas(32) std::int64_t count[4];
  const __m256i* sums[6] = {&b0, &b1, &b2, &n0, &n1, &n2};
  std::size_t* into[6] = {below, below + 1, below + 2, not_above, not_above + 1, not_above + 2};
  for (std::size_t c = 0; c < 6; ++c) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(count), *sums[c]);
    *into[c] = static_cast<std::size_t>((count[0] + count[1]) + (count[2] + count[3]));
  }
  // the last values one by one
  for (; i < n; ++i) {
    const double v = a[i];
    const std::size_t c0 = v < lo[0], c1 = v < lo[1], c2 = v < lo[2];
    const std::size_t d0 = v <= hi[0], d1 = v <= hi[1], d2 = v <= hi[2];
    below[0] += c0;
    below[1] += c1;
    below[2] += c2;
    not_above[0] += d0;
    not_above[1] += d1;
    not_above[2] += d2;
    const std::size_t in = (c0 + c1 + c2 + d0 + d1 + d2) & 1u;
    const std::size_t j = i - ((i - front) & (std::size_t(0) - in));
    a[i] = a[j];
    a[j] = v;
    front += in;
  }
  return front;
}
#endif

inline std::size_t bracket_pass(double* a, std::size_t n, const double* lo, const double* hi,
                                std::size_t* below, std::size_t* not_above) {
#if defined(MRRLIFE_RANK_AVX2)
  if (rank_avx2()) return bracket_pass_avx2(a, n, lo, hi, below, not_above);
#endif
  return bracket_pass_scalar(a, n, lo, hi, below, not_above);
}

// The same as select_exact() on a[0..n) for up to three positions, faster
// on large arrays: the first values (a random sample, as the values stand
// in the order of independent simulated samples) bracket each position by
// two values; one pass counts the values below each bracket and moves those
// inside to the front, where the exact selection runs on a few percent of
// the values, and recursively so.  A bracket that misses its position, as
// it may on other input, falls back to the exact selection on the whole
// array.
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

// ---------------------------------------------------------------------------
// The engine

namespace {

// The output options read from the first two elements of control.
struct Options {
  double r2;     // control[0]
  double pivot;  // control[1]
  bool want_r2() const { return r2 > 0.0; }
  bool want_pivot() const { return pivot > 0.0; }
};

[[noreturn]] void out_of_memory() { matrix_failure(Failure::bad_alloc, text::out_of_memory); }

template <typename T>
void allocate(core::Storage<T>& s, std::size_t count) {
  if (!s.allocate(count)) out_of_memory();
}

// The outputs of the simulation: simR2 (S) and simPivot (S x m, by column),
// in one block, so that outputs which cannot be had together are refused at
// once rather than found out while the loop fills them.
struct Simulation {
  std::uint32_t S = 0;
  std::size_t m = 0;
  core::Storage<double> block;
  double* r2() const { return block.get(); }
  double* pivot() const { return block.get() + static_cast<std::size_t>(S); }
  double* column(std::size_t j) const { return pivot() + j * static_cast<std::size_t>(S); }
};

// Seeded draws, fits, R-squared and pivotal values of S samples.
template <class Parent>
void simulate(const DoubleVector& ranks, const DoubleVector& probs, const Parent& parent,
              const Options& opt, bool progress, Simulation& sim) {
  const std::size_t n = static_cast<std::size_t>(ranks.size());
  const std::size_t m = static_cast<std::size_t>(probs.size());
  const std::uint32_t S = sim.S;
  sim.m = m;

  // The design's regressor column and the plot coordinates of probs.
  core::Storage<double> design, zp;
  allocate(design, n);
  allocate(zp, m);
  double* u = design.get();
  double* z = zp.get();
  protected_call([&] {
    for (std::size_t i = 0; i < n; ++i) u[i] = Parent::linearise(ranks[i]);
    for (std::size_t j = 0; j < m; ++j) z[j] = Parent::linearise(probs[j]);
    return R_NilValue;
  });

  // The outputs, at full size whatever the options; written only as needed.
  const std::uint64_t max_elements = 0xFFFFFFFFu;
  if (m != 0 && static_cast<std::uint64_t>(S) > max_elements / m)
    matrix_failure(Failure::logic_error, text::size_too_large);
  allocate(sim.block, static_cast<std::size_t>(S) * (m + 1));

  // Working storage of one sample.
  core::Storage<double> sample, logged;
  core::SampleScratch scratch;
  allocate(sample, n);
  if (Parent::log_response) allocate(logged, n);
  if (n <= Parent::rank_limit) {
    // the values, padded with +inf for the rank count
    allocate(scratch.raw, core::padded(n));
    allocate(scratch.rank, core::padded(n));
    std::fill(scratch.raw.get() + n, scratch.raw.get() + core::padded(n),
              std::numeric_limits<double>::infinity());
  } else {
    allocate(scratch.raw, n);
    allocate(scratch.key, n);
    allocate(scratch.start, n + 1);
  }
  double* t = sample.get();
  double* y = Parent::log_response ? logged.get() : t;

  const bool want_r2 = opt.want_r2(), want_pivot = opt.want_pivot();
  double* r2 = sim.r2();
  double* pivot = sim.pivot();
  int last = 0;
  // Interrupts are looked for between samples: after each progress line,
  // every 4096 samples, and after every 65536 values drawn, so that a run
  // of large samples stops within a fraction of a second too.
  std::size_t drawn = 0;
  for (std::uint64_t k = 1; k <= S; ++k) {
    const std::size_t l = static_cast<std::size_t>(k - 1);
    if (!core::draw_sorted(parent, n, t, scratch))
      matrix_failure(Failure::logic_error, text::non_finite_sort);
    if (Parent::log_response)
      for (std::size_t i = 0; i < n; ++i) y[i] = std::log(t[i]);

    const core::Line line = line_coefficients(u, y, n);
    if (want_r2) r2[l] = line_r_squared(u, y, n, line);
    if (want_pivot)
      for (std::size_t j = 0; j < m; ++j) pivot[j * S + l] = (z[j] - line.b0) / line.b1;

    drawn += n + 1;
    bool look = drawn >= 65536 || (k & 4095u) == 0;
    if (progress) {
      const int figure = static_cast<int>((100u * k) / S);
      if (figure > last) {
        progress_line(figure);
        look = true;
      }
      last = figure;
    }
    if (look) {
      drawn = 0;
      check_interrupt();
    }
  }
}

// ---------------------------------------------------------------------------
// Summaries and the result

// The R-squared part: sorted values, or "Pvalue" and "CCC2".
struct R2Part {
  int mode = 0;  // 0 left out, 1 raw, 2 summary
  double pvalue = 0.0;
  double ccc2 = 0.0;
};

R2Part summarise_r2(const Options& opt, Simulation& sim, core::SelectScratch& scratch) {
  R2Part part;
  if (!opt.want_r2()) return part;
  double* v = sim.r2();
  const std::uint32_t S = sim.S;
  if (!core::all_finite(v, S)) matrix_failure(Failure::logic_error, text::non_finite_sort);
  if (!(opt.r2 < 1.0)) {
    part.mode = 1;
    std::sort(v, v + S);
    return part;
  }
  part.mode = 2;
  // the number of simulated values not above the reference
  std::size_t below = 0;
  for (std::uint32_t i = 0; i < S; ++i) below += (v[i] <= opt.r2);
  part.pvalue = (static_cast<double>(below) / static_cast<double>(S)) * 100.0;
  // the (S / 10)-th smallest; with the sentinel the column has S + 1 values
  const std::uint32_t pos = S / 10u - 1u;
  if (static_cast<std::uint64_t>(pos) >= static_cast<std::uint64_t>(S) + 1)
    matrix_failure(Failure::logic_error, text::index_out_of_bounds);
  const std::size_t at = pos;
  core::select_positions(v, S, &at, 1, &part.ccc2, scratch);
  return part;
}

// The pivotal part: column-sorted values, or the bound rows.
struct PivotPart {
  int mode = 0;  // 0 left out, 4 raw, 8 bounds
  std::vector<double> lower, median, upper;
};

PivotPart summarise_pivot(const Options& opt, Simulation& sim, core::SelectScratch& scratch) {
  PivotPart part;
  const std::size_t m = sim.m;
  try {
    part.lower.assign(m, 0.0);
    part.median.assign(m, 0.0);
    part.upper.assign(m, 0.0);
  } catch (const std::bad_alloc&) {
    out_of_memory();
  }
  if (!opt.want_pivot()) return part;
  const std::uint32_t S = sim.S;
  for (std::size_t j = 0; j < m; ++j)
    if (!core::all_finite(sim.column(j), S))
      matrix_failure(Failure::logic_error, text::non_finite_sort);
  if (!(opt.pivot < 1.0)) {
    part.mode = 4;
    for (std::size_t j = 0; j < m; ++j) std::sort(sim.column(j), sim.column(j) + S);
    return part;
  }
  part.mode = 8;
  const int tail = truncate_to<int>((static_cast<double>(S) * (1.0 - opt.pivot)) * 0.5);
  // row indices as unsigned counts, tested in the order Lower, Upper, Median
  const std::uint64_t rows = S;
  const std::uint64_t lower_row = static_cast<std::uint64_t>(static_cast<std::int64_t>(tail) - 1);
  const std::uint64_t upper_row = static_cast<std::uint32_t>(S - 1u - static_cast<std::uint32_t>(tail));
  const std::uint64_t median_row = static_cast<std::uint32_t>(S / 2u - 1u);
  if (lower_row >= rows || upper_row >= rows || median_row >= rows)
    matrix_failure(Failure::logic_error, text::row_out_of_bounds);
  std::array<std::size_t, 3> pos{{static_cast<std::size_t>(lower_row),
                                  static_cast<std::size_t>(median_row),
                                  static_cast<std::size_t>(upper_row)}};
  std::sort(pos.begin(), pos.end());
  for (std::size_t j = 0; j < m; ++j) {
    std::array<double, 3> v;
    core::select_positions(sim.column(j), S, pos.data(), 3, v.data(), scratch);
    // map back from the sorted positions
    for (std::size_t q = 0; q < 3; ++q) {
      if (pos[q] == lower_row) part.lower[j] = v[q];
      if (pos[q] == median_row) part.median[j] = v[q];
      if (pos[q] == upper_row) part.upper[j] = v[q];
    }
  }
  return part;
}

Rcpp::RObject scalar(double x) {
  Rcpp::NumericVector v = numeric_result(1);
  v[0] = x;
  return v;
}

Rcpp::RObject fit_test_frame(const R2Part& part) {
  Rcpp::RObject pvalue = scalar(part.pvalue);
  Rcpp::RObject ccc2 = scalar(part.ccc2);
  Rcpp::RObject list = named_list({{"Pvalue", pvalue}, {"CCC2", ccc2}});
  return data_frame(list);
}

Rcpp::RObject bounds_frame(const PivotPart& part) {
  const R_xlen_t m = static_cast<R_xlen_t>(part.lower.size());
  Rcpp::RObject lower = numeric_matrix(part.lower.data(), m, 1);
  Rcpp::RObject median = numeric_matrix(part.median.data(), m, 1);
  Rcpp::RObject upper = numeric_matrix(part.upper.data(), m, 1);
  Rcpp::RObject list = named_list({{"Lower", lower}, {"Median", median}, {"Upper", upper}});
  return data_frame(list);
}

Rcpp::RObject assemble(const R2Part& r2, const PivotPart& pivot, const Simulation& sim) {
  const R_xlen_t S = sim.S;
  const R_xlen_t m = static_cast<R_xlen_t>(sim.m);
  Rcpp::RObject first, second;
  const char* first_name = nullptr;
  switch (r2.mode) {
  case 1:
    first = numeric_matrix(sim.r2(), S, 1);
    first_name = "prr";
    break;
  case 2:
    first = fit_test_frame(r2);
    first_name = "prrCCC2";
    break;
  default: break;
  }
  switch (pivot.mode) {
  case 4: second = numeric_matrix(sim.pivot(), S, m); break;
  case 8: second = bounds_frame(pivot); break;
  default: break;
  }
  if (r2.mode == 0 && pivot.mode == 0) return scalar(0.0);
  if (pivot.mode == 0) return first;
  if (r2.mode == 0) return second;
  return named_list({{first_name, first}, {"sorvane", second}});
}

template <class Parent>
SEXP pivotal_mc(SEXP ranks_, SEXP control_, SEXP S_, SEXP seed_, SEXP probs_, SEXP progress_) {
  const DoubleVector ranks(ranks_);
  const DoubleVector control(control_);
  const std::uint32_t S = single_count(S_);
  const int seed = single_integer(seed_);
  const DoubleVector probs(probs_);
  const bool progress = single_logical(progress_);
  require_length(control.size(), 4,
                 "'control' must have 4 elements: the R-squared option, the bounds option "
                 "and the two parameters of the parent");
  const Options opt{control[0], control[1]};
  const double first_parameter = control[2], second_parameter = control[3];

  RandomBracket bracket;
  set_seed(seed);
  Rcpp::RObject result;
  {
    const Parent parent(first_parameter, second_parameter, static_cast<std::size_t>(ranks.size()));
    Simulation sim;
    sim.S = S;
    simulate(ranks, probs, parent, opt, progress, sim);
    core::SelectScratch scratch;
    allocate(scratch.sample, core::SelectScratch::capacity);
    const R2Part r2 = summarise_r2(opt, sim, scratch);
    const PivotPart pivot = summarise_pivot(opt, sim, scratch);
    result = assemble(r2, pivot, sim);
  }
  bracket.close();
  return result;
}

}  // namespace
}  // namespace mrrlife

extern "C" SEXP pivotalMCw2p(SEXP ranks, SEXP control, SEXP S, SEXP seed, SEXP probs,
                             SEXP progress) {
  BEGIN_RCPP
  return mrrlife::pivotal_mc<mrrlife::core::WeibullParent>(ranks, control, S, seed, probs,
                                                           progress);
  END_RCPP
}

extern "C" SEXP pivotalMCln2p(SEXP ranks, SEXP control, SEXP S, SEXP seed, SEXP probs,
                              SEXP progress) {
  BEGIN_RCPP
  return mrrlife::pivotal_mc<mrrlife::core::NormalParent>(ranks, control, S, seed, probs,
                                                          progress);
  END_RCPP
}
