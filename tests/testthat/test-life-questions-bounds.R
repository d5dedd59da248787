# Bounds on the mean life and the conditional reliability of the fits
# whose bounds go beyond the families' closed forms: far tails of
# mixtures, the families without a location-scale form, threshold fits and
# accelerated-life models at a stress.

test_that("a mixture's conditional reliability far below the data has its profile bounds", {
  # R(a) and R(b) near 1 as sums of the members' survivors lose all but
  # their absolute precision; -ln CR = ln(1 - F(a)) - ln(1 - F(b)) keeps it
  set.seed(3)
  life <- c(rnorm(30, 100, 8), rnorm(30, 160, 10))
  expect_gt(min(life), 86)
  mix <- mlfit(Surv(life, rep(1, 60)) ~ 1, data = data.frame(life), dist = "normal", mixture = 2)
  th <- mix$engine$theta  # logit w, mu1, ln sigma1, mu2, ln sigma2
  ll <- function(w, q) {
    sum(log(w * dnorm(life, q[1], exp(q[2])) + (1 - w) * dnorm(life, q[3], exp(q[4]))))
  }
  top <- ll(plogis(th[[1]]), th[-1])
  for (a in c(30, 60)) {
    b <- a + 5
    dF <- function(mu, ls) pnorm(b, mu, exp(ls)) - pnorm(a, mu, exp(ls))
    # ln(F1(b) - F1(a)), from the log tails
    log_dF1 <- function(mu, ls) {
      lb <- pnorm(b, mu, exp(ls), log.p = TRUE)
      lb + log(-expm1(pnorm(a, mu, exp(ls), log.p = TRUE) - lb))
    }
    # -ln CR = w dF1 + (1 - w) dF2 to within F(b)^2: mu1 solved from it
    prof <- function(v) {
      best(function(q) {
        w <- plogis(q[1])
        rest <- exp(v) - (1 - w) * dF(q[3], q[4])
        if (!isTRUE(rest > 0 && abs(q[2]) < 10)) return(-1e10)
        mu1 <- tryCatch(uniroot(function(m) log_dF1(m, q[2]) - log(rest / w),
                                b + c(0, 200) * exp(q[2]), tol = 1e-13)$root,
                        error = function(e) NA)
        if (is.na(mu1)) -1e10 else ll(w, c(mu1, q[2:4]))
      }, th[-2])
    }
    w <- plogis(th[[1]])
    v0 <- log(w * dF(th[[2]], th[[3]]) + (1 - w) * dF(th[[4]], th[[5]]))
    v <- brute_profile(prof, top, v0, 40, 0.9)
    if (a == 60) {
      # in reliabilities: 1 less about 5e-8, its bounds 1 less 1e-5 and 5e-11
      r <- conditional_reliability(mix, time = b - a, age = a, conf = 0.9)
      expect_equal(log(-log(r$estimate)), v0, tolerance = 1e-7)
      expect_equal(log(-log(c(r$upper, r$lower))), v, tolerance = 1e-6)
    } else {
      # a few 1e-25: on the engine's scale of ln(-ln CR)
      e <- mrrlife:::engine_bounds_matrix(mix$engine, 3L, c(a, b),
                                          mrrlife:::engine_rows(mix$engine, NULL), 0.9, TRUE)
      expect_equal(e[1, 1], v0, tolerance = 1e-12)
      expect_equal(e[1, 2:3], v, tolerance = 1e-7)
    }
  }
  # the fitted log survivor far below the data: -F(30) to its own precision
  F30 <- w * pnorm(30, th[[2]], exp(th[[3]])) + (1 - w) * pnorm(30, th[[4]], exp(th[[5]]))
  expect_equal(-mrrlife:::mixture_log_survivor(mrrlife:::family_of("normal"), th, 30), F30,
               tolerance = 1e-12)
})

theta_example <- function(dist) {
  set.seed(1)
  life <- rgamma(30, 2, 1 / 50)
  mlfit(Surv(life, rep(1, 30)) ~ 1, data = data.frame(life), dist = dist)
}

test_that("a gamma fit's mean life and conditional reliability have their profile bounds", {
  fit <- theta_example("gamma")
  x <- fit$units$lower
  ll <- function(lk, lt) sum(dgamma(x, exp(lk), scale = exp(lt), log = TRUE))
  lk0 <- fit$working[["log_k"]]
  lt0 <- fit$working[["log_theta"]]
  top <- ll(lk0, lt0)
  # the mean k theta held at e^v: ln theta = v - ln k
  prof <- function(v) optimize(function(lk) ll(lk, v - lk), lk0 + c(-3, 3), maximum = TRUE,
                               tol = 1e-12)$objective
  m <- mean_life(fit, conf = 0.9)
  expect_equal(m$estimate, exp(lk0 + lt0), tolerance = 1e-13)
  expect_equal(log(c(m$lower, m$upper)), brute_profile(prof, top, lk0 + lt0, 1, 0.9),
               tolerance = 1e-7)
  # ln(-ln CR) over (a, b] held: theta solved for each k
  a <- 100
  b <- 150
  lcr <- function(lk, lt) {
    log(pgamma(a, exp(lk), scale = exp(lt), lower.tail = FALSE, log.p = TRUE) -
          pgamma(b, exp(lk), scale = exp(lt), lower.tail = FALSE, log.p = TRUE))
  }
  prof2 <- function(v) {
    optimize(function(lk) {
      lt <- uniroot(function(lt) lcr(lk, lt) - v, lt0 + c(-5, 5), tol = 1e-13)$root
      ll(lk, lt)
    }, lk0 + c(-1, 1), maximum = TRUE, tol = 1e-12)$objective
  }
  r <- conditional_reliability(fit, time = b - a, age = a, conf = 0.9)
  v0 <- lcr(lk0, lt0)
  expect_equal(r$estimate, exp(-exp(v0)), tolerance = 1e-12)
  expect_equal(log(-log(c(r$upper, r$lower))), brute_profile(prof2, top, v0, 1.5, 0.9),
               tolerance = 1e-7)
  # Fisher: Wald on ln(-ln CR) with the gradient by numDeriv
  skip_if_not_installed("numDeriv")
  g <- numDeriv::grad(function(e) lcr(e[1], e[2]), c(lk0, lt0))
  se <- sqrt(drop(g %*% vcov(fit, scale = "working") %*% g))
  f <- conditional_reliability(fit, time = b - a, age = a, conf = 0.9, method = "fisher")
  expect_equal(c(f$lower, f$upper), exp(-exp(v0 + c(1, -1) * qnorm(0.95) * se)), tolerance = 1e-7)
})

test_that("the mean lives of the families without a location-scale form meet their closed forms", {
  # the Wald bounds centre on the engine's quadrature of R(t) on ln t
  closed <- list(gamma = function(p) p[["k"]] * p[["theta"]],
                 inverse_gaussian = function(p) p[["mu"]],
                 birnbaum_saunders = function(p) p[["beta"]] * (1 + p[["alpha"]]^2 / 2))
  for (dist in names(closed)) {
    fit <- theta_example(dist)
    m <- closed[[dist]](coef(fit))
    f <- mean_life(fit, method = "fisher", conf = 0.95)
    expect_equal(f$estimate, m, tolerance = 1e-12, label = dist)
    expect_equal(sqrt(f$lower * f$upper), m, tolerance = 1e-12, label = dist)
    lr <- mean_life(fit)
    expect_true(lr$lower < m && m < lr$upper, label = dist)
  }
  # a Gompertz whose own integral of R does not converge: R integrated in pieces
  gz <- mlfit(Surv(distance, status) ~ 1, data = shock_absorber, dist = "gompertz")
  p <- coef(gz)
  R <- function(t) exp(-p[["b"]] / p[["a"]] * expm1(p[["a"]] * t))
  cuts <- c(0, 1e4, 2e4, 3e4, 5e4, 1e5, Inf)
  m <- sum(vapply(seq_len(length(cuts) - 1L), function(i) {
    integrate(R, cuts[i], cuts[i + 1L], rel.tol = 1e-12)$value
  }, 0))
  f <- mean_life(gz, method = "fisher")
  expect_equal(f$estimate, m, tolerance = 1e-9)
  expect_equal(sqrt(f$lower * f$upper), m, tolerance = 1e-8)
  expect_equal(hazard(gz, 1e4), p[["b"]] * exp(p[["a"]] * 1e4), tolerance = 1e-10)
  # the inverse Gaussian's mean is its parameter mu: its bounds are mu's
  ig <- theta_example("inverse_gaussian")
  expect_equal(unlist(mean_life(ig, conf = 0.95)[c("lower", "upper")]),
               confint(ig, "mu", level = 0.95)[1, ], tolerance = 1e-6, ignore_attr = TRUE)
  # the delta method on ln(beta (1 + alpha^2 / 2)) of a Birnbaum-Saunders
  skip_if_not_installed("numDeriv")
  bs <- theta_example("birnbaum_saunders")
  lm <- function(e) e[2] + log1p(exp(2 * e[1]) / 2)  # working: ln alpha, ln beta
  w <- unname(bs$working)
  g <- numDeriv::grad(lm, w)
  se <- sqrt(drop(g %*% vcov(bs, scale = "working") %*% g))
  f <- mean_life(bs, method = "fisher", conf = 0.9)
  expect_equal(c(f$lower, f$upper), exp(lm(w) + c(-1, 1) * qnorm(0.95) * se), tolerance = 1e-9)
})

test_that("a mean life that does not exist is an error that says so", {
  gz <- theta_example("gompertz")
  gz$parameters[["a"]] <- -0.01
  expect_error(mean_life(gz), "mean life of this Gompertz fit is infinite")
  expect_error(mean_life(gz, conf = NULL), "infinite")
  set.seed(4)
  life <- rlogis(40, 5, 1.2)
  ll <- mlfit(Surv(exp(life), rep(1, 40)) ~ 1, data = data.frame(life), dist = "loglogistic")
  expect_gt(ll$location_scale[["sigma"]], 1)
  expect_error(mean_life(ll), "infinite")
  expect_error(mean_life(ll, method = "fisher"), "infinite")
})

test_that("an accelerated-life fit at its use stress has the profile bounds of its mean life", {
  d <- data.frame(hours = c(2385, 2537, 1655, 1738, 1025, 1163, 3000, 2000, 1500),
                  temp = rep(c(85, 100, 115), each = 3), s = c(1, 1, 1, 1, 1, 1, 0, 1, 1))
  fit <- alt_fit(Surv(hours, s) ~ arrhenius(temp), data = d, use = data.frame(temp = 40))
  # the Weibull of ln eta = c0 + c1 x, x = 1 / (temp + 273.15) centred (the
  # profile is that of any affine coding of the stress; centred, the
  # numerical information of the test is well conditioned), ln sigma = ls
  code <- function(temp) 1000 / (temp + 273.15) - 2.7
  x <- code(d$temp)
  xu <- code(40)
  ll <- function(c0, c1, ls) {
    eta <- exp(c0 + c1 * x)
    sum(ifelse(d$s == 1, dweibull(d$hours, 1 / exp(ls), eta, log = TRUE),
               pweibull(d$hours, 1 / exp(ls), eta, lower.tail = FALSE, log.p = TRUE)))
  }
  # the fit in that coding, from its lives at two stresses
  at <- data.frame(temp = c(85, 115))
  le <- log(predict(fit, at, p = 1 - exp(-1)))
  xa <- code(at$temp)
  c1 <- diff(le) / diff(xa)
  ls <- log((log(predict(fit, at[1, , drop = FALSE], p = 0.5)) - le[1]) / log(log(2)))
  q0 <- unname(c(le[1] - c1 * xa[1], c1, ls))
  top <- ll(q0[1], q0[2], q0[3])
  expect_equal(top, fit$loglik, tolerance = 1e-12)
  # at the maximum
  expect_lt(best(function(q) ll(q[1], q[2], q[3]), q0) - top, 1e-9)
  # the mean at the use stress held at e^v: c0 solved
  lmean <- function(q) q[1] + q[2] * xu + lgamma(1 + exp(q[3]))
  prof <- function(v) best(function(q) ll(v - q[1] * xu - lgamma(1 + exp(q[2])), q[1], q[2]), q0[2:3])
  m <- mean_life(fit, conf = 0.9)
  expect_equal(m$temp, 40)
  expect_equal(log(m$estimate), lmean(q0), tolerance = 1e-7)
  expect_equal(log(c(m$lower, m$upper)), brute_profile(prof, top, lmean(q0), 3, 0.9),
               tolerance = 1e-6)
  # the conditional reliability over (a, b] at the use stress: ln eta solved
  a <- 5000
  b <- 6000
  lcr <- function(q) {
    beta <- 1 / exp(q[3])
    log(b^beta - a^beta) - beta * (q[1] + q[2] * xu)
  }
  prof2 <- function(v) best(function(q) {
    beta <- 1 / exp(q[2])
    ll((log(b^beta - a^beta) - v) / beta - q[1] * xu, q[1], q[2])
  }, q0[2:3])
  r <- conditional_reliability(fit, time = b - a, age = a, conf = 0.9)
  expect_equal(r$estimate, exp(-exp(lcr(q0))), tolerance = 1e-7)
  expect_equal(log(-log(c(r$upper, r$lower))), brute_profile(prof2, top, lcr(q0), 6, 0.9),
               tolerance = 1e-6)
  # at age 0 the bounds of bounds() on the reliability
  r0 <- conditional_reliability(fit, time = 1000, age = 0, newdata = data.frame(temp = 60))
  b0 <- bounds(fit, newdata = data.frame(temp = 60), time = 1000)
  expect_equal(c(r0$estimate, r0$lower, r0$upper), c(b0$estimate, b0$lower, b0$upper),
               tolerance = 1e-9)
  # Fisher: the delta method in the coding of the test, its information by numDeriv
  skip_if_not_installed("numDeriv")
  V <- solve(-numDeriv::hessian(function(q) ll(q[1], q[2], q[3]), q0))
  for (what in c("mean", "conditional")) {
    h <- if (what == "mean") lmean else lcr
    g <- numDeriv::grad(h, q0)
    se <- sqrt(drop(g %*% V %*% g))
    z <- qnorm(0.95)
    if (what == "mean") {
      f <- mean_life(fit, conf = 0.9, method = "fisher")
      expect_equal(log(c(f$lower, f$upper)), h(q0) + c(-1, 1) * z * se, tolerance = 1e-5)
    } else {
      f <- conditional_reliability(fit, time = b - a, age = a, conf = 0.9, method = "fisher")
      expect_equal(log(-log(c(f$upper, f$lower))), h(q0) + c(-1, 1) * z * se, tolerance = 1e-5)
    }
  }
  # rows of stresses, and the estimate alone
  two <- mean_life(fit, newdata = data.frame(temp = c(40, 60)), conf = NULL)
  expect_equal(two$estimate, unname(predict(fit, data.frame(temp = c(40, 60)), type = "mean")),
               tolerance = 1e-10)
  cr <- conditional_reliability(fit, time = 100, age = c(0, 500), newdata = data.frame(temp = c(40, 60)),
                                conf = NULL)
  expect_equal(nrow(cr), 4L)
  expect_equal(cr$temp, c(40, 40, 60, 60))
  expect_error(mean_life(alt_fit(Surv(hours, s) ~ arrhenius(temp), data = d)),
               "`newdata` must give the stresses")
})

test_that("a threshold fit has Fisher bounds on its mean life and conditional reliability", {
  set.seed(2)
  life <- 100 + rweibull(40, 1.8, 300)
  fit <- mlfit(Surv(life, rep(1, 40)) ~ 1, data = data.frame(life), dist = "weibull3")
  p <- coef(fit)
  m <- mean_life(fit, method = "fisher")
  expect_equal(m$estimate, p[["t0"]] + p[["eta"]] * gamma(1 + 1 / p[["beta"]]), tolerance = 1e-12)
  expect_error(mean_life(fit), "likelihood-ratio bounds on the mean life of a three-parameter Weibull")
  expect_error(conditional_reliability(fit, time = 10, age = 200), "method = \"fisher\"")
  a <- 200
  b <- 300
  # (mu, ln sigma, t0): beta = 1 / sigma, eta = e^mu
  lcr <- function(th) {
    log(pweibull(a - th[3], 1 / exp(th[2]), exp(th[1]), lower.tail = FALSE, log.p = TRUE) -
          pweibull(b - th[3], 1 / exp(th[2]), exp(th[1]), lower.tail = FALSE, log.p = TRUE))
  }
  th <- c(log(p[["eta"]]), -log(p[["beta"]]), p[["t0"]])
  r <- conditional_reliability(fit, time = b - a, age = a, method = "fisher", conf = 0.95)
  expect_equal(r$estimate, exp(-exp(lcr(th))), tolerance = 1e-12)
  expect_error(conditional_reliability(fit, time = 10, age = 50, method = "fisher"),
               "must not lie below the start")
  skip_if_not_installed("numDeriv")
  lm <- function(th) log(th[3] + exp(th[1]) * gamma(1 + exp(th[2])))
  z <- qnorm(0.95)
  g <- numDeriv::grad(lm, th)
  expect_equal(log(c(m$lower, m$upper)), lm(th) + c(-1, 1) * z * sqrt(drop(g %*% fit$cov %*% g)),
               tolerance = 1e-8)
  g <- numDeriv::grad(lcr, th)
  se <- sqrt(drop(g %*% fit$cov %*% g))
  expect_equal(log(-log(c(r$upper, r$lower))), lcr(th) + c(-1, 1) * qnorm(0.975) * se,
               tolerance = 1e-8)
})
