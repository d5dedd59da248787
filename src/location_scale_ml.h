// Maximum likelihood of location-scale models of log life, and their profile-likelihood bounds.
#ifndef MRRLIFE_LOCATION_SCALE_ML_H
#define MRRLIFE_LOCATION_SCALE_ML_H

#include <Rmath.h>

#include <cmath>
#include <cstddef>

// The model: ln t = mu + sigma * Z, with Z the smallest extreme value
// (Weibull life, eta = exp(mu), beta = 1 / sigma) or the standard normal
// (lognormal life).  Failures contribute the density of t, suspensions the
// survivor function.  Newton's method runs on (mu, s) with s = ln sigma.
//
// The log-likelihood is concave in (mu / sigma, 1 / sigma); a constraint
// mu = A - sigma B is a straight line there, so each profile maximisation
// below has a single maximum and Newton's method with step halving (and a
// fixed ascent step where the curvature has the wrong sign) finds it.

namespace mrrlife {
namespace ml {

enum class Model { sev, normal };

enum class Status {
  ok,
  no_convergence,  // the iteration limit, or no ascent from a point that is no maximum
  no_bound         // the profile likelihood does not fall to the cut
};

// Log lives, failures first: y[0 .. failures) failed, y[failures .. n) suspended.
struct Sample {
  const double* y;
  std::size_t failures;
  std::size_t n;
  double sum_failed;  // sum of the failures' log lives
};

// The log-likelihood kernel (without the constant -sum_failed of the
// density of t against that of ln t) and its first and second derivatives
// in (mu, s).
struct Derivatives {
  double ll, g_mu, g_s, h_mumu, h_mus, h_ss;
};

namespace detail {

constexpr double log_sqrt_2pi = 0.918938533204672741780329736406;

// Sums over units of c, dc/dz, z dc/dz, d2c/dz2, z d2c/dz2 and z^2 d2c/dz2,
// where c is the unit's log density (less ln sigma and ln t) or log survivor.
// Accumulated in extended precision where the platform has it: Newton's
// method compares log-likelihoods of large samples that differ in their
// last digits.
struct Sums {
  long double c = 0, c1 = 0, zc1 = 0, c2 = 0, zc2 = 0, zzc2 = 0;
};

inline Sums sums_sev(const Sample& d, double mu, double sigma) {
  // density: c = z - e^z; survivor: c = -e^z.  Every unit has the e^z terms.
  const double inv = 1.0 / sigma;
  long double e = 0, ze = 0, zze = 0;
  for (std::size_t i = 0; i < d.n; ++i) {
    const double z = (d.y[i] - mu) * inv;
    const double ez = std::exp(z);
    e += ez;
    ze += z * ez;
    zze += z * ez * z;
  }
  const double nf = static_cast<double>(d.failures);
  const long double zf = (static_cast<long double>(d.sum_failed) - nf * static_cast<long double>(mu)) * inv;
  Sums s;
  s.c = zf - e;
  s.c1 = nf - e;
  s.zc1 = zf - ze;
  s.c2 = -e;
  s.zc2 = -ze;
  s.zzc2 = -zze;
  return s;
}

inline Sums sums_normal(const Sample& d, double mu, double sigma) {
  const double inv = 1.0 / sigma;
  Sums s;
  // density: c = -z^2 / 2 - ln sqrt(2 pi), dc/dz = -z, d2c/dz2 = -1
  long double z1 = 0, z2 = 0;
  for (std::size_t i = 0; i < d.failures; ++i) {
    const double z = (d.y[i] - mu) * inv;
    z1 += z;
    z2 += z * z;
  }
  const double nf = static_cast<double>(d.failures);
  s.c = -0.5L * z2 - nf * log_sqrt_2pi;
  s.c1 = -z1;
  s.zc1 = -z2;
  s.c2 = -nf;
  s.zc2 = -z1;
  s.zzc2 = -z2;
  // survivor: c = ln(1 - Phi(z)) on R's log scale, dc/dz = -h with the
  // hazard h = phi / (1 - Phi), d2c/dz2 = -h (h - z)
  long double c = 0, c1 = 0, zc1 = 0, c2 = 0, zc2 = 0, zzc2 = 0;
  for (std::size_t i = d.failures; i < d.n; ++i) {
    const double z = (d.y[i] - mu) * inv;
    const double log_surv = ::Rf_pnorm5(z, 0.0, 1.0, 0, 1);
    const double h = std::exp(-0.5 * z * z - log_sqrt_2pi - log_surv);
    const double k = -h * (h - z);
    c += log_surv;
    c1 -= h;
    zc1 -= z * h;
    c2 += k;
    zc2 += z * k;
    zzc2 += z * k * z;
  }
  s.c += c;
  s.c1 += c1;
  s.zc1 += zc1;
  s.c2 += c2;
  s.zc2 += zc2;
  s.zzc2 += zzc2;
  return s;
}

}  // namespace detail

// The log-likelihood kernel at (mu, s), with its derivatives.  One pass
// over the sample.
inline Derivatives evaluate(const Sample& d, Model model, double mu, double s) {
  const double sigma = std::exp(s);
  const detail::Sums u =
      model == Model::sev ? detail::sums_sev(d, mu, sigma) : detail::sums_normal(d, mu, sigma);
  const long double inv = 1.0L / sigma;
  const double nf = static_cast<double>(d.failures);
  Derivatives r;
  r.ll = static_cast<double>(u.c - nf * static_cast<long double>(s));
  r.g_mu = static_cast<double>(-u.c1 * inv);
  r.g_s = static_cast<double>(-u.zc1 - nf);
  r.h_mumu = static_cast<double>(u.c2 * inv * inv);
  r.h_mus = static_cast<double>((u.zc2 + u.c1) * inv);
  r.h_ss = static_cast<double>(u.zzc2 + u.zc1);
  return r;
}

// The log-likelihood of the lives t from its kernel.
inline double log_likelihood(const Sample& d, double kernel) { return kernel - d.sum_failed; }

// The covariance matrix of (mu, s): the inverse of the observed information.
struct Covariance {
  double mumu, mus, ss;
};

// False when the Hessian is not negative definite.
inline bool covariance(const Derivatives& r, Covariance& v) {
  const double det = r.h_mumu * r.h_ss - r.h_mus * r.h_mus;
  if (!(r.h_mumu < 0.0 && det > 0.0) || !std::isfinite(det)) return false;
  v.mumu = -r.h_ss / det;
  v.mus = r.h_mus / det;
  v.ss = -r.h_mumu / det;
  return true;
}

namespace detail {

constexpr int max_iterations = 200;
constexpr int max_halvings = 60;
constexpr double step_tol = 1e-10;    // a converged Newton step, in units of sigma (mu) and of s
constexpr double trusted_step = 1e-6;  // a Newton step this short is taken without a test
constexpr double ascent_step = 0.5;   // step where the curvature has the wrong sign

// A step of an ascent: its direction, whether it is Newton's, and its
// length in the units of the tolerances.
struct Step {
  double d[2];
  bool newton;
  double size;
  double gain;  // the increase of the log-likelihood that a Newton step predicts
};

// The ascent shared by the fit and the profiles.  `at(x)` evaluates a
// point of D coordinates, `propose(x, value)` the next step from it.
// Newton steps shorter than trusted_step are taken as they are: in that
// range the model is quadratic and an increase of the log-likelihood may
// lie below its rounding.  Converged when a Newton step is shorter than
// step_tol, so that the point reached is within about that of the maximum,
// or, where only the maximum value is wanted, when the step promises a gain
// of at most gain_tol.
template <int D, class At, class Propose, class Value>
inline Status ascend(At at, Propose propose, double* x, Value& cur, int& iterations,
                     double gain_tol = -1.0) {
  int trusted = 0;
  for (int it = 1; it <= max_iterations; ++it) {
    if (!std::isfinite(cur.ll)) return Status::no_convergence;
    const Step st = propose(x, cur);
    if (!std::isfinite(st.size)) return Status::no_convergence;
    if (st.newton && (st.size < step_tol || st.gain <= gain_tol)) {
      iterations = it;
      return Status::ok;
    }
    if (st.newton && st.size < trusted_step) {
      // a run of short steps that do not shrink is rounding noise
      if (++trusted > 4) return Status::no_convergence;
      for (int j = 0; j < D; ++j) x[j] += st.d[j];
      cur = at(x);
      continue;
    }
    trusted = 0;
    double t = 1.0;
    bool moved = false;
    double trial_x[D];
    for (int k = 0; k < max_halvings && t * st.size > step_tol; ++k, t *= 0.5) {
      for (int j = 0; j < D; ++j) trial_x[j] = x[j] + t * st.d[j];
      const Value trial = at(trial_x);
      if (trial.ll > cur.ll) {
        for (int j = 0; j < D; ++j) x[j] = trial_x[j];
        cur = trial;
        moved = true;
        break;
      }
    }
    if (!moved) return Status::no_convergence;
  }
  return Status::no_convergence;
}

}  // namespace detail

struct Estimate {
  double mu, s;
  double ll;  // kernel
  Covariance cov;
  Derivatives at;  // at the maximum
  int iterations;
};

// The maximum of the log-likelihood, by Newton's method on (mu, s) from
// (mu0, s0), halving the step whenever the log-likelihood does not increase.
inline Status maximise(const Sample& d, Model model, double mu0, double s0, Estimate& out) {
  using namespace detail;
  auto at = [&](const double* x) { return evaluate(d, model, x[0], x[1]); };
  auto propose = [&](const double* x, const Derivatives& cur) {
    Step st;
    Covariance v;
    const double sigma = std::exp(x[1]);
    st.newton = covariance(cur, v);
    if (st.newton) {
      st.d[0] = v.mumu * cur.g_mu + v.mus * cur.g_s;
      st.d[1] = v.mus * cur.g_mu + v.ss * cur.g_s;
    } else {
      // steepest ascent in (mu / sigma, s), of a fixed length
      const double gm = cur.g_mu * sigma, gs = cur.g_s;
      const double len = std::hypot(gm, gs);
      st.d[0] = ascent_step * gm / len * sigma;
      st.d[1] = ascent_step * gs / len;
    }
    st.size = std::fabs(st.d[0]) / sigma + std::fabs(st.d[1]);
    st.gain = 0.5 * (st.d[0] * cur.g_mu + st.d[1] * cur.g_s);
    return st;
  };
  double x[2] = {mu0, s0};
  Derivatives cur = at(x);
  int iterations = 0;
  const Status status = ascend<2>(at, propose, x, cur, iterations);
  if (status != Status::ok) return status;
  if (!covariance(cur, out.cov)) return Status::no_convergence;
  out.mu = x[0];
  out.s = x[1];
  out.ll = cur.ll;
  out.at = cur;
  out.iterations = iterations;
  return Status::ok;
}

// ---------------------------------------------------------------------------
// Profile likelihoods

// A profile maximisation needs the maximum value, not its place: it stops
// when Newton's step promises less than this, far below the cut and near
// the rounding of the log-likelihood.
inline double profile_gain_tol(double ll) { return std::fmax(1e-10, 1e-13 * std::fabs(ll)); }

// The maximum of a profile: the log-likelihood kernel there and its
// derivatives.
using ProfilePoint = Derivatives;

namespace detail {

// The one-dimensional ascent of a profile from x (updated in place).
template <class At, class Propose>
inline Status maximise_profile(At at, Propose propose, double& x, ProfilePoint& out) {
  double p[1] = {x};
  Derivatives cur = at(p);
  int iterations = 0;
  const Status status = ascend<1>(at, propose, p, cur, iterations, profile_gain_tol(cur.ll));
  x = p[0];
  out = cur;
  return status;
}

}  // namespace detail

// The maximum over s of the log-likelihood on the line mu = A - exp(s) B,
// from the start s (updated in place).
inline Status profile_on_line(const Sample& d, Model model, double A, double B, double& s,
                              ProfilePoint& out) {
  using namespace detail;
  auto at = [&](const double* x) { return evaluate(d, model, A - std::exp(x[0]) * B, x[0]); };
  auto propose = [&](const double* x, const Derivatives& cur) {
    const double sb = std::exp(x[0]) * B;
    const double f1 = -sb * cur.g_mu + cur.g_s;
    const double f2 = sb * sb * cur.h_mumu - 2.0 * sb * cur.h_mus + cur.h_ss - sb * cur.g_mu;
    Step st;
    st.newton = f2 < 0.0;
    st.d[0] = st.newton ? -f1 / f2 : std::copysign(ascent_step, f1);
    st.d[1] = 0.0;
    st.size = std::fabs(st.d[0]);
    st.gain = 0.5 * st.d[0] * f1;
    return st;
  };
  return detail::maximise_profile(at, propose, s, out);
}

// The maximum over mu of the log-likelihood at fixed s, from the start mu
// (updated in place).  The log-likelihood is concave in mu.
inline Status profile_at_scale(const Sample& d, Model model, double s, double& mu,
                               ProfilePoint& out) {
  using namespace detail;
  const double sigma = std::exp(s);
  auto at = [&](const double* x) { return evaluate(d, model, x[0], s); };
  auto propose = [&](const double*, const Derivatives& cur) {
    Step st;
    st.newton = cur.h_mumu < 0.0;
    st.d[0] = st.newton ? -cur.g_mu / cur.h_mumu : std::copysign(ascent_step * sigma, cur.g_mu);
    st.d[1] = 0.0;
    st.size = std::fabs(st.d[0]) / sigma;
    st.gain = 0.5 * st.d[0] * cur.g_mu;
    return st;
  };
  return detail::maximise_profile(at, propose, mu, out);
}

// What a likelihood-ratio bound is put on.
enum class Quantity {
  log_life,      // v = mu + sigma q: ln t_p, q the standardised quantile of p
  standardised,  // v = (ln t - mu) / sigma at a log life ln t
  log_scale      // v = s = ln sigma
};

struct Interval {
  double estimate, lower, upper;
};

namespace detail {

constexpr double root_tol = 1e-10;  // relative step of a converged bound
constexpr int max_root_steps = 400;

// The profile log-likelihood of the quantity and its slope, with a warm
// start for the inner maximisation kept between calls.
struct Profile {
  const Sample& d;
  Model model;
  Quantity what;
  double a;  // q (log_life) or ln t (standardised)
  double s_warm, mu_warm;
  // the last point maximised, and the slope of its maximiser (s, or mu for
  // log_scale) in v, by which the next start is predicted
  double v_last = 0.0, tangent = 0.0;

  // The slope in v of the maximiser at the maximum p of the profile at v.
  double maximiser_slope(double v, const ProfilePoint& p) const {
    double t;
    if (what == Quantity::log_scale) {
      t = p.h_mus / -p.h_mumu;
    } else {
      const double sigma = std::exp(s_warm);
      const double sb = sigma * (what == Quantity::log_life ? a : v);  // mu = A - sigma B
      const double f2 = sb * sb * p.h_mumu - 2.0 * sb * p.h_mus + p.h_ss - sb * p.g_mu;
      const double f1v = what == Quantity::log_life
                             ? -sb * p.h_mumu + p.h_mus
                             : -sigma * p.g_mu + sigma * sb * p.h_mumu - sigma * p.h_mus;
      t = f1v / -f2;
    }
    return std::isfinite(t) ? t : 0.0;
  }

  Status operator()(double v, double& ll, double& slope) {
    ProfilePoint p;
    Status st;
    const double step = v - v_last;
    switch (what) {
    case Quantity::log_life:
      s_warm += tangent * step;
      st = profile_on_line(d, model, v, a, s_warm, p);  // mu = v - sigma q
      slope = p.g_mu;
      break;
    case Quantity::standardised:
      s_warm += tangent * step;
      st = profile_on_line(d, model, a, v, s_warm, p);  // mu = ln t - sigma v
      slope = -std::exp(s_warm) * p.g_mu;
      break;
    default:
      mu_warm += tangent * step;
      st = profile_at_scale(d, model, v, mu_warm, p);
      slope = p.g_s;
      break;
    }
    tangent = maximiser_slope(v, p);
    v_last = v;
    ll = p.ll;
    return st;
  }
};

// The point on one side (dir = +1 or -1) of the maximum v_hat where the
// profile falls by `cut`, by Newton's method on the profile, safeguarded by
// bisection once the point is bracketed; h0 is the first step out.
inline Status bound_side(Profile& prof, double v_hat, double ll_max, double cut, double dir,
                         double h0, double& out) {
  const double target = ll_max - cut;
  double inside = v_hat, outside = 0.0;
  bool bracketed = false;
  double v = v_hat + dir * h0;
  for (int it = 0; it < max_root_steps; ++it) {
    if (!std::isfinite(v)) return Status::no_bound;
    double ll, slope;
    const Status st = prof(v, ll, slope);
    if (st != Status::ok) return st;
    const double r = ll - target;
    if (r == 0.0) {
      out = v;
      return Status::ok;
    }
    if (r > 0.0) {
      inside = v;
    } else {
      outside = v;
      bracketed = true;
    }
    // Newton's method on the signed root of the drop, sqrt(2 (ll_max - ll)),
    // which is nearly linear in v, where the drop is positive; on the drop
    // itself otherwise
    const double drop = ll_max - ll;
    double next;
    if (drop > 0.0) {
      const double root = std::sqrt(2.0 * drop);
      next = v + (root - std::sqrt(2.0 * cut)) * root / slope;
    } else {
      next = v - r / slope;
    }
    const bool outward = slope * dir < 0.0;  // the profile falls away from the maximum
    if (outward && std::fabs(next - v) <= root_tol * (1.0 + std::fabs(v))) {
      out = next;
      return Status::ok;
    }
    if (bracketed) {
      const double lo = std::fmin(inside, outside), hi = std::fmax(inside, outside);
      if (!(outward && next > lo && next < hi)) next = 0.5 * (inside + outside);
      if (hi - lo <= 4.0 * 2.2e-16 * (1.0 + std::fabs(v))) {
        out = 0.5 * (lo + hi);
        return Status::ok;
      }
    } else if (!(outward && (next - inside) * dir > 0.0) || !std::isfinite(next)) {
      next = v_hat + 2.0 * (v - v_hat);  // not yet past the cut: go twice as far
    }
    v = next;
  }
  return bracketed ? Status::no_convergence : Status::no_bound;
}

// The same point by Newton's method on the pair of equations "the profile
// maximisation is at its maximum" and "the log-likelihood is at the cut",
// in the quantity v and the inner coordinate x together (s, or mu for
// log_scale): one evaluation per step.  Returns false, for the safeguarded
// search to take over, when it does not settle within a few steps on a
// maximum on the right side.
inline bool joint_side(const Sample& d, Model model, Quantity what, double a, double v_hat,
                       double x_hat, double tangent, double target, double dir, double h0,
                       double& out) {
  double v = v_hat + dir * h0;
  double x = x_hat + tangent * dir * h0;
  for (int it = 0; it < 12; ++it) {
    double F1, F1x, F1v, F2v, F2x;
    Derivatives p;
    if (what == Quantity::log_scale) {
      p = evaluate(d, model, x, v);
      F1 = p.g_mu;
      F1x = p.h_mumu;
      F1v = p.h_mus;
      F2v = p.g_s;
      F2x = p.g_mu;
    } else {
      const double sigma = std::exp(x);
      const double sb = sigma * (what == Quantity::log_life ? a : v);  // mu = A - sigma B
      p = evaluate(d, model, what == Quantity::log_life ? v - sb : a - sb, x);
      F1 = -sb * p.g_mu + p.g_s;
      F1x = sb * sb * p.h_mumu - 2.0 * sb * p.h_mus + p.h_ss - sb * p.g_mu;
      if (what == Quantity::log_life) {
        F1v = -sb * p.h_mumu + p.h_mus;
        F2v = p.g_mu;
      } else {
        F1v = -sigma * p.g_mu + sigma * sb * p.h_mumu - sigma * p.h_mus;
        F2v = -sigma * p.g_mu;
      }
      F2x = F1;
    }
    const double F2 = p.ll - target;
    const double det = F1v * F2x - F1x * F2v;
    const double dv = (-F1 * F2x + F1x * F2) / det;
    const double dx = (-F1v * F2 + F2v * F1) / det;
    if (!std::isfinite(dv) || !std::isfinite(dx) || !(F1x < 0.0)) return false;
    const double x_unit = what == Quantity::log_scale ? std::exp(v) : 1.0;
    if (std::fabs(dx) > x_unit || std::fabs(dv) > 4.0 * h0) return false;  // too far for Newton
    v += dv;
    x += dx;
    if (std::fabs(dv) <= root_tol * (1.0 + std::fabs(v)) && std::fabs(dx) <= 1e-8 * x_unit)
      return (out = v, (v - v_hat) * dir > 0.0);
  }
  return false;
}

}  // namespace detail

// Two-sided likelihood-ratio bounds on a quantity at the maximum `fit`:
// the values where the profile log-likelihood is `cut` below the maximum.
// `a` is the standardised quantile q (log_life) or the log life (standardised);
// `z` is the normal quantile of the two-sided level, for the first step out.
inline Status lr_interval(const Sample& d, Model model, const Estimate& fit, Quantity what,
                          double a, double cut, double z, Interval& out) {
  const double sigma = std::exp(fit.s);
  double v_hat, var;
  const Covariance& c = fit.cov;
  switch (what) {
  case Quantity::log_life:
    v_hat = fit.mu + sigma * a;
    var = c.mumu + 2.0 * sigma * a * c.mus + sigma * sigma * a * a * c.ss;
    break;
  case Quantity::standardised:
    v_hat = (a - fit.mu) / sigma;
    var = c.mumu / (sigma * sigma) + 2.0 * v_hat * c.mus / sigma + v_hat * v_hat * c.ss;
    break;
  default:
    v_hat = fit.s;
    var = c.ss;
    break;
  }
  double h0 = z * std::sqrt(var);
  if (!(h0 > 0.0) || !std::isfinite(h0)) h0 = 0.1;
  out.estimate = v_hat;
  // each side starts its inner maximisations from the maximum, with the
  // tangent of the maximiser there
  detail::Profile start{d, model, what, a, fit.s, fit.mu};
  start.v_last = v_hat;
  start.tangent = start.maximiser_slope(v_hat, fit.at);
  const double x_hat = what == Quantity::log_scale ? fit.mu : fit.s;
  for (double dir : {-1.0, 1.0}) {
    double& bound = dir < 0.0 ? out.lower : out.upper;
    if (detail::joint_side(d, model, what, a, v_hat, x_hat, start.tangent, fit.ll - cut, dir, h0,
                           bound))
      continue;
    detail::Profile prof = start;
    const Status st = detail::bound_side(prof, v_hat, fit.ll, cut, dir, h0, bound);
    if (st != Status::ok) return st;
  }
  return Status::ok;
}

}  // namespace ml
}  // namespace mrrlife

#endif
