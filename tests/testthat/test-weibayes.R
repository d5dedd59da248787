# weibayes(): chi-square bounds with the shape known, with and without failures.

# Eight units on test, r of them failed, the rest suspended.
weibayes_sample <- function(r) {
  t <- c(410, 620, 830, 1000, 1150, 1500, 1500, 1500)
  list(t = t, event = c(rep(1, r), rep(0, length(t) - r)))
}

test_that("the estimate and the bounds are the chi-square formulas", {
  beta <- 2.5
  conf <- 0.9
  for (r in c(0, 1, 5)) {
    s <- weibayes_sample(r)
    T <- sum(s$t^beta)
    wb <- weibayes(s$t, s$event, beta = beta, conf = conf)
    # with no failures, the estimate is the 63.2 % lower bound: r taken as 1
    expect_equal(coef(wb), c(eta = (T / max(r, 1))^(1 / beta), beta = beta), label = r)
    low <- function(level, df) (2 * T / qchisq(level, df))^(1 / beta)
    up <- if (r > 0) (2 * T / qchisq(1 - conf, 2 * r))^(1 / beta) else Inf
    expect_equal(wb$eta_lower, low(conf, 2 * r + 2), label = r)
    if (r == 0) expect_equal(wb$eta_lower, (T / -log(1 - conf))^(1 / beta))
    p <- c(0.01, 0.1)
    k <- (-log(1 - p))^(1 / beta)
    expect_equal(bounds(wb, p = p),
                 data.frame(p = p, estimate = coef(wb)[["eta"]] * k,
                            lower = low(conf, 2 * r + 2) * k, upper = Inf),
                 ignore_attr = TRUE, label = r)
    expect_equal(bounds(wb, p = p, sides = "upper")$upper, up * k, label = r)
    # reliability at 1000 from the bound on eta
    R <- function(eta) exp(-(1000 / eta)^beta)
    expect_equal(unlist(bounds(wb, time = 1000)[, -1]),
                 c(estimate = R(coef(wb)[["eta"]]), lower = R(low(conf, 2 * r + 2)), upper = 1))
    if (r > 0) {
      wf <- weibayes(s$t, s$event, beta = beta, conf = conf, terminated = "failure")
      expect_equal(wf$eta_lower, low(conf, 2 * r), label = r)
      expect_equal(coef(wf), coef(wb))
    }
  }
})

test_that("the estimate maximises the likelihood with the shape fixed", {
  for (r in c(1, 5)) {
    s <- weibayes_sample(r)
    loglik <- function(eta) {
      sum(ifelse(s$event == 1, dweibull(s$t, 2, eta, log = TRUE),
                 pweibull(s$t, 2, eta, lower.tail = FALSE, log.p = TRUE)))
    }
    best <- optimize(loglik, c(100, 1e5), maximum = TRUE, tol = 1e-10)$maximum
    expect_equal(coef(weibayes(s$t, s$event, beta = 2))[["eta"]], best, tolerance = 1e-7)
  }
})

test_that("one-sided bounds are the sides of two-sided bounds at 2 conf - 1", {
  s <- weibayes_sample(3)
  for (terminated in c("time", "failure")) {
    wb <- weibayes(s$t, s$event, beta = 1.7, terminated = terminated)
    for (at in list(list(p = c(0.05, 0.5)), list(time = c(300, 900)))) {
      two <- do.call(bounds, c(list(wb), at, conf = 0.8, sides = "two"))
      lo <- do.call(bounds, c(list(wb), at, conf = 0.9, sides = "lower"))
      hi <- do.call(bounds, c(list(wb), at, conf = 0.9, sides = "upper"))
      expect_equal(lo$lower, two$lower)
      expect_equal(hi$upper, two$upper)
      expect_true(all(two$lower < two$estimate & two$estimate < two$upper))
    }
  }
})

test_that("formulas, groups and a range of shapes give the fits of the units", {
  s <- weibayes_sample(2)
  d <- data.frame(hours = c(s$t, s$t * 2), failed = c(s$event, rev(s$event)),
                  rig = rep(c("A", "B"), each = 8))
  one <- weibayes(Surv(hours, failed) ~ 1, data = d, subset = rig == "A", beta = 2)
  expect_equal(coef(one), coef(weibayes(s$t, s$event, beta = 2)))
  expect_identical(one$xname, "hours")
  fits <- weibayes(Surv(hours, failed) ~ rig, data = d, beta = 2, conf = 0.95)
  expect_s3_class(fits, "life_fits")
  expect_equal(coef(fits$B), coef(weibayes(s$t * 2, rev(s$event), beta = 2)))
  expect_equal(fits$B$conf, 0.95)
  expect_output(print(fits), "Weibayes")
  # quantile() and predict() of a life_fit give the fitted Weibull
  expect_equal(unname(quantile(one, 0.1)), qweibull(0.1, 2, coef(one)[["eta"]]))
  expect_equal(predict(one, 1000), pweibull(1000, 2, coef(one)[["eta"]], lower.tail = FALSE))
  expect_equal(coef(update(one, beta = 3))[["beta"]], 3)

  wr <- weibayes(s$t, s$event, beta = c(3, 1.5))
  expect_s3_class(wr, "weibayes_range")
  expect_equal(wr$beta, seq(1.5, 3, by = 0.25))
  tab <- as.data.frame(wr)
  single <- weibayes(s$t, s$event, beta = 2.25)
  expect_equal(unlist(tab[4, ]), c(2.25, coef(single)[["eta"]], single$eta_lower,
                                   bounds(single, p = 0.1)$lower), ignore_attr = TRUE)
  b <- bounds(wr, time = 500)
  expect_equal(b$beta, wr$beta)
  expect_equal(b$lower[4], bounds(single, time = 500)$lower)
  expect_length(weibayes(s$t, s$event, beta = c(1, 2, 4))$fits, 3L)
})

test_that("print says what was assumed", {
  s <- weibayes_sample(0)
  wb <- weibayes(s$t, s$event, beta = 2)
  expect_output(print(wb), "shape assumed known, beta = 2")
  expect_output(print(wb), "63.2 % lower bound (r taken as 1)", fixed = TRUE)
  expect_output(print(wb), "2r + 2 = 2 degrees", fixed = TRUE)
  wf <- weibayes(s$t, weibayes_sample(3)$event, beta = 2, terminated = "failure")
  expect_output(print(wf), "Failure-terminated: chi-square bounds with 2r = 6", fixed = TRUE)
  expect_output(print(weibayes(s$t, s$event, beta = c(1, 3))), "B10 90 % lower")
})

test_that("bad input is refused with a message naming the argument", {
  s <- weibayes_sample(2)
  wb <- weibayes(s$t, s$event, beta = 2)
  cases <- list(
    list(quote(weibayes(s$t, s$event)), "`beta` is missing"),
    list(quote(weibayes(Surv(t, event) ~ 1, data = s)), "`beta` is missing"),
    list(quote(weibayes(s$t, s$event, beta = 0)), "`beta` must hold positive"),
    list(quote(weibayes(s$t, s$event, beta = c(2, NA))), "`beta` must hold positive"),
    list(quote(weibayes(s$t, s$event, beta = c(2, 2))), "two different shapes"),
    list(quote(weibayes(s$t, s$event, beta = 2, conf = 1)), "`conf` must be"),
    list(quote(weibayes(s$t, 0 * s$event, beta = 2, terminated = "failure")),
         "needs at least one failure"),
    list(quote(weibayes(s$t, s$event, beta = 2, shape = 3)), "unused argument: shape"),
    list(quote(weibayes(Surv(t, event) ~ g, data = data.frame(s, g = 1:2), beta = 1:2)),
         "a range of `beta` is for one sample"),
    list(quote(bounds(wb, p = 0.1, time = 100)), "not both"),
    list(quote(bounds(wb, p = 1)), "`p` must hold"),
    list(quote(bounds(wb, time = -1)), "`time` must hold positive"),
    list(quote(bounds(wb, conf = 0)), "`conf` must be"),
    list(quote(bounds(wb, sides = "both")), '`sides` must be "lower" or "upper" or "two"')
  )
  for (cs in cases) expect_error(eval(cs[[1]]), cs[[2]], fixed = TRUE)
})

test_that("plots draw with and without failures and leave par() alone", {
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  before <- graphics::par(no.readonly = TRUE)
  for (r in c(0, 3)) {
    s <- weibayes_sample(r)
    wb <- weibayes(s$t, s$event, beta = 2)
    expect_silent(expect_identical(plot(wb), wb))
    expect_true(graphics::par("xlog"))
    expect_silent(plot(wb, lower = FALSE))
    expect_silent(plot(weibayes(s$t, s$event, beta = c(1, 3)), time = 500))
  }
  expect_error(plot(weibayes(s$t, s$event, beta = c(1, 3)), p = 0.1, time = 5), "not both")
  expect_identical(graphics::par(no.readonly = TRUE)[c("mar", "mfrow", "las")],
                   before[c("mar", "mfrow", "las")])
})

test_that("with failures, the Weibayes estimate is the ML fit of the Weibull with the shape fixed", {
  t <- c(120, 340, 560, 800, 800, 1100, 1500, 1500)
  for (k in list(c(1, 0, 0, 0, 0, 0, 0, 0), c(1, 1, 0, 1, 0, 1, 0, 1))) {
    wb <- weibayes(t, k, beta = 2.5)
    ml <- mlfit(t, k, fixed = c(beta = 2.5))
    expect_equal(coef(wb)[["eta"]], coef(ml)[["eta"]], tolerance = 1e-8)
    expect_equal(coef(ml)[["eta"]], (sum(t^2.5) / sum(k))^(1 / 2.5), tolerance = 1e-8)
  }
})
