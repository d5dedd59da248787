# Limited failure population: only a share p of the units can fail, with
# the life of a family, F(t) = p F0(t). Fitted by maximum likelihood in R.

#' Limited failure population
#'
#' A fleet in which only a share \eqn{p} of the units can fail at all (a
#' defective batch) has the distribution \eqn{F(t) = p F_0(t)}{F(t) = p F0(t)},
#' \eqn{F_0}{F0} any family of the table; the other units never fail. A plain
#' fit of such data degenerates (a huge scale and a shape near 0); this
#' model fits them. `mlfit(..., lfp = TRUE)` fits it by maximum likelihood:
#' a failure contributes \eqn{p f_0(t)}{p f0(t)}, a suspension
#' \eqn{1 - p F_0(t)}{1 - p F0(t)} (computed on the log scale). The
#' likelihood is maximised on \eqn{(\mu, \ln\sigma, \mathrm{logit}\, p)}{(mu, ln sigma, logit p)}
#' from several starts (the plain fit with \eqn{p} near 1, and fits of the
#' failures alone with \eqn{p} at multiples of the share failed); the
#' maximum must be verified (negative definite Hessian, vanishing Newton
#' step). Where the likelihood is largest at \eqn{p = 1} the share is not
#' identified and the plain model is the fit: that is an error of class
#' `"mrrlife_not_identified"` that says so.
#'
#' `coef()` gives the family's parameters and `p`; `vcov()` the covariance
#' of \eqn{(\mu, \ln\sigma, \mathrm{logit}\, p)}{(mu, ln sigma, logit p)};
#' `confint()` likelihood-ratio (or Fisher) intervals for the parameters;
#' `predict()` the reliability \eqn{1 - p F_0(t)}{1 - p F0(t)} of the fleet;
#' `quantile()` its B-lives, which exist only below \eqn{p} (`Inf` above:
#' the fleet never reaches that unreliability); `bounds()` bounds on both.
#' Likelihood-ratio bounds on a B-life hold \eqn{p F_0(t) = q}{p F0(t) = q}
#' fixed; the upper bound is `Inf` where \eqn{p = q} lies inside the
#' likelihood-ratio interval of \eqn{p}.
#'
#' @param object,x An `"lfp_fit"`.
#' @param time,type,probs As for [predict.modes_fit()] and its kin.
#' @param p,conf,method,sides For `bounds()`: unreliabilities (or `time`),
#'   the confidence of the bounds asked for, `"lr"` or `"fisher"`, and
#'   `"two"` (the default), `"lower"` or `"upper"`, as for [bounds()].
#' @param parm,level For `confint()`: parameters and level.
#' @param digits Significant digits shown.
#' @param ... Not used.
#' @name lfp_fit
#' @md
#' @examples
#' # 2000 units, of which 5 % are defective; observed for 1000 hours
#' set.seed(1)
#' n <- 2000
#' defective <- runif(n) < 0.05
#' life <- ifelse(defective, rweibull(n, shape = 1.5, scale = 400), Inf)
#' d <- data.frame(hours = pmin(life, 1000), failed = life <= 1000)
#' fit <- mlfit(Surv(hours, failed) ~ 1, data = d, lfp = TRUE)
#' fit
#' confint(fit, "p")
#' bounds(fit, p = c(0.01, 0.03))
#' bounds(fit, time = 500)
NULL

# The engine's fit of the limited failure population of right-censored units.
lfp_engine <- function(fam, x, event, start = NULL) {
  ml_engine(x, ifelse(event == 1, x, Inf), dist = fam$name, form = "lfp", start = start)
}

#' Limited-failure-population fit (internal entry)
#' @param x,event Checked life values and status (1 failure, 0 suspension).
#' @param dist A family name.
#' @keywords internal
#' @noRd
lfp_fit <- function(x, event, dist = "weibull") {
  fam <- ls_family(dist, "limited-failure-population fits")
  free <- ls_free(fam)
  check_failures(x, event, fam$name, need = length(free) + 1L,
                 consequence = "the limited-failure-population likelihood has no finite maximum")
  r <- sum(event)
  n <- length(x)
  plain <- tryCatch(ml_engine(x, ifelse(event == 1, x, Inf), dist = fam$name),
                    `C++Error` = function(e) NULL)
  at_one <- function() {
    structure(class = c("mrrlife_not_identified", "error", "condition"), list(
      message = sprintf(paste0(
        "the share p of units that can fail is not identified: the likelihood is largest ",
        "at p = 1 (within its precision), where the model is the plain %s fit; ",
        "fit without `lfp`"), fam$label), call = NULL))
  }
  fit <- tryCatch(lfp_engine(fam, x, event), `C++Error` = function(e) e)
  if (inherits(fit, "error")) {
    if (!is.null(plain)) stop(at_one())
    stop(sprintf("the limited-failure-population %s fit did not reach a verified maximum: %s",
                 fam$label, conditionMessage(fit)), call. = FALSE)
  }
  theta <- fit$theta
  p <- stats::plogis(theta[[length(theta)]])
  if (p > 1 - 1e-6 || (!is.null(plain) && plain$loglik >= fit$loglik - 1e-9)) stop(at_one())
  mu <- theta[[1L]]
  sigma <- ls_sigma(fam, theta)
  structure(list(
    dist = fam$name, parameters = c(fam$to_user(mu, sigma), p = p),
    theta = theta, location_scale = c(mu = mu, sigma = sigma), loglik = fit$loglik,
    cov = fit$vcov, engine = fit,
    x = x, event = event, n = n, failures = as.integer(r), xname = "time"
  ), class = c("lfp_fit", "parametric_fit"))
}

#' @rdname lfp_fit
#' @export
print.lfp_fit <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  check_no_dots(...)
  cat(sprintf("Maximum likelihood: limited failure population, %s\n", family_of(x$dist)$label))
  cat_units(x)
  print.default(format(x$parameters, digits = digits), quote = FALSE)
  cat_loglik(x, digits)
  invisible(x)
}

lfp_log_survivor <- function(fam, theta, t) {
  lp <- stats::plogis(theta[[length(theta)]], log.p = TRUE)
  log1mexp(-(lp + ls_log_cdf(fam, t, theta[[1L]], ls_sigma(fam, theta))))
}

#' @rdname lfp_fit
#' @export
predict.lfp_fit <- function(object, time, type = c("reliability", "unreliability", "hazard",
                            "density"), ...) {
  type <- choose_arg(type, "type")
  check_no_dots(...)
  if (missing(time) || !is.numeric(time)) stop("`time` must be a numeric vector of lives", call. = FALSE)
  if (type %in% c("hazard", "density")) return(curve_values(object, time, type))
  lr <- lfp_log_survivor(family_of(object$dist), object$theta, as.double(time))
  if (type == "reliability") exp(lr) else -expm1(lr)
}

lfp_life <- function(fam, theta, q) {
  lp <- stats::plogis(theta[[length(theta)]], log.p = TRUE)
  out <- rep(Inf, length(q))
  ok <- log(q) < lp
  z <- family_base(fam)$q(log(q[ok]) - lp, log.p = TRUE)
  out[ok] <- family_unscale(fam, theta[[1L]] + ls_sigma(fam, theta) * z)
  out
}

#' @rdname lfp_fit
#' @export
quantile.lfp_fit <- function(x, probs = c(0.01, 0.1, 0.5), ...) {
  check_no_dots(...)
  check_probs(probs)
  life <- lfp_life(family_of(x$dist), x$theta, probs)
  names(life) <- paste0(format(100 * probs, trim = TRUE, digits = 7), "%")
  life
}

# Likelihood-ratio (or Wald) interval of working parameter j of an engine fit.
working_interval <- function(fit, j, level, method) {
  b <- ml_engine_bounds(fit, "coef", j, conf = level, method = method)
  c(b$lower, b$upper)
}

# The parameters of coef() at the working parameters (location, ln sigma
# where free, logit p).
lfp_user <- function(fam, theta) {
  c(fam$to_user(theta[[1L]], ls_sigma(fam, theta)), p = stats::plogis(theta[[length(theta)]]))
}

#' @rdname lfp_fit
#' @export
confint.lfp_fit <- function(object, parm, level = 0.95, method = c("lr", "fisher"), ...) {
  check_no_dots(...)
  method <- choose_arg(method, "method")
  check_conf(level, "level")
  fam <- family_of(object$dist)
  names_ <- names(object$parameters)
  if (missing(parm)) parm <- names_
  if (is.numeric(parm)) parm <- names_[parm]
  if (!is.character(parm) || anyNA(parm) || !all(parm %in% names_)) {
    stop(sprintf("`parm` must name parameters of the fit (%s)", paste(names_, collapse = ", ")),
         call. = FALSE)
  }
  th <- object$theta
  ci <- t(vapply(parm, function(nm) {
    j <- match(nm, names_)
    b <- working_interval(object$engine, j, level, method)
    sort(vapply(b, function(v) lfp_user(fam, replace(th, j, v))[[j]], numeric(1)))
  }, numeric(2)))
  a <- c(1 - level, 1 + level) / 2
  colnames(ci) <- paste(format(100 * a, trim = TRUE, scientific = FALSE, digits = 3), "%")
  ci
}

#' @rdname lfp_fit
#' @export
bounds.lfp_fit <- function(object, p = NULL, time = NULL, conf = 0.9,
                           method = c("lr", "fisher"), sides = c("two", "lower", "upper"), ...) {
  s <- bounds_settings(method, sides, conf, ..., known = names(formals()),
                       why = c(pivotal_only, logit_only))
  asked <- conf  # the bounds' own level; below, that of the two-sided interval
  method <- s$method; sides <- s$sides; conf <- s$level
  check_p_or_time(p, time)
  fam <- family_of(object$dist)
  th <- object$theta
  fit <- object$engine
  if (is.null(time)) {
    if (is.null(p)) p <- default_life_points
    check_unreliability(p)
    p <- as.double(p)
    est <- lfp_life(fam, th, p)
    p_low <- if (method == "lr") stats::plogis(working_interval(fit, length(th), conf, "lr")[1])
    b <- vapply(seq_along(p), function(i) {
      if (!is.finite(est[i])) return(c(NA, Inf))
      out <- engine_life_bounds(fit, p[i], conf, method)[, 1L]
      if (method == "lr" && p[i] >= p_low) out[2] <- Inf
      out
    }, numeric(2))
    return(life_bounds(list(p = p, estimate = est, lower = b[1, ], upper = b[2, ]), asked,
                       method, sides, life_floor = if (fam$positive) 0 else -Inf))
  }
  if (!is.numeric(time) || !length(time) || anyNA(time) || any(!is.finite(time))) {
    stop("`time` must hold finite lives", call. = FALSE)
  }
  time <- as.double(time)
  b <- engine_reliability_bounds(fit, time, conf, method)
  life_bounds(list(time = time, estimate = exp(lfp_log_survivor(fam, th, time)),
                   lower = b[1, ], upper = b[2, ]), asked, method, sides)
}

#' @rdname lfp_fit
#' @param xlim,ylim,main,xlab,ylab For `plot()`: the range of the life axis,
#'   of the unreliability axis in percent, and labels.
#' @details `plot()` draws the failures at their median ranks (among all
#'   units) and the fleet's distribution \eqn{p F_0(t)}{p F0(t)}, which
#'   bends towards the share \eqn{p} (dashed), on the probability paper of
#'   the family; `plot(fit, type = )` draws its reliability, hazard or
#'   density against time ([plot_life_curve]), and `ggplot2::autoplot()`
#'   draws either with 'ggplot2'.
#' @export
plot.lfp_fit <- function(x, xlim = NULL, ylim = NULL, main = NULL, xlab = NULL, ylab = NULL, ...) {
  if (curve_type_asked(...)) return(curve_from(environment(), sys.function(), FALSE, ...))
  check_no_dots(...)
  pd <- population_plot_data(x)
  paper <- life_paper(pd$fam, c(pd$time, pd$span), xlim,
                      if (is.null(ylim)) 100 * pd$ylim else ylim, pd$rank,
                      main = if (is.null(main)) sprintf("Limited failure population: %s",
                                                        family_of(x$dist)$label) else main,
                      xlab = if (is.null(xlab)) x$xname else xlab, ylab = ylab)
  grid <- paper_grid(paper)
  graphics::abline(h = family_axis(pd$fam, x$parameters[["p"]]), lty = 2, col = "grey45")
  graphics::points(pd$time, family_axis(pd$fam, pd$rank), pch = 19, cex = 0.8)
  graphics::lines(grid, family_axis(pd$fam, -expm1(lfp_log_survivor(family_of(x$dist), x$theta, grid))),
                  lwd = 2, col = "#1f5fa8")
  graphics::legend("topleft", c("failures", "fleet", sprintf("share that can fail, p = %s",
                                                             format(x$parameters[["p"]], digits = 3))),
                   pch = c(19, NA, NA), lty = c(NA, 1, 2), lwd = c(NA, 2, 1),
                   col = c("black", "#1f5fa8", "grey45"), bty = "n", cex = 0.85)
  invisible(x)
}
