/* MRRln2pXonY under its plain symbol, beside the C++-decorated one, so that .Call finds it by name. */
#include <Rinternals.h>

SEXP mrrlife_MRRln2pXonY(SEXP x, SEXP event, SEXP method);

SEXP MRRln2pXonY(SEXP x, SEXP event, SEXP method) {
  return mrrlife_MRRln2pXonY(x, event, method);
}
