# Methods of the fits, against the distributions written from coef().

test_that("quantile() and predict() are the fitted distribution's", {
  x <- shock_absorber$distance
  e <- shock_absorber$status
  p <- c(0, 1e-10, 0.01, 0.1, 0.5, 0.99, 1)
  t <- c(-5, 0, 1, 5000, 20000, 1e5)
  for (dist in c("weibull", "weibull3", "lognormal")) {
    fit <- mrr(x, e, dist = dist)
    par <- coef(fit)
    if (dist == "lognormal") {
      q <- qlnorm(p, par[["mu"]], par[["sigma"]])
      r <- plnorm(t, par[["mu"]], par[["sigma"]], lower.tail = FALSE)
      f <- plnorm(t, par[["mu"]], par[["sigma"]])
    } else {
      t0 <- if (dist == "weibull3") par[["t0"]] else 0
      q <- t0 + qweibull(p, par[["beta"]], par[["eta"]])
      r <- pweibull(t - t0, par[["beta"]], par[["eta"]], lower.tail = FALSE)
      f <- pweibull(t - t0, par[["beta"]], par[["eta"]])
    }
    expect_equal(unname(quantile(fit, p)), q, tolerance = 1e-12, label = dist)
    expect_equal(predict(fit, t), r, tolerance = 1e-12, label = dist)
    expect_equal(predict(fit, t, type = "unreliability"), f, tolerance = 1e-12, label = dist)
    # a B-life is where the unreliability reaches its p
    expect_equal(predict(fit, quantile(fit, 0.1), type = "unreliability"), c(`10%` = 0.1),
                 tolerance = 1e-12, label = dist)
  }
  fit <- mrr(x, e)
  expect_named(quantile(fit), c("1%", "10%", "50%"))
  expect_identical(predict(fit), predict(fit, x))
  expect_identical(predict(fit, newdata = data.frame(x = c(5, 50))), predict(fit, c(5, 50)))
  expect_error(predict(fit, newdata = data.frame(distance = 5)), "`newdata` must be a data frame with a column `x`")
  expect_error(predict(fit, 5, newdata = data.frame(x = 5)), "give `time` or `newdata`, not both")
  expect_error(predict(fit, 5, types = "reliability"), "unused argument: types")
  expect_identical(predict(fit, c(1, NA)), c(predict(fit, 1), NA))
  expect_error(quantile(fit, 1.5), "`probs` must hold unreliabilities between 0 and 1")
  expect_error(predict(fit, "1"), "`time` must be a numeric vector of lives")
  expect_error(predict(fit, 1, type = "hazards"), "`type` must be \"reliability\" or \"unreliability\" or \"quantile\" or \"hazard\" or \"density\"")
})

test_that("as.data.frame() lists the units in the input's order with their ranks", {
  # by hand: sorted 10 F, 20 F, 20 S, 30 F, 40 F (the failure first at 20);
  # adjusted ranks 1, 2, 2 + 4/3 = 10/3, 10/3 + (6 - 10/3)/2 = 14/3, and
  # Benard's ranks (a - 0.3) / 5.4
  x <- c(30, 20, 10, 40, 20)
  e <- c(1, 0, 1, 1, 1)
  fit <- mrr(x, e)
  d <- as.data.frame(fit)
  expect_identical(names(d), c("x", "event", "rank"))
  expect_identical(d$x, x)
  expect_identical(d$event, e)
  expect_equal(d$rank, (c(10 / 3, NA, 1, 14 / 3, 2) - 0.3) / 5.4, tolerance = 1e-14)
  expect_identical(nobs(fit), 5L)
  fitted_life <- mrr(Surv(distance, status) ~ 1, data = shock_absorber)
  expect_identical(as.data.frame(fitted_life)$distance, as.double(shock_absorber$distance))
})

test_that("fitted() and residuals() are the regression's, and give its R-squared", {
  x <- c(30, 20, 10, 40, 20, 55, 70)
  e <- c(1, 0, 1, 1, 1, 0, 1)
  for (args in list(list(dist = "weibull"), list(dist = "lognormal"),
                    list(dist = "lognormal", regress = "y_on_x"), list(dist = "weibull3"))) {
    fit <- do.call(mrr, c(list(x, e), args))
    label <- paste(unlist(args), collapse = " ")
    failed <- e == 1
    rank <- as.data.frame(fit)$rank
    y <- if (fit$dist == "lognormal") qnorm(rank) else log(-log(1 - rank))
    ln_t <- log(x - if (fit$dist == "weibull3") coef(fit)[["t0"]] else 0)
    c0 <- fit$line[["c0"]]
    c1 <- fit$line[["c1"]]
    if (identical(args$regress, "y_on_x")) {
      response <- y
      by_hand <- (ln_t - c0) / c1
    } else {
      response <- ln_t
      by_hand <- c0 + c1 * y
    }
    by_hand[!failed] <- NA
    expect_equal(fitted(fit), by_hand, tolerance = 1e-12, label = label)
    res <- residuals(fit)
    expect_equal(res, response - by_hand, tolerance = 1e-12, label = label)
    v <- response[failed]
    expect_equal(1 - sum(res[failed]^2) / sum((v - mean(v))^2), fit$r2, tolerance = 1e-10,
                 label = label)
  }
})

test_that("confint() of a rank-regression fit points to pivotal()", {
  fit <- with(shock_absorber, mrr(distance, status))
  expect_error(confint(fit), "confint() needs a likelihood", fixed = TRUE)
  expect_error(confint(fit), "use pivotal(fit, p = ...)", fixed = TRUE)
})
