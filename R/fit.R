# mrr(): median-rank regression fit objects, with print, coef and summary methods.

#' Fit a life distribution by median-rank regression
#'
#' Places each failure of a life-data sample on probability paper at its
#' median rank and fits a straight line by least squares: a two-parameter
#' Weibull, a two-parameter lognormal or a three-parameter Weibull
#' distribution. The computation is done by the compiled entry points
#' [MRRw2pXonY()], [MRRln2pXonY()], [MRRln2pYonX()] and [MRRw3pXonY()];
#' `mrr()` checks the data, orders it, chooses the entry point and collects
#' the result into an `"mrr_fit"` object.
#'
#' **Ordering.** Median ranks depend on the order of the units, so the data
#' are sorted by ascending life value before fitting (each unit keeps its
#' status). Where a failure and a suspension have the same life value, the
#' failure is placed first: the suspended unit is taken to have survived the
#' failure. The fit object holds the sorted data.
#'
#' **What is available.** All fits place the failures at Johnson's adjusted
#' ranks. The Weibull fits (`"weibull"`, `"weibull3"`) regress the log life
#' on the rank axis (`regress = "x_on_y"`) and use Benard's median ranks
#' (`ranks = "benard"`). The lognormal fit also offers the exact beta-median
#' ranks (`ranks = "beta"`) and the regression of the rank axis on the log
#' life (`regress = "y_on_x"`). Other combinations are refused.
#'
#' **The line.** Whatever the direction of the regression, the fitted line
#' is stored as \eqn{\ln t = c_0 + c_1 y}{ln t = c0 + c1 y}, where \eqn{y} is the linearised
#' unreliability: \eqn{\ln(-\ln(1 - F))}{ln(-ln(1 - F))} on Weibull paper, \eqn{\Phi^{-1}(F)}{qnorm(F)}
#' on lognormal paper. So \eqn{c_0 = \ln\eta}{c0 = ln(eta)}, \eqn{c_1 = 1/\beta}{c1 = 1/beta} for the
#' Weibull (on \eqn{t - t_0}{t - t0} for the three-parameter fit) and
#' \eqn{c_0 = \mu}{c0 = mu}, \eqn{c_1 = \sigma}{c1 = sigma} for the lognormal.
#'
#' @param x Life values (times, distances, cycles) of all units, failures and
#'   suspensions together; positive and finite. Any order.
#' @param event Status of each unit, one per element of `x`: 1 (or `TRUE`)
#'   for a failure, 0 (or `FALSE`) for a suspension (a unit removed or still
#'   running). The default treats every unit as failed.
#' @param dist The distribution: `"weibull"` (two-parameter), `"lognormal"`,
#'   or `"weibull3"` (three-parameter Weibull with location shift `t0`).
#' @param ranks Median-rank method: `"benard"`, Benard's approximation
#'   \eqn{(a - 0.3)/(N + 0.4)} of the adjusted rank \eqn{a} among \eqn{N}
#'   units, or `"beta"`, the exact median of the beta distribution (see
#'   [medianRank()]).
#' @param regress Direction of the regression on the probability plot:
#'   `"x_on_y"`, the log life on the rank axis, or `"y_on_x"`, the rank axis
#'   on the log life.
#' @param tol Tolerance of the search for `t0`, in the units of `x`; used by
#'   `dist = "weibull3"` only. The search starts at the shift `10000 * tol`
#'   and takes difference steps of `0.1 * tol`, so `tol` must scale with
#'   the data: the default, `1e-5` times the largest life value, makes the
#'   fit the same whatever the unit of `x`.
#' @return An object of class `"mrr_fit"`, a list with
#'   \item{dist, ranks, regress}{the choices made.}
#'   \item{parameters}{named parameters: `eta` and `beta` (Weibull), plus
#'     `t0` (three-parameter Weibull), or `mu` and `sigma` (lognormal, on the
#'     scale of the natural log of life).}
#'   \item{r2}{R-squared of the fitted line.}
#'   \item{line}{`c(c0 = , c1 = )`, the line \eqn{\ln t = c_0 + c_1 y}{ln t = c0 + c1 y}
#'     (see Details).}
#'   \item{data}{data frame of the sorted units: `time`, `event` (1 or 0)
#'     and `rank`, the median rank used for each failure (`NA` for a
#'     suspension).}
#'   \item{n, failures}{the numbers of units and of failures.}
#'   \item{xname}{the name of the life variable, for plot labels.}
#'   \item{call}{the matched call.}
#' @seealso [plot.mrr_fit()] for the probability plot, [pivotal()] for the
#'   critical R-squared and confidence bounds on life.
#' @md
#' @examples
#' fit <- with(shock_absorber, mrr(distance, status))
#' fit
#' coef(fit)
#' summary(fit)
#'
#' # lognormal, exact beta-median ranks, rank axis regressed on log life
#' with(shock_absorber,
#'      mrr(distance, status, dist = "lognormal", ranks = "beta",
#'          regress = "y_on_x"))
#'
#' # three-parameter Weibull
#' with(shock_absorber, mrr(distance, status, dist = "weibull3"))
#' @export
mrr <- function(x, event = rep(1, length(x)),
                dist = c("weibull", "lognormal", "weibull3"),
                ranks = c("benard", "beta"),
                regress = c("x_on_y", "y_on_x"),
                tol = 1e-5 * max(x)) {
  call <- match.call()
  xname <- deparse1(substitute(x))
  dist <- match.arg(dist)
  ranks <- match.arg(ranks)
  regress <- match.arg(regress)
  check_combination(dist, ranks, regress)

  x <- check_life(x)
  event <- check_event(event, length(x))
  if (dist == "weibull3") tol <- check_tol(tol)
  failures <- check_failures(x, event, dist, need = if (dist == "weibull3") 3L else 2L,
                             consequence = "no line can be fitted")

  # ascending life; at equal life the failure comes first
  o <- order(x, -event)
  x <- x[o]
  event <- event[o]

  method <- if (ranks == "beta") 1L else 0L
  res <- unname(switch(paste(dist, regress),
    "weibull x_on_y" = MRRw2pXonY(x, event),
    "lognormal x_on_y" = MRRln2pXonY(x, event, method),
    "lognormal y_on_x" = MRRln2pYonX(x, event, method),
    "weibull3 x_on_y" = MRRw3pXonY(x, event, tol)
  ))
  if (!all(is.finite(res))) {
    stop(sprintf("the %s fit gave non-finite values%s", dist_label(dist),
                 if (dist == "weibull3") "; the search for t0 needs a larger `tol`" else ""),
         call. = FALSE)
  }

  if (dist == "lognormal") {
    parameters <- c(mu = res[1], sigma = res[2])
    r2 <- res[3]
    line <- c(c0 = res[1], c1 = res[2])
  } else {
    parameters <- c(eta = res[1], beta = res[2])
    if (dist == "weibull3") parameters <- c(parameters, t0 = res[3])
    r2 <- res[length(res)]
    line <- c(c0 = log(res[1]), c1 = 1 / res[2])
  }

  rank_fun <- if (ranks == "beta") medianRank1 else medianRank
  rank <- rep(NA_real_, length(x))
  rank[event == 1] <- rank_fun(event)

  structure(list(
    dist = dist, ranks = ranks, regress = regress,
    parameters = parameters, r2 = r2, line = line,
    data = data.frame(time = x, event = event, rank = rank),
    n = length(x), failures = failures,
    xname = xname, call = call
  ), class = "mrr_fit")
}

check_combination <- function(dist, ranks, regress) {
  if (dist != "lognormal" && regress != "x_on_y") {
    stop(sprintf(paste0(
      "`regress` = \"%s\" is not available for dist = \"%s\": Weibull fits ",
      "regress the log life on the rank axis (regress = \"x_on_y\"); the rank ",
      "axis on the log life is available for dist = \"lognormal\""),
      regress, dist), call. = FALSE)
  }
  if (dist != "lognormal" && ranks != "benard") {
    stop(sprintf(paste0(
      "`ranks` = \"%s\" is not available for dist = \"%s\": Weibull fits use ",
      "Benard's median ranks (ranks = \"benard\"); beta-median ranks are ",
      "available for dist = \"lognormal\""), ranks, dist), call. = FALSE)
  }
}

check_life <- function(x) {
  if (!is.numeric(x)) {
    stop("`x` must be a numeric vector of life values", call. = FALSE)
  }
  if (length(x) == 0L) stop("`x` is empty", call. = FALSE)
  bad <- which(is.na(x))
  if (length(bad)) {
    stop(sprintf("`x` must not have missing values (%s)",
                 positions(bad)), call. = FALSE)
  }
  bad <- which(!(x > 0 & is.finite(x)))
  if (length(bad)) {
    stop(sprintf("`x` must hold positive, finite life values (%s)",
                 positions(bad)), call. = FALSE)
  }
  as.double(x)
}

check_event <- function(event, n) {
  if (!(is.numeric(event) || is.logical(event))) {
    stop("`event` must be a numeric or logical vector: 1 for a failure, 0 for a suspension",
         call. = FALSE)
  }
  if (length(event) != n) {
    stop(sprintf("`event` must have one element per element of `x` (it has %d, `x` has %d)",
                 length(event), n), call. = FALSE)
  }
  bad <- which(is.na(event))
  if (length(bad)) {
    stop(sprintf("`event` must not have missing values (%s)",
                 positions(bad)), call. = FALSE)
  }
  event <- as.double(event)
  bad <- which(event != 0 & event != 1)
  if (length(bad)) {
    stop(sprintf("`event` must be 1 (failure) or 0 (suspension); found %s at %s",
                 format(event[bad[1]]), positions(bad)), call. = FALSE)
  }
  event
}

# At least `need` failures, at two life values or more; the number of failures.
check_failures <- function(x, event, dist, need, consequence) {
  failures <- sum(event)
  if (failures < need) {
    stop(sprintf("`event` marks %d failure%s; a %s fit needs at least %d",
                 failures, if (failures == 1) "" else "s",
                 dist_label(dist), need), call. = FALSE)
  }
  if (length(unique(x[event == 1])) < 2L) {
    stop(sprintf("`x`: all failures have the same life value, so %s", consequence),
         call. = FALSE)
  }
  as.integer(failures)
}

check_tol <- function(tol) {
  if (!is.numeric(tol) || length(tol) != 1L || !is.finite(tol) || tol <= 0) {
    stop("`tol` must be a single positive number", call. = FALSE)
  }
  as.double(tol)
}

# The line of unit counts under a fit's heading.
cat_units <- function(fit) {
  cat(sprintf("%d units: %d failures, %d suspensions\n\n",
              fit$n, fit$failures, fit$n - fit$failures))
}

positions <- function(i) {
  shown <- paste(i[seq_len(min(5L, length(i)))], collapse = ", ")
  if (length(i) > 5L) shown <- paste0(shown, ", ...")
  paste(if (length(i) == 1L) "position" else "positions", shown)
}

dist_label <- function(dist) {
  switch(dist,
         weibull = "two-parameter Weibull",
         lognormal = "lognormal",
         weibull3 = "three-parameter Weibull")
}

fit_description <- function(fit) {
  sprintf("%s, %s, %s",
          dist_label(fit$dist),
          if (fit$regress == "x_on_y") "X on Y" else "Y on X",
          if (fit$ranks == "benard") "Benard's ranks" else "beta-median ranks")
}

#' @export
print.mrr_fit <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  cat("Median-rank regression: ", fit_description(x), "\n", sep = "")
  cat_units(x)
  print.default(format(x$parameters, digits = digits), quote = FALSE)
  cat(sprintf("R-squared: %s\n", format(x$r2, digits = max(digits, 5L))))
  invisible(x)
}

#' @describeIn mrr The named parameters.
#' @param object An `"mrr_fit"` object.
#' @param ... Not used.
#' @md
#' @importFrom stats coef
#' @export
coef.mrr_fit <- function(object, ...) object$parameters

#' @describeIn mrr The data table with the median ranks, and the fit.
#' @md
#' @export
summary.mrr_fit <- function(object, ...) {
  structure(list(fit = object), class = "summary.mrr_fit")
}

#' @export
print.summary.mrr_fit <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  fit <- x$fit
  d <- fit$data
  tab <- data.frame(
    time = d$time,
    status = ifelse(d$event == 1, "failure", "suspension"),
    rank = ifelse(is.na(d$rank), "", formatC(d$rank, digits = 4, format = "f")),
    stringsAsFactors = FALSE
  )
  names(tab)[1] <- fit$xname
  names(tab)[3] <- "median rank"
  cat("Call:\n")
  print(fit$call)
  cat("\n")
  print(tab, right = TRUE, row.names = FALSE)
  cat("\n")
  print.mrr_fit(fit, digits = digits)
  invisible(x)
}
