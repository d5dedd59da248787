# bounds(): confidence bounds on life and reliability, likelihood-ratio or Fisher for ml fits, pivotal for mrr fits.

#' Confidence bounds on life and on reliability
#'
#' Two-sided confidence bounds on the life \eqn{t_p}{tp} at unreliability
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
#' (\eqn{\ln t_p}{ln tp}, or \eqn{t_p}{tp} for the families on \eqn{t}), on the
#' log-odds \eqn{\ln(R / (1 - R))}{ln(R / (1 - R))} for reliability, then carried back.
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
#'
#' The binomial standard error of the rows is 0.5 %. Likelihood-ratio
#' bounds stay close to the nominal level even with few failures and heavy
#' suspension; Fisher bounds cover less, and their misses fall mostly on
#' the side of bounds above the true life.
#'
#' **Pivotal bounds** (an `"mrr_fit"`) run [pivotal()] with `conf`, `p` and
#' the further arguments (`S`, `seed`, `progress`) and return its `bounds`;
#' there are no pivotal bounds on reliability. Read its notes on
#' suspensions.
#'
#' @param object A fit: an `"ml_fit"` from [mlfit()] or an `"mrr_fit"`
#'   from [mrr()].
#' @param ... For an `"mrr_fit"`: further arguments of [pivotal()] (`S`,
#'   `seed`, `progress`). Otherwise not used.
#' @return A data frame with columns `p` (or `time`), `estimate`, `lower`
#'   and `upper`, one row per value: the life at unreliability `p` in the
#'   units of the data, or the reliability (between 0 and 1) at `time`. The
#'   same shape as the `bounds` of [pivotal()]; likelihood-ratio bounds at
#'   the edge of the model add a column `note` (see above).
#' @seealso [mlfit()], [pivotal()].
#' @md
#' @examples
#' ml <- with(shock_absorber, mlfit(distance, status))
#' bounds(ml, p = c(0.01, 0.1, 0.5))
#' bounds(ml, p = c(0.01, 0.1, 0.5), method = "fisher")
#' bounds(ml, time = c(5000, 10000, 20000), conf = 0.95)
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
#' @param conf Two-sided confidence level, between 0 and 1.
#' @param method `"lr"` (likelihood ratio) or `"fisher"` (Fisher matrix).
#' @md
#' @export
bounds.ml_fit <- function(object, p = NULL, time = NULL, conf = 0.9,
                          method = c("lr", "fisher"), ...) {
  method <- match.arg(method)
  check_conf(conf, "conf")
  ml_refuse_threshold(object, "bounds()")
  if (!is.null(p) && !is.null(time)) {
    stop("give either `p` (bounds on life) or `time` (bounds on reliability), not both",
         call. = FALSE)
  }
  if (is.null(time)) {
    if (is.null(p)) p <- default_life_points
    check_unreliability(p)
    ml_life_bounds(object, as.double(p), conf, method)
  } else {
    positive <- family_positive(object$dist)
    if (!is.numeric(time) || !length(time) || anyNA(time) ||
        any(!is.finite(time) | (positive & !(time > 0)))) {
      stop(sprintf("`time` must hold %sfinite times", if (positive) "positive, " else ""),
           call. = FALSE)
    }
    ml_reliability_bounds(object, as.double(time), conf, method)
  }
}

#' @describeIn bounds Pivotal bounds on life of a rank-regression fit, by
#'   [pivotal()].
#' @md
#' @export
bounds.mrr_fit <- function(object, p = default_life_points, time = NULL, conf = 0.9, ...) {
  if (!is.null(time)) {
    stop(paste("pivotal bounds are on life only: give `p`; bounds on reliability",
               "come from a maximum-likelihood fit (mlfit())"), call. = FALSE)
  }
  if (is.null(p)) stop("`p` must hold unreliabilities between 0 and 1", call. = FALSE)
  pivotal(object, conf = conf, p = p, ...)$bounds
}

# data.frame() of numeric columns of one length, without its checks.
new_data_frame <- function(columns) {
  structure(columns, class = "data.frame", row.names = c(NA_integer_, -length(columns[[1]])))
}

check_conf <- function(conf, name) {
  if (!is.numeric(conf) || length(conf) != 1L || !is.finite(conf) || conf <= 0 || conf >= 1) {
    stop(sprintf("`%s` must be a single number between 0 and 1", name), call. = FALSE)
  }
}

check_unreliability <- function(p) {
  if (!is.numeric(p) || !length(p) || anyNA(p) || any(p <= 0 | p >= 1)) {
    stop("`p` must hold unreliabilities between 0 and 1", call. = FALSE)
  }
}

# Likelihood-ratio bounds from the compiled library: a matrix of estimate,
# lower, upper and the codes of the two bounds, on the life at the
# standardised quantiles `values` on the family's scale (kind 0), on the
# standardised life at the times `values` (kind 1), on ln sigma (kind 2)
# or on mu (kind 3).
ml_lr <- function(fit, kind, values, conf) {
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
           "it does not depend on the fitted parameters")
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

ml_life_bounds <- function(fit, p, conf, method) {
  fam <- family_of(fit$dist)
  mu <- fit$location_scale[["mu"]]
  sigma <- fit$location_scale[["sigma"]]
  q <- family_axis(fam, p)
  note <- NULL
  if (method == "lr") {
    b <- ml_lr_checked(fit, 0L, q, conf, sprintf("the life at p = %s", format(p)))
    note <- ml_edge_notes(b, "the profile stays above the cut down to the smallest life",
                          "the profile stays above the cut beyond the largest life (1.8e308)")
    b <- b[, 1:3, drop = FALSE]
  } else {
    V <- fit$cov
    w <- mu + sigma * q
    se <- sqrt(V[1, 1] + 2 * sigma * q * V[1, 2] + (sigma * q)^2 * V[2, 2])
    z <- stats::qnorm(0.5 * (1 + conf))
    b <- cbind(w, w - z * se, w + z * se)
  }
  out <- list(p = p, estimate = family_unscale(fam, b[, 1]),
              lower = family_unscale(fam, b[, 2]), upper = family_unscale(fam, b[, 3]))
  if (!is.null(note)) out$note <- note
  new_data_frame(out)
}

ml_reliability_bounds <- function(fit, time, conf, method) {
  fam <- family_of(fit$dist)
  mu <- fit$location_scale[["mu"]]
  sigma <- fit$location_scale[["sigma"]]
  base <- family_base(fam)
  reliability <- function(z) base$p(z, lower.tail = FALSE)
  if (method == "lr") {
    b <- ml_lr_checked(fit, 1L, time, conf, sprintf("the reliability at time %s", format(time)))
    # the reliability falls as the standardised life grows
    rel <- list(time = time, estimate = reliability(b[, 1]), lower = reliability(b[, 3]),
                upper = reliability(b[, 2]))
    # bounds beyond the model's range, or rounding to 0 or 1 in double precision
    at_edge <- function(r, code) ifelse(code == 1 | r == 0 | r == 1, ifelse(r == 0, "0", "1"), NA)
    lo <- at_edge(rel$lower, b[, 5])
    up <- at_edge(rel$upper, b[, 4])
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
  z0 <- (family_scale(fam, time) - mu) / sigma
  l_surv <- base$p(z0, lower.tail = FALSE, log.p = TRUE)
  l_fail <- base$p(z0, log.p = TRUE)
  u <- l_surv - l_fail  # log-odds of the reliability
  du_dz <- -exp(base$d(z0, log = TRUE) - l_surv - l_fail)
  V <- fit$cov
  se <- abs(du_dz) * sqrt(V[1, 1] / sigma^2 + 2 * z0 * V[1, 2] / sigma + z0^2 * V[2, 2])
  z <- stats::qnorm(0.5 * (1 + conf))
  # where the reliability rounds to 0 or 1 the log-odds are infinite and
  # the bounds collapse onto the estimate
  half <- ifelse(is.finite(u), z * se, 0)
  new_data_frame(list(time = time, estimate = stats::plogis(u),
                      lower = stats::plogis(u - half), upper = stats::plogis(u + half)))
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
    out <- lapply(unclass(object), function(f) bounds(f, ...))
    return(structure(out, class = "life_by_group", group = attr(object, "group")))
  }
  over_groups(object, seed, function(f, seed) bounds(f, ..., seed = seed))
}
