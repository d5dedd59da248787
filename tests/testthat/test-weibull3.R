# Three-parameter Weibull fit: the location search and its entry point.

probe_search <- function(ceiling, tol, slope) {
  .Call("mrrlife_search_probe", ceiling, tol, slope, PACKAGE = "mrrlife")
}

# A slope that alternates between 1 and -1 from call to call.
alternating <- function() {
  i <- 0
  function(s) {
    i <<- i + 1
    if (i %% 2) 1 else -1
  }
}

test_that("the search takes its steps, pull-backs and stops as written", {
  cases <- list(
    # constant slope: every secant step is infinite and pulled back 90% of
    # the way to the ceiling, from t1 = 0.9 * 5 since 10000 * tol > 5
    pull_back = list(ceiling = 5, tol = 1e-3, slope = function() function(s) 1,
                     first = c(0, 4.5, 4.95, 4.995, 4.9995), n = 5),
    # steps halve: t2 = 10 - 10 / 2, then 5 + 5 / 2, ...; the 13th step in
    # the loop, 5 / 2^13, is the first within tol
    halving = list(ceiling = 50, tol = 1e-3, slope = alternating,
                   first = c(0, 10, 5, 7.5, 6.25), n = 15),
    # a negative tol never stops on the step: 2 slopes, then 100 in the loop
    negative_tol = list(ceiling = 50, tol = -1e-3, slope = alternating, n = 102),
    # a slope that is not a number ends the loop at the shift it was taken at
    not_a_number = list(ceiling = 50, tol = 1e-3, n = 3, t0 = 30,
                        slope = function() { i <- 0; function(s) { i <<- i + 1; if (i < 3) i else NaN } }),
    # tol 0: no loop, the result is t1 = 0
    zero_tol = list(ceiling = 50, tol = 0, slope = function() function(s) 1, first = c(0, 0), n = 2, t0 = 0),
    smooth = list(ceiling = 50, tol = 1e-4, slope = function() function(s) 3 - s + 0.1 * sin(5 * s)),
    smooth_negative_tol = list(ceiling = 50, tol = -1e-4,
                               slope = function() function(s) 3 - s + 0.1 * sin(5 * s))
  )
  for (name in names(cases)) {
    cs <- cases[[name]]
    got <- probe_search(cs$ceiling, cs$tol, cs$slope())
    expect_identical(got, rr_search(cs$ceiling, cs$tol, cs$slope()), label = name)
    if (!is.null(cs$first)) {
      expect_equal(head(got$shifts, length(cs$first)), cs$first, tolerance = 1e-12, label = name)
    }
    if (!is.null(cs$n)) expect_length(got$shifts, cs$n)
    # the last shift taken is returned, not the proposed next one
    expect_identical(got$t0, got$shifts[length(got$shifts)], label = name)
    if (!is.null(cs$t0)) expect_identical(got$t0, cs$t0, label = name)
  }
})

test_that("the worked example finds the shift below the first failure", {
  x <- c(15, 20, 30, 40, 60)
  event <- rep(1, 5)
  got <- MRRw3pXonY(x, event, 0.00001)
  expect_null(attributes(got))
  expect_equal(got, c(24.127, 0.98113, 11.7418, 0.996224), tolerance = 1e-4)
  expect_equal(got, rr_w3p(x, event, 0.00001), tolerance = 1e-8)
  # the result is the two-parameter fit at the shift found
  expect_identical(got[-3], MRRw2pXonY(x - got[3], event))

  # tol 0: no search, the two-parameter fit with t0 = 0
  fit <- MRRw2pXonY(x, event)
  expect_identical(MRRw3pXonY(x, event, 0), c(fit[1:2], 0, fit[3]))
  expect_equal(fit, c(37.836, 1.92035, 0.968652), tolerance = 1e-5)
})

test_that("the search matches a reference search on fits built in R", {
  shock <- shock_absorber
  cases <- list(
    list(x = c(15, 20, 30, 40, 60), event = rep(1, 5), tol = 1e-3),
    list(x = c(15, 16, 17, 30, 60, 100), event = rep(1, 6), tol = 1e-2),
    # suspensions, the first unit suspended: the ceiling is the first failure
    list(x = c(8, 15, 20, 22, 30, 40, 60), event = c(0, 1, 1, 0, 1, 0, 1), tol = 1e-4),
    # a shift below zero
    list(x = shock$distance, event = shock$status, tol = 1)
  )
  for (cs in cases) {
    got <- MRRw3pXonY(cs$x, cs$event, cs$tol)
    expect_equal(got, rr_w3p(cs$x, cs$event, cs$tol), tolerance = 1e-7)
    expect_lt(got[3], cs$x[which(cs$event == 1)[1]])
    expect_identical(got[-3], MRRw2pXonY(cs$x - got[3], cs$event))
  }
})

test_that("without a code of exactly 1 the ceiling is the last life", {
  x <- c(15, 20, 30, 40, 60, 80)
  ones <- rep(1, 6)
  twos <- c(2, 0.5, 0.5, 2, 0.5, 0.5)  # the same six failures and ranks
  expect_identical(MRRw2pXonY(x, twos), MRRw2pXonY(x, ones))
  # t1 = 10; the second shift overshoots the ceiling and is pulled back to
  # 10 + 0.9 * (15 - 10) = 14.5 with the ceiling 15, but to
  # 10 + 0.9 * (80 - 10) = 73 with the ceiling 80, beyond the first failure:
  # its fits are not finite, and the search stops there
  got <- MRRw3pXonY(x, twos, 1e-3)
  expect_identical(got[3], 73)
  expect_true(all(is.nan(got[-3])))
  expect_equal(MRRw3pXonY(x, ones, 1e-3), rr_w3p(x, ones, 1e-3), tolerance = 1e-7)
  expect_lt(MRRw3pXonY(x, ones, 1e-3)[3], 15)
})

test_that("the three-parameter fit fails as its fits and conversions do", {
  x <- c(15, 20, 30)
  expect_failure_of(MRRw3pXonY(x, c(0, 0, 0), 1e-5), "std::logic_error",
                   "mean(): given object has no elements", console = TRUE)
  expect_failure_of(MRRw3pXonY(x, c(0.5, 0.5, 0.5), 1e-5), "std::logic_error",
                   "Mat::operator(): index out of bounds", console = TRUE)
  expect_identical(failure_of(MRRw3pXonY(x, c(2, 0, 1), 1e-5))$class[1], "std::invalid_argument")
  expect_identical(failure_of(MRRw3pXonY(x, c(2, 0, 1), 1e-5))$message,
                   failure_of(MRRw2pXonY(x, c(2, 0, 1)))$message)
  expect_failure_of(MRRw3pXonY(numeric(0), numeric(0), 1e-5), "std::invalid_argument",
                   "'x' must have at least one element")
  expect_failure_of(MRRw3pXonY(x, c(1, 1), 1e-5), "std::invalid_argument",
                   "'x' and 'event' must have the same length")
  for (tol in list(c(1e-5, 1e-3), NULL, numeric(0))) {
    expect_failure_of(MRRw3pXonY(x, c(1, 1, 1), tol), "Rcpp::not_compatible",
                     "expecting a single value")
  }
  expect_failure_of(MRRw3pXonY(x, c(1, 1, 1), "1e-5"), "Rcpp::not_compatible",
                   "not compatible with REALSXP")
  expect_failure_of(MRRw3pXonY("15", c(1, 1), NULL), "Rcpp::not_compatible",
                   "not compatible with REALSXP")
  expect_failure_of(MRRw3pXonY(x, c(1, 1), NULL), "Rcpp::not_compatible",
                   "expecting a single value")
  expect_identical(MRRw3pXonY(c(15L, 20L, 30L), c(TRUE, TRUE, TRUE), 1e-3),
                   MRRw3pXonY(c(15, 20, 30), c(1, 1, 1), 1e-3))
})

# The shift of largest R-squared, by optimize() on the profile of lm.fit()
# over s = log(first failure - t0); minimising SSE / SST = 1 - R-squared,
# which is resolved more finely than R-squared near 1.
optimize_t0 <- function(x, event) {
  o <- order(x, -event)
  x <- x[o]
  event <- event[o]
  y <- log(-log(1 - median_ranks_reference(event)))
  xf <- x[event == 1]
  lack <- function(s) {
    w <- log((xf - xf[1]) + exp(s))
    sum(lm.fit(cbind(1, y), w)$residuals^2) / sum((w - mean(w))^2)
  }
  opt <- optimize(lack, log(diff(range(xf))) + c(-10, 10), tol = 1e-12)
  xf[1] - exp(opt$minimum)
}

test_that("mrr() finds the shift of largest R-squared, at any scale and tol", {
  set.seed(5)
  life <- 50 + rweibull(25, shape = 1.8, scale = 100)
  sets <- list(
    shock = list(x = shock_absorber$distance, event = shock_absorber$status),
    worked = list(x = c(15, 20, 30, 40, 60), event = rep(1, 5)),
    # a positive shift, with units suspended at 150
    shifted = list(x = pmin(life, 150), event = as.numeric(life <= 150))
  )
  for (name in names(sets)) {
    for (scale in c(1, 1e-6, 1e6)) {
      x <- sets[[name]]$x * scale
      e <- sets[[name]]$event
      ref <- optimize_t0(x, e)
      for (tol in list(NULL, 1e-7 * abs(ref), 1e-9 * abs(ref))) {
        label <- sprintf("%s, scale %g, tol %s", name, scale, format(tol))
        fit <- mrr(x, e, dist = "weibull3", tol = tol)
        expect_equal(coef(fit)[["t0"]], ref, tolerance = 1e-6, label = label)
      }
    }
  }
  # the published profile maximum of the shock absorbers, and a coarse tol
  # that only loosens the precision
  x <- shock_absorber$distance
  e <- shock_absorber$status
  expect_equal(coef(mrr(x, e, dist = "weibull3"))[["t0"]], -479.34, tolerance = 1e-5)
  for (tol in c(10, 100)) {
    expect_lte(abs(coef(mrr(x, e, dist = "weibull3", tol = tol))[["t0"]] - optimize_t0(x, e)), tol)
  }
})

test_that("without a maximum of R-squared there is no three-parameter fit", {
  # failures exactly on a line in x against the Weibull rank axis: R-squared
  # tends to 1 as t0 falls without bound
  e <- rep(1, 8)
  x <- 1000 + 10 * log(-log(1 - median_ranks_reference(e)))
  err <- tryCatch(mrr(x, e, dist = "weibull3"), error = identity)
  expect_s3_class(err, "mrrlife_no_maximum")
  expect_match(conditionMessage(err), "R-squared keeps rising as t0 falls without bound")
  loglogistic <- rr_line(qlogis(median_ranks_reference(e)), log(x))[["r2"]]
  # each two-parameter family on ln t is offered with its R-squared
  offered <- c(weibull = rr_fit(x, e, "w2p")[[3]], lognormal = rr_fit(x, e, "lnXonY")[[3]],
               loglogistic = loglogistic)
  for (d in names(offered)) {
    expect_match(conditionMessage(err), sprintf("dist = \"%s\" (R-squared %s)", d,
                                                format(offered[[d]], digits = 5)), fixed = TRUE)
  }
})

test_that("a three-parameter fit of three failures is flagged and has no goodness of fit", {
  fit <- mrr(c(15, 20, 30, 45), c(1, 1, 0, 1), dist = "weibull3")
  expect_output(print(fit), "(3 failures, 3 parameters: no degrees of freedom left)", fixed = TRUE)
  expect_error(mrrlife::pivotal(fit, S = 100, seed = 1, progress = FALSE),
               "three-parameter fit of three failures", fixed = TRUE)
  four <- mrr(c(15, 20, 30, 45, 70), c(1, 1, 0, 1, 1), dist = "weibull3")
  expect_output(print(four), "R-squared: [0-9.]+$")
  expect_s3_class(mrrlife::pivotal(four, S = 100, seed = 1, progress = FALSE), "mrr_pivotal")
})
