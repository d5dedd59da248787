// The failures of a sample paired with their median ranks: positions and refusals shared by the rank regressions.
#ifndef MRRLIFE_FAILURE_POSITIONS_H
#define MRRLIFE_FAILURE_POSITIONS_H

#include <vector>

#include "call_boundary.h"

namespace mrrlife {

// Refuses life values and event codes of different lengths.
void require_same_units(R_xlen_t n_x, R_xlen_t n_event);

// Refuses event codes whose sum asks for more median ranks than there are
// failures, before the ranks are built.
void require_ranks_within_failures(const DoubleVector& event);

// The positions of the failures (event > 0) in data order, one for each of
// the m median ranks: the k-th failure takes the k-th rank.  More failures
// than ranks fails as an index out of bounds of the ranks; fewer is
// refused, since some ranks would have no point on the plot.
std::vector<R_xlen_t> failure_positions(const DoubleVector& event, R_xlen_t m);

}  // namespace mrrlife

#endif
