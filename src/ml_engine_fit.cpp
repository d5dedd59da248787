// The entry points of the maximum-likelihood engine: mlEngineFamily (the
// working parameters of a family), mlEngineFit (the fit of a model with a
// linear predictor per working parameter) and mlEngineBounds (likelihood-ratio
// and delta-method bounds on its quantities).
#include <cfloat>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "call_boundary.h"
#include "ml_engine.h"
#include "ml_units.h"
#include "theta_table.h"

namespace mrrlife {
namespace {

constexpr int max_coefficients = 100;  // the dense Newton step is cubic in them
constexpr const char* not_converged = "the maximum-likelihood fit did not converge";
constexpr const char* no_finite_maximum =
    "the likelihood has no finite maximum: it keeps growing as the parameters run off";

const engine::ThetaFamily& engine_family(SEXP dist) {
  if (TYPEOF(dist) != STRSXP || Rf_xlength(dist) != 1 || STRING_ELT(dist, 0) == NA_STRING)
    fail(Failure::invalid_argument, "'dist' must be a single family name");
  const engine::ThetaFamily* f = engine::find_family(CHAR(STRING_ELT(dist, 0)));
  if (f == nullptr) fail(Failure::invalid_argument, "'dist' must name a family of the engine");
  return *f;
}

// Units alike in every respect (kind, times, entry and design row) merged
// into one carrying their summed weight: the likelihood is the same but
// for rounding, and each evaluation visits fewer terms (suspensions at a
// test's end, ties at a stress).  Only models with designs are merged; the
// order of the first of each set is kept.
void merge_alike(const engine::Model& model, engine::Units& u) {
  const std::size_t n = u.w.size();
  if (n < 2) return;
  std::vector<const engine::Design*> with;
  for (int j = 0; j < model.k(); ++j)
    if (model.design[j].p > 0 && model.design[j].x != nullptr) with.push_back(&model.design[j]);
  if (with.empty()) return;
  auto bits = [](double x) {
    std::uint64_t b;
    if (x == 0.0) x = 0.0;  // -0 and 0 alike
    std::memcpy(&b, &x, sizeof b);
    return b;
  };
  auto mix = [](std::uint64_t h, std::uint64_t b) {
    h ^= b + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
  };
  auto hash = [&](std::size_t i) {
    std::uint64_t h = static_cast<std::uint64_t>(u.kind[i]);
    h = mix(mix(mix(h, bits(u.lo[i])), bits(u.hi[i])), bits(u.entry[i]));
    for (const engine::Design* d : with)
      for (int c = 0; c < d->p; ++c) h = mix(h, bits(d->x[u.row[i] + u.rows * static_cast<std::size_t>(c)]));
    return h;
  };
  auto alike = [&](std::size_t a, std::size_t b) {
    if (u.kind[a] != u.kind[b] || !(u.lo[a] == u.lo[b]) || !(u.hi[a] == u.hi[b]) || !(u.entry[a] == u.entry[b]))
      return false;
    for (const engine::Design* d : with)
      for (int c = 0; c < d->p; ++c) {
        const std::size_t o = u.rows * static_cast<std::size_t>(c);
        if (!(d->x[u.row[a] + o] == d->x[u.row[b] + o])) return false;
      }
    return true;
  };
  std::size_t size = 16;
  while (size < 2 * n) size *= 2;
  constexpr std::size_t empty = static_cast<std::size_t>(-1);
  std::vector<std::size_t> table(size, empty);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t slot = static_cast<std::size_t>(hash(i)) & (size - 1);
    for (;;) {
      const std::size_t j = table[slot];
      if (j == empty) {
        // a new set: its first unit moves to position kept
        table[slot] = kept;
        u.kind[kept] = u.kind[i];
        u.lo[kept] = u.lo[i];
        u.hi[kept] = u.hi[i];
        u.entry[kept] = u.entry[i];
        u.w[kept] = u.w[i];
        u.row[kept] = u.row[i];
        ++kept;
        break;
      }
      if (alike(j, i)) {
        u.w[j] += u.w[i];
        break;
      }
      slot = (slot + 1) & (size - 1);
    }
  }
  for (auto* v : {&u.lo, &u.hi, &u.entry, &u.w}) v->resize(kept);
  u.kind.resize(kept);
  u.row.resize(kept);
}

// Room for the units of n rows, which make_units() appends one by one.
void reserve_units(engine::Units& u, std::size_t n) {
  for (auto* v : {&u.lo, &u.hi, &u.entry, &u.w}) v->reserve(n);
  u.kind.reserve(n);
  u.row.reserve(n);
}

// Whether the units pass ml::no_maximum() on sight, without its summary
// (whose sort of the failures is a large share of the setup of a large
// sample): exact failures and suspensions with failures at two values at
// least (of weight 2 or more) when both parameters are free; a failure
// when one is.
bool plainly_bounded(const engine::Units& u, const ml::Free& free) {
  double failures = 0.0, first = 0.0;
  bool seen = false, two = false;
  for (std::size_t i = 0; i < u.w.size(); ++i) {
    if (u.kind[i] == engine::Kind::left || u.kind[i] == engine::Kind::interval) return false;
    if (u.kind[i] != engine::Kind::exact) continue;
    if (!(free.mu && free.s)) return true;
    failures += u.w[i];
    if (!seen) {
      first = u.lo[i];
      seen = true;
    } else if (u.lo[i] != first) {
      two = true;
    }
  }
  return two && failures >= 2.0;
}

// The checked arguments of a model: its units and designs, held while the
// model is used.
struct Problem {
  DoubleVector lower, upper, entry, weight;
  std::vector<DoubleVector> columns;
  engine::Model model;
  engine::Units units;
  engine::UnitsView raw{};

  Problem(SEXP lo, SEXP hi, SEXP en, SEXP w, SEXP dist, SEXP designs, SEXP fixed, SEXP form)
      : lower(lo), upper(hi), entry(en), weight(w) {
    const engine::ThetaFamily& fam = engine_family(dist);
    const R_xlen_t n = lower.size();
    if (upper.size() != n || entry.size() != n || weight.size() != n)
      fail(Failure::invalid_argument, "'lower', 'upper', 'entry' and 'weight' must have the same length");
    model.fam = &fam;
    const int f = single_integer(form);
    if (f < 0 || f > 2) fail(Failure::invalid_argument, "'form' must be 0 (the family), 1 (limited failure population) or 2 (mixture of two)");
    model.form = static_cast<engine::Form>(f);
    const int k = model.k();
    const DoubleVector fx(fixed);
    if (fx.size() != k)
      fail(Failure::invalid_argument, "'fixed' must hold one value per working parameter (NaN where free)");
    if (TYPEOF(designs) != VECSXP || Rf_xlength(designs) != k)
      fail(Failure::invalid_argument, "'designs' must be a list of one design per working parameter");
    columns.reserve(static_cast<std::size_t>(k));
    for (int j = 0; j < k; ++j) {
      SEXP x = VECTOR_ELT(designs, j);
      engine::Design& d = model.design[j];
      if (!std::isnan(fx[j])) {
        if (!std::isfinite(fx[j])) fail(Failure::invalid_argument, "'fixed' must hold finite values");
        if (x != R_NilValue) fail(Failure::invalid_argument, "'designs': a fixed parameter has no design");
        d.p = 0;
        d.fixed = fx[j];
        continue;
      }
      if (x == R_NilValue) continue;  // the intercept alone
      SEXP dim = Rf_getAttrib(x, R_DimSymbol);
      if (TYPEOF(dim) != INTSXP || Rf_xlength(dim) != 2 || INTEGER(dim)[0] != n || INTEGER(dim)[1] < 1)
        fail(Failure::invalid_argument, "'designs' must hold matrices with one row per unit");
      columns.emplace_back(x);
      const DoubleVector& c = columns.back();
      for (R_xlen_t i = 0; i < c.size(); ++i)
        if (!std::isfinite(c[i])) fail(Failure::invalid_argument, "'designs' must hold finite values");
      d.p = INTEGER(dim)[1];
      d.x = c.data();
    }
    if (model.dim() == 0) fail(Failure::invalid_argument, "'fixed' leaves no parameter to fit");
    if (model.dim() > max_coefficients)
      fail(Failure::invalid_argument, "'designs' hold more coefficients than the engine fits (100)");
    raw = {lower.data(), upper.data(), entry.data(), weight.data(), static_cast<std::size_t>(n)};
    reserve_units(units, static_cast<std::size_t>(n));
    const ml::UnitCheck c = engine::make_units(fam, raw, units);
    if (c.problem != ml::UnitProblem::none) fail(Failure::invalid_argument, ml::unit_text(c));
    if (units.w.empty()) fail(Failure::invalid_argument, "no unit carries information: the likelihood has no finite maximum");
    merge_alike(model, units);
    if (model.form == engine::Form::plain) {
      ml::Free free;
      free.mu = model.design[0].p > 0;
      free.s = fam.npar >= 2 && model.design[1].p > 0;
      if ((free.mu || free.s) && !plainly_bounded(units, free))
        if (const char* why = ml::no_maximum(engine::summary(units), free))
          fail(Failure::invalid_argument, why);
    }
  }
};

// A start of a location regression (mu = X b, the form plain) from the
// engine's first start: b the weighted least squares of each unit's
// recorded life (on ln t for a positive family; a suspension at its time)
// on X, shifted to the start's location at the mean, and ln sigma less
// the part of the spread the regression explains.  False where it does
// not apply.
bool regression_start(const Problem& pr, const std::vector<double>& first, std::vector<double>& out) {
  const engine::Model& mod = pr.model;
  const engine::Design& d = mod.design[0];
  if (mod.form != engine::Form::plain || d.x == nullptr || d.p < 2) return false;
  const engine::Units& u = pr.units;
  const int p = d.p;
  const std::size_t P = static_cast<std::size_t>(p), n = u.w.size();
  std::vector<double> XtX(P * P, 0.0), Xty(P, 0.0), L(P * P), xr(P), life(n);
  double sw = 0.0, sy = 0.0, syy = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    double t = u.kind[i] == engine::Kind::left ? u.hi[i]
               : u.kind[i] == engine::Kind::interval ? 0.5 * (u.lo[i] + u.hi[i]) : u.lo[i];
    if (mod.fam->positive) t = std::log(t);
    if (!std::isfinite(t)) return false;
    life[i] = t;
    const double w = u.w[i];
    for (std::size_t a = 0; a < P; ++a) xr[a] = d.x[u.row[i] + u.rows * a];
    for (std::size_t a = 0; a < P; ++a) {
      Xty[a] += w * xr[a] * t;
      for (std::size_t b = 0; b <= a; ++b) XtX[a + P * b] += w * xr[a] * xr[b];
    }
    sw += w;
    sy += w * t;
    syy += w * t * t;
  }
  for (std::size_t a = 0; a < P; ++a)
    for (std::size_t b = 0; b < a; ++b) XtX[b + P * a] = XtX[a + P * b];
  if (!(sw > 0.0) || !engine::detail::cholesky(XtX.data(), p, L.data())) return false;
  engine::detail::chol_solve(L.data(), p, Xty.data());
  // the fitted mean, the residual and total spread
  double sf = 0.0, sr = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    double f = 0.0;
    for (std::size_t a = 0; a < P; ++a) f += d.x[u.row[i] + u.rows * a] * Xty[a];
    sf += u.w[i] * f;
    sr += u.w[i] * (life[i] - f) * (life[i] - f);
  }
  const double mean = sy / sw, total = syy / sw - mean * mean, resid = sr / sw;
  const std::vector<double> c = engine::constant_projection(d, u.rows);
  out = first;
  for (std::size_t a = 0; a < P; ++a) out[a] = Xty[a] + (first[a] - c[a] * sf / sw);
  // the shape's coefficients: its start carried over to its design, less
  // the regression's share of the spread
  if (mod.fam->npar >= 2 && mod.design[1].p > 0 && total > 0.0 && resid > 0.0) {
    const std::vector<double> c1 = engine::constant_projection(mod.design[1], u.rows);
    for (std::size_t a = 0; a < c1.size(); ++a) out[P + a] += c1[a] * 0.5 * std::log(resid / total);
  }
  for (double v : out)
    if (!std::isfinite(v)) return false;
  return true;
}

// The starts of theta: `start` when given, then the model's own (unless
// `own` is false).
std::vector<std::vector<double>> fit_starts(const Problem& pr, SEXP start, bool own = true) {
  std::vector<std::vector<double>> from;
  if (start != R_NilValue) {
    const DoubleVector s(start);
    if (s.size() != pr.model.dim()) fail(Failure::invalid_argument, "'start' must hold one value per coefficient");
    for (R_xlen_t i = 0; i < s.size(); ++i)
      if (!std::isfinite(s[i])) fail(Failure::invalid_argument, "'start' must hold finite values");
    from.emplace_back(s.data(), s.data() + s.size());
  }
  if (own || from.empty()) {
    std::vector<std::vector<double>> mine = engine::starts(pr.model, pr.units, pr.raw);
    std::vector<double> reg;
    if (!mine.empty() && regression_start(pr, mine.front(), reg)) from.push_back(std::move(reg));
    for (std::vector<double>& s : mine) from.push_back(std::move(s));
  }
  return from;
}

// The fit from the caller's start; the model's own starts (computed only
// then: on a large sample they cost a pass over the sorted units) where it
// does not reach a maximum.
engine::Fit fit_problem(const Problem& pr, engine::Likelihood& lik, SEXP start, bool own = true) {
  engine::Fit fit;
  bool ran_off = false;
  if (start != R_NilValue) {
    if (engine::fit(lik, fit_starts(pr, start, false), fit, &ran_off)) return fit;
    if (ran_off || !own) fail(Failure::runtime_error, ran_off ? no_finite_maximum : not_converged);
  }
  if (!engine::fit(lik, fit_starts(pr, R_NilValue), fit, &ran_off))
    fail(Failure::runtime_error, ran_off ? no_finite_maximum : not_converged);
  return fit;
}


// One row of a bounds matrix: estimate, lower, upper, their codes, se.
void put_bounds(const engine::Bounds& b, bool profile, std::size_t i, std::size_t m, std::vector<double>& cells) {
  cells[i] = b.estimate;
  cells[m + i] = profile ? b.lower.value : NAN;
  cells[2 * m + i] = profile ? b.upper.value : NAN;
  cells[3 * m + i] = profile ? ml::bound_code(b.lower) : NAN;
  cells[4 * m + i] = profile ? ml::bound_code(b.upper) : NAN;
  cells[5 * m + i] = b.se;
}


// The checked values of the two-time and the mean-life quantities: kind 3,
// m ages then m later times (a < b, finite, a >= 0 on a positive family);
// kind 4, c0 then n nodes and n weights of the quadrature rule of the mean.
void check_extra_values(int what, const DoubleVector& at, bool positive) {
  const R_xlen_t n = at.size();
  if (what == 3) {
    if (n < 2 || n % 2 != 0) fail(Failure::invalid_argument, "'values' must hold the ages, then the later times");
    for (R_xlen_t i = 0; i < n / 2; ++i) {
      const double a = at[i], b = at[n / 2 + i];
      if (!(std::isfinite(a) && std::isfinite(b) && a < b && (!positive || a >= 0.0)))
        fail(Failure::invalid_argument, "'values' must hold finite ages below their later times (ages >= 0 for this family)");
    }
  } else {
    if (n < 3 || n % 2 != 1) fail(Failure::invalid_argument, "'values' must hold c0, then the nodes and the weights of the rule");
    for (R_xlen_t i = 0; i < n; ++i) {
      const double x = at[i];
      if (!std::isfinite(x) || (i > (n - 1) / 2 && !(x > 0.0)) || (positive && i >= 1 && i <= (n - 1) / 2 && !(x > 0.0)))
        fail(Failure::invalid_argument, "'values' must hold finite nodes (positive for this family) and positive weights");
    }
  }
}

// Bounds on the quantity of kind 3 (row i) or 4 of a survivor.
engine::Bounds extra_bounds(engine::Objective& lik, const engine::Fit& fit, const engine::SurvivorQuantity& s,
                            int what, const DoubleVector& at, std::size_t i, bool positive, double cut, double z,
                            bool profile) {
  const int P = lik.dim();
  const R_xlen_t n = at.size();
  if (what == 3) {
    const engine::HazardBetween q(s, P, at[static_cast<R_xlen_t>(i)], at[n / 2 + static_cast<R_xlen_t>(i)]);
    return engine::lr_bounds(lik, fit, q, cut, z, 300.0, profile);
  }
  const R_xlen_t k = (n - 1) / 2;
  const engine::MeanLife q(s, P, positive, at[0], std::vector<double>(at.data() + 1, at.data() + 1 + k),
                           std::vector<double>(at.data() + 1 + k, at.data() + n));
  return engine::lr_bounds(lik, fit, q, cut, z, positive ? std::log(DBL_MAX) : 1e300, profile);
}
}  // namespace
}  // namespace mrrlife

// The working parameters of a family of the engine: a list of npar, the
// names and whether lives must be positive.
extern "C" SEXP mlEngineFamily(SEXP dist) {
  BEGIN_RCPP
  using namespace mrrlife;
  const engine::ThetaFamily& f = engine_family(dist);
  Rcpp::CharacterVector names(f.npar);
  for (int j = 0; j < f.npar; ++j)
    names[j] = f.par_names[j] ? std::string(f.par_names[j]) : "eta" + std::to_string(j + 1);
  Rcpp::NumericVector npar = numeric_result(1);
  npar[0] = f.npar;
  Rcpp::LogicalVector positive(1);
  positive[0] = f.positive;
  return named_list({{"npar", npar}, {"names", names}, {"positive", positive}});
  END_RCPP
}

// Units in the general form in the units of t (as for mlFitUnits); dist: a
// family of the engine; designs: one element per working parameter (the
// family's, then logit p with lfp), NULL for the intercept alone or a
// numeric matrix with a row per unit; fixed: a value per working parameter,
// NaN where free (a fixed one has a NULL design); form: 0 the family, 1 a
// defective fraction p of the population follows the family and the rest
// never fail (logit p a last working parameter), 2 a mixture of two members
// (logit w, then each member's parameters); start: NULL or a start of
// theta; own: whether the engine's own starts follow it.  Returns a list: theta (the coefficients of the
// designs in order), cov (the inverse observed information), loglik,
// iterations and decrement (g' (-H)^-1 g at the maximum).
extern "C" SEXP mlEngineFit(SEXP lower, SEXP upper, SEXP entry, SEXP weight, SEXP dist, SEXP designs,
                            SEXP fixed, SEXP form, SEXP start, SEXP own) {
  BEGIN_RCPP
  using namespace mrrlife;
  const Problem pr(lower, upper, entry, weight, dist, designs, fixed, form);
  const bool own_starts = single_logical(own);
  engine::Likelihood lik(pr.model, pr.units);
  const engine::Fit fit = fit_problem(pr, lik, start, own_starts);
  const R_xlen_t P = lik.dim();
  Rcpp::NumericVector theta = numeric_result(P);
  for (R_xlen_t a = 0; a < P; ++a) theta[a] = fit.max.x[static_cast<std::size_t>(a)];
  Rcpp::NumericVector ll = numeric_result(1), its = numeric_result(1), dec = numeric_result(1);
  ll[0] = fit.max.value;
  its[0] = fit.max.iterations;
  dec[0] = fit.max.decrement;
  Rcpp::NumericVector cov = numeric_matrix(fit.cov.data(), P, P);
  return named_list({{"theta", theta}, {"cov", cov}, {"loglik", ll}, {"iterations", its}, {"decrement", dec}});
  END_RCPP
}

// Bounds at level conf on quantities of the fit of mlEngineFit reached from
// theta.  kind 0: the life (ln t for a positive family, t otherwise) at each
// unreliability in values; 1: log(-log R) at each time in values; 2: the
// coefficient of each (1-based) index in values; 3: ln(-ln(S(b) / S(a))) for
// values the ages a then the later times b; 4: the mean life (ln of it for a
// positive family) by the rule in values: c0, the nodes, the weights (see
// engine::MeanLife), one row.  rows: for kinds 0 and 1,
// the covariates of each coefficient (1 for an intercept).  lr: FALSE for
// the delta-method standard errors alone.  Returns a matrix with one row
// per value: estimate, lower, upper, the codes of lower and upper (those
// of mlBoundsUnits) and the standard error.
extern "C" SEXP mlEngineBounds(SEXP lower, SEXP upper, SEXP entry, SEXP weight, SEXP dist, SEXP designs,
                               SEXP fixed, SEXP form, SEXP theta, SEXP kind, SEXP values, SEXP rows,
                               SEXP conf, SEXP lr) {
  BEGIN_RCPP
  using namespace mrrlife;
  const Problem pr(lower, upper, entry, weight, dist, designs, fixed, form);
  const int what = single_integer(kind);
  if (what < 0 || what > 4)
    fail(Failure::invalid_argument, "'kind' must be 0 (life), 1 (reliability), 2 (coefficient), 3 (hazard between two times) or 4 (mean life)");
  const double level = single_double(conf);
  if (!(level > 0.0 && level < 1.0)) fail(Failure::invalid_argument, "'conf' must be between 0 and 1");
  const bool profile = single_logical(lr);
  const DoubleVector at(values);
  const int P = pr.model.dim();
  if (what >= 3) check_extra_values(what, at, pr.model.fam->positive);
  for (R_xlen_t i = 0; what < 3 && i < at.size(); ++i) {
    const double a = at[i];
    const bool ok = what == 0   ? (a > 0.0 && a < 1.0)
                    : what == 1 ? (std::isfinite(a) && (!pr.model.fam->positive || a > 0.0))
                                : (a >= 1.0 && a <= P && a == std::floor(a));
    if (!ok)
      fail(Failure::invalid_argument, what == 0   ? "'values' must be unreliabilities between 0 and 1"
                                      : what == 1 ? "'values' must be finite times (positive for this family)"
                                                  : "'values' must index the coefficients");
  }
  std::vector<double> row;
  if (what != 2) {
    const DoubleVector r(rows);
    if (r.size() != P) fail(Failure::invalid_argument, "'rows' must hold one covariate per coefficient");
    for (R_xlen_t i = 0; i < P; ++i)
      if (!std::isfinite(r[i])) fail(Failure::invalid_argument, "'rows' must hold finite values");
    row.assign(r.data(), r.data() + P);
  }
  engine::Likelihood lik(pr.model, pr.units);
  const engine::Fit fit = fit_problem(pr, lik, theta, false);
  const double cut = 0.5 * R::qchisq(level, 1.0, 1, 0), z = R::qnorm(0.5 * (1.0 + level), 0.0, 1.0, 1, 0);
  const std::size_t m = what == 3 ? static_cast<std::size_t>(at.size() / 2) : what == 4 ? 1 : static_cast<std::size_t>(at.size());
  std::vector<double> cells(6 * m);
  // the life, log(-log R) and the coefficients are linear constraints
  const bool checks = !(what <= 2 && engine::concave_linear(pr.model, pr.units));
  for (std::size_t i = 0; i < m; ++i) {
    check_interrupt();
    const double a = at[static_cast<R_xlen_t>(i)];
    engine::Bounds b;
    if (what >= 3) {
      const engine::AtCovariates s(lik, row, engine::SurvivorQuantity::What::reliability, 1.0);
      b = extra_bounds(lik, fit, s, what, at, i, pr.model.fam->positive, cut, z, profile);
    } else if (what == 2) {
      const int k = static_cast<int>(a) - 1;
      const engine::Coordinate q(k, P);
      const double x = fit.max.x[static_cast<std::size_t>(k)];
      b = engine::lr_bounds(lik, fit, q, cut, z, 1e4 * (1.0 + std::fabs(x)), profile, checks);
    } else {
      const engine::AtCovariates q(lik, row, what == 0 ? engine::SurvivorQuantity::What::life
                                                       : engine::SurvivorQuantity::What::reliability, a);
      double limit = 300.0;
      if (what == 0) limit = pr.model.fam->positive ? std::log(DBL_MAX) : 1e300;
      b = engine::lr_bounds(lik, fit, q, cut, z, limit, profile, checks);
    }
    put_bounds(b, profile, i, m, cells);
  }
  return numeric_matrix(cells.data(), static_cast<R_xlen_t>(m), 6);
  END_RCPP
}

// Bounds on the life or reliability of a series system of independent
// models (competing failure modes): parts, a list with one list per model
// of (lower, upper, entry, weight, dist, designs, fixed, form, theta) as
// mlEngineFit takes them, intercepts only, theta the fit.  kind 0: the
// system's life (ln t when every family is positive, t otherwise) at each
// unreliability in values; 1: log(-log R) of the system at each time; 3
// and 4 as for mlEngineBounds.
// Returns the matrix of mlEngineBounds.
extern "C" SEXP mlEngineSystemBounds(SEXP parts, SEXP kind, SEXP values, SEXP conf, SEXP lr) {
  BEGIN_RCPP
  using namespace mrrlife;
  if (TYPEOF(parts) != VECSXP || Rf_xlength(parts) < 1)
    fail(Failure::invalid_argument, "'parts' must be a list of models");
  const int what = single_integer(kind);
  if (what < 0 || what > 4 || what == 2)
    fail(Failure::invalid_argument, "'kind' must be 0 (life), 1 (reliability), 3 (hazard between two times) or 4 (mean life)");
  const double level = single_double(conf);
  if (!(level > 0.0 && level < 1.0)) fail(Failure::invalid_argument, "'conf' must be between 0 and 1");
  const bool profile = single_logical(lr);
  const DoubleVector at(values);
  const R_xlen_t K = Rf_xlength(parts);
  std::vector<std::unique_ptr<Problem>> problems;
  std::vector<std::unique_ptr<engine::Likelihood>> liks;
  std::vector<std::unique_ptr<engine::AtCovariates>> survivors;
  std::vector<engine::Likelihood*> raw;
  std::vector<const engine::AtCovariates*> parts_s;
  engine::Fit joint_fit;
  std::vector<engine::Fit> fits;
  bool positive = true;
  for (R_xlen_t k = 0; k < K; ++k) {
    SEXP p = VECTOR_ELT(parts, k);
    if (TYPEOF(p) != VECSXP || Rf_xlength(p) != 9) fail(Failure::invalid_argument, "'parts' must hold lists of 9 elements");
    problems.emplace_back(new Problem(VECTOR_ELT(p, 0), VECTOR_ELT(p, 1), VECTOR_ELT(p, 2), VECTOR_ELT(p, 3),
                                      VECTOR_ELT(p, 4), VECTOR_ELT(p, 5), VECTOR_ELT(p, 6), VECTOR_ELT(p, 7)));
    const Problem& pr = *problems.back();
    for (int j = 0; j < pr.model.k(); ++j)
      if (pr.model.design[j].x != nullptr) fail(Failure::invalid_argument, "'parts': the models of a system have intercepts only");
    positive = positive && pr.model.fam->positive;
    liks.emplace_back(new engine::Likelihood(pr.model, pr.units));
    raw.push_back(liks.back().get());
    fits.push_back(fit_problem(pr, *liks.back(), VECTOR_ELT(p, 8), false));
    survivors.emplace_back(new engine::AtCovariates(*liks.back(), std::vector<double>(static_cast<std::size_t>(liks.back()->dim()), 1.0),
                                                    engine::SurvivorQuantity::What::reliability, 1.0));
    parts_s.push_back(survivors.back().get());
  }
  if (what >= 3) check_extra_values(what, at, positive);
  for (R_xlen_t i = 0; what < 3 && i < at.size(); ++i) {
    const double a = at[i];
    if (!(what == 0 ? (a > 0.0 && a < 1.0) : (std::isfinite(a) && (!positive || a > 0.0))))
      fail(Failure::invalid_argument, what == 0 ? "'values' must be unreliabilities between 0 and 1"
                                                : "'values' must be finite times (positive for these families)");
  }
  engine::Joint joint(raw);
  const std::size_t N = static_cast<std::size_t>(joint.dim());
  joint_fit.cov.assign(N * N, 0.0);
  joint_fit.max.value = 0.0;
  for (std::size_t k = 0; k < fits.size(); ++k) {
    const std::size_t o = static_cast<std::size_t>(joint.offset(k)), n = fits[k].max.x.size();
    joint_fit.max.x.insert(joint_fit.max.x.end(), fits[k].max.x.begin(), fits[k].max.x.end());
    joint_fit.max.value += fits[k].max.value;
    for (std::size_t b = 0; b < n; ++b)
      for (std::size_t a = 0; a < n; ++a) joint_fit.cov[(o + a) + N * (o + b)] = fits[k].cov[a + n * b];
  }
  const double cut = 0.5 * R::qchisq(level, 1.0, 1, 0), z = R::qnorm(0.5 * (1.0 + level), 0.0, 1.0, 1, 0);
  const std::size_t m = what == 3 ? static_cast<std::size_t>(at.size() / 2) : what == 4 ? 1 : static_cast<std::size_t>(at.size());
  std::vector<double> cells(6 * m);
  for (std::size_t i = 0; i < m; ++i) {
    check_interrupt();
    if (what >= 3) {
      const engine::SeriesSystem s(joint, parts_s, positive, engine::SurvivorQuantity::What::reliability, 1.0);
      put_bounds(extra_bounds(joint, joint_fit, s, what, at, i, positive, cut, z, profile), profile, i, m, cells);
      continue;
    }
    const double a = at[static_cast<R_xlen_t>(i)];
    const engine::SeriesSystem q(joint, parts_s, positive,
                                 what == 0 ? engine::SurvivorQuantity::What::life : engine::SurvivorQuantity::What::reliability, a);
    double limit = 300.0;
    if (what == 0) limit = positive ? std::log(DBL_MAX) : 1e300;
    put_bounds(engine::lr_bounds(joint, joint_fit, q, cut, z, limit, profile), profile, i, m, cells);
  }
  return numeric_matrix(cells.data(), static_cast<R_xlen_t>(m), 6);
  END_RCPP
}
