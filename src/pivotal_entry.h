// The course of a pivotal entry point: its settings converted, then seeding, design, simulation and result inside the random-number bracket.
#ifndef MRRLIFE_PIVOTAL_ENTRY_H
#define MRRLIFE_PIVOTAL_ENTRY_H

#include <cstdint>

#include "call_boundary.h"
#include "pivotal_loop.h"
#include "pivotal_outputs.h"
#include "pivotal_result.h"

namespace mrrlife {

// The arguments that follow the description of the sample, converted in
// this order when constructed: control, S, seed, probs, progress.
struct PivotalSettings {
  DoubleVector control;
  std::uint32_t S;
  int seed;
  DoubleVector probs;
  bool progress;

  PivotalSettings(SEXP control_, SEXP S_, SEXP seed_, SEXP probs_, SEXP progress_)
      : control(control_), S(single_count(S_)), seed(single_integer(seed_)), probs(probs_),
        progress(single_logical(progress_)) {}

  // control is read up to its fourth element: refused when shorter
  void require_control() const {
    require_length(control.size(), 4,
                   "'control' must have 4 elements: the R-squared option, the bounds option "
                   "and the two parameters of the parent");
  }
  Options options() const { return Options{control[0], control[1]}; }
};

// Seed R's generator with the settings' seed, simulate S samples from
// Generator(parent, generator_args...) fitted by the rule at the linearised ranks, and
// build the result the options ask for; R's generator state is written back
// on every way out.
template <template <class> class Generator, class Parent, typename... Args>
SEXP run_pivotal(const DoubleVector& ranks, const PivotalSettings& settings, const LineRule& rule,
                 const Parent& parent, Args... generator_args) {
  const Options opt = settings.options();
  RandomBracket bracket;
  set_seed(settings.seed);
  Rcpp::RObject result;
  {
    Design design;
    build_design(ranks, settings.probs, &Parent::linearise, design);
    Simulation sim;
    sim.allocate(settings.S, design.m);
    Generator<Parent> generator(parent, generator_args...);
    simulate(design, generator, opt, settings.progress, sim, rule);
    result = pivotal_result(opt, sim);
  }
  bracket.close();
  return result;
}

}  // namespace mrrlife

#endif
