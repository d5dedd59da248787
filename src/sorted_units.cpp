// Failures and suspensions checked, sorted and ranked in one pass: sortedUnits.
#include <cmath>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

#include "sorted_units.h"

#include <R_ext/Rdynload.h>
#include <R_ext/Altrep.h>

#include "median_rank.h"

namespace mrrlife {
namespace {

// The key of a finite double whose unsigned order is the order of the
// values, -0 taken as 0.
inline std::uint64_t order_key(double v) {
  if (v == 0.0) v = 0.0;
  std::uint64_t u;
  std::memcpy(&u, &v, sizeof u);
  return (u & 0x8000000000000000ull) ? ~u : (u | 0x8000000000000000ull);
}

// ---------------------------------------------------------------------------
// Columns computed on demand: the upper ends of sorted units (the life of a
// failure, Inf for a suspension) from their time and status, and a column
// of one value. A fit keeps them in place of stored vectors, so a large
// sample costs its time, status and rank alone; a reader that asks for the
// values in place (REAL()) gets them built once, and kept. Serialised
// (saveRDS(), a parallel worker) a column not built is written compactly,
// without building it: the constant and the length; the lives of the
// failures and a bit per unit, read back as the vector of the values.

R_altrep_class_t upper_class, constant_class;
bool classes_ready = false;

// The values once built, or nullptr.
inline double* built(SEXP x) {
  SEXP d = R_altrep_data2(x);
  return d == R_NilValue ? nullptr : REAL(d);
}

inline double upper_elt(SEXP x, R_xlen_t i) {
  if (const double* b = built(x)) return b[i];
  SEXP from = R_altrep_data1(x);
  const double* t = REAL(VECTOR_ELT(from, 0));
  const double* s = REAL(VECTOR_ELT(from, 1));
  return s[i] == 1.0 ? t[i] : R_PosInf;
}

inline double constant_elt(SEXP x, R_xlen_t i) {
  if (const double* b = built(x)) return b[i];
  return REAL(R_altrep_data1(x))[1];
}

R_xlen_t upper_length(SEXP x) { return Rf_xlength(VECTOR_ELT(R_altrep_data1(x), 0)); }
R_xlen_t constant_length(SEXP x) { return static_cast<R_xlen_t>(REAL(R_altrep_data1(x))[0]); }

template <double (*elt)(SEXP, R_xlen_t), R_xlen_t (*length)(SEXP)>
struct Lazy {
  static double element(SEXP x, R_xlen_t i) { return elt(x, i); }
  static R_xlen_t size(SEXP x) { return length(x); }
  static R_xlen_t region(SEXP x, R_xlen_t from, R_xlen_t k, double* buf) {
    const R_xlen_t n = length(x);
    R_xlen_t m = 0;
    for (; m < k && from + m < n; ++m) buf[m] = elt(x, from + m);
    return m;
  }
  static void* pointer(SEXP x, Rboolean) {
    if (R_altrep_data2(x) == R_NilValue) {
      const R_xlen_t n = length(x);
      SEXP v = PROTECT(Rf_allocVector(REALSXP, n));
      double* p = REAL(v);
      for (R_xlen_t i = 0; i < n; ++i) p[i] = elt(x, i);
      R_set_altrep_data2(x, v);
      UNPROTECT(1);
    }
    return REAL(R_altrep_data2(x));
  }
  static const void* pointer_or_null(SEXP x) { return built(x); }
  static SEXP duplicate(SEXP x, Rboolean) {
    // built values may have been written to: the usual copy of them
    if (R_altrep_data2(x) != R_NilValue) return nullptr;
    return R_new_altrep(upper_length == length ? upper_class : constant_class,
                        R_altrep_data1(x), R_NilValue);
  }
  static void set(R_altrep_class_t c, SEXP (*state)(SEXP), SEXP (*restore)(SEXP, SEXP)) {
    R_set_altrep_Serialized_state_method(c, state);
    R_set_altrep_Unserialize_method(c, restore);
    R_set_altrep_Length_method(c, size);
    R_set_altrep_Duplicate_method(c, duplicate);
    R_set_altvec_Dataptr_method(c, pointer);
    R_set_altvec_Dataptr_or_null_method(c, pointer_or_null);
    R_set_altreal_Elt_method(c, element);
    R_set_altreal_Get_region_method(c, region);
  }
};

// The serialised states (R's C interface alone: these run outside the call
// boundary). A column built is written as its values (NULL: the usual way).
SEXP upper_state(SEXP x) {
  if (R_altrep_data2(x) != R_NilValue) return nullptr;
  SEXP from = R_altrep_data1(x);
  const double* t = REAL(VECTOR_ELT(from, 0));
  const double* e = REAL(VECTOR_ELT(from, 1));
  const R_xlen_t n = upper_length(x);
  R_xlen_t m = 0;
  for (R_xlen_t i = 0; i < n; ++i) m += e[i] == 1.0;
  SEXP state = PROTECT(Rf_allocVector(VECSXP, 3));
  SEXP lives = Rf_allocVector(REALSXP, m);
  SET_VECTOR_ELT(state, 0, lives);
  SEXP bits = Rf_allocVector(RAWSXP, (n + 7) / 8);
  SET_VECTOR_ELT(state, 1, bits);
  SET_VECTOR_ELT(state, 2, Rf_ScalarReal(static_cast<double>(n)));
  double* lp = REAL(lives);
  Rbyte* bp = RAW(bits);
  std::memset(bp, 0, static_cast<std::size_t>((n + 7) / 8));
  for (R_xlen_t i = 0, k = 0; i < n; ++i)
    if (e[i] == 1.0) {
      lp[k++] = t[i];
      bp[i / 8] = static_cast<Rbyte>(bp[i / 8] | (1u << (i % 8)));
    }
  UNPROTECT(1);
  return state;
}

// The values of a column written by upper_state().
SEXP upper_restore(SEXP, SEXP state) {
  const char* bad = "a serialised column of upper ends is damaged";
  if (TYPEOF(state) != VECSXP || Rf_xlength(state) != 3) Rf_error("%s", bad);
  SEXP lives = VECTOR_ELT(state, 0), bits = VECTOR_ELT(state, 1), size = VECTOR_ELT(state, 2);
  if (TYPEOF(lives) != REALSXP || TYPEOF(bits) != RAWSXP || TYPEOF(size) != REALSXP ||
      Rf_xlength(size) != 1)
    Rf_error("%s", bad);
  const double nd = REAL(size)[0];
  if (!(nd >= 0.0 && nd <= 4503599627370496.0) || nd != std::floor(nd)) Rf_error("%s", bad);
  const R_xlen_t n = static_cast<R_xlen_t>(nd), m = Rf_xlength(lives);
  if (Rf_xlength(bits) != (n + 7) / 8) Rf_error("%s", bad);
  const Rbyte* bp = RAW(bits);
  R_xlen_t set = 0;
  for (R_xlen_t i = 0; i < n; ++i) set += (bp[i / 8] >> (i % 8)) & 1u;
  if (set != m) Rf_error("%s", bad);
  SEXP out = PROTECT(Rf_allocVector(REALSXP, n));
  double* op = REAL(out);
  const double* lp = REAL(lives);
  for (R_xlen_t i = 0, k = 0; i < n; ++i)
    op[i] = (bp[i / 8] >> (i % 8)) & 1u ? lp[k++] : R_PosInf;
  UNPROTECT(1);
  return out;
}

SEXP constant_state(SEXP x) {
  if (R_altrep_data2(x) != R_NilValue) return nullptr;
  return R_altrep_data1(x);
}

// A column of one value from its state (length, value).
SEXP constant_restore(SEXP, SEXP state) {
  if (TYPEOF(state) != REALSXP || Rf_xlength(state) != 2)
    Rf_error("a serialised constant column is damaged");
  const double nd = REAL(state)[0];
  if (!(nd >= 0.0 && nd <= 4503599627370496.0) || nd != std::floor(nd))
    Rf_error("a serialised constant column is damaged");
  return R_new_altrep(constant_class, state, R_NilValue);
}

// The classes, made once, when the library is loaded (unserialize() finds
// a class by its package, whose namespace it loads) or at their first use.
void make_classes(DllInfo* dll) {
  if (classes_ready) return;
  upper_class = R_make_altreal_class("sorted_upper", "mrrlife", dll);
  Lazy<upper_elt, upper_length>::set(upper_class, upper_state, upper_restore);
  constant_class = R_make_altreal_class("constant_double", "mrrlife", dll);
  Lazy<constant_elt, constant_length>::set(constant_class, constant_state, constant_restore);
  classes_ready = true;
}

void make_classes() {
  if (classes_ready) return;
  protected_call([&] {
    make_classes(R_getDllInfo("mrrlife"));
    return R_NilValue;
  });
}

}  // namespace

SEXP lazy_upper(SEXP time, SEXP status) {
  make_classes();
  Rcpp::RObject from(named_list({{"time", time}, {"event", status}}));
  SEXP f = from;
  return protected_call([&] { return R_new_altrep(upper_class, f, R_NilValue); });
}

SEXP constant_doubles(R_xlen_t n, double value) {
  make_classes();
  Rcpp::NumericVector state = numeric_result(2);
  state[0] = static_cast<double>(n);
  state[1] = value;
  SEXP st = state;
  return protected_call([&] { return R_new_altrep(constant_class, st, R_NilValue); });
}

// The positions of `x` in ascending order, a failure before a suspension
// at equal life and otherwise in input order: a stable sort (by 11-bit
// digits for many units), started from the failures in input order followed by the
// suspensions, so that it gives what order(x, -event) gives.
std::vector<int> unit_order(const double* x, const std::vector<unsigned char>& failed) {
  const std::size_t n = failed.size();
  std::vector<int> idx(n);
  std::vector<std::uint64_t> key(n);
  std::size_t k = 0;
  for (int pass = 1; pass >= 0; --pass) {
    for (std::size_t i = 0; i < n; ++i) {
      if (failed[i] != pass) continue;
      idx[k] = static_cast<int>(i);
      key[k++] = order_key(x[i]);
    }
  }
  if (n < 4096) {
    // few units: a merge sort costs less than the digit tables
    std::vector<std::size_t> pos(n);
    for (std::size_t i = 0; i < n; ++i) pos[i] = i;
    std::stable_sort(pos.begin(), pos.end(),
                     [&](std::size_t a, std::size_t b) { return key[a] < key[b]; });
    std::vector<int> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = idx[pos[i]];
    return out;
  }
  // the keys travel with their positions, so every pass reads in sequence
  constexpr int bits = 11, digits = 6;
  constexpr std::size_t buckets = std::size_t(1) << bits;
  constexpr std::uint64_t mask = buckets - 1u;
  std::vector<std::size_t> count(buckets * digits, 0);
  for (std::size_t i = 0; i < n; ++i)
    for (int d = 0; d < digits; ++d) ++count[d * buckets + ((key[i] >> (bits * d)) & mask)];
  std::vector<int> idx2(n);
  std::vector<std::uint64_t> key2(n);
  for (int d = 0; d < digits; ++d) {
    const int shift = bits * d;
    std::size_t* c = count.data() + d * buckets;
    // a digit all keys share leaves the order as it is
    if (c[(key[0] >> shift) & mask] == n) continue;
    std::size_t sum = 0;
    for (std::size_t b = 0; b < buckets; ++b) {
      const std::size_t here = c[b];
      c[b] = sum;
      sum += here;
    }
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t to = c[(key[i] >> shift) & mask]++;
      key2[to] = key[i];
      idx2[to] = idx[i];
    }
    key.swap(key2);
    idx.swap(idx2);
  }
  return idx;
}

SEXP sorted_units(SEXP x, SEXP event, bool pos, int rank_method) {
  if (TYPEOF(x) != REALSXP) fail(Failure::invalid_argument, "'x' must be a double vector");
  const R_xlen_t n = Rf_xlength(x);
  if (n == 0 || n > 2147483647) return R_NilValue;
  const double* xv = REAL(x);
  for (R_xlen_t i = 0; i < n; ++i) {
    const double v = xv[i];
    if (!std::isfinite(v) || (pos && !(v > 0.0))) return R_NilValue;
  }
  std::vector<unsigned char> failed(static_cast<std::size_t>(n), 1);
  if (event != R_NilValue) {
    if (Rf_xlength(event) != n) return R_NilValue;
    switch (TYPEOF(event)) {
    case REALSXP: {
      const double* e = REAL(event);
      for (R_xlen_t i = 0; i < n; ++i) {
        if (e[i] == 0.0) failed[i] = 0;
        else if (e[i] != 1.0) return R_NilValue;
      }
      break;
    }
    case INTSXP: case LGLSXP: {
      const int* e = TYPEOF(event) == INTSXP ? INTEGER(event) : LOGICAL(event);
      for (R_xlen_t i = 0; i < n; ++i) {
        if (e[i] == 0) failed[i] = 0;
        else if (e[i] != 1) return R_NilValue;
      }
      break;
    }
    default:
      return R_NilValue;
    }
  }
  const std::vector<int> o = unit_order(xv, failed);

  Rcpp::NumericVector time = numeric_result(n), status = numeric_result(n),
                      rank = numeric_result(n);
  Rcpp::IntegerVector order(protected_call([&] { return Rf_allocVector(INTSXP, n); }));
  int failures = 0;
  bool distinct = false;
  double first = 0.0;
  double *tp = time.begin(), *sp = status.begin(), *rp = rank.begin();
  int* op = order.begin();
  for (R_xlen_t i = 0; i < n; ++i) {
    const int j = o[static_cast<std::size_t>(i)];
    const double v = xv[j];
    const bool f = failed[static_cast<std::size_t>(j)] != 0;
    tp[i] = v;
    sp[i] = f ? 1.0 : 0.0;
    rp[i] = NA_REAL;
    op[i] = j + 1;
    if (f) {
      if (failures == 0) first = v;
      else if (v != first) distinct = true;
      ++failures;
    }
  }
  if (rank_method == 1 && failures > 0) {
    // written in place
    benard_ranks(sp, n, n, [&](R_xlen_t, R_xlen_t i, double F) { rp[i] = F; });
  } else if (rank_method == 2 && failures > 0) {
    const Rcpp::NumericVector F = median_ranks(status, RankMethod::beta_median);
    R_xlen_t k = 0;
    const double* fp = F.begin();
    for (R_xlen_t i = 0; i < n; ++i)
      if (sp[i] == 1.0) rp[i] = fp[k++];
  }
  Rcpp::RObject upper(lazy_upper(time, status));
  Rcpp::RObject n_failed(protected_call([&] { return Rf_ScalarInteger(failures); }));
  Rcpp::RObject two(protected_call([&] { return Rf_ScalarLogical(distinct); }));
  return named_list({{"time", time}, {"event", status}, {"upper", upper}, {"rank", rank},
                     {"order", order}, {"failures", n_failed}, {"distinct", two}});
}

bool grouped_units(SEXP x, SEXP event, SEXP group, int G, bool positive, GroupedUnits& out) {
  if (TYPEOF(x) != REALSXP || TYPEOF(group) != INTSXP || G < 1)
    fail(Failure::invalid_argument, "'x' must be double, 'group' integer, 'groups' positive");
  const R_xlen_t n = Rf_xlength(x);
  if (Rf_xlength(group) != n || n == 0 || n > 2147483647) return false;
  const double* xv = REAL(x);
  const int* gv = INTEGER(group);
  std::vector<unsigned char> failed(static_cast<std::size_t>(n), 1);
  for (R_xlen_t i = 0; i < n; ++i) {
    if (!std::isfinite(xv[i]) || (positive && !(xv[i] > 0.0))) return false;
    if (gv[i] < 1 || gv[i] > G) return false;
  }
  if (event != R_NilValue) {
    if (Rf_xlength(event) != n) return false;
    const DoubleVector e(event);
    for (R_xlen_t i = 0; i < n; ++i) {
      if (e[i] == 0.0) failed[static_cast<std::size_t>(i)] = 0;
      else if (e[i] != 1.0) return false;
    }
  }
  // by life within each group: a stable pass by group after the sort by life
  const std::vector<int> by_life = unit_order(xv, failed);
  out.start.assign(static_cast<std::size_t>(G) + 1, 0);
  for (R_xlen_t i = 0; i < n; ++i) ++out.start[static_cast<std::size_t>(gv[i])];
  for (int g = 1; g <= G; ++g) out.start[g] += out.start[g - 1];
  std::vector<std::size_t> fill(out.start.begin(), out.start.end() - 1);
  out.life.resize(static_cast<std::size_t>(n));
  out.failed.resize(static_cast<std::size_t>(n));
  for (const int j : by_life) {
    const std::size_t to = fill[static_cast<std::size_t>(gv[j] - 1)]++;
    out.life[to] = xv[j];
    out.failed[to] = failed[static_cast<std::size_t>(j)];
  }
  return true;
}

}  // namespace mrrlife

extern "C" void R_init_mrrlife(DllInfo* dll) { mrrlife::make_classes(dll); }

// sorted_units() from R (see sorted_units.h): ranks 1 for Benard's, 2 for
// beta medians, 0 for none.
extern "C" SEXP sortedUnits(SEXP x, SEXP event, SEXP positive, SEXP ranks) {
  BEGIN_RCPP
  const bool pos = mrrlife::single_logical(positive);
  const int rank_method = mrrlife::single_integer(ranks);
  return mrrlife::sorted_units(x, event, pos, rank_method);
  END_RCPP
}

// The number of intervals (lower < upper) among the units (lower, upper),
// double vectors of one length: each pair finite with lower <= upper, and
// lower above 0 where `positive`; NA where any is not.
extern "C" SEXP plainIntervals(SEXP lower, SEXP upper, SEXP positive) {
  BEGIN_RCPP
  const bool pos = mrrlife::single_logical(positive);
  if (TYPEOF(lower) != REALSXP || TYPEOF(upper) != REALSXP || Rf_xlength(lower) != Rf_xlength(upper))
    mrrlife::fail(mrrlife::Failure::invalid_argument, "'lower' and 'upper' must be double vectors of one length");
  const R_xlen_t n = Rf_xlength(lower);
  const double *lo = REAL(lower), *hi = REAL(upper);
  double intervals = 0.0;
  for (R_xlen_t i = 0; i < n; ++i) {
    const double l = lo[i], u = hi[i];
    if (!(std::isfinite(l) && std::isfinite(u) && l <= u) || (pos && !(l > 0.0)))
      return Rf_ScalarReal(NA_REAL);
    intervals += l < u;
  }
  return Rf_ScalarReal(intervals);
  END_RCPP
}
