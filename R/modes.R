# Competing failure modes: one fit per mode (the other modes' failures
# taken as suspensions) and the life of the system with all modes acting,
# R_sys(t) = prod_k R_k(t), with Fisher and likelihood-ratio bounds.

#' Competing failure modes and the life of the system
#'
#' A unit that can fail by several modes fails by the first of them. With
#' the event of `Surv(time, mode)` a factor whose first level marks a
#' suspension (the form [survival::Surv()] takes for competing risks),
#' named as one (`"censored"`, `"suspended"`, `"suspension"` or `"S"`, in
#' any case; another first level is refused, as it may be a failure), the
#' fits of [mlfit()] and [mrr()] become one fit per mode, each mode's
#' failures against all other units taken as suspended at their lives:
#' `mlfit(Surv(distance, failure_mode) ~ 1, data = shock_absorber)`. Each
#' mode's fit is the fit of that mode alone, so
#' `fit$modes$mode_1` equals
#' `mlfit(Surv(distance, failure_mode == "mode_1") ~ 1, data = shock_absorber)`.
#' `dist` may name one family for all modes or, as a named vector, one per
#' mode. A mode with too few failures for its family gets a row that says
#' so; the others still fit, but there is then no system estimate.
#'
#' **The system.** With the modes independent, the system's reliability is
#' the product of the modes', \eqn{R(t) = \prod_k R_k(t)}{R(t) = prod R_k(t)}.
#' `predict(fit, time)` gives it (or, with `type = "unreliability"`, its
#' complement, computed without taking it from 1); `quantile(fit, probs)`
#' the system's B-lives, the roots of \eqn{R(t) = 1 - p}{R(t) = 1 - p},
#' found between the modes' lives at \eqn{p / K}{p / K} and at \eqn{p}
#' (\eqn{K} modes), where they are bracketed.
#'
#' **Bounds** (`bounds()`, of fits by maximum likelihood) on the system's
#' B-lives (`p =`) or reliability (`time =`):
#' - `method = "lr"` (the default): likelihood-ratio bounds, where the
#'   profile of the joint likelihood of all modes, maximised with the
#'   system quantity held fixed, lies `qchisq(conf, 1) / 2` below its
#'   maximum. The compiled maximum-likelihood engine meets the constraint
#'   exactly by solving it for the location of the mode that moves the
#'   quantity most and maximises the profile over the other parameters by
#'   Newton's method with analytic derivatives. Each bound is checked to
#'   sit on its cut, and the profile to stay above the cut inside it.
#' - `method = "fisher"`: Wald bounds by the delta method over the modes'
#'   joint covariance (block diagonal: the modes' likelihoods share no
#'   parameter), on the log of the life (on the life itself where a mode's
#'   family lives on \eqn{t}), or on \eqn{\ln(-\ln R)}{ln(-ln R)} of the reliability,
#'   so the band stays within \[0, 1\] and falls with time.
#'
#' A mode of a threshold family (`weibull3`, `lognormal3`, ...) is that
#' mode's own threshold fit, as [mlfit()] gives it. It enters the Fisher
#' bounds with \eqn{t_0}{t0} among its parameters, which needs an interior
#' maximum over \eqn{t_0}{t0} with a covariance (a mode whose fit has none
#' is named in the refusal, and `plot(band = "none")` still draws the
#' fits); likelihood-ratio bounds of the system are for modes without
#' threshold.
#'
#' Fits of the modes by rank regression (`mrr()`) give each mode's line and
#' the system's point estimates, but no system bounds: their lines have no
#' joint likelihood.
#'
#' `plot()` draws every mode's failures at their median ranks and its
#' distribution, and the system's distribution with its band (bounds on
#' reliability over the range), on the probability paper of the first
#' mode's family.
#'
#' @param object,x A `"modes_fit"` object.
#' @param time Lives at which to give the system's reliability.
#' @param type `"reliability"`, `"unreliability"`, `"hazard"` or `"density"`.
#' @param probs Unreliabilities of the system's B-lives.
#' @param p,conf,method,sides For `bounds()`: unreliabilities of the B-lives
#'   bounded (or `time`, the lives at which the reliability is bounded), the
#'   confidence of the bounds asked for, `"lr"` or `"fisher"`, and `"two"`
#'   (the default), `"lower"` or `"upper"`, as for [bounds()].
#' @param band For `plot()`: the bounds of the system's band, `"fisher"`
#'   (the default, quick), `"lr"` (a few seconds: a profile per point of
#'   the band) or `"none"`.
#' @param xlim,ylim,main,xlab,ylab,col For `plot()`: the range of the life
#'   axis, of the unreliability axis in percent, labels, and one colour
#'   per mode.
#' @param digits Significant digits shown.
#' @param ... Not used.
#' @return `predict()`: reliabilities; `quantile()`: lives; `bounds()`: a
#'   data frame with `p` (or `time`), `estimate`, `lower` and `upper`.
#'   `coef()`: the modes' parameters, named `mode.parameter`; `logLik()`
#'   the sum of the modes' log-likelihoods.
#' @name modes_fit
#' @md
#' @examples
#' # a factor event: one fit per failure mode, and the system
#' fit <- mlfit(Surv(distance, failure_mode) ~ 1, data = shock_absorber)
#' fit
#' quantile(fit, 0.1)                      # the system's B10 life
#' bounds(fit, p = 0.1)                    # with likelihood-ratio bounds
#' bounds(fit, p = 0.1, method = "fisher")
#' bounds(fit, time = c(10000, 20000))     # reliability at two distances
#' plot(fit)
#'
#' # the same modes by rank regression: point estimates only
#' mrr(Surv(distance, failure_mode) ~ 1, data = shock_absorber)
NULL

# A mode factor: its first level marks a suspension.
check_modes <- function(mode, n) {
  if (!is.factor(mode)) stop("`mode` must be a factor whose first level marks a suspension",
                             call. = FALSE)
  if (length(mode) != n) {
    stop(sprintf("`mode` must have one element per unit (it has %d, there are %d units)",
                 length(mode), n), call. = FALSE)
  }
  if (anyNA(mode)) stop(sprintf("`mode` must not have missing values (%s)",
                                positions(which(is.na(mode)))), call. = FALSE)
  if (nlevels(mode) < 2L) {
    stop("`mode` must have a level for the suspensions and at least one failure mode",
         call. = FALSE)
  }
  levels(mode)[-1L]
}

# One family name per mode from `dist`: one name, or a vector named by mode.
mode_dists <- function(dist, modes) {
  if (is.list(dist)) dist <- unlist(dist)
  if (!is.character(dist) || !length(dist)) {
    stop("`dist` must name a family, or one family per mode", call. = FALSE)
  }
  if (length(dist) == 1L && is.null(names(dist))) return(stats::setNames(rep(dist, length(modes)), modes))
  if (is.null(names(dist)) || !setequal(names(dist), modes) || anyDuplicated(names(dist))) {
    stop(sprintf("`dist` must be one family, or a vector naming one family for each mode (%s)",
                 paste(modes, collapse = ", ")), call. = FALSE)
  }
  dist[modes]
}

# The fits of each mode by `fitter(x, event, dist, ...)`, an error message
# kept in place of the fit of a mode that cannot be fitted.
modes_fits <- function(fitter, x, mode, dist, ...) {
  modes <- check_modes(mode, length(x))
  dist <- mode_dists(dist, modes)
  fits <- list()
  errors <- stats::setNames(rep(NA_character_, length(modes)), modes)
  for (m in modes) {
    event <- as.double(mode == m)
    fit <- tryCatch(fitter(x, event, dist[[m]], ...), error = function(e) conditionMessage(e))
    if (is.character(fit)) errors[[m]] <- fit else fits[[m]] <- fit
  }
  list(modes = modes, dist = dist, fits = fits, errors = errors)
}

#' Fit of failure modes by maximum likelihood (internal entry)
#'
#' @param x Checked life values.
#' @param mode A factor, one per unit; the first level marks a suspension.
#' @param dist One family name, or a vector of names by mode.
#' @return A `"modes_fit"`.
#' @keywords internal
#' @noRd
modes_fit_units <- function(x, mode, dist = "weibull") {
  parts <- modes_fits(function(x, event, dist) ml_fit_units(x, event, dist = dist),
                      x, mode, dist)
  new_modes_fit(parts, x, mode, "ml")
}

# The same by median-rank regression; `...` as for mrr().
modes_mrr_units <- function(x, mode, dist = "weibull", ...) {
  parts <- modes_fits(function(x, event, dist, ...) mrr_fit(x, event, dist = dist, ...),
                      x, mode, dist, ...)
  new_modes_fit(parts, x, mode, "mrr")
}

new_modes_fit <- function(parts, x, mode, method) {
  structure(list(modes = parts$fits, errors = parts$errors, dist = parts$dist,
                 method = method, x = x, mode = mode, n = length(x),
                 failures = as.integer(table(mode)[parts$modes]),
                 xname = "time", call = NULL, env = NULL),
            class = "modes_fit")
}

# Location, scale and threshold of a fit of either kind.
mode_parameters <- function(fit) {
  fam <- family_of(fit$dist)
  ls <- if (!is.null(fit$location_scale)) fit$location_scale
        else c(mu = fit$line[[1L]], sigma = fit$line[[2L]])
  list(fam = fam, mu = ls[["mu"]], sigma = ls[["sigma"]],
       t0 = if (fam$threshold) fit$parameters[["t0"]] else 0)
}

mode_log_survivor <- function(fit, t) {
  m <- mode_parameters(fit)
  out <- numeric(length(t))
  live <- if (m$fam$log_scale) t > m$t0 else rep(TRUE, length(t))
  out[live] <- family_cdf(m$fam, t[live], m$mu, m$sigma, m$t0, lower.tail = FALSE, log.p = TRUE)
  out
}

mode_quantile <- function(fit, p) {
  m <- mode_parameters(fit)
  family_quantile(m$fam, p, m$mu, m$sigma, m$t0)
}

# The fits of all modes, or an error naming those that have none.
system_fits <- function(fit) {
  bad <- which(!is.na(fit$errors))
  if (length(bad)) {
    stop(sprintf("%s: no fit (%s), so the system has no estimate",
                 paste(names(fit$errors)[bad], collapse = ", "),
                 paste(fit$errors[bad], collapse = "; ")), call. = FALSE)
  }
  fit$modes
}

system_log_survivor <- function(fits, t) {
  Reduce(`+`, lapply(fits, mode_log_survivor, t = t))
}

# The system's life at unreliability p: bracketed by the modes' lives at
# p / K (where the system's unreliability is at most p) and at p (where it
# is at least p). Where one mode's life sets an end, the system's ln R
# there meets the target up to rounding: that end is the root if it meets
# the target to the tolerance of the search.
system_quantile <- function(fits, p) {
  vapply(p, function(pp) {
    target <- log1p(-pp)
    tol <- 1e-9 * max(1, abs(target))
    lo <- min(vapply(fits, mode_quantile, numeric(1), p = pp / length(fits)))
    hi <- min(vapply(fits, mode_quantile, numeric(1), p = pp))
    g <- function(t) system_log_survivor(fits, t) - target
    if (!is.finite(lo) || !is.finite(hi)) {
      stop(sprintf("the system's life at p = %s is beyond the range of double precision",
                   format(pp)), call. = FALSE)
    }
    glo <- g(lo)
    ghi <- g(hi)
    if (hi <= lo || glo <= 0 || ghi >= 0) {
      # a bracket closed or crossed by rounding: an end that meets the target
      end <- c(lo, hi)[which.min(abs(c(glo, ghi)))]
      if (abs(g(end)) <= tol) return(end)
      stop(sprintf(paste("the system's life at p = %s was not bracketed by the modes' lives",
                         "(%s, %s): ln R there is %s and %s above ln(1 - p)"),
                   format(pp), format(lo), format(hi), format(glo), format(ghi)), call. = FALSE)
    }
    r <- stats::uniroot(g, c(lo, hi), f.lower = glo, f.upper = ghi,
                        tol = 4 * .Machine$double.eps * max(abs(c(lo, hi))), maxiter = 500L)
    if (!(abs(r$f.root) <= tol)) {
      stop(sprintf("the system's life at p = %s was not found", format(pp)), call. = FALSE)
    }
    r$root
  }, numeric(1))
}

#' @rdname modes_fit
#' @export
predict.modes_fit <- function(object, time, type = c("reliability", "unreliability", "hazard",
                              "density"), ...) {
  type <- choose_arg(type, "type")
  check_no_dots(...)
  if (missing(time) || !is.numeric(time)) stop("`time` must be a numeric vector of lives", call. = FALSE)
  if (type %in% c("hazard", "density")) return(curve_values(object, time, type))
  fits <- system_fits(object)
  # a missing time has a missing reliability
  known <- !is.na(time)
  lr <- system_log_survivor(fits, as.double(time[known]))
  out <- rep(NA_real_, length(time))
  out[known] <- if (type == "reliability") exp(lr) else -expm1(lr)
  names(out) <- names(time)
  out
}

#' @rdname modes_fit
#' @export
quantile.modes_fit <- function(x, probs = c(0.01, 0.1, 0.5), ...) {
  check_no_dots(...)
  check_probs(probs)
  life <- system_quantile(system_fits(x), as.double(probs))
  names(life) <- paste0(format(100 * probs, trim = TRUE, digits = 7), "%")
  life
}

#' @rdname modes_fit
#' @export
coef.modes_fit <- function(object, ...) {
  check_no_dots(...)
  unlist(lapply(object$modes, stats::coef))
}

#' @rdname modes_fit
#' @export
logLik.modes_fit <- function(object, ...) {
  check_no_dots(...)
  fits <- system_fits(object)
  if (object$method != "ml") stop("rank-regression fits of the modes have no likelihood", call. = FALSE)
  structure(sum(vapply(fits, `[[`, numeric(1), "loglik")),
            df = sum(vapply(fits, function(f) length(stats::coef(f)), numeric(1))),
            nobs = object$n, class = "logLik")
}

#' @export
nobs.modes_fit <- function(object, ...) {
  check_no_dots(...)
  object$n
}

#' @rdname modes_fit
#' @export
print.modes_fit <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  check_no_dots(...)
  cat(if (x$method == "ml") "Maximum likelihood" else "Median-rank regression",
      sprintf(": %s, each fitted with the others' failures as suspensions\n",
              count_of(length(x$dist), "failure mode")), sep = "")
  cat(sprintf("%s: %s, %s\n\n", count_of(x$n, "unit"),
              paste(sprintf("%d by %s", x$failures, names(x$dist)), collapse = ", "),
              count_of(x$n - sum(x$failures), "suspension")))
  rows <- lapply(names(x$dist), function(m) {
    f <- x$modes[[m]]
    if (is.null(f)) {
      return(c(mode = m, family = family_of(x$dist[[m]])$label,
               fit = paste("no fit:", x$errors[[m]])))
    }
    par <- stats::coef(f)
    c(mode = m, family = family_of(f$dist)$label,
      fit = paste(sprintf("%s = %s", names(par), vapply(par, format, "", digits = digits)),
                  collapse = ", "),
      if (!is.null(f$loglik)) c(logLik = format(f$loglik, digits = max(digits, 7L)))
      else c("R-squared" = format(f$r2, digits = max(digits, 5L))))
  })
  cols <- unique(unlist(lapply(rows, names)))
  tab <- do.call(rbind, lapply(rows, function(r) r[cols]))
  tab[is.na(tab)] <- ""
  tab <- as.data.frame(tab, stringsAsFactors = FALSE)
  names(tab) <- cols
  print(tab, right = FALSE, row.names = FALSE)
  if (all(is.na(x$errors))) {
    b <- quantile(x, c(0.1, 0.5))
    cat(sprintf("\nSystem (all modes acting): B10 %s, B50 %s\n",
                format(b[[1]], digits = digits), format(b[[2]], digits = digits)))
    if (x$method != "ml") cat("No system bounds from rank-regression fits: fit by mlfit() for them.\n")
  }
  invisible(x)
}

# The working parameters of each mode: mu, ln sigma where free, and t0 for
# a threshold family, with their covariance (block diagonal across modes).
# A threshold fit without a covariance (no interior maximum over t0) is
# refused, by mode, as bounds() refuses it for the mode alone.
modes_working <- function(fits) {
  stats::setNames(lapply(names(fits), function(k) {
    f <- fits[[k]]
    m <- mode_parameters(f)
    free <- c(ls_free(m$fam), if (m$fam$threshold) "t0")
    if (m$fam$threshold && is.null(f$cov)) {
      stop(sprintf(paste0(
        "no system bounds: the %s fit of %s has no interior maximum over t0 with a ",
        "covariance (%s); fit that mode by a family without threshold for bounds"),
        m$fam$label, k, if (is.null(f$note)) "see its note" else f$note), call. = FALSE)
    }
    theta <- c(mu = m$mu, log_sigma = log(m$sigma), t0 = m$t0)[free]
    V <- f$cov
    V <- if (!is.null(rownames(V)) && all(free %in% rownames(V))) V[free, free, drop = FALSE]
         else V[seq_along(free), seq_along(free), drop = FALSE]
    list(fam = m$fam, theta = theta, cov = V, x = f$data$time, event = f$data$event)
  }), names(fits))
}

# ln R_k(t) of a mode at working parameters and its derivatives in them
# (mu, ln sigma[, t0]) and in t; for a threshold family on ln t, 0 with no
# slope at or below t0.
mode_log_survivor_grad <- function(w, theta, t) {
  mu <- theta[[1L]]
  sigma <- ls_sigma(w$fam, theta)
  t0 <- if (w$fam$threshold) theta[["t0"]] else 0
  if (w$fam$threshold && w$fam$log_scale && t <= t0) {
    return(list(value = 0, d_theta = 0 * theta, d_t = 0))
  }
  z <- (family_scale(w$fam, t, t0) - mu) / sigma
  h <- ls_std_hazard(w$fam, z)
  d_t <- -h * ls_scale_slope(w$fam, t - t0) / sigma
  d_theta <- c(h / sigma, if (is.null(w$fam$fixed_sigma)) h * z, if (w$fam$threshold) -d_t)
  list(value = family_base(w$fam)$p(z, lower.tail = FALSE, log.p = TRUE),
       d_theta = d_theta, d_t = d_t)
}

# Whether the life of the system is bounded on the log scale (all modes on ln t).
modes_log_life <- function(ws) all(vapply(ws, function(w) w$fam$log_scale, logical(1)))

# Whether a mode has a threshold (the system's likelihood-ratio bounds have none).
modes_threshold <- function(ws) any(vapply(ws, function(w) w$fam$threshold, logical(1)))

#' @rdname modes_fit
#' @export
bounds.modes_fit <- function(object, p = NULL, time = NULL, conf = 0.9,
                             method = c("lr", "fisher"), sides = c("two", "lower", "upper"), ...) {
  s <- bounds_settings(method, sides, conf, ..., known = names(formals()),
                       why = c(pivotal_only, logit_only))
  asked <- conf  # the bounds' own level; below, that of the two-sided interval
  method <- s$method; sides <- s$sides; conf <- s$level
  if (object$method != "ml") {
    stop(paste("rank-regression fits of the modes give no system bounds: their lines have",
               "no joint likelihood; fit the modes by maximum likelihood (mlfit()) for bounds"),
         call. = FALSE)
  }
  check_p_or_time(p, time)
  fits <- system_fits(object)
  ws <- modes_working(fits)
  if (method == "lr" && modes_threshold(ws)) {
    stop(paste("likelihood-ratio bounds of the system are for modes without threshold:",
               "use method = \"fisher\" (Wald bounds over the modes' covariance with t0)"),
         call. = FALSE)
  }
  if (is.null(time)) {
    if (is.null(p)) p <- default_life_points
    check_unreliability(p)
    p <- as.double(p)
    est <- system_quantile(fits, p)
    b <- vapply(seq_along(p), function(i) {
      if (method == "fisher") modes_fisher_life(ws, est[i], p[i], conf)
      else modes_lr_life(ws, est[i], p[i], conf)
    }, numeric(2))
    return(life_bounds(list(p = p, estimate = est, lower = b[1, ], upper = b[2, ]), asked,
                       method, sides, life_floor = if (modes_log_life(ws) && !modes_threshold(ws)) 0 else -Inf))
  }
  if (!is.numeric(time) || !length(time) || anyNA(time) || any(!is.finite(time))) {
    stop("`time` must hold finite lives", call. = FALSE)
  }
  time <- as.double(time)
  est <- exp(system_log_survivor(fits, time))
  b <- vapply(seq_along(time), function(i) {
    if (method == "fisher") modes_fisher_reliability(ws, time[i], conf)
    else modes_lr_reliability(ws, time[i], conf)
  }, numeric(2))
  life_bounds(list(time = time, estimate = est, lower = b[1, ], upper = b[2, ]), asked, method,
              sides)
}

# The gradient of ln R_sys(t) in all working parameters, and its derivative in t.
modes_gradient <- function(ws, t) {
  parts <- lapply(ws, function(w) mode_log_survivor_grad(w, w$theta, t))
  list(value = sum(vapply(parts, `[[`, numeric(1), "value")),
       d_theta = unlist(lapply(parts, `[[`, "d_theta")),
       d_t = sum(vapply(parts, `[[`, numeric(1), "d_t")))
}

modes_cov <- function(ws) {
  k <- vapply(ws, function(w) length(w$theta), integer(1))
  V <- matrix(0, sum(k), sum(k))
  at <- 0L
  for (w in ws) {
    i <- at + seq_along(w$theta)
    V[i, i] <- w$cov
    at <- at + length(w$theta)
  }
  V
}

# Wald se of the system's life at p (on ln t when all modes live on ln t).
modes_life_se <- function(ws, t) {
  g <- modes_gradient(ws, t)
  dt <- -g$d_theta / g$d_t
  if (modes_log_life(ws) && t > 0) dt <- dt / t
  sqrt(drop(dt %*% modes_cov(ws) %*% dt))
}

modes_fisher_life <- function(ws, t, p, conf) {
  z <- stats::qnorm(0.5 * (1 + conf))
  se <- modes_life_se(ws, t)
  if (modes_log_life(ws) && t > 0) exp(log(t) + c(-1, 1) * z * se) else t + c(-1, 1) * z * se
}

# The system's ln(-ln R(t)), the sum of the modes' cumulative hazards on
# the log scale, and its Wald se: d ln(-L) = dL / L.
modes_reliability_se <- function(ws, t) {
  g <- modes_gradient(ws, t)
  d <- g$d_theta / g$value
  list(v = log(-g$value), se = sqrt(drop(d %*% modes_cov(ws) %*% d)))
}

# Wald bounds on ln(-ln R) carried back: within [0, 1], and falling with t
# as the log cumulative hazard they follow rises (on the log-odds scale the
# upper bound turned back up in the far tail).
modes_fisher_reliability <- function(ws, t, conf) {
  z <- stats::qnorm(0.5 * (1 + conf))
  r <- modes_reliability_se(ws, t)
  half <- if (is.finite(r$v)) z * r$se else 0
  exp(-exp(r$v + c(1, -1) * half))
}

# Likelihood-ratio bounds on the system's life at p (kind 0, on ln t when
# every mode lives on ln t) or on log(-log R) at t (kind 1), by the
# engine's profile of the modes' joint likelihood.
modes_engine_bounds <- function(ws, kind, value, conf) {
  res <- modes_engine_call(ws, kind, value, conf, TRUE)
  what <- if (kind == 0L) sprintf("the system's life at p = %s", format(value))
          else sprintf("the system's reliability at %s", format(value))
  engine_ends(res, conf, "lr", what)[1, ]
}

# The engine's bounds matrix of a quantity of the system (the kinds of
# mlEngineSystemBounds), by the profile (`lr`) or the delta method alone.
modes_engine_call <- function(ws, kind, values, conf, lr) {
  parts <- lapply(ws, function(w) {
    fam <- engine_family(w$fam$name)
    k <- fam$npar
    list(as.double(w$x), ifelse(w$event == 1, as.double(w$x), Inf),
         rep(if (fam$positive) 0 else -Inf, length(w$x)), rep(1, length(w$x)), w$fam$name,
         vector("list", k), rep(NaN, k), 0L, unname(w$theta))
  })
  .Call("mlEngineSystemBounds", parts, as.integer(kind), as.double(values), conf, lr,
        PACKAGE = "mrrlife")
}

modes_lr_life <- function(ws, t, p, conf) {
  b <- modes_engine_bounds(ws, 0L, p, conf)
  if (modes_log_life(ws)) exp(b) else b
}

modes_lr_reliability <- function(ws, t, conf) {
  r <- modes_reliability_se(ws, t)
  if (!is.finite(r$v)) return(rep(exp(-exp(r$v)), 2L))
  sort(exp(-exp(modes_engine_bounds(ws, 1L, t, conf))))
}

# A probability paper of family `fam` drawn with base graphics: the life
# axis over `xlim` (logarithmic for families on ln t), the unreliability
# axis over `ylim` (percent) through the family's axis, and a light grid.
life_paper <- function(fam, values, xlim, ylim, ranks, main, xlab, ylab) {
  paper <- family_paper(fam)
  log_x <- paper$log_scale
  values <- values[is.finite(values) & (!log_x | values > 0)]
  if (is.null(xlim)) {
    xlim <- range(values)
    xlim <- if (log_x) exp(log(xlim) + c(-0.05, 0.05) * diff(log(xlim)))
            else xlim + c(-0.05, 0.05) * diff(xlim)
  }
  if (is.null(ylim)) {
    ylim <- 100 * range(c(0.01, 0.99, ranks))
    ylim <- c(max(ylim[1] / 2, 0.01), min(100 - (100 - ylim[2]) / 2, 99.99))
  }
  graphics::plot.new()
  graphics::plot.window(xlim = xlim, ylim = family_axis(paper, ylim / 100),
                        log = if (log_x) "x" else "")
  at_p <- c(0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 30, 50, 70, 90, 95, 99, 99.9, 99.99)
  at_p <- at_p[at_p >= ylim[1] & at_p <= ylim[2]]
  at_y <- family_axis(paper, at_p / 100)
  at_x <- if (log_x) grDevices::axisTicks(log10(xlim), log = TRUE) else pretty(xlim)
  graphics::abline(h = at_y, v = at_x, col = "grey90", lwd = 0.8)
  graphics::axis(1, at = at_x, labels = format(at_x, big.mark = " ", scientific = FALSE, trim = TRUE))
  graphics::axis(2, at = at_y, labels = format(at_p, trim = TRUE, drop0trailing = TRUE), las = 1)
  graphics::box()
  graphics::title(main = main, xlab = xlab,
                  ylab = if (is.null(ylab)) sprintf("Unreliability, %% (%s paper)", paper$label) else ylab)
  list(fam = paper, xlim = xlim, log_x = log_x)
}

paper_grid <- function(paper, n = 201L) {
  if (paper$log_x) exp(seq(log(paper$xlim[1]), log(paper$xlim[2]), length.out = n))
  else seq(paper$xlim[1], paper$xlim[2], length.out = n)
}

#' @rdname modes_fit
#' @export
plot.modes_fit <- function(x, band = c("fisher", "lr", "none"), conf = 0.9, xlim = NULL,
                           ylim = NULL, main = NULL, xlab = NULL, ylab = NULL, col = NULL, ...) {
  if (curve_type_asked(...)) return(curve_from(environment(), sys.function(), FALSE, ...))
  band <- choose_arg(band, "band")
  check_no_dots(...)
  fits <- system_fits(x)
  if (band != "none" && x$method != "ml") {
    stop("rank-regression fits of the modes give no system band: use band = \"none\", or mlfit()",
         call. = FALSE)
  }
  modes <- names(fits)
  if (is.null(col)) col <- c("#d95f02", "#1b9e77", "#7570b3", "#e7298a", "#66a61e")[seq_along(modes)]
  fam <- family_of(fits[[1L]]$dist)
  ranks <- unlist(lapply(fits, function(f) f$data$rank[f$data$event == 1]))
  values <- c(x$x, system_quantile(fits, c(0.01, 0.99)))
  paper <- life_paper(fam, values, xlim, ylim, ranks,
                      main = if (is.null(main)) "Failure modes and the system" else main,
                      xlab = if (is.null(xlab)) x$xname else xlab, ylab = ylab)
  # the Fisher band is quick: on the curves' fine grid, so the tail keeps its shape
  grid <- paper_grid(paper, if (band == "fisher") 201L else 61L)
  axis_of <- function(lr) family_axis(paper$fam, lr, lower.tail = FALSE, log.p = TRUE)
  if (band != "none") {
    b <- tryCatch(bounds(x, time = grid, conf = conf, method = band), error = function(e) {
      stop(sprintf("%s; plot(band = \"none\") draws the fits without a band", conditionMessage(e)),
           call. = FALSE)
    })
    keep <- is.finite(axis_of(log(b$lower))) & is.finite(axis_of(log(b$upper)))
    graphics::polygon(c(grid[keep], rev(grid[keep])),
                      c(axis_of(log(b$upper[keep])), rev(axis_of(log(b$lower[keep])))),
                      col = grDevices::adjustcolor("grey30", 0.18), border = NA)
  }
  fine <- paper_grid(paper)
  for (k in seq_along(modes)) {
    f <- fits[[k]]
    d <- f$data[f$data$event == 1, ]
    graphics::points(d$time, family_axis(paper$fam, d$rank), pch = 19, col = col[k], cex = 0.9)
    graphics::lines(fine, axis_of(mode_log_survivor(f, fine)), col = col[k], lwd = 1.5)
  }
  graphics::lines(fine, axis_of(system_log_survivor(fits, fine)), lwd = 2.5)
  graphics::legend("topleft", c(modes, "system", if (band != "none")
                                  sprintf("%s %% band (%s)", format(100 * conf), band)),
                   col = c(col, "black", grDevices::adjustcolor("grey30", 0.18)),
                   pch = c(rep(19, length(modes)), NA, if (band != "none") 15),
                   lty = c(rep(1, length(modes)), 1, if (band != "none") NA),
                   lwd = c(rep(1.5, length(modes)), 2.5, if (band != "none") NA),
                   pt.cex = c(rep(0.9, length(modes)), 1, if (band != "none") 2),
                   bty = "n", cex = 0.85)
  invisible(x)
}
