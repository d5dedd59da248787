# The family table is held twice, in R/families.R and in the compiled
# library (src/family_table.h, src/theta_families.h); they must agree.

test_that("the R and compiled tables list the same families, flags and parameters in order", {
  compiled <- .Call("familyTable", PACKAGE = "mrrlife")
  ls <- compiled$location_scale
  expect_identical(ls$name, mrrlife:::location_scale_names())
  r <- lapply(ls$name, mrrlife:::family_of)
  expect_identical(ls$log_scale, vapply(r, `[[`, TRUE, "log_scale"))
  expect_identical(ls$positive, vapply(r, `[[`, TRUE, "positive"))
  expect_identical(ls$threshold, vapply(r, `[[`, TRUE, "threshold"))
  expect_identical(ls$plain, vapply(r, `[[`, "", "plain"))
  expect_identical(ls$fixed_sigma, vapply(r, function(f) if (is.null(f$fixed_sigma)) 0 else f$fixed_sigma, 0))

  # the engine: every family without threshold, in the table's order, with
  # the working parameters the R entry implies
  engine <- compiled$engine
  free <- Filter(function(n) !mrrlife:::family_of(n)$threshold, mrrlife:::family_names())
  expect_identical(engine$name, free)
  working <- vapply(free, function(n) {
    f <- mrrlife:::family_of(n)
    w <- if (f$theta) paste0(ifelse(f$working == "log", "log_", ""), f$params)
         else ifelse(f$coords == "sigma", "log_sigma", f$coords)
    paste(w, collapse = ",")
  }, "", USE.NAMES = FALSE)
  expect_identical(engine$working, working)
  expect_identical(engine$positive, vapply(free, mrrlife:::family_positive, TRUE, USE.NAMES = FALSE))
})

test_that("the family lists of the formals and help pages are the table's", {
  expect_identical(eval(formals(mrrlife:::mrr.default)$dist), mrrlife:::location_scale_names())
  expect_identical(mrrlife:::doc_family_names("theta"),
                   Filter(function(n) mrrlife:::family_of(n)$theta, mrrlife:::family_names()))
  expect_setequal(c(mrrlife:::doc_family_names("plain"), mrrlife:::doc_family_names("threshold")),
                  mrrlife:::doc_family_names("rank"))
  expect_match(mrrlife:::doc_families("threshold", "and"), '^`"weibull3"`, .* and `"exponential2"`$')
})
