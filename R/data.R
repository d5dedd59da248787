#' Distances to failure of vehicle shock absorbers
#'
#' Distance driven (km) to failure or suspension of 38 vehicle shock
#' absorbers, in ascending order: 11 failures (two failure modes) and 27
#' suspensions. At 20100 km a failure and a suspension tie; the failure is
#' listed first. The same data are installed as a CSV file,
#' `system.file("extdata", "shock_absorber.csv", package = "mrrlife")`.
#'
#' @format A data frame with 38 rows and 3 columns:
#' \describe{
#'   \item{distance}{distance driven, km}
#'   \item{failure_mode}{a factor with levels `censored` (a suspension),
#'     `mode_1` and `mode_2`: the first level marks a suspension, so
#'     `Surv(distance, failure_mode)` gives the failure modes (see
#'     [modes_fit]); `failure_mode == "mode_1"` marks the failures by mode 1}
#'   \item{status}{1 for a failure, 0 for a suspension}
#' }
#' @source W. Q. Meeker and L. A. Escobar, *Statistical Methods for
#'   Reliability Data*, Wiley, 1998; from P. D. T. O'Connor, *Practical
#'   Reliability Engineering*, Wiley, 1985.
#' @examples
#' with(shock_absorber, data.frame(distance = distance[status == 1],
#'                                 rank = medianRank(status)))
"shock_absorber"

#' Kilocycles to fatigue failure of alloy specimens
#'
#' Kilocycles to fatigue failure of 72 specimens of an alloy, in ascending
#' order: 67 failures and 5 specimens still running (suspended) at 300
#' kilocycles. Many failure times are tied; tied units are listed failures
#' first. The same data are installed as a CSV file,
#' `system.file("extdata", "alloy_fatigue.csv", package = "mrrlife")`.
#'
#' @format A data frame with 72 rows and 2 columns:
#' \describe{
#'   \item{cycles}{kilocycles to failure or suspension}
#'   \item{status}{1 for a failure, 0 for a suspension}
#' }
#' @source W. Q. Meeker and L. A. Escobar, *Statistical Methods for
#'   Reliability Data*, Wiley, 1998, p. 131.
#' @examples
#' table(alloy_fatigue$status)
#' with(alloy_fatigue, mrr(cycles, status))
"alloy_fatigue"
