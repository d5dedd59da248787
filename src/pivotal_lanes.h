// Simulated samples fitted side by side, one per vector lane (two with SSE2, four with AVX), each with exactly the arithmetic of the scalar fit.
#ifndef MRRLIFE_PIVOTAL_LANES_H
#define MRRLIFE_PIVOTAL_LANES_H

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "kernel_path.h"
#include "line_fit.h"
#include "storage.h"

namespace mrrlife {
namespace core {

#if defined(MRRLIFE_HAVE_SSE2)

// L doubles, one per lane: the compiler's vector types, whose + - * / act
// lane by lane with IEEE arithmetic (a scalar operand stands for all
// lanes).  No operation is fused: neither SSE2 nor the AVX2 target has a
// fused multiply-add.
typedef double Lanes2 __attribute__((vector_size(16)));
typedef double Lanes4 __attribute__((vector_size(32)));

// The least-squares fit of L responses v[0..L) on one design of m > 2 rows
// (not singular), lane j holding v[j]'s numbers in w (w[L i + j] = v[j][i]).
// Every operation of LineDesign::solve(), r_squared() and the pivots
// (zp - b0) / b1 is done on all lanes in the scalar code's order, with the
// same constants, so each lane's numbers are bit for bit those of the
// scalar fit of its sample.  Inlined into the caller, whose target it takes.
template <class V, std::size_t L>
__attribute__((always_inline)) inline void fit_lanes(const LineDesign::Reflections& d,
                                                     const double* shifted, double* w,
                                                     const double* const* v, bool want_r2,
                                                     double* r2, bool want_pivot, const double* z,
                                                     std::size_t mz, double* pivot,
                                                     std::size_t stride) {
  const std::size_t m = d.m;
  for (std::size_t i = 0; i < m; ++i)
    for (std::size_t j = 0; j < L; ++j) w[L * i + j] = v[j][i];
  V x;
#define MRRLIFE_LANES_AT(i) (std::memcpy(&x, w + L * (i), sizeof x), x)

  // solve()
  V sv = {};
  for (std::size_t i = 1; i < m; ++i) sv = sv + MRRLIFE_LANES_AT(i);
  const V v0 = MRRLIFE_LANES_AT(0);
  const V wv = v0 + d.c * sv;
  const V qv0 = v0 - d.tau0 * wv;
  const V kv = (d.tau0 * d.c) * wv;
  const V v1 = MRRLIFE_LANES_AT(1) - kv;
  V qv1 = v1;
  if (d.reflect) {
    V xv = {};
    for (std::size_t i = 2; i < m; ++i) xv = xv + shifted[i] * (MRRLIFE_LANES_AT(i) - kv);
    qv1 = v1 - d.tau1 * (v1 + d.c1 * xv);
  }
  const V b1 = qv1 / d.r11;
  const V b0 = (qv0 - d.r01 * b1) / d.beta0;

  if (want_r2) {
    // r_squared()
    V sse = {}, sum = {};
    for (std::size_t i = 0; i < m; ++i) {
      const V vi = MRRLIFE_LANES_AT(i);
      const V r = vi - (b0 + b1 * d.u[i]);
      sse = sse + r * r;
      sum = sum + vi;
    }
    const V mean = sum / static_cast<double>(m);
    V sst = {};
    for (std::size_t i = 0; i < m; ++i) {
      const V dv = MRRLIFE_LANES_AT(i) - mean;
      sst = sst + dv * dv;
    }
    const V out = (sst - sse) / sst;
    std::memcpy(r2, &out, sizeof out);
  }
#undef MRRLIFE_LANES_AT
  if (want_pivot)
    for (std::size_t j = 0; j < mz; ++j) {
      const V out = (z[j] - b0) / b1;
      std::memcpy(pivot + j * stride, &out, sizeof out);
    }
}

// The fit on 2 lanes (SSE2) or 4 (AVX2), chosen by the lane count.
inline void fit_on_lanes(std::integral_constant<std::size_t, 2>,
                         const LineDesign::Reflections& d, const double* shifted, double* w,
                         const double* const* v, bool want_r2, double* r2, bool want_pivot,
                         const double* z, std::size_t mz, double* pivot, std::size_t stride) {
  fit_lanes<Lanes2, 2>(d, shifted, w, v, want_r2, r2, want_pivot, z, mz, pivot, stride);
}

#if defined(MRRLIFE_HAVE_AVX2)
MRRLIFE_TARGET_AVX2 inline void fit_on_lanes(std::integral_constant<std::size_t, 4>,
                                             const LineDesign::Reflections& d,
                                             const double* shifted, double* w,
                                             const double* const* v, bool want_r2, double* r2,
                                             bool want_pivot, const double* z, std::size_t mz,
                                             double* pivot, std::size_t stride) {
  fit_lanes<Lanes4, 4>(d, shifted, w, v, want_r2, r2, want_pivot, z, mz, pivot, stride);
}
#endif

// The fit of L samples at once on one design: L = 2 on the SSE2 path, 4 on
// the AVX2 path (only where the processor has it).
template <std::size_t L>
class LineLanesFit {
public:
  static constexpr std::size_t lanes = L;

  // storage for the interleaved responses; false when it cannot be had
  bool prepare(const LineDesign& design) {
    d_ = design.reflections();
    if (!lanes_.allocate(L * d_.m) || !shifted_.allocate(d_.m)) return false;
    // u[i] - ku, the same double as solve() forms
    for (std::size_t i = 0; i < d_.m; ++i) shifted_.get()[i] = d_.u[i] - d_.ku;
    return true;
  }

  // Fit v[0..L): their R-squared to r2[0..L) when want_r2, their pivots at
  // the m_z points z to pivot[j * stride + 0..L) when want_pivot.
  void fit(const double* const* v, bool want_r2, double* r2, bool want_pivot, const double* z,
           std::size_t mz, double* pivot, std::size_t stride) {
    fit_on_lanes(std::integral_constant<std::size_t, L>(), d_, shifted_.get(), lanes_.get(), v,
                 want_r2, r2, want_pivot, z, mz, pivot, stride);
  }

private:
  LineDesign::Reflections d_{};
  Storage<double> lanes_;    // the L responses interleaved
  Storage<double> shifted_;  // u[i] - ku
};

#endif

}  // namespace core
}  // namespace mrrlife

#endif
