// Failures and suspensions checked, sorted and ranked in one pass, for the in-library callers.
#ifndef MRRLIFE_SORTED_UNITS_H
#define MRRLIFE_SORTED_UNITS_H

#include <vector>

#include "call_boundary.h"

namespace mrrlife {

// Life values `x` (a double vector) and status `event` (NULL for all
// failed; double, integer or logical, 0 or 1), or R's NULL where any value
// is one the R callers' own checks must report: missing or not finite, not
// above 0 with `positive`, a status other than 0 and 1, no units. Otherwise
// a list: time and event (doubles) in the order of the fits (ascending
// life, a failure before a suspension at equal life, else input order),
// upper (the life, Inf for a suspension), rank (the median rank of each
// failure, NA for a suspension; rank_method 1: Benard's, 2: beta medians,
// 0: none), order (1-based positions of the input), failures (integer)
// and distinct (whether the failures lie at two lives or more).
SEXP sorted_units(SEXP x, SEXP event, bool positive, int rank_method);

// The upper ends of sorted units, computed from their `time` and `status`
// (doubles, 1 a failure) on demand: the life of a failure, Inf for a
// suspension. The vectors are held, and must not change.
SEXP lazy_upper(SEXP time, SEXP status);

// A double vector of n elements, each `value`, built only when its values
// are asked for in place.
SEXP constant_doubles(R_xlen_t n, double value);

// The positions (from 0) of the finite values `x` of failed.size() units
// in ascending order, a failure (failed[i] != 0) before a suspension at
// equal life and otherwise in input order, as order(x, -event) gives them.
std::vector<int> unit_order(const double* x, const std::vector<unsigned char>& failed);

// The plain units of many groups, each group's in the order unit_order()
// gives: group g (from 0) at positions start[g] to start[g + 1] - 1 of
// life and failed.
struct GroupedUnits {
  std::vector<std::size_t> start;
  std::vector<double> life;
  std::vector<unsigned char> failed;
};

// Lives `x` (double), status `event` (NULL for all failed, else 0 or 1) and
// `group` (integer, 1 to G) read into `out`; false where a value is one the
// R callers report (not finite, not above 0 with `positive`, a group out of
// range, a status other than 0 and 1, no units, lengths that differ).
bool grouped_units(SEXP x, SEXP event, SEXP group, int G, bool positive, GroupedUnits& out);

}  // namespace mrrlife

#endif
