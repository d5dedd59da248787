// Rank regression of every family without a threshold: mrrFit.
#include <cmath>
#include <string>
#include <vector>

#include "call_boundary.h"
#include "family_argument.h"
#include "failure_positions.h"
#include "family_table.h"
#include "line_fit.h"
#include "median_rank.h"
#include "rank_regression.h"
#include "sorted_units.h"

namespace mrrlife {
namespace {

const family::Family& family_argument(SEXP family) {
  return family_without_threshold(family, "fit x - t0 by the family without it");
}

RankMethod ranks_argument(SEXP ranks) {
  const std::string r = single_string(ranks);
  if (r == "benard") return RankMethod::benard;
  if (r == "beta") return RankMethod::beta_median;
  fail(Failure::invalid_argument, "'ranks' must be \"benard\" or \"beta\"");
}

core::Regress regress_argument(SEXP regress) {
  const std::string r = single_string(regress);
  if (r == "x_on_y") return core::Regress::x_on_y;
  if (r == "y_on_x") return core::Regress::y_on_x;
  fail(Failure::invalid_argument, "'regress' must be \"x_on_y\" or \"y_on_x\"");
}

// Codes 1 and 0 only, life values the family's scale takes, at least two
// failures at two life values or more.
void check_units(const DoubleVector& life, const DoubleVector& codes, const family::Family& f) {
  require_same_units(life.size(), codes.size());
  R_xlen_t failures = 0;
  double first = 0.0;
  bool spread = false;
  for (R_xlen_t i = 0; i < life.size(); ++i) {
    const double t = life[i], e = codes[i];
    if (!std::isfinite(t) || (f.positive && !(t > 0.0)))
      fail(Failure::invalid_argument, f.positive ? "'x' must hold positive, finite life values"
                                                  : "'x' must hold finite life values");
    if (e != 0.0 && e != 1.0)
      fail(Failure::invalid_argument, "'event' must be 1 (failure) or 0 (suspension)");
    if (e == 1.0) {
      if (failures == 0) first = t;
      spread = spread || t != first;
      ++failures;
    }
  }
  if (failures < 2) fail(Failure::invalid_argument, "fewer than two failures: no line can be fitted");
  if (!spread)
    fail(Failure::invalid_argument, "all failures have the same life value: no line can be fitted");
}

}  // namespace
}  // namespace mrrlife

// The line u = mu + sigma y of the failures, the k-th failure in data order
// at the k-th median rank: c(mu, sigma, R-squared).
extern "C" SEXP mrrFit(SEXP x, SEXP event, SEXP family, SEXP ranks, SEXP regress) {
  BEGIN_RCPP
  using namespace mrrlife;
  const DoubleVector life(x);
  const DoubleVector codes(event);
  const family::Family& f = family_argument(family);
  const RankMethod method = ranks_argument(ranks);
  const core::Regress direction = regress_argument(regress);
  check_units(life, codes, f);

  // codes 0 and 1: a median rank for each failure
  const R_xlen_t m = rank_count(codes.data(), codes.size());
  const std::vector<R_xlen_t> rows = failure_positions(codes, m);
  const std::size_t n = static_cast<std::size_t>(m);
  std::vector<double> y(n), u(n);
  if (method == RankMethod::benard) {
    // the axis of each rank as it comes: no vector of the ranks
    benard_ranks(codes.data(), codes.size(), m, [&](R_xlen_t k, R_xlen_t, double F) {
      y[static_cast<std::size_t>(k)] = family::quantile(f.base, F);
    });
  } else {
    const Rcpp::NumericVector F = median_ranks(codes.sexp(), method);
    for (std::size_t k = 0; k < n; ++k) y[k] = family::quantile(f.base, F[static_cast<R_xlen_t>(k)]);
  }
  for (std::size_t k = 0; k < n; ++k) u[k] = family::to_scale(f, life[rows[k]]);

  core::RankLine line;
  if (f.fixed_sigma > 0.0) {
    line = core::fixed_scale_line(y.data(), u.data(), n, f.fixed_sigma, direction);
  } else if (direction == core::Regress::x_on_y) {
    const LineFit l = fit_line(y.data(), u.data(), n);
    line = core::RankLine{l.b0, l.b1, l.r2};
  } else {
    const LineFit l = fit_line(u.data(), y.data(), n);
    line = core::RankLine{-l.b0 / l.b1, 1.0 / l.b1, l.r2};
  }
  // lives near the largest double overflow the sums of the line
  if (!(std::isfinite(line.mu) && std::isfinite(line.sigma) && std::isfinite(line.r2)))
    fail(Failure::runtime_error,
         "the rank-regression line is not finite: the lives overflow the sums of the fit "
         "(rescale them)");
  Rcpp::NumericVector out = numeric_result(3);
  out[0] = line.mu;
  out[1] = line.sigma;
  out[2] = line.r2;
  return out;
  END_RCPP
}

// The rank-regression fits of many groups of plain failures and suspensions
// in one call, each as mrrFit (or, with `plot`, MRRw2pXonY) fits the group
// alone, its units in the order of life: `x` (double) and `event` (NULL
// for all failed, else doubles 0 or 1), `group` the group of each unit (1
// to `groups`); family a family without threshold or fixed scale; ranks
// and regress as mrrFit takes them; plot TRUE for the Weibull plot's own
// ordinate (X on Y, Benard's ranks). Returns a matrix with a row per group:
// mu, sigma, R-squared and the numbers of units and of failures; or NULL
// where a value is one the R callers report or a group has too few
// failures, all at one life, or no finite line: the R callers then fit
// the groups one by one, which says which and why.
extern "C" SEXP mrrFitGroups(SEXP x, SEXP event, SEXP group, SEXP groups, SEXP family,
                             SEXP ranks, SEXP regress, SEXP plot) {
  BEGIN_RCPP
  using namespace mrrlife;
  const family::Family& f = family_argument(family);
  const RankMethod method = ranks_argument(ranks);
  const core::Regress direction = regress_argument(regress);
  const bool weibull_plot = single_logical(plot);
  const int G = single_integer(groups);
  if (f.fixed_sigma > 0.0) fail(Failure::invalid_argument, "'family' must have a free scale");
  if (weibull_plot && !(method == RankMethod::benard && direction == core::Regress::x_on_y))
    fail(Failure::invalid_argument, "'plot' needs Benard's ranks and X on Y");
  GroupedUnits gu;
  if (!grouped_units(x, event, group, G, f.log_scale, gu)) return R_NilValue;
  const std::vector<std::size_t>& start = gu.start;
  const std::vector<double>& life = gu.life;
  const std::vector<unsigned char>& dead = gu.failed;
  const std::size_t rows = static_cast<std::size_t>(G);
  std::vector<double> cells(rows * 5), y, u;
  for (int g = 0; g < G; ++g) {
    if (g % 1024 == 0) check_interrupt();
    const std::size_t a = start[g], m = start[g + 1] - a;
    // Johnson's adjusted ranks of the failures, as median_ranks() takes them
    const double N = static_cast<double>(m);
    double adjusted = 0.0, first = 0.0;
    bool spread = false;
    y.clear();
    u.clear();
    for (std::size_t j = 1; j <= m; ++j) {
      if (!dead[a + j - 1]) continue;
      const double t = life[a + j - 1];
      if (u.empty()) first = t;
      spread = spread || t != first;
      const double r = static_cast<double>(m - j + 1);
      adjusted = ((adjusted * r) + N + 1.0) / (r + 1.0);
      double F;
      if (method == RankMethod::benard) {
        F = (adjusted - 0.3) / (N + 0.4);
      } else {
        const double shape1 = adjusted, shape2 = N - adjusted + 1.0;
        double q = 0.0;
        protected_call([&] { q = R::qbeta(0.5, shape1, shape2, 1, 0); return R_NilValue; });
        F = q;
      }
      y.push_back(weibull_plot ? core::weibull_ordinate(F) : family::quantile(f.base, F));
      u.push_back(family::to_scale(f, t));
    }
    if (u.size() < 2 || !spread) return R_NilValue;
    core::RankLine line;
    if (direction == core::Regress::x_on_y) {
      const LineFit l = fit_line(y.data(), u.data(), u.size());
      line = core::RankLine{l.b0, l.b1, l.r2};
    } else {
      const LineFit l = fit_line(u.data(), y.data(), u.size());
      line = core::RankLine{-l.b0 / l.b1, 1.0 / l.b1, l.r2};
    }
    if (!(std::isfinite(line.mu) && std::isfinite(line.sigma) && std::isfinite(line.r2)))
      return R_NilValue;
    cells[g] = line.mu;
    cells[rows + g] = line.sigma;
    cells[2 * rows + g] = line.r2;
    cells[3 * rows + g] = N;
    cells[4 * rows + g] = static_cast<double>(u.size());
  }
  return numeric_matrix(cells.data(), G, 5);
  END_RCPP
}
