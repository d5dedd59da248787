# plot(): probability plots of every fit, with and without pivotal bounds.

test_that("every fit draws on probability paper, with and without bounds", {
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  # the default unreliability range is 1 % to 99 %, widened by R's 4 %
  paper <- list(weibull = log(log(1 / (1 - c(0.01, 0.99)))),
                lognormal = qnorm(c(0.01, 0.99)))
  widen <- function(r) r + c(-1, 1) * 0.04 * diff(r)
  cases <- list(
    list(dist = "weibull"),
    list(dist = "lognormal"),
    list(dist = "lognormal", ranks = "beta", regress = "y_on_x"),
    list(dist = "weibull3")
  )
  for (cs in cases) {
    fit <- do.call(mrr, c(list(shock_absorber$distance, shock_absorber$status), cs))
    label <- paste(unlist(cs), collapse = " ")
    expect_silent(res <- plot(fit))
    expect_identical(res, fit)
    expect_true(graphics::par("xlog"), label = label)
    y_paper <- paper[[if (fit$dist == "lognormal") "lognormal" else "weibull"]]
    expect_equal(graphics::par("usr")[3:4], widen(y_paper), label = label)
    if (fit$regress == "x_on_y") {
      piv <- mrrlife::pivotal(fit, S = 200, seed = 1, p = c(0.001, 0.1, 0.5), progress = FALSE)
      expect_silent(plot(fit, bounds = piv))
      # a bound at 0.1 % widens the range to the 0.1 % tick
      expect_equal(graphics::par("usr")[3:4],
                   widen(c(if (fit$dist == "lognormal") qnorm(0.001) else log(log(1 / 0.999)),
                           y_paper[2])), label = label)
      expect_silent(plot(piv, legend = NULL))
    }
  }
})

test_that("plot() refuses bounds that do not belong to the fit", {
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  fit <- with(shock_absorber, mrr(distance, status))
  other <- with(shock_absorber, mrr(distance, status, dist = "lognormal"))
  piv_other <- mrrlife::pivotal(other, S = 100, seed = 1, p = 0.1, progress = FALSE)
  expect_error(plot(fit, bounds = piv_other), "`bounds` was computed for another fit")
  expect_error(plot(fit, bounds = coef(fit)), "`bounds` must be a result of pivotal()",
               fixed = TRUE)
  gof <- mrrlife::pivotal(fit, S = 100, seed = 1, p = NULL, progress = FALSE)
  expect_error(plot(fit, bounds = gof), "holds no bounds on life")
})
