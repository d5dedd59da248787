# The families without a location-scale form (gamma, generalized gamma,
# Gompertz, Birnbaum-Saunders, inverse Gaussian): their distribution
# functions from the compiled primitives, their maximum-likelihood fits
# ("theta_fit" objects) and the methods of those fits.

# --- the distributions ------------------------------------------------------------

# Working parameters of the user's, and back.
theta_working <- function(fam, par) {
  par <- unname(par[fam$params])
  logged <- fam$working == "log"
  par[logged] <- log(par[logged])
  par
}
theta_user <- function(fam, eta) {
  eta <- unname(eta)
  logged <- fam$working == "log"
  eta[logged] <- exp(eta[logged])
  stats::setNames(eta, fam$params)
}

# The names of the working parameters ("log_k", "Q").
theta_working_names <- function(fam) {
  ifelse(fam$working == "log", paste0("log_", fam$params), fam$params)
}

# The compiled primitives at lives t: what 0 the log density, 1 the log
# survivor, 2 the log distribution function; a matrix, one row per life,
# of the value, the gradient and the Hessian in the working parameters.
theta_probe <- function(name, t, eta, what) {
  .Call("thetaProbe", name, as.double(t), as.double(eta), as.integer(what), PACKAGE = "mrrlife")
}

theta_density <- function(name, t, par, log = FALSE) {
  fam <- family_of(name)
  eta <- theta_working(fam, par)
  out <- rep(-Inf, length(t))
  out[is.na(t)] <- NA_real_
  ok <- !is.na(t) & t > 0 & is.finite(t)
  if (any(ok)) out[ok] <- theta_probe(name, t[ok], eta, 0L)[, 1L]
  if (log) out else exp(out)
}

theta_cdf <- function(name, t, par, lower.tail = TRUE, log.p = FALSE) {
  fam <- family_of(name)
  eta <- theta_working(fam, par)
  # the log of the tail asked for, at and below 0 and at infinity
  out <- rep(if (lower.tail) -Inf else 0, length(t))
  out[t == Inf] <- if (lower.tail) 0 else -Inf
  ok <- !is.na(t) & t > 0 & is.finite(t)
  if (any(ok)) out[ok] <- theta_probe(name, t[ok], eta, if (lower.tail) 2L else 1L)[, 1L]
  out[is.na(t)] <- NA_real_
  if (log.p) out else exp(out)
}

# (e^x - 1) / x, 1 at 0.
expm1_ratio <- function(x) ifelse(x == 0, 1, expm1(x) / x)

# (x + sqrt(x^2 + 1))^2 without cancellation for x < 0: the ratio of a
# Birnbaum-Saunders life to beta at alpha z / 2 = x.
bs_ratio <- function(x) ifelse(x >= 0, (x + sqrt(x^2 + 1))^2, 1 / (sqrt(x^2 + 1) - x)^2)

# Life at unreliability p (reliability with lower.tail = FALSE) by Newton's
# method on ln t, on the log of the smaller tail, from `start`.
theta_solve_life <- function(name, p, par, lower.tail, start) {
  out <- start
  small <- if (lower.tail) p <= 0.5 else p > 0.5
  F <- if (lower.tail) p else 1 - p
  target <- ifelse(small, log(F), log1p(-F))
  if (!lower.tail) target[!small] <- log(p[!small])
  for (i in seq_along(p)) {
    if (!is.finite(start[i])) next
    y <- log(start[i])
    what <- if (small[i]) 2L else 1L
    for (it in 1:200) {
      t <- exp(y)
      v <- theta_probe(name, t, theta_working(family_of(name), par), what)[1L, 1L]
      ld <- theta_density(name, t, par, log = TRUE)
      slope <- exp(ld + y - v) * (if (what == 2L) 1 else -1)
      step <- (v - target[i]) / slope
      if (!is.finite(step)) step <- if ((v > target[i]) == (what == 2L)) -1 else 1
      step <- max(-1, min(1, step))
      y <- y - step
      if (abs(step) < 1e-13 * max(1, abs(y))) break
    }
    out[i] <- exp(y)
  }
  out
}

gengamma_quantile <- function(p, par, lower.tail = TRUE) {
  mu <- par[["mu"]]
  sigma <- par[["sigma"]]
  Q <- par[["Q"]]
  if (Q == 0) return(stats::qlnorm(p, mu, sigma, lower.tail = lower.tail))
  w <- log(Q^2 * stats::qgamma(p, 1 / Q^2, lower.tail = xor(Q < 0, lower.tail))) / Q
  if (abs(Q) < 1e-3) {
    # ln(Q^2 u) / Q loses digits as Q goes to 0: refine from the first terms
    # of the expansion in Q
    z <- stats::qnorm(p, lower.tail = lower.tail)
    w0 <- z - Q * (z^2 - 1) / 6
    inner <- is.finite(w0)
    t <- exp(w0)
    t[inner] <- theta_solve_life("gengamma", p[inner], c(mu = 0, sigma = 1, Q = Q), lower.tail,
                                 t[inner])
    w[inner] <- log(t[inner])
  }
  exp(mu + sigma * w)
}

gengamma_mean <- function(par) {
  mu <- par[["mu"]]
  sigma <- par[["sigma"]]
  Q <- par[["Q"]]
  if (Q == 0) return(exp(mu + sigma^2 / 2))
  a <- 1 / Q^2
  if (a + sigma / Q <= 0) return(Inf)
  exp(mu + sigma / Q * log(Q^2) + lgamma(a + sigma / Q) - lgamma(a))
}

gompertz_quantile <- function(p, par, lower.tail = TRUE) {
  a <- par[["a"]]
  b <- par[["b"]]
  H <- if (lower.tail) -log1p(-p) else -log(p)
  x <- a * H / b
  out <- H / b * ifelse(x == 0, 1, log1p(pmax(x, -1)) / x)
  # a < 0: a share exp(b / a) never fails
  out[x <= -1] <- Inf
  out
}

gompertz_mean <- function(par) {
  a <- par[["a"]]
  b <- par[["b"]]
  if (a < 0) return(Inf)
  if (a == 0) return(1 / b)
  stats::integrate(function(t) exp(-b * t * expm1_ratio(a * t)), 0, Inf, rel.tol = 1e-10)$value
}

# The inverse Gaussian is a scale family in mu: solve at mu = 1, from the
# lognormal of the same mean and variance.
ig_quantile <- function(p, par, lower.tail = TRUE) {
  phi <- par[["lambda"]] / par[["mu"]]
  s2 <- log1p(1 / phi)
  start <- exp(-s2 / 2 + sqrt(s2) * stats::qnorm(p, lower.tail = lower.tail))
  par[["mu"]] * theta_solve_life("inverse_gaussian", p, c(mu = 1, lambda = phi), lower.tail, start)
}

# --- the fit ---------------------------------------------------------------------

# The maximum of the likelihood of units in the general form (lives > 0,
# 0 for no lower bound or no entry), over the family's working parameters,
# by the engine (ml_engine()): `eta`, `loglik`, `cov` (of eta) and
# `iterations`. A maximum whose scale lies beyond e^25 times the largest
# life (or below its e^-25 part) is where the likelihood runs off, not a
# maximum.
theta_maximise <- function(units, fam) {
  res <- tryCatch(
    ml_engine(units$lower, units$upper, units$entry, units$weight, dist = fam$name),
    error = function(e) {
      stop(sprintf("the %s fit: %s", fam$label, conditionMessage(e)), call. = FALSE)
    })
  eta <- res$theta
  ends <- c(units$lower, units$upper)
  largest <- max(ends[is.finite(ends)])
  if (abs(fam$log_scale_of(eta) - log(largest)) > 25) {
    stop(sprintf(paste0("the %s fit: the likelihood has no finite maximum: it keeps growing ",
                        "as the scale runs off (to %s times the largest life)"),
                 fam$label, format(exp(fam$log_scale_of(eta) - log(largest)), digits = 2)),
         call. = FALSE)
  }
  list(eta = eta, loglik = res$loglik, cov = res$vcov, iterations = res$iterations)
}

# The fit of prepared units (ml_prepare()) by a family without a
# location-scale form.
theta_fit_prepared <- function(prep, fam, fixed = NULL) {
  if (length(fixed)) {
    stop(sprintf("`fixed` is not taken by the %s family: its parameters are fitted together",
                 fam$label), call. = FALSE)
  }
  reading <- ml_reading(prep, TRUE)
  k <- length(fam$params)
  if (!is.null(s <- reading$sorted)) {
    ml_check_failures(s, fam, 2L)
    n <- length(s$x)
    units <- list(lower = as.double(s$x), upper = as.double(s$upper), entry = rep(0, n),
                  weight = rep(1, n))
    data <- s$data
    order <- s$order
    counts <- c(n, s$failures)
    npmle <- NULL
  } else {
    g <- reading$general
    units <- list(lower = as.double(g$lower), upper = as.double(g$upper),
                  entry = as.double(g$entry), weight = as.double(g$weight))
    data <- g$data
    order <- g$order
    counts <- c(round(sum(units$weight)), round(sum(units$weight[units$lower == units$upper])))
    npmle <- TRUE
  }
  res <- theta_maximise(units, fam)
  fit <- list(
    dist = fam$name, parameters = theta_user(fam, res$eta), working = res$eta,
    loglik = res$loglik, cov = res$cov, iterations = res$iterations, data = data,
    n = as.integer(counts[[1L]]), failures = as.integer(counts[[2L]]), order = order,
    free = stats::setNames(rep(TRUE, k), fam$params), fixed = character(), units = units,
    xname = "time", call = NULL, env = NULL, npmle = npmle,
    censoring = reading$censoring
  )
  class(fit) <- c("theta_fit", "parametric_fit", "life_fit")
  fit
}

theta_family_of <- function(fit) family_of(fit$dist)

# The derivative of each user parameter with respect to its working one.
theta_jacobian <- function(fit) {
  fam <- theta_family_of(fit)
  stats::setNames(ifelse(fam$working == "log", fit$parameters, 1), fam$params)
}

# --- life and reliability with their gradients -----------------------------------

# The fit's life at unreliability p and its unreliability at life t.
theta_life <- function(fit, p) {
  theta_family_of(fit)$q(p, fit$parameters)
}
theta_unreliability <- function(fit, t, lower.tail = TRUE) {
  theta_family_of(fit)$p(t, fit$parameters, lower.tail = lower.tail)
}

# The gradient in eta of ln t_p (rows: p): d t_p = -dF / f at t_p.
theta_life_gradient <- function(fit, t) {
  pr <- theta_probe(fit$dist, t, fit$working, 2L)
  k <- length(fit$working)
  ld <- theta_family_of(fit)$d(t, fit$parameters, log = TRUE)
  -exp(pr[, 1L] - ld - log(t)) * pr[, 1L + seq_len(k), drop = FALSE]
}

# --- methods -------------------------------------------------------------------------

#' Fits of the families without a location-scale form
#'
#' `mlfit(..., dist = "gamma")` and the other families of this page give
#' `"theta_fit"` objects: maximum-likelihood fits of a distribution over
#' its own parameters, which has no location-scale form and so no line
#' on a fixed probability paper.
#'
#' The families and their parameters:
#' * `"gamma"`: shape `k`, scale `theta`; the exponential at `k = 1`.
#' * `"gengamma"`: the generalized gamma in Prentice's form, `mu`, `sigma`,
#'   `Q`: with \eqn{w = (\ln t - \mu)/\sigma}{w = (ln t - mu) / sigma},
#'   \eqn{Q w = \ln(Q^2 G)}{Q w = ln(Q^2 G)} for a gamma \eqn{G} of shape
#'   \eqn{1/Q^2}{1/Q^2}; the lognormal at `Q = 0`, the Weibull at `Q = 1`,
#'   the gamma at `Q = sigma`. The likelihood is computed through `Q = 0`
#'   without loss: near it by the expansion of the distribution in `Q`.
#' * `"gompertz"`: hazard \eqn{b e^{a t}}{b exp(a t)}, shape `a` of either
#'   sign (for `a < 0` a share \eqn{e^{b/a}}{exp(b / a)} never fails),
#'   rate `b`.
#' * `"birnbaum_saunders"`: shape `alpha`, scale (median) `beta`:
#'   \eqn{F(t) = \Phi((\sqrt{t/\beta} - \sqrt{\beta/t})/\alpha)}{F(t) = pnorm((sqrt(t / beta) - sqrt(beta / t)) / alpha)}.
#' * `"inverse_gaussian"`: mean `mu`, shape `lambda`.
#'
#' The fit maximises the likelihood over working parameters on the whole
#' real line (the log of each positive parameter; `mu`, `Q` and the
#' Gompertz `a` as they are) by Newton's method with analytic first and
#' second derivatives, from starts derived from the moments of the lives
#' and of their logs with a set of fallbacks; a likelihood that keeps
#' growing as the parameters run off (a Birnbaum-Saunders fitted to a few
#' early failures among many suspensions, whose median runs off) is an
#' error. The data are read as by [mlfit()]: exact, right-, left- and
#' interval-censored and truncated units, weights. `fixed` is not taken.
#'
#' Rank regression ([mrr()]) and the pivotal Monte Carlo ([pivotal()])
#' refuse these families: they fit a straight line on the paper of a
#' location-scale family.
#'
#' **Methods.** `coef()` gives the parameters; `vcov()` their covariance
#' (the inverse of the observed information, carried from the working
#' parameters by the delta method; `scale = "working"` for the matrix of
#' the working parameters themselves); `logLik()`, `AIC()`, `nobs()`;
#' `confint()` likelihood-ratio (`method = "lr"`) or Fisher intervals of
#' the parameters; `summary()`; `quantile()` and `predict()` as for other
#' fits; [bounds()] likelihood-ratio or Fisher bounds on life (on
#' \eqn{\ln t_p}{ln t_p}) and on reliability (Fisher on the log-odds);
#' Likelihood-ratio bounds and intervals come from the engine's verified
#' profile search, the quantity held by a constraint on the parameters: a
#' bound is where the profile log-likelihood falls
#' `qchisq(level, 1) / 2` below the maximum, `Inf` (or 0) where it stays
#' above that to the edge of the model; one the search does not find (a
#' profile whose maximum runs to an edge of the parameters, as the
#' generalized gamma's of the shock absorbers along a ridge toward
#' `Q = Inf`) is `NA`, with a warning that says why.
#' `plot()` the probability plot on the fitted distribution's own paper:
#' the ordinate is the fitted life at each unreliability, so the fit is the
#' diagonal and the failures at their median ranks scatter about it;
#' `tidy()`, `glance()`, `augment()` and `as.data.frame()`.
#'
#' @param object,x A `"theta_fit"` object.
#' @param ... Not used (for `plot()`: graphical parameters of the points).
#' @name theta_fit
#' @md
#' @examples
#' g <- mlfit(Surv(distance, status) ~ 1, data = shock_absorber, dist = "gamma")
#' g
#' summary(g)
#' bounds(g, p = c(0.1, 0.5))
#' gg <- update(g, dist = "gengamma")
#' AIC(g, gg)
#' plot(gg)
NULL

#' @export
print.theta_fit <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  check_no_dots(...)
  cat("Maximum likelihood: ", theta_family_of(x)$label, "\n", sep = "")
  cat_units(x)
  print.default(format(x$parameters, digits = digits), quote = FALSE)
  cat_loglik(x, digits)
  invisible(x)
}

#' @rdname theta_fit
#' @param scale For `vcov()`: `"parameters"` or `"working"`.
#' @export
vcov.theta_fit <- function(object, scale = c("parameters", "working"), ...) {
  check_no_dots(...)
  scale <- choose_arg(scale, "scale")
  if (scale == "working") return(object$cov)
  J <- theta_jacobian(object)
  v <- object$cov * outer(J, J)
  dimnames(v) <- list(names(J), names(J))
  v
}

# Likelihood-ratio bounds at `level` by the engine's verified profile
# search: on kind 0 ln t at the unreliabilities `values`, 1 log(-log R) at
# the times `values`, 2 the working parameters of the indices `values`. A
# matrix of the lower and upper bound, one row per value: -Inf or Inf where
# the profile stays above the cut to the edge of the model, NA where the
# search found no bound, with a warning that names the quantities
# (`what`) and says why.
theta_lr_bounds <- function(fit, kind, values, level, what) {
  k <- length(fit$working)
  res <- tryCatch(
    engine_bounds_cells(fit$units, fit$dist, vector("list", k), rep(NaN, k), engine_form("plain"),
                        fit$working, kind, as.double(values), if (kind != 2L) rep(1, k), level, TRUE),
    `C++Error` = function(e) {
      stop(sprintf("the likelihood-ratio bounds of the %s fit: %s", theta_family_of(fit)$label,
                   conditionMessage(e)), call. = FALSE)
    })
  b <- res[, 2:3, drop = FALSE]
  codes <- res[, 4:5, drop = FALSE]
  failed <- codes >= 2
  if (any(failed)) {
    b[failed] <- NA_real_
    rows <- which(rowSums(failed) > 0)
    why <- vapply(rows, function(i) engine_bound_failure(max(codes[i, ])), "")
    warning(paste0("no likelihood-ratio bound (NA) on ",
                   paste(sprintf("%s (%s)", what[rows], why), collapse = "; ")), call. = FALSE)
  }
  b
}

#' @rdname theta_fit
#' @param parm Parameters (names or positions); all by default.
#' @param level Two-sided confidence level.
#' @param method `"lr"` (likelihood ratio) or `"fisher"`.
#' @export
confint.theta_fit <- function(object, parm, level = 0.95, method = c("lr", "fisher"), ...) {
  check_no_dots(...)
  method <- choose_arg(method, "method")
  check_conf(level, "level")
  fam <- theta_family_of(object)
  names_ <- fam$params
  if (missing(parm)) parm <- names_
  if (is.numeric(parm)) parm <- names_[parm]
  if (!is.character(parm) || anyNA(parm) || !all(parm %in% names_)) {
    stop(sprintf("`parm` must name parameters of the fit (%s)", paste(names_, collapse = ", ")),
         call. = FALSE)
  }
  j <- match(parm, names_)
  eta <- unname(object$working)[j]
  b <- if (method == "fisher") {
    eta + outer(sqrt(diag(object$cov))[j], c(-1, 1) * stats::qnorm(0.5 * (1 + level)))
  } else {
    theta_lr_bounds(object, 2L, j, level, sprintf("`%s`", parm))
  }
  logged <- fam$working[j] == "log"
  b[logged, ] <- exp(b[logged, ])
  ci <- matrix(b, ncol = 2L)
  rownames(ci) <- parm
  a <- c(1 - level, 1 + level) / 2
  colnames(ci) <- paste(format(100 * a, trim = TRUE, scientific = FALSE, digits = 3), "%")
  ci
}

#' @rdname theta_fit
#' @param conf For `summary()`: the two-sided level of the intervals.
#' @export
summary.theta_fit <- function(object, conf = 0.95, ...) {
  check_no_dots(...)
  check_conf(conf, "conf")
  ci <- confint(object, level = conf)
  tab <- cbind(estimate = object$parameters, "std. error" = sqrt(diag(vcov(object))), ci)
  structure(list(fit = object, coefficients = tab, conf = conf, aic = stats::AIC(object)),
            class = c("summary.theta_fit", "summary.ml_fit"))
}

#' @export
print.summary.theta_fit <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  check_no_dots(...)
  fit <- x$fit
  cat(sprintf("Maximum likelihood: %s\n", theta_family_of(fit)$label))
  cat_units(fit)
  cat(sprintf("Estimates, standard errors and %s %% likelihood-ratio intervals:\n",
              format(100 * x$conf)))
  print(x$coefficients, digits = digits)
  cat(sprintf("\nLog-likelihood: %s (df = %d), AIC: %s; %d Newton steps\n",
              format(fit$loglik, digits = max(digits, 7L)), length(fit$parameters),
              format(x$aic, digits = max(digits, 7L)), fit$iterations))
  invisible(x)
}

#' @rdname theta_fit
#' @param probs Unreliabilities.
#' @export
quantile.theta_fit <- function(x, probs = c(0.01, 0.1, 0.5), ...) {
  check_no_dots(...)
  check_probs(probs, closed = TRUE)
  stats::setNames(theta_life(x, probs), probs_names(probs))
}

#' @rdname theta_fit
#' @param time Lives.
#' @param type `"reliability"`, `"unreliability"` or `"quantile"`.
#' @param newdata A data frame with the life variable, in place of `time`
#'   (for `augment()`: new lives).
#' @param p For `type = "quantile"`: unreliabilities.
#' @param se.fit For `type = "quantile"`: `TRUE` for the standard errors too.
#' @export
predict.theta_fit <- function(object, time, type = c("reliability", "unreliability", "quantile"),
                              newdata = NULL, p = NULL, se.fit = FALSE, ...) {
  check_no_dots(...)
  type <- choose_arg(type, "type", c("reliability", "unreliability", "quantile"))
  check_flag(se.fit, "se.fit")
  if (type == "quantile") {
    if (!missing(time) || !is.null(newdata)) {
      stop("type = \"quantile\" takes unreliabilities `p`, not `time` or `newdata`", call. = FALSE)
    }
    if (is.null(p)) p <- c(0.1, 0.9)
    check_probs(p, "p")
    life <- stats::setNames(theta_life(object, p), probs_names(p))
    if (!se.fit) return(life)
    G <- theta_life_gradient(object, life)
    se <- life * sqrt(pmax(rowSums((G %*% object$cov) * G), 0))
    return(list(fit = life, se.fit = stats::setNames(se, names(life))))
  }
  time <- predict_times(object, if (!missing(time)) time, !missing(time), newdata, p, se.fit)
  stats::setNames(theta_unreliability(object, as.double(time), lower.tail = type == "unreliability"),
                  names(time))
}

#' @rdname theta_fit
#' @param sides `"two"`, `"lower"` or `"upper"`.
#' @export
bounds.theta_fit <- function(object, p = NULL, time = NULL, conf = 0.9,
                             method = c("lr", "fisher"), sides = c("two", "lower", "upper"), ...) {
  s <- bounds_settings(method, sides, conf, ..., known = names(formals()))
  check_p_or_time(p, time)
  fam <- theta_family_of(object)
  level <- s$level
  z <- stats::qnorm(0.5 * (1 + level))
  eta <- unname(object$working)
  if (is.null(time)) {
    if (is.null(p)) p <- default_life_points
    check_unreliability(p)
    p <- as.double(p)
    life <- theta_life(object, p)
    b <- if (s$method == "lr") {
      theta_lr_bounds(object, 0L, p, level, sprintf("the life at p = %s", vapply(p, format, "")))
    } else {
      G <- theta_life_gradient(object, life)
      se <- sqrt(pmax(rowSums((G %*% object$cov) * G), 0))
      log(life) + outer(se, c(-1, 1) * z)
    }
    out <- new_data_frame(list(p = p, estimate = life, lower = exp(b[, 1]), upper = exp(b[, 2])))
  } else {
    if (!is.numeric(time) || !length(time) || anyNA(time) || any(!is.finite(time) | !(time > 0))) {
      stop("`time` must hold positive, finite times", call. = FALSE)
    }
    time <- as.double(time)
    lf <- theta_probe(object$dist, time, eta, 2L)
    ls <- theta_probe(object$dist, time, eta, 1L)
    odds <- lf[, 1L] - ls[, 1L]  # log-odds of the unreliability
    if (s$method == "lr") {
      # on log(-log R)
      b <- theta_lr_bounds(object, 1L, time, level,
                           sprintf("the reliability at time %s", vapply(time, format, "")))
      lower <- exp(-exp(b[, 2]))
      upper <- exp(-exp(b[, 1]))
    } else {
      k <- length(eta)
      G <- lf[, 1L + seq_len(k), drop = FALSE] - ls[, 1L + seq_len(k), drop = FALSE]
      se <- sqrt(pmax(rowSums((G %*% object$cov) * G), 0))
      lower <- stats::plogis(-odds - z * se)
      upper <- stats::plogis(-odds + z * se)
    }
    out <- new_data_frame(list(time = time, estimate = stats::plogis(-odds), lower = lower,
                               upper = upper))
  }
  life_bounds(out, conf, s$method, s$sides, life_floor = 0)
}

#' @rdname theta_fit
#' @param main,xlab,ylab Title and axis labels; `NULL` for the defaults.
#' @param col,pch Colour and symbol of the failures.
#' @param line_col Colour of the fitted distribution.
#' @export
plot.theta_fit <- function(x, main = NULL, xlab = NULL, ylab = NULL, col = "black", pch = 16,
                           line_col = "#1f5fa8", ...) {
  d <- plot_units(x)
  failed <- d$event == 1 & !is.na(d$rank)
  # the ordinate: log10 of the fitted life at each unreliability
  pts_t <- d$time[failed]
  pts_y <- log10(theta_life(x, d$rank[failed]))
  lim_t <- default_xlim(c(d$time, theta_life(x, c(0.01, 0.99))))
  p_lo <- min(0.01, d$rank[failed], na.rm = TRUE)
  p_hi <- max(0.99, d$rank[failed], na.rm = TRUE)
  ylim <- log10(theta_life(x, c(p_lo, p_hi)))
  if (!all(is.finite(ylim))) ylim <- range(pts_y[is.finite(pts_y)], log10(lim_t))
  old <- graphics::par(mar = pmax(graphics::par("mar"), c(4, 4.5, 2.2, 1)))
  on.exit(graphics::par(old))
  graphics::plot.new()
  graphics::plot.window(xlim = log10(lim_t), ylim = ylim)
  usr <- graphics::par("usr")
  xt <- time_ticks(10^usr[1:2], function(at) TRUE, log = TRUE)
  yt <- probability_ticks(c(100 * p_lo, 100 * p_hi), paper = "weibull")
  yt$y <- log10(theta_life(x, yt$at / 100))
  keep <- is.finite(yt$y) & !yt$reference
  graphics::abline(v = log10(xt$grid), col = "grey88", lwd = 0.8)
  graphics::abline(h = yt$y[keep], col = "grey88", lwd = 0.8)
  graphics::box()
  graphics::axis(1, at = log10(xt$at), labels = format_tick(xt$at), tcl = -0.3)
  taken <- thin_labels(graphics::grconvertY(yt$y[keep], "user", "inches"),
                       rep(1.3 * graphics::strheight("0", "inches"), sum(keep)), yt$priority[keep])
  graphics::axis(2, at = yt$y[keep][taken], labels = format_tick(yt$at[keep][taken]), las = 1,
                 tcl = -0.3)
  graphics::abline(a = 0, b = 1, col = line_col, lwd = 2)
  graphics::points(log10(pts_t), pts_y, col = col, pch = pch, ...)
  susp <- d$time[d$event == 0]
  if (length(susp)) graphics::rug(log10(susp), side = 1, ticksize = 0.02, col = "grey40")
  graphics::title(main = main %||% paste(family_title(x$dist), "probability plot"),
                  xlab = xlab %||% life_label(x$xname),
                  ylab = ylab %||% "Unreliability (%)")
  # a legend where the plot has room for it
  if (graphics::par("pin")[1L] >= 4) {
    points_label <- if (isTRUE(x$npmle)) "nonparametric estimate" else "failures at median ranks"
    graphics::legend("topleft", legend = c(points_label, fit_legend_theta(x)),
                     pch = c(pch, NA), lty = c(NA, 1), lwd = c(NA, 2), col = c(col, line_col),
                     bty = "n", cex = 0.85)
  }
  invisible(x)
}

fit_legend_theta <- function(fit) {
  par <- fit$parameters
  paste0("ML ", family_title(fit$dist), ": ",
         paste(sprintf("%s = %s", names(par), vapply(signif(par, 4), format, "")), collapse = ", "))
}

#' @rdname theta_fit
#' @param data For `augment()`: the data of the fit's units.
#' @export
augment.theta_fit <- function(x, data = NULL, newdata = NULL, ...) {
  check_no_dots(...)
  if (!is.null(newdata)) return(augment_newdata(x, data, newdata, theta_unreliability))
  rows <- input_rows(x)
  d <- x$data
  if (is.null(data)) {
    data <- as.data.frame.life_fit(x)
    data$rank <- NULL
  } else if (!is.data.frame(data) || nrow(data) != x$n) {
    stop(sprintf("`data` must be a data frame with one row per unit of the fit (%d)", x$n),
         call. = FALSE)
  }
  data$.rank <- d$rank[rows]
  data$.fitted <- theta_unreliability(x, d$time)[rows]
  data
}
