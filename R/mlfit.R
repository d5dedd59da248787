# mlfit(): maximum-likelihood fit objects, with print, summary, coef, vcov, logLik, confint and plot methods.

#' Fit a life distribution by maximum likelihood
#'
#' Fits a two-parameter Weibull or lognormal distribution to right-censored
#' life data by maximum likelihood: failures contribute the density of their
#' life, suspensions the probability of surviving past theirs. The
#' computation runs in the compiled library: Newton's method on
#' \eqn{(\mu, \ln\sigma)}{(mu, ln sigma)} of the location-scale model of
#' the log life, \eqn{\ln t = \mu + \sigma Z}{ln t = mu + sigma Z} with
#' \eqn{Z} the smallest extreme value (Weibull: \eqn{\eta = e^\mu}{eta = exp(mu)},
#' \eqn{\beta = 1/\sigma}{beta = 1/sigma}) or the standard normal (lognormal),
#' started from the rank-regression fit, with analytic derivatives and the
#' step halved whenever the log-likelihood does not increase. The normal
#' survivor terms are taken on R's log scale ([pnorm()] with
#' `log.p = TRUE`), so far-censored units lose no accuracy. A fit that does
#' not converge is an error, never a result.
#'
#' The data come as in [mrr()], with the same checks and messages: a
#' formula `Surv(time, status) ~ 1` with `data` (or `~ group` for one fit
#' per group, a `"life_fits"` object, see [life_fits]), a `Surv` object,
#' or the vectors `x` and `event`. They are sorted the same way (ascending
#' life, failures before suspensions at equal life). The likelihood has a
#' finite maximum only with at least two failures at different lives;
#' other data are refused.
#'
#' **Methods.** `coef()` gives `eta` and `beta` (Weibull) or `mu` and
#' `sigma` (lognormal, on the scale of the natural log of life), named as
#' in [mrr()]. `vcov()` is the inverse of the observed information at the
#' maximum. By default it refers to the parameters of `coef()`, carried
#' over from \eqn{(\mu, \ln\sigma)}{(mu, ln sigma)} by the delta method;
#' `vcov(fit, scale = "location_scale")` gives the matrix of
#' \eqn{(\mu, \ln\sigma)}{(mu, ln sigma)} itself, on which the fit and the
#' Fisher bounds are computed (the scale of `survival::survreg()`'s
#' `vcov()`). `logLik()` is the log-likelihood of the lives (the density
#' of \eqn{t}, not of \eqn{\ln t}{ln t}), with 2 degrees of freedom, so `AIC()`,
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
#' @param dist The distribution: `"weibull"` (two-parameter) or
#'   `"lognormal"`.
#' @return An object of class `"ml_fit"`, a list with
#'   \item{dist}{the distribution.}
#'   \item{parameters}{named parameters: `eta` and `beta`, or `mu` and
#'     `sigma`.}
#'   \item{location_scale}{`c(mu = , sigma = )` of the model of the log life.}
#'   \item{loglik}{the maximised log-likelihood.}
#'   \item{cov}{the covariance matrix of \eqn{(\mu, \ln\sigma)}{(mu, ln sigma)}.}
#'   \item{iterations}{the number of Newton steps taken.}
#'   \item{line}{`c(c0 = , c1 = )`, the line \eqn{\ln t = c_0 + c_1 y}{ln t = c0 + c1 y}.}
#'   \item{data}{data frame of the sorted units: `time`, `event` (1 or 0)
#'     and `rank`, the Benard median rank of each failure (`NA` for a
#'     suspension), where the plot places the points.}
#'   \item{n, failures}{the numbers of units and of failures.}
#'   \item{order}{the position in the input of each row of `data`.}
#'   \item{xname}{the name of the life variable, for labels.}
#'   \item{call, env}{the call, and the environment it was made in, for
#'     [update()].}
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
#' AIC(ml, ln)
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
#' # each failure mode alone, the other taken as suspensions
#' mlfit(Surv(distance, failure_mode == "mode_1") ~ 1, data = shock_absorber)
#' mlfit(Surv(distance, failure_mode == "mode_2") ~ 1, data = shock_absorber)
#' @export
mlfit <- function(x, ...) UseMethod("mlfit")

#' @rdname mlfit
#' @export
mlfit.default <- function(x, event = NULL, dist = c("weibull", "lognormal"), ...) {
  check_no_dots(..., formula_hint = TRUE)
  call <- match.call()
  call[[1L]] <- as.name("mlfit")
  fit_vectors(ml_fit_units, x, event, missing(event), substitute(x), call, parent.frame(),
              dist = dist)
}

#' @rdname mlfit
#' @export
mlfit.formula <- function(formula, data = NULL, subset, na.action, ...) {
  call <- match.call()
  call[[1L]] <- as.name("mlfit")
  fit_formula(ml_fit_units, formula, data,
              subset = if (!missing(subset)) substitute(subset),
              na.action = if (!missing(na.action)) na.action,
              call = call, env = parent.frame(), ...)
}

# The fit of checked units in any order.
ml_fit_units <- function(x, event, dist = c("weibull", "lognormal")) {
  dist <- match.arg(dist)
  check_failures(x, event, dist, need = 2L, consequence = "the likelihood has no finite maximum")
  o <- order(x, -event)
  fit <- ml_fit_sorted(x[o], event[o], dist)
  fit$order <- o
  fit
}

# The fit of checked units in ascending order of life.
ml_fit_sorted <- function(x, event, dist) {
  res <- .Call("mlFit", x, event, ml_model_code(dist), PACKAGE = "mrrlife")
  mu <- res[[1]]
  sigma <- res[[2]]
  cov <- matrix(res[c(4, 5, 5, 6)], 2L, 2L,
                dimnames = list(c("mu", "log_sigma"), c("mu", "log_sigma")))
  parameters <- if (dist == "weibull") c(eta = exp(mu), beta = 1 / sigma)
                else c(mu = mu, sigma = sigma)
  rank <- rep(NA_real_, length(x))
  rank[event == 1] <- medianRank(event)
  structure(list(
    dist = dist, parameters = parameters,
    location_scale = c(mu = mu, sigma = sigma),
    loglik = res[[3]], cov = cov, iterations = as.integer(res[[7]]),
    line = c(c0 = mu, c1 = sigma),
    data = new_data_frame(list(time = x, event = event, rank = rank)),
    n = length(x), failures = as.integer(sum(event)),
    xname = "time", call = NULL, env = NULL
  ), class = c("ml_fit", "life_fit"))
}

ml_model_code <- function(dist) if (dist == "lognormal") 1L else 0L

# The Jacobian of coef() with respect to (mu, ln sigma): diagonal.
ml_jacobian <- function(fit) {
  p <- fit$parameters
  if (fit$dist == "weibull") c(p[["eta"]], -p[["beta"]]) else c(1, p[["sigma"]])
}

#' @export
print.ml_fit <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  cat("Maximum likelihood: ", dist_label(x$dist), "\n", sep = "")
  cat_units(x)
  print.default(format(x$parameters, digits = digits), quote = FALSE)
  cat(sprintf("Log-likelihood: %s (df = 2)\n", format(x$loglik, digits = max(digits, 7L))))
  invisible(x)
}

#' @describeIn mlfit The named parameters.
#' @param object An `"ml_fit"` object.
#' @md
#' @export
coef.ml_fit <- function(object, ...) object$parameters

#' @describeIn mlfit The covariance matrix of the estimates: of the
#'   parameters of `coef()` (`scale = "parameters"`), or of
#'   \eqn{(\mu, \ln\sigma)}{(mu, ln sigma)} (`scale = "location_scale"`).
#' @param scale The parameters the covariance matrix refers to.
#' @md
#' @importFrom stats vcov
#' @export
vcov.ml_fit <- function(object, scale = c("parameters", "location_scale"), ...) {
  scale <- match.arg(scale)
  if (scale == "location_scale") return(object$cov)
  J <- ml_jacobian(object)
  v <- object$cov * outer(J, J)
  dimnames(v) <- list(names(object$parameters), names(object$parameters))
  v
}

#' @describeIn mlfit The maximised log-likelihood, of class `"logLik"`.
#' @md
#' @importFrom stats logLik
#' @export
logLik.ml_fit <- function(object, ...) {
  structure(object$loglik, df = 2L, nobs = object$n, class = "logLik")
}

#' @describeIn mlfit Confidence intervals for the parameters.
#' @param parm Parameters (names or positions); all by default.
#' @param level Two-sided confidence level.
#' @param method `"lr"` for likelihood-ratio intervals, `"fisher"` for
#'   Fisher (Wald) intervals.
#' @md
#' @importFrom stats confint
#' @export
confint.ml_fit <- function(object, parm, level = 0.95, method = c("lr", "fisher"), ...) {
  method <- match.arg(method)
  check_conf(level, "level")
  names_ <- names(object$parameters)
  if (missing(parm)) parm <- names_
  if (is.numeric(parm)) parm <- names_[parm]
  if (!is.character(parm) || anyNA(parm) || !all(parm %in% names_)) {
    stop(sprintf("`parm` must name parameters of the fit (%s)",
                 paste(names_, collapse = ", ")), call. = FALSE)
  }
  mu <- object$location_scale[["mu"]]
  s <- log(object$location_scale[["sigma"]])
  if (method == "lr") {
    b_mu <- ml_lr(object, 0L, 0, level)[1, 2:3]
    b_s <- ml_lr(object, 2L, 0, level)[1, 2:3]
  } else {
    z <- stats::qnorm(0.5 * (1 + level))
    b_mu <- mu + c(-1, 1) * z * sqrt(object$cov[1, 1])
    b_s <- s + c(-1, 1) * z * sqrt(object$cov[2, 2])
  }
  ci <- if (object$dist == "weibull") rbind(eta = exp(b_mu), beta = rev(exp(-b_s)))
        else rbind(mu = b_mu, sigma = exp(b_s))
  a <- c(1 - level, 1 + level) / 2
  colnames(ci) <- paste(format(100 * a, trim = TRUE, scientific = FALSE, digits = 3), "%")
  ci[parm, , drop = FALSE]
}

#' @describeIn mlfit Estimates with standard errors and likelihood-ratio
#'   intervals, and the log-likelihood.
#' @md
#' @export
summary.ml_fit <- function(object, level = 0.95, ...) {
  ci <- confint(object, level = level)
  tab <- cbind(estimate = object$parameters,
               "std. error" = sqrt(diag(vcov(object))), ci)
  structure(list(fit = object, coefficients = tab, level = level,
                 aic = stats::AIC(object)), class = "summary.ml_fit")
}

#' @export
print.summary.ml_fit <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  fit <- x$fit
  cat("Call:\n")
  print(fit$call)
  cat(sprintf("\nMaximum likelihood: %s\n", dist_label(fit$dist)))
  cat_units(fit)
  cat(sprintf("Estimates, standard errors and %s %% likelihood-ratio intervals:\n",
              format(100 * x$level)))
  print(x$coefficients, digits = digits)
  cat(sprintf("\nLog-likelihood: %s (df = 2), AIC: %s; %d Newton steps\n",
              format(fit$loglik, digits = max(digits, 7L)),
              format(x$aic, digits = max(digits, 7L)), fit$iterations))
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
