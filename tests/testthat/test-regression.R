# Two-parameter rank regressions: Weibull X on Y, lognormal X on Y and Y on X.

fits <- list(
  w2p = function(x, event, method = 0) MRRw2pXonY(x, event),
  lnXonY = function(x, event, method = 0) MRRln2pXonY(x, event, method),
  lnYonX = function(x, event, method = 0) MRRln2pYonX(x, event, method)
)

test_that("the worked example gives the published parameters", {
  x <- c(10, 20, 30, 40)
  event <- c(1, 1, 0, 1)
  expect_equal(MRRw2pXonY(x, event), c(33.1811, 1.45370, 0.999727), tolerance = 1e-5)
  expect_equal(MRRln2pXonY(x, event, 0), c(3.19162, 0.861144, 0.995626), tolerance = 1e-5)
  expect_equal(MRRln2pYonX(x, event, 0), c(3.19248, 0.864928, 0.995626), tolerance = 1e-5)
  # the plot ordinates of the Weibull fit, by hand from F = (0.159091, 0.386364, 0.727273)
  expect_equal(log(log(1 / (1 - median_ranks_reference(event)))),
               c(-1.752894, -0.716717, 0.261813), tolerance = 1e-6)
})

test_that("every fit matches lm.fit on the plot built in R", {
  shock <- shock_absorber
  cases <- list(
    complete = list(x = c(15, 20, 30, 40, 60), event = rep(1, 5)),
    suspensions = list(x = c(10, 20, 30, 40), event = c(1, 1, 0, 1)),
    leading_suspensions = list(x = c(3, 5, 8, 13, 21, 34, 55), event = c(0, 0, 1, 1, 0, 1, 1)),
    # not sorted: the k-th failure in the order given takes the k-th rank
    out_of_order = list(x = c(40, 10, 30, 20, 25), event = c(1, 1, 0, 1, 1)),
    # codes other than 0 and 1 that still give one rank per failure
    odd_codes = list(x = c(2, 4, 6, 8, 10), event = c(2, -1, 1, 1, 0)),
    shock_absorber = list(x = shock$distance, event = shock$status)
  )
  for (name in names(cases)) {
    cs <- cases[[name]]
    for (model in names(fits)) {
      for (method in if (model == "w2p") 0 else c(0, 1)) {
        got <- fits[[model]](cs$x, cs$event, method)
        expect_identical(length(got), 3L)
        expect_null(attributes(got))
        expect_equal(got, rr_fit(cs$x, cs$event, model, method), tolerance = 1e-12,
                     label = sprintf("%s %s method %g", name, model, method))
      }
    }
  }
})

test_that("integer and logical input is read as doubles", {
  x <- c(10L, 20L, 30L, 40L)
  for (model in names(fits)) {
    expect_identical(fits[[model]](x, c(TRUE, TRUE, FALSE, TRUE)),
                     fits[[model]](as.double(x), c(1, 1, 0, 1)))
  }
})

test_that("method 1 takes the beta medians, every other value Benard's", {
  x <- c(10, 20, 30, 40)
  event <- c(1, 1, 0, 1)
  for (fit in fits[c("lnXonY", "lnYonX")]) {
    benard <- fit(x, event, 0L)
    beta <- fit(x, event, 1L)
    expect_false(isTRUE(all.equal(benard, beta)))
    for (m in list(1, TRUE, c(1L, 0L))) expect_identical(fit(x, event, m), beta)
    for (m in list(2L, -1L, NA, NA_integer_, 0.5, c(0L, 1L))) expect_identical(fit(x, event, m), benard)
  }
  expect_equal(MRRln2pXonY(x, event, 1), rr_fit(x, event, "lnXonY", 1), tolerance = 1e-12)
})

test_that("the two lognormal directions share R-squared, not the estimates", {
  x <- c(3, 5, 8, 13, 21, 34, 55)
  event <- c(1, 1, 0, 1, 1, 0, 1)
  xy <- MRRln2pXonY(x, event, 0)
  yx <- MRRln2pYonX(x, event, 0)
  expect_equal(xy[3], yx[3], tolerance = 1e-14)
  expect_equal(xy[3], cor(qnorm(median_ranks_reference(event)), log(x[event > 0]))^2, tolerance = 1e-12)
  expect_gt(abs(xy[2] - yx[2]), 1e-3)
  # a median rank of 0.5 sits at z = 0, where ln t = mu on the X-on-Y line
  mid <- c(1, 1, 1)
  expect_identical(medianRank(mid)[2], 0.5)
  expect_equal(MRRln2pXonY(c(1, 2, 4), mid, 0)[1], log(2), tolerance = 1e-14)
})

test_that("two failures are passed through exactly", {
  x <- c(10, 25, 40)
  event <- c(1, 0, 1)
  for (model in names(fits)) expect_equal(fits[[model]](x, event)[3], 1, tolerance = 1e-14)
  expect_equal(MRRln2pYonX(x, event, 0)[1:2], MRRln2pXonY(x, event, 0)[1:2], tolerance = 1e-14)
  # the line through the two points of the Weibull plot, by hand
  w <- log(-log(1 - median_ranks_reference(event)))
  beta <- diff(w) / diff(log(c(10, 40)))
  expect_equal(MRRw2pXonY(x, event)[1:2], c(exp(log(10) - w[1] / beta), beta), tolerance = 1e-12)
})

test_that("one failure gives the minimum-norm line and a non-finite R-squared", {
  x <- c(10, 20, 30)
  event <- c(0, 1, 0)
  F <- median_ranks_reference(event)
  for (model in names(fits)) expect_false(is.finite(fits[[model]](x, event)[3]))
  # minimum-norm solution of b0 + u b1 = v: b = v (1, u) / (1 + u^2)
  u <- log(-log(1 - F))
  v <- log(20)
  expect_equal(MRRw2pXonY(x, event)[1:2], c(exp(v / (1 + u^2)), (1 + u^2) / (v * u)), tolerance = 1e-12)
  z <- qnorm(F)
  expect_equal(MRRln2pXonY(x, event, 0)[1:2], c(v / (1 + z^2), v * z / (1 + z^2)), tolerance = 1e-12)
})

test_that("equal lives of two failures make the Y-on-X system singular", {
  x <- c(10, 20, 20)
  event <- c(0, 1, 1)
  expect_failure_of(MRRln2pYonX(x, event, 0), "std::runtime_error",
                   "solve(): solution not found", console = TRUE)
  # X on Y regresses on two different z: a flat line, sigma 0
  expect_equal(MRRln2pXonY(x, event, 0)[1:2], c(log(20), 0), tolerance = 1e-14)
})

test_that("zero and negative lives give non-finite results without an error", {
  for (bad in c(0, -5)) {
    x <- c(bad, 20, 30, 40)
    for (model in names(fits)) {
      got <- fits[[model]](x, c(1, 1, 0, 1))
      expect_identical(length(got), 3L)
      expect_false(all(is.finite(got)), label = paste(model, bad))
    }
  }
  # a suspension at a zero life is not on the plot
  expect_true(all(is.finite(MRRw2pXonY(c(0, 20, 30, 40), c(0, 1, 1, 1)))))
})

test_that("failures of the fits have their texts, classes and console lines", {
  too_few_failures <- paste("'event' gives more median ranks (the sum of its values) than it",
                            "has failures (values > 0): code a failure 1 and a suspension 0")
  x <- c(10, 20, 30)
  for (model in names(fits)) {
    fit <- fits[[model]]
    # no failures: a fit over no rows
    expect_failure_of(fit(x, c(0, 0, 0)), "std::logic_error",
                     "mean(): given object has no elements", console = TRUE)
    expect_failure_of(fit(numeric(0), numeric(0)), "std::logic_error",
                     "mean(): given object has no elements", console = TRUE)
    # codes 0.5: three failures, one median rank
    expect_failure_of(fit(x, c(0.5, 0.5, 0.5)), "std::logic_error",
                     "Mat::operator(): index out of bounds", console = TRUE)
    # a failure coded 2: three ranks for two failures
    expect_failure_of(fit(x, c(2, 0, 1)), "std::invalid_argument", too_few_failures)
    expect_failure_of(fit(x, c(1, 1)), "std::invalid_argument",
                     "'x' and 'event' must have the same length")
    expect_failure_of(fit(c(10, 20), c(1, 1, 1)), "std::invalid_argument",
                     "'x' and 'event' must have the same length")
    expect_failure_of(fit("10", 1), "Rcpp::not_compatible", "not compatible with REALSXP")
    expect_failure_of(fit(10, list(1)), "Rcpp::not_compatible", "not compatible with REALSXP")
  }
  for (fit in fits[c("lnXonY", "lnYonX")]) {
    expect_failure_of(fit(x, c(1, 1, 1), "1"), "Rcpp::not_compatible", "not compatible with INTSXP")
    expect_failure_of(fit(x, c(1, 1, 1), integer(0)), "std::invalid_argument",
                     "'method' must have at least one element")
    # conversions come first, in argument order; then the refusals
    expect_failure_of(fit("10", c(1, 1), "1"), "Rcpp::not_compatible", "not compatible with REALSXP")
    expect_failure_of(fit(x, c(1, 1), "1"), "Rcpp::not_compatible", "not compatible with INTSXP")
    expect_failure_of(fit(x, c(1, 1), integer(0)), "std::invalid_argument",
                     "'x' and 'event' must have the same length")
  }
  # a missing code: the ranks have no valid length, and R says so
  expect_error(MRRw2pXonY(x, c(1, NA, 1)))
})

test_that("the X-on-Y lognormal fit has its plain and its decorated symbol", {
  for (name in c("MRRw2pXonY", "MRRln2pXonY", "MRRln2pYonX", "MRRw3pXonY")) {
    expect_true(is.loaded(name, PACKAGE = "mrrlife"), label = name)
    expect_s3_class(getNativeSymbolInfo(name, "mrrlife"), "NativeSymbolInfo")
  }
  expect_false(is.loaded("dR2dx", PACKAGE = "mrrlife"))
  x <- c(10, 20, 30, 40)
  event <- c(1, 1, 0, 1)
  plain <- .Call("MRRln2pXonY", x, event, 0L, PACKAGE = "mrrlife")
  expect_identical(plain, MRRln2pXonY(x, event, 0))

  decorated <- "_Z11MRRln2pXonYP7SEXPRECS0_S0_"  # MRRln2pXonY(SEXPREC*, SEXPREC*, SEXPREC*)
  skip_if_not(is.loaded(decorated, PACKAGE = "mrrlife"), "another C++ name mangling")
  info <- getNativeSymbolInfo(decorated, "mrrlife")
  expect_false(identical(info$address, getNativeSymbolInfo("MRRln2pXonY", "mrrlife")$address))
  expect_identical(.Call(decorated, x, event, 0L, PACKAGE = "mrrlife"), plain)
  expect_failure_of(.Call(decorated, x, event[1:3], 0L, PACKAGE = "mrrlife"),
                   "std::invalid_argument", "'x' and 'event' must have the same length")
})
