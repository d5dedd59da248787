# The logistic quantile of a log survivor probability that the pattern
# engine draws with (src/logistic_quantile.h), z = ln(e^E - 1) for
# E = -log_s, against the double-double reference of
# helper-logistic-quantile.R, side by side with the expression it replaces,
# ln(-expm1(log_s)) - log_s.

logistic_z <- function(log_s, method = 3L) {
  .Call("mrrlife_quantile_log_survivor_probe", log_s, method, PACKAGE = "mrrlife")
}

# Error in units of the larger of ulp(z) and the change in z that one ulp
# of E makes, ulp(E) dz/dE with dz/dE = 1 / (1 - e^-E): near z = 0, at
# E = ln 2, no arithmetic on E in doubles does better than the second.
logistic_ulp_error <- function(z, ref, E) {
  unit <- pmax(2^(floor(log2(abs(ref$hi))) - 52), 2^(floor(log2(E)) - 52) / -expm1(-E))
  ((z - ref$hi) - ref$lo) / unit
}

# E over every region of the approximation, z = E beyond 2^6
logistic_grid <- quantile_table_grid(78, 6, 1e308)

test_that("the reference agrees with R's qlogis", {
  # R's qlogis is good to a few ulp where z is not close to 0
  E <- unlist(logistic_grid[c("below 2^-10", "table, 2^-10 to 1/2",
                              "table, 1.1875 to 2^6")])
  ref <- logistic_quantile_reference(-E)
  err <- ulp_error(qlogis(-E, lower.tail = FALSE, log.p = TRUE), ref)
  expect_lt(max(abs(err)), 4)
  # z = 1 at E = ln(1 + e), z = 0 at E = ln 2 (to the rounding of E)
  ref <- logistic_quantile_reference(-c(1.3132616875182228, log(2)))
  expect_equal(ref$hi[1], 1, tolerance = 1e-15)
  expect_lt(abs(ref$hi[2]), 2 * 2^-53)
})

test_that("the quantile is within one ulp of the reference, no worse than the expression it replaces", {
  # the table's own error is below 0.1 ulp; the rest is the rounding of the
  # sum a0 + t P(t), of the product near z = 0 and, below 2^-10, of the log
  # and the sum ln E + series, as in the expression (up to about 1 ulp
  # there in both)
  err <- old <- numeric()
  for (region in names(logistic_grid)) {
    E <- logistic_grid[[region]]
    ref <- logistic_quantile_reference(-E)
    err[region] <- max(abs(logistic_ulp_error(logistic_z(-E), ref, E)))
    old[region] <- max(abs(logistic_ulp_error(logistic_z(-E, 4L), ref, E)))
  }
  for (region in names(err)) expect_lt(err[[region]], 1, label = region)
  expect_lte(max(err), max(old))
  # the expression loses most between 2^-10 and 1/2, where ln(1 - e^-E)
  # and E nearly cancel; the table keeps to about half an ulp
  expect_gt(old[["table, 2^-10 to 1/2"]], 1)
  expect_lt(err[["table, 2^-10 to 1/2"]], 0.6)
  # exactly E from 2^6 on, e^-E below a thousandth of an ulp of E
  expect_identical(logistic_z(-logistic_grid[["beyond 2^6"]]),
                   logistic_grid[["beyond 2^6"]])
})

test_that("the ends of the range and what is not a log probability", {
  x <- c(0, -0, -Inf, NaN, NA, 1e-300, 2, -.Machine$double.xmax, -64, -5e-324)
  z <- logistic_z(x)
  expect_identical(z[1:3], c(-Inf, -Inf, Inf))
  expect_true(all(is.nan(z[4:7])))
  expect_identical(z[8:9], -x[8:9])
  expect_identical(z[10], log(5e-324))
})
