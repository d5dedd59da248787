# bounds(): confidence bounds on life and reliability, likelihood-ratio or Fisher for ml fits,
# pivotal for mrr fits; two-sided or one-sided, as a data frame that says what it holds.

#' Confidence bounds on life and on reliability
#'
#' Two-sided or one-sided confidence bounds on the life \eqn{t_p}{tp} at unreliability
#' \eqn{p} (the B-life; `p = 0.1` gives B10), or on the reliability at given
#' times, from a fit. One call serves both estimators: for a
#' maximum-likelihood fit from [mlfit()], likelihood-ratio or Fisher-matrix
#' bounds; for a rank-regression fit from [mrr()], the pivotal bounds of
#' [pivotal()].
#'
#' **Likelihood-ratio bounds** (`method = "lr"`) are the two values of the
#' quantity at which its profile log-likelihood, maximised over the other
#' parameter with the quantity held fixed, lies `qchisq(conf, 1) / 2` below
#' the maximum. They are found in the compiled library: an inner Newton
#' maximisation, started from the optimum of the nearest profile point
#' already found, and a safeguarded root search on each side. A bound is
#' returned only once verified: the profile there lies on the cut to its
#' tolerance, and at points between the estimate and the bound it lies
#' above the cut (where it does not, the search goes on inside), so the
#' bound is the nearest crossing and the intervals at different levels are
#' nested. A bound that is not found is an error that names it. They need
#' no normal approximation and respect the range of the quantity.
#'
#' **At the edge of the model.** Where the profile stays above the cut
#' down to a life of 0 or beyond the largest double (about 1.8e308), the
#' bound is 0 or `Inf`; where a bound on reliability rounds to 0 or 1 in
#' double precision, it is shown as that. In either case the result gains
#' a column `note` that says so for the rows concerned.
#'
#' **Fisher bounds** (`method = "fisher"`) are Wald bounds from the
#' covariance matrix of \eqn{(\mu, \ln\sigma)}{(mu, ln sigma)} (see
#' [vcov.ml_fit()]) by the delta method: on the life on the family's scale
#' (\eqn{\ln t_p}{ln tp}, or \eqn{t_p}{tp} for the families on \eqn{t}),
#' then carried back. For reliability, `scale` chooses the quantity the
#' interval is put on. `"logit"`, the default, puts it on the log-odds
#' \eqn{\ln(R / (1 - R))}{ln(R / (1 - R))}: the bounds stay inside (0, 1)
#' and the interval is nearly symmetric where the normal approximation is
#' worst, in the tails. `"z"` puts it on the standardised life
#' \eqn{z = (u - \mu) / \sigma}{z = (u - mu) / sigma} (\eqn{u = \ln t}{u = ln t},
#' or \eqn{t}), with variance
#' \eqn{(V_{\mu\mu} + 2 \sigma z V_{\mu s} + \sigma^2 z^2 V_{ss}) / \sigma^2}{(V_mumu + 2 sigma z V_mus + sigma^2 z^2 V_ss) / sigma^2},
#' and maps its ends through the distribution, \eqn{R = S(z)}{R = S(z)}:
#' the "Fisher matrix bounds" as other reliability software usually gives
#' them, for reproducing numbers reported from it. The two agree near the
#' median and can differ markedly in the tails; likelihood-ratio bounds,
#' which depend on no such choice, are the default `method`.
#'
#' **One-sided bounds.** `sides = "lower"` (or `"upper"`) gives a single
#' bound at confidence `conf`: the lower (upper) end of the two-sided
#' bounds at confidence `2 conf - 1`, which for each method is the
#' one-sided bound at `conf` (the normal quantile `qnorm(conf)` for Fisher
#' bounds, the cut `qchisq(2 conf - 1, 1) / 2 = qnorm(conf)^2 / 2` of the
#' signed root for likelihood-ratio bounds, the pivot's `1 - conf`
#' quantile for pivotal ones). The other column holds the end of the range
#' of the quantity (see `sides`). The default, `"two"`, gives both bounds
#' at `conf`; Weibayes fits, whose main use is a lower bound, default to
#' `"lower"`.
#'
#' **Threads.** The likelihood-ratio bounds of a fit of many units (16,384
#' or more after ties are merged) at several `p` or `time` are found in runs
#' of neighbouring values on up to `getOption("mrrlife.threads")` threads (a
#' whole number; by default the smaller of 4 and the processors, 1 for
#' none). The runs are set by the number of values alone, so the bounds do
#' not depend on the threads.
#'
#' **Coverage.** Both kinds rest on large-sample theory. Measured by
#' simulation (4000 samples per row, 90 % two-sided bounds on the B10 life,
#' Weibull shape 2 or lognormal \eqn{\sigma = 0.5}{sigma = 0.5}; units still running
#' at a fixed time suspended there; `tools/coverage-ml.R` in the source
#' repository), with the shares of bounds lying wholly below and wholly
#' above the true life:
#'
#' | sample | suspended | LR: covered (below / above) | Fisher: covered (below / above) |
#' |---|---|---|---|
#' | Weibull, n = 15, complete | 0 % | 88.8 % (3.6 / 7.6) | 86.4 % (1.1 / 12.4) |
#' | lognormal, n = 15, complete | 0 % | 87.8 % (4.2 / 8.0) | 85.4 % (2.2 / 12.4) |
#' | Weibull, n = 20, suspended at the 50 % point | 50 % | 90.3 % (3.9 / 5.9) | 87.5 % (1.0 / 11.5) |
#' | lognormal, n = 20, suspended at the 50 % point | 50 % | 88.9 % (3.9 / 7.2) | 85.6 % (1.7 / 12.7) |
#' | Weibull, n = 40, suspended at the 30 % point | 70 % | 89.2 % (3.8 / 7.0) | 86.3 % (1.6 / 12.1) |
#' | lognormal, n = 40, suspended at the 30 % point | 70 % | 88.7 % (4.4 / 6.9) | 86.8 % (2.0 / 11.2) |
#' | Weibull, n = 100, suspended at the 20 % point | 80 % | 89.6 % (4.0 / 6.5) | 88.0 % (2.3 / 9.7) |
#' | lognormal, n = 100, suspended at the 20 % point | 80 % | 89.4 % (4.1 / 6.6) | 89.0 % (3.0 / 7.9) |
#' | Weibull, n = 30, 5 inspections (interval data) | | 89.8 % (4.5 / 5.8) | 88.6 % (1.9 / 9.4) |
#' | Weibull, n = 100, 5 inspections | | 89.2 % (5.0 / 5.8) | 88.8 % (3.7 / 7.5) |
#' | lognormal, n = 30, 5 inspections | | 87.2 % (4.6 / 8.2) | 86.9 % (1.6 / 11.6) |
#' | lognormal, n = 100, 5 inspections | | 88.9 % (4.8 / 6.2) | 89.2 % (2.9 / 7.8) |
#'
#' The inspection rows inspect every unit at the parent's 10, 30, 50, 70
#' and 90 % points, so that a failure is known only to lie between two
#' inspections (before the first: left-censored), and have 2000 samples
#' each (standard error 0.7 %). The binomial standard error of the other
#' rows is 0.5 %. Likelihood-ratio
#' bounds stay close to the nominal level even with few failures and heavy
#' suspension; Fisher bounds cover less, and their misses fall mostly on
#' the side of bounds above the true life.
#'
#' **Pivotal bounds** (an `"mrr_fit"`) run [pivotal()] with `conf`, `p` and
#' the further arguments (`S`, `seed`, `progress`) and return its `bounds`;
#' there are no pivotal bounds on reliability. Read its notes on
#' suspensions. A one-sided pivotal bound at `conf` is the side of the
#' two-sided run at `2 conf - 1`: with the same `S` and `seed` it uses the
#' same draws.
#'
#' @param object A fit: an `"ml_fit"` from [mlfit()] or an `"mrr_fit"`
#'   from [mrr()].
#' @param ... For an `"mrr_fit"`: further arguments of [pivotal()] (`S`,
#'   `seed`, `progress`, `suspensions`); for fits by group, the arguments
#'   of the groups' method. Any other argument is an error that names it
#'   (the confidence level is `conf`, never `level`).
#' @return A data frame of class `"life_bounds"` with columns `p` (or
#'   `time`), `estimate`, `lower` and `upper`, one row per value: the life
#'   at unreliability `p` in the units of the data, or the reliability
#'   (between 0 and 1) at `time`. The same shape as the `bounds` of
#'   [pivotal()]; likelihood-ratio bounds at the edge of the model add a
#'   column `note` (see above). Its attributes say what it holds: `conf`,
#'   `method` (`"lr"`, `"fisher"`, `"pivotal"` or `"chi-square"`), `sides`
#'   and, for Fisher bounds on reliability, `scale`; `print()` shows them in
#'   a line above the table ("90 % two-sided likelihood-ratio bounds on
#'   life"), and row subsets and `as.data.frame()` (which drops the class
#'   only) keep them. The plots read them for the band's legend. For fits by
#'   group, a `"life_by_group"` list of these.
#' @seealso [mlfit()], [pivotal()].
#' @md
#' @examples
#' ml <- with(shock_absorber, mlfit(distance, status))
#' bounds(ml, p = c(0.01, 0.1, 0.5))
#' bounds(ml, p = c(0.01, 0.1, 0.5), method = "fisher")
#' bounds(ml, time = c(5000, 10000, 20000), conf = 0.95)
#' # a 95 % lower bound on the B10 life; Fisher bounds on reliability on the z scale
#' bounds(ml, p = 0.1, conf = 0.95, sides = "lower")
#' bounds(ml, time = c(5000, 10000, 20000), method = "fisher", scale = "z")
#'
#' rr <- with(shock_absorber, mrr(distance, status))
#' bounds(rr, p = c(0.01, 0.1, 0.5), S = 2000, seed = 1)
#' @export
bounds <- function(object, ...) UseMethod("bounds")

# The unreliabilities bounded by default, as for pivotal().
default_life_points <- c(0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 0.8, 0.9, 0.95, 0.99)

#' @describeIn bounds Likelihood-ratio or Fisher bounds of a
#'   maximum-likelihood fit.
#' @param p Unreliabilities (between 0 and 1) at which to bound the life.
#'   By default, when `time` is not given either, those of [pivotal()].
#' @param time Times (finite; positive for the families on \eqn{\ln t}{ln t})
#'   at which to bound the reliability, in place of `p`.
#' @param conf Confidence level of the bounds asked for, between 0 and 1:
#'   of the interval for `sides = "two"`, of the single bound otherwise
#'   (above 0.5 for one-sided likelihood-ratio, Fisher and pivotal bounds).
#' @param method `"lr"` (likelihood ratio, the default) or `"fisher"`
#'   (Fisher matrix).
#' @param sides `"two"` (the default; for a Weibayes fit `"lower"`) for
#'   two-sided bounds, `"lower"` or `"upper"` for a one-sided bound. The
#'   column of the side not asked for holds the end of the range: for life
#'   `Inf` (upper), and 0 (lower) for families on \eqn{\ln t}{ln t} or
#'   `-Inf` for families on \eqn{t}; for reliability 1 (upper) and 0
#'   (lower).
#' @param scale For Fisher bounds on reliability: `"logit"` (the default)
#'   for the Wald interval on \eqn{\ln(R / (1 - R))}{ln(R / (1 - R))}, or
#'   `"z"` for the Wald interval on the standardised life
#'   \eqn{z = (u - \mu) / \sigma}{z = (u - mu) / sigma} mapped through the
#'   distribution (see Fisher bounds).
#' @md
#' @export
bounds.ml_fit <- function(object, p = NULL, time = NULL, conf = 0.9,
                          method = c("lr", "fisher"), sides = c("two", "lower", "upper"),
                          scale = c("logit", "z"), ...) {
  s <- bounds_settings(method, sides, conf, ..., known = names(formals()))
  method <- s$method
  sides <- s$sides
  level <- s$level
  ml_refuse_threshold(object, "bounds()")
  if (!any(object$free)) {
    stop(paste("bounds() of a fit whose parameters are all fixed: nothing was estimated,",
               "so there is no uncertainty to bound"), call. = FALSE)
  }
  check_p_or_time(p, time)
  scale <- if (missing(scale)) "logit" else fisher_scale(scale, method, time)
  positive <- family_positive(object$dist)
  if (is.null(time)) {
    if (is.null(p)) p <- default_life_points
    check_unreliability(p)
    out <- ml_life_bounds(object, as.double(p), level, method, sides)
  } else {
    if (!is.numeric(time) || !length(time) || anyNA(time) ||
        any(!is.finite(time) | (positive & !(time > 0)))) {
      stop(sprintf("`time` must hold %sfinite times", if (positive) "positive, " else ""),
           call. = FALSE)
    }
    out <- ml_reliability_bounds(object, as.double(time), level, method, sides, scale)
  }
  life_bounds(out, conf, method, sides, life_floor = if (positive) 0 else -Inf,
              scale = if (method == "fisher" && !is.null(time)) scale)
}

#' @describeIn bounds Pivotal bounds on life of a rank-regression fit, by
#'   [pivotal()].
#' @md
#' @export
bounds.mrr_fit <- function(object, p = default_life_points, time = NULL, conf = 0.9,
                           sides = c("two", "lower", "upper"), ...) {
  run <- setdiff(names(formals(pivotal)), c("fit", "conf", "p"))
  refuse_bounds_dots(..., known = c(names(formals()), run), pass = run, why = c(
    method = "rank-regression fits have pivotal bounds; `method` applies to maximum-likelihood fits (mlfit())",
    logit_only))
  sides <- choose_arg(sides, "sides", c("two", "lower", "upper"))
  level <- bounds_level(conf, sides)
  if (!is.null(time)) {
    stop(paste("pivotal bounds are on life only: give `p`; bounds on reliability",
               "come from a maximum-likelihood fit (mlfit())"), call. = FALSE)
  }
  if (is.null(p)) stop("`p` must hold unreliabilities between 0 and 1", call. = FALSE)
  out <- pivotal(object, conf = level, p = p, ...)$bounds
  life_bounds(out, conf, "pivotal", sides, life_floor = if (family_positive(object$dist)) 0 else -Inf)
}

# --- the result: a data frame that says what it holds --------------------------

# Two-sided bounds `b` at level 2 conf - 1 (or conf) as the "life_bounds"
# asked for: the side not asked for opened to the end of the range of the
# quantity (`life_floor` is the smallest life of the family).
life_bounds <- function(b, conf, method, sides, life_floor = 0, scale = NULL) {
  b <- unclass(b)
  n <- length(b[[1L]])
  on_life <- !is.null(b$p)
  if (sides == "lower") b$upper <- rep(if (on_life) Inf else 1, n)
  if (sides == "upper") b$lower <- rep(if (on_life) life_floor else 0, n)
  structure(b, class = c("life_bounds", "data.frame"), row.names = c(NA_integer_, -n),
            conf = conf, method = method, sides = sides, scale = scale)
}

bounds_attributes <- c("conf", "method", "sides", "scale")

# The level of the two-sided bounds whose sides are the bounds asked for.
bounds_level <- function(conf, sides) {
  check_conf(conf, "conf")
  if (sides == "two") return(conf)
  if (conf <= 0.5) {
    stop(sprintf("`conf` must be above 0.5 for a one-sided bound (sides = \"%s\"), not %s",
                 sides, format(conf)), call. = FALSE)
  }
  2 * conf - 1
}

bounds_title <- function(x) {
  conf <- attr(x, "conf")
  method <- attr(x, "method")
  sides <- attr(x, "sides")
  scale <- attr(x, "scale")
  names <- c(lr = "likelihood-ratio", fisher = "Fisher-matrix", pivotal = "pivotal")
  how <- if (!is.null(method) && !is.na(names[method])) names[[method]] else method
  side <- switch(if (is.null(sides)) "two" else sides, two = "two-sided",
                 lower = "one-sided lower", upper = "one-sided upper", sides)
  on <- if ("p" %in% names(x)) "life" else "reliability"
  sprintf("%s %% %s %s %s on %s%s", format(100 * conf, digits = 6), side, how,
          if (identical(sides, "two")) "bounds" else "bound", on,
          if (is.null(scale)) "" else sprintf(" (Wald on the %s scale)", scale))
}

#' @export
print.life_bounds <- function(x, digits = NULL, ...) {
  check_no_dots(...)
  cat(bounds_title(x), "\n", sep = "")
  print(plain_bounds(x), digits = digits)
  invisible(x)
}

# The data frame alone, without the class and attributes.
plain_bounds <- function(x) {
  out <- x
  class(out) <- "data.frame"
  for (a in bounds_attributes) attr(out, a) <- NULL
  out
}

#' @export
as.data.frame.life_bounds <- function(x, row.names = NULL, optional = FALSE, ...) {
  check_df_dots(...)
  out <- x
  class(out) <- "data.frame"
  if (!is.null(row.names)) attr(out, "row.names") <- row.names
  out
}

#' @export
`[.life_bounds` <- function(x, ...) {
  out <- NextMethod()
  if (is.data.frame(out)) for (a in bounds_attributes) attr(out, a) <- attr(x, a)
  out
}

# Stacked bounds keep what they hold only where all parts hold the same
# kind; a stack of kinds (rbind(lr = ..., fisher = ...)) is a plain data frame.
#' @method rbind life_bounds
#' @export
rbind.life_bounds <- function(..., deparse.level = 1) {
  parts <- list(...)
  kind <- function(x) if (inherits(x, "life_bounds")) attributes(x)[bounds_attributes] else NA
  same <- length(unique(lapply(parts, kind))) == 1L
  out <- do.call(rbind, c(lapply(parts, function(x) {
    if (inherits(x, "life_bounds")) plain_bounds(x) else x
  }), deparse.level = deparse.level))
  if (same) {
    for (a in bounds_attributes) attr(out, a) <- attr(parts[[1L]], a)
    class(out) <- c("life_bounds", "data.frame")
  }
  out
}

# --- arguments -------------------------------------------------------------------

pivotal_only <- stats::setNames(
  rep("`S`, `seed`, `progress` and `suspensions` are settings of pivotal bounds, of rank-regression fits (mrr())", 4L),
  c("S", "seed", "progress", "suspensions"))
logit_only <- c(scale = paste(
  "`scale` applies to Fisher bounds on the reliability of a single distribution",
  "fitted by maximum likelihood (mlfit()); other bounds on reliability take no scale"))

# An error for arguments of bounds() that a method does not use, naming
# them (and the argument meant, where one is close); `pass` are taken on to
# another function, `why` explains names known elsewhere.
refuse_bounds_dots <- function(..., known, pass = character(), why = character()) {
  if (...length() == 0L) return(invisible())
  given <- names(list(...))
  if (is.null(given)) given <- rep("", ...length())
  if ("level" %in% given) {
    stop("`level` is not an argument of bounds(): give the confidence level as `conf`",
         call. = FALSE)
  }
  bad <- given[!given %in% pass]
  if (!length(bad)) return(invisible())
  hit <- intersect(bad, names(why))
  if (length(hit)) stop(why[[hit[1L]]], call. = FALSE)
  known <- setdiff(known, c("...", "object"))
  shown <- vapply(bad, function(a) {
    if (!nzchar(a)) return("(unnamed)")
    d <- utils::adist(a, known)
    if (min(d) <= 2) sprintf("%s (did you mean `%s`?)", a, known[which.min(d)]) else a
  }, character(1))
  stop(sprintf("unused argument%s of bounds(): %s", if (length(bad) > 1L) "s" else "",
               paste(shown, collapse = ", ")), call. = FALSE)
}

# The checked settings of likelihood-ratio and Fisher bounds, after refusing
# the arguments the method does not use (`known` are its formals): the
# method, the sides and the level of the two-sided bounds computed.
bounds_settings <- function(method, sides, conf, ..., known, why = pivotal_only) {
  refuse_bounds_dots(..., known = known, why = why)
  sides <- choose_arg(sides, "sides", c("two", "lower", "upper"))
  list(method = choose_arg(method, "method", c("lr", "fisher")), sides = sides,
       level = bounds_level(conf, sides))
}

# `scale`, given: for Fisher bounds on reliability only.
fisher_scale <- function(scale, method, time) {
  if (method != "fisher" || is.null(time)) {
    stop("`scale` applies to Fisher bounds on reliability: method = \"fisher\" with `time`",
         call. = FALSE)
  }
  choose_arg(scale, "scale", c("logit", "z"))
}

# data.frame() of numeric columns of one length, without its checks.
new_data_frame <- function(columns) {
  # attributes set directly: structure() costs more than the frame
  attr(columns, "row.names") <- c(NA_integer_, -length(columns[[1L]]))
  class(columns) <- "data.frame"
  columns
}

# Likelihood-ratio bounds from the compiled library: a matrix of estimate,
# lower, upper and the codes of the two bounds, on the life at the
# standardised quantiles `values` on the family's scale (kind 0), on the
# standardised life at the times `values` (kind 1), on ln sigma (kind 2)
# or on mu (kind 3).
ml_lr <- function(fit, kind, values, conf) {
  fam <- family_of(fit$dist)
  if (fam$threshold) {
    # kind 0 on the life itself, 4 on t0: the profiles maximise over t0 too
    fx <- ml_fixed(ml_unshifted(fam), fit$parameters[fit$fixed])
    if (!is.na(fx[["mu"]])) {
      stop(sprintf(paste0("likelihood-ratio bounds of a %s fit need its location free: ",
                          "use method = \"fisher\""), fam$label), call. = FALSE)
    }
    d <- fit$data
    return(.Call("mlThresholdBounds", as.double(d$time), as.double(d$event),
                 rep(1, nrow(d)), fit$dist, unname(fx), kind, as.double(values), conf,
                 PACKAGE = "mrrlife"))
  }
  u <- fit$units
  fx <- ml_fixed(family_of(fit$dist), fit$parameters[fit$fixed])
  .Call("mlBoundsUnits", u$lower, u$upper, u$entry, u$weight, fit$dist, unname(fx),
        unname(fit$location_scale), kind, as.double(values), conf, PACKAGE = "mrrlife")
}

# The same, with an error that names the bound for any bound not found;
# `what` describes each row.
ml_lr_checked <- function(fit, kind, values, conf, what) {
  b <- ml_lr(fit, kind, values, conf)
  why <- c("", "", "a maximisation of the profile likelihood did not converge",
           "the profile likelihood could not be located on the cut to its tolerance",
           "it does not depend on the fitted parameters",
           paste("its profile runs t0 to the smallest failure, where the likelihood grows",
                 "without bound, before it falls to the cut (method = \"fisher\" gives",
                 "Wald bounds)"),
           paste("its profile runs t0 down without bound, towards the model without",
                 "threshold, before it falls to the cut (method = \"fisher\" gives",
                 "Wald bounds)"),
           paste("its profile runs t0 up to the life or time it bounds before it falls",
                 "to the cut (method = \"fisher\" gives Wald bounds)"))
  for (j in 1:2) {
    bad <- which(b[, 3 + j] >= 2)
    if (length(bad)) {
      i <- bad[1]
      stop(sprintf("the %s likelihood-ratio bound on %s was not found: %s",
                   c("lower", "upper")[j], what[i], why[b[i, 3 + j] + 1]), call. = FALSE)
    }
  }
  b
}

# The note of a row whose bounds run to the edge of what the model
# expresses; NULL when there is none.
ml_edge_notes <- function(b, lower_text, upper_text) {
  edge <- b[, 4] == 1 | b[, 5] == 1
  if (!any(edge)) return(NULL)
  note <- rep("", nrow(b))
  note[b[, 4] == 1] <- lower_text
  both <- b[, 4] == 1 & b[, 5] == 1
  note[b[, 5] == 1] <- ifelse(both[b[, 5] == 1], paste(lower_text, upper_text, sep = "; "),
                              upper_text)
  note
}

# Likelihood-ratio bounds on the lives at unreliabilities p (standardised
# quantiles q): the matrix of estimate, lower and upper, and the notes of
# bounds at the edge of the model (`down` says how far the lower one runs,
# `top` the largest life); the side not asked for carries no note.
ml_lr_life <- function(fit, p, q, conf, sides, down, top) {
  b <- ml_lr_checked(fit, 0L, q, conf, sprintf("the life at p = %s", format(p)))
  if (sides == "lower") b[, 5] <- 0
  if (sides == "upper") b[, 4] <- 0
  list(b = b[, 1:3, drop = FALSE],
       note = ml_edge_notes(b, paste("the profile stays above the cut", down),
                            paste("the profile stays above the cut beyond the largest life", top)))
}

# Two-sided bounds at `conf`; the side not asked for (`sides`) carries no
# note, as life_bounds() opens it.
ml_life_bounds <- function(fit, p, conf, method, sides = "two") {
  fam <- family_of(fit$dist)
  if (fam$threshold) return(ml_threshold_life_bounds(fit, p, conf, method, sides))
  mu <- fit$location_scale[["mu"]]
  sigma <- fit$location_scale[["sigma"]]
  q <- family_axis(fam, p)
  note <- NULL
  if (method == "lr") {
    lr <- ml_lr_life(fit, p, q, conf, sides, "down to the smallest life", "(1.8e308)")
    b <- lr$b
    note <- lr$note
  } else {
    V <- fit$cov
    w <- mu + sigma * q
    se <- sqrt(V[1, 1] + 2 * sigma * q * V[1, 2] + (sigma * q)^2 * V[2, 2])
    z <- stats::qnorm(0.5 * (1 + conf))
    b <- unname(cbind(w, w - z * se, w + z * se))
  }
  out <- list(p = p, estimate = unname(family_unscale(fam, b[, 1])),
              lower = unname(family_unscale(fam, b[, 2])), upper = unname(family_unscale(fam, b[, 3])))
  if (!is.null(note)) out$note <- note
  new_data_frame(out)
}

ml_reliability_bounds <- function(fit, time, conf, method, sides = "two", scale = "logit") {
  fam <- family_of(fit$dist)
  if (fam$threshold) {
    # at or below t0 the fitted reliability is 1, and neither method bounds it
    t0 <- fit$parameters[["t0"]]
    above <- time > t0
    out <- list(time = time, estimate = rep(1, length(time)), lower = rep(NA_real_, length(time)),
                upper = rep(1, length(time)))
    if (any(above)) {
      b <- ml_reliability_bounds_above(fit, time[above], conf, method, sides, scale)
      for (col in c("estimate", "lower", "upper")) out[[col]][above] <- b[[col]]
      if (!is.null(b$note)) {
        out$note <- rep("", length(time))
        out$note[above] <- b$note
      }
    }
    if (!all(above)) {
      if (is.null(out$note)) out$note <- rep("", length(time))
      out$note[!above] <- "at or below t0: the fitted reliability is 1, with no lower bound"
    }
    return(new_data_frame(out))
  }
  ml_reliability_bounds_above(fit, time, conf, method, sides, scale)
}

# The same for times above the threshold of a threshold fit (any time for
# other fits).
ml_reliability_bounds_above <- function(fit, time, conf, method, sides, scale) {
  fam <- family_of(fit$dist)
  mu <- fit$location_scale[["mu"]]
  sigma <- fit$location_scale[["sigma"]]
  base <- family_base(fam)
  reliability <- function(z) base$p(z, lower.tail = FALSE)
  t0 <- ml_t0(fit)
  if (method == "lr") {
    b <- ml_lr_checked(fit, 1L, time, conf, sprintf("the reliability at time %s", format(time)))
    # the reliability falls as the standardised life grows
    rel <- list(time = time, estimate = reliability(b[, 1]), lower = reliability(b[, 3]),
                upper = reliability(b[, 2]))
    # bounds beyond the model's range, or rounding to 0 or 1 in double precision
    at_edge <- function(r, code) ifelse(code == 1 | r == 0 | r == 1, ifelse(r == 0, "0", "1"), NA)
    lo <- if (sides == "upper") rep(NA, length(time)) else at_edge(rel$lower, b[, 5])
    up <- if (sides == "lower") rep(NA, length(time)) else at_edge(rel$upper, b[, 4])
    if (!all(is.na(lo) & is.na(up))) {
      rel$note <- ifelse(is.na(lo) & is.na(up), "",
                  paste(ifelse(is.na(lo), "", paste("lower bound", lo)),
                        ifelse(!is.na(lo) & !is.na(up), "and ", ""),
                        ifelse(is.na(up), "", paste("upper bound", up)),
                        "to double precision"))
      rel$note <- gsub(" +", " ", trimws(rel$note))
    }
    return(new_data_frame(rel))
  }
  z0 <- (family_scale(fam, time, t0) - mu) / sigma
  V <- fit$cov
  # the Wald standard error of z = (u - mu) / sigma, from that of (mu, ln sigma[, t0])
  se_z <- if (fam$threshold) {
    ml_threshold_se(fit, cbind(-1 / sigma, -z0, -1 / (sigma * (time - t0))))
  } else {
    sqrt(V[1, 1] / sigma^2 + 2 * z0 * V[1, 2] / sigma + z0^2 * V[2, 2])
  }
  z <- stats::qnorm(0.5 * (1 + conf))
  if (scale == "z") {
    return(new_data_frame(list(time = time, estimate = reliability(z0),
                               lower = reliability(z0 + z * se_z),
                               upper = reliability(z0 - z * se_z))))
  }
  l_surv <- base$p(z0, lower.tail = FALSE, log.p = TRUE)
  l_fail <- base$p(z0, log.p = TRUE)
  u <- l_surv - l_fail  # log-odds of the reliability
  du_dz <- -exp(base$d(z0, log = TRUE) - l_surv - l_fail)
  se <- abs(du_dz) * se_z
  # where the reliability rounds to 0 or 1 the log-odds are infinite and
  # the bounds collapse onto the estimate
  half <- ifelse(is.finite(u), z * se, 0)
  new_data_frame(list(time = time, estimate = stats::plogis(u),
                      lower = stats::plogis(u - half), upper = stats::plogis(u + half)))
}

# Bounds on the life of a threshold fit: likelihood-ratio bounds whose
# profiles maximise over t0 too, or Fisher bounds from the covariance of
# (mu, ln sigma, t0), Wald on ln t_p (on t_p where that is not positive).
ml_threshold_life_bounds <- function(fit, p, conf, method, sides) {
  q <- family_axis(fit$dist, p)
  note <- NULL
  if (method == "lr") {
    lr <- ml_lr_life(fit, p, q, conf, sides, "down to t0 far below the data", "(9e307)")
    b <- lr$b
    note <- lr$note
  } else {
    tp <- ml_quantile(fit, p)
    se <- ml_threshold_se(fit, ml_threshold_life_gradient(fit, q))
    z <- stats::qnorm(0.5 * (1 + conf))
    pos <- tp > 0
    b <- cbind(tp, ifelse(pos, tp * exp(-z * se / tp), tp - z * se),
               ifelse(pos, tp * exp(z * se / tp), tp + z * se))
  }
  out <- list(p = p, estimate = unname(b[, 1]), lower = unname(b[, 2]), upper = unname(b[, 3]))
  if (!is.null(note)) out$note <- note
  new_data_frame(out)
}

#' @describeIn bounds Bounds for every group of fits by group (see
#'   [life_fits]), as a `"life_by_group"` list. Rank-regression groups run
#'   [pivotal()] with seeds derived from `seed` and the group's name, as
#'   `pivotal()` does for fits by group.
#' @param seed For rank-regression fits by group: the seed from which each
#'   group's seed is derived (`NULL` draws one from the session's stream).
#' @md
#' @export
bounds.life_fits <- function(object, ..., seed = NULL) {
  if (!any(vapply(object, inherits, logical(1), "mrr_fit"))) {
    if (!is.null(seed)) {
      stop("`seed` applies to the pivotal bounds of rank-regression fits; these fits have none",
           call. = FALSE)
    }
    # no random numbers: the groups run under the plan as the rank fits' do
    fits <- unclass(object)
    out <- stats::setNames(map_groups("bounds", list(...), fits, NULL), names(fits))
    return(structure(out, class = "life_by_group", group = attr(object, "group")))
  }
  over_groups(object, seed, "bounds", list(...))
}
