// Entry points of the pivotal Monte Carlo on an observed pattern of failures and suspensions: pivotalMCw2pPattern, pivotalMCln2pPattern, and pivotalMCPattern for any family of the table.
#include <cstdio>
#include <string>

#include "call_boundary.h"
#include "family_argument.h"
#include "family_table.h"
#include "pattern_sample.h"
#include "pivotal_entry.h"

namespace mrrlife {
namespace {

// A pattern is made of failures (1) and suspensions (0) only, with one
// design rank per failure.
void require_pattern(const DoubleVector& event, R_xlen_t ranks) {
  char msg[160];
  R_xlen_t failures = 0;
  for (R_xlen_t i = 0; i < event.size(); ++i) {
    const double e = event[i];
    if (e == 1.0) {
      ++failures;
    } else if (e != 0.0) {
      const long long at = static_cast<long long>(i + 1);
      const char* start = "'event' must hold 1 for a failure and 0 for a suspension: element";
      if (std::isnan(e))
        std::snprintf(msg, sizeof msg, "%s %lld is NaN", start, at);
      else
        std::snprintf(msg, sizeof msg, "%s %lld is %.15g", start, at, e);
      fail(Failure::invalid_argument, msg);
    }
  }
  if (ranks != failures) {
    std::snprintf(msg, sizeof msg,
                  "'ranks' must hold one design rank per failure of 'event': %lld ranks for %lld failures",
                  static_cast<long long>(ranks), static_cast<long long>(failures));
    fail(Failure::invalid_argument, msg);
  }
}

// Samples on the pattern `event` from the parent given by control[2] and
// control[3], fitted at the failures' design ranks `ranks`.
template <class Parent>
SEXP pattern_mc(SEXP event_, SEXP ranks_, SEXP control_, SEXP S_, SEXP seed_, SEXP probs_,
                SEXP progress_) {
  const DoubleVector event(event_);
  const DoubleVector ranks(ranks_);
  const PivotalSettings settings(control_, S_, seed_, probs_, progress_);
  require_pattern(event, ranks.size());
  settings.require_control();
  require_spread(ranks, &Parent::linearise);
  const Parent parent(settings.control[2], settings.control[3]);
  return run_pivotal<PatternSample>(ranks, settings, LineRule(), parent, event.data(),
                                    static_cast<std::size_t>(event.size()));
}

// The family named by `family`: one of the table without a threshold.
const family::Family& simulated_family(SEXP family_) {
  return family_without_threshold(family_, "simulate t - t0 by the family without it");
}

// Samples of the family on the pattern, from the location-scale parent
// (control[2], control[3]) = (mu, sigma) on the family's scale, each fitted
// as the family's rank regression: by least squares, or with the slope
// fixed at the family's scale.
template <family::Base B>
SEXP family_pattern_mc(const DoubleVector& event, const DoubleVector& ranks,
                       const PivotalSettings& settings, const family::Family& f) {
  using Parent = core::LocationScalePatternParent<B>;
  require_pattern(event, ranks.size());
  settings.require_control();
  LineRule rule;
  rule.fixed_slope = f.fixed_sigma;
  if (!rule.fixed()) require_spread(ranks, &Parent::linearise);
  const Parent parent(settings.control[2], settings.control[3]);
  return run_pivotal<PatternSample>(ranks, settings, rule, parent, event.data(),
                                    static_cast<std::size_t>(event.size()));
}

}  // namespace
}  // namespace mrrlife

extern "C" SEXP pivotalMCw2pPattern(SEXP event, SEXP ranks, SEXP control, SEXP S, SEXP seed,
                                    SEXP probs, SEXP progress) {
  BEGIN_RCPP
  return mrrlife::pattern_mc<mrrlife::core::WeibullPatternParent>(event, ranks, control, S, seed,
                                                                  probs, progress);
  END_RCPP
}

extern "C" SEXP pivotalMCln2pPattern(SEXP event, SEXP ranks, SEXP control, SEXP S, SEXP seed,
                                     SEXP probs, SEXP progress) {
  BEGIN_RCPP
  return mrrlife::pattern_mc<mrrlife::core::NormalPatternParent>(event, ranks, control, S, seed,
                                                                 probs, progress);
  END_RCPP
}

extern "C" SEXP pivotalMCPattern(SEXP event, SEXP ranks, SEXP control, SEXP S, SEXP seed,
                                 SEXP probs, SEXP progress, SEXP family) {
  BEGIN_RCPP
  using namespace mrrlife;
  const DoubleVector event_(event);
  const DoubleVector ranks_(ranks);
  const PivotalSettings settings(control, S, seed, probs, progress);
  const family::Family& f = simulated_family(family);
  switch (f.base) {
  case family::Base::sev: return family_pattern_mc<family::Base::sev>(event_, ranks_, settings, f);
  case family::Base::normal:
    return family_pattern_mc<family::Base::normal>(event_, ranks_, settings, f);
  case family::Base::logistic:
    return family_pattern_mc<family::Base::logistic>(event_, ranks_, settings, f);
  }
  return R_NilValue;
  END_RCPP
}
