// The families over a vector of working parameters (theta_families.h):
// thetaProbe, their primitives at given lives; thetaStarts, their starting
// points; thetaLogLik, the log-likelihood of units; thetaFamilyNames, their
// table.  They are fitted by the engine
// (ml_engine_fit.cpp).
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "call_boundary.h"
#include "theta_families.h"

namespace mrrlife {
namespace {

using engine::ThetaFamily;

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
  const auto s = engine::theta::starts(fam.name, lo.data(), hi.data(), w.data(),
                                       static_cast<std::size_t>(lo.size()));
  const R_xlen_t m = static_cast<R_xlen_t>(s.size());
  std::vector<double> cells(static_cast<std::size_t>(m * fam.npar));
  for (R_xlen_t i = 0; i < m; ++i)
    for (int j = 0; j < fam.npar; ++j) cells[static_cast<std::size_t>(j * m + i)] = s[i][j];
  return numeric_matrix(cells.data(), m, fam.npar);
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

// The log-likelihood of units in the general form (lives > 0; 0 for no
// lower bound or no entry) at working parameters eta.
extern "C" SEXP thetaLogLik(SEXP lower, SEXP upper, SEXP entry, SEXP weight, SEXP dist,
                            SEXP eta) {
  BEGIN_RCPP
  using namespace mrrlife;
  const engine::ThetaFamily& fam = theta_family_named(dist);
  const std::vector<double> par = working_parameters(fam, eta);
  const DoubleVector lo(lower), hi(upper), en(entry), w(weight);
  const R_xlen_t n = lo.size();
  if (hi.size() != n || en.size() != n || w.size() != n)
    fail(Failure::invalid_argument, "'lower', 'upper', 'entry' and 'weight' must have the same length");
  for (R_xlen_t i = 0; i < n; ++i) {
    if (std::isnan(lo[i]) || std::isnan(hi[i]) || std::isnan(en[i]))
      fail(Failure::invalid_argument, "'lower', 'upper' and 'entry' must not be NaN");
    if (!(w[i] >= 0.0 && std::isfinite(w[i])))
      fail(Failure::invalid_argument, "'weight' must be a non-negative, finite count");
    if (lo[i] < 0.0 || !(hi[i] > 0.0) || lo[i] > hi[i] || (lo[i] == hi[i] && !std::isfinite(lo[i])))
      fail(Failure::invalid_argument,
           "'lower' and 'upper' must bound positive lives (0 <= lower <= upper, an exact life finite)");
  }
  const engine::UnitsView units{lo.data(), hi.data(), en.data(), w.data(), static_cast<std::size_t>(n)};
  Rcpp::NumericVector out = numeric_result(1);
  out[0] = engine::theta::start_loglik(fam, units, par.data());
  return out;
  END_RCPP
}
