// Whether an array holds only finite values, tested without a branch per value.
#ifndef MRRLIFE_ALL_FINITE_H
#define MRRLIFE_ALL_FINITE_H

#include <cstddef>

namespace mrrlife {
namespace core {

// v * 0 is 0 for a finite v and NaN otherwise.
inline bool all_finite(const double* a, std::size_t n) {
  double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    s0 += a[i] * 0.0;
    s1 += a[i + 1] * 0.0;
    s2 += a[i + 2] * 0.0;
    s3 += a[i + 3] * 0.0;
  }
  for (; i < n; ++i) s0 += a[i] * 0.0;
  return (s0 + s1) + (s2 + s3) == 0.0;
}

}  // namespace core
}  // namespace mrrlife

#endif
