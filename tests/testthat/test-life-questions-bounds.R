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
