// A life distribution over a vector of working parameters eta, for the
// general maximum-likelihood engine: each primitive gives its value at one
// time with the gradient and Hessian in eta.  Location-scale families use
// eta = (mu, ln sigma); the others their own working parameters (each on
// the whole real line, e.g. the log of a positive parameter).
#ifndef MRRLIFE_THETA_FAMILY_H
#define MRRLIFE_THETA_FAMILY_H

namespace mrrlife {
namespace engine {

constexpr int max_par = 4;

// A value with its gradient g[j] = dv/deta_j and Hessian h[j + max_par * k].
struct Deriv {
  double v;
  double g[max_par];
  double h[max_par * max_par];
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
};

}  // namespace engine
}  // namespace mrrlife

#endif
