// The .Call boundary: argument conversion, results, failures, R evaluation, RNG bracket, progress.
#ifndef MRRLIFE_CALL_BOUNDARY_H
#define MRRLIFE_CALL_BOUNDARY_H

#include <Rcpp.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

namespace mrrlife {

// ---------------------------------------------------------------------------
// Failures
//
// Every failure reaches R as an error condition whose message is the fixed
// text and whose class vector is c(<C++ type>, "C++Error", "error",
// "condition").  The condition is built here and signalled with stop() under
// unwind protection, so the texts never depend on how a particular Rcpp
// release words its exceptions, and the C++ stack unwinds through ordinary
// destructors before R resumes its jump.

enum class Failure {
  not_compatible,    // argument conversion
  eval_error,        // R code evaluated from the library
  logic_error,       // matrix-library index, size and emptiness checks
  runtime_error,     // the solver found no solution
  bad_alloc,         // working storage could not be had
  invalid_argument   // the package's own refusals of malformed input
};

inline const char* failure_class(Failure kind) {
  switch (kind) {
  case Failure::not_compatible: return "Rcpp::not_compatible";
  case Failure::eval_error: return "Rcpp::eval_error";
  case Failure::logic_error: return "std::logic_error";
  case Failure::runtime_error: return "std::runtime_error";
  case Failure::bad_alloc: return "std::bad_alloc";
  case Failure::invalid_argument: return "std::invalid_argument";
  }
  return "std::exception";
}

namespace detail {

struct ConditionData {
  Failure kind;
  const char* text;
};

inline SEXP build_and_signal(void* data) {
  const ConditionData* d = static_cast<const ConditionData*>(data);
  SEXP cond = PROTECT(Rf_allocVector(VECSXP, 2));
  SEXP msg = PROTECT(Rf_mkCharCE(d->text, CE_UTF8));
  SET_VECTOR_ELT(cond, 0, Rf_ScalarString(msg));
  SET_VECTOR_ELT(cond, 1, R_NilValue);
  SEXP names = PROTECT(Rf_allocVector(STRSXP, 2));
  SET_STRING_ELT(names, 0, Rf_mkChar("message"));
  SET_STRING_ELT(names, 1, Rf_mkChar("call"));
  Rf_setAttrib(cond, R_NamesSymbol, names);
  SEXP cls = PROTECT(Rf_allocVector(STRSXP, 4));
  SET_STRING_ELT(cls, 0, Rf_mkChar(failure_class(d->kind)));
  SET_STRING_ELT(cls, 1, Rf_mkChar("C++Error"));
  SET_STRING_ELT(cls, 2, Rf_mkChar("error"));
  SET_STRING_ELT(cls, 3, Rf_mkChar("condition"));
  Rf_setAttrib(cond, R_ClassSymbol, cls);
  SEXP stop = PROTECT(Rf_findFun(Rf_install("stop"), R_BaseNamespace));
  SEXP call = PROTECT(Rf_lang2(stop, cond));
  Rf_eval(call, R_BaseEnv);  // does not return
  UNPROTECT(6);
  return R_NilValue;
}

}  // namespace detail

// Raise a failure with a fixed text.  Never returns: the R error jump is
// turned into a C++ exception that END_RCPP resumes after unwinding.
[[noreturn]] inline void fail(Failure kind, const char* text) {
  detail::ConditionData d{kind, text};
  Rcpp::unwindProtect(&detail::build_and_signal, &d);
  throw std::logic_error(text);  // unreachable: stop() always jumps
}

[[noreturn]] inline void fail(Failure kind, const std::string& text) {
  fail(kind, text.c_str());
}

// A failure of the matrix-library layer: its text is also written to R's
// console as a block of its own, "\nerror: <text>\n\n".
[[noreturn]] inline void matrix_failure(Failure kind, const std::string& text) {
  Rprintf("\nerror: %s\n\n", text.c_str());
  fail(kind, text);
}

// The texts of the matrix-library layer, in one place.
namespace text {
constexpr const char* index_out_of_bounds = "Mat::operator(): index out of bounds";
constexpr const char* row_out_of_bounds = "Mat::row(): index out of bounds";
constexpr const char* empty_mean = "mean(): given object has no elements";
constexpr const char* no_solution = "solve(): solution not found";
constexpr const char* non_finite_sort = "sort(): given object has non-finite elements";
constexpr const char* size_too_large = "Mat::init(): requested size is too large";
constexpr const char* out_of_memory = "Mat::init(): out of memory";
}  // namespace text

// ---------------------------------------------------------------------------
// Calling R
//
// Every R API call that can raise an R error while C++ objects are alive runs
// under Rcpp's unwind protection: an R error then unwinds the C++ stack as an
// exception and is resumed by END_RCPP, so destructors always run.

template <typename F>
inline SEXP protected_call(F f) {
  return Rcpp::unwindProtect(f);
}

namespace detail {

struct TryEval {
  SEXP call;
  SEXP env;
  bool failed;
};

inline SEXP eval_body(void* data) {
  TryEval* t = static_cast<TryEval*>(data);
  return Rf_eval(t->call, t->env);
}

inline SEXP eval_handler(SEXP condition, void* data) {
  static_cast<TryEval*>(data)->failed = true;
  return condition;
}

inline SEXP try_eval(void* data) {
  return R_tryCatchError(&eval_body, data, &eval_handler, data);
}

}  // namespace detail

// Evaluate an R call in the global environment.  An R error becomes an
// "Rcpp::eval_error" failure carrying R's own condition message; other jumps
// (interrupts, restarts) unwind C++ and are resumed.
inline SEXP evaluate(SEXP call) {
  Rcpp::RObject guard(call);
  detail::TryEval t{call, R_GlobalEnv, false};
  Rcpp::RObject value(Rcpp::unwindProtect(&detail::try_eval, &t));
  if (!t.failed) return value;
  SEXP msg_fun = Rf_findFun(Rf_install("conditionMessage"), R_BaseNamespace);
  SEXP cond = value;
  Rcpp::RObject msg(protected_call([&] {
    SEXP c = PROTECT(Rf_lang2(msg_fun, cond));
    SEXP m = Rf_eval(c, R_BaseEnv);
    UNPROTECT(1);
    return m;
  }));
  std::string text;
  if (TYPEOF(msg) == STRSXP && Rf_xlength(msg) > 0 && STRING_ELT(msg, 0) != NA_STRING)
    text = Rf_translateCharUTF8(STRING_ELT(msg, 0));
  fail(Failure::eval_error, text);
}

// ---------------------------------------------------------------------------
// Argument conversion
//
// Vectors of the five atomic types (logical, integer, double, complex, raw)
// are coerced by R; any other object is refused with "not compatible with
// REALSXP" (or INTSXP, LGLSXP).  The single values test the length first.

namespace detail {

inline bool is_coercible_vector(SEXP x) {
  switch (TYPEOF(x)) {
  case LGLSXP: case INTSXP: case REALSXP: case CPLXSXP: case RAWSXP: return true;
  default: return false;
  }
}

inline SEXP coerce(SEXP x, SEXPTYPE type) {
  return protected_call([&] { return Rf_coerceVector(x, type); });
}

}  // namespace detail

// A double vector, read in place when it already is one.
class DoubleVector {
public:
  explicit DoubleVector(SEXP x) {
    if (!detail::is_coercible_vector(x))
      fail(Failure::not_compatible, "not compatible with REALSXP");
    hold_ = (TYPEOF(x) == REALSXP) ? x : detail::coerce(x, REALSXP);
    SEXP h = hold_;
    protected_call([&] { REAL(h); return R_NilValue; });  // may materialise ALTREP
    data_ = REAL(h);
    size_ = Rf_xlength(h);
  }
  R_xlen_t size() const { return size_; }
  const double* data() const { return data_; }
  double operator[](R_xlen_t i) const { return data_[i]; }
  SEXP sexp() const { return hold_; }

private:
  Rcpp::RObject hold_;
  const double* data_ = nullptr;
  R_xlen_t size_ = 0;
};

// A numeric column: a copy of the values, coerced as by DoubleVector.
inline std::vector<double> numeric_column(SEXP x) {
  DoubleVector v(x);
  return std::vector<double>(v.data(), v.data() + v.size());
}

// An integer vector, read in place when it already is one (doubles are
// truncated toward zero by R's coercion).
class IntegerVector {
public:
  explicit IntegerVector(SEXP x) {
    if (!detail::is_coercible_vector(x))
      fail(Failure::not_compatible, "not compatible with INTSXP");
    hold_ = (TYPEOF(x) == INTSXP) ? x : detail::coerce(x, INTSXP);
    SEXP h = hold_;
    protected_call([&] { INTEGER(h); return R_NilValue; });
    data_ = INTEGER(h);
    size_ = Rf_xlength(h);
  }
  R_xlen_t size() const { return size_; }
  int operator[](R_xlen_t i) const { return data_[i]; }

private:
  Rcpp::RObject hold_;
  const int* data_ = nullptr;
  R_xlen_t size_ = 0;
};

namespace detail {
inline void require_single(SEXP x) {
  if (Rf_xlength(x) != 1) fail(Failure::not_compatible, "expecting a single value");
}
}  // namespace detail

// A double argument: exactly one value.
inline double single_double(SEXP x) {
  detail::require_single(x);
  return DoubleVector(x)[0];
}

// An integer argument: exactly one value, a double truncated toward zero
// by R's coercion.
inline int single_integer(SEXP x) {
  detail::require_single(x);
  return IntegerVector(x)[0];
}

// Truncation of a double toward zero to a signed integer type, with the
// value the x86 conversion instructions give (the most negative one) for
// NaN and for values outside the type's range.
template <typename Int>
inline Int truncate_to(double d) {
  const double lo = static_cast<double>(std::numeric_limits<Int>::min());
  const double hi = -lo;  // 2^(bits - 1), exactly representable
  if (!(d > lo - 1.0 && d < hi)) return std::numeric_limits<Int>::min();
  return static_cast<Int>(d);
}

// A count argument: exactly one value, read as a double, truncated toward
// zero to 64 bits, of which the low 32 bits are the count.
inline std::uint32_t single_count(SEXP x) {
  detail::require_single(x);
  const std::int64_t wide = truncate_to<std::int64_t>(DoubleVector(x)[0]);
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(wide) & 0xFFFFFFFFu);
}

// A logical argument: exactly one value; NA counts as true.
inline bool single_logical(SEXP x) {
  detail::require_single(x);
  if (!detail::is_coercible_vector(x))
    fail(Failure::not_compatible, "not compatible with LGLSXP");
  Rcpp::RObject h(TYPEOF(x) == LGLSXP ? x : detail::coerce(x, LGLSXP));
  SEXP hs = h;
  protected_call([&] { LOGICAL(hs); return R_NilValue; });
  return LOGICAL(hs)[0] != 0;
}

// A character argument: exactly one value, a string (not NA), in UTF-8.
inline std::string single_string(SEXP x) {
  detail::require_single(x);
  if (TYPEOF(x) != STRSXP) fail(Failure::not_compatible, "not compatible with STRSXP");
  SEXP s = STRING_ELT(x, 0);
  if (s == NA_STRING) fail(Failure::not_compatible, "expecting a string, not NA");
  const char* text = CHAR(s);
  bool ascii = true;
  for (const char* c = text; *c != '\0' && ascii; ++c) ascii = static_cast<unsigned char>(*c) < 128;
  if (!ascii) protected_call([&] { text = Rf_translateCharUTF8(s); return R_NilValue; });
  return std::string(text);
}

// Refusals of vectors too short for the elements an entry point reads.
inline void require_length(R_xlen_t have, R_xlen_t need, const char* what) {
  if (have < need) fail(Failure::invalid_argument, std::string(what));
}

// ---------------------------------------------------------------------------
// Results

// A fresh double vector of k elements, all 0.  A negative length is
// refused by R itself, with R's own error, after the C++ stack has unwound.
inline Rcpp::NumericVector numeric_result(R_xlen_t k) {
  Rcpp::NumericVector out(protected_call([&] { return Rf_allocVector(REALSXP, k); }));
  if (k > 0) std::memset(out.begin(), 0, sizeof(double) * static_cast<size_t>(k));
  return out;
}

// A numeric matrix with "dim", filled column by column from data.
inline Rcpp::NumericVector numeric_matrix(const double* data, R_xlen_t nrow, R_xlen_t ncol) {
  Rcpp::NumericVector out = numeric_result(nrow * ncol);
  if (nrow * ncol > 0)
    std::memcpy(out.begin(), data, sizeof(double) * static_cast<size_t>(nrow * ncol));
  SEXP o = out;
  protected_call([&] {
    SEXP dim = PROTECT(Rf_allocVector(INTSXP, 2));
    INTEGER(dim)[0] = static_cast<int>(nrow);
    INTEGER(dim)[1] = static_cast<int>(ncol);
    Rf_setAttrib(o, R_DimSymbol, dim);
    UNPROTECT(1);
    return R_NilValue;
  });
  return out;
}

// A named list of R objects, in the given order.
inline Rcpp::RObject named_list(std::initializer_list<std::pair<const char*, SEXP>> elements) {
  const R_xlen_t n = static_cast<R_xlen_t>(elements.size());
  Rcpp::RObject out(protected_call([&] { return Rf_allocVector(VECSXP, n); }));
  Rcpp::RObject names(protected_call([&] { return Rf_allocVector(STRSXP, n); }));
  SEXP o = out, nm = names;
  R_xlen_t i = 0;
  for (const auto& e : elements) SET_VECTOR_ELT(o, i++, e.second);
  // the names in one protected stretch: each Rf_mkChar() may allocate
  protected_call([&] {
    R_xlen_t j = 0;
    for (const auto& e : elements) SET_STRING_ELT(nm, j++, Rf_mkChar(e.first));
    return R_NilValue;
  });
  Rf_setAttrib(o, R_NamesSymbol, nm);
  return out;
}

// A data frame, by R's as.data.frame() on a named list.
inline Rcpp::RObject data_frame(SEXP list) {
  Rcpp::RObject l(list);
  Rcpp::RObject call(protected_call([&] {
    SEXP fun = PROTECT(Rf_findFun(Rf_install("as.data.frame"), R_BaseNamespace));
    SEXP c = Rf_lang2(fun, list);
    UNPROTECT(1);
    return c;
  }));
  return evaluate(call);
}

// ---------------------------------------------------------------------------
// R's random-number generator

// The bracket around R's generator state: the outermost bracket loads the
// state on opening and writes it back on closing, on every way out.
class RandomBracket {
public:
  RandomBracket() {
    if (depth() == 0) protected_call([] { GetRNGstate(); return R_NilValue; });
    ++depth();
    open_ = true;
  }
  // The ordinary close, at the end of a successful call.
  void close() {
    if (!open_) return;
    open_ = false;
    if (--depth() == 0) protected_call([] { PutRNGstate(); return R_NilValue; });
  }
  // On a failure the state is still written back.
  ~RandomBracket() {
    if (!open_) return;
    open_ = false;
    if (--depth() == 0) PutRNGstate();
  }
  RandomBracket(const RandomBracket&) = delete;
  RandomBracket& operator=(const RandomBracket&) = delete;

private:
  static int& depth() {
    static int counter = 0;
    return counter;
  }
  bool open_ = false;
};

// set.seed(seed) from R's base environment, evaluated as an R user would.
inline void set_seed(int seed) {
  SEXP fun = protected_call([] {
    SEXP f = Rf_findVarInFrame(R_BaseEnv, Rf_install("set.seed"));
    if (TYPEOF(f) == PROMSXP) f = Rf_eval(f, R_BaseEnv);
    return f;
  });
  Rcpp::RObject fn(fun);
  if (TYPEOF(fun) != CLOSXP && TYPEOF(fun) != BUILTINSXP && TYPEOF(fun) != SPECIALSXP)
    fail(Failure::not_compatible, "cannot convert to function");
  Rcpp::RObject call(protected_call([&] {
    SEXP s = PROTECT(Rf_allocVector(INTSXP, 1));
    INTEGER(s)[0] = seed;
    SEXP c = Rf_lang2(fun, s);
    UNPROTECT(1);
    return c;
  }));
  evaluate(call);
}

// ---------------------------------------------------------------------------
// Console progress and interrupts

// One progress line, rewritten in place: "%3d%% completion" then "\r".
inline void progress_line(int figure) {
  Rprintf("%3d%% completion", figure);
  Rprintf("\r");
  R_FlushConsole();
  protected_call([] { R_ProcessEvents(); return R_NilValue; });
}

// A pending user interrupt ends the call through R's interrupt condition,
// after the C++ stack has unwound.
inline void check_interrupt() { Rcpp::checkUserInterrupt(); }

}  // namespace mrrlife

#endif
