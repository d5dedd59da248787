# Repairable systems: the MCF, NHPP fits, trend tests and their plots,
# against estimators written here from their definitions.

# Six systems: ties between systems (at 2 and 5), two repairs of system 1
# at 5, a failure at the end (system 5), a failure-terminated system (4,
# no end row) and a system without failures (6).
fleet <- data.frame(
  id = c(1, 1, 1, 1, 2, 2, 2, 3, 3, 3, 3, 4, 4, 5, 5, 5, 6),
  time = c(2, 5, 5, 9, 3, 5, 12, 1, 4, 8, 10, 6, 7, 2, 11, 11, 4),
  status = c(1, 1, 1, 0, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 1, 0, 0),
  g = rep(c("a", "b"), c(11, 6))
)

# Nelson's estimator and the Lawless-Nadeau variance, loop by loop.
nelson_reference <- function(d) {
  ids <- unique(d$id)
  end <- vapply(ids, function(i) {
    r <- d[d$id == i, ]
    if (any(r$status == 0)) r$time[r$status == 0] else max(r$time)
  }, 0)
  f <- d[d$status == 1, ]
  u <- sort(unique(f$time))
  Y <- vapply(u, function(x) sum(end >= x), 0)
  dN <- vapply(u, function(x) sum(f$time == x), 0)
  mu <- cumsum(dN / Y)
  v <- vapply(seq_along(u), function(k) {
    sum(vapply(seq_along(ids), function(i) {
      s <- 0
      for (l in seq_len(k)) {
        if (end[i] >= u[l]) {
          di <- sum(f$id == ids[i] & f$time == u[l])
          s <- s + (di - dN[l] / Y[l]) / Y[l]
        }
      }
      s^2
    }, 0))
  }, 0)
  data.frame(time = u, events = dN, at_risk = Y, mcf = mu, se = sqrt(v))
}

test_that("mcf() is Nelson's estimator with the Lawless-Nadeau standard error", {
  ref <- nelson_reference(fleet)
  m <- mcf(Surv(time, status) ~ 1, data = fleet, id = id, conf = 0.8)
  got <- as.data.frame(m)
  expect_equal(got$time, ref$time)
  expect_equal(got$events, ref$events)
  expect_equal(got$at_risk, ref$at_risk)
  expect_equal(got$mcf, ref$mcf, tolerance = 1e-13)
  expect_equal(got$se, ref$se, tolerance = 1e-12)
  z <- qnorm(0.9)
  expect_equal(got$lower, ref$mcf * exp(-z * ref$se / ref$mcf), tolerance = 1e-12)
  expect_equal(got$upper, ref$mcf * exp(z * ref$se / ref$mcf), tolerance = 1e-12)
  n <- as.data.frame(mcf(Surv(time, status) ~ 1, data = fleet, id = id, conf = 0.8,
                         method = "normal"))
  expect_equal(n$lower, ref$mcf - z * ref$se, tolerance = 1e-12)

  # groups against their own MCFs; rows in any order
  shuffled <- fleet[c(17, 5:1, 16:6), ]
  mg <- as.data.frame(mcf(Surv(time, status) ~ g, data = shuffled, id = id))
  for (l in c("a", "b")) {
    r <- nelson_reference(fleet[fleet$g == l, ])
    expect_equal(mg[mg$g == l, "mcf"], r$mcf, tolerance = 1e-13)
    expect_equal(mg[mg$g == l, "se"], r$se, tolerance = 1e-12)
  }

  # a larger random fleet, ties everywhere
  set.seed(3)
  big <- do.call(rbind, lapply(1:30, function(i) {
    t <- sort(sample(1:40, rpois(1, 4) + 1, replace = TRUE))
    data.frame(id = i, time = c(t, max(t) + sample(0:5, 1)), status = c(rep(1, length(t)), 0))
  }))
  r <- nelson_reference(big)
  got <- as.data.frame(mcf(Surv(time, status) ~ 1, data = big, id = id))
  expect_equal(got$mcf, r$mcf, tolerance = 1e-12)
  expect_equal(got$se, r$se, tolerance = 1e-10)
})

test_that("predict() reads the MCF's step; mcf_diff() adds the variances of two MCFs", {
  m <- mcf(Surv(time, status) ~ 1, data = fleet, id = id)
  t <- as.data.frame(m)
  p <- predict(m, time = c(0.5, 2, 4.5, 12))
  expect_equal(p$mcf, c(0, t$mcf[t$time == 2], t$mcf[t$time == 4], t$mcf[nrow(t)]))
  expect_equal(p$se[1], 0)
  expect_error(predict(m, time = 13), "must not pass the end of observation \\(12\\).*position 1")

  mg <- mcf(Surv(time, status) ~ g, data = fleet, id = id)
  dd <- mcf_diff(mg)
  ra <- nelson_reference(fleet[fleet$g == "a", ])
  rb <- nelson_reference(fleet[fleet$g == "b", ])
  # group b ends at 11: the difference stops there
  times <- sort(unique(c(ra$time, rb$time)))
  times <- times[times <= 11]
  step <- function(r, x) c(0, r$mcf)[findInterval(x, r$time) + 1]
  step_se <- function(r, x) c(0, r$se)[findInterval(x, r$time) + 1]
  expect_equal(dd$table$time, times)
  expect_equal(dd$table$difference, step(ra, times) - step(rb, times), tolerance = 1e-13)
  expect_equal(dd$table$se, sqrt(step_se(ra, times)^2 + step_se(rb, times)^2), tolerance = 1e-12)
  z <- qnorm(0.95)
  expect_equal(dd$table$lower, dd$table$difference - z * dd$table$se)
  # the same from two mcf() results
  d2 <- mcf_diff(mcf(Surv(time, status) ~ 1, data = fleet[fleet$g == "a", ], id = id),
                 mcf(Surv(time, status) ~ 1, data = fleet[fleet$g == "b", ], id = id))
  expect_equal(d2$table, dd$table)
  expect_equal(d2$statistic, dd$statistic)

  # the pseudo-score test, system by system
  ids <- unique(fleet$id)
  end <- c(9, 12, 10, 7, 11, 4)
  grp <- c("a", "a", "a", "b", "b", "b")
  f <- fleet[fleet$status == 1, ]
  u <- sort(unique(f$time))
  y1 <- vapply(u, function(x) sum(end >= x & grp == "a"), 0)
  y2 <- vapply(u, function(x) sum(end >= x & grp == "b"), 0)
  dmu <- vapply(u, function(x) sum(f$time == x), 0) / (y1 + y2)
  ui <- vapply(seq_along(ids), function(i) {
    w <- if (grp[i] == "a") y2 / (y1 + y2) else y1 / (y1 + y2)
    di <- vapply(u, function(x) sum(f$id == ids[i] & f$time == x), 0)
    s <- sum(w * (di - (end[i] >= u) * dmu))
    if (grp[i] == "a") s else -s
  }, 0)
  expect_equal(dd$statistic, sum(ui) / sqrt(sum(ui^2)), tolerance = 1e-12)
  expect_equal(dd$p_value, 2 * pnorm(-abs(dd$statistic)))
  expect_error(mcf_diff(m), "has 1 group")
})

test_that("the power law by ML matches its closed forms and the score equation", {
  t <- c(15, 42, 71, 98, 160, 210, 266, 350)
  one <- data.frame(time = c(t, 400), status = c(rep(1, 8), 0))
  f <- nhpp(Surv(time, status) ~ 1, data = one)
  beta <- 8 / sum(log(400 / t))
  expect_equal(coef(f), c(beta = beta, lambda = 8 / 400^beta), tolerance = 1e-13)
  loglik <- function(b, l, t, T) length(t) * log(l * b) + (b - 1) * sum(log(t)) - l * sum(T^b)
  expect_equal(as.numeric(logLik(f)), loglik(beta, 8 / 400^beta, t, 400), tolerance = 1e-12)
  expect_equal(summary(f)$beta_unbiased, beta * 7 / 8)
  # Crow's bounds: 2 n beta / betahat is chi-square on 2n degrees of freedom
  expect_equal(unname(confint(f, "beta", level = 0.9, method = "chisq")[1, ]),
               beta * 7 / 8 * qchisq(c(0.05, 0.95), 16) / (2 * 7))

  # failure-terminated: the last failure ends the observation
  ft <- nhpp(Surv(time, status) ~ 1, data = data.frame(time = t, status = 1))
  beta_ft <- 8 / sum(log(350 / t))
  expect_equal(coef(ft), c(beta = beta_ft, lambda = 8 / 350^beta_ft), tolerance = 1e-13)
  expect_equal(summary(ft)$beta_unbiased, beta_ft * 6 / 8)
  expect_equal(unname(confint(ft, "beta", level = 0.9, method = "chisq")[1, ]),
               beta_ft * qchisq(c(0.05, 0.95), 14) / 16)

  # several systems with their own ends: the score equation solved here
  f3 <- nhpp(Surv(time, status) ~ 1, data = fleet, id = id)
  ff <- fleet[fleet$status == 1, ]
  T <- c(9, 12, 10, 7, 11, 4)
  n <- nrow(ff)
  score <- function(b) n / b + sum(log(ff$time)) - n * sum(T^b * log(T)) / sum(T^b)
  b3 <- uniroot(score, c(0.1, 10), tol = 1e-14)$root
  expect_equal(coef(f3), c(beta = b3, lambda = n / sum(T^b3)), tolerance = 1e-9)
  expect_true(is.na(summary(f3)$beta_unbiased))
  expect_error(confint(f3, "beta", method = "chisq"), "one common end")

  # by group: each group's own fit
  fg <- nhpp(Surv(time, status) ~ g, data = fleet, id = id)
  for (l in c("a", "b")) {
    expect_equal(coef(fg)[l, ], coef(nhpp(Surv(time, status) ~ 1, data = fleet[fleet$g == l, ],
                                          id = id)))
  }
  pg <- predict(fg, time = 5)
  expect_equal(pg$events, unname(coef(fg)[, "lambda"] * 5^coef(fg)[, "beta"]), tolerance = 1e-12)

  # Fisher bounds: the observed information by numerical derivatives
  skip_if_not_installed("numDeriv")
  ll <- function(p) loglik(p[1], p[2], ff$time, T)
  cov <- solve(-numDeriv::hessian(ll, coef(f3)))
  expect_equal(unname(vcov(f3)), cov, tolerance = 1e-6)
  se <- sqrt(diag(cov))
  z <- qnorm(0.95)
  expect_equal(unname(confint(f3, level = 0.9)),
               unname(cbind(coef(f3) * exp(-z * se / coef(f3)), coef(f3) * exp(z * se / coef(f3)))),
               tolerance = 1e-6)
  # the MTBF's bounds by the delta method on the numerical gradient
  p <- unname(coef(f3))
  lm_inst <- function(p) -log(p[2] * p[1] * 8^(p[1] - 1))
  g <- numDeriv::grad(lm_inst, p)
  se_m <- sqrt(drop(g %*% cov %*% g))
  mt <- mtbf(f3, time = 8, conf = 0.9)
  expect_equal(mt$instantaneous, exp(lm_inst(p)), tolerance = 1e-12)
  expect_equal(mt$cumulative, 8 / (p[2] * 8^p[1]), tolerance = 1e-12)
  expect_equal(c(mt$inst_lower, mt$inst_upper), exp(lm_inst(p) + c(-1, 1) * z * se_m),
               tolerance = 1e-6)
  pr <- predict(f3, time = c(5, 8))
  expect_equal(pr$events, p[2] * c(5, 8)^p[1], tolerance = 1e-12)
})

test_that("the log-linear intensity is the maximum of its likelihood", {
  ff <- fleet[fleet$status == 1, ]
  T <- c(9, 12, 10, 7, 11, 4)
  ll <- function(p) sum(p[1] + p[2] * ff$time) - sum(exp(p[1]) * expm1(p[2] * T) / p[2])
  opt <- optim(c(0, 0.01), function(p) -ll(p), method = "BFGS",
               control = list(reltol = 1e-15, maxit = 1000, parscale = c(1, 0.01)))
  f <- nhpp(Surv(time, status) ~ 1, data = fleet, id = id, model = "log_linear")
  expect_equal(unname(coef(f)), opt$par, tolerance = 1e-5)
  expect_equal(as.numeric(logLik(f)), -opt$value, tolerance = 1e-10)
  expect_gte(as.numeric(logLik(f)), -opt$value - 1e-10)
  pr <- predict(f, time = 6)
  expect_equal(pr$events, exp(coef(f)[[1]]) * expm1(coef(f)[[2]] * 6) / coef(f)[[2]],
               tolerance = 1e-12)
  # one failure-terminated system whose failures grow apart: a falling intensity
  tt <- cumsum(seq(1, 10, length.out = 15))
  fl <- nhpp(Surv(time, status) ~ 1, data = data.frame(time = tt, status = 1),
             model = "log_linear")
  expect_lt(coef(fl)[["g1"]], 0)
  tm <- time_to_mtbf(fl, target = 3)
  expect_equal(mtbf(fl, time = tm$time)$instantaneous, 3, tolerance = 1e-12)
  skip_if_not_installed("numDeriv")
  ll1 <- function(p) sum(p[1] + p[2] * tt) - exp(p[1]) * expm1(p[2] * max(tt)) / p[2]
  expect_equal(unname(vcov(fl)), solve(-numDeriv::hessian(ll1, coef(fl))), tolerance = 1e-6)
})

test_that("Duane's least squares reproduces the published growth example", {
  hours <- c(10400, 26900, 43400, 66400, 89400, 130400, 163400, 232000, 242000, 340700)
  growth <- data.frame(hours = hours, status = 1)
  d <- nhpp(Surv(hours, status) ~ 1, data = growth, method = "duane")
  # A = 0.0023559, alpha = 0.33617 as published
  expect_equal(d$duane[["A"]], 0.0023559, tolerance = 2e-5)
  expect_equal(d$duane[["alpha"]], 0.33617, tolerance = 2e-5)
  ls <- lm(log(hours / seq_along(hours)) ~ log(hours))
  expect_equal(unname(coef(d)), c(1 - coef(ls)[[2]], exp(-coef(ls)[[1]])), tolerance = 1e-12)
  expect_error(vcov(d), "Duane")
  expect_true(all(is.na(predict(d, time = 1e5)$lower)))
  # the ML fit of the same data: failure-terminated closed form
  f <- nhpp(Surv(hours, status) ~ 1, data = growth)
  expect_equal(coef(f)[["beta"]], 10 / sum(log(340700 / hours)), tolerance = 1e-13)
  tm <- time_to_mtbf(f, target = c(50000, 80000), type = "cumulative")
  expect_equal(mtbf(f, time = tm$time)$cumulative, c(50000, 80000), tolerance = 1e-12)
  tm <- time_to_mtbf(f, target = 50000)
  expect_equal(mtbf(f, time = tm$time)$instantaneous, 50000, tolerance = 1e-12)
  expect_true(tm$lower < tm$time && tm$time < tm$upper)
})

test_that("the trend tests and the Cramér-von Mises test follow their formulas", {
  t <- c(15, 42, 71, 98, 160, 210, 266, 350)
  one <- data.frame(time = c(t, 400), status = c(rep(1, 8), 0))
  tt <- trend_test(Surv(time, status) ~ 1, data = one)
  u <- (sum(t) - 8 * 400 / 2) / (400 * sqrt(8 / 12))
  chi <- 2 * sum(log(400 / t))
  gaps <- diff(c(0, t))
  lr <- u / (sd(gaps) / mean(gaps))
  expect_equal(tt$statistic, c(u, chi, lr), tolerance = 1e-13)
  expect_equal(tt$df, c(NA, 16, NA))
  expect_equal(tt$p_value, c(2 * pnorm(-abs(u)), 2 * min(pchisq(chi, 16), pchisq(chi, 16, lower.tail = FALSE)),
                             2 * pnorm(-abs(lr))), tolerance = 1e-12)
  expect_equal(tt$direction, ifelse(c(u > 0, chi < 16, lr > 0), "worsening", "improving"))

  # several systems, one failure-terminated (its last failure not counted)
  tf <- trend_test(Surv(time, status) ~ 1, data = fleet, id = id)
  used <- list(c(2, 5, 5), c(3, 5), c(1, 4, 8), 6, c(2, 11), numeric(0))
  T <- c(9, 12, 10, 7, 11, 4)
  n <- lengths(used)
  u <- (sum(unlist(used)) - sum(n * T / 2)) / sqrt(sum(n * T^2 / 12))
  chi <- 2 * sum(log(rep(T, n) / unlist(used)))
  gaps <- unlist(lapply(used, function(x) diff(c(0, x))))
  expect_equal(tf$statistic, c(u, chi, u / (sd(gaps) / mean(gaps))), tolerance = 1e-13)
  expect_equal(tf$failures[1], 11)
  tg <- trend_test(Surv(time, status) ~ g, data = fleet, id = id)
  expect_equal(levels(tg$g), c("a", "b"))
  expect_equal(tg$statistic[tg$g == "b"],
               trend_test(Surv(time, status) ~ 1, data = fleet[fleet$g == "b", ], id = id)$statistic)

  # Cramér-von Mises: the statistic, and its critical value against draws
  # of power-law systems made here
  f <- nhpp(Surv(time, status) ~ 1, data = one)
  cv <- cvm_test(f, alpha = 0.1)
  b <- 7 / sum(log(400 / t))
  expect_equal(cv$statistic, 1 / 96 + sum(((t / 400)^b - (2 * 1:8 - 1) / 16)^2), tolerance = 1e-13)
  set.seed(5)
  c2 <- replicate(20000, {
    x <- sort(100 * runif(8)^(1 / 1.7))  # 8 failures of a power law before T = 100
    bb <- 7 / sum(log(100 / x))
    1 / 96 + sum(((x / 100)^bb - (2 * 1:8 - 1) / 16)^2)
  })
  expect_equal(cv$critical, unname(quantile(c2, 0.9)), tolerance = 0.03)
  expect_error(cvm_test(f, alpha = 0.07), "tabulated levels")
  expect_error(cvm_test(nhpp(Surv(time, status) ~ 1, data = fleet, id = id)), "one system")
})

test_that("bad recurrent data are refused with their positions", {
  cases <- list(
    list(d = data.frame(id = c(1, 1), time = c(-1, 5), status = c(1, 0)),
         msg = "must not be negative; -1 at position 1"),
    list(d = data.frame(id = c(1, 1, 2), time = c(6, 5, 3), status = c(1, 0, 0)),
         msg = "after its system's end: system 1 ends at 5, fails at 6 \\(position 1\\)"),
    list(d = data.frame(id = c(1, 1), time = c(2, Inf), status = c(1, 0)),
         msg = "no end.*position 2"),
    list(d = data.frame(id = c(1, 1, 1), time = c(2, 5, 6), status = c(1, 0, 0)),
         msg = "more than one end.*positions 2, 3"),
    list(d = data.frame(id = c(1, 1), time = c(2, NA), status = c(1, 0)),
         msg = "must not be missing \\(position 2\\)"),
    list(d = data.frame(id = c(1, NA), time = c(2, 3), status = c(1, 0)),
         msg = "`id` must not be missing \\(position 2\\)"),
    list(d = data.frame(id = c(1, 1), time = c(2, 3), status = c(1, 3)),
         msg = "status must be 1.*position 2")
  )
  for (case in cases) {
    expect_error(mcf(Surv(time, status) ~ 1, data = case$d, id = id), case$msg)
  }
  no_id <- data.frame(time = c(2, 5, 3, 7), status = c(1, 0, 1, 0))
  expect_error(mcf(Surv(time, status) ~ 1, data = no_id), "`id` is missing.*positions 2, 4")
  expect_error(mcf(Surv(time, status) ~ g, data = transform(fleet, g = c("a", g[-1])), id = id),
               NA)
  mixed <- fleet
  mixed$g[2] <- "b"
  expect_error(mcf(Surv(time, status) ~ g, data = mixed, id = id), "system 1 changes \\(position 2\\)")
  expect_error(mcf(Surv(time, status) ~ 1, data = fleet, id = id, level = 0.9),
               "unused argument: level")
  expect_error(nhpp(Surv(time, status) ~ 1, data = fleet, id = id, model = "log_linear",
                    method = "duane"), "power law only")
  # the power law's maximum needs failures before the end
  expect_error(nhpp(Surv(time, status) ~ 1, data = data.frame(time = c(5, 5), status = 1)),
               "no finite maximum")
  # no growth, no target
  expect_error(time_to_mtbf(nhpp(Surv(time, status) ~ 1, data = fleet, id = id), 10),
               "does not grow")
  # one system without id: its rows are the system
  single <- data.frame(time = c(3, 8, 8, 20), status = c(1, 1, 1, 0))
  m1 <- as.data.frame(mcf(Surv(time, status) ~ 1, data = single))
  expect_equal(m1$mcf, c(1, 3))
  expect_equal(m1$se, c(0, 0))
})

test_that("the repairable-system plots draw and leave the graphics state alone", {
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  old <- graphics::par(no.readonly = TRUE)
  mg <- mcf(Surv(time, status) ~ design, data = pump_repairs, id = pump)
  expect_identical(plot(mg), mg)
  expect_false(graphics::par("xlog"))
  f <- nhpp(Surv(time, status) ~ design, data = pump_repairs, id = pump)
  expect_identical(plot(f), f)
  expect_true(graphics::par("xlog") && graphics::par("ylog"))
  expect_silent(plot(f[[1]], type = "mtbf"))
  expect_error(plot(mg, band = NA), "`band` must be TRUE or FALSE")
  expect_error(plot(f, colour = 2), "unused argument: colour")
  now <- graphics::par(no.readonly = TRUE)
  expect_identical(now[c("mfrow", "mar", "cex", "col")], old[c("mfrow", "mar", "cex", "col")])
  skip_if_not_installed("ggplot2")
  expect_s3_class(ggplot2::autoplot(mg), "ggplot")
  expect_s3_class(ggplot2::autoplot(f, type = "mtbf"), "ggplot")
})

test_that("`id` is a column by name or string; a misspelt one and a bad choice are named", {
  ref <- as.data.frame(mcf(Surv(time, status) ~ 1, data = fleet, id = id))
  expect_equal(as.data.frame(mcf(Surv(time, status) ~ 1, data = fleet, id = "id")), ref)
  expect_equal(as.data.frame(mcf(Surv(time, status) ~ 1, data = fleet, id = fleet$id)), ref)
  for (f in list(mcf, nhpp, trend_test)) {
    expect_error(f(Surv(time, status) ~ 1, data = fleet, id = idd),
                 "`id = idd` is not a column of `data` nor a variable \\(the columns of `data`: .*id")
  }
  expect_error(mcf(Surv(time, status) ~ 1, data = fleet, id = id, method = "lg"),
               "`method` must be \"log\" or \"normal\", not \"lg\"")
  expect_error(nhpp(Surv(time, status) ~ 1, data = fleet, id = id, model = "weibull"),
               "`model` must be \"power_law\" or \"log_linear\"")
  f <- nhpp(Surv(time, status) ~ 1, data = fleet, id = id)
  expect_error(confint(f, method = "wald"), "`method` must be \"fisher\" or \"chisq\"")
  # Crow's bounds are on beta without naming it: the growth test, failure-terminated
  h <- c(10400, 26900, 43400, 66400, 89400, 130400, 163400, 232000, 242000, 340700)
  g <- nhpp(Surv(hours, status) ~ 1, data = data.frame(hours = h, status = 1))
  beta <- 10 / sum(log(h[10] / h[-10]))
  expect_equal(unname(confint(g, level = 0.9, method = "chisq")["beta", ]),
               beta * qchisq(c(0.05, 0.95), 18) / 20, tolerance = 1e-10)
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_error(plot(f, type = "duane"), "`type` must be \"events\" or \"mtbf\"")
})
