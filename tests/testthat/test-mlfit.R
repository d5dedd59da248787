# mlfit() and bounds(): agreement with survreg, likelihood-ratio and Fisher bounds, methods, hostile data.

ml_sets <- function() {
  sim <- function(seed, censored, dist) withr::with_seed(seed, {
    t <- if (dist == "weibull") rweibull(200, shape = 1.5, scale = 100) else rlnorm(200, 4, 0.8)
    # units still running at the time that leaves `censored` of them suspended
    at <- if (censored == 0) Inf else sort(t)[round(200 * (1 - censored))]
    list(x = pmin(t, at), event = as.numeric(t <= at))
  })
  sets <- list(
    shock = list(x = shock_absorber$distance, event = shock_absorber$status),
    alloy = list(x = alloy_fatigue$cycles, event = alloy_fatigue$status)
  )
  for (cen in c(0, 0.3, 0.6, 0.9)) for (dist in c("weibull", "lognormal"))
    sets[[sprintf("%s %.0f%% suspended", dist, 100 * cen)]] <- sim(100 * cen + 1, cen, dist)
  sets
}

test_that("estimates, log-likelihood and covariance agree with survreg", {
  for (nm in names(ml_sets())) for (dist in c("weibull", "lognormal")) {
    d <- ml_sets()[[nm]]
    label <- paste(nm, dist)
    fit <- mlfit(d$x, d$event, dist = dist)
    ref <- ml_survreg(d$x, d$event, dist)
    expect_equal(unname(fit$location_scale), c(ref$mu, ref$sigma), tolerance = 1e-8, label = label)
    expect_equal(as.numeric(logLik(fit)), ref$loglik, tolerance = 1e-8, label = label)
    expect_equal(unname(vcov(fit, scale = "location_scale")), ref$cov, tolerance = 1e-6,
                 label = label)
    par <- if (dist == "weibull") c(eta = exp(ref$mu), beta = 1 / ref$sigma)
           else c(mu = ref$mu, sigma = ref$sigma)
    expect_equal(coef(fit), par, tolerance = 1e-8, label = label)
  }
})

test_that("likelihood-ratio bounds agree with a profile likelihood solved in R", {
  for (nm in c("shock", "weibull 60% suspended", "lognormal 30% suspended")) {
    d <- ml_sets()[[nm]]
    for (dist in c("weibull", "lognormal")) {
      fit <- mlfit(d$x, d$event, dist = dist)
      ref <- ml_survreg(d$x, d$event, dist)
      se <- sqrt(ref$cov[1, 1])
      for (conf in c(0.8, 0.95)) {
        label <- sprintf("%s %s conf %g", nm, dist, conf)
        p <- c(0.01, 0.1, 0.5, 0.9)
        got <- bounds(fit, p = p, conf = conf)
        for (i in seq_along(p)) {
          q <- ml_q(p[i], dist)
          want <- ml_lr_r(ref, d$x, d$event, dist, ref$mu + ref$sigma * q,
                          function(v, s) v - exp(s) * q, conf, 2 * se)
          expect_equal(c(got$lower[i], got$upper[i]), exp(want), tolerance = 1e-6,
                       label = paste(label, "p", p[i]))
        }
        time <- quantile(d$x, c(0.1, 0.5, 0.95), names = FALSE)
        got <- bounds(fit, time = time, conf = conf)
        surv <- function(z) if (dist == "weibull") exp(-exp(z)) else pnorm(z, lower.tail = FALSE)
        for (i in seq_along(time)) {
          z_hat <- (log(time[i]) - ref$mu) / ref$sigma
          want <- ml_lr_r(ref, d$x, d$event, dist, z_hat,
                          function(v, s) log(time[i]) - exp(s) * v, conf, 0.5)
          expect_equal(c(got$upper[i], got$lower[i]), surv(want), tolerance = 1e-6,
                       label = paste(label, "time", time[i]))
          expect_equal(got$estimate[i], surv(z_hat), tolerance = 1e-8)
        }
        # the parameters: the location by its own profile, ln sigma with mu maximised out
        mu_b <- ml_lr_r(ref, d$x, d$event, dist, ref$mu, function(v, s) v, conf, 2 * se)
        s_b <- ml_lr_r(ref, d$x, d$event, dist, log(ref$sigma), NULL, conf,
                       2 * sqrt(ref$cov[2, 2]))
        want <- if (dist == "weibull") rbind(exp(mu_b), rev(exp(-s_b))) else rbind(mu_b, exp(s_b))
        expect_equal(unname(confint(fit, level = conf)), unname(want), tolerance = 1e-6,
                     label = label)
      }
    }
  }
})

test_that("Fisher bounds are the delta method on survreg's covariance", {
  d <- ml_sets()[["lognormal 60% suspended"]]
  for (dist in c("weibull", "lognormal")) {
    fit <- mlfit(d$x, d$event, dist = dist)
    ref <- ml_survreg(d$x, d$event, dist)
    V <- ref$cov
    z <- qnorm(0.95)
    p <- c(0.001, 0.1, 0.5, 0.99)
    q <- ml_q(p, dist)
    w <- ref$mu + ref$sigma * q
    se <- sqrt(V[1, 1] + 2 * ref$sigma * q * V[1, 2] + (ref$sigma * q)^2 * V[2, 2])
    got <- bounds(fit, p = p, method = "fisher")
    expect_equal(got, data.frame(p = p, estimate = exp(w), lower = exp(w - z * se),
                                 upper = exp(w + z * se)), tolerance = 1e-7, label = dist,
                 ignore_attr = bounds_kind)
    # reliability on the log-odds scale, derivatives by central differences
    time <- c(20, 60, 150)
    R <- function(mu, s, t) {
      zz <- (log(t) - mu) / exp(s)
      if (dist == "weibull") exp(-exp(zz)) else pnorm(zz, lower.tail = FALSE)
    }
    u <- function(mu, s, t) qlogis(R(mu, s, t))
    h <- 1e-6
    s_hat <- log(ref$sigma)
    g_mu <- (u(ref$mu + h, s_hat, time) - u(ref$mu - h, s_hat, time)) / (2 * h)
    g_s <- (u(ref$mu, s_hat + h, time) - u(ref$mu, s_hat - h, time)) / (2 * h)
    se <- sqrt(g_mu^2 * V[1, 1] + 2 * g_mu * g_s * V[1, 2] + g_s^2 * V[2, 2])
    u0 <- u(ref$mu, s_hat, time)
    z <- qnorm(0.975)
    got <- bounds(fit, time = time, conf = 0.95, method = "fisher")
    expect_equal(got, data.frame(time = time, estimate = plogis(u0), lower = plogis(u0 - z * se),
                                 upper = plogis(u0 + z * se)), tolerance = 1e-6, label = dist,
                 ignore_attr = bounds_kind)
    ci <- confint(fit, level = 0.9, method = "fisher")
    z <- qnorm(0.95)
    b_mu <- ref$mu + c(-1, 1) * z * sqrt(V[1, 1])
    b_s <- s_hat + c(-1, 1) * z * sqrt(V[2, 2])
    want <- if (dist == "weibull") rbind(eta = exp(b_mu), beta = rev(exp(-b_s)))
            else rbind(mu = b_mu, sigma = exp(b_s))
    expect_equal(unname(ci), unname(want), tolerance = 1e-7)
    expect_identical(dimnames(ci), list(rownames(want), c("5 %", "95 %")))
  }
})

test_that("methods: coef, vcov on both scales, logLik with AIC, BIC and nobs", {
  fit <- with(shock_absorber, mlfit(distance, status))
  ref <- ml_survreg(shock_absorber$distance, shock_absorber$status, "weibull")
  expect_named(coef(fit), c("eta", "beta"))
  # eta = exp(mu), beta = exp(-ln sigma): the delta method on survreg's matrix
  J <- diag(c(exp(ref$mu), -1 / ref$sigma))
  expect_equal(unname(vcov(fit)), J %*% ref$cov %*% J, tolerance = 1e-6)
  expect_identical(dimnames(vcov(fit)), list(c("eta", "beta"), c("eta", "beta")))
  ln <- with(shock_absorber, mlfit(distance, status, dist = "lognormal"))
  expect_named(coef(ln), c("mu", "sigma"))
  expect_equal(vcov(ln)[2, 2], ln$cov[2, 2] * coef(ln)[["sigma"]]^2)
  expect_identical(nobs(fit), 38L)
  expect_equal(AIC(fit), -2 * ref$loglik + 4, tolerance = 1e-10)
  expect_equal(BIC(fit), -2 * ref$loglik + 2 * log(38), tolerance = 1e-10)
  expect_equal(attr(logLik(fit), "df"), 2L)
  expect_output(print(fit), "Maximum likelihood: two-parameter Weibull\n38 units: 11 failures, 27 suspensions")
  expect_output(print(summary(fit)), "95 % likelihood-ratio intervals")
  expect_identical(rownames(confint(fit, "beta")), "beta")
  expect_identical(confint(fit, 2), confint(fit, "beta"))
  expect_error(confint(fit, "shape"), "`parm` must name parameters of the fit (eta, beta)",
               fixed = TRUE)
  expect_error(confint(fit, level = 1), "`level` must be a single number between 0 and 1")
})

test_that("mlfit() checks its input with the messages of mrr()", {
  x <- c(10, 20, 30, 40)
  e <- c(1, 1, 0, 1)
  cases <- list(
    list(x = letters[1:4], event = e), list(x = c(10, NA, 30, 40), event = e),
    list(x = c(10, 0, 30, -1), event = e), list(x = x, event = c(1, 1, 0)),
    list(x = x, event = c(1, 1, 2, 1)), list(x = x, event = c(0, 0, 0, 1)),
    list(x = x, event = c(0, 0, 0, 1), dist = "lognormal")
  )
  for (cs in cases) {
    want <- failure_of(do.call(mrr, cs))$message
    expect_error(do.call(mlfit, cs), want, fixed = TRUE)
  }
  expect_error(mlfit(c(10, 10, 30, 40), c(1, 1, 0, 0)),
               "`x`: all failures have the same life value, so the likelihood has no finite maximum",
               fixed = TRUE)
  expect_error(mlfit(x, e, dist = "gumbel"), "`dist` must be one of", fixed = TRUE)
  # one failure among many suspensions
  expect_error(mlfit(1:1000, c(1, rep(0, 999))),
               "`event` marks 1 failure; a two-parameter Weibull fit needs at least 2", fixed = TRUE)
})

test_that("the entry points refuse what has no maximum or is malformed", {
  call_fit <- function(x, event, dist = 0L) .Call("mlFit", x, event, dist, PACKAGE = "mrrlife")
  call_bounds <- function(start = c(3, 0.5), kind = 0L, values = 0, conf = 0.9)
    .Call("mlBounds", c(10, 20, 30, 40), c(1, 1, 0, 1), 0L, start, kind, values, conf,
          PACKAGE = "mrrlife")
  cases <- list(
    list(quote(call_fit(c(10, 20), c(1, 0))), "fewer than two failures: the likelihood has no finite maximum"),
    list(quote(call_fit(numeric(), numeric())), "fewer than two failures"),
    list(quote(call_fit(c(5, 5, 9), c(1, 1, 0))), "all failures have the same life value"),
    list(quote(call_fit(c(5, -1, 9), c(1, 1, 1))), "'x' must hold positive, finite life values"),
    list(quote(call_fit(c(5, NaN, 9), c(1, 1, 1))), "'x' must hold positive, finite life values"),
    list(quote(call_fit(c(5, 7, 9), c(1, 0.5, 1))), "'event' must be 1 (failure) or 0 (suspension)"),
    list(quote(call_fit(c(5, 7, 9), c(1, 1))), "'x' and 'event' must have the same length"),
    list(quote(call_fit(c(5, 7, 9), c(1, 1, 1), 2L)), "'dist' must be 0 (Weibull) or 1 (lognormal)"),
    list(quote(call_fit(c(5, 7, 9), c(1, 1, 1), integer())), "'dist' must have at least one element"),
    list(quote(call_fit("a", 1)), "not compatible with REALSXP"),
    list(quote(call_bounds(start = c(3, 0))), "'start' must hold a finite location and a positive, finite scale"),
    list(quote(call_bounds(start = 3)), "'start' must hold a location and a scale"),
    list(quote(call_bounds(kind = 3L)), "'kind' must be 0 (life), 1 (reliability) or 2 (scale)"),
    list(quote(call_bounds(values = Inf)), "'values' must be finite"),
    list(quote(call_bounds(conf = 1)), "'conf' must be between 0 and 1"),
    list(quote(call_bounds(conf = c(0.9, 0.8))), "expecting a single value")
  )
  for (cs in cases) expect_error(eval(cs[[1]]), cs[[2]], fixed = TRUE, label = deparse(cs[[1]]))
  # a start away from the maximum still gives the bounds at the maximum
  expect_equal(call_bounds(start = c(1, 3)), call_bounds(start = c(3.4, 0.4)), tolerance = 1e-10)
})

test_that("hostile data: extreme and scaled lives, n = 2, ties, n = 1e6", {
  x <- shock_absorber$distance
  e <- shock_absorber$status
  for (dist in c("weibull", "lognormal")) {
    base <- mlfit(x, e, dist = dist)
    b0 <- bounds(base, p = c(0.01, 0.5))
    # lives near 1e-300 and 1e300, and a change of unit: the location moves
    # by ln(k), the shape stays, the bounds on life scale
    for (k in c(1e-304, 1e6, 1e295)) {
      fit <- mlfit(x * k, e, dist = dist)
      expect_equal(fit$location_scale[["mu"]], base$location_scale[["mu"]] + log(k),
                   tolerance = 1e-12, label = paste(dist, k))
      expect_equal(fit$location_scale[["sigma"]], base$location_scale[["sigma"]], tolerance = 1e-9)
      expect_equal(bounds(fit, p = c(0.01, 0.5))[, -1], b0[, -1] * k, tolerance = 1e-8,
                   ignore_attr = bounds_kind)
      expect_equal(bounds(fit, time = 2e4 * k)[, -1], bounds(base, time = 2e4)[, -1],
                   tolerance = 1e-8)
    }
    # two failures; tied failures among others
    for (d in list(list(x = c(3, 8), e = c(1, 1)),
                   list(x = c(2, 5, 5, 5, 9, 9, 12), e = c(1, 1, 1, 0, 1, 0, 0)))) {
      ref <- ml_survreg(d$x, d$e, dist)
      fit <- mlfit(d$x, d$e, dist = dist)
      expect_equal(unname(fit$location_scale), c(ref$mu, ref$sigma), tolerance = 1e-8)
      expect_equal(fit$loglik, ref$loglik, tolerance = 1e-8)
    }
  }
  # a million lognormal lives: the complete-sample maximum is closed-form
  y <- withr::with_seed(7, rnorm(1e6, 5, 2))
  fit <- mlfit(exp(y), dist = "lognormal")
  expect_equal(unname(fit$location_scale), c(mean(y), sqrt(mean((y - mean(y))^2))),
               tolerance = 1e-10)
  # a million censored Weibull lives: the score equations hold at the fit
  t <- withr::with_seed(8, rweibull(1e6, 0.7, 5e4))
  ev <- as.numeric(t < 1e5)
  t <- pmin(t, 1e5)
  fit <- mlfit(t, ev)
  b <- fit$parameters[["beta"]]
  eta <- fit$parameters[["eta"]]
  r <- sum(ev)
  expect_equal(eta, (sum(t^b) / r)^(1 / b), tolerance = 1e-9)
  # d ll / d beta, per failure
  expect_lt(abs(1 / b + mean(log(t[ev == 1])) - sum(t^b * log(t)) / sum(t^b)), 1e-9)
})

test_that("bounds() checks its arguments and serves mrr() fits with pivotal()", {
  ml <- with(shock_absorber, mlfit(distance, status))
  expect_error(bounds(ml, p = 0.1, time = 100), "give either `p`")
  expect_error(bounds(ml, p = c(0.1, 1)), "`p` must hold unreliabilities between 0 and 1")
  expect_error(bounds(ml, time = c(100, 0)), "`time` must hold positive, finite times")
  expect_error(bounds(ml, conf = 90), "`conf` must be a single number between 0 and 1")
  expect_error(bounds(ml, method = "wald"), '`method` must be "lr" or "fisher"', fixed = TRUE)
  expect_identical(bounds(ml)$p, c(0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 0.8, 0.9, 0.95, 0.99))
  expect_named(bounds(ml, time = 1e4), c("time", "estimate", "lower", "upper"))
  rr <- with(shock_absorber, mrr(distance, status))
  expect_equal(bounds(rr, p = c(0.1, 0.5), conf = 0.8, S = 500, seed = 3),
               pivotal(rr, S = 500, seed = 3, conf = 0.8, p = c(0.1, 0.5),
                       progress = FALSE)$bounds, tolerance = 0, ignore_attr = bounds_kind)
  expect_error(bounds(rr, time = 1e4), "pivotal bounds are on life only")
})

test_that("plot() draws an ml fit on the probability paper of mrr() fits", {
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  for (dist in c("weibull", "lognormal")) {
    fit <- with(shock_absorber, mlfit(distance, status, dist = dist))
    expect_identical(fit$line, c(c0 = fit$location_scale[["mu"]], c1 = fit$location_scale[["sigma"]]))
    expect_equal(fit$data$rank[fit$data$event == 1], medianRank(shock_absorber$status))
    expect_silent(res <- plot(fit))
    expect_identical(res, fit)
    expect_true(graphics::par("xlog"))
  }
})
