# Stress-strength interference: the probability that a stress drawn from
# one life distribution exceeds a strength drawn from another.

#' A distribution of the family table at given parameters
#'
#' A life distribution that was not fitted, for [stress_strength()] and
#' the functions of a fit's curve ([hazard()], [mean_life()],
#' [conditional_reliability()], [predict()]).
#'
#' @param dist A family of the table (`"weibull"`, `"lognormal3"`, ...).
#' @param ... The family's parameters by name, as [coef()] gives them for
#'   a fit (`eta`, `beta`; `mu`, `sigma`; `theta`; and `t0` for a threshold).
#' @return A `"life_distribution"` object.
#' @md
#' @examples
#' life_distribution("weibull", eta = 40, beta = 4)
#' life_distribution("lognormal3", mu = 1.8, sigma = 0.25, t0 = 50)
#' @export
life_distribution <- function(dist, ...) {
  fam <- family_of(dist)
  par <- c(...)
  extra <- setdiff(names(par), fam$params)
  if (length(extra)) {
    stop(sprintf("%s: not a parameter of the %s distribution (%s)",
                 paste0("`", extra, "`", collapse = ", "), fam$label,
                 paste0("`", fam$params, "`", collapse = ", ")), call. = FALSE)
  }
  if (!is.numeric(par) || is.null(names(par)) || !setequal(names(par), fam$params) ||
      anyDuplicated(names(par)) || any(!is.finite(par))) {
    stop(sprintf("the parameters of a %s distribution are %s, each a finite number", fam$label,
                 paste0("`", fam$params, "`", collapse = ", ")), call. = FALSE)
  }
  par <- par[fam$params]
  ls <- suppressWarnings(family_location_scale(fam, par))
  if (!all(is.finite(ls)) || !(ls[["sigma"]] > 0) ||
      (!is.null(fam$fixed_sigma) && par[[1L]] <= 0 && fam$log_scale)) {
    stop(sprintf("the parameters of the %s distribution are out of range", fam$label),
         call. = FALSE)
  }
  structure(list(dist = fam$name, parameters = par, location_scale = ls,
                 t0 = if (fam$threshold) par[["t0"]] else 0), class = "life_distribution")
}

#' @exportS3Method NULL
life_curve.life_distribution <- function(fit) {
  ls <- fit$location_scale
  family_curve(fit$dist, ls[["mu"]], ls[["sigma"]], fit$t0)
}

#' @export
print.life_distribution <- function(x, ...) {
  check_no_dots(...)
  cat(sprintf("%s distribution: %s\n", cap_first(family_of(x$dist)$label),
              paste(names(x$parameters), format(x$parameters), sep = " = ", collapse = ", ")))
  invisible(x)
}

#' @export
coef.life_distribution <- function(object, ...) {
  check_no_dots(...)
  object$parameters
}

#' @export
quantile.life_distribution <- function(x, probs = c(0.01, 0.1, 0.5), ...) {
  check_no_dots(...)
  check_probs(probs)
  stats::setNames(life_curve(x)$quantile(probs), probs_names(probs))
}

#' Stress-strength interference
#'
#' The probability that the stress exceeds the strength,
#' \eqn{P(X > Y) = \int f_Y(y) R_X(y) dy}{P(X > Y) = integral of f_Y(y) R_X(y) dy},
#' for independent stress \eqn{X} and strength \eqn{Y}, each a fit or a
#' distribution given with [life_distribution()]. The integral runs over
#' the standardised variable \eqn{z} of the distribution named by `over`
#' (its density times the other's survivor or distribution function, on
#' the whole line, by [stats::integrate()] to a relative tolerance of
#' 2e-14), so that the two ways round agree to rounding; a fit that is not
#' one distribution of the table (modes, a mixture) is integrated over
#' time. For two normal distributions the closed form
#' \eqn{\Phi((\mu_X - \mu_Y) / \sqrt{\sigma_X^2 + \sigma_Y^2})}{pnorm((muX - muY) / sqrt(sigmaX^2 + sigmaY^2))}
#' is given beside it as a check. `plot()` draws the two densities and
#' their overlap.
#'
#' @param stress,strength Fits, or distributions from [life_distribution()].
#' @param over `"strength"` (the default) or `"stress"`: the distribution
#'   integrated over.
#' @param ... Not used (an error if given).
#' @return A `"stress_strength"` object: `probability`, `closed_form` (for
#'   two normals, else `NULL`), `stress`, `strength`.
#' @md
#' @examples
#' ss <- stress_strength(life_distribution("weibull", eta = 40, beta = 4),
#'                       life_distribution("lognormal3", mu = 1.8, sigma = 0.25, t0 = 50))
#' ss
#' plot(ss)
#' stress_strength(life_distribution("normal", mu = 50, sigma = 5),
#'                 life_distribution("normal", mu = 80, sigma = 7))
#' @export
stress_strength <- function(stress, strength, over = c("strength", "stress"), ...) {
  check_no_dots(...)
  over <- choose_arg(over, "over")
  cs <- life_curve_of(stress, "stress")
  cy <- life_curve_of(strength, "strength")
  p <- if (over == "strength") {
    interference(cy, function(t) exp(cs$log_survivor(t)), "strength")
  } else {
    interference(cs, function(t) -expm1(cy$log_survivor(t)), "stress")
  }
  closed <- NULL
  if (!is.null(cs$family) && !is.null(cy$family) &&
      cs$family$fam$name == "normal" && cy$family$fam$name == "normal") {
    closed <- stats::pnorm((cs$family$mu - cy$family$mu) /
                             sqrt(cs$family$sigma^2 + cy$family$sigma^2))
  }
  structure(list(probability = p, closed_form = closed, stress = stress, strength = strength,
                 over = over), class = "stress_strength")
}

life_curve_of <- function(x, arg) {
  cv <- tryCatch(life_curve(x), error = function(e) {
    stop(sprintf("`%s` must be a fit or a distribution from life_distribution()", arg),
         call. = FALSE)
  })
  cv
}

# The integral of the density of `outer` times `inner(t)`: over z on the
# whole line for a distribution of the table, over t otherwise.
interference <- function(outer, inner, what) {
  run <- function(f, a, b) {
    r <- stats::integrate(f, a, b, rel.tol = 2e-14, abs.tol = 0, subdivisions = 2000L,
                          stop.on.error = FALSE)
    if (r$message != "OK") {
      stop(sprintf("the stress-strength integral over the %s did not converge: %s", what,
                   r$message), call. = FALSE)
    }
    r$value
  }
  fd <- outer$family
  if (!is.null(fd)) {
    base <- family_base(fd$fam)
    on_z <- function(z) {
      t <- family_unscale(fd$fam, fd$mu + fd$sigma * z, fd$t0)
      out <- base$d(z) * inner(t)
      out[base$d(z) == 0] <- 0
      out
    }
    return(run(on_z, -Inf, Inf))
  }
  on_t <- function(t) exp(outer$log_density(t)) * inner(t)
  med <- outer$quantile(0.5)
  run(on_t, outer$lower, med) + run(on_t, med, Inf)
}

#' @export
print.stress_strength <- function(x, digits = 10, ...) {
  check_no_dots(...)
  cat("Stress-strength interference: P(stress > strength) =",
      format(x$probability, digits = digits), "\n")
  if (!is.null(x$closed_form)) {
    cat("  closed form of two normals:", format(x$closed_form, digits = digits), "\n")
  }
  invisible(x)
}

#' @rdname stress_strength
#' @param x A `"stress_strength"` object.
#' @param main,xlab,ylab Title and axis labels; `NULL` for the defaults.
#' @export
plot.stress_strength <- function(x, main = NULL, xlab = NULL, ylab = NULL, ...) {
  check_no_dots(...)
  cs <- life_curve(x$stress)
  cy <- life_curve(x$strength)
  lo <- min(cs$quantile(1e-3), cy$quantile(1e-3))
  hi <- max(cs$quantile(1 - 1e-3), cy$quantile(1 - 1e-3))
  t <- seq(lo, hi, length.out = 501)
  fs <- exp(cs$log_density(t))
  fy <- exp(cy$log_density(t))
  op <- graphics::par(mar = c(4.5, 4.5, 3, 1))
  on.exit(graphics::par(op))
  graphics::plot(t, fs, type = "n", ylim = c(0, 1.12 * max(fs, fy)), xlab = if (is.null(xlab)) "Value" else xlab,
                 ylab = if (is.null(ylab)) "Density" else ylab,
                 main = if (is.null(main)) sprintf("Stress-strength: P(stress > strength) = %s",
                                                   format(x$probability, digits = 4)) else main)
  graphics::polygon(c(t, rev(t)), c(pmin(fs, fy), rep(0, length(t))), col = "#fdae6b",
                    border = NA)
  graphics::lines(t, fs, col = "#d94801", lwd = 2)
  graphics::lines(t, fy, col = "#2171b5", lwd = 2)
  graphics::legend(emptiest_corner(c(t, t), c(fs, fy), range(t), c(0, 1.12 * max(fs, fy))),
                   bty = "n", lwd = c(2, 2, NA), pch = c(NA, NA, 15),
                   pt.cex = 2, col = c("#d94801", "#2171b5", "#fdae6b"),
                   legend = c("stress", "strength", "overlap"))
  invisible(x)
}
