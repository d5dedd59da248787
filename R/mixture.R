# Two-component mixtures of one family, F(t) = w F1(t) + (1 - w) F2(t),
# fitted by maximum likelihood from several starts.

#' Two-component mixture
#'
#' A sample of two populations (a probability plot with a clear kink) has
#' the distribution \eqn{F(t) = w F_1(t) + (1 - w) F_2(t)}{F(t) = w F1(t) + (1 - w) F2(t)},
#' both components of one family. `mlfit(..., mixture = 2)` fits it by
#' maximum likelihood on \eqn{(\mathrm{logit}\, w, \mu_1, \ln\sigma_1, \mu_2, \ln\sigma_2)}{(logit w, mu1, ln sigma1, mu2, ln sigma2)}
#' from several starts: straight lines fitted by least squares to the two
#' arms of the probability plot (the failures split at each of several
#' points), and those starts improved by EM steps. From each start the
#' compiled maximum-likelihood engine runs Newton's method with analytic
#' derivatives; each maximum is verified (negative definite Hessian,
#' vanishing Newton step) and must
#' give each component at least two failures in expectation (a component
#' shrunk onto one failure, or onto tied failures, is a spike of a
#' likelihood without bound, not a fit). The best is reported, with the
#' number of distinct maxima the starts reached. The components are ordered
#' by location (component 1 the earlier), so the labels do not switch.
#' At least six failures at six lives or more are needed.
#'
#' `coef()` gives `w` and each component's parameters (suffixed `1` and
#' `2`); `logLik()` has 5 degrees of freedom (fewer for families of fixed
#' shape); `predict()` and `quantile()` give reliability and B-lives;
#' `bounds()` bounds on both: likelihood-ratio bounds from the engine's
#' verified profile of the mixture's likelihood with the B-life or the
#' reliability held fixed, or Fisher bounds by the delta method (on the log
#' of the life for a family on ln t, on the log-odds of the reliability);
#' `plot()` draws the failures at their median ranks and the fitted
#' curve, with the two components dashed, on the family's paper.
#'
#' @param object,x A `"mixture_fit"`.
#' @param time,type,probs As for [predict.modes_fit()].
#' @param p,conf,method,sides For `bounds()`: unreliabilities (or `time`),
#'   the confidence of the bounds asked for, `"lr"` or `"fisher"`, and
#'   `"two"` (the default), `"lower"` or `"upper"`, as for [bounds()].
#' @param xlim,ylim,main,xlab,ylab For `plot()`, as for [plot.modes_fit()].
#' @param digits Significant digits shown.
#' @param ... For `plot()`: graphical parameters for the points; not used otherwise.
#' @name mixture_fit
#' @md
#' @examples
#' set.seed(2)
#' life <- c(rweibull(40, shape = 4, scale = 50), rweibull(60, shape = 1.2, scale = 400))
#' d <- data.frame(hours = pmin(life, 600), failed = life <= 600)
#' fit <- mlfit(Surv(hours, failed) ~ 1, data = d, mixture = 2)
#' fit
#' quantile(fit, 0.1)
#' bounds(fit, p = 0.1)
#' plot(fit)
NULL

mixture_parts <- function(fam, theta) {
  k <- length(ls_free(fam))
  list(lw = stats::plogis(theta[[1L]], log.p = TRUE),
       lw2 = stats::plogis(-theta[[1L]], log.p = TRUE),
       c1 = theta[1L + seq_len(k)], c2 = theta[1L + k + seq_len(k)])
}

log_add <- function(a, b) {
  m <- pmax(a, b)
  ifelse(is.finite(m), m + log1p(exp(-abs(a - b))), m)
}

# Per-unit log contributions of each component (with its weight).
# The parameters of coef() at the working parameters (logit w, then each
# component's location and ln sigma where free).
mixture_user <- function(fam, theta) {
  m <- mixture_parts(fam, theta)
  p1 <- fam$to_user(m$c1[[1L]], ls_sigma(fam, m$c1))
  p2 <- fam$to_user(m$c2[[1L]], ls_sigma(fam, m$c2))
  c(w = exp(m$lw), stats::setNames(p1, paste0(names(p1), "1")),
    stats::setNames(p2, paste0(names(p2), "2")))
}

mixture_terms <- function(fam, x, event, theta) {
  m <- mixture_parts(fam, theta)
  f <- event == 1
  term <- function(th) {
    mu <- th[[1L]]
    sigma <- ls_sigma(fam, th)
    out <- numeric(length(x))
    out[f] <- ls_log_density(fam, x[f], mu, sigma)
    out[!f] <- ls_log_survivor(fam, x[!f], mu, sigma)
    out
  }
  list(a = m$lw + term(m$c1), b = m$lw2 + term(m$c2))
}

# Expected failures of each component at theta.
mixture_shares <- function(fam, x, event, theta) {
  tr <- mixture_terms(fam, x, event, theta)
  r <- exp(tr$a - log_add(tr$a, tr$b))
  f <- event == 1
  c(sum(r[f]), sum(1 - r[f]))
}

# Starts: least-squares lines on the two arms of the probability plot.
mixture_starts <- function(fam, x, event) {
  pts <- ranked_failures(fam, x, event)
  u <- pts$u
  y <- pts$y
  rank <- pts$rank
  r <- length(u)
  line <- function(i) {
    if (!is.null(fam$fixed_sigma)) return(mean(u[i]) - fam$fixed_sigma * mean(y[i]))
    b <- stats::cov(u[i], y[i]) / stats::var(y[i])
    b <- max(b, 0.05 * stats::sd(u))
    c(mean(u[i]) - b * mean(y[i]), log(b))
  }
  splits <- unique(round(r * c(0.25, 0.4, 0.5, 0.6, 0.75)))
  splits <- splits[splits >= 3L & splits <= r - 3L]
  lapply(splits, function(s) {
    w <- min(max(rank[s], 0.05), 0.95)
    c(stats::qlogis(w), line(seq_len(s)), line((s + 1L):r))
  })
}

# EM steps from a start: responsibilities, then each component's weighted
# censored fit by the engine.
mixture_em <- function(fam, x, event, theta, steps = 20L) {
  upper <- ifelse(event == 1, x, Inf)
  for (s in seq_len(steps)) {
    tr <- mixture_terms(fam, x, event, theta)
    r <- exp(tr$a - log_add(tr$a, tr$b))
    if (!all(is.finite(r))) break
    m <- mixture_parts(fam, theta)
    fit1 <- ml_engine(x, upper, weight = r, dist = fam$name, start = m$c1)
    fit2 <- ml_engine(x, upper, weight = 1 - r, dist = fam$name, start = m$c2)
    w <- min(max(mean(r), 1e-6), 1 - 1e-6)
    theta <- c(stats::qlogis(w), fit1$theta, fit2$theta)
  }
  unname(theta)
}

#' Two-component mixture fit (internal entry)
#' @param x,event Checked life values and status.
#' @param dist A family name.
#' @keywords internal
#' @noRd
mixture_fit <- function(x, event, dist = "weibull") {
  fam <- ls_family(dist, "mixtures")
  k <- length(ls_free(fam))
  r <- sum(event)
  if (r < 6L || length(unique(x[event == 1])) < 6L) {
    stop(sprintf(paste("`event`: a two-component %s mixture needs at least 6 failures at 6",
                       "different lives or more; there are %s at %d"),
                 fam$label, count_of(r, "failure"), length(unique(x[event == 1]))), call. = FALSE)
  }
  rr <- mixture_starts(fam, x, event)
  starts <- c(rr, lapply(rr, function(s) tryCatch(mixture_em(fam, x, event, s),
                                                  error = function(e) s)))
  upper <- ifelse(event == 1, x, Inf)
  res <- lapply(starts, function(s) {
    tryCatch(ml_engine(x, upper, dist = fam$name, form = "mixture", start = s, own_starts = FALSE),
             `C++Error` = function(e) NULL)
  })
  ok <- Filter(function(z) !is.null(z) && all(mixture_shares(fam, x, event, z$theta) >= 2), res)
  if (!length(ok)) {
    stop(sprintf(paste("the two-component %s mixture did not reach a verified maximum with",
                       "two failures or more in each component from any of %d starts"),
                 fam$label, length(starts)), call. = FALSE)
  }
  values <- vapply(ok, `[[`, numeric(1), "loglik")
  best <- ok[[which.max(values)]]
  theta <- unname(best$theta)
  cov <- unname(best$vcov)
  m <- mixture_parts(fam, theta)
  if (m$c1[[1L]] > m$c2[[1L]]) {
    theta <- c(-theta[[1L]], m$c2, m$c1)
    perm <- c(1L, 1L + k + seq_len(k), 1L + seq_len(k))
    cov <- cov[perm, perm]
    cov[1L, -1L] <- -cov[1L, -1L]
    cov[-1L, 1L] <- -cov[-1L, 1L]
    m <- mixture_parts(fam, theta)
  }
  names(theta) <- c("logit_w", paste0(ls_free(fam), "1"), paste0(ls_free(fam), "2"))
  dimnames(cov) <- list(names(theta), names(theta))
  distinct <- sum(!duplicated(round(sort(values, decreasing = TRUE), 5)))
  structure(list(
    dist = fam$name, theta = theta, cov = cov, loglik = best$loglik, engine = best,
    parameters = mixture_user(fam, theta),
    starts = length(starts), maxima = distinct,
    best_gap = if (length(values) > 1L) best$loglik - sort(values, decreasing = TRUE)[2L] else NA,
    x = x, event = event, n = length(x), failures = as.integer(r), xname = "time"
  ), class = c("mixture_fit", "parametric_fit"))
}

#' @rdname mixture_fit
#' @export
print.mixture_fit <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  check_no_dots(...)
  cat(sprintf("Maximum likelihood: mixture of two %s distributions\n", family_of(x$dist)$label))
  cat_units(x)
  print.default(format(x$parameters, digits = digits), quote = FALSE)
  cat_loglik(x, digits)
  cat(if (x$maxima > 1L) {
    sprintf("%d starts reached %d different maxima; the best is shown\n", x$starts, x$maxima)
  } else {
    sprintf("All %d starts that converged reached this maximum\n", x$starts)
  })
  invisible(x)
}

mixture_log_survivor <- function(fam, theta, t) mixture_log_tail(fam, theta, t, FALSE)

mixture_log_cdf <- function(fam, theta, t) mixture_log_tail(fam, theta, t, TRUE)

# ln of a tail of the mixture, the log of the weighted sum of the members'
# tails; where it is near 1 that sum keeps only its absolute precision, so
# there it is 1 less the other tail, whose log keeps its relative one.
mixture_log_tail <- function(fam, theta, t, lower) {
  m <- mixture_parts(fam, theta)
  sum_of <- function(lower) {
    s <- function(th) {
      if (lower) ls_log_cdf(fam, t, th[[1L]], ls_sigma(fam, th))
      else ls_log_survivor(fam, t, th[[1L]], ls_sigma(fam, th))
    }
    log_add(m$lw + s(m$c1), m$lw2 + s(m$c2))
  }
  out <- sum_of(lower)
  near <- !is.na(out) & out > log(0.5)
  if (any(near)) {
    other <- sum_of(!lower)[near]
    out[near] <- log1mexp(-other)
  }
  out
}

#' @rdname mixture_fit
#' @export
predict.mixture_fit <- function(object, time, type = c("reliability", "unreliability", "hazard",
                                "density"), ...) {
  type <- choose_arg(type, "type")
  check_no_dots(...)
  if (missing(time) || !is.numeric(time)) stop("`time` must be a numeric vector of lives", call. = FALSE)
  if (type %in% c("hazard", "density")) return(curve_values(object, time, type))
  fam <- family_of(object$dist)
  if (type == "reliability") exp(mixture_log_survivor(fam, object$theta, as.double(time)))
  else exp(mixture_log_cdf(fam, object$theta, as.double(time)))
}

#' @rdname mixture_fit
#' @export
quantile.mixture_fit <- function(x, probs = c(0.01, 0.1, 0.5), ...) {
  check_no_dots(...)
  check_probs(probs)
  fam <- family_of(x$dist)
  m <- mixture_parts(fam, x$theta)
  life <- vapply(probs, function(p) {
    # between the components' lives at p (F is a weighted mean of theirs)
    b <- range(vapply(list(m$c1, m$c2), function(th) {
      family_quantile(fam, p, th[[1L]], ls_sigma(fam, th))
    }, numeric(1)))
    if (b[1] == b[2]) return(b[1])
    g <- function(t) mixture_log_cdf(fam, x$theta, t) - log(p)
    stats::uniroot(g, b, tol = 4 * .Machine$double.eps * max(abs(b)), maxiter = 500L)$root
  }, numeric(1))
  names(life) <- paste0(format(100 * probs, trim = TRUE, digits = 7), "%")
  life
}

#' @rdname mixture_fit
#' @export
bounds.mixture_fit <- function(object, p = NULL, time = NULL, conf = 0.9,
                               method = c("lr", "fisher"), sides = c("two", "lower", "upper"), ...) {
  s <- bounds_settings(method, sides, conf, ..., known = names(formals()),
                       why = c(pivotal_only, logit_only))
  asked <- conf  # the bounds' own level; below, that of the two-sided interval
  method <- s$method; sides <- s$sides; conf <- s$level
  check_p_or_time(p, time)
  fam <- family_of(object$dist)
  if (is.null(time)) {
    if (is.null(p)) p <- default_life_points
    check_unreliability(p)
    p <- as.double(p)
    b <- engine_life_bounds(object$engine, p, conf, method)
    return(life_bounds(list(p = p, estimate = unname(quantile(object, p)), lower = b[1, ], upper = b[2, ]),
                       asked, method, sides, life_floor = if (fam$positive) 0 else -Inf))
  }
  if (!is.numeric(time) || !length(time) || anyNA(time) || any(!is.finite(time))) {
    stop("`time` must hold finite lives", call. = FALSE)
  }
  time <- as.double(time)
  b <- engine_reliability_bounds(object$engine, time, conf, method)
  life_bounds(list(time = time, estimate = predict(object, time), lower = b[1, ], upper = b[2, ]),
              asked, method, sides)
}

#' @rdname mixture_fit
#' @export
plot.mixture_fit <- function(x, xlim = NULL, ylim = NULL, main = NULL, xlab = NULL,
                             ylab = NULL, ...) {
  if (curve_type_asked(...)) return(curve_from(environment(), sys.function(), FALSE, ...))
  fam <- family_of(x$dist)
  o <- order(x$x, -x$event)
  t <- x$x[o][x$event[o] == 1]
  rank <- medianRank(x$event[o])
  paper <- life_paper(fam, c(t, quantile(x, c(0.01, 0.99))), xlim, ylim, rank,
                      main = if (is.null(main)) sprintf("Mixture of two: %s", fam$label) else main,
                      xlab = if (is.null(xlab)) x$xname else xlab, ylab = ylab)
  grid <- paper_grid(paper)
  # graphical parameters for the points; an unknown one is warned of by points()
  do.call(graphics::points, c(list(t, family_axis(fam, rank)),
                              utils::modifyList(list(pch = 19, cex = 0.8), list(...))))
  m <- mixture_parts(fam, x$theta)
  for (th in list(m$c1, m$c2)) {
    graphics::lines(grid, family_axis(fam, ls_log_cdf(fam, grid, th[[1L]], ls_sigma(fam, th)),
                                      log.p = TRUE), lty = 2, col = "grey45")
  }
  graphics::lines(grid, family_axis(fam, mixture_log_cdf(fam, x$theta, grid), log.p = TRUE),
                  lwd = 2, col = "#1f5fa8")
  graphics::legend("topleft", c("failures", "mixture", "components"), pch = c(19, NA, NA),
                   lty = c(NA, 1, 2), lwd = c(NA, 2, 1), col = c("black", "#1f5fa8", "grey45"),
                   bty = "n", cex = 0.85)
  invisible(x)
}
