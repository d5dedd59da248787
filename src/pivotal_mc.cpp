// Entry points of the pivotal Monte Carlo on complete samples: pivotalMCw2p, pivotalMCln2p.
#include "call_boundary.h"
#include "complete_sample.h"
#include "pivotal_loop.h"
#include "pivotal_outputs.h"
#include "pivotal_parents.h"
#include "pivotal_result.h"

namespace mrrlife {
namespace {

// Complete samples of n = length(ranks) values from the parent given by
// control[2] and control[3], fitted at the median ranks `ranks`.
template <class Parent>
SEXP pivotal_mc(SEXP ranks_, SEXP control_, SEXP S_, SEXP seed_, SEXP probs_, SEXP progress_) {
  const DoubleVector ranks(ranks_);
  const DoubleVector control(control_);
  const std::uint32_t S = single_count(S_);
  const int seed = single_integer(seed_);
  const DoubleVector probs(probs_);
  const bool progress = single_logical(progress_);
  require_length(control.size(), 4,
                 "'control' must have 4 elements: the R-squared option, the bounds option "
                 "and the two parameters of the parent");
  const Options opt{control[0], control[1]};
  const double first_parameter = control[2], second_parameter = control[3];

  RandomBracket bracket;
  set_seed(seed);
  Rcpp::RObject result;
  {
    const std::size_t n = static_cast<std::size_t>(ranks.size());
    const Parent parent(first_parameter, second_parameter, n);
    Design design;
    build_design(ranks, probs, &Parent::linearise, design);
    Simulation sim;
    sim.allocate(S, design.m);
    CompleteSample<Parent> generator(parent, n);
    simulate(design, generator, opt, progress, sim);
    result = pivotal_result(opt, sim);
  }
  bracket.close();
  return result;
}

}  // namespace
}  // namespace mrrlife

extern "C" SEXP pivotalMCw2p(SEXP ranks, SEXP control, SEXP S, SEXP seed, SEXP probs,
                             SEXP progress) {
  BEGIN_RCPP
  return mrrlife::pivotal_mc<mrrlife::core::WeibullParent>(ranks, control, S, seed, probs,
                                                           progress);
  END_RCPP
}

extern "C" SEXP pivotalMCln2p(SEXP ranks, SEXP control, SEXP S, SEXP seed, SEXP probs,
                              SEXP progress) {
  BEGIN_RCPP
  return mrrlife::pivotal_mc<mrrlife::core::NormalParent>(ranks, control, S, seed, probs,
                                                          progress);
  END_RCPP
}
