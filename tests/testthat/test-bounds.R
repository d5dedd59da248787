# pivotal(): agreement with the entry points, input checks, reproducibility, coverage.

shock_fit <- function(...) with(shock_absorber, mrr(distance, status, ...))

test_that("pivotal() turns the entry points' quantiles into bounds on life", {
  ranks <- medianRank(shock_absorber$status)
  p <- c(0.5, 0.1, 0.01)
  for (dist in c("weibull", "lognormal", "weibull3")) for (method in c("pattern", "ranks")) {
    fit <- shock_fit(dist = dist)
    piv <- mrrlife::pivotal(fit, S = 1000, seed = 7, conf = 0.8, p = p, progress = FALSE,
                            suspensions = method)
    model <- if (dist == "lognormal") "lognormal" else "weibull"
    control <- c(fit$r2, 0.8, if (model == "lognormal") c(0, 1) else c(1, 1))
    native <- if (method == "pattern" && model == "lognormal") {
      # pivotal()'s engine, whose normal quantile is not R's qnorm (that of
      # pivotalMCln2pPattern) to the last digit
      .Call("pivotalMCPattern", fit$data$event, ranks, control, 1000, 7L, p, FALSE, model,
            PACKAGE = "mrrlife")
    } else if (method == "pattern") {
      run_pattern_mc(model, fit$data$event, ranks, control, 1000, 7, p)
    } else {
      run_pivotal_mc(model, ranks, control, 1000, 7, p)
    }
    expect_s3_class(piv, "mrr_pivotal")
    expect_identical(piv$suspensions, method)
    expect_identical(piv$ccc2, native$prrCCC2$CCC2, label = dist)
    expect_identical(piv$pvalue, native$prrCCC2$Pvalue, label = dist)
    q <- native$sorvane
    expect_identical(piv$pivot, data.frame(p = p, lower = q$Lower, median = q$Median,
                                           upper = q$Upper))
    # ln t_p = c0 + c1 Q, and the estimate is the fitted distribution's quantile
    par <- coef(fit)
    if (dist == "lognormal") {
      life <- function(q) exp(par[["mu"]] + par[["sigma"]] * q)
      estimate <- qlnorm(p, par[["mu"]], par[["sigma"]])
    } else {
      t0 <- if (dist == "weibull3") par[["t0"]] else 0
      life <- function(q) t0 + par[["eta"]] * exp(q / par[["beta"]])
      estimate <- t0 + qweibull(p, shape = par[["beta"]], scale = par[["eta"]])
    }
    b <- piv$bounds
    expect_identical(b$p, p)
    expect_equal(b$estimate, estimate, tolerance = 1e-12, label = dist)
    expect_equal(b$lower, life(q$Lower), tolerance = 1e-12, label = dist)
    expect_equal(b$upper, life(q$Upper), tolerance = 1e-12, label = dist)
    expect_true(all(b$lower < b$upper))
  }

  # the goodness of fit alone
  fit <- shock_fit(dist = "lognormal", regress = "y_on_x")
  piv <- mrrlife::pivotal(fit, S = 200, seed = 3, p = NULL, progress = FALSE)
  native <- pivotalMCln2pPattern(fit$data$event, ranks, c(fit$r2, 0, 0, 1), 200, 3, numeric())
  expect_identical(c(piv$ccc2, piv$pvalue), c(native$CCC2, native$Pvalue))
  expect_null(piv$bounds)
})

test_that("`suspensions` chooses the method, partly matched, and is checked", {
  fit <- shock_fit()
  a <- mrrlife::pivotal(fit, S = 100, seed = 1, p = 0.1, progress = FALSE)
  expect_identical(a$suspensions, "pattern")
  b <- mrrlife::pivotal(fit, S = 100, seed = 1, p = 0.1, progress = FALSE, suspensions = "r")
  expect_identical(b$suspensions, "ranks")
  for (bad in list("both", NA_character_, c("ranks", "pattern"), 1)) {
    expect_error(mrrlife::pivotal(fit, S = 100, seed = 1, progress = FALSE, suspensions = bad),
                 '`suspensions` must be "pattern" or "ranks"', fixed = TRUE)
  }
})

test_that("the default seed is drawn from R's generator, so set.seed() reproduces a run", {
  fit <- shock_fit()
  set.seed(11)
  a <- mrrlife::pivotal(fit, S = 500, p = 0.1, progress = FALSE)
  set.seed(11)
  b <- mrrlife::pivotal(fit, S = 500, p = 0.1, progress = FALSE)
  expect_identical(a, b)
  set.seed(11)
  expect_identical(a$seed, sample.int(.Machine$integer.max, 1L))
  expect_identical(mrrlife::pivotal(fit, S = 500, seed = a$seed, p = 0.1, progress = FALSE), a)
  expect_output(mrrlife::pivotal(fit, S = 100, seed = 1, p = 0.1, progress = TRUE),
                "100% completion", fixed = TRUE)
})

test_that("pivotal() refuses bad settings with a message naming the argument", {
  fit <- shock_fit()
  two <- mrr(c(1, 2, 3), c(1, 0, 1))
  cases <- list(
    list(list(fit = coef(fit)), "`fit` must be a fit made by mrr()"),
    list(list(fit = two), "`fit` has fewer than three failures"),
    list(list(S = 9), "`S` must be a single whole number of at least 10"),
    list(list(S = 100.5), "`S` must be a single whole number of at least 10"),
    list(list(S = c(100, 200)), "`S` must be a single whole number of at least 10"),
    list(list(S = 4e9), "`S` = 4000000000 is above the largest number of samples, 2147483647"),
    list(list(conf = 1), "`conf` must be a single number between 0 and 1"),
    list(list(conf = NA), "`conf` must be a single number between 0 and 1"),
    # 20 * (1 - 0.9) / 2 is 0.9999999999999998 in doubles: no lower bound position
    list(list(S = 20, conf = 0.9),
         "`S` = 20 is too small for `conf` = 0.9: S * (1 - conf) / 2 must be at least 1; take S >= 21"),
    list(list(S = 100, conf = 0.99), "take S >= 200"),
    list(list(p = c(0.1, 1)), "`p` must hold unreliabilities between 0 and 1 (or be NULL)"),
    list(list(p = c(0.1, NA)), "`p` must hold unreliabilities between 0 and 1 (or be NULL)"),
    list(list(p = "0.1"), "`p` must hold unreliabilities between 0 and 1 (or be NULL)"),
    list(list(seed = 1.5), "`seed` must be a single whole number, as for set.seed()"),
    list(list(seed = NA), "`seed` must be a single whole number, as for set.seed()"),
    list(list(progress = NA), "`progress` must be TRUE or FALSE"),
    list(list(fit = shock_fit(dist = "lognormal", regress = "y_on_x")),
         "bounds on life need an X-on-Y fit")
  )
  for (cs in cases) {
    args <- list(fit = fit, S = 100, seed = 1, progress = FALSE)
    args[names(cs[[1]])] <- cs[[1]]
    expect_error(do.call(mrrlife::pivotal, args), cs[[2]], fixed = TRUE)
  }
  expect_error(bounds(fit, S = 4e9), "`S` = 4000000000 is above the largest", fixed = TRUE)
  # S = 20 is enough for the goodness of fit alone
  expect_silent(mrrlife::pivotal(fit, S = 20, seed = 1, p = NULL, progress = FALSE))
})

test_that("90 % bounds on the B10 life of complete samples cover it 90 % of the time", {
  # 400 complete samples of 15 from each parent, drawn once from fixed seeds;
  # each gets 90 % bounds from S = 2000 simulated samples with a seed of its
  # own. The bounds are the 100th and 1900th of the 2000 ordered pivots, so
  # for an exact pivot the true life lies below the lower bound with
  # probability 100/2001 and above the upper one with 101/2001: coverage
  # 1800/2001 = 0.8996. The share of 400 samples has binomial sd
  # sqrt(0.9 * 0.1 / 400) = 0.015 (covered) and sqrt(0.05 * 0.95 / 400) =
  # 0.011 (each tail); the accepted bands are 3 sd on either side:
  # covered in [0.855, 0.945], each tail in [0.017, 0.083]. Swapped
  # quantiles, a sign or a scale slip in ln t_p = c0 + c1 Q, or the wrong
  # standard parent puts the shares far outside.
  reps <- 400
  n <- 15
  parents <- list(
    weibull = list(draw = function() rweibull(n, shape = 2, scale = 100),
                   b10 = qweibull(0.1, shape = 2, scale = 100)),
    lognormal = list(draw = function() rlnorm(n, 3, 0.5), b10 = qlnorm(0.1, 3, 0.5))
  )
  for (dist in names(parents)) {
    parent <- parents[[dist]]
    set.seed(2024)
    samples <- replicate(reps, parent$draw(), simplify = FALSE)
    side <- vapply(seq_len(reps), function(r) {
      fit <- mrr(samples[[r]], dist = dist)
      b <- mrrlife::pivotal(fit, S = 2000, seed = 5000 + r, conf = 0.9, p = 0.1,
                   progress = FALSE)$bounds
      if (parent$b10 < b$lower) -1 else if (parent$b10 > b$upper) 1 else 0
    }, numeric(1))
    expect_gte(mean(side == 0), 0.855, label = paste(dist, "coverage"))
    expect_lte(mean(side == 0), 0.945, label = paste(dist, "coverage"))
    for (tail in c(-1, 1)) {
      expect_gte(mean(side == tail), 0.017, label = paste(dist, "tail", tail))
      expect_lte(mean(side == tail), 0.083, label = paste(dist, "tail", tail))
    }
  }
})

test_that("with suspensions the bounds are computed, ordered and their method stated", {
  # complete samples placed at the adjusted ranks are an approximation, the
  # pattern method is exact for removals at failures: the coverage of both
  # is measured by tools/coverage.R and reported in ?pivotal
  for (dist in c("weibull", "lognormal")) for (method in c("pattern", "ranks")) {
    piv <- mrrlife::pivotal(shock_fit(dist = dist), S = 1000, seed = 1, progress = FALSE,
                            suspensions = method)
    b <- piv$bounds
    expect_true(all(is.finite(b$lower) & b$lower > 0 & b$lower < b$upper))
    expect_false(is.unsorted(b$lower) || is.unsorted(b$upper))
    out <- paste(capture.output(print(piv)), collapse = " ")
    if (method == "ranks") {
      expect_match(out, "1000 samples of 11 at the fit's median ranks", fixed = TRUE)
      expect_match(out, "With 27 of 38 units suspended, the P-value and the bounds", fixed = TRUE)
    } else {
      expect_match(out, "1000 samples on the fit's pattern of 11 failures and 27 suspensions",
                   fixed = TRUE)
      expect_match(out, paste("Exact for complete samples and for suspensions removed at",
                              "failures; close, as measured, for fixed-time or random censoring"),
                   fixed = TRUE)
      expect_no_match(out, "too low", fixed = TRUE)
    }
  }
  expect_output(print(mrrlife::pivotal(shock_fit(dist = "weibull3"), S = 1000, seed = 1,
                              progress = FALSE)),
                "is treated as known")
})

test_that("on the shock absorbers every default row of the pattern bounds holds its estimate", {
  # complete samples at the adjusted ranks put the upper bound below the
  # estimate in half the rows, for any seed
  for (dist in c("weibull", "lognormal", "weibull3")) for (seed in 1:3) {
    b <- mrrlife::pivotal(shock_fit(dist = dist), S = 2000, seed = seed, progress = FALSE)$bounds
    expect_true(all(b$lower < b$estimate & b$estimate < b$upper), label = paste(dist, seed))
  }
  b <- mrrlife::pivotal(shock_fit(), S = 2000, seed = 1, progress = FALSE,
                        suspensions = "ranks")$bounds
  expect_false(all(b$estimate < b$upper))
})

test_that("with half the units suspended at a fixed time the pattern bounds cover 90 %", {
  # 400 samples of 20 units, suspended at the parent's median (the 50 %
  # point), each with 90 % bounds on the B10 life from S = 2000. The
  # pattern pivot is exact for removals at failures and close for a fixed
  # censoring time; the share covered has binomial sd sqrt(0.9 * 0.1 / 400)
  # = 0.015, so a band of 3 sd is [0.855, 0.945]. Complete samples at the
  # adjusted ranks cover about 60 % here.
  reps <- 400
  n <- 20
  parents <- list(
    weibull = list(draw = function() rweibull(n, shape = 2, scale = 100),
                   cens = qweibull(0.5, shape = 2, scale = 100),
                   b10 = qweibull(0.1, shape = 2, scale = 100)),
    lognormal = list(draw = function() rlnorm(n, 3, 0.5), cens = qlnorm(0.5, 3, 0.5),
                     b10 = qlnorm(0.1, 3, 0.5))
  )
  for (dist in names(parents)) {
    parent <- parents[[dist]]
    set.seed(2026)
    samples <- replicate(reps, {
      repeat {
        t <- parent$draw()
        if (sum(t <= parent$cens) >= 3) break
      }
      t
    }, simplify = FALSE)
    covered <- vapply(seq_len(reps), function(r) {
      t <- samples[[r]]
      fit <- mrr(pmin(t, parent$cens), as.numeric(t <= parent$cens), dist = dist)
      b <- mrrlife::pivotal(fit, S = 2000, seed = 7000 + r, conf = 0.9, p = 0.1,
                            progress = FALSE)$bounds
      b$lower <= parent$b10 && parent$b10 <= b$upper
    }, logical(1))
    expect_gte(mean(covered), 0.855, label = paste(dist, "coverage"))
    expect_lte(mean(covered), 0.945, label = paste(dist, "coverage"))
  }
})
