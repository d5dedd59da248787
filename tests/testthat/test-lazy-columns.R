# The columns a plain ML fit builds when read (the upper ends of its units,
# its constant entries and weights) through serialize(): written compactly
# without being built, read back to the same values, in a process that has
# not attached the package too.

lazy_sample <- function(n, seed = 7) {
  withr::with_seed(seed, {
    life <- rweibull(n, 1.8, 100)
    cens <- runif(n, 20, 200)
  })
  list(x = pmin(life, cens), e = as.numeric(life <= cens))
}

test_that("a plain fit serialises its lazy columns compactly and reads them back unchanged", {
  d <- lazy_sample(2000)
  for (dist in c("weibull", "lognormal")) {
    fit <- mlfit(d$x, d$e, dist = dist)
    raw <- serialize(fit, NULL)
    # serialising built nothing (identical() below does: it reads the values in place)
    expect_identical(serialize(fit, NULL), raw)
    back <- unserialize(raw)
    # the columns, written out here from the data
    expect_identical(back$units$upper, ifelse(d$e == 1, d$x, Inf)[fit$order], label = dist)
    expect_identical(back$units$entry, rep(-Inf, 2000))
    expect_identical(back$units$weight, rep(1, 2000))
    expect_identical(back$units, fit$units)
    # the methods read the same numbers from the copy
    expect_identical(quantile(back, c(0.01, 0.5)), quantile(fit, c(0.01, 0.5)))
    expect_identical(predict(back, c(10, 80)), predict(fit, c(10, 80)))
    expect_identical(vcov(back), vcov(fit))
    expect_identical(bounds(back, method = "lr"), bounds(fit, method = "lr"))
    expect_identical(logLik(update(back, dist = "loglogistic")),
                     logLik(update(fit, dist = "loglogistic")))
  }
  # a column written to is a vector of its own, serialised as it stands
  u <- fit$units$upper
  u[3] <- -1
  expect_identical(unserialize(serialize(u, NULL)), u)
  expect_identical(fit$units$upper, back$units$upper)
  # saveRDS() takes the same way
  path <- withr::local_tempfile(fileext = ".rds")
  saveRDS(fit, path)
  expect_identical(readRDS(path)$units, fit$units)
})

test_that("the lazy columns of a fit of 1e6 units serialise to far less than their values", {
  d <- lazy_sample(1e6)
  fit <- mlfit(d$x, d$e)
  lazy <- fit$units[c("upper", "entry", "weight")]
  full <- 3 * 8 * 1e6
  size <- length(serialize(lazy, NULL))
  # the upper ends keep the lives of the failures and a bit per unit
  expect_lt(size, 8 * sum(d$e) + 1e6 / 8 + 1e4)
  expect_lt(size, full / 2)
  expect_gt(length(serialize(lapply(lazy, function(v) v + 0), NULL)), full)
})

test_that("a serialised fit reads back in a process that has not attached the package", {
  skip_if_not_installed("callr")
  d <- lazy_sample(500)
  fit <- mlfit(d$x, d$e)
  path <- withr::local_tempfile(fileext = ".rds")
  saveRDS(fit, path)
  got <- callr::r(function(path) {
    f <- readRDS(path)
    list(units = f$units, loaded = isNamespaceLoaded("mrrlife"),
         attached = "package:mrrlife" %in% search(), median = stats::quantile(f, 0.5))
  }, args = list(path = path), libpath = .libPaths())
  expect_identical(got$units, fit$units)
  expect_true(got$loaded)
  expect_false(got$attached)
  expect_identical(got$median, quantile(fit, 0.5))
})
