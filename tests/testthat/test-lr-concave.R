# Likelihood-ratio bounds on lives along a run of p, where the log-likelihood
# is concave (the bounds found as tangent points of the cut, from the last
# bounds) and where left truncation makes it not so (the searched, checked
# profile), against the profile of a log-likelihood written here from R's
# own distribution functions, maximised by optimize() and cut by uniroot().

# ln F, ln S and ln f of t for a family on ln t at (mu, sigma)
concave_family <- function(dist, mu, sigma) {
  switch(dist,
    weibull = list(
      F = function(t) pweibull(t, 1 / sigma, exp(mu), log.p = TRUE),
      S = function(t) pweibull(t, 1 / sigma, exp(mu), lower.tail = FALSE, log.p = TRUE),
      f = function(t) dweibull(t, 1 / sigma, exp(mu), log = TRUE),
      q = function(p) log(-log1p(-p))),
    lognormal = list(
      F = function(t) plnorm(t, mu, sigma, log.p = TRUE),
      S = function(t) plnorm(t, mu, sigma, lower.tail = FALSE, log.p = TRUE),
      f = function(t) dlnorm(t, mu, sigma, log = TRUE),
      q = function(p) qnorm(p)),
    loglogistic = list(
      F = function(t) plogis(log(t), mu, sigma, log.p = TRUE),
      S = function(t) plogis(log(t), mu, sigma, lower.tail = FALSE, log.p = TRUE),
      f = function(t) dlogis(log(t), mu, sigma, log = TRUE) - log(t),
      q = function(p) qlogis(p)))
}

# The log-likelihood of (lower, upper, entry, weight): exact where lower ==
# upper, right-censored where upper is Inf, left-censored where lower is 0,
# an interval otherwise; less ln S(entry) where entry > 0.
concave_loglik <- function(dist, mu, s, lower, upper, entry, weight) {
  g <- concave_family(dist, mu, exp(s))
  exact <- lower == upper
  right <- !exact & upper == Inf
  left <- !exact & lower == 0
  mid <- !exact & !right & !left
  term <- numeric(length(lower))
  term[exact] <- g$f(lower[exact])
  term[right] <- g$S(lower[right])
  term[left] <- g$F(upper[left])
  lf_u <- g$F(upper[mid])
  lf_l <- g$F(lower[mid])
  term[mid] <- lf_u + log(-expm1(lf_l - lf_u))
  term[entry > 0] <- term[entry > 0] - g$S(entry[entry > 0])
  sum(weight * term)
}

# The 90 % bounds on the life at p from the profile over s with
# mu = ln t - sigma q_p.
concave_profile_bounds <- function(dist, fit, p, lower, upper, entry, weight) {
  mu0 <- fit$location_scale[["mu"]]
  s0 <- log(fit$location_scale[["sigma"]])
  qp <- concave_family(dist, 0, 1)$q(p)
  ll <- function(s, v) {
    x <- concave_loglik(dist, v - exp(s) * qp, s, lower, upper, entry, weight)
    if (is.finite(x)) x else -1e300
  }
  prof <- function(v) optimize(ll, s0 + c(-1.5, 1.5), v = v, maximum = TRUE, tol = 1e-12)$objective
  top <- concave_loglik(dist, mu0, s0, lower, upper, entry, weight)
  exp(brute_profile(prof, top, mu0 + exp(s0) * qp, 2, 0.9))
}

test_that("LR bounds on lives along p agree with a profile written here, concave or truncated", {
  withr::with_seed(31, {
    n <- 60
    t <- rweibull(n, 1.7, 500)
    insp <- c(0, 150, 300, 450, 700, Inf)
    cell <- findInterval(t, insp)
    entry <- ifelse(runif(n) < 0.5, runif(n, 0, 120), 0)
  })
  # censored at 800, weights 1 to 3
  right <- list(lower = pmin(t, 800), upper = ifelse(t <= 800, t, Inf), entry = rep(0, n),
                weight = rep(1:3, length.out = n))
  # inspections: intervals, the first of them left-censored, the last right-censored
  inspected <- list(lower = insp[cell], upper = insp[cell + 1], entry = rep(0, n),
                    weight = rep(1, n))
  # exact lives, the early ones seen only as failed before 150
  left <- list(lower = ifelse(t < 150, 0, t), upper = ifelse(t < 150, 150, t), entry = rep(0, n),
               weight = rep(1, n))
  seen <- t > entry
  truncated <- list(lower = pmin(t, 800)[seen], upper = ifelse(t <= 800, t, Inf)[seen],
                    entry = entry[seen], weight = rep(1, sum(seen)))
  cases <- list(list("weibull", right), list("lognormal", inspected), list("loglogistic", left),
                list("weibull", inspected), list("weibull", truncated), list("lognormal", truncated))
  p <- seq(0.02, 0.98, by = 0.04)
  check <- c(1, 2, 13, 25)
  for (case in cases) {
    dist <- case[[1]]
    u <- case[[2]]
    label <- sprintf("%s, %s", dist, if (any(u$entry > 0)) "truncated" else "not truncated")
    d <- data.frame(lo = ifelse(u$lower > 0, u$lower, NA), hi = ifelse(is.finite(u$upper), u$upper, NA),
                    entry = u$entry, exit = u$lower, status = as.numeric(u$lower == u$upper),
                    w = u$weight)
    fit <- if (any(u$entry > 0)) {
      mlfit(Surv(entry, exit, status) ~ 1, data = d, dist = dist, weights = w)
    } else {
      mlfit(Surv(lo, hi, type = "interval2") ~ 1, data = d, dist = dist, weights = w)
    }
    b <- bounds(fit, p = p, method = "lr")
    for (i in check) {
      ref <- concave_profile_bounds(dist, fit, p[i], u$lower, u$upper, u$entry, u$weight)
      expect_equal(c(b$lower[i], b$upper[i]), ref, tolerance = 1e-7,
                   label = sprintf("%s at p = %g", label, p[i]))
    }
    # a bound alone, without the run before it, is the same bound
    one <- bounds(fit, p = p[13], method = "lr")
    expect_equal(c(one$lower, one$upper), c(b$lower[13], b$upper[13]), tolerance = 1e-9, label = label)
  }
})

test_that("the bounds of a large fit are the same on any number of threads", {
  withr::with_seed(28, t <- rweibull(20000, 1.5, 100))
  fit <- mlfit(pmin(t, 150), as.numeric(t <= 150), dist = "lognormal")
  p <- seq(0.02, 0.98, by = 0.04)
  one <- withr::with_options(list(mrrlife.threads = 1), bounds(fit, p = p, method = "lr"))
  three <- withr::with_options(list(mrrlife.threads = 3L), bounds(fit, p = p, method = "lr"))
  expect_identical(three, one)
  # and the same as the bound found alone, to the tolerance of the search
  alone <- withr::with_options(list(mrrlife.threads = 1), bounds(fit, p = p[20], method = "lr"))
  expect_equal(c(alone$lower, alone$upper), c(one$lower[20], one$upper[20]), tolerance = 1e-9)
  for (bad in list(0, 2.5, "4", c(1, 2), NA)) {
    expect_error(withr::with_options(list(mrrlife.threads = bad), bounds(fit, p = 0.1, method = "lr")),
                 "mrrlife.threads")
  }
})
