# Field and test data: warranty tables and their forecast, degradation
# paths, stress-strength interference and the nonparametric table, against
# survreg(), lm(), survfit(), integrate() and published numbers.

# A published Nevada chart: 100, 140 and 150 units shipped in June, July and
# August; returns in July, August and September.
nevada <- list(
  shipped = c(Jun = 100, Jul = 140, Aug = 150),
  returns = matrix(c(3, 3, 5,
                     NA, 2, 4,
                     NA, NA, 4), 3, byrow = TRUE,
                   dimnames = list(c("Jun", "Jul", "Aug"), c("Jul", "Aug", "Sep")))
)

# The units the chart implies, written out by hand: returns at ages 1, 2, 3
# (June), 1, 2 (July), 1 (August); the rest running at 3, 2 and 1 periods.
nevada_units <- data.frame(
  age = c(1, 2, 3, 1, 2, 1, 3, 2, 1),
  failed = c(1, 1, 1, 1, 1, 1, 0, 0, 0),
  n = c(3, 3, 5, 2, 4, 4, 89, 134, 146)
)

test_that("a warranty fit is survreg's on the units the chart implies", {
  u <- nevada_units
  w <- warranty(nevada$shipped, nevada$returns)
  expect_s3_class(w, "ml_fit")
  # failed in (age - 1, age]: left-censored at age 1
  lo <- ifelse(u$failed == 1, ifelse(u$age == 1, NA, u$age - 1), u$age)
  hi <- ifelse(u$failed == 1, u$age, NA)
  ref <- survival::survreg(Surv(lo, hi, type = "interval2") ~ 1, weights = u$n, dist = "weibull")
  expect_equal(coef(w)[["eta"]], exp(unname(coef(ref))), tolerance = 1e-6)
  expect_equal(coef(w)[["beta"]], 1 / ref$scale, tolerance = 1e-6)
  expect_equal(as.numeric(logLik(w)), as.numeric(logLik(ref)), tolerance = 1e-9)
  we <- warranty(nevada$shipped, nevada$returns, ages = "exact", dist = "lognormal")
  ref <- survival::survreg(Surv(u$age, u$failed) ~ 1, weights = u$n, dist = "lognormal")
  expect_equal(coef(we)[["mu"]], unname(coef(ref)), tolerance = 1e-6)
  expect_equal(coef(we)[["sigma"]], ref$scale, tolerance = 1e-6)
  # the methods of an ML fit
  expect_s3_class(bounds(w, p = 0.1), "life_bounds")
  expect_true(is.finite(mean_life(w)$upper))
})

test_that("the forecast weights each running unit by its conditional probability of failing", {
  w <- warranty(nevada$shipped, nevada$returns)
  p <- coef(w)
  s <- function(t) pweibull(t, p[["beta"]], p[["eta"]], lower.tail = FALSE)
  running <- c(89, 134, 146)
  age <- c(3, 2, 1)
  k <- 1:4
  by_row <- sapply(k, function(j) running * (s(age + j - 1) - s(age + j)) / s(age))
  fc <- forecast(w, periods = 4)
  expect_equal(fc$expected, colSums(by_row), tolerance = 1e-12)
  expect_identical(fc$period, c("+1", "+2", "+3", "+4"))
  expect_true(all(fc$lower < fc$expected & fc$expected < fc$upper))
  wide <- forecast(w, periods = 4, conf = 0.99)
  expect_true(all(wide$lower < fc$lower & wide$upper > fc$upper))
  # future shipments: n F(1) to the next period, the second from the period after
  f2 <- forecast(w, periods = 3, shipments = c(Sep = 160, Oct = 120))
  F <- function(t) 1 - s(t)
  expect_equal(f2$expected - fc$expected[1:3],
               c(160 * F(1), 160 * (F(2) - F(1)) + 120 * F(1),
                 160 * (F(3) - F(2)) + 120 * (F(2) - F(1))), tolerance = 1e-12)
  # by shipment: the rows add to the totals
  fs <- forecast(w, periods = 3, shipments = c(Sep = 160), by = "shipment")
  expect_equal(as.vector(tapply(fs$expected, fs$period, sum)), f2$expected - c(0, 120 * F(1),
               120 * (F(2) - F(1))), tolerance = 1e-12)
  expect_equal(fs$expected[fs$shipment == "Jun"], by_row[1, 1:3], tolerance = 1e-12)
  expect_error(forecast(w, periods = 0), "`periods` must be a whole number")
  expect_error(forecast(w, shipments = -1), "`shipments` must be NULL or a vector")
  expect_error(forecast(w, perods = 2), "unused argument: perods")
})

test_that("bad warranty tables are refused by name", {
  r <- nevada$returns
  more <- r
  more[1, 3] <- 96
  expect_error(warranty(nevada$shipped, more),
               "`returns` of shipment \"Jun\" add to 102, more than the 100 units shipped")
  neg <- r
  neg[2, 3] <- -1
  expect_error(warranty(nevada$shipped, neg), "`returns` must not hold negative counts: -1 from shipment \"Jul\" in period \"Sep\"")
  early <- r
  early[3, 1] <- 2
  expect_error(warranty(nevada$shipped, early),
               "`returns` holds returns before shipment: 2 from shipment \"Aug\" in period \"Jul\"")
  expect_error(warranty(c(-1, 140, 150), r), "`shipped` must not hold negative counts")
  expect_error(warranty(nevada$shipped, r[1:2, ]), "one row per shipment period")
  expect_error(warranty(nevada$shipped, r, ages = "midpoint"), "`ages` must be")
  expect_error(warranty(nevada$shipped, r * 0.5), "whole counts")
})

# Eight units measured five times each; unit U3's path does not rise.
crack_data <- function() {
  set.seed(2)
  d <- expand.grid(hours = c(100, 200, 300, 400, 500), unit = paste0("U", 1:8),
                   stringsAsFactors = FALSE)
  rate <- rlnorm(8, log(0.02), 0.3)
  d$crack <- 0.5 + rate[match(d$unit, unique(d$unit))] * d$hours + rnorm(nrow(d), 0, 0.2)
  d
}

test_that("degradation is lm() per unit, its root, then survreg on the pseudo times", {
  d <- crack_data()
  dg <- degradation(crack ~ hours, d, unit = "unit", threshold = 15)
  roots <- sapply(unique(d$unit), function(u) {
    b <- coef(lm(crack ~ hours, d[d$unit == u, ]))
    (15 - b[[1]]) / b[[2]]
  })
  expect_equal(dg$units$pseudo_time, unname(roots), tolerance = 1e-10)
  df <- as.data.frame(dg)
  expect_named(df, c("unit", "pseudo_time", "extrapolated"))
  # the unit's column by its bare name, as mcf(id = ) takes it; a misspelt one named
  expect_equal(as.data.frame(degradation(crack ~ hours, d, unit = unit, threshold = 15)), df)
  expect_error(degradation(crack ~ hours, d, unit = unti, threshold = 15),
               "`unit = unti` is not a column of `data`")
  expect_identical(df$extrapolated, unname(roots > 500))
  ref <- survival::survreg(Surv(roots, rep(1, 8)) ~ 1, dist = "weibull")
  expect_equal(coef(dg$life)[["eta"]], exp(unname(coef(ref))), tolerance = 1e-6)
  expect_equal(coef(dg$life)[["beta"]], 1 / ref$scale, tolerance = 1e-6)
  # an exponential path of a falling measure; a unit that never reaches the
  # threshold is suspended at its last measurement, named in a warning
  d$power <- 100 * exp(-d$crack / 20)
  d$power[d$unit == "U3"] <- 100 + d$hours[d$unit == "U3"] / 1000
  expect_warning(dg <- degradation(power ~ hours, d, unit = d$unit, threshold = 70,
                                   model = "exponential"), "\"U3\" never reaches the threshold")
  roots <- sapply(setdiff(unique(d$unit), "U3"), function(u) {
    b <- coef(lm(log(power) ~ hours, d[d$unit == u, ]))
    (log(70) - b[[1]]) / b[[2]]
  })
  expect_equal(dg$units$pseudo_time[-3], unname(roots), tolerance = 1e-10)
  expect_identical(dg$units$pseudo_time[3], 500)
  ref <- survival::survreg(Surv(dg$units$pseudo_time, c(1, 1, 0, 1, 1, 1, 1, 1)) ~ 1,
                           dist = "weibull")
  expect_equal(coef(dg$life)[["eta"]], exp(unname(coef(ref))), tolerance = 1e-6)
  # power and logarithmic paths: lm() on their scales
  d$wear <- 0.1 * d$hours^0.7 * exp(rnorm(nrow(d), 0, 0.02))
  dg <- degradation(wear ~ hours, d, unit = "unit", threshold = 12, model = "power")
  b <- coef(lm(log(wear) ~ log(hours), d[d$unit == "U1", ]))
  expect_equal(dg$units$pseudo_time[1], exp((log(12) - b[[1]]) / b[[2]]), tolerance = 1e-10)
  dg <- degradation(crack ~ hours, d, unit = "unit", threshold = 30, model = "logarithmic")
  b <- coef(lm(crack ~ log(hours), d[d$unit == "U2", ]))
  expect_equal(dg$units$pseudo_time[2], exp((30 - b[[1]]) / b[[2]]), tolerance = 1e-10)
  expect_error(degradation(crack ~ hours, d, unit = "unit", threshold = -1, model = "power"),
               "model = \"power\" needs positive measures and a positive threshold")
  expect_error(degradation(crack ~ hours, d, unit = "nope", threshold = 15), "`unit` must be")
  expect_error(degradation(crack ~ hours, d[d$hours == 100, ], unit = "unit", threshold = 15),
               "unit \"U1\" needs measurements at two times or more")
})

test_that("stress-strength is the interference integral, exact either way round", {
  stress <- life_distribution("weibull", eta = 40, beta = 4)
  strength <- life_distribution("lognormal3", mu = 1.8, sigma = 0.25, t0 = 50)
  a <- stress_strength(stress, strength)
  b <- stress_strength(stress, strength, over = "stress")
  expect_equal(a$probability, 0.02155914111, tolerance = 5e-12 / 0.0216)
  expect_lt(abs(a$probability - b$probability), 1e-13)
  expect_null(a$closed_form)
  n <- stress_strength(life_distribution("normal", mu = 50, sigma = 5),
                       life_distribution("normal", mu = 80, sigma = 7))
  expect_lt(abs(n$probability - pnorm(-30 / sqrt(74))), 1e-13)
  expect_equal(n$closed_form, pnorm(-30 / sqrt(74)), tolerance = 1e-15)
  expect_equal(n$probability, 0.000243844, tolerance = 1e-6)
  # fitted distributions against integrate() of R's functions
  s1 <- mlfit(shock_absorber$distance, shock_absorber$status)
  s2 <- mrr(shock_absorber$distance * 1.5, shock_absorber$status, dist = "lognormal")
  p1 <- coef(s1)
  p2 <- coef(s2)
  f <- function(y) dlnorm(y, p2[["mu"]], p2[["sigma"]]) *
    pweibull(y, p1[["beta"]], p1[["eta"]], lower.tail = FALSE)
  ref <- integrate(f, 0, exp(p2[["mu"]]), rel.tol = 1e-12)$value +
    integrate(f, exp(p2[["mu"]]), Inf, rel.tol = 1e-12)$value
  expect_equal(stress_strength(s1, s2)$probability, ref, tolerance = 1e-10)
  expect_error(stress_strength(s1, 5), "`strength` must be a fit or a distribution")
  expect_error(life_distribution("weibull", eta = 40), "the parameters of a two-parameter Weibull")
  expect_error(life_distribution("weibull", eta = -40, beta = 2), "out of range")
  expect_output(print(a), "P\\(stress > strength\\) = 0.02155914111")
})

test_that("nonparametric() is survfit()'s Kaplan-Meier or Turnbull table", {
  np <- nonparametric(Surv(distance, status) ~ 1, data = shock_absorber)
  sf <- survival::survfit(Surv(distance, status) ~ 1, data = shock_absorber, conf.int = 0.9,
                          conf.type = "log-log")
  expect_equal(np$reliability, sf$surv)
  expect_equal(np$lower, sf$lower)
  expect_equal(np$unreliability, 1 - sf$surv)
  expect_identical(attr(np, "method"), "Kaplan-Meier")
  d <- data.frame(entry = c(0, 0, 5, 8, 2, 0), exit = c(10, 12, 9, 20, 15, 7),
                  status = c(1, 0, 1, 1, 0, 1), w = c(1, 2, 1, 3, 1, 1))
  np <- nonparametric(Surv(entry, exit, status) ~ 1, data = d, weights = w)
  sf <- survival::survfit(Surv(entry, exit, status) ~ 1, data = d, weights = w, conf.int = 0.9,
                          conf.type = "log-log")
  expect_equal(np$reliability, sf$surv)
  expect_identical(attr(np, "method"), "Kaplan-Meier with delayed entry")
  d <- data.frame(l = c(1, 2, NA, 4, 3), u = c(3, 2, 5, NA, 6))
  np <- nonparametric(Surv(l, u, type = "interval2") ~ 1, data = d)
  sf <- survival::survfit(Surv(l, u, type = "interval2") ~ 1, data = d)
  expect_equal(np$reliability, sf$surv)
  expect_identical(attr(np, "method"), "Turnbull")
  expect_error(nonparametric(Surv(distance, status) ~ failure_mode + u, data = shock_absorber),
               "one grouping variable")
  expect_error(nonparametric(~ failure_mode, data = shock_absorber),
               "`formula` must be Surv\\(...\\) ~ 1 or Surv\\(...\\) ~ group")
  expect_error(nonparametric(distance ~ 1, data = shock_absorber), "must be a Surv\\(\\) object")
})

test_that("nonparametric() by group is survfit()'s table of each stratum", {
  # right-censored, with weights; the strata of survfit() in the groups' order
  d <- data.frame(t = c(5, 8, 12, 3, 9, 9, 14, 20, 2, 7, 11, 16),
                  s = c(1, 0, 1, 1, 1, 0, 1, 0, 1, 1, 0, 1),
                  g = rep(c("b", "a", "c"), each = 4), w = c(1, 2, 1, 1, 3, 1, 1, 2, 1, 1, 1, 2))
  np <- nonparametric(Surv(t, s) ~ g, data = d, weights = w, conf = 0.95)
  sf <- survival::survfit(Surv(t, s) ~ g, data = d, weights = w, conf.int = 0.95,
                          conf.type = "log-log")
  strata <- rep(sub("^g=", "", names(sf$strata)), sf$strata)
  expect_identical(np$group, strata)
  expect_identical(unique(np$group), c("a", "b", "c"))
  expect_equal(np$time, sf$time)
  expect_equal(np$reliability, sf$surv)
  expect_equal(np$n_risk, sf$n.risk)
  expect_equal(np$lower, sf$lower)
  expect_equal(np$upper, sf$upper)
  # a factor's level order and an expression as the group
  np <- nonparametric(Surv(distance, status) ~ factor(failure_mode == "mode_1", c(TRUE, FALSE)),
                      data = shock_absorber)
  expect_identical(unique(np$group), c("TRUE", "FALSE"))
  sf <- survival::survfit(Surv(distance, status) ~ (failure_mode == "mode_1"),
                          data = shock_absorber, conf.int = 0.9, conf.type = "log-log")
  expect_equal(np$reliability[np$group == "FALSE"], sf[1]$surv)
  expect_equal(np$reliability[np$group == "TRUE"], sf[2]$surv)
  # Turnbull by group
  d <- data.frame(l = c(1, 2, NA, 4, 3, 2, 1, 5), u = c(3, 2, 5, NA, 6, 4, 2, 8),
                  g = rep(1:2, each = 4))
  np <- nonparametric(Surv(l, u, type = "interval2") ~ g, data = d)
  sf <- survival::survfit(Surv(l, u, type = "interval2") ~ g, data = d)
  expect_equal(np$reliability, sf$surv)
  expect_identical(np$group, rep(c("1", "2"), sf$strata))
  expect_identical(attr(np, "method"), "Turnbull")
  expect_error(nonparametric(Surv(l, u, type = "interval2") ~ c(1, NA, 2, 2, 1, 1, 2, 2), data = d),
               "must hold a value, not missing")
  expect_output(print(nonparametric(Surv(t, s) ~ g, data = data.frame(t = 1:4, s = 1, g = c(1, 1, 2, 2)))),
                "group")
})

test_that("hostile arguments to the new entry points end in a result or a named error", {
  fit <- mlfit(shock_absorber$distance, shock_absorber$status)
  u <- fit$units
  odd <- list(NULL, "1", list(1), NA, NaN, -Inf, Inf, numeric(), 1i, c(TRUE, NA), -1, 0)
  shipped <- c(Jun = 100, Jul = 140, Aug = 150)
  returns <- matrix(c(3, 3, 5, 0, 2, 4, 0, 0, 4), 3, byrow = TRUE)
  d <- data.frame(t = rep(1:3, 2), y = c(1:3, 2 * 1:3), u = rep(c("a", "b"), each = 3))
  calls <- list()
  for (v in odd) {
    calls <- c(calls, list(
      function() .Call("mlBoundsUnits", u$lower, u$upper, u$entry, u$weight, "weibull",
                       c(NaN, NaN), unname(fit$location_scale), 4L, v, 0.9, PACKAGE = "mrrlife"),
      function() .Call("mlBoundsUnits", u$lower, u$upper, u$entry, u$weight, "weibull",
                       c(NaN, NaN), unname(fit$location_scale), 5L, c(1000, v), 0.9,
                       PACKAGE = "mrrlife"),
      function() .Call("mlBoundsUnits", u$lower, u$upper, u$entry, u$weight, "normal",
                       c(NaN, NaN), c(2e4, 5e3), v, c(1000, 2000), 0.9, PACKAGE = "mrrlife"),
      function() mean_life(fit, conf = v),
      function() conditional_reliability(fit, time = v, age = 1000),
      function() conditional_reliability(fit, time = 1000, age = v, method = "fisher"),
      function() hazard(fit, v),
      function() warranty(v, returns),
      function() warranty(shipped, v),
      function() forecast(warranty(shipped, returns), periods = v),
      function() degradation(y ~ t, d, unit = "u", threshold = v),
      function() stress_strength(fit, v),
      function() life_distribution("normal", mu = v, sigma = 1),
      function() nonparametric(Surv(distance, status) ~ 1, data = shock_absorber, conf = v)))
  }
  for (i in seq_along(calls)) {
    res <- tryCatch(list(value = suppressWarnings(calls[[i]]())),
                    error = function(e) list(error = conditionMessage(e)))
    if (!is.null(res$error)) expect_true(nzchar(res$error), label = i)
    else expect_false(is.null(res$value), label = i)
  }
  # the kinds of the compiled search refuse what they cannot take
  expect_error(.Call("mlBoundsUnits", u$lower, u$upper, u$entry, u$weight, "weibull",
                     c(NaN, NaN), unname(fit$location_scale), 5L, c(2000, 1000), 0.9,
                     PACKAGE = "mrrlife"), "each age of kind 5 must lie below its end")
  expect_error(.Call("mlBoundsUnits", u$lower, u$upper, u$entry, u$weight, "normal",
                     c(NaN, NaN), c(2e4, 5e3), 4L, 0, 0.9, PACKAGE = "mrrlife"),
               "kind 4 \\(mean life\\) needs a family on ln t")
})
