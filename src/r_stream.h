// R's Mersenne-Twister uniforms and exponential variates, drawn inline with R's exact arithmetic.
#ifndef MRRLIFE_R_STREAM_H
#define MRRLIFE_R_STREAM_H

#include <R.h>
#include <Rinternals.h>
#include <Rmath.h>

#include <cstdint>
#include <cstring>

namespace mrrlife {
namespace core {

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

  // R's unif_rand().
  double uniform() { return owned_ ? unif_inline() : unif_rand(); }

  // Hands the state back to R; draws after it come from R's own functions.
  void release() {
    if (!owned_) return;
    give_back();
  }

private:
  static constexpr int N = 624;
  static constexpr int M = 397;
  static constexpr int mt_kind = 3;  // the Mersenne-Twister's code in .Random.seed[1] %% 100
  static constexpr double i2_32m1 = 2.328306437080797e-10;  // 1 / (2^32 - 1)

  std::uint32_t mt_[N];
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

  void refill() {
    constexpr std::uint32_t upper = 0x80000000u, lower = 0x7fffffffu, matrix_a = 0x9908b0dfu;
    int kk = 0;
    for (; kk < N - M; ++kk) {
      const std::uint32_t y = (mt_[kk] & upper) | (mt_[kk + 1] & lower);
      mt_[kk] = mt_[kk + M] ^ (y >> 1) ^ ((y & 1u) ? matrix_a : 0u);
    }
    for (; kk < N - 1; ++kk) {
      const std::uint32_t y = (mt_[kk] & upper) | (mt_[kk + 1] & lower);
      mt_[kk] = mt_[kk + (M - N)] ^ (y >> 1) ^ ((y & 1u) ? matrix_a : 0u);
    }
    const std::uint32_t y = (mt_[N - 1] & upper) | (mt_[0] & lower);
    mt_[N - 1] = mt_[M - 1] ^ (y >> 1) ^ ((y & 1u) ? matrix_a : 0u);
    mti_ = 0;
  }

  double unif_inline() {
    if (mti_ >= N) refill();
    std::uint32_t y = mt_[mti_++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    const double x = static_cast<double>(y) * 2.3283064365386963e-10;  // [0, 1)
    return x <= 0.0 ? 0.5 * i2_32m1 : x;  // never 0
  }

  static constexpr double ln2 = 0.6931471805599453;

  // exp_rand(): u in (0, 1) doubled until it passes 1, ln 2 added for every
  // doubling but the last.  The doublings are exact, so their number comes
  // from the binary exponent of u: u = 1.f * 2^e (e < 0) passes 1 after -e
  // doublings, or after 1 - e when f = 0 (u a power of two).
  double exp_inline() {
    static const double q[] = {0.6931471805599453, 0.9333736875190459, 0.9888777961838675,
                               0.9984959252914960040, 0.9998292811061389, 0.9999833164100727,
                               0.9999985691438767, 0.9999998906925558, 0.9999999924734159,
                               0.9999999995283275, 0.9999999999728814, 0.9999999999985598,
                               0.9999999999999289, 0.9999999999999968, 0.9999999999999999,
                               1.0000000000000000};
    double u = unif_inline();
    std::uint64_t bits;
    std::memcpy(&bits, &u, sizeof bits);
    const int e = static_cast<int>((bits >> 52) & 0x7ff) - 1023;
    const bool power_of_two = (bits & 0x000fffffffffffffull) == 0;
    const int k = power_of_two ? 1 - e : -e;  // doublings; u >= 2^-34 keeps k < 40
    std::uint64_t scale_bits = static_cast<std::uint64_t>(1023 + k) << 52;
    double scale;
    std::memcpy(&scale, &scale_bits, sizeof scale);
    const double a = a_[k - 1];
    u = u * scale - 1.0;
    if (u <= q[0]) return a + u;
    int i = 0;
    double ustar = unif_inline(), umin = ustar;
    do {
      ustar = unif_inline();
      if (umin > ustar) umin = ustar;
      ++i;
    } while (u > q[i]);
    return a + umin * q[0];
  }
};

// Draws by R's own functions, for variates the inline stream does not make.
struct RStream {
  double uniform() { return unif_rand(); }
};

}  // namespace core
}  // namespace mrrlife

#endif
