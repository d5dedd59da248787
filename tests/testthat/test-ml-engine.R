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

test_that("the common shape is the engine's factor on mu: survreg for each family", {
  set.seed(3)
  life <- c(rweibull(30, 2, 100), rweibull(30, 2, 150), rweibull(25, 2, 120))
  d <- data.frame(h = pmin(life, 160), f = as.numeric(life <= 160), g = rep(c("A", "B", "C"), c(30, 30, 25)))
  for (dist in c("weibull", "lognormal", "normal", "logistic")) {
    fit <- mrrlife:::route_mlfit(Surv(h, f) ~ g, data = d, shape = "common", dist = dist)
    sr <- survival::survreg(Surv(h, f) ~ g - 1, data = d, dist = ml_survreg_dist[[dist]],
                            control = engine_control)
    expect_equal(fit$loglik, sr$loglik[2], tolerance = 1e-8, label = dist)
    expect_equal(unname(fit$theta), unname(c(coef(sr), log(sr$scale))), tolerance = 1e-8, label = dist)
    expect_equal(unname(fit$cov), unname(vcov(sr)), tolerance = 1e-6, label = dist)
  }
})

test_that("limited-failure-population bounds on a B-life sit on the cut of a profile maximised here", {
  set.seed(1)
  n <- 2000
  life <- ifelse(runif(n) < 0.05, rweibull(n, 1.5, 400), Inf)
  x <- pmin(life, 1000)
  e <- as.numeric(life <= 1000)
  ll <- function(eta, beta, p) suppressWarnings({
    v <- sum(ifelse(e == 1, log(p) + dweibull(x, beta, eta, log = TRUE), log1p(-p * pweibull(x, beta, eta))))
    if (is.finite(v)) v else -1e10
  })
  fit <- mrrlife:::route_mlfit(Surv(x, e) ~ 1, data = data.frame(x = x, e = e), lfp = TRUE)
  th <- fit$theta
  H <- optimHess(th, function(q) -ll(exp(q[1]), exp(-q[2]), plogis(q[3])))
  expect_equal(unname(vcov(fit)), unname(solve(H)), tolerance = 1e-5)
  q <- 0.01
  b <- bounds(fit, p = q, conf = 0.9)
  # held at B1 = t: eta from beta and p, the profile over (ln beta, logit(p - q))
  prof <- function(t) {
    f <- function(a) {
      beta <- exp(a[1]); p <- q + (1 - q) * plogis(a[2])
      -ll(t / (-log1p(-q / p))^(1 / beta), beta, p)
    }
    -optim(c(-th[[2]], qlogis((plogis(th[[3]]) - q) / (1 - q))), f, method = "BFGS",
           control = list(reltol = 1e-15, maxit = 1000))$value
  }
  for (t in c(b$lower, b$upper)) expect_equal(fit$loglik - prof(t), qchisq(0.9, 1) / 2, tolerance = 1e-6)
})

test_that("the mixture's covariance is the inverse information of the likelihood, labels ordered", {
  set.seed(2)
  life <- c(rweibull(40, 4, 50), rweibull(60, 1.2, 400))
  x <- pmin(life, 600)
  e <- as.numeric(life <= 600)
  # the exponential's members come out of the engine in the other order
  fit <- mrrlife:::route_mlfit(Surv(x, e) ~ 1, data = data.frame(x = x, e = e), mixture = 2,
                               dist = "exponential")
  ll <- function(q) {
    w <- plogis(q[1])
    sum(ifelse(e == 1, log(w * dexp(x, exp(-q[2])) + (1 - w) * dexp(x, exp(-q[3]))),
               log(w * pexp(x, exp(-q[2]), lower.tail = FALSE) + (1 - w) * pexp(x, exp(-q[3]), lower.tail = FALSE))))
  }
  expect_lt(fit$theta[["mu1"]], fit$theta[["mu2"]])
  expect_equal(fit$loglik, ll(fit$theta), tolerance = 1e-12)
  expect_equal(unname(vcov(fit)), unname(solve(-optimHess(fit$theta, ll))), tolerance = 1e-5)
  o <- optim(fit$theta, function(q) -ll(q), method = "BFGS", control = list(reltol = 1e-15))
  expect_gte(fit$loglik, -o$value - 1e-9)
})

test_that("system bounds of modes on ln t and on t sit on the cut of a profile maximised here", {
  set.seed(4)
  n <- 150
  t1 <- rweibull(n, 2, 1000); t2 <- rlnorm(n, 7.2, 0.6); t3 <- rweibull(n, 1, 5000)
  c0 <- runif(n, 300, 2500)
  tt <- pmin(t1, t2, t3, c0)
  m <- ifelse(tt == c0, "c", ifelse(tt == t1, "a", ifelse(tt == t2, "b", "d")))
  d <- data.frame(t = tt, m = factor(m, levels = c("c", "a", "b", "d")))
  fit <- mlfit(Surv(t, m) ~ 1, data = d, dist = c(a = "weibull", b = "normal", d = "weibull"))
  ev <- function(k) as.numeric(d$m == k)
  ll_w <- function(q, e) {
    z <- (log(d$t) - q[1]) / exp(q[2])
    sum(ifelse(e == 1, z - exp(z) - q[2] - log(d$t), -exp(z)))
  }
  ll_n <- function(mu, s, e) {
    sum(ifelse(e == 1, dnorm(d$t, mu, exp(s), log = TRUE), pnorm(d$t, mu, exp(s), lower.tail = FALSE, log.p = TRUE)))
  }
  # the profile at the system's life t with unreliability 0.01: the normal
  # mode's mu from the constraint; the Weibull modes vanish at t <= 0
  profile_at <- function(t, start) {
    f <- function(q) {
      lw <- if (t > 0) -exp((log(t) - q[1]) / exp(q[2])) - exp((log(t) - q[3]) / exp(q[4])) else 0
      ln <- log(0.99) - lw
      if (!(ln < 0)) return(1e10)
      mu <- t - exp(q[5]) * qnorm(ln, lower.tail = FALSE, log.p = TRUE)
      -(ll_w(q[1:2], ev("a")) + ll_w(q[3:4], ev("d")) + ll_n(mu, q[5], ev("b")))
    }
    while (f(start) >= 1e10) start[c(1, 3)] <- start[c(1, 3)] + 0.1  # a start that meets the constraint
    o <- optim(start, f, control = list(reltol = 1e-15, maxit = 20000))
    o <- optim(o$par, f, method = "BFGS", control = list(reltol = 1e-15, maxit = 1000))
    -o$value
  }
  start <- c(fit$modes$a$location_scale[["mu"]], log(fit$modes$a$location_scale[["sigma"]]),
             fit$modes$d$location_scale[["mu"]], log(fit$modes$d$location_scale[["sigma"]]),
             log(fit$modes$b$location_scale[["sigma"]]))
  ll <- as.numeric(logLik(fit))
  b <- bounds(fit, p = 0.01, conf = 0.9)
  for (t in c(b$lower, b$upper)) expect_equal(ll - profile_at(t, start), qchisq(0.9, 1) / 2, tolerance = 1e-5)
})
