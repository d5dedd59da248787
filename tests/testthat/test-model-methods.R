# The methods an R user brings from survreg() and lm(), messages that name
# what is wrong, and no warnings from inside.

test_that("predict(type = \"quantile\", se.fit = TRUE) matches predict.survreg()", {
  d <- shock_absorber
  for (dist in c("weibull", "lognormal")) {
    ml <- mlfit(Surv(distance, status) ~ 1, data = d, dist = dist)
    sr <- survival::survreg(survival::Surv(distance, status) ~ 1, data = d, dist = dist)
    p <- c(0.01, 0.1, 0.5)
    ref <- predict(sr, newdata = data.frame(k = 1), type = "quantile", p = p, se.fit = TRUE)
    got <- predict(ml, type = "quantile", p = p, se.fit = TRUE)
    expect_equal(unname(got$fit), as.vector(ref$fit), tolerance = 1e-5, label = dist)
    expect_equal(unname(got$se.fit), as.vector(ref$se.fit), tolerance = 1e-4, label = dist)
    expect_identical(names(got$se.fit), c("1%", "10%", "50%"))
    expect_identical(predict(ml, type = "quantile", p = p), quantile(ml, p))
  }
  # on t itself the standard error is that of u_p = mu + sigma z_p
  set.seed(3)
  x <- rnorm(30, 50, 8)
  nf <- mlfit(x, rep(1, 30), dist = "normal")
  sr <- survival::survreg(survival::Surv(x, rep(1, 30)) ~ 1, dist = "gaussian")
  ref <- predict(sr, newdata = data.frame(k = 1), type = "quantile", p = 0.2, se.fit = TRUE)
  expect_equal(unname(predict(nf, type = "quantile", p = 0.2, se.fit = TRUE)$se.fit),
               as.vector(ref$se.fit), tolerance = 1e-4)
})

test_that("the survreg-style methods work or say why not", {
  d <- shock_absorber
  ml <- mlfit(Surv(distance, status) ~ 1, data = d)
  rr <- mrr(Surv(distance, status) ~ 1, data = d)
  mf <- model.frame(ml)
  expect_identical(nrow(mf), nrow(d))
  expect_true(survival::is.Surv(mf[[1]]))
  expect_equal(unname(mf[[1]][, "time"]), d$distance)
  # a fit of vectors: Surv(x, event) rebuilt where the fit was made
  f <- function() {
    life <- d$distance[1:10]
    status <- d$status[1:10]
    mlfit(life, status, dist = "lognormal")
  }
  expect_equal(unname(model.frame(f())[[1]][, "status"]), d$status[1:10])
  d$lot <- rep(c("a", "b"), length.out = nrow(d))
  fs <- mlfit(Surv(distance, status) ~ lot, data = d)
  expect_identical(names(model.frame(fs)), c("Surv(distance, status)", "lot"))

  s <- as.data.frame(summary(ml, conf = 0.9))
  ci <- confint(ml, level = 0.9)
  expect_identical(s$parameter, c("eta", "beta"))
  expect_equal(s$lower, unname(ci[, 1]))
  expect_equal(s$std_error, unname(sqrt(diag(vcov(ml)))))
  expect_identical(attr(s, "conf"), 0.9)

  piv <- pivotal(rr, p = c(0.1, 0.5), S = 500, seed = 2)
  b <- as.data.frame(piv)
  expect_identical(b$p, c(0.1, 0.5))
  expect_true(all(b$lower < b$estimate & b$estimate < b$upper))
  expect_identical(attr(b, "conf"), 0.9)
  # data.frame() calls as.data.frame() with arguments of its own
  expect_identical(nrow(data.frame(piv)), 2L)

  refused <- list(
    list(quote(fitted(ml)), "predict\\(fit\\)"),
    list(quote(residuals(ml)), "Cox-Snell"),
    list(quote(deviance(ml)), "-2 \\* logLik"),
    list(quote(deviance(rr)), "no likelihood"),
    list(quote(df.residual(ml)), "nobs\\(fit\\)"),
    list(quote(predict(rr, type = "quantile", p = 0.1, se.fit = TRUE)), "pivotal\\(fit"),
    list(quote(predict(ml, 1000, se.fit = TRUE)), "bounds\\(fit, time"),
    list(quote(predict(ml, 1000, type = "quantile")), "takes unreliabilities `p`"),
    list(quote(predict(ml, 1000, p = 0.1)), "`p` goes with type"),
    list(quote(predict(mlfit(d$distance, d$status, dist = "exponential2"), type = "quantile",
                       p = 0.1, se.fit = TRUE)), "not available"),
    list(quote(as.data.frame(pivotal(rr, p = NULL, S = 200, seed = 1))), "no bounds on life")
  )
  for (r in refused) expect_error(eval(r[[1]]), r[[2]], info = deparse1(r[[1]]))
})

test_that("errors name the argument, the group and what would work", {
  d <- shock_absorber
  rr <- mrr(Surv(distance, status) ~ 1, data = d)
  ml <- mlfit(Surv(distance, status) ~ 1, data = d)
  # a group with two failures
  g <- d
  g$lot <- ifelse(seq_len(nrow(d)) %in% which(d$status == 1)[1:2], "small", "big")
  fs <- mrr(Surv(distance, status) ~ lot, data = g)
  cases <- list(
    list(quote(quantile(rr, numeric(0))), "`probs` is empty: give one unreliability or more"),
    list(quote(quantile(ml, numeric(0))), "`probs` is empty"),
    list(quote(predict(ml, type = "quantile", p = numeric(0))), "`p` is empty"),
    list(quote(mrr(Surv(distance, status) ~ 1, data = d, dist = "weibul")), "`dist` must be one of"),
    list(quote(mrr(Surv(distance, status) ~ 1, data = d, dist = "gumbel")), "`dist` must be one of"),
    list(quote(mlfit(Surv(distance, status) ~ 1, data = d, dist = "gumbel")), "`dist` must be one of"),
    list(quote(mrr(d$distance, d$status, ranks = "exact")), "`ranks` must be \"benard\" or \"beta\", not \"exact\""),
    list(quote(mrr(d$distance, d$status, regress = "z")), "`regress` must be"),
    list(quote(mrr(d$distance, d$status, threshold = "nonnegative")),
         "`threshold` applies to the threshold families"),
    list(quote(mrr(d$distance, d$status, dist = "lognormal", tol = 1e-8)), "`tol` applies to"),
    list(quote(predict(rr, 1000, type = "survival")), "`type` must be \"reliability\" or \"unreliability\""),
    list(quote(predict(fs, 1000, type = "survival")), "`type` must be"),
    list(quote(confint(ml, method = "wald")), "`method` must be \"lr\" or \"fisher\", not \"wald\""),
    list(quote(vcov(ml, scale = "log")), "`scale` must be"),
    list(quote(fit_all(d$distance, d$status, method = "mle")), "`method` must be"),
    list(quote(attribute_bounds(1, 10, sides = "both")), "`sides` must be \"lower\" or \"upper\" or \"two\""),
    list(quote(mtbf_bounds(100, 2, terminated = "fail")), NA),
    list(quote(mtbf_bounds(100, 2, terminated = "end")), "`terminated` must be"),
    list(quote(pivotal(fs, p = 0.1, S = 200, seed = 1)), "group lot = small: `fit` has fewer than three failures"),
    list(quote(pivotal(rr, S = 200, conf = 0.999, p = 0.1)), "`conf` = 0.999: .*take S >= 2000"),
    list(quote(pivotal(rr, S = 200, conf = 1 - 1e-10, p = 0.1)),
         "`conf` = 0.9999999999 is too close to 1 for any `S`.*take conf <= 0.99999999906"),
    list(quote(summary(ml, level = 0.9)), "unused argument: level; the confidence level is `conf`"),
    list(quote(mlfit(d$distance, d$status, level = 0.9)), "confidence level is `conf`")
  )
  for (k in cases) {
    if (is.na(k[[2]])) expect_no_error(eval(k[[1]]), message = deparse1(k[[1]]))
    else expect_error(eval(k[[1]]), k[[2]], info = deparse1(k[[1]]))
  }
  # partial matching as match.arg() gives it
  expect_identical(predict(rr, 1000, type = "unrel"), predict(rr, 1000, type = "unreliability"))
})

test_that("empty data and extreme ranges give the package's message or a plot, no warning", {
  d0 <- data.frame(t = numeric(0), s = numeric(0), g = character(0))
  quiet_error <- function(expr, pattern) {
    expect_no_warning(expect_error(expr, pattern))
  }
  quiet_error(mrr(Surv(t, s) ~ 1, data = d0), "`data` has no rows")
  quiet_error(mlfit(Surv(t, s) ~ 1, data = d0), "`data` has no rows")
  quiet_error(mrr(Surv(t, s) ~ g, data = d0), "`data` has no rows")
  quiet_error(fit_all(Surv(t, s) ~ 1, data = d0), "`data` has no rows")
  quiet_error(mrr(numeric(0)), "`x` is empty")
  quiet_error(weibayes(numeric(0), beta = 2), "`x` is empty")

  pdf(NULL)
  on.exit(grDevices::dev.off(), add = TRUE)
  x <- c(1e-300, 1e-100, 1, 1e100, 1e300)
  expect_no_warning(plot(mrr(x)))
  expect_true(all(is.finite(graphics::par("usr"))))
  expect_no_warning(plot(mlfit(x)))
})
