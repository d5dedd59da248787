#' Two-parameter Weibull fit by median-rank regression
#'
#' Fits the Weibull distribution \eqn{F(t) = 1 - \exp(-(t/\eta)^\beta)} to
#' life data with suspensions by median-rank regression of X on Y: each
#' failure is placed on the Weibull plot at its Benard median rank
#' \eqn{F} (see \code{\link{medianRank}}), and the log life \eqn{\ln t} is regressed by
#' least squares on \eqn{\ln(\ln(1/(1 - F)))}. The intercept gives
#' \eqn{\ln \eta}, the slope \eqn{1/\beta}.
#'
#' The units must be given in ascending order of life; nothing is sorted,
#' and the k-th failure in the order given takes the k-th median rank.
#' Suspensions add no point to the plot; they act only through the ranks.
#' Life values are not checked: a zero or negative life among the failures
#' gives non-finite results without an error.
#'
#' @param x Numeric vector of life values (times), one per unit, failures and
#'   suspensions together, in ascending order.
#' @param event Numeric vector of the same length as \code{x}: 1 for a failure,
#'   0 for a suspension. Every value greater than 0 marks a failure, but the
#'   number of median ranks is the sum of \code{event}, so use the coding 1/0.
#' @return A numeric vector of three elements: the Weibull scale
#'   \eqn{\eta}, the Weibull shape \eqn{\beta} and the R-squared of the
#'   fitted line.
#' @section Errors:
#' A sample without failures fails with "mean(): given object has no
#' elements"; \code{x} and \code{event} of different lengths, and codes that give more
#' median ranks than failures, are refused. More failures than median ranks
#' (codes between 0 and 1) fail with "Mat::operator(): index out of bounds".
#' The conditions carry the class of the native failure, e.g.
#' \code{"std::logic_error"}, before \code{"C++Error"} and \code{"error"}.
#' @seealso \code{\link{MRRw3pXonY}} for the three-parameter Weibull, \code{\link{MRRln2pXonY}}
#'   for the lognormal.
#' @examples
#' # three failures and one suspension
#' MRRw2pXonY(c(10, 20, 30, 40), c(1, 1, 0, 1))
#'
#' # the shock-absorber data: 11 failures among 38 units
#' fit <- with(shock_absorber, MRRw2pXonY(distance, status))
#' setNames(fit, c("eta", "beta", "R2"))
#' @export
MRRw2pXonY <- function(x, event) {
  .Call("MRRw2pXonY", x, event, PACKAGE = "mrrlife")
}

#' Lognormal fits by median-rank regression
#'
#' Fit the lognormal distribution \eqn{F(t) = \Phi((\ln t - \mu)/\sigma)}
#' to life data with suspensions by median-rank regression on the lognormal
#' plot: each failure is placed at the standard normal quantile
#' \eqn{z = \Phi^{-1}(F)} of its median rank. \code{MRRln2pXonY()} regresses the
#' log life on \eqn{z} (X on Y), \eqn{\ln t = \mu + \sigma z};
#' \code{MRRln2pYonX()} regresses \eqn{z} on the log life (Y on X),
#' \eqn{z = -\mu/\sigma + \ln t/\sigma}. The two directions give the same
#' R-squared but different estimates unless the points lie on one line.
#'
#' The units must be given in ascending order of life, as for
#' \code{\link{MRRw2pXonY}}. With exactly two failures at the same life, the Y-on-X
#' system is singular and fails with "solve(): solution not found".
#'
#' @inheritParams MRRw2pXonY
#' @param method Median-rank method; only its first element is read: 1 for
#'   the exact beta medians of \code{\link{medianRank1}}, any other value (the default
#'   0, or \code{NA}) for Benard's approximation of \code{\link{medianRank}}.
#' @return A numeric vector of three elements: the log-mean \eqn{\mu}, the
#'   log-standard deviation \eqn{\sigma} and the R-squared of the fitted
#'   line.
#' @inheritSection MRRw2pXonY Errors
#' @examples
#' x <- c(10, 20, 30, 40)
#' event <- c(1, 1, 0, 1)
#' MRRln2pXonY(x, event)
#' MRRln2pYonX(x, event)
#'
#' # the shock-absorber data, with Benard's and with exact median ranks
#' with(shock_absorber, rbind(
#'   XonY_benard = MRRln2pXonY(distance, status, method = 0),
#'   XonY_beta   = MRRln2pXonY(distance, status, method = 1),
#'   YonX_benard = MRRln2pYonX(distance, status, method = 0)
#' ))
#' @export
MRRln2pXonY <- function(x, event, method = 0) {
  .Call("MRRln2pXonY", x, event, method, PACKAGE = "mrrlife")
}

#' @rdname MRRln2pXonY
#' @export
MRRln2pYonX <- function(x, event, method = 0) {
  .Call("MRRln2pYonX", x, event, method, PACKAGE = "mrrlife")
}

#' Three-parameter Weibull fit by median-rank regression
#'
#' Fits the Weibull distribution with a location shift \eqn{t_0},
#' \eqn{F(t) = 1 - \exp(-((t - t_0)/\eta)^\beta)}, by median-rank regression:
#' \eqn{t_0} is the shift at which the R-squared of the two-parameter fit
#' \code{\link{MRRw2pXonY}} of \code{x - t0} is greatest, found by a
#' secant-like search on the slope of R-squared.
#'
#' The slope at a shift \eqn{s} is the backward difference quotient
#' \eqn{(R^2(s) - R^2(s - h))/h} with \eqn{h = 0.1 \cdot tol}. The search
#' takes the slopes at the shift 0 and at a first trial shift
#' \eqn{10000 \cdot tol} (90\% of the ceiling when that is higher), then
#' moves by secant steps through the last two slopes. The ceiling is the life
#' of the first unit whose \code{event} is exactly 1 (the last \code{x}
#' when no value is 1); a proposed shift above it is pulled back 90\% of the
#' way from the current shift to it. There is no lower limit: the shift may
#' be negative. The search stops when a step is at most \code{tol}, or after
#' 100 steps, and returns the last shift whose slope it took. A \code{tol}
#' of 0 gives the two-parameter fit with \eqn{t_0 = 0}; a negative
#' \code{tol} never meets the stopping rule, so the search takes its 100
#' steps unless a step is not a number.
#'
#' @inheritParams MRRw2pXonY
#' @param tol Tolerance of the search, a single number in the unit of
#'   \code{x}; it also sets the difference step and the first trial shift.
#'   Choose it in proportion to the life values, about \code{1e-6} times
#'   them or more: a smaller step cannot move R-squared beyond its rounding,
#'   and the search may then end on rounding noise, with a non-finite
#'   result.
#' @return A numeric vector of four elements: the Weibull scale \eqn{\eta}
#'   and shape \eqn{\beta} of the fit of \code{x - t0}, the location shift
#'   \eqn{t_0}, and R-squared.
#' @inheritSection MRRw2pXonY Errors
#' @examples
#' x <- c(15, 20, 30, 40, 60)
#' MRRw3pXonY(x, rep(1, 5), tol = 1e-5)
#'
#' # the shock-absorber data, distances in km: the shift to 10 m
#' fit <- with(shock_absorber, MRRw3pXonY(distance, status, tol = 0.01))
#' setNames(fit, c("eta", "beta", "t0", "R2"))
#' @export
MRRw3pXonY <- function(x, event, tol) {
  .Call("MRRw3pXonY", x, event, tol, PACKAGE = "mrrlife")
}
