// Maximum likelihood of the threshold families: the profile log-likelihood over t0 below the
// smallest failure, its interior local maxima, and the observed information over (mu, ln sigma, t0).
#ifndef MRRLIFE_ML_THRESHOLD_H
#define MRRLIFE_ML_THRESHOLD_H

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

#include "family_table.h"
#include "ml_likelihood.h"
#include "ml_maximise.h"
#include "ml_profile.h"
#include "ml_units.h"

namespace mrrlife {
namespace ml {
namespace threshold {

// Failures and right suspensions as distances above the smallest failure
// t1 (failures >= 0, suspensions of any sign), ascending, ties merged into
// weights.  A threshold t0 = t1 - d puts a life at distance a at a + d:
// the smallest failure at d itself, with no loss to cancellation.
struct Lives {
  std::vector<Point> fail, susp;
  double t1 = 0.0;
  double scale = 1.0;  // the spread of the data, to which the distances d are referred
};

// The lives of sorted (x, event) with weights; event 1 a failure.
inline Lives make_lives(const double* x, const double* event, const double* weight, std::size_t n) {
  Lives out;
  bool any = false;
  double lo = 0.0, hi = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    if (event[i] == 1.0 && (!any || x[i] < out.t1)) {
      out.t1 = x[i];
      any = true;
    }
    lo = i == 0 ? x[i] : std::fmin(lo, x[i]);
    hi = i == 0 ? x[i] : std::fmax(hi, x[i]);
  }
  out.scale = std::fmax(std::fmax(hi - lo, std::fabs(out.t1)), 1e-300);
  auto add = [](std::vector<Point>& v, double a, double w) {
    if (!v.empty() && v.back().u == a) v.back().w += w;
    else v.push_back({a, w});
  };
  for (std::size_t i = 0; i < n; ++i) {
    if (!(weight[i] > 0.0)) continue;
    add(event[i] == 1.0 ? out.fail : out.susp, x[i] - out.t1, weight[i]);
  }
  return out;
}

// The units of the family of t - t0 at t0 = t1 - d; suspensions at or
// below t0 say nothing and are left out.
inline void shifted_units(const Lives& L, double d, Units& out) {
  out.exact.clear();
  out.right.clear();
  long double jacobian = 0, total = 0;
  for (const Point& p : L.fail) {
    const double u = std::log(p.u + d);
    out.exact.push_back({u, p.w});
    jacobian += p.w * u;
    total += p.w;
  }
  for (const Point& p : L.susp) {
    const double v = p.u + d;
    if (v > 0.0) {
      out.right.push_back({std::log(v), p.w});
      total += p.w;
    }
  }
  out.log_jacobian = static_cast<double>(jacobian);
  out.total_weight = static_cast<double>(total);
  out.distinct_exact = L.fail.size();
}

// The log-likelihood of the lives with its gradient and Hessian in
// (mu, s, tau), s = ln sigma, tau = t0 / scale (so that the information
// keeps to the range of the doubles whatever the unit of the lives), at
// t0 = t1 - d.  With v = t - t0, u = ln v and z = (u - mu) / sigma, a
// failure adds ln g(z) - s - u, a suspension ln S(z).
struct Full {
  double ll = 0.0;
  double g[3] = {0.0, 0.0, 0.0};
  double h[3][3] = {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}};
};

// `logs`, where given, are the units of shifted_units() at d, whose
// logarithms of the lives are taken from them.
inline Full full(const Lives& L, family::Base base, double mu, double s, double d,
                 const Units* logs = nullptr) {
  const double sigma = std::exp(s), inv = 1.0 / sigma, unit = L.scale;
  Full r;
  auto add = [&](const Point& p, double v, double u, bool failure) {
    const double z = (u - mu) * inv;
    const double vt = v / unit;
    const family::Value3 c = failure ? family::log_density(base, z) : family::log_survivor(base, z);
    const double zk[3] = {-inv, -z, -inv / vt};
    // second derivatives of z: (mu, s) = 1 / sigma, (s, s) = z, (s, tau) = 1 / (sigma vt),
    // (tau, tau) = -1 / (sigma vt^2), vt = v / scale
    const double zkl[3][3] = {{0.0, inv, 0.0}, {inv, z, inv / vt}, {0.0, inv / vt, -inv / (vt * vt)}};
    const double w = p.w;
    r.ll += w * (c.v + (failure ? -s - u : 0.0));
    for (int k = 0; k < 3; ++k) {
      r.g[k] += w * c.d1 * zk[k];
      for (int l = 0; l < 3; ++l) r.h[k][l] += w * (c.d2 * zk[k] * zk[l] + c.d1 * zkl[k][l]);
    }
    if (failure) {
      // the Jacobian -s - u: d/ds = -1, d/dtau = 1 / vt, d2/dtau^2 = 1 / vt^2
      r.g[1] -= w;
      r.g[2] += w / vt;
      r.h[2][2] += w / (vt * vt);
    }
  };
  std::size_t i = 0, j = 0;
  for (const Point& p : L.fail) {
    const double v = p.u + d, u = logs ? logs->exact[i++].u : 0.0;
    if (v > 0.0) add(p, v, logs ? u : std::log(v), true);
  }
  for (const Point& p : L.susp) {
    const double v = p.u + d;
    if (v > 0.0) add(p, v, logs ? logs->right[j++].u : std::log(v), false);
  }
  return r;
}

// The coordinates of (mu, s, t0) that are fitted.
inline int free_coordinates(const Free& free, int idx[3]) {
  int k = 0;
  if (free.mu) idx[k++] = 0;
  if (free.s) idx[k++] = 1;
  idx[k++] = 2;
  return k;
}

// The inverse of the negative of the symmetric matrix a (k x k, k <= 3) by
// Cholesky's method; false when -a is not positive definite.
inline bool inverse_negative(const double a[3][3], int k, double out[3][3]) {
  double l[3][3] = {{0.0}};
  for (int i = 0; i < k; ++i)
    for (int j = 0; j <= i; ++j) {
      double s = -a[i][j];
      for (int m = 0; m < j; ++m) s -= l[i][m] * l[j][m];
      if (i == j) {
        if (!(s > 0.0) || !std::isfinite(s)) return false;
        l[i][i] = std::sqrt(s);
      } else {
        l[i][j] = s / l[j][j];
      }
    }
  // inverse of L, then (L L')^-1 = L'^-1 L^-1
  double li[3][3] = {{0.0}};
  for (int i = 0; i < k; ++i) {
    li[i][i] = 1.0 / l[i][i];
    for (int j = 0; j < i; ++j) {
      double s = 0.0;
      for (int m = j; m < i; ++m) s -= l[i][m] * li[m][j];
      li[i][j] = s / l[i][i];
    }
  }
  for (int i = 0; i < k; ++i)
    for (int j = 0; j < k; ++j) {
      double s = 0.0;
      for (int m = std::max(i, j); m < k; ++m) s += li[m][i] * li[m][j];
      out[i][j] = s;
      if (!std::isfinite(s)) return false;
    }
  return true;
}

// A point of the profile over y = ln d: the fit of the family of t - t0 at
// t0 = t1 - exp(y), the profile log-likelihood and its first two
// derivatives in y (the envelope of the inner maximum).
struct ProfileFit {
  double y = 0.0, mu = 0.0, s = 0.0, ll = -std::numeric_limits<double>::infinity();
  double slope = NAN, curvature = NAN;
  double dmu = 0.0, ds = 0.0;  // the derivatives of the inner maximum in y
  bool ok = false;
};

// A start for the inner fit at y from the maximum p of a neighbour: the
// tangent at p of q = e^mu - d and ln r = ln(sigma e^mu), the characteristic
// life above t1 and its spread in units of life, which tend to constants
// both as d falls to 0 and as it grows without bound (where mu and s run
// with ln d); the tangent of (mu, s) itself where mu is fixed or q + d has
// no logarithm.
inline void predict(const ProfileFit& p, double y, const Free& free, double& mu, double& s) {
  const double h = y - p.y;
  mu = p.mu + h * p.dmu;
  s = p.s + h * p.ds;
  if (!free.mu) return;
  const double d0 = std::exp(p.y), e = std::exp(p.mu);
  const double m = (e - d0) + h * (e * p.dmu - d0) + std::exp(y);
  if (!(m > 0.0) || !std::isfinite(m)) return;
  const double log_r = p.s + p.mu + h * (p.ds + p.dmu);
  mu = std::log(m);
  if (free.s) s = log_r - mu;
}

class Profile {
public:
  Profile(const Lives& L, family::Base base, const Free& free) : L_(L), base_(base), free_(free) {}

  // The profile at y, the inner maximum reached from (mu, s) or, failing
  // that, from the usual starts (`cold`: from those alone).
  ProfileFit at(double y, double mu, double s, bool cold) {
    ++evaluations;
    ProfileFit out;
    out.y = y;
    const double d = std::exp(y);
    if (!(d > 0.0) || !std::isfinite(d)) return out;
    shifted_units(L_, d, work_);
    Estimate est;
    const bool reached = (!cold && ml::maximise(work_, base_, free_, mu, s, est)) ||
                         ml::fit(work_, base_, free_, est);
    if (!reached) return out;
    out.mu = est.mu;
    out.s = est.s;
    out.ll = est.ll;
    const Full f = full(L_, base_, est.mu, est.s, d, &work_);
    // P' = dll/dy = -(d / scale) dll/dtau; P'' adds the change of the inner maximum
    int idx[3];
    const int k = free_coordinates(free_, idx) - 1;
    double schur = f.h[2][2];
    if (k > 0) {
      double hin[3][3], inv[3][3];
      for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j) hin[i][j] = f.h[idx[i]][idx[j]];
      if (inverse_negative(hin, k, inv)) {
        // the inner maximum moves with tau by inv h[., tau], and tau with y by -dt
        double move[2] = {0.0, 0.0};
        for (int i = 0; i < k; ++i)
          for (int j = 0; j < k; ++j) {
            schur += f.h[2][idx[i]] * inv[i][j] * f.h[idx[j]][2];
            move[i] += inv[i][j] * f.h[idx[j]][2];
          }
        const double dt = d / L_.scale;
        for (int i = 0; i < k; ++i) (idx[i] == 0 ? out.dmu : out.ds) = -dt * move[i];
      } else {
        schur = NAN;
      }
    }
    const double dt = d / L_.scale;
    out.slope = -dt * f.g[2];
    out.curvature = -dt * f.g[2] + dt * dt * schur;
    out.ok = std::isfinite(out.ll) && std::isfinite(out.slope);
    return out;
  }

  // the profile at y, the inner fit started from the neighbour p
  ProfileFit from(const ProfileFit& p, double y) {
    double mu, s;
    predict(p, y, free_, mu, s);
    return at(y, mu, s, false);
  }

  long evaluations = 0;

private:
  const Lives& L_;
  family::Base base_;
  Free free_;
  Units work_;
};

// The cubic in t = (y - a.y) / (b.y - a.y) through the slopes and the
// curvatures of the profile at a and b, at t.
inline double slope_cubic(const ProfileFit& a, const ProfileFit& b, double t) {
  const double h = b.y - a.y, t2 = t * t, t3 = t2 * t;
  return (2 * t3 - 3 * t2 + 1) * a.slope + (t3 - 2 * t2 + t) * h * a.curvature +
         (3 * t2 - 2 * t3) * b.slope + (t3 - t2) * h * b.curvature;
}

// Whether neighbouring points a, b (a below b) tell the profile between
// them: the cubic through their slopes and curvatures keeps the sign that
// the slope has at both ends, and its integral gives the rise of the
// profile from a to b to a small part of the profile's variation there.
inline bool told(const ProfileFit& a, const ProfileFit& b) {
  const double h = b.y - a.y;
  const double pa = a.slope, pb = b.slope, ca = a.curvature * h, cb = b.curvature * h;
  if (!std::isfinite(ca) || !std::isfinite(cb)) return false;
  const double integral = h * (0.5 * (pa + pb) + (ca - cb) / 12.0);
  const double variation = 0.5 * h * (std::fabs(pa) + std::fabs(pb));
  if (!(std::fabs((b.ll - a.ll) - integral) <= 0.02 * variation + 1e-12 * (1.0 + std::fabs(a.ll))))
    return false;
  if ((pa > 0.0) != (pb > 0.0)) return true;
  for (int i = 1; i < 16; ++i)
    if ((slope_cubic(a, b, i / 16.0) > 0.0) != (pa > 0.0)) return false;
  return true;
}

// The local maximum of the profile in (a, b), where its slope falls from
// positive at a to negative at b: from the root of the cubic through the
// slopes and curvatures at a and b, Newton's method on the slope, kept
// inside the bracket by the secant of the slopes or bisection; converged
// where the Newton step is within the rounding of y.
inline ProfileFit refine(Profile& prof, ProfileFit a, ProfileFit b) {
  ProfileFit cur = a.ll >= b.ll ? a : b;
  for (int it = 0; it < 200; ++it) {
    const double w = b.y - a.y;
    double y = NAN;
    if (it == 0 && std::isfinite(a.curvature) && std::isfinite(b.curvature)) {
      double t_lo = 0.0, t_hi = 1.0;
      for (int k = 0; k < 60; ++k) {
        const double t = 0.5 * (t_lo + t_hi);
        (slope_cubic(a, b, t) > 0.0 ? t_lo : t_hi) = t;
      }
      y = a.y + w * 0.5 * (t_lo + t_hi);
    } else if (cur.curvature < 0.0) {
      y = cur.y - cur.slope / cur.curvature;
      if (y > a.y && y < b.y && std::fabs(y - cur.y) <= 1e-11 * (1.0 + std::fabs(cur.y))) break;
    }
    if (!(y > a.y && y < b.y)) {
      y = a.y + w * (a.slope / (a.slope - b.slope));
      if (!(y > a.y + 0.05 * w && y < b.y - 0.05 * w)) y = 0.5 * (a.y + b.y);
    }
    const double step = std::fabs(y - cur.y);
    ProfileFit next = prof.from(cur, y);
    if (!next.ok) return next;
    if (next.slope > 0.0) a = next;
    else b = next;
    cur = next;
    if (step <= 1e-12 * (1.0 + std::fabs(y)) || next.slope == 0.0 ||
        b.y - a.y <= 4e-16 * (1.0 + std::fabs(y)))
      break;
  }
  return cur;
}

// The largest ln d = ln(t1 - t0) of the search: d at most 1e3 times the
// spread of the data, and no life above the largest double (t - t0 at most
// DBL_MAX / 8 above t1).
inline double far_end(const Lives& L) {
  return std::fmin(std::log(L.scale) + std::log(1e3), std::log(DBL_MAX / 8.0));
}

// Where the maximum over t0 lies.
enum class Edge : int {
  interior = 0,  // an interior local maximum of the profile
  near = 1,      // none: the profile grows as t0 approaches the smallest failure
  far = 2,       // none: it grows as t0 falls without bound
  bound = 3,     // t0 >= 0 holds the maximum at t0 = 0
  failed = 4,    // the profile could not be computed
  range = 5      // none below the t0 at which t - t0 leaves the range of the doubles
};

struct Result {
  Edge edge = Edge::failed;
  ProfileFit fit;
  double cov[3][3] = {{0.0}};  // over (mu, s, tau = t0 / scale), 0 for a fixed coordinate
  bool cov_ok = false;
  long evaluations = 0;
};

// The threshold fit: the profile over d = t1 - t0 from 1e-12 to 1e3 times
// the spread of the data (to t1 itself, t0 = 0, when `nonnegative`),
// walked out from the spread of the data on the log scale, each inner fit
// started from its neighbour's tangent: the step, four a decade at first,
// doubles (to two decades) where the points tell the profile between them
// and is halved back where they do not (the slope of the profile, exact,
// brackets each maximum); the highest interior local maximum, refined,
// with the covariance of (mu, s, t0), the inverse of the observed
// information.
inline Result fit_threshold(const Lives& L, family::Base base, const Free& free, bool nonnegative) {
  Profile prof(L, base, free);
  Result res;
  const double y_lo = std::log(L.scale) + std::log(1e-12);
  double y_hi = far_end(L);
  const bool capped = !nonnegative && y_hi < std::log(L.scale) + std::log(1e3);
  if (nonnegative) y_hi = std::log(L.t1);
  const double lo = std::fmin(y_lo, y_hi - std::log(1e3));
  const int count = std::max(12, static_cast<int>(std::ceil((y_hi - lo) / std::log(10.0) * 4.0)) + 1);
  const double h_min = (y_hi - lo) / (count - 1), h_max = 8.0 * h_min;
  std::vector<ProfileFit> grid;
  const double mid = std::fmin(std::fmax(std::log(L.scale), lo), y_hi);
  grid.push_back(prof.at(mid, 0.0, 0.0, true));
  for (int dir : {-1, 1}) {
    const double end = dir < 0 ? lo : y_hi;
    ProfileFit last = grid.front();  // the last point reached, of the walk from it if ok
    double at = mid, h = h_min;
    while (dir * (end - at) > 0.0) {
      double y = at + dir * h;
      if (dir * (end - y) < 0.5 * h) y = end;
      at = y;
      const ProfileFit next = last.ok ? prof.from(last, y) : prof.at(y, 0.0, 0.0, true);
      if (!next.ok || !last.ok) {
        grid.push_back(next);
        if (next.ok) last = next;
        h = h_min;
        continue;
      }
      // points between last and next where they do not tell the profile,
      // each piece halved down to the first step
      std::vector<ProfileFit> pending{next};
      ProfileFit from = last;
      bool split = false;
      while (!pending.empty()) {
        const ProfileFit to = pending.back();
        pending.pop_back();
        if (!to.ok) {
          // a point not computed: the rest as it is
          grid.push_back(to);
          grid.insert(grid.end(), pending.begin(), pending.end());
          break;
        }
        if (std::fabs(to.y - from.y) <= 1.01 * h_min ||
            (dir < 0 ? told(to, from) : told(from, to))) {
          grid.push_back(to);
          from = to;
          continue;
        }
        split = true;
        pending.push_back(to);
        pending.push_back(prof.from(from, 0.5 * (from.y + to.y)));
      }
      h = split ? std::fmax(h_min, 0.5 * h) : std::fmin(h_max, 2.0 * h);
      last = next;
    }
  }
  std::sort(grid.begin(), grid.end(),
            [](const ProfileFit& a, const ProfileFit& b) { return a.y < b.y; });
  const int n = static_cast<int>(grid.size());
  int best_k = -1;
  for (int k = 0; k < n; ++k)
    if (grid[k].ok && (best_k < 0 || grid[k].ll > grid[best_k].ll)) best_k = k;
  res.evaluations = prof.evaluations;
  if (best_k < 0) return res;

  bool found = false;
  for (int k = 0; k + 1 < n; ++k) {
    const ProfileFit &a = grid[k], &b = grid[k + 1];
    if (!a.ok || !b.ok || !(a.slope > 0.0 && b.slope <= 0.0)) continue;
    const ProfileFit m = b.slope == 0.0 ? b : refine(prof, a, b);
    if (m.ok && (!found || m.ll > res.fit.ll)) {
      res.fit = m;
      res.edge = Edge::interior;
      found = true;
    }
  }
  if (nonnegative && grid[n - 1].ok && grid[n - 1].slope > 0.0 &&
      (!found || grid[n - 1].ll > res.fit.ll)) {
    res.fit = grid[n - 1];
    res.edge = Edge::bound;
    found = true;
  }
  res.evaluations = prof.evaluations;
  if (!found) {
    res.fit = grid[best_k];
    res.edge = best_k == 0 ? Edge::near
               : capped     ? Edge::range
               : best_k == n - 1 ? Edge::far
                                 : Edge::failed;
    return res;
  }
  if (res.edge == Edge::interior) {
    const double d = std::exp(res.fit.y);
    const Full f = full(L, base, res.fit.mu, res.fit.s, d);
    int idx[3];
    const int k = free_coordinates(free, idx);
    double h[3][3], inv[3][3];
    for (int i = 0; i < k; ++i)
      for (int j = 0; j < k; ++j) h[i][j] = f.h[idx[i]][idx[j]];
    res.cov_ok = inverse_negative(h, k, inv);
    if (res.cov_ok)
      for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j) res.cov[idx[i]][idx[j]] = inv[i][j];
  }
  return res;
}


// ---------------------------------------------------------------------------
// Likelihood-ratio bounds: profiles whose inner maximum runs over t0 too

// What a bound of a threshold fit is put on.
enum class Target : int {
  life = 0,          // v = t_p = t0 + exp(mu + sigma a), a the standardised quantile
  standardised = 1,  // v = (ln(a - t0) - mu) / sigma at the life a
  log_scale = 2,     // v = s = ln sigma
  location = 3,      // v = mu
  threshold = 4      // v = t0
};

// The maximum of a threshold fit: (mu, s) and t0 = t1 - exp(y).
struct Maximum {
  double mu, s, y, ll;
};

// The profile of one quantity.  The inner coordinates x are those of
// (mu, s, y) that the constraint leaves free: the quantity fixes mu (life,
// standardised, location), s (log_scale) or y (threshold); a fixed scale
// is left out.  The location must be free.
class BoundProfile {
public:
  struct Point {
    double v, ll;
    double x[2];
  };

  BoundProfile(const Lives& L, family::Base base, const Free& free, const Maximum& fit,
               Target what, double a)
      : L_(L), base_(base), free_(free), fit_(fit), what_(what), a_(a) {
    gain_tol_ = 1e-13 * (1.0 + std::fabs(fit.ll));
    y_max_ = far_end(L);
    // the inner coordinates among 0 = mu, 1 = s, 2 = y
    k_ = 0;
    for (int c = 0; c < 3; ++c) {
      if (c == 1 && !free_.s) continue;
      if (c == static_cast<int>(fixed_coordinate())) continue;
      coord_[k_++] = c;
    }
  }

  bool defined() const { return !(what_ == Target::log_scale && !free_.s); }

  double v_hat() const {
    const double sigma = std::exp(fit_.s), t0 = L_.t1 - std::exp(fit_.y);
    switch (what_) {
    case Target::life: return t0 + std::exp(fit_.mu + sigma * a_);
    case Target::standardised: return (std::log(a_ - t0) - fit_.mu) / sigma;
    case Target::log_scale: return fit_.s;
    case Target::location: return fit_.mu;
    case Target::threshold: return t0;
    }
    return NAN;
  }

  Point fit_point() const {
    Point p{v_hat(), fit_.ll, {0.0, 0.0}};
    const double all[3] = {fit_.mu, fit_.s, fit_.y};
    for (int i = 0; i < k_; ++i) p.x[i] = all[coord_[i]];
    return p;
  }

  // Where the last inner maximisation that failed ran t0, out of the
  // neighbourhood of the fit's maximum: towards the smallest failure (-1),
  // up to the life or time bounded, below it (-2), falling without bound
  // (+1), or neither (0).
  int lost = 0;

  // The profile at v from the inner start of the nearest point seen, then
  // from the fit's.
  bool near(const std::vector<Point>& seen, double v, Point& out) {
    lost = 0;
    const Point* best = &seen[0];
    for (const Point& p : seen)
      if (std::fabs(p.v - v) < std::fabs(best->v - v)) best = &p;
    const Point f = fit_point();
    for (const Point* start : {best, &f})
      if (inner(v, start->x, out)) return true;
    // the nearest point's start moved along each inner coordinate
    const int first_lost = lost;
    for (int i = 0; i < k_; ++i)
      for (double off : {-1.0, 1.0, -3.0, 3.0}) {
        Point q = *best;
        q.x[i] += off;
        if (inner(v, q.x, out)) return true;
      }
    lost = first_lost;
    if (what_ == Target::threshold && L_.t1 - v > 0.0) {
      // the fit of t - v by the family without threshold, from its own starts
      Units u;
      shifted_units(L_, L_.t1 - v, u);
      Estimate est;
      if (!ml::fit(u, base_, free_, est)) return false;
      const double x[2] = {est.mu, est.s};
      return inner(v, x, out);
    }
    return false;
  }

private:
  // 0 = mu, 1 = s, 2 = y: the coordinate the constraint fixes
  int fixed_coordinate() const {
    switch (what_) {
    case Target::log_scale: return 1;
    case Target::threshold: return 2;
    default: return 0;
    }
  }

  // (mu, s, y) at the inner point x, with the derivatives of (mu, s, tau)
  // in x: J[c][i], K[c][i][j].  False where the constraint has no point.
  bool map(double v, const double* x, double th[3], double J[3][2], double K[3][2][2]) const {
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 2; ++i) {
        J[c][i] = 0.0;
        for (int j = 0; j < 2; ++j) K[c][i][j] = 0.0;
      }
    double p[3] = {0.0, free_.s ? 0.0 : free_.s_value, 0.0};
    int pos[3] = {-1, -1, -1};
    for (int i = 0; i < k_; ++i) {
      p[coord_[i]] = x[i];
      pos[coord_[i]] = i;
    }
    if (what_ == Target::log_scale) p[1] = v;
    const double d = std::exp(p[2]);
    if (what_ == Target::threshold) {
      if (!(L_.t1 - v > 0.0)) return false;
      p[2] = std::log(L_.t1 - v);
    }
    const double t0 = L_.t1 - std::exp(p[2]);
    // tau = (t1 - exp(y)) / scale
    if (pos[2] >= 0) {
      J[2][pos[2]] = -d / L_.scale;
      K[2][pos[2]][pos[2]] = -d / L_.scale;
    }
    if (pos[1] >= 0) J[1][pos[1]] = 1.0;
    if (pos[0] >= 0) J[0][pos[0]] = 1.0;
    if (below_ && pos[2] >= 0) {
      // the coordinate is w = ln(A - t0): t0 = A - exp(w), mu = w - exp(s) B
      const double A = what_ == Target::life ? v : a_, B = what_ == Target::life ? a_ : v;
      const double ew = std::exp(p[2]);
      const double eb = std::exp(p[1]) * B;
      p[0] = p[2] - eb;
      J[0][pos[2]] = 1.0;
      if (pos[1] >= 0) {
        J[0][pos[1]] = -eb;
        K[0][pos[1]][pos[1]] = -eb;
      }
      J[2][pos[2]] = -ew / L_.scale;
      K[2][pos[2]][pos[2]] = -ew / L_.scale;
      th[0] = p[0];
      th[1] = p[1];
      th[2] = std::log((L_.t1 - A) + ew);
      return std::isfinite(th[0]) && std::isfinite(th[1]) && std::isfinite(th[2]);
    }
    if (what_ == Target::life || what_ == Target::standardised) {
      // mu = ln(A - t0) - exp(s) B
      const double A = what_ == Target::life ? v : a_, B = what_ == Target::life ? a_ : v;
      const double r = A - t0;
      if (!(r > 0.0)) return false;
      const double eb = std::exp(p[1]) * B;
      p[0] = std::log(r) - eb;
      if (pos[1] >= 0) {
        J[0][pos[1]] = -eb;
        K[0][pos[1]][pos[1]] = -eb;
      }
      if (pos[2] >= 0) {
        // d ln(A - t0) / dy = d / r
        J[0][pos[2]] = d / r;
        K[0][pos[2]][pos[2]] = d / r - d * d / (r * r);
      }
    } else if (what_ == Target::location) {
      p[0] = v;
    }
    th[0] = p[0];
    th[1] = p[1];
    th[2] = p[2];
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
  }

  // The log-likelihood at x with its gradient and Hessian in x.
  bool value(double v, const double* x, double& ll, double g[2], double H[2][2]) const {
    double th[3], J[3][2], K[3][2][2];
    if (!map(v, x, th, J, K)) return false;
    const Full f = full(L_, base_, th[0], th[1], std::exp(th[2]));
    if (!std::isfinite(f.ll)) return false;
    ll = f.ll;
    for (int i = 0; i < k_; ++i) {
      g[i] = 0.0;
      for (int c = 0; c < 3; ++c) g[i] += f.g[c] * J[c][i];
      for (int j = 0; j < k_; ++j) {
        double h = 0.0;
        for (int c = 0; c < 3; ++c) {
          h += f.g[c] * K[c][i][j];
          for (int e = 0; e < 3; ++e) h += J[c][i] * f.h[c][e] * J[e][j];
        }
        H[i][j] = h;
      }
    }
    for (int i = 0; i < k_; ++i)
      if (!std::isfinite(g[i])) return false;
    return true;
  }

  // Newton's method on x with step halving, as the profiles of the
  // families without threshold; steepest ascent of a fixed length where
  // the Hessian is not negative definite.
  bool inner(double v, const double* start, Point& out) {
    double x[2] = {start[0], start[1]};
    const bool ok = climb(v, x, out);
    if (!ok && lost == 0)
      for (int i = 0; i < k_; ++i)
        if (coord_[i] == 2 && std::fabs(x[i] - fit_.y) > 2.0) lost = x[i] < fit_.y ? -1 : 1;
    return ok;
  }

  // The same within y <= y_max (t0 no lower than the fit searches): on
  // that edge, while the slope in y still rises, the other coordinates
  // alone move.
  bool climb(double v, double* x, Point& out) {
    int iy = -1;
    for (int i = 0; i < k_; ++i)
      if (coord_[i] == 2) iy = i;
    if (iy >= 0 && x[iy] > y_max_) x[iy] = y_max_;
    // a life (or time) A below the smallest failure bounds t0 below by A:
    // the coordinate is then w = ln(A - t0), free of that bound
    const double A = what_ == Target::life ? v : a_;
    below_ = iy >= 0 && (what_ == Target::life || what_ == Target::standardised) && A < L_.t1;
    double top = y_max_, low = fit_.y - 40.0;
    if (below_) {
      const double gap = L_.t1 - A;  // t0 = t1 - exp(y) = A - exp(w)
      const double r = std::exp(x[iy]) - gap;
      x[iy] = std::log(r > 0.0 ? r : 1e-3 * gap);
      top = std::log(std::exp(y_max_) - gap);
      low = x[iy] - 40.0;
    }
    const double w0 = below_ ? x[iy] : 0.0;
    const bool ok = climb_in(v, x, out, iy, top, low);
    if (!ok && below_ && x[iy] < w0 - 2.0) lost = -2;  // t0 up to A itself
    if (below_) {
      // back to y, for the starts of other points
      const double y = std::log((L_.t1 - A) + std::exp(x[iy]));
      x[iy] = y;
      out.x[iy] = y;
    }
    below_ = false;
    return ok;
  }

  bool climb_in(double v, double* x, Point& out, int iy, double y_max, double y_low) {
    double ll, g[2], H[2][2];
    if (!value(v, x, ll, g, H)) return false;
    for (int it = 0; it < 300; ++it) {
      const bool edge = iy >= 0 && x[iy] >= y_max && g[iy] > 0.0;
      int fr[2], m = 0;
      for (int i = 0; i < k_; ++i)
        if (!(edge && i == iy)) fr[m++] = i;
      double step[2] = {0.0, 0.0};
      bool newton = true;
      if (m > 0) {
        double Hn[3][3] = {{0.0}}, inv[3][3];
        for (int i = 0; i < m; ++i)
          for (int j = 0; j < m; ++j) Hn[i][j] = H[fr[i]][fr[j]];
        newton = inverse_negative(Hn, m, inv);
        if (newton) {
          for (int i = 0; i < m; ++i)
            for (int j = 0; j < m; ++j) step[fr[i]] += inv[i][j] * g[fr[j]];
        } else {
          double len = 0.0;
          for (int i = 0; i < m; ++i) len = std::hypot(len, g[fr[i]]);
          if (!(len > 0.0)) return false;
          for (int i = 0; i < m; ++i) step[fr[i]] = 0.5 * g[fr[i]] / len;
        }
      }
      // keep to the edge: a step past it is cut short there
      if (iy >= 0 && x[iy] + step[iy] > y_max) {
        const double room = y_max - x[iy];
        if (room > 0.0) {
          const double f = room / step[iy];
          step[0] *= f;
          step[1] *= f;
        } else {
          step[iy] = 0.0;
        }
      }
      double size = std::fabs(step[0]) + (k_ > 1 ? std::fabs(step[1]) : 0.0);
      double gain = 0.0;
      for (int i = 0; i < k_; ++i) gain += g[i] * step[i];
      if (!std::isfinite(size)) return false;
      if (m == 0 || (newton && (size < 1e-10 || 0.5 * std::fabs(gain) < gain_tol_))) {
        out = {v, ll, {x[0], x[1]}};
        return true;
      }
      if (size > 3.0) {
        for (int i = 0; i < k_; ++i) step[i] *= 3.0 / size;
        size = 3.0;
      }
      bool moved = false;
      for (int h = 0; h < 60 && size > 1e-13; ++h, size *= 0.5) {
        double trial[2] = {x[0] + step[0], k_ > 1 ? x[1] + step[1] : x[1]};
        if (iy >= 0) trial[iy] = std::fmin(trial[iy], y_max);
        double ll2, g2[2], H2[2][2];
        if (value(v, trial, ll2, g2, H2) && ll2 > ll) {
          x[0] = trial[0];
          x[1] = trial[1];
          ll = ll2;
          g[0] = g2[0];
          g[1] = g2[1];
          H[0][0] = H2[0][0];
          H[0][1] = H2[0][1];
          H[1][0] = H2[1][0];
          H[1][1] = H2[1][1];
          moved = true;
          break;
        }
        step[0] *= 0.5;
        step[1] *= 0.5;
      }
      if (!moved) {
        if (newton && std::fabs(gain) < 1e3 * gain_tol_) {
          out = {v, ll, {x[0], x[1]}};
          return true;
        }
        return false;
      }
      // a threshold that runs to the smallest failure: the local maximum is lost
      if (iy >= 0 && x[iy] < y_low) return false;
    }
    return false;
  }

  const Lives& L_;
  family::Base base_;
  Free free_;
  Maximum fit_;
  Target what_;
  double a_;
  double gain_tol_;
  double y_max_;
  bool below_ = false;  // map() in w = ln(A - t0) (climb())
  int coord_[3] = {0, 0, 0};
  int k_ = 0;
};

// Two-sided likelihood-ratio bounds on a quantity of a threshold fit, with
// the first step out from the Fisher standard error `se` and `limit`, the
// farthest distance from the estimate on each side (lower, upper).
// `lost` says of each side where a failed bound ran t0 (BoundProfile::lost).
inline Interval lr_interval(const Lives& L, family::Base base, const Free& free, const Maximum& fit,
                            Target what, double a, double cut, double z, double se,
                            const double limit[2], int lost[2]) {
  BoundProfile prof(L, base, free, fit, what, a);
  Interval out;
  out.estimate = prof.v_hat();
  if (!prof.defined()) {
    out.lower.failure = out.upper.failure = BoundFailure::undefined;
    return out;
  }
  double h0 = 0.5 * z * se;
  if (!(h0 > 0.0) || !std::isfinite(h0)) h0 = 0.1;
  for (int side = 0; side < 2; ++side) {
    const double dir = side == 0 ? -1.0 : 1.0;
    const double lim = limit[side];
    Bound b = bound_side(prof, fit.ll, cut, dir, std::fmin(h0, 0.5 * lim), lim);
    lost[side] = b.failure == BoundFailure::inner ? prof.lost : 0;
    (side == 0 ? out.lower : out.upper) = b;
  }
  return out;
}

}  // namespace threshold
}  // namespace ml
}  // namespace mrrlife

#endif
