# tidy(), glance() and augment() against the fits' own methods and the
# distributions' functions in stats.

# the shock absorbers in a shuffled order, so that rows follow the input
shuffled <- function() {
  set.seed(11)
  shock_absorber[sample(nrow(shock_absorber)), ]
}

test_that("generics::tidy() dispatches without broom, and the generics are re-exported", {
  expect_false("broom" %in% loadedNamespaces())
  expect_identical(mrrlife::tidy, generics::tidy)
  expect_identical(mrrlife::glance, generics::glance)
  expect_identical(mrrlife::augment, generics::augment)
  fit <- mlfit(Surv(distance, status) ~ 1, data = shock_absorber)
  expect_identical(generics::tidy(fit)$estimate, unname(coef(fit)))
})

test_that("tidy() of ML fits: coef(), sqrt(diag(vcov())) and confint()", {
  d <- shuffled()
  for (dist in c("weibull", "lognormal")) {
    fit <- mlfit(Surv(distance, status) ~ 1, data = d, dist = dist)
    td <- tidy(fit)
    expect_identical(names(td), c("term", "estimate", "std.error"))
    expect_identical(td$term, names(coef(fit)))
    expect_equal(td$estimate, unname(coef(fit)))
    expect_equal(td$std.error, unname(sqrt(diag(vcov(fit)))))
    for (method in c("lr", "fisher")) {
      ci <- confint(fit, level = 0.9, method = method)
      tc <- tidy(fit, conf.int = TRUE, conf.level = 0.9, conf.method = method)
      expect_equal(tc$conf.low, unname(ci[, 1]), label = paste(dist, method))
      expect_equal(tc$conf.high, unname(ci[, 2]), label = paste(dist, method))
    }
    # the default is likelihood ratio at 95 %
    expect_equal(tidy(fit, conf.int = TRUE)$conf.low, unname(confint(fit)[, 1]))
  }
  # the Weibull standard errors from the delta method on (mu, ln sigma) by hand
  fit <- mlfit(Surv(distance, status) ~ 1, data = d)
  V <- vcov(fit, scale = "location_scale")
  eta <- coef(fit)[["eta"]]
  beta <- coef(fit)[["beta"]]
  expect_equal(tidy(fit)$std.error, c(eta * sqrt(V[1, 1]), beta * sqrt(V[2, 2])))
})

test_that("tidy() of rank-regression fits: estimates, no standard errors, no intervals", {
  for (dist in c("weibull", "lognormal", "weibull3")) {
    fit <- mrr(Surv(distance, status) ~ 1, data = shock_absorber, dist = dist)
    td <- tidy(fit)
    expect_identical(td$term, names(coef(fit)))
    expect_equal(td$estimate, unname(coef(fit)))
    expect_true(all(is.na(td$std.error)))
  }
  expect_error(tidy(fit, conf.int = TRUE), "no intervals for its parameters.*pivotal")
})

test_that("glance(): one row of the same columns for every fit", {
  d <- shuffled()
  ml <- mlfit(Surv(distance, status) ~ 1, data = d)
  rr <- mrr(Surv(distance, status) ~ 1, data = d)
  g <- rbind(glance(rr), glance(ml))
  expect_identical(names(g), c("dist", "method", "n", "failures", "r.squared", "logLik",
                               "AIC", "BIC"))
  expect_identical(g$method, c("mrr", "ml"))
  expect_identical(g$n, c(38L, 38L))
  expect_identical(g$failures, c(11L, 11L))
  expect_equal(g$r.squared, c(rr$r2, NA))
  ll <- as.numeric(logLik(ml))
  expect_equal(g$logLik, c(NA, ll))
  # two parameters, 38 units
  expect_equal(g$AIC, c(NA, -2 * ll + 4))
  expect_equal(g$BIC, c(NA, -2 * ll + 2 * log(38)))
})

test_that("augment(): ranks, fitted unreliability from stats, residuals along the time axis", {
  d <- shuffled()
  cases <- list(
    list(fit = mrr(Surv(distance, status) ~ 1, data = d),
         F = function(f, t) pweibull(t, coef(f)[["beta"]], coef(f)[["eta"]])),
    list(fit = mrr(Surv(distance, status) ~ 1, data = d, dist = "lognormal"),
         F = function(f, t) plnorm(t, coef(f)[["mu"]], coef(f)[["sigma"]])),
    list(fit = mrr(Surv(distance, status) ~ 1, data = d, dist = "weibull3"),
         F = function(f, t) pweibull(t - coef(f)[["t0"]], coef(f)[["beta"]], coef(f)[["eta"]])),
    list(fit = mlfit(Surv(distance, status) ~ 1, data = d),
         F = function(f, t) pweibull(t, coef(f)[["beta"]], coef(f)[["eta"]]))
  )
  for (cs in cases) {
    fit <- cs$fit
    a <- augment(fit)
    label <- paste(class(fit)[1], fit$dist)
    expect_identical(names(a), c("distance", "event", ".rank", ".fitted", ".resid", ".std.resid"))
    expect_equal(a$distance, d$distance, label = label)
    expect_equal(a$event, d$status, label = label)
    expect_equal(a$.rank, as.data.frame(fit)$rank, label = label)
    expect_equal(a$.fitted, cs$F(fit, d$distance), tolerance = 1e-12, label = label)
    expect_identical(is.na(a$.resid), d$status == 0, label = label)
    expect_equal(a$.std.resid, a$.resid / fit$line[[2]], label = label)
    if (inherits(fit, "mrr_fit")) {
      # for X on Y the residuals of the regression
      expect_equal(a$.resid, unname(residuals(fit)), label = label)
    } else {
      # ln t less the life of the line at the median rank
      F <- a$.rank
      y <- log(-log(1 - F))
      expect_equal(a$.resid, log(d$distance) - (log(coef(fit)[["eta"]]) + y / coef(fit)[["beta"]]),
                   label = label)
    }
  }
  fit <- cases[[4]]$fit
  nd <- data.frame(distance = c(5000, 20000))
  expect_equal(augment(fit, newdata = nd)$.fitted, cases[[4]]$F(fit, nd$distance))
  # the user's data with the columns added
  a <- augment(fit, data = d)
  expect_identical(names(a), c(names(d), ".rank", ".fitted", ".resid", ".std.resid"))
  expect_error(augment(fit, data = d[1:3, ]), "one row per unit of the fit \\(38\\)")
  expect_error(augment(fit, newdata = data.frame(km = 1)), "numeric column `distance`")
})

test_that("fits by group stack the groups' tables, the group first", {
  d <- shuffled()
  fits <- mlfit(Surv(distance, status) ~ failure_mode == "mode_1", data = d)
  gname <- attr(fits, "group")
  td <- tidy(fits, conf.int = TRUE)
  expect_identical(names(td)[1], gname)
  expect_equal(td[td[[gname]] == "TRUE", -1], tidy(fits[["TRUE"]], conf.int = TRUE),
               ignore_attr = TRUE)
  g <- glance(fits)
  expect_equal(g$logLik, unname(vapply(fits, function(f) as.numeric(logLik(f)), numeric(1))))
  a <- augment(fits)
  # one row per unit in the order of the data
  expect_equal(a$distance, d$distance)
  expect_identical(a[[gname]], as.character(d$failure_mode == "mode_1"))
  expect_equal(a$.fitted[a[[gname]] == "FALSE"], augment(fits[["FALSE"]])$.fitted)
})

test_that("tidy() and glance() of pivotal results give their bounds and test of fit", {
  fit <- mrr(Surv(distance, status) ~ 1, data = shock_absorber)
  piv <- pivotal(fit, S = 500, seed = 3, p = c(0.01, 0.1), progress = FALSE)
  td <- tidy(piv)
  expect_identical(td$term, c("B1", "B10"))
  expect_equal(td$p, piv$bounds$p)
  expect_equal(td$estimate, piv$bounds$estimate)
  expect_equal(td$conf.low, piv$bounds$lower)
  expect_equal(td$conf.high, piv$bounds$upper)
  g <- glance(piv)
  expect_equal(g$ccc2, piv$ccc2)
  expect_equal(g$p.value, piv$pvalue / 100)
  expect_equal(g$r.squared, fit$r2)
  expect_error(tidy(pivotal(fit, S = 100, seed = 1, p = NULL, progress = FALSE)),
               "holds no bounds")
  # bounds on reliability by group
  fits <- mlfit(Surv(distance, status) ~ failure_mode == "mode_1", data = shock_absorber)
  b <- bounds(fits, time = 10000)
  tb <- tidy(b)
  expect_identical(tb$term, c("R(t)", "R(t)"))
  expect_equal(tb$conf.low, c(b[["FALSE"]]$lower, b[["TRUE"]]$lower))
  expect_error(glance(b), "results of pivotal")
})

test_that("the tidiers name what they do not take", {
  fit <- mlfit(Surv(distance, status) ~ 1, data = shock_absorber)
  expect_error(tidy(fit, conf.method = "fisher"), "`conf.method` needs `conf.int = TRUE`")
  expect_error(tidy(fit, conf.int = TRUE, conf.method = "wald"), '"lr" or "fisher"')
  expect_error(tidy(fit, conf.int = TRUE, conf.level = 2), "`conf.level`")
  expect_error(tidy(fit, conf.int = NA), "`conf.int` must be TRUE or FALSE")
  expect_error(tidy(fit, exponentiate = TRUE), "unused argument: exponentiate")
  expect_error(glance(fit, 1), "unused argument")
  expect_error(augment(fit, data = shock_absorber, newdata = shock_absorber), "not both")
})

test_that("Weibayes and failure-mode fits have their tidy tables", {
  t <- c(100, 300, 500, 800)
  wb <- weibayes(t, event = c(1, 0, 1, 0), beta = 2)
  td <- tidy(wb)
  expect_identical(td$term, c("eta", "beta"))
  expect_equal(td$estimate, c((sum(t^2) / 2)^(1 / 2), 2))
  expect_error(tidy(wb, conf.int = TRUE), "bounds\\(\\)")
  m <- mlfit(Surv(distance, failure_mode) ~ 1, data = shock_absorber)
  one <- mlfit(Surv(distance, failure_mode == "mode_2") ~ 1, data = shock_absorber)
  td <- tidy(m)
  expect_identical(unique(td$mode), c("mode_1", "mode_2"))
  expect_equal(td$estimate[td$mode == "mode_2"], unname(coef(one)))
  expect_equal(td$std.error[td$mode == "mode_2"], unname(sqrt(diag(vcov(one)))))
  expect_equal(glance(m)$logLik[2], as.numeric(logLik(one)))
})

test_that("fits of populations and groups tabulate their coefficients and likelihood", {
  set.seed(3)
  life <- c(rweibull(30, shape = 2, scale = 100), rweibull(30, shape = 2, scale = 150))
  d <- data.frame(hours = pmin(life, 160), failed = life <= 160,
                  supplier = rep(c("A", "B"), each = 30))
  common <- mlfit(Surv(hours, failed) ~ supplier, data = d, shape = "common")
  td <- tidy(common)
  expect_identical(td$term, c("eta:A", "eta:B", "beta:A", "beta:B"))
  expect_equal(td$estimate, as.vector(coef(common)))
  g <- glance(common)
  expect_equal(g$logLik, as.numeric(logLik(common)))
  expect_equal(g$AIC, AIC(logLik(common)))
})
