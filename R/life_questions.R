# The questions asked of a fitted life: the mean life, the reliability of a
# unit that has survived to an age, the hazard and the density. Every fit
# answers through life_curve(), its log survivor and log density as
# functions of time; a fit class gains all of them with one method of it.
# Bounds come from the fit's own machinery where it has one (the
# likelihood-ratio profiles and the covariance of a maximum-likelihood fit).

# --- the curves of a fit ------------------------------------------------------------

# A fit as functions of time: `log_survivor(t)`, `log_density(t)`,
# `quantile(p)`, the start of its support `lower` and, where it has one, a
# closed-form `mean`; a distribution of the family table also gives its
# `family` (fam, mu, sigma, t0).
life_curve <- function(fit) UseMethod("life_curve")

#' @exportS3Method NULL
life_curve.default <- function(fit) {
  stop(sprintf("an object of class \"%s\" is not a fit of a life distribution",
               class(fit)[1L]), call. = FALSE)
}

# A single distribution of the family table.
family_curve <- function(fam, mu, sigma, t0 = 0) {
  fam <- family_of(fam)
  base <- family_base(fam)
  lower <- if (fam$positive) t0 else -Inf
  inside <- function(t) if (fam$positive) t > t0 else rep(TRUE, length(t))
  z <- function(t) (family_scale(fam, t, t0) - mu) / sigma
  list(
    log_survivor = function(t) {
      out <- numeric(length(t))
      k <- inside(t)
      out[k] <- base$p(z(t[k]), lower.tail = FALSE, log.p = TRUE)
      out
    },
    log_density = function(t) {
      out <- rep(-Inf, length(t))
      k <- inside(t)
      out[k] <- base$d(z(t[k]), log = TRUE) - log(sigma) -
        (if (fam$log_scale) log(t[k] - t0) else 0)
      out
    },
    lower = lower,
    mean = family_mean(fam, mu, sigma, t0),
    quantile = function(p) family_quantile(fam, p, mu, sigma, t0),
    family = list(fam = fam, mu = mu, sigma = sigma, t0 = t0)
  )
}

# The quantile function of a fit without a closed form.
fit_quantile <- function(fit) function(p) unname(stats::quantile(fit, p))

#' @exportS3Method NULL
life_curve.life_fit <- function(fit) {
  m <- mode_parameters(fit)
  family_curve(m$fam, m$mu, m$sigma, m$t0)
}

# The system of competing modes: S = prod S_i, f = S sum h_i.
#' @exportS3Method NULL
life_curve.modes_fit <- function(fit) {
  parts <- lapply(system_fits(fit), function(f) life_curve(f))
  log_s <- function(t) Reduce(`+`, lapply(parts, function(p) p$log_survivor(t)))
  list(
    log_survivor = log_s,
    log_density = function(t) {
      h <- Reduce(`+`, lapply(parts, function(p) exp(p$log_density(t) - p$log_survivor(t))))
      log(h) + log_s(t)
    },
    lower = max(vapply(parts, function(p) p$lower, numeric(1))),
    quantile = fit_quantile(fit)
  )
}

#' @exportS3Method NULL
life_curve.mixture_fit <- function(fit) {
  fam <- family_of(fit$dist)
  m <- mixture_parts(fam, fit$theta)
  part <- function(th) family_curve(fam, th[[1L]], ls_sigma(fam, th))
  a <- part(m$c1)
  b <- part(m$c2)
  list(
    log_survivor = function(t) mixture_log_survivor(fam, fit$theta, t),
    log_density = function(t) log_add(m$lw + a$log_density(t), m$lw2 + b$log_density(t)),
    lower = if (fam$positive) 0 else -Inf,
    mean = exp(m$lw) * a$mean + exp(m$lw2) * b$mean,
    quantile = fit_quantile(fit)
  )
}

# A limited failure population: F = p G, so f = p g; the survivor stays at
# 1 - p and the mean life is infinite.
#' @exportS3Method NULL
life_curve.lfp_fit <- function(fit) {
  fam <- family_of(fit$dist)
  th <- fit$theta
  g <- family_curve(fam, th[[1L]], ls_sigma(fam, th))
  lp <- stats::plogis(th[[length(th)]], log.p = TRUE)
  list(
    log_survivor = function(t) lfp_log_survivor(fam, th, t),
    log_density = function(t) lp + g$log_density(t),
    lower = g$lower,
    mean = Inf,
    quantile = fit_quantile(fit),
    span = function(p) family_quantile(fam, p, th[[1L]], ls_sigma(fam, th))
  )
}

# --- hazard, density -------------------------------------------------------------

#' Hazard and density of a fitted life
#'
#' `hazard()` gives the instantaneous failure rate \eqn{h(t) = f(t) / R(t)}{h(t) = f(t) / R(t)}
#' of a fit at the times asked for; `predict(fit, time, type = "hazard")`
#' gives the same and `type = "density"` the density \eqn{f(t)}. Both are
#' defined for every fit of a life distribution: a single distribution
#' fitted by rank regression or maximum likelihood, the system of
#' competing failure modes ([modes_fit]), a mixture ([mixture_fit]), a
#' limited failure population ([lfp_fit]), and fits by group (a matrix
#' with one row per group).
#'
#' @param object A fit.
#' @param time Times at which to evaluate the hazard.
#' @param ... Not used (an error if given).
#' @return A numeric vector along `time` (a matrix for fits by group).
#' @md
#' @examples
#' fit <- mlfit(Surv(distance, status) ~ 1, data = shock_absorber)
#' hazard(fit, c(10000, 20000, 30000))
#' predict(fit, c(10000, 20000), type = "density")
#' @export
hazard <- function(object, time, ...) UseMethod("hazard")

#' @rdname hazard
#' @export
hazard.default <- function(object, time, ...) {
  check_no_dots(...)
  curve_values(object, time, "hazard")
}

#' @rdname hazard
#' @export
hazard.life_fits <- function(object, time, ...) {
  check_no_dots(...)
  predict(object, time, type = "hazard")
}

# Hazard or density of a fit at `time`, checked.
curve_values <- function(fit, time, type) {
  if (missing(time) || !is.numeric(time) || !length(time)) {
    stop("`time` must be a numeric vector of lives", call. = FALSE)
  }
  cv <- life_curve(fit)
  t <- as.double(time)
  # a missing time gives NA, as for the reliability
  out <- rep(NA_real_, length(t))
  ok <- !is.na(t)
  ld <- cv$log_density(t[ok])
  out[ok] <- if (type == "density") exp(ld) else exp(ld - cv$log_survivor(t[ok]))
  # beyond the support the density and the hazard are 0
  out[ok & t <= cv$lower] <- 0
  names(out) <- names(time)
  out
}

# --- the answers: a data frame that says what it holds ---------------------------

life_answer <- function(columns, title) {
  structure(new_data_frame(columns), title = title, class = c("life_answer", "data.frame"))
}

#' @export
print.life_answer <- function(x, digits = NULL, ...) {
  check_no_dots(...)
  cat(attr(x, "title"), "\n", sep = "")
  out <- x
  attr(out, "title") <- NULL
  class(out) <- "data.frame"
  print(out, digits = digits)
  invisible(x)
}

# The title of an answer on `what`, with its bounds' kind where it has them.
answer_title <- function(what, conf, method, sides) {
  if (is.null(conf)) return(sprintf("Estimate of the %s", what))
  names <- c(lr = "likelihood-ratio", fisher = "Fisher-matrix", pivotal = "pivotal",
             chi_square = "chi-square")
  side <- c(two = "two-sided", lower = "one-sided lower", upper = "one-sided upper")[[sides]]
  sprintf("%s %% %s %s %s on the %s", format(100 * conf, digits = 6), side, names[[method]],
          if (sides == "two") "bounds" else "bound", what)
}

# The settings of an answer with bounds: the method, the sides and the level
# of the two-sided bounds computed; an error for any other argument.
answer_settings <- function(method, sides, conf, ...) {
  check_no_dots(...)
  sides <- choose_arg(sides, "sides", c("two", "lower", "upper"))
  # the default of a method: its first choice
  if (length(method) == 2L && setequal(method, c("lr", "fisher"))) method <- method[[1L]]
  list(method = choose_arg(method, "method", c("lr", "fisher")), sides = sides,
       level = bounds_level(conf, sides))
}

# An error where bounds are asked of a fit that has none for `what`.
refuse_answer_bounds <- function(fit, conf, method, sides, what) {
  if (!is.null(conf) || !is.null(method) || !is.null(sides)) {
    stop(sprintf(paste("a fit of class \"%s\" has no bounds on the %s; give `conf = NULL` for",
                       "the estimate alone"), class(fit)[1L], what), call. = FALSE)
  }
}

# Bounds of a maximum-likelihood fit are those of a two-parameter family
# without threshold, free in its location (for the profiles of functions of
# both parameters).
answer_fit_checks <- function(fit, method, what) {
  if (family_of(fit$dist)$threshold) {
    stop(sprintf(paste("bounds on the %s of a %s fit are not available: its covariance over t0",
                       "is not computed; give `conf = NULL` for the estimate alone"),
                 what, family_of(fit$dist)$label), call. = FALSE)
  }
  if (method == "lr" && !isTRUE(fit$free[["mu"]])) {
    stop(sprintf(paste("likelihood-ratio bounds on the %s need a free location;",
                       "with a fixed one give method = \"fisher\""), what), call. = FALSE)
  }
}

# The lower and upper bounds of a side not asked for opened to the range.
open_sides <- function(out, sides, low, high) {
  if (sides == "lower") out$upper <- rep(high, length(out$upper))
  if (sides == "upper") out$lower <- rep(low, length(out$lower))
  out
}

# --- mean life ---------------------------------------------------------------------

#' Mean life (MTTF) with bounds
#'
#' The mean life \eqn{E T = \int R(t) dt}{E T = integral of R(t) dt} of a
#' fit. For a distribution of the family table it has a closed form: a
#' Weibull's \eqn{\eta \Gamma(1 + 1/\beta)}{eta Gamma(1 + 1 / beta)}, a
#' lognormal's \eqn{e^{\mu + \sigma^2/2}}{exp(mu + sigma^2 / 2)}, a
#' loglogistic's \eqn{e^\mu \pi\sigma / \sin(\pi\sigma)}{exp(mu) pi sigma / sin(pi sigma)}
#' (infinite for \eqn{\sigma \ge 1}{sigma >= 1}), \eqn{\mu + \sigma E Z}{mu + sigma E Z}
#' for the families on \eqn{t}, plus the threshold; a mixture's is the
#' weighted mean of its components'; the system of competing modes is
#' integrated numerically. A limited failure population has no finite mean.
#'
#' **Bounds** come with a maximum-likelihood fit of one distribution
#' without threshold ([mlfit()]). Likelihood-ratio bounds (`method = "lr"`)
#' are found by the package's profile-likelihood search, as for [bounds()]:
#' the log mean life of a family on \eqn{\ln t}{ln t} is
#' \eqn{\mu + m(\sigma)}{mu + m(sigma)}, \eqn{m(\sigma) = \ln E e^{\sigma Z}}{m(sigma) = ln E exp(sigma Z)},
#' and the profile runs along the curve \eqn{\mu = v - m(\sigma)}{mu = v - m(sigma)}; on
#' the families on \eqn{t} the mean is the life at the standardised
#' quantile \eqn{E Z}, so its bounds are those of that life. Fisher bounds
#' (`method = "fisher"`) are Wald bounds on the log mean life (on the mean
#' for the families on \eqn{t}) by the delta method from [vcov()].
#'
#' A mixture ([mixture_fit]) and a system of modes fitted by maximum
#' likelihood ([modes_fit]) have both kinds too, from the likelihood
#' engine: their mean life is the integral of \eqn{R(t)}, taken by the
#' trapezoid rule on \eqn{\ln t}{ln t} (on \eqn{t} for the families on
#' \eqn{t}), where the integrand is smooth over the whole line and the rule
#' converges geometrically (to the closed form within a few units of
#' \eqn{10^{-15}}{1e-15}); the likelihood-ratio bounds are the profile of the
#' likelihood along that integral as a function of all the parameters, the
#' Fisher bounds Wald bounds on its log (on the mean itself for the families
#' on \eqn{t}) by the delta method. A limited
#' failure population has an infinite mean life, an error with or without
#' bounds.
#'
#' The families without a location-scale form ([theta_fit]: gamma,
#' generalized gamma, Gompertz, Birnbaum-Saunders, inverse Gaussian) and
#' the accelerated-life models at the stresses `newdata` ([alt_fit()]; by
#' default the fit's `use` stress) have both kinds from the likelihood
#' engine in the same way, the quadrature on \eqn{\ln t}{ln t} (a theta fit's
#' nodes whose share of the mean lies below \eqn{10^{-17}}{1e-17} left out).
#' Where the fitted mean is infinite (a Gompertz with \eqn{a < 0}, a
#' generalized gamma or a loglogistic with too heavy an upper tail) it is an
#' error that says so.
#'
#' A threshold fit (`"weibull3"` and the other threshold families, with an
#' interior maximum over \eqn{t_0}{t0}) has Fisher bounds: Wald bounds on
#' the log of \eqn{t_0 + e^{\mu + m(\sigma)}}{t0 + exp(mu + m(sigma))} by
#' the delta method from the covariance of \eqn{(\mu, \ln\sigma, t_0)}{(mu, ln sigma, t0)}.
#' Likelihood-ratio bounds are an error there: the profile over
#' \eqn{t_0}{t0} bounds lives and reliabilities at fixed standardised
#' quantiles, and the mean life is not one of them.
#'
#' A rank-regression fit ([mrr()]) has pivotal bounds ([pivotal()]) where
#' the mean life is its life at one unreliability: the families on
#' \eqn{t}, whose mean is the life at the standardised quantile \eqn{E Z},
#' and the exponential, whose mean is the life at \eqn{1 - e^{-1}}{1 - exp(-1)};
#' on the other families (the shape estimated on \eqn{\ln t}{ln t}) and with
#' a threshold it is not, and bounds asked for are an error. A Weibayes fit
#' ([weibayes()]) has the chi-square bounds of its life at
#' \eqn{F = 1 - e^{-\Gamma(1 + 1/\beta)^\beta}}{F = 1 - exp(-Gamma(1 + 1 / beta)^beta)},
#' which is \eqn{\eta \Gamma(1 + 1/\beta)}{eta Gamma(1 + 1 / beta)}; one-sided
#' lower by default, as for [bounds()] of it.
#'
#' @param object A fit: from [mrr()], [mlfit()], [weibayes()] or [alt_fit()], of
#'   modes, a mixture, a limited failure population, or fits by group.
#' @param conf Confidence level of the bounds; `NULL` for the estimate
#'   alone (the default of a rank-regression fit, whose bounds run a
#'   simulation, and of modes fitted by rank regression, which have none).
#' @param method `"lr"` (the default) or `"fisher"`, for the fits by
#'   maximum likelihood.
#' @param sides `"two"` (the default; `"lower"` for Weibayes), `"lower"` or
#'   `"upper"`, as in [bounds()].
#' @param ... For a rank-regression fit, the settings of the pivotal
#'   simulation ([pivotal()]: `S`, `seed`, `progress`, `suspensions`);
#'   otherwise not used (an error if given).
#' @return A data frame with `estimate` (and `lower`, `upper`), printed
#'   with a title that says what it holds; for fits by group, one row per
#'   group with its name in `group`.
#' @md
#' @examples
#' fit <- mlfit(Surv(distance, status) ~ 1, data = shock_absorber)
#' mean_life(fit)
#' mean_life(fit, method = "fisher", conf = 0.95)
#' mean_life(mrr(Surv(distance, status) ~ 1, data = shock_absorber), conf = NULL)
#' @export
mean_life <- function(object, ...) UseMethod("mean_life")

#' @rdname mean_life
#' @export
mean_life.default <- function(object, conf = NULL, method = NULL, sides = NULL, ...) {
  check_no_dots(...)
  refuse_answer_bounds(object, conf, method, sides, "mean life")
  life_answer(list(estimate = curve_mean(life_curve(object), object)),
              answer_title("mean life", NULL))
}

#' @rdname mean_life
#' @export
mean_life.ml_fit <- function(object, conf = 0.9, method = c("lr", "fisher"),
                             sides = c("two", "lower", "upper"), ...) {
  if (is.null(conf)) return(mean_life.default(object, ...))
  s <- answer_settings(method, sides, conf, ...)
  if (family_of(object$dist)$threshold) return(threshold_mean_answer(object, conf, s))
  answer_fit_checks(object, s$method, "mean life")
  fam <- family_of(object$dist)
  base <- family_base(fam)
  mu <- object$location_scale[["mu"]]
  sigma <- object$location_scale[["sigma"]]
  est <- family_mean(fam, mu, sigma)
  if (!is.finite(est)) stop_infinite_mean(fam, sigma)
  if (!fam$log_scale) {
    # the life at the standardised quantile E Z
    b <- ml_life_bounds(object, family_unreliability(fam, base$mean), s$level, s$method, s$sides)
    out <- list(estimate = est, lower = b$lower, upper = b$upper)
  } else if (s$method == "lr") {
    b <- ml_lr_checked(object, 4L, 0, s$level, "the mean life")
    out <- list(estimate = est, lower = exp(b[1, 2]), upper = exp(b[1, 3]))
  } else {
    g <- c(1, base$log_mgf(sigma)$ds)
    se <- sqrt(drop(crossprod(g, object$cov %*% g)))
    z <- stats::qnorm(0.5 * (1 + s$level))
    out <- list(estimate = est, lower = est * exp(-z * se), upper = est * exp(z * se))
  }
  out <- open_sides(out, s$sides, if (fam$positive) 0 else -Inf, Inf)
  life_answer(out, answer_title("mean life", conf, s$method, s$sides))
}

#' @rdname mean_life
#' @export
mean_life.life_fits <- function(object, ...) {
  by_group_answer(object, function(f) mean_life(f, ...))
}

# One row per group, the group's name first.
by_group_answer <- function(object, answer) {
  parts <- lapply(unclass(object), answer)
  out <- do.call(rbind, lapply(seq_along(parts), function(i) {
    cbind(group = names(object)[i], plain_answer(parts[[i]]))
  }))
  rownames(out) <- NULL
  structure(out, title = paste(attr(parts[[1L]], "title"), "by group"),
            class = c("life_answer", "data.frame"))
}

plain_answer <- function(x) {
  attr(x, "title") <- NULL
  class(x) <- "data.frame"
  x
}

stop_infinite_mean <- function(fam, sigma) {
  stop(sprintf("the mean life of this %s fit is infinite (sigma = %s)", fam$label,
               format(sigma)), call. = FALSE)
}

# The mean life: closed form where the curve has one, otherwise the
# integral of R(t) (from the start of the support, or as the integral of R
# over t > 0 less that of F over t < 0), checked.
curve_mean <- function(cv, fit) {
  if (!is.null(cv$mean)) {
    if (!is.finite(cv$mean)) {
      stop("the mean life is infinite: the fitted reliability does not fall to 0",
           call. = FALSE)
    }
    return(cv$mean)
  }
  curve_integral(function(t) exp(cv$log_survivor(t)), cv, fit, mean = TRUE)
}

# The integral over the support of a function of time f, in pieces split
# at the median, checked; with `mean`, f is R(t) and the integral is the
# mean life (the start of the support added, or, on the whole line, the
# integral of F over t < 0 taken off); without, f is integrated over the
# whole support.
curve_integral <- function(f, cv, fit, mean = FALSE) {
  med <- unname(stats::quantile(fit, 0.5))
  part <- function(f, a, b) {
    if (a == b) return(0)
    r <- stats::integrate(f, a, b, rel.tol = 1e-10, subdivisions = 1000L, stop.on.error = FALSE)
    if (r$message != "OK") {
      stop(sprintf("the integral over the fitted life for the mean life did not converge: %s",
                   r$message), call. = FALSE)
    }
    r$value
  }
  if (is.finite(cv$lower)) {
    return((if (mean) cv$lower else 0) + part(f, cv$lower, med) + part(f, med, Inf))
  }
  lo <- min(med, 0)
  hi <- max(med, 0)
  if (!mean) return(part(f, -Inf, lo) + part(f, lo, hi) + part(f, hi, Inf))
  # on the whole line: E T = integral of R over t > 0 less that of F over t < 0
  F <- function(t) -expm1(cv$log_survivor(t))
  if (med > 0) part(f, 0, med) + part(f, med, Inf) - part(F, -Inf, 0)
  else part(f, 0, Inf) - part(F, -Inf, med) - part(F, med, 0)
}

# --- conditional reliability -------------------------------------------------------

#' Conditional reliability with bounds
#'
#' The reliability for a further `time` of a unit that has survived to
#' `age`: \eqn{R(age + time) / R(age)}. For a maximum-likelihood fit of one
#' distribution without threshold, with bounds: likelihood-ratio bounds by
#' the package's profile-likelihood search along the curve on which
#' \eqn{\ln(-\ln(R(age + time) / R(age)))}{ln(-ln(R(age + time) / R(age)))}
#' takes each value (for each scale, the location solved for), verified as
#' the bounds of [bounds()] are; Fisher bounds as Wald bounds on that same
#' log cumulative hazard, carried back, so they stay in (0, 1). At age 0 of
#' a family on \eqn{\ln t}{ln t} it is the reliability at `time` and its
#' likelihood-ratio bounds are those of [bounds()]. A mixture, a limited
#' failure population and a system of modes fitted by maximum likelihood
#' have both kinds on the same scale, from the likelihood engine's profile
#' of \eqn{\ln(\ln R(age) - \ln R(age + time))}{ln(ln R(age) - ln R(age + time))}
#' in all their parameters.
#'
#' The families without a location-scale form ([theta_fit]) and the
#' accelerated-life models at the stresses `newdata` ([alt_fit()]) have
#' both kinds from the engine on the same scale. A threshold fit has Fisher
#' bounds, Wald on \eqn{\ln(-\ln CR)}{ln(-ln CR)} from the covariance of
#' \eqn{(\mu, \ln\sigma, t_0)}{(mu, ln sigma, t0)} (ages from \eqn{t_0}{t0}
#' on; where age + time lies at \eqn{t_0}{t0} the reliability is 1 without
#' a lower bound); likelihood-ratio bounds are an error there, as for the
#' mean life.
#'
#' A Weibayes fit has the chi-square bounds of its reliability at
#' \eqn{((age + time)^\beta - age^\beta)^{1/\beta}}{((age + time)^beta - age^beta)^(1 / beta)},
#' which is the conditional reliability as the shape is known (one-sided
#' lower by default). A rank-regression fit of the exponential has the
#' pivotal bounds of its mean life carried to \eqn{e^{-time/\theta}}{exp(-time / theta)};
#' the rank-regression fits of the other families have no bounds on it
#' (an error when asked for).
#'
#' @inheritParams mean_life
#' @param time The further operating time(s), positive.
#' @param age The age(s) reached, recycled with `time`.
#' @return A data frame with `age`, `time`, `estimate` (and `lower`,
#'   `upper`), printed with a title.
#' @md
#' @examples
#' fit <- mlfit(Surv(distance, status) ~ 1, data = shock_absorber)
#' conditional_reliability(fit, time = 5000, age = c(0, 10000, 20000))
#' @export
conditional_reliability <- function(object, ...) UseMethod("conditional_reliability")

#' @rdname conditional_reliability
#' @export
conditional_reliability.default <- function(object, time, age, conf = NULL, method = NULL,
                                            sides = NULL, ...) {
  check_no_dots(...)
  refuse_answer_bounds(object, conf, method, sides, "conditional reliability")
  ta <- check_time_age(time, age, life_curve(object)$lower)
  life_answer(list(age = ta$age, time = ta$time,
                   estimate = conditional_estimate(life_curve(object), ta)),
              answer_title("conditional reliability", NULL))
}

#' @rdname conditional_reliability
#' @export
conditional_reliability.ml_fit <- function(object, time, age, conf = 0.9,
                                           method = c("lr", "fisher"),
                                           sides = c("two", "lower", "upper"), ...) {
  if (is.null(conf)) return(conditional_reliability.default(object, time, age, ...))
  s <- answer_settings(method, sides, conf, ...)
  if (family_of(object$dist)$threshold) {
    return(threshold_conditional_answer(object, time, age, conf, s))
  }
  answer_fit_checks(object, s$method, "conditional reliability")
  fam <- family_of(object$dist)
  ta <- check_time_age(time, age, if (fam$positive) 0 else -Inf)
  est <- conditional_estimate(life_curve(object), ta)
  at_start <- fam$positive & ta$age == 0
  lower <- upper <- numeric(length(est))
  if (s$method == "lr") {
    if (any(at_start)) {
      b <- ml_reliability_bounds(object, ta$age[at_start] + ta$time[at_start], s$level, "lr")
      lower[at_start] <- b$lower
      upper[at_start] <- b$upper
    }
    k <- !at_start
    if (any(k)) {
      what <- sprintf("the conditional reliability at age %s for time %s",
                      format(ta$age[k]), format(ta$time[k]))
      b <- ml_lr_checked(object, 5L, c(ta$age[k], ta$age[k] + ta$time[k]), s$level, what)
      # the reliability falls as the log cumulative hazard grows
      lower[k] <- exp(-exp(b[, 3]))
      upper[k] <- exp(-exp(b[, 2]))
    }
  } else {
    w <- conditional_log_hazard(object, ta)
    se <- sqrt(pmax(rowSums((w$grad %*% object$cov) * w$grad), 0))
    z <- stats::qnorm(0.5 * (1 + s$level))
    lower <- exp(-exp(w$v + z * se))
    upper <- exp(-exp(w$v - z * se))
  }
  out <- open_sides(list(age = ta$age, time = ta$time, estimate = est, lower = lower,
                         upper = upper), s$sides, 0, 1)
  life_answer(out, answer_title("conditional reliability", conf, s$method, s$sides))
}

#' @rdname conditional_reliability
#' @export
conditional_reliability.life_fits <- function(object, time, age, ...) {
  by_group_answer(object, function(f) conditional_reliability(f, time, age, ...))
}

check_time_age <- function(time, age, lower) {
  if (missing(time) || !is.numeric(time) || !length(time) || anyNA(time) ||
      any(!is.finite(time) | time <= 0)) {
    stop("`time` must hold positive, finite operating times", call. = FALSE)
  }
  if (missing(age) || !is.numeric(age) || !length(age) || anyNA(age) || any(!is.finite(age))) {
    stop("`age` must hold finite ages", call. = FALSE)
  }
  if (any(age < lower)) {
    stop(sprintf("`age` must not lie below the start of the fitted life (%s)", format(lower)),
         call. = FALSE)
  }
  n <- max(length(time), length(age))
  if (n %% length(time) || n %% length(age)) {
    stop("`time` and `age` must have lengths that recycle to one another", call. = FALSE)
  }
  out <- list(time = rep_len(as.double(time), n), age = rep_len(as.double(age), n))
  if (any(out$age + out$time <= out$age)) {
    stop("`time` is lost against `age`: age + time rounds to age in double precision",
         call. = FALSE)
  }
  out
}

conditional_estimate <- function(cv, ta) {
  exp(cv$log_survivor(ta$age + ta$time) - cv$log_survivor(ta$age))
}

# ln(-ln R(b) / R(a)) of a fit of the family table and its gradient in
# (mu, ln sigma), for Wald bounds: with L = ln S and z = (u - mu) / sigma,
# D = L(z_a) - L(z_b), dD/dmu = -(L'(z_a) - L'(z_b)) / sigma and
# dD/d ln sigma = -(z_a L'(z_a) - z_b L'(z_b)); L' = -h, the hazard of Z.
conditional_log_hazard <- function(fit, ta) {
  fam <- family_of(fit$dist)
  base <- family_base(fam)
  mu <- fit$location_scale[["mu"]]
  sigma <- fit$location_scale[["sigma"]]
  z <- function(t) (family_scale(fam, t) - mu) / sigma
  zb <- z(ta$age + ta$time)
  za <- z(ta$age)
  l <- function(z) base$p(z, lower.tail = FALSE, log.p = TRUE)
  l1 <- function(z) ifelse(is.finite(z), -exp(base$d(z, log = TRUE) - l(z)), 0)
  zl1 <- function(z) ifelse(is.finite(z), z * l1(z), 0)
  D <- l(za) - l(zb)
  grad <- cbind(-(l1(za) - l1(zb)) / sigma, -(zl1(za) - zl1(zb))) / D
  list(v = log(D), grad = grad)
}

# --- fits through the engine: mixtures, limited failure populations, modes ------

# An answer with bounds of a fit through the likelihood engine: `ask(kind,
# values, level, method)` gives the engine's bounds matrix of quantity
# `kind` ("between" or "mean", as ml_engine_bounds()), on the working scale.
# The mean life's quadrature rule steps a quarter of the narrowest scale
# `sigma` of the fit on the axis of the rule (ln t for a positive family).
engine_mean_answer <- function(object, ask, positive, sigma, conf, method, sides, ...) {
  s <- answer_settings(method, sides, conf, ...)
  cv <- life_curve(object)
  est <- curve_mean(cv, object)
  ends <- engine_mean_ends(cv, unname(stats::quantile(object, 0.5)), ask, positive, sigma, s)
  out <- open_sides(list(estimate = est, lower = ends[1, 1], upper = ends[1, 2]), s$sides,
                    if (positive) 0 else -Inf, Inf)
  life_answer(out, answer_title("mean life", conf, s$method, s$sides))
}

# The ends of the bounds on the mean life of a curve `cv` with median
# `med` by the engine's quantity (`ask`, as engine_mean_answer()), in
# lives; `s` the settings of answer_settings().
engine_mean_ends <- function(cv, med, ask, positive, sigma, s) {
  rule <- mean_rule(cv$log_survivor, positive, if (positive) log(med) else med, sigma / 4)
  ends <- engine_ends(ask("mean", rule, s$level, s$method), s$level, s$method, "the mean life")
  if (positive) exp(ends) else ends
}

engine_conditional_answer <- function(object, time, age, ask, conf, method, sides, ...) {
  s <- answer_settings(method, sides, conf, ...)
  cv <- life_curve(object)
  ta <- check_time_age(time, age, cv$lower)
  est <- conditional_estimate(cv, ta)
  what <- sprintf("the conditional reliability at age %s for time %s", format(ta$age[1L]),
                  format(ta$time[1L]))
  ends <- engine_ends(ask("between", c(ta$age, ta$age + ta$time), s$level, s$method), s$level,
                      s$method, if (length(est) > 1L) paste(what, "(or a later pair)") else what)
  # the reliability falls as the log cumulative hazard grows
  out <- open_sides(list(age = ta$age, time = ta$time, estimate = est,
                         lower = exp(-exp(ends[, 2])), upper = exp(-exp(ends[, 1]))),
                    s$sides, 0, 1)
  life_answer(out, answer_title("conditional reliability", conf, s$method, s$sides))
}

# The engine's quantities of a model fitted through it.
engine_ask <- function(engine) {
  function(kind, values, level, method) {
    engine_bounds_matrix(engine, match(kind, c("between", "mean")) + 2L, values,
                         engine_rows(engine, NULL), level, method == "lr")
  }
}

#' @rdname mean_life
#' @export
mean_life.mixture_fit <- function(object, conf = 0.9, method = c("lr", "fisher"),
                                  sides = c("two", "lower", "upper"), ...) {
  if (is.null(conf)) return(mean_life.default(object, ...))
  fam <- family_of(object$dist)
  m <- mixture_parts(fam, object$theta)
  engine_mean_answer(object, engine_ask(object$engine), object$engine$positive,
                     min(ls_sigma(fam, m$c1), ls_sigma(fam, m$c2)), conf, method, sides, ...)
}

#' @rdname mean_life
#' @export
mean_life.lfp_fit <- function(object, conf = 0.9, method = c("lr", "fisher"),
                              sides = c("two", "lower", "upper"), ...) {
  if (!is.null(conf)) answer_settings(method, sides, conf, ...)
  mean_life.default(object, ...)
}

#' @rdname mean_life
#' @export
mean_life.modes_fit <- function(object, conf = if (object$method == "ml") 0.9,
                                method = c("lr", "fisher"),
                                sides = c("two", "lower", "upper"), ...) {
  if (is.null(conf)) return(mean_life.default(object, ...))
  refuse_rank_modes(object, "mean life")
  fits <- system_fits(object)
  ws <- modes_working(fits)
  sigma <- min(vapply(fits, function(f) mode_parameters(f)$sigma, numeric(1)))
  engine_mean_answer(object, modes_ask(ws), modes_log_life(ws), sigma, conf, method, sides, ...)
}

#' @rdname conditional_reliability
#' @export
conditional_reliability.mixture_fit <- function(object, time, age, conf = 0.9,
                                                method = c("lr", "fisher"),
                                                sides = c("two", "lower", "upper"), ...) {
  if (is.null(conf)) return(conditional_reliability.default(object, time, age, ...))
  engine_conditional_answer(object, time, age, engine_ask(object$engine), conf, method, sides, ...)
}

#' @rdname conditional_reliability
#' @export
conditional_reliability.lfp_fit <- conditional_reliability.mixture_fit

#' @rdname conditional_reliability
#' @export
conditional_reliability.modes_fit <- function(object, time, age,
                                              conf = if (object$method == "ml") 0.9,
                                              method = c("lr", "fisher"),
                                              sides = c("two", "lower", "upper"), ...) {
  if (is.null(conf)) return(conditional_reliability.default(object, time, age, ...))
  refuse_rank_modes(object, "conditional reliability")
  ws <- modes_working(system_fits(object))
  engine_conditional_answer(object, time, age, modes_ask(ws), conf, method, sides, ...)
}

modes_ask <- function(ws) {
  function(kind, values, level, method) {
    modes_engine_call(ws, match(kind, c("between", "mean")) + 2L, values, level, method == "lr")
  }
}

refuse_rank_modes <- function(object, what) {
  if (object$method != "ml") {
    stop(sprintf(paste("rank-regression fits of the modes give no bounds on the %s: their lines",
                       "have no joint likelihood; fit the modes by maximum likelihood (mlfit()),",
                       "or give `conf = NULL`"), what), call. = FALSE)
  }
}

# --- rank regression and Weibayes: the bounds of their lives --------------------

# Where a quantity of a rank-regression or Weibayes fit is its life at one
# unreliability (or a function of it that moves one way), its bounds are
# those of that life from bounds(): pivotal or chi-square.

#' @rdname mean_life
#' @export
mean_life.mrr_fit <- function(object, conf = NULL, sides = c("two", "lower", "upper"), ...) {
  if (is.null(conf)) return(mean_life.default(object, ...))
  s <- rank_answer_settings(sides, conf, ...)
  fam <- family_of(object$dist)
  refuse_rank_answer(fam, "mean life", !fam$threshold && (!fam$log_scale || !is.null(fam$fixed_sigma)))
  base <- family_base(fam)
  sigma <- mode_parameters(object)$sigma
  # the mean is the life at the standardised quantile E Z (on t) or m(sigma) / sigma (on ln t)
  z <- if (fam$log_scale) base$log_mgf(sigma)$m / sigma else base$mean
  b <- bounds(object, p = family_unreliability(fam, z), conf = s$level, sides = "two", ...)
  out <- open_sides(list(estimate = curve_mean(life_curve(object), object), lower = b$lower,
                         upper = b$upper), s$sides, if (fam$log_scale) 0 else -Inf, Inf)
  life_answer(out, answer_title("mean life", conf, "pivotal", s$sides))
}

#' @rdname conditional_reliability
#' @export
conditional_reliability.mrr_fit <- function(object, time, age, conf = NULL,
                                            sides = c("two", "lower", "upper"), ...) {
  if (is.null(conf)) return(conditional_reliability.default(object, time, age, ...))
  s <- rank_answer_settings(sides, conf, ...)
  fam <- family_of(object$dist)
  refuse_rank_answer(fam, "conditional reliability", !fam$threshold && !is.null(fam$fixed_sigma))
  ta <- check_time_age(time, age, life_curve(object)$lower)
  # with the scale fixed the location's bounds are those of the life at z = 0
  b <- bounds(object, p = family_unreliability(fam, 0), conf = s$level, sides = "two", ...)
  sigma <- fam$fixed_sigma
  at <- function(life) {
    conditional_estimate(family_curve(fam, family_scale(fam, life), sigma), ta)
  }
  ends <- rbind(at(b$lower), at(b$upper))
  out <- open_sides(list(age = ta$age, time = ta$time,
                         estimate = conditional_estimate(life_curve(object), ta),
                         lower = apply(ends, 2L, min), upper = apply(ends, 2L, max)), s$sides, 0, 1)
  life_answer(out, answer_title("conditional reliability", conf, "pivotal", s$sides))
}

# The sides and level of pivotal bounds; `...` may hold only the settings
# of the simulation.
rank_answer_settings <- function(sides, conf, ...) {
  run <- setdiff(names(formals(pivotal)), c("fit", "conf", "p"))
  given <- names(list(...))
  if (is.null(given)) given <- rep("", ...length())
  bad <- given[!given %in% run]
  if (length(bad)) {
    stop(sprintf("unused argument%s: %s (the pivotal simulation takes %s)",
                 if (length(bad) > 1L) "s" else "",
                 paste(ifelse(nzchar(bad), bad, "(unnamed)"), collapse = ", "),
                 paste(run, collapse = ", ")), call. = FALSE)
  }
  sides <- choose_arg(sides, "sides", c("two", "lower", "upper"))
  list(sides = sides, level = bounds_level(conf, sides))
}

refuse_rank_answer <- function(fam, what, defined) {
  if (!defined) {
    stop(sprintf(paste("a rank-regression fit has pivotal bounds on its lives at fixed",
                       "unreliabilities; the %s of a %s fit is not one of them, so it has no",
                       "bounds here: fit by maximum likelihood (mlfit()) for bounds, or give",
                       "`conf = NULL` for the estimate alone"), what, fam$label), call. = FALSE)
  }
}

#' @rdname mean_life
#' @export
mean_life.weibayes_fit <- function(object, conf = object$conf, sides = c("lower", "upper", "two"),
                                   ...) {
  if (is.null(conf)) return(mean_life.default(object, ...))
  check_no_dots(...)
  sides <- choose_arg(sides, "sides", c("lower", "upper", "two"))
  beta <- object$parameters[["beta"]]
  # eta Gamma(1 + 1 / beta) is the life at F = 1 - exp(-Gamma(1 + 1 / beta)^beta)
  p <- -expm1(-gamma(1 + 1 / beta)^beta)
  b <- bounds(object, p = p, conf = conf, sides = sides)
  out <- list(estimate = curve_mean(life_curve(object), object), lower = b$lower, upper = b$upper)
  life_answer(out, answer_title("mean life", conf, "chi_square", sides))
}

#' @rdname conditional_reliability
#' @export
conditional_reliability.weibayes_fit <- function(object, time, age, conf = object$conf,
                                                 sides = c("lower", "upper", "two"), ...) {
  if (is.null(conf)) return(conditional_reliability.default(object, time, age, ...))
  check_no_dots(...)
  sides <- choose_arg(sides, "sides", c("lower", "upper", "two"))
  ta <- check_time_age(time, age, 0)
  beta <- object$parameters[["beta"]]
  # R(a + t) / R(a) = exp(-((a + t)^beta - a^beta) / eta^beta): R at ((a + t)^beta - a^beta)^(1 / beta)
  span <- exp(log(ta$age + ta$time) + log(-expm1(beta * (log(ta$age) - log(ta$age + ta$time)))) / beta)
  b <- bounds(object, time = span, conf = conf, sides = sides)
  out <- list(age = ta$age, time = ta$time, estimate = conditional_estimate(life_curve(object), ta),
              lower = b$lower, upper = b$upper)
  life_answer(out, answer_title("conditional reliability", conf, "chi_square", sides))
}

# --- the families without a location-scale form --------------------------------------

#' @exportS3Method NULL
life_curve.theta_fit <- function(fit) {
  fam <- theta_family_of(fit)
  par <- fit$parameters
  list(
    log_survivor = function(t) theta_cdf(fit$dist, t, par, lower.tail = FALSE, log.p = TRUE),
    log_density = function(t) theta_density(fit$dist, t, par, log = TRUE),
    lower = 0,
    # where the family's own mean does not converge, curve_mean() integrates R
    mean = tryCatch(fam$mean(par), error = function(e) NULL),
    quantile = function(p) fam$q(p, par)
  )
}

# The engine's model of a theta fit, as ml_engine() left it.
theta_engine <- function(fit) {
  par <- names(fit$working)
  k <- length(par)
  list(theta = fit$working, units = fit$units, dist = fit$dist, par = par,
       designs = stats::setNames(vector("list", k), par), fixed = stats::setNames(rep(NaN, k), par),
       form = "plain", positive = TRUE)
}

# The spread of ln T of a fit (the interquartile range of ln T over that
# of the standard normal), the scale of the mean life's quadrature rule.
log_life_spread <- function(cv) {
  diff(log(cv$quantile(c(0.25, 0.75)))) / (2 * stats::qnorm(0.75))
}

#' @rdname mean_life
#' @export
mean_life.theta_fit <- function(object, conf = 0.9, method = c("lr", "fisher"),
                                sides = c("two", "lower", "upper"), ...) {
  cv <- life_curve(object)
  if (!is.null(cv$mean) && !is.finite(cv$mean)) {
    stop(sprintf("the mean life of this %s fit is infinite at its fitted parameters (%s)",
                 theta_family_of(object)$label,
                 paste(names(object$parameters), format(object$parameters, digits = 4),
                       sep = " = ", collapse = ", ")), call. = FALSE)
  }
  if (is.null(conf)) return(mean_life.default(object, ...))
  ask <- engine_ask(theta_engine(object))
  est <- curve_mean(cv, object)
  trimmed <- function(kind, values, level, method) {
    ask(kind, negligible_nodes_dropped(values, object, est), level, method)
  }
  engine_mean_answer(object, trimmed, TRUE, log_life_spread(cv), conf, method, sides, ...)
}

# The quadrature rule of mean_rule() (on ln t) of a theta fit without the
# nodes of the tails whose share of the mean lies below 1e-17: these
# families' survivor and its derivatives are computed to the far tails only
# as far as they mean something.
negligible_nodes_dropped <- function(rule, fit, mean) {
  n <- (length(rule) - 1L) / 2L
  t <- rule[1L + seq_len(n)]
  w <- rule[1L + n + seq_len(n)]
  pr <- theta_probe(fit$dist, t, fit$working, 1L)
  keep <- apply(is.finite(pr), 1L, all) & pr[, 1L] + log(w) > log(mean) - 39
  c(rule[1L], t[keep], w[keep])
}

#' @rdname conditional_reliability
#' @export
conditional_reliability.theta_fit <- function(object, time, age, conf = 0.9,
                                              method = c("lr", "fisher"),
                                              sides = c("two", "lower", "upper"), ...) {
  if (is.null(conf)) return(conditional_reliability.default(object, time, age, ...))
  engine_conditional_answer(object, time, age, engine_ask(theta_engine(object)), conf, method,
                            sides, ...)
}

# --- accelerated-life models at given stresses -----------------------------------------

# The model of an accelerated-life fit at row i of design rows: its curve in
# the engine's units (the row's offset moved into the time), the engine's
# quantities there, and the map of lives back to the row's.
alt_row_model <- function(fit, rows, i) {
  fam <- family_of(fit$dist)
  loc <- alt_location(fit, rows)
  o <- rows$offset[i]
  at <- list(mu = rows$mu[i, ])
  if (!is.null(rows$shape)) at$log_sigma <- rows$shape[i, ]
  e <- fit$engine
  r <- engine_rows(e, at)
  move <- if (fam$log_scale) function(t) t * exp(-o) else function(t) t - o
  list(curve = family_curve(fam, loc$mu[i] - o, loc$sigma[i]), sigma = loc$sigma[i],
       positive = e$positive, move = move,
       back = if (fam$log_scale) function(t) t * exp(o) else function(t) t + o,
       ask = function(kind, values, level, method) {
         if (kind == "between") values <- move(values)
         engine_bounds_matrix(e, match(kind, c("between", "mean")) + 2L, values, r, level,
                              method == "lr")
       })
}

# The stresses of an answer of an accelerated-life fit: `newdata`, or the
# fit's use stress.
alt_answer_rows <- function(object, newdata) {
  if (is.null(newdata)) newdata <- object$use
  if (is.null(newdata)) {
    stop("`newdata` must give the stresses at which to answer (the fit has no `use` stress)",
         call. = FALSE)
  }
  new_rows(object, newdata)
}

#' @rdname mean_life
#' @param newdata For an accelerated-life fit ([alt_fit()]): a data frame of
#'   stresses, one row per condition (by default the fit's `use` stress).
#' @export
mean_life.alt_fit <- function(object, newdata = NULL, conf = 0.9, method = c("lr", "fisher"),
                              sides = c("two", "lower", "upper"), ...) {
  rows <- alt_answer_rows(object, newdata)
  s <- if (!is.null(conf)) answer_settings(method, sides, conf, ...) else check_no_dots(...)
  parts <- lapply(seq_len(rows$n), function(i) {
    m <- alt_row_model(object, rows, i)
    est <- m$curve$mean
    if (!is.finite(est)) {
      stop(sprintf("the mean life at stress row %d is infinite at the fitted %s shape (sigma = %s)",
                   i, family_of(object$dist)$label, format(m$sigma)), call. = FALSE)
    }
    if (is.null(conf)) return(c(m$back(est), NA, NA))
    ends <- engine_mean_ends(m$curve, m$curve$quantile(0.5), m$ask, m$positive, m$sigma, s)
    c(m$back(est), m$back(ends[1, ]))
  })
  b <- do.call(rbind, parts)
  out <- c(as.list(rows$frame), list(estimate = b[, 1]))
  if (is.null(conf)) return(life_answer(out, answer_title("mean life", NULL)))
  out <- open_sides(c(out, list(lower = b[, 2], upper = b[, 3])), s$sides,
                    if (family_of(object$dist)$positive) 0 else -Inf, Inf)
  life_answer(out, answer_title("mean life", conf, s$method, s$sides))
}

#' @rdname conditional_reliability
#' @param newdata For an accelerated-life fit ([alt_fit()]): a data frame of
#'   stresses, one row per condition (by default the fit's `use` stress);
#'   each row answers every pair of `time` and `age`.
#' @export
conditional_reliability.alt_fit <- function(object, time, age, newdata = NULL, conf = 0.9,
                                            method = c("lr", "fisher"),
                                            sides = c("two", "lower", "upper"), ...) {
  rows <- alt_answer_rows(object, newdata)
  s <- if (!is.null(conf)) answer_settings(method, sides, conf, ...) else check_no_dots(...)
  fam <- family_of(object$dist)
  ta <- check_time_age(time, age, if (fam$positive) 0 else -Inf)
  parts <- lapply(seq_len(rows$n), function(i) {
    m <- alt_row_model(object, rows, i)
    ls <- m$curve$log_survivor
    est <- exp(ls(m$move(ta$age + ta$time)) - ls(m$move(ta$age)))
    if (is.null(conf)) return(cbind(est, NA, NA))
    what <- sprintf("the conditional reliability at stress row %d, age %s for time %s", i,
                    format(ta$age[1L]), format(ta$time[1L]))
    ends <- engine_ends(m$ask("between", c(ta$age, ta$age + ta$time), s$level, s$method),
                        s$level, s$method,
                        if (length(est) > 1L) paste(what, "(or a later pair)") else what)
    # the reliability falls as the log cumulative hazard grows
    cbind(est, exp(-exp(ends[, 2])), exp(-exp(ends[, 1])))
  })
  b <- do.call(rbind, parts)
  k <- rep(seq_len(rows$n), each = length(ta$time))
  out <- c(as.list(rows$frame[k, , drop = FALSE]),
           list(age = rep(ta$age, rows$n), time = rep(ta$time, rows$n), estimate = unname(b[, 1])))
  if (is.null(conf)) return(life_answer(out, answer_title("conditional reliability", NULL)))
  out <- open_sides(c(out, list(lower = unname(b[, 2]), upper = unname(b[, 3]))), s$sides, 0, 1)
  life_answer(out, answer_title("conditional reliability", conf, s$method, s$sides))
}

# --- threshold fits -------------------------------------------------------------------

# Threshold fits have Fisher bounds from the covariance of (mu, ln sigma,
# t0); the threshold profile bounds lives and reliabilities at fixed
# standardised quantiles, which neither of these quantities is.
threshold_answer_checks <- function(fit, s, what) {
  ml_refuse_threshold(fit, sprintf("bounds on the %s", what))
  if (s$method == "lr") {
    stop(sprintf(paste("likelihood-ratio bounds on the %s of a %s fit are not available: the",
                       "profile over t0 bounds lives and reliabilities at fixed standardised",
                       "quantiles, and the %s is none of them; give method = \"fisher\" for",
                       "Wald bounds from the covariance of (mu, ln sigma, t0)"),
                 what, family_of(fit$dist)$label, what), call. = FALSE)
  }
}

# The mean t0 + exp(mu + m(sigma)), Wald bounds on its log (on itself where
# it is not positive) by the delta method.
threshold_mean_answer <- function(fit, conf, s) {
  threshold_answer_checks(fit, s, "mean life")
  fam <- family_of(fit$dist)
  mu <- fit$location_scale[["mu"]]
  sigma <- fit$location_scale[["sigma"]]
  t0 <- fit$parameters[["t0"]]
  mgf <- family_base(fam)$log_mgf(sigma)
  if (!is.finite(mgf$m)) stop_infinite_mean(fam, sigma)
  e <- exp(mu + mgf$m)
  est <- t0 + e
  se <- ml_threshold_se(fit, cbind(e, e * mgf$ds, 1))
  z <- stats::qnorm(0.5 * (1 + s$level))
  out <- if (est > 0) list(estimate = est, lower = est * exp(-z * se / est), upper = est * exp(z * se / est))
         else list(estimate = est, lower = est - z * se, upper = est + z * se)
  out <- open_sides(out, s$sides, -Inf, Inf)
  life_answer(out, answer_title("mean life", conf, s$method, s$sides))
}

# Wald bounds on ln(-ln CR) = ln(L(z_a) - L(z_b)), L = ln S of the
# standardised family, z = (ln(t - t0) - mu) / sigma (L = 0 at and below
# t0), carried back; at and below t0 the fitted conditional reliability is
# 1, without a lower bound, as in bounds().
threshold_conditional_answer <- function(fit, time, age, conf, s) {
  threshold_answer_checks(fit, s, "conditional reliability")
  fam <- family_of(fit$dist)
  base <- family_base(fam)
  mu <- fit$location_scale[["mu"]]
  sigma <- fit$location_scale[["sigma"]]
  t0 <- fit$parameters[["t0"]]
  ta <- check_time_age(time, age, t0)
  # L and its gradient in (mu, ln sigma, t0) at times t
  at <- function(t) {
    n <- length(t)
    out <- list(l = numeric(n), g = matrix(0, n, 3L))
    k <- t > t0
    if (any(k)) {
      z <- (log(t[k] - t0) - mu) / sigma
      l <- base$p(z, lower.tail = FALSE, log.p = TRUE)
      l1 <- -exp(base$d(z, log = TRUE) - l)
      out$l[k] <- l
      out$g[k, ] <- l1 * cbind(-1 / sigma, -z, -1 / (sigma * (t[k] - t0)))
    }
    out
  }
  a <- at(ta$age)
  b <- at(ta$age + ta$time)
  D <- a$l - b$l
  est <- exp(-D)
  grad <- (a$g - b$g) / D
  se <- ml_threshold_se(fit, grad)
  z <- stats::qnorm(0.5 * (1 + s$level))
  v <- log(D)
  lower <- ifelse(D > 0, exp(-exp(v + z * se)), NA_real_)
  upper <- ifelse(D > 0, exp(-exp(v - z * se)), 1)
  out <- open_sides(list(age = ta$age, time = ta$time, estimate = est, lower = lower,
                         upper = upper), s$sides, 0, 1)
  life_answer(out, answer_title("conditional reliability", conf, s$method, s$sides))
}
