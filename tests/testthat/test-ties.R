# Median ranks of tied failures: consecutive adjusted ranks, or the highest
# of the tie for all of it.

# Johnson's adjusted ranks of sorted units, one per failure: each failure
# adds (N + 1 - previous rank) / (1 + units from this one on). With
# `shared`, every failure of a tie takes the rank of the tie's last one.
johnson_ranks <- function(time, event, shared = FALSE) {
  n <- length(event)
  a <- numeric()
  prev <- 0
  for (i in seq_len(n)) {
    if (event[i] == 1) {
      prev <- prev + (n + 1 - prev) / (n - i + 2)
      a <- c(a, prev)
    }
  }
  if (shared) {
    tf <- time[event == 1]
    a <- vapply(tf, function(t) max(a[tf == t]), numeric(1))
  }
  a
}
benard <- function(a, n) (a - 0.3) / (n + 0.4)
beta_median <- function(a, n) qbeta(0.5, a, n - a + 1)

test_that("four units at one life: sequential and shared ranks by hand", {
  # status 0 1 0 1 at one life sorts to 1 1 0 0: adjusted ranks 1 and 2
  time <- rep(500, 4)
  event <- c(1, 1, 0, 0)
  expect_equal(mrrlife:::median_ranks(time, event), c(0.7, 1.7) / 4.4)
  expect_equal(mrrlife:::median_ranks(time, event, ties = "shared"), c(1.7, 1.7) / 4.4)
  expect_equal(round(mrrlife:::median_ranks(time, event, ties = "shared"), 4), c(0.3864, 0.3864))
  expect_equal(mrrlife:::median_ranks(time, event, "beta", "shared"),
               rep(qbeta(0.5, 2, 3), 2))
})

test_that("shared ranks follow Johnson's ranks of the tie's last failure", {
  cases <- list(
    # a tie at the start, a suspension among failures, a tie of three
    list(time = c(10, 10, 12, 15, 15, 15, 20), event = c(1, 1, 0, 1, 1, 1, 1)),
    # a suspension at the tie's life, after its failures
    list(time = c(5, 8, 8, 8, 9, 11), event = c(0, 1, 1, 0, 1, 0)),
    # suspensions tied among themselves, no tied failures
    list(time = c(1, 2, 2, 3, 4), event = c(1, 0, 0, 1, 1)),
    # every unit failed at one of two lives
    list(time = c(3, 3, 3, 7, 7), event = c(1, 1, 1, 1, 1))
  )
  for (cs in cases) {
    n <- length(cs$event)
    label <- paste(cs$time, cs$event, sep = ":", collapse = " ")
    for (shared in c(FALSE, TRUE)) {
      a <- johnson_ranks(cs$time, cs$event, shared)
      ties <- if (shared) "shared" else "sequential"
      expect_equal(mrrlife:::median_ranks(cs$time, cs$event, "benard", ties), benard(a, n),
                   tolerance = 1e-13, label = paste(label, ties))
      expect_equal(mrrlife:::median_ranks(cs$time, cs$event, "beta", ties), beta_median(a, n),
                   tolerance = 1e-10, label = paste(label, ties, "beta"))
    }
  }
  # sequential ranks are those of the native entry points
  expect_identical(mrrlife:::median_ranks(cases[[1]]$time, cases[[1]]$event),
                   medianRank(cases[[1]]$event))
})

test_that("the alloy data: shared ranks and their regression against lm()", {
  d <- alloy_fatigue
  failed <- d$status == 1
  n <- nrow(d)
  r2 <- function(F) summary(lm(log(d$cycles[failed]) ~ log(-log(1 - F))))$r.squared
  shared <- mrrlife:::median_ranks(d$cycles, d$status, ties = "shared")
  expect_equal(shared, benard(johnson_ranks(d$cycles, d$status, TRUE), n), tolerance = 1e-13)
  # 13 failures share a life with an earlier one; their ranks rise
  expect_equal(sum(shared != mrrlife:::median_ranks(d$cycles, d$status)), 13)
  # R-squared of the X-on-Y Weibull line, as published for each rule
  expect_equal(round(r2(mrrlife:::median_ranks(d$cycles, d$status)), 5), 0.90009)
  expect_equal(round(r2(shared), 5), 0.89874)
})

test_that("median_ranks() refuses unsorted units and unknown rules", {
  expect_error(mrrlife:::median_ranks(c(2, 1), c(1, 1)), "sorted by ascending life")
  # a suspension listed before a failure at the same life
  expect_error(mrrlife:::median_ranks(c(1, 1), c(0, 1)), "failures before suspensions")
  expect_error(mrrlife:::median_ranks(1:3, c(1, 1)), "one element per unit")
  expect_error(mrrlife:::median_ranks(1:2, c(1, 1), ties = "average"), "should be one of")
})
