# Median ranks against independent references.

test_that("ranks agree with Benard's formula and qbeta on Johnson's adjusted ranks", {
  set.seed(20261222)
  samples <- list(
    c(1, 1, 1), c(1, 0, 1), c(0, 1, 1, 0, 1), rep(1, 12), c(0, 0, 1),
    c(1, 0, 0, 0, 0, 0), rbinom(40, 1, 0.4), shock_absorber$status
  )
  for (event in samples) {
    label <- paste(event, collapse = "")
    expect_equal(medianRank(event), median_ranks_reference(event), tolerance = 1e-14, label = label)
    expect_equal(medianRank1(event), median_ranks_reference(event, 1), tolerance = 1e-12,
                 label = label)
  }
})

test_that("worked examples by hand", {
  # adjusted ranks 1, 2, 3 of three failures: (a - 0.3) / 3.4 and the beta medians
  expect_equal(medianRank(c(1, 1, 1)), c(0.7, 1.7, 2.7) / 3.4)
  expect_equal(medianRank1(c(1, 1, 1)), c(1 - 0.5^(1/3), 0.5, 0.5^(1/3)))
  # a suspension in the middle: adjusted ranks 1 and 1 + (4 - 1) / 2 = 2.5
  expect_equal(medianRank(c(1, 0, 1)), c(0.7, 2.2) / 3.4)
  # adjusted ranks 1.2, 2.4, 4.2
  expect_equal(medianRank(c(0, 1, 1, 0, 1)), c(0.9, 2.1, 3.9) / 5.4)
  expect_equal(medianRank1(c(0, 1, 1, 0, 1)), c(0.165903, 0.388224, 0.723328),
               tolerance = 1e-5)
})

test_that("beta medians reproduce a published median-rank table", {
  # Median ranks (percent) of complete samples, as tabulated in the
  # reliability literature to two decimals.
  table5 <- c(12.94, 31.38, 50.00, 68.62, 87.06)
  table10 <- c(6.70, 16.23, 25.86, 35.51, 45.17, 54.83, 64.49, 74.14, 83.77, 93.30)
  expect_lt(max(abs(100 * medianRank1(rep(1, 5)) - table5)), 0.0051)
  expect_lt(max(abs(100 * medianRank1(rep(1, 10)) - table10)), 0.0051)
})

test_that("odd codings follow the sum of the codes", {
  # a failure coded 2 counts twice; the third position is never reached
  expect_equal(medianRank(c(2, 0, 1)), c(0.7 / 3.4, 2.2 / 3.4, 0))
  # codes 0.5 advance the adjusted rank, but their sum gives one position
  expect_equal(medianRank(c(0.5, 0.5, 0.5)), 0.7 / 3.4)
  # a negative code is a suspension but lowers the count
  expect_equal(medianRank(c(1, -1, 1)), 0.7 / 3.4)
  expect_identical(medianRank(c(TRUE, FALSE, TRUE)), medianRank(c(1, 0, 1)))
  expect_identical(medianRank(2:0 > 0), medianRank(c(1, 1, 0)))
  expect_identical(medianRank(numeric(0)), numeric(0))
  expect_identical(medianRank1(c(0, 0)), numeric(0))
})

test_that("a count that R cannot allocate is refused by R itself", {
  for (event in list(c(1, NA), c(1, NaN, 0), c(Inf, 1), c(1, -3), 3e9)) {
    for (f in list(medianRank, medianRank1)) {
      e <- failure_of(f(event))$condition
      expect_s3_class(e, "simpleError")
      expect_match(conditionMessage(e), "negative length", fixed = TRUE)
    }
  }
  e <- failure_of(medianRank("1"))$condition
  expect_identical(conditionMessage(e), "not compatible with REALSXP")
})
