// Test probes of the kernels: the path in use, a rank sort, a selection, a block of exponentials.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "call_boundary.h"
#include "kernel_path.h"
#include "order_select.h"
#include "r_stream.h"
#include "small_sort.h"

// The kernel path chosen at load: "scalar", "sse2" or "avx2".
extern "C" SEXP mrrlife_kernel() {
  BEGIN_RCPP
  return Rf_mkString(mrrlife::core::kernel_name(mrrlife::core::kernel_path()));
  END_RCPP
}

// x (at most 32 values, no NaN) sorted by the rank count of the path in use.
extern "C" SEXP mrrlife_rank_sort_probe(SEXP x) {
  BEGIN_RCPP
  using namespace mrrlife;
  const DoubleVector v(x);
  const std::size_t n = static_cast<std::size_t>(v.size());
  if (n > core::rank_sort_limit) fail(Failure::invalid_argument, "'x' has more than 32 values");
  for (std::size_t i = 0; i < n; ++i)
    if (std::isnan(v[i])) fail(Failure::invalid_argument, "'x' holds NaN");
  std::vector<double> in(core::padded(n), std::numeric_limits<double>::infinity());
  std::copy(v.data(), v.data() + n, in.begin());
  std::vector<std::int64_t> rank(core::padded(n));
  Rcpp::NumericVector out = numeric_result(static_cast<R_xlen_t>(n));
  core::rank_sort(in.data(), n, out.begin(), rank.data());
  return out;
  END_RCPP
}

// The values at the 1-based ascending positions pos (one to three) of
// sort(x), x finite, selected as the summaries select them: on a copy of
// the first pass's candidates, or with `in_place` on x's values in place.
extern "C" SEXP mrrlife_select_probe(SEXP x, SEXP pos, SEXP in_place) {
  BEGIN_RCPP
  using namespace mrrlife;
  const DoubleVector v(x), p(pos);
  const std::size_t n = static_cast<std::size_t>(v.size());
  const std::size_t count = static_cast<std::size_t>(p.size());
  const bool same_array = single_logical(in_place);
  if (count < 1 || count > 3) fail(Failure::invalid_argument, "'pos' must have 1 to 3 elements");
  std::vector<std::size_t> at(count);
  for (std::size_t k = 0; k < count; ++k) {
    if (!(p[k] >= 1.0 && p[k] <= static_cast<double>(n)) || (k > 0 && p[k] < p[k - 1]))
      fail(Failure::invalid_argument, "'pos' must be ascending positions of 'x'");
    at[k] = static_cast<std::size_t>(p[k]) - 1;
  }
  for (std::size_t i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) fail(Failure::invalid_argument, "'x' holds values that are not finite");
  std::vector<double> a(v.data(), v.data() + n);
  core::SelectScratch scratch;
  allocate(scratch.sample, core::SelectScratch::capacity);
  if (!same_array) scratch.reserve(n);
  Rcpp::NumericVector out = numeric_result(static_cast<R_xlen_t>(count));
  core::select_positions(a.data(), n, at.data(), count, out.begin(), scratch);
  return out;
  END_RCPP
}

// n standard exponentials from R's generator in its current state, drawn as
// the pattern samples draw them, in calls of `block` values: the inline
// stream under the Mersenne-Twister, R's exp_rand() otherwise.
extern "C" SEXP mrrlife_exp_probe(SEXP n_, SEXP block_) {
  BEGIN_RCPP
  using namespace mrrlife;
  const std::uint32_t n = single_count(n_);
  const std::uint32_t block = single_count(block_);
  if (block < 1) fail(Failure::invalid_argument, "'block' must be positive");
  Rcpp::NumericVector out = numeric_result(static_cast<R_xlen_t>(n));
  RandomBracket bracket;
  {
    core::ExpStream stream;
    double* x = out.begin();
    for (std::uint64_t i = 0; i < n; i += block)
      stream.exponentials(x + i, static_cast<std::size_t>(std::min<std::uint64_t>(block, n - i)));
  }
  bracket.close();
  return out;
  END_RCPP
}
