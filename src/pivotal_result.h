// Result shapes of the pivotal entry points: raw sorted outputs, the fit-test and bounds frames, their lists.
#ifndef MRRLIFE_PIVOTAL_RESULT_H
#define MRRLIFE_PIVOTAL_RESULT_H

#include "call_boundary.h"
#include "order_select.h"
#include "pivotal_outputs.h"
#include "pivotal_summary.h"

namespace mrrlife {

inline Rcpp::RObject scalar(double x) {
  Rcpp::NumericVector v = numeric_result(1);
  v[0] = x;
  return v;
}

inline Rcpp::RObject fit_test_frame(const R2Part& part) {
  Rcpp::RObject pvalue = scalar(part.pvalue);
  Rcpp::RObject ccc2 = scalar(part.ccc2);
  Rcpp::RObject list = named_list({{"Pvalue", pvalue}, {"CCC2", ccc2}});
  return data_frame(list);
}

inline Rcpp::RObject bounds_frame(const PivotPart& part) {
  const R_xlen_t m = static_cast<R_xlen_t>(part.lower.size());
  Rcpp::RObject lower = numeric_matrix(part.lower.data(), m, 1);
  Rcpp::RObject median = numeric_matrix(part.median.data(), m, 1);
  Rcpp::RObject upper = numeric_matrix(part.upper.data(), m, 1);
  Rcpp::RObject list = named_list({{"Lower", lower}, {"Median", median}, {"Upper", upper}});
  return data_frame(list);
}

inline Rcpp::RObject assemble(const R2Part& r2, const PivotPart& pivot, const Simulation& sim) {
  const R_xlen_t S = sim.S;
  const R_xlen_t m = static_cast<R_xlen_t>(sim.m);
  Rcpp::RObject first, second;
  const char* first_name = nullptr;
  switch (r2.mode) {
  case 1:
    first = numeric_matrix(sim.r2(), S, 1);
    first_name = "prr";
    break;
  case 2:
    first = fit_test_frame(r2);
    first_name = "prrCCC2";
    break;
  default: break;
  }
  switch (pivot.mode) {
  case 4: second = numeric_matrix(sim.pivot(), S, m); break;
  case 8: second = bounds_frame(pivot); break;
  default: break;
  }
  if (r2.mode == 0 && pivot.mode == 0) return scalar(0.0);
  if (pivot.mode == 0) return first;
  if (r2.mode == 0) return second;
  return named_list({{first_name, first}, {"sorvane", second}});
}

// The result of a finished simulation: its summaries as the options ask,
// in the shape they select.  sim is sorted or reordered in place.
inline Rcpp::RObject pivotal_result(const Options& opt, Simulation& sim) {
  core::SelectScratch scratch;
  allocate(scratch.sample, core::SelectScratch::capacity);
  scratch.reserve(sim.S);  // without it the selection works in place
  const R2Part r2 = summarise_r2(opt, sim, scratch);
  const PivotPart pivot = summarise_pivot(opt, sim, scratch);
  return assemble(r2, pivot, sim);
}

}  // namespace mrrlife

#endif
