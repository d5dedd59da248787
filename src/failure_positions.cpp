// The failures of a sample paired with their median ranks: positions and refusals.
#include "failure_positions.h"

#include "median_rank.h"

namespace mrrlife {

// Two checks refuse mismatched input; a single scan of the event codes then turns failures into
// zero-based rows, so codes 1, 0, 1 with two ranks give rows 0 and 2.
void require_same_units(R_xlen_t n_x, R_xlen_t n_event) {
  if (n_x != n_event)
    fail(Failure::invalid_argument, "'x' and 'event' must have the same length");
}

namespace {
constexpr const char* too_few_failures =
    "'event' gives more median ranks (the sum of its values) than it has "
    "failures (values > 0): code a failure 1 and a suspension 0";
}  // namespace

void require_ranks_within_failures(const DoubleVector& event) {
  R_xlen_t failures = 0;
  // Each comparison adds 0 or 1, so a code of 2 is still one failure; NaN adds nothing.
  for (R_xlen_t i = 0; i < event.size(); ++i) failures += event[i] > 0.0;
  const int ranks = rank_count(event.data(), event.size());
  if (ranks > 0 && ranks > failures) fail(Failure::invalid_argument, too_few_failures);
}

std::vector<R_xlen_t> failure_positions(const DoubleVector& event, R_xlen_t m) {
  std::vector<R_xlen_t> rows(static_cast<std::size_t>(m));
  R_xlen_t k = 0;
  for (R_xlen_t i = 0; i < event.size(); ++i) {
    if (!(event[i] > 0.0)) continue;  // suspensions, NaN included
    if (k >= m) matrix_failure(Failure::logic_error, text::index_out_of_bounds);
    rows[static_cast<std::size_t>(k++)] = i;
  }
  // Unfilled entries of rows are still 0 and would wrongly repeat the first unit.
  if (k < m) fail(Failure::invalid_argument, too_few_failures);
  return rows;
}

}  // namespace mrrlife
