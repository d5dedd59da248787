# Threshold families by maximum likelihood: the profile over t0 against
# optimize() over survreg fits of t - t0, the treatment of a likelihood
# that grows without bound, the exponential's maximum at the smallest
# failure, and the refusal where no maximum exists.

test_that("an interior maximum over t0 agrees with optimize() over survreg fits of t - t0", {
  withr::with_seed(31, {
    t <- 50 + rweibull(60, 2.5, 100)
    cens <- 50 + runif(60, 60, 250)
  })
  x <- pmin(t, cens)
  e <- as.numeric(t <= cens)
  for (dist in c("weibull3", "lognormal3")) {
    plain <- if (dist == "weibull3") "weibull" else "lognormal"
    prof <- function(t0) survival::survreg(
      survival::Surv(x - t0, e) ~ 1, dist = plain,
      control = survival::survreg.control(rel.tolerance = 1e-13, maxiter = 200))$loglik[2]
    ref <- optimize(prof, c(-300, min(x[e == 1]) - 1e-6), maximum = TRUE, tol = 1e-10)
    fit <- mlfit(x, e, dist = dist)
    expect_equal(fit$parameters[["t0"]], ref$maximum, tolerance = 1e-5, label = dist)
    expect_equal(fit$loglik, ref$objective, tolerance = 1e-9, label = dist)
    expect_identical(attr(logLik(fit), "df"), 3L)
    expect_null(fit$threshold_note)
    # the life and the reliability above t0
    shifted <- mlfit(x - fit$parameters[["t0"]], e, dist = plain)
    expect_equal(quantile(fit, c(0.1, 0.5)) - fit$parameters[["t0"]], quantile(shifted, c(0.1, 0.5)),
                 tolerance = 1e-10)
    t0 <- fit$parameters[["t0"]]
    expect_equal(predict(fit, c(t0 - 1, 60, 120)), c(1, predict(shifted, c(60, 120) - t0)),
                 tolerance = 1e-10)
  }
  expect_error(bounds(fit), "bounds() of a three-parameter lognormal fit is not available",
               fixed = TRUE)
  expect_error(vcov(fit), "vcov() of a three-parameter lognormal fit is not available", fixed = TRUE)
})

test_that("an unbounded likelihood at the smallest failure takes that failure within its precision", {
  # shape below 1: the density at t0 is infinite; lives recorded to 0.1
  x <- round(20 + withr::with_seed(32, rweibull(40, 0.7, 100)), 1)
  fit <- mlfit(x, dist = "weibull3")
  t1 <- min(x)
  expect_match(fit$threshold_note, "interval-censored within its recorded precision")
  expect_equal(fit$parameters[["t0"]], t1 - 0.05, tolerance = 1e-9)
  expect_output(print(fit), "Note: the likelihood grows without bound")
  # at that t0 the smallest failure is "failed before 0.1": survreg gives the same fit
  lo <- x - (t1 - 0.05)
  hi <- lo
  lo[which.min(x)] <- NA
  hi[which.min(x)] <- 0.1
  ref <- survival::survreg(survival::Surv(lo, hi, type = "interval2") ~ 1, dist = "weibull",
                           control = survival::survreg.control(rel.tolerance = 1e-13))
  expect_equal(unname(fit$location_scale), c(unname(coef(ref)), ref$scale), tolerance = 1e-8)
  expect_equal(fit$loglik, ref$loglik[2], tolerance = 1e-9)
  expect_identical(fit$failures, 40L)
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
  expect_equal(fit$parameters[["theta"]], sum(x[above] - t1) / sum(e), tolerance = 1e-8)
  expect_equal(fit$parameters[["t0"]], t1, tolerance = 1e-10)
  expect_match(fit$threshold_note, "largest with t0 at the smallest failure")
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
