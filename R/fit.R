# mrr(): median-rank regression fit objects, with print, coef and summary methods.

#' Fit a life distribution by median-rank regression
#'
#' Places each failure of a life-data sample on probability paper at its
#' median rank and fits a straight line by least squares, for any of the
#' `r length(location_scale_names())` location-scale life distributions (see
#' **Families**). The fits of the Weibull X on Y at Benard's ranks are done
#' by the compiled entry point [MRRw2pXonY()], all others by the entry point
#' `mrrFit` (see [mrrlife_native]); `mrr()`
#' checks the data, orders it, fits the line (for a threshold family,
#' searches the threshold `t0`, see below) and collects the result into an
#' `"mrr_fit"` object.
#'
#' **Ordering.** Median ranks depend on the order of the units, so the data
#' are sorted by ascending life value before fitting (each unit keeps its
#' status). Where a failure and a suspension have the same life value, the
#' failure is placed first: the suspended unit is taken to have survived the
#' failure. The fit object holds the sorted data.
#'
#' **Families.** Each family is a location-scale model of a standard
#' distribution \eqn{G} on the log life \eqn{u = \ln t}{u = ln t} or on the life
#' \eqn{u = t} itself, \eqn{F(t) = G((u - \mu)/\sigma)}{F(t) = G((u - mu)/sigma)}:
#'
#' `r doc_family_table()`
#'
#' The Weibull's `eta` = exp(mu) and `beta` = 1/sigma; the exponential's
#' `theta` = exp(mu) is the mean life; a threshold family has the
#' parameters of its family of t - t0 and `t0`.
#'
#' Families on t take zero and negative life values; families on ln t
#' need positive ones.
#'
#' **What is available.** Every family with both directions (`regress =
#' "x_on_y"`, the life on the rank axis; `"y_on_x"`, the rank axis on the
#' life) and both rank methods (`ranks = "benard"`, Benard's approximation;
#' `"beta"`, the exact beta medians):
#' `r 4L * length(location_scale_names())` combinations, each with tied
#' failures ranked in sequence or sharing a rank (`ties = "sequential"` or
#' `"shared"`), and for the threshold families `t0` free or kept at or
#' above 0 (`threshold = "free"` or `"nonnegative"`; for a family without
#' threshold `threshold` and `tol` are refused). All place the failures at
#' Johnson's adjusted ranks. [pivotal()] simulates the fits it lists.
#'
#' **The line.** Whatever the direction of the regression, the fitted line
#' is stored as \eqn{u = c_0 + c_1 y}{u = c0 + c1 y}, where \eqn{u} is the
#' family's scale of the life (of \eqn{t - t_0}{t - t0} for a threshold
#' family) and \eqn{y = G^{-1}(F)}{y = G^-1(F)} the rank axis, the standard
#' quantile of the median rank \eqn{F}: \eqn{\ln(-\ln(1 - F))}{ln(-ln(1 - F))}
#' on Weibull (and smallest-extreme-value) paper, \eqn{\Phi^{-1}(F)}{qnorm(F)}
#' on lognormal and normal paper, \eqn{\ln(F/(1 - F))}{ln(F/(1 - F))} on
#' logistic paper. So \eqn{c_0 = \mu}{c0 = mu}, \eqn{c_1 = \sigma}{c1 = sigma}:
#' \eqn{c_0 = \ln\eta}{c0 = ln(eta)}, \eqn{c_1 = 1/\beta}{c1 = 1/beta} for the Weibull.
#'
#' **The exponential** (and `"exponential2"`) has its slope fixed,
#' \eqn{c_1 = 1}{c1 = 1}: the line of slope 1 through the points by least
#' squares, whose intercept \eqn{c_0}{c0} is the mean of \eqn{u - y} in
#' either direction. Its R-squared (`r2`) is that of the line drawn,
#' \eqn{SSR / (SSR + SSE)}{SSR / (SSR + SSE)}: the sum of squares of the
#' fitted values about the mean of the regression's response (\eqn{u}{u}
#' for X on Y, \eqn{y}{y} for Y on X) over itself plus the sum of squared
#' residuals. For a line of free slope, where the two add up to the
#' spread \eqn{SST}{SST} of the response, that is the usual R-squared; with
#' the slope fixed it still lies in \eqn{[0, 1]}{[0, 1]}, is 1 only for
#' points on the line and falls as the line of slope 1 misses them. So it
#' measures how well the exponential fits, not how straight the points lie
#' (which the Weibull fit measures), and it depends on the direction.
#' \eqn{1 - SSE/SST}{1 - SSE / SST}, which falls below 0 where the line fits
#' worse than the mean of the response, is kept as `r2_line`: it is the
#' statistic whose distribution [pivotal()] simulates for these fits.
#'
#' **Input.** Give the life values and the status as two vectors
#' (`mrr(x, event)`), as one `Surv(time, status)` object, or as a formula
#' with a data frame: `mrr(Surv(distance, status) ~ 1, data = d)`. The
#' status codings are those [survival::Surv()] accepts for right-censored
#' data: 0/1, 1/2 or `FALSE`/`TRUE`, the second of each pair marking a
#' failure; a plain response (`distance ~ 1`) marks every unit failed.
#' `weights` counts identical units: a row of weight 3 is three units, so
#' the fit equals that of the data with the row written three times (whole
#' numbers; a weight of 0 drops the row). Rank regression places exact
#' failures among right suspensions: left- and interval-censored and
#' left-truncated data (`Surv(..., type = "left")`, `type = "interval2"`,
#' `type = "interval"`, `Surv(entry, exit, status)`) are refused with a
#' pointer to [mlfit()]. The
#' right-hand side `~ group` fits each group on its own and gives an
#' `"life_fits"` object (see [life_fits]); `~ a + b` groups by the
#' combinations of `a` and `b`. The status may be any expression of the
#' data, so one failure mode is analysed with the other modes taken as
#' suspensions in one line:
#' `mrr(Surv(distance, failure_mode == "mode_1") ~ 1, data = shock_absorber)`.
#' The formula's variables are found in `data`, then in the formula's
#' environment; `Surv` need not be attached. Rows with missing values are
#' handled by `na.action` (by default `getOption("na.action")`, which
#' drops them, with a warning that counts them by reason).
#'
#' **Labels.** The name of the life variable (`distance` in the examples)
#' labels plots and tables; a life vector given by an expression other than
#' a name (such as `c(100, 200)`) is labelled `"time"`.
#'
#' **Threshold families.** `t0` is the threshold below the first failure
#' at which the R-squared of the fit of \eqn{t - t_0}{t - t0} by the family
#' without threshold is largest. The profile of that R-squared is scanned
#' over distances of `t0` from \eqn{10^{-9}}{1e-9} to \eqn{10^9}{1e9} times the
#' range of the failures below the first failure, and its maximum is then
#' located by a bracketed root search on its derivative, so the result does
#' not depend on the unit of the data. For a free slope, R-squared and so
#' `t0` are the same in both directions; for `"exponential2"` they are not.
#' Where R-squared keeps rising as `t0` falls without bound (for the
#' three-parameter Weibull: the data are less skewed, on Weibull paper, than
#' any shifted Weibull) or as it rises to the first failure, there is no
#' fit and `mrr()` stops with an error of class `"mrrlife_no_maximum"` that
#' gives the R-squared of the fits without threshold on the log papers.
#' With three failures a three-parameter fit has no degrees of freedom
#' left: its R-squared is usually 1 and says nothing about the fit;
#' `print()` says so and [pivotal()] refuses it.
#'
#' @param x Life values (times, distances, cycles) of all units, failures and
#'   suspensions together; finite, and positive for the families on ln t.
#'   Any order. Or a
#'   `Surv(time, status)` object of right-censored data (then without
#'   `event`), or a formula (see `formula`).
#' @param event Status of each unit, one per element of `x`: 1 (or `TRUE`)
#'   for a failure, 0 (or `FALSE`) for a suspension (a unit removed or still
#'   running), or status codes in a factor or character vector: `"F"` and
#'   `"S"`, `"failed"` and `"suspended"`, `"failure"` and `"suspension"`,
#'   `"censored"`, in any case (so in a formula's `Surv(time, status)`
#'   too). Other factor or character statuses are refused: say which units
#'   failed, e.g. `status == "F"`. The default, `NULL`, treats every unit
#'   as failed.
#' @param dist The distribution, one of the families above:
#'   `r doc_families("rank")`, the first the default; a unique abbreviation
#'   is matched.
#' @param ranks Median-rank method: `"benard"`, Benard's approximation
#'   \eqn{(a - 0.3)/(N + 0.4)} of the adjusted rank \eqn{a} among \eqn{N}
#'   units, or `"beta"`, the exact median of the beta distribution (see
#'   [medianRank()]).
#' @param regress Direction of the regression on the probability plot:
#'   `"x_on_y"`, the life on its scale (the log life for the families on
#'   ln t) on the rank axis, or `"y_on_x"`, the rank axis on the life.
#' @param tol For the threshold families only: the precision wanted of `t0`,
#'   in the units of `x`. The default, `NULL`, locates the maximum as
#'   closely as double precision allows; a larger `tol` stops the search
#'   earlier and changes nothing else.
#' @param ties How tied failures are ranked: `"sequential"` (the default)
#'   gives them consecutive adjusted ranks, as [medianRank()] does;
#'   `"shared"` gives every failure of a tie the highest adjusted rank of its
#'   group, the convention of some other life-data tools (on the alloy data,
#'   R-squared 0.90009 sequential, 0.89874 shared). Failures stay before
#'   suspensions at equal life either way, and the plots draw the ranks used.
#' @param threshold For the threshold families: `"free"` (the default) lets
#'   `t0` go where the profile R-squared is largest, below zero too (the
#'   shock absorbers: `t0` = -479.3); `"nonnegative"` keeps it in
#'   \eqn{[0, t_{(1)})}{[0, first failure)}, for those who read a negative
#'   threshold as meaningless. Where the constraint holds `t0` at 0 the fit
#'   says so (`threshold_active`, and `print()`).
#' @param weights `NULL`, or the number of identical units each row stands
#'   for: whole numbers, not negative; in a formula call, a column of
#'   `data` (`weights = count`) or a vector. A rank fit places every unit
#'   on the paper and takes at most 1e7 units; [mlfit()] takes weights of
#'   any size.
#' @param formula A two-sided formula: `Surv(time, status) ~ 1` for one
#'   fit, `Surv(time, status) ~ group` for one fit per group.
#' @param data A data frame holding the formula's variables.
#' @param subset An optional expression, evaluated in `data`, selecting the
#'   rows to use.
#' @param na.action A function for rows with missing values, as for
#'   [stats::model.frame()].
#' @param ... For the formula method, the arguments of the fit (`dist`,
#'   `ranks`, `regress`, `tol`); not used otherwise.
#' @return An object of class `"mrr_fit"` (also of class `"life_fit"`), a
#'   list with
#'   \item{dist, ranks, regress}{the choices made.}
#'   \item{parameters}{named parameters, as in the table of families:
#'     `eta` and `beta` (Weibull), `theta` (exponential), or `mu` and
#'     `sigma` (on the scale of the natural log of life for the families on
#'     ln t), then `t0` for a threshold family.}
#'   \item{r2}{R-squared of the fitted line, in \eqn{[0, 1]}{[0, 1]} (see
#'     Details for a fixed slope).}
#'   \item{r2_line}{for a fixed slope (the exponential families),
#'     \eqn{1 - SSE/SST}{1 - SSE / SST} of the line; `NULL` otherwise.}
#'   \item{line}{`c(c0 = , c1 = )`, the line \eqn{u = c_0 + c_1 y}{u = c0 + c1 y}
#'     (see Details).}
#'   \item{data}{data frame of the sorted units: `time`, `event` (1 or 0)
#'     and `rank`, the median rank used for each failure (`NA` for a
#'     suspension).}
#'   \item{order}{the position in the input of each row of `data`.}
#'   \item{n, failures}{the numbers of units and of failures.}
#'   \item{xname}{the name of the life variable, for labels.}
#'   \item{call, env}{the call, and the environment it was made in, for
#'     [update()] (for a call made inside a function, a small environment
#'     holding only the variables the call and the formula name).}
#'
#'   With a formula whose right-hand side is not `1`, a `"life_fits"`
#'   object holding one such fit per group.
#' @seealso [plot.mrr_fit()] for the probability plot, [pivotal()] for the
#'   critical R-squared and confidence bounds on life, [life_fit_methods]
#'   for B-lives, reliability and the other methods, [life_fits] for
#'   grouped fits.
#' @md
#' @examples
#' fit <- mrr(Surv(distance, status) ~ 1, data = shock_absorber)
#' fit
#' coef(fit)
#' summary(fit)
#'
#' # the same fit from vectors
#' with(shock_absorber, mrr(distance, status))
#'
#' # failure mode 1 alone, the units failed by mode 2 taken as suspensions
#' mrr(Surv(distance, failure_mode == "mode_1") ~ 1, data = shock_absorber)
#'
#' # lognormal, exact beta-median ranks, rank axis regressed on log life
#' mrr(Surv(distance, status) ~ 1, data = shock_absorber,
#'     dist = "lognormal", ranks = "beta", regress = "y_on_x")
#'
#' # three-parameter Weibull
#' fit3 <- update(fit, dist = "weibull3")
#' coef(fit3)
#'
#' # several families by the same call: R-squared of each
#' sapply(c("weibull", "lognormal", "loglogistic", "weibull3"),
#'        function(d) update(fit, dist = d)$r2)
#'
#' # a family on t takes negative values
#' mrr(c(-3.1, -0.4, 0.8, 1.9, 4.2), dist = "normal")
#' @export
mrr <- function(x, ...) UseMethod("mrr")

#' @rdname mrr
#' @export
mrr.default <- function(x, event = NULL, dist = NULL,
                        ranks = c("benard", "beta"),
                        regress = c("x_on_y", "y_on_x"),
                        tol = NULL, weights = NULL, ties = c("sequential", "shared"),
                        threshold = c("free", "nonnegative"), ...) {
  check_no_dots(..., formula_hint = TRUE, fun = "mrr")
  call <- match.call()
  call[[1L]] <- as.name("mrr")
  if (is.null(weights)) {
    fit <- mrr_fit_plain(x, event, dist, ranks, regress, tol, ties, threshold)
    if (!is.null(fit)) {
      fit$xname <- expr_label(substitute(x))
      fit$call <- call
      fit$env <- fit_home(parent.frame(), call)
      return(fit)
    }
  }
  fit_vectors(mrr_fit, x, event, missing(event), substitute(x), call, parent.frame(),
              dist = dist, ranks = ranks, regress = regress, tol = tol, weights = weights,
              ties = ties, threshold = threshold)
}

# The families `dist` takes, from the table (the first is the default).
formals(mrr.default)$dist <- as.call(c(as.name("c"), as.list(location_scale_names())))

#' @rdname mrr
#' @export
mrr.formula <- function(formula, data = NULL, subset, na.action, ...) {
  call <- match.call()
  call[[1L]] <- as.name("mrr")
  env <- parent.frame()
  if (missing(subset) && missing(na.action)) {
    fit <- mrr_formula_plain(formula, data, ...)
    if (!is.null(fit)) return(fit_at_home(fit, call, env, formula))
  }
  sub <- if (!missing(subset)) substitute(subset)
  na <- if (!missing(na.action)) na.action
  dots <- match.call(expand.dots = FALSE)$...
  check_formula_dots(dots, setdiff(names(formals(mrr.default)), c("x", "event", "...")), "mrr")
  # the response is evaluated once, here
  ld <- life_data(formula, data, subset = sub, na.action = na, env = env, weights = dots$weights)
  if (!is.null(ld$mode)) {
    # failure modes: one rank-regression fit per mode
    args <- list(...)
    dist <- if (is.null(args$dist)) "weibull" else args$dist
    args$dist <- NULL
    fit <- do.call(route_mrr_units, c(list(ld, dist = dist), args))
    return(fit_at_home(fit, call, env))
  }
  fit_formula(mrr_fit, formula, call = call, env = env, ..., ld = ld)
}

# The fit of vectors in any order; `x` and `event` are checked.
mrr_fit <- function(x, event, dist = NULL, ranks = c("benard", "beta"),
                    regress = c("x_on_y", "y_on_x"), tol = NULL,
                    ties = c("sequential", "shared"), threshold = c("free", "nonnegative"),
                    sorted = NULL) {
  fam <- refuse_theta_family(match_family(dist), "Rank regression")
  ranks <- choose_arg(ranks, "ranks")
  regress <- choose_arg(regress, "regress")
  ties <- choose_arg(ties, "ties", c("sequential", "shared"))
  threshold <- choose_arg(threshold, "threshold", c("free", "nonnegative"))
  if (!fam$threshold && (threshold != "free" || !is.null(tol))) {
    stop(sprintf("%s applies to the threshold families (%s); `dist` = \"%s\" has no threshold",
                 if (threshold != "free") "`threshold`" else "`tol`",
                 paste0("\"", Filter(function(n) family_of(n)$threshold, family_names()),
                        "\"", collapse = ", "), fam$name), call. = FALSE)
  }
  if (fam$threshold && !is.null(tol)) tol <- check_tol(tol)
  if (is.null(sorted)) {
    failures <- check_failures(x, event, fam$name, need = if (fam$threshold) 3L else 2L,
                               consequence = "no line can be fitted")
    # ascending life; at equal life the failure comes first
    o <- order(x, -event)
    x <- x[o]
    event <- event[o]
  } else {
    # checked, sorted and ranked in sequence already (plain_units())
    failures <- sorted$failures
    o <- sorted$order
  }

  res <- if (fam$threshold) {
    threshold_fit(x, event, fam, ranks, regress, tol, ties, threshold)
  } else {
    rank_line_fit(x, event, fam, ranks, regress, ties)
  }
  if (!all(is.finite(c(res$parameters, res$line, res$r2)))) {
    stop(sprintf("the %s fit gave non-finite values", fam$label), call. = FALSE)
  }

  if (is.null(sorted)) {
    rank <- rep(NA_real_, length(x))
    rank[event == 1] <- median_ranks(x, event, ranks, ties)
  } else {
    rank <- sorted$rank
  }
  # a fixed slope: R-squared as the share of the spread the line accounts
  # for; 1 - SSE / SST, which the pivotal Monte Carlo simulates, kept apart
  r2_line <- NULL
  if (!is.null(fam$fixed_sigma)) {
    r2_line <- res$r2
    t0 <- if (fam$threshold) res$parameters[["t0"]] else 0
    res$r2 <- fixed_slope_r2(family_scale(family_unshifted(fam), x[event == 1], t0),
                             family_axis(fam, rank[event == 1]), res$line, regress)
  }

  fit <- list(
    dist = fam$name, ranks = ranks, regress = regress, ties = ties,
    threshold = if (fam$threshold) threshold, threshold_active = res$threshold_active,
    parameters = res$parameters, r2 = res$r2, r2_line = r2_line, line = res$line,
    data = new_data_frame(list(time = x, event = event, rank = rank)),
    order = o, n = length(x), failures = as.integer(failures),
    xname = "time", call = NULL, env = NULL
  )
  class(fit) <- c("mrr_fit", "life_fit")
  fit
}

# The line u = c0 + c1 y of sorted units by a family without threshold:
# list(parameters, line = c(c0, c1), r2). A combination an original entry
# point serves is fitted by it, the others by mrrFit.
rank_line_fit <- function(x, event, fam, ranks, regress, ties = "sequential") {
  if (ties == "shared") return(shared_rank_line(x, event, fam, ranks, regress))
  res <- if (!is.null(fam$original_mrr)) fam$original_mrr(x, event, ranks, regress)
  if (!is.null(res)) {
    line <- family_location_scale(fam, res$parameters)
    return(list(parameters = res$parameters,
                line = c(c0 = line[["mu"]], c1 = line[["sigma"]]), r2 = res$r2))
  }
  r <- .Call("mrrFit", x, event, fam$name, ranks, regress, PACKAGE = "mrrlife")
  list(parameters = fam$to_user(r[[1]], r[[2]]), line = c(c0 = r[[1]], c1 = r[[2]]),
       r2 = r[[3]])
}

# The line of sorted units at ranks shared by tied failures (each failure of
# a tie at the highest adjusted rank of its group), by least squares in
# the direction `regress`; with the slope fixed, R-squared is 1 - SSE / SST
# in that direction, as for the other fixed-slope fits.
shared_rank_line <- function(x, event, fam, ranks, regress) {
  failed <- event == 1
  y <- family_axis(fam, median_ranks(x, event, ranks, "shared"))
  u <- family_scale(fam, x[failed])
  yc <- y - mean(y)
  uc <- u - mean(u)
  suy <- sum(uc * yc)
  if (is.null(fam$fixed_sigma)) {
    c1 <- if (regress == "x_on_y") suy / sum(yc^2) else sum(uc^2) / suy
    r2 <- suy^2 / (sum(uc^2) * sum(yc^2))
  } else {
    c1 <- fam$fixed_sigma
    r2 <- if (regress == "x_on_y") {
      1 - sum((uc - c1 * yc)^2) / sum(uc^2)
    } else {
      1 - sum((yc - uc / c1)^2) / sum(yc^2)
    }
  }
  c0 <- mean(u) - c1 * mean(y)
  list(parameters = fam$to_user(c0, c1), line = c(c0 = c0, c1 = c1), r2 = r2)
}

# R-squared of a line of fixed slope, u = c0 + c1 y, through the failures
# at life u (on the family's scale) and rank axis y: SSR / (SSR + SSE),
# the sum of squares of the fitted values about the mean of the response
# over itself plus the residuals' sum of squares, in the direction of the
# regression. It lies in [0, 1], is 1 only for points on the line, and for
# a least-squares line of free slope (where SST = SSR + SSE) is the usual
# R-squared; 1 - SSE / SST falls below 0 where the slope is far from the
# points'.
fixed_slope_r2 <- function(u, y, line, regress) {
  c0 <- line[["c0"]]
  c1 <- line[["c1"]]
  response <- if (regress == "x_on_y") u else y
  fitted <- if (regress == "x_on_y") c0 + c1 * y else (u - c0) / c1
  ssr <- sum((fitted - mean(response))^2)
  sse <- sum((response - fitted)^2)
  if (ssr + sse > 0) ssr / (ssr + sse) else 1
}


#' @export
print.mrr_fit <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  check_no_dots(...)
  cat("Median-rank regression: ", fit_description(x), "\n", sep = "")
  cat_units(x)
  print.default(format(x$parameters, digits = digits), quote = FALSE)
  cat(paste(c(sprintf("R-squared: %s", format(x$r2, digits = max(digits, 5L))),
              no_freedom_note(x)), collapse = " "), "\n", sep = "")
  if (isTRUE(x$threshold_active)) {
    cat("t0 held at 0 by threshold = \"nonnegative\": the free maximum lies below 0\n")
  }
  if (identical(x$ties, "shared")) cat("Tied failures share the highest rank of their tie\n")
  invisible(x)
}

#' @describeIn mrr The named parameters.
#' @param object An `"mrr_fit"` object.
#' @md
#' @importFrom stats coef
#' @export
coef.mrr_fit <- function(object, ...) {
  check_no_dots(...)
  object$parameters
}

#' @describeIn mrr The data table with the median ranks, and the fit.
#' @md
#' @export
summary.mrr_fit <- function(object, ...) {
  check_no_dots(...)
  structure(list(fit = object), class = "summary.mrr_fit")
}

#' @export
print.summary.mrr_fit <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  check_no_dots(...)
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
