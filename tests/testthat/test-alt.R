# Accelerated life models: fits against survreg() with the transformed
# covariates, bounds against the delta method and against profiles of a
# likelihood written here, a published example, refusals, methods, plots.

k_B <- 8.617333262e-5
alt_control <- survival::survreg.control(rel.tolerance = 1e-13, maxiter = 200)

# Three temperatures by two voltages, Weibull lives, Type I censoring.
alt_data <- function(n_per = 6, seed = 1, censor = 3000) {
  set.seed(seed)
  d <- expand.grid(rep = seq_len(n_per), temp = c(85, 105, 125), volt = c(5, 10))
  x <- 1 / (k_B * (d$temp + 273.15))
  t <- exp(-4.5 + 0.45 * x - 1.2 * log(d$volt)) * rweibull(nrow(d), 1.8)
  d$time <- pmin(t, censor)
  d$failed <- t <= censor
  d
}

# survreg() formulas with the transformed covariates of each model.
alt_cases <- list(
  arrhenius = list(alt = Surv(time, failed) ~ arrhenius(temp),
                   sr = Surv(time, failed) ~ I(1 / (8.617333262e-5 * (temp + 273.15))), sign = c(1, 1)),
  peck = list(alt = Surv(time, failed) ~ arrhenius(temp) + inverse_power(volt),
              sr = Surv(time, failed) ~ I(1 / (8.617333262e-5 * (temp + 273.15))) + log(volt),
              sign = c(1, 1, -1)),
  eyring = list(alt = Surv(time, failed) ~ eyring(temp),
                sr = Surv(time, failed) ~ I(1 / (8.617333262e-5 * (temp + 273.15))) + offset(-log(temp + 273.15)),
                sign = c(1, 1)),
  loglinear = list(alt = Surv(time, failed) ~ temp + factor(volt),
                   sr = Surv(time, failed) ~ temp + factor(volt), sign = c(1, 1, 1))
)

test_that("fits, use-level lives and Fisher bounds agree with survreg on the transformed covariates", {
  d <- alt_data()
  use <- data.frame(temp = 45, volt = 5)
  z <- qnorm(0.95)
  for (case in names(alt_cases)) for (dist in c("weibull", "lognormal", "exponential")) {
    cs <- alt_cases[[case]]
    lab <- paste(case, dist)
    fit <- alt_fit(cs$alt, data = d, dist = dist)
    sr <- survival::survreg(cs$sr, data = d, dist = dist, control = alt_control)
    k <- length(coef(sr))
    expect_equal(unname(coef(fit)[1:k]), unname(coef(sr) * cs$sign), tolerance = 1e-8, label = lab)
    shape <- switch(dist, weibull = c(beta = 1 / sr$scale), lognormal = c(sigma = sr$scale),
                    exponential = NULL)
    if (!is.null(shape)) {
      expect_equal(coef(fit)[k + 1], shape, tolerance = 1e-8, label = lab)
    } else {
      expect_length(coef(fit), k)
    }
    expect_equal(as.numeric(logLik(fit)), sr$loglik[2], tolerance = 1e-8, label = lab)
    expect_equal(unname(sqrt(diag(vcov(fit)))[1:k]), unname(sqrt(diag(vcov(sr)))[1:k]),
                 tolerance = 1e-6, label = lab)
    p <- c(0.01, 0.1, 0.5)
    # predict.survreg() leaves the formula's offset out for new data: added here
    off <- if (case == "eyring") -log(use$temp + 273.15) else 0
    expect_equal(unname(predict(fit, use, p = p)),
                 unname(drop(predict(sr, use, type = "quantile", p = p))) * exp(off), tolerance = 1e-8,
                 label = lab)
    uq <- predict(sr, use, type = "uquantile", p = p, se.fit = TRUE)
    b <- bounds(fit, newdata = use, p = p, method = "fisher", conf = 0.9)
    expect_equal(b$lower, unname(exp(drop(uq$fit) + off - z * drop(uq$se.fit))), tolerance = 1e-6, label = lab)
    expect_equal(b$upper, unname(exp(drop(uq$fit) + off + z * drop(uq$se.fit))), tolerance = 1e-6, label = lab)
  }
})

test_that("the families on t and the other families on ln t agree with survreg", {
  d <- alt_data()
  d$time <- d$time / 100
  for (dist in c("loglogistic", "normal", "sev", "logistic")) {
    fit <- alt_fit(Surv(time, failed) ~ arrhenius(temp), data = d, dist = dist)
    sr <- survival::survreg(Surv(time, failed) ~ I(1 / (8.617333262e-5 * (temp + 273.15))), data = d,
                            dist = ml_survreg_dist[[dist]], control = alt_control)
    expect_equal(unname(coef(fit)), unname(c(coef(sr), sr$scale)), tolerance = 1e-8, label = dist)
    expect_equal(as.numeric(logLik(fit)), sr$loglik[2], tolerance = 1e-8, label = dist)
  }
})

test_that("a large sample reaches the maximum survreg finds", {
  set.seed(8)
  d <- data.frame(temp = sample(c(85, 105, 125), 6000, TRUE))
  t <- exp(-4.5 + 0.45 / (k_B * (d$temp + 273.15))) * rweibull(6000, 1.8)
  d$time <- pmin(t, 1500)
  d$failed <- t <= 1500
  fit <- alt_fit(Surv(time, failed) ~ arrhenius(temp), data = d)
  sr <- survival::survreg(Surv(time, failed) ~ I(1 / (8.617333262e-5 * (temp + 273.15))), data = d,
                          control = alt_control)
  expect_equal(unname(coef(fit)), unname(c(coef(sr), 1 / sr$scale)), tolerance = 1e-8)
  expect_equal(as.numeric(logLik(fit)), sr$loglik[2], tolerance = 1e-10)
})

# A profile likelihood of the Arrhenius-Weibull model, written here: the
# log-likelihood of (a, b, ln sigma) on ln t with right censoring, and the
# bounds on a linear function L = a_coef' theta found where the profile,
# maximised over the other coordinates by optim(), falls by the cut.
weibull_arrhenius_loglik <- function(d) {
  x <- 1 / (k_B * (d$temp + 273.15))
  u <- log(d$time)
  ev <- d$failed
  function(th) {
    s <- exp(th[3])
    z <- (u - th[1] - th[2] * x) / s
    sum(ifelse(ev, z - exp(z) - log(s) - u, -exp(z)))
  }
}

profile_bounds <- function(loglik, theta_hat, L, j, conf) {
  ll_max <- loglik(theta_hat)
  cut <- qchisq(conf, 1) / 2
  # theta with coordinate j solved from the value v of L
  full <- function(v, rest) {
    th <- numeric(length(theta_hat))
    th[-j] <- rest
    th[j] <- (v - sum(L[-j] * rest)) / L[j]
    th
  }
  rest <- theta_hat[-j]
  prof <- function(v) {
    o <- optim(rest, function(r) -loglik(full(v, r)), method = "BFGS",
               control = list(reltol = 1e-14, maxit = 1000))
    o2 <- optim(o$par, function(r) -loglik(full(v, r)), method = "Nelder-Mead",
                control = list(reltol = 1e-14, maxit = 5000))
    ll_max - (-o2$value) - cut
  }
  v0 <- sum(L * theta_hat)
  c(uniroot(prof, c(v0 - 5, v0), tol = 1e-10)$root, uniroot(prof, c(v0, v0 + 5), tol = 1e-10)$root)
}

test_that("likelihood-ratio bounds at the use stress match a profile likelihood", {
  d <- alt_data(n_per = 5, seed = 3)
  d <- d[d$volt == 5, ]
  fit <- alt_fit(Surv(time, failed) ~ arrhenius(temp), data = d)
  sr <- survival::survreg(Surv(time, failed) ~ I(1 / (8.617333262e-5 * (temp + 273.15))), data = d,
                          control = alt_control)
  ll <- weibull_arrhenius_loglik(d)
  th <- c(coef(sr), log(sr$scale))
  expect_equal(ll(th), sr$loglik[2], tolerance = 1e-10)
  x_use <- 1 / (k_B * (40 + 273.15))
  # ln B10 at use = a + b x_use + sigma w: profiled over (b, ln sigma) with a solved
  w10 <- log(-log(0.9))
  prof_q <- function(th) th[1] + th[2] * x_use + exp(th[3]) * w10
  ll_q <- function(v, r) ll(c(v - r[1] * x_use - exp(r[2]) * w10, r))
  ll_max <- ll(th)
  pr <- function(v) {
    o <- optim(th[2:3], function(r) -ll_q(v, r), method = "BFGS", control = list(reltol = 1e-14, maxit = 1000))
    o <- optim(o$par, function(r) -ll_q(v, r), control = list(reltol = 1e-14, maxit = 5000))
    ll_max + o$value - qchisq(0.9, 1) / 2
  }
  q0 <- prof_q(th)
  want <- exp(c(uniroot(pr, c(q0 - 4, q0), tol = 1e-10)$root, uniroot(pr, c(q0, q0 + 4), tol = 1e-10)$root))
  b <- bounds(fit, newdata = data.frame(temp = 40), p = 0.1, conf = 0.9)
  expect_equal(c(b$lower, b$upper), want, tolerance = 1e-5)
  # the activation energy and the acceleration factor between 40 C and 100 C
  ci <- confint(fit, "arrhenius(temp)", level = 0.9)
  expect_equal(unname(c(ci)), profile_bounds(ll, th, c(0, 1, 0), 2, 0.9), tolerance = 1e-5)
  dx <- x_use - 1 / (k_B * (100 + 273.15))
  af <- acceleration_factor(fit, use = data.frame(temp = 40), test = data.frame(temp = 100), conf = 0.9)
  expect_equal(c(af$lower, af$upper), exp(dx * unname(c(ci))), tolerance = 1e-6)
  expect_equal(af$estimate, exp(dx * coef(sr)[[2]]), tolerance = 1e-8)
})

test_that("acceleration factors of a combination of terms have profile bounds", {
  d <- alt_data(n_per = 4, seed = 5)
  fit <- alt_fit(Surv(time, failed) ~ arrhenius(temp) + inverse_power(volt), data = d)
  x <- 1 / (k_B * (d$temp + 273.15))
  u <- log(d$time)
  ll <- function(th) {
    s <- exp(th[4])
    z <- (u - th[1] - th[2] * x + th[3] * log(d$volt)) / s
    sum(ifelse(d$failed, z - exp(z) - log(s) - u, -exp(z)))
  }
  th <- c(coef(fit)[1:3], -log(coef(fit)[[4]]))
  # use 50 C and 2 V against test 125 C and 10 V: ln AF = b dx + n ln(10 / 2)
  L <- c(0, 1 / (k_B * 323.15) - 1 / (k_B * 398.15), log(10 / 2), 0)
  af <- acceleration_factor(fit, use = data.frame(temp = 50, volt = 2),
                            test = data.frame(temp = 125, volt = 10), conf = 0.95)
  expect_equal(log(af$estimate), sum(L * th), tolerance = 1e-8)
  expect_equal(log(c(af$lower, af$upper)), profile_bounds(ll, th, L, 2, 0.95), tolerance = 1e-5)
  fi <- acceleration_factor(fit, use = data.frame(temp = 50, volt = 2),
                            test = data.frame(temp = 125, volt = 10), conf = 0.95, method = "fisher")
  se <- sqrt(drop(L[1:3] %*% vcov(fit)[1:3, 1:3] %*% L[1:3]))
  expect_equal(log(c(fi$lower, fi$upper)), sum(L * th) + c(-1, 1) * qnorm(0.975) * se, tolerance = 1e-6)
})

test_that("Yang (2007), Example 7.1: Arrhenius-exponential activation energy and acceleration factor", {
  d <- data.frame(hours = c(2385, 2537, 1655, 1738, 1025, 1163), temp = rep(c(85, 100, 115), each = 2))
  fit <- alt_fit(Surv(hours) ~ arrhenius(temp), data = d, dist = "exponential")
  expect_equal(round(coef(fit)[["arrhenius(temp)"]], 3), 0.323)
  af <- acceleration_factor(fit, use = data.frame(temp = 35), test = data.frame(temp = 70))
  expect_equal(round(af$estimate, 2), 3.46)
  expect_true(af$lower < af$estimate && af$estimate < af$upper)
})

test_that("censored, truncated and weighted data are read as mlfit() reads them", {
  d <- alt_data(n_per = 5, seed = 7)
  d$w <- rep(1:3, length.out = nrow(d))
  # interval-censored failures read at inspections, weights: against survreg
  grid <- c(0, 500, 1000, 1500, 2000, 3000)
  i <- findInterval(d$time, grid)
  d$lo <- ifelse(d$failed, grid[i], d$time)
  d$hi <- ifelse(d$failed, grid[i + 1L], NA)
  d$lo[d$lo == 0] <- NA
  fit <- alt_fit(Surv(lo, hi, type = "interval2") ~ arrhenius(temp), data = d, weights = w)
  sr <- survival::survreg(Surv(lo, hi, type = "interval2") ~ I(1 / (8.617333262e-5 * (temp + 273.15))),
                          data = d, weights = w, control = alt_control)
  expect_equal(unname(coef(fit)), unname(c(coef(sr), 1 / sr$scale)), tolerance = 1e-8)
  expect_equal(as.numeric(logLik(fit)), sr$loglik[2], tolerance = 1e-8)
  # whole weights are copies of rows; truncation enters the likelihood
  d$entry <- ifelse(seq_len(nrow(d)) %% 4 == 0, pmin(100, d$time / 2), 0)
  fw <- alt_fit(Surv(entry, time, failed) ~ arrhenius(temp), data = d, weights = w)
  long <- d[rep(seq_len(nrow(d)), d$w), ]
  fl <- alt_fit(Surv(entry, time, failed) ~ arrhenius(temp), data = long)
  expect_equal(coef(fw), coef(fl), tolerance = 1e-8)
  expect_equal(logLik(fw), logLik(fl), tolerance = 1e-8)
  plain <- alt_fit(Surv(time, failed) ~ arrhenius(temp), data = long)
  expect_false(isTRUE(all.equal(coef(fl), coef(plain))))
})

test_that("status codings, integer and tied times, and a life alone give survreg's fit", {
  d <- alt_data(n_per = 6, seed = 11)
  # whole hours: ties at a stress, suspensions at the end of the test
  d$time <- round(d$time / 50) * 50
  d$hours <- as.integer(d$time)
  d$s01 <- as.numeric(d$failed)
  d$s12 <- d$s01 + 1   # survival's other coding: 1 a suspension, 2 a failure
  d$text <- ifelse(d$failed, "F", "S")
  sr <- survival::survreg(Surv(time, failed) ~ I(1 / (8.617333262e-5 * (temp + 273.15))),
                          data = d, control = alt_control)
  for (lhs in c("Surv(time, failed)", "Surv(hours, s01)", "Surv(time, s12)", "Surv(hours, text)")) {
    fit <- alt_fit(as.formula(paste(lhs, "~ arrhenius(temp)")), data = d)
    expect_equal(unname(coef(fit)), unname(c(coef(sr), 1 / sr$scale)), tolerance = 1e-8, label = lhs)
    expect_equal(as.numeric(logLik(fit)), sr$loglik[2], tolerance = 1e-8, label = lhs)
  }
  exact <- d[d$failed, ]
  se <- survival::survreg(Surv(hours) ~ I(1 / (8.617333262e-5 * (temp + 273.15))),
                          data = exact, dist = "lognormal", control = alt_control)
  fe <- alt_fit(Surv(hours) ~ arrhenius(temp), data = exact, dist = "lognormal")
  expect_equal(unname(coef(fe)), unname(c(coef(se), se$scale)), tolerance = 1e-8)
  expect_equal(as.numeric(logLik(fe)), se$loglik[2], tolerance = 1e-8)
  # a missing status is dropped with its report, as mlfit() drops it
  d$s01[3] <- NA
  expect_warning(fm <- alt_fit(Surv(time, s01) ~ arrhenius(temp), data = d), class = "mrrlife_rows_dropped")
  expect_equal(nobs(fm), nrow(d) - 1L)
})

test_that("a shape linear in the terms matches a likelihood written here, and anova() tests it", {
  d <- alt_data(n_per = 8, seed = 11)
  d <- d[d$volt == 5, ]
  f0 <- alt_fit(Surv(time, failed) ~ arrhenius(temp), data = d)
  f1 <- alt_fit(Surv(time, failed) ~ arrhenius(temp), data = d, shape = ~ arrhenius(temp))
  x <- 1 / (k_B * (d$temp + 273.15))
  u <- log(d$time)
  ll <- function(th) {
    s <- exp(th[3] + th[4] * x)
    z <- (u - th[1] - th[2] * x) / s
    sum(ifelse(d$failed, z - exp(z) - log(s) - u, -exp(z)))
  }
  # maximised on the centred covariate, then taken back
  m <- mean(x)
  llc <- function(th) ll(c(th[1] - th[2] * m, th[2], th[3] - th[4] * m, th[4]))
  o <- list(par = c(coef(f0)[[1]] + coef(f0)[[2]] * m, coef(f0)[[2]], -log(coef(f0)[[3]]), 0))
  for (i in 1:3) {
    o <- optim(o$par, function(th) -llc(th), method = "BFGS", control = list(reltol = 1e-15, maxit = 5000))
    o <- optim(o$par, function(th) -llc(th), control = list(reltol = 1e-15, maxit = 5000))
  }
  o$par <- c(o$par[1] - o$par[2] * m, o$par[2], o$par[3] - o$par[4] * m, o$par[4])
  expect_equal(as.numeric(logLik(f1)), -o$value, tolerance = 1e-8)
  # the coefficients of ln beta = -ln sigma
  expect_equal(unname(coef(f1)[3:4]), -o$par[3:4], tolerance = 1e-4)
  expect_identical(names(coef(f1)), c("(Intercept)", "arrhenius(temp)", "log(beta):(Intercept)",
                                      "log(beta):arrhenius(temp)"))
  a <- anova(f0, f1)
  stat <- 2 * (as.numeric(logLik(f1)) - as.numeric(logLik(f0)))
  expect_equal(a$Chisq[2], stat)
  expect_equal(a[["Pr(>Chisq)"]][2], pchisq(stat, 1, lower.tail = FALSE))
  # the use-level life follows the shape at the use stress
  s_use <- exp(o$par[3] + o$par[4] / (k_B * 313.15))
  q <- o$par[1] + o$par[2] / (k_B * 313.15) + s_use * log(-log(0.9))
  expect_equal(unname(predict(f1, data.frame(temp = 40), p = 0.1)), exp(q), tolerance = 1e-4)
  expect_error(anova(f0, alt_fit(Surv(time, failed) ~ arrhenius(temp), data = d[-1, ])), "same data")
})

test_that("coefficients are named in formula order, the shape as the family table names it", {
  d <- alt_data()
  expect_identical(names(coef(alt_fit(Surv(time, failed) ~ arrhenius(temp) + inverse_power(volt),
                                      data = d, dist = "lognormal"))),
                   c("(Intercept)", "arrhenius(temp)", "inverse_power(volt)", "sigma"))
  ff <- alt_fit(Surv(time, failed) ~ factor(volt) + arrhenius(temp, unit = "C"), data = d)
  expect_identical(names(coef(ff)), c("(Intercept)", "factor(volt)10", "arrhenius(temp, unit = \"C\")", "beta"))
  # the levels of a term given as an expression are read from the data's stresses
  out <- capture.output(print(ff))
  expect_length(grep("^\\s*(5|10)\\s+(85|105|125)\\s+6\\s", out), 6L)
  # the units of temperature give the same model
  dk <- transform(d, temp = temp + 273.15)
  dfh <- transform(d, temp = temp * 9 / 5 + 32)
  ref <- coef(alt_fit(Surv(time, failed) ~ arrhenius(temp), data = d))
  expect_equal(unname(coef(alt_fit(Surv(time, failed) ~ arrhenius(temp, unit = "K"), data = dk))), unname(ref),
               tolerance = 1e-9)
  expect_equal(unname(coef(alt_fit(Surv(time, failed) ~ arrhenius(temp, "F"), data = dfh))), unname(ref),
               tolerance = 1e-9)
})

test_that("bad input is refused by name", {
  d <- alt_data()
  cases <- list(
    list(quote(alt_fit(Surv(time, failed) ~ arrhenius(temp), data = transform(d, temp = temp - 400))),
         "`temp`: temperatures must be above absolute zero"),
    list(quote(alt_fit(Surv(time, failed) ~ arrhenius(temp, unit = "K"), data = transform(d, temp = temp - 85))),
         "above absolute zero \\(0 K\\)"),
    list(quote(alt_fit(Surv(time, failed) ~ inverse_power(volt), data = transform(d, volt = volt - 5))),
         "`volt`: inverse_power\\(\\) takes positive stresses"),
    list(quote(alt_fit(Surv(time, failed) ~ arrhenius(temp), data = transform(d, time = replace(time, 3, Inf)))),
         "`time` must hold finite life values \\(position 3\\)"),
    list(quote(alt_fit(Surv(time, failed) ~ arrhenius(temp), data = transform(d, time = replace(time, 3, 0)))),
         "`time` must hold positive, finite life values \\(position 3\\)"),
    list(quote(alt_fit(Surv(time, failed) ~ arrhenius(temp), data = d[d$temp == 85, ])),
         "`arrhenius\\(temp\\)`: one stress level only \\(85\\)"),
    list(quote(alt_fit(Surv(time, failed) ~ arrhenius(temp), data = d, dist = "weibull3")),
         "has a threshold"),
    list(quote(alt_fit(Surv(time, failed) ~ arrhenius(temp), data = d, dist = "exponential", shape = ~ temp)),
         "no shape to vary"),
    list(quote(alt_fit(Surv(time, failed) ~ arrhenius(temp), data = d, dsit = "lognormal")),
         "unused argument: dsit"),
    list(quote(alt_fit(Surv(time, failed) ~ temp:volt, data = d)), "interactions"),
    list(quote(alt_fit(Surv(time, failed) ~ arrhenius(temp) - 1, data = d)), "intercept"),
    list(quote(alt_fit(Surv(time, failed) ~ arrhenius(temp, unit = "R"), data = d)), "`unit` must be"),
    list(quote(alt_fit(Surv(time, failed) ~ 1, data = d)), "no stress term"),
    list(quote(alt_fit(Surv(time, failed) ~ temp + I(2 * temp), data = d)), "collinear"),
    list(quote(alt_fit(Surv(time, failed) ~ arrhenius(temp), data = d, shape = "temp")), "one-sided formula"),
    list(quote(alt_fit(Surv(time, failed) ~ arrhenius(temp), data = d, use = data.frame(temp = c(40, 50)))),
         "`use` must give one stress")
  )
  for (cs in cases) expect_error(eval(cs[[1]]), cs[[2]], label = deparse1(cs[[1]]))
  fit <- alt_fit(Surv(time, failed) ~ arrhenius(temp), data = d)
  expect_error(predict(fit, data.frame(volt = 1)), "`newdata` must hold the stress `temp`")
  expect_error(predict(fit, data.frame(temp = -300)), "above absolute zero")
  expect_error(bounds(fit, newdata = data.frame(temp = 40), p = 0.1, level = 0.9), "`conf`")
  expect_error(bounds(fit, p = 0.1), "`newdata`")
  expect_error(acceleration_factor(fit, use = data.frame(temp = 40), test = data.frame(temp = 85), p = 0.1),
               "same at every unreliability")
  expect_error(arrhenius(c(20, -300)), "`c\\(20, -300\\)`: temperatures")
  expect_error(inverse_power(0), "positive stresses")
})

test_that("a stress level without failures is fine; the print flags shapes and extrapolation", {
  set.seed(2)
  d <- data.frame(temp = rep(c(60, 90, 120), each = 10))
  d$time <- exp(-12 + 0.6 / (k_B * (d$temp + 273.15))) * rweibull(30, 2)
  d$failed <- d$time < 2000 & d$temp > 60
  d$time[!d$failed] <- 2000
  fit <- alt_fit(Surv(time, failed) ~ arrhenius(temp), data = d, use = data.frame(temp = 30))
  out <- capture.output(print(fit))
  expect_true(any(grepl("temp = 30 C: 30 C below the lowest tested \\(60 C\\)", out)))
  expect_true(any(grepl("B10 = ", out)))
  # a level whose own shape is far from the model's is flagged
  set.seed(4)
  d2 <- data.frame(temp = rep(c(80, 100, 120), each = 15))
  beta <- c(`80` = 1, `100` = 3, `120` = 6)[as.character(d2$temp)]
  d2$time <- exp(-12 + 0.6 / (k_B * (d2$temp + 273.15))) * rweibull(45, beta)
  f2 <- alt_fit(Surv(time) ~ arrhenius(temp), data = d2)
  out <- capture.output(print(f2))
  flagged <- sub("^\\s*(\\d+) .*", "\\1", grep("\\*\\s*$", out, value = TRUE))
  sep <- vapply(c(80, 100, 120), function(t) coef(mlfit(d2$time[d2$temp == t]))[["beta"]], 0)
  want <- c(80, 100, 120)[abs(sep / coef(f2)[["beta"]] - 1) > 0.5]
  expect_true(length(want) >= 1L)
  expect_identical(flagged, as.character(want))
})

test_that("mean lives, reliabilities and the methods are those of the family at the stress", {
  d <- alt_data()
  use <- data.frame(temp = c(45, 60), volt = 5)
  fw <- alt_fit(Surv(time, failed) ~ arrhenius(temp) + inverse_power(volt), data = d)
  eta <- predict(fw, use, p = 1 - exp(-1))
  beta <- coef(fw)[["beta"]]
  expect_equal(predict(fw, use, type = "mean"), eta * gamma(1 + 1 / beta), tolerance = 1e-8)
  expect_equal(predict(fw, use, type = "reliability", time = 5000), exp(-(5000 / eta)^beta), tolerance = 1e-10)
  fl <- alt_fit(Surv(time, failed) ~ arrhenius(temp) + inverse_power(volt), data = d, dist = "lognormal")
  mu <- log(predict(fl, use, p = 0.5))
  expect_equal(predict(fl, use, type = "mean"), exp(mu + coef(fl)[["sigma"]]^2 / 2), tolerance = 1e-8)
  # the Eyring offset moves reliabilities as it moves lives
  fe <- alt_fit(Surv(time, failed) ~ eyring(temp), data = d)
  eta_e <- predict(fe, use, p = 1 - exp(-1))
  re <- bounds(fe, newdata = use, time = 5000, conf = 0.9)
  expect_equal(re$estimate, exp(-(5000 / eta_e)^coef(fe)[["beta"]]), tolerance = 1e-8)
  expect_true(all(re$lower < re$estimate & re$estimate < re$upper))
  rb <- bounds(fw, newdata = use, time = 5000, conf = 0.9)
  expect_equal(rb$estimate, exp(-(5000 / eta)^beta), tolerance = 1e-8)
  expect_true(all(rb$lower < rb$estimate & rb$estimate < rb$upper))
  lower <- bounds(fw, newdata = use[1, ], p = 0.1, conf = 0.95, sides = "lower")
  two <- bounds(fw, newdata = use[1, ], p = 0.1, conf = 0.9)
  expect_equal(lower$lower, two$lower)
  expect_equal(lower$upper, Inf)
  sr <- survival::survreg(Surv(time, failed) ~ I(1 / (8.617333262e-5 * (temp + 273.15))) + log(volt),
                          data = d, control = alt_control)
  ti <- tidy(fw, conf.int = TRUE, conf.method = "fisher")
  expect_equal(ti$std.error[1:3], unname(sqrt(diag(vcov(sr)))[1:3]), tolerance = 1e-6)
  expect_equal(ti$conf.low[2], coef(sr)[[2]] - qnorm(0.975) * sqrt(vcov(sr)[2, 2]), tolerance = 1e-6)
  g <- glance(fw)
  expect_equal(g$AIC, -2 * sr$loglik[2] + 2 * 4, tolerance = 1e-8)
  expect_equal(AIC(fw), g$AIC)
  a <- augment(fw, data = d)
  expect_equal(nrow(a), nrow(d))
  expect_equal(a$.median, unname(predict(sr, type = "quantile", p = 0.5)), tolerance = 1e-8)
  expect_s3_class(summary(fw), "summary.alt_fit")
  expect_output(print(summary(fw)), "likelihood-ratio intervals")
})

test_that("the plots draw in base graphics and ggplot2", {
  d <- alt_data()
  fit <- alt_fit(Surv(time, failed) ~ arrhenius(temp), data = d[d$volt == 5, ], use = data.frame(temp = 45))
  two <- alt_fit(Surv(time, failed) ~ arrhenius(temp) + inverse_power(volt), data = d, dist = "lognormal")
  f <- tempfile(fileext = ".png")
  png(f, 800, 600)
  old <- par(no.readonly = TRUE)
  expect_invisible(plot(fit))
  plot(fit, type = "life_stress")
  plot(two, type = "life_stress", use = data.frame(temp = 45, volt = 3), conf = NULL)
  expect_identical(par("mar"), old$mar)
  dev.off()
  unlink(f)
  expect_error(plot(two, type = "life_stress"), "`use`")
  expect_error(plot(fit, p = 0.1), "life_stress")
  skip_if_not_installed("ggplot2")
  skip_if_not_installed("scales")
  for (g in list(ggplot2::autoplot(fit), ggplot2::autoplot(fit, type = "life_stress"))) {
    expect_s3_class(g, "ggplot")
    expect_silent(ggplot2::ggplot_build(g))
  }
})
