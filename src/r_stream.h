// R's Mersenne-Twister uniforms and exponential variates, drawn inline with R's exact arithmetic.
#ifndef MRRLIFE_R_STREAM_H
#define MRRLIFE_R_STREAM_H

#include <R.h>
#include <Rinternals.h>
#include <Rmath.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernel_path.h"

#if defined(MRRLIFE_HAVE_SSE2)
#include <emmintrin.h>
#endif
#if defined(MRRLIFE_HAVE_AVX2)
#include <immintrin.h>
#endif

namespace mrrlife {
namespace core {

// The Mersenne-Twister's block of 624 words: the next block made from the
// last, in place, and the uniforms of a block's words as R's MT_genrand()
// and unif_rand() make them (the word tempered, times 2^-32, and 0 moved to
// half of 1 / (2^32 - 1)).  The paths give the same words and doubles.
namespace mt {

constexpr int N = 624;
constexpr int M = 397;
constexpr std::uint32_t upper = 0x80000000u, lower = 0x7fffffffu, matrix_a = 0x9908b0dfu;
constexpr double zero_unit = 0.5 * 2.328306437080797e-10;

// exp_rand()'s q[k]: the sum of ln(2)^i / i! over i = 1..k+1
constexpr double exp_q[16] = {0.6931471805599453, 0.9333736875190459, 0.9888777961838675,
                              0.9984959252914960040, 0.9998292811061389, 0.9999833164100727,
                              0.9999985691438767, 0.9999998906925558, 0.9999999924734159,
                              0.9999999995283275, 0.9999999999728814, 0.9999999999985598,
                              0.9999999999999289, 0.9999999999999968, 0.9999999999999999,
                              1.0000000000000000};

inline std::uint32_t twist(std::uint32_t a, std::uint32_t b, std::uint32_t far) {
  const std::uint32_t y = (a & upper) | (b & lower);
  return far ^ (y >> 1) ^ ((y & 1u) ? matrix_a : 0u);
}

inline void block_scalar(std::uint32_t* mt) {
  int kk = 0;
  for (; kk < N - M; ++kk) mt[kk] = twist(mt[kk], mt[kk + 1], mt[kk + M]);
  for (; kk < N - 1; ++kk) mt[kk] = twist(mt[kk], mt[kk + 1], mt[kk + (M - N)]);
  mt[N - 1] = twist(mt[N - 1], mt[0], mt[M - 1]);
}

inline double unit(std::uint32_t y) {
  y ^= y >> 11;
  y ^= (y << 7) & 0x9d2c5680u;
  y ^= (y << 15) & 0xefc60000u;
  y ^= y >> 18;
  const double x = static_cast<double>(y) * 2.3283064365386963e-10;  // [0, 1)
  return x <= 0.0 ? zero_unit : x;
}

inline void units_scalar(const std::uint32_t* mt, double* u) {
  for (int i = 0; i < N; ++i) u[i] = unit(mt[i]);
}

#if defined(MRRLIFE_HAVE_SSE2)
// Four words a step.  Word kk of the new block reads words kk + 1 and
// kk + M (or kk + M - N, already new) and is written after them, so four
// consecutive words can be made at once: 227 = 56 * 4 + 3 words read the
// old upper part, the next 396 = 99 * 4 the new lower part.
inline __m128i twist4(__m128i a, __m128i b, __m128i far) {
  const __m128i y = _mm_or_si128(_mm_and_si128(a, _mm_set1_epi32(static_cast<int>(upper))),
                                 _mm_and_si128(b, _mm_set1_epi32(static_cast<int>(lower))));
  // all ones where the low bit of y is set
  const __m128i odd = _mm_srai_epi32(_mm_slli_epi32(y, 31), 31);
  return _mm_xor_si128(_mm_xor_si128(far, _mm_srli_epi32(y, 1)),
                       _mm_and_si128(odd, _mm_set1_epi32(static_cast<int>(matrix_a))));
}

inline void block_sse2(std::uint32_t* mt) {
  const auto at = [mt](int i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(mt + i)); };
  int kk = 0;
  for (; kk + 4 <= N - M; kk += 4)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(mt + kk), twist4(at(kk), at(kk + 1), at(kk + M)));
  for (; kk < N - M; ++kk) mt[kk] = twist(mt[kk], mt[kk + 1], mt[kk + M]);
  for (; kk + 4 <= N - 1; kk += 4)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(mt + kk),
                     twist4(at(kk), at(kk + 1), at(kk + (M - N))));
  for (; kk < N - 1; ++kk) mt[kk] = twist(mt[kk], mt[kk + 1], mt[kk + (M - N)]);
  mt[N - 1] = twist(mt[N - 1], mt[0], mt[M - 1]);
}

// The unsigned word as a double: its signed reading, offset by 2^31, plus
// 2^31, all exact.
inline void units_sse2(const std::uint32_t* mt, double* u) {
  const __m128i b1 = _mm_set1_epi32(static_cast<int>(0x9d2c5680u));
  const __m128i b2 = _mm_set1_epi32(static_cast<int>(0xefc60000u));
  const __m128i sign = _mm_set1_epi32(static_cast<int>(0x80000000u));
  const __m128d offset = _mm_set1_pd(2147483648.0), scale = _mm_set1_pd(2.3283064365386963e-10);
  const __m128d fix = _mm_set1_pd(zero_unit), zero = _mm_setzero_pd();
  const auto store = [&](double* to, __m128i w) {
    const __m128d x = _mm_mul_pd(_mm_add_pd(_mm_cvtepi32_pd(w), offset), scale);
    const __m128d is_zero = _mm_cmple_pd(x, zero);
    _mm_storeu_pd(to, _mm_or_pd(_mm_andnot_pd(is_zero, x), _mm_and_pd(is_zero, fix)));
  };
  for (int i = 0; i < N; i += 4) {
    __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mt + i));
    y = _mm_xor_si128(y, _mm_srli_epi32(y, 11));
    y = _mm_xor_si128(y, _mm_and_si128(_mm_slli_epi32(y, 7), b1));
    y = _mm_xor_si128(y, _mm_and_si128(_mm_slli_epi32(y, 15), b2));
    y = _mm_xor_si128(y, _mm_srli_epi32(y, 18));
    y = _mm_xor_si128(y, sign);
    store(u + i, y);
    store(u + i + 2, _mm_shuffle_epi32(y, _MM_SHUFFLE(1, 0, 3, 2)));
  }
}
#endif

#if defined(MRRLIFE_HAVE_AVX2)
// The same eight words a step: 227 = 28 * 8 + 3 words read the old upper
// part, then 396 = 49 * 8 + 4 the new lower part (word kk + M - N is made
// before word kk + 7 for every kk).
MRRLIFE_TARGET_AVX2 inline __m256i twist8(__m256i a, __m256i b, __m256i far) {
  const __m256i y =
      _mm256_or_si256(_mm256_and_si256(a, _mm256_set1_epi32(static_cast<int>(upper))),
                      _mm256_and_si256(b, _mm256_set1_epi32(static_cast<int>(lower))));
  const __m256i odd = _mm256_srai_epi32(_mm256_slli_epi32(y, 31), 31);
  return _mm256_xor_si256(_mm256_xor_si256(far, _mm256_srli_epi32(y, 1)),
                          _mm256_and_si256(odd, _mm256_set1_epi32(static_cast<int>(matrix_a))));
}

MRRLIFE_TARGET_AVX2 inline __m256i words8(const std::uint32_t* at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

MRRLIFE_TARGET_AVX2 inline void block_avx2(std::uint32_t* mt) {
  int kk = 0;
  for (; kk + 8 <= N - M; kk += 8)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(mt + kk),
                        twist8(words8(mt + kk), words8(mt + kk + 1), words8(mt + kk + M)));
  for (; kk < N - M; ++kk) mt[kk] = twist(mt[kk], mt[kk + 1], mt[kk + M]);
  for (; kk + 8 <= N - 1; kk += 8)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(mt + kk),
                        twist8(words8(mt + kk), words8(mt + kk + 1), words8(mt + kk + (M - N))));
  for (; kk < N - 1; ++kk) mt[kk] = twist(mt[kk], mt[kk + 1], mt[kk + (M - N)]);
  mt[N - 1] = twist(mt[N - 1], mt[0], mt[M - 1]);
}

// Eight words a step, as units_sse2() does four.
MRRLIFE_TARGET_AVX2 inline void units_avx2(const std::uint32_t* mt, double* u) {
  const __m256i b1 = _mm256_set1_epi32(static_cast<int>(0x9d2c5680u));
  const __m256i b2 = _mm256_set1_epi32(static_cast<int>(0xefc60000u));
  const __m256i sign = _mm256_set1_epi32(static_cast<int>(0x80000000u));
  const __m256d offset = _mm256_set1_pd(2147483648.0);
  const __m256d scale = _mm256_set1_pd(2.3283064365386963e-10);
  const __m256d fix = _mm256_set1_pd(zero_unit), zero = _mm256_setzero_pd();
  for (int i = 0; i < N; i += 8) {
    __m256i y = words8(mt + i);
    y = _mm256_xor_si256(y, _mm256_srli_epi32(y, 11));
    y = _mm256_xor_si256(y, _mm256_and_si256(_mm256_slli_epi32(y, 7), b1));
    y = _mm256_xor_si256(y, _mm256_and_si256(_mm256_slli_epi32(y, 15), b2));
    y = _mm256_xor_si256(y, _mm256_srli_epi32(y, 18));
    y = _mm256_xor_si256(y, sign);
    for (int half = 0; half < 2; ++half) {
      const __m128i w = half == 0 ? _mm256_castsi256_si128(y) : _mm256_extracti128_si256(y, 1);
      const __m256d x = _mm256_mul_pd(_mm256_add_pd(_mm256_cvtepi32_pd(w), offset), scale);
      const __m256d is_zero = _mm256_cmp_pd(x, zero, _CMP_LE_OQ);
      _mm256_storeu_pd(u + i + 4 * half, _mm256_blendv_pd(x, fix, is_zero));
    }
  }
}
#endif

}  // namespace mt

// While R's uniform generator is the Mersenne-Twister, the stream takes its
// state over from `.Random.seed` when made and draws R's own uniforms and
// exponentials without a call into R: the same numbers, bit for bit, that
// unif_rand() and exp_rand() would give.  The state goes back into
// `.Random.seed`, and into R's generator, when the stream is released (at
// the latest when it is destroyed, on every way out of a call), so the
// session cannot tell it from R's own draws.  Under any other generator the
// stream calls R's exp_rand().
//
// Make it inside the call's random-number bracket, after seeding, and let
// it go before the bracket closes.
class ExpStream {
public:
  ExpStream() { take_over(); }
  ~ExpStream() {
    if (owned_) R_ToplevelExec(&ExpStream::give_back_raw, this);
  }
  ExpStream(const ExpStream&) = delete;
  ExpStream& operator=(const ExpStream&) = delete;

  bool inline_draws() const { return owned_; }

  // R's exp_rand(): a standard exponential.
  double exponential() { return owned_ ? exp_inline() : exp_rand(); }

  // n of them into out[0..n), in order: the same numbers and state as n
  // calls of exponential().
  void exponentials(double* out, std::size_t n) {
    if (!owned_) {
      for (std::size_t i = 0; i < n; ++i) out[i] = exp_rand();
      return;
    }
    std::size_t i = 0;
    while (i < n) {
      i = exp_block(out, i, n);
      if (i < n) out[i++] = exp_inline();  // across the end of the block
    }
  }

  // R's unif_rand().
  double uniform() { return owned_ ? unif_inline() : unif_rand(); }

  // Hands the state back to R; draws after it come from R's own functions.
  void release() {
    if (!owned_) return;
    give_back();
  }

private:
  static constexpr int N = mt::N;
  static constexpr int mt_kind = 3;  // the Mersenne-Twister's code in .Random.seed[1] %% 100
  static constexpr double ln2 = 0.6931471805599453;

  std::uint32_t mt_[N];
  // unit_[i]: the uniform of word mt_[i], tempered, scaled and kept off 0,
  // made for the whole block when it is generated
  double unit_[N];
  int mti_ = N;
  int kind_code_ = 0;
  bool owned_ = false;
  // a_[j]: j additions of ln 2, in the order exp_rand() adds them
  double a_[40];

  static SEXP seed_symbol() { return Rf_install(".Random.seed"); }

  void take_over() {
    SEXP seeds = Rf_findVarInFrame(R_GlobalEnv, seed_symbol());
    if (TYPEOF(seeds) != INTSXP || XLENGTH(seeds) != N + 2) return;
    const int* s = INTEGER(seeds);
    if (s[0] < 0 || s[0] % 100 != mt_kind) return;
    if (s[1] < 1 || s[1] > N) return;  // a state R itself would repair first
    kind_code_ = s[0];
    mti_ = s[1];
    std::memcpy(mt_, s + 2, sizeof mt_);
    if (mti_ < N) temper_block();
    double a = 0.0;
    for (int j = 0; j < 40; ++j) {
      a_[j] = a;
      a += ln2;
    }
    owned_ = true;
  }

  void write_state() {
    SEXP seeds = PROTECT(Rf_allocVector(INTSXP, N + 2));
    int* s = INTEGER(seeds);
    s[0] = kind_code_;
    s[1] = mti_;
    std::memcpy(s + 2, mt_, sizeof mt_);
    Rf_defineVar(seed_symbol(), seeds, R_GlobalEnv);
    UNPROTECT(1);
    GetRNGstate();  // R's generator takes the state back
  }

  void give_back() {
    owned_ = false;
    Rcpp::unwindProtect([&] {
      write_state();
      return R_NilValue;
    });
  }

  static void give_back_raw(void* self) {
    ExpStream* e = static_cast<ExpStream*>(self);
    e->owned_ = false;
    e->write_state();
  }

  // The next block of N words and their uniforms.
  void refill() {
    switch (kernel_path()) {
#if defined(MRRLIFE_HAVE_AVX2)
    case KernelPath::avx2: mt::block_avx2(mt_); break;
#endif
#if defined(MRRLIFE_HAVE_SSE2)
    case KernelPath::sse2: mt::block_sse2(mt_); break;
#endif
    default: mt::block_scalar(mt_); break;
    }
    mti_ = 0;
    temper_block();
  }

  void temper_block() {
    switch (kernel_path()) {
#if defined(MRRLIFE_HAVE_AVX2)
    case KernelPath::avx2: mt::units_avx2(mt_, unit_); break;
#endif
#if defined(MRRLIFE_HAVE_SSE2)
    case KernelPath::sse2: mt::units_sse2(mt_, unit_); break;
#endif
    default: mt::units_scalar(mt_, unit_); break;
    }
  }

  double unif_inline() {
    if (mti_ >= N) refill();
    return unit_[mti_++];
  }

  // exp_rand(): u in (0, 1) doubled until it passes 1, ln 2 added for every
  // doubling but the last.  The doublings are exact, so their number comes
  // from the binary exponent of u: u = 1.f * 2^e (e < 0) passes 1 after -e
  // doublings, or after 1 - e when f = 0 (u a power of two).
  double exp_inline() {
    double u = unif_inline();
    std::uint64_t bits;
    std::memcpy(&bits, &u, sizeof bits);
    const int e = static_cast<int>((bits >> 52) & 0x7ff) - 1023;
    const bool power_of_two = (bits & 0x000fffffffffffffull) == 0;
    const int k = power_of_two ? 1 - e : -e;  // doublings; u >= 2^-34 keeps k < 40
    const std::uint64_t scale_bits = static_cast<std::uint64_t>(1023 + k) << 52;
    double scale;
    std::memcpy(&scale, &scale_bits, sizeof scale);
    const double a = a_[k - 1];
    u = u * scale - 1.0;
    if (u <= ln2) return a + u;
    return a + exp_tail(u);
  }

  // Exponentials out[i..n) while the block holds the most uniforms one can
  // take (17: the first, then at most 16 for the tail, as u <= q[15]); the
  // index reached.  The values are exp_inline()'s.  Unless u0 is a power of
  // two, u = u0 2^k - 1 is exactly the fraction f of u0's significand, so
  // u > ln 2 and u > q[1] are comparisons of f's bits, made without the
  // arithmetic of u.  For f <= q[1] (93 % of the draws) the value and the
  // uniforms taken (1 or 3) are selected by a mask, not branched to: both
  // candidates are formed from the words ahead; beyond q[1] the tail's
  // uniforms are read from them as well.
  std::size_t exp_block(double* out, std::size_t i, std::size_t n) {
    constexpr int most = 17;
    constexpr std::uint64_t fraction = 0x000fffffffffffffull;
    // f > x for f = F 2^-52 exactly when F exceeds the integer part of x 2^52
    constexpr std::uint64_t ln2_bits = static_cast<std::uint64_t>(ln2 * 4503599627370496.0);
    constexpr std::uint64_t q1_bits =
        static_cast<std::uint64_t>(mt::exp_q[1] * 4503599627370496.0);
    int p = mti_;
    for (; i < n && p <= N - most; ++i) {
      std::uint64_t bits;
      std::memcpy(&bits, unit_ + p, sizeof bits);
      const std::uint64_t f = bits & fraction;
      const int e = static_cast<int>((bits >> 52) & 0x7ff) - 1023;
      const std::uint64_t scale_bits = static_cast<std::uint64_t>(1023 - e) << 52;
      double u0, scale;
      std::memcpy(&u0, &bits, sizeof u0);
      std::memcpy(&scale, &scale_bits, sizeof scale);
      const double u = u0 * scale - 1.0;
      if (f - 1 >= q1_bits) {  // f > q[1], or f = 0: u0 a power of two
        if (f == 0) {
          mti_ = p;
          out[i] = exp_inline();
          p = mti_;
          continue;
        }
        // exp_tail() on the words ahead: c + 1 uniforms after the first,
        // c the least index from 2 with u <= q[c] (c <= 14 as u < 1)
        int c = 2;
        while (u > mt::exp_q[c]) ++c;
        double umin = unit_[p + 1];
        for (int j = 2; j <= c + 1; ++j)
          if (umin > unit_[p + j]) umin = unit_[p + j];
        out[i] = a_[-e - 1] + umin * mt::exp_q[0];
        p += c + 2;
        continue;
      }
      const int tail = f > ln2_bits;
      const double u1 = unit_[p + 1], u2 = unit_[p + 2];
      const double least = (u1 > u2 ? u2 : u1) * ln2;
      // tail ? least : u
      const std::uint64_t mask = 0 - static_cast<std::uint64_t>(tail);
      std::uint64_t u_bits, least_bits;
      std::memcpy(&u_bits, &u, sizeof u_bits);
      std::memcpy(&least_bits, &least, sizeof least_bits);
      const std::uint64_t chosen_bits = (least_bits & mask) | (u_bits & ~mask);
      double chosen;
      std::memcpy(&chosen, &chosen_bits, sizeof chosen);
      out[i] = a_[-e - 1] + chosen;
      p += 1 + 2 * tail;
    }
    mti_ = p;
    return i;
  }

  // The rest of exp_rand() for u > ln 2: the least of the uniforms drawn
  // until u is below the cumulative probabilities q, times ln 2.
  double exp_tail(double u) {
    const double* q = mt::exp_q;
    int i = 0;
    double ustar = unif_inline(), umin = ustar;
    do {
      ustar = unif_inline();
      if (umin > ustar) umin = ustar;
      ++i;
    } while (u > q[i]);
    return umin * q[0];
  }
};

// Draws by R's own functions, for variates the inline stream does not make.
struct RStream {
  double uniform() { return unif_rand(); }
};

}  // namespace core
}  // namespace mrrlife

#endif
