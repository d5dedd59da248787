# Rank regression of every family: against lm() on the family's rank axis,
# the threshold families against a profile of R-squared written here, data
# on t with negative values, and the refusals.

# The families as written here, independently of the package's table: the
# rank axis (standard quantile), the scale of the life, the fixed slope
# (NA: free) and the user's parameters of the line u = mu + sigma y.
weibull_par <- function(mu, sigma) c(eta = exp(mu), beta = 1 / sigma)
theta_par <- function(mu, sigma) c(theta = exp(mu))
plain_par <- function(mu, sigma) c(mu = mu, sigma = sigma)
sev_axis <- function(p) log(-log1p(-p))
rank_families <- list(
  weibull = list(axis = sev_axis, log = TRUE, slope = NA, par = weibull_par),
  lognormal = list(axis = qnorm, log = TRUE, slope = NA, par = plain_par),
  loglogistic = list(axis = qlogis, log = TRUE, slope = NA, par = plain_par),
  exponential = list(axis = sev_axis, log = TRUE, slope = 1, par = theta_par),
  normal = list(axis = qnorm, log = FALSE, slope = NA, par = plain_par),
  sev = list(axis = sev_axis, log = FALSE, slope = NA, par = plain_par),
  logistic = list(axis = qlogis, log = FALSE, slope = NA, par = plain_par)
)
threshold_families <- c(weibull3 = "weibull", lognormal3 = "lognormal",
                        loglogistic3 = "loglogistic", exponential2 = "exponential")

# The line of failures u (life on the family's scale) at rank axis y by
# lm(): c(mu, sigma, r2). A fixed slope is an offset; its r2 is 1 - SSE/SST
# of the line drawn, in the direction of the regression, which the fit
# keeps as r2_line (its R-squared is checked in test-mends.R).
line_r2 <- function(fit) if (is.null(fit$r2_line)) fit$r2 else fit$r2_line

lm_line <- function(u, y, slope, regress) {
  if (is.na(slope)) {
    if (regress == "x_on_y") {
      fit <- lm(u ~ y)
      b <- unname(coef(fit))
      return(c(b[1], b[2], summary(fit)$r.squared))
    }
    fit <- lm(y ~ u)
    b <- unname(coef(fit))
    return(c(-b[1] / b[2], 1 / b[2], summary(fit)$r.squared))
  }
  mu <- unname(coef(lm(u ~ 1, offset = slope * y)))
  r2 <- if (regress == "x_on_y") {
    1 - sum((u - mu - slope * y)^2) / sum((u - mean(u))^2)
  } else {
    1 - sum((y - (u - mu) / slope)^2) / sum((y - mean(y))^2)
  }
  c(mu, slope, r2)
}

# The reference fit of sorted units at the shift t0.
reference_fit <- function(x, event, family, ranks, regress, t0 = 0) {
  f <- rank_families[[family]]
  p <- median_ranks_reference(event, if (ranks == "beta") 1 else 0)
  t <- x[event == 1] - t0
  lm_line(if (f$log) log(t) else t, f$axis(p), f$slope, regress)
}

rank_sets <- function() {
  set.seed(11)
  life <- rweibull(30, shape = 1.5, scale = 200)
  list(
    shock = list(x = shock_absorber$distance, event = shock_absorber$status),
    small = list(x = c(12, 19, 31, 40, 77), event = c(1, 1, 0, 1, 1)),
    censored = list(x = sort(pmin(life, 250)), event = as.numeric(sort(pmin(life, 250)) < 250))
  )
}

test_that("every family, direction and rank method is the lm() line on its rank axis", {
  sets <- rank_sets()
  # a set on t with negative and zero lives, for the families on t
  sets$negative <- list(x = c(-41, -12, 0, 3, 8, 15, 22, 60), event = c(1, 1, 1, 0, 1, 1, 0, 1))
  for (name in names(sets)) {
    x <- sets[[name]]$x
    e <- sets[[name]]$event
    for (family in names(rank_families)) {
      f <- rank_families[[family]]
      if (f$log && any(x <= 0)) next
      for (ranks in c("benard", "beta")) for (regress in c("x_on_y", "y_on_x")) {
        label <- sprintf("%s: %s, %s, %s", name, family, ranks, regress)
        fit <- mrr(x, e, dist = family, ranks = ranks, regress = regress)
        ref <- reference_fit(x, e, family, ranks, regress)
        expect_equal(coef(fit), f$par(ref[1], ref[2]), tolerance = 1e-10, label = label)
        expect_equal(unname(fit$line), ref[1:2], tolerance = 1e-10, label = label)
        expect_equal(line_r2(fit), ref[3], tolerance = 1e-10, label = label)
        expect_identical(c(fit$dist, fit$ranks, fit$regress), c(family, ranks, regress))
      }
    }
  }
})

test_that("the new entry point agrees with the original ones on their combinations", {
  for (set in rank_sets()) {
    x <- set$x
    e <- set$event
    fit <- function(family, ranks, regress) .Call("mrrFit", x, e, family, ranks, regress, PACKAGE = "mrrlife")
    w <- fit("weibull", "benard", "x_on_y")
    expect_equal(c(exp(w[1]), 1 / w[2], w[3]), MRRw2pXonY(x, e), tolerance = 1e-12)
    for (m in 0:1) {
      ranks <- if (m == 1) "beta" else "benard"
      expect_identical(fit("lognormal", ranks, "x_on_y"), MRRln2pXonY(x, e, m))
      expect_identical(fit("lognormal", ranks, "y_on_x"), MRRln2pYonX(x, e, m))
    }
  }
})

# The threshold of largest R-squared, by optimize() over s = log(first - t0)
# of the reference fit, after a coarse scan for the bracket.
profile_t0 <- function(x, event, family, ranks, regress) {
  first <- x[event == 1][1]
  spread <- diff(range(x[event == 1]))
  r2 <- function(s) reference_fit(x, event, family, ranks, regress, first - exp(s))[3]
  grid <- log(spread) + seq(-12, 12, by = 0.25)
  k <- which.max(vapply(grid, r2, 0))
  stopifnot(k > 1, k < length(grid))
  s <- optimize(r2, grid[c(k - 1, k + 1)], maximum = TRUE, tol = 1e-10)$maximum
  first - exp(s)
}

test_that("threshold families maximise the profile R-squared over t0", {
  set.seed(3)
  life <- 40 + rweibull(25, shape = 1.6, scale = 100)
  sets <- list(
    shock = list(x = shock_absorber$distance, event = shock_absorber$status),
    shifted = list(x = sort(pmin(life, 150)), event = as.numeric(sort(pmin(life, 150)) < 150))
  )
  for (name in names(sets)) {
    x <- sets[[name]]$x
    e <- sets[[name]]$event
    for (family in names(threshold_families)) {
      plain <- threshold_families[[family]]
      for (ranks in c("benard", "beta")) for (regress in c("x_on_y", "y_on_x")) {
        label <- sprintf("%s: %s, %s, %s", name, family, ranks, regress)
        fit <- mrr(x, e, dist = family, ranks = ranks, regress = regress)
        t0 <- profile_t0(x, e, plain, ranks, regress)
        expect_equal(coef(fit)[["t0"]], t0, tolerance = 1e-5, label = label)
        ref <- reference_fit(x, e, plain, ranks, regress, coef(fit)[["t0"]])
        expect_equal(coef(fit), c(rank_families[[plain]]$par(ref[1], ref[2]), t0 = t0),
                     tolerance = 1e-5, label = label)
        expect_equal(line_r2(fit), ref[3], tolerance = 1e-10, label = label)
      }
    }
  }
})

test_that("a fixed slope keeps its R-squared of the line drawn, as the residuals give it", {
  x <- c(30, 20, 10, 40, 20, 55, 70, 90)
  e <- c(1, 0, 1, 1, 1, 0, 1, 1)
  for (family in c("exponential", "exponential2", "normal", "loglogistic3")) {
    for (regress in c("x_on_y", "y_on_x")) {
      fit <- mrr(x, e, dist = family, regress = regress)
      label <- paste(family, regress)
      failed <- e == 1
      res <- residuals(fit)[failed]
      rank <- as.data.frame(fit)$rank[failed]
      shift <- if (family %in% names(threshold_families)) coef(fit)[["t0"]] else 0
      u <- if (family == "normal") x[failed] else log(x[failed] - shift)
      axis <- switch(family, normal = qnorm, loglogistic3 = qlogis, sev_axis)
      v <- if (regress == "x_on_y") u else axis(rank)
      expect_equal(1 - sum(res^2) / sum((v - mean(v))^2), line_r2(fit), tolerance = 1e-10,
                   label = label)
    }
  }
  # the slope fixed at 1 through the mean of u - y; a line worse than the
  # mean gives 1 - SSE/SST below 0, and an R-squared in [0, 1]
  fit <- with(shock_absorber, mrr(distance, status, dist = "exponential"))
  expect_lt(fit$r2_line, 0)
  expect_true(fit$r2 > 0 && fit$r2 < 1)
  expect_identical(fit$line[["c1"]], 1)
})

test_that("quantile() and predict() follow each family's distribution", {
  x <- c(-4, -1, 0, 2, 5, 9)
  e <- c(1, 1, 0, 1, 1, 1)
  cases <- list(
    normal = list(q = function(p, m, s) qnorm(p, m, s), r = function(t, m, s) pnorm(t, m, s, lower.tail = FALSE)),
    logistic = list(q = function(p, m, s) qlogis(p, m, s), r = function(t, m, s) plogis(t, m, s, lower.tail = FALSE)),
    sev = list(q = function(p, m, s) m + s * log(-log1p(-p)), r = function(t, m, s) exp(-exp((t - m) / s)))
  )
  p <- c(1e-12, 0.1, 0.5, 0.9)
  t <- c(-10, -2, 0, 3, 12)
  for (family in names(cases)) {
    fit <- mrr(x, e, dist = family)
    m <- coef(fit)[["mu"]]
    s <- coef(fit)[["sigma"]]
    expect_equal(unname(quantile(fit, p)), cases[[family]]$q(p, m, s), tolerance = 1e-12, label = family)
    expect_equal(predict(fit, t), cases[[family]]$r(t, m, s), tolerance = 1e-12, label = family)
    expect_equal(predict(fit, t, type = "unreliability"), 1 - cases[[family]]$r(t, m, s),
                 tolerance = 1e-12, label = family)
  }
  # on ln t: the loglogistic, and the exponential shifted by t0 (0 below it)
  y <- shock_absorber$distance
  s <- shock_absorber$status
  fit <- mrr(y, s, dist = "loglogistic")
  cf <- coef(fit)
  expect_equal(predict(fit, c(5000, 20000)),
               plogis(log(c(5000, 20000)), cf[["mu"]], cf[["sigma"]], lower.tail = FALSE), tolerance = 1e-12)
  expect_equal(unname(quantile(fit, 0.1)), exp(qlogis(0.1, cf[["mu"]], cf[["sigma"]])), tolerance = 1e-12)
  fit <- mrr(y, s, dist = "exponential2")
  cf <- coef(fit)
  tt <- c(cf[["t0"]] - 1, 10000, 30000)
  expect_equal(predict(fit, tt), pexp(tt - cf[["t0"]], 1 / cf[["theta"]], lower.tail = FALSE),
               tolerance = 1e-12)
  expect_equal(unname(quantile(fit, 0.5)), cf[["t0"]] + qexp(0.5, 1 / cf[["theta"]]), tolerance = 1e-12)
})

test_that("families on t take zero and negative lives; families on ln t refuse them", {
  d <- data.frame(life = c(-30, -5, 0, 12, 20), status = c(1, 1, 1, 0, 1))
  for (family in c("normal", "sev", "logistic")) {
    vec <- mrr(d$life, d$status, dist = family)
    expect_identical(coef(mrr(Surv(life, status) ~ 1, data = d, dist = family)), coef(vec))
  }
  for (family in c("weibull", "loglogistic", "exponential", "lognormal3")) {
    expect_error(mrr(d$life, d$status, dist = family),
                 "`x` must hold positive, finite life values (positions 1, 2, 3)", fixed = TRUE)
    expect_error(mrr(Surv(life, status) ~ 1, data = d, dist = family),
                 "`life` must hold positive, finite life values (positions 1, 2, 3)", fixed = TRUE)
  }
  expect_error(mrr(c(1, Inf, 3), dist = "normal"), "`x` must hold finite life values (position 2)",
               fixed = TRUE)
})

test_that("too few failures, a bad family and the entry point's arguments are refused", {
  x <- c(10, 20, 30, 40)
  cases <- list(
    list(quote(mrr(x, c(0, 0, 1, 0), dist = "loglogistic")),
         "`event` marks 1 failure; a loglogistic fit needs at least 2"),
    list(quote(mrr(x, c(0, 0, 1, 0), dist = "exponential")),
         "`event` marks 1 failure; an exponential fit needs at least 2"),
    list(quote(mrr(x, c(0, 1, 1, 0), dist = "exponential2")),
         "`event` marks 2 failures; a two-parameter exponential fit needs at least 3"),
    list(quote(mrr(c(5, 5, 9), c(1, 1, 0), dist = "normal")),
         "`x`: all failures have the same life value, so no line can be fitted"),
    list(quote(mrr(x, dist = "gumbel")), "`dist` must be one of \"weibull\", \"lognormal\""),
    list(quote(mrr(x, dist = c("normal", "sev"))), "`dist` must be one of"),
    list(quote(mrr(Surv(x, rep(1, 4)) ~ 1, dist = "weibul4")), "`dist` must be one of")
  )
  for (cs in cases) expect_error(eval(cs[[1]]), cs[[2]], fixed = TRUE)
  # a partial name is matched, as by match.arg()
  expect_identical(mrr(x, dist = "norm")$dist, "normal")
  expect_identical(mrr(x)$dist, "weibull")
  # the choices of mrr() are the location-scale families of the table, in its order
  expect_identical(eval(formals(mrrlife:::mrr.default)$dist), mrrlife:::location_scale_names())

  e <- c(1, 1, 0, 1)
  call_fit <- function(...) .Call("mrrFit", ..., PACKAGE = "mrrlife")
  native <- list(
    list(quote(call_fit(x, e, "gamma", "benard", "x_on_y")), "std::invalid_argument",
         paste0("'family' must be one of ",
                paste0('"', mrrlife:::location_scale_names(), '"', collapse = ", "), ', not "gamma"')),
    list(quote(call_fit(x, e, "weibull3", "benard", "x_on_y")), "std::invalid_argument",
         "'family' \"weibull3\" has a threshold t0: fit x - t0 by the family without it"),
    list(quote(call_fit(x, e, "normal", "median", "x_on_y")), "std::invalid_argument",
         "'ranks' must be \"benard\" or \"beta\""),
    list(quote(call_fit(x, e, "normal", "beta", "x")), "std::invalid_argument",
         "'regress' must be \"x_on_y\" or \"y_on_x\""),
    list(quote(call_fit(x, e, 1, "beta", "x_on_y")), "Rcpp::not_compatible", "not compatible with STRSXP"),
    list(quote(call_fit(x, e, c("normal", "sev"), "beta", "x_on_y")), "Rcpp::not_compatible",
         "expecting a single value"),
    list(quote(call_fit(x, e, NA_character_, "beta", "x_on_y")), "Rcpp::not_compatible",
         "expecting a string, not NA"),
    list(quote(call_fit(c(-1, 2, 3, 4), e, "weibull", "beta", "x_on_y")), "std::invalid_argument",
         "'x' must hold positive, finite life values"),
    list(quote(call_fit(c(1, NaN, 3, 4), e, "normal", "beta", "x_on_y")), "std::invalid_argument",
         "'x' must hold finite life values"),
    list(quote(call_fit(x, c(1, 2, 0, 1), "normal", "beta", "x_on_y")), "std::invalid_argument",
         "'event' must be 1 (failure) or 0 (suspension)"),
    list(quote(call_fit(x, e[-1], "normal", "beta", "x_on_y")), "std::invalid_argument",
         "'x' and 'event' must have the same length"),
    list(quote(call_fit(x, c(0, 0, 0, 1), "normal", "beta", "x_on_y")), "std::invalid_argument",
         "fewer than two failures: no line can be fitted"),
    list(quote(call_fit(c(5, 5, 9, 5), e, "normal", "beta", "y_on_x")), "std::invalid_argument",
         "all failures have the same life value: no line can be fitted")
  )
  for (cs in native) {
    f <- failure_of(eval(cs[[1]]))
    expect_identical(f$class, c(cs[[2]], "C++Error", "error", "condition"), label = deparse(cs[[1]]))
    expect_identical(f$message, cs[[3]], label = deparse(cs[[1]]))
  }
})
