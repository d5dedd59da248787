// Summaries of a pivotal simulation: critical R-squared, P-value and the pivot quantiles of the bounds.
#ifndef MRRLIFE_PIVOTAL_SUMMARY_H
#define MRRLIFE_PIVOTAL_SUMMARY_H

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "all_finite.h"
#include "call_boundary.h"
#include "order_select.h"
#include "pivotal_outputs.h"

namespace mrrlife {

// The R-squared part: sorted values, or "Pvalue" and "CCC2".
struct R2Part {
  int mode = 0;  // 0 left out, 1 raw, 2 summary
  double pvalue = 0.0;
  double ccc2 = 0.0;
};

inline R2Part summarise_r2(const Options& opt, Simulation& sim, core::SelectScratch& scratch) {
  R2Part part;
  if (!opt.want_r2()) return part;
  double* v = sim.r2();
  const std::uint32_t S = sim.S;
  if (!core::all_finite(v, S)) matrix_failure(Failure::logic_error, text::non_finite_sort);
  if (!(opt.r2 < 1.0)) {
    part.mode = 1;
    std::sort(v, v + S);
    return part;
  }
  part.mode = 2;
  // the number of simulated values not above the reference
  std::size_t below = 0;
  for (std::uint32_t i = 0; i < S; ++i) below += (v[i] <= opt.r2);
  part.pvalue = (static_cast<double>(below) / static_cast<double>(S)) * 100.0;
  // the (S / 10)-th smallest; with the sentinel the column has S + 1 values
  const std::uint32_t pos = S / 10u - 1u;
  if (static_cast<std::uint64_t>(pos) >= static_cast<std::uint64_t>(S) + 1)
    matrix_failure(Failure::logic_error, text::index_out_of_bounds);
  const std::size_t at = pos;
  core::select_positions(v, S, &at, 1, &part.ccc2, scratch);
  return part;
}

// The pivotal part: column-sorted values, or the bound rows.
struct PivotPart {
  int mode = 0;  // 0 left out, 4 raw, 8 bounds
  std::vector<double> lower, median, upper;
};

inline PivotPart summarise_pivot(const Options& opt, Simulation& sim, core::SelectScratch& scratch) {
  PivotPart part;
  const std::size_t m = sim.m;
  try {
    part.lower.assign(m, 0.0);
    part.median.assign(m, 0.0);
    part.upper.assign(m, 0.0);
  } catch (const std::bad_alloc&) {
    out_of_memory();
  }
  if (!opt.want_pivot()) return part;
  const std::uint32_t S = sim.S;
  for (std::size_t j = 0; j < m; ++j)
    if (!core::all_finite(sim.column(j), S))
      matrix_failure(Failure::logic_error, text::non_finite_sort);
  if (!(opt.pivot < 1.0)) {
    part.mode = 4;
    for (std::size_t j = 0; j < m; ++j) std::sort(sim.column(j), sim.column(j) + S);
    return part;
  }
  part.mode = 8;
  const int tail = truncate_to<int>((static_cast<double>(S) * (1.0 - opt.pivot)) * 0.5);
  // row indices as unsigned counts, tested in the order Lower, Upper, Median
  const std::uint64_t rows = S;
  const std::uint64_t lower_row = static_cast<std::uint64_t>(static_cast<std::int64_t>(tail) - 1);
  const std::uint64_t upper_row = static_cast<std::uint32_t>(S - 1u - static_cast<std::uint32_t>(tail));
  const std::uint64_t median_row = static_cast<std::uint32_t>(S / 2u - 1u);
  if (lower_row >= rows || upper_row >= rows || median_row >= rows)
    matrix_failure(Failure::logic_error, text::row_out_of_bounds);
  std::array<std::size_t, 3> pos{{static_cast<std::size_t>(lower_row),
                                  static_cast<std::size_t>(median_row),
                                  static_cast<std::size_t>(upper_row)}};
  std::sort(pos.begin(), pos.end());
  for (std::size_t j = 0; j < m; ++j) {
    std::array<double, 3> v;
    core::select_positions(sim.column(j), S, pos.data(), 3, v.data(), scratch);
    // map back from the sorted positions
    for (std::size_t q = 0; q < 3; ++q) {
      if (pos[q] == lower_row) part.lower[j] = v[q];
      if (pos[q] == median_row) part.median[j] = v[q];
      if (pos[q] == upper_row) part.upper[j] = v[q];
    }
  }
  return part;
}

}  // namespace mrrlife

#endif
