# Argument conversion and failure delivery at the .Call boundary.

not_real <- "not compatible with REALSXP"
not_int <- "not compatible with INTSXP"
not_lgl <- "not compatible with LGLSXP"
single <- "expecting a single value"

test_that("vector conversions coerce the five atomic types and refuse the rest", {
  cases <- list(
    list(x = c(1.5, 2), dbl = c(1.5, 2), int = 1L),
    list(x = 2:3, dbl = c(2, 3), int = 2L),
    list(x = c(TRUE, FALSE), dbl = c(1, 0), int = 1L),
    list(x = c(2.9, -2.9), dbl = c(2.9, -2.9), int = 2L),
    list(x = complex(real = 3, imaginary = 0), dbl = 3, int = 3L),
    list(x = as.raw(c(7, 255)), dbl = c(7, 255), int = 7L),
    list(x = numeric(0), dbl = numeric(0), int = NA_integer_),
    list(x = NA, dbl = NA_real_, int = NA_integer_)
  )
  for (case in cases) {
    label <- deparse(case$x)
    expect_identical(probe(case$x, 1L), case$dbl, label = label)
    expect_identical(probe(case$x, 2L), matrix(case$dbl, ncol = 1), label = label)
    expect_identical(probe(case$x, 3L), case$int, label = label)
  }
  refused <- list("a", c("1", "2"), character(0), list(1), list(), NULL, sum, globalenv())
  for (x in refused) {
    for (conversion in 1:3) {
      e <- failure_of(probe(x, conversion))$condition
      expect_identical(conditionMessage(e), if (conversion == 3) not_int else not_real,
                       label = paste(deparse(x)[1], "conversion", conversion))
      expect_s3_class(e, "Rcpp::not_compatible")
    }
  }
})

test_that("single-value conversions test the length first, then the type", {
  cases <- list(
    # x, conversion, expected value or error text
    list(2.5, 4L, 2.5), list(2L, 4L, 2), list(TRUE, 4L, 1),
    list(3.9, 5L, 3L), list(-3.9, 5L, -3L), list(TRUE, 5L, 1L), list(NA, 5L, NA_integer_),
    list(150.7, 6L, 150), list(-1, 6L, 4294967295), list(2^32 + 5, 6L, 5),
    list(NaN, 6L, 0), list(Inf, 6L, 0), list(0.5, 6L, 0), list(12L, 6L, 12),
    list(NA, 7L, TRUE), list(0, 7L, FALSE), list(2L, 7L, TRUE), list(FALSE, 7L, FALSE),
    list(NULL, 4L, single), list(c(1, 2), 4L, single), list(numeric(0), 5L, single),
    list(1:2, 6L, single), list(c(TRUE, TRUE), 7L, single), list(list(1, 2), 4L, single),
    list("a", 4L, not_real), list(list(1), 4L, not_real), list("3", 5L, not_int),
    list("a", 6L, not_real), list("TRUE", 7L, not_lgl), list(list(TRUE), 7L, not_lgl)
  )
  for (case in cases) {
    x <- case[[1]]; conversion <- case[[2]]; expected <- case[[3]]
    label <- paste(deparse(x), "conversion", conversion)
    if (is.character(expected)) {
      e <- failure_of(probe(x, conversion))$condition
      expect_identical(conditionMessage(e), expected, label = label)
      expect_s3_class(e, "Rcpp::not_compatible")
    } else {
      expect_identical(probe(x, conversion), expected, label = label)
    }
  }
})

test_that("arguments are read, never written", {
  x <- c(1, 0, 1)
  keep <- x + 0
  medianRank(x)
  probe(x, 1L)
  expect_identical(x, keep)
})

test_that("a matrix-library failure gives its text and its console block once", {
  f <- failure_of(probe("mean(): given object has no elements", 8L))
  out <- f$console
  e <- f$condition
  expect_identical(conditionMessage(e), "mean(): given object has no elements")
  expect_s3_class(e, "std::logic_error")
  expect_s3_class(e, "C++Error")
  expect_identical(out, c("", "error: mean(): given object has no elements", ""))
})

test_that("too-short vectors are refused with a message naming the argument", {
  e <- failure_of(probe(c(0.9, 0.9, 1), 9L))$condition
  expect_match(conditionMessage(e), "'control'", fixed = TRUE)
  expect_s3_class(e, "std::invalid_argument")
  expect_identical(probe(c(0.9, 0.9, 1, 2), 9L), 2)
})

test_that("an R error raised inside a coercion unwinds cleanly", {
  # with warnings turned into errors, the complex-to-double coercion fails
  # inside R; the call must end with R's error and leave R usable
  e <- withr::with_options(list(warn = 2),
                           failure_of(medianRank(complex(real = 1, imaginary = 1)))$condition)
  expect_s3_class(e, "error")
  expect_match(conditionMessage(e), "imaginary", fixed = TRUE)
  expect_equal(medianRank(c(1, 1, 1)), c(0.7, 1.7, 2.7) / 3.4)
})
