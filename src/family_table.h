// The life-distribution families: each a location-scale model of a standard
// distribution on ln t or on t, with an optional threshold and a fixed scale.
// Everything the fits, the simulations and the papers need to know of a
// family is here; the rest of the library asks this table.
#ifndef MRRLIFE_FAMILY_TABLE_H
#define MRRLIFE_FAMILY_TABLE_H

#include <Rmath.h>

#include <cmath>
#include <cstring>

#include "logistic_quantile.h"
#include "normal_quantile.h"

namespace mrrlife {
namespace family {

// The standard distributions G of z = (u - mu) / sigma.
enum class Base : int { sev = 0, normal = 1, logistic = 2 };

struct Family {
  const char* name;     // as dist = takes it in R
  Base base;
  bool log_scale;       // u = ln(t - t0) when true, u = t - t0 otherwise
  bool positive;        // lives (of t - t0) must be > 0; a lower bound of 0 is none
  bool threshold;       // t0 is a parameter (zero otherwise)
  double fixed_sigma;   // the scale when it is not a parameter (0: free)
  const char* plain;    // the family without threshold and fixed scale, whose paper it uses
};

// One entry a family.  The R table (R/families.R) has the same names.
constexpr Family table[] = {
    // name, base, log_scale, positive, threshold, fixed_sigma, plain
    {"weibull", Base::sev, true, true, false, 0.0, "weibull"},
    {"lognormal", Base::normal, true, true, false, 0.0, "lognormal"},
    {"loglogistic", Base::logistic, true, true, false, 0.0, "loglogistic"},
    {"exponential", Base::sev, true, true, false, 1.0, "weibull"},
    {"normal", Base::normal, false, false, false, 0.0, "normal"},
    {"sev", Base::sev, false, false, false, 0.0, "sev"},
    {"logistic", Base::logistic, false, false, false, 0.0, "logistic"},
    {"weibull3", Base::sev, true, true, true, 0.0, "weibull"},
    {"lognormal3", Base::normal, true, true, true, 0.0, "lognormal"},
    {"loglogistic3", Base::logistic, true, true, true, 0.0, "loglogistic"},
    {"exponential2", Base::sev, true, true, true, 1.0, "weibull"},
};

constexpr int table_size = static_cast<int>(sizeof(table) / sizeof(table[0]));

// Whether the standard density of `base` is log-concave (then so are its
// ln G and ln(1 - G), and ln(G(b) - G(a)) jointly in (a, b)): the
// log-likelihood of untruncated units is then concave in
// (1 / sigma, mu / sigma).  All three bases are.
constexpr bool log_concave(Base base) {
  return base == Base::sev || base == Base::normal || base == Base::logistic;
}

// The entry of `name`, or nullptr.
inline const Family* find(const char* name) {
  for (const Family& f : table)
    if (std::strcmp(f.name, name) == 0) return &f;
  return nullptr;
}

// A function of z with its first two derivatives in z.
struct Value3 {
  double v, d1, d2;
};

namespace detail {

constexpr double log_sqrt_2pi = 0.918938533204672741780329736406;

// ln(1 - exp(-x)) for x > 0, accurate for every x.
inline double log1mexp(double x) {
  return x <= 0.693147180559945309417 ? std::log(-std::expm1(-x)) : std::log1p(-std::exp(-x));
}

// The standard logistic at z from one exponential, e = exp(-|z|): F = G(z),
// S = 1 - G(z), each to full relative accuracy, and ln(1 + e), so that
// ln S = -(max(z, 0) + ln(1 + e)) and ln F = -(max(-z, 0) + ln(1 + e)).
struct Logistic {
  double F, S, log1pe;
  explicit Logistic(double z) {
    const double e = std::exp(-std::fabs(z));
    const double big = 1.0 / (1.0 + e), small = e * big;
    F = z >= 0.0 ? big : small;
    S = z >= 0.0 ? small : big;
    log1pe = std::log1p(e);
  }
};

}  // namespace detail

// ---------------------------------------------------------------------------
// The standard distributions: log density, log survivor and log
// distribution function, each with its derivatives, accurate in both tails;
// the quantile of a probability and of a log survivor probability.

// ln g(z)
inline Value3 log_density(Base b, double z) {
  switch (b) {
  case Base::sev: {
    const double e = std::exp(z);
    return {z - e, 1.0 - e, -e};
  }
  case Base::normal:
    return {-0.5 * z * z - detail::log_sqrt_2pi, -z, -1.0};
  case Base::logistic: {
    // g = F S, with F = 1 / (1 + e^-z)
    const detail::Logistic l(z);
    return {-std::fabs(z) - 2.0 * l.log1pe, l.S - l.F, -2.0 * l.F * l.S};
  }
  }
  return {NAN, NAN, NAN};
}

// ln(1 - G(z))
inline Value3 log_survivor(Base b, double z) {
  switch (b) {
  case Base::sev: {
    const double e = std::exp(z);
    return {-e, -e, -e};
  }
  case Base::normal: {
    const double ls = ::Rf_pnorm5(z, 0.0, 1.0, 0, 1);
    const double h = std::exp(-0.5 * z * z - detail::log_sqrt_2pi - ls);  // hazard
    return {ls, -h, -h * (h - z)};
  }
  case Base::logistic: {
    const detail::Logistic l(z);
    return {-(std::fmax(z, 0.0) + l.log1pe), -l.F, -l.F * l.S};
  }
  }
  return {NAN, NAN, NAN};
}

// ln G(z)
inline Value3 log_cdf(Base b, double z) {
  switch (b) {
  case Base::sev: {
    const double e = std::exp(z);
    const double lf = detail::log1mexp(e);
    const double r = std::exp(z - e - lf);  // g / G
    return {lf, r, r * (1.0 - e - r)};
  }
  case Base::normal: {
    const double lf = ::Rf_pnorm5(z, 0.0, 1.0, 1, 1);
    const double r = std::exp(-0.5 * z * z - detail::log_sqrt_2pi - lf);
    return {lf, r, -r * (r + z)};
  }
  case Base::logistic: {
    const detail::Logistic l(z);
    return {-(std::fmax(-z, 0.0) + l.log1pe), l.S, -l.F * l.S};
  }
  }
  return {NAN, NAN, NAN};
}

// G^-1(p), accurate as p goes to 0.
inline double quantile(Base b, double p) {
  switch (b) {
  case Base::sev: return std::log(-std::log1p(-p));
  case Base::normal: return ::Rf_qnorm5(p, 0.0, 1.0, 1, 0);
  case Base::logistic: return std::log(p) - std::log1p(-p);
  }
  return NAN;
}

// The z at which ln(1 - G(z)) = log_s (log_s <= 0), accurate in the upper
// tail; for the normal and the logistic the package's own quantiles, table
// look-ups (normal_quantile.h, logistic_quantile.h).
inline double quantile_log_survivor(Base b, double log_s) {
  switch (b) {
  case Base::sev: return std::log(-log_s);
  case Base::normal: return normal_quantile::quantile_log_survivor(log_s);
  case Base::logistic: return logistic_quantile::quantile_log_survivor(log_s);
  }
  return NAN;
}

// The scale of the data: u = ln(t - t0) or t - t0.
inline double to_scale(const Family& f, double t, double t0 = 0.0) {
  return f.log_scale ? std::log(t - t0) : t - t0;
}

inline double from_scale(const Family& f, double u, double t0 = 0.0) {
  return (f.log_scale ? std::exp(u) : u) + t0;
}

}  // namespace family
}  // namespace mrrlife

#endif
