# Grouped pivotal runs give the same results in sequence and on a future plan.

test_that("pivotal() by group gives the same result in sequence and with two workers", {
  skip_if_not_installed("future.apply")
  sa <- shock_absorber
  sa$batch <- rep(c("a", "b", "c"), length.out = nrow(sa))
  sa$status[c(1, 2, 3, 5, 6, 8)] <- 1  # at least three failures per batch
  fits <- mrr(Surv(distance, status) ~ batch, data = sa)
  ml <- mlfit(Surv(distance, status) ~ batch, data = sa)

  sequential <- pivotal(fits, S = 500, seed = 11, p = c(0.1, 0.5), progress = FALSE)
  ml_sequential <- bounds(ml, p = c(0.1, 0.5))

  old <- future::plan(future::multisession, workers = 2)
  on.exit(future::plan(old), add = TRUE)
  before <- if (exists(".Random.seed", globalenv())) get(".Random.seed", globalenv())
  parallel <- pivotal(fits, S = 500, seed = 11, p = c(0.1, 0.5), progress = FALSE)
  ml_parallel <- bounds(ml, p = c(0.1, 0.5))
  after <- if (exists(".Random.seed", globalenv())) get(".Random.seed", globalenv())

  # the likelihood-ratio bounds of ML fits by group run on the plan too
  expect_identical(ml_parallel, ml_sequential)
  expect_identical(lapply(parallel, `[[`, "bounds"), lapply(sequential, `[[`, "bounds"))
  expect_identical(lapply(parallel, `[[`, "ccc2"), lapply(sequential, `[[`, "ccc2"))
  expect_identical(after, before)
  # a group's result does not depend on the other groups
  alone <- pivotal(fits["b"], S = 500, seed = 11, p = c(0.1, 0.5), progress = FALSE)
  expect_identical(alone[["b"]]$bounds, parallel[["b"]]$bounds)
})
