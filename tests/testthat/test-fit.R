# mrr(): input checks, agreement with the entry points, ordering, methods.

test_that("mrr() refuses bad input with a message naming the argument", {
  x <- c(10, 20, 30, 40)
  e <- c(1, 1, 0, 1)
  cases <- list(
    list(list(x = letters[1:4], event = e), "`x` must be a numeric vector of life values"),
    list(list(x = numeric(), event = numeric()), "`x` is empty"),
    list(list(x = c(10, NA, 30, 40), event = e), "`x` must not have missing values (position 2)"),
    list(list(x = c(10, 0, 30, -1), event = e),
         "`x` must hold positive, finite life values (positions 2, 4)"),
    list(list(x = c(10, 20, Inf, 40), event = e),
         "`x` must hold positive, finite life values (position 3)"),
    list(list(x = x, event = c(1, 1, 0)),
         "`event` must have one element per element of `x` (it has 3, `x` has 4)"),
    list(list(x = x, event = c("yes", "yes", "no", "yes")),
         "`event`: the status is character, with values \"yes\", \"no\", which are not status codes"),
    list(list(x = x, event = list(1, 1, 0, 1)), "`event` must be a numeric or logical vector"),
    list(list(x = x, event = c(1, NA, 0, 1)), "`event` must not have missing values (position 2)"),
    list(list(x = x, event = c(1, 1, 2, 1)),
         "`event` must be 1 (failure) or 0 (suspension); found 2 at position 3"),
    list(list(x = x, event = c(0, 0, 0, 0)),
         "`event` marks 0 failures; a two-parameter Weibull fit needs at least 2"),
    list(list(x = x, event = c(0, 0, 0, 1), dist = "lognormal"),
         "`event` marks 1 failure; a lognormal fit needs at least 2"),
    list(list(x = x, event = e, dist = "weibull3", tol = 0), "`tol` must be a single positive number"),
    list(list(x = x, event = c(1, 1, 0, 0), dist = "weibull3"),
         "`event` marks 2 failures; a three-parameter Weibull fit needs at least 3"),
    list(list(x = c(10, 10, 30, 40), event = c(1, 1, 0, 0)),
         "`x`: all failures have the same life value, so no line can be fitted"),
    list(list(x = x, event = e, dist = "gumbel"),
         paste0("`dist` must be one of ", paste0('"', mrrlife:::family_names(), '"', collapse = ", "),
                ', not "gumbel"')),
    list(list(x = x, event = e, dist = "logn"), "`dist` must be one of"),
    list(list(x = x, event = e, ranks = "exact"), "`ranks` must be \"benard\" or \"beta\", not \"exact\""),
    list(list(x = x, event = e, regress = "both"), "`regress` must be \"x_on_y\" or \"y_on_x\", not \"both\"")
  )
  for (cs in cases) {
    expect_error(do.call(mrr, cs[[1]]), cs[[2]], fixed = TRUE)
  }
})

test_that("the fit holds the entry points' numbers and the line ln t = c0 + c1 y", {
  x <- shock_absorber$distance
  e <- shock_absorber$status
  cases <- list(
    list(args = list(), native = MRRw2pXonY(x, e), names = c("eta", "beta"),
         ranks = medianRank(e)),
    list(args = list(dist = "lognormal"), native = MRRln2pXonY(x, e, 0),
         names = c("mu", "sigma"), ranks = medianRank(e)),
    list(args = list(dist = "lognormal", ranks = "beta"), native = MRRln2pXonY(x, e, 1),
         names = c("mu", "sigma"), ranks = medianRank1(e)),
    list(args = list(dist = "lognormal", regress = "y_on_x"), native = MRRln2pYonX(x, e, 0),
         names = c("mu", "sigma"), ranks = medianRank(e)),
    list(args = list(dist = "lognormal", ranks = "beta", regress = "y_on_x"),
         native = MRRln2pYonX(x, e, 1), names = c("mu", "sigma"), ranks = medianRank1(e))
  )
  for (cs in cases) {
    fit <- do.call(mrr, c(list(x, e), cs$args))
    k <- length(cs$names)
    label <- paste(fit$dist, fit$ranks, fit$regress)
    expect_s3_class(fit, "mrr_fit")
    expect_identical(coef(fit), setNames(cs$native[seq_len(k)], cs$names), label = label)
    expect_identical(fit$r2, cs$native[[k + 1]], label = label)
    expect_identical(fit$data$rank[fit$data$event == 1], cs$ranks, label = label)
    expect_true(all(is.na(fit$data$rank[fit$data$event == 0])))
    # the stored line reproduces the parameters
    line <- if (fit$dist == "lognormal") cs$native[1:2] else c(log(cs$native[1]), 1 / cs$native[2])
    expect_equal(unname(fit$line), line, tolerance = 1e-15, label = label)
  }
  fit <- mrr(x, e)
  expect_identical(c(fit$n, fit$failures), c(38L, 11L))
  expect_identical(fit$data$time, as.double(x))
})

test_that("the three-parameter fit is the two-parameter fit at the shift found", {
  x <- shock_absorber$distance
  e <- shock_absorber$status
  fit <- mrr(x, e, dist = "weibull3")
  t0 <- coef(fit)[["t0"]]
  native <- MRRw2pXonY(x - t0, e)
  expect_equal(unname(coef(fit)[1:2]), native[1:2], tolerance = 1e-12)
  expect_equal(fit$r2, native[3], tolerance = 1e-14)
  expect_equal(unname(fit$line), c(log(native[1]), 1 / native[2]), tolerance = 1e-12)
  expect_identical(fit$data$rank[fit$data$event == 1], medianRank(e))
})

test_that("unsorted input is sorted, failures before suspensions at equal life", {
  # by hand: sorted units 10 F, 20 F, 20 S, 30 F, 40 F; with the failure
  # first at 20 its adjusted rank is 2 (no suspension before it)
  x <- c(30, 20, 10, 40, 20)
  e <- c(1, 0, 1, 1, 1)
  fit <- mrr(x, e)
  expect_identical(fit$data$time, c(10, 20, 20, 30, 40))
  expect_identical(fit$data$event, c(1, 1, 0, 1, 1))
  expect_equal(fit$data$rank[1:2], (1:2 - 0.3) / 5.4)
  expect_identical(unname(coef(fit)), MRRw2pXonY(c(10, 20, 20, 30, 40), c(1, 1, 0, 1, 1))[1:2])
  # logical status codes are accepted
  expect_identical(coef(mrr(x, e == 1)), coef(fit))
  # the default event marks every unit failed
  expect_identical(coef(mrr(x)), coef(mrr(x, rep(1, 5))))
})

test_that("print, coef and summary show the fit", {
  fit <- with(shock_absorber, mrr(distance, status))
  expect_output(print(fit), "two-parameter Weibull, X on Y, Benard's ranks")
  expect_output(print(fit), "38 units: 11 failures, 27 suspensions")
  expect_output(print(mrr(c(10, 20, 30, 40), c(1, 1, 1, 0))), "4 units: 3 failures, 1 suspension\n",
                fixed = TRUE)
  expect_output(print(fit), "R-squared: 0.990")
  out <- capture.output(summary(fit))
  expect_true(any(grepl("^ +6700 +failure +0.0182$", out)))
  expect_true(any(grepl("^ +6950 +suspension *$", out)))
  expect_identical(sum(grepl("failure|suspension", out)), 38L + 1L)  # rows and the count line
  fit3 <- with(shock_absorber, mrr(distance, status, dist = "weibull3"))
  expect_named(coef(fit3), c("eta", "beta", "t0"))
  expect_output(print(fit3), "three-parameter Weibull")
})
