# bounds(): one-sided bounds for every fit class, the "life_bounds" result, the
# Fisher scale on reliability, and the arguments it refuses.

sides_fits <- function() {
  set.seed(11)
  n <- 600
  life <- ifelse(runif(n) < 0.1, rweibull(n, shape = 1.5, scale = 400), Inf)
  d <- data.frame(hours = pmin(life, 1000), failed = life <= 1000)
  list(
    ml = with(shock_absorber, mlfit(distance, status)),
    ml_normal = with(shock_absorber, mlfit(distance, status, dist = "normal")),
    mrr = with(shock_absorber, mrr(distance, status)),
    weibayes = weibayes(c(500, 800, 1200, 1500, 1500), event = c(0, 1, 0, 0, 0), beta = 2),
    modes = mrrlife:::route_mlfit(Surv(distance, failure_mode) ~ 1, data = shock_absorber),
    lfp = mrrlife:::route_mlfit(Surv(hours, failed) ~ 1, data = d, lfp = TRUE)
  )
}

grouped_fits <- function() {
  set.seed(21)
  life <- c(rweibull(15, 2, 100), rweibull(15, 3, 150))
  d <- data.frame(hours = pmin(life, 160), failed = life <= 160,
                  line = rep(c("east", "west"), each = 15))
  mlfit(Surv(hours, failed) ~ line, data = d)
}

test_that("a one-sided bound at conf is the side of the two-sided bounds at 2 conf - 1", {
  fits <- sides_fits()
  cases <- list(
    list(fit = "ml", args = list(p = c(0.01, 0.1, 0.5)), method = "lr", floor = 0),
    list(fit = "ml", args = list(time = c(5000, 20000)), method = "lr"),
    list(fit = "ml", args = list(p = c(0.01, 0.1), method = "fisher"), method = "fisher", floor = 0),
    list(fit = "ml", args = list(time = 2e4, method = "fisher", scale = "z"), method = "fisher"),
    list(fit = "ml_normal", args = list(p = c(0.01, 0.5)), method = "lr", floor = -Inf),
    list(fit = "mrr", args = list(p = c(0.1, 0.5), S = 1000, seed = 5), method = "pivotal",
         floor = 0),
    list(fit = "weibayes", args = list(p = c(0.01, 0.1)), method = "chi-square", floor = 0),
    list(fit = "weibayes", args = list(time = 1000), method = "chi-square"),
    list(fit = "modes", args = list(p = 0.1), method = "lr", floor = 0),
    list(fit = "modes", args = list(time = 2e4, method = "fisher"), method = "fisher"),
    list(fit = "lfp", args = list(p = 0.05, method = "fisher"), method = "fisher", floor = 0),
    list(fit = "lfp", args = list(time = 500), method = "lr")
  )
  conf <- 0.95
  for (case in cases) {
    fit <- fits[[case$fit]]
    label <- paste(case$fit, names(case$args)[1], case$method)
    two <- do.call(bounds, c(list(fit, conf = 2 * conf - 1, sides = "two"), case$args))
    lower <- do.call(bounds, c(list(fit, conf = conf, sides = "lower"), case$args))
    upper <- do.call(bounds, c(list(fit, conf = conf, sides = "upper"), case$args))
    on_life <- !is.null(case$args$p)
    expect_equal(lower$lower, two$lower, tolerance = 1e-9, label = label)
    expect_equal(upper$upper, two$upper, tolerance = 1e-9, label = label)
    expect_equal(lower$estimate, two$estimate, label = label)
    # the side not asked for is the end of the range of the quantity
    expect_identical(lower$upper, rep(if (on_life) Inf else 1, nrow(two)), label = label)
    expect_identical(upper$lower, rep(if (on_life) case$floor else 0, nrow(two)), label = label)
    for (b in list(lower, upper)) {
      expect_s3_class(b, "life_bounds")
      expect_identical(attr(b, "conf"), conf, label = label)
      expect_identical(attr(b, "method"), case$method, label = label)
    }
    expect_identical(c(attr(two, "sides"), attr(lower, "sides"), attr(upper, "sides")),
                     c("two", "lower", "upper"), label = label)
  }
})

test_that("one-sided ML bounds sit where the normal quantile and the signed root put them", {
  ml <- with(shock_absorber, mlfit(distance, status))
  ref <- ml_survreg(shock_absorber$distance, shock_absorber$status, "weibull")
  conf <- 0.95
  # Fisher: ln t_p - qnorm(conf) se, se by the delta method from vcov on (mu, ln sigma)
  q <- log(-log(1 - 0.1))
  V <- vcov(ml, scale = "location_scale")
  w <- ref$mu + ref$sigma * q
  se <- sqrt(V[1, 1] + 2 * ref$sigma * q * V[1, 2] + (ref$sigma * q)^2 * V[2, 2])
  got <- bounds(ml, p = 0.1, conf = conf, method = "fisher", sides = "lower")
  expect_equal(got$lower, exp(w - qnorm(conf) * se), tolerance = 1e-6)
  # likelihood ratio: the profile lies qnorm(conf)^2 / 2 below its maximum
  got <- bounds(ml, p = 0.1, conf = conf, sides = "upper")
  prof <- ml_profile_r(function(s) log(got$upper) - exp(s) * q, shock_absorber$distance,
                       shock_absorber$status, "weibull", log(ref$sigma))
  expect_equal(ref$loglik - prof, qnorm(conf)^2 / 2, tolerance = 1e-6)
  expect_gt(got$upper, exp(w))
})

# the density of the standardised life
dnorm_or_sev <- function(z, dist) if (dist == "weibull") exp(z - exp(z)) else dnorm(z)

test_that("Fisher bounds on reliability on the z scale map the Wald interval on z", {
  t <- c(3000, 10000, 25000, 40000)
  for (dist in c("weibull", "lognormal")) {
    ml <- with(shock_absorber, mlfit(distance, status, dist = dist))
    par <- coef(ml)
    if (dist == "weibull") {
      mu <- log(par[["eta"]]); sigma <- 1 / par[["beta"]]
      surv <- function(z) exp(-exp(z))
    } else {
      mu <- par[["mu"]]; sigma <- par[["sigma"]]
      surv <- function(z) pnorm(z, lower.tail = FALSE)
    }
    # the covariance of (mu, ln sigma) from that of the parameters by the delta method
    J <- if (dist == "weibull") diag(c(1 / par[["eta"]], -1 / par[["beta"]])) else diag(c(1, 1 / sigma))
    V <- J %*% vcov(ml) %*% t(J)
    z <- (log(t) - mu) / sigma
    se <- sqrt(V[1, 1] / sigma^2 + 2 * z * V[1, 2] / sigma + z^2 * V[2, 2])
    for (conf in c(0.8, 0.95)) {
      h <- qnorm((1 + conf) / 2) * se
      got <- bounds(ml, time = t, conf = conf, method = "fisher", scale = "z")
      expect_equal(got$estimate, surv(z), tolerance = 1e-10, label = dist)
      expect_equal(got$lower, surv(z + h), tolerance = 1e-6, label = dist)
      expect_equal(got$upper, surv(z - h), tolerance = 1e-6, label = dist)
      expect_identical(attr(got, "scale"), "z")
      # the default stays the interval on the log-odds, which differs in the tails
      logit <- bounds(ml, time = t, conf = conf, method = "fisher")
      expect_identical(attr(logit, "scale"), "logit")
      u <- qlogis(surv(z))
      hu <- qnorm((1 + conf) / 2) * se * abs(dnorm_or_sev(z, dist) / (surv(z) * (1 - surv(z))))
      expect_equal(logit$lower, plogis(u - hu), tolerance = 1e-6, label = dist)
      expect_gt(max(abs(logit$lower - got$lower) / (1 - got$lower)), 0.01)
    }
  }
})

test_that("the result says what it holds: print, subsets, as.data.frame and rbind keep it", {
  ml <- with(shock_absorber, mlfit(distance, status))
  b <- bounds(ml, p = c(0.01, 0.1, 0.5))
  expect_output(print(b), "^90 % two-sided likelihood-ratio bounds on life\n +p +estimate")
  expect_output(print(bounds(ml, time = 1e4, method = "fisher", scale = "z", sides = "lower",
                             conf = 0.95)),
                "95 % one-sided lower Fisher-matrix bound on reliability (Wald on the z scale)",
                fixed = TRUE)
  expect_output(print(bounds(with(shock_absorber, mrr(distance, status)), p = 0.1, S = 500,
                             seed = 1, sides = "upper")),
                "90 % one-sided upper pivotal bound on life", fixed = TRUE)
  kept <- list(conf = 0.9, method = "lr", sides = "two")
  sub <- b[b$p > 0.05, ]
  expect_s3_class(sub, "life_bounds")
  expect_identical(attributes(sub)[names(kept)], kept)
  expect_identical(sub$p, c(0.1, 0.5))
  expect_identical(b[["lower"]], b$lower)
  df <- as.data.frame(b)
  expect_identical(class(df), "data.frame")
  expect_identical(attributes(df)[names(kept)], kept)
  expect_equal(df, data.frame(p = b$p, estimate = b$estimate, lower = b$lower, upper = b$upper),
               ignore_attr = bounds_kind)
  # a stack of one kind keeps it; a stack of kinds does not claim one
  two <- rbind(b, bounds(ml, p = 0.9))
  expect_s3_class(two, "life_bounds")
  expect_identical(two$p, c(0.01, 0.1, 0.5, 0.9))
  mixed <- rbind(lr = bounds(ml, p = 0.1), fisher = bounds(ml, p = 0.1, method = "fisher"))
  expect_identical(class(mixed), "data.frame")
  expect_null(attr(mixed, "method"))
  expect_identical(rownames(mixed), c("lr", "fisher"))
  # fits by group: each group's bounds say what they hold
  fits <- grouped_fits()
  by <- bounds(fits, p = 0.1, conf = 0.95, sides = "lower", method = "fisher")
  for (g in by) expect_identical(attributes(g)[names(kept)],
                                 list(conf = 0.95, method = "fisher", sides = "lower"))
})

test_that("bounds() refuses arguments it does not use, naming them", {
  fits <- sides_fits()
  for (nm in c("ml", "mrr", "weibayes", "modes", "lfp")) {
    fit <- fits[[nm]]
    expect_error(bounds(fit, p = 0.1, level = 0.95), "`level`.*`conf`", label = nm)
    expect_error(bounds(fit, times = 500), "unused argument of bounds\\(\\): times \\(did you mean `time`\\?\\)",
                 label = nm)
    expect_error(bounds(fit, p = 0.1, sids = "lower"), "sids (did you mean `sides`?)",
                 fixed = TRUE, label = nm)
    expect_error(bounds(fit, p = 0.1, sides = "both"), "`sides` must be", label = nm)
    expect_error(bounds(fit, p = 0.1, scale = "z"), "`scale` applies to Fisher bounds",
                 label = nm)
    if (nm != "weibayes") {
      expect_error(bounds(fit, p = 0.1, sides = "lower", conf = 0.5),
                   "`conf` must be above 0.5 for a one-sided bound", label = nm)
    }
  }
  ml <- fits$ml
  expect_error(bounds(ml, p = 0.1, methd = "fisher"), "methd (did you mean `method`?)", fixed = TRUE)
  expect_error(bounds(ml, p = 0.1, S = 100), "`S`.*pivotal bounds")
  expect_error(bounds(ml, p = 0.1, method = "fisher", scale = "z"), "on reliability")
  expect_error(bounds(ml, time = 1e4, scale = "z"), "method = \"fisher\"", fixed = TRUE)
  expect_error(bounds(ml, time = 1e4, method = "fisher", scale = "probit"), "`scale` must be")
  expect_error(bounds(fits$mrr, p = 0.1, method = "lr"), "`method` applies to maximum-likelihood")
  fs <- grouped_fits()
  expect_error(bounds(fs, p = 0.1, seed = 1), "`seed` applies")
  expect_error(bounds(fs, p = 0.1, level = 0.9), "`level`")
})
