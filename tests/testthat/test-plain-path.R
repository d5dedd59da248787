# Plain vectors and two-column formulas take a short way to the fit; the
# fits must be those of the general way, and fits made in a function must
# not carry the function's other objects.

strip_call <- function(fit) {
  fit$call <- NULL
  fit$env <- NULL
  fit
}

test_that("the short way gives the fits of the general way, for every family", {
  set.seed(7)
  d <- data.frame(t = round(rweibull(40, 1.5, 100), 0) + 1, s = rbinom(40, 1, 0.7))
  ones <- rep(1, nrow(d))  # weights of 1 send the call the general way
  cases <- expand.grid(dist = c("weibull", "lognormal", "loglogistic", "exponential", "normal",
                                "sev", "logistic"), stringsAsFactors = FALSE)
  for (dist in cases$dist) {
    expect_identical(strip_call(mlfit(Surv(t, s) ~ 1, data = d, dist = dist)),
                     strip_call(mlfit(Surv(t, s) ~ 1, data = d, dist = dist, weights = ones)),
                     label = dist)
    expect_identical(strip_call(mlfit(d$t, d$s == 1, dist = dist)),
                     strip_call(mlfit(d$t, d$s, dist = dist, weights = ones)), label = dist)
  }
  for (dist in c(cases$dist, "weibull3")) for (ranks in c("benard", "beta")) {
    expect_identical(strip_call(mrr(Surv(t, s) ~ 1, data = d, dist = dist, ranks = ranks,
                                    regress = "y_on_x")),
                     strip_call(mrr(Surv(t, s) ~ 1, data = d, dist = dist, ranks = ranks,
                                    regress = "y_on_x", weights = ones)),
                     label = paste(dist, ranks))
  }
  # a plain response marks every unit failed
  expect_identical(strip_call(mlfit(t ~ 1, data = d)),
                   strip_call(mlfit(t ~ 1, data = d, weights = ones)))
})

test_that("units are ordered as order(x, -event) orders them, many or few, -0 as 0", {
  set.seed(8)
  for (n in c(12, 5000)) {
    x <- round(rnorm(n, 0, 3))  # many ties, and -0 among them
    x[x == 0][1] <- -0
    e <- rbinom(n, 1, 0.5)
    e[1:2] <- 1
    x[1:2] <- c(-5, 5)
    fit <- mrr(x, e, dist = "normal")
    expect_identical(fit$order, order(x, -e))
    expect_identical(fit$data$time, as.double(x[order(x, -e)]))
    # Benard's positions of Johnson's adjusted ranks, by hand
    ev <- e[order(x, -e)]
    r <- n:1
    a <- (n + 1) * (1 - cumprod(ifelse(ev == 1, r / (r + 1), 1)))
    expect_equal(fit$data$rank[ev == 1], (a[ev == 1] - 0.3) / (n + 0.4), tolerance = 1e-12)
  }
})

test_that("data the short way cannot take get the general way's messages", {
  expect_error(mlfit(c(10, NA, 30), c(1, 1, 0)), "`x` must not have missing values")
  expect_error(mlfit(c(10, -1, 30), c(1, 1, 0)), "positive")
  expect_error(mrr(c(10, 20, 30), c(1, 2, 0)), "`event` must be 1")
  expect_error(mlfit(c(10, 20, 30), c(1, 0, 0)), "1 failure")
  # the 1/2 coding of Surv() still reads as suspension and failure
  d <- data.frame(t = c(10, 20, 30, 40), s = c(2, 2, 1, 2))
  expect_identical(mlfit(Surv(t, s) ~ 1, data = d)$data$event, c(1, 1, 0, 1))
})

test_that("a fit made in a function keeps what update() needs and not the function's objects", {
  d <- data.frame(t = c(30, 45, 52, 61, 70, 88, 95), s = c(1, 1, 0, 1, 1, 0, 1))
  make <- function(data, how) {
    ballast <- runif(5e5)  # 4 MB
    switch(how, formula = mlfit(Surv(t, s) ~ 1, data = data),
           vectors = mrr(data$t, data$s),
           groups = mlfit(Surv(t, s) ~ g, data = transform(data, g = rep(1:2, length.out = 7))))
  }
  for (how in c("formula", "vectors", "groups")) {
    fit <- make(d, how)
    expect_lt(length(serialize(fit, NULL)), 1e5, label = how)
    ln <- update(fit, dist = "lognormal")
    expect_identical(if (how == "groups") ln[[1]]$dist else ln$dist, "lognormal")
  }
})
