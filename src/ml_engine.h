// The maximum-likelihood engine over a parameter vector theta: a family of
// the engine's table, a linear predictor per working parameter
// (eta_ij = X_j[i, ] beta_j, or a fixed value), units in the general form;
// the log-likelihood with its analytic gradient and Hessian in theta,
// Newton's method with step halving from several starts to a verified
// maximum, and likelihood-ratio bounds on smooth functions of theta by a
// verified profile search with the constraint eliminated.
#ifndef MRRLIFE_ML_ENGINE_H
#define MRRLIFE_ML_ENGINE_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "ml_likelihood.h"
#include "ml_profile.h"
#include "ml_units.h"
#include "theta_family.h"

namespace mrrlife {
namespace engine {

constexpr double inf = std::numeric_limits<double>::infinity();

// ---------------------------------------------------------------------------
// Units

enum class Kind : unsigned char { exact, right, left, interval };

// The informative units, each with its row in the designs.
struct Units {
  std::vector<double> lo, hi, entry, w;  // entry: -Inf where not truncated
  std::vector<Kind> kind;
  std::vector<std::size_t> row;
  std::size_t rows = 0;  // rows of the designs
};

// The units of n rows in the units of t, checked as the location-scale fit
// checks them; rows of weight 0 and rows that say nothing are dropped.
inline ml::UnitCheck make_units(const ThetaFamily& fam, const UnitsView& in, Units& out) {
  ml::UnitCheck check;
  auto bad = [&](ml::UnitProblem p, std::size_t i) {
    check.problem = p;
    check.index = i;
    return check;
  };
  out.rows = in.n;
  const double none = fam.positive ? 0.0 : -inf;
  for (std::size_t i = 0; i < in.n; ++i) {
    const double lo = in.lower[i], hi = in.upper[i], en = in.entry[i], w = in.weight[i];
    if (std::isnan(lo) || std::isnan(hi) || std::isnan(en)) return bad(ml::UnitProblem::not_a_number, i);
    if (!(w >= 0.0 && w < inf)) return bad(ml::UnitProblem::weight, i);
    if (lo > hi) return bad(ml::UnitProblem::order, i);
    if (fam.positive && lo < 0.0) return bad(ml::UnitProblem::negative, i);
    if (lo == hi && !std::isfinite(lo)) return bad(ml::UnitProblem::exact_infinite, i);
    if (lo == hi && fam.positive && !(lo > 0.0)) return bad(ml::UnitProblem::negative, i);
    const bool truncated = en > none;
    if (truncated && (en > lo || en >= hi)) return bad(ml::UnitProblem::entry_after, i);
    if (w == 0.0) continue;
    const bool no_lower = lo <= none, no_upper = hi == inf;
    if (no_lower && no_upper) continue;
    out.lo.push_back(lo);
    out.hi.push_back(hi);
    out.entry.push_back(truncated ? en : -inf);
    out.w.push_back(w);
    out.row.push_back(i);
    out.kind.push_back(lo == hi ? Kind::exact : no_upper ? Kind::right : no_lower ? Kind::left : Kind::interval);
  }
  return check;
}

// The units grouped by kind as the location-scale checks take them (on t:
// only their order matters there).
inline ml::Units summary(const Units& u) {
  ml::Units d;
  for (std::size_t i = 0; i < u.w.size(); ++i) {
    d.total_weight += u.w[i];
    switch (u.kind[i]) {
    case Kind::exact:
      d.exact.push_back({u.lo[i], u.w[i]});
      d.lo_end = std::max(d.lo_end, u.lo[i]);
      d.hi_end = std::min(d.hi_end, u.lo[i]);
      break;
    case Kind::right:
      d.right.push_back({u.lo[i], u.w[i]});
      d.lo_end = std::max(d.lo_end, u.lo[i]);
      break;
    case Kind::left:
      d.left.push_back({u.hi[i], u.w[i]});
      d.hi_end = std::min(d.hi_end, u.hi[i]);
      break;
    case Kind::interval:
      d.interval.push_back({u.lo[i], u.hi[i], u.w[i]});
      d.lo_end = std::max(d.lo_end, u.lo[i]);
      d.hi_end = std::min(d.hi_end, u.hi[i]);
      break;
    }
  }
  std::sort(d.exact.begin(), d.exact.end(), [](const ml::Point& a, const ml::Point& b) { return a.u < b.u; });
  for (std::size_t i = 0; i < d.exact.size(); ++i)
    if (i == 0 || d.exact[i].u != d.exact[i - 1].u) ++d.distinct_exact;
  return d;
}

// ---------------------------------------------------------------------------
// The model

// The linear predictor of one working parameter: p columns of n rows
// (column-major; x null with p == 1 is the intercept alone), or, with
// p == 0, the fixed value.
struct Design {
  int p = 1;
  const double* x = nullptr;
  double fixed = 0.0;
};

// The form of the population: the family itself; a limited failure
// population, a fraction p = plogis(eta_last) of the family and the rest
// never failing (logit p a working parameter after the family's); a
// mixture w F1 + (1 - w) F2 of two members of the family, working
// parameters (logit w, eta of the first, eta of the second).
enum class Form { plain, lfp, mixture };

constexpr int max_model = 2 * max_par + 1;  // working parameters of a model

struct Model {
  const ThetaFamily* fam = nullptr;
  Form form = Form::plain;
  Design design[max_model];

  int k() const {  // working parameters
    const int m = fam->npar;
    return form == Form::plain ? m : form == Form::lfp ? m + 1 : 2 * m + 1;
  }
  int dim() const {
    int P = 0;
    for (int j = 0; j < k(); ++j) P += design[j].p;
    return P;
  }
};

// A term of a model with its gradient and Hessian in the model's working
// parameters, h[j + max_model * l].
struct MDeriv {
  double v;
  double g[max_model];
  double h[max_model * max_model];
};

namespace detail {

inline void clear(MDeriv& d, int k) {
  d.v = 0.0;
  for (int j = 0; j < k; ++j) d.g[j] = 0.0;
  for (int l = 0; l < k; ++l)
    for (int j = 0; j < k; ++j) d.h[j + max_model * l] = 0.0;
}

inline void clear(Deriv& d, int m) {
  d.v = 0.0;
  for (int j = 0; j < m; ++j) d.g[j] = 0.0;
  for (int j = 0; j < max_par * m; ++j) d.h[j] = 0.0;
}

// A family's term into the model's parameters from `off` on (the rest 0).
inline void embed(const Deriv& f, int m, int off, int k, int order, MDeriv& out) {
  clear(out, k);
  out.v = f.v;
  if (order < 1) return;
  for (int j = 0; j < m; ++j) out.g[off + j] = f.g[j];
  if (order < 2) return;
  for (int l = 0; l < m; ++l)
    for (int j = 0; j < m; ++j) out.h[off + j + max_model * (off + l)] = f.h[j + max_par * l];
}

// log(e^a - e^b), a > b, with derivatives: the difference of two terms on
// the log scale.
inline void log_diff(const Deriv& a, const Deriv& b, int m, int order, Deriv& out) {
  out.v = a.v + ml::detail::log1mexp(a.v - b.v);
  if (order < 1) return;
  const double ea = std::exp(a.v - out.v), eb = std::exp(b.v - out.v);
  for (int j = 0; j < m; ++j) out.g[j] = ea * a.g[j] - eb * b.g[j];
  if (order < 2) return;
  for (int j = 0; j < m; ++j)
    for (int l = 0; l < m; ++l) {
      const int jl = j + max_par * l;
      out.h[jl] = ea * (a.h[jl] + a.g[j] * a.g[l]) - eb * (b.h[jl] + b.g[j] * b.g[l]) - out.g[j] * out.g[l];
    }
}

// ln(1 - e^a), a < 0, in place.
inline void log_one_minus(int k, int order, MDeriv& a) {
  const double v = ml::detail::log1mexp(-a.v);
  const double r = std::exp(a.v - v);  // e^a / (1 - e^a)
  a.v = v;
  if (order < 1) return;
  if (order >= 2)
    for (int l = 0; l < k; ++l)
      for (int j = 0; j < k; ++j) {
        const int jl = j + max_model * l;
        a.h[jl] = -r * a.h[jl] - r * (1.0 + r) * a.g[j] * a.g[l];
      }
  for (int j = 0; j < k; ++j) a.g[j] *= -r;
}

// log(e^a + e^b) into a.
inline void log_add(const MDeriv& b, int k, int order, MDeriv& a) {
  const double top = std::fmax(a.v, b.v);
  const double v = top + std::log1p(std::exp(-std::fabs(a.v - b.v)));
  if (!std::isfinite(top)) {
    if (b.v > a.v) a = b;
    return;
  }
  const double ra = std::exp(a.v - v), rb = std::exp(b.v - v);
  a.v = v;
  if (order < 1) return;
  double g[max_model];
  for (int j = 0; j < k; ++j) g[j] = ra * a.g[j] + rb * b.g[j];
  if (order >= 2)
    for (int l = 0; l < k; ++l)
      for (int j = 0; j < k; ++j) {
        const int jl = j + max_model * l;
        a.h[jl] = ra * (a.h[jl] + a.g[j] * a.g[l]) + rb * (b.h[jl] + b.g[j] * b.g[l]) - g[j] * g[l];
      }
  for (int j = 0; j < k; ++j) a.g[j] = g[j];
}

// ln plogis(x) with its two derivatives.
inline void log_plogis(double x, double& v, double& d1, double& d2) {
  v = x < 0.0 ? x - std::log1p(std::exp(x)) : -std::log1p(std::exp(-x));
  const double p = std::exp(v);
  d1 = x < 0.0 ? 1.0 - p : std::exp(-x) * p;  // 1 - p, without cancellation
  d2 = -p * d1;
}

// ln plogis(+-eta[j]) added to a term: the weight of a part of the population.
inline void add_log_weight(const double* eta, int j, double sign, int order, MDeriv& d) {
  double v, d1, d2;
  log_plogis(sign * eta[j], v, d1, d2);
  d.v += v;
  if (order >= 1) d.g[j] += sign * d1;
  if (order >= 2) d.h[j + max_model * j] += d2;
}

constexpr double log_half = -0.693147180559945309417;
constexpr double narrow = 1e-6;  // an interval whose probability is this small a part of the tail

// One unit's term of the family at eta, without truncation.
inline void family_term(const ThetaFamily& f, Kind kind, double lo, double hi, const double* eta, int order,
                        Deriv& out) {
  const int m = f.npar;
  clear(out, m);
  switch (kind) {
  case Kind::exact: f.log_density(lo, eta, order, &out); break;
  case Kind::right: f.log_survivor(lo, eta, order, &out); break;
  case Kind::left: f.log_cdf(hi, eta, order, &out); break;
  case Kind::interval: {
    Deriv a, b;
    clear(a, m);
    clear(b, m);
    f.log_survivor(lo, eta, order, &a);
    if (a.v < log_half) {
      f.log_survivor(hi, eta, order, &b);
    } else {
      f.log_cdf(hi, eta, order, &a);
      f.log_cdf(lo, eta, order, &b);
    }
    if (a.v - b.v < narrow * std::fabs(a.v) || a.v - b.v < narrow) {
      // the difference is lost to rounding: the density at the midpoint times the width
      f.log_density(0.5 * (lo + hi), eta, order, &out);
      out.v += std::log(hi - lo);
    } else {
      log_diff(a, b, m, order, out);
    }
    break;
  }
  }
}

// ln(w T1 + (1 - w) T2) of the two members' terms T of a mixture.
inline void mixture_sum(const Model& mod, Kind kind, double lo, double hi, const double* eta, int order,
                        MDeriv& out) {
  const ThetaFamily& f = *mod.fam;
  const int m = f.npar, k = mod.k();
  Deriv d;
  MDeriv b;
  family_term(f, kind, lo, hi, eta + 1, order, d);
  embed(d, m, 1, k, order, out);
  add_log_weight(eta, 0, 1.0, order, out);
  family_term(f, kind, lo, hi, eta + 1 + m, order, d);
  embed(d, m, 1 + m, k, order, b);
  add_log_weight(eta, 0, -1.0, order, b);
  log_add(b, k, order, out);
}

// The term of a unit of the model (before truncation).
inline void model_term(const Model& mod, Kind kind, double lo, double hi, const double* eta, int order,
                       MDeriv& out) {
  const ThetaFamily& f = *mod.fam;
  const int m = f.npar, k = mod.k();
  Deriv d;
  switch (mod.form) {
  case Form::plain:
    family_term(f, kind, lo, hi, eta, order, d);
    embed(d, m, 0, k, order, out);
    return;
  case Form::lfp:
    if (kind == Kind::right) {
      // ln(1 - p F(t))
      f.log_cdf(lo, eta, order, &d);
      embed(d, m, 0, k, order, out);
      add_log_weight(eta, m, 1.0, order, out);
      log_one_minus(k, order, out);
      return;
    }
    family_term(f, kind, lo, hi, eta, order, d);
    embed(d, m, 0, k, order, out);
    add_log_weight(eta, m, 1.0, order, out);
    return;
  case Form::mixture:
    mixture_sum(mod, kind, lo, hi, eta, order, out);
    // a survivor (or distribution function) near 1 as the log of a sum of
    // terms near 1 keeps only its absolute precision: as 1 less the sum of
    // the other tails, whose logs keep their relative precision
    if ((kind == Kind::right || kind == Kind::left) && out.v > log_half) {
      const bool right = kind == Kind::right;
      mixture_sum(mod, right ? Kind::left : Kind::right, right ? -inf : hi, right ? lo : inf, eta,
                  order, out);
      log_one_minus(k, order, out);
    }
    return;
  }
}

// The log survivor of the population of the model.
inline void model_survivor(const Model& mod, double t, const double* eta, int order, MDeriv& out) {
  model_term(mod, Kind::right, t, inf, eta, order, out);
}

// The log density of the population of the model (the value alone).
inline double model_log_density(const Model& mod, double t, const double* eta) {
  MDeriv d;
  model_term(mod, Kind::exact, t, t, eta, 0, d);
  return d.v;
}

// One unit's term (before its weight) in the working parameters.
inline void unit_term(const Model& mod, Kind kind, double lo, double hi, double entry, const double* eta,
                      int order, MDeriv& out) {
  model_term(mod, kind, lo, hi, eta, order, out);
  if (entry > -inf) {
    const int k = mod.k();
    MDeriv s;
    model_survivor(mod, entry, eta, order, s);
    out.v -= s.v;
    if (order >= 1)
      for (int j = 0; j < k; ++j) out.g[j] -= s.g[j];
    if (order >= 2)
      for (int l = 0; l < k; ++l)
        for (int j = 0; j < k; ++j) out.h[j + max_model * l] -= s.h[j + max_model * l];
  }
}

}  // namespace detail

// A smooth function to maximise over x of `dim()` coordinates: its value
// with gradient and Hessian (column-major) where order asks for them;
// false where it is not defined.
class Objective {
public:
  virtual ~Objective() = default;
  virtual int dim() const = 0;
  virtual bool eval(const double* x, int order, double& v, double* g, double* H) = 0;
};

// The log-likelihood of a model over theta.  Its workspace is allocated
// once; an evaluation allocates nothing.
class Likelihood : public Objective {
public:
  Likelihood(const Model& mod, const Units& u) : mod_(mod), u_(u) {
    P_ = mod.dim();
    owner_.resize(static_cast<std::size_t>(P_));
    xr_.resize(static_cast<std::size_t>(P_));
    int a = 0;
    for (int j = 0; j < mod.k(); ++j) {
      offset_[j] = a;
      for (int c = 0; c < mod.design[j].p; ++c) owner_[static_cast<std::size_t>(a++)] = j;
    }
  }
  int dim() const override { return P_; }
  const Model& model() const { return mod_; }
  const Units& units() const { return u_; }

  // The working parameters of design row r at theta.
  void eta_at(std::size_t r, const double* theta, double* eta) const {
    for (int j = 0; j < mod_.k(); ++j) {
      const Design& d = mod_.design[j];
      if (d.p == 0) {
        eta[j] = d.fixed;
        continue;
      }
      if (d.x == nullptr) {
        eta[j] = theta[offset_[j]];
        continue;
      }
      double s = 0.0;
      for (int c = 0; c < d.p; ++c) s += d.x[r + u_.rows * static_cast<std::size_t>(c)] * theta[offset_[j] + c];
      eta[j] = s;
    }
  }

  bool eval(const double* theta, int order, double& v, double* g, double* H) override {
    const int k = mod_.k();
    const std::size_t P = static_cast<std::size_t>(P_);
    if (order >= 1) std::fill(g, g + P, 0.0);
    if (order >= 2) std::fill(H, H + P * P, 0.0);
    ml::detail::Compensated ll;
    double eta[max_model];
    MDeriv d;
    Deriv f;
    const bool plain = mod_.form == Form::plain;
    for (std::size_t i = 0; i < u_.w.size(); ++i) {
      const std::size_t r = u_.row[i];
      eta_at(r, theta, eta);
      // the family's own term where the model adds nothing to it
      const bool own = plain && !(u_.entry[i] > -inf);
      if (own) detail::family_term(*mod_.fam, u_.kind[i], u_.lo[i], u_.hi[i], eta, order, f);
      else detail::unit_term(mod_, u_.kind[i], u_.lo[i], u_.hi[i], u_.entry[i], eta, order, d);
      const double* dg = own ? f.g : d.g;
      const double* dh = own ? f.h : d.h;
      const int stride = own ? max_par : max_model;
      const double w = u_.w[i];
      ll.add(w * (own ? f.v : d.v));
      if (order < 1) continue;
      for (std::size_t a = 0; a < P; ++a) {
        const int j = owner_[a];
        const Design& des = mod_.design[j];
        xr_[a] = des.x == nullptr ? 1.0 : des.x[r + u_.rows * static_cast<std::size_t>(static_cast<int>(a) - offset_[j])];
        g[a] += w * dg[j] * xr_[a];
      }
      if (order < 2) continue;
      for (std::size_t b = 0; b < P; ++b) {
        const double wb = w * xr_[b];
        const double* hb = dh + stride * owner_[b];
        double* Hb = H + P * b;
        for (std::size_t a = 0; a <= b; ++a) Hb[a] += hb[owner_[a]] * xr_[a] * wb;
      }
    }
    (void)k;
    v = static_cast<double>(ll.value());
    if (!std::isfinite(v)) return false;
    if (order >= 2)
      for (std::size_t b = 0; b < P; ++b)
        for (std::size_t a = 0; a < b; ++a) H[b + P * a] = H[a + P * b];
    if (order >= 1)
      for (std::size_t a = 0; a < P; ++a)
        if (!std::isfinite(g[a])) return false;
    if (order >= 2)
      for (std::size_t a = 0; a < P * P; ++a)
        if (!std::isfinite(H[a])) return false;
    return true;
  }

  int offset(int j) const { return offset_[j]; }

private:
  const Model& mod_;
  const Units& u_;
  int P_ = 0;
  int offset_[max_model + 1] = {};
  std::vector<int> owner_;     // the working parameter of each coordinate
  std::vector<double> xr_;     // the design row of the current unit
};

// ---------------------------------------------------------------------------
// Linear algebra of small dense symmetric matrices (column-major)

namespace detail {

// The Cholesky factor of A (n x n) in L; false when A is not positive definite.
inline bool cholesky(const double* A, int n, double* L) {
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) L[i + n * j] = 0.0;
  }
  for (int j = 0; j < n; ++j) {
    double s = A[j + n * j];
    for (int k = 0; k < j; ++k) s -= L[j + n * k] * L[j + n * k];
    if (!(s > 0.0) || !std::isfinite(s)) return false;
    const double ljj = std::sqrt(s);
    L[j + n * j] = ljj;
    for (int i = j + 1; i < n; ++i) {
      double t = A[i + n * j];
      for (int k = 0; k < j; ++k) t -= L[i + n * k] * L[j + n * k];
      L[i + n * j] = t / ljj;
    }
  }
  return true;
}

// Solves L L' x = b in place.
inline void chol_solve(const double* L, int n, double* b) {
  for (int i = 0; i < n; ++i) {
    double s = b[i];
    for (int k = 0; k < i; ++k) s -= L[i + n * k] * b[k];
    b[i] = s / L[i + n * i];
  }
  for (int i = n - 1; i >= 0; --i) {
    double s = b[i];
    for (int k = i + 1; k < n; ++k) s -= L[k + n * i] * b[k];
    b[i] = s / L[i + n * i];
  }
}

}  // namespace detail

// The inverse of -H in V; false when H is not negative definite.
inline bool covariance(const std::vector<double>& H, int n, std::vector<double>& V) {
  std::vector<double> A(H.size()), L(H.size());
  for (std::size_t i = 0; i < H.size(); ++i) A[i] = -H[i];
  if (!detail::cholesky(A.data(), n, L.data())) return false;
  V.assign(H.size(), 0.0);
  std::vector<double> e(static_cast<std::size_t>(n));
  for (int j = 0; j < n; ++j) {
    std::fill(e.begin(), e.end(), 0.0);
    e[static_cast<std::size_t>(j)] = 1.0;
    detail::chol_solve(L.data(), n, e.data());
    for (int i = 0; i < n; ++i) V[static_cast<std::size_t>(i + n * j)] = e[static_cast<std::size_t>(i)];
  }
  for (double x : V)
    if (!std::isfinite(x)) return false;
  return true;
}

// ---------------------------------------------------------------------------
// Newton's method

struct Maximum {
  std::vector<double> x, g, H;
  double value = -inf;
  double decrement = inf;  // g' (-H)^-1 g at x
  int iterations = 0;
};

namespace detail {

constexpr int max_iterations = 500;
constexpr int max_halvings = 60;
constexpr double converged_decrement = 1e-18;  // a Newton step ~1e-9 standard errors
constexpr double verified_decrement = 1e-8;    // the gradient small against the information
constexpr double trusted_gain = 1e-11;         // a promised gain this small (relative) is taken untested
constexpr double runaway = 1e8;                // a coordinate this far (relative) from its start

}  // namespace detail

// The maximum of f from x0: Newton's method on f, the step halved while f
// at the trial point is not a finite number above the current value, a
// damped step (the Hessian shifted toward negative definite) where the
// curvature has the wrong sign.  The result is verified: a negative
// definite Hessian and a Newton decrement below `verified_decrement`.
// `ran_off`: a coordinate ran off without bound.
inline bool newton(Objective& f, const std::vector<double>& x0, Maximum& out, int* budget = nullptr,
                   bool* ran_off = nullptr) {
  using namespace detail;
  const int n = f.dim();
  const std::size_t N = static_cast<std::size_t>(n);
  std::vector<double> x(x0), g(N), H(N * N), A(N * N), L(N * N), d(N), xt(N), gt(N), Ht(N * N);
  double v;
  if (!f.eval(x.data(), 2, v, g.data(), H.data())) return false;
  int trusted = 0;
  auto done = [&](int it, double dec) {
    out.x = x;
    out.g = g;
    out.H = H;
    out.value = v;
    out.decrement = dec;
    out.iterations = it;
    return true;
  };
  if (n == 0) return done(0, 0.0);
  for (int it = 1; it <= max_iterations; ++it) {
    // every iteration spends the budget too: a start that wanders near a
    // saddle (a mixture's two equal members) may not run for long
    if (budget && --*budget < 0) return false;
    for (std::size_t a = 0; a < N; ++a)
      if (std::fabs(x[a] - x0[a]) > runaway * (1.0 + std::fabs(x0[a]))) {
        if (ran_off) *ran_off = true;
        return false;
      }
    for (std::size_t a = 0; a < N * N; ++a) A[a] = -H[a];
    bool newton_step = cholesky(A.data(), n, L.data());
    if (!newton_step) {
      // shift the diagonal until the matrix is positive definite
      double scale = 0.0;
      for (int a = 0; a < n; ++a) scale = std::fmax(scale, std::fabs(A[a + n * a]));
      if (!(scale > 0.0) || !std::isfinite(scale)) scale = 1.0;
      bool ok = false;
      for (double lam = 1e-6 * scale; lam < 1e12 * scale && !ok; lam *= 10.0) {
        for (int a = 0; a < n; ++a) A[a + n * a] = -H[a + N * a] + lam;
        ok = cholesky(A.data(), n, L.data());
      }
      if (!ok) return false;
    }
    d = g;
    chol_solve(L.data(), n, d.data());
    double dec = 0.0;
    for (std::size_t a = 0; a < N; ++a) dec += g[a] * d[a];
    if (!std::isfinite(dec)) return false;
    if (newton_step && dec < converged_decrement) return done(it, dec);
    if (newton_step && 0.5 * dec < trusted_gain * (1.0 + std::fabs(v))) {
      // the gain is below the rounding of f: the model is quadratic here
      for (std::size_t a = 0; a < N; ++a) xt[a] = x[a] + d[a];
      double vt;
      if (!f.eval(xt.data(), 2, vt, gt.data(), Ht.data())) return false;
      if (++trusted > 6) {
        if (dec < verified_decrement * 1e-2) return done(it, dec);
        return false;
      }
      x.swap(xt);
      g.swap(gt);
      H.swap(Ht);
      v = vt;
      continue;
    }
    trusted = 0;
    for (std::size_t a = 0; a < N; ++a) {
      const double cap = 50.0 * (1.0 + std::fabs(x[a]));
      if (std::fabs(d[a]) > cap) {
        const double shrink = cap / std::fabs(d[a]);
        for (std::size_t b = 0; b < N; ++b) d[b] *= shrink;
      }
    }
    double t = 1.0;
    bool moved = false;
    for (int k = 0; k < max_halvings; ++k, t *= 0.5) {
      if (budget && --*budget < 0) return false;
      for (std::size_t a = 0; a < N; ++a) xt[a] = x[a] + t * d[a];
      double vt;
      // one evaluation with derivatives: most trial points are taken
      if (f.eval(xt.data(), 2, vt, gt.data(), Ht.data()) && vt > v) {
        x.swap(xt);
        g.swap(gt);
        H.swap(Ht);
        v = vt;
        moved = true;
        break;
      }
    }
    if (!moved) {
      if (newton_step && dec < verified_decrement * 1e-2) return done(it, dec);
      return false;
    }
  }
  return false;
}

// Whether a maximum is verified: negative definite and the gradient small
// against the information.
inline bool verified(const Maximum& m) {
  if (m.x.empty()) return true;
  std::vector<double> V;
  return covariance(m.H, static_cast<int>(m.x.size()), V) && m.decrement < detail::verified_decrement;
}

// ---------------------------------------------------------------------------
// Starts and the fit

namespace detail {

// The engine's own start of a family without one: the weighted mean and
// log spread of each unit's recorded life (on ln t for a positive family)
// as the first two working parameters, 0 for the others.
inline void moment_start(const ThetaFamily& f, const Units& u, double* eta) {
  long double sw = 0, s1 = 0, s2 = 0;
  for (std::size_t i = 0; i < u.w.size(); ++i) {
    double t = u.kind[i] == Kind::left ? u.hi[i]
               : u.kind[i] == Kind::interval ? 0.5 * (u.lo[i] + u.hi[i])
                                             : u.lo[i];
    if (f.positive) t = std::log(t);
    sw += u.w[i];
    s1 += u.w[i] * t;
    s2 += u.w[i] * t * t;
  }
  const double m = static_cast<double>(s1 / sw);
  const double var = static_cast<double>(s2 / sw) - m * m;
  for (int j = 0; j < f.npar; ++j) eta[j] = 0.0;
  eta[0] = m;
  if (f.npar > 1) eta[1] = var > 0.0 ? 0.5 * std::log(var) : 0.0;
}

}  // namespace detail

// The columns b_j of each design whose predictor is 1 on every row: the
// least-squares coefficients of a constant (an intercept start carries
// over to any design that holds a constant).
inline std::vector<double> constant_projection(const Design& d, std::size_t rows) {
  if (d.x == nullptr) return {1.0};
  const int p = d.p;
  std::vector<double> XtX(static_cast<std::size_t>(p * p)), L(XtX.size()), b(static_cast<std::size_t>(p));
  for (int a = 0; a < p; ++a) {
    long double s1 = 0;
    for (std::size_t r = 0; r < rows; ++r) s1 += d.x[r + rows * a];
    b[static_cast<std::size_t>(a)] = static_cast<double>(s1);
    for (int c = 0; c <= a; ++c) {
      long double s = 0;
      for (std::size_t r = 0; r < rows; ++r) s += d.x[r + rows * a] * d.x[r + rows * c];
      XtX[static_cast<std::size_t>(a + p * c)] = XtX[static_cast<std::size_t>(c + p * a)] = static_cast<double>(s);
    }
  }
  if (!detail::cholesky(XtX.data(), p, L.data())) return std::vector<double>(static_cast<std::size_t>(p), 0.0);
  detail::chol_solve(L.data(), p, b.data());
  return b;
}

struct Fit {
  Maximum max;
  std::vector<double> cov;
};

// The starts of theta: each intercept-only start of the family (its own or
// the engine's), carried to the designs; the fixed parameters set.  A
// population with a defective fraction starts from multiples of the share
// failed.
inline std::vector<std::vector<double>> starts(const Model& mod, const Units& u, const UnitsView& raw) {
  const ThetaFamily& f = *mod.fam;
  const int m = f.npar;
  constexpr int room = 16;
  // rows of (family's eta, logit p)
  std::vector<std::vector<double>> rows;
  auto family_starts = [&](const UnitsView& view, const Units& units, std::vector<double>& eta) {
    eta.assign(static_cast<std::size_t>(room * m), 0.0);
    int count = f.starts ? f.starts(view, eta.data(), room) : 0;
    if (count == 0) {
      detail::moment_start(f, units, eta.data());
      count = 1;
    }
    eta.resize(static_cast<std::size_t>(count * m));
    return count;
  };
  std::vector<double> eta;
  const int count = family_starts(raw, u, eta);
  auto add = [&](const std::vector<double>& e, int s, double logit) {
    std::vector<double> row(e.begin() + s * m, e.begin() + (s + 1) * m);
    row.push_back(logit);
    rows.push_back(row);
  };
  if (mod.form == Form::lfp) {
    // the family of the failures alone, with p at multiples of the share
    // failed; then the whole population's with p near 1
    double failed = 0.0, all = 0.0;
    std::vector<double> lo, hi, en, w;
    for (std::size_t i = 0; i < u.w.size(); ++i) {
      all += u.w[i];
      if (u.kind[i] != Kind::exact) continue;
      failed += u.w[i];
      lo.push_back(u.lo[i]);
      hi.push_back(u.hi[i]);
      en.push_back(f.positive ? 0.0 : -inf);
      w.push_back(u.w[i]);
    }
    if (!lo.empty()) {
      const UnitsView view{lo.data(), hi.data(), en.data(), w.data(), lo.size()};
      Units fu;
      make_units(f, view, fu);
      std::vector<double> fe;
      const int fc = family_starts(view, fu, fe);
      for (double mult : {1.05, 1.5, 3.0, 10.0}) {
        const double p = std::fmin(0.99, mult * failed / all);
        for (int s = 0; s < fc; ++s) add(fe, s, std::log(p / (1.0 - p)));
      }
    }
    for (int s = 0; s < count; ++s) add(eta, s, std::log(0.999 / 0.001));
  } else if (mod.form == Form::plain) {
    for (int s = 0; s < count; ++s) {
      rows.emplace_back(eta.begin() + s * m, eta.begin() + (s + 1) * m);
    }
  } else {
    // a mixture: both members at the family's start, w = 1/2 (a start of
    // the caller's own serves better)
    for (int s = 0; s < count; ++s) {
      std::vector<double> row{0.0};
      for (int c = 0; c < 2; ++c) row.insert(row.end(), eta.begin() + s * m, eta.begin() + (s + 1) * m);
      rows.push_back(row);
    }
  }
  std::vector<std::vector<double>> proj(static_cast<std::size_t>(mod.k()));
  for (int j = 0; j < mod.k(); ++j)
    if (mod.design[j].p > 0) proj[static_cast<std::size_t>(j)] = constant_projection(mod.design[j], u.rows);
  std::vector<std::vector<double>> out;
  for (const std::vector<double>& row : rows) {
    std::vector<double> theta;
    for (int j = 0; j < mod.k(); ++j)
      for (double c : proj[static_cast<std::size_t>(j)]) theta.push_back(c * row[static_cast<std::size_t>(j)]);
    out.push_back(theta);
  }
  return out;
}

// Whether the likelihood falls away from a maximum on both sides of each
// coordinate: three standard errors out it must drop by a fair part of
// the 4.5 its quadratic model promises.  Where it stays level on one side
// the maximum is a supremum approached as the coordinate runs off (a group
// with no failures, whose location grows without bound), not a point.
inline bool bounded(Objective& f, const Maximum& m, const std::vector<double>& cov) {
  const std::size_t N = m.x.size();
  std::vector<double> x(m.x);
  for (std::size_t a = 0; a < N; ++a) {
    const double step = 3.0 * std::sqrt(cov[a + N * a]);
    for (double dir : {-1.0, 1.0}) {
      x[a] = m.x[a] + dir * step;
      double v;
      if (f.eval(x.data(), 0, v, nullptr, nullptr) && std::isfinite(v) && m.value - v < 0.01) return false;
    }
    x[a] = m.x[a];
  }
  return true;
}

// The maximum from the first start that reaches a verified one.  A start
// whose path runs off ends the search.
inline bool fit(Likelihood& lik, const std::vector<std::vector<double>>& from, Fit& out, bool* ran_off) {
  int budget = 3000 + 50 * lik.dim();
  bool off = false;
  for (const std::vector<double>& st : from) {
    Maximum m;
    if (newton(lik, st, m, &budget, &off) && verified(m) &&
        covariance(m.H, lik.dim(), out.cov)) {
      if (!bounded(lik, m, out.cov)) {
        off = true;
        break;
      }
      out.max = m;
      return true;
    }
    if (off) break;
  }
  if (ran_off) *ran_off = off;
  return false;
}

// ---------------------------------------------------------------------------
// Quantities and their profiles

// A quantity held at v by the constraint C(theta, v) = 0: C with its
// gradient and Hessian in theta and its derivative in v (nonzero).
class Quantity {
public:
  virtual ~Quantity() = default;
  virtual bool constraint(const double* theta, double v, int order, double& c, double* g, double* H,
                          double& dv) const = 0;
  // the v of theta (C(theta, v) = 0)
  virtual bool value(const double* theta, double& v) const = 0;

protected:
  // the v of a constraint C = q(theta) - v: C at v = 0
  bool value_of_shift(const double* theta, double& v) const {
    double c, dv;
    if (!constraint(theta, 0.0, 0, c, nullptr, nullptr, dv)) return false;
    v = c;
    return std::isfinite(v);
  }
};

// Coordinate k of theta.
class Coordinate : public Quantity {
public:
  Coordinate(int k, int P) : k_(k), P_(P) {}
  bool constraint(const double* theta, double v, int order, double& c, double* g, double* H,
                  double& dv) const override {
    c = theta[k_] - v;
    dv = -1.0;
    if (order >= 1) {
      std::fill(g, g + P_, 0.0);
      g[k_] = 1.0;
    }
    if (order >= 2) std::fill(H, H + P_ * P_, 0.0);
    return true;
  }
  bool value(const double* theta, double& v) const override {
    v = theta[k_];
    return true;
  }

private:
  int k_, P_;
};

// A quantity of a population's survivor S at one set of covariates:
// q = log(-log S(t)).  Reliability: t given, v = q.  Life: v = ln t (or t
// on a family of any sign) at which q takes log(-log(1 - p)).
class SurvivorQuantity : public Quantity {
public:
  enum class What { reliability, life };
  SurvivorQuantity(int P, bool positive, What what, double a)
      : P_(P), positive_(positive), what_(what), a_(a) {
    if (what == What::life) target_ = std::log(-std::log1p(-a));
  }

  // ln S(t) with its gradient and Hessian in theta where order asks, and
  // the log hazard at t
  virtual bool log_survivor(const double* theta, double t, int order, double& L, double* g, double* H,
                            double& log_hazard) const = 0;

  bool constraint(const double* theta, double v, int order, double& c, double* g, double* H,
                  double& dv) const override {
    const double t = what_ == What::reliability ? a_ : positive_ ? std::exp(v) : v;
    if (!(std::isfinite(t)) || (positive_ && !(t > 0.0))) return false;
    double L, lh;
    if (!log_survivor(theta, t, order, L, g, H, lh)) return false;
    if (!(L < 0.0) || !std::isfinite(L)) return false;
    c = std::log(-L) - (what_ == What::reliability ? v : target_);
    if (what_ == What::reliability) {
      dv = -1.0;
    } else {
      // d q / dt = -h(t) / ln S
      dv = -std::exp(lh) / L * (positive_ ? t : 1.0);
      if (!(dv > 0.0) || !std::isfinite(dv)) return false;
    }
    // q in theta: dq = dL / L, d2q = d2L / L - dq dq'
    if (order >= 1)
      for (int a = 0; a < P_; ++a) g[a] /= L;
    if (order >= 2)
      for (int b = 0; b < P_; ++b)
        for (int a = 0; a < P_; ++a) H[a + P_ * b] = H[a + P_ * b] / L - g[a] * g[b];
    return true;
  }

  bool value(const double* theta, double& v) const override {
    if (what_ == What::reliability) return value_of_shift(theta, v);
    // the life: C rises with v; bracket, then Newton kept inside the bracket
    auto C = [&](double x, double& cx, double& dx) { return constraint(theta, x, 0, cx, nullptr, nullptr, dx); };
    double lo = 0.0, hi = 0.0, dx, x = 0.0, cx, cb;
    // from v = 0 (t = 1), or where 1 lies in a tail that rounds away (a
    // survivor of 1 or 0), from the nearest v out either side at which C
    // is defined
    bool defined = C(x, cx, dx);
    for (double r = 1.0; !defined && r <= 1024.0; r *= 2.0)
      for (double sgn : {1.0, -1.0})
        if (!defined && C(sgn * r, cx, dx)) {
          defined = true;
          x = sgn * r;
        }
    if (!defined) return false;
    double step = 1.0;
    // a step into a tail where C is not defined is halved
    int tries = 0;
    if (cx < 0.0) {
      lo = x;
      for (;;) {
        hi = lo + step;
        if (!std::isfinite(hi) || step > 1e300 || ++tries > 2000) return false;
        if (!C(hi, cb, dx)) {
          step *= 0.25;
          continue;
        }
        if (cb >= 0.0) break;
        lo = hi;
        step *= 2.0;
      }
    } else {
      hi = x;
      for (;;) {
        lo = hi - step;
        if (!std::isfinite(lo) || step > 1e300 || ++tries > 2000) return false;
        if (!C(lo, cb, dx)) {
          step *= 0.25;
          continue;
        }
        if (cb <= 0.0) break;
        hi = lo;
        step *= 2.0;
      }
    }
    x = 0.5 * (lo + hi);
    for (int it = 0; it < 200; ++it) {
      if (!C(x, cx, dx)) return false;
      if (cx == 0.0) break;
      if (cx < 0.0) lo = x; else hi = x;
      double nx = x - cx / dx;
      if (!(nx > lo && nx < hi)) nx = 0.5 * (lo + hi);
      if (std::fabs(nx - x) <= 1e-15 * (1.0 + std::fabs(x)) || hi - lo <= 4e-16 * (1.0 + std::fabs(x))) {
        x = nx;
        break;
      }
      x = nx;
    }
    v = x;
    return true;
  }

protected:
  int P_;
  bool positive_;

private:
  What what_;
  double a_, target_ = 0.0;
};

// The survivor of a model's population at one set of covariates (a row of
// each design, as the covariates of each coordinate of theta).
class AtCovariates : public SurvivorQuantity {
public:
  AtCovariates(const Likelihood& lik, std::vector<double> rows, What what, double a)
      : SurvivorQuantity(lik.dim(), lik.model().fam->positive, what, a), lik_(lik), rows_(std::move(rows)) {}

  bool log_survivor(const double* theta, double t, int order, double& L, double* g, double* H,
                    double& log_hazard) const override {
    const Model& mod = lik_.model();
    if (mod.fam->positive && !(t > 0.0)) {
      // no life of a positive family ends at or before 0
      L = 0.0;
      log_hazard = -inf;
      if (order >= 1) std::fill(g, g + P_, 0.0);
      if (order >= 2) std::fill(H, H + P_ * P_, 0.0);
      return true;
    }
    double eta[max_model];
    eta_of(theta, eta);
    MDeriv s;
    detail::model_survivor(mod, t, eta, order, s);
    L = s.v;
    log_hazard = detail::model_log_density(mod, t, eta) - s.v;
    if (order >= 1)
      for (int a = 0; a < P_; ++a) g[a] = s.g[owner(a)] * rows_[static_cast<std::size_t>(a)];
    if (order >= 2)
      for (int b = 0; b < P_; ++b)
        for (int a = 0; a < P_; ++a)
          H[a + P_ * b] = s.h[owner(a) + max_model * owner(b)] * rows_[static_cast<std::size_t>(a)] *
                          rows_[static_cast<std::size_t>(b)];
    return std::isfinite(L);
  }

private:
  int owner(int a) const {
    const Model& mod = lik_.model();
    for (int j = 0; j < mod.k(); ++j)
      if (a >= lik_.offset(j) && a < lik_.offset(j) + mod.design[j].p) return j;
    return 0;
  }
  void eta_of(const double* theta, double* eta) const {
    const Model& mod = lik_.model();
    for (int j = 0; j < mod.k(); ++j) {
      const Design& d = mod.design[j];
      if (d.p == 0) {
        eta[j] = d.fixed;
        continue;
      }
      double s = 0.0;
      for (int c = 0; c < d.p; ++c) s += rows_[static_cast<std::size_t>(lik_.offset(j) + c)] * theta[lik_.offset(j) + c];
      eta[j] = s;
    }
  }

  const Likelihood& lik_;
  std::vector<double> rows_;  // the covariates of each coordinate of theta
};

// Independent models with parameters of their own, one likelihood: the
// sum of theirs over the concatenation of their theta (competing failure
// modes, each fitted to its failures with the others' as suspensions).
class Joint : public Objective {
public:
  explicit Joint(std::vector<Likelihood*> parts) : parts_(std::move(parts)) {
    for (Likelihood* p : parts_) {
      offset_.push_back(P_);
      P_ += p->dim();
      const std::size_t n = static_cast<std::size_t>(p->dim());
      g_.emplace_back(n);
      H_.emplace_back(n * n);
    }
  }
  int dim() const override { return P_; }
  int offset(std::size_t k) const { return offset_[k]; }
  const std::vector<Likelihood*>& parts() const { return parts_; }

  bool eval(const double* x, int order, double& v, double* g, double* H) override {
    const std::size_t N = static_cast<std::size_t>(P_);
    if (order >= 2) std::fill(H, H + N * N, 0.0);
    v = 0.0;
    for (std::size_t k = 0; k < parts_.size(); ++k) {
      double vk;
      const int o = offset_[k], n = parts_[k]->dim();
      if (!parts_[k]->eval(x + o, order, vk, g_[k].data(), H_[k].data())) return false;
      v += vk;
      if (order >= 1)
        for (int a = 0; a < n; ++a) g[o + a] = g_[k][static_cast<std::size_t>(a)];
      if (order >= 2)
        for (int b = 0; b < n; ++b)
          for (int a = 0; a < n; ++a)
            H[static_cast<std::size_t>(o + a) + N * static_cast<std::size_t>(o + b)] =
                H_[k][static_cast<std::size_t>(a + n * b)];
    }
    return true;
  }

private:
  std::vector<Likelihood*> parts_;
  std::vector<int> offset_;
  int P_ = 0;
  std::vector<std::vector<double>> g_, H_;
};

// The survivor of a series system of the joint models' populations (each
// at its own covariates): ln S = sum of ln S_k, the hazards summed.
class SeriesSystem : public SurvivorQuantity {
public:
  SeriesSystem(const Joint& joint, std::vector<const AtCovariates*> parts, bool positive, What what, double a)
      : SurvivorQuantity(joint.dim(), positive, what, a), joint_(joint), parts_(std::move(parts)) {
    for (const Likelihood* p : joint.parts()) {
      const std::size_t n = static_cast<std::size_t>(p->dim());
      g_.emplace_back(n);
      H_.emplace_back(n * n);
    }
  }

  bool log_survivor(const double* theta, double t, int order, double& L, double* g, double* H,
                    double& log_hazard) const override {
    const std::size_t N = static_cast<std::size_t>(P_);
    if (order >= 2) std::fill(H, H + N * N, 0.0);
    L = 0.0;
    double hazard = 0.0;
    for (std::size_t k = 0; k < parts_.size(); ++k) {
      double Lk, lh;
      const int o = joint_.offset(k), n = joint_.parts()[k]->dim();
      if (!parts_[k]->log_survivor(theta + o, t, order, Lk, g_[k].data(), H_[k].data(), lh)) return false;
      L += Lk;
      hazard += std::exp(lh);
      if (order >= 1)
        for (int a = 0; a < n; ++a) g[o + a] = g_[k][static_cast<std::size_t>(a)];
      if (order >= 2)
        for (int b = 0; b < n; ++b)
          for (int a = 0; a < n; ++a)
            H[static_cast<std::size_t>(o + a) + N * static_cast<std::size_t>(o + b)] =
                H_[k][static_cast<std::size_t>(a + n * b)];
    }
    log_hazard = std::log(hazard);
    return std::isfinite(L);
  }

private:
  const Joint& joint_;
  std::vector<const AtCovariates*> parts_;
  mutable std::vector<std::vector<double>> g_, H_;
};

// The log cumulative hazard of a survivor between two times a < b:
// v = ln(ln S(a) - ln S(b)), the log of -ln of the reliability for a
// further b - a at age a.
class HazardBetween : public Quantity {
public:
  HazardBetween(const SurvivorQuantity& s, int P, double a, double b) : s_(s), P_(P), a_(a), b_(b) {
    const std::size_t N = static_cast<std::size_t>(P);
    ga_.resize(N);
    gb_.resize(N);
    Ha_.resize(N * N);
    Hb_.resize(N * N);
  }
  bool constraint(const double* theta, double v, int order, double& c, double* g, double* H,
                  double& dv) const override {
    double La, Lb, lh;
    if (!s_.log_survivor(theta, a_, order, La, ga_.data(), Ha_.data(), lh)) return false;
    if (!s_.log_survivor(theta, b_, order, Lb, gb_.data(), Hb_.data(), lh)) return false;
    const double D = La - Lb;
    if (!(D > 0.0) || !std::isfinite(D)) return false;
    c = std::log(D) - v;
    dv = -1.0;
    if (order >= 1)
      for (int i = 0; i < P_; ++i) g[i] = (ga_[static_cast<std::size_t>(i)] - gb_[static_cast<std::size_t>(i)]) / D;
    if (order >= 2)
      for (int j = 0; j < P_; ++j)
        for (int i = 0; i < P_; ++i) {
          const std::size_t ij = static_cast<std::size_t>(i + P_ * j);
          H[ij] = (Ha_[ij] - Hb_[ij]) / D - g[i] * g[j];
        }
    return true;
  }
  bool value(const double* theta, double& v) const override { return value_of_shift(theta, v); }

private:
  const SurvivorQuantity& s_;
  int P_;
  double a_, b_;
  mutable std::vector<double> ga_, gb_, Ha_, Hb_;
};

// The mean life of a survivor by a quadrature rule over time:
// M = c0 + sum_j w_j (S(t_j) - step_j), step_j 1 below c0, 1/2 at it and 0
// above (the integral of S above c0 less that of F below it); v = ln M on a
// positive family, M otherwise.  dM = sum w_j S_j dL_j and
// d2M = sum w_j S_j (d2L_j + dL_j dL_j').
class MeanLife : public Quantity {
public:
  MeanLife(const SurvivorQuantity& s, int P, bool positive, double c0, std::vector<double> t,
           std::vector<double> w)
      : s_(s), P_(P), positive_(positive), c0_(c0), t_(std::move(t)), w_(std::move(w)) {
    const std::size_t N = static_cast<std::size_t>(P);
    gl_.resize(N);
    Hl_.resize(N * N);
  }
  bool constraint(const double* theta, double v, int order, double& c, double* g, double* H,
                  double& dv) const override {
    const std::size_t N = static_cast<std::size_t>(P_);
    double M = c0_, lh, L;
    if (order >= 1) std::fill(g, g + N, 0.0);
    if (order >= 2) std::fill(H, H + N * N, 0.0);
    for (std::size_t j = 0; j < t_.size(); ++j) {
      if (!s_.log_survivor(theta, t_[j], order, L, gl_.data(), Hl_.data(), lh)) return false;
      const double S = std::exp(L), step = t_[j] < c0_ ? 1.0 : t_[j] == c0_ ? 0.5 : 0.0;
      M += w_[j] * (S - step);
      const double ws = w_[j] * S;
      if (ws == 0.0) continue;
      if (order >= 1)
        for (std::size_t a = 0; a < N; ++a) g[a] += ws * gl_[a];
      if (order >= 2)
        for (std::size_t b = 0; b < N; ++b)
          for (std::size_t a = 0; a < N; ++a) H[a + N * b] += ws * (Hl_[a + N * b] + gl_[a] * gl_[b]);
    }
    if (!std::isfinite(M)) return false;
    dv = -1.0;
    if (!positive_) {
      c = M - v;
      return true;
    }
    if (!(M > 0.0)) return false;
    c = std::log(M) - v;
    if (order >= 1)
      for (std::size_t a = 0; a < N; ++a) g[a] /= M;
    if (order >= 2)
      for (std::size_t b = 0; b < N; ++b)
        for (std::size_t a = 0; a < N; ++a) H[a + N * b] = H[a + N * b] / M - g[a] * g[b];
    return true;
  }
  bool value(const double* theta, double& v) const override { return value_of_shift(theta, v); }

private:
  const SurvivorQuantity& s_;
  int P_;
  bool positive_;
  double c0_;
  std::vector<double> t_, w_;
  mutable std::vector<double> gl_, Hl_;
};

// The gradient of the quantity in theta at theta (implicit: -C_theta / C_v).
inline bool quantity_gradient(const Quantity& q, const double* theta, int P, double v, std::vector<double>& grad) {
  grad.assign(static_cast<std::size_t>(P), 0.0);
  std::vector<double> H(static_cast<std::size_t>(P * P));
  double c, dv;
  if (!q.constraint(theta, v, 1, c, grad.data(), H.data(), dv)) return false;
  for (double& x : grad) x /= -dv;
  return true;
}

// The log-likelihood with the quantity held at v, over theta without its
// coordinate k, which the constraint gives (solved for, from the last value).
class Constrained : public Objective {
public:
  Constrained(Objective& lik, const Quantity& q, int k, double v, double start_k)
      : lik_(lik), q_(q), k_(k), v_(v), tk_(start_k) {
    P_ = lik.dim();
    const std::size_t N = static_cast<std::size_t>(P_);
    theta_.resize(N);
    g_.resize(N);
    H_.resize(N * N);
    cg_.resize(N);
    cH_.resize(N * N);
    r_.resize(N);
  }
  int dim() const override { return P_ - 1; }
  double solved() const { return tk_; }
  // the constraint solved at psi, without the likelihood
  bool place(const double* psi) {
    expand(psi, tk_, theta_.data());
    return solve();
  }

  // theta from psi: psi with the k-th coordinate put in
  void expand(const double* psi, double tk, double* theta) const {
    for (int a = 0, b = 0; a < P_; ++a) theta[a] = a == k_ ? tk : psi[b++];
  }

  bool eval(const double* psi, int order, double& v, double* g, double* H) override {
    expand(psi, tk_, theta_.data());
    if (!solve()) return false;
    if (!lik_.eval(theta_.data(), order, v, g_.data(), H_.data())) return false;
    if (order < 1) return true;
    double c, dv;
    if (!q_.constraint(theta_.data(), v_, order, c, cg_.data(), cH_.data(), dv)) return false;
    const double hk = cg_[static_cast<std::size_t>(k_)];
    const std::size_t N = static_cast<std::size_t>(P_), K = static_cast<std::size_t>(k_);
    for (std::size_t a = 0; a < N; ++a) r_[a] = -cg_[a] / hk;  // d theta_k / d psi_a
    const double Gk = g_[K];
    for (std::size_t a = 0, i = 0; a < N; ++a) {
      if (a == K) continue;
      g[i++] = g_[a] + Gk * r_[a];
    }
    if (order < 2) return true;
    const std::size_t n = N - 1;
    for (std::size_t b = 0, jb = 0; b < N; ++b) {
      if (b == K) continue;
      for (std::size_t a = 0, ia = 0; a < N; ++a) {
        if (a == K) continue;
        const double hab = H_[a + N * b] + H_[a + N * K] * r_[b] + H_[K + N * b] * r_[a] + H_[K + N * K] * r_[a] * r_[b];
        const double cab = cH_[a + N * b] + cH_[a + N * K] * r_[b] + cH_[K + N * b] * r_[a] + cH_[K + N * K] * r_[a] * r_[b];
        H[ia + n * jb] = hab - Gk * cab / hk;
        ++ia;
      }
      ++jb;
    }
    return true;
  }

private:
  // theta_k with C = 0: Newton's method, the step halved while |C| grows
  bool solve() {
    double x = theta_[static_cast<std::size_t>(k_)], c, dv;
    auto at = [&](double tk, double& cx, double& d1) {
      theta_[static_cast<std::size_t>(k_)] = tk;
      if (!q_.constraint(theta_.data(), v_, 1, cx, cg_.data(), cH_.data(), dv)) return false;
      d1 = cg_[static_cast<std::size_t>(k_)];
      return std::isfinite(cx) && std::isfinite(d1);
    };
    double d1;
    if (!at(x, c, d1)) return false;
    for (int it = 0; it < 100; ++it) {
      if (std::fabs(c) <= 1e-14 * (1.0 + std::fabs(v_))) {
        tk_ = x;
        theta_[static_cast<std::size_t>(k_)] = x;
        return true;
      }
      if (!(d1 != 0.0)) return false;
      double step = -c / d1, cn, dn;
      bool moved = false;
      for (int h = 0; h < 60; ++h, step *= 0.5) {
        if (at(x + step, cn, dn) && std::fabs(cn) < std::fabs(c)) {
          moved = true;
          break;
        }
      }
      if (!moved) {
        if (std::fabs(c) <= 1e-10 * (1.0 + std::fabs(v_))) {
          theta_[static_cast<std::size_t>(k_)] = x;
          tk_ = x;
          return true;
        }
        return false;
      }
      x += step;
      c = cn;
      d1 = dn;
    }
    return false;
  }

  Objective& lik_;
  const Quantity& q_;
  int k_, P_;
  double v_, tk_;
  std::vector<double> theta_, g_, H_, cg_, cH_, r_;
};

// The profile of a quantity for the verified bound search: the points
// seen keep their inner maxima (x of a profile point is their index).
class Profile {
public:
  Profile(Objective& lik, const Quantity& q, const Fit& fit, int k, double v_hat)
      : lik_(lik), q_(q), k_(k), v_hat_(v_hat), ll_hat_(fit.max.value) {
    inner_.push_back(fit.max.x);
    fit_ = fit.max.x;
    cov_ = fit.cov;
  }
  using Point = ml::detail::ProfilePoint;
  double v_hat() const { return v_hat_; }
  double x_hat() const { return 0.0; }
  // the point of the fit (its inner maximum is the first kept)
  Point fit_point() const { return {v_hat_, ll_hat_, 0.0}; }

  bool near(const std::vector<ml::detail::ProfilePoint>& seen, double v, ml::detail::ProfilePoint& out) {
    const ml::detail::ProfilePoint* nearest = &seen[0];
    for (const ml::detail::ProfilePoint& p : seen)
      if (std::isfinite(p.x) && std::fabs(p.v - v) < std::fabs(nearest->v - v)) nearest = &p;
    const std::size_t from[] = {static_cast<std::size_t>(nearest->x), 0};
    for (std::size_t idx : from) {
      if (at(v, inner_[idx], out)) return true;
    }
    return false;
  }

private:
  bool at(double v, const std::vector<double>& theta0, ml::detail::ProfilePoint& out) {
    out.v = v;
    // eliminate the coordinate of the fit, solved for from theta0's others;
    // where it cannot meet the constraint there, move every coordinate onto
    // the constraint first and eliminate the one that moves the quantity
    // most at that point
    if (inner(v, theta0, k_, theta0[static_cast<std::size_t>(k_)], out)) return true;
    if (inner(v, theta0, k_, fit_[static_cast<std::size_t>(k_)], out)) return true;
    std::vector<double> on;
    if (!restore(v, theta0, on)) {
      // no parameter value near here meets the constraint
      out.ll = -inf;
      out.x = NAN;
      return true;
    }
    const int k = steepest(on.data(), v);
    return k >= 0 && inner(v, on, k, on[static_cast<std::size_t>(k)], out);
  }

  // The coordinate that moves the quantity most per standard error at theta.
  int steepest(const double* theta, double v) const {
    const std::size_t N = static_cast<std::size_t>(lik_.dim());
    std::vector<double> g(N), H(N * N);
    double c, dv;
    if (!q_.constraint(theta, v, 1, c, g.data(), H.data(), dv)) return -1;
    int k = -1;
    double best = 0.0;
    for (std::size_t a = 0; a < N; ++a) {
      const double s = std::fabs(g[a]) * std::sqrt(cov_[a + N * a]);
      if (s > best) {
        best = s;
        k = static_cast<int>(a);
      }
    }
    return k;
  }

  // The profile at v by the inner maximisation over theta without
  // coordinate k, from theta0's others and tk; false where the constraint
  // is not met from there or the maximisation does not converge.
  bool inner(double v, const std::vector<double>& theta0, int k, double tk, ml::detail::ProfilePoint& out) {
    const int P = lik_.dim();
    std::vector<double> psi;
    for (int a = 0; a < P; ++a)
      if (a != k) psi.push_back(theta0[static_cast<std::size_t>(a)]);
    Constrained obj(lik_, q_, k, v, tk);
    Maximum m;
    if (!newton(obj, psi, m) || !verified(m)) return false;
    std::vector<double> theta(static_cast<std::size_t>(P));
    obj.place(m.x.data());
    obj.expand(m.x.data(), obj.solved(), theta.data());
    out.ll = m.value;
    out.x = static_cast<double>(inner_.size());
    inner_.push_back(theta);
    return true;
  }

  // A point on the constraint C(theta, v) = 0 from theta: steps along
  // V grad C (the direction that moves the quantity most per unit of
  // information) to the root of C's linearisation, halved while |C| does
  // not shrink.
  bool restore(double v, std::vector<double> theta, std::vector<double>& out) const {
    const std::size_t N = theta.size();
    std::vector<double> g(N), H(N * N), d(N), trial(N);
    double c, dv;
    if (!q_.constraint(theta.data(), v, 1, c, g.data(), H.data(), dv)) return false;
    for (int it = 0; it < 100; ++it) {
      if (std::fabs(c) <= 1e-12 * (1.0 + std::fabs(v))) {
        out = theta;
        return true;
      }
      double gd = 0.0;
      for (std::size_t a = 0; a < N; ++a) {
        d[a] = 0.0;
        for (std::size_t b = 0; b < N; ++b) d[a] += cov_[a + N * b] * g[b];
        gd += g[a] * d[a];
      }
      if (!(gd > 0.0) || !std::isfinite(gd)) return false;
      double step = -c / gd, cn = c;
      bool moved = false;
      for (int h = 0; h < 60 && !moved; ++h, step *= 0.5) {
        for (std::size_t a = 0; a < N; ++a) trial[a] = theta[a] + step * d[a];
        moved = q_.constraint(trial.data(), v, 1, cn, g.data(), H.data(), dv) && std::fabs(cn) < std::fabs(c);
      }
      if (!moved) return false;
      theta = trial;
      c = cn;
    }
    return false;
  }

  Objective& lik_;
  const Quantity& q_;
  int k_;
  double v_hat_, ll_hat_;
  std::vector<double> fit_, cov_;
  std::vector<std::vector<double>> inner_;
};

// Whether the log-likelihood of a model is concave in (1 / sigma,
// beta / sigma), where the life, log(-log R) at given covariates and each
// coefficient are held by constraints linear in those (so that the
// profile has interval superlevel sets and each inner maximum is the
// global one): a location-scale family of the table on a log-concave
// base, the family alone (no defective fraction, no mixture), a scale
// fixed or constant over the units, and no unit truncated.
inline bool concave_linear(const Model& mod, const Units& u) {
  const family::Family* f = family::find(mod.fam->name);
  if (f == nullptr || f->threshold || !family::log_concave(f->base) || mod.form != Form::plain)
    return false;
  if (mod.fam->npar >= 2 && mod.design[1].p > 0 && mod.design[1].x != nullptr) return false;
  for (double e : u.entry)
    if (e > -inf) return false;
  return true;
}

struct Bounds {
  double estimate = NAN, se = NAN;
  ml::Bound lower, upper;
};

// Likelihood-ratio bounds on a quantity at the level of `cut` (half the
// chi-squared quantile), and its standard error by the delta method; v
// within `limit` of the estimate is what the model expresses.  `checks`:
// false where the profile is known to have interval superlevel sets
// (concave_linear()), so that no point between the estimate and a bound
// need be checked.
inline Bounds lr_bounds(Objective& lik, const Fit& fit, const Quantity& q, double cut, double z,
                        double limit, bool lr = true, bool checks = true) {
  Bounds out;
  const int P = lik.dim();
  const std::size_t N = static_cast<std::size_t>(P);
  double v;
  if (!q.value(fit.max.x.data(), v)) {
    out.lower.failure = out.upper.failure = ml::BoundFailure::undefined;
    return out;
  }
  out.estimate = v;
  std::vector<double> grad;
  if (!quantity_gradient(q, fit.max.x.data(), P, v, grad)) {
    out.lower.failure = out.upper.failure = ml::BoundFailure::undefined;
    return out;
  }
  double var = 0.0;
  for (std::size_t a = 0; a < N; ++a)
    for (std::size_t b = 0; b < N; ++b) var += grad[a] * fit.cov[a + N * b] * grad[b];
  out.se = std::sqrt(var);
  if (!lr) return out;
  // eliminate the coordinate that moves the quantity most per standard error
  std::vector<double> cg(N), cH(N * N);
  double c, dv;
  q.constraint(fit.max.x.data(), v, 1, c, cg.data(), cH.data(), dv);
  int k = -1;
  double best = 0.0;
  for (std::size_t a = 0; a < N; ++a) {
    const double s = std::fabs(cg[a]) * std::sqrt(fit.cov[a + N * a]);
    if (s > best) {
      best = s;
      k = static_cast<int>(a);
    }
  }
  if (k < 0 || !(out.se > 0.0)) {
    out.lower.failure = out.upper.failure = ml::BoundFailure::undefined;
    return out;
  }
  Profile prof(lik, q, fit, k, v);
  double h0 = 0.5 * z * out.se;
  if (!(h0 > 0.0) || !std::isfinite(h0)) h0 = 0.1;
  for (double dir : {-1.0, 1.0}) {
    ml::Bound b = ml::bound_side(prof, fit.max.value, cut, dir, std::fmin(h0, 0.5 * limit), limit, checks);
    (dir < 0 ? out.lower : out.upper) = b;
  }
  return out;
}

}  // namespace engine
}  // namespace mrrlife

#endif
