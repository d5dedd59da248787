# References for the maximum-likelihood fits, independent of the package:
# survival::survreg() for the fit, and a profile likelihood written in R and
# solved with optimize() and uniroot() for the likelihood-ratio bounds.

# survreg() run to full convergence; estimates on (mu, ln sigma).
ml_survreg <- function(x, event, dist) {
  fit <- survival::survreg(survival::Surv(x, event) ~ 1, dist = dist,
                           control = survival::survreg.control(rel.tolerance = 1e-13,
                                                               maxiter = 200))
  list(mu = unname(coef(fit)), sigma = fit$scale, loglik = fit$loglik[2],
       cov = unname(vcov(fit)))
}

# The log-likelihood of the lives at (mu, ln sigma), written from the densities.
ml_loglik_r <- function(mu, s, x, event, dist) {
  sigma <- exp(s)
  if (dist == "weibull") {
    f <- dweibull(x, shape = 1 / sigma, scale = exp(mu), log = TRUE)
    S <- pweibull(x, shape = 1 / sigma, scale = exp(mu), lower.tail = FALSE, log.p = TRUE)
  } else {
    f <- dlnorm(x, mu, sigma, log = TRUE)
    S <- plnorm(x, mu, sigma, lower.tail = FALSE, log.p = TRUE)
  }
  sum(ifelse(event == 1, f, S))
}

# The profile log-likelihood where mu = mu_of(s) on a curve fixed by the
# quantity, maximised over s by optimize().
ml_profile_r <- function(mu_of, x, event, dist, s_hat) {
  optimize(function(s) ml_loglik_r(mu_of(s), s, x, event, dist),
           s_hat + c(-4, 4), maximum = TRUE, tol = 1e-12)$objective
}

# Likelihood-ratio bounds on a quantity v by uniroot() on each side of its
# estimate; `mu_of(v, s)` gives mu on the constraint, or NULL for v = ln sigma.
ml_lr_r <- function(ref, x, event, dist, v_hat, mu_of, conf, width) {
  s_hat <- log(ref$sigma)
  cut <- ref$loglik - qchisq(conf, 1) / 2
  prof <- if (is.null(mu_of)) {
    function(v) optimize(function(mu) ml_loglik_r(mu, v, x, event, dist),
                         ref$mu + c(-20, 20) * ref$sigma, maximum = TRUE, tol = 1e-12)$objective
  } else {
    function(v) ml_profile_r(function(s) mu_of(v, s), x, event, dist, s_hat)
  }
  side <- function(dir) {
    far <- v_hat + dir * width
    while (prof(far) > cut) far <- v_hat + 2 * (far - v_hat)
    uniroot(function(v) prof(v) - cut, sort(c(v_hat, far)), tol = 1e-13)$root
  }
  c(side(-1), side(1))
}

ml_q <- function(p, dist) if (dist == "weibull") log(-log(1 - p)) else qnorm(p)

# The class and attributes that say what a bounds() result holds, for
# comparing its numbers with a plain data frame.
bounds_kind <- c("class", "conf", "method", "sides", "scale")
