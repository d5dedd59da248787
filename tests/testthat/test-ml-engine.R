# The maximum-likelihood engine over a parameter vector: regression fits
# against survreg(), a log-scale with covariates, truncation and weights
# against a likelihood written here and maximised by optim(), and bounds
# checked on profiles maximised here.

engine_data <- function(n = 60, seed = 1) {
  set.seed(seed)
  d <- data.frame(x = runif(n, 0, 2), g = factor(sample(c("a", "b", "c"), n, TRUE)))
  t <- rweibull(n, 2, exp(3 + 0.5 * d$x + c(0, 0.3, -0.2)[d$g]))
  cens <- rexp(n, 1 / 40)
  d$time <- pmin(t, cens)
  d$status <- as.numeric(t <= cens)
  d
}

engine_control <- survival::survreg.control(rel.tolerance = 1e-13, maxiter = 200)

test_that("regression fits agree with survreg for every family it has", {
  d <- engine_data()
  X <- model.matrix(~ x + g, d)
  upper <- ifelse(d$status == 1, d$time, Inf)
  for (dist in names(ml_survreg_dist)) {
    sr <- survival::survreg(survival::Surv(time, status) ~ x + g, data = d,
                            dist = ml_survreg_dist[[dist]], control = engine_control)
    f <- mrrlife:::ml_engine(d$time, upper, dist = dist, X = list(mu = X))
    k <- ncol(X)
    expect_equal(unname(f$theta[1:k]), unname(coef(sr)), tolerance = 1e-8, label = dist)
    expect_equal(f$loglik, sr$loglik[2], tolerance = 1e-8, label = dist)
    expect_equal(unname(f$vcov), unname(vcov(sr)), tolerance = 1e-6, label = dist)
    if (dist != "exponential") expect_equal(exp(f$theta[[k + 1]]), sr$scale, tolerance = 1e-8)
  }
})

test_that("left-, interval-censored and weighted units with covariates agree with survreg", {
  d <- engine_data(80, seed = 4)
  lower <- d$time
  upper <- ifelse(d$status == 1, d$time, Inf)
  grid <- c(0, 10, 20, 30, 45, Inf)
  cut <- seq_len(nrow(d)) %% 3 == 0 & d$status == 1  # read at inspections
  lower[cut] <- grid[findInterval(d$time[cut], grid)]
  upper[cut] <- grid[findInterval(d$time[cut], grid) + 1L]
  w <- rep(1:2, length.out = nrow(d))
  X <- model.matrix(~ x + g, d)
  for (dist in c("weibull", "lognormal", "normal")) {
    # on t, the first inspection interval starts at -Inf (left-censored)
    lo <- if (dist == "normal") ifelse(lower == 0, -Inf, lower) else lower
    sr <- survival::survreg(survival::Surv(ifelse(is.finite(lo) & lo > 0, lo, NA),
                                           ifelse(is.finite(upper), upper, NA), type = "interval2") ~ x + g,
                            data = d, weights = w, dist = ml_survreg_dist[[dist]], control = engine_control)
    f <- mrrlife:::ml_engine(lo, upper, weight = w, dist = dist, X = list(mu = X))
    expect_equal(unname(f$theta), unname(c(coef(sr), log(sr$scale))), tolerance = 1e-8, label = dist)
    expect_equal(f$loglik, sr$loglik[2], tolerance = 1e-8, label = dist)
    expect_equal(unname(f$vcov), unname(vcov(sr)), tolerance = 1e-6, label = dist)
  }
})

# Weibull units with a log-scale that varies with z, left truncation and
# weights: the likelihood written from the smallest-extreme-value density.
engine_scale_case <- function(seed = 2) {
  set.seed(seed)
  n <- 120
  x <- runif(n, 0, 2)
  z <- runif(n)
  t <- exp(2 + 0.7 * x + exp(-0.5 + 0.8 * z) * log(rexp(n)))
  entry <- ifelse(runif(n) < 0.3, runif(n, 0, pmin(t, 3)), 0)
  keep <- t > entry
  x <- x[keep]; z <- z[keep]; t <- t[keep]; entry <- entry[keep]
  cens <- rexp(length(t), 1 / 30) + entry
  list(lower = pmin(t, cens), upper = ifelse(t <= cens, t, Inf), entry = entry,
       weight = rep(1:3, length.out = length(t)), X = cbind(1, x), Z = cbind(1, z))
}

engine_scale_negll <- function(u) {
  function(p) {
    mu <- drop(u$X %*% p[1:2])
    s <- exp(drop(u$Z %*% p[3:4]))
    z <- (log(u$lower) - mu) / s
    ze <- (log(u$entry) - mu) / s
    exact <- is.finite(u$upper)
    term <- ifelse(exact, z - exp(z) - log(s) - log(u$lower), -exp(z)) + ifelse(u$entry > 0, exp(ze), 0)
    -sum(u$weight * term)
  }
}

test_that("a log-scale with a covariate, truncation and weights reach optim's maximum", {
  u <- engine_scale_case()
  f <- mrrlife:::ml_engine(u$lower, u$upper, u$entry, u$weight, "weibull",
                           X = list(mu = u$X, log_sigma = u$Z))
  nll <- engine_scale_negll(u)
  o <- optim(c(2, 0.5, 0, 0), nll, method = "BFGS", control = list(reltol = 1e-15, maxit = 1000))
  o <- optim(o$par, nll, control = list(reltol = 1e-15, maxit = 5000))
  expect_gte(f$loglik, -o$value - 1e-9)
  expect_equal(unname(f$theta), o$par, tolerance = 1e-5)
  # the covariance is the inverse of the information of the written likelihood
  H <- optimHess(f$theta, nll)
  expect_equal(unname(f$vcov), unname(solve(H)), tolerance = 1e-4)
})

test_that("likelihood-ratio bounds sit on the cut of a profile maximised here", {
  u <- engine_scale_case()
  f <- mrrlife:::ml_engine(u$lower, u$upper, u$entry, u$weight, "weibull",
                           X = list(mu = u$X, log_sigma = u$Z))
  nll <- engine_scale_negll(u)
  cut <- qchisq(0.9, 1) / 2
  drop_at <- function(p_free, v, put) {
    o <- optim(p_free, function(q) nll(put(q, v)), method = "BFGS", control = list(reltol = 1e-15, maxit = 1000))
    f$loglik + o$value
  }
  b <- mrrlife:::ml_engine_bounds(f, "coef", "mu:x", conf = 0.9)
  put <- function(q, v) append(q, v, 1L)
  for (v in c(b$lower, b$upper)) expect_equal(drop_at(f$theta[-2], v, put), cut, tolerance = 1e-6)
  # the B10 life at x = 1, z = 0.5: the intercept of mu from the constraint
  w <- log(-log(0.9))
  q <- mrrlife:::ml_engine_bounds(f, "life", 0.1, at = list(mu = c(1, 1), log_sigma = c(1, 0.5)), conf = 0.9)
  expect_equal(log(q$estimate), sum(f$theta[1:2]) + exp(f$theta[[3]] + 0.5 * f$theta[[4]]) * w)
  put_life <- function(q3, v) {
    b1 <- q3[[1]]; g <- q3[2:3]
    c(v - b1 - exp(g[[1]] + 0.5 * g[[2]]) * w, b1, g)
  }
  for (v in log(c(q$lower, q$upper))) expect_equal(drop_at(f$theta[2:4], v, put_life), cut, tolerance = 1e-6)
  # Fisher bounds: the delta method on ln t
  s <- exp(f$theta[[3]] + 0.5 * f$theta[[4]])
  grad <- c(1, 1, s * w, 0.5 * s * w)
  fb <- mrrlife:::ml_engine_bounds(f, "life", 0.1, at = list(mu = c(1, 1), log_sigma = c(1, 0.5)),
                                   conf = 0.9, method = "fisher")
  se <- sqrt(drop(grad %*% f$vcov %*% grad))
  expect_equal(fb$se, se)
  expect_equal(c(fb$lower, fb$upper), q$estimate * exp(c(-1, 1) * qnorm(0.95) * se))
  # a reliability bound holds the reliability at its value on the profile
  r <- mrrlife:::ml_engine_bounds(f, "reliability", 10, at = list(mu = c(1, 1), log_sigma = c(1, 0.5)), conf = 0.9)
  put_rel <- function(q3, v) {
    b1 <- q3[[1]]; g <- q3[2:3]
    c(log(10) - b1 - exp(g[[1]] + 0.5 * g[[2]]) * log(-log(v)), b1, g)
  }
  for (v in c(r$lower, r$upper)) expect_equal(drop_at(f$theta[2:4], v, put_rel), cut, tolerance = 1e-6)
})

test_that("the engine refuses bad designs and likelihoods without a maximum", {
  d <- engine_data()
  upper <- ifelse(d$status == 1, d$time, Inf)
  X <- model.matrix(~ x + g, d)
  expect_error(mrrlife:::ml_engine(d$time, upper, X = list(mu = X[-1, ])), "one row per unit")
  expect_error(mrrlife:::ml_engine(d$time, upper, X = list(mu = cbind(X, X[, 2]))), "full column rank")
  expect_error(mrrlife:::ml_engine(d$time, upper, X = list(shape = X)), "not a working parameter")
  expect_error(mrrlife:::ml_engine(d$time, upper, fixed = c(mu = 1, log_sigma = 0)), "no parameter to fit")
  expect_error(mrrlife:::ml_engine(d$time, upper, dist = "weibull3"), "no maximum-likelihood engine family")
  expect_error(mrrlife:::ml_engine(d$time, rep(Inf, nrow(d)), X = list(mu = X)), "no finite maximum")
  expect_error(mrrlife:::ml_engine(c(1, 2, 3), c(1, Inf, Inf)), "fewer than two failures")
  expect_error(mrrlife:::ml_engine(c(-1, 2), c(-1, 2)), "unit 1: a family on ln t needs positive lives")
  # a fixed log-scale is the exponential
  fe <- mrrlife:::ml_engine(d$time, upper, X = list(mu = X), fixed = c(log_sigma = 0))
  ex <- mrrlife:::ml_engine(d$time, upper, dist = "exponential", X = list(mu = X))
  expect_equal(fe$theta, ex$theta, tolerance = 1e-10)
  expect_equal(fe$loglik, ex$loglik)
})
