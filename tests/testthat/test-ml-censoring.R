# mlfit() on field data as it comes: Surv types, weights, truncation, through the formula and vector forms.

test_that("the inspection table: the published exponential fit and its bounds", {
  # 200 units inspected at 100, 300, ..., 4000 h; published: theta 572.3
  # (standard error 41.72), 95 % likelihood-ratio bounds [498, 662], Wald
  # bounds on ln theta [496, 660]
  fit <- mlfit(Surv(lower, upper, type = "interval2") ~ 1, data = inspection_intervals,
               weights = failures, dist = "exponential")
  expect_equal(round(coef(fit)[["theta"]], 1), 572.3)
  expect_equal(round(sqrt(vcov(fit)[1, 1]), 2), 41.72)
  expect_equal(round(confint(fit, level = 0.95)[1, ]), c(498, 662), ignore_attr = TRUE)
  expect_equal(round(confint(fit, level = 0.95, method = "fisher")[1, ]), c(496, 660),
               ignore_attr = TRUE)
  expect_identical(fit$n, 200L)
  # survreg on the same data, the first interval as left-censored
  d <- inspection_intervals
  ref <- survival::survreg(survival::Surv(ifelse(d$lower == 0, NA, d$lower), d$upper,
                                          type = "interval2") ~ 1,
                           weights = d$failures, dist = "exponential")
  expect_equal(log(coef(fit)[["theta"]]), unname(coef(ref)), tolerance = 1e-8)
  expect_equal(fit$loglik, ref$loglik[1], tolerance = 1e-8)
  # the plot's points are the nonparametric estimate at the inspections
  pts <- mrrlife:::plot_units(fit)
  expect_equal(pts$time, c(100, 300, 500, 700, 1000, 2000))
  expect_equal(pts$rank, cumsum(d$failures)[1:6] / 200)
})

test_that("every Surv type reaches the likelihood as survreg takes it", {
  set.seed(21)
  t <- rweibull(60, 1.7, 100)
  lo <- floor(t / 25) * 25
  hi <- lo + 25
  lo[1:8] <- NA                       # left-censored: failed before hi
  hi[9:15] <- NA                      # right-censored at lo
  hi[16:22] <- lo[16:22] <- round(t[16:22], 1)  # exact
  lo[9:15] <- pmax(lo[9:15], 1)
  lo[!is.na(lo) & lo == 0] <- NA      # survreg takes no 0 on a log scale
  w <- rep(1:3, 20)
  d <- data.frame(lo = lo, hi = hi, w = w)
  for (dist in c("weibull", "lognormal", "loglogistic")) {
    fit <- mlfit(Surv(lo, hi, type = "interval2") ~ 1, data = d, weights = w, dist = dist)
    ref <- survival::survreg(survival::Surv(lo, hi, type = "interval2") ~ 1, data = d,
                             weights = w, dist = dist)
    expect_equal(unname(fit$location_scale), unname(c(coef(ref), ref$scale)), tolerance = 1e-8,
                 label = dist)
    expect_equal(fit$loglik, ref$loglik[1], tolerance = 1e-8, label = dist)
    expect_equal(unname(vcov(fit, scale = "location_scale")), unname(vcov(ref)),
                 tolerance = 1e-6, label = dist)
  }
  # type = "left" and type = "interval" with their event codes
  tl <- pmax(round(t), 1)
  sl <- as.numeric(seq_along(tl) %% 3 != 0)
  fit <- mlfit(Surv(tl, sl, type = "left") ~ 1)
  ref <- survival::survreg(survival::Surv(tl, sl, type = "left") ~ 1, dist = "weibull")
  expect_equal(unname(fit$location_scale), unname(c(coef(ref), ref$scale)), tolerance = 1e-8)
  t1 <- floor(t / 25) * 25 + 1
  t2 <- t1 + 24
  code <- rep(c(1, 0, 2, 3), 15)
  t1[code == 1] <- t[code == 1]
  fit <- mlfit(Surv(t1, t2, code, type = "interval") ~ 1, dist = "lognormal")
  ref <- survival::survreg(survival::Surv(t1, t2, code, type = "interval") ~ 1,
                           dist = "lognormal")
  expect_equal(fit$loglik, ref$loglik[1], tolerance = 1e-8)
  expect_equal(unname(fit$location_scale), unname(c(coef(ref), ref$scale)), tolerance = 1e-8)
})

test_that("left truncation: Surv(entry, exit, event) against a likelihood written here", {
  set.seed(8)
  life <- rweibull(400, 0.8, 1000)
  entry <- runif(400, 0, 300)
  seen <- life > entry                 # only units that survived to entry are seen
  exit <- pmin(life[seen], 2500)
  status <- as.numeric(life[seen] <= 2500)
  d <- data.frame(entry = entry[seen], exit = exit, status = status)
  nll <- function(p, dist) {
    mu <- p[1]
    s <- exp(p[2])
    z <- (log(d$exit) - mu) / s
    ze <- (log(d$entry) - mu) / s
    if (dist == "weibull") {
      ld <- z - exp(z) - log(s) - log(d$exit)
      ls <- -exp(z)
      lse <- -exp(ze)
    } else {
      ld <- dnorm(z, log = TRUE) - log(s) - log(d$exit)
      ls <- pnorm(z, lower.tail = FALSE, log.p = TRUE)
      lse <- pnorm(ze, lower.tail = FALSE, log.p = TRUE)
    }
    -sum(ifelse(d$status == 1, ld, ls) - lse)
  }
  for (dist in c("weibull", "lognormal")) {
    fit <- mlfit(Surv(entry, exit, status) ~ 1, data = d, dist = dist)
    ref <- optim(c(7, 0), nll, dist = dist, method = "BFGS", control = list(reltol = 1e-14))
    expect_equal(unname(c(fit$location_scale[["mu"]], log(fit$location_scale[["sigma"]]))),
                 ref$par, tolerance = 1e-6, label = dist)
    expect_equal(fit$loglik, -ref$value, tolerance = 1e-8, label = dist)
  }
  # the Weibull shape with and without the truncation: ignoring it biases the fit
  naive <- mlfit(Surv(exit, status) ~ 1, data = d)
  trunc <- mlfit(Surv(entry, exit, status) ~ 1, data = d)
  expect_gt(abs(coef(naive)[["beta"]] - 0.8), abs(coef(trunc)[["beta"]] - 0.8))
  # an entry below every unit, at 0, truncates nothing
  d0 <- transform(d, entry = 0)
  expect_equal(coef(mlfit(Surv(entry, exit, status) ~ 1, data = d0)), coef(naive))
})

test_that("weights count units; rank fits refuse what they cannot take, pointing to mlfit()", {
  x <- c(5, 8, 8, 12, 15, 20)
  e <- c(1, 1, 0, 1, 0, 1)
  w <- c(2, 1, 3, 1, 2, 1)
  a <- mlfit(x, e, weights = w)
  b <- mlfit(rep(x, w), rep(e, w))
  expect_equal(coef(a), coef(b))
  expect_equal(a$loglik, b$loglik)
  fractional <- mlfit(x, e, weights = w / 2)
  ref <- survival::survreg(survival::Surv(x, e) ~ 1, weights = w / 2, dist = "weibull")
  expect_equal(fractional$loglik, ref$loglik[1], tolerance = 1e-8)
  d <- data.frame(lo = c(NA, 10, 20, 30), hi = c(10, 20, 30, NA))
  expect_error(mrr(Surv(lo, hi, type = "interval2") ~ 1, data = d),
               "mrr\\(\\) takes exact failure times and right suspensions.*mlfit\\(\\)")
  expect_error(mlfit(Surv(lo, hi, type = "interval2") ~ 1, data = d, dist = "weibull3"),
               "takes exact failures and right suspensions")
})

test_that("current-status data: a finite maximum where the censoring times overlap, a refusal where not", {
  # the turbine cracks: at each inspection time, units found cracked and not
  d <- data.frame(lo = c(NA, 10, NA, 20, NA, 30), hi = c(10, NA, 20, NA, 30, NA),
                  n = c(4, 49, 7, 66, 21, 15))
  fit <- mlfit(Surv(lo, hi, type = "interval2") ~ 1, data = d, weights = n, dist = "lognormal")
  ref <- survival::survreg(Surv(lo, hi, type = "interval2") ~ 1, data = d, weights = n,
                           dist = "lognormal")
  # the likelihood written here: cracked by the time, or not
  cracked <- is.na(d$lo)
  time <- ifelse(cracked, d$hi, d$lo)
  nll <- function(p) {
    -sum(d$n * ifelse(cracked, plnorm(time, p[1], exp(p[2]), log.p = TRUE),
                      plnorm(time, p[1], exp(p[2]), lower.tail = FALSE, log.p = TRUE)))
  }
  hand <- optim(c(3, 0), nll, method = "BFGS", control = list(reltol = 1e-14))
  expect_equal(unname(fit$location_scale), c(3.5268702, exp(-0.4152949)), tolerance = 1e-6)
  expect_equal(unname(fit$location_scale), c(unname(coef(ref)), ref$scale), tolerance = 1e-6)
  expect_equal(fit$location_scale[["mu"]], hand$par[1], tolerance = 1e-5)
  expect_equal(log(fit$location_scale[["sigma"]]), hand$par[2], tolerance = 1e-5)
  expect_equal(as.numeric(logLik(fit)), -68.1646863, tolerance = 1e-8)
  expect_equal(as.numeric(logLik(fit)), -hand$value, tolerance = 1e-8)
  expect_equal(unname(fit$cov), unname(vcov(ref)[1:2, 1:2]), tolerance = 1e-4)
  # another family on the same units
  wb <- mlfit(Surv(lo, hi, type = "interval2") ~ 1, data = d, weights = n, dist = "weibull")
  ref <- survival::survreg(Surv(lo, hi, type = "interval2") ~ 1, data = d, weights = n)
  expect_equal(wb$loglik, ref$loglik[1], tolerance = 1e-8)
  # without overlap one life lies in every unit's range; with the cracked
  # units at the earlier times the share cracked falls with time: no maximum
  refused <- list(
    list(d[c(2, 5), ], "one life value is consistent with every unit.*no finite maximum"),
    list(d[c(1, 4), ], "left-censoring times lie on average no later.*no finite maximum"),
    list(transform(d, lo = ifelse(cracked, NA, 5)), "one life value is consistent"),
    list(d[cracked, ], "only left-censored units.*no finite maximum"))
  for (cs in refused) {
    expect_error(mlfit(Surv(lo, hi, type = "interval2") ~ 1, data = cs[[1]], weights = n,
                       dist = "lognormal"), cs[[2]])
  }
  # the same weighted mean of both kinds: the likelihood is flat in the slope
  even <- data.frame(lo = c(NA, 10, NA, 20), hi = c(10, NA, 20, NA), n = c(1, 1, 1, 1))
  expect_error(mlfit(Surv(lo, hi, type = "interval2") ~ 1, data = even, weights = n),
               "no later than the right-censoring ones")
})

test_that("weights are counts: huge weights fit at once, never expanded into units", {
  x <- c(12, 30, 45, 60, 80)
  e <- c(1, 1, 0, 1, 0)
  # the Weibull on ln t: z = (ln t - mu) / sigma, ln f = z - e^z - ln sigma - ln t, ln S = -e^z
  nll <- function(p, w) {
    z <- (log(x) - p[1]) / exp(p[2])
    -sum(w * ifelse(e == 1, z - exp(z) - p[2] - log(x), -exp(z)))
  }
  # whole weights past the integer range, and a fractional one (the rank
  # start of the likelihood takes a row of failures in one step)
  for (big in c(3e9, 1e10, 1e9 + 0.5)) {
    w <- c(big, 1, 1, 1, 1)
    fit <- mlfit(x, e, weights = w)
    hand <- optim(c(2.5, -2.3), nll, w = w, method = "BFGS",
                  control = list(reltol = 1e-16, parscale = c(1, 1)))
    expect_equal(unname(c(fit$location_scale[["mu"]], log(fit$location_scale[["sigma"]]))),
                 hand$par, tolerance = 1e-5, label = format(big))
    expect_equal(fit$loglik, -nll(hand$par, w), tolerance = 1e-9, label = format(big))
    expect_equal(nobs(fit), sum(w), label = format(big))
  }
  # a lognormal whose scale shrinks to 3e-4 about the heavy row: the
  # gradient's rounding sets the last steps, with the scale fixed too
  w <- c(1e8, 1, 1, 1, 1)
  lnll <- function(p) {
    -sum(w * ifelse(e == 1, dlnorm(x, p[1], exp(p[2]), log = TRUE),
                    plnorm(x, p[1], exp(p[2]), lower.tail = FALSE, log.p = TRUE)))
  }
  hand <- optim(c(log(12), -8), lnll, method = "BFGS", control = list(reltol = 1e-16))
  ln <- mlfit(x, e, weights = w, dist = "lognormal")
  expect_equal(unname(c(ln$location_scale[["mu"]], log(ln$location_scale[["sigma"]]))), hand$par,
               tolerance = 1e-6)
  held <- mlfit(x, e, weights = w, dist = "lognormal", fixed = c(sigma = exp(hand$par[2])))
  expect_equal(held$location_scale[["mu"]], hand$par[1], tolerance = 1e-8)
  huge <- mlfit(x, e, weights = c(1e10, 1, 1, 1, 1))
  expect_output(print(huge), "10000000004 units: 10000000002 failures")
  expect_identical(glance(huge)$n, 1e10 + 4)
  file <- tempfile(fileext = ".png")
  grDevices::png(file)
  expect_silent(plot(huge))
  grDevices::dev.off()
  unlink(file)
  # a row of w failures is placed at the median rank of its last unit
  w <- c(3, 1, 2, 4, 1)
  fit <- mlfit(x, e, weights = w)
  last <- cumsum(w)[e == 1]
  expect_equal(fit$data$rank[fit$data$event == 1], medianRank(rep(e, w))[match(last, which(rep(e, w) == 1))])
  expect_equal(coef(fit), coef(mlfit(rep(x, w), rep(e, w))), tolerance = 1e-10)
  three <- mlfit(x, e, weights = w, dist = "weibull3")
  expect_equal(coef(three), coef(mlfit(rep(x, w), rep(e, w), dist = "weibull3")), tolerance = 1e-8)
})
