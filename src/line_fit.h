// The least-squares line fit of a probability plot: v ~ b0 + b1 * u, with its R-squared.
#ifndef MRRLIFE_LINE_FIT_H
#define MRRLIFE_LINE_FIT_H

#include <cmath>
#include <cstddef>

#include "call_boundary.h"

namespace mrrlife {
namespace core {

// The Weibull plot ordinate of an unreliability F: ln(ln(1/(1 - F))), the
// reciprocal first, then the two logarithms.
inline double weibull_ordinate(double F) {
  const double q = 1.0 / (1.0 - F);
  return std::log(std::log(q));
}

struct Line {
  double b0;  // intercept
  double b1;  // slope
};

// Solve the m x 2 system [1, u] b = v.
//   m > 2: least squares by a Householder QR of the two columns, as LAPACK's
//          dgels does it (reflection of the ones column, then of the rest of
//          the regressor column), applied to v without forming Q;
//   m = 2: the exact solution of the square system;
//   m = 1: the minimum-norm solution;
//   m = 0: b = (0, 0).
// Returns false when the system is exactly singular (a zero diagonal of R,
// or a zero determinant of the square system).  Non-finite input is not
// tested: it runs through the arithmetic and gives non-finite coefficients.
// Reads u and v twice and allocates nothing.
inline bool solve_line(const double* u, const double* v, std::size_t m, Line& out) {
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
  if (m == 2) {
    const double det = u[1] - u[0];
    if (det == 0.0) return false;
    out.b1 = (v[1] - v[0]) / det;
    out.b0 = (u[1] * v[0] - u[0] * v[1]) / det;
    return true;
  }

  // First reflection, H0 = I - tau0 w w' with w = (1, c, ..., c), maps the
  // ones column to (beta0, 0, ..., 0).
  const double beta0 = -std::sqrt(static_cast<double>(m));
  const double tau0 = (beta0 - 1.0) / beta0;
  const double c = 1.0 / (1.0 - beta0);

  double su = 0.0, sv = 0.0;
  for (std::size_t i = 1; i < m; ++i) {
    su += u[i];
    sv += v[i];
  }
  const double wu = u[0] + c * su;  // w'u
  const double wv = v[0] + c * sv;  // w'v
  const double r01 = u[0] - tau0 * wu;
  const double qv0 = v[0] - tau0 * wv;
  const double ku = tau0 * c * wu;  // H0 u = u - ku on rows 1..m-1
  const double kv = tau0 * c * wv;

  // Second reflection on rows 1..m-1 of the transformed regressor column.
  const double alpha1 = u[1] - ku;
  const double v1 = v[1] - kv;
  double xx = 0.0, xv = 0.0;
  for (std::size_t i = 2; i < m; ++i) {
    const double ui = u[i] - ku;
    xx += ui * ui;
    xv += ui * (v[i] - kv);
  }
  double r11, qv1;
  if (xx == 0.0) {
    r11 = alpha1;  // nothing to annihilate: H1 = I
    qv1 = v1;
  } else {
    const double beta1 = -std::copysign(std::hypot(alpha1, std::sqrt(xx)), alpha1);
    const double tau1 = (beta1 - alpha1) / beta1;
    const double c1 = 1.0 / (alpha1 - beta1);
    r11 = beta1;
    qv1 = v1 - tau1 * (v1 + c1 * xv);
  }
  if (r11 == 0.0) return false;

  out.b1 = qv1 / r11;
  out.b0 = (qv0 - r01 * out.b1) / beta0;
  return true;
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
inline core::Line line_coefficients(const double* u, const double* v, std::size_t m) {
  core::Line b;
  if (!core::solve_line(u, v, m, b)) matrix_failure(Failure::runtime_error, text::no_solution);
  return b;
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
