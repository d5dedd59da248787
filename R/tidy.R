# tidy(), glance() and augment() of the fits, on the generics of the
# 'generics' package, and the fitted line's values they and autoplot() use.

#' @importFrom generics tidy
#' @export
generics::tidy

#' @importFrom generics glance
#' @export
generics::glance

#' @importFrom generics augment
#' @export
generics::augment

# --- the fitted line -----------------------------------------------------------

# Every fit holds its distribution as the line u = c0 + c1 y on the paper of
# its family, u = ln(t - t0) or t - t0 and y the standard quantile of the
# unreliability.
# The standardised life z = (u - c0) / c1 of lives t (-Inf at and below t0
# for families on ln t).
line_z <- function(fit, t) {
  t0 <- line_t0(fit)
  u <- rep(-Inf, length(t))
  ok <- !family_positive(fit$dist) | t > t0
  u[ok] <- family_scale(fit$dist, t[ok], t0)
  (u - fit$line[[1]]) / fit$line[[2]]
}

# The fit's unreliability at lives t (its life at p is line_life()).
line_unreliability <- function(fit, t) family_unreliability(fit$dist, line_z(fit, t))

# --- what the tidiers know of each class ----------------------------------------

# One entry per fit class: `method`, the code in glance()'s `method` column;
# `std_error(fit)`, the standard errors of coef() (NULL: none);
# `conf(fit, level, method)`, a matrix of intervals with one row per
# parameter (NULL: none, and `conf_none` says why); `conf_methods`, the
# values of `conf.method` (the first is the default); `likelihood`, whether
# logLik() holds. A class that holds the line and the data of "life_fit"
# gets tidy(), glance() and augment() from its entry here; see
# ?life_fit_tidiers.
tidy_classes <- list(
  mrr_fit = list(
    method = "mrr", std_error = NULL, conf = NULL, conf_methods = NULL,
    conf_none = paste("a rank-regression fit has no intervals for its parameters:",
                      "bounds on life come from pivotal(), intervals for the",
                      "parameters from a maximum-likelihood fit (mlfit())"),
    likelihood = FALSE
  ),
  ml_fit = list(
    method = "ml",
    # a threshold fit without an interior maximum has no covariance: no standard errors, NA
    std_error = function(fit) {
      if (!family_of(fit$dist)$threshold || !is.null(fit$cov)) sqrt(diag(stats::vcov(fit)))
    },
    conf = function(fit, level, method) stats::confint(fit, level = level, method = method),
    conf_methods = c("lr", "fisher"),
    likelihood = TRUE
  )
)

tidy_classes$weibayes_fit <- list(
  method = "weibayes", std_error = NULL, conf = NULL, conf_methods = NULL,
  conf_none = paste("a Weibayes fit assumes its shape: its bounds on eta, B-lives and",
                    "reliability come from bounds()"),
  likelihood = FALSE
)

tidy_classes$theta_fit <- list(
  method = "ml",
  std_error = function(fit) sqrt(diag(stats::vcov(fit))),
  conf = function(fit, level, method) stats::confint(fit, level = level, method = method),
  conf_methods = c("lr", "fisher"),
  likelihood = TRUE
)

tidy_entry <- function(x) {
  hit <- intersect(class(x), names(tidy_classes))
  if (!length(hit)) {
    stop(sprintf("no tidy methods for an object of class \"%s\"", class(x)[1L]), call. = FALSE)
  }
  tidy_classes[[hit[1L]]]
}

# --- tidy() ----------------------------------------------------------------------

#' Tidy tables of life-distribution fits
#'
#' Methods of [generics::tidy()], [generics::glance()] and
#' [generics::augment()] (the generics `broom` uses; they work with and
#' without `broom` loaded) for fits from [mrr()] and [mlfit()], fits by
#' group ([life_fits]) and results of [pivotal()]. Each returns a data
#' frame.
#'
#' **`tidy()`** has one row per parameter of `coef()`: `term`, `estimate`
#' and `std.error`, the square root of the diagonal of `vcov()` of a
#' maximum-likelihood fit (the delta method from
#' \eqn{(\mu, \ln\sigma)}{(mu, ln sigma)}, see [vcov.ml_fit()]), `NA` for a
#' rank-regression fit, which has none. With `conf.int = TRUE`, `conf.low`
#' and `conf.high` are the intervals of [confint.ml_fit()] at `conf.level`
#' (`conf.method = "lr"`, the default, or `"fisher"`). A rank-regression
#' fit has no intervals for its parameters and refuses `conf.int = TRUE`;
#' `tidy()` of its [pivotal()] result gives bounds on life. For a
#' `pivotal()` result, and for the results of [bounds()] by group, there is
#' one row per bounded value: `term` (`"B10"` for the life at `p = 0.1`, or
#' `"R(t)"`), `p` (or `time`), `estimate`, `conf.low`, `conf.high`
#' (the bounds, at the run's `conf`).
#'
#' **`glance()`** has one row per fit: `dist`, `method` (`"mrr"` or
#' `"ml"`), `n` (units), `failures`, `r.squared` (of the rank regression;
#' `NA` for a maximum-likelihood fit), `logLik`, `AIC` and `BIC` (`NA` for
#' a rank-regression fit, which has no likelihood). Every fit has the same
#' columns, so the rows of several fits bind into one table. For a
#' `pivotal()` result it adds the critical R-squared `ccc2`, `p.value` (the
#' P-value of the fit as a fraction, not in percent), `S`, `seed` and
#' `conf.level`.
#'
#' **`augment()`** has one row per unit, in the order of the data: the
#' life (named as the life variable) and `event` (or the columns of `data`),
#' then `.rank`, the median rank of a failure (`NA` for a suspension),
#' `.fitted`, the fitted unreliability at the unit's life, and for the
#' failures the residuals of the point from the fitted line on probability
#' paper, measured along the time axis: `.resid` is
#' \eqn{u_i - (c_0 + c_1 y_i)}{u_i - (c0 + c1 y_i)}, the unit's
#' \eqn{u_i = \ln(t_i - t_0)}{u_i = ln(t_i - t0)} (or \eqn{t_i - t_0}{t_i - t0}
#' for families on \eqn{t}) less the fit's value at its median rank
#' \eqn{y_i} on the paper's axis: positive for a unit that lived longer
#' than the line puts it. For a rank-regression fit X on Y it is
#' `residuals(fit)`. `.std.resid` is `.resid` divided by the scale
#' \eqn{c_1}{c1} (\eqn{1/\beta}{1/beta} or \eqn{\sigma}{sigma}): the
#' unit's standardised life less the standard quantile of its median rank,
#' comparable across fits. With `newdata`, only `.fitted` at the lives of
#' its column named as the life variable.
#'
#' Fits by group give the rows of every group, with the group first (named
#' as the grouping variable).
#'
#' @param x A fit from [mrr()] or [mlfit()], a `"life_fits"` object, a
#'   result of [pivotal()], or results by group of `pivotal()` or
#'   [bounds()].
#' @param conf.int `TRUE` for the columns `conf.low` and `conf.high`.
#' @param conf.level Two-sided confidence level of the intervals.
#' @param conf.method For maximum-likelihood fits: `"lr"` (likelihood
#'   ratio) or `"fisher"` intervals, as in [confint.ml_fit()]; `NULL` for
#'   the default.
#' @param data A data frame with one row per unit in the order of the fit's
#'   data, to which `augment()` adds its columns; `NULL` for the fit's own
#'   units.
#' @param newdata A data frame with the lives at which to give `.fitted`,
#'   in the column named as the life variable.
#' @param ... Not used (an error if given).
#' @return A data frame.
#' @name life_fit_tidiers
#' @md
#' @examples
#' rr <- mrr(Surv(distance, status) ~ 1, data = shock_absorber)
#' ml <- mlfit(Surv(distance, status) ~ 1, data = shock_absorber)
#' tidy(rr)
#' tidy(ml, conf.int = TRUE)
#' tidy(ml, conf.int = TRUE, conf.method = "fisher", conf.level = 0.9)
#' rbind(glance(rr), glance(ml), glance(update(ml, dist = "lognormal")))
#' head(augment(rr))
#' augment(ml, newdata = data.frame(distance = c(5000, 10000)))
#'
#' # by group
#' fits <- mlfit(Surv(distance, status) ~ failure_mode == "mode_1", data = shock_absorber)
#' glance(fits)
#'
#' # bounds on life of a rank-regression fit
#' tidy(pivotal(rr, S = 1000, seed = 1, p = c(0.01, 0.1)))
NULL

#' @rdname life_fit_tidiers
#' @export
tidy.life_fit <- function(x, conf.int = FALSE, conf.level = 0.95, conf.method = NULL, ...) {
  check_no_dots(...)
  entry <- tidy_entry(x)
  check_flag(conf.int, "conf.int")
  est <- stats::coef(x)
  se <- rep(NA_real_, length(est))
  if (!is.null(entry$std_error)) {
    s <- entry$std_error(x)
    se[names(est) %in% names(s)] <- s[intersect(names(est), names(s))]
  }
  out <- new_data_frame(list(term = names(est), estimate = unname(est), std.error = se))
  if (!conf.int) {
    if (!is.null(conf.method)) stop("`conf.method` needs `conf.int = TRUE`", call. = FALSE)
    return(out)
  }
  if (is.null(entry$conf)) stop(entry$conf_none, call. = FALSE)
  check_conf(conf.level, "conf.level")
  if (is.null(conf.method)) conf.method <- entry$conf_methods[1L]
  if (!is.character(conf.method) || length(conf.method) != 1L ||
      !conf.method %in% entry$conf_methods) {
    stop(sprintf("`conf.method` must be %s",
                 paste0("\"", entry$conf_methods, "\"", collapse = " or ")), call. = FALSE)
  }
  ci <- entry$conf(x, conf.level, conf.method)
  out$conf.low <- unname(ci[out$term, 1L])
  out$conf.high <- unname(ci[out$term, 2L])
  out
}

#' @rdname life_fit_tidiers
#' @export
glance.life_fit <- function(x, ...) {
  check_no_dots(...)
  entry <- tidy_entry(x)
  na <- NA_real_
  ll <- if (entry$likelihood) stats::logLik(x) else NULL
  new_data_frame(list(
    dist = x$dist, method = entry$method, n = unit_count(x$n),
    failures = unit_count(x$failures),
    r.squared = if (is.null(x$r2)) na else x$r2,
    logLik = if (is.null(ll)) na else as.numeric(ll),
    AIC = if (is.null(ll)) na else stats::AIC(ll),
    BIC = if (is.null(ll)) na else stats::BIC(ll)
  ))
}

#' @rdname life_fit_tidiers
#' @export
augment.life_fit <- function(x, data = NULL, newdata = NULL, ...) {
  check_no_dots(...)
  tidy_entry(x)
  if (!is.null(newdata)) return(augment_newdata(x, data, newdata, line_unreliability))
  d <- x$data
  res <- rep(NA_real_, nrow(d))
  failed <- d$event == 1
  y <- family_axis(x$dist, d$rank[failed])
  res[failed] <- family_scale(x$dist, d$time[failed], line_t0(x)) -
    (x$line[[1]] + x$line[[2]] * y)
  cols <- list(.rank = d$rank, .fitted = line_unreliability(x, d$time), .resid = res,
               .std.resid = res / x$line[[2]])
  rows <- input_rows(x)
  cols <- lapply(cols, `[`, rows)
  if (is.null(data)) {
    data <- as.data.frame.life_fit(x)
    data$rank <- NULL
  } else if (!is.data.frame(data) || nrow(data) != x$n) {
    stop(sprintf("`data` must be a data frame with one row per unit of the fit (%s)", count_text(x$n)),
         call. = FALSE)
  }
  for (k in names(cols)) data[[k]] <- cols[[k]]
  data
}

# --- fits and results by group -----------------------------------------------------

# The tables of the groups stacked, the group first.
stack_groups <- function(x, group, tables) {
  parts <- Map(function(d, g) {
    if (is.null(d) || !nrow(d)) return(NULL)
    cbind(stats::setNames(data.frame(rep(g, nrow(d)), stringsAsFactors = FALSE), group), d)
  }, tables, names(x))
  out <- do.call(rbind, unname(parts))
  rownames(out) <- NULL
  out
}

#' @rdname life_fit_tidiers
#' @export
tidy.life_fits <- function(x, ...) {
  stack_groups(x, attr(x, "group"), lapply(unclass(x), tidy, ...))
}

#' @rdname life_fit_tidiers
#' @export
glance.life_fits <- function(x, ...) {
  check_no_dots(...)
  stack_groups(x, attr(x, "group"), lapply(unclass(x), glance, ...))
}

#' @rdname life_fit_tidiers
#' @export
augment.life_fits <- function(x, ...) {
  check_no_dots(...)
  parts <- lapply(unclass(x), augment)
  out <- stack_groups(x, attr(x, "group"), parts)
  out <- out[order(unlist(attr(x, "rows"))), , drop = FALSE]
  rownames(out) <- NULL
  out
}

# --- bounds -------------------------------------------------------------------------

# Bounds on life (column p) or on reliability (column time) as tidy rows.
tidy_bounds <- function(b) {
  on_life <- "p" %in% names(b)
  term <- if (on_life) paste0("B", format(100 * b$p, trim = TRUE, digits = 7)) else "R(t)"
  out <- list(term = rep_len(term, nrow(b)))
  out[[if (on_life) "p" else "time"]] <- b[[if (on_life) "p" else "time"]]
  new_data_frame(c(out, list(estimate = b$estimate, conf.low = b$lower, conf.high = b$upper)))
}

#' @rdname life_fit_tidiers
#' @export
tidy.mrr_pivotal <- function(x, ...) {
  check_no_dots(...)
  if (is.null(x$bounds)) {
    stop("`x` holds no bounds on life (pivotal() was run with p = NULL); see glance()",
         call. = FALSE)
  }
  tidy_bounds(x$bounds)
}

#' @rdname life_fit_tidiers
#' @export
glance.mrr_pivotal <- function(x, ...) {
  check_no_dots(...)
  out <- glance(x$fit)
  out$ccc2 <- x$ccc2
  out$p.value <- x$pvalue / 100
  out$S <- as.integer(x$S)
  out$seed <- x$seed
  out$conf.level <- x$conf
  out
}

#' @rdname life_fit_tidiers
#' @export
tidy.life_by_group <- function(x, ...) {
  check_no_dots(...)
  tables <- lapply(unclass(x), function(r) if (is.data.frame(r)) tidy_bounds(r) else tidy(r))
  stack_groups(x, attr(x, "group"), tables)
}

#' @rdname life_fit_tidiers
#' @export
glance.life_by_group <- function(x, ...) {
  check_no_dots(...)
  if (!all(vapply(x, inherits, logical(1), "mrr_pivotal"))) {
    stop("glance() needs results of pivotal() by group; bounds() results have tidy() only",
         call. = FALSE)
  }
  stack_groups(x, attr(x, "group"), lapply(unclass(x), glance))
}

#' @describeIn life_fit_tidiers For failure modes: the rows of every mode's
#'   fit, the mode first.
#' @export
tidy.modes_fit <- function(x, ...) {
  fits <- Filter(Negate(is.null), x$modes)
  stack_groups(fits, "mode", lapply(fits, tidy, ...))
}

#' @rdname life_fit_tidiers
#' @export
glance.modes_fit <- function(x, ...) {
  fits <- Filter(Negate(is.null), x$modes)
  stack_groups(fits, "mode", lapply(fits, glance, ...))
}

# The central-difference gradient of f at x (of a map to the parameters of
# coef(), for the delta method).
num_gradient <- function(f, x, h = 1e-5 * pmax(1, abs(x))) {
  vapply(seq_along(x), function(i) {
    e <- replace(numeric(length(x)), i, h[i])
    (f(x + e) - f(x - e)) / (2 * h[i])
  }, numeric(1))
}

# The fits of populations and groups: their coefficients (a matrix by group
# is flattened to "parameter:group") with standard errors where vcov()
# refers to the same parameters, or by the delta method where vcov() is
# that of working parameters `x$theta` and `user(theta)` gives coef();
# and one row of fit statistics.
population_tidy <- function(x, ..., user = NULL) {
  check_no_dots(...)
  if (!is.null(user)) {
    est <- stats::coef(x)
    J <- t(vapply(seq_along(est), function(i) num_gradient(function(t) user(t)[[i]], x$theta),
                  numeric(length(x$theta))))
    se <- sqrt(pmax(diag(J %*% x$cov %*% t(J)), 0))
    return(new_data_frame(list(term = names(est), estimate = unname(est), std.error = se)))
  }
  est <- stats::coef(x)
  if (is.matrix(est)) {
    terms <- as.vector(outer(rownames(est), colnames(est), function(g, p) paste(p, g, sep = ":")))
    est <- stats::setNames(as.vector(est), terms)
  }
  est <- unlist(est)
  v <- tryCatch(stats::vcov(x), error = function(e) NULL)
  se <- rep(NA_real_, length(est))
  if (!is.null(v) && !is.null(names(est))) {
    hit <- match(names(est), rownames(v))
    se[!is.na(hit)] <- sqrt(diag(v))[hit[!is.na(hit)]]
  }
  new_data_frame(list(term = names(est), estimate = unname(est), std.error = se))
}
population_glance <- function(x, method, ...) {
  check_no_dots(...)
  ll <- stats::logLik(x)
  new_data_frame(list(method = method, n = x$n %||% NA_integer_, logLik = as.numeric(ll),
                      AIC = stats::AIC(ll), BIC = stats::BIC(ll)))
}

#' @rdname life_fit_tidiers
#' @export
tidy.lfp_fit <- function(x, ...) {
  population_tidy(x, ..., user = function(theta) lfp_user(family_of(x$dist), theta))
}
#' @rdname life_fit_tidiers
#' @export
glance.lfp_fit <- function(x, ...) population_glance(x, "lfp", ...)
#' @rdname life_fit_tidiers
#' @export
tidy.mixture_fit <- function(x, ...) {
  population_tidy(x, ..., user = function(theta) mixture_user(family_of(x$dist), theta))
}
#' @rdname life_fit_tidiers
#' @export
glance.mixture_fit <- function(x, ...) population_glance(x, "mixture", ...)
#' @rdname life_fit_tidiers
#' @export
tidy.common_shape_fit <- function(x, ...) population_tidy(x, ...)
#' @rdname life_fit_tidiers
#' @export
glance.common_shape_fit <- function(x, ...) population_glance(x, "common shape", ...)

# augment() of `newdata`: its rows with `.fitted`, the unreliability of the
# fit at the life column, by `unreliability(fit, t)`.
augment_newdata <- function(x, data, newdata, unreliability) {
  if (!is.null(data)) stop("give `data` or `newdata`, not both", call. = FALSE)
  if (!is.data.frame(newdata) || !x$xname %in% names(newdata) ||
      !is.numeric(newdata[[x$xname]])) {
    stop(sprintf("`newdata` must be a data frame with a numeric column `%s`", x$xname),
         call. = FALSE)
  }
  newdata$.fitted <- unreliability(x, as.double(newdata[[x$xname]]))
  newdata
}
