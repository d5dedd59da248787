// Profile likelihoods of a location-scale fit and their verified likelihood-ratio bounds.
#ifndef MRRLIFE_ML_PROFILE_H
#define MRRLIFE_ML_PROFILE_H

#include <cmath>
#include <limits>
#include <vector>

#include "family_table.h"
#include "ml_likelihood.h"
#include "ml_maximise.h"
#include "ml_units.h"

namespace mrrlife {
namespace ml {

// What a bound is put on.
enum class Quantity {
  life,          // v = mu + sigma a: the life at standardised quantile a, on the family's scale
  standardised,  // v = (a - mu) / sigma at the life a on the family's scale
  log_scale,     // v = s = ln sigma
  location,      // v = mu
  log_mean,      // v = mu + m(s), m(s) = ln E exp(sigma Z): the log mean life of a family on ln t
  conditional    // v = ln(H(z_b) - H(z_a)), H = -ln S, z = (x - mu) / sigma at the lives a < b on
                 // the family's scale: the log of minus the log conditional reliability
};

// Why a bound was not found.
enum class BoundFailure {
  none,
  inner,      // a maximisation of the profile did not converge
  root,       // the cut was bracketed but not located to its tolerance
  undefined   // the quantity does not depend on the free parameter
};

struct Bound {
  double value = 0.0;
  bool edge = false;  // the profile stays above the cut to the edge of the model
  BoundFailure failure = BoundFailure::none;
};

// The code of a bound for R: 0 found, 1 at the edge of the model, 2 a
// profile maximisation did not converge, 3 the cut was not located, 4 the
// quantity does not move with the free parameters.
inline double bound_code(const Bound& b) {
  if (b.edge) return 1.0;
  switch (b.failure) {
  case BoundFailure::none: return 0.0;
  case BoundFailure::inner: return 2.0;
  case BoundFailure::root: return 3.0;
  case BoundFailure::undefined: return 4.0;
  }
  return 3.0;
}

struct Interval {
  double estimate;
  Bound lower, upper;
};

namespace detail {

// A quantity psi(mu, s) with its first and second partial derivatives.
struct Psi {
  double v, mu, s, mumu, mus, ss;
};

// m(s) = ln E exp(sigma Z) and its derivatives in s: the log of the mean
// life of exp(Z sigma); infinite for the logistic at sigma >= 1.
inline bool log_mean_factor(family::Base base, double s, double& m, double& m1, double& m2) {
  const double sigma = std::exp(s);
  switch (base) {
  case family::Base::sev: {
    const double dg = ::Rf_digamma(1.0 + sigma);
    m = std::lgamma(1.0 + sigma);
    m1 = sigma * dg;
    m2 = sigma * dg + sigma * sigma * ::Rf_trigamma(1.0 + sigma);
    return true;
  }
  case family::Base::normal:
    m = 0.5 * sigma * sigma;
    m1 = sigma * sigma;
    m2 = 2.0 * sigma * sigma;
    return true;
  case family::Base::logistic: {
    if (!(sigma < 1.0)) return false;
    const double x = M_PI * sigma, sx = std::sin(x), xcot = x * std::cos(x) / sx;
    m = std::log(x / sx);
    m1 = 1.0 - xcot;
    m2 = -xcot + x * x / (sx * sx);
    return true;
  }
  }
  return false;
}

// psi of the conditional quantity: D = ln S(z_a) - ln S(z_b) > 0 and psi = ln D.
inline bool conditional_psi(family::Base base, double a, double b, double mu, double s, Psi& out) {
  const double is = std::exp(-s);
  const double za = (a - mu) * is, zb = (b - mu) * is;
  const family::Value3 la = family::log_survivor(base, za), lb = family::log_survivor(base, zb);
  // the sev's ln S = -exp(z): D = exp(zb) (1 - exp(za - zb)) without cancellation
  const double D = base == family::Base::sev ? std::exp(zb) * -std::expm1(za - zb) : la.v - lb.v;
  if (!(D > 0.0) || !std::isfinite(D)) return false;
  const double Dmu = -(la.d1 - lb.d1) * is;
  const double Ds = -(la.d1 * za - lb.d1 * zb);
  const double Dmumu = (la.d2 - lb.d2) * is * is;
  const double Dmus = is * ((la.d1 - lb.d1) + (la.d2 * za - lb.d2 * zb));
  const double Dss = za * (za * la.d2 + la.d1) - zb * (zb * lb.d2 + lb.d1);
  const double gm = Dmu / D, gs = Ds / D;
  out = {std::log(D), gm, gs, Dmumu / D - gm * gm, Dmus / D - gm * gs, Dss / D - gs * gs};
  return std::isfinite(out.v) && std::isfinite(out.mumu) && std::isfinite(out.mus) &&
         std::isfinite(out.ss) && out.mu < 0.0;
}

// A point of the profile: the quantity, the profile log-likelihood and the
// inner coordinate at its maximum (s, or mu for log_scale).
struct ProfilePoint {
  double v, ll, x;
};

// The profile likelihood of one quantity.  With both parameters free, the
// inner maximisation runs over s on the line mu = A - exp(s) B (life,
// standardised, location) or over mu at s = v (log_scale); with one
// parameter fixed the constraint leaves none to maximise.
class Profile {
public:
  Profile(const Units& d, family::Base base, const Free& free, const Estimate& fit, Quantity what,
          double a, double b = 0.0)
      : d_(d), base_(base), free_(free), fit_(fit), what_(what), a_(a), b_(b) {
    gain_tol_ = 1e-13 * (1.0 + std::fabs(fit.ll));
    mu_last_ = fit.mu;
  }

  // Whether the quantity is a curve psi(mu, s) = v, solved for mu.
  bool curve() const { return what_ == Quantity::log_mean || what_ == Quantity::conditional; }

  // psi at (mu, s); false where it is not defined.
  bool psi(double mu, double s, Psi& out) const {
    if (what_ == Quantity::conditional) return conditional_psi(base_, a_, b_, mu, s, out);
    double m, m1, m2;
    if (!log_mean_factor(base_, s, m, m1, m2)) return false;
    out = {mu + m, 1.0, m1, 0.0, 0.0, m2};
    return std::isfinite(out.v);
  }

  using Point = ProfilePoint;

  // The inner coordinate at the fit.
  double x_hat() const { return what_ == Quantity::log_scale ? fit_.mu : fit_.s; }

  Point fit_point() const { return {v_hat(), fit_.ll, x_hat()}; }

  // The profile at v from the starts of the points seen (profile_near()).
  bool near(const std::vector<Point>& seen, double v, Point& out);

  double v_hat() const {
    const double sigma = std::exp(fit_.s);
    switch (what_) {
    case Quantity::life: return fit_.mu + sigma * a_;
    case Quantity::standardised: return (a_ - fit_.mu) / sigma;
    case Quantity::log_scale: return fit_.s;
    case Quantity::location: return fit_.mu;
    case Quantity::log_mean:
    case Quantity::conditional: {
      Psi p;
      return psi(fit_.mu, fit_.s, p) ? p.v : NAN;
    }
    }
    return NAN;
  }

  // Whether the quantity moves with the free parameters.
  bool defined() const {
    if (curve()) return free_.mu && std::isfinite(v_hat());
    if (free_.mu) return !(what_ == Quantity::log_scale && !free_.s);
    // mu fixed: s must move the quantity
    if (what_ == Quantity::location) return false;
    if (what_ == Quantity::life) return a_ != 0.0;
    if (what_ == Quantity::standardised) return a_ != free_.mu_value;
    return true;
  }

  // Whether the profile needs no check between the estimate and its cut.
  // The log-likelihood of untruncated units (exact, censored either way,
  // intervals; positive weights) of a log-concave base is concave in
  // (1 / sigma, mu / sigma), so its superlevel sets are convex and the
  // profile of a quantity continuous in them has interval superlevel sets:
  // it cannot dip below the cut before its first crossing.  These
  // quantities are linear there, so each inner maximisation is of a
  // concave function on a line: the local maximum Newton's method finds is
  // the global one.
  bool concave() const {
    return family::log_concave(base_) && d_.entry.empty() &&
           (what_ == Quantity::life || what_ == Quantity::standardised ||
            what_ == Quantity::log_scale || what_ == Quantity::location);
  }

  // The quantity at (mu, s) with its gradient and Hessian there (the linear
  // quantities of concave()).
  void linear_psi(double mu, double s, Psi& q) const {
    switch (what_) {
    case Quantity::life: {
      const double e = std::exp(s) * a_;
      q = {mu + e, 1.0, e, 0.0, 0.0, e};
      return;
    }
    case Quantity::standardised: {
      const double is = std::exp(-s), v = (a_ - mu) * is;
      q = {v, -is, -v, 0.0, is, v};
      return;
    }
    case Quantity::log_scale: q = {s, 0.0, 1.0, 0.0, 0.0, 0.0}; return;
    default: q = {mu, 1.0, 0.0, 0.0, 0.0, 0.0}; return;
    }
  }

  // The bound on the side dir of a concave() profile, both parameters
  // free, as the point of the contour ll = target at which the quantity is
  // extreme: Newton's method on (mu, s) for ll = target with the gradient
  // of ll parallel to that of the quantity, from (mu, s), one pass a step.
  // Taken only where the pass at the point shows it within `tight` of the
  // cut, on the side dir, and at the maximum of the profile's inner problem
  // at its v to the tolerance the profile points meet (the profile there is
  // then the log-likelihood at the point); false otherwise, for the search.
  bool tangent(double dir, double target, double tight, double limit, double& mu, double& s,
               double& v_out) {
    const double v0 = v_hat();
    poll_interrupt(d_);
    Derivatives r = evaluate(d_, base_, mu, s);
    for (int it = 0; it < 16; ++it) {
      if (!usable(r)) return false;
      Psi q;
      linear_psi(mu, s, q);
      if (!(std::fabs(q.v - v0) <= limit)) return false;
      if (std::fabs(r.ll - target) <= tight && dir * (q.v - v0) > 0.0) {
        double f1, f2;
        slope(q.v, what_ == Quantity::log_scale ? mu : s, r, f1, f2);
        const double unit = what_ == Quantity::log_scale ? std::exp(q.v) : 1.0;
        const double dx = -f1 / f2;
        if (f2 < 0.0 && (std::fabs(dx) < 1e-10 * unit || 0.5 * std::fabs(f1 * dx) < gain_tol_)) {
          v_out = q.v;
          return true;
        }
      }
      // F1: grad ll x grad q; F2: ll - target
      const double F1 = r.g_mu * q.s - r.g_s * q.mu, F2 = r.ll - target;
      const double J11 = r.h_mumu * q.s + r.g_mu * q.mus - r.h_mus * q.mu - r.g_s * q.mumu;
      const double J12 = r.h_mus * q.s + r.g_mu * q.ss - r.h_ss * q.mu - r.g_s * q.mus;
      const double det = J11 * r.g_s - J12 * r.g_mu;
      double dmu = -(F1 * r.g_s - J12 * F2) / det, ds = -(J11 * F2 - F1 * r.g_mu) / det;
      if (!std::isfinite(dmu) || !std::isfinite(ds)) return false;
      const double big = std::fmax(std::fabs(ds), std::fabs(dmu) * std::exp(-s));
      if (big > 0.5) {
        dmu *= 0.5 / big;
        ds *= 0.5 / big;
      }
      bool moved = false;
      for (int k = 0; k < 30 && !moved; ++k, dmu *= 0.5, ds *= 0.5) {
        poll_interrupt(d_);
        const Derivatives t = evaluate(d_, base_, mu + dmu, s + ds);
        if (usable(t)) {
          mu += dmu;
          s += ds;
          r = t;
          moved = true;
        }
      }
      if (!moved) return false;
    }
    return false;
  }

  // The profile at v from the inner start x; false when the inner
  // maximisation does not converge.  A constraint no parameter value meets
  // gives -Inf.
  bool at(double v, double x, ProfilePoint& out) {
    out.v = v;
    if (free_.mu && free_.s) return inner(v, x, out);
    double mu, s;
    if (!free_.s && curve()) {
      s = free_.s_value;
      if (!solve_mu(v, s, mu)) {
        out.ll = -std::numeric_limits<double>::infinity();
        out.x = NAN;
        return true;
      }
    } else if (!free_.s) {
      s = free_.s_value;
      const double sigma = std::exp(s);
      mu = what_ == Quantity::life ? v - sigma * a_
           : what_ == Quantity::standardised ? a_ - sigma * v
                                             : v;
    } else {
      mu = free_.mu_value;
      if (what_ == Quantity::log_scale) {
        s = v;
      } else {
        const double ratio = what_ == Quantity::life ? (v - mu) / a_ : (a_ - mu) / v;
        if (!(ratio > 0.0)) {
          out.ll = -std::numeric_limits<double>::infinity();
          out.x = NAN;
          return true;
        }
        s = std::log(ratio);
      }
    }
    poll_interrupt(d_);
    const Derivatives r = evaluate(d_, base_, mu, s);
    out.ll = std::isnan(r.ll) ? -std::numeric_limits<double>::infinity() : r.ll;
    out.x = what_ == Quantity::log_scale ? mu : s;
    return true;
  }

private:
  // The mu at which psi(mu, s) = v: exact for the log mean; for the
  // conditional quantity, which falls as mu grows, Newton's method inside a
  // bracket.  False when no finite mu meets it.
  bool solve_mu(double v, double s, double& mu) {
    Psi p;
    if (what_ == Quantity::log_mean) {
      if (!psi(0.0, s, p)) return false;
      mu = v - p.v;
      return std::isfinite(mu);
    }
    const double sigma = std::exp(s);
    double x = mu_last_;
    if (!psi(x, s, p)) {
      x = fit_.mu;
      if (!psi(x, s, p)) return false;
    }
    double lo = -HUGE_VAL, hi = HUGE_VAL;  // psi(lo) > v > psi(hi)
    for (int it = 0; it < 200; ++it) {
      const double f = p.v - v;
      if (std::fabs(f) <= 4e-16 * (1.0 + std::fabs(v))) break;
      if (f > 0.0) lo = x; else hi = x;
      double next = x - f / p.mu;
      if (!(next > lo && next < hi) || !std::isfinite(next)) {
        if (std::isfinite(lo) && std::isfinite(hi)) {
          next = 0.5 * (lo + hi);
        } else {
          const double step = std::fmax(std::fabs(f), 1.0) * sigma * 4.0;
          next = f > 0.0 ? x + step : x - step;
        }
      }
      if (std::isfinite(lo) && std::isfinite(hi) && std::fabs(hi - lo) <= 4e-16 * (1.0 + std::fabs(x)))
        break;
      Psi q;
      if (!psi(next, s, q)) {
        // beyond the range psi is computed in: halve toward x
        bool ok = false;
        for (int k = 0; k < 60 && !ok; ++k) {
          next = 0.5 * (x + next);
          ok = psi(next, s, q);
        }
        if (!ok) return false;
      }
      x = next;
      p = q;
    }
    if (!(std::fabs(p.v - v) <= 1e-12 * (1.0 + std::fabs(v)))) return false;
    mu = x;
    mu_last_ = x;
    return true;
  }

  // (mu, s) on the constraint at inner coordinate x; false where no
  // parameter value meets it.
  bool point(double v, double x, double& mu, double& s) {
    if (what_ == Quantity::log_scale) {
      mu = x;
      s = v;
      return true;
    }
    s = x;
    if (curve()) return solve_mu(v, x, mu);
    const double sigma = std::exp(x);
    mu = what_ == Quantity::life ? v - sigma * a_
         : what_ == Quantity::standardised ? a_ - sigma * v
                                           : v;
    return true;
  }

  // The first and second derivatives along the inner coordinate.
  void slope(double v, double x, const Derivatives& r, double& f1, double& f2) {
    if (curve()) {
      // along mu(s) with psi(mu(s), s) = v: mu' = -psi_s / psi_mu and
      // mu'' = -(psi_ss + 2 psi_mus mu' + psi_mumu mu'^2) / psi_mu
      double mu, s;
      Psi p;
      if (!point(v, x, mu, s) || !psi(mu, s, p)) {
        f1 = f2 = NAN;
        return;
      }
      const double m1 = -p.s / p.mu;
      const double m2 = -(p.ss + 2.0 * p.mus * m1 + p.mumu * m1 * m1) / p.mu;
      f1 = m1 * r.g_mu + r.g_s;
      f2 = m1 * m1 * r.h_mumu + 2.0 * m1 * r.h_mus + r.h_ss + r.g_mu * m2;
      return;
    }
    if (what_ == Quantity::log_scale) {
      f1 = r.g_mu;
      f2 = r.h_mumu;
      return;
    }
    const double B = what_ == Quantity::life ? a_ : what_ == Quantity::standardised ? v : 0.0;
    const double sb = std::exp(x) * B;  // mu = A - sb, d mu / ds = -sb
    f1 = -sb * r.g_mu + r.g_s;
    f2 = sb * sb * r.h_mumu - 2.0 * sb * r.h_mus + r.h_ss - sb * r.g_mu;
  }

  // Newton's method on x with step halving; a trial point whose
  // log-likelihood is not a finite number above the current one is a
  // failed step.
  bool inner(double v, double x, ProfilePoint& out) {
    const double unit = what_ == Quantity::log_scale ? std::exp(v) : 1.0;  // of x
    double mu, s;
    if (!point(v, x, mu, s)) return false;
    poll_interrupt(d_);
    Derivatives cur = evaluate(d_, base_, mu, s);
    if (!usable(cur)) return false;
    for (int it = 0; it < 200; ++it) {
      double f1, f2;
      slope(v, x, cur, f1, f2);
      const bool newton = f2 < 0.0;
      double dx = newton ? -f1 / f2 : std::copysign(0.5 * unit, f1);
      if (!std::isfinite(dx)) return false;
      if (newton && (std::fabs(dx) < 1e-10 * unit || 0.5 * std::fabs(f1 * dx) < gain_tol_)) {
        out.ll = cur.ll;
        out.x = x;
        return true;
      }
      if (std::fabs(dx) > 3.0 * unit) dx = std::copysign(3.0 * unit, dx);
      bool moved = false;
      for (int k = 0; k < 60 && std::fabs(dx) > 1e-13 * unit; ++k, dx *= 0.5) {
        if (!point(v, x + dx, mu, s)) continue;
        poll_interrupt(d_);
        const Derivatives trial = evaluate(d_, base_, mu, s);
        if (usable(trial) && trial.ll > cur.ll) {
          x += dx;
          cur = trial;
          moved = true;
          break;
        }
      }
      if (!moved) {
        // no ascent: at the maximum to rounding, or stuck
        if (newton && std::fabs(f1 * dx) < 1e3 * gain_tol_) {
          out.ll = cur.ll;
          out.x = x;
          return true;
        }
        return false;
      }
      if (what_ != Quantity::log_scale && std::fabs(x - fit_.s) > 60.0) return false;
    }
    return false;
  }

  const Units& d_;
  family::Base base_;
  Free free_;
  const Estimate& fit_;
  Quantity what_;
  double a_, b_;
  double gain_tol_;
  double mu_last_;  // the last mu solved for on a curve, the next solve's start
};

// The profile at v from the inner start of the nearest point seen, with
// the fit's coordinate and a few offsets as further starts.
inline bool profile_near(Profile& prof, const std::vector<ProfilePoint>& seen, double v,
                         ProfilePoint& out) {
  const ProfilePoint* near = &seen[0];
  for (const ProfilePoint& p : seen)
    if (std::isfinite(p.x) && std::fabs(p.v - v) < std::fabs(near->v - v)) near = &p;
  const double xh = prof.x_hat();
  const double unit = std::fabs(xh) + 1.0;
  for (double x : {near->x, xh, xh - 1.0, xh + 1.0, xh - 3.0, xh + 3.0, near->x - 0.1 * unit,
                   near->x + 0.1 * unit}) {
    if (!std::isfinite(x)) continue;
    if (prof.at(v, x, out)) return true;
  }
  return false;
}

inline bool Profile::near(const std::vector<Point>& seen, double v, Point& out) {
  return profile_near(*this, seen, v, out);
}

}  // namespace detail

// How near the profile at a bound must come to its cut.
inline double root_tight(double ll_max, double cut) {
  return 1e-12 * (1.0 + cut) + 1e-15 * std::fabs(ll_max);
}

// One bound: the nearest v on the side dir (+1, -1) of the estimate at which
// the profile log-likelihood falls to ll_max - cut.  Returned only when the
// profile there equals the cut to its tolerance and stays above it at
// points between the estimate and the bound; `limit` is the farthest
// distance from the estimate the model expresses.
// `Prof` gives the profile: v_hat(), fit_point() (the point of the fit)
// and near(seen, v, out), the profile at v from the starts of the points
// seen; its Point has the quantity v and the profile log-likelihood ll.
// `checks`: false where the profile is known to have interval superlevel
// sets (a concave log-likelihood), so that the points between the estimate
// and the bound are not needed.
template <class Prof>
inline Bound bound_side(Prof& prof, double ll_max, double cut, double dir, double h0,
                        double limit, bool checks = true) {
  using ProfilePoint = typename Prof::Point;
  Bound out;
  const double v_hat = prof.v_hat();
  const double target = ll_max - cut;
  // the root search aims at `tight`; a point within `tol` of the cut is
  // accepted when the bracket has shrunk to the rounding of v
  const double tight = root_tight(ll_max, cut);
  const double tol = 1e-8 * (1.0 + cut) + 1e-13 * std::fabs(ll_max);
  std::vector<ProfilePoint> seen{prof.fit_point()};
  auto eval = [&](double v, ProfilePoint& p) {
    if (!prof.near(seen, v, p)) return false;
    seen.push_back(p);
    return true;
  };
  // the signed root of the drop, near linear in v
  const double root_cut = std::sqrt(2.0 * cut);
  auto g = [&](double ll) {
    const double drop = ll_max - ll;
    return (drop > 0.0 ? std::sqrt(2.0 * drop) : -std::sqrt(-2.0 * drop)) - root_cut;
  };

  // bracket: step out, doubling, until the profile is below the cut
  ProfilePoint in = prof.fit_point(), outp{};
  double h = h0;
  bool bracketed = false;
  for (int k = 0; k < 200; ++k) {
    if (h > limit) {
      // the farthest point of the model
      ProfilePoint p;
      if (!eval(v_hat + dir * limit, p)) return out.failure = BoundFailure::inner, out;
      if (p.ll > target) {
        out.edge = true;
        out.value = dir * std::numeric_limits<double>::infinity();
        return out;
      }
      outp = p;
      bracketed = true;
      break;
    }
    ProfilePoint p;
    if (!eval(v_hat + dir * h, p)) return out.failure = BoundFailure::inner, out;
    if (p.ll > target) {
      in = p;
      h *= 2.0;
    } else {
      outp = p;
      bracketed = true;
      break;
    }
  }
  if (!bracketed) return out.failure = BoundFailure::root, out;

  for (int attempt = 0; attempt < 20; ++attempt) {
    // the root in (in, outp): regula falsi (Illinois) on g, bisection where
    // g is not finite
    double g_in = g(in.ll), g_out = g(outp.ll);
    ProfilePoint best = outp;
    bool found = false;
    int side = 0;
    for (int it = 0; it < 200; ++it) {
      double v;
      if (std::isfinite(g_out) && std::isfinite(g_in) && g_out != g_in) {
        v = in.v + (outp.v - in.v) * g_in / (g_in - g_out);
        const double lo = std::fmin(in.v, outp.v), hi = std::fmax(in.v, outp.v);
        if (!(v > lo && v < hi)) v = 0.5 * (in.v + outp.v);
      } else {
        v = 0.5 * (in.v + outp.v);
      }
      ProfilePoint p;
      if (!eval(v, p)) return out.failure = BoundFailure::inner, out;
      if (std::fabs(p.ll - target) < std::fabs(best.ll - target)) best = p;
      if (std::fabs(p.ll - target) <= tight) {
        found = true;
        break;
      }
      if (p.ll > target) {
        in = p;
        g_in = g(p.ll);
        if (side == -1) g_out *= 0.5;
        side = -1;
      } else {
        outp = p;
        g_out = g(p.ll);
        if (side == 1) g_in *= 0.5;
        side = 1;
      }
      if (std::fabs(outp.v - in.v) <= 4e-16 * (1.0 + std::fabs(v))) break;
    }
    if (!found && std::fabs(best.ll - target) <= tol) found = true;
    if (!found) return out.failure = BoundFailure::root, out;
    // verify: the profile between the estimate and the bound stays above the cut
    bool dips = false;
    for (int j = 1; j <= 8 && !dips && checks; ++j) {
      ProfilePoint p;
      const double v = v_hat + (best.v - v_hat) * j / 9.0;
      if (!eval(v, p)) return out.failure = BoundFailure::inner, out;
      if (!(p.ll > target)) {
        // a nearer crossing: search again inside it
        outp = p;
        in = prof.fit_point();
        for (int i = j - 1; i >= 1; --i) {
          const double vi = v_hat + (best.v - v_hat) * i / 9.0;
          for (const ProfilePoint& q : seen)
            if (q.v == vi && q.ll > target) {
              in = q;
              i = 0;
              break;
            }
        }
        dips = true;
      }
    }
    if (!dips) {
      out.value = best.v;
      return out;
    }
  }
  out.failure = BoundFailure::root;
  return out;
}

// `warm`: the points of the last four bounds of a run of them (along p)
// on each side, whose cubic in `a` gives the start of the next.
struct Warm {
  int have[2] = {0, 0};
  double a[2][4], mu[2][4], s[2][4];  // [side][oldest first]

  void start(int side, double at, double& mu_out, double& s_out) const {
    const int n = have[side];
    const double* x = a[side];
    mu_out = s_out = 0.0;
    // Lagrange's form through the points kept
    for (int i = 0; i < n; ++i) {
      double l = 1.0;
      for (int j = 0; j < n; ++j)
        if (j != i) l *= (at - x[j]) / (x[i] - x[j]);
      mu_out += l * mu[side][i];
      s_out += l * s[side][i];
    }
    if (!std::isfinite(mu_out) || !std::isfinite(s_out)) {
      mu_out = mu[side][n - 1];
      s_out = s[side][n - 1];
    }
  }
  void add(int side, double at, double m, double sc) {
    int& n = have[side];
    for (int i = 0; i < n; ++i)
      if (a[side][i] == at) return;
    if (n == 4) {
      for (int i = 0; i < 3; ++i) {
        a[side][i] = a[side][i + 1];
        mu[side][i] = mu[side][i + 1];
        s[side][i] = s[side][i + 1];
      }
      n = 3;
    }
    a[side][n] = at;
    mu[side][n] = m;
    s[side][n] = sc;
    ++n;
  }
};

// Two-sided likelihood-ratio bounds on a quantity: the values on either
// side of the estimate where the profile log-likelihood is `cut` below the
// maximum.  `a`: the standardised quantile (life) or the life on the
// family's scale (standardised); `z`: the normal quantile of the level,
// for the first step out; `warm`, where given, the run of bounds this one
// continues (the life or standardised life at `a` along p).
inline Interval lr_interval(const Units& d, family::Base base, const Free& free,
                            const Estimate& fit, Quantity what, double a, double cut, double z,
                            double limit_life, double b = 0.0, Warm* warm = nullptr) {
  detail::Profile prof(d, base, free, fit, what, a, b);
  Interval out;
  out.estimate = prof.v_hat();
  if (!prof.defined()) {
    out.lower.failure = out.upper.failure = BoundFailure::undefined;
    return out;
  }
  const double sigma = std::exp(fit.s);
  const Covariance& c = fit.cov;
  double var;
  switch (what) {
  case Quantity::life:
    var = c.mumu + 2.0 * sigma * a * c.mus + sigma * sigma * a * a * c.ss;
    break;
  case Quantity::standardised: {
    const double v = out.estimate;
    var = c.mumu / (sigma * sigma) + 2.0 * v * c.mus / sigma + v * v * c.ss;
    break;
  }
  case Quantity::log_scale: var = c.ss; break;
  case Quantity::log_mean:
  case Quantity::conditional: {
    detail::Psi p;
    prof.psi(fit.mu, fit.s, p);
    var = p.mu * p.mu * c.mumu + 2.0 * p.mu * p.s * c.mus + p.s * p.s * c.ss;
    break;
  }
  default: var = c.mumu; break;
  }
  double h0 = 0.5 * z * std::sqrt(var);
  if (!(h0 > 0.0) || !std::isfinite(h0)) h0 = 0.1 * (what == Quantity::standardised ? 1.0 : sigma);
  // the farthest the model expresses: lives beyond the doubles, standardised
  // lives far past any probability's double, scales past exp(+-700)
  for (double dir : {-1.0, 1.0}) {
    double limit;
    if (what == Quantity::life || what == Quantity::location || what == Quantity::log_mean)
      limit = dir > 0 ? limit_life - out.estimate : out.estimate + limit_life;
    else if (what == Quantity::conditional)
      limit = 50.0;  // a conditional reliability of exp(-exp(+-50)): 0 or 1 in double precision
    else if (what == Quantity::standardised)
      limit = 1e4;
    else
      limit = 700.0;
    if (!(limit > 0.0)) limit = h0;
    const bool concave = prof.concave();
    const int side = dir > 0 ? 1 : 0;
    if (concave && free.mu && free.s) {
      // from the last bound's point, or the quadratic model's
      double mu = fit.mu, s = fit.s, v;
      if (warm && warm->have[side]) {
        warm->start(side, a, mu, s);
      } else {
        detail::Psi q;
        prof.linear_psi(fit.mu, fit.s, q);
        const double dm = c.mumu * q.mu + c.mus * q.s, ds = c.mus * q.mu + c.ss * q.s;
        const double step = dir * std::sqrt(2.0 * cut / (q.mu * dm + q.s * ds));
        if (std::isfinite(step)) {
          mu += step * dm;
          s += step * ds;
        }
      }
      if (prof.tangent(dir, fit.ll - cut, root_tight(fit.ll, cut), limit, mu, s, v)) {
        (dir < 0 ? out.lower : out.upper).value = v;
        if (warm) warm->add(side, a, mu, s);
        continue;
      }
    }
    Bound b = bound_side(prof, fit.ll, cut, dir, std::fmin(h0, 0.5 * limit), limit, !concave);
    (dir < 0 ? out.lower : out.upper) = b;
  }
  return out;
}

}  // namespace ml
}  // namespace mrrlife

#endif
