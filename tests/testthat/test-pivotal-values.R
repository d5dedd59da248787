# Simulated values of the pivotal Monte Carlo against R's own draws and fits.

models <- c("weibull", "lognormal")
parents <- list(weibull = c(250, 1.7), lognormal = c(5, 0.4))

test_that("raw R-squared and pivotal values equal those of R's draws, sort and lm.fit", {
  probs <- c(0.5, 0.01, 0.9, 0.1)  # not in order: columns follow probs
  for (model in models) {
    for (n in c(2, 7, 30)) {  # an exact square system, insertion and bucket sorting
      ranks <- medianRank(rep(1, n))
      control <- c(1, 1, parents[[model]])
      ref <- pivotal_reference(model, ranks, control, 60, 2024, probs)
      both <- run_pivotal_mc(model, ranks, control, 60, 2024, probs)
      expect_identical(.Random.seed, ref$seed)
      expect_identical(names(both), c("prr", "sorvane"))
      expect_equal(both$prr, matrix(sort(ref$r2)), tolerance = 1e-10)
      expect_equal(both$sorvane, sort_columns(ref$pivot), tolerance = 1e-10)

      # each part alone is the same as in the list
      expect_identical(run_pivotal_mc(model, ranks, c(3, 0, parents[[model]]), 60, 2024, probs), both$prr)
      expect_identical(run_pivotal_mc(model, ranks, c(NaN, 1, parents[[model]]), 60, 2024, probs),
                       both$sorvane)
      expect_identical(.Random.seed, ref$seed)
    }
  }
})

test_that("the draws are exactly R's stream", {
  # Ranks whose plot coordinates are exactly 0 and 1 make the fit of two
  # values exact: intercept y1 and slope y2 - y1 of the sorted responses.
  ranks <- list(weibull = c(1 - exp(-1), 0.93401196415468746),
                lognormal = c(0.5, 0.84134474606854293))
  probs <- c(0.02, 0.3, 0.7)
  S <- 4000
  cases <- list(list("weibull", c(1, 0.5)),  # shape 0.5: the exponent 2
                list("weibull", c(3, 2.5)),
                list("lognormal", c(-1, 2)))
  for (case in cases) {
    model <- case[[1]]
    control <- c(0, 1, case[[2]])
    expect_identical(linearise(model, ranks[[model]]), c(0, 1))
    set.seed(77)
    draws <- matrix(r_draws(model, 2 * S, control), 2)  # column l: sample l
    y <- apply(draws, 2, sort)
    if (model == "weibull") y <- log(y)
    zp <- linearise(model, probs)
    expected <- sapply(zp, function(z) sort((z - y[1, ]) / (y[2, ] - y[1, ])))
    expect_identical(run_pivotal_mc(model, ranks[[model]], control, S, 77, probs), expected)
  }
})

test_that("the draws follow R's generator kinds", {
  old <- RNGkind()
  on.exit(RNGkind(old[1], old[2], old[3]))
  RNGkind("Wichmann-Hill", "Box-Muller")
  ranks <- medianRank(rep(1, 20))
  for (model in models) {
    control <- c(1, 1, parents[[model]])
    ref <- pivotal_reference(model, ranks, control, 30, 5, c(0.1, 0.5))
    res <- run_pivotal_mc(model, ranks, control, 30, 5, c(0.1, 0.5))
    expect_equal(res$sorvane, sort_columns(ref$pivot), tolerance = 1e-10)
    expect_identical(.Random.seed, ref$seed)
  }
})

test_that("the Weibull draws are R's under every uniform generator, across its blocks", {
  # the uniforms are drawn inline under the Mersenne-Twister: 5 a sample, so
  # 124, 125 and 250 samples end just short of, at and past its 624-word
  # blocks, and 3001 cross many; the other kinds draw through R
  kinds <- c("Mersenne-Twister", "Wichmann-Hill", "Marsaglia-Multicarry", "Super-Duper",
             "Knuth-TAOCP-2002", "Knuth-TAOCP", "L'Ecuyer-CMRG")
  old <- RNGkind()
  on.exit(RNGkind(old[1], old[2], old[3]), add = TRUE)
  ranks <- medianRank(rep(1, 5))
  for (kind in kinds) {
    suppressWarnings(RNGkind(kind))
    for (S in c(124, 125, 250, 3001)) {
      label <- sprintf("%s, S = %d", kind, S)
      ref <- pivotal_reference("weibull", ranks, c(1, 1, 2, 1.5), S, 31, 0.2)
      res <- run_pivotal_mc("weibull", ranks, c(1, 1, 2, 1.5), S, 31, 0.2)
      expect_identical(.Random.seed, ref$seed, label = label)
      expect_equal(res$sorvane, sort_columns(ref$pivot), tolerance = 1e-12, label = label)
    }
  }
})

test_that("summaries are order statistics of the raw values", {
  ranks <- medianRank(shock_absorber$status)
  probs <- c(0.1, 0.5, 0.01)
  # (S, control[2]): tailCount = trunc(S * (1 - level) * 0.5), 1-based
  cases <- list(c(10000, 0.9, 499),  # 499.9999999999999 truncates to 499
                c(100, 0.95, 2),
                c(11, 0.5, 2),       # odd S: the median is the 5th smallest
                c(40, 0.9, 1))
  for (model in models) {
    for (case in cases) {
      S <- case[[1]]
      tail <- case[[3]]
      expect_identical(trunc(S * (1 - case[[2]]) * 0.5), tail)
      raw <- run_pivotal_mc(model, ranks, c(1, 1, 1, 1), S, 31, probs)
      summary <- run_pivotal_mc(model, ranks, c(0.95, case[[2]], 1, 1), S, 31, probs)
      expect_identical(summary$prrCCC2$CCC2, raw$prr[[S %/% 10]])
      expect_identical(summary$prrCCC2$Pvalue, (sum(raw$prr <= 0.95) / S) * 100)
      rows <- raw$sorvane[c(tail, S %/% 2, S - tail), , drop = FALSE]
      expect_identical(summary$sorvane$Lower, rows[1, ])
      expect_identical(summary$sorvane$Median, rows[2, ])
      expect_identical(summary$sorvane$Upper, rows[3, ])
    }
  }

  # against the reference too
  ref <- pivotal_reference("weibull", ranks, c(1, 1, 1, 1), 200, 8, probs)
  summary <- run_pivotal_mc("weibull", ranks, c(0.9, 0.9, 1, 1), 200, 8, probs)
  expect_equal(summary$prrCCC2$CCC2, sort(ref$r2)[20], tolerance = 1e-10)
  # 200 * (1 - 0.9) * 0.5 = 9.999999999999998: tailCount 9, Upper the 191st value
  expect_equal(summary$sorvane$Upper, sort_columns(ref$pivot)[191, ], tolerance = 1e-10)
})

test_that("Pvalue is the share of values not above the reference, quotient first", {
  ranks <- medianRank(rep(1, 6))
  raw <- drop(run_pivotal_mc("lognormal", ranks, c(1, 0, 0, 1), 12, 3, numeric(0)))
  expect_gt(raw[5], raw[4])
  at_4th <- run_pivotal_mc("lognormal", ranks, c(raw[4], 0, 0, 1), 12, 3, numeric(0))
  expect_identical(at_4th$Pvalue, 33.33333333333333)  # (4 / 12) * 100, not 100 * 4 / 12
  expect_identical(at_4th$CCC2, raw[1])               # the 12 %/% 10 = 1st smallest
  below_all <- run_pivotal_mc("lognormal", ranks, c(raw[1] / 2, 0, 0, 1), 12, 3, numeric(0))
  expect_identical(below_all$Pvalue, 0)
  above_all <- run_pivotal_mc("lognormal", ranks, c((raw[12] + 1) / 2, 0, 0, 1), 12, 3, numeric(0))
  expect_identical(above_all$Pvalue, 100)
})

test_that("S, seed and progress are converted like R's own scalars", {
  ranks <- medianRank(rep(1, 5))
  base <- run_pivotal_mc("weibull", ranks, c(1, 1, 1, 1), 150, 3, c(0.1, 0.9))
  expect_identical(run_pivotal_mc("weibull", ranks, c(1, 1, 1, 1), 150.7, 3.9, c(0.1, 0.9)), base)
  expect_identical(.Random.seed, state_after("weibull", 3, 150 * 5))
  expect_identical(run_pivotal_mc("weibull", ranks, c(1, 1, 1, 1), 150L, TRUE + 2L, c(0.1, 0.9)), base)
  # integer and logical vectors are read as doubles
  expect_identical(run_pivotal_mc("weibull", c(0.2, 0.5, 0.8), c(1L, 0L, 1L, 1L), 20, 1, 0.5),
                   run_pivotal_mc("weibull", c(0.2, 0.5, 0.8), c(1, 0, 1, 1), 20, 1, 0.5))
})

test_that("S = 0 draws nothing and m = 0 gives no pivotal columns", {
  for (model in models) {
    ranks <- medianRank(rep(1, 8))
    none <- run_pivotal_mc(model, ranks, c(1, 1, 1, 1), 0, 12, c(0.1, 0.5))
    expect_identical(none, list(prr = matrix(numeric(0), 0, 1),
                                sorvane = matrix(numeric(0), 0, 2)))
    expect_identical(.Random.seed, state_after(model, 12))

    no_probs <- run_pivotal_mc(model, ranks, c(0, 1, 1, 1), 25, 12, numeric(0))
    expect_identical(no_probs, matrix(numeric(0), 25, 0))
    expect_identical(.Random.seed, state_after(model, 12, 25 * 8))
    frame <- run_pivotal_mc(model, ranks, c(0, 0.9, 1, 1), 100, 12, numeric(0))
    expect_identical(dim(frame), c(0L, 3L))
  }
})

test_that("samples with tied values sort and fit like R's own", {
  # A huge shape makes pow(E, 1/shape) round to a few values just around 1,
  # so a sample of 20 or 24 holds many ties; their logarithms are small and
  # well conditioned, so the fits stay comparable with lm.fit.
  control <- c(2, 2, 1, 1e15)
  for (n in c(12, 20, 24, 40)) {
    ranks <- ppoints(n)
    probs <- c(0.1, 0.5)
    set.seed(3)
    x <- rweibull(n * 5, shape = control[4], scale = control[3])
    expect_gt(sum(duplicated(x)), n, label = paste("ties at n =", n))
    ref <- pivotal_reference("weibull", ranks, control, 5, 3, probs)
    res <- pivotalMCw2p(ranks, control, 5, 3, probs)
    expect_equal(res$prr, matrix(sort(ref$r2), ncol = 1), tolerance = 1e-9,
                 label = paste("R-squared at n =", n))
    expect_equal(res$sorvane, sort_columns(ref$pivot), tolerance = 1e-9,
                 label = paste("pivots at n =", n))
  }
})

test_that("far in the lower tail the Weibull axis of ranks and unreliabilities is exact", {
  # ln(-ln(1 - p)) with 1 - p rounded is -Inf below 5.6e-17 and 0.8 off at 1e-16
  probs <- c(1e-300, 1e-17, 1e-16, 1e-9, 0.1)
  ranks <- c(1e-17, 0.2, 0.5, 0.8)
  event <- c(1, 0, 1, 1, 0, 1)
  control <- c(1, 1, 250, 1.7)
  ref <- pivotal_reference("weibull", ranks, control, 40, 8, probs, axis = weibull_axis)
  expect_equal(pivotalMCw2p(ranks, control, 40, 8, probs)$sorvane, sort_columns(ref$pivot),
               tolerance = 1e-10)
  ref <- pattern_reference("weibull", event, ranks, control, 40, 8, probs, axis = weibull_axis)
  expect_equal(pivotalMCw2pPattern(event, ranks, control, 40, 8, probs)$sorvane,
               sort_columns(ref$pivot), tolerance = 1e-10)

  # pivotal() and bounds() of a fit: the quantiles of R's own pivots at the
  # 90 % positions k and S - k, through the fit's line (S * 0.1 * 0.5 falls
  # just short of S / 20 and truncates to one less)
  fit <- with(shock_absorber, mrr(distance, status))
  life <- function(q) exp(fit$line[["c0"]] + fit$line[["c1"]] * q)
  runs <- list(list(2000, 11, function(p) pivotal(fit, S = 2000, seed = 11, p = p)$bounds),
               list(500, 1, function(p) bounds(fit, p = p, S = 500, seed = 1)))
  for (run in runs) {
    S <- run[[1]]
    k <- trunc(S * (1 - 0.9) * 0.5)
    ref <- pattern_reference("weibull", fit$data$event, fit$data$rank[fit$data$event == 1],
                             c(1, 1, 1, 1), S, run[[2]], probs, axis = weibull_axis)
    q <- sort_columns(ref$pivot)
    expect_equal(run[[3]](probs),
                 data.frame(p = probs, estimate = life(weibull_axis(probs)),
                            lower = life(q[k, ]), upper = life(q[S - k, ])),
                 tolerance = 1e-10, label = paste("S =", S), ignore_attr = bounds_kind)
  }
})
