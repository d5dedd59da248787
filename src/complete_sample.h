// The sample generator of complete samples: n values drawn from a parent, ordered, on the fit's scale.
#ifndef MRRLIFE_COMPLETE_SAMPLE_H
#define MRRLIFE_COMPLETE_SAMPLE_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "all_finite.h"
#include "r_stream.h"
#include "small_sort.h"
#include "storage.h"

namespace mrrlife {
namespace core {

// Working storage of the draws, allocated once per call.
struct SampleScratch {
  Storage<double> raw;         // the raw variates in draw order, or the values (padded)
  Storage<std::size_t> key;    // their buckets
  Storage<std::size_t> start;  // bucket starts, n + 1
  Storage<std::int64_t> rank;  // ranks of a small sample
};

// Draw a sample of n values from the parent into t, sorted ascending.
// Returns false when a value is not finite; the whole sample has been drawn
// by then, as R would have drawn it.
template <class Parent>
inline bool draw_sorted(const Parent& parent, typename Parent::Stream& stream, std::size_t n,
                        double* t, SampleScratch& s) {
  if (!parent.random()) {
    std::fill(t, t + n, parent.fill());
    return n == 0 || std::isfinite(parent.fill());
  }
  if (n <= Parent::rank_limit) {
    double* v = s.raw.get();
    for (std::size_t i = 0; i < n; ++i) v[i] = parent.value(parent.draw(stream));
    if (!all_finite(v, n)) return false;
    rank_sort(v, n, t, s.rank.get());
    return true;
  }

  // A counting sort: each value goes to the bucket of its raw variate, the
  // buckets standing in the order of the values; the insertion pass then
  // orders each bucket, and any value out of step with its variate.
  double* raw = s.raw.get();
  std::size_t* key = s.key.get();
  std::size_t* start = s.start.get();
  const double nd = static_cast<double>(n), top = nd - 1.0;
  std::fill(start, start + n + 1, std::size_t(0));
  for (std::size_t i = 0; i < n; ++i) raw[i] = parent.draw(stream);
  for (std::size_t i = 0; i < n; ++i) {
    key[i] = parent.bucket(raw[i], nd, top);
    ++start[key[i] + 1];
  }
  for (std::size_t b = 1; b < n; ++b) start[b] += start[b - 1];
  bool finite = true;
  for (std::size_t i = 0; i < n; ++i) {
    const double v = parent.value(raw[i]);
    finite &= std::isfinite(v);
    t[start[key[i]]++] = v;
  }
  if (!finite) return false;
  // two odd-even transposition passes without branches order most buckets
  // of two, which spares the insertion pass its mispredicted branches
  for (std::size_t i = 1; i < n; i += 2) compare_exchange(t[i - 1], t[i]);
  for (std::size_t i = 2; i < n; i += 2) compare_exchange(t[i - 1], t[i]);
  finish_sort(t, n, 8 * n);
  return true;
}

}  // namespace core

// Complete samples of n values from a parent, in ascending order, as the
// responses of the fit (their logarithms when the parent's plot takes
// them); each is then fitted at the observed median ranks.  A generator of
// the simulation loop (pivotal_loop.h); made inside the call's
// random-number bracket, after seeding, as its stream takes R's generator
// state over (r_stream.h).
template <class Parent>
class CompleteSample {
public:
  // Working storage is allocated here, once per call.
  CompleteSample(const Parent& parent, std::size_t n) : parent_(parent), n_(n) {
    if (Parent::log_response) allocate(sorted_, n);
    if (n <= Parent::rank_limit) {
      // the values, padded with +inf for the rank count
      allocate(scratch_.raw, core::padded(n));
      allocate(scratch_.rank, core::padded(n));
      std::fill(scratch_.raw.get() + n, scratch_.raw.get() + core::padded(n),
                std::numeric_limits<double>::infinity());
    } else {
      allocate(scratch_.raw, n);
      allocate(scratch_.key, n);
      allocate(scratch_.start, n + 1);
    }
  }

  std::size_t size() const { return n_; }

  // One sample into v[0..n): false when a drawn value is not finite.
  bool next(double* v) {
    double* t = Parent::log_response ? sorted_.get() : v;
    if (!core::draw_sorted(parent_, stream_, n_, t, scratch_)) return false;
    if (Parent::log_response)
      for (std::size_t i = 0; i < n_; ++i) v[i] = std::log(t[i]);
    return true;
  }

private:
  const Parent& parent_;
  std::size_t n_;
  core::Storage<double> sorted_;
  core::SampleScratch scratch_;
  typename Parent::Stream stream_;  // made after seeding, with the generator
};

}  // namespace mrrlife

#endif
