// Life data in the general form (lower, upper, entry, weight), on a family's scale and grouped by kind.
#ifndef MRRLIFE_ML_UNITS_H
#define MRRLIFE_ML_UNITS_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "family_table.h"

namespace mrrlife {
namespace ml {

// A bound (or an exact life) on the scale of the family, and its weight.
struct Point {
  double u, w;
};

// An interval (l, u) on the scale of the family, l < u both finite, and its weight.
struct Span {
  double l, u, w;
};

// The units of a likelihood, grouped by kind and sorted within each group,
// so that nothing depends on the order of the input.
struct Units {
  std::vector<Point> exact;     // failures observed at u
  std::vector<Point> right;     // survived past u
  std::vector<Point> left;      // failed before u
  std::vector<Span> interval;   // failed between l and u
  std::vector<Point> entry;     // observed only from u on (left truncation)
  double log_jacobian = 0.0;    // sum of w ln t over exact failures (families on ln t)
  double total_weight = 0.0;
  std::size_t distinct_exact = 0;  // distinct exact failure values
  // the largest lower end and the smallest upper end of the units'
  // ranges of life: when lo_end <= hi_end one life value is consistent
  // with every unit
  double lo_end = -std::numeric_limits<double>::infinity();
  double hi_end = std::numeric_limits<double>::infinity();
};

// What is wrong with a unit.
enum class UnitProblem {
  none,
  not_a_number,     // a bound or entry is NaN
  weight,           // negative, NaN or infinite weight
  order,            // lower above upper
  negative,         // a negative bound for a family on ln t
  exact_infinite,   // lower == upper at an infinite value
  entry_after       // an entry at or after the exit (above the lower bound)
};

struct UnitCheck {
  UnitProblem problem = UnitProblem::none;
  std::size_t index = 0;  // the unit (from 0)
};

// Runs of equal values of sorted units merged into one unit of their
// summed weight, in place.
inline bool same_place(const Point& a, const Point& b) { return a.u == b.u; }
inline bool same_place(const Span& a, const Span& b) { return a.l == b.l && a.u == b.u; }

template <class T>
inline void collapse(std::vector<T>& v) {
  std::size_t k = 0;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (k > 0 && same_place(v[k - 1], v[i])) {
      v[k - 1].w += v[i].w;
    } else {
      v[k++] = v[i];
    }
  }
  v.resize(k);
}

inline void finish_units(const family::Family& fam, Units& out);

// The units of n rows of life values t (entry: -Inf or, for families on
// ln t, 0 for none; lower 0 on ln t is -Inf, a failure before upper).
// Rows of weight 0 and rows that say nothing (lower -Inf, upper +Inf) are
// dropped.
inline UnitCheck make_units(const family::Family& fam, const double* lower, const double* upper,
                            const double* entry, const double* weight, std::size_t n, Units& out) {
  const double inf = std::numeric_limits<double>::infinity();
  UnitCheck check;
  auto bad = [&](UnitProblem p, std::size_t i) {
    check.problem = p;
    check.index = i;
    return check;
  };
  for (std::size_t i = 0; i < n; ++i) {
    const double lo = lower[i], hi = upper[i], en = entry[i], w = weight[i];
    if (std::isnan(lo) || std::isnan(hi) || std::isnan(en)) return bad(UnitProblem::not_a_number, i);
    if (!(w >= 0.0 && w < inf)) return bad(UnitProblem::weight, i);
    if (lo > hi) return bad(UnitProblem::order, i);
    if (fam.positive && lo < 0.0) return bad(UnitProblem::negative, i);
    if (lo == hi && !std::isfinite(lo)) return bad(UnitProblem::exact_infinite, i);
    if (lo == hi && fam.positive && !(lo > 0.0)) return bad(UnitProblem::negative, i);
    const bool truncated = fam.positive ? en > 0.0 : en > -inf;
    if (truncated && (en > lo || en >= hi)) return bad(UnitProblem::entry_after, i);
    if (w == 0.0) continue;
    const double l = family::to_scale(fam, lo), u = family::to_scale(fam, hi);
    if (l == -inf && u == inf) continue;
    out.total_weight += w;
    if (truncated) out.entry.push_back({family::to_scale(fam, en), w});
    if (lo == hi) {
      out.exact.push_back({l, w});
      out.lo_end = std::max(out.lo_end, l);
      out.hi_end = std::min(out.hi_end, l);
    } else if (u == inf) {
      out.right.push_back({l, w});
      out.lo_end = std::max(out.lo_end, l);
    } else if (l == -inf) {
      out.left.push_back({u, w});
      out.hi_end = std::min(out.hi_end, u);
    } else {
      out.interval.push_back({l, u, w});
      out.lo_end = std::max(out.lo_end, l);
      out.hi_end = std::min(out.hi_end, u);
    }
  }
  finish_units(fam, out);
  return check;
}

// The units of n failures and suspensions: life t (finite; positive for a
// family on ln t) and status (1 failed, 0 survived), each of weight 1 and
// observed from the start; the units make_units() gives for them.
inline void make_plain_units(const family::Family& fam, const double* t, const double* status,
                             std::size_t n, Units& out) {
  std::size_t failed = 0;
  for (std::size_t i = 0; i < n; ++i) failed += status[i] == 1.0;
  out.exact.reserve(failed);
  out.right.reserve(n - failed);
  for (std::size_t i = 0; i < n; ++i) {
    const double l = family::to_scale(fam, t[i]);
    out.total_weight += 1.0;
    if (status[i] == 1.0) {
      out.exact.push_back({l, 1.0});
      out.lo_end = std::max(out.lo_end, l);
      out.hi_end = std::min(out.hi_end, l);
    } else {
      out.right.push_back({l, 1.0});
      out.lo_end = std::max(out.lo_end, l);
    }
  }
  finish_units(fam, out);
}

// The units gathered by kind, sorted, ties merged, and their counts.
inline void finish_units(const family::Family& fam, Units& out) {
  auto by_u = [](const Point& a, const Point& b) { return a.u < b.u; };
  std::sort(out.exact.begin(), out.exact.end(), by_u);
  std::sort(out.right.begin(), out.right.end(), by_u);
  std::sort(out.left.begin(), out.left.end(), by_u);
  std::sort(out.entry.begin(), out.entry.end(), by_u);
  std::sort(out.interval.begin(), out.interval.end(),
            [](const Span& a, const Span& b) { return a.l < b.l || (a.l == b.l && a.u < b.u); });
  // tied units as one of their summed weight: field data hold few distinct
  // lives, and each pass of a fit or a profile then runs over those alone
  collapse(out.exact);
  collapse(out.right);
  collapse(out.left);
  collapse(out.entry);
  collapse(out.interval);
  long double jacobian = 0;
  for (std::size_t i = 0; i < out.exact.size(); ++i) {
    if (i == 0 || out.exact[i].u != out.exact[i - 1].u) ++out.distinct_exact;
    jacobian += out.exact[i].w * out.exact[i].u;
  }
  if (fam.log_scale) out.log_jacobian = static_cast<double>(jacobian);
}

// The refusal of a unit, naming it (from 1).
inline std::string unit_text(const UnitCheck& c) {
  const char* what = "";
  switch (c.problem) {
  case UnitProblem::not_a_number: what = "'lower', 'upper' and 'entry' must not be NaN"; break;
  case UnitProblem::weight: what = "'weight' must be a non-negative, finite count"; break;
  case UnitProblem::order: what = "'lower' is above 'upper'"; break;
  case UnitProblem::negative:
    what = "a family on ln t needs positive lives (a lower bound of 0 means failed before 'upper')";
    break;
  case UnitProblem::exact_infinite: what = "an exact life (lower == upper) must be finite"; break;
  case UnitProblem::entry_after:
    what = "'entry' must lie before the exit (at or below 'lower', below 'upper')";
    break;
  case UnitProblem::none: break;
  }
  return "unit " + std::to_string(c.index + 1) + ": " + what;
}

// Which parameters are free; a fixed one holds its value.
struct Free {
  bool mu = true, s = true;
  double mu_value = 0.0, s_value = 0.0;
  int count() const { return static_cast<int>(mu) + static_cast<int>(s); }
};

// Current-status data (left- and right-censored units only, no truncation):
// the likelihood is that of a binary regression of "failed by then" on the
// censoring time, with slope 1 / sigma.  For a log-concave family it is
// concave in (mu / sigma, 1 / sigma); where no life value is consistent with
// every unit, its maximum is finite exactly when the slope at 1 / sigma = 0
// is positive: when the weighted mean of the left-censoring times lies above
// that of the right-censoring times.
inline bool rising(const Units& d) {
  long double wl = 0, ml = 0, wr = 0, mr = 0;
  for (const Point& p : d.left) {
    wl += p.w;
    ml += p.w * static_cast<long double>(p.u);
  }
  for (const Point& p : d.right) {
    wr += p.w;
    mr += p.w * static_cast<long double>(p.u);
  }
  return wl > 0 && wr > 0 && ml / wl > mr / wr;
}

// Why the likelihood of the units has no finite maximum, or nullptr.
// Right-censored data keep the texts of the failure counts.
inline const char* no_maximum(const Units& d, const Free& free) {
  const bool general = !d.left.empty() || !d.interval.empty();
  const bool pinning = !d.exact.empty() || !d.interval.empty();
  if (free.mu && free.s) {
    if (!general) {
      double failures = 0.0;
      for (const Point& e : d.exact) failures += e.w;
      if (failures < 2.0)
        return "fewer than two failures: the likelihood has no finite maximum";
      if (d.distinct_exact < 2)
        return "all failures have the same life value: the likelihood has no finite maximum";
      return nullptr;
    }
    if (!pinning && d.right.empty())
      return "only left-censored units: the likelihood has no finite maximum";
    if (d.lo_end <= d.hi_end)
      return "one life value is consistent with every unit: the likelihood has no finite maximum";
    if (!pinning && d.entry.empty() && !rising(d))
      return "only left- and right-censored units, and the left-censoring times lie on average no "
             "later than the right-censoring ones: the likelihood has no finite maximum (it "
             "grows as the scale runs off)";
    return nullptr;
  }
  if (free.mu) {  // scale fixed: the location needs units on both sides
    if (!pinning && (d.left.empty() || d.right.empty()))
      return d.left.empty() ? "no failures: the likelihood has no finite maximum"
                            : "only left-censored units: the likelihood has no finite maximum";
    return nullptr;
  }
  if (free.s && !pinning) return "no failures or intervals: the likelihood has no finite maximum";
  return nullptr;
}

}  // namespace ml
}  // namespace mrrlife

#endif
