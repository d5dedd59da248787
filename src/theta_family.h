// A life distribution over a vector of working parameters eta, for the
// general maximum-likelihood engine: each primitive gives its value at one
// time with the gradient and Hessian in eta.  Location-scale families use
// eta = (mu, ln sigma); the others their own working parameters (each on
// the whole real line, e.g. the log of a positive parameter).
//
// Extended for the engine (compatible with aggregate initialisation of the
// first six members): the names of the working parameters and a family's
// own starts, both optional (trailing members, null when not given).
#ifndef MRRLIFE_THETA_FAMILY_H
#define MRRLIFE_THETA_FAMILY_H

#include <cstddef>

namespace mrrlife {
namespace engine {

constexpr int max_par = 4;

// A value with its gradient g[j] = dv/deta_j and Hessian h[j + max_par * k].
struct Deriv {
  double v;
  double g[max_par];
  double h[max_par * max_par];
};

// The units of a fit as given (lower, upper, entry, weight, in the units of
// t), for a family's starts: lower == upper an exact life, upper Inf
// right-censored, lower -Inf (or 0 for a positive family) left-censored.
struct UnitsView {
  const double* lower;
  const double* upper;
  const double* entry;
  const double* weight;
  std::size_t n;
};

// One family.  t is the life on its own scale (t > 0 for positive
// families).  A primitive may leave g and h unset when `order` is 0 and h
// when it is 1.  Log survivor and log CDF are accurate in both tails.
struct ThetaFamily {
  const char* name;
  int npar;
  bool positive;  // lives must be > 0
  void (*log_density)(double t, const double* eta, int order, Deriv* out);
  void (*log_survivor)(double t, const double* eta, int order, Deriv* out);
  void (*log_cdf)(double t, const double* eta, int order, Deriv* out);
  // the names of the working parameters (null: "eta1", "eta2", ...)
  const char* par_names[max_par];
  // starts of eta for the intercept-only model of `units`: writes up to
  // `room` rows of npar values into eta (row after row) and returns their
  // number (null: the engine's own, from the moments of the lives)
  int (*starts)(const UnitsView& units, double* eta, int room);
};

}  // namespace engine
}  // namespace mrrlife

#endif
