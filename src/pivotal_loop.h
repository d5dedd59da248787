// The pivotal simulation loop: each sample generated, fitted at the fixed design, its R-squared and pivots recorded.
#ifndef MRRLIFE_PIVOTAL_LOOP_H
#define MRRLIFE_PIVOTAL_LOOP_H

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "call_boundary.h"
#include "kernel_path.h"
#include "line_fit.h"
#include "pivotal_lanes.h"
#include "pivotal_outputs.h"
#include "storage.h"

namespace mrrlife {

// The design of a call, fixed for all its samples: the plot coordinates u
// of the n ranks (the regressor of every fit) and zp of the m
// unreliabilities at which the pivots are taken.
struct Design {
  std::size_t n = 0, m = 0;
  core::Storage<double> u, zp;
};

// Build the design with the plot's linearisation of an unreliability.
template <typename Linearise>
void build_design(const DoubleVector& ranks, const DoubleVector& probs, Linearise linearise,
                  Design& d) {
  d.n = static_cast<std::size_t>(ranks.size());
  d.m = static_cast<std::size_t>(probs.size());
  allocate(d.u, d.n);
  allocate(d.zp, d.m);
  double* u = d.u.get();
  double* z = d.zp.get();
  const std::size_t n = d.n, m = d.m;
  protected_call([&] {
    for (std::size_t i = 0; i < n; ++i) u[i] = linearise(ranks[i]);
    for (std::size_t j = 0; j < m; ++j) z[j] = linearise(probs[j]);
    return R_NilValue;
  });
}

// Refuse ranks whose plot coordinates are all equal (two or more), as the
// line fit of every sample would be refused: before any sample is drawn.
template <typename Linearise>
void require_spread(const DoubleVector& ranks, Linearise linearise) {
  const std::size_t n = static_cast<std::size_t>(ranks.size());
  if (n < 2) return;
  bool flat = true;
  protected_call([&] {
    const double u0 = linearise(ranks[0]);
    for (std::size_t i = 1; i < n && flat; ++i) flat = linearise(ranks[i]) == u0;
    return R_NilValue;
  });
  if (flat) matrix_failure(Failure::runtime_error, text::no_solution);
}

// The rule of every simulated fit: the least-squares line, or with
// fixed_slope > 0 the line of that slope through the points, whose
// intercept is (sum(v) - slope sum(u)) / n, the mean of v - slope u.
struct LineRule {
  double fixed_slope = 0.0;
  bool fixed() const { return fixed_slope > 0.0; }
};

// The line of slope b1 through (u, v), su the sum of the n values u.
inline core::Line fixed_slope_line(double su, const double* v, std::size_t n, double b1) {
  double sv = 0.0;
  for (std::size_t i = 0; i < n; ++i) sv += v[i];
  return core::Line{(sv - b1 * su) / static_cast<double>(n), b1};
}

// A sample generator fills one simulated sample into a buffer the loop owns:
//
//   std::size_t size() const;  // n, the values of a sample, as many as design rows
//   bool next(double* v);      // v[0..n) ascending: the responses of the fit;
//                              // false when a value is not finite
//
// It draws from R's stream inside the call's random-number bracket and
// allocates its working storage once, when it is made.

// S samples from the generator: each fitted at the design, its R-squared
// written to simR2 and its pivots (zp_j - b0) / b1 to simPivot as the
// options ask, with a progress line each time the whole percentage of
// samples done grows.  sim must be allocated for S samples and m points.
template <class Generator>
void simulate(const Design& design, Generator& generator, const Options& opt, bool progress,
              Simulation& sim, const LineRule& rule = LineRule()) {
  const std::size_t n = design.n, m = design.m;
  const std::uint32_t S = sim.S;
  const double* u = design.u.get();
  const double* z = design.zp.get();
  // a rank axis without spread fits no line: the first sample fails
  const core::LineDesign line_design(u, n, true);
  const bool fixed = rule.fixed();
  double su = 0.0;
  for (std::size_t i = 0; i < n; ++i) su += u[i];

  core::Storage<double> sample;
  allocate(sample, n);
  double* v = sample.get();

  const bool want_r2 = opt.want_r2(), want_pivot = opt.want_pivot();
  double* r2 = sim.r2();
  double* pivot = sim.pivot();
  // the fit of sample l, v its responses
  const auto fit_one = [&](const double* v, std::size_t l) {
    const core::Line line = fixed ? fixed_slope_line(su, v, n, rule.fixed_slope)
                                  : line_coefficients(line_design, v);
    if (want_r2) r2[l] = line_r_squared(u, v, n, line);
    if (want_pivot)
      for (std::size_t j = 0; j < m; ++j) pivot[j * S + l] = (z[j] - line.b0) / line.b1;
  };
  // Interrupts are looked for between samples: after each progress line,
  // every 4096 samples, and after every 65536 values drawn, so that a run
  // of large samples stops within a fraction of a second too.
  int last = 0;
  std::size_t drawn = 0;
  const auto done = [&](std::uint64_t k) {
    drawn += n + 1;
    bool look = drawn >= 65536 || (k & 4095u) == 0;
    if (progress) {
      const int figure = static_cast<int>((100u * k) / S);
      if (figure > last) {
        progress_line(figure);
        look = true;
      }
      last = figure;
    }
    if (look) {
      drawn = 0;
      check_interrupt();
    }
  };

  std::uint64_t k = 1;
#if defined(MRRLIFE_HAVE_SSE2)
  // On the vector paths samples are drawn, one after the other, as many as
  // the fit has lanes, and fitted side by side with the same numbers: four
  // at a time on the AVX2 path, then two, and the last alone.  A sample
  // that is not finite stops the call once the samples before it are done,
  // as on the scalar path.
  if (core::kernel_path() >= core::KernelPath::sse2 && !fixed && n > 2 &&
      !line_design.singular()) {
    core::Storage<double> more;
    allocate(more, 3 * n);
    double* const lane[4] = {v, more.get(), more.get() + n, more.get() + 2 * n};
    // the next `count` samples into lane[0..count)
    const auto draw = [&](std::size_t count) {
      for (std::size_t j = 0; j < count; ++j) {
        if (generator.next(lane[j])) continue;
        for (std::size_t i = 0; i < j; ++i) {
          fit_one(lane[i], static_cast<std::size_t>(k - 1 + i));
          done(k + i);
        }
        matrix_failure(Failure::logic_error, text::non_finite_sort);
      }
    };
    const auto run = [&](auto& lanes) {
      constexpr std::size_t L = std::remove_reference<decltype(lanes)>::type::lanes;
      if (!lanes.prepare(line_design)) return;
      for (; k + (L - 1) <= S; k += L) {
        const std::size_t l = static_cast<std::size_t>(k - 1);
        draw(L);
        lanes.fit(lane, want_r2, r2 + l, want_pivot, z, m, pivot + l, S);
        for (std::size_t i = 0; i < L; ++i) done(k + i);
      }
    };
#if defined(MRRLIFE_HAVE_AVX2)
    if (core::kernel_path() == core::KernelPath::avx2) {
      core::LineLanesFit<4> four;
      run(four);
    }
#endif
    core::LineLanesFit<2> two;
    run(two);
  }
#endif
  for (; k <= S; ++k) {
    if (!generator.next(v)) matrix_failure(Failure::logic_error, text::non_finite_sort);
    fit_one(v, static_cast<std::size_t>(k - 1));
    done(k);
  }
}

}  // namespace mrrlife

#endif
