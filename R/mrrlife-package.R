#' mrrlife: median-rank regression and pivotal bounds for life data
#'
#' Life-data analysis of failures with suspensions: median ranks
#' ([medianRank()], [medianRank1()]), median-rank regression fits of the
#' Weibull and lognormal distributions, and a pivotal Monte Carlo for the
#' critical R-squared and confidence bounds.  The computations run in a
#' compiled library reached through `.Call`; the R functions are thin
#' wrappers around it.
#'
#' @keywords internal
#' @useDynLib mrrlife
#' @importFrom Rcpp evalCpp
"_PACKAGE"
