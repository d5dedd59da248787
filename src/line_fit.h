// The least-squares line fit of a probability plot: v ~ b0 + b1 * u, with its R-squared.
#ifndef MRRLIFE_LINE_FIT_H
#define MRRLIFE_LINE_FIT_H

#include <cmath>
#include <cstddef>

#include "call_boundary.h"

namespace mrrlife {
namespace core {

// The Weibull plot ordinate of an unreliability F, ln(-ln(1 - F)).  For
// small F, 1 - F drops the digits of F (at 1e-16 the ordinate is off by
// 0.8, below 5.6e-17 it is -Inf), so there it is taken as
// ln(-log1p(-F)).  From 1e-7 up the reciprocal first, then the two
// logarithms, ln(ln(1/(1 - F))), is within 1e-10 (relative) of that and
// is kept, so that fits and simulations at such ranks and unreliabilities
// give the numbers of earlier versions bit for bit.
inline double weibull_ordinate(double F) {
  if (F > 0.0 && F < 1e-7) return std::log(-std::log1p(-F));
  const double q = 1.0 / (1.0 - F);
  return std::log(std::log(q));
}

// True when the m >= 2 values u all equal the first: a line fit on them as
// the regressor has no slope to find.  NaN counts as a difference.
inline bool no_spread(const double* u, std::size_t m) {
  if (m < 2) return false;
  for (std::size_t i = 1; i < m; ++i)
    if (!(u[i] == u[0])) return false;
  return true;
}

struct Line {
  double b0;  // intercept
  double b1;  // slope
};

// The m x 2 design [1, u] of a line fit, prepared once for any number of
// responses v, and the solution of [1, u] b = v:
//   m > 2: least squares by a Householder QR of the two columns, as LAPACK's
//          dgels does it (reflection of the ones column, then of the rest of
//          the regressor column), applied to v without forming Q;
//   m = 2: the exact solution of the square system;
//   m = 1: the minimum-norm solution;
//   m = 0: b = (0, 0).
// The design is exactly singular when R has a zero diagonal, or the square
// system a zero determinant; solve() then returns false.  Non-finite input
// is not tested: it runs through the arithmetic and gives non-finite
// coefficients.  With need_spread, a regressor whose m >= 2 values are all
// equal is singular too, whatever rounding leaves of R.  u must outlive
// the design; nothing is allocated.
class LineDesign {
public:
  LineDesign(const double* u, std::size_t m, bool need_spread = false) : u_(u), m_(m) {
    if (m < 2) return;
    if (need_spread && no_spread(u, m)) {
      singular_ = true;
      return;
    }
    if (m == 2) {
      det_ = u[1] - u[0];
      singular_ = det_ == 0.0;
      return;
    }
    // First reflection, H0 = I - tau0 w w' with w = (1, c, ..., c), maps the
    // ones column to (beta0, 0, ..., 0).
    beta0_ = -std::sqrt(static_cast<double>(m));
    tau0_ = (beta0_ - 1.0) / beta0_;
    c_ = 1.0 / (1.0 - beta0_);
    double su = 0.0;
    for (std::size_t i = 1; i < m; ++i) su += u[i];
    const double wu = u[0] + c_ * su;  // w'u
    r01_ = u[0] - tau0_ * wu;
    ku_ = tau0_ * c_ * wu;  // H0 u = u - ku on rows 1..m-1

    // Second reflection on rows 1..m-1 of the transformed regressor column.
    const double alpha1 = u[1] - ku_;
    double xx = 0.0;
    for (std::size_t i = 2; i < m; ++i) {
      const double ui = u[i] - ku_;
      xx += ui * ui;
    }
    reflect_ = xx != 0.0;
    if (!reflect_) {
      r11_ = alpha1;  // nothing to annihilate: H1 = I
    } else {
      const double beta1 = -std::copysign(std::hypot(alpha1, std::sqrt(xx)), alpha1);
      tau1_ = (beta1 - alpha1) / beta1;
      c1_ = 1.0 / (alpha1 - beta1);
      r11_ = beta1;
    }
    singular_ = r11_ == 0.0;
  }

  bool singular() const { return singular_; }

  // The two reflections of a design of m > 2 rows, for fits that repeat
  // solve()'s arithmetic elsewhere (several responses side by side).
  struct Reflections {
    const double* u;
    std::size_t m;
    bool reflect;
    double beta0, tau0, c, r01, ku, r11, tau1, c1;
  };
  Reflections reflections() const {
    return Reflections{u_, m_, reflect_, beta0_, tau0_, c_, r01_, ku_, r11_, tau1_, c1_};
  }

  // The coefficients of the fit of v (m values); false when singular.
  bool solve(const double* v, Line& out) const {
    const double* u = u_;
    const std::size_t m = m_;
    if (m == 0) {
      out.b0 = 0.0;
      out.b1 = 0.0;
      return true;
    }
    if (m == 1) {
      const double s = 1.0 + u[0] * u[0];
      out.b0 = v[0] / s;
      out.b1 = v[0] * u[0] / s;
      return true;
    }
    if (singular_) return false;
    if (m == 2) {
      out.b1 = (v[1] - v[0]) / det_;
      out.b0 = (u[1] * v[0] - u[0] * v[1]) / det_;
      return true;
    }
    double sv = 0.0;
    for (std::size_t i = 1; i < m; ++i) sv += v[i];
    const double wv = v[0] + c_ * sv;  // w'v
    const double qv0 = v[0] - tau0_ * wv;
    const double kv = tau0_ * c_ * wv;
    const double v1 = v[1] - kv;
    double qv1 = v1;
    if (reflect_) {
      double xv = 0.0;
      for (std::size_t i = 2; i < m; ++i) xv += (u[i] - ku_) * (v[i] - kv);
      qv1 = v1 - tau1_ * (v1 + c1_ * xv);
    }
    out.b1 = qv1 / r11_;
    out.b0 = (qv0 - r01_ * out.b1) / beta0_;
    return true;
  }

private:
  const double* u_;
  std::size_t m_;
  bool singular_ = false;
  bool reflect_ = false;
  double det_ = 0.0;
  double beta0_ = 0.0, tau0_ = 0.0, c_ = 0.0, r01_ = 0.0, ku_ = 0.0;
  double r11_ = 0.0, tau1_ = 0.0, c1_ = 0.0;
};

// The coefficients of one fit of v on [1, u].
inline bool solve_line(const double* u, const double* v, std::size_t m, Line& out) {
  return LineDesign(u, m).solve(v, out);
}

// (SST - SSE) / SST of the fitted line, in exactly this form and without a
// guard for SST = 0.  Needs m > 0.
inline double r_squared(const double* u, const double* v, std::size_t m, const Line& b) {
  double sse = 0.0, sum = 0.0;
  for (std::size_t i = 0; i < m; ++i) {
    const double r = v[i] - (b.b0 + b.b1 * u[i]);
    sse += r * r;
    sum += v[i];
  }
  const double mean = sum / static_cast<double>(m);
  double sst = 0.0;
  for (std::size_t i = 0; i < m; ++i) {
    const double d = v[i] - mean;
    sst += d * d;
  }
  return (sst - sse) / sst;
}

}  // namespace core

// The fit result of a regression: intercept, slope and R-squared.
struct LineFit {
  double b0;
  double b1;
  double r2;
};

// The two steps of the line fit with the failures of the matrix-library
// layer: a singular system; an R-squared over no rows (whose mean has no
// elements).
inline core::Line line_coefficients(const core::LineDesign& design, const double* v) {
  core::Line b;
  if (!design.solve(v, b)) matrix_failure(Failure::runtime_error, text::no_solution);
  return b;
}

inline core::Line line_coefficients(const double* u, const double* v, std::size_t m) {
  return line_coefficients(core::LineDesign(u, m), v);
}

inline double line_r_squared(const double* u, const double* v, std::size_t m, const core::Line& b) {
  if (m == 0) matrix_failure(Failure::logic_error, text::empty_mean);
  return core::r_squared(u, v, m, b);
}

// The line fit: coefficients, then R-squared.
inline LineFit fit_line(const double* u, const double* v, std::size_t m) {
  const core::Line b = line_coefficients(u, v, m);
  return LineFit{b.b0, b.b1, line_r_squared(u, v, m, b)};
}

}  // namespace mrrlife

#endif
