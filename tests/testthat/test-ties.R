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

test_that("mrr(ties = \"shared\") fits the line at the shared ranks", {
  # the alloy data: 13 tied failures; R-squared 0.90009 sequential, 0.89874 shared
  d <- alloy_fatigue
  o <- order(d$cycles, -d$status)
  t <- d$cycles[o]
  e <- d$status[o]
  n <- length(t)
  for (ranks in c("benard", "beta")) {
    a <- johnson_ranks(t, e, shared = TRUE)
    p <- if (ranks == "benard") benard(a, n) else beta_median(a, n)
    y <- log(-log1p(-p))
    u <- log(t[e == 1])
    for (regress in c("x_on_y", "y_on_x")) {
      fit <- mrr(Surv(cycles, status) ~ 1, data = d, ties = "shared", ranks = ranks,
                 regress = regress)
      ref <- if (regress == "x_on_y") coef(lm(u ~ y)) else {
        b <- coef(lm(y ~ u))
        c(-b[[1]] / b[[2]], 1 / b[[2]])
      }
      label <- paste(ranks, regress)
      expect_equal(unname(fit$line), unname(ref), tolerance = 1e-10, label = label)
      expect_equal(fit$r2, cor(u, y)^2, tolerance = 1e-12, label = label)
      expect_equal(fit$data$rank[fit$data$event == 1], p, label = label)
    }
  }
  expect_equal(round(mrr(Surv(cycles, status) ~ 1, data = d, ties = "shared")$r2, 5), 0.89874)
  expect_equal(round(mrr(Surv(cycles, status) ~ 1, data = d)$r2, 5), 0.90009)
  # a family with the slope fixed, and one on t
  fe <- mrr(c(3, 5, 5, 8, 9), dist = "exponential", ties = "shared")
  a <- johnson_ranks(c(3, 5, 5, 8, 9), rep(1, 5), shared = TRUE)
  y <- log(-log1p(-benard(a, 5)))
  u <- log(c(3, 5, 5, 8, 9))
  expect_equal(fe$line[["c0"]], mean(u - y))
  expect_equal(fe$r2_line, 1 - sum((u - mean(u - y) - y)^2) / sum((u - mean(u))^2))
  fn <- mrr(c(-3, 1, 1, 4, 6), dist = "normal", ties = "shared")
  yn <- qnorm(benard(johnson_ranks(c(-3, 1, 1, 4, 6), rep(1, 5), TRUE), 5))
  expect_equal(unname(fn$line), unname(coef(lm(c(-3, 1, 1, 4, 6) ~ yn))))
  expect_error(mrr(c(3, 5, 8), ties = "joint"), "`ties` must be \"sequential\" or \"shared\"")
})

test_that("threshold = \"nonnegative\" maximises R-squared over t0 in [0, first failure)", {
  profile <- function(t0, t, e) {
    p <- (johnson_ranks(t, e) - 0.3) / (length(t) + 0.4)
    y <- log(-log1p(-p))
    cor(log(t[e == 1] - t0), y)^2
  }
  # the shock absorbers: the free maximum lies below 0, so t0 = 0
  d <- shock_absorber[order(shock_absorber$distance, -shock_absorber$status), ]
  fit <- mrr(Surv(distance, status) ~ 1, data = shock_absorber, dist = "weibull3",
             threshold = "nonnegative")
  expect_identical(fit$parameters[["t0"]], 0)
  expect_true(fit$threshold_active)
  expect_equal(fit$r2, profile(0, d$distance, d$status), tolerance = 1e-12)
  expect_equal(round(fit$r2, 7), 0.9901585)
  free <- mrr(Surv(distance, status) ~ 1, data = shock_absorber, dist = "weibull3")
  expect_lt(free$parameters[["t0"]], 0)
  # a positive free maximum: the same answer either way
  set.seed(12)
  t <- sort(500 + rweibull(25, 1.8, 1000))
  e <- rep(1, 25)
  both <- lapply(c("free", "nonnegative"), function(th) mrr(t, dist = "weibull3", threshold = th))
  ref <- optimize(profile, c(0, t[1] - 1e-9), t = t, e = e, maximum = TRUE, tol = 1e-10)
  expect_gt(both[[1]]$parameters[["t0"]], 0)
  expect_equal(both[[1]]$parameters, both[[2]]$parameters)
  expect_false(both[[2]]$threshold_active)
  expect_equal(both[[2]]$parameters[["t0"]], ref$maximum, tolerance = 1e-5)
  expect_error(mrr(t, dist = "weibull3", threshold = "zero"),
               "`threshold` must be \"free\" or \"nonnegative\"")
})
