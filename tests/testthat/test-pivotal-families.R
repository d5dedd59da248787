# The pattern pivot of every family of the table: pivotalMCPattern against
# R's rexp(), cumsum(), the family's quantile and lm.fit(); the Weibull
# through it identical to its own entry point, the lognormal as close to its
# own as their quantiles; pivotal() of fits of every family.

# Ten units in ascending life, suspensions before, between and after the failures.
pattern_event <- c(0, 1, 1, 0, 1, 0, 0, 1, 1, 0)
pattern_ranks <- medianRank(pattern_event)

run_family_mc <- function(event, ranks, control, S, seed, probs, progress = FALSE, family) {
  .Call("pivotalMCPattern", event, ranks, control, S, seed, probs, progress, family,
        PACKAGE = "mrrlife")
}

# The family's standard quantile z of 1 - exp(-E), on the log scale of the
# survivor, and its rank axis, from R's own functions.
family_z <- list(
  sev = function(E) log(E),
  normal = function(E) qnorm(-E, lower.tail = FALSE, log.p = TRUE),
  logistic = function(E) qlogis(-E, lower.tail = FALSE, log.p = TRUE)
)
family_rank_axis <- list(sev = function(p) log(-log1p(-p)), normal = qnorm, logistic = qlogis)
family_cases <- list(
  loglogistic = list(base = "logistic", fixed = FALSE),
  normal = list(base = "normal", fixed = FALSE),
  sev = list(base = "sev", fixed = FALSE),
  logistic = list(base = "logistic", fixed = FALSE),
  exponential = list(base = "sev", fixed = TRUE)
)

# R-squared and pivots of every sample in sample order, and the state after
# the draws: X on Y by lm.fit(), or the line of slope 1 with intercept
# mean(v - y) and R-squared 1 - SSE / SST of that line.
family_reference <- function(case, event, ranks, control, S, seed, probs) {
  m <- at_risk(event)
  y <- family_rank_axis[[case$base]](ranks)
  yp <- family_rank_axis[[case$base]](probs)
  X <- cbind(1, y)
  r2 <- numeric(S)
  pivot <- matrix(0, S, length(probs))
  set.seed(seed)
  for (l in seq_len(S)) {
    v <- control[3] + control[4] * family_z[[case$base]](cumsum(rexp(length(m)) / m))
    b <- if (case$fixed) c(mean(v - y), 1) else lm.fit(X, v)$coefficients
    sse <- sum((v - b[[1]] - b[[2]] * y)^2)
    r2[l] <- 1 - sse / sum((v - mean(v))^2)
    pivot[l, ] <- (yp - b[[1]]) / b[[2]]
  }
  list(r2 = r2, pivot = pivot, seed = .Random.seed)
}

test_that("every family's samples, fits and pivots equal R's draws, quantiles and fits", {
  probs <- c(0.5, 0.01, 0.9)
  for (name in names(family_cases)) {
    case <- family_cases[[name]]
    for (parent in list(c(0, 1), c(4.2, 0.3))) {
      label <- paste(name, toString(parent))
      ref <- family_reference(case, pattern_event, pattern_ranks, c(1, 1, parent), 60, 31, probs)
      res <- run_family_mc(pattern_event, pattern_ranks, c(1, 1, parent), 60, 31, probs,
                           family = name)
      expect_identical(.Random.seed, ref$seed, label = label)
      expect_equal(res$prr, matrix(sort(ref$r2)), tolerance = 1e-12, label = label)
      expect_equal(res$sorvane, sort_columns(ref$pivot), tolerance = 1e-12, label = label)
    }
  }
  # the upper tail: 1e6 units at risk put E near 1e-6, where the quantile
  # of 1 - exp(-E) taken directly would lose six digits
  event <- c(1, 1, 1, rep(0, 1e6 - 3))
  ranks <- medianRank(event)
  for (name in c("loglogistic", "normal")) {
    ref <- family_reference(family_cases[[name]], event, ranks, c(1, 1, 0, 1), 20, 3, 0.001)
    res <- run_family_mc(event, ranks, c(1, 1, 0, 1), 20, 3, 0.001, family = name)
    expect_equal(res$sorvane, sort_columns(ref$pivot), tolerance = 1e-12, label = name)
  }
})

test_that("the Weibull and lognormal through the family entry point agree with their own entry points", {
  probs <- c(0.1, 0.5, 0.99)
  controls <- list(c(1, 1), c(0.93, 0.9), c(0.5, 0), c(0, 2), c(1, 0.8))
  old <- RNGkind()
  on.exit(RNGkind(old[1], old[2], old[3]), add = TRUE)
  for (kind in c("Mersenne-Twister", "Wichmann-Hill")) {
    RNGkind(kind)
    for (ctl in controls) {
      for (event in list(pattern_event, rep(1, 9))) {
        ranks <- medianRank(event)
        label <- paste(kind, toString(ctl), length(event))
        # eta 250, beta 1.7 is mu = log(250), sigma = 1 / 1.7 on ln t
        a <- pivotalMCw2pPattern(event, ranks, c(ctl, 250, 1.7), 300, 12, probs)
        state <- .Random.seed
        b <- run_family_mc(event, ranks, c(ctl, log(250), 1 / 1.7), 300, 12, probs,
                           family = "weibull")
        expect_identical(b, a, label = label)
        expect_identical(.Random.seed, state, label = label)
        a <- pivotalMCw2pPattern(event, ranks, c(ctl, 1, 1), 300, 12, probs)
        expect_identical(run_family_mc(event, ranks, c(ctl, 0, 1), 300, 12, probs,
                                       family = "weibull"), a, label = label)
        # the lognormal's own entry point takes R's qnorm, the family entry
        # point the package's quantile (within two ulp of the true one, as
        # R's qnorm is within a few): the same draws, results as close as
        # the quantiles
        a <- pivotalMCln2pPattern(event, ranks, c(ctl, 5, 0.4), 300, 12, probs)
        state <- .Random.seed
        b <- run_family_mc(event, ranks, c(ctl, 5, 0.4), 300, 12, probs, family = "lognormal")
        expect_identical(rapply(list(b), attributes, how = "list"),
                         rapply(list(a), attributes, how = "list"), label = label)
        expect_equal(b, a, tolerance = 1e-13, label = label)
        expect_identical(.Random.seed, state, label = label)
      }
    }
  }
})

test_that("the family entry point refuses bad families and parents with their message and class", {
  good <- list(event = c(1, 0, 1, 1), ranks = c(0.2, 0.5, 0.8), control = c(0.9, 0.9, 0, 1),
               S = 100, seed = 5, probs = c(0.1, 0.5), progress = FALSE, family = "normal")
  non_finite <- "sort(): given object has non-finite elements"
  # the location-scale families of the compiled table, which are the R table's
  families <- paste0('"', mrrlife:::location_scale_names(), '"', collapse = ", ")
  # changes to the good arguments, class, text, exponentials drawn (NA: the
  # generator untouched)
  cases <- list(
    list(list(family = "gamma"), "std::invalid_argument",
         paste0("'family' must be one of ", families, ', not "gamma"'), NA),
    list(list(family = "loglogistic3"), "std::invalid_argument",
         "'family' \"loglogistic3\" has a threshold t0: simulate t - t0 by the family without it", NA),
    list(list(family = NA_character_), "Rcpp::not_compatible", "expecting a string, not NA", NA),
    list(list(family = 1), "Rcpp::not_compatible", "not compatible with STRSXP", NA),
    list(list(family = c("normal", "sev")), "Rcpp::not_compatible", "expecting a single value", NA),
    # conversions in argument order, the family last; then the pattern
    list(list(progress = "yes", family = 1), "Rcpp::not_compatible", "not compatible with LGLSXP", NA),
    list(list(event = c(1, 2, 1, 1), family = "gamma"), "std::invalid_argument",
         paste0("'family' must be one of ", families, ', not "gamma"'), NA),
    list(list(event = c(1, 2, 1, 1)), "std::invalid_argument",
         "'event' must hold 1 for a failure and 0 for a suspension: element 2 is 2", NA),
    list(list(control = c(0.9, 0.9, 0)), "std::invalid_argument",
         "'control' must have 4 elements: the R-squared option, the bounds option and the two parameters of the parent",
         NA),
    list(list(ranks = rep(0.4, 3)), "std::runtime_error", "solve(): solution not found", NA),
    # parents out of range draw nothing
    list(list(control = c(0.9, 0.9, 0, -1)), "std::logic_error", non_finite, 0),
    list(list(control = c(0.9, 0.9, Inf, 1), family = "logistic"), "std::logic_error", non_finite, 0),
    list(list(control = c(0.9, 0.9, 0, NaN), family = "exponential"), "std::logic_error",
         non_finite, 0),
    # a flat sample has no R-squared
    list(list(control = c(0.9, 0, 0, 0), family = "loglogistic"), "std::logic_error",
         non_finite, 300)
  )
  for (case in cases) {
    args <- modifyList(good, case[[1]], keep.null = TRUE)
    set.seed(99)
    before <- .Random.seed
    console <- capture.output(err <- expect_error(do.call(run_family_mc, args)))
    label <- paste(case[[3]], toString(args$family))
    expect_identical(class(err), failure_class(case[[2]]), label = label)
    expect_identical(conditionMessage(err), case[[3]], label = label)
    expected <- if (is.na(case[[4]])) before else exp_state_after(args$seed, case[[4]])
    expect_identical(.Random.seed, expected, label = label)
  }
  # the slope of the exponential is fixed: equal ranks are no obstacle
  res <- run_family_mc(c(1, 0, 1, 1), rep(0.4, 3), c(1, 0, 0, 1), 50, 5, numeric(0),
                       family = "exponential")
  expect_identical(dim(res), c(50L, 1L))
})

# A rank-regression fit of any family built from a Weibull fit's data: the
# line of the family's scale on its rank axis by lm.fit() (slope 1 and
# intercept mean(u - y) for the exponential).
family_fit <- function(dist, time, event, t0 = 0) {
  fit <- mrr(time, event)
  fam <- mrrlife:::family_of(dist)
  failed <- fit$data$event == 1
  u <- mrrlife:::family_scale(fam, fit$data$time[failed], t0)
  y <- family_rank_axis[[fam$base]](fit$data$rank[failed])
  b <- if (is.null(fam$fixed_sigma)) unname(lm.fit(cbind(1, y), u)$coefficients) else c(mean(u - y), 1)
  fit$dist <- dist
  fit$line <- c(c0 = b[[1]], c1 = b[[2]])
  fit$r2 <- 1 - sum((u - b[[1]] - b[[2]] * y)^2) / sum((u - mean(u))^2)
  fit$parameters <- c(mrrlife:::family_parameters(fam, b[[1]], b[[2]]), if (fam$threshold) c(t0 = t0))
  fit
}

test_that("pivotal() bounds every family's fit from its own simulated pivots", {
  time <- c(-1.2, 0.4, 1.1, 1.9, 2.3, 2.8, 3.5, 4.4, 5.0, 6.1) + 10
  event <- c(1, 1, 0, 1, 1, 0, 1, 1, 0, 1)
  p <- c(0.01, 0.1, 0.5, 0.9)
  for (dist in c("loglogistic", "normal", "logistic", "sev", "exponential", "lognormal3",
                 "loglogistic3")) {
    t0 <- if (grepl("3$", dist)) 7.5 else 0
    # data the exponential fits better than the mean
    x <- if (dist == "exponential") c(0.2, 0.9, 1.5, 2.2, 3.3, 4.1, 5.8, 7.7, 9.9, 14) else time
    fit <- family_fit(dist, x, event, t0)
    expect_gt(fit$r2, 0)
    piv <- pivotal(fit, S = 2000, seed = 17, p = p)
    fam <- mrrlife:::family_of(dist)
    plain <- sub("3$", "", dist)
    ref <- run_family_mc(fit$data$event, fit$data$rank[fit$data$event == 1],
                         c(fit$r2, 0.9, 0, 1), 2000, 17L, p, family = plain)
    unscale <- if (fam$log_scale) function(u) t0 + exp(u) else function(u) u
    line <- function(q) unscale(fit$line[["c0"]] + fit$line[["c1"]] * q)
    expect_identical(piv$pvalue, ref$prrCCC2$Pvalue, label = dist)
    expect_identical(piv$ccc2, ref$prrCCC2$CCC2, label = dist)
    expect_equal(piv$bounds$lower, line(ref$sorvane$Lower), tolerance = 1e-14, label = dist)
    expect_equal(piv$bounds$upper, line(ref$sorvane$Upper), tolerance = 1e-14, label = dist)
    expect_equal(piv$bounds$estimate, line(family_rank_axis[[fam$base]](p)), tolerance = 1e-14,
                 label = dist)
    expect_true(all(piv$bounds$lower < piv$bounds$estimate & piv$bounds$estimate < piv$bounds$upper),
                label = dist)
    # bounds() of the fit are those of pivotal()
    expect_identical(as.data.frame(bounds(fit, p = p, S = 2000, seed = 17)), piv$bounds,
                     ignore_attr = TRUE, label = dist)
  }
})

test_that("pivotal() summarises an exponential fit worse than its mean and refuses what it cannot simulate", {
  # exponential data far from slope 1: the line of slope 1 fits worse than the mean
  time <- exp(c(1, 1.05, 1.1, 1.12, 1.2, 1.25))
  fit <- family_fit("exponential", time, rep(1, 6))
  expect_lt(fit$r2, 0)
  piv <- pivotal(fit, S = 1000, seed = 4, p = 0.1)
  raw <- run_family_mc(rep(1, 6), fit$data$rank, c(1, 0, 0, 1), 1000, 4L, numeric(0),
                       family = "exponential")
  expect_identical(piv$pvalue, mean(raw <= fit$r2) * 100)
  expect_identical(piv$ccc2, raw[100])
  # the slope is fixed: two failures are enough
  two <- family_fit("exponential", c(5, 9, 12), c(1, 0, 1))
  expect_s3_class(pivotal(two, S = 100, seed = 1, p = 0.5), "mrr_pivotal")
  yx <- fit
  yx$regress <- "y_on_x"
  expect_error(pivotal(yx, S = 100, seed = 1), "refit with regress = \"x_on_y\"")
  one <- family_fit("exponential", c(5, 9, 12), c(1, 0, 1))
  one$failures <- 1L
  expect_error(pivotal(one, S = 100), "fewer than two failures")
  three <- family_fit("loglogistic3", c(9, 10, 12, 15), c(1, 0, 1, 1), t0 = 5)
  expect_error(pivotal(three, S = 100),
               "`fit` is a three-parameter fit of three failures", fixed = TRUE)
})

test_that("pivotal() bounds mrr() fits of every family about their own quantiles", {
  p <- c(0.01, 0.1, 0.5, 0.9)
  for (dist in mrrlife:::location_scale_names()) {
    fit <- with(shock_absorber, mrr(distance, status, dist = dist))
    piv <- pivotal(fit, S = 1000, seed = 8, p = p)
    b <- piv$bounds
    expect_equal(b$estimate, unname(quantile(fit, p)), tolerance = 1e-12, label = dist)
    expect_true(all(b$lower < b$estimate & b$estimate < b$upper), label = dist)
    # the simulation is the family's without threshold, on the fit's pattern
    ref <- run_family_mc(fit$data$event, fit$data$rank[fit$data$event == 1],
                         c(if (fit$r2 > 0) fit$r2 else 1, 0.9, 0, 1), 1000, 8L, p,
                         family = mrrlife:::family_unshifted(dist)$name)
    expect_identical(piv$pivot$lower, ref$sorvane$Lower, label = dist)
    expect_identical(piv$pivot$upper, ref$sorvane$Upper, label = dist)
  }
  # the lognormal agrees with its own entry point, which takes R's qnorm,
  # to the accuracy of the quantiles
  fit <- with(shock_absorber, mrr(distance, status, dist = "lognormal"))
  piv <- pivotal(fit, S = 1000, seed = 8, p = p)
  old <- pivotalMCln2pPattern(fit$data$event, fit$data$rank[fit$data$event == 1],
                              c(fit$r2, 0.9, 0, 1), 1000, 8L, p)
  expect_equal(piv$pivot$median, old$sorvane$Median, tolerance = 1e-13)
  expect_equal(piv$pvalue, old$prrCCC2$Pvalue)
})
