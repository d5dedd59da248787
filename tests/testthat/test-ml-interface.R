# Maximum-likelihood fits through the formula interface, by group, and with
# the methods shared with rank-regression fits.

ml_core <- function(fit) fit[c("dist", "parameters", "location_scale", "loglik", "cov", "line",
                               "data", "n", "failures", "order")]

test_that("mlfit() takes a formula, a Surv object or vectors, and fits the same", {
  d <- shock_absorber
  vec <- mlfit(d$distance, d$status)
  expect_identical(ml_core(mlfit(Surv(distance, status) ~ 1, data = d)), ml_core(vec))
  expect_identical(ml_core(with(d, mlfit(Surv(distance, status + 1)))), ml_core(vec))
  expect_identical(mlfit(Surv(distance, status) ~ 1, data = d)$xname, "distance")
  for (mode in c("mode_1", "mode_2")) {
    fit <- mlfit(Surv(distance, failure_mode == mode) ~ 1, data = d, dist = "lognormal")
    expect_identical(ml_core(fit),
                     ml_core(mlfit(d$distance, as.numeric(d$failure_mode == mode), dist = "lognormal")),
                     label = mode)
  }
  # update() refits with changed arguments, from the formula or the vectors
  expect_identical(ml_core(update(vec, dist = "lognormal")),
                   ml_core(mlfit(d$distance, d$status, dist = "lognormal")))
  f <- mlfit(Surv(distance, status) ~ 1, data = d)
  expect_identical(ml_core(update(f, dist = "lognormal")),
                   ml_core(mlfit(d$distance, d$status, dist = "lognormal")))
  expect_error(mlfit(d), "e.g. mlfit\\(Surv\\(time, status\\) ~ 1, data = d\\)")
  expect_error(mlfit(Surv(distance, status) ~ 1, data = d, dist = "gumbel"), "`dist` must be one of")
})

test_that("~ group gives one maximum-likelihood fit per group, with bounds per group", {
  set.seed(21)
  life <- c(rweibull(15, 2, 100), rweibull(15, 3, 150))
  d <- data.frame(hours = pmin(life, 160), failed = life <= 160,
                  line = rep(c("east", "west"), each = 15))
  fits <- mlfit(Surv(hours, failed) ~ line, data = d)
  expect_s3_class(fits, "life_fits")
  for (g in names(fits)) {
    one <- with(d[d$line == g, ], mlfit(hours, failed))
    expect_identical(ml_core(fits[[g]]), ml_core(one), label = g)
  }
  tab <- as.data.frame(fits)
  expect_identical(names(tab), c("line", "n", "failures", "eta", "beta", "logLik"))
  expect_equal(tab$logLik, unname(vapply(fits, function(f) as.numeric(logLik(f)), 0)))
  expect_output(print(fits), "Maximum likelihood: two-parameter Weibull")

  b <- bounds(fits, p = c(0.1, 0.5), method = "fisher")
  expect_s3_class(b, "life_by_group")
  expect_identical(b[["west"]], bounds(fits[["west"]], p = c(0.1, 0.5), method = "fisher"))
  stacked <- as.data.frame(bounds(fits, time = 100))
  expect_identical(stacked$line, c("east", "west"))
  expect_identical(stacked$estimate, unname(vapply(fits, predict, 0, time = 100)))

  # rank-regression groups get their pivotal bounds, seeded per group
  rr <- mrr(Surv(hours, failed) ~ line, data = d)
  pb <- bounds(rr, p = 0.1, S = 500, seed = 5, progress = FALSE)
  piv <- pivotal(rr, p = 0.1, S = 500, seed = 5, progress = FALSE)
  expect_equal(pb[["east"]], piv[["east"]]$bounds, tolerance = 0, ignore_attr = bounds_kind)
  expect_equal(pb[["west"]], piv[["west"]]$bounds, tolerance = 0, ignore_attr = bounds_kind)
})

test_that("quantile() and predict() of a maximum-likelihood fit are its distribution's", {
  x <- alloy_fatigue$cycles
  e <- alloy_fatigue$status
  p <- c(0.01, 0.1, 0.5, 0.9)
  t <- c(50, 100, 200, 400)
  for (dist in c("weibull", "lognormal")) {
    fit <- mlfit(x, e, dist = dist)
    par <- coef(fit)
    if (dist == "weibull") {
      q <- qweibull(p, par[["beta"]], par[["eta"]])
      r <- pweibull(t, par[["beta"]], par[["eta"]], lower.tail = FALSE)
    } else {
      q <- qlnorm(p, par[["mu"]], par[["sigma"]])
      r <- plnorm(t, par[["mu"]], par[["sigma"]], lower.tail = FALSE)
    }
    expect_equal(unname(quantile(fit, p)), q, tolerance = 1e-12, label = dist)
    expect_equal(predict(fit, t), r, tolerance = 1e-12, label = dist)
    # the bounds' estimates are the same quantities
    expect_equal(bounds(fit, p = p)$estimate, q, tolerance = 1e-10, label = dist)
    expect_equal(bounds(fit, time = t)$estimate, r, tolerance = 1e-10, label = dist)
    expect_identical(nobs(fit), 72L)
  }
  # units listed in the input's order
  shuffled <- c(5, 1, 4, 2, 3)
  fit <- mlfit(c(300, 120, 250, 180, 90)[shuffled], c(0, 1, 1, 1, 1)[shuffled])
  expect_identical(as.data.frame(fit)$time, c(300, 120, 250, 180, 90)[shuffled])
})
