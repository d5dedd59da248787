# Threshold families by maximum likelihood: the interior local maximum of
# the profile over t0 against optimize() over survreg fits of t - t0, the
# density log-likelihood across families, scale equivariance, the edge
# treatments (a likelihood without interior maximum, the exponential's t0 at
# the smallest failure, no maximum), and the covariance and bounds at an
# interior maximum against a Hessian and profiles written here.

# The profile log-likelihood of the life above t0 (survreg's log-likelihood
# is that of the density of t - t0, the density of t).
threshold_profile <- function(x, e, plain) {
  function(t0) survival::survreg(
    survival::Surv(x - t0, e) ~ 1, dist = plain,
    control = survival::survreg.control(rel.tolerance = 1e-13, maxiter = 200))$loglik[2]
}

# The log-likelihood of the three-parameter Weibull (or lognormal) at
# (mu, ln sigma, t0).
weibull3_loglik <- function(p, x, e, dist = "weibull3") {
  v <- x - p[3]
  if (any(v[e == 1] <= 0)) return(-Inf)
  if (dist == "weibull3") {
    # written out: dweibull() warns at the far trial points of optim()
    sh <- 1 / exp(p[2])
    zv <- (log(pmax(v, 1e-300)) - p[1]) * sh
    f <- log(sh) + (sh - 1) * log(pmax(v, 1e-300)) - sh * p[1] - exp(zv)
    S <- ifelse(v > 0, -exp(zv), 0)
  } else {
    f <- dlnorm(pmax(v, 1e-300), p[1], exp(p[2]), log = TRUE)
    S <- plnorm(pmax(v, 0), p[1], exp(p[2]), lower.tail = FALSE, log.p = TRUE)
  }
  ll <- sum(ifelse(e == 1, f, S))
  if (is.nan(ll)) -Inf else ll
}

censored_sample <- function() {
  withr::with_seed(31, {
    t <- 50 + rweibull(60, 2.5, 100)
    cens <- 50 + runif(60, 60, 250)
  })
  list(x = pmin(t, cens), e = as.numeric(t <= cens))
}

test_that("an interior maximum over t0 agrees with optimize() over survreg fits of t - t0", {
  d <- censored_sample()
  x <- d$x
  e <- d$e
  for (dist in c("weibull3", "lognormal3", "loglogistic3")) {
    plain <- sub("3$", "", dist)
    prof <- threshold_profile(x, e, plain)
    ref <- optimize(prof, c(-300, min(x[e == 1]) - 1e-6), maximum = TRUE, tol = 1e-10)
    fit <- mlfit(x, e, dist = dist)
    expect_equal(fit$parameters[["t0"]], ref$maximum, tolerance = 1e-5, label = dist)
    expect_equal(fit$loglik, ref$objective, tolerance = 1e-9, label = dist)
    expect_identical(attr(logLik(fit), "df"), 3L)
    expect_null(fit$note)
    # the life and the reliability above t0
    shifted <- mlfit(x - fit$parameters[["t0"]], e, dist = plain)
    expect_equal(quantile(fit, c(0.1, 0.5)) - fit$parameters[["t0"]], quantile(shifted, c(0.1, 0.5)),
                 tolerance = 1e-10)
    t0 <- fit$parameters[["t0"]]
    expect_equal(predict(fit, c(t0 - 1, 60, 120)), c(1, predict(shifted, c(60, 120) - t0)),
                 tolerance = 1e-10)
  }
})

test_that("full-precision and rounded lives give the interior maximum with the density log-likelihood", {
  set.seed(31)
  t <- 50 + rweibull(25, 1.6, 100)
  for (x in list(t, round(t, 2))) {
    fit <- mlfit(x, dist = "weibull3")
    # the profile rises again towards the smallest failure (a shape below 1
    # fits there), so the bracket keeps to the neighbourhood of the maximum
    ref <- optimize(threshold_profile(x, rep(1, 25), "weibull"), min(x) - c(30, 1),
                    maximum = TRUE, tol = 1e-10)
    expect_equal(fit$parameters[["t0"]], ref$maximum, tolerance = 1e-6)
    expect_equal(fit$loglik, ref$objective, tolerance = 1e-10)
    expect_null(fit$note)
  }
  # the reference values of the issue, full precision
  fit <- mlfit(t, dist = "weibull3")
  expect_equal(unname(fit$parameters), c(91.40, 1.4199, 60.690), tolerance = 1e-4)
  expect_equal(fit$loglik, -133.7272, tolerance = 1e-6)
  # comparable across families: the Weibull it contains has the smaller
  # likelihood (survreg's), and fit_all() ranks by the criteria of these
  cmp <- as.data.frame(fit_all(t))
  w2 <- survival::survreg(survival::Surv(t) ~ 1, dist = "weibull")$loglik[2]
  expect_equal(cmp$loglik[cmp$dist == "weibull"], w2, tolerance = 1e-9)
  expect_equal(cmp$loglik[cmp$dist == "weibull3"], -133.7272, tolerance = 1e-6)
  expect_equal(cmp$aicc[cmp$dist == "weibull3"], 2 * 133.72717 + 6 + 24 / 21, tolerance = 1e-6)
  expect_false(is.unsorted(cmp$aicc))
})

test_that("threshold fits scale with the lives, and lives near 1e300 leak no warnings", {
  d <- censored_sample()
  fit <- mlfit(d$x, d$e, dist = "weibull3")
  k <- 1e10
  big <- mlfit(d$x * k, d$e, dist = "weibull3")
  expect_equal(big$parameters, fit$parameters * c(k, 1, k), tolerance = 1e-8)
  # the density of t * k is that of t over k, once a failure
  expect_equal(big$loglik, fit$loglik - sum(d$e) * log(k), tolerance = 1e-12)
  expect_equal(vcov(big), vcov(fit) * outer(c(k, 1, k), c(k, 1, k)), tolerance = 1e-6)
  set.seed(31)
  t <- 50 + rweibull(25, 1.6, 100)
  expect_no_warning(cmp <- fit_all(t * 1e298))
  huge <- cmp[["weibull3"]]
  expect_equal(huge$parameters, mlfit(t, dist = "weibull3")$parameters * c(1e298, 1, 1e298),
               tolerance = 1e-8)
  # the variance of t0 has no double in this unit: said, and refused
  expect_match(huge$note, "beyond the range of double precision")
  expect_error(vcov(huge), "vcov() of this three-parameter Weibull fit is not available",
               fixed = TRUE)
  # lives up to 1.5e308: a maximum whose t - t0 would pass the largest double
  # is refused, the exponential's total time on test is kept within range
  expect_error(mlfit(t * 5e305, dist = "lognormal3"), "range of double precision")
  expect_equal(mlfit(t * 5e305, dist = "exponential2")$parameters,
               mlfit(t, dist = "exponential2")$parameters * 5e305, tolerance = 1e-12)
})

test_that("without an interior maximum the smallest failure is taken within its precision", {
  # shape below 1 throughout: the profile grows towards t_(1); lives recorded to 0.1
  x <- round(20 + withr::with_seed(32, rweibull(40, 0.7, 100)), 1)
  fit <- mlfit(x, dist = "weibull3")
  t1 <- min(x)
  expect_match(fit$note, "no interior maximum.*interval-censored within its recorded precision")
  expect_equal(fit$parameters[["t0"]], t1 - 0.05, tolerance = 1e-9)
  expect_output(print(fit), "Note: the likelihood has no interior maximum")
  # at that t0 the smallest failure is "failed before 0.1": survreg gives the same fit
  lo <- x - (t1 - 0.05)
  hi <- lo
  lo[which.min(x)] <- NA
  hi[which.min(x)] <- 0.1
  ref <- survival::survreg(survival::Surv(lo, hi, type = "interval2") ~ 1, dist = "weibull",
                           control = survival::survreg.control(rel.tolerance = 1e-13))
  expect_equal(unname(fit$location_scale), c(unname(coef(ref)), ref$scale), tolerance = 1e-8)
  # that failure's probability per unit of life: comparable with densities
  expect_equal(fit$loglik, ref$loglik[2] - log(0.1), tolerance = 1e-9)
  expect_identical(fit$failures, 40L)
  expect_error(bounds(fit), "bounds() of this three-parameter Weibull fit is not available",
               fixed = TRUE)
  # the row of fit_all() says so
  cmp <- as.data.frame(fit_all(x, dists = c("weibull", "weibull3")))
  expect_match(cmp$note[cmp$dist == "weibull3"], "interval-censored")
  # the same treatment, whatever the unit of the lives
  expect_equal(mlfit(x * 1e10, dist = "weibull3")$parameters, fit$parameters * c(1e10, 1, 1e10),
               tolerance = 1e-8)
})

test_that("the two-parameter exponential has its maximum at the smallest failure", {
  withr::with_seed(33, {
    t <- 30 + rexp(50, 1 / 80)
    cens <- runif(50, 60, 300)
  })
  x <- pmin(t, cens)
  e <- as.numeric(t <= cens)
  fit <- mlfit(x, e, dist = "exponential2")
  t1 <- min(x[e == 1])
  above <- x > t1
  # theta = total time on test above t0 per failure
  theta <- sum(x[above] - t1) / sum(e)
  expect_equal(fit$parameters[["theta"]], theta, tolerance = 1e-12)
  expect_identical(fit$parameters[["t0"]], t1)
  expect_match(fit$note, "t0 is the smallest failure")
  # the density of every unit at t0 = t_(1); suspensions below it survive surely
  ll <- sum(dexp(x[e == 1] - t1, 1 / theta, log = TRUE)) +
    sum(pexp(pmax(x[e == 0] - t1, 0), 1 / theta, lower.tail = FALSE, log.p = TRUE))
  expect_equal(fit$loglik, ll, tolerance = 1e-12)
  expect_identical(attr(logLik(fit), "df"), 2L)
  expect_error(vcov(fit), "not an interior one")
})

test_that("data with no maximum over t0 are refused", {
  # left-skewed lives: the likelihood grows as t0 falls without bound
  x <- 100 - withr::with_seed(34, rweibull(40, 1, 10))
  expect_error(mlfit(x, dist = "weibull3"),
               "the three-parameter Weibull likelihood has no maximum: it grows as t0 falls without bound",
               fixed = TRUE)
  # the profile written in the test rises over the whole range
  prof <- function(t0) survival::survreg(survival::Surv(x - t0) ~ 1, dist = "weibull")$loglik[2]
  expect_true(all(diff(vapply(min(x) - 10^seq(0, 4), prof, 0)) > 0))
  expect_error(mlfit(c(5, 9, 12), c(1, 0, 0), dist = "weibull3"),
               "`event` marks 1 failure; a three-parameter Weibull fit needs at least 3", fixed = TRUE)
  expect_error(mlfit(c(5, 9, 12), dist = "weibull3", fixed = c(t0 = 2)),
               "`fixed` must be a named vector of parameters of the weibull3 family (eta, beta)",
               fixed = TRUE)
})

test_that("threshold = \"nonnegative\" keeps the ML threshold in [0, smallest failure)", {
  set.seed(1)
  t <- round(rweibull(20, 4, 100), 1)
  free <- mlfit(t, dist = "weibull3")
  held <- mlfit(t, dist = "weibull3", threshold = "nonnegative")
  expect_lt(free$parameters[["t0"]], 0)
  expect_identical(held$parameters[["t0"]], 0)
  expect_true(held$threshold_active)
  ref <- survival::survreg(survival::Surv(t) ~ 1, dist = "weibull")
  expect_equal(held$loglik, ref$loglik[1], tolerance = 1e-8)
  expect_equal(held$parameters[["eta"]], exp(unname(coef(ref))), tolerance = 1e-6)
  # an interior maximum above 0: the same fit either way
  a <- mlfit(Surv(distance, status) ~ 1, data = shock_absorber, dist = "weibull3")
  b <- mlfit(Surv(distance, status) ~ 1, data = shock_absorber, dist = "weibull3",
             threshold = "nonnegative")
  expect_gt(a$parameters[["t0"]], 0)
  expect_equal(b$parameters, a$parameters, tolerance = 1e-6)
  expect_false(b$threshold_active)
  expect_error(mlfit(t, threshold = "nonnegative"), "`threshold` applies to the threshold families")
})

test_that("the covariance of an interior maximum is the inverse of the observed information", {
  skip_if_not_installed("numDeriv")
  d <- censored_sample()
  fit <- mlfit(d$x, d$e, dist = "weibull3")
  p <- c(fit$location_scale[["mu"]], log(fit$location_scale[["sigma"]]), fit$parameters[["t0"]])
  # steps well inside the distance of t0 to the smallest failure
  H <- numDeriv::hessian(function(q) weibull3_loglik(q, d$x, d$e), p,
                         method.args = list(d = 1e-3, r = 6))
  V <- solve(-H)
  expect_equal(unname(vcov(fit, scale = "location_scale")), V, tolerance = 1e-5)
  # carried to (eta, beta, t0) by the delta method
  J <- diag(c(exp(p[1]), -exp(-p[2]), 1))
  expect_equal(unname(vcov(fit)), J %*% V %*% J, tolerance = 1e-5)
  # Fisher bounds on the B10 life: Wald on ln t_p
  z <- log(-log(0.9))
  tp <- p[3] + exp(p[1] + exp(p[2]) * z)
  g <- c(exp(p[1] + exp(p[2]) * z) * c(1, exp(p[2]) * z), 1)
  se <- sqrt(drop(t(g) %*% V %*% g))
  b <- bounds(fit, p = 0.1, method = "fisher")
  expect_equal(c(b$lower, b$upper), tp * exp(c(-1, 1) * qnorm(0.95) * se / tp), tolerance = 1e-5)
  expect_equal(predict(fit, type = "quantile", p = 0.1, se.fit = TRUE)$se.fit[[1]], se,
               tolerance = 1e-5)
  sm <- summary(fit)
  expect_equal(unname(sm$coefficients[, "std. error"]), sqrt(diag(J %*% V %*% J)), tolerance = 1e-5)
  expect_equal(tidy(fit)$std.error, unname(sm$coefficients[, "std. error"]))
})

test_that("likelihood-ratio bounds of an interior maximum profile over t0 too", {
  d <- censored_sample()
  x <- d$x
  e <- d$e
  fit <- mlfit(x, e, dist = "weibull3")
  cut <- fit$loglik - qchisq(0.9, 1) / 2
  t1 <- min(x[e == 1])
  # on t0: the profile is that of the fits of t - t0
  prof <- threshold_profile(x, e, "weibull")
  t0 <- fit$parameters[["t0"]]
  ci <- confint(fit, "t0", level = 0.9)
  expect_equal(ci[1, 1], uniroot(function(v) prof(v) - cut, c(t0 - 300, t0), tol = 1e-10)$root,
               tolerance = 1e-6)
  expect_equal(ci[1, 2], uniroot(function(v) prof(v) - cut, c(t0, t1 - 1e-6), tol = 1e-10)$root,
               tolerance = 1e-6)
  # on the B10 life (and the B1, whose lower bound lies below t_(1)): mu
  # fixed by the life at each (ln sigma, t0), the rest maximised near the
  # fit (t0 at most 1e3 spreads below t_(1), as the fit)
  for (case in list(c("weibull3", 0.1), c("lognormal3", 0.1), c("weibull3", 0.01))) {
    dist <- case[[1]]
    p <- as.numeric(case[[2]])
    f3 <- mlfit(x, e, dist = dist)
    z <- if (dist == "weibull3") log(-log(1 - p)) else qnorm(p)
    y_hat <- log(t1 - f3$parameters[["t0"]])
    life_prof <- function(v) {
      f <- function(q) {
        th <- t1 - exp(q[2])
        ll <- if (v - th <= 0) -Inf
              else weibull3_loglik(c(log(v - th) - exp(q[1]) * z, q[1], th), x, e, dist)
        if (is.finite(ll)) ll else -1e10
      }
      optim(c(log(f3$location_scale[["sigma"]]), y_hat), f, method = "L-BFGS-B",
            lower = c(-8, y_hat - 4), upper = c(2, log(1e3 * diff(range(x)))),
            control = list(fnscale = -1, factr = 1, pgtol = 0))$value
    }
    cut3 <- f3$loglik - qchisq(0.9, 1) / 2
    tp <- quantile(f3, p)[[1]]
    b <- bounds(f3, p = p)
    expect_equal(b$estimate, tp)
    expect_equal(b$lower, uniroot(function(v) life_prof(v) - cut3, c(tp - 30, tp), tol = 1e-9)$root,
                 tolerance = 1e-5, label = dist)
    if (p == 0.01) expect_lt(b$lower, t1)
    expect_equal(b$upper, uniroot(function(v) life_prof(v) - cut3, c(tp, tp + 30), tol = 1e-9)$root,
                 tolerance = 1e-5, label = dist)
  }
  # reliability: 1 at or below t0, with no lower bound
  r <- bounds(fit, time = c(t0 - 1, 120))
  expect_identical(c(r$estimate[1], r$upper[1]), c(1, 1))
  expect_true(is.na(r$lower[1]))
  expect_match(r$note[1], "at or below t0")
  expect_lt(r$lower[2], r$estimate[2])
})

test_that("a bound whose profile runs t0 to the smallest failure is not found, and says so", {
  # the issue's sample: the maximum lies just above the rise towards t_(1)
  set.seed(31)
  t <- 50 + rweibull(25, 1.6, 100)
  fit <- mlfit(t, dist = "weibull3")
  expect_error(bounds(fit, p = 0.5), "runs t0 to the smallest failure")
  sm <- summary(fit)
  expect_true(is.na(sm$coefficients["beta", "97.5 %"]))
  expect_match(sm$notes[["beta"]], "runs t0 to the smallest failure")
  expect_output(print(sm), "No interval for beta")
  # the upper bound on t0: the profile stays above the cut up to t_(1)
  expect_identical(confint(fit, "t0")[1, 2], min(t))
  expect_true(all(is.finite(bounds(fit, p = 0.5, method = "fisher")$lower)))
})
