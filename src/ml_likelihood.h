// The log-likelihood of a location-scale model for units in the general form, with its derivatives in (mu, ln sigma).
#ifndef MRRLIFE_ML_LIKELIHOOD_H
#define MRRLIFE_ML_LIKELIHOOD_H

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "family_table.h"
#include "ml_units.h"

namespace mrrlife {
namespace ml {

// The model: u = mu + sigma Z on the family's scale, Z of the standard
// distribution `base`, s = ln sigma.  Exact failures contribute the log
// density of t (with the Jacobian of ln t), right-censored units ln S,
// left-censored ln F, intervals ln(F(u) - F(l)), truncated units -ln S(entry).
struct Derivatives {
  double ll, g_mu, g_s, h_mumu, h_mus, h_ss;
};

namespace detail {

// A sum carried as a double and the rounding errors of its additions
// (Knuth's two-sum, free of branches): about twice the precision of a
// double on every platform, where extended precision is slow or absent.
struct Compensated {
  double s = 0.0, e = 0.0;
  void add(double x) {
    const double t = s + x;
    const double bp = t - s;
    e += (s - (t - bp)) + (x - bp);
    s = t;
  }
  long double value() const { return static_cast<long double>(s) + e; }
};

// Sums over the terms c of the log-likelihood, as functions of z = (u - mu)
// / sigma (or of the pair of z of an interval), of c, A = dc/dz summed,
// B = z dc/dz, C, D, E the second-order terms; `dens` counts the terms
// with a factor 1 / sigma (densities).  Compensated: Newton's method and
// the profile searches compare log-likelihoods, and test derivatives, of
// large samples that differ in their last digits.
struct Sums {
  // the lanes: c, A, B, C, D, E, dens and one unused, each a compensated
  // sum (its double s and its error e) as Compensated keeps it; the seven
  // are added together, two by two where the processor adds pairs of
  // doubles, which gives each lane the sum Compensated gives, bit for bit
  enum Lane { c, A, B, C, D, E, dens, lanes = 8 };
  alignas(16) double s[lanes] = {}, e[lanes] = {};

  void add(const double* x) {
#if defined(__SSE2__)
    for (int k = 0; k < lanes; k += 2) {
      const __m128d S = _mm_load_pd(s + k), X = _mm_loadu_pd(x + k);
      const __m128d T = _mm_add_pd(S, X), bp = _mm_sub_pd(T, S);
      const __m128d err = _mm_add_pd(_mm_sub_pd(S, _mm_sub_pd(T, bp)), _mm_sub_pd(X, bp));
      _mm_store_pd(e + k, _mm_add_pd(_mm_load_pd(e + k), err));
      _mm_store_pd(s + k, T);
    }
#else
    for (int k = 0; k < lanes; ++k) add_one(k, x[k]);
#endif
  }

  void add_one(int k, double x) {
    const double t = s[k] + x;
    const double bp = t - s[k];
    e[k] += (s[k] - (t - bp)) + (x - bp);
    s[k] = t;
  }

  long double value(int k) const { return static_cast<long double>(s[k]) + e[k]; }

  // a term c(z) of weight w; `density` the weight of a density's 1 / sigma
  void point(double w, double z, const family::Value3& v, double density = 0.0) {
    const double wd1 = w * v.d1, wd2 = w * v.d2;
    const double x[lanes] = {w * v.v, wd1, z * wd1, wd2, z * wd2, z * z * wd2, density, 0.0};
    add(x);
  }
};

constexpr double log_half = -0.693147180559945309417;

// ln(1 - exp(-x)), x > 0
inline double log1mexp(double x) { return family::detail::log1mexp(x); }

// ln D of an interval not narrow (see interval()), the log densities at
// its ends, and Lu = g(zu) / D, Ll = -g(zl) / D: on the smaller tail in
// log-difference form, or for the sev from one difference of exponentials.
template <family::Base B>
inline double log_mass(double zl, double zu, family::Value3& gl, family::Value3& gu, double& Lu,
                       double& Ll) {
  if (B == family::Base::sev) {
    // from el = exp(zl) and eu = exp(zu) alone: D = exp(-el) (1 - q) with
    // q = exp(-(eu - el)), in either tail, and g(z) = e exp(-e)
    const double el = std::exp(zl), eu = std::exp(zu), x = eu - el;
    double q, om, log_om;
    if (x <= 0.693147180559945309417) {
      om = -std::expm1(-x);
      q = 1.0 - om;
      log_om = std::log(om);
    } else {
      q = std::exp(-x);
      om = 1.0 - q;
      log_om = std::log1p(-q);
    }
    gl = {zl - el, 1.0 - el, -el};
    gu = {zu - eu, 1.0 - eu, -eu};
    Lu = q > 0.0 ? eu * q / om : 0.0;
    Ll = -el / om;
    return -el + log_om;
  }
  double log_d;
  const double lsl = family::log_survivor(B, zl).v;
  if (lsl < log_half) {
    const double lsu = family::log_survivor(B, zu).v;
    log_d = lsl + log1mexp(lsl - lsu);
  } else {
    const double lfu = family::log_cdf(B, zu).v;
    const double lfl = family::log_cdf(B, zl).v;
    log_d = lfu + log1mexp(lfu - lfl);
  }
  gu = family::log_density(B, zu);
  gl = family::log_density(B, zl);
  Lu = std::exp(gu.v - log_d);
  Ll = -std::exp(gl.v - log_d);
  return log_d;
}

// An interval (zl, zu): ln D with D = G(zu) - G(zl), taken on the smaller
// tail in log-difference form; when the interval is narrow against the
// curvature of g, D = g(m) d (1 + (g''/g)(m) d^2 / 24) about its midpoint m.
template <family::Base B>
inline void interval(Sums& a, double w, double zl, double zu, double log_width) {
  // log_width: ln(u - l) on the family's scale
  const double d = zu - zl;
  // narrow only where d^2 is below the bound (1 + |k| >= 1): the density
  // at the midpoint is not needed otherwise
  if (d * d < 1e-10) {
    const double m = 0.5 * (zl + zu);
    const family::Value3 gm = family::log_density(B, m);
    const double k = gm.d1 * gm.d1 + gm.d2;  // g'' / g at m
    if (d * d * (1.0 + std::fabs(k)) < 1e-10) {
      // a density term at m (its 1 / sigma counted in dens), times the width
      a.point(w, m, gm);
      a.add_one(Sums::c, w * (log_width + std::log1p(k * d * d / 24.0)));
      a.add_one(Sums::dens, w);
      return;
    }
  }
  family::Value3 gl, gu;
  double Lu, Ll;
  const double log_d = log_mass<B>(zl, zu, gl, gu, Lu, Ll);
  const double S = Lu + Ll, T = zu * Lu + zl * Ll;
  const double pu = gu.d1 * Lu, pl = gl.d1 * Ll;
  const double x[Sums::lanes] = {w * log_d,
                                 w * S,
                                 w * T,
                                 w * (pu + pl - S * S),
                                 w * (zu * pu + zl * pl - S * T),
                                 w * (zu * zu * pu + zl * zl * pl - T * T),
                                 0.0,
                                 0.0};
  a.add(x);
}

// The exact and right-censored units of the sev, whose terms all come
// from z and e = exp(z): ln g = z - e, ln S = -e.  Five sums serve the
// seven lanes: over exact units Z = sum w z and W = sum w, over both
// Q_k = sum w z^k e, so that c = Z - Q0, A = W - Q0, B = Z - Q1, C = -Q0,
// D = -Q1, E = -Q2 and dens = W.
inline void sev_terms(Sums& a, const Units& d, double mu, double inv) {
  Compensated Z, W, Q0, Q1, Q2;
  for (const Point& p : d.exact) {
    const double z = (p.u - mu) * inv, we = p.w * std::exp(z), wze = z * we;
    Z.add(p.w * z);
    W.add(p.w);
    Q0.add(we);
    Q1.add(wze);
    Q2.add(z * wze);
  }
  for (const Point& p : d.right) {
    const double z = (p.u - mu) * inv, we = p.w * std::exp(z), wze = z * we;
    Q0.add(we);
    Q1.add(wze);
    Q2.add(z * wze);
  }
  auto put = [&](Sums::Lane k, const Compensated& x, double sign) {
    a.add_one(k, sign * x.s);
    a.add_one(k, sign * x.e);
  };
  put(Sums::c, Z, 1.0);
  put(Sums::c, Q0, -1.0);
  put(Sums::A, W, 1.0);
  put(Sums::A, Q0, -1.0);
  put(Sums::B, Z, 1.0);
  put(Sums::B, Q1, -1.0);
  put(Sums::C, Q0, -1.0);
  put(Sums::D, Q1, -1.0);
  put(Sums::E, Q2, -1.0);
  put(Sums::dens, W, 1.0);
}

template <family::Base B>
inline Sums sums(const Units& d, double mu, double sigma) {
  const double inv = 1.0 / sigma;
  Sums a;
  if (B == family::Base::sev) {
    sev_terms(a, d, mu, inv);
  } else {
    for (const Point& p : d.exact) {
      const double z = (p.u - mu) * inv;
      a.point(p.w, z, family::log_density(B, z), p.w);
    }
    for (const Point& p : d.right) {
      const double z = (p.u - mu) * inv;
      a.point(p.w, z, family::log_survivor(B, z));
    }
  }
  for (const Point& p : d.left) {
    const double z = (p.u - mu) * inv;
    a.point(p.w, z, family::log_cdf(B, z));
  }
  for (const Span& p : d.interval)
    interval<B>(a, p.w, (p.l - mu) * inv, (p.u - mu) * inv, std::log(p.u - p.l));
  for (const Point& p : d.entry) {
    const double z = (p.u - mu) * inv;
    a.point(-p.w, z, family::log_survivor(B, z));
  }
  return a;
}

}  // namespace detail

// The log-likelihood at (mu, s) with its first and second derivatives: one
// pass over the units, no allocation.
inline Derivatives evaluate(const Units& d, family::Base base, double mu, double s) {
  const double sigma = std::exp(s);
  detail::Sums a;
  switch (base) {
  case family::Base::sev: a = detail::sums<family::Base::sev>(d, mu, sigma); break;
  case family::Base::normal: a = detail::sums<family::Base::normal>(d, mu, sigma); break;
  case family::Base::logistic: a = detail::sums<family::Base::logistic>(d, mu, sigma); break;
  }
  const long double inv = 1.0L / sigma;
  using L = detail::Sums;
  const long double c = a.value(L::c), A = a.value(L::A), B = a.value(L::B), C = a.value(L::C),
                    D = a.value(L::D), E = a.value(L::E), dens = a.value(L::dens);
  Derivatives r;
  r.ll = static_cast<double>(c - dens * static_cast<long double>(s) - d.log_jacobian);
  r.g_mu = static_cast<double>(-A * inv);
  r.g_s = static_cast<double>(-B - dens);
  r.h_mumu = static_cast<double>(C * inv * inv);
  r.h_mus = static_cast<double>((A + D) * inv);
  r.h_ss = static_cast<double>(B + E);
  return r;
}

// Whether every value is a number and the log-likelihood finite.
inline bool usable(const Derivatives& r) {
  return std::isfinite(r.ll) && std::isfinite(r.g_mu) && std::isfinite(r.g_s) &&
         std::isfinite(r.h_mumu) && std::isfinite(r.h_mus) && std::isfinite(r.h_ss);
}

}  // namespace ml
}  // namespace mrrlife

#endif
