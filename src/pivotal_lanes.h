// Two simulated samples fitted side by side, one per SSE2 lane, each with exactly the arithmetic of the scalar fit.
#ifndef MRRLIFE_PIVOTAL_LANES_H
#define MRRLIFE_PIVOTAL_LANES_H

#include <cstddef>
#include <cstdint>

#include "kernel_path.h"
#include "line_fit.h"
#include "storage.h"

#if defined(MRRLIFE_HAVE_SSE2)
#include <emmintrin.h>
#endif

namespace mrrlife {
namespace core {

#if defined(MRRLIFE_HAVE_SSE2)

// The least-squares fit of two responses va and vb on one design of m > 2
// rows (not singular): lane 0 holds va's numbers, lane 1 vb's.  Every
// operation of LineDesign::solve(), r_squared() and the pivots
// (zp - b0) / b1 is done on both lanes in the scalar code's order, with
// the same constants, so each lane's numbers are bit for bit those of the
// scalar fit of its sample (no operation is fused: SSE2 has no fused
// multiply-add).
class LinePairFit {
public:
  // storage for the interleaved responses; false when it cannot be had
  bool prepare(const LineDesign& design) {
    d_ = design.reflections();
    if (!both_.allocate(2 * d_.m) || !shifted_.allocate(d_.m)) return false;
    // u[i] - ku, the same double as solve() forms
    for (std::size_t i = 0; i < d_.m; ++i) shifted_.get()[i] = d_.u[i] - d_.ku;
    return true;
  }

  // Fit va and vb: their R-squared to r2[0..2) when want_r2, their pivots
  // at the m_z points z to pivot[j * stride + 0..2) when want_pivot.
  void fit(const double* va, const double* vb, bool want_r2, double* r2, bool want_pivot,
           const double* z, std::size_t mz, double* pivot, std::size_t stride) {
    const std::size_t m = d_.m;
    double* w = both_.get();
    for (std::size_t i = 0; i < m; ++i)
      _mm_storeu_pd(w + 2 * i, _mm_unpacklo_pd(_mm_load_sd(va + i), _mm_load_sd(vb + i)));
    const auto at = [w](std::size_t i) { return _mm_loadu_pd(w + 2 * i); };
    const auto all = [](double x) { return _mm_set1_pd(x); };

    // solve()
    __m128d sv = _mm_setzero_pd();
    for (std::size_t i = 1; i < m; ++i) sv = _mm_add_pd(sv, at(i));
    const __m128d v0 = at(0);
    const __m128d wv = _mm_add_pd(v0, _mm_mul_pd(all(d_.c), sv));
    const __m128d qv0 = _mm_sub_pd(v0, _mm_mul_pd(all(d_.tau0), wv));
    const __m128d kv = _mm_mul_pd(all(d_.tau0 * d_.c), wv);
    const __m128d v1 = _mm_sub_pd(at(1), kv);
    __m128d qv1 = v1;
    if (d_.reflect) {
      const double* s = shifted_.get();
      __m128d xv = _mm_setzero_pd();
      for (std::size_t i = 2; i < m; ++i)
        xv = _mm_add_pd(xv, _mm_mul_pd(all(s[i]), _mm_sub_pd(at(i), kv)));
      qv1 = _mm_sub_pd(v1, _mm_mul_pd(all(d_.tau1), _mm_add_pd(v1, _mm_mul_pd(all(d_.c1), xv))));
    }
    const __m128d b1 = _mm_div_pd(qv1, all(d_.r11));
    const __m128d b0 = _mm_div_pd(_mm_sub_pd(qv0, _mm_mul_pd(all(d_.r01), b1)), all(d_.beta0));

    if (want_r2) {
      // r_squared()
      __m128d sse = _mm_setzero_pd(), sum = _mm_setzero_pd();
      for (std::size_t i = 0; i < m; ++i) {
        const __m128d v = at(i);
        const __m128d r = _mm_sub_pd(v, _mm_add_pd(b0, _mm_mul_pd(b1, all(d_.u[i]))));
        sse = _mm_add_pd(sse, _mm_mul_pd(r, r));
        sum = _mm_add_pd(sum, v);
      }
      const __m128d mean = _mm_div_pd(sum, all(static_cast<double>(m)));
      __m128d sst = _mm_setzero_pd();
      for (std::size_t i = 0; i < m; ++i) {
        const __m128d dv = _mm_sub_pd(at(i), mean);
        sst = _mm_add_pd(sst, _mm_mul_pd(dv, dv));
      }
      _mm_storeu_pd(r2, _mm_div_pd(_mm_sub_pd(sst, sse), sst));
    }
    if (want_pivot)
      for (std::size_t j = 0; j < mz; ++j)
        _mm_storeu_pd(pivot + j * stride, _mm_div_pd(_mm_sub_pd(all(z[j]), b0), b1));
  }

private:
  LineDesign::Reflections d_{};
  Storage<double> both_;     // the two responses interleaved, va[i] then vb[i]
  Storage<double> shifted_;  // u[i] - ku
};

#endif

}  // namespace core
}  // namespace mrrlife

#endif
