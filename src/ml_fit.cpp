// Maximum-likelihood fits and likelihood-ratio bounds: mlFitUnits and mlBoundsUnits (any family, units in the general form); mlFit and mlBounds (Weibull or lognormal, failures and suspensions).
#include <algorithm>
#include <atomic>
#include <cfloat>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "call_boundary.h"
#include "family_table.h"
#include "ml_likelihood.h"
#include "ml_maximise.h"
#include "ml_profile.h"
#include "ml_threshold.h"
#include "ml_units.h"
#include "sorted_units.h"

namespace mrrlife {
namespace {

constexpr const char* not_converged = "the maximum-likelihood fit did not converge";
constexpr const char* no_finite_maximum =
    "the likelihood has no finite maximum: it keeps growing as the location and the scale run off";

// The family named by a character scalar, with (`threshold`) or without a
// threshold.
const family::Family& family_named(SEXP dist, bool threshold = false) {
  if (TYPEOF(dist) != STRSXP || Rf_xlength(dist) != 1 || STRING_ELT(dist, 0) == NA_STRING)
    fail(Failure::invalid_argument, "'dist' must be a single family name");
  const family::Family* f = family::find(CHAR(STRING_ELT(dist, 0)));
  if (f == nullptr) fail(Failure::invalid_argument, "'dist' must name a family of the table");
  if (f->threshold != threshold)
    fail(Failure::invalid_argument, threshold ? "'dist' must be a threshold family on ln t"
                                              : "'dist' must be a family without threshold");
  if (threshold && !f->log_scale)
    fail(Failure::invalid_argument, "'dist' must be a threshold family on ln t");
  return *f;
}

// The free parameters: `fixed` holds (mu, sigma), NaN for a free one; the
// family's fixed scale is always fixed.
ml::Free free_parameters(const family::Family& fam, SEXP fixed) {
  const DoubleVector v(fixed);
  require_length(v.size(), 2, "'fixed' must hold a location and a scale (NaN where free)");
  ml::Free free;
  if (!std::isnan(v[0])) {
    if (!std::isfinite(v[0])) fail(Failure::invalid_argument, "'fixed' must hold a finite location");
    free.mu = false;
    free.mu_value = v[0];
  }
  if (!std::isnan(v[1])) {
    if (!(v[1] > 0.0 && std::isfinite(v[1])))
      fail(Failure::invalid_argument, "'fixed' must hold a positive, finite scale");
    if (fam.fixed_sigma > 0.0)
      fail(Failure::invalid_argument, "'fixed' must not set the scale of a family that fixes it");
    free.s = false;
    free.s_value = std::log(v[1]);
  }
  if (fam.fixed_sigma > 0.0) {
    free.s = false;
    free.s_value = std::log(fam.fixed_sigma);
  }
  if (free.count() == 0) fail(Failure::invalid_argument, "'fixed' leaves no parameter to fit");
  return free;
}

// The units of the general form, checked.
ml::Units general_units(const family::Family& fam, SEXP lower, SEXP upper, SEXP entry,
                        SEXP weight) {
  const DoubleVector lo(lower), hi(upper), en(entry), w(weight);
  const R_xlen_t n = lo.size();
  if (hi.size() != n || en.size() != n || w.size() != n)
    fail(Failure::invalid_argument, "'lower', 'upper', 'entry' and 'weight' must have the same length");
  ml::Units units;
  const ml::UnitCheck c = ml::make_units(fam, lo.data(), hi.data(), en.data(), w.data(),
                                         static_cast<std::size_t>(n), units);
  if (c.problem != ml::UnitProblem::none) fail(Failure::invalid_argument, ml::unit_text(c));
  return units;
}

// The start of a fit of intervals and right-censored units, both
// parameters free: the rank-regression line of the intervals' midpoints
// taken as exact failures. False where there is none.
bool midpoint_start(const ml::Units& units, family::Base base, ml::Start& out) {
  if (units.interval.size() < 2 || !units.left.empty() || !units.entry.empty()) return false;
  ml::Units mid;
  mid.exact = units.exact;
  for (const ml::Span& p : units.interval) mid.exact.push_back({0.5 * (p.l + p.u), p.w});
  std::sort(mid.exact.begin(), mid.exact.end(),
            [](const ml::Point& a, const ml::Point& b) { return a.u < b.u; });
  mid.right = units.right;
  mid.total_weight = units.total_weight;
  return ml::detail::rank_start(mid, base, out);
}

ml::Estimate fit_units(const ml::Units& units, const family::Family& fam, const ml::Free& free) {
  if (const char* why = ml::no_maximum(units, free)) fail(Failure::invalid_argument, why);
  ml::Estimate est;
  ml::Start from;
  if (free.mu && free.s && midpoint_start(units, fam.base, from) &&
      ml::maximise(units, fam.base, free, from.mu, from.s, est))
    return est;
  bool ran_off = false;
  if (!ml::fit(units, fam.base, free, est, &ran_off))
    fail(Failure::runtime_error, ran_off ? no_finite_maximum : not_converged);
  return est;
}

Rcpp::NumericVector fit_result(const ml::Estimate& est) {
  Rcpp::NumericVector out = numeric_result(7);
  out[0] = est.mu;
  out[1] = std::exp(est.s);
  out[2] = est.ll;
  out[3] = est.cov.mumu;
  out[4] = est.cov.mus;
  out[5] = est.cov.ss;
  out[6] = est.iterations;
  return out;
}

// The checked level and the quantity of a bounds call.
struct BoundsRequest {
  ml::Quantity what;
  double cut, z;
};

BoundsRequest bounds_request(SEXP kind, SEXP conf, int kinds, const char* kind_text) {
  const IntegerVector quantity(kind);
  const double level = single_double(conf);
  require_length(quantity.size(), 1, "'kind' must have at least one element");
  if (quantity[0] < 0 || quantity[0] >= kinds) fail(Failure::invalid_argument, kind_text);
  if (!(level > 0.0 && level < 1.0)) fail(Failure::invalid_argument, "'conf' must be between 0 and 1");
  return {static_cast<ml::Quantity>(quantity[0]), 0.5 * R::qchisq(level, 1.0, 1, 0),
          R::qnorm(0.5 * (1.0 + level), 0.0, 1.0, 1, 0)};
}

// The fit a bounds call works from: from `start` (mu, sigma) if it reaches
// a maximum, from the usual starts otherwise.
ml::Estimate refit(const ml::Units& units, const family::Family& fam, const ml::Free& free,
                   SEXP start) {
  const DoubleVector from(start);
  require_length(from.size(), 2, "'start' must hold a location and a scale");
  if (!(std::isfinite(from[0]) && from[1] > 0.0 && std::isfinite(from[1])))
    fail(Failure::invalid_argument, "'start' must hold a finite location and a positive, finite scale");
  if (const char* why = ml::no_maximum(units, free)) fail(Failure::invalid_argument, why);
  ml::Estimate est;
  if (ml::maximise(units, fam.base, free, from[0], std::log(from[1]), est)) return est;
  return fit_units(units, fam, free);
}


// The threads of a parallel loop over bounds: the option mrrlife.threads,
// by default the smaller of 4 and the processors.
int bound_threads() {
  SEXP o = Rf_GetOption1(Rf_install("mrrlife.threads"));
  if (o == R_NilValue) {
    const unsigned h = std::thread::hardware_concurrency();
    return h == 0 ? 1 : static_cast<int>(std::min(4u, h));
  }
  const double t = (TYPEOF(o) == INTSXP || TYPEOF(o) == REALSXP) && Rf_xlength(o) == 1 ? Rf_asReal(o) : NAN;
  if (!(t >= 1.0 && t <= 1024.0 && t == std::floor(t)))
    fail(Failure::invalid_argument, "the option 'mrrlife.threads' must be a whole number from 1 to 1024");
  return static_cast<int>(t);
}

// Runs job(c, main) for the chunks c = 0, ..., count - 1: on R's thread in
// order (main true: the job may look for interrupts), or, with several
// threads, on up to `threads` workers that call nothing of R (main false)
// while R's thread looks for interrupts and, on one, stops the workers and
// waits for them before it passes the interrupt on.  A chunk's results
// must depend on the chunk alone.
template <class Job>
void run_chunks(std::size_t count, int threads, Job job) {
  if (threads <= 1 || count <= 1) {
    for (std::size_t c = 0; c < count; ++c) job(c, true);
    return;
  }
  std::atomic<bool> stop(false);
  std::atomic<std::size_t> next(0);
  std::mutex m;
  std::condition_variable cv;
  std::exception_ptr error, interrupt;
  std::size_t finished = 0;
  auto work = [&] {
    ml::worker_stop() = &stop;
    for (std::size_t c; !stop.load() && (c = next.fetch_add(1)) < count;) {
      try {
        job(c, false);
      } catch (const ml::Stopped&) {
      } catch (...) {
        std::lock_guard<std::mutex> hold(m);
        if (!error) error = std::current_exception();
        stop = true;
      }
    }
    std::lock_guard<std::mutex> hold(m);
    ++finished;
    cv.notify_all();
  };
  std::vector<std::thread> pool;
  const std::size_t workers = std::min<std::size_t>(static_cast<std::size_t>(threads), count);
  try {
    for (std::size_t t = 0; t < workers; ++t) pool.emplace_back(work);
  } catch (...) {
    stop = true;
    for (std::thread& t : pool) t.join();
    throw;
  }
  {
    std::unique_lock<std::mutex> hold(m);
    while (finished < pool.size()) {
      cv.wait_for(hold, std::chrono::milliseconds(20));
      if (interrupt) continue;
      hold.unlock();
      try {
        check_interrupt();
      } catch (...) {
        interrupt = std::current_exception();
        stop = true;
      }
      hold.lock();
    }
  }
  for (std::thread& t : pool) t.join();
  if (interrupt) std::rethrow_exception(interrupt);
  if (error) std::rethrow_exception(error);
}

// The largest |v| of a life on the family's scale.
double life_limit(const family::Family& fam) { return fam.log_scale ? std::log(DBL_MAX) : 1e300; }

// ---------------------------------------------------------------------------
// The Weibull or lognormal entry points of failures and suspensions

const family::Family& family_of_code(const IntegerVector& dist) {
  require_length(dist.size(), 1, "'dist' must have at least one element");
  if (dist[0] != 0 && dist[0] != 1)
    fail(Failure::invalid_argument, "'dist' must be 0 (Weibull) or 1 (lognormal)");
  return *family::find(dist[0] == 0 ? "weibull" : "lognormal");
}

// Checks the units: a likelihood with fewer than two failures, or with all
// failures at one life, grows without bound as sigma goes to 0 or infinity.
ml::Units failure_units(const family::Family& fam, const DoubleVector& x,
                        const DoubleVector& event) {
  if (x.size() != event.size()) fail(Failure::invalid_argument, "'x' and 'event' must have the same length");
  const R_xlen_t n = x.size();
  std::size_t failures = 0;
  double lo = 0.0, hi = 0.0;
  for (R_xlen_t i = 0; i < n; ++i) {
    if (!(x[i] > 0.0 && x[i] <= DBL_MAX))
      fail(Failure::invalid_argument, "'x' must hold positive, finite life values");
    if (event[i] != 0.0 && event[i] != 1.0)
      fail(Failure::invalid_argument, "'event' must be 1 (failure) or 0 (suspension)");
    if (event[i] == 1.0) {
      if (failures == 0 || x[i] < lo) lo = x[i];
      if (failures == 0 || x[i] > hi) hi = x[i];
      ++failures;
    }
  }
  if (failures < 2)
    fail(Failure::invalid_argument, "fewer than two failures: the likelihood has no finite maximum");
  if (lo == hi)
    fail(Failure::invalid_argument,
         "all failures have the same life value: the likelihood has no finite maximum");
  const std::size_t m = static_cast<std::size_t>(n);
  std::vector<double> upper(m), entry(m, 0.0), weight(m, 1.0);
  for (std::size_t i = 0; i < m; ++i)
    upper[i] = event[static_cast<R_xlen_t>(i)] == 1.0 ? x[static_cast<R_xlen_t>(i)] : R_PosInf;
  ml::Units units;
  ml::make_units(fam, x.data(), upper.data(), entry.data(), weight.data(), m, units);
  return units;
}

// The checked lives of a threshold fit: x ascending, event 1 or 0, weights.
ml::threshold::Lives threshold_lives(SEXP x, SEXP event, SEXP weight) {
  const DoubleVector t(x), e(event), w(weight);
  const R_xlen_t n = t.size();
  if (e.size() != n || w.size() != n)
    fail(Failure::invalid_argument, "'x', 'event' and 'weight' must have the same length");
  double failures = 0.0;
  for (R_xlen_t i = 0; i < n; ++i) {
    if (!(t[i] > 0.0 && t[i] <= DBL_MAX))
      fail(Failure::invalid_argument, "'x' must hold positive, finite life values");
    if (i > 0 && t[i] < t[i - 1]) fail(Failure::invalid_argument, "'x' must be sorted");
    if (e[i] != 0.0 && e[i] != 1.0)
      fail(Failure::invalid_argument, "'event' must be 1 (failure) or 0 (suspension)");
    if (!(w[i] >= 0.0 && w[i] <= DBL_MAX))
      fail(Failure::invalid_argument, "'weight' must be a non-negative, finite count");
    if (e[i] == 1.0) failures += w[i];
  }
  if (!(failures > 0.0)) fail(Failure::invalid_argument, "'event' marks no failure");
  check_interrupt();
  return ml::threshold::make_lives(t.data(), e.data(), w.data(), static_cast<std::size_t>(n));
}

}  // namespace
}  // namespace mrrlife

// Units in the general form, in the units of t: lower == upper an exact
// failure, upper = Inf right-censored, lower = -Inf (or 0 for families on
// ln t) left-censored, else an interval; entry the left-truncation point
// (-Inf, or 0 on ln t, for none); weight a count.  dist: a family name;
// fixed: (mu, sigma), NaN where free.  Returns mu, sigma, the
// log-likelihood, var(mu), cov(mu, ln sigma), var(ln sigma) (0 for a
// fixed parameter) and the number of Newton steps.
extern "C" SEXP mlFitUnits(SEXP lower, SEXP upper, SEXP entry, SEXP weight, SEXP dist,
                           SEXP fixed) {
  BEGIN_RCPP
  using namespace mrrlife;
  const family::Family& fam = family_named(dist);
  const ml::Free free = free_parameters(fam, fixed);
  const ml::Units units = general_units(fam, lower, upper, entry, weight);
  return fit_result(fit_units(units, fam, free));
  END_RCPP
}

// Two-sided likelihood-ratio bounds at level conf for the units of
// mlFitUnits, from the fit reached from start = (mu, sigma).  kind 0: on the
// life (on the family's scale) at each standardised quantile in values; 1:
// on the standardised life (u - mu) / sigma at each time in values; 2: on
// ln sigma; 3: on mu (values are not read for 2 and 3); 4: on the log mean
// life of a family on ln t (values are not read); 5: on ln(-ln R(b) / R(a)),
// values holding the ages a and then the ends b (times).  Returns a matrix
// with one row per bound: estimate, lower, upper and the codes of lower and
// upper (0 found; 1 the profile stays above the cut to the edge of the
// model, the bound is infinite; 2 a profile maximisation did not converge;
// 3 the cut was not located to its tolerance; 4 the quantity does not move
// with the free parameters).
extern "C" SEXP mlBoundsUnits(SEXP lower, SEXP upper, SEXP entry, SEXP weight, SEXP dist,
                              SEXP fixed, SEXP start, SEXP kind, SEXP values, SEXP conf) {
  BEGIN_RCPP
  using namespace mrrlife;
  const family::Family& fam = family_named(dist);
  const ml::Free free = free_parameters(fam, fixed);
  const DoubleVector at(values);
  const BoundsRequest req = bounds_request(
      kind, conf, 6,
      "'kind' must be 0 (life), 1 (reliability), 2 (scale), 3 (location), 4 (mean life) or 5 "
      "(conditional reliability)");
  const bool parameter = req.what == ml::Quantity::log_scale || req.what == ml::Quantity::location ||
                         req.what == ml::Quantity::log_mean;
  const bool pairs = req.what == ml::Quantity::conditional;
  if (req.what == ml::Quantity::log_mean && !fam.log_scale)
    fail(Failure::invalid_argument, "kind 4 (mean life) needs a family on ln t");
  if (pairs && at.size() % 2 != 0)
    fail(Failure::invalid_argument, "'values' must hold the ages and then the ends of kind 5");
  const R_xlen_t m = parameter ? 1 : pairs ? at.size() / 2 : at.size();
  const bool times = req.what == ml::Quantity::standardised || pairs;
  for (R_xlen_t i = 0; i < at.size() && !parameter; ++i)
    if (!std::isfinite(at[i]) || (times && fam.positive && !(at[i] > 0.0)))
      fail(Failure::invalid_argument, times && fam.positive ? "'values' must be positive, finite times"
                                                             : "'values' must be finite");
  for (R_xlen_t i = 0; i < m && pairs; ++i)
    if (!(at[i] < at[m + i])) fail(Failure::invalid_argument, "each age of kind 5 must lie below its end");
  const int threads = bound_threads();
  const ml::Units units = general_units(fam, lower, upper, entry, weight);
  const ml::Estimate est = refit(units, fam, free, start);
  const std::size_t rows = static_cast<std::size_t>(m);
  std::vector<double> cells(5 * rows);
  // runs of bounds along the values, each from its own first bound: a
  // fixed partition, so that the bounds do not depend on the threads
  const std::size_t run = std::max<std::size_t>(16, (rows + 3) / 4), runs = (rows + run - 1) / run;
  std::vector<ml::Interval> found(rows);
  const std::size_t size = units.exact.size() + units.right.size() + units.left.size() +
                           units.interval.size();
  run_chunks(runs, size >= (std::size_t(1) << 14) ? threads : 1, [&](std::size_t c, bool main) {
    ml::Warm warm;
    for (std::size_t j = c * run; j < std::min(rows, (c + 1) * run); ++j) {
      if (main) check_interrupt();  // each bound takes many passes over a sample that may be large
      const double v = parameter ? 0.0 : at[static_cast<R_xlen_t>(j)];
      const double a = times ? family::to_scale(fam, v) : v;
      const double end = pairs ? family::to_scale(fam, at[static_cast<R_xlen_t>(m + j)]) : 0.0;
      found[j] = ml::lr_interval(units, fam.base, free, est, req.what, a, req.cut, req.z,
                                 life_limit(fam), end, &warm);
    }
  });
  for (std::size_t j = 0; j < rows; ++j) {
    const ml::Interval& b = found[j];
    if (!std::isfinite(b.estimate) && (req.what == ml::Quantity::log_mean || pairs))
      fail(Failure::invalid_argument,
           req.what == ml::Quantity::log_mean
               ? "the mean life is infinite at the fit"
               : "the conditional reliability at the fit is 0 or 1 to double precision");
    cells[j] = b.estimate;
    cells[rows + j] = b.lower.value;
    cells[2 * rows + j] = b.upper.value;
    cells[3 * rows + j] = ml::bound_code(b.lower);
    cells[4 * rows + j] = ml::bound_code(b.upper);
  }
  return numeric_matrix(cells.data(), m, 5);
  END_RCPP
}

// x: life values; event: 1 failure, 0 suspension; dist: 0 Weibull, 1 lognormal.
// Returns mu, sigma, the log-likelihood, the covariance of (mu, ln sigma) as
// var(mu), cov(mu, ln sigma), var(ln sigma), and the number of Newton steps.
extern "C" SEXP mlFit(SEXP x, SEXP event, SEXP dist) {
  BEGIN_RCPP
  using namespace mrrlife;
  const DoubleVector life(x);
  const DoubleVector codes(event);
  const IntegerVector code(dist);
  const family::Family& fam = family_of_code(code);
  const ml::Units units = failure_units(fam, life, codes);
  return fit_result(fit_units(units, fam, ml::Free()));
  END_RCPP
}

// Two-sided likelihood-ratio bounds at level conf, from the fit reached
// from start = (mu, sigma).  kind 0: on ln t_p for each standardised
// quantile q in values; 1: on (ln t - mu) / sigma for each log life ln t in
// values; 2: on ln sigma (values are not read).  Returns a matrix with one
// row per bound: estimate, lower, upper (infinite where the profile stays
// above the cut to the edge of the model).
extern "C" SEXP mlBounds(SEXP x, SEXP event, SEXP dist, SEXP start, SEXP kind, SEXP values,
                         SEXP conf) {
  BEGIN_RCPP
  using namespace mrrlife;
  const DoubleVector life(x);
  const DoubleVector codes(event);
  const IntegerVector code(dist);
  const DoubleVector from(start);
  const DoubleVector at(values);
  const family::Family& fam = family_of_code(code);
  require_length(from.size(), 2, "'start' must hold a location and a scale");
  if (!(std::isfinite(from[0]) && from[1] > 0.0 && std::isfinite(from[1])))
    fail(Failure::invalid_argument, "'start' must hold a finite location and a positive, finite scale");
  const BoundsRequest req =
      bounds_request(kind, conf, 3, "'kind' must be 0 (life), 1 (reliability) or 2 (scale)");
  const R_xlen_t m = req.what == ml::Quantity::log_scale ? 1 : at.size();
  if (req.what != ml::Quantity::log_scale)
    for (R_xlen_t i = 0; i < m; ++i)
      if (!std::isfinite(at[i])) fail(Failure::invalid_argument, "'values' must be finite");
  const ml::Units units = failure_units(fam, life, codes);
  const ml::Estimate est = refit(units, fam, ml::Free(), start);
  const std::size_t rows = static_cast<std::size_t>(m);
  std::vector<double> cells(3 * rows);
  ml::Warm warm;
  for (std::size_t j = 0; j < rows; ++j) {
    check_interrupt();
    const double a = req.what == ml::Quantity::log_scale ? 0.0 : at[static_cast<R_xlen_t>(j)];
    const ml::Interval b = ml::lr_interval(units, fam.base, ml::Free(), est, req.what, a, req.cut,
                                           req.z, life_limit(fam), 0.0, &warm);
    for (const ml::Bound* side : {&b.lower, &b.upper})
      if (!side->edge && side->failure != ml::BoundFailure::none)
        fail(Failure::runtime_error, side->failure == ml::BoundFailure::inner
                                         ? "a profile-likelihood maximisation did not converge"
                                         : "a likelihood-ratio bound was not found: the profile "
                                           "likelihood was not located on the cut");
    cells[j] = b.estimate;
    cells[rows + j] = b.lower.value;
    cells[2 * rows + j] = b.upper.value;
  }
  return numeric_matrix(cells.data(), m, 3);
  END_RCPP
}

// The threshold fit of sorted failures and suspensions: x ascending, event
// 1 (failure) or 0, weight counts; dist a threshold family; fixed (mu,
// sigma) NaN where free; nonnegative TRUE to keep t0 >= 0.  Returns the
// code of where the maximum lies (0 an interior local maximum, 1 none, the
// profile growing as t0 approaches the smallest failure, 2 none, growing
// as t0 falls without bound, 3 held at t0 = 0 by nonnegative, 4 the
// profile not computed, 5 none where t - t0 keeps within the doubles), mu, sigma, t0, the log-likelihood (the density of
// the lives), whether the covariance exists (1; 0 the information is not
// negative definite, 2 it has no double in the unit of t0), the covariance of
// (mu, ln sigma, t0) by rows (0 for a fixed coordinate) and the number of
// inner fits.
extern "C" SEXP mlThresholdFit(SEXP x, SEXP event, SEXP weight, SEXP dist, SEXP fixed,
                               SEXP nonnegative) {
  BEGIN_RCPP
  using namespace mrrlife;
  const family::Family& fam = family_named(dist, true);
  const ml::Free free = free_parameters(fam, fixed);
  const bool positive = single_logical(nonnegative);
  const ml::threshold::Lives lives = threshold_lives(x, event, weight);
  const ml::threshold::Result r = ml::threshold::fit_threshold(lives, fam.base, free, positive);
  Rcpp::NumericVector out = numeric_result(16);
  out[0] = static_cast<double>(static_cast<int>(r.edge));
  out[1] = r.fit.mu;
  out[2] = std::exp(r.fit.s);
  out[3] = lives.t1 - std::exp(r.fit.y);
  out[4] = r.fit.ll;
  // the covariance over t0 = scale tau, where it has a double
  const double unit[3] = {1.0, 1.0, lives.scale};
  bool representable = true;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const double c = r.cov[i][j] * unit[i] * unit[j];
      out[6 + 3 * i + j] = c;
      if (!std::isfinite(c) || (i == j && r.cov[i][i] > 0.0 && !(c >= DBL_MIN))) representable = false;
    }
  out[5] = !r.cov_ok ? 0.0 : representable ? 1.0 : 2.0;
  out[15] = static_cast<double>(r.evaluations);
  return out;
  END_RCPP
}

// Two-sided likelihood-ratio bounds at level conf of the threshold fit of
// the lives of mlThresholdFit (free t0; the location must be free), whose
// profiles maximise over t0 too.  kind 0: on the life t_p at each
// standardised quantile in values; 1: on the standardised life
// (ln(t - t0) - mu) / sigma at each time in values (above the fitted t0);
// 2: on ln sigma; 3: on mu; 4: on t0.  Returns the matrix of mlBoundsUnits,
// with the code 5 for a bound whose profile runs t0 to the smallest
// failure before reaching the cut (the local maximum it follows is lost),
// 6 for one whose profile runs t0 down without bound, 7 for one whose
// profile runs t0 up to the life or time it bounds.
extern "C" SEXP mlThresholdBounds(SEXP x, SEXP event, SEXP weight, SEXP dist, SEXP fixed,
                                  SEXP kind, SEXP values, SEXP conf) {
  BEGIN_RCPP
  using namespace mrrlife;
  const family::Family& fam = family_named(dist, true);
  const ml::Free free = free_parameters(fam, fixed);
  if (!free.mu) fail(Failure::invalid_argument, "'fixed' must leave the location free");
  const BoundsRequest req = bounds_request(
      kind, conf, 5,
      "'kind' must be 0 (life), 1 (reliability), 2 (scale), 3 (location) or 4 (threshold)");
  const auto target = static_cast<ml::threshold::Target>(static_cast<int>(req.what));
  const DoubleVector at(values);
  const bool parameter = target != ml::threshold::Target::life &&
                         target != ml::threshold::Target::standardised;
  const R_xlen_t m = parameter ? 1 : at.size();
  for (R_xlen_t i = 0; i < m && !parameter; ++i)
    if (!std::isfinite(at[i])) fail(Failure::invalid_argument, "'values' must be finite");
  const ml::threshold::Lives lives = threshold_lives(x, event, weight);
  const ml::threshold::Result r = ml::threshold::fit_threshold(lives, fam.base, free, false);
  if (r.edge != ml::threshold::Edge::interior || !r.cov_ok)
    fail(Failure::runtime_error, "the threshold fit has no interior maximum with a covariance");
  const ml::threshold::Maximum fit{r.fit.mu, r.fit.s, r.fit.y,
                                   ml::threshold::full(lives, fam.base, r.fit.mu, r.fit.s,
                                                       std::exp(r.fit.y)).ll};
  const double sigma = std::exp(fit.s), d = std::exp(fit.y), t0 = lives.t1 - d;
  if (target == ml::threshold::Target::standardised)
    for (R_xlen_t i = 0; i < m; ++i)
      if (!(at[i] > t0)) fail(Failure::invalid_argument, "'values' must be times above t0");
  const std::size_t rows = static_cast<std::size_t>(m);
  std::vector<double> cells(5 * rows);
  for (std::size_t j = 0; j < rows; ++j) {
    check_interrupt();
    const double a = parameter ? 0.0 : at[static_cast<R_xlen_t>(j)];
    // the gradient of the quantity in (mu, s, t0), for the first step out
    double grad[3] = {0.0, 0.0, 0.0};
    double limit[2] = {700.0, 700.0};
    switch (target) {
    case ml::threshold::Target::life: {
      const double e = std::exp(fit.mu + sigma * a);
      grad[0] = e;
      grad[1] = e * sigma * a;
      grad[2] = 1.0;
      limit[0] = std::fmin(t0 + e + 1e3 * lives.scale, 0.5 * DBL_MAX);
      limit[1] = 0.5 * DBL_MAX;
      break;
    }
    case ml::threshold::Target::standardised: {
      const double z = (std::log(a - t0) - fit.mu) / sigma;
      grad[0] = -1.0 / sigma;
      grad[1] = -z;
      grad[2] = -1.0 / (sigma * (a - t0));
      limit[0] = limit[1] = 1e4;
      break;
    }
    case ml::threshold::Target::log_scale: grad[1] = 1.0; break;
    case ml::threshold::Target::location: grad[0] = 1.0; break;
    case ml::threshold::Target::threshold:
      grad[2] = 1.0;
      limit[0] = std::fmin(1e3 * lives.scale, 0.5 * DBL_MAX);
      limit[1] = d * (1.0 - 1e-9);
      break;
    }
    // on tau = t0 / scale, scaled to keep to the doubles
    grad[2] *= lives.scale;
    const double norm = std::fmax(std::fabs(grad[0]), std::fmax(std::fabs(grad[1]), std::fabs(grad[2])));
    double var = 0.0;
    for (int k = 0; k < 3; ++k)
      for (int l = 0; l < 3; ++l) var += grad[k] / norm * r.cov[k][l] * grad[l] / norm;
    const double se = norm * std::sqrt(var);
    int lost[2] = {0, 0};
    const ml::Interval b = ml::threshold::lr_interval(lives, fam.base, free, fit, target, a, req.cut,
                                                      req.z, se, limit, lost);
    cells[j] = b.estimate;
    cells[rows + j] = b.lower.value;
    cells[2 * rows + j] = b.upper.value;
    const double lost_code[4] = {7.0, 5.0, 0.0, 6.0};  // by lost + 2
    cells[3 * rows + j] = lost[0] ? lost_code[lost[0] + 2] : ml::bound_code(b.lower);
    cells[4 * rows + j] = lost[1] ? lost_code[lost[1] + 2] : ml::bound_code(b.upper);
  }
  return numeric_matrix(cells.data(), m, 5);
  END_RCPP
}

// The fit of plain failures and suspensions with both parameters free (the
// scale of a family that fixes it aside): `x` and `event` checked, sorted
// and ranked by sorted_units() (Benard's ranks), then fitted as mlFitUnits
// fits them. Returns a list: time, upper, order and failures of
// sorted_units(), entry, weight, the result of mlFitUnits (fit), the data
// table of the fit (time, event, rank) and its covariance matrix (cov); or
// NULL where sorted_units() gives NULL
// or the failures are too few (fewer than `need`) or, with need >= 2, all
// at one life: the R callers report those.
extern "C" SEXP mlFitPlain(SEXP x, SEXP event, SEXP dist, SEXP need) {
  BEGIN_RCPP
  using namespace mrrlife;
  const family::Family& fam = family_named(dist);
  const int wanted = single_integer(need);
  Rcpp::RObject sorted(sorted_units(x, event, fam.positive, 1));
  if (sorted == R_NilValue) return R_NilValue;
  SEXP s = sorted;
  const int failures = INTEGER(VECTOR_ELT(s, 5))[0];
  if (failures < wanted || (wanted >= 2 && !LOGICAL(VECTOR_ELT(s, 6))[0])) return R_NilValue;
  const R_xlen_t n = Rf_xlength(VECTOR_ELT(s, 0));
  // the columns of the units in the general form, built when read
  Rcpp::RObject entry(constant_doubles(n, R_NegInf)), weight(constant_doubles(n, 1.0));
  Rcpp::NumericVector none = numeric_result(2);
  none[0] = NA_REAL;
  none[1] = NA_REAL;
  const ml::Free free = free_parameters(fam, none);
  ml::Estimate est;
  {
    ml::Units units;
    ml::make_plain_units(fam, REAL(VECTOR_ELT(s, 0)), REAL(VECTOR_ELT(s, 1)),
                         static_cast<std::size_t>(n), units);
    est = fit_units(units, fam, free);
  }
  Rcpp::NumericVector fit = fit_result(est);
  // the fit's data table and covariance matrix, as the R code would build them
  Rcpp::RObject data(named_list({{"time", VECTOR_ELT(s, 0)}, {"event", VECTOR_ELT(s, 1)},
                                 {"rank", VECTOR_ELT(s, 3)}}));
  const double cov_cells[4] = {est.cov.mumu, est.cov.mus, est.cov.mus, est.cov.ss};
  Rcpp::NumericVector cov = numeric_matrix(cov_cells, 2, 2);
  SEXP d = data, v = cov;
  protected_call([&] {
    SEXP rn = PROTECT(Rf_allocVector(INTSXP, 2));
    INTEGER(rn)[0] = NA_INTEGER;
    INTEGER(rn)[1] = -static_cast<int>(n);
    Rf_setAttrib(d, R_RowNamesSymbol, rn);
    Rf_setAttrib(d, R_ClassSymbol, Rf_mkString("data.frame"));
    SEXP coords = PROTECT(Rf_allocVector(STRSXP, 2));
    SET_STRING_ELT(coords, 0, Rf_mkChar("mu"));
    SET_STRING_ELT(coords, 1, Rf_mkChar("log_sigma"));
    SEXP dn = PROTECT(Rf_allocVector(VECSXP, 2));
    SET_VECTOR_ELT(dn, 0, coords);
    SET_VECTOR_ELT(dn, 1, coords);
    Rf_setAttrib(v, R_DimNamesSymbol, dn);
    UNPROTECT(3);
    return R_NilValue;
  });
  return named_list({{"time", VECTOR_ELT(s, 0)}, {"upper", VECTOR_ELT(s, 2)},
                     {"order", VECTOR_ELT(s, 4)}, {"failures", VECTOR_ELT(s, 5)},
                     {"entry", entry}, {"weight", weight}, {"fit", fit}, {"data", data},
                     {"cov", cov}});
  END_RCPP
}

// The fits of many groups of plain failures and suspensions in one call,
// each as mlFitPlain fits the group alone: `x` and `event` as mlFitPlain
// takes them, `group` the group of each unit (1 to `groups`). Returns a
// matrix with a row per group: mu, sigma, the log-likelihood, the numbers
// of units and of failures and the Newton steps; or NULL where a value is
// one the R callers report, or a group has too few failures (fewer than
// `need`; with need >= 2, all at one life) or no fit: the R callers then
// fit the groups one by one, which says which and why.
extern "C" SEXP mlFitGroups(SEXP x, SEXP event, SEXP group, SEXP groups, SEXP dist, SEXP need) {
  BEGIN_RCPP
  using namespace mrrlife;
  const family::Family& fam = family_named(dist);
  const int wanted = single_integer(need);
  const int G = single_integer(groups);
  GroupedUnits gu;
  if (!grouped_units(x, event, group, G, fam.positive, gu)) return R_NilValue;
  const std::vector<std::size_t>& start = gu.start;
  const std::vector<double>& lower = gu.life;
  std::vector<double> upper(lower.size());
  for (std::size_t i = 0; i < lower.size(); ++i) upper[i] = gu.failed[i] ? lower[i] : R_PosInf;
  Rcpp::NumericVector none = numeric_result(2);
  none[0] = NA_REAL;
  none[1] = NA_REAL;
  const ml::Free free = free_parameters(fam, none);
  std::size_t longest = 0;
  for (int g = 0; g < G; ++g) longest = std::max(longest, start[g + 1] - start[g]);
  const std::vector<double> entry(longest, R_NegInf), weight(longest, 1.0);
  std::vector<double> cells(static_cast<std::size_t>(G) * 6);
  for (int g = 0; g < G; ++g) {
    if (g % 1024 == 0) check_interrupt();
    const std::size_t a = start[g], m = start[g + 1] - a;
    int failures = 0;
    bool distinct = false;
    double first = 0.0;
    for (std::size_t i = a; i < a + m; ++i) {
      if (upper[i] != lower[i]) continue;
      if (failures == 0) first = lower[i];
      else if (lower[i] != first) distinct = true;
      ++failures;
    }
    if (failures < wanted || (wanted >= 2 && !distinct)) return R_NilValue;
    ml::Units units;
    const ml::UnitCheck c = ml::make_units(fam, &lower[a], &upper[a], entry.data(), weight.data(), m, units);
    if (c.problem != ml::UnitProblem::none || ml::no_maximum(units, free)) return R_NilValue;
    ml::Estimate est;
    if (!ml::fit(units, fam.base, free, est)) return R_NilValue;
    const std::size_t rows = static_cast<std::size_t>(G);
    cells[g] = est.mu;
    cells[rows + g] = std::exp(est.s);
    cells[2 * rows + g] = est.ll;
    cells[3 * rows + g] = static_cast<double>(m);
    cells[4 * rows + g] = failures;
    cells[5 * rows + g] = est.iterations;
  }
  return numeric_matrix(cells.data(), G, 6);
  END_RCPP
}
