// The outputs of a pivotal simulation: the options read from control, simR2 and simPivot.
#ifndef MRRLIFE_PIVOTAL_OUTPUTS_H
#define MRRLIFE_PIVOTAL_OUTPUTS_H

#include <cstddef>
#include <cstdint>

#include "storage.h"

namespace mrrlife {

// The output options read from the first two elements of control.
struct Options {
  double r2;     // control[0]
  double pivot;  // control[1]
  bool want_r2() const { return r2 > 0.0; }
  bool want_pivot() const { return pivot > 0.0; }
};

// The outputs of the simulation: simR2 (S) and simPivot (S x m, by column),
// in one block, so that outputs which cannot be had together are refused at
// once rather than found out while the loop fills them.  Both are allocated
// at full size whatever the options, and written only as needed.
struct Simulation {
  std::uint32_t S = 0;
  std::size_t m = 0;
  core::Storage<double> block;
  double* r2() const { return block.get(); }
  double* pivot() const { return block.get() + static_cast<std::size_t>(S); }
  double* column(std::size_t j) const { return pivot() + j * static_cast<std::size_t>(S); }

  // Storage for S samples and m unreliabilities; more than 2^32 - 1 pivotal
  // values are refused as too large.
  void allocate(std::uint32_t samples, std::size_t points) {
    S = samples;
    m = points;
    const std::uint64_t max_elements = 0xFFFFFFFFu;
    if (m != 0 && static_cast<std::uint64_t>(S) > max_elements / m)
      matrix_failure(Failure::logic_error, text::size_too_large);
    mrrlife::allocate(block, static_cast<std::size_t>(S) * (m + 1));
  }
};

}  // namespace mrrlife

#endif
