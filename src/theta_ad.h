// Second-order forward differentiation over a few working parameters: a
// value with its gradient and Hessian, the arithmetic and the elementary
// functions on it, so that each family of theta_families.h writes its
// log density and tails once and gets exact first and second derivatives.
#ifndef MRRLIFE_THETA_AD_H
#define MRRLIFE_THETA_AD_H

#include <Rmath.h>

#include <cmath>

#include "theta_family.h"

namespace mrrlife {
namespace engine {
namespace ad {

template <int N>
struct Jet {
  double v = 0.0;
  double g[N] = {};
  double h[N][N] = {};
};

template <int N>
inline Jet<N> constant(double c) {
  Jet<N> r;
  r.v = c;
  return r;
}

template <int N>
inline Jet<N> variable(double x, int i) {
  Jet<N> r;
  r.v = x;
  r.g[i] = 1.0;
  return r;
}

// f(x) from f, f', f'' at x.value.
template <int N>
inline Jet<N> chain(const Jet<N>& x, double f, double d1, double d2) {
  Jet<N> r;
  r.v = f;
  for (int i = 0; i < N; ++i) r.g[i] = d1 * x.g[i];
  for (int i = 0; i < N; ++i)
    for (int j = 0; j < N; ++j) r.h[i][j] = d2 * x.g[i] * x.g[j] + d1 * x.h[i][j];
  return r;
}

// f(x, y) from its value, gradient (fx, fy) and Hessian (fxx, fxy, fyy).
template <int N>
inline Jet<N> chain2(const Jet<N>& x, const Jet<N>& y, double f, double fx, double fy,
                     double fxx, double fxy, double fyy) {
  Jet<N> r;
  r.v = f;
  for (int i = 0; i < N; ++i) r.g[i] = fx * x.g[i] + fy * y.g[i];
  for (int i = 0; i < N; ++i)
    for (int j = 0; j < N; ++j)
      r.h[i][j] = fxx * x.g[i] * x.g[j] + fxy * (x.g[i] * y.g[j] + y.g[i] * x.g[j]) +
                  fyy * y.g[i] * y.g[j] + fx * x.h[i][j] + fy * y.h[i][j];
  return r;
}

template <int N>
inline Jet<N> operator+(const Jet<N>& a, const Jet<N>& b) {
  Jet<N> r;
  r.v = a.v + b.v;
  for (int i = 0; i < N; ++i) r.g[i] = a.g[i] + b.g[i];
  for (int i = 0; i < N; ++i)
    for (int j = 0; j < N; ++j) r.h[i][j] = a.h[i][j] + b.h[i][j];
  return r;
}

template <int N>
inline Jet<N> operator-(const Jet<N>& a, const Jet<N>& b) {
  Jet<N> r;
  r.v = a.v - b.v;
  for (int i = 0; i < N; ++i) r.g[i] = a.g[i] - b.g[i];
  for (int i = 0; i < N; ++i)
    for (int j = 0; j < N; ++j) r.h[i][j] = a.h[i][j] - b.h[i][j];
  return r;
}

template <int N>
inline Jet<N> operator-(const Jet<N>& a) {
  return chain(a, -a.v, -1.0, 0.0);
}

template <int N>
inline Jet<N> operator+(const Jet<N>& a, double c) {
  Jet<N> r = a;
  r.v += c;
  return r;
}

template <int N>
inline Jet<N> operator-(const Jet<N>& a, double c) {
  return a + (-c);
}

template <int N>
inline Jet<N> operator*(const Jet<N>& a, double c) {
  return chain(a, a.v * c, c, 0.0);
}

template <int N>
inline Jet<N> operator*(const Jet<N>& a, const Jet<N>& b) {
  return chain2(a, b, a.v * b.v, b.v, a.v, 0.0, 1.0, 0.0);
}

template <int N>
inline Jet<N> operator/(const Jet<N>& a, const Jet<N>& b) {
  const double q = a.v / b.v, ib = 1.0 / b.v;
  return chain2(a, b, q, ib, -q * ib, 0.0, -ib * ib, 2.0 * q * ib * ib);
}

template <int N>
inline Jet<N> exp(const Jet<N>& x) {
  const double e = std::exp(x.v);
  return chain(x, e, e, e);
}

template <int N>
inline Jet<N> log(const Jet<N>& x) {
  return chain(x, std::log(x.v), 1.0 / x.v, -1.0 / (x.v * x.v));
}

template <int N>
inline Jet<N> square(const Jet<N>& x) {
  return chain(x, x.v * x.v, 2.0 * x.v, 2.0);
}

template <int N>
inline Jet<N> sinh(const Jet<N>& x) {
  const double s = std::sinh(x.v), c = std::cosh(x.v);
  return chain(x, s, c, s);
}

// ln cosh x, without overflow.
template <int N>
inline Jet<N> log_cosh(const Jet<N>& x) {
  const double a = std::fabs(x.v), th = std::tanh(x.v);
  return chain(x, a + std::log1p(std::exp(-2.0 * a)) - 0.693147180559945309417, th,
               1.0 - th * th);
}

// ln(1 - exp(y)) for y < 0, accurate for every y: g' = -1/expm1(-y),
// g'' = g'(1 - g').
inline double log1mexp_of_log(double y) {
  return y > -0.693147180559945309417 ? std::log(-std::expm1(y)) : std::log1p(-std::exp(y));
}

template <int N>
inline Jet<N> log1m_exp(const Jet<N>& y) {
  const double d1 = -1.0 / std::expm1(-y.v);
  return chain(y, log1mexp_of_log(y.v), d1, d1 * (1.0 - d1));
}

// ln(1 + exp(y)): g' = 1/(1 + exp(-y)), g'' = g'(1 - g').
template <int N>
inline Jet<N> log1p_exp(const Jet<N>& y) {
  const double v = y.v > 0.0 ? y.v + std::log1p(std::exp(-y.v)) : std::log1p(std::exp(y.v));
  const double d1 = 1.0 / (1.0 + std::exp(-y.v));
  return chain(y, v, d1, d1 * (1.0 - d1));
}

constexpr double log_sqrt_2pi = 0.918938533204672741780329736406;

// ln of the standard normal survivor and distribution functions.
template <int N>
inline Jet<N> log_norm_survivor(const Jet<N>& z) {
  const double ls = ::Rf_pnorm5(z.v, 0.0, 1.0, 0, 1);
  const double h = std::exp(-0.5 * z.v * z.v - log_sqrt_2pi - ls);
  return chain(z, ls, -h, -h * (h - z.v));
}

template <int N>
inline Jet<N> log_norm_cdf(const Jet<N>& z) {
  const double lf = ::Rf_pnorm5(z.v, 0.0, 1.0, 1, 1);
  const double r = std::exp(-0.5 * z.v * z.v - log_sqrt_2pi - lf);
  return chain(z, lf, r, -r * (r + z.v));
}

// (exp(s) - 1) / s and (exp(s) - 1 - s) / s^2 with two derivatives, by
// their series near 0.
struct Value3 {
  double v, d1, d2;
};

// The coefficients of a series sum_m c_m s^m, c_m = 1 / (m + k)!, from
// the highest power down (c[0] that of s^(terms - 1)).
template <int K, int Terms>
struct SeriesCoefficients {
  double c[Terms];
  SeriesCoefficients() {
    double x = 1.0;
    for (int n = 2; n <= Terms + K - 1; ++n) x /= n;  // 1 / (Terms - 1 + K)!
    for (int i = 0; i < Terms; ++i) {
      c[i] = x;
      x *= (Terms - 1 - i + K);
    }
  }
};

// sum of the series and its two derivatives at s by Horner's rule.
template <int K, int Terms>
inline Value3 series_at(double s) {
  static const SeriesCoefficients<K, Terms> table;
  double v = 0.0, d1 = 0.0, d2 = 0.0;
  for (int i = 0; i < Terms; ++i) {
    d2 = d2 * s + 2.0 * d1;
    d1 = d1 * s + v;
    v = v * s + table.c[i];
  }
  return {v, d1, d2};
}

inline Value3 expm1_ratio(double s) {
  // sum s^n / (n + 1)!, its terms past the 18th, and those of its derivatives, below 1e-19
  if (std::fabs(s) < 0.5) return series_at<1, 18>(s);
  const double em = std::expm1(s), e = em + 1.0;
  const double v = em / s;
  const double d1 = (e - v) / s;
  const double d2 = (e - 2.0 * d1) / s;
  return {v, d1, d2};
}

inline Value3 expm1_ratio2(double s) {
  // sum s^n / (n + 2)!, its terms past the 21st, and those of its derivatives, below 1e-19
  if (std::fabs(s) < 1.0) return series_at<2, 21>(s);
  const Value3 r = expm1_ratio(s);
  // E2 = (r - 1) / s
  const double v = (r.v - 1.0) / s;
  const double d1 = (r.d1 - v) / s;
  const double d2 = (r.d2 - 2.0 * d1) / s;
  return {v, d1, d2};
}

template <int N>
inline Jet<N> apply(const Jet<N>& x, const Value3& f) {
  return chain(x, f.v, f.d1, f.d2);
}

// Copy into the engine's result: the first `npar` working parameters.
template <int N>
inline void store(const Jet<N>& x, int npar, int order, Deriv* out) {
  out->v = x.v;
  if (order < 1) return;
  for (int i = 0; i < npar; ++i) out->g[i] = x.g[i];
  if (order < 2) return;
  for (int i = 0; i < npar; ++i)
    for (int j = 0; j < npar; ++j) out->h[i + max_par * j] = x.h[i][j];
}

}  // namespace ad
}  // namespace engine
}  // namespace mrrlife

#endif
