// Rank regression of any family of the table: the line u = mu + sigma y of a
// probability plot, with u the family's scale of the life and y its rank
// axis, fitted in either direction, with sigma free or fixed.
#ifndef MRRLIFE_RANK_REGRESSION_H
#define MRRLIFE_RANK_REGRESSION_H

#include <cstddef>

namespace mrrlife {
namespace core {

enum class Regress {
  x_on_y,  // u on y: residuals in u
  y_on_x   // y on u: residuals in y
};

struct RankLine {
  double mu;
  double sigma;
  double r2;
};

// The line of slope sigma (fixed) through the points (y, u): the same
// intercept mu = mean(u - sigma y) minimises the squared residuals in both
// directions.  R-squared is that of the line drawn, 1 - SSE / SST with the
// residuals and the total sum of squares of the regression's response (u
// for X on Y, y for Y on X): it equals the squared correlation of the
// points only when their own slope is sigma, and is below zero when the
// line fits worse than the response's mean.  Needs m > 0.
inline RankLine fixed_scale_line(const double* y, const double* u, std::size_t m, double sigma,
                                 Regress direction) {
  const double md = static_cast<double>(m);
  double su = 0.0, sy = 0.0;
  for (std::size_t i = 0; i < m; ++i) {
    su += u[i];
    sy += y[i];
  }
  const double mu = (su - sigma * sy) / md;
  const double mean = (direction == Regress::x_on_y ? su : sy) / md;
  double sse = 0.0, sst = 0.0;
  for (std::size_t i = 0; i < m; ++i) {
    const double fit = mu + sigma * y[i];
    const double r = direction == Regress::x_on_y ? u[i] - fit : (fit - u[i]) / sigma;
    const double d = (direction == Regress::x_on_y ? u[i] : y[i]) - mean;
    sse += r * r;
    sst += d * d;
  }
  return RankLine{mu, sigma, (sst - sse) / sst};
}

}  // namespace core
}  // namespace mrrlife

#endif
