# The short ways of interval data, the units a plain fit keeps, and tied
# units taken as weights: each must give what the general way gives.

test_that("finite intervals by formula give the general way's fit, field for field", {
  set.seed(5)
  t <- rweibull(60, 1.6, 100) + 10
  lo <- 10 + 20 * floor((t - 10) / 20)
  d <- data.frame(lo = lo, hi = lo + 20, lo_int = as.integer(lo))
  d$hi[c(3, 9)] <- d$lo[c(3, 9)]  # two exact failures
  general <- function(f) {
    f$call <- NULL
    f$env <- NULL
    f
  }
  for (dist in c("weibull", "lognormal", "loglogistic", "normal", "sev", "logistic", "exponential")) {
    short <- mlfit(Surv(lo, hi, type = "interval2") ~ 1, data = d, dist = dist)
    long <- mlfit(Surv(lo, hi, type = "interval2") ~ 1, data = d, dist = dist,
                  subset = rep(TRUE, nrow(d)))
    expect_identical(general(short), general(long), label = dist)
  }
  kept <- c("parameters", "loglik", "cov", "data", "order", "units", "censoring", "npmle")
  expect_identical(mlfit(Surv(lo_int, hi, type = "interval2") ~ 1, data = d)[kept],
                   mlfit(Surv(lo, hi, type = "interval2") ~ 1, data = d)[kept])
  # the reference: survreg() on the same intervals
  ref <- survival::survreg(Surv(lo, hi, type = "interval2") ~ 1, data = d, dist = "weibull")
  fit <- mlfit(Surv(lo, hi, type = "interval2") ~ 1, data = d)
  expect_equal(fit$loglik, ref$loglik[1], tolerance = 1e-8)
  expect_equal(fit$location_scale[["sigma"]], ref$scale, tolerance = 1e-6)
  # data the short way does not take still say what is wrong
  bad <- d
  bad$hi[1] <- bad$lo[1] - 1
  expect_error(mlfit(Surv(lo, hi, type = "interval2") ~ 1, data = bad))
})

test_that("the units a plain fit keeps read as the vectors they stand for", {
  set.seed(6)
  x <- rweibull(40, 2, 100)
  e <- rep(c(1, 1, 0, 1), 10)
  fit <- mlfit(x, e)
  u <- fit$units
  time <- fit$data$time
  upper <- ifelse(fit$data$event == 1, time, Inf)
  expect_identical(u$lower, time)
  expect_identical(u$upper, upper)
  expect_identical(u$entry, rep(-Inf, 40))
  expect_identical(u$weight, rep(1, 40))
  expect_identical(u$upper[7:9], upper[7:9])
  expect_identical(sum(u$weight), 40)
  # a copy written to leaves the fit alone; a round trip keeps the values
  v <- fit$units$upper
  v[1:2] <- -1
  expect_identical(fit$units$upper, upper)
  back <- unserialize(serialize(fit, NULL))
  expect_identical(back$units, fit$units)
  # the bounds that read them agree with the general way's fit
  long <- mlfit(x, e, weights = rep(1, 40))
  expect_equal(bounds(fit, p = 0.1, method = "lr"), bounds(long, p = 0.1, method = "lr"),
               tolerance = 1e-10)
})

test_that("tied units are the units of their summed weight", {
  set.seed(7)
  life <- rweibull(400, 1.8, 500)
  x <- round(pmin(life, 700), -1)
  e <- as.numeric(life <= 700)
  key <- paste(x, e)
  first <- !duplicated(key)
  counts <- as.vector(table(key)[key[first]])
  tied <- mlfit(x, e)
  weighted <- mlfit(x[first], e[first], weights = counts)
  expect_identical(coef(tied), coef(weighted))
  expect_identical(tied$loglik, weighted$loglik)
  # the log-likelihood of every unit written out
  eta <- coef(tied)[["eta"]]
  beta <- coef(tied)[["beta"]]
  ll <- sum(dweibull(x[e == 1], beta, eta, log = TRUE)) +
    sum(pweibull(x[e == 0], beta, eta, lower.tail = FALSE, log.p = TRUE))
  expect_equal(tied$loglik, ll, tolerance = 1e-12)
  ref <- survival::survreg(Surv(x, e) ~ 1, dist = "weibull")
  expect_equal(unname(coef(tied)), unname(c(exp(coef(ref)), 1 / ref$scale)), tolerance = 1e-6)
})
