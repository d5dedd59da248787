# Plots of fits against time and of the field analyses: what they draw is
# the fit's curve and its bounds, and the graphics state is left as found.

draw <- function(expr) {
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  before <- graphics::par(c("mar", "mfrow"))
  force(expr)
  expect_identical(graphics::par(c("mar", "mfrow")), before)
}

test_that("curves are the fit's and bands its bounds", {
  fit <- mlfit(Surv(distance, status) ~ 1, data = shock_absorber)
  d <- mrrlife:::curve_data(fit, "reliability", xlim = c(5000, 40000), n = 5L)
  expect_equal(d$value, predict(fit, d$time), tolerance = 1e-13)
  b <- bounds(fit, time = d$time)
  expect_equal(d$lower, b$lower, tolerance = 1e-13)
  expect_equal(d$upper, b$upper, tolerance = 1e-13)
  d <- mrrlife:::curve_data(fit, "unreliability", xlim = c(5000, 40000), n = 5L, method = "fisher",
                            conf = 0.95)
  b <- bounds(fit, time = d$time, method = "fisher", conf = 0.95)
  expect_equal(d$lower, 1 - b$upper, tolerance = 1e-13)
  # hazard: Wald bounds on ln h, its gradient in (mu, ln sigma) written out
  d <- mrrlife:::curve_data(fit, "hazard", xlim = c(5000, 40000), n = 5L)
  expect_equal(d$value, hazard(fit, d$time), tolerance = 1e-13)
  mu <- fit$location_scale[["mu"]]
  sigma <- fit$location_scale[["sigma"]]
  z <- (log(d$time) - mu) / sigma
  # ln h = z - ln sigma - ln t for the Weibull: d/dmu = -1/sigma, d/d ln sigma = -z - 1
  g <- cbind(-1 / sigma, -z - 1)
  se <- sqrt(rowSums((g %*% fit$cov) * g))
  expect_equal(d$upper, d$value * exp(qnorm(0.95) * se), tolerance = 1e-7)
  expect_error(mrrlife:::curve_data(fit, "hazard", method = "lr"), "Fisher bands only")
  sys <- mlfit(Surv(distance, failure_mode) ~ 1, data = shock_absorber)
  d <- mrrlife:::curve_data(sys, "unreliability", xlim = c(5000, 40000), n = 4L)
  b <- bounds(sys, time = d$time, method = "fisher")
  expect_equal(d$upper, 1 - b$lower, tolerance = 1e-13)
  expect_true(all(is.na(mrrlife:::curve_data(sys, "hazard", n = 4L)$lower)))
  m <- mrr(Surv(distance, status) ~ 1, data = shock_absorber)
  expect_error(plot(m, type = "reliability", band = TRUE), "this fit has no confidence band")
  expect_error(plot(fit, type = "hazrd"), "`type` must be")
  expect_error(plot(fit, type = "hazard", wdth = 2), "unused argument: wdth")
  expect_error(plot(fit, type = "hazard", paper = "lognormal"),
               "`paper`: for the probability plot \\(type = \"probability\"\\), not for type = \"hazard\"")
  # the arguments of a probability plot reach it with type = "probability"
  expect_error(plot(fit, type = "probability", paper = "nope"), "paper")
})

test_that("every fit draws every curve and the field plots draw", {
  fit <- mlfit(Surv(distance, status) ~ 1, data = shock_absorber)
  fits <- list(
    ml = fit,
    mrr = mrr(Surv(distance, status) ~ 1, data = shock_absorber, dist = "lognormal3"),
    modes = mlfit(Surv(distance, failure_mode) ~ 1, data = shock_absorber),
    groups = mlfit(Surv(distance, status) ~ failure_mode == "mode_1", data = shock_absorber),
    weibayes = weibayes(shock_absorber$distance, shock_absorber$status, beta = 3),
    mixture = mlfit(Surv(distance, status) ~ 1, data = shock_absorber, mixture = 2)
  )
  for (f in fits) {
    for (type in c("reliability", "unreliability", "hazard", "density", "probability")) {
      draw(expect_invisible(plot(f, type = type)))
    }
  }
  draw(plot(fit, type = "reliability", xlim = c(0, 30000), main = "R", col = "red", conf = 0.8))
  draw(plot(fit, type = "unreliability", method = "fisher", band = TRUE))
  draw(plot(fits$modes, type = "reliability", method = "fisher", conf = 0.8))
  w <- warranty(c(Jun = 100, Jul = 140, Aug = 150),
                matrix(c(3, 3, 5, 0, 2, 4, 0, 0, 4), 3, byrow = TRUE))
  draw(plot(forecast(w, periods = 2)))
  draw(plot(forecast(w, periods = 2, by = "shipment")))
  d <- expand.grid(t = 1:4, unit = c("a", "b", "c"))
  d$y <- d$t * c(1, 1.5, 2)[as.integer(d$unit)]
  draw(plot(degradation(y ~ t, d, unit = "unit", threshold = 10)))
  draw(plot(stress_strength(life_distribution("normal", mu = 50, sigma = 5),
                            life_distribution("normal", mu = 80, sigma = 7))))
})

test_that("autoplot() draws the curves with their bands", {
  skip_if_not_installed("ggplot2")
  skip_if_not_installed("scales")
  fit <- mlfit(Surv(distance, status) ~ 1, data = shock_absorber)
  p <- ggplot2::autoplot(fit, type = "hazard")
  expect_s3_class(p, "ggplot")
  built <- ggplot2::ggplot_build(p)
  expect_length(built$data, 2L)  # the band and the curve
  p <- ggplot2::autoplot(mrr(Surv(distance, status) ~ 1, data = shock_absorber),
                         type = "density")
  expect_length(ggplot2::ggplot_build(p)$data, 1L)
  fits <- mlfit(Surv(distance, status) ~ failure_mode == "mode_1", data = shock_absorber)
  expect_s3_class(ggplot2::autoplot(fits, type = "reliability"), "ggplot")
  expect_s3_class(ggplot2::autoplot(fit, type = "probability"), "ggplot")
})

test_that("mixtures and limited failure populations draw on their paper and against time", {
  set.seed(1)
  n <- 400
  life <- ifelse(runif(n) < 0.2, rweibull(n, 1.5, 400), Inf)
  d <- data.frame(hours = pmin(life, 1000), failed = life <= 1000)
  lf <- mlfit(Surv(hours, failed) ~ 1, data = d, lfp = TRUE)
  mx <- mlfit(Surv(distance, status) ~ 1, data = shock_absorber, mixture = 2)
  # the drawn curves are p F0(t) and w F1 + (1 - w) F2, from the printed parameters
  t <- c(50, 300, 2000)
  cf <- coef(lf)
  cv <- mrrlife:::population_curves(lf, t)
  expect_equal(cv$unreliability, cf[["p"]] * pweibull(t, cf[["beta"]], cf[["eta"]]), tolerance = 1e-12)
  t <- c(8000, 20000, 30000)
  cf <- coef(mx)
  cv <- mrrlife:::population_curves(mx, t)
  F1 <- pweibull(t, cf[["beta1"]], cf[["eta1"]])
  F2 <- pweibull(t, cf[["beta2"]], cf[["eta2"]])
  expect_equal(cv$unreliability, c(cf[["w"]] * F1 + (1 - cf[["w"]]) * F2, F1, F2), tolerance = 1e-12)
  # the LFP's axis ends above its share, and its curves span the defective units' lives
  pd <- mrrlife:::population_plot_data(lf)
  expect_true(pd$ylim[2] > coef(lf)[["p"]])
  expect_true(pd$ylim[2] < 0.9)
  for (type in c("probability", "reliability", "unreliability", "hazard", "density")) {
    draw(expect_invisible(plot(lf, type = type)))
  }
  draw(expect_invisible(plot(lf, main = "LFP", xlab = "Hours")))
  expect_error(plot(lf, type = "hazard", bogus = 1), "bogus")
  range <- range(mrrlife:::curve_data(lf, "unreliability")$time)
  expect_equal(range[2], qweibull(0.999, coef(lf)[["beta"]], coef(lf)[["eta"]]), tolerance = 1e-8)

  skip_if_not_installed("ggplot2")
  skip_if_not_installed("scales")
  for (f in list(lf, mx)) {
    p <- ggplot2::autoplot(f)
    expect_s3_class(p, "ggplot")
    expect_no_warning(ggplot2::ggplot_build(p))
    expect_s3_class(ggplot2::autoplot(f, type = "hazard"), "ggplot")
  }
  # a mixture's plot: the mixture and its two components, and the failures
  built <- ggplot2::ggplot_build(ggplot2::autoplot(mx))
  expect_equal(nrow(built$data[[2]]), sum(shock_absorber$status))
  expect_length(unique(built$data[[1]]$linetype), 3L)
  expect_error(ggplot2::autoplot(mx, bogus = 1), "bogus")
})
