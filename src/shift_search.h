// The location search of the three-parameter Weibull fit, on any slope function.
#ifndef MRRLIFE_SHIFT_SEARCH_H
#define MRRLIFE_SHIFT_SEARCH_H

#include <cmath>

namespace mrrlife {
namespace core {

// The location shift at which the slope of R-squared is zero, by
// secant-like steps on slope(s), the slope at shift s.
//   - first trial shift 10000 * tol, or 0.9 * ceiling when that is higher;
//   - a proposed shift above the ceiling is pulled back 90% of the way
//     from the current shift to the ceiling; there is no lower limit;
//   - the loop runs only when |10000 * tol| > tol, stops when a step is
//     within tol or is not a number, and takes at most 100 slopes;
//   - the result is the last shift whose slope was taken (the first trial
//     shift when the loop does not run).
template <typename Slope>
double search_shift(double ceiling, double tol, Slope&& slope) {
  const double start = 10000.0 * tol;
  double t1 = start;
  if (t1 > ceiling) t1 = 0.9 * ceiling;
  const double d0 = slope(0.0);
  const double d1 = slope(t1);
  double t2 = t1 + std::fabs(t1 - 0.0) * d1 / std::fabs(d1 - d0);
  if (t2 > ceiling) t2 = (ceiling - t1) * 0.9 + t1;
  if (!(std::fabs(start) > tol)) return t1;

  double s = t2, previous = t1, d_previous = d1;
  for (int k = 0;;) {
    const double d = slope(s);
    double q = std::fabs(s - previous) * d / std::fabs(d - d_previous) + s;
    if (q > ceiling) q = (ceiling - s) * 0.9 + s;
    ++k;
    if (!(std::fabs(q - s) > tol)) return s;  // converged, or q is not a number
    if (k > 99) return s;
    d_previous = d;
    previous = s;
    s = q;
  }
}

}  // namespace core
}  // namespace mrrlife

#endif
