// The maximum of a location-scale likelihood: Newton's method with step halving from several starts, and the covariance.
#ifndef MRRLIFE_ML_MAXIMISE_H
#define MRRLIFE_ML_MAXIMISE_H

#include <atomic>
#include <cmath>
#include <vector>

#include "call_boundary.h"
#include "family_table.h"
#include "line_fit.h"
#include "ml_likelihood.h"
#include "ml_units.h"

namespace mrrlife {
namespace ml {

// The covariance matrix of (mu, s): the inverse of the observed information
// in the free coordinates, 0 for a fixed one.
struct Covariance {
  double mumu = 0.0, mus = 0.0, ss = 0.0;
};

// False when the Hessian of the free coordinates is not negative definite.
inline bool covariance(const Derivatives& r, const Free& free, Covariance& v) {
  v = Covariance();
  if (free.mu && free.s) {
    const double det = r.h_mumu * r.h_ss - r.h_mus * r.h_mus;
    if (!(r.h_mumu < 0.0 && det > 0.0) || !std::isfinite(det)) return false;
    v.mumu = -r.h_ss / det;
    v.mus = r.h_mus / det;
    v.ss = -r.h_mumu / det;
    return std::isfinite(v.mumu) && std::isfinite(v.mus) && std::isfinite(v.ss);
  }
  if (free.mu) {
    if (!(r.h_mumu < 0.0) || !std::isfinite(r.h_mumu)) return false;
    v.mumu = -1.0 / r.h_mumu;
    return true;
  }
  if (!(r.h_ss < 0.0) || !std::isfinite(r.h_ss)) return false;
  v.ss = -1.0 / r.h_ss;
  return true;
}

// The width of the units' recorded values on the family's scale (0 for one
// value): a location that runs off leaves it far behind.
inline double data_span(const Units& d) {
  double lo = INFINITY, hi = -INFINITY;
  auto take = [&](double u) {
    if (std::isfinite(u)) {
      lo = std::fmin(lo, u);
      hi = std::fmax(hi, u);
    }
  };
  for (const std::vector<Point>* g : {&d.exact, &d.right, &d.left})
    if (!g->empty()) {
      take(g->front().u);
      take(g->back().u);
    }
  for (const Span& p : d.interval) {
    take(p.l);
    take(p.u);
  }
  return hi > lo ? hi - lo : 0.0;
}

// The stop flag of a worker thread of a parallel loop (null on R's
// thread): set by the main thread when the user interrupts.
inline const std::atomic<bool>*& worker_stop() {
  static thread_local const std::atomic<bool>* stop = nullptr;
  return stop;
}

// Thrown in a worker thread whose loop is stopped.
struct Stopped {};

// Looks for an interrupt once the likelihood has been evaluated over 2^18
// units since the last look: a pass over a large sample is seen at once, a
// small one costs nothing.  A worker thread looks at its stop flag instead.
inline void poll_interrupt(const Units& d) {
  if (const std::atomic<bool>* stop = worker_stop()) {
    if (stop->load(std::memory_order_relaxed)) throw Stopped();
    return;
  }
  static std::size_t pending = 0;
  pending += d.exact.size() + d.right.size() + d.left.size() + d.interval.size() + 1;
  if (pending >= (std::size_t(1) << 18)) {
    pending = 0;
    check_interrupt();
  }
}

struct Estimate {
  double mu = 0.0, s = 0.0, ll = 0.0;
  Covariance cov;
  Derivatives at{};
  int iterations = 0;
};

namespace detail {

constexpr int max_iterations = 500;
constexpr int max_halvings = 60;
constexpr double step_tol = 1e-10;     // a converged Newton step, in units of sigma (mu) and of s
constexpr double trusted_step = 1e-6;  // a Newton step this short is taken without a test
constexpr double noise_step = 1e-8;    // converged where steps this short do not shrink
constexpr double ascent_step = 0.5;    // step where the curvature has the wrong sign
constexpr double max_step = 5.0;       // the longest step, in the same units
constexpr double runaway = 40.0;       // ln sigma this far from the start: the likelihood runs off
constexpr double runaway_z = 50.0;     // the location this many scales from the start: likewise
constexpr double stall_runaway = 5.0;    // a stall with ln sigma this far from the start: likewise
constexpr double stall_runaway_z = 5.0;  // a stall with the location this many scales away
constexpr int total_evaluations = 3000;  // of the likelihood, over all the starts of one fit

// The end of a path that stalls (no step gains, or the iterations run
// out): far from its start this is the run-off of a likelihood without a
// finite maximum, its gains fallen below the rounding of the
// log-likelihood as it nears its supremum at the edge (as a left-truncated
// sev or logistic likelihood does where the life above the entries looks
// exponential), said in `far`. Always false: no maximum was reached.
inline bool stalled(double mu, double s, double mu0, double s0, bool* far) {
  if (far && (std::fabs(s - s0) > stall_runaway ||
                  std::fabs(mu - mu0) > stall_runaway_z * std::exp(std::fmax(s, s0))))
    *far = true;
  return false;
}

}  // namespace detail

// The maximum from (mu, s), by Newton's method on the free coordinates;
// the step is halved while the log-likelihood at the trial point is not a
// finite number above the current one.  Converged when a Newton step is
// shorter than step_tol.  False when no maximum is reached.
inline bool maximise(const Units& d, family::Base base, const Free& free, double mu, double s,
                     Estimate& out, int* budget = nullptr, bool* ran_off = nullptr,
                     bool* stalled_far = nullptr) {
  using namespace detail;
  if (!free.mu) mu = free.mu_value;
  if (!free.s) s = free.s_value;
  const double mu0 = mu, s0 = s, span = data_span(d);
  poll_interrupt(d);
  Derivatives cur = evaluate(d, base, mu, s);
  if (!usable(cur)) return false;
  int trusted = 0;
  for (int it = 1; it <= max_iterations; ++it) {
    // a scale or location that runs off by orders of magnitude (of the
    // scale, and of the data's span where the scale is small): the
    // likelihood grows without a finite maximum along this path
    if (std::fabs(s - s0) > runaway ||
        std::fabs(mu - mu0) > runaway_z * std::fmax(std::exp(std::fmax(s, s0)), span)) {
      if (ran_off) *ran_off = true;
      return false;
    }
    const double sigma = std::exp(s);
    Covariance v;
    const bool newton = covariance(cur, free, v);
    double dm = 0.0, ds = 0.0;
    if (newton) {
      dm = v.mumu * cur.g_mu + v.mus * cur.g_s;
      ds = v.mus * cur.g_mu + v.ss * cur.g_s;
    } else {
      // steepest ascent in (mu / sigma, s), of a fixed length
      const double gm = free.mu ? cur.g_mu * sigma : 0.0, gs = free.s ? cur.g_s : 0.0;
      const double len = std::hypot(gm, gs);
      if (!(len > 0.0)) return false;
      dm = ascent_step * gm / len * sigma;
      ds = ascent_step * gs / len;
    }
    double size = std::fabs(dm) / sigma + std::fabs(ds);
    if (!std::isfinite(size)) return false;
    // a run of short steps that do not shrink is rounding noise: where
    // counts of billions of units make the gradient's rounding large, it
    // stays above step_tol, and the maximum is reached within noise_step
    const bool at_noise = newton && size < trusted_step && trusted >= 4;
    if (newton && (size < step_tol || (at_noise && size < noise_step))) {
      if (!covariance(cur, free, out.cov)) return false;
      out.mu = mu;
      out.s = s;
      out.ll = cur.ll;
      out.at = cur;
      out.iterations = it;
      return true;
    }
    if (newton && size < trusted_step) {
      // in this range the model is quadratic
      if (++trusted > 4) return false;
      poll_interrupt(d);
      const Derivatives next = evaluate(d, base, mu + dm, s + ds);
      if (!usable(next)) return false;
      mu += dm;
      s += ds;
      cur = next;
      continue;
    }
    trusted = 0;
    if (size > max_step) {
      dm *= max_step / size;
      ds *= max_step / size;
      size = max_step;
    }
    double t = 1.0;
    bool moved = false;
    for (int k = 0; k < max_halvings && t * size > step_tol; ++k, t *= 0.5) {
      if (budget && --*budget < 0) return false;
      poll_interrupt(d);
      const Derivatives trial = evaluate(d, base, mu + t * dm, s + t * ds);
      if (usable(trial) && trial.ll > cur.ll) {
        mu += t * dm;
        s += t * ds;
        cur = trial;
        moved = true;
        break;
      }
    }
    if (!moved) return stalled(mu, s, mu0, s0, stalled_far);
  }
  return stalled(mu, s, mu0, s0, stalled_far);
}

// ---------------------------------------------------------------------------
// Starts

struct Start {
  double mu, s;
};

namespace detail {

// The rank-regression start: the line of the exact lives on the paper's
// ordinate of Benard's ranks with Johnson's adjustment (weights as counts),
// for exact and right-censored units without truncation.  False where the
// line has no positive slope.
inline bool rank_start(const Units& d, family::Base base, Start& out) {
  if (d.exact.size() < 2 || !d.left.empty() || !d.interval.empty() || !d.entry.empty())
    return false;
  const double N = d.total_weight;
  std::vector<double> axis, life;
  axis.reserve(d.exact.size());
  life.reserve(d.exact.size());
  double a = 0.0, before = 0.0;  // adjusted rank, weight of the units passed
  std::size_t j = 0;
  for (std::size_t i = 0; i < d.exact.size(); ++i) {
    // suspensions strictly below this failure (a tie puts the failure first)
    while (j < d.right.size() && d.right[j].u < d.exact[i].u) before += d.right[j++].w;
    // w failures in a row from reverse rank r: each step takes N + 1 - a
    // to (N + 1 - a) r / (r + 1) and r to r - 1, so the product telescopes
    // (a fractional last step of length f scales it by (r + 1 - f) / (r + 1))
    const double w = d.exact[i].w, r = N - before;
    a = N + 1.0 - (N + 1.0 - a) * ((r + 1.0 - w) / (r + 1.0));
    before += w;
    axis.push_back(family::quantile(base, (a - 0.3) / (N + 0.4)));
    life.push_back(d.exact[i].u);
  }
  core::Line line;
  if (!core::solve_line(axis.data(), life.data(), axis.size(), line)) return false;
  if (!(line.b1 > 0.0) || !std::isfinite(line.b0) || !std::isfinite(line.b1)) return false;
  out = {line.b0, std::log(line.b1)};
  return true;
}

}  // namespace detail

// The starts to try, in order: the rank-regression line, then the weighted
// centre and spread of every unit's recorded life (a point of its range),
// with the spread of the failures alone and a few multiples.
inline std::vector<Start> starts(const Units& d, family::Base base) {
  std::vector<Start> out;
  Start r;
  if (detail::rank_start(d, base, r)) out.push_back(r);
  long double w_all = 0, m_all = 0, w_f = 0, m_f = 0;
  auto add = [&](double u, double w, bool failed) {
    w_all += w;
    m_all += w * u;
    if (failed) {
      w_f += w;
      m_f += w * u;
    }
  };
  for (const Point& p : d.exact) add(p.u, p.w, true);
  for (const Span& p : d.interval) add(0.5 * (p.l + p.u), p.w, true);
  for (const Point& p : d.left) add(p.u, p.w, true);
  for (const Point& p : d.right) add(p.u, p.w, false);
  if (!(w_all > 0)) return out;
  const double c_all = static_cast<double>(m_all / w_all);
  const double c_f = w_f > 0 ? static_cast<double>(m_f / w_f) : c_all;
  long double v_all = 0, v_f = 0;
  auto spread = [&](double u, double w, bool failed) {
    v_all += w * (u - c_all) * (u - c_all);
    if (failed) v_f += w * (u - c_f) * (u - c_f);
  };
  for (const Point& p : d.exact) spread(p.u, p.w, true);
  for (const Span& p : d.interval) spread(0.5 * (p.l + p.u), p.w, true);
  for (const Point& p : d.left) spread(p.u, p.w, true);
  for (const Point& p : d.right) spread(p.u, p.w, false);
  const double sd_all = std::sqrt(static_cast<double>(v_all / w_all));
  const double sd_f = w_f > 0 ? std::sqrt(static_cast<double>(v_f / w_f)) : 0.0;
  const double ln4 = std::log(4.0);
  for (double sd : {sd_all, sd_f}) {
    if (!(sd > 0.0) || !std::isfinite(sd)) continue;
    const double s = std::log(sd);
    for (double c : {c_all, c_f})
      for (double shift : {0.0, ln4, -ln4}) out.push_back({c, s + shift});
  }
  out.push_back({c_all, 0.0});
  return out;
}

// The maximum from the first start that reaches one.  A start whose path
// runs off (`ran_off`) ends the search: the likelihood grows without a
// finite maximum in that direction, and the other starts follow it there.
// A path that stalls far from its start leaves the other starts to try;
// where none reaches a maximum, that too is a run-off.
inline bool fit(const Units& d, family::Base base, const Free& free, Estimate& out,
                bool* ran_off = nullptr) {
  int budget = detail::total_evaluations;
  bool off = false, far = false;
  for (const Start& st : starts(d, base)) {
    if (maximise(d, base, free, st.mu, st.s, out, &budget, &off, &far)) return true;
    if (off) break;
  }
  if (ran_off) *ran_off = off || far;
  return false;
}

}  // namespace ml
}  // namespace mrrlife

#endif
