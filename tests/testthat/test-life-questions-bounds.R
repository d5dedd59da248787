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
