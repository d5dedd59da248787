# Failure modes, limited failure populations, mixtures and group comparisons,
# against likelihoods written here and solved with optim(), uniroot() and
# survreg().

route <- function(...) mrrlife:::route_mlfit(...)

weibull_ll <- function(mu, s, x, event) {
  sum(ifelse(event == 1,
             dweibull(x, 1 / exp(s), exp(mu), log = TRUE),
             pweibull(x, 1 / exp(s), exp(mu), lower.tail = FALSE, log.p = TRUE)))
}
log_surv <- function(t, par) pweibull(t, 1 / exp(par[2]), exp(par[1]), lower.tail = FALSE, log.p = TRUE)

hard <- list(x = c(2, rep(8, 9), rep(9, 5), rep(20, 10), rep(20, 75)),
             event = c(rep(1, 25), rep(0, 75)))

test_that("each mode is the fit of that mode alone, and the system is their product", {
  d <- shock_absorber
  expect_s3_class(d$failure_mode, "factor")
  expect_identical(levels(d$failure_mode), c("censored", "mode_1", "mode_2"))
  fit <- route(Surv(distance, failure_mode) ~ 1, data = d)
  expect_s3_class(fit, "modes_fit")
  for (m in c("mode_1", "mode_2")) {
    alone <- mlfit(Surv(distance, failure_mode == m) ~ 1, data = d)
    expect_equal(coef(fit$modes[[m]]), coef(alone), tolerance = 1e-12)
    expect_equal(fit$modes[[m]]$loglik, alone$loglik, tolerance = 1e-12)
  }
  t <- c(5000, 15000, 30000)
  par_of <- function(f) c(f$location_scale[["mu"]], log(f$location_scale[["sigma"]]))
  prod_r <- exp(log_surv(t, par_of(fit$modes$mode_1)) + log_surv(t, par_of(fit$modes$mode_2)))
  expect_equal(predict(fit, t), prod_r, tolerance = 1e-12)
  b10 <- quantile(fit, 0.1)
  ref <- uniroot(function(t) predict(fit$modes$mode_1, t) * predict(fit$modes$mode_2, t) - 0.9,
                 c(1000, 50000), tol = 1e-10)$root
  expect_equal(unname(b10), ref, tolerance = 1e-8)

  # rank regression per mode: each mode's mrr() fit, and no system bounds
  rr <- mrrlife:::route_mrr(Surv(distance, failure_mode) ~ 1, data = d)
  expect_equal(coef(rr$modes$mode_2), coef(mrr(Surv(distance, failure_mode == "mode_2") ~ 1, data = d)))
  expect_error(bounds(rr, p = 0.1), "no system bounds")
})

test_that("system bounds: Fisher by the delta method, likelihood ratio by a constrained profile", {
  d <- shock_absorber
  fit <- route(Surv(distance, failure_mode) ~ 1, data = d)
  e1 <- as.numeric(d$failure_mode == "mode_1")
  e2 <- as.numeric(d$failure_mode == "mode_2")
  x <- as.numeric(d$distance)
  th <- c(fit$modes$mode_1$location_scale[["mu"]], log(fit$modes$mode_1$location_scale[["sigma"]]),
          fit$modes$mode_2$location_scale[["mu"]], log(fit$modes$mode_2$location_scale[["sigma"]]))
  V <- matrix(0, 4, 4)
  V[1:2, 1:2] <- fit$modes$mode_1$cov
  V[3:4, 3:4] <- fit$modes$mode_2$cov
  lsys <- function(th, t) log_surv(t, th[1:2]) + log_surv(t, th[3:4])
  grad <- function(f, th) vapply(1:4, function(i) {
    h <- replace(numeric(4), i, 1e-6)
    (f(th + h) - f(th - h)) / 2e-6
  }, 1)
  z <- qnorm(0.95)
  # life: log t_p as an implicit function of the parameters
  tp <- unname(quantile(fit, 0.1))
  logt <- function(th) log(uniroot(function(t) lsys(th, t) - log(0.9), c(1000, 60000), tol = 1e-12)$root)
  se <- sqrt(drop(grad(logt, th) %*% V %*% grad(logt, th)))
  b <- bounds(fit, p = 0.1, method = "fisher")
  expect_equal(c(b$lower, b$upper), exp(log(tp) + c(-1, 1) * z * se), tolerance = 1e-6)
  # reliability: ln(-ln R_sys) at 20000
  lo <- function(th) log(-lsys(th, 20000))
  se <- sqrt(drop(grad(lo, th) %*% V %*% grad(lo, th)))
  b <- bounds(fit, time = 20000, method = "fisher")
  expect_equal(c(b$lower, b$upper), exp(-exp(lo(th) + c(1, -1) * z * se)), tolerance = 1e-6)
  # far into the tail the band still falls with t and stays in [0, 1]
  # (on the log-odds scale its upper bound turned back up past 38000)
  tt <- exp(seq(log(2000), log(quantile(fit, 0.99999)), length.out = 200))
  b <- bounds(fit, time = tt, method = "fisher")
  expect_true(all(diff(b$lower) <= 0) && all(diff(b$upper) <= 0))
  expect_true(all(b$lower >= 0 & b$lower <= b$estimate & b$estimate <= b$upper & b$upper <= 1))

  # likelihood ratio: the largest joint log-likelihood with R_sys(t) held
  # at the bound, by optim() with the constraint solved for mu of mode 1
  joint <- function(th) weibull_ll(th[1], th[2], x, e1) + weibull_ll(th[3], th[4], x, e2)
  lmax <- joint(th)
  profile_at <- function(t, target) {
    f <- function(q) {
      rest <- target - log_surv(t, q[2:3])
      if (rest >= 0) return(1e10)
      # mode 1's log survivor at t must be `rest`: solve for its mu
      mu1 <- log(t) - exp(q[1]) * log(-rest)
      -joint(c(mu1, q[1], q[2:3]))
    }
    -optim(th[2:4], f, control = list(reltol = 1e-15, maxit = 5000))$value
  }
  cut <- lmax - qchisq(0.9, 1) / 2
  b <- bounds(fit, p = 0.1)
  for (t in c(b$lower, b$upper)) expect_equal(profile_at(t, log(0.9)), cut, tolerance = 1e-5)
  br <- bounds(fit, time = 20000)
  for (r in c(br$lower, br$upper)) expect_equal(profile_at(20000, log(r)), cut, tolerance = 1e-5)
  # the bounds are where the profile crosses: just inside it is above the cut
  expect_gt(profile_at(b$lower * 1.01, log(0.9)), cut)
})

test_that("threshold modes: each the threshold fit of the mode alone; system lives, bounds and plot", {
  d <- shock_absorber
  fit <- mlfit(Surv(distance, failure_mode) ~ 1, data = d, dist = "weibull3")
  for (m in c("mode_1", "mode_2")) {
    one <- mlfit(Surv(distance, failure_mode == m) ~ 1, data = d, dist = "weibull3")
    expect_identical(fit$modes[[m]]$parameters, one$parameters)
    expect_identical(fit$modes[[m]]$loglik, one$loglik)
  }
  # mode 1's t0 far below zero is the maximum: no start of optim() on the
  # likelihood written here climbs above it
  ev <- as.numeric(d$failure_mode == "mode_1")
  ll <- function(q) {
    y <- d$distance - q[3]
    if (any(y <= 0)) return(-1e10)
    sum(ev * dweibull(y, exp(q[1]), exp(q[2]), log = TRUE) +
        (1 - ev) * pweibull(y, exp(q[1]), exp(q[2]), lower.tail = FALSE, log.p = TRUE))
  }
  par <- fit$modes$mode_1$parameters
  start <- c(log(par[["beta"]]), log(par[["eta"]]), par[["t0"]])
  expect_equal(ll(start), fit$modes$mode_1$loglik, tolerance = 1e-10)
  best <- optim(start, ll, control = list(fnscale = -1, parscale = c(1, 1, 1e4), reltol = 1e-14,
                                          maxit = 5000))
  expect_lte(best$value, fit$modes$mode_1$loglik + 1e-6)
  # B-lives meet R_sys = 1 - p, also where one mode sets both ends of the bracket
  p <- c(0.001, 0.1, 0.9)
  q <- quantile(fit, p)
  rsys <- function(t) prod(vapply(fit$modes, function(f) {
    y <- t - f$parameters[["t0"]]
    if (y <= 0) 1 else pweibull(y, f$parameters[["beta"]], f$parameters[["eta"]], lower.tail = FALSE)
  }, 0))
  expect_equal(unname(vapply(q, rsys, 0)), 1 - p, tolerance = 1e-9)
  # mode 2's threshold sits at its first failure without a covariance: refused by name
  expect_error(bounds(fit, time = 1e4, method = "fisher"), "mode_2 has no interior maximum over t0")
  expect_error(plot(fit), "mode_2 .*band = \"none\"")
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_silent(plot(fit, band = "none"))
  for (dist in c("lognormal3", "loglogistic3", "exponential2")) {
    f <- mlfit(Surv(distance, failure_mode) ~ 1, data = d, dist = dist)
    expect_error(bounds(f, p = 0.1, method = "fisher"), "mode_1")
  }

  # Fisher bounds with t0: the delta method over the modes' covariances,
  # the gradient of ln(-ln R_sys) here by central differences
  mix <- mlfit(Surv(distance, failure_mode) ~ 1, data = d,
               dist = c(mode_1 = "weibull3", mode_2 = "weibull"))
  expect_error(bounds(mix, p = 0.1), "method = \"fisher\"")
  theta <- c(mix$modes$mode_1$location_scale[["mu"]], log(mix$modes$mode_1$location_scale[["sigma"]]),
             mix$modes$mode_1$parameters[["t0"]], mix$modes$mode_2$location_scale[["mu"]],
             log(mix$modes$mode_2$location_scale[["sigma"]]))
  H <- function(th, t) {
    z1 <- (log(t - th[3]) - th[1]) / exp(th[2])
    z2 <- (log(t) - th[4]) / exp(th[5])
    log(exp(z1) + exp(z2))
  }
  V <- matrix(0, 5, 5)
  V[1:3, 1:3] <- mix$modes$mode_1$cov[c("mu", "log_sigma", "t0"), c("mu", "log_sigma", "t0")]
  V[4:5, 4:5] <- mix$modes$mode_2$cov[1:2, 1:2]
  t <- 20000
  h <- c(1e-6, 1e-6, 1e-2, 1e-6, 1e-6)
  g <- vapply(1:5, function(i) {
    e <- replace(numeric(5), i, h[i])
    (H(theta + e, t) - H(theta - e, t)) / (2 * h[i])
  }, 0)
  half <- qnorm(0.95) * sqrt(drop(g %*% V %*% g))
  b <- bounds(mix, time = t, method = "fisher")
  expect_equal(c(b$lower, b$upper), exp(-exp(H(theta, t) + c(half, -half))), tolerance = 1e-6)
})

test_that("a mode that cannot be fitted gets a row saying so; bad modes are refused", {
  d <- data.frame(t = c(1:10, 3.5), m = factor(c(rep("s", 4), rep("a", 6), "b"), levels = c("s", "a", "b")))
  fit <- route(Surv(t, m) ~ 1, data = d)
  expect_false(is.na(fit$errors[["b"]]))
  expect_output(print(fit), "no fit")
  expect_error(quantile(fit, 0.1), "b: no fit")
  expect_error(route(Surv(t, m) ~ 1, data = d, dist = c(a = "weibull")), "one family for each mode")
  expect_error(mrrlife:::modes_fit_units(1:3, factor(c("a", "a", "a")), "weibull"), "at least one failure mode")
})

test_that("the limited failure population matches a likelihood maximised by optim()", {
  set.seed(11)
  n <- 3000
  life <- ifelse(runif(n) < 0.05, rweibull(n, 1.8, 300), Inf)
  x <- pmin(life, 800)
  e <- as.numeric(life <= 800)
  ll <- function(q) suppressWarnings({
    p <- plogis(q[3])
    sum(ifelse(e == 1, log(p) + dweibull(x, exp(q[2]), exp(q[1]), log = TRUE),
               log1p(-p * pweibull(x, exp(q[2]), exp(q[1])))))
  })
  starts <- list(c(5, 0, -3), c(6, 1, -2), c(5.5, -0.5, -1), c(7, 0.5, 0))
  ref <- Reduce(function(a, b) if (b$value < a$value) b else a,
                lapply(starts, function(s) optim(s, function(q) -ll(q), method = "BFGS",
                                                 control = list(reltol = 1e-15, maxit = 1000))))
  fit <- route(Surv(x, e) ~ 1, data = data.frame(x = x, e = e), lfp = TRUE)
  expect_equal(unname(coef(fit)), c(exp(ref$par[1]), exp(ref$par[2]), plogis(ref$par[3])),
               tolerance = 1e-5)
  expect_equal(fit$loglik, -ref$value, tolerance = 1e-8)
  # the likelihood-ratio interval of p sits on the cut of the profile over eta, beta
  ci <- confint(fit, "p", level = 0.9)
  prof <- function(p) -optim(ref$par[1:2], function(q) -ll(c(q, qlogis(p))),
                             control = list(reltol = 1e-15))$value
  for (p in ci) expect_equal(prof(p), fit$loglik - qchisq(0.9, 1) / 2, tolerance = 1e-5)
  # B-lives exist only below p
  q <- quantile(fit, c(0.01, 0.2))
  expect_equal(unname(q[1]), qweibull(0.01 / coef(fit)[["p"]], coef(fit)[["beta"]], coef(fit)[["eta"]]))
  expect_identical(unname(q[2]), Inf)
  b <- bounds(fit, p = 0.01)
  expect_true(b$lower < b$estimate && b$estimate < b$upper)
})

test_that("p at 1 is refused as the plain model", {
  set.seed(5)
  x <- rweibull(60, 2, 100)
  e <- as.numeric(x < 150)
  expect_error(route(Surv(pmin(x, 150), e) ~ 1, lfp = TRUE), class = "mrrlife_not_identified")
})

test_that("the mixture reaches at least the best of 50 random starts, components ordered", {
  set.seed(21)
  life <- c(rweibull(60, 5, 30), rweibull(90, 1.5, 300))
  x <- pmin(life, 500)
  e <- as.numeric(life <= 500)
  ll <- function(q) {
    w <- plogis(q[1])
    sum(ifelse(e == 1,
               log(w * dweibull(x, exp(-q[3]), exp(q[2])) + (1 - w) * dweibull(x, exp(-q[5]), exp(q[4]))),
               log(w * pweibull(x, exp(-q[3]), exp(q[2]), lower.tail = FALSE) +
                     (1 - w) * pweibull(x, exp(-q[5]), exp(q[4]), lower.tail = FALSE))))
  }
  best <- -Inf
  for (i in 1:50) {
    s <- c(runif(1, -2, 2), runif(1, 2, 7), runif(1, -2, 0.5), runif(1, 2, 7), runif(1, -2, 0.5))
    o <- tryCatch(optim(s, function(q) { v <- suppressWarnings(ll(q)); if (is.finite(v)) -v else 1e10 },
                        control = list(maxit = 5000)), error = function(e) NULL)
    # spikes onto single failures (sigma shrunk to nothing) are not fits
    if (!is.null(o) && min(exp(o$par[c(3, 5)])) > 0.02) best <- max(best, -o$value)
  }
  fit <- route(Surv(x, e) ~ 1, data = data.frame(x = x, e = e), mixture = 2)
  expect_gte(fit$loglik, best - 1e-6)
  expect_equal(fit$loglik, ll(fit$theta[c(1, 2, 3, 4, 5)]), tolerance = 1e-10)
  expect_lt(coef(fit)[["eta1"]], coef(fit)[["eta2"]])
  # swapping the labels of the data's components gives the same ordered fit
  expect_equal(unname(quantile(fit, 0.5)),
               uniroot(function(t) predict(fit, t) - 0.5, c(1, 1000), tol = 1e-10)$root, tolerance = 1e-8)
  expect_error(route(Surv(x, e) ~ 1, data = data.frame(x = x[1:5], e = 1), mixture = 2), "at least 6 failures")
})

test_that("anova() and the common shape against survreg()", {
  set.seed(8)
  life <- c(rweibull(40, 2, 100), rweibull(40, 2.5, 170))
  d <- data.frame(h = pmin(life, 200), f = as.numeric(life <= 200), g = rep(c("A", "B"), each = 40))
  pooled <- mlfit(Surv(h, f) ~ 1, data = d)
  common <- route(Surv(h, f) ~ g, data = d, shape = "common")
  separate <- mlfit(Surv(h, f) ~ g, data = d)
  ctl <- survival::survreg.control(rel.tolerance = 1e-13)
  s_common <- survival::survreg(Surv(h, f) ~ g, data = d, control = ctl)
  # strata() found by name, as survreg() takes it
  s_sep <- local({
    strata <- survival::strata
    survival::survreg(Surv(h, f) ~ strata(g) + g, data = d, control = ctl)
  })
  expect_equal(common$loglik, s_common$loglik[2], tolerance = 1e-8)
  expect_equal(unname(common$parameters[, "beta"]), rep(1 / s_common$scale, 2), tolerance = 1e-6)
  expect_equal(unname(common$parameters[, "eta"]),
               exp(c(coef(s_common)[[1]], sum(coef(s_common)))), tolerance = 1e-6)
  a <- anova(separate, pooled, common)
  expect_identical(rownames(a), c("pooled", "common", "separate"))
  expect_identical(a$Df, c(2, 3, 4))
  l <- c(pooled$loglik, s_common$loglik[2], s_sep$loglik[2])
  expect_equal(a$Chisq[-1], 2 * diff(l), tolerance = 1e-6)
  expect_equal(a[["Pr(>Chisq)"]][-1], pchisq(2 * diff(l), 1, lower.tail = FALSE), tolerance = 1e-6)
  expect_error(anova(pooled, mlfit(Surv(h, f) ~ 1, data = d[-1, ])), "different units")
  expect_error(anova(pooled, mrr(Surv(h, f) ~ g, data = d)), "maximum-likelihood fit")
})

test_that("the hard data give a result or a clear message for every model", {
  d <- data.frame(x = hard$x, e = hard$event, g = rep(c("a", "b"), 50),
                  m = factor(ifelse(hard$event == 1, c("m1", "m2"), "c"), levels = c("c", "m1", "m2")))
  outcome <- function(expr) tryCatch({ force(expr); "ok" }, error = function(e) conditionMessage(e))
  res <- c(
    modes = outcome(utils::capture.output(print(route(Surv(x, m) ~ 1, data = d)))),
    modes_bounds = outcome(bounds(route(Surv(x, m) ~ 1, data = d), p = 0.1)),
    lfp = outcome(route(Surv(x, e) ~ 1, data = d, lfp = TRUE)),
    lfp_lognormal = outcome(route(Surv(x, e) ~ 1, data = d, lfp = TRUE, dist = "lognormal")),
    mixture = outcome(route(Surv(x, e) ~ 1, data = d, mixture = 2)),
    common = outcome(route(Surv(x, e) ~ g, data = d, shape = "common"))
  )
  for (r in res) expect_true(identical(r, "ok") || nchar(r) > 30, info = r)
  expect_match(res[["mixture"]], "6 failures at 6 different lives")
})

test_that("tidy() of a limited failure population and of a mixture: standard errors by the delta method", {
  set.seed(11)
  life <- ifelse(runif(3000) < 0.05, rweibull(3000, 1.8, 300), Inf)
  d <- data.frame(x = pmin(life, 800), e = as.numeric(life <= 800))
  fit <- route(Surv(x, e) ~ 1, data = d, lfp = TRUE)
  V <- vcov(fit)
  cf <- coef(fit)
  # eta = exp(mu), beta = exp(-ln sigma), p = plogis(logit p)
  se <- sqrt(diag(V)) * c(cf[["eta"]], cf[["beta"]], cf[["p"]] * (1 - cf[["p"]]))
  expect_equal(tidy(fit)$std.error, unname(se), tolerance = 1e-6)
  set.seed(21)
  life <- c(rweibull(60, 5, 30), rweibull(90, 1.5, 300))
  d <- data.frame(x = pmin(life, 500), e = as.numeric(life <= 500))
  mix <- route(Surv(x, e) ~ 1, data = d, mixture = 2)
  V <- vcov(mix)
  cf <- coef(mix)
  scale <- c(cf[["w"]] * (1 - cf[["w"]]), cf[["eta1"]], cf[["beta1"]], cf[["eta2"]], cf[["beta2"]])
  tab <- tidy(mix)
  expect_identical(tab$term, names(cf))
  expect_equal(tab$std.error, unname(sqrt(diag(V)) * scale), tolerance = 1e-6)
})

test_that("a limited failure population or a mixture of censored units is refused, saying which", {
  d <- data.frame(lo = c(NA, 10, 20, 30, 5, 12), hi = c(10, 20, 30, NA, 8, 12))
  expect_error(route(Surv(lo, hi, type = "interval2") ~ 1, data = d, lfp = TRUE),
               "`lfp = TRUE` takes exact failure times and right suspensions; the data hold 3 interval-censored units (positions 2, 3, 5), 1 left-censored unit (position 1)",
               fixed = TRUE)
  expect_error(route(Surv(lo, hi, type = "interval2") ~ 1, data = d, mixture = 2),
               "`mixture` takes exact failure times and right suspensions")
})
