// Entry points of the pivotal Monte Carlo on an observed pattern of failures and suspensions: pivotalMCw2pPattern, pivotalMCln2pPattern.
#include <cstdio>

#include "call_boundary.h"
#include "pattern_sample.h"
#include "pivotal_loop.h"
#include "pivotal_outputs.h"
#include "pivotal_result.h"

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
  const DoubleVector control(control_);
  const std::uint32_t S = single_count(S_);
  const int seed = single_integer(seed_);
  const DoubleVector probs(probs_);
  const bool progress = single_logical(progress_);
  require_pattern(event, ranks.size());
  require_length(control.size(), 4,
                 "'control' must have 4 elements: the R-squared option, the bounds option "
                 "and the two parameters of the parent");
  const Options opt{control[0], control[1]};
  const double first_parameter = control[2], second_parameter = control[3];

  RandomBracket bracket;
  set_seed(seed);
  Rcpp::RObject result;
  {
    const Parent parent(first_parameter, second_parameter);
    Design design;
    build_design(ranks, probs, &Parent::linearise, design);
    Simulation sim;
    sim.allocate(S, design.m);
    PatternSample<Parent> generator(parent, event.data(), static_cast<std::size_t>(event.size()));
    simulate(design, generator, opt, progress, sim);
    result = pivotal_result(opt, sim);
  }
  bracket.close();
  return result;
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
