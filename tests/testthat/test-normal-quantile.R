# The normal quantile of a log survivor probability that the pattern
# engine draws with (src/normal_quantile.h), against the double-double
# reference of helper-normal-quantile.R.

package_z <- function(log_s) {
  .Call("mrrlife_quantile_log_survivor_probe", log_s, 0L, PACKAGE = "mrrlife")
}

# E = -log_s over every region of the approximation, and the breaks
# between them a few ulp either side
quantile_grid <- quantile_table_grid(77, 10, 8e307)

test_that("the reference agrees with published quantiles and with R's qnorm", {
  # the quantiles of 0.975 and 0.9 to 20 digits
  ref <- quantile_log_survivor_reference(log(c(0.025, 0.1)))
  expect_equal(ref$hi, c(1.95996398454005423552, 1.28155156554460046697), tolerance = 1e-15)
  # R's qnorm is good to a few ulp where its arithmetic is not ill-conditioned
  E <- unlist(quantile_grid[c("below 2^-10", "table, 2^-10 to 1/2", "table, 1.1875 to 2^10")])
  E <- E[E < 4]
  err <- ulp_error(qnorm(-E, lower.tail = FALSE, log.p = TRUE), quantile_log_survivor_reference(-E))
  expect_lt(max(abs(err)), 10)
})

test_that("the quantile is within two ulp of the reference in every region", {
  for (region in names(quantile_grid)) {
    E <- quantile_grid[[region]]
    ref <- quantile_log_survivor_reference(-E)
    err <- ulp_error(package_z(-E), ref)
    if (region == "close to E = ln 2") {
      # near z = 0 the unit is the change in z that one ulp of log_s makes:
      # 1 / hazard = sqrt(2 pi) / 2 there
      err <- err * 2^(floor(log2(abs(ref$hi))) - 52) / (2^-53 * sqrt(2 * pi) / 2)
    }
    expect_lt(max(abs(err)), 2, label = region)
  }
})

test_that("the ends of the range and what is not a log probability", {
  x <- c(0, -0, -Inf, NaN, NA, 1e-300, 2, -.Machine$double.xmax, -1e308)
  z <- package_z(x)
  expect_identical(z[1:3], c(-Inf, -Inf, Inf))
  expect_true(all(is.nan(z[4:7])))
  # ln(1 - Phi(z)) = -z^2/2 - ln(z sqrt(2 pi)) + O(z^-2): z = sqrt(2 E) to
  # double precision this far out
  expect_equal(z[8:9], 2 * sqrt(-x[8:9] / 2), tolerance = 4e-16)
})
