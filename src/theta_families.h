// The families without a location-scale form: gamma, generalized gamma
// (Prentice's mu, sigma, Q), Gompertz, Birnbaum-Saunders and inverse
// Gaussian, each a ThetaFamily over its working parameters, with starting
// points for the likelihood's maximum.  The R table (R/families.R) has the
// same names and parameters, in the same order.
#ifndef MRRLIFE_THETA_FAMILIES_H
#define MRRLIFE_THETA_FAMILIES_H

#include <Rmath.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "theta_ad.h"
#include "theta_family.h"

namespace mrrlife {
namespace engine {
namespace theta {

using ad::Jet;
using J2 = Jet<2>;
using J3 = Jet<3>;

// ---------------------------------------------------------------------------
// Repeated work across the units of one likelihood

// ln Gamma, digamma and trigamma at a, kept for the last two shapes: a
// likelihood asks for them at one shape (and that plus one) unit after unit.
inline ad::Value3 log_gamma3(double a) {
  static double at[2] = {NAN, NAN};
  static ad::Value3 v[2];
  static int next = 0;
  for (int i = 0; i < 2; ++i)
    if (at[i] == a) return v[i];
  const int i = next;
  next = 1 - next;
  at[i] = a;
  v[i] = {::Rf_lgammafn(a), ::Rf_digamma(a), ::Rf_trigamma(a)};
  return v[i];
}

// A primitive that remembers its last result: the tails are costly (the
// gamma functions', the normal's), and censored units often share one time (type I
// censoring), one after the other in the likelihood's order.  (R calls the
// library from one thread.)
template <void (*F)(double, const double*, int, Deriv*), int K>
void remembered(double t, const double* eta, int order, Deriv* out) {
  static double last_t = NAN, last_eta[K];
  static int last_order = -1;
  static Deriv last;
  bool same = t == last_t && order <= last_order;
  for (int j = 0; j < K && same; ++j) same = eta[j] == last_eta[j];
  if (same) {
    *out = last;
    return;
  }
  F(t, eta, order, out);
  last_t = t;
  last_order = order;
  for (int j = 0; j < K; ++j) last_eta[j] = eta[j];
  last = *out;
}

// ---------------------------------------------------------------------------
// The regularized incomplete gamma functions

constexpr double tiny = 1e-300;
constexpr double series_eps = 1e-17;
constexpr int max_terms = 200000;

// The sum of the series 1 + r1 + r1 r2 + ..., each ratio a jet given by
// `ratio(n)`; NaN when it does not converge.
template <int N, typename Ratio>
Jet<N> ratio_series(Ratio ratio) {
  Jet<N> term = ad::constant<N>(1.0), sum = term;
  for (int n = 1; n < max_terms; ++n) {
    term = term * ratio(n);
    sum = sum + term;
    if (term.v < series_eps * sum.v) return sum;
  }
  return ad::constant<N>(NAN);
}

// The continued fraction b0 + a1/(b0 + 2 + a2/(b0 + 4 + ...)) inverted,
// 1/(b0 + a1/(b0 + 2 + ...)), by Lentz's method: the factor of Legendre's
// fraction for the upper incomplete gamma function.
template <int N, typename Coef>
Jet<N> legendre_fraction(const Jet<N>& b0, Coef an) {
  Jet<N> b = b0;
  Jet<N> c = ad::constant<N>(1.0 / tiny);
  Jet<N> d = ad::constant<N>(1.0) / b;
  Jet<N> h = d;
  for (int i = 1; i < max_terms; ++i) {
    const Jet<N> a = an(i);
    b = b + 2.0;
    d = a * d + b;
    if (std::fabs(d.v) < tiny) d.v = tiny;
    c = b + a / c;
    if (std::fabs(c.v) < tiny) c.v = tiny;
    d = ad::constant<N>(1.0) / d;
    const Jet<N> del = d * c;
    h = h * del;
    // d c is 1 to its rounding; its derivatives cancel to the rounding of
    // b'/b, a few parts in 1e16 of h'/h
    bool done = std::fabs(del.v - 1.0) < 3e-16;
    for (int j = 0; j < N && done; ++j) done = std::fabs(del.g[j]) < 1e-15 * (1.0 + std::fabs(h.g[j] / h.v));
    if (done) return h;
  }
  return ad::constant<N>(NAN);
}

// ln P(a, x) (lower) or ln Q(a, x) (upper) as a jet over (a, x), for a
// shape that is not huge (the prefactor is formed directly): the series
// (x < a + 1) or the fraction as jets in a alone, the derivatives in x
// from the density f of the gamma of shape a at x,
//   d ln P / dx = f / P,  d2 ln P / da dx = (f / P)(ln x - psi(a) - d ln P / da),
// and likewise for Q with -f / Q.
inline J2 log_incomplete_gamma(double a, double x, bool upper) {
  if (!(x > 0.0) || !std::isfinite(x)) {
    J2 r;
    r.v = (x > 0.0) == upper ? -INFINITY : 0.0;
    return r;
  }
  using J1 = Jet<1>;
  const J1 A = ad::variable<1>(a, 0);
  const double log_x = std::log(x);
  const bool series = x < a + 1.0;
  J1 L;  // ln P by the series, ln Q by the fraction
  if (series) {
    const J1 lg1 = ad::apply(A, log_gamma3(a + 1.0));
    const J1 sum = ratio_series<1>([&](int n) { return ad::constant<1>(x) / (A + static_cast<double>(n)); });
    L = A * log_x - lg1 + ad::log(sum) - x;
  } else {
    const J1 lg = ad::apply(A, log_gamma3(a));
    const J1 h = legendre_fraction<1>(ad::constant<1>(x + 1.0) - A, [&](int i) {
      return (A - static_cast<double>(i)) * static_cast<double>(i);
    });
    L = A * log_x - lg + ad::log(h) - x;
  }
  // the derivatives in x: r = +-f / (P or Q)
  const ad::Value3 g = log_gamma3(a);
  const double log_f = (a - 1.0) * log_x - x - g.v;
  const double sign = series ? 1.0 : -1.0;
  const double r = sign * std::exp(log_f - L.v);
  J2 out;
  out.v = L.v;
  out.g[0] = L.g[0];
  out.g[1] = r;
  out.h[0][0] = L.h[0][0];
  out.h[0][1] = out.h[1][0] = r * (log_x - g.d1 - L.g[0]);
  out.h[1][1] = r * ((a - 1.0) / x - 1.0) - r * r;
  // the other tail, where it is the one asked for
  return series == upper ? ad::log1m_exp(out) : out;
}

// Compose a jet over (a, x) onto the outer parameters.
template <int N>
Jet<N> compose(const J2& f, const Jet<N>& a, const Jet<N>& x) {
  return ad::chain2(a, x, f.v, f.g[0], f.g[1], f.h[0][0], f.h[0][1], f.h[1][1]);
}

// ---------------------------------------------------------------------------
// Gamma: eta = (ln k, ln theta)

inline J2 gamma_k(const double* eta) { return ad::exp(ad::variable<2>(eta[0], 0)); }
inline J2 gamma_x(double t, const double* eta) {
  return ad::exp(-ad::variable<2>(eta[1], 1)) * t;
}

inline void gamma_log_density(double t, const double* eta, int order, Deriv* out) {
  const J2 k = gamma_k(eta), x = gamma_x(t, eta);
  const J2 lg = ad::apply(k, log_gamma3(k.v));
  const J2 lt = ad::variable<2>(eta[1], 1);
  const J2 r = (k - 1.0) * std::log(t) - lg - k * lt - x;
  ad::store(r, 2, order, out);
}

inline void gamma_tail(double t, const double* eta, int order, Deriv* out, bool upper) {
  const J2 k = gamma_k(eta), x = gamma_x(t, eta);
  ad::store(compose(log_incomplete_gamma(k.v, x.v, upper), k, x), 2, order, out);
}

inline void gamma_log_survivor(double t, const double* eta, int order, Deriv* out) {
  gamma_tail(t, eta, order, out, true);
}
inline void gamma_log_cdf(double t, const double* eta, int order, Deriv* out) {
  gamma_tail(t, eta, order, out, false);
}

// ---------------------------------------------------------------------------
// Generalized gamma (Prentice): w = (ln t - mu) / sigma; for Q != 0,
// Q w = ln(Q^2 G) with G a gamma of shape 1/Q^2; the lognormal at Q = 0.
// eta = (mu, ln sigma, Q).  Its log density is
//   -ln(sigma t) - ln sqrt(2 pi) - st(Q) - w^2 E2(Q w),
// with st(Q) Stirling's remainder of ln Gamma(1/Q^2) and
// E2(s) = (e^s - 1 - s) / s^2, continuous through Q = 0.

// Stirling's remainder ln Gamma(a) - (a - 1/2) ln a + a - ln sqrt(2 pi) at
// a = 1/Q^2, as a function of Q; its series in Q^2 near 0.
inline ad::Value3 stirling_remainder_at(double q);

// The same, kept for the last Q (a likelihood asks for it unit after unit).
inline ad::Value3 stirling_remainder(double q) {
  static double last = NAN;
  static ad::Value3 value;
  if (q != last) {
    value = stirling_remainder_at(q);
    last = q;
  }
  return value;
}

inline ad::Value3 stirling_remainder_at(double q) {
  if (std::fabs(q) < 0.25) {
    static const double c[] = {1.0 / 12, -1.0 / 360, 1.0 / 1260, -1.0 / 1680, 1.0 / 1188};
    double v = 0.0, d1 = 0.0, d2 = 0.0;
    for (int i = 0; i < 5; ++i) {
      const int p = 4 * i + 2;  // power of q
      v += c[i] * std::pow(q, p);
      d1 += c[i] * p * std::pow(q, p - 1);
      d2 += c[i] * p * (p - 1) * std::pow(q, p - 2);
    }
    return {v, d1, d2};
  }
  const double a = 1.0 / (q * q);
  const ad::Value3 lg = log_gamma3(a);
  const double f = lg.v - (a - 0.5) * std::log(a) + a - ad::log_sqrt_2pi;
  const double fa = lg.d1 - std::log(a) + 0.5 / a;
  const double faa = lg.d2 - 1.0 / a - 0.5 / (a * a);
  const double da = -2.0 / (q * q * q), daa = 6.0 / (q * q * q * q);
  return {f, fa * da, faa * da * da + fa * daa};
}

// The survivor of w near Q = 0: S = Phi-bar(w) + phi(w) sum_j Q^j r_j(w),
// the polynomials r_j from the density's expansion in Q integrated term by
// term (int_w^inf v^m phi = phi(w) P_m(w) + c_m Phi-bar(w); the Phi-bar
// parts cancel, as the density integrates to 1 at every Q).
constexpr int gg_terms = 12;
constexpr int gg_degree = 3 * gg_terms + 2;

struct GGPolynomials {
  double r[gg_terms + 1][gg_degree + 1] = {};  // r[j][m]: coefficient of w^m in r_j
  GGPolynomials() {
    // A(v; Q) = -st(Q) - sum_{j>=1} Q^j v^(j+2) / (j+2)!, as coefficients a[j][m]
    static double a[gg_terms + 1][gg_degree + 1];
    static double e[gg_terms + 1][gg_degree + 1];
    for (auto& row : a) std::fill(row, row + gg_degree + 1, 0.0);
    for (auto& row : e) std::fill(row, row + gg_degree + 1, 0.0);
    double fact = 2.0;
    for (int j = 1; j <= gg_terms; ++j) {
      fact *= (j + 2);
      a[j][j + 2] = -1.0 / fact;
    }
    const double st[] = {1.0 / 12, -1.0 / 360, 1.0 / 1260, -1.0 / 1680};
    for (int i = 0; i < 4; ++i)
      if (4 * i + 2 <= gg_terms) a[4 * i + 2][0] -= st[i];
    // E = exp(A): E_0 = 1, j E_j = sum_k k A_k E_(j-k)
    e[0][0] = 1.0;
    for (int j = 1; j <= gg_terms; ++j)
      for (int k = 1; k <= j; ++k)
        for (int m1 = 0; m1 <= gg_degree; ++m1) {
          if (a[k][m1] == 0.0) continue;
          for (int m2 = 0; m1 + m2 <= gg_degree; ++m2)
            e[j][m1 + m2] += k * a[k][m1] * e[j - k][m2] / j;
        }
    // P_m(w): P_0 = 0, P_1 = 1, P_m = w^(m-1) + (m-1) P_(m-2)
    static double p[gg_degree + 1][gg_degree + 1];
    for (auto& row : p) std::fill(row, row + gg_degree + 1, 0.0);
    p[1][0] = 1.0;
    for (int m = 2; m <= gg_degree; ++m) {
      for (int i = 0; i <= gg_degree; ++i) p[m][i] = (m - 1) * p[m - 2][i];
      p[m][m - 1] += 1.0;
    }
    for (int j = 1; j <= gg_terms; ++j)
      for (int m = 0; m <= gg_degree; ++m)
        if (e[j][m] != 0.0)
          for (int i = 0; i <= gg_degree; ++i) r[j][i] += e[j][m] * p[m][i];
  }
};

inline const GGPolynomials& gg_polynomials() {
  static const GGPolynomials table;
  return table;
}

// Where the expansion in Q serves: |Q| small and |Q| max(1, |w|)^3 small.
inline bool gg_near_lognormal(double q, double w) {
  const double m = std::max(1.0, std::fabs(w));
  return std::fabs(q) < 0.01 && std::fabs(q) * m * m * m < 0.2;
}

// ln S (upper) or ln F of w near Q = 0, a jet over (w, Q).
inline J2 gg_tail_near_lognormal(double w, double q, bool upper) {
  const GGPolynomials& P = gg_polynomials();
  double R = 0.0, Rw = 0.0, Rww = 0.0, RQ = 0.0, RQQ = 0.0, RwQ = 0.0;
  double qj = 1.0, qj1 = 0.0, qj2 = 0.0;  // q^j, q^(j-1), q^(j-2)
  for (int j = 1; j <= gg_terms; ++j) {
    qj2 = qj1;
    qj1 = qj;
    qj *= q;
    const int deg = 3 * j + 1;
    double v = 0.0, d1 = 0.0, d2 = 0.0;
    for (int m = deg; m >= 0; --m) {
      d2 = d2 * w + 2.0 * d1;
      d1 = d1 * w + v;
      v = v * w + P.r[j][m];
    }
    R += qj * v;
    Rw += qj * d1;
    Rww += qj * d2;
    RQ += j * qj1 * v;
    RQQ += j * (j - 1) * qj2 * v;
    RwQ += j * qj1 * d1;
  }
  // S / phi derivatives
  const double Sw = -1.0 + Rw - w * R;
  const double Sww = w + Rww - 2.0 * w * Rw + (w * w - 1.0) * R;
  const double SwQ = RwQ - w * RQ;
  const double log_phi = -0.5 * w * w - ad::log_sqrt_2pi;
  const double base = ::Rf_pnorm5(w, 0.0, 1.0, upper ? 0 : 1, 1);
  const double rho = std::exp(log_phi - base);
  const double sgn = upper ? 1.0 : -1.0;  // F = Phi - phi R, F_x = -S_x
  const double ratio = 1.0 + sgn * rho * R;
  const double k = sgn * rho / ratio;
  J2 out;
  out.v = base + std::log1p(sgn * rho * R);
  const double Lw = k * Sw, LQ = k * RQ;
  out.g[0] = Lw;
  out.g[1] = LQ;
  out.h[0][0] = k * Sww - Lw * Lw;
  out.h[0][1] = out.h[1][0] = k * SwQ - Lw * LQ;
  out.h[1][1] = k * RQQ - LQ * LQ;
  return out;
}

// ln S (upper) or ln F of w through the incomplete gamma function at
// shape a = 1/Q^2 and u = a e^(Qw), its prefactor and its terms written
// in (w, Q) so that they stay exact as Q goes to 0; a jet over (w, Q).
inline J2 gg_tail_gamma(double w, double q, bool upper) {
  const J2 W = ad::variable<2>(w, 0), Q = ad::variable<2>(q, 1);
  const J2 qw = Q * W;
  const J2 st = ad::apply(Q, stirling_remainder(q));
  const J2 core = -(st + ad::square(W) * ad::apply(qw, ad::expm1_ratio2(qw.v))) - ad::log_sqrt_2pi;
  const J2 log_abs_q = ad::chain(Q, std::log(std::fabs(q)), 1.0 / q, -1.0 / (q * q));
  // u - a = (w / Q) (e^(Qw) - 1) / (Qw)
  const J2 excess = W / Q * ad::apply(qw, ad::expm1_ratio(qw.v));
  // the upper incomplete gamma is S for Q > 0, F for Q < 0
  const bool want_upper_gamma = (q > 0.0) == upper;
  if (!std::isfinite(excess.v)) {
    J2 r;
    r.v = (excess.v > 0.0) == want_upper_gamma ? -INFINITY : 0.0;
    return r;
  }
  if (excess.v < 1.0) {
    const J2 eq = ad::exp(qw), q2 = ad::square(Q);
    const J2 sum = ratio_series<2>([&](int n) { return eq / (q2 * static_cast<double>(n) + 1.0); });
    const J2 lp = core + log_abs_q + ad::log(sum);
    return want_upper_gamma ? ad::log1m_exp(lp) : lp;
  }
  if (excess.v > 1e100) {
    // the fraction is 1 / b0 to far below the rounding; ln b0 from the
    // derivatives of b0 over b0 (its own squares would overflow)
    const J2 b0 = excess + 1.0;
    J2 lb;
    lb.v = std::log(b0.v);
    for (int i = 0; i < 2; ++i) lb.g[i] = b0.g[i] / b0.v;
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j) lb.h[i][j] = b0.h[i][j] / b0.v - lb.g[i] * lb.g[j];
    const J2 lq = core - log_abs_q - lb;
    return want_upper_gamma ? lq : ad::log1m_exp(lq);
  }
  const J2 a = ad::constant<2>(1.0) / ad::square(Q);
  const J2 h = legendre_fraction<2>(excess + 1.0, [&](int i) {
    return (a - static_cast<double>(i)) * static_cast<double>(i);
  });
  const J2 lq = core - log_abs_q + ad::log(h);
  return want_upper_gamma ? lq : ad::log1m_exp(lq);
}

inline J3 gg_w(double t, const double* eta) {
  const J3 mu = ad::variable<3>(eta[0], 0), ls = ad::variable<3>(eta[1], 1);
  return (ad::constant<3>(std::log(t)) - mu) * ad::exp(-ls);
}

// Written out: with phi(w, Q) = w^2 E2(Q w), the log density is
// -ln sigma - st(Q) - phi - ln t - ln sqrt(2 pi), w in (mu, ln sigma) with
// w_mu = -1/sigma, w_ls = -w, w_mu,ls = 1/sigma, w_ls,ls = w.
inline void gengamma_log_density(double t, const double* eta, int order, Deriv* out) {
  const double inv = std::exp(-eta[1]), q = eta[2];
  const double w = (std::log(t) - eta[0]) * inv;
  const ad::Value3 E = ad::expm1_ratio2(q * w), st = stirling_remainder(q);
  const double w2 = w * w;
  out->v = -(eta[1] + st.v + w2 * E.v) - (std::log(t) + ad::log_sqrt_2pi);
  if (order < 1) return;
  const double pw = 2.0 * w * E.v + w2 * q * E.d1, pq = w2 * w * E.d1;
  const double wm = -inv, wl = -w;
  out->g[0] = -pw * wm;
  out->g[1] = -1.0 - pw * wl;
  out->g[2] = -st.d1 - pq;
  if (order < 2) return;
  const double pww = 2.0 * E.v + 4.0 * w * q * E.d1 + w2 * q * q * E.d2;
  const double pwq = 3.0 * w2 * E.d1 + w2 * w * q * E.d2;
  const double pqq = w2 * w2 * E.d2;
  double* h = out->h;
  h[0] = -pww * wm * wm;
  h[1] = h[max_par] = -(pww * wm * wl + pw * inv);
  h[1 + max_par] = -(pww * wl * wl + pw * w);
  h[2] = h[2 * max_par] = -pwq * wm;
  h[2 + max_par] = h[1 + 2 * max_par] = -pwq * wl;
  h[2 + 2 * max_par] = -st.d2 - pqq;
}

inline void gengamma_tail(double t, const double* eta, int order, Deriv* out, bool upper) {
  const J3 w = gg_w(t, eta), Q = ad::variable<3>(eta[2], 2);
  const J2 f = gg_near_lognormal(eta[2], w.v) ? gg_tail_near_lognormal(w.v, eta[2], upper)
                                              : gg_tail_gamma(w.v, eta[2], upper);
  ad::store(compose(f, w, Q), 3, order, out);
}

inline void gengamma_log_survivor(double t, const double* eta, int order, Deriv* out) {
  gengamma_tail(t, eta, order, out, true);
}
inline void gengamma_log_cdf(double t, const double* eta, int order, Deriv* out) {
  gengamma_tail(t, eta, order, out, false);
}

// ---------------------------------------------------------------------------
// Gompertz: hazard b e^(a t), cumulative hazard H = b t (e^(a t) - 1)/(a t);
// a of either sign (a < 0: a share exp(-b/|a|) never fails).
// eta = (a, ln b).

// H and its derivatives in (a, ln b), written out: dH/da = b t^2 E'(a t),
// d2H/da2 = b t^3 E''(a t), and H itself for each derivative in ln b.
inline J2 gompertz_H(double t, const double* eta) {
  if (t <= 0.0) return J2{};  // no hazard before time 0
  // b of the last ln b (a likelihood asks for it unit after unit)
  static double last = NAN, last_b = NAN;
  if (eta[1] != last) {
    last_b = std::exp(eta[1]);
    last = eta[1];
  }
  const double b = last_b;
  const ad::Value3 e = ad::expm1_ratio(eta[0] * t);
  J2 H;
  H.v = b * t * e.v;
  H.g[0] = b * t * t * e.d1;
  H.g[1] = H.v;
  H.h[0][0] = b * t * t * t * e.d2;
  H.h[0][1] = H.h[1][0] = H.g[0];
  H.h[1][1] = H.v;
  return H;
}

inline void gompertz_log_density(double t, const double* eta, int order, Deriv* out) {
  // ln b + a t - H
  const J2 H = gompertz_H(t, eta);
  out->v = eta[1] + eta[0] * t - H.v;
  if (order < 1) return;
  out->g[0] = t - H.g[0];
  out->g[1] = 1.0 - H.g[1];
  if (order < 2) return;
  out->h[0] = -H.h[0][0];
  out->h[1] = out->h[max_par] = -H.h[0][1];
  out->h[1 + max_par] = -H.h[1][1];
}
inline void gompertz_log_survivor(double t, const double* eta, int order, Deriv* out) {
  const J2 H = gompertz_H(t, eta);
  out->v = -H.v;
  if (order < 1) return;
  out->g[0] = -H.g[0];
  out->g[1] = -H.g[1];
  if (order < 2) return;
  out->h[0] = -H.h[0][0];
  out->h[1] = out->h[max_par] = -H.h[0][1];
  out->h[1 + max_par] = -H.h[1][1];
}
inline void gompertz_log_cdf(double t, const double* eta, int order, Deriv* out) {
  ad::store(ad::log1m_exp(-gompertz_H(t, eta)), 2, order, out);
}

// ---------------------------------------------------------------------------
// Birnbaum-Saunders: F = Phi(xi), xi = (sqrt(t/beta) - sqrt(beta/t)) / alpha
// = 2 sinh(rho) / alpha with rho = ln(t/beta) / 2.  eta = (ln alpha, ln beta).

inline J2 bs_rho(double t, const double* eta) {
  return (ad::constant<2>(std::log(t)) - ad::variable<2>(eta[1], 1)) * 0.5;
}
inline J2 bs_xi(const J2& rho, const double* eta) {
  return ad::sinh(rho) * ad::exp(-ad::variable<2>(eta[0], 0)) * 2.0;
}

// exp(+-x) of the last x, kept (a likelihood asks for it unit after unit).
struct LastExp {
  double x = NAN, e = NAN;
  double at(double v) {
    if (v != x) {
      e = std::exp(v);
      x = v;
    }
    return e;
  }
};

// Written out: with r = sqrt(t / beta), s = sinh(rho) = (r - 1/r) / 2,
// c = cosh(rho) = (r + 1/r) / 2 and a = 1 / alpha, xi = 2 s a and
//   ln f = ln c - xi^2 / 2 - ln alpha - ln sqrt(2 pi) - ln t,
// d rho / d ln beta = -1/2, d xi / d ln alpha = -xi, d xi / d ln beta = -c a.
inline void bs_log_density(double t, const double* eta, int order, Deriv* out) {
  static LastExp inv_alpha, inv_root_beta;
  const double a = inv_alpha.at(-eta[0]), r = std::sqrt(t) * inv_root_beta.at(-0.5 * eta[1]);
  const double s = 0.5 * (r - 1.0 / r), c = 0.5 * (r + 1.0 / r), xi = 2.0 * s * a;
  out->v = std::log(c) - 0.5 * xi * xi - eta[0] - (ad::log_sqrt_2pi + std::log(t));
  if (order < 1) return;
  const double ca = c * a;
  out->g[0] = xi * xi - 1.0;
  out->g[1] = -0.5 * s / c + xi * ca;
  if (order < 2) return;
  out->h[0] = -2.0 * xi * xi;
  out->h[1] = out->h[max_par] = -2.0 * xi * ca;
  out->h[1 + max_par] = 0.25 / (c * c) - ca * ca - s * s * a * a;
}
inline void bs_log_survivor(double t, const double* eta, int order, Deriv* out) {
  const J2 rho = bs_rho(t, eta);
  ad::store(ad::log_norm_survivor(bs_xi(rho, eta)), 2, order, out);
}
inline void bs_log_cdf(double t, const double* eta, int order, Deriv* out) {
  const J2 rho = bs_rho(t, eta);
  ad::store(ad::log_norm_cdf(bs_xi(rho, eta)), 2, order, out);
}

// ---------------------------------------------------------------------------
// Inverse Gaussian, mean mu and shape lambda: with z1 = sqrt(lambda/t)(t/mu - 1),
// z2 = sqrt(lambda/t)(t/mu + 1), F = Phi(z1) + e^(2 lambda/mu) Phi(-z2).
// eta = (ln mu, ln lambda).

struct IGParts {
  J2 z1, z2, c;
};

inline IGParts ig_parts(double t, const double* eta) {
  const J2 lm = ad::variable<2>(eta[0], 0), ll = ad::variable<2>(eta[1], 1);
  const J2 root = ad::exp(ll * 0.5) * (1.0 / std::sqrt(t));
  const J2 ratio = ad::exp(-lm) * t;
  return {root * (ratio - 1.0), root * (ratio + 1.0), ad::exp(ll - lm) * 2.0};
}

// Written out: z1 = sqrt(lambda / t) (t / mu - 1), ln f = ln lambda / 2 -
// z1^2 / 2 - ln sqrt(2 pi) - 3/2 ln t; d z1 / d ln mu = -m with
// m = sqrt(lambda t) / mu, d z1 / d ln lambda = z1 / 2, d m / d ln mu = -m,
// d m / d ln lambda = m / 2.
inline void ig_log_density(double t, const double* eta, int order, Deriv* out) {
  static LastExp root_lambda, inv_mu;
  const double rl = root_lambda.at(0.5 * eta[1]), im = inv_mu.at(-eta[0]), rt = std::sqrt(t);
  const double m = rl * rt * im, z1 = m - rl / rt;
  out->v = 0.5 * eta[1] - 0.5 * z1 * z1 - (ad::log_sqrt_2pi + 1.5 * std::log(t));
  if (order < 1) return;
  out->g[0] = z1 * m;
  out->g[1] = 0.5 * (1.0 - z1 * z1);
  if (order < 2) return;
  out->h[0] = -m * m - z1 * m;
  out->h[1] = out->h[max_par] = z1 * m;
  out->h[1 + max_par] = -0.5 * z1 * z1;
}

inline void ig_log_survivor(double t, const double* eta, int order, Deriv* out) {
  const IGParts p = ig_parts(t, eta);
  // S = Phi-bar(z1) - e^c Phi-bar(z2), the second term the smaller
  const J2 A = ad::log_norm_survivor(p.z1), B = p.c + ad::log_norm_survivor(p.z2);
  J2 r;
  if (B.v - A.v < 0.0) {
    r = A + ad::log1m_exp(B - A);
  } else {
    r.v = -INFINITY;
  }
  ad::store(r, 2, order, out);
}

inline void ig_log_cdf(double t, const double* eta, int order, Deriv* out) {
  const IGParts p = ig_parts(t, eta);
  const J2 C = ad::log_norm_cdf(p.z1), B = p.c + ad::log_norm_survivor(p.z2);
  ad::store(C + ad::log1p_exp(B - C), 2, order, out);
}

// ---------------------------------------------------------------------------
// Starting points: from the moments of t and of ln t of the lives (exact
// lives and the ends of the other units, suspensions once as lives and
// once left out), then a set of fallbacks around them.  Each start is a
// vector of working parameters.

struct Moments {
  double mean = NAN, var = NAN, hmean = NAN;     // of t; harmonic mean
  double lmean = NAN, lvar = NAN, lskew = NAN;  // of ln t
  double median = NAN;
};

inline Moments moments_of(std::vector<double> t, const std::vector<double>& w) {
  Moments m;
  double sw = 0.0, s1 = 0.0, sinv = 0.0, l1 = 0.0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    sw += w[i];
    s1 += w[i] * t[i];
    sinv += w[i] / t[i];
    l1 += w[i] * std::log(t[i]);
  }
  if (!(sw > 0.0)) return m;
  m.mean = s1 / sw;
  m.hmean = sw / sinv;
  m.lmean = l1 / sw;
  double s2 = 0.0, l2 = 0.0, l3 = 0.0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const double d = t[i] - m.mean, ld = std::log(t[i]) - m.lmean;
    s2 += w[i] * d * d;
    l2 += w[i] * ld * ld;
    l3 += w[i] * ld * ld * ld;
  }
  m.var = s2 / sw;
  m.lvar = l2 / sw;
  m.lskew = m.lvar > 0.0 ? (l3 / sw) / std::pow(m.lvar, 1.5) : 0.0;
  std::sort(t.begin(), t.end());
  m.median = t.empty() ? NAN : t[t.size() / 2];
  return m;
}

inline void push_start(std::vector<std::vector<double>>& out, std::initializer_list<double> eta) {
  std::vector<double> v(eta);
  for (double x : v)
    if (!std::isfinite(x)) return;
  out.push_back(v);
}

inline void family_starts(const char* name, const Moments& m, std::vector<std::vector<double>>& out) {
  const double mean = m.mean, var = m.var > 0.0 ? m.var : mean * mean;
  const double sd_log = m.lvar > 0.0 ? std::sqrt(m.lvar) : 1.0;
  if (std::strcmp(name, "gamma") == 0) {
    // from ln mean - mean ln t (a closed approximation of the ML shape) and from the moments
    const double s = std::log(mean) - m.lmean;
    if (s > 0.0) {
      const double k = (3.0 - s + std::sqrt((s - 3.0) * (s - 3.0) + 24.0 * s)) / (12.0 * s);
      push_start(out, {std::log(k), std::log(mean / k)});
    }
    const double k = mean * mean / var;
    push_start(out, {std::log(k), std::log(mean / k)});
    for (double kk : {1.0, 0.5, 3.0, 10.0}) push_start(out, {std::log(kk), std::log(mean / kk)});
  } else if (std::strcmp(name, "gengamma") == 0) {
    // the lognormal, then Q from the skewness of ln t (near -Q for small Q),
    // the Weibull-like Q = 1 and the gamma-like Q = sigma
    push_start(out, {m.lmean, std::log(sd_log), 0.0});
    const double q = std::max(-2.0, std::min(2.0, -m.lskew));
    push_start(out, {m.lmean, std::log(sd_log), q});
    push_start(out, {m.lmean + 0.5 * sd_log, std::log(0.8 * sd_log), 1.0});
    push_start(out, {m.lmean, std::log(sd_log), sd_log});
    push_start(out, {m.lmean, std::log(sd_log), -1.0});
  } else if (std::strcmp(name, "gompertz") == 0) {
    // the median matched at several shapes: (b / a)(e^(a m) - 1) = ln 2
    const double med = m.median > 0.0 ? m.median : mean;
    push_start(out, {0.0, std::log(M_LN2 / med)});
    for (double c : {1.0, 3.0, 0.3, 10.0, -0.5}) {
      const double a = c / med;
      const double b = M_LN2 * a / std::expm1(a * med);
      push_start(out, {a, std::log(b)});
    }
  } else if (std::strcmp(name, "birnbaum_saunders") == 0) {
    // the modified moment estimates: beta from the arithmetic and harmonic means
    const double beta = std::sqrt(mean * m.hmean);
    const double alpha = std::sqrt(std::max(2.0 * (std::sqrt(mean / m.hmean) - 1.0), 1e-4));
    push_start(out, {std::log(alpha), std::log(beta)});
    for (double a : {0.5, 1.0, 2.0}) push_start(out, {std::log(a), std::log(m.median)});
    push_start(out, {std::log(sd_log), std::log(std::exp(m.lmean))});
  } else if (std::strcmp(name, "inverse_gaussian") == 0) {
    const double inv = 1.0 / m.hmean - 1.0 / mean;
    if (inv > 0.0) push_start(out, {std::log(mean), -std::log(inv)});
    push_start(out, {std::log(mean), std::log(mean * mean * mean / var)});
    for (double c : {0.5, 2.0, 10.0}) push_start(out, {std::log(mean), std::log(c * mean)});
  }
}

// The starts of a family for units (lower, upper, weight): the lives are
// the exact values, the finite ends of intervals (their geometric
// midpoint) and, in a second set, the right-censored values as if failed.
inline std::vector<std::vector<double>> starts(const char* name, const double* lower,
                                               const double* upper, const double* weight,
                                               std::size_t n) {
  std::vector<std::vector<double>> out;
  for (int with_censored = 0; with_censored < 2; ++with_censored) {
    std::vector<double> t, w;
    for (std::size_t i = 0; i < n; ++i) {
      if (!(weight[i] > 0.0)) continue;
      double v = NAN;
      const bool lo = lower[i] > 0.0 && std::isfinite(lower[i]);
      const bool hi = upper[i] > 0.0 && std::isfinite(upper[i]);
      if (lo && hi) v = lower[i] == upper[i] ? lower[i] : std::sqrt(lower[i] * upper[i]);
      else if (hi) v = 0.5 * upper[i];
      else if (lo && with_censored) v = lower[i];
      if (std::isfinite(v) && v > 0.0) {
        t.push_back(v);
        w.push_back(weight[i]);
      }
    }
    if (t.size() < 2) continue;
    const Moments m = moments_of(t, w);
    family_starts(name, m, out);
    if (with_censored) {
      // the lives stretched to the mean of the exponential fit (the total
      // time over the failures): the scale of heavily censored data
      double total = 0.0, failed = 0.0;
      for (std::size_t i = 0; i < t.size(); ++i) total += w[i] * t[i];
      for (std::size_t i = 0; i < n; ++i)
        if (weight[i] > 0.0 && std::isfinite(upper[i])) failed += weight[i];
      const double stretch = failed > 0.0 ? total / failed / m.mean : 1.0;
      if (stretch > 1.5) {
        Moments s = m;
        s.mean *= stretch;
        s.var *= stretch * stretch;
        s.hmean *= stretch;
        s.median *= stretch;
        s.lmean += std::log(stretch);
        family_starts(name, s, out);
      }
    }
  }
  return out;
}

// The log-likelihood of units at eta (its value only), to rank the starts
// (and thetaLogLik):
// exact lives, right-, left- and interval-censored units, truncation.
inline double start_loglik(const ThetaFamily& fam, const UnitsView& u, const double* eta) {
  double ll = 0.0;
  Deriv a{}, b{};
  for (std::size_t i = 0; i < u.n; ++i) {
    const double lo = u.lower[i], hi = u.upper[i], w = u.weight[i];
    if (!(w > 0.0)) continue;
    if (lo == hi) {
      fam.log_density(lo, eta, 0, &a);
    } else if (std::isinf(hi)) {
      fam.log_survivor(lo, eta, 0, &a);
    } else if (!(lo > 0.0)) {
      fam.log_cdf(hi, eta, 0, &a);
    } else {
      fam.log_survivor(lo, eta, 0, &a);
      fam.log_survivor(hi, eta, 0, &b);
      a.v = b.v < a.v ? a.v + ad::log1mexp_of_log(b.v - a.v) : -INFINITY;
    }
    ll += w * a.v;
    if (u.entry[i] > 0.0) {
      fam.log_survivor(u.entry[i], eta, 0, &b);
      ll -= w * b.v;
    }
  }
  return ll;
}

// The engine's hook: the starts of family `fam`, best log-likelihood first
// (those where it is not finite dropped).
inline int ranked_starts(const ThetaFamily& fam, const UnitsView& u, double* eta, int room) {
  const auto all = starts(fam.name, u.lower, u.upper, u.weight, u.n);
  // ranked on at most about 500 units, every k-th, weighted k times
  const std::size_t stride = u.n > 500 ? u.n / 500 : 1;
  std::vector<double> lo, hi, en, w;
  for (std::size_t i = 0; i < u.n; i += stride) {
    lo.push_back(u.lower[i]);
    hi.push_back(u.upper[i]);
    en.push_back(u.entry[i]);
    w.push_back(u.weight[i] * static_cast<double>(stride));
  }
  const UnitsView some{lo.data(), hi.data(), en.data(), w.data(), lo.size()};
  std::vector<std::pair<double, std::size_t>> order;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const double v = start_loglik(fam, some, all[i].data());
    if (std::isfinite(v)) order.push_back({-v, i});
  }
  std::sort(order.begin(), order.end());
  int k = 0;
  for (const auto& o : order) {
    if (k == room) break;
    for (int j = 0; j < fam.npar; ++j) eta[k * fam.npar + j] = all[o.second][static_cast<std::size_t>(j)];
    ++k;
  }
  return k;
}

template <int I>
int starts_hook(const UnitsView& u, double* eta, int room);

// ---------------------------------------------------------------------------
// The table, in the order of the R table's entries after the location-scale
// families; the engine takes them as its others().

constexpr ThetaFamily families[] = {
    {"gamma", 2, true, gamma_log_density, remembered<gamma_log_survivor, 2>,
     remembered<gamma_log_cdf, 2>,
     {"log_k", "log_theta", nullptr, nullptr}, starts_hook<0>},
    {"gengamma", 3, true, gengamma_log_density, remembered<gengamma_log_survivor, 3>,
     remembered<gengamma_log_cdf, 3>,
     {"mu", "log_sigma", "Q", nullptr}, starts_hook<1>},
    {"gompertz", 2, true, gompertz_log_density, remembered<gompertz_log_survivor, 2>,
     remembered<gompertz_log_cdf, 2>,
     {"a", "log_b", nullptr, nullptr}, starts_hook<2>},
    {"birnbaum_saunders", 2, true, bs_log_density, remembered<bs_log_survivor, 2>,
     remembered<bs_log_cdf, 2>,
     {"log_alpha", "log_beta", nullptr, nullptr}, starts_hook<3>},
    {"inverse_gaussian", 2, true, ig_log_density, remembered<ig_log_survivor, 2>,
     remembered<ig_log_cdf, 2>,
     {"log_mu", "log_lambda", nullptr, nullptr}, starts_hook<4>},
};

constexpr int family_count = static_cast<int>(sizeof(families) / sizeof(families[0]));

inline const ThetaFamily* find(const char* name) {
  for (const ThetaFamily& f : families)
    if (std::strcmp(f.name, name) == 0) return &f;
  return nullptr;
}

template <int I>
int starts_hook(const UnitsView& u, double* eta, int room) {
  return ranked_starts(families[I], u, eta, room);
}

}  // namespace theta
}  // namespace engine
}  // namespace mrrlife

#endif
