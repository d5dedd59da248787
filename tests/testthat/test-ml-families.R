# Maximum likelihood for every family of the table and for units in the
# general form: agreement with survreg, truncation against optim(), narrow
# and far-tail intervals, fixed parameters, and the fits that must not fail.

ml_family_sets <- function() {
  sim <- function(seed, censored) withr::with_seed(seed, {
    t <- rweibull(80, shape = 1.8, scale = 100)
    at <- if (censored == 0) Inf else sort(t)[round(80 * (1 - censored))]
    list(x = pmin(t, at), event = as.numeric(t <= at))
  })
  c(list(shock = list(x = shock_absorber$distance, event = shock_absorber$status),
         alloy = list(x = alloy_fatigue$cycles, event = alloy_fatigue$status)),
    stats::setNames(lapply(c(0, 0.3, 0.8), function(cen) sim(round(100 * cen) + 3, cen)),
                    sprintf("%.0f%% suspended", 100 * c(0, 0.3, 0.8))))
}

# A fit of units in the general form through mlfit()'s formula: intervals
# as Surv(lower, upper, type = "interval2") (no bound: -Inf below, Inf
# above; a lower bound of 0 on ln t is none), left truncation as
# Surv(entry, exit, status) of exact failures and right suspensions.
ml_units_fit <- function(lower, upper, entry = NULL, weight = NULL, dist = "weibull",
                         fixed = NULL) {
  w <- if (is.null(weight)) rep(1, length(lower)) else weight
  if (is.null(entry)) {
    d <- data.frame(lo = ifelse(is.finite(lower), lower, NA), hi = ifelse(is.finite(upper), upper, NA),
                    w = w)
    mlfit(Surv(lo, hi, type = "interval2") ~ 1, data = d, dist = dist, fixed = fixed, weights = w)
  } else {
    stopifnot(all(lower == upper | upper == Inf))
    d <- data.frame(entry = entry, exit = lower, status = as.numeric(lower == upper), w = w)
    mlfit(Surv(entry, exit, status) ~ 1, data = d, dist = dist, fixed = fixed, weights = w)
  }
}

test_that("every family agrees with survreg: estimates, log-likelihood, covariance, quantiles", {
  bad <- list()
  for (nm in names(ml_family_sets())) for (dist in names(ml_survreg_dist)) {
    d <- ml_family_sets()[[nm]]
    fit <- mlfit(d$x, d$event, dist = dist)
    ref <- ml_survreg_general(d$x, ifelse(d$event == 1, d$x, Inf), rep(1, length(d$x)), dist,
                              family_positive(dist))
    p <- c(0.01, 0.1, 0.5, 0.9)
    want_q <- predict(ref$fit, newdata = data.frame(one = 1), type = "quantile", p = p)
    V <- vcov(fit, scale = "location_scale")
    err <- c(mu = abs(fit$location_scale[["mu"]] - ref$mu) / (1 + abs(ref$mu)),
             sigma = if (dist == "exponential") 0 else abs(fit$location_scale[["sigma"]] / ref$sigma - 1),
             loglik = abs(fit$loglik - ref$loglik) / (1 + abs(ref$loglik)),
             cov = max(abs(V - ref$cov)) / max(abs(ref$cov)),
             quantile = max(abs(quantile(fit, p) / want_q - 1)))
    lim <- c(1e-8, 1e-8, 1e-8, 1e-6, 1e-8)
    if (any(err > lim)) bad[[paste(nm, dist)]] <- signif(err, 3)
  }
  expect_identical(bad, list())
})

test_that("units in the general form agree with survreg: intervals with weights, left censoring, a mix", {
  withr::with_seed(11, {
    t <- rweibull(300, 1.4, 100)
    insp <- c(0, 20, 40, 80, 120, 200, Inf)
    k <- findInterval(t, insp)
  })
  # an inspection table: counts of failures between inspections, 0 as the
  # lower bound of the first (failed before 20), Inf above the last
  tab <- stats::aggregate(list(weight = rep(1, 300)), list(lower = insp[k], upper = insp[k + 1]), sum)
  # a mix of exact, right, left and interval, with weights
  mix <- data.frame(lower = c(5, 12, 30, 0, 0, 44, 50, 61, 70, 90, 130),
                    upper = c(5, 12, 30, 15, 25, 60, 50, 80, Inf, Inf, Inf),
                    weight = c(1, 2, 1, 3, 1, 2, 1, 1, 4, 2, 1))
  bad <- list()
  for (set in c("inspection", "mix")) for (dist in names(ml_survreg_dist)) {
    d <- if (set == "inspection") tab else mix
    lower <- d$lower
    if (!family_positive(dist)) lower[lower == 0] <- -Inf
    fit <- ml_units_fit(lower, d$upper, weight = d$weight, dist = dist)
    ref <- ml_survreg_general(lower, d$upper, d$weight, dist, family_positive(dist))
    V <- vcov(fit, scale = "location_scale")
    err <- c(mu = abs(fit$location_scale[["mu"]] - ref$mu) / (1 + abs(ref$mu)),
             sigma = if (dist == "exponential") 0 else abs(fit$location_scale[["sigma"]] / ref$sigma - 1),
             loglik = abs(fit$loglik - ref$loglik) / (1 + abs(ref$loglik)),
             cov = max(abs(V - ref$cov)) / max(abs(ref$cov)))
    if (any(err > c(1e-8, 1e-8, 1e-8, 1e-6))) bad[[paste(set, dist)]] <- signif(err, 3)
  }
  expect_identical(bad, list())
})

test_that("left truncation agrees with optim() on the truncated likelihood", {
  withr::with_seed(12, {
    t <- rweibull(120, 0.8, 300)
    entry <- ifelse(runif(120) < 0.6, runif(120, 0, 100), 0)
  })
  seen <- t > entry
  t <- t[seen]
  entry <- entry[seen]
  cens <- 400
  lower <- pmin(t, cens)
  upper <- ifelse(t <= cens, t, Inf)
  for (dist in c("weibull", "lognormal")) {
    fit <- ml_units_fit(lower, upper, entry = entry, dist = dist)
    start <- c(fit$location_scale[["mu"]] + 0.2, log(fit$location_scale[["sigma"]]) - 0.1)
    ref <- optim(start, function(p) -ml_truncated_loglik(p[1], p[2], lower, upper, entry, dist),
                 method = "BFGS", control = list(reltol = 1e-15, maxit = 1000))
    expect_equal(c(fit$location_scale[["mu"]], log(fit$location_scale[["sigma"]])), ref$par,
                 tolerance = 1e-6, label = dist)
    expect_equal(fit$loglik, -ref$value, tolerance = 1e-9, label = dist)
    # a truncation point below every unit changes nothing: the same as no truncation
    # (0 means none for a family on ln t; -Inf for one on t)
    plain <- ml_units_fit(lower, upper, dist = dist)
    zero <- ml_units_fit(lower, upper, entry = rep(0, length(t)), dist = dist)
    expect_identical(zero[c("location_scale", "loglik", "cov")], plain[c("location_scale", "loglik", "cov")])
  }
  # the burn-in example: truncation changes the shape a lot
  naive <- ml_units_fit(lower, upper)
  trunc <- ml_units_fit(lower, upper, entry = entry)
  expect_gt(naive$parameters[["beta"]] - trunc$parameters[["beta"]], 0.05)
})

test_that("a narrow interval gives the exact-failure fit; a far-tail interval a finite likelihood", {
  x <- shock_absorber$distance
  e <- shock_absorber$status
  for (dist in c("weibull", "lognormal", "normal", "logistic")) {
    exact <- mlfit(x, e, dist = dist)
    lower <- x
    upper <- ifelse(e == 1, x, Inf)
    # every failure an interval of width 1e-9 of its life about it
    f <- e == 1
    lower[f] <- x[f] * (1 - 5e-10)
    upper[f] <- x[f] * (1 + 5e-10)
    fit <- ml_units_fit(lower, upper, dist = dist)
    expect_equal(fit$location_scale, exact$location_scale, tolerance = 1e-6, label = dist)
    # the log-likelihood differs by the log widths of the intervals
    width <- if (family_positive(dist)) 1e-9 else x[f] * 1e-9
    expect_equal(fit$loglik - sum(log(upper[f] - lower[f])), exact$loglik, tolerance = 1e-6,
                 label = dist)
  }
  # an interval where F(u) - F(l) is far below 1e-300 at the maximum (a
  # small weight keeps it there): a finite log-likelihood, equal to the one
  # written from pweibull()
  life <- withr::with_seed(14, rweibull(20, 4, 50))
  lower <- c(life, 1000)
  upper <- c(life, 1100)
  fit <- ml_units_fit(lower, upper, weight = c(rep(1, 20), 1e-6), fixed = c(beta = 4))
  eta <- fit$parameters[["eta"]]
  ls <- pweibull(c(1000, 1100), 4, eta, lower.tail = FALSE, log.p = TRUE)
  expect_lt(ls[1], log(1e-300))
  want <- sum(dweibull(life, 4, eta, log = TRUE)) + 1e-6 * (ls[1] + log(-expm1(ls[2] - ls[1])))
  expect_equal(fit$loglik, want, tolerance = 1e-12)
})

test_that("the fits that the likelihood admits are found: agreement with survreg", {
  cases <- list(
    list(x = c(10, 10.001, 12, 15), event = c(1, 1, 0, 0), dist = "weibull"),
    list(x = c(100, 100.1, 500), event = c(1, 1, 0), dist = "weibull"),
    list(x = c(1000, 1001, 5000, 5000), event = c(1, 1, 0, 0), dist = "weibull"),
    list(x = c(1, 1 + 1e-12, 1 + 2e-12, 9), event = c(1, 1, 1, 0), dist = "lognormal"),
    list(x = c(1, 1 + 1e-12, 1 + 2e-12, 9), event = c(1, 1, 1, 0), dist = "weibull"),
    list(x = c(3, 5, 7, 11, 1e300), event = c(1, 1, 0, 1, 0), dist = "weibull")
  )
  tab <- do.call(rbind, lapply(cases, function(cs) {
    fit <- mlfit(cs$x, cs$event, dist = cs$dist)
    ref <- ml_survreg(cs$x, cs$event, cs$dist)
    data.frame(case = paste(cs$dist, deparse1(cs$x)),
               mu = fit$location_scale[["mu"]], ref_mu = ref$mu,
               sigma = fit$location_scale[["sigma"]], ref_sigma = ref$sigma,
               loglik = fit$loglik, ref_loglik = ref$loglik)
  }))
  expect_equal(tab$mu, tab$ref_mu, tolerance = 1e-7, label = paste(capture.output(print(tab)), collapse = "\n"))
  expect_equal(tab$sigma, tab$ref_sigma, tolerance = 1e-7)
  expect_equal(tab$loglik, tab$ref_loglik, tolerance = 1e-8)
  # the published values survreg gives
  expect_equal(round(tab$sigma[1], 4), 0.2612)
  expect_equal(round(c(tab$mu[2], tab$sigma[2]), 3), c(5.871, 1.100))
  expect_equal(round(c(tab$mu[6], tab$sigma[6]), 1), c(467.1, 401.1))

  # the order of the input does not matter, in the entry point either
  withr::with_seed(13, {
    t <- rweibull(1e5, 1.3, 100)
    ev <- rbinom(1e5, 1, 0.7)
  })
  o <- order(t)
  a <- .Call("mlFit", t, ev, 0L, PACKAGE = "mrrlife")
  expect_identical(a[1:6], .Call("mlFit", t[o], ev[o], 0L, PACKAGE = "mrrlife")[1:6])
  ref <- ml_survreg(t, ev, "weibull")
  expect_equal(a[1:3], c(ref$mu, ref$sigma, ref$loglik), tolerance = 1e-9)
})

test_that("fixed parameters: the fit of the rest agrees with survreg's fixed scale", {
  x <- shock_absorber$distance
  e <- shock_absorber$status
  fit <- mlfit(x, e, fixed = c(beta = 2))
  ref <- survival::survreg(survival::Surv(x, e) ~ 1, dist = "weibull", scale = 0.5)
  expect_equal(fit$location_scale[["mu"]], unname(coef(ref)), tolerance = 1e-8)
  expect_equal(fit$loglik, ref$loglik[2], tolerance = 1e-10)
  expect_equal(unname(vcov(fit, scale = "location_scale")), unname(vcov(ref)), tolerance = 1e-6)
  expect_identical(coef(fit)[["beta"]], 2)
  expect_identical(attr(logLik(fit), "df"), 1L)
  expect_identical(rownames(confint(fit)), "eta")
  expect_output(print(fit), "Fixed: beta = 2")
  # a fixed location: the scale's likelihood alone, maximised by optimize()
  fit <- mlfit(x, e, dist = "lognormal", fixed = c(mu = 10.5))
  ll <- function(s) sum(ifelse(e == 1, dlnorm(x, 10.5, exp(s), log = TRUE),
                               plnorm(x, 10.5, exp(s), lower.tail = FALSE, log.p = TRUE)))
  ref <- optimize(ll, c(-3, 3), maximum = TRUE, tol = 1e-12)
  expect_equal(log(fit$location_scale[["sigma"]]), ref$maximum, tolerance = 1e-7)
  expect_equal(fit$loglik, ref$objective, tolerance = 1e-10)
  # the likelihood-ratio bounds of a one-parameter fit: where ll falls by the cut
  b <- bounds(fit, p = 0.1, conf = 0.9)
  cut <- ref$objective - qchisq(0.9, 1) / 2
  q <- qnorm(0.1)
  for (side in c("lower", "upper")) {
    s <- log((log(b[[side]]) - 10.5) / q)
    expect_equal(ll(s), cut, tolerance = 1e-8, label = side)
  }
  expect_error(mlfit(x, e, fixed = c(shape = 2)), "`fixed` must be a named vector of parameters")
  # every parameter fixed: the likelihood at them, written out
  at <- mlfit(x, e, dist = "exponential", fixed = c(theta = 5))
  expect_equal(as.numeric(logLik(at)), sum(dexp(x[e == 1], 1 / 5, log = TRUE)) -
                 sum(x[e == 0]) / 5, tolerance = 1e-12)
  expect_identical(attr(logLik(at), "df"), 0L)
  expect_error(mlfit(x, 0 * e, dist = "exponential"),
               "`event` marks 0 failures; an exponential fit needs at least 1", fixed = TRUE)
})

test_that("families on t take zero and negative lives; those on ln t refuse them", {
  x <- c(-3.2, -1, 0, 0.4, 2.5, 3.1, 4, 6)
  e <- c(1, 1, 1, 1, 1, 0, 1, 0)
  for (dist in c("normal", "sev", "logistic")) {
    fit <- mlfit(x, e, dist = dist)
    ref <- ml_survreg_general(x, ifelse(e == 1, x, Inf), rep(1, 8), dist, FALSE)
    expect_equal(unname(fit$location_scale), c(ref$mu, ref$sigma), tolerance = 1e-8, label = dist)
  }
  expect_error(mlfit(x, e, dist = "weibull"), "`x` must hold positive, finite life values")
  expect_error(mlfit(c(1, NA, 3), dist = "normal"), "`x` must not have missing values (position 2)",
               fixed = TRUE)
})

test_that("the general form refuses malformed units and data without a maximum", {
  gen <- ml_units_fit
  cases <- list(
    list(quote(gen(c(5, 9), c(3, 9))), "a lower bound must not be above its upper bound; 5 above 3 (position 1)"),
    list(quote(gen(c(5, -1), c(6, 9))), "must hold positive, finite life values (position 2)"),
    list(quote(gen(c(5, 7, 8), c(5, 7, 8), entry = c(0, 7, 0))),
         "an entry must come before its exit; entry 7, exit 7 (position 2)"),
    list(quote(gen(c(5, 7), c(5, 7), weight = c(1, -1))),
         "`weights` must be finite and not negative: counts of units; -1 at position 2"),
    list(quote(gen(c(2, 4, 3), c(10, 12, Inf))), "one life value is consistent with every unit"),
    list(quote(gen(c(0, 0, 4), c(10, 12, Inf))), "one life value is consistent with every unit"),
    list(quote(gen(c(0, 0, 14), c(10, 12, Inf))), "only left- and right-censored units, and the left"),
    list(quote(gen(c(0, 0), c(10, 12))), "only left-censored units"),
    list(quote(gen(c(5, 8), c(5, Inf))), "marks 1 failure; a two-parameter Weibull fit needs at least 2"),
    list(quote(gen(c(5, 5, 8), c(5, 5, Inf))), "all failures have the same life value"),
    list(quote(gen(c(3, 5), c(3, 5), dist = "gumbel")), "`dist` must be one of")
  )
  for (cs in cases) expect_error(eval(cs[[1]]), cs[[2]], fixed = TRUE, label = deparse(cs[[1]]))
  # intervals alone that disagree pin both parameters
  expect_true(is.finite(gen(c(0, 10, 20), c(12, 25, Inf))$loglik))
})
