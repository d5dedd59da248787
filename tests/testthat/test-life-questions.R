# Mean life, conditional reliability, hazard and density of every kind of
# fit, against closed forms from coef(), R's d*/p* functions, integrate()
# and profile likelihoods written here.

x <- shock_absorber$distance

# 2000 units of which 5 % can fail, observed for 1000 hours.
lfp_example <- function() {
  set.seed(1)
  defective <- runif(2000) < 0.05
  life <- ifelse(defective, rweibull(2000, shape = 1.5, scale = 400), Inf)
  d <- data.frame(hours = pmin(life, 1000), failed = life <= 1000)
  mlfit(Surv(hours, failed) ~ 1, data = d, lfp = TRUE)
}
ev <- shock_absorber$status

# The log-likelihood of a family on ln t (sev, normal or logistic base) of
# failures and suspensions, written from R's own functions.
ll_log_family <- function(base) {
  d <- switch(base, sev = function(z) exp(z - exp(z)), normal = dnorm, logistic = dlogis)
  s <- switch(base, sev = function(z) exp(-exp(z)),
              normal = function(z) pnorm(z, lower.tail = FALSE),
              logistic = function(z) plogis(z, lower.tail = FALSE))
  function(mu, ls) {
    sg <- exp(ls)
    z <- (log(x) - mu) / sg
    sum(ifelse(ev == 1, log(d(z)) - ls - log(x), log(s(z))))
  }
}

# Likelihood-ratio interval of psi(mu, ln sigma) by brute force: for each
# value v, mu solved from psi = v at each ln sigma by uniroot(), the profile
# maximised by optimize(), its crossings of the cut found by uniroot().
brute_lr <- function(ll, psi, fit, conf, width) {
  cut <- qchisq(conf, 1) / 2
  th <- c(fit$location_scale[["mu"]], log(fit$location_scale[["sigma"]]))
  top <- ll(th[1], th[2])
  v0 <- psi(th[1], th[2])
  prof <- function(v) {
    g <- function(ls) {
      mu <- uniroot(function(m) psi(m, ls) - v, th[1] + c(-40, 40) * exp(th[2]),
                    tol = 1e-13 * (1 + abs(th[1])))$root
      ll(mu, ls)
    }
    # ln sigma where psi has no value (a loglogistic mean at sigma >= 1) reads as -Inf
    suppressWarnings(optimize(g, th[2] + c(-1.5, 1.5), maximum = TRUE, tol = 1e-11))$objective -
      (top - cut)
  }
  c(uniroot(prof, c(v0 - width, v0), tol = 1e-12)$root,
    uniroot(prof, c(v0, v0 + width), tol = 1e-12)$root)
}

# Wald interval of psi with the gradient by central differences.
brute_wald <- function(psi, fit, conf) {
  th <- c(fit$location_scale[["mu"]], log(fit$location_scale[["sigma"]]))
  h <- 1e-6
  g <- c((psi(th[1] + h, th[2]) - psi(th[1] - h, th[2])) / (2 * h),
         (psi(th[1], th[2] + h) - psi(th[1], th[2] - h)) / (2 * h))
  se <- sqrt(drop(g %*% fit$cov %*% g))
  psi(th[1], th[2]) + c(-1, 1) * qnorm(0.5 * (1 + conf)) * se
}

test_that("the mean life is the family's closed form and the integral of R(t)", {
  euler <- -digamma(1)
  for (dist in c("weibull", "lognormal", "loglogistic", "exponential", "normal", "sev",
                 "logistic")) {
    fit <- mlfit(x, ev, dist = dist)
    par <- coef(fit)
    closed <- switch(dist,
      weibull = par[["eta"]] * gamma(1 + 1 / par[["beta"]]),
      lognormal = exp(par[["mu"]] + par[["sigma"]]^2 / 2),
      loglogistic = exp(par[["mu"]]) * pi * par[["sigma"]] / sin(pi * par[["sigma"]]),
      exponential = par[["theta"]],
      normal = par[["mu"]], logistic = par[["mu"]],
      sev = par[["mu"]] - euler * par[["sigma"]])
    expect_equal(mean_life(fit, conf = NULL)$estimate, closed, tolerance = 1e-13, label = dist)
    expect_equal(mean_life(fit)$estimate, closed, tolerance = 1e-13, label = dist)
  }
  # the integral of R(t) from R's own functions
  fit <- mlfit(x, ev)
  p <- coef(fit)
  s <- function(t) pweibull(t, p[["beta"]], p[["eta"]], lower.tail = FALSE)
  r <- integrate(s, 0, p[["eta"]], rel.tol = 1e-12)$value +
    integrate(s, p[["eta"]], Inf, rel.tol = 1e-12)$value
  expect_equal(mean_life(fit)$estimate, r, tolerance = 1e-10)
  fit <- mlfit(x, ev, dist = "loglogistic")
  p <- coef(fit)
  s <- function(t) plogis(log(t), p[["mu"]], p[["sigma"]], lower.tail = FALSE)
  r <- integrate(s, 0, exp(p[["mu"]]), rel.tol = 1e-12)$value +
    integrate(s, exp(p[["mu"]]), Inf, rel.tol = 1e-10)$value
  expect_equal(mean_life(fit)$estimate, r, tolerance = 1e-9)
  # a rank-regression fit with a threshold
  fit <- mrr(x, ev, dist = "weibull3")
  p <- coef(fit)
  expect_equal(mean_life(fit)$estimate, p[["t0"]] + p[["eta"]] * gamma(1 + 1 / p[["beta"]]),
               tolerance = 1e-13)
})

test_that("the mean life of modes, a mixture and groups is the integral of their R(t)", {
  sys <- mlfit(Surv(distance, failure_mode) ~ 1, data = shock_absorber)
  cf <- lapply(sys$modes, coef)
  rel <- function(t) Reduce(`*`, lapply(cf, function(p) {
    pweibull(t, p[["beta"]], p[["eta"]], lower.tail = FALSE)
  }))
  ref <- integrate(rel, 0, 2e4, rel.tol = 1e-12)$value + integrate(rel, 2e4, Inf, rel.tol = 1e-12)$value
  expect_equal(mean_life(sys)$estimate, ref, tolerance = 1e-9)
  set.seed(11)
  t1 <- rweibull(60, 1.2, 1000)
  t2 <- rweibull(60, 4, 3000)
  life <- ifelse(runif(60) < 0.4, t1, t2)
  fits <- mlfit(Surv(distance, status) ~ failure_mode == "mode_1", data = shock_absorber)
  mix <- mlfit(Surv(life, rep(1, 60)) ~ 1, data = data.frame(life), mixture = 2)
  r <- integrate(function(t) predict(mix, t), 0, 2000, rel.tol = 1e-12)$value +
    integrate(function(t) predict(mix, t), 2000, Inf, rel.tol = 1e-12)$value
  expect_equal(mean_life(mix)$estimate, r, tolerance = 1e-9)
  # by group: one row per group, each its fit's
  g <- mean_life(fits)
  expect_identical(g$group, names(fits))
  expect_equal(g$estimate[1], mean_life(fits[[1]])$estimate, tolerance = 1e-15)
  expect_error(mean_life(lfp_example()), "the mean life is infinite")
})

test_that("bounds on the mean life are the profile likelihood's and the delta method's", {
  for (dist in c("weibull", "lognormal", "loglogistic")) {
    fit <- mlfit(x, ev, dist = dist)
    base <- c(weibull = "sev", lognormal = "normal", loglogistic = "logistic")[[dist]]
    log_mean <- switch(base,
      sev = function(mu, ls) mu + lgamma(1 + exp(ls)),
      normal = function(mu, ls) mu + exp(2 * ls) / 2,
      logistic = function(mu, ls) mu + log(pi * exp(ls) / sin(pi * exp(ls))))
    for (conf in c(0.9, 0.99)) {
      b <- mean_life(fit, conf = conf)
      ref <- exp(brute_lr(ll_log_family(base), log_mean, fit, conf, 2))
      expect_equal(c(b$lower, b$upper), ref, tolerance = 1e-7, label = paste(dist, conf))
      f <- mean_life(fit, conf = conf, method = "fisher")
      expect_equal(c(f$lower, f$upper), exp(brute_wald(log_mean, fit, conf)), tolerance = 1e-7,
                   label = paste(dist, conf))
    }
  }
  # on t the mean is the life at the standardised quantile E Z
  fit <- mlfit(x, ev, dist = "sev")
  p <- 1 - exp(-exp(digamma(1)))
  b <- bounds(fit, p = p)
  expect_equal(unlist(mean_life(fit)[c("lower", "upper")]), unlist(b[c("lower", "upper")]),
               tolerance = 1e-10, ignore_attr = TRUE)
  # one-sided: the lower end of the two-sided bounds at 2 conf - 1
  one <- mean_life(mlfit(x, ev), conf = 0.95, sides = "lower")
  expect_equal(one$lower, mean_life(mlfit(x, ev), conf = 0.9)$lower, tolerance = 1e-12)
  expect_identical(one$upper, Inf)
  fit <- mlfit(x, ev)
  expect_error(mean_life(fit, methd = "lr"), "unused argument: methd")
  expect_error(mean_life(fit, method = "wald"), "`method` must be \"lr\" or \"fisher\"")
  expect_error(mean_life(fit, conf = 1.2), "`conf` must be a single number between 0 and 1")
  expect_error(mean_life(mlfit(x, ev, fixed = c(eta = 30000))),
               "likelihood-ratio bounds on the mean life need a free location")
  expect_output(print(mean_life(fit)), "90 % two-sided likelihood-ratio bounds on the mean life")
  w3 <- mlfit(x, ev, dist = "weibull3")
  expect_error(mean_life(w3), "bounds on the mean life of a three-parameter Weibull fit are not")
  p3 <- coef(w3)
  expect_equal(mean_life(w3, conf = NULL)$estimate,
               p3[["t0"]] + p3[["eta"]] * gamma(1 + 1 / p3[["beta"]]), tolerance = 1e-13)
})

test_that("conditional reliability is R(age + time) / R(age), with verified bounds", {
  fit <- mlfit(x, ev)
  p <- coef(fit)
  age <- c(0, 5000, 15000, 25000)
  cr <- conditional_reliability(fit, time = 4000, age = age)
  s <- function(t) pweibull(t, p[["beta"]], p[["eta"]], lower.tail = FALSE)
  expect_equal(cr$estimate, s(age + 4000) / s(age), tolerance = 1e-13)
  expect_identical(cr$age, age)
  # at age 0, the bounds of bounds() on the reliability
  b <- bounds(fit, time = 4000)
  expect_equal(c(cr$lower[1], cr$upper[1]), c(b$lower, b$upper), tolerance = 1e-12)
  # further ages: the profile of ln(-ln CR) by brute force
  for (k in 2:4) {
    a <- age[k]
    psi <- function(mu, ls) {
      sg <- exp(ls)
      log(exp((log(a + 4000) - mu) / sg) - exp((log(a) - mu) / sg))
    }
    ref <- rev(exp(-exp(brute_lr(ll_log_family("sev"), psi, fit, 0.9, 3))))
    expect_equal(c(cr$lower[k], cr$upper[k]), ref, tolerance = 1e-7, label = a)
    f <- conditional_reliability(fit, time = 4000, age = a, method = "fisher")
    expect_equal(c(f$lower, f$upper), rev(exp(-exp(brute_wald(psi, fit, 0.9)))),
                 tolerance = 1e-7, label = a)
  }
  # a family on t: normal
  fit <- mlfit(x, ev, dist = "normal")
  p <- coef(fit)
  cr <- conditional_reliability(fit, time = 3000, age = 20000, conf = 0.95)
  sn <- function(t) pnorm(t, p[["mu"]], p[["sigma"]], lower.tail = FALSE)
  expect_equal(cr$estimate, sn(23000) / sn(20000), tolerance = 1e-13)
  psi <- function(mu, ls) {
    sg <- exp(ls)
    log(pnorm((20000 - mu) / sg, lower.tail = FALSE, log.p = TRUE) -
          pnorm((23000 - mu) / sg, lower.tail = FALSE, log.p = TRUE))
  }
  ll <- function(mu, ls) {
    sg <- exp(ls)
    z <- (x - mu) / sg
    sum(ifelse(ev == 1, dnorm(z, log = TRUE) - ls, pnorm(z, lower.tail = FALSE, log.p = TRUE)))
  }
  ref <- rev(exp(-exp(brute_lr(ll, psi, fit, 0.95, 3))))
  expect_equal(c(cr$lower, cr$upper), ref, tolerance = 1e-7)
  # estimates of fits without bounds; by group
  m <- mrr(x, ev, dist = "lognormal")
  q <- coef(m)
  sl <- function(t) plnorm(t, q[["mu"]], q[["sigma"]], lower.tail = FALSE)
  expect_equal(conditional_reliability(m, time = 1000, age = 10000)$estimate,
               sl(11000) / sl(10000), tolerance = 1e-13)
  expect_error(conditional_reliability(m, 1000, 10000, conf = 0.9), "is not one of them")
  fits <- mlfit(Surv(distance, status) ~ failure_mode == "mode_1", data = shock_absorber)
  g <- conditional_reliability(fits, time = 1000, age = 10000)
  expect_equal(g$estimate[2], conditional_reliability(fits[[2]], 1000, 10000)$estimate)
  fit <- mlfit(x, ev)
  expect_error(conditional_reliability(fit, time = -1, age = 0), "`time` must hold positive")
  expect_error(conditional_reliability(fit, time = 1, age = -5), "`age` must not lie below")
  expect_error(conditional_reliability(fit, time = 1:3, age = 1:2), "recycle")
  expect_error(conditional_reliability(fit, time = 1), "`age` must hold finite ages")
  expect_error(conditional_reliability(fit, time = 1, age = 1e300), "`time` is lost against `age`")
})

test_that("hazard and density are d / (1 - p) and d of R's functions, for every fit", {
  t <- c(500, 5000, 20000, 40000)
  fit <- mlfit(x, ev)
  p <- coef(fit)
  expect_equal(hazard(fit, t), dweibull(t, p[["beta"]], p[["eta"]]) /
                 pweibull(t, p[["beta"]], p[["eta"]], lower.tail = FALSE), tolerance = 1e-12)
  expect_equal(predict(fit, t, type = "density"), dweibull(t, p[["beta"]], p[["eta"]]),
               tolerance = 1e-12)
  expect_equal(predict(fit, t, type = "hazard"), hazard(fit, t))
  # a missing time gives NA, as predict() of the reliability does
  expect_equal(hazard(fit, c(t[2], NA)), c(hazard(fit, t[2]), NA))
  expect_equal(predict(fit, c(NA, t[2]), type = "density"), c(NA, dweibull(t[2], p[["beta"]], p[["eta"]])),
               tolerance = 1e-12)
  m <- mrr(x, ev, dist = "lognormal3")
  q <- coef(m)
  tt <- c(q[["t0"]] - 1, t)
  expect_equal(predict(m, tt, type = "density"), dlnorm(tt - q[["t0"]], q[["mu"]], q[["sigma"]]),
               tolerance = 1e-12)
  expect_equal(hazard(m, tt), dlnorm(tt - q[["t0"]], q[["mu"]], q[["sigma"]]) /
                 plnorm(tt - q[["t0"]], q[["mu"]], q[["sigma"]], lower.tail = FALSE),
               tolerance = 1e-12)
  # the system of modes: the sum of the modes' hazards
  sys <- mlfit(Surv(distance, failure_mode) ~ 1, data = shock_absorber)
  h <- Reduce(`+`, lapply(sys$modes, function(f) {
    cf <- coef(f)
    dweibull(t, cf[["beta"]], cf[["eta"]]) / pweibull(t, cf[["beta"]], cf[["eta"]], lower.tail = FALSE)
  }))
  expect_equal(hazard(sys, t), h, tolerance = 1e-12)
  expect_equal(predict(sys, t, type = "density"), h * predict(sys, t), tolerance = 1e-12)
  # a limited failure population: f = p g
  lfp <- lfp_example()
  cf <- coef(lfp)
  t <- c(100, 400, 900)
  expect_equal(predict(lfp, t, type = "density"),
               cf[["p"]] * dweibull(t, cf[["beta"]], cf[["eta"]]), tolerance = 1e-10)
  # by group: a row per group
  fits <- mlfit(Surv(distance, status) ~ failure_mode == "mode_1", data = shock_absorber)
  hz <- hazard(fits, t)
  expect_equal(unname(hz[2, ]), hazard(fits[[2]], t))
  expect_error(hazard(fit, "a"), "`time` must be a numeric vector of lives")
  expect_error(hazard(fit, 1, at = 2), "unused argument: at")
})

test_that("a system of modes has Fisher bounds on its mean life and conditional reliability", {
  sys <- mlfit(Surv(distance, failure_mode) ~ 1, data = shock_absorber)
  # the modes' (mu, ln sigma) and their covariance, block by block
  th <- unlist(unname(lapply(sys$modes, function(f) c(f$location_scale[["mu"]],
                                                       log(f$location_scale[["sigma"]])))))
  V <- matrix(0, 4, 4)
  V[1:2, 1:2] <- sys$modes[[1]]$cov
  V[3:4, 3:4] <- sys$modes[[2]]$cov
  rel <- function(th, t) exp(-(t / exp(th[1]))^(1 / exp(th[2])) - (t / exp(th[3]))^(1 / exp(th[4])))
  wald <- function(psi) {
    g <- sapply(1:4, function(j) {
      d <- replace(numeric(4), j, 1e-5)
      (psi(th + d) - psi(th - d)) / 2e-5
    })
    psi(th) + c(-1, 1) * qnorm(0.95) * sqrt(drop(g %*% V %*% g))
  }
  log_mean <- function(th) {
    f <- function(t) rel(th, t)
    log(integrate(f, 0, 2e4, rel.tol = 1e-12)$value + integrate(f, 2e4, Inf, rel.tol = 1e-12)$value)
  }
  m <- mean_life(sys, conf = 0.9, method = "fisher")
  expect_equal(c(m$lower, m$upper), exp(wald(log_mean)), tolerance = 1e-6)
  cr <- conditional_reliability(sys, time = 5000, age = 20000, conf = 0.9, method = "fisher")
  expect_equal(cr$estimate, rel(th, 25000) / rel(th, 20000), tolerance = 1e-12)
  psi <- function(th) log(log(rel(th, 20000)) - log(rel(th, 25000)))
  expect_equal(c(cr$lower, cr$upper), rev(exp(-exp(wald(psi)))), tolerance = 1e-6)
  rank <- mrr(Surv(distance, failure_mode) ~ 1, data = shock_absorber)
  expect_error(mean_life(rank, conf = 0.9), "rank-regression fits of the modes give no bounds")
  expect_named(mean_life(rank), "estimate")
})

mixture_example <- function() {
  set.seed(11)
  t1 <- rweibull(60, 1.2, 1000)
  t2 <- rweibull(60, 4, 3000)
  life <- ifelse(runif(60) < 0.4, t1, t2)
  mlfit(Surv(life, rep(1, 60)) ~ 1, data = data.frame(life), mixture = 2)
}

test_that("a mixture's mean life has the bounds of its profile likelihood and the delta method", {
  mix <- mixture_example()
  t <- mix$x
  th <- mix$engine$theta  # logit w, mu1, ln sigma1, mu2, ln sigma2
  dw <- function(mu, ls) dweibull(t, 1 / exp(ls), exp(mu))
  ll <- function(w, q) sum(log(w * dw(q[1], q[2]) + (1 - w) * dw(q[3], q[4])))
  mean_of <- function(mu, ls) exp(mu) * gamma(1 + exp(ls))
  # the mean m = w m1 + (1 - w) m2 held: w solved from it
  prof <- function(v) {
    best(function(q) {
      m1 <- mean_of(q[1], q[2])
      m2 <- mean_of(q[3], q[4])
      w <- (exp(v) - m2) / (m1 - m2)
      if (!isTRUE(w > 0 && w < 1)) return(-1e10)
      ll(w, q)
    }, th[-1])
  }
  est <- plogis(th[[1]]) * mean_of(th[[2]], th[[3]]) + plogis(-th[[1]]) * mean_of(th[[4]], th[[5]])
  b <- mean_life(mix, conf = 0.9)
  expect_equal(b$estimate, est, tolerance = 1e-13)
  ref <- exp(brute_profile(prof, ll(plogis(th[[1]]), th[-1]), log(est), 0.5, 0.9))
  expect_equal(c(b$lower, b$upper), ref, tolerance = 1e-6)
  # Fisher: Wald on ln m with the gradient by numDeriv
  skip_if_not_installed("numDeriv")
  lm <- function(th) log(plogis(th[1]) * mean_of(th[2], th[3]) + plogis(-th[1]) * mean_of(th[4], th[5]))
  g <- numDeriv::grad(lm, th)
  se <- sqrt(drop(g %*% mix$engine$vcov %*% g))
  f <- mean_life(mix, conf = 0.95, method = "fisher")
  expect_equal(c(f$lower, f$upper), est * exp(c(-1, 1) * qnorm(0.975) * se), tolerance = 1e-8)
  one <- mean_life(mix, conf = 0.95, sides = "upper", method = "fisher")
  expect_identical(one$lower, 0)
  expect_equal(one$upper, mean_life(mix, conf = 0.9, method = "fisher")$upper, tolerance = 1e-12)
})

test_that("the engine's quadrature of a mixture's mean life is its closed form, in every family", {
  # Wald bounds are centred on the engine's own value of the mean (on ln t
  # for the families on ln t): their centre is its quadrature rule's value
  set.seed(6)
  on_log <- c(rlnorm(50, 3, 0.3), rlnorm(50, 5, 0.7))
  on_t <- c(rnorm(50, 100, 10), rnorm(50, 160, 15))
  euler <- -digamma(1)
  for (dist in c("weibull", "lognormal", "loglogistic", "normal", "sev", "logistic")) {
    log_scale <- dist %in% c("weibull", "lognormal", "loglogistic")
    life <- if (log_scale) on_log else on_t
    mix <- mlfit(Surv(life, rep(1, 100)) ~ 1, data = data.frame(life), dist = dist, mixture = 2)
    th <- mix$engine$theta
    part <- function(mu, sg) switch(dist,
      weibull = exp(mu) * gamma(1 + sg), lognormal = exp(mu + sg^2 / 2),
      loglogistic = exp(mu) * pi * sg / sin(pi * sg), normal = , logistic = mu,
      sev = mu - euler * sg)
    closed <- plogis(th[[1]]) * part(th[[2]], exp(th[[3]])) +
      plogis(-th[[1]]) * part(th[[4]], exp(th[[5]]))
    f <- mean_life(mix, method = "fisher")
    centre <- if (log_scale) sqrt(f$lower * f$upper) else (f$lower + f$upper) / 2
    expect_equal(f$estimate, closed, tolerance = 1e-13, label = dist)
    expect_equal(centre, closed, tolerance = 1e-12, label = dist)
  }
})

test_that("a limited failure population's conditional reliability has profile and delta bounds", {
  lfp <- lfp_example()
  th <- lfp$engine$theta  # mu, ln sigma, logit p
  u <- lfp$engine$units
  fail <- u$lower == u$upper
  G <- function(t, mu, ls) pweibull(t, 1 / exp(ls), exp(mu))
  ll <- function(p, q) {
    sum(ifelse(fail, log(p) + dweibull(u$lower, 1 / exp(q[2]), exp(q[1]), log = TRUE),
               log1p(-p * G(u$lower, q[1], q[2]))))
  }
  a <- 500
  b <- 700
  # ln(-ln CR) = v held: CR = (1 - p G(b)) / (1 - p G(a)) gives p
  prof <- function(v) {
    cr <- exp(-exp(v))
    best(function(q) {
      p <- (1 - cr) / (G(b, q[1], q[2]) - cr * G(a, q[1], q[2]))
      if (!isTRUE(p > 0 && p < 1)) return(-1e10)
      ll(p, q)
    }, th[1:2])
  }
  crf <- function(th) {
    p <- plogis(th[3])
    (1 - p * G(b, th[1], th[2])) / (1 - p * G(a, th[1], th[2]))
  }
  est <- unname(crf(th))
  r <- conditional_reliability(lfp, time = b - a, age = a, conf = 0.9)
  expect_equal(r$estimate, est, tolerance = 1e-12)
  v <- rev(brute_profile(prof, ll(plogis(th[[3]]), th[1:2]), log(-log(est)), 1, 0.9))
  expect_equal(c(r$lower, r$upper), exp(-exp(v)), tolerance = 1e-6)
  skip_if_not_installed("numDeriv")
  psi <- function(th) log(-log(crf(th)))
  g <- numDeriv::grad(psi, th)
  se <- sqrt(drop(g %*% lfp$engine$vcov %*% g))
  f <- conditional_reliability(lfp, time = b - a, age = a, conf = 0.9, method = "fisher")
  expect_equal(c(f$lower, f$upper), exp(-exp(psi(th) + c(1, -1) * qnorm(0.95) * se)),
               tolerance = 1e-8)
  expect_error(mean_life(lfp, conf = 0.9), "the mean life is infinite")
})

test_that("a system of modes has likelihood-ratio bounds on its conditional reliability", {
  sys <- mlfit(Surv(distance, failure_mode) ~ 1, data = shock_absorber)
  d <- shock_absorber$distance
  ll_mode <- function(k, mu, ls) {
    e <- shock_absorber$failure_mode == k
    sum(ifelse(e, dweibull(d, 1 / exp(ls), exp(mu), log = TRUE),
               pweibull(d, 1 / exp(ls), exp(mu), lower.tail = FALSE, log.p = TRUE)))
  }
  th <- unlist(unname(lapply(sys$modes, function(f) c(f$location_scale[["mu"]],
                                                       log(f$location_scale[["sigma"]])))))
  a <- 20000
  b <- 25000
  H <- function(t, mu, ls) (t / exp(mu))^(1 / exp(ls))
  # the modes' hazards over (a, b] sum to e^v: mu1 solved from the rest
  prof <- function(v) {
    best(function(q) {
      rest <- exp(v) - (H(b, q[2], q[3]) - H(a, q[2], q[3]))
      if (!isTRUE(rest > 0)) return(-1e10)
      s1 <- exp(q[1])
      mu1 <- s1 * (log(b^(1 / s1) - a^(1 / s1)) - log(rest))
      ll_mode("mode_1", mu1, q[1]) + ll_mode("mode_2", q[2], q[3])
    }, th[2:4])
  }
  D <- H(b, th[1], th[2]) - H(a, th[1], th[2]) + H(b, th[3], th[4]) - H(a, th[3], th[4])
  top <- ll_mode("mode_1", th[1], th[2]) + ll_mode("mode_2", th[3], th[4])
  v <- rev(brute_profile(prof, top, log(D), 2, 0.9))
  r <- conditional_reliability(sys, time = b - a, age = a, conf = 0.9)
  expect_equal(r$estimate, exp(-D), tolerance = 1e-12)
  expect_equal(c(r$lower, r$upper), exp(-exp(v)), tolerance = 1e-6)
  # the mean life: the lr bounds hold the estimate, within the Fisher interval's reach
  m <- mean_life(sys)
  f <- mean_life(sys, method = "fisher")
  expect_equal(m$estimate, f$estimate)
  expect_true(m$lower < m$estimate && m$estimate < m$upper)
  expect_equal(log(m$upper / m$lower), log(f$upper / f$lower), tolerance = 0.2)
})

test_that("rank-regression and Weibayes fits carry the bounds of their lives", {
  # Weibayes: the chi-square bound on eta in the closed forms
  w <- weibayes(x, ev, beta = 2)
  eta_low <- (2 * sum(x^2) / qchisq(0.9, 2 * sum(ev) + 2))^(1 / 2)
  m <- mean_life(w)
  expect_equal(m$estimate, coef(w)[["eta"]] * gamma(1.5), tolerance = 1e-13)
  expect_equal(m$lower, eta_low * gamma(1.5), tolerance = 1e-12)
  expect_identical(m$upper, Inf)
  cr <- conditional_reliability(w, time = 5000, age = c(0, 10000, 30000))
  age <- c(0, 10000, 30000)
  expect_equal(cr$lower, exp(-((age + 5000)^2 - age^2) / eta_low^2), tolerance = 1e-12)
  expect_equal(cr$estimate, exp(-((age + 5000)^2 - age^2) / coef(w)[["eta"]]^2), tolerance = 1e-12)
  two <- mean_life(w, conf = 0.8, sides = "two")
  expect_equal(two$lower, eta_low * gamma(1.5), tolerance = 1e-12)
  # rank regression: the mean of the exponential is its life at 1 - exp(-1), of a
  # family on t its life at the standardised mean; the same pivotal draws
  r <- mrr(x, ev, dist = "exponential")
  pb <- bounds(r, p = 1 - exp(-1), seed = 3, S = 2000)
  m <- mean_life(r, conf = 0.9, seed = 3, S = 2000)
  expect_equal(m$estimate, coef(r)[["theta"]], tolerance = 1e-13)
  expect_equal(c(m$lower, m$upper), c(pb$lower, pb$upper), tolerance = 1e-13)
  cr <- conditional_reliability(r, time = 4000, age = c(0, 20000), conf = 0.9, seed = 3, S = 2000)
  expect_equal(cr$lower, exp(-4000 / pb$lower) * c(1, 1), tolerance = 1e-12)
  expect_equal(cr$upper, exp(-4000 / pb$upper) * c(1, 1), tolerance = 1e-12)
  n <- mrr(x, ev, dist = "normal")
  pn <- bounds(n, p = 0.5, seed = 3, S = 2000, sides = "lower", conf = 0.95)
  mn <- mean_life(n, conf = 0.95, sides = "lower", seed = 3, S = 2000)
  expect_equal(c(mn$lower, mn$upper), c(pn$lower, Inf), tolerance = 1e-13)
  expect_error(mean_life(mrr(x, ev), conf = 0.9), "is not one of them")
  expect_error(conditional_reliability(n, time = 1, age = 1, conf = 0.9), "is not one of them")
  expect_error(mean_life(r, conf = 0.9, S = 2000, sed = 1), "unused argument: sed")
  expect_error(mean_life(w, method = "lr"), "unused argument")
})
