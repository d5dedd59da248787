# Status codes, the response read once, the vector forms of the models,
# messages, the Monte Carlo's sample count, R-squared of a fixed slope and
# the log-likelihood of a rank fit.

test_that("status codes read as failures and suspensions in every call", {
  d <- shock_absorber[, c("distance", "status")]
  failed <- d$status == 1
  codes <- list(
    factor_FS = factor(ifelse(failed, "F", "S")),
    lower_fs = ifelse(failed, "f", "s"),
    words = ifelse(failed, "Failed", "SUSPENDED"),
    nouns = factor(ifelse(failed, "failure", "suspension")),
    censored = ifelse(failed, "FAILURE", "Censored")
  )
  ml <- coef(mlfit(Surv(distance, status) ~ 1, data = d))
  rr <- coef(mrr(Surv(distance, status) ~ 1, data = d))
  for (nm in names(codes)) {
    d$code <- codes[[nm]]
    expect_equal(coef(mlfit(Surv(distance, code) ~ 1, data = d)), ml, label = nm)
    expect_equal(coef(mrr(Surv(distance, code) ~ 1, data = d)), rr, label = nm)
    expect_equal(coef(mlfit(d$distance, d$code)), ml, label = nm)
    expect_equal(coef(mrr(d$distance, d$code)), rr, label = nm)
    expect_identical(weibayes(Surv(distance, code) ~ 1, data = d, beta = 2)$failures, 11L)
  }
  # a factor status made by survival's Surv() in a vector call
  expect_equal(coef(mlfit(Surv(d$distance, codes$factor_FS))), ml)
  # "F" first: survival would take the failures as the censoring
  expect_identical(levels(codes$factor_FS)[1], "F")
})

test_that("other factor or character statuses are refused, showing how to say it", {
  d <- data.frame(t = c(10, 20, 30, 40, 50, 60),
                  s = factor(c("alive", "dead", "dead", "alive", "dead", "dead")))
  d$c <- as.character(d$s)
  cases <- list(
    list(quote(mlfit(Surv(t, s) ~ 1, data = d)),
         c("`Surv(t, s)`: the status is a factor", "first level, \"alive\"", "`status == \"F\"`")),
    list(quote(mrr(Surv(t, s) ~ 1, data = d)), c("`Surv(t, s)`", "`status == \"F\"`")),
    list(quote(mlfit(Surv(t, c) ~ 1, data = d)),
         c("`Surv(t, c)`: the status is character", "`status == \"F\"`")),
    list(quote(fit_all(Surv(t, c) ~ 1, data = d)), "`Surv(t, c)`: the status is character"),
    list(quote(mlfit(d$t, d$s)), c("`event`: the status is a factor", "`status == \"F\"`")),
    list(quote(mrr(d$t, d$c)), "`event`: the status is character"),
    list(quote(mlfit(Surv(d$t, d$s))), c("`x`: the status is a factor", "`status == \"F\"`")),
    # failure modes go to the fits that take them
    list(quote(fit_all(Surv(distance, failure_mode) ~ 1, data = shock_absorber)),
         "factor of failure modes, which fit_all() does not fit")
  )
  for (cs in cases) {
    msg <- conditionMessage(expect_error(eval(cs[[1]])))
    for (part in cs[[2]]) expect_match(msg, part, fixed = TRUE, label = deparse1(cs[[1]]))
    expect_no_match(msg, "function (", fixed = TRUE)
  }
  # a factor whose first level is a censoring is failure modes, as before
  fit <- mlfit(Surv(distance, failure_mode) ~ 1, data = shock_absorber)
  expect_s3_class(fit, "modes_fit")
  expect_equal(coef(fit$modes$mode_1),
               coef(mlfit(Surv(distance, failure_mode == "mode_1") ~ 1, data = shock_absorber)))
})

test_that("the response of a formula is evaluated once", {
  d <- shock_absorber
  d$g <- rep(c("a", "b"), 19)
  d$stress <- rep(c(1, 2), 19)
  pop <- withr::with_seed(11, {
    life <- ifelse(runif(400) < 0.2, rweibull(400, 1.8, 300), Inf)
    data.frame(x = pmin(life, 800), e = as.numeric(life <= 800))
  })
  calls <- 0L
  counted <- function(v) {
    calls <<- calls + 1L
    v
  }
  cases <- list(
    quote(mlfit(Surv(distance, counted(status)) ~ 1, data = d)),
    quote(mrr(Surv(distance, counted(status)) ~ 1, data = d)),
    quote(mlfit(Surv(distance, counted(status)) ~ 1, data = d, subset = distance > 7000)),
    quote(mlfit(Surv(distance, counted(status)) ~ 1, data = d, weights = rep(2, 38))),
    quote(mlfit(Surv(distance, counted(failure_mode)) ~ 1, data = d)),
    quote(mrr(Surv(distance, counted(failure_mode)) ~ 1, data = d)),
    quote(mlfit(Surv(counted(distance), status) ~ 1, data = d)),
    quote(mrr(Surv(distance, counted(status)) ~ 1, data = d, dist = "lognormal")),
    quote(fit_all(Surv(distance, counted(status)) ~ 1, data = d, dists = c("weibull", "lognormal"))),
    # groups, thresholds, the other families and models, and the other fitters
    quote(mlfit(Surv(distance, counted(status)) ~ g, data = d)),
    quote(mrr(Surv(distance, counted(status)) ~ g, data = d)),
    quote(mlfit(Surv(distance, counted(status)) ~ 1, data = d, dist = "weibull3")),
    quote(mrr(Surv(distance, counted(status)) ~ 1, data = d, dist = "weibull3")),
    quote(mlfit(Surv(distance, counted(status)) ~ 1, data = d, dist = "gamma")),
    quote(mlfit(Surv(distance, counted(status)) ~ 1, data = d, fixed = c(beta = 2))),
    quote(mlfit(Surv(x, counted(e)) ~ 1, data = pop, lfp = TRUE)),
    quote(mlfit(Surv(distance, counted(status)) ~ 1, data = d, mixture = 2)),
    quote(mlfit(Surv(distance, counted(status)) ~ g, data = d, shape = "common")),
    quote(fit_all(Surv(distance, counted(status)) ~ g, data = d, dists = c("weibull", "lognormal"))),
    quote(fit_all(Surv(distance, counted(status)) ~ 1, data = d, method = "mrr", dists = "weibull")),
    quote(alt_fit(Surv(distance, counted(status)) ~ stress, data = d)),
    quote(weibayes(Surv(distance, counted(status)) ~ 1, data = d, beta = 2)),
    quote(nonparametric(Surv(distance, counted(status)) ~ 1, data = d)),
    quote(mlfit_table(Surv(distance, counted(status)) ~ g, data = d)),
    # the repairable systems
    quote(mcf(Surv(time, counted(status)) ~ design, data = pump_repairs, id = pump)),
    quote(nhpp(Surv(time, counted(status)) ~ design, data = pump_repairs, id = pump)),
    quote(trend_test(Surv(time, counted(status)) ~ 1, data = pump_repairs, id = pump))
  )
  for (cs in cases) {
    calls <- 0L
    eval(cs)
    expect_identical(calls, 1L, label = deparse1(cs))
  }
  # the modes of a subset are those of its rows
  sub <- mlfit(Surv(distance, failure_mode) ~ 1, data = d, subset = distance > 10000)
  keep <- d$distance > 10000
  expect_equal(coef(sub$modes$mode_2),
               coef(mlfit(d$distance[keep], d$failure_mode[keep] == "mode_2")))
})

test_that("the vector forms take lfp, mixture and shape as the formula forms do", {
  set.seed(11)
  life <- ifelse(runif(400) < 0.2, rweibull(400, 1.8, 300), Inf)
  pop <- data.frame(x = pmin(life, 800), e = as.numeric(life <= 800))
  life <- c(rweibull(60, 5, 30), rweibull(90, 1.5, 300))
  two <- data.frame(x = pmin(life, 500), e = as.numeric(life <= 500))
  pairs <- list(
    list(mlfit(Surv(x, e) ~ 1, data = pop, lfp = TRUE), mlfit(pop$x, pop$e, lfp = TRUE)),
    list(mlfit(Surv(x, e) ~ 1, data = pop, lfp = TRUE, dist = "lognormal"),
         mlfit(pop$x, pop$e, lfp = TRUE, dist = "lognormal")),
    list(mlfit(Surv(x, e) ~ 1, data = two, mixture = 2), mlfit(two$x, two$e, mixture = 2))
  )
  for (p in pairs) {
    expect_identical(class(p[[2]]), class(p[[1]]))
    expect_equal(coef(p[[2]]), coef(p[[1]]), tolerance = 1e-12)
    expect_equal(logLik(p[[2]]), logLik(p[[1]]), tolerance = 1e-12)
    expect_identical(p[[2]]$call[[1]], as.name("mlfit"))
  }
  # shape = "separate" is the plain fit; "common" needs the groups of a formula
  expect_equal(coef(mlfit(pop$x, pop$e, shape = "separate")), coef(mlfit(pop$x, pop$e)))
  cases <- list(
    list(quote(mlfit(pop$x, pop$e, shape = "common")), "needs groups"),
    list(quote(mlfit(Surv(x, e) ~ 1, data = pop, shape = "common")), "needs groups"),
    list(quote(mlfit(pop$x, pop$e, lfp = TRUE, fixed = c(beta = 2))),
         "`fixed`: not taken by the fits of modes and populations"),
    list(quote(mlfit(pop$x, pop$e, mixture = 2, weights = rep(1, 400))),
         "`weights`: not taken"),
    list(quote(mlfit(pop$x, pop$e, lfp = TRUE, mixture = 2)), "give one of `lfp`, `mixture`"),
    list(quote(mlfit(pop$x, pop$e, lfp = NA)), "`lfp` must be TRUE or FALSE")
  )
  for (cs in cases) expect_error(eval(cs[[1]]), cs[[2]], fixed = TRUE)
})

test_that("messages name the function called and say 'no finite maximum' where it is so", {
  d <- shock_absorber
  for (cs in list(quote(mlfit(Surv(distance, status) ~ 1, data = d, bogus_arg = 1)),
                  quote(mlfit(d$distance, d$status, bogus_arg = 1)))) {
    expect_error(eval(cs), "unused argument: bogus_arg, in mlfit()", fixed = TRUE,
                 class = "mrrlife_unused_argument")
  }
  expect_error(mrr(Surv(distance, status) ~ 1, data = d, tolerance = 1),
               "unused argument: tolerance, in mrr()", fixed = TRUE)
  # an abbreviation of an argument of the fit is taken, as R takes it
  expect_equal(coef(mlfit(Surv(distance, status) ~ 1, data = d, dis = "lognormal")),
               coef(mlfit(Surv(distance, status) ~ 1, data = d, dist = "lognormal")))
  # lives after their entries that look exponential: each truncated
  # likelihood grows toward the exponential as the location runs off
  set.seed(3)
  n <- 40
  entry <- runif(n, 0, 100)
  exit <- entry + ifelse(runif(n) < 0.5, rexp(n, 1), rexp(n, 0.05))
  for (dist in c("normal", "sev", "logistic")) {
    expect_error(mlfit(Surv(entry, exit, rep(1, n)) ~ 1, dist = dist), "no finite maximum",
                 label = dist)
  }
  # with suspensions, on other draws
  set.seed(4)
  m <- 30
  e4 <- runif(m, 0, 100)
  x4 <- e4 + ifelse(runif(m) < 0.5, rexp(m, 1), rexp(m, 0.05))
  s4 <- as.numeric(runif(m) < 0.8)
  for (dist in c("normal", "sev", "logistic")) {
    expect_error(mlfit(Surv(e4, x4, s4) ~ 1, dist = dist), "no finite maximum", label = dist)
  }
  # the bound of each: the profile of the location rises to the exponential's
  # likelihood of the lives above the entries (the rate fitted)
  rate <- n / sum(exit - entry)
  edge <- sum(dexp(exit - entry, rate, log = TRUE))
  ll <- function(mu, sigma) {
    sum(log(dlogis(exit, mu, sigma)) - plogis(entry, mu, sigma, lower.tail = FALSE, log.p = TRUE))
  }
  far <- optimize(function(mu) ll(mu, 1 / rate), c(-5000, -4000), maximum = TRUE)
  expect_lt(abs(far$objective - edge), 1e-6)
  expect_gt(ll(-4000, 1 / rate), ll(-100, 1 / rate))
})

test_that("the Monte Carlo functions refuse a sample count the count cannot hold", {
  ranks <- medianRank(rep(1, 5))
  for (f in list(pivotalMCw2p, pivotalMCln2p)) {
    for (S in list(2^32 + 5, -1, NA_real_, 10.5, Inf, c(10, 20), "10")) {
      expect_error(f(ranks, c(1, 0, 1, 1), S, 1, numeric()),
                   "`S` must be a single whole number from 0 to 4294967295", fixed = TRUE,
                   label = format(S))
    }
  }
  event <- c(1, 0, 1, 1)
  expect_error(pivotalMCw2pPattern(event, medianRank(event), c(1, 0, 1, 1), -1, 1, numeric()),
               "`S` must be a single whole number")
  # the largest count passes the check (the entry point then refuses the storage)
  capture.output(expect_error(pivotalMCw2p(ranks, c(1, 1, 1, 1), 4294967295, 1, c(0.1, 0.5)),
                              "Mat::init(): requested size is too large", fixed = TRUE))
  # the entry point keeps its conversion: 2^32 + 5 is 5 samples
  expect_identical(
    dim(.Call("pivotalMCw2p", ranks, c(1, 0, 1, 1), 2^32 + 5, 1, numeric(), FALSE,
              PACKAGE = "mrrlife")), c(5L, 1L))
})

test_that("a fixed slope reports an R-squared in [0, 1], and keeps 1 - SSE/SST for pivotal()", {
  d <- shock_absorber
  for (regress in c("x_on_y", "y_on_x")) {
    fit <- mrr(Surv(distance, status) ~ 1, data = d, dist = "exponential", regress = regress)
    failed <- fit$data$event == 1
    u <- log(fit$data$time[failed])
    y <- log(-log1p(-fit$data$rank[failed]))
    # the least-squares line of slope 1, by lm() with y as an offset
    c0 <- unname(coef(lm(u ~ 1, offset = y)))
    response <- if (regress == "x_on_y") u else y
    fitted <- if (regress == "x_on_y") c0 + y else u - c0
    ssr <- sum((fitted - mean(response))^2)
    sse <- sum((response - fitted)^2)
    expect_equal(fit$r2, ssr / (ssr + sse), tolerance = 1e-10, label = regress)
    expect_true(fit$r2 >= 0 && fit$r2 <= 1)
    expect_equal(fit$r2_line, 1 - sse / sum((response - mean(response))^2), tolerance = 1e-10)
    # X on Y, this line of slope 1 fits worse than the mean
    if (regress == "x_on_y") expect_lt(fit$r2_line, 0)
    printed <- capture.output(print(fit))
    expect_match(printed, sprintf("^R-squared: %s$", format(fit$r2, digits = 5)), all = FALSE)
  }
  # a free slope: the usual R-squared, and no r2_line
  wb <- mrr(Surv(distance, status) ~ 1, data = d)
  expect_null(wb$r2_line)
  # pivotal() simulates 1 - SSE/SST and says so
  fit <- mrr(Surv(distance, status) ~ 1, data = d, dist = "exponential")
  piv <- pivotal(fit, S = 200, seed = 1)
  expect_identical(piv$r2, fit$r2_line)
  expect_output(print(piv), "1 - SSE/SST of the line of fixed slope", fixed = TRUE)
  # the threshold exponential too
  fit2 <- mrr(Surv(distance, status) ~ 1, data = d, dist = "exponential2")
  expect_true(fit2$r2 >= 0 && fit2$r2 <= 1)
  expect_false(is.null(fit2$r2_line))
})

test_that("logLik() of a rank fit is the log-likelihood at its parameters", {
  d <- shock_absorber
  x <- d$distance
  f <- d$status == 1
  cases <- list(
    weibull = function(p) sum(dweibull(x[f], p[["beta"]], p[["eta"]], log = TRUE)) +
      sum(pweibull(x[!f], p[["beta"]], p[["eta"]], lower.tail = FALSE, log.p = TRUE)),
    lognormal = function(p) sum(dlnorm(x[f], p[["mu"]], p[["sigma"]], log = TRUE)) +
      sum(plnorm(x[!f], p[["mu"]], p[["sigma"]], lower.tail = FALSE, log.p = TRUE)),
    exponential = function(p) sum(dexp(x[f], 1 / p[["theta"]], log = TRUE)) - sum(x[!f]) / p[["theta"]],
    normal = function(p) sum(dnorm(x[f], p[["mu"]], p[["sigma"]], log = TRUE)) +
      sum(pnorm(x[!f], p[["mu"]], p[["sigma"]], lower.tail = FALSE, log.p = TRUE)),
    weibull3 = function(p) {
      above <- !f & x > p[["t0"]]
      sum(dweibull(x[f] - p[["t0"]], p[["beta"]], p[["eta"]], log = TRUE)) +
        sum(pweibull(x[above] - p[["t0"]], p[["beta"]], p[["eta"]], lower.tail = FALSE,
                     log.p = TRUE))
    }
  )
  for (dist in names(cases)) {
    fit <- mrr(Surv(distance, status) ~ 1, data = d, dist = dist)
    ll <- logLik(fit)
    expect_equal(as.numeric(ll), cases[[dist]](coef(fit)), tolerance = 1e-10, label = dist)
    expect_identical(attr(ll, "df"), length(coef(fit)), label = dist)
    expect_identical(attr(ll, "nobs"), 38L)
    # below the maximum of the same family
    if (dist != "weibull3") {
      expect_lte(as.numeric(ll), as.numeric(logLik(mlfit(Surv(distance, status) ~ 1, data = d,
                                                         dist = dist))))
    }
  }
  expect_equal(AIC(mrr(Surv(distance, status) ~ 1, data = d)),
               -2 * cases$weibull(coef(mrr(Surv(distance, status) ~ 1, data = d))) + 4)
})

test_that("mlfit() with every parameter fixed evaluates the likelihood there", {
  d <- shock_absorber
  ml <- mlfit(Surv(distance, status) ~ 1, data = d)
  at <- mlfit(Surv(distance, status) ~ 1, data = d, fixed = coef(ml))
  expect_equal(as.numeric(logLik(at)), as.numeric(logLik(ml)), tolerance = 1e-10)
  expect_identical(attr(logLik(at), "df"), 0L)
  expect_identical(dim(vcov(at)), c(0L, 0L))
  expect_identical(nrow(confint(at)), 0L)
  expect_output(print(at), "Every parameter is fixed")
  expect_error(bounds(at, p = 0.1), "parameters are all fixed")
  # censored and truncated units, against survival's survreg() at its maximum
  iv <- data.frame(lo = c(1, 2, NA, 4, 5, 2.5), hi = c(1.5, 2, 3, NA, 7, 2.5))
  sr <- survival::survreg(survival::Surv(lo, hi, type = "interval2") ~ 1, data = iv,
                          dist = "lognormal")
  got <- mlfit(Surv(lo, hi, type = "interval2") ~ 1, data = iv, dist = "lognormal",
               fixed = c(mu = unname(coef(sr)), sigma = sr$scale))
  expect_equal(as.numeric(logLik(got)), as.numeric(logLik(sr)), tolerance = 1e-8)
  tr <- data.frame(entry = c(0, 2, 3, 1, 0), exit = c(4, 5, 9, 3, 6), s = c(1, 1, 0, 1, 1))
  by_hand <- with(tr, sum(ifelse(s == 1, dweibull(exit, 2, 6, log = TRUE),
                                 pweibull(exit, 2, 6, lower.tail = FALSE, log.p = TRUE)) -
                            pweibull(entry, 2, 6, lower.tail = FALSE, log.p = TRUE)))
  expect_equal(as.numeric(logLik(mlfit(Surv(entry, exit, s) ~ 1, data = tr,
                                       fixed = c(eta = 6, beta = 2)))), by_hand,
               tolerance = 1e-12)
  expect_error(mlfit(Surv(distance, status) ~ 1, data = d, dist = "weibull3",
                     fixed = c(eta = 1e4, beta = 2)), "must leave a parameter to fit")
})
