// The families of the maximum-likelihood engine: the location-scale families
// of the family table without threshold, as ThetaFamily entries over
// eta = (mu, ln sigma) (mu alone where the table fixes sigma), built from
// the table's standard distributions; other families add their entries to
// `others`.
#ifndef MRRLIFE_THETA_TABLE_H
#define MRRLIFE_THETA_TABLE_H

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "family_table.h"
#include "ml_maximise.h"
#include "ml_units.h"
#include "theta_families.h"
#include "theta_family.h"

namespace mrrlife {
namespace engine {

namespace ls {

// The kind of term of a location-scale family: a density carries the
// 1 / sigma of z and the Jacobian of ln t.
enum class Term { density, survivor, cdf };

// Family K of the table: u = ln t or t, z = (u - mu) / sigma, and the
// derivatives of the term in (mu, s = ln sigma) by the chain rule from
// those of the standard distribution in z.
template <int K, Term T>
void primitive(double t, const double* eta, int order, Deriv* out) {
  constexpr const family::Family& F = family::table[K];
  constexpr bool free_sigma = !(F.fixed_sigma > 0.0);
  const double mu = eta[0];
  const double s = free_sigma ? eta[1] : std::log(F.fixed_sigma);
  const double sigma = free_sigma ? std::exp(s) : F.fixed_sigma;
  const double u = F.log_scale ? std::log(t) : t;
  const double z = (u - mu) / sigma;
  const family::Value3 v = T == Term::density   ? family::log_density(F.base, z)
                           : T == Term::survivor ? family::log_survivor(F.base, z)
                                                 : family::log_cdf(F.base, z);
  out->v = v.v;
  if (T == Term::density) out->v -= s + (F.log_scale ? u : 0.0);
  if (order < 1) return;
  const double inv = 1.0 / sigma;
  out->g[0] = -v.d1 * inv;
  if (free_sigma) out->g[1] = -z * v.d1 - (T == Term::density ? 1.0 : 0.0);
  if (order < 2) return;
  out->h[0] = v.d2 * inv * inv;
  if (free_sigma) {
    const double cross = (v.d1 + z * v.d2) * inv;
    out->h[1] = cross;
    out->h[max_par] = cross;
    out->h[1 + max_par] = z * v.d1 + z * z * v.d2;
  }
}

// The starts of the package's location-scale fit: the rank line, then the
// centre and spread of the units.
template <int K>
int starts(const UnitsView& units, double* eta, int room) {
  constexpr const family::Family& F = family::table[K];
  constexpr bool free_sigma = !(F.fixed_sigma > 0.0);
  ml::Units d;
  if (ml::make_units(F, units.lower, units.upper, units.entry, units.weight, units.n, d).problem !=
      ml::UnitProblem::none)
    return 0;
  int k = 0;
  for (const ml::Start& st : ml::starts(d, F.base)) {
    if (k == room) break;
    eta[k * (free_sigma ? 2 : 1)] = st.mu;
    if (free_sigma) eta[2 * k + 1] = st.s;
    ++k;
  }
  return k;
}

template <int K>
constexpr ThetaFamily entry() {
  constexpr const family::Family& F = family::table[K];
  constexpr bool free_sigma = !(F.fixed_sigma > 0.0);
  return {F.name,
          free_sigma ? 2 : 1,
          F.positive,
          &primitive<K, Term::density>,
          &primitive<K, Term::survivor>,
          &primitive<K, Term::cdf>,
          {"mu", free_sigma ? "log_sigma" : nullptr, nullptr, nullptr},
          &starts<K>};
}

// The entries of the families without threshold, in the table's order.
template <std::size_t... K>
std::vector<ThetaFamily> entries(std::index_sequence<K...>) {
  std::vector<ThetaFamily> out;
  const ThetaFamily all[] = {entry<static_cast<int>(K)>()...};
  for (std::size_t i = 0; i < sizeof...(K); ++i)
    if (!family::table[i].threshold) out.push_back(all[i]);
  return out;
}

}  // namespace ls

// Families that are not location-scale models of the family table.  A
// family joins the engine with one entry here: its name (as R's dist =
// takes it), npar working parameters on the whole real line, whether lives
// are positive, the three primitives with their derivatives in eta (log
// density of t, log survivor, log CDF, each accurate in its tail), the
// parameter names and, best, starts from the units.  Every fit, profile
// and bound of the engine then serves it; the R side finds it by name.
// Those of theta_families.h (gamma, generalized gamma, Gompertz,
// Birnbaum-Saunders, inverse Gaussian) are its table.
inline const std::vector<ThetaFamily>& others() {
  static const std::vector<ThetaFamily> list(theta::families, theta::families + theta::family_count);
  return list;
}

// Every family of the engine.
inline const std::vector<ThetaFamily>& families() {
  static const std::vector<ThetaFamily> list = [] {
    std::vector<ThetaFamily> out =
        ls::entries(std::make_index_sequence<static_cast<std::size_t>(family::table_size)>());
    for (const ThetaFamily& f : others()) out.push_back(f);
    return out;
  }();
  return list;
}

// The family of `name`, or nullptr.
inline const ThetaFamily* find_family(const char* name) {
  for (const ThetaFamily& f : families())
    if (std::strcmp(f.name, name) == 0) return &f;
  return nullptr;
}

}  // namespace engine
}  // namespace mrrlife

#endif
