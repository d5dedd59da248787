// Entry points of the pivotal Monte Carlo on complete samples: pivotalMCw2p, pivotalMCln2p.
#include "call_boundary.h"
#include "complete_sample.h"
#include "pivotal_entry.h"
#include "pivotal_parents.h"

namespace mrrlife {
namespace {

// Complete samples of n = length(ranks) values from the parent given by
// control[2] and control[3], fitted at the median ranks `ranks`.
template <class Parent>
SEXP pivotal_mc(SEXP ranks_, SEXP control_, SEXP S_, SEXP seed_, SEXP probs_, SEXP progress_) {
  const DoubleVector ranks(ranks_);
  const PivotalSettings settings(control_, S_, seed_, probs_, progress_);
  settings.require_control();
  const std::size_t n = static_cast<std::size_t>(ranks.size());
  const Parent parent(settings.control[2], settings.control[3], n);
  return run_pivotal<CompleteSample>(ranks, settings, LineRule(), parent, n);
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
