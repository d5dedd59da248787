// familyTable: the compiled family tables as R sees them, so that a test
// can hold them against the R table (R/families.R).
#include <string>

#include "call_boundary.h"
#include "family_table.h"
#include "theta_table.h"

// A list of two data frames: `location_scale`, one row per entry of
// family_table.h (name, log_scale, positive, threshold, fixed_sigma,
// plain), and `engine`, one row per family of the maximum-likelihood
// engine (name, positive, and its working parameters joined by commas).
extern "C" SEXP familyTable() {
  BEGIN_RCPP
  using namespace mrrlife;
  const int m = family::table_size;
  Rcpp::CharacterVector name(m), plain(m);
  Rcpp::LogicalVector log_scale(m), positive(m), threshold(m);
  Rcpp::NumericVector fixed_sigma = numeric_result(m);
  for (int i = 0; i < m; ++i) {
    const family::Family& f = family::table[i];
    name[i] = f.name;
    plain[i] = f.plain;
    log_scale[i] = f.log_scale;
    positive[i] = f.positive;
    threshold[i] = f.threshold;
    fixed_sigma[i] = f.fixed_sigma;
  }
  const std::vector<engine::ThetaFamily>& all = engine::families();
  const R_xlen_t k = static_cast<R_xlen_t>(all.size());
  Rcpp::CharacterVector engine_name(k), working(k);
  Rcpp::LogicalVector engine_positive(k);
  for (R_xlen_t i = 0; i < k; ++i) {
    const engine::ThetaFamily& f = all[static_cast<std::size_t>(i)];
    engine_name[i] = f.name;
    engine_positive[i] = f.positive;
    std::string joined;
    for (int j = 0; j < f.npar; ++j) {
      if (j > 0) joined += ",";
      joined += f.par_names[j] ? std::string(f.par_names[j]) : "eta" + std::to_string(j + 1);
    }
    working[i] = joined;
  }
  Rcpp::RObject ls(data_frame(named_list({{"name", name},
                                          {"log_scale", log_scale},
                                          {"positive", positive},
                                          {"threshold", threshold},
                                          {"fixed_sigma", fixed_sigma},
                                          {"plain", plain}})));
  Rcpp::RObject eng(data_frame(named_list({{"name", engine_name},
                                           {"positive", engine_positive},
                                           {"working", working}})));
  return named_list({{"location_scale", ls}, {"engine", eng}});
  END_RCPP
}
