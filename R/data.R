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

#' Units found failed at periodic inspections
#'
#' 200 units inspected at 100, 300, 500, 700, 1000, 2000 and 4000 hours;
#' each row is an inspection interval and the number of units found failed
#' in it. A unit found failed at the first inspection failed in (0, 100]:
#' for a life distribution on the log of time, a lower bound of 0 means the
#' unit failed before the upper one (left censoring). Every unit had failed
#' by 4000 h. The same data are installed as a CSV file,
#' `system.file("extdata", "inspection_intervals.csv", package = "mrrlife")`.
#'
#' The rows are intervals with counts: as a `Surv` response,
#' `Surv(lower, upper, type = "interval2")`, with `weights = failures`.
#'
#' @format A data frame with 7 rows and 3 columns:
#' \describe{
#'   \item{lower, upper}{the inspections, hours, between which the units failed}
#'   \item{failures}{the number of units found failed at `upper`}
#' }
#' @source W. Q. Meeker and L. A. Escobar, *Statistical Methods for
#'   Reliability Data*, Wiley, 1998, Example 7.1 (exponential
#'   maximum-likelihood fit: mean life 572.3 h, standard error 41.72).
#' @examples
#' inspection_intervals
#' sum(inspection_intervals$failures)
#' # the share found failed by each inspection
#' with(inspection_intervals, data.frame(hours = upper, failed = cumsum(failures) / 200))
#' with(inspection_intervals, Surv(lower, upper, type = "interval2"))
"inspection_intervals"

#' Repairs of a fleet of pumps
#'
#' Simulated repair histories of 24 pumps of two designs, each observed
#' from installation (day 0) to its own end: one row per repair (status 1)
#' and one row for the end of each pump's observation (status 0). Repairs
#' are logged by the week, so they tie between pumps, and pump P12 has two
#' repairs on one day. The repairs were drawn from power-law processes:
#' design A wearing out (beta 1.5), design B at a constant rate (`tools/make-data.R`).
#'
#' @format A data frame with 140 rows and 4 columns:
#' \describe{
#'   \item{pump}{the pump, `"P01"` to `"P24"`}
#'   \item{design}{a factor, `A` or `B`}
#'   \item{time}{days since installation}
#'   \item{status}{1 for a repair, 0 for the end of observation}
#' }
#' @source Simulated for this package.
#' @examples
#' mcf(Surv(time, status) ~ design, data = pump_repairs, id = pump)
"pump_repairs"
