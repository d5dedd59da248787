// The families over a vector of working parameters (theta_families.h):
// thetaProbe, their primitives at given lives; thetaStarts, their starting
// points; thetaFitUnits, their maximum-likelihood fit of units in the
// general form.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "call_boundary.h"
#include "theta_families.h"

namespace mrrlife {
namespace {

using engine::Deriv;
using engine::ThetaFamily;
using engine::max_par;

const ThetaFamily& theta_family_named(SEXP dist) {
  const std::string name = single_string(dist);
  const ThetaFamily* f = engine::theta::find(name.c_str());
  if (f == nullptr) fail(Failure::invalid_argument, "'dist' must name a family over a parameter vector");
  return *f;
}

std::vector<double> working_parameters(const ThetaFamily& fam, SEXP eta) {
  const DoubleVector v(eta);
  if (v.size() != fam.npar)
    fail(Failure::invalid_argument, "'eta' must hold one value per working parameter of the family");
  std::vector<double> out(v.data(), v.data() + v.size());
  for (double x : out)
    if (!std::isfinite(x)) fail(Failure::invalid_argument, "'eta' must be finite");
  return out;
}

// ---------------------------------------------------------------------------
// The likelihood of units in the general form.
//
// TEMPORARY: this Newton maximiser serves these families until the general
// engine over theta takes them; it is to be replaced by that engine.

struct Unit {
  double lower, upper, entry, weight;
};

enum class Kind { exact, right, left, interval };

Kind kind_of(const Unit& u) {
  if (u.lower == u.upper) return Kind::exact;
  if (std::isinf(u.upper)) return Kind::right;
  if (u.lower <= 0.0) return Kind::left;
  return Kind::interval;
}

struct Total {
  double v = 0.0;
  double g[max_par] = {};
  double h[max_par * max_par] = {};
};

void add(Total& t, const Deriv& d, double w, int k) {
  t.v += w * d.v;
  for (int i = 0; i < k; ++i) t.g[i] += w * d.g[i];
  for (int i = 0; i < k; ++i)
    for (int j = 0; j < k; ++j) t.h[i + max_par * j] += w * d.h[i + max_par * j];
}

// ln(e^a - e^b), b < a, with derivatives, into out.
void log_difference(const Deriv& a, const Deriv& b, int k, Deriv& out) {
  const double y = b.v - a.v;
  const double d1 = -1.0 / std::expm1(-y), d2 = d1 * (1.0 - d1);
  out.v = a.v + engine::ad::log1mexp_of_log(y);
  for (int i = 0; i < k; ++i) out.g[i] = a.g[i] + d1 * (b.g[i] - a.g[i]);
  for (int i = 0; i < k; ++i)
    for (int j = 0; j < k; ++j) {
      const int ij = i + max_par * j;
      out.h[ij] = a.h[ij] + d2 * (b.g[i] - a.g[i]) * (b.g[j] - a.g[j]) + d1 * (b.h[ij] - a.h[ij]);
    }
}

Total log_likelihood(const ThetaFamily& fam, const std::vector<Unit>& units, const double* eta,
                     int order) {
  Total t;
  const int k = fam.npar;
  Deriv d{}, e{}, f{};
  for (const Unit& u : units) {
    switch (kind_of(u)) {
    case Kind::exact: fam.log_density(u.lower, eta, order, &d); break;
    case Kind::right: fam.log_survivor(u.lower, eta, order, &d); break;
    case Kind::left: fam.log_cdf(u.upper, eta, order, &d); break;
    case Kind::interval:
      // the difference of the smaller tails
      fam.log_survivor(u.lower, eta, order, &e);
      if (e.v < -M_LN2) {
        fam.log_survivor(u.upper, eta, order, &f);
        log_difference(e, f, k, d);
      } else {
        fam.log_cdf(u.upper, eta, order, &e);
        fam.log_cdf(u.lower, eta, order, &f);
        log_difference(e, f, k, d);
      }
      break;
    }
    add(t, d, u.weight, k);
    if (u.entry > 0.0) {
      fam.log_survivor(u.entry, eta, order, &e);
      add(t, e, -u.weight, k);
    }
    if (!std::isfinite(t.v)) return t;
  }
  return t;
}

// The Cholesky factor of -H (k x k), false when it is not positive definite.
bool cholesky_negative(const double* h, int k, double* L) {
  for (int j = 0; j < k; ++j) {
    for (int i = 0; i < k; ++i) L[i + max_par * j] = 0.0;
  }
  for (int j = 0; j < k; ++j) {
    double s = -h[j + max_par * j];
    for (int m = 0; m < j; ++m) s -= L[j + max_par * m] * L[j + max_par * m];
    if (!(s > 0.0) || !std::isfinite(s)) return false;
    L[j + max_par * j] = std::sqrt(s);
    for (int i = j + 1; i < k; ++i) {
      double r = -h[i + max_par * j];
      for (int m = 0; m < j; ++m) r -= L[i + max_par * m] * L[j + max_par * m];
      L[i + max_par * j] = r / L[j + max_par * j];
    }
  }
  return true;
}

// Solve (L L') x = b.
void cholesky_solve(const double* L, int k, const double* b, double* x) {
  double y[max_par];
  for (int i = 0; i < k; ++i) {
    double s = b[i];
    for (int m = 0; m < i; ++m) s -= L[i + max_par * m] * y[m];
    y[i] = s / L[i + max_par * i];
  }
  for (int i = k - 1; i >= 0; --i) {
    double s = y[i];
    for (int m = i + 1; m < k; ++m) s -= L[m + max_par * i] * x[m];
    x[i] = s / L[i + max_par * i];
  }
}

struct Fit {
  std::vector<double> eta;
  double ll = -INFINITY;
  double cov[max_par * max_par] = {};
  int iterations = 0;
  bool converged = false, ran_off = false;
};

constexpr int max_iterations = 400;
// a working parameter this many of its units from its start (e^25 times a
// positive parameter): the likelihood grows without a finite maximum there
constexpr double runaway = 25.0;

// Newton's method with step halving from eta; a damped step where -H is
// not positive definite.
// `unit`: the size of one unit of each working parameter, for the run-off test.
Fit newton(const ThetaFamily& fam, const std::vector<Unit>& units, std::vector<double> eta,
           const double* unit) {
  Fit fit;
  const std::vector<double> start(eta);
  const int k = fam.npar;
  Total cur = log_likelihood(fam, units, eta.data(), 2);
  if (!std::isfinite(cur.v)) return fit;
  double L[max_par * max_par];
  for (int it = 1; it <= max_iterations; ++it) {
    fit.iterations = it;
    double step[max_par];
    double decrement = 0.0;
    const bool newton_step = cholesky_negative(cur.h, k, L);
    if (newton_step) {
      cholesky_solve(L, k, cur.g, step);
      for (int i = 0; i < k; ++i) decrement += step[i] * cur.g[i];
    } else {
      // the gradient scaled by the diagonal curvature
      for (int i = 0; i < k; ++i) {
        const double c = std::fabs(cur.h[i + max_par * i]);
        step[i] = cur.g[i] / (c > 0.0 ? c : 1.0);
      }
    }
    if (newton_step && decrement < 1e-14) {
      for (int i = 0; i < k; ++i)
        if (std::fabs(eta[i] - start[i]) > runaway * unit[i]) {
          fit.ran_off = true;
          fit.ll = cur.v;
          return fit;
        }
      fit.eta = eta;
      fit.ll = cur.v;
      // covariance: (-H)^-1
      for (int j = 0; j < k; ++j) {
        double e[max_par] = {}, x[max_par];
        e[j] = 1.0;
        cholesky_solve(L, k, e, x);
        for (int i = 0; i < k; ++i) fit.cov[i + max_par * j] = x[i];
      }
      fit.converged = true;
      return fit;
    }
    double longest = 0.0;
    for (int i = 0; i < k; ++i) longest = std::fmax(longest, std::fabs(step[i]));
    double scale = longest > 5.0 ? 5.0 / longest : 1.0;
    bool moved = false;
    for (int half = 0; half < 60; ++half, scale *= 0.5) {
      std::vector<double> trial(eta);
      for (int i = 0; i < k; ++i) trial[i] += scale * step[i];
      const Total next = log_likelihood(fam, units, trial.data(), 2);
      if (std::isfinite(next.v) && next.v >= cur.v) {
        bool finite = true;
        for (int i = 0; i < k * max_par && finite; ++i) finite = std::isfinite(next.h[i]);
        for (int i = 0; i < k && finite; ++i) finite = std::isfinite(next.g[i]);
        if (!finite) continue;
        eta = trial;
        cur = next;
        moved = true;
        break;
      }
    }
    if (!moved) return fit;
    for (int i = 0; i < k; ++i)
      if (std::fabs(eta[i] - start[i]) > runaway * unit[i]) {
        fit.ran_off = true;
        fit.ll = cur.v;
        return fit;
      }
  }
  return fit;
}

std::vector<Unit> read_units(SEXP lower, SEXP upper, SEXP entry, SEXP weight) {
  const DoubleVector lo(lower), hi(upper), en(entry), w(weight);
  const R_xlen_t n = lo.size();
  if (hi.size() != n || en.size() != n || w.size() != n)
    fail(Failure::invalid_argument, "'lower', 'upper', 'entry' and 'weight' must have the same length");
  std::vector<Unit> units;
  units.reserve(static_cast<std::size_t>(n));
  for (R_xlen_t i = 0; i < n; ++i) {
    const Unit u{lo[i], hi[i], en[i], w[i]};
    if (std::isnan(u.lower) || std::isnan(u.upper) || std::isnan(u.entry))
      fail(Failure::invalid_argument, "'lower', 'upper' and 'entry' must not be NaN");
    if (!(u.weight >= 0.0 && std::isfinite(u.weight)))
      fail(Failure::invalid_argument, "'weight' must be a non-negative, finite count");
    if (u.lower < 0.0 || u.upper <= 0.0)
      fail(Failure::invalid_argument, "these families need positive lives (a lower bound of 0 means failed before 'upper')");
    if (u.lower > u.upper) fail(Failure::invalid_argument, "'lower' is above 'upper'");
    if (u.lower == u.upper && !std::isfinite(u.lower))
      fail(Failure::invalid_argument, "an exact life (lower == upper) must be finite");
    if (u.weight > 0.0) units.push_back(u);
  }
  return units;
}

}  // namespace
}  // namespace mrrlife

// The primitives of a family at lives t: what 0 the log density, 1 the log
// survivor, 2 the log distribution function, at working parameters eta.
// Returns a matrix, one row per life: the value, the gradient and the
// Hessian (column by column) in eta.
extern "C" SEXP thetaProbe(SEXP dist, SEXP t, SEXP eta, SEXP what) {
  BEGIN_RCPP
  using namespace mrrlife;
  const engine::ThetaFamily& fam = theta_family_named(dist);
  const DoubleVector life(t);
  const std::vector<double> par = working_parameters(fam, eta);
  const int w = single_integer(what);
  if (w < 0 || w > 2) fail(Failure::invalid_argument, "'what' must be 0, 1 or 2");
  const int k = fam.npar, cols = 1 + k + k * k;
  const R_xlen_t n = life.size();
  std::vector<double> cells(static_cast<std::size_t>(n * cols));
  for (R_xlen_t i = 0; i < n; ++i) {
    engine::Deriv d{};
    auto f = w == 0 ? fam.log_density : w == 1 ? fam.log_survivor : fam.log_cdf;
    f(life[i], par.data(), 2, &d);
    cells[static_cast<std::size_t>(i)] = d.v;
    for (int j = 0; j < k; ++j) cells[static_cast<std::size_t>((1 + j) * n + i)] = d.g[j];
    for (int a = 0; a < k; ++a)
      for (int b = 0; b < k; ++b)
        cells[static_cast<std::size_t>((1 + k + a + k * b) * n + i)] = d.h[a + engine::max_par * b];
  }
  return numeric_matrix(cells.data(), n, cols);
  END_RCPP
}

// The starting points of a family for units (lower, upper, weight): a
// matrix, one row per start, in working parameters.
extern "C" SEXP thetaStarts(SEXP dist, SEXP lower, SEXP upper, SEXP weight) {
  BEGIN_RCPP
  using namespace mrrlife;
  const engine::ThetaFamily& fam = theta_family_named(dist);
  const DoubleVector lo(lower), hi(upper), w(weight);
  if (hi.size() != lo.size() || w.size() != lo.size())
    fail(Failure::invalid_argument, "'lower', 'upper' and 'weight' must have the same length");
  const auto s = engine::theta::starts(fam, lo.data(), hi.data(), w.data(),
                                       static_cast<std::size_t>(lo.size()));
  const R_xlen_t m = static_cast<R_xlen_t>(s.size());
  std::vector<double> cells(static_cast<std::size_t>(m * fam.npar));
  for (R_xlen_t i = 0; i < m; ++i)
    for (int j = 0; j < fam.npar; ++j) cells[static_cast<std::size_t>(j * m + i)] = s[i][j];
  return numeric_matrix(cells.data(), m, fam.npar);
  END_RCPP
}

// The maximum-likelihood fit of units in the general form (as mlFitUnits
// takes them, lives > 0) by a family over a parameter vector, from the
// family's starts and the rows of `start` (a matrix of working parameters,
// possibly with no rows).  Returns the working parameters, the
// log-likelihood, the covariance of the working parameters (column by
// column) and the number of Newton steps.
extern "C" SEXP thetaFitUnits(SEXP lower, SEXP upper, SEXP entry, SEXP weight, SEXP dist,
                              SEXP start) {
  BEGIN_RCPP
  using namespace mrrlife;
  const engine::ThetaFamily& fam = theta_family_named(dist);
  const DoubleVector from(start);
  const int k = fam.npar;
  if (from.size() % k != 0)
    fail(Failure::invalid_argument, "'start' must hold rows of working parameters");
  const std::vector<Unit> units = read_units(lower, upper, entry, weight);
  std::vector<double> lo, hi, w;
  for (const Unit& u : units) {
    lo.push_back(u.lower);
    hi.push_back(u.upper);
    w.push_back(u.weight);
  }
  std::vector<std::vector<double>> starts;
  const R_xlen_t rows = from.size() / k;
  for (R_xlen_t i = 0; i < rows; ++i) {
    std::vector<double> s(static_cast<std::size_t>(k));
    for (int j = 0; j < k; ++j) s[j] = from[j * rows + i];
    starts.push_back(s);
  }
  for (const auto& s : engine::theta::starts(fam, lo.data(), hi.data(), w.data(), lo.size()))
    starts.push_back(s);
  // the unit of each working parameter: 1, but for the Gompertz shape a
  // (a rate) the reciprocal of the largest life
  double unit[max_par] = {1.0, 1.0, 1.0, 1.0};
  if (std::strcmp(fam.name, "gompertz") == 0) {
    double largest = 0.0;
    for (const Unit& u : units)
      largest = std::fmax(largest, std::isfinite(u.upper) ? u.upper : u.lower);
    if (largest > 0.0) unit[0] = 1.0 / largest;
  }
  // the starts ranked by their log-likelihood; Newton from the three best
  std::vector<std::pair<double, std::size_t>> ranked;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const double v = log_likelihood(fam, units, starts[i].data(), 0).v;
    if (std::isfinite(v)) ranked.push_back({-v, i});
  }
  std::sort(ranked.begin(), ranked.end());
  Fit best;
  bool ran_off = false;
  double ran_off_ll = -INFINITY;
  int tried = 0, steps = 0;
  for (const auto& r : ranked) {
    check_interrupt();
    const Fit f = newton(fam, units, starts[r.second], unit);
    steps += f.iterations;
    if (f.ran_off) {
      ran_off = true;
      ran_off_ll = std::fmax(ran_off_ll, f.ll);
    }
    if (f.converged && f.ll > best.ll) best = f;
    if (best.converged && ++tried >= 3) break;
  }
  if (best.converged && ran_off_ll > best.ll) best.converged = false;
  if (!best.converged)
    fail(Failure::runtime_error,
         ran_off ? "the likelihood has no finite maximum: it keeps growing as the parameters run off"
                 : "the maximum-likelihood fit did not converge");
  Rcpp::NumericVector out = numeric_result(1 + k + k * k + 1);
  for (int j = 0; j < k; ++j) out[j] = best.eta[j];
  out[k] = best.ll;
  for (int a = 0; a < k; ++a)
    for (int b = 0; b < k; ++b) out[1 + k + a + k * b] = best.cov[a + engine::max_par * b];
  out[1 + k + k * k] = steps;
  return out;
  END_RCPP
}

// The log-likelihood of units in the general form at working parameters
// eta: the value, the gradient and the Hessian (column by column).
extern "C" SEXP thetaLogLik(SEXP lower, SEXP upper, SEXP entry, SEXP weight, SEXP dist,
                            SEXP eta) {
  BEGIN_RCPP
  using namespace mrrlife;
  const engine::ThetaFamily& fam = theta_family_named(dist);
  const std::vector<double> par = working_parameters(fam, eta);
  const std::vector<Unit> units = read_units(lower, upper, entry, weight);
  const Total t = log_likelihood(fam, units, par.data(), 2);
  const int k = fam.npar;
  Rcpp::NumericVector out = numeric_result(1 + k + k * k);
  out[0] = t.v;
  for (int j = 0; j < k; ++j) out[1 + j] = t.g[j];
  for (int a = 0; a < k; ++a)
    for (int b = 0; b < k; ++b) out[1 + k + a + k * b] = t.h[a + engine::max_par * b];
  return out;
  END_RCPP
}

// The names and numbers of working parameters of the families, in table order.
extern "C" SEXP thetaFamilyNames() {
  BEGIN_RCPP
  using namespace mrrlife;
  Rcpp::CharacterVector names(engine::theta::family_count);
  Rcpp::IntegerVector npar(engine::theta::family_count);
  for (int i = 0; i < engine::theta::family_count; ++i) {
    names[i] = engine::theta::families[i].name;
    npar[i] = engine::theta::families[i].npar;
  }
  npar.attr("names") = names;
  return npar;
  END_RCPP
}
