# Demonstration tests: units and test time, pass/fail plans, MTBF bounds and plans.

test_that("published zero-failure plans: 45, 30 and 14 units", {
  # R = 0.95 at 1000 h, 90 % confidence: a Weibull demonstration case study
  plan <- plan_test(0.95, time = 1000, conf = 0.9, beta = c(1, 3), test_time = c(1000, 1500))
  expect_s3_class(plan, "test_plan")
  expect_identical(attr(plan, "solved"), "units")
  got <- plan$units[match(c("1 1000", "1 1500", "3 1500"), paste(plan$beta, plan$test_time))]
  expect_identical(got, c(45, 30, 14))
})

test_that("a zero-failure plan is what a Weibayes analysis of its test shows", {
  for (beta in c(1, 2.5)) {
    plan <- plan_test(0.9, time = 500, conf = 0.8, beta = beta, test_time = 700)
    shown <- function(n) {
      wb <- weibayes(rep(700, n), event = rep(0, n), beta = beta, conf = 0.8)
      bounds(wb, time = 500)$lower
    }
    expect_gte(shown(plan$units), 0.9)
    expect_lt(shown(plan$units - 1), 0.9)
  }
})

test_that("units are the smallest that meet the confidence, test times sit on it", {
  R <- 0.9
  conf <- 0.85
  cases <- expand.grid(beta = c(0.7, 1, 2.5), failures = c(0, 1, 4), tt = c(300, 1200))
  plan <- plan_test(R, time = 1000, conf = conf, beta = cases$beta, failures = cases$failures,
                    test_time = cases$tt)
  plan <- plan[plan$beta %in% cases$beta, ]
  q <- 1 - R^((plan$test_time / 1000)^plan$beta)
  expect_true(all(pbinom(plan$failures, plan$units, q) <= 1 - conf))
  expect_true(all(pbinom(plan$failures, plan$units - 1, q) > 1 - conf))

  back <- plan_test(R, time = 1000, conf = conf, beta = c(0.7, 2.5), failures = c(0, 3),
                    units = c(8, 40))
  expect_identical(attr(back, "solved"), "test_time")
  q <- 1 - R^((back$test_time / 1000)^back$beta)
  expect_equal(pbinom(back$failures, back$units, q), rep(1 - conf, nrow(back)))
  # no failures: n ln R_T = ln(1 - C)
  z <- back$failures == 0
  expect_equal(back$test_time[z],
               1000 * (log(1 - conf) / (back$units[z] * log(R)))^(1 / back$beta[z]))
})

test_that("pass/fail plans and bounds agree with the binomial", {
  expect_identical(plan_attribute(0.999, conf = 0.95)$units, 2995)
  plan <- plan_attribute(c(0.8, 0.95, 0.99), conf = c(0.5, 0.9), failures = c(0, 2))
  z <- plan$failures == 0
  expect_identical(plan$units[z], ceiling(log(1 - plan$conf[z]) / log(plan$reliability[z])))
  expect_true(all(pbinom(plan$failures, plan$units, 1 - plan$reliability) <= 1 - plan$conf))
  expect_true(all(pbinom(plan$failures, plan$units - 1, 1 - plan$reliability) > 1 - plan$conf))

  # the plan's units are the fewest whose lower bound reaches the reliability
  n <- plan$units[plan$failures == 2 & plan$conf == 0.9 & plan$reliability == 0.8]
  b <- attribute_bounds(failures = 2, units = n - 0:1, conf = 0.9)
  expect_true(b$lower[1] >= 0.8 && b$lower[2] < 0.8)
  # Clopper-Pearson in its beta form, and the two-sided interval of binom.test()
  b <- attribute_bounds(failures = c(0, 3), units = 40, conf = 0.9)
  expect_equal(b$lower, c(0.1^(1 / 40), qbeta(0.1, 37, 4)))
  expect_equal(b$upper, c(1, 1))
  expect_equal(b$estimate, c(1, 37 / 40))
  two <- attribute_bounds(failures = 3, units = 40, conf = 0.8, sides = "two")
  expect_equal(c(two$lower, two$upper), 1 - rev(binom.test(3, 40, conf.level = 0.8)$conf.int),
               ignore_attr = TRUE)
  expect_equal(attribute_bounds(3, 40, conf = 0.9, sides = "upper")$upper, two$upper)
})

test_that("MTBF bounds are the chi-square formulas", {
  T <- 5000
  r <- 0:3
  b <- mtbf_bounds(T, r, conf = 0.9, sides = "lower")
  expect_equal(b$lower, 2 * T / qchisq(0.9, 2 * r + 2))
  expect_equal(b$upper, rep(Inf, 4))
  expect_equal(b$estimate, c(NA, T / r[-1]))
  two <- mtbf_bounds(T, r, conf = 0.8)
  expect_equal(two$lower, b$lower)
  expect_equal(two$upper, c(Inf, 2 * T / qchisq(0.1, 2 * r[-1])))
  expect_equal(mtbf_bounds(T, r[-1], conf = 0.9, sides = "upper")$upper, two$upper[-1])
  f <- mtbf_bounds(c(2000, 8000), 4, conf = 0.95, terminated = "failure")
  expect_equal(f$lower, 2 * c(2000, 8000) / qchisq(0.975, 8))
  expect_equal(f$upper, 2 * c(2000, 8000) / qchisq(0.025, 8))
})

test_that("fixed-duration MTBF plans meet both risks with the fewest failures", {
  # the military handbook's fixed-duration plans for d = 3: 10 % risks, 9.3
  # lower MTBFs of test, accept at 5 failures; 20 % risks, 4.3 and 2
  p10 <- plan_mtbf_test(mtbf = 100, ratio = 3)
  expect_identical(p10$failures, 5)
  expect_equal(round(p10$multiple, 1), 9.3)
  p20 <- plan_mtbf_test(mtbf = 100, upper_mtbf = 300, producer_risk = 0.2, consumer_risk = 0.2)
  expect_identical(p20$failures, 2)
  expect_equal(round(p20$multiple, 1), 4.3)

  for (cs in list(c(1.5, 0.1, 0.1), c(2, 0.05, 0.2), c(1.25, 0.3, 0.1))) {
    p <- plan_mtbf_test(mtbf = 50, ratio = cs[1], producer_risk = cs[2], consumer_risk = cs[3])
    expect_equal(p$consumer_risk, ppois(p$failures, p$test_time / 50))
    expect_equal(p$consumer_risk, cs[3])
    expect_equal(p$producer_risk, ppois(p$failures, p$test_time / (50 * cs[1]), lower.tail = FALSE))
    expect_lte(p$producer_risk, cs[2])
    # with one failure fewer, the shortest test that holds the consumer's
    # risk breaks the producer's
    c1 <- p$failures - 1
    T1 <- uniroot(function(T) ppois(c1, T / 50) - cs[3], c(1e-6, p$test_time),
                  tol = 1e-10)$root
    expect_gt(ppois(c1, T1 / (50 * cs[1]), lower.tail = FALSE), cs[2])
  }
})

test_that("bad input is refused with a message naming the argument", {
  cases <- list(
    list(quote(plan_test(1.2, 1000, test_time = 1000)), "`reliability` must hold numbers between 0 and 1"),
    list(quote(plan_test(0.9, 1000, conf = 0, test_time = 1000)), "`conf` must hold numbers between 0 and 1"),
    list(quote(plan_test(0.9, 1000, beta = 0, test_time = 1000)), "`beta` must hold positive"),
    list(quote(plan_test(0.9, 1000, test_time = 0)), "`test_time` must hold positive"),
    list(quote(plan_test(0.9, -5, test_time = 10)), "`time` must hold positive"),
    list(quote(plan_test(0.9, 1000, failures = 0.5, test_time = 10)), "`failures` must hold whole"),
    list(quote(plan_test(0.9, 1000)), "give one of `units`"),
    list(quote(plan_test(0.9, 1000, units = 5, test_time = 5)), "give one of `units`"),
    list(quote(plan_test(0.9, conf = 0.9, units = 5)), "`time` (the mission time) is missing"),
    list(quote(plan_test(0.9, 1000, units = 2, failures = 2)), "`units` (2) must exceed `failures` (2)"),
    list(quote(plan_test(0.9, 1000, test_time = 1e-6)),
         "no plan with at most 1,000,000,000 units: `test_time` = 1e-06 is too short"),
    list(quote(plan_attribute(1 - 1e-12, conf = 0.99)),
         "no plan with at most 1,000,000,000 units: `reliability` is too close to 1"),
    list(quote(plan_attribute(0.9, conf = 1)), "`conf` must hold numbers between 0 and 1"),
    list(quote(attribute_bounds(5, 4)), "`failures` must not exceed `units`"),
    list(quote(mtbf_bounds(0, 1)), "`total_time` must hold positive"),
    list(quote(mtbf_bounds(100, 0, terminated = "failure")), "needs at least one failure"),
    list(quote(mtbf_bounds(100, 1:2, conf = 2)), "`conf` must be"),
    list(quote(plan_mtbf_test(100, ratio = 1)), "`ratio` must be a single number above 1"),
    list(quote(plan_mtbf_test(100, upper_mtbf = 50)), "`upper_mtbf` must be a single MTBF above"),
    list(quote(plan_mtbf_test(100)), "give one of `ratio`"),
    list(quote(plan_mtbf_test(100, ratio = 2, consumer_risk = 1)), "`consumer_risk` must hold"),
    list(quote(plan_mtbf_test(100, ratio = 1 + 1e-9)), "`ratio` is too close to 1")
  )
  for (cs in cases) expect_error(eval(cs[[1]]), cs[[2]], fixed = TRUE)
})

test_that("plans print and plot", {
  plan <- plan_test(0.95, time = 1000, beta = c(1, 3), failures = 0:1, test_time = 1500)
  expect_output(print(plan), "units needed")
  expect_output(print(plan[plan$beta == 3, ]), "units needed")
  expect_identical(class(plan[, c("beta", "units")]), "data.frame")
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_silent(expect_identical(plot(plan), plan))
  expect_true(graphics::par("ylog"))
  expect_error(plot(plan_test(c(0.9, 0.95), time = 1000, test_time = 1000)),
               "one `reliability`")
  expect_error(plot(plan, xlim = c(1e-6, 1)), "raise xlim[1]", fixed = TRUE)
})
