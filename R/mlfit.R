# mlfit(): maximum-likelihood fit objects, with print, summary, coef, vcov, logLik, confint and plot methods.

#' Fit a life distribution by maximum likelihood
#'
#' Fits a life distribution of the family table to right-censored life data
#' by maximum likelihood: failures contribute the density of their life,
#' suspensions the probability of surviving past theirs. The families are
#' the location-scale models \eqn{u = \mu + \sigma Z}{u = mu + sigma Z}
#' with \eqn{u = \ln t}{u = ln t} or \eqn{u = t}, \eqn{Z} the smallest
#' extreme value, the standard normal or the standard logistic:
#' `"weibull"` (\eqn{\eta = e^\mu}{eta = exp(mu)},
#' \eqn{\beta = 1/\sigma}{beta = 1/sigma}), `"lognormal"` and
#' `"loglogistic"` (`mu`, `sigma` on the scale of the log life),
#' `"exponential"` (the Weibull with \eqn{\sigma = 1}{sigma = 1}, mean life
#' `theta`), and on \eqn{t} itself `"normal"`, `"sev"` and `"logistic"`
#' (`mu`, `sigma`), which admit zero and negative lives.
#'
#' The computation runs in the compiled library: Newton's method on
#' \eqn{(\mu, \ln\sigma)}{(mu, ln sigma)} with analytic derivatives, the
#' step halved whenever the log-likelihood at the trial point is not a
#' finite number above the current one. It starts from the rank-regression
#' line and, where that gives no finite log-likelihood or no maximum, from
#' the centre and spread of the data and a few multiples of it. Every tail
#' term is taken on the log scale, so far-censored units lose no accuracy.
#' A fit that does not converge, or whose Hessian at the end is not
#' negative definite, is an error, never a result.
#'
#' The data come as in [mrr()], with the same checks and messages: a
#' formula `Surv(time, status) ~ 1` with `data` (or `~ group` for one fit
#' per group, a `"life_fits"` object, see [life_fits]), a `Surv` object,
#' or the vectors `x` and `event`. They are sorted the same way (ascending
#' life, failures before suspensions at equal life); the fit does not
#' depend on the order. With both parameters free the likelihood has a
#' finite maximum only with at least two failures at different lives; with
#' one parameter fixed (`fixed`, or the exponential) one failure suffices.
#' Current-status data (every unit left- or right-censored, as found at
#' inspections) have a finite maximum where no life lies in every unit's
#' range and the left-censoring times lie above the right-censoring ones
#' on average (weighted, on the family's scale). Other data are refused.
#' Weights are counts of any size: a row of weight 1e10 is one row of the
#' likelihood, never 1e10 units in memory.
#'
#' **Threshold families.** `r doc_families("threshold", "and")` model the life above a threshold `t0`, with the
#' likelihood of the density of the lives. The fit profiles the
#' log-likelihood over `t0` below the smallest failure \eqn{t_{(1)}}{t(1)}
#' in the compiled library: the best fit of the family without threshold at
#' each `t0` of a grid of the distance \eqn{t_{(1)} - t_0}{t(1) - t0}
#' (eight points a decade, from 1e-12 to 1e3 times the spread of the data,
#' each fit started from its neighbour's), then Newton's method on the
#' slope of the profile inside the bracket of each interior local maximum.
#' The highest interior local maximum is the fit, as other tools report it,
#' even where the likelihood also grows without bound as `t0` approaches
#' \eqn{t_{(1)}}{t(1)} (it does whenever a shape below 1 fits there, so
#' the supremum itself is no estimate). `logLik()` is the density
#' log-likelihood, which compares across families ([fit_all()]).
#'
#' Only where the profile has no interior local maximum does the fit go to
#' the edge. Where it grows as `t0` approaches \eqn{t_{(1)}}{t(1)}, that
#' failure is taken as interval-censored within the precision the failures
#' were recorded to (the largest power of ten of which each is a whole
#' multiple: 0.1 for 20.2 and 31.5) and `t0` kept at or below the
#' interval's start; its `logLik()` then takes that failure's probability
#' per unit of life (divided by the precision), the mean density over its
#' interval, so that it still compares with other fits. Where the profile
#' grows as `t0` falls without bound there is no maximum, and the fit is
#' refused. The two-parameter exponential's likelihood grows with `t0` up
#' to \eqn{t_{(1)}}{t(1)} whatever the data, so its maximum-likelihood `t0`
#' is \eqn{t_{(1)}}{t(1)} by theory, with `theta` the total time on test
#' above it per failure; its `logLik()` is the density log-likelihood of
#' every unit there, the failures at \eqn{t_{(1)}}{t(1)} contributing the
#' density \eqn{1/\theta}{1/theta} at the threshold. Each of these edge
#' fits says what it did in the printout and in its `note`.
#'
#' At an interior maximum, `vcov()` is the inverse of the observed
#' information over \eqn{(\mu, \ln\sigma, t_0)}{(mu, ln sigma, t0)} (`t0`
#' carried over unchanged), and `confint()`, `summary()`, `predict(se.fit
#' = TRUE)` and [bounds()] work as for other fits: Fisher bounds from that
#' covariance (on life, Wald on \eqn{\ln t_p}{ln tp}, or on
#' \eqn{t_p}{tp} where that is not positive), likelihood-ratio bounds from
#' profiles that maximise over `t0` too, following the local maximum, over
#' the range the fit searches (`t0` down to 1e3 times the spread of the
#' data below \eqn{t_{(1)}}{t(1)}). A
#' likelihood-ratio bound whose profile runs `t0` to
#' \eqn{t_{(1)}}{t(1)} before it falls to the cut (the local maximum it
#' follows merges into the growth there) is not found, and the error says
#' so; `summary()` shows such an interval as `NA` with that reason. An
#' upper bound on `t0` whose profile stays above the cut up to
#' \eqn{t_{(1)}}{t(1)} is \eqn{t_{(1)}}{t(1)}. Reliability at or below
#' the fitted `t0` is 1, with no lower bound (`NA`, and a `note`). The
#' edge fits have no covariance: these methods are refused for them.
#' Likelihood-ratio bounds of a threshold fit need its location free.
#'
#' **Fixed parameters.** `fixed = c(beta = 2)` holds a parameter of a
#' two-parameter family at a value and fits the other: a Weibull of known
#' shape, a lognormal of known `sigma`. The methods below and [bounds()]
#' work as for other fits, over the fitted parameter alone; `logLik()`
#' counts only the fitted parameters as degrees of freedom. With every
#' parameter of a family without threshold fixed (`fixed = c(eta = 30000,
#' beta = 3)`) nothing is fitted: the result holds the log-likelihood at
#' those values (`logLik()` with 0 degrees of freedom, the log-likelihood
#' [logLik.mrr_fit()] gives a rank-regression fit), `vcov()` is a 0 x 0
#' matrix, `confint()` and `summary()` have no rows, and [bounds()] is
#' refused.
#'
#' **Methods.** `coef()` gives `eta` and `beta` (Weibull) or `mu` and
#' `sigma` (lognormal, on the scale of the natural log of life), named as
#' in [mrr()] (`theta` for the exponential; `mu` and `sigma` on the scale
#' of the life for the families on \eqn{t}). `vcov()` is the inverse of
#' the observed information at the
#' maximum. By default it refers to the parameters of `coef()`, carried
#' over from \eqn{(\mu, \ln\sigma)}{(mu, ln sigma)} by the delta method;
#' `vcov(fit, scale = "location_scale")` gives the matrix of
#' \eqn{(\mu, \ln\sigma)}{(mu, ln sigma)} itself, on which the fit and the
#' Fisher bounds are computed (the scale of `survival::survreg()`'s
#' `vcov()`). `logLik()` is the log-likelihood of the lives (the density
#' of \eqn{t}, not of \eqn{\ln t}{ln t}), with the number of fitted parameters as its degrees of freedom, so `AIC()`,
#' `BIC()` and `nobs()` (the number of units) work. `confint()` gives
#' likelihood-ratio intervals for the parameters, or Fisher (Wald)
#' intervals with `method = "fisher"`, computed on
#' \eqn{\mu}{mu} and \eqn{\ln\sigma}{ln sigma} and carried over. [bounds()]
#' gives bounds on life and on reliability, `plot()` the probability plot.
#'
#' **The line.** As for [mrr()] fits, the fit is also stored as the line
#' \eqn{\ln t = c_0 + c_1 y}{ln t = c0 + c1 y} of the probability paper: \eqn{c_0 = \mu}{c0 = mu},
#' \eqn{c_1 = \sigma}{c1 = sigma}.
#'
#' @inheritParams mrr
#' @param dist The distribution: `r doc_families("plain")` (the
#'   first, two-parameter, the default), or with a threshold
#'   `r doc_families("threshold")`; or one of the families without a
#'   location-scale form, `r doc_families("theta")`, whose fits are
#'   described in [theta_fit].
#' @param threshold For the threshold families: `"free"` (the default)
#'   maximises the likelihood over every `t0` below the smallest failure,
#'   below zero too; `"nonnegative"` over `t0` in
#'   \eqn{[0, t_{(1)})}{[0, smallest failure)}, saying so
#'   (`note`, `threshold_active`) where the constraint holds `t0`
#'   at 0.
#' @param fixed A named vector of parameters of the family held at their
#'   values, e.g. `c(beta = 2)`; `NULL` to fit all.
#' @return An object of class `"ml_fit"`, a list with
#'   \item{dist}{the distribution.}
#'   \item{parameters}{named parameters: `eta` and `beta`, `theta`, or `mu`
#'     and `sigma`, fixed ones included.}
#'   \item{location_scale}{`c(mu = , sigma = )` of the location-scale model.}
#'   \item{loglik}{the maximised log-likelihood.}
#'   \item{cov}{the covariance matrix of \eqn{(\mu, \ln\sigma)}{(mu, ln sigma)},
#'     with `t0` for a threshold fit (0 in the row and column of a fixed
#'     coordinate; `NULL` for a threshold fit without one).}
#'   \item{free, fixed}{which of \eqn{\mu}{mu} and \eqn{\ln\sigma}{ln sigma} were
#'     fitted, and the names of the fixed parameters.}
#'   \item{units}{the units as the likelihood takes them: `lower`,
#'     `upper`, `entry` and `weight` (`NULL` for a threshold fit).}
#'   \item{note}{for a threshold fit at the edge of its range (no
#'     interior maximum, the exponential's `t0` at the smallest failure, a
#'     `t0` held at 0) or without a covariance, what was done; `NULL`
#'     otherwise.}
#'   \item{iterations}{the number of Newton steps taken (for a threshold
#'     fit, the number of fits of the profile).}
#'   \item{line}{`c(c0 = , c1 = )`, the line \eqn{\ln t = c_0 + c_1 y}{ln t = c0 + c1 y}.}
#'   \item{data}{data frame of the sorted units: `time`, `event` (1 or 0)
#'     and `rank`, the Benard median rank of each failure (`NA` for a
#'     suspension), where the plot places the points.}
#'   \item{n, failures}{the numbers of units and of failures.}
#'   \item{order}{the position in the input of each row of `data`.}
#'   \item{xname}{the name of the life variable, for labels.}
#'   \item{call, env}{the call, and the environment it was made in, for
#'     [update()] (for a call made inside a function, a small environment
#'     holding only the variables the call and the formula name).}
#'
#'   With a formula whose right-hand side is not `1`, a `"life_fits"`
#'   object holding one such fit per group.
#' @seealso [bounds()] for bounds on life and reliability, [mrr()] for the
#'   rank-regression fit and [pivotal()] for its bounds.
#' @md
#' @examples
#' # the shock absorbers fitted both ways
#' ml <- mlfit(Surv(distance, status) ~ 1, data = shock_absorber)
#' rr <- mrr(Surv(distance, status) ~ 1, data = shock_absorber)
#' ml
#' rbind(ml = coef(ml), rank_regression = coef(rr))
#' summary(ml)
#' vcov(ml)
#' ln <- update(ml, dist = "lognormal")
#' ll <- update(ml, dist = "loglogistic")
#' AIC(ml, ln, ll)
#' # a Weibull of known shape
#' mlfit(Surv(distance, status) ~ 1, data = shock_absorber, fixed = c(beta = 2))
#' confint(ml)
#' confint(ml, method = "fisher")
#'
#' # 90 % bounds on the B10 life: likelihood ratio, Fisher, and pivotal
#' rbind(lr = bounds(ml, p = 0.1),
#'       fisher = bounds(ml, p = 0.1, method = "fisher"),
#'       pivotal = bounds(rr, p = 0.1, S = 2000, seed = 1))
#'
#' # bounds on the reliability at 10 000 and 20 000 km
#' bounds(ml, time = c(10000, 20000))
#' plot(ml)
#' lines(rr)
#'
#' # a threshold: the interior maximum over t0, with its covariance
#' w3 <- update(ml, dist = "weibull3")
#' w3
#' vcov(w3)
#' confint(w3, method = "fisher")
#'
#' # each failure mode alone, the other taken as suspensions
#' mlfit(Surv(distance, failure_mode == "mode_1") ~ 1, data = shock_absorber)
#' mlfit(Surv(distance, failure_mode == "mode_2") ~ 1, data = shock_absorber)
#' @export
mlfit <- function(x, ...) UseMethod("mlfit")

#' @rdname mlfit
#' @export
mlfit.default <- function(x, event = NULL, dist = "weibull", fixed = NULL, weights = NULL,
                          threshold = c("free", "nonnegative"), lfp = FALSE, mixture = NULL,
                          shape = NULL, ...) {
  if (...length()) check_no_dots(..., formula_hint = TRUE, fun = "mlfit")
  call <- match.call()
  call[[1L]] <- as.name("mlfit")
  if (is.null(fixed) && is.null(weights) && missing(threshold) && isFALSE(lfp) &&
      is.null(mixture) && is.null(shape)) {
    fit <- ml_fit_plain(x, event, dist, expr_label(substitute(x)), call,
                        fit_home(parent.frame(), call))
    if (!is.null(fit)) return(fit)
  }
  asked <- model_asked(lfp, mixture, shape)
  if (any(asked)) {
    refuse_model_args(c(if (!is.null(fixed)) "fixed", if (!is.null(weights)) "weights",
                        if (!missing(threshold)) "threshold"))
    if (is.data.frame(x)) refuse_data_frame(substitute(x), "mlfit")
    units <- life_units(x, event, missing(event), NULL)
    fit <- route_units(c(units, list(xname = expr_label(substitute(x)))), dist, asked)
    return(fit_at_home(fit, call, parent.frame()))
  }
  fit_vectors(general_form(ml_fit_parsed), x, event, missing(event), substitute(x), call,
              parent.frame(), dist = dist, fixed = fixed, weights = weights,
              threshold = threshold)
}

#' @rdname mlfit
#' @param lfp `TRUE` for a limited-failure-population fit, where only a
#'   share `p` of the units can fail: see [lfp_fit].
#' @param mixture `NULL`, or 2 for a mixture of two populations of the
#'   family: see [mixture_fit].
#' @param shape For fits by group: `NULL` or `"separate"` for a shape per
#'   group, `"common"` for one shape across the groups (see [common_shape_fit]
#'   and [anova.ml_fit()]). The vector form takes `lfp`, `mixture` and
#'   `shape` as the formula form does (`shape = "common"` needs the groups of
#'   a formula).
#' @export
mlfit.formula <- function(formula, data = NULL, subset, na.action, lfp = FALSE,
                          mixture = NULL, shape = NULL, ...) {
  call <- match.call()
  call[[1L]] <- as.name("mlfit")
  env <- parent.frame()
  if (missing(subset) && missing(na.action) && isFALSE(lfp) && is.null(mixture) &&
      is.null(shape)) {
    fit <- ml_formula_plain(formula, data, ...)
    if (!is.null(fit)) return(fit_at_home(fit, call, env, formula))
  }
  sub <- if (!missing(subset)) substitute(subset)
  na <- if (!missing(na.action)) na.action
  dots <- match.call(expand.dots = FALSE)$...
  check_formula_dots(dots, c("dist", "fixed", "weights", "threshold"), "mlfit")
  asked <- model_asked(lfp, mixture, shape)
  # the response is evaluated once, here
  ld <- life_data(formula, data, subset = sub, na.action = na, env = env, weights = dots$weights)
  dist <- if (is.null(dots$dist)) "weibull" else eval(dots$dist, env)
  routed <- route_units(ld, dist = dist, asked = asked)
  if (!is.null(routed)) {
    refuse_model_args(setdiff(names(dots), "dist"))
    return(fit_at_home(routed, call, env))
  }
  fit_formula(general_form(ml_fit_parsed), formula, call = call, env = env, ..., ld = ld)
}

# The fit of parsed units (see life_data()): exact failures and right
# suspensions observed from the start, whole weights, go the way of
# (x, event) data, each weighted row as that many units; any other units to
# the likelihood of the general form, with the nonparametric estimate of
# the unreliability for the plot. A lower bound of 0 of a family on ln t
# means failed before the upper bound, an entry at or below 0 no truncation.
ml_fit_parsed <- function(lower, upper, entry, weight, dist = "weibull", fixed = NULL,
                          threshold = c("free", "nonnegative")) {
  ml_fit_prepared(ml_prepare(lower, upper, entry, weight), dist = dist, fixed = fixed,
                  threshold = threshold)
}

# Parsed units read once for fits of several families: the reading on each
# scale (log or linear) is made when a family first asks for it and kept.
ml_prepare <- function(lower, upper, entry, weight) {
  prep <- new.env(parent = emptyenv())
  prep$units <- list(lower = lower, upper = upper, entry = entry, weight = weight)
  prep
}

# The reading of prepared units on a family's scale: `sorted` (see
# ml_sorted_units()) where they are exact failures and right suspensions
# observed from the start with whole weights, otherwise the units in the
# likelihood's own coding with their censoring counts.
ml_reading <- function(prep, positive) {
  key <- if (positive) "log" else "linear"
  if (!is.null(prep[[key]])) return(prep[[key]])
  u <- prep$units
  lower <- u$lower
  upper <- u$upper
  entry <- u$entry
  weight <- u$weight
  left <- !is.finite(lower) | (positive & lower == 0)
  truncated <- is.finite(entry) & !(positive & entry <= 0)
  rank_form <- !any(left) && !any(truncated) && all(lower == upper | upper == Inf) &&
    all(weight == round(weight))
  out <- if (rank_form) {
    # the same on either scale: keep one
    if (is.null(prep$sorted)) {
      prep$sorted <- ml_sorted_units(lower, as.double(lower == upper), weight)
    }
    list(sorted = prep$sorted)
  } else {
    # the likelihood's own coding: no lower bound is 0 on ln t, -Inf on t
    none <- if (positive) 0 else -Inf
    lower[left] <- none
    entry[!truncated] <- none
    exact <- lower == upper
    right <- !exact & upper == Inf
    list(general = ml_general_units(lower, upper, entry, weight),
         censoring = c(exact = sum(weight[exact]), right = sum(weight[right]),
                       left = sum(weight[left & !exact]),
                       interval = sum(weight[!exact & !right & !left]),
                       truncated = sum(weight[truncated])))
  }
  prep[[key]] <- out
  out
}

# The fit of prepared units (ml_prepare()) by the family `dist`.
ml_fit_prepared <- function(prep, dist = "weibull", fixed = NULL,
                            threshold = c("free", "nonnegative")) {
  fam <- ml_family(dist, threshold = TRUE)
  threshold <- choose_arg(threshold, "threshold", c("free", "nonnegative"))
  if (!fam$threshold && threshold != "free") {
    stop(sprintf("`threshold` applies to the threshold families; the %s family has none",
                 fam$label), call. = FALSE)
  }
  if (fam$theta) return(theta_fit_prepared(prep, fam, fixed))
  reading <- ml_reading(prep, family_positive(fam))
  if (!is.null(reading$sorted)) {
    return(ml_fit_sorted(reading$sorted, fam, fixed = fixed, threshold = threshold))
  }
  if (fam$threshold) {
    stop(sprintf(paste0("the %s fit takes exact failures and right suspensions; for ",
                        "interval, left-censored, truncated or fractionally weighted data ",
                        "fit a family without threshold"), fam$label), call. = FALSE)
  }
  fit <- ml_fit_general_units(reading$general, fam, fixed)
  fit$censoring <- reading$censoring
  # the plot's points are the nonparametric estimate, computed when drawn
  fit$npmle <- TRUE
  fit
}

# Plotting positions of censored and truncated units: the nonparametric
# maximum-likelihood estimate of the unreliability (Turnbull's for interval
# and left censoring, Kaplan-Meier with delayed entry for truncation, by
# survival::survfit()), a point at the end of each step; `event` 1 and
# `rank` the estimate. NULL where the units have both kinds, which survfit()
# does not estimate together.
npmle_points <- function(lower, upper, entry, weight) {
  if (!length(lower)) return(NULL)
  truncated <- any(!is.na(entry))
  censored <- any(is.na(lower) | (lower != upper & is.finite(upper)))
  if (truncated && censored) return(NULL)
  keep <- weight > 0
  sf <- if (truncated) {
    exit <- ifelse(is.finite(upper), upper, lower)
    start <- ifelse(is.na(entry), min(exit, 0) - 1, entry)
    survival::survfit(survival::Surv(start, exit, as.numeric(lower == upper)) ~ 1,
                      weights = weight, subset = keep)
  } else {
    hi <- ifelse(is.finite(upper), upper, NA_real_)
    survival::survfit(survival::Surv(lower, hi, type = "interval2") ~ 1, weights = weight,
                      subset = keep)
  }
  # the estimate at the end of each of its steps (survfit() reports an
  # interval's jump at its midpoint): at every finite upper bound
  at <- sort(unique(upper[keep & is.finite(upper)]))
  est <- summary(sf, times = at, extend = TRUE)
  F <- 1 - est$surv
  step <- F > 0 & F < 1 & c(TRUE, diff(F) > 1e-12)
  if (!any(step)) return(NULL)
  new_data_frame(list(time = at[step], event = rep(1, sum(step)), rank = F[step]))}

# The families mlfit() takes; threshold families only where `threshold`.
ml_family <- function(dist, threshold = FALSE) {
  fam <- family_of(dist)
  if (fam$threshold && !threshold) {
    stop(sprintf(paste0(
      "`dist` = \"%s\" is not available by maximum likelihood; the families are %s"),
      fam$name, paste0("\"", ml_family_names(), "\"", collapse = ", ")), call. = FALSE)
  }
  fam
}

ml_family_names <- function() {
  Filter(function(n) !family_of(n)$threshold, family_names())
}

# The fixed parameters: `fixed`, a named vector of the family's parameters,
# as c(mu =, sigma =) with NA where free.
ml_fixed <- function(fam, fixed) {
  out <- c(mu = NA_real_, sigma = NA_real_)
  if (is.null(fixed) || !length(fixed)) return(out)
  if (!is.numeric(fixed) || is.null(names(fixed)) || anyNA(fixed) ||
      !all(names(fixed) %in% fam$params[seq_along(fam$coords)]) || anyDuplicated(names(fixed))) {
    stop(sprintf("`fixed` must be a named vector of parameters of the %s family (%s)",
                 fam$name, paste(fam$params[seq_along(fam$coords)], collapse = ", ")),
         call. = FALSE)
  }
  if (fam$threshold && length(fixed) >= length(fam$coords)) {
    stop("`fixed` must leave a parameter to fit: the threshold is fitted with the others",
         call. = FALSE)
  }
  for (nm in names(fixed)) {
    coord <- fam$coords[match(nm, fam$params)]
    par <- stats::setNames(rep(1, length(fam$params)), fam$params)
    par[[nm]] <- fixed[[nm]]
    value <- fam$from_user(par)[[coord]]
    if (!is.finite(value) || (coord == "sigma" && !(value > 0))) {
      stop(sprintf("`fixed`: %s = %s is not a valid value", nm, format(fixed[[nm]])),
           call. = FALSE)
    }
    out[[coord]] <- value
  }
  out
}

# At least as many failures as free parameters, at two life values or more
# when the scale is free; `units` as ml_sorted_units() gives them.
ml_check_failures <- function(units, fam, free) {
  failures <- units$failures
  if (failures < free) {
    stop(sprintf("`event` marks %s; %s %s fit needs at least %d",
                 count_of(failures, "failure"), if (grepl("^[aeiou]", fam$label)) "an" else "a",
                 fam$label, free), call. = FALSE)
  }
  if (free >= 2L && !units$distinct) {
    stop("`x`: all failures have the same life value, so the likelihood has no finite maximum",
         call. = FALSE)
  }
  invisible(failures)
}

# Failures and suspensions in the order of the fits, by life with a failure
# before a suspension at the same life: `x`, `event`, `upper` (Inf for a
# suspension), `entry` and `weight` as the likelihood takes them, `order`
# (of the input), the number of failures, whether
# they lie at two life values or more, and the data table of the fit with
# the failures' median ranks. `weight`, whole counts of units, stays with
# its row: a row of w failures is placed at the median rank of its last unit.
ml_sorted_units <- function(x, event, weight = NULL) {
  o <- order(x, -event)
  x <- x[o]
  event <- event[o]
  failed <- event == 1
  upper <- x
  upper[!failed] <- Inf
  n <- length(x)
  weight <- if (is.null(weight)) rep(1, n) else as.double(weight[o])
  rank <- rep(NA_real_, n)
  rank[failed] <- if (all(weight == 1)) medianRank(event) else weighted_median_ranks(event, weight)
  fx <- x[failed]
  list(x = x, event = event, upper = upper, entry = rep(-Inf, n), weight = weight,
       order = o, failures = unit_count(sum(weight[failed])),
       distinct = length(fx) > 1L && any(fx != fx[[1L]]),
       data = new_data_frame(list(time = x, event = event, rank = rank)))
}

# Benard's median ranks of the failed rows of units in the order of life,
# each row `weight` units: the rank of a row's last unit. Johnson's step
# takes N + 1 - a to (N + 1 - a) r / (r + 1), r the reverse rank, so the
# w steps of a row multiply it by (r + 1 - w) / (r + 1).
weighted_median_ranks <- function(event, weight) {
  N <- sum(weight)
  r <- N - (cumsum(weight) - weight)
  failed <- event == 1
  factor <- ifelse(failed, (r + 1 - weight) / (r + 1), 1)
  a <- (N + 1) * (1 - cumprod(factor))
  (a[failed] - 0.3) / (N + 0.4)
}

# A count of units: an integer where it is one, else a whole double.
unit_count <- function(n) {
  if (is.integer(n) && length(n) == 1L) return(n)
  if (!length(n)) NA_integer_ else if (n <= .Machine$integer.max) as.integer(round(n)) else round(n)
}

# The fit of checked failures and suspensions in any order.
ml_fit_units <- function(x, event, dist = "weibull", fixed = NULL, threshold = "free") {
  ml_fit_sorted(ml_sorted_units(x, event), ml_family(dist, threshold = TRUE), fixed = fixed,
                threshold = threshold)
}

# The fit of sorted units (ml_sorted_units()) by the family `fam`.
ml_fit_sorted <- function(units, fam, fixed = NULL, threshold = "free") {
  fx <- ml_fixed(fam, fixed)
  free <- sum(is.na(fx)) - (!is.null(fam$fixed_sigma)) + fam$threshold
  ml_check_failures(units, fam, free)
  x <- units$x
  fit <- if (fam$threshold) ml_fit_threshold(x, units$event, fam, fixed, threshold, units$weight)
         else ml_fit_object(x, units$upper, units$entry, units$weight, fam, fx, fixed,
                            counts = c(sum(units$weight), units$failures))
  fit$data <- units$data
  fit$order <- units$order
  fit
}

# Units in the general form: `lower` and `upper` bound each life (equal:
# an exact failure; upper Inf: right-censored; lower -Inf, or 0 for a
# family on ln t: left-censored; otherwise an interval), `entry` the age
# from which a unit was observed (-Inf, or 0 on ln t, for none: left
# truncation), `weight` the number of such units, with the data table of
# their fits: the units in order of (lower, upper), `time` the upper bound
# (the lower one for a right-censored unit), `event` 1 for an exact
# failure and no ranks.
ml_general_units <- function(lower, upper, entry, weight) {
  o <- order(lower, upper)
  list(lower = lower, upper = upper, entry = entry, weight = weight, order = o,
       data = new_data_frame(list(time = ifelse(is.finite(upper[o]), upper[o], lower[o]),
                                  event = as.double(lower[o] == upper[o]),
                                  rank = rep(NA_real_, length(lower)))))
}

ml_fit_general_units <- function(units, fam, fixed) {
  fit <- ml_fit_object(units$lower, units$upper, units$entry, units$weight, fam,
                       ml_fixed(fam, fixed), fixed)
  fit$data <- units$data
  fit$order <- units$order
  fit
}

# The fit by the compiled library, without the data table.
# `counts`: the number of units and of exact failures, where known.
ml_fit_object <- function(lower, upper, entry, weight, fam, fx, fixed, counts = NULL) {
  units <- list(lower = as.double(lower), upper = as.double(upper),
                entry = as.double(entry), weight = as.double(weight))
  res <- if (!is.na(fx[["mu"]]) && (!is.na(fx[["sigma"]]) || !is.null(fam$fixed_sigma))) {
    # every parameter fixed: nothing to fit, the likelihood at them
    sigma <- if (is.null(fam$fixed_sigma)) fx[["sigma"]] else fam$fixed_sigma
    c(fx[["mu"]], sigma, ml_loglik_at(units, fam, fx[["mu"]], sigma), 0, 0, 0, 0)
  } else {
    .Call("mlFitUnits", units$lower, units$upper, units$entry, units$weight, fam$name,
          unname(fx), PACKAGE = "mrrlife")
  }
  ml_fit_value(res, units, fam, fx, fixed,
               n = if (is.null(counts)) sum(weight) else counts[[1L]],
               failures = if (is.null(counts)) sum(weight[lower == upper]) else counts[[2L]])
}

# The fit object of the result `res` of mlFitUnits on `units`, without the
# data table; `n` and `failures` the numbers of units and exact failures.
ml_fit_value <- function(res, units, fam, fx, fixed, n, failures, data = NULL, order = NULL,
                         xname = "time", call = NULL, env = NULL, cov = NULL) {
  mu <- res[[1]]
  sigma <- res[[2]]
  if (is.null(cov)) cov <- matrix(res[c(4, 5, 5, 6)], 2L, 2L, dimnames = ml_cov_names)
  free <- c(mu = is.na(fx[["mu"]]), log_sigma = is.na(fx[["sigma"]]) && is.null(fam$fixed_sigma))
  fit <- list(
    dist = fam$name, parameters = fam$to_user(mu, sigma),
    location_scale = c(mu = mu, sigma = sigma),
    loglik = res[[3]], cov = cov, iterations = as.integer(res[[7]]),
    line = c(c0 = mu, c1 = sigma), data = data,
    n = unit_count(n), failures = unit_count(failures),
    order = order, free = free, fixed = if (length(fixed)) names(fixed) else character(),
    units = units, xname = xname, call = call, env = env
  )
  class(fit) <- c("ml_fit", "parametric_fit", "life_fit")
  fit
}

ml_cov_names <- list(c("mu", "log_sigma"), c("mu", "log_sigma"))

# The log-likelihood of units in the likelihood's coding (see
# ml_fit_object()) at (mu, sigma): the density of each exact life, the
# probability of its interval for a censored one (upper Inf: right
# censoring; lower 0 on ln t or -Inf on t: left censoring), over the
# survivor at its entry where it is truncated.
ml_loglik_at <- function(units, fam, mu, sigma) {
  lo <- units$lower
  hi <- units$upper
  w <- units$weight
  exact <- lo == hi
  right <- !exact & hi == Inf
  inside <- !exact & !right
  log_p <- function(t, upper) family_cdf(fam, t, mu, sigma, lower.tail = !upper, log.p = TRUE)
  terms <- numeric(length(lo))
  terms[exact] <- ls_log_density(fam, lo[exact], mu, sigma)
  terms[right] <- log_p(lo[right], TRUE)
  if (any(inside)) {
    # F(hi) - F(lo), or S(lo) - S(hi) in the upper tail, on the log scale
    a <- lo[inside]
    b <- hi[inside]
    upper <- log_p(a, FALSE) > log(0.5)
    big <- ifelse(upper, log_p(a, TRUE), log_p(b, FALSE))
    small <- ifelse(upper, log_p(b, TRUE), log_p(a, FALSE))
    terms[inside] <- big + log1p(-exp(small - big))
  }
  entry <- units$entry
  truncated <- is.finite(entry) & !(fam$positive & entry <= 0)
  terms[truncated] <- terms[truncated] - log_p(entry[truncated], TRUE)
  sum(w[w > 0] * terms[w > 0])
}

# The life at unreliability p, from the family table.
ml_quantile <- function(fit, p) {
  family_quantile(fit$dist, p, fit$location_scale[["mu"]], fit$location_scale[["sigma"]],
                  t0 = ml_t0(fit))
}
# The number of parameters fitted.
ml_df <- function(fit) {
  sum(fit$free[names(fit$free) != "t0"]) + family_of(fit$dist)$threshold
}

# The parameters of coef() that were fitted, and the coordinate of each.
ml_free_parameters <- function(fit) {
  fam <- family_of(fit$dist)
  coord_free <- c(mu = fit$free[["mu"]], sigma = fit$free[["log_sigma"]])
  keep <- coord_free[fam$coords]
  out <- stats::setNames(fam$coords[keep], fam$params[seq_along(fam$coords)][keep])
  if (fam$threshold) out <- c(out, t0 = "t0")
  out
}

# The derivative of each fitted parameter of coef() with respect to its
# coordinate (mu or ln sigma).
ml_jacobian <- function(fit) {
  fam <- family_of(fit$dist)
  J <- c(family_unshifted(fam)$user_jacobian(fit$location_scale[["mu"]],
                                             fit$location_scale[["sigma"]]), t0 = 1)
  J[names(ml_free_parameters(fit))]
}

#' @export
print.ml_fit <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  check_no_dots(...)
  cat("Maximum likelihood: ", family_of(x$dist)$label, "\n", sep = "")
  cat_units(x)
  print.default(format(x$parameters, digits = digits), quote = FALSE)
  ml_cat_fixed(x)
  if (!is.null(x$note)) cat(strwrap(paste0("Note: ", x$note)), sep = "\n")
  cat_loglik(x, digits)
  invisible(x)
}

ml_cat_fixed <- function(fit) {
  if (length(fit$fixed)) {
    cat(sprintf("Fixed: %s\n", paste(sprintf("%s = %s", fit$fixed,
                                             format(fit$parameters[fit$fixed])),
                                     collapse = ", ")))
  }
  if (ml_df(fit) == 0L) {
    cat("Every parameter is fixed: nothing was fitted; the log-likelihood is that at them\n")
  }
}

#' @describeIn mlfit The covariance matrix of the estimates: of the
#'   fitted parameters of `coef()` (`scale = "parameters"`), or of the
#'   fitted coordinates of \eqn{(\mu, \ln\sigma)}{(mu, ln sigma)}
#'   (`scale = "location_scale"`). `coef()`, `logLik()` and `nobs()` are
#'   those of every fit with a parameter vector: see [parametric_fit].
#' @param object An `"ml_fit"` object.
#' @param scale The parameters the covariance matrix refers to.
#' @md
#' @importFrom stats vcov
#' @export
vcov.ml_fit <- function(object, scale = c("parameters", "location_scale"), ...) {
  check_no_dots(...)
  scale <- choose_arg(scale, "scale")
  ml_refuse_threshold(object, "vcov()")
  free <- object$free
  if (scale == "location_scale") return(object$cov[free, free, drop = FALSE])
  J <- ml_jacobian(object)
  v <- object$cov[free, free, drop = FALSE] * outer(J, J)
  dimnames(v) <- list(names(J), names(J))
  v
}

#' @describeIn mlfit Confidence intervals for the fitted parameters.
#' @param parm Parameters (names or positions); all fitted ones by default.
#' @param level Two-sided confidence level.
#' @param method `"lr"` for likelihood-ratio intervals, `"fisher"` for
#'   Fisher (Wald) intervals.
#' @md
#' @importFrom stats confint
#' @export
confint.ml_fit <- function(object, parm, level = 0.95, method = c("lr", "fisher"), ...) {
  check_no_dots(...)
  method <- choose_arg(method, "method")
  check_conf(level, "level")
  ml_refuse_threshold(object, "confint()")
  coords <- ml_free_parameters(object)
  names_ <- names(coords)
  if (missing(parm)) parm <- names_
  if (is.numeric(parm)) parm <- names_[parm]
  if (!is.character(parm) || anyNA(parm) || !all(parm %in% names_)) {
    stop(sprintf("`parm` must name parameters of the fit (%s)",
                 paste(names_, collapse = ", ")), call. = FALSE)
  }
  fam <- family_of(object$dist)
  mu <- object$location_scale[["mu"]]
  sigma <- object$location_scale[["sigma"]]
  z <- stats::qnorm(0.5 * (1 + level))
  ci <- t(vapply(parm, function(nm) {
    if (coords[[nm]] == "t0") {
      t0 <- object$parameters[["t0"]]
      b <- if (method == "lr") ml_lr_checked(object, 4L, 0, level, nm)[1, 2:3]
           else t0 + c(-1, 1) * z * sqrt(object$cov[3, 3])
      # the profile above the cut up to the smallest failure: t0 below it
      return(pmin(b, min(object$data$time[object$data$event == 1])))
    }
    if (coords[[nm]] == "mu") {
      b <- if (method == "lr") ml_lr_checked(object, 3L, 0, level, nm)[1, 2:3]
           else mu + c(-1, 1) * z * sqrt(object$cov[1, 1])
      v <- vapply(b, function(m) fam$to_user(m, sigma)[[nm]], 0)
    } else {
      b <- if (method == "lr") ml_lr_checked(object, 2L, 0, level, nm)[1, 2:3]
           else log(sigma) + c(-1, 1) * z * sqrt(object$cov[2, 2])
      v <- vapply(b, function(s) fam$to_user(mu, exp(s))[[nm]], 0)
    }
    sort(v)
  }, numeric(2)))
  dimnames(ci) <- list(parm, ci_names(level))
  ci
}

#' @describeIn mlfit Estimates with standard errors and likelihood-ratio
#'   intervals of the fitted parameters, and the log-likelihood;
#'   `as.data.frame()` of it gives the table of estimates, one row per
#'   fitted parameter (`parameter`, `estimate`, `std_error`, `lower`,
#'   `upper`), with `conf` as an attribute.
#' @param conf For `summary()`: the two-sided confidence level of the
#'   intervals (`level`, the name `confint()` has from R, is refused here).
#' @md
#' @export
summary.ml_fit <- function(object, conf = 0.95, ...) {
  check_no_dots(...)
  check_conf(conf, "conf")
  ml_refuse_threshold(object, "summary()")
  notes <- NULL
  ci <- if (!family_of(object$dist)$threshold) confint(object, level = conf) else {
    # a profile over t0 may leave the maximum's neighbourhood: that interval
    # is missing, and the summary says why
    rows <- lapply(names(ml_free_parameters(object)), function(nm) {
      tryCatch(confint(object, parm = nm, level = conf), error = function(e) {
        notes[[nm]] <<- conditionMessage(e)
        matrix(NA_real_, 1L, 2L, dimnames = list(nm, ci_names(conf)))
      })
    })
    do.call(rbind, rows)
  }
  est <- object$parameters[rownames(ci)]
  tab <- cbind(estimate = est, "std. error" = sqrt(diag(vcov(object))), ci)
  structure(list(fit = object, coefficients = tab, conf = conf, notes = unlist(notes),
                 aic = stats::AIC(object)), class = "summary.ml_fit")
}

#' @export
as.data.frame.summary.ml_fit <- function(x, row.names = NULL, optional = FALSE, ...) {
  check_df_dots(...)
  tab <- x$coefficients
  out <- data.frame(parameter = rownames(tab), estimate = unname(tab[, 1]),
                    std_error = unname(tab[, 2]), lower = unname(tab[, 3]),
                    upper = unname(tab[, 4]), stringsAsFactors = FALSE)
  attr(out, "conf") <- x$conf
  out
}

#' @export
print.summary.ml_fit <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  check_no_dots(...)
  fit <- x$fit
  cat("Call:\n")
  print(fit$call)
  cat(sprintf("\nMaximum likelihood: %s\n", family_of(fit$dist)$label))
  cat_units(fit)
  cat(sprintf("Estimates, standard errors and %s %% likelihood-ratio intervals:\n",
              format(100 * x$conf)))
  print(x$coefficients, digits = digits)
  for (nm in names(x$notes)) cat(strwrap(sprintf("No interval for %s: %s", nm, x$notes[[nm]]),
                                         exdent = 2), sep = "\n")
  if (!is.null(fit$note)) cat(strwrap(paste0("Note: ", fit$note)), sep = "\n")
  if (length(fit$fixed)) cat("\n")
  ml_cat_fixed(fit)
  cat(sprintf("\nLog-likelihood: %s (df = %d), AIC: %s; %d %s\n",
              format(fit$loglik, digits = max(digits, 7L)), ml_df(fit),
              format(x$aic, digits = max(digits, 7L)), fit$iterations,
              if (family_of(fit$dist)$threshold) "fits of the profile over t0" else "Newton steps"))
  invisible(x)
}

#' @describeIn mlfit The probability plot: the failures at their median
#'   ranks and the maximum-likelihood line, on the paper of [plot.mrr_fit()],
#'   whose arguments it takes.
#' @param x An `"ml_fit"` object (for `plot()`).
#' @param ... Arguments for [plot.mrr_fit()] (plot) or not used.
#' @md
#' @export
plot.ml_fit <- function(x, ...) {
  plot.mrr_fit(x, ...)
}
