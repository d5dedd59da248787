# References for the maximum-likelihood fits of every family and of units
# in the general form: survreg() (with its names of the families), and a
# log-likelihood of (lower, upper, entry, weight) written from R's own
# distribution functions, maximised by optim() or profiled by optimize()
# and uniroot().

ml_survreg_dist <- c(weibull = "weibull", exponential = "exponential", lognormal = "lognormal",
                     loglogistic = "loglogistic", normal = "gaussian", logistic = "logistic",
                     sev = "extreme")

# survreg() of Surv(lower, upper, type = "interval2") with weights, run to
# full convergence; NA bounds for left- and right-censored units.
ml_survreg_general <- function(lower, upper, weight, dist, log_scale) {
  lo <- ifelse(is.finite(lower) & (!log_scale | lower > 0), lower, NA)
  hi <- ifelse(is.finite(upper), upper, NA)
  fit <- survival::survreg(survival::Surv(lo, hi, type = "interval2") ~ 1, weights = weight,
                           dist = ml_survreg_dist[[dist]],
                           control = survival::survreg.control(rel.tolerance = 1e-13, maxiter = 200))
  list(mu = unname(coef(fit)), sigma = fit$scale, loglik = fit$loglik[2], cov = unname(vcov(fit)),
       fit = fit)
}

# The log-likelihood of units with left truncation, Weibull or lognormal,
# from dweibull/pweibull and dlnorm/plnorm.
ml_truncated_loglik <- function(mu, s, lower, upper, entry, dist) {
  sigma <- exp(s)
  d <- if (dist == "weibull") function(t) dweibull(t, 1 / sigma, exp(mu), log = TRUE)
       else function(t) dlnorm(t, mu, sigma, log = TRUE)
  S <- if (dist == "weibull") function(t) pweibull(t, 1 / sigma, exp(mu), lower.tail = FALSE, log.p = TRUE)
       else function(t) plnorm(t, mu, sigma, lower.tail = FALSE, log.p = TRUE)
  exact <- lower == upper
  sum(ifelse(exact, d(lower), S(lower))) - sum(S(entry[entry > 0]))
}
