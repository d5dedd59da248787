# pivotal() and the session's random stream.

shock <- function() with(shock_absorber, mrr(distance, status))

run_pivotal <- function(fit, seed) {
  mrrlife::pivotal(fit, S = 200, seed = seed, p = 0.1, progress = FALSE)
}

test_that("a seeded pivotal() leaves .Random.seed and RNGkind() as they were", {
  withr::local_preserve_seed()
  withr::defer(RNGkind("default", "default", "default"))
  fit <- shock()
  kinds <- list(c("Mersenne-Twister", "Inversion", "Rejection"),
                c("L'Ecuyer-CMRG", "Box-Muller", "Rounding"),
                c("Knuth-TAOCP-2002", "Ahrens-Dieter", "Rejection"))
  for (k in kinds) {
    suppressWarnings(RNGkind(k[1], k[2], k[3]))
    set.seed(99)
    before <- .Random.seed
    res <- run_pivotal(fit, 42)
    expect_identical(.Random.seed, before, label = k[1])
    expect_identical(RNGkind(), k, label = k[1])
    expect_identical(res$rng_kind, k)
    # the result depends on the seed alone, not on the state before
    set.seed(7)
    expect_identical(run_pivotal(fit, 42)$bounds, res$bounds, label = k[1])
  }
  RNGkind("default", "default", "default")
  # no .Random.seed before: none after, and the kind is unchanged
  suppressWarnings(RNGkind("Marsaglia-Multicarry"))
  rm(".Random.seed", envir = globalenv())
  run_pivotal(fit, 42)
  expect_false(exists(".Random.seed", envir = globalenv(), inherits = FALSE))
  expect_identical(RNGkind()[1], "Marsaglia-Multicarry")
  # a failure inside the bracket restores the stream as well
  set.seed(5)
  before <- .Random.seed
  expect_error(mrrlife:::with_stream_kept({ set.seed(1); runif(1); stop("inside") }), "inside")
  expect_identical(.Random.seed, before)
})

test_that("an unseeded pivotal() draws its seed from the session, advancing it by one draw", {
  withr::local_preserve_seed()
  fit <- shock()
  set.seed(3)
  a <- run_pivotal(fit, NULL)
  after <- .Random.seed
  set.seed(3)
  expect_identical(a$seed, sample.int(.Machine$integer.max, 1L))
  expect_identical(.Random.seed, after)
  # set.seed() repeats it, the next call differs, and the recorded seed repeats it
  set.seed(3)
  expect_identical(run_pivotal(fit, NULL), a)
  expect_false(identical(run_pivotal(fit, NULL)$bounds, a$bounds))
  expect_identical(run_pivotal(fit, a$seed), a)
})

test_that("a simulation loop with a seeded pivotal() does not repeat its data", {
  withr::local_preserve_seed()
  set.seed(1)
  first <- numeric(4)
  for (i in 1:4) {
    x <- rweibull(10, 2, 100)
    mrrlife::pivotal(mrr(x), seed = 42, S = 1000, p = 0.1, progress = FALSE)
    first[i] <- x[1]
  }
  set.seed(1)
  expect_identical(first, replicate(4, rweibull(10, 2, 100))[1, ])
  expect_length(unique(first), 4)
})

test_that("groups get seeds of their own, from the call's seed and their names", {
  withr::local_preserve_seed()
  set.seed(8)
  d <- data.frame(hours = rweibull(30, 2, 100), supplier = rep(c("A", "B", "C"), 10))
  fits <- mrr(Surv(hours, rep(1, 30)) ~ supplier, data = d)
  res <- run_pivotal(fits, 11)
  expect_s3_class(res, "life_by_group")
  expect_named(res, c("A", "B", "C"))
  seeds <- vapply(res, `[[`, 0L, "seed")
  expect_length(unique(seeds), 3)
  for (g in names(fits)) {
    expect_identical(res[[g]], run_pivotal(fits[[g]], seeds[[g]]), label = g)
  }
  # a group's result does not depend on the other groups
  expect_identical(run_pivotal(fits[c("C", "A")], 11)[["A"]], res[["A"]])
  expect_false(identical(run_pivotal(fits, 12)[["A"]]$bounds, res[["A"]]$bounds))
  # without a seed: one draw from the session, kept to repeat the run
  set.seed(4)
  free <- run_pivotal(fits, NULL)
  set.seed(4)
  expect_identical(attr(free, "seed"), sample.int(.Machine$integer.max, 1L))
  expect_identical(run_pivotal(fits, attr(free, "seed")), free)
  tab <- as.data.frame(res)
  expect_identical(names(tab), c("supplier", "p", "estimate", "lower", "upper"))
  expect_identical(tab$upper, vapply(res, function(r) r$bounds$upper, 0, USE.NAMES = FALSE))
})

test_that("progress is shown by default only for long runs in interactive sessions", {
  fit <- shock()
  expect_silent(mrrlife::pivotal(fit, S = 2000, seed = 1, p = 0.1))
  expect_false(mrrlife:::progress_default(1e9, 100))  # the tests are not interactive
  expect_false(mrrlife:::progress_default(1e4, 11, session = TRUE))
  expect_true(mrrlife:::progress_default(1e7, 100, session = TRUE))
})
