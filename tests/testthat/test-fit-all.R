# fit_all(): every family on one data set, ranked.

complete30 <- c(58, 75, 36, 52, 63, 65, 22, 17, 28, 64, 23, 40, 73, 45, 52, 36, 52, 60, 13, 55,
                82, 55, 34, 57, 23, 42, 66, 35, 34, 25)

test_that("the Weibull row of thirty complete values matches the published fit and ranks first", {
  cmp <- fit_all(complete30)
  tab <- as.data.frame(cmp)
  w <- tab[tab$dist == "weibull", ]
  # published: eta 51.858, beta 2.80086, log-likelihood -129.063, AICc 262.57, BIC 264.928
  expect_equal(round(c(w$eta, w$loglik, w$bic), 3), c(51.858, -129.063, 264.928))
  expect_equal(round(w$beta, 5), 2.80086)
  expect_equal(round(w$aicc, 2), 262.57)
  expect_identical(tab$dist[1], "weibull")
  expect_s3_class(cmp[["weibull"]], "ml_fit")
  # the criteria of every fitted row from its own log-likelihood
  ok <- !is.na(tab$loglik)
  k <- tab$df[ok]
  expect_equal(tab$aic[ok], -2 * tab$loglik[ok] + 2 * k)
  expect_equal(tab$aicc[ok], tab$aic[ok] + 2 * k * (k + 1) / (30 - k - 1))
  expect_equal(tab$bic[ok], -2 * tab$loglik[ok] + k * log(30))
  expect_false(is.unsorted(tab$aicc[ok]))
})

test_that("a family that cannot be fitted gets a row that says why, and the rest are fitted", {
  x <- c(2, rep(8, 9), rep(9, 5), rep(20, 10), rep(20, 75))
  d <- c(rep(1, 25), rep(0, 75))
  for (method in c("ml", "mrr")) {
    cmp <- fit_all(x, d, method = method, S = 200, seed = 1)
    tab <- as.data.frame(cmp)
    # rank regression compares the location-scale families
    expect_setequal(tab$dist, if (method == "ml") mrrlife:::family_names()
                              else mrrlife:::location_scale_names())
    failed <- !tab$dist %in% names(cmp)
    expect_true(all(nzchar(tab$note[failed])))
    expect_true(length(cmp) >= 1L)
  }
  expect_error(fit_all(complete30, dists = "gumbel"), "`dists` must be one of")
  expect_error(fit_all(complete30, method = "mle"), "`method` must be")
})

test_that("rank-regression comparisons rank by the pivotal P-value and repeat with a seed", {
  a <- fit_all(Surv(distance, status) ~ 1, data = shock_absorber, method = "mrr",
               dists = c("weibull", "lognormal"), S = 500, seed = 3)
  b <- fit_all(Surv(distance, status) ~ 1, data = shock_absorber, method = "mrr",
               dists = c("weibull", "lognormal"), S = 500, seed = 3)
  expect_identical(as.data.frame(a), as.data.frame(b))
  tab <- as.data.frame(a)
  expect_false(is.unsorted(-tab$p_value))
  fit <- mrr(Surv(distance, status) ~ 1, data = shock_absorber)
  expect_equal(tab$r2[tab$dist == "weibull"], fit$r2)
})

test_that("groups give one comparison each", {
  set.seed(5)
  d <- data.frame(t = c(rweibull(15, 2, 100), rweibull(15, 3, 200)), g = rep(c("a", "b"), each = 15))
  cmp <- fit_all(Surv(t, rep(1, 30)) ~ g, data = d, dists = c("weibull", "lognormal"))
  expect_s3_class(cmp, "life_comparisons")
  expect_named(cmp, c("a", "b"))
  tab <- as.data.frame(cmp)
  expect_identical(names(tab)[1], "g")
  one <- mlfit(d$t[d$g == "b"], dist = "lognormal")
  expect_equal(tab$loglik[tab$g == "b" & tab$dist == "lognormal"], as.numeric(logLik(one)))
})

test_that("tidy() and glance() of a comparison stack its fits, best first", {
  cmp <- fit_all(Surv(distance, status) ~ 1, data = shock_absorber, dists = c("lognormal", "weibull"))
  td <- tidy(cmp)
  expect_identical(unique(td$dist), names(cmp))
  expect_equal(td$estimate[td$dist == "weibull"], unname(coef(cmp[["weibull"]])))
  g <- glance(cmp)
  expect_identical(g$dist, as.data.frame(cmp)$dist)
  expect_equal(g$logLik, as.data.frame(cmp)$loglik)
  expect_equal(g$AICc, as.data.frame(cmp)$aicc)
})

test_that("data no family can fit give rows that say why; a bad S is refused before any fit", {
  cmp <- fit_all(c(10, 20, 30, 40), c(0, 0, 0, 0))
  tab <- as.data.frame(cmp)
  expect_setequal(tab$dist, mrrlife:::family_names())
  expect_length(cmp, 0L)
  expect_match(tab$note, "marks 0 failures")
  expect_true(all(c("loglik", "aicc") %in% names(tab)))
  expect_output(print(cmp), "No family could be fitted:.*weibull: `event` marks 0 failures")
  # a group without failures, beside one that has them
  d <- data.frame(t = c(10, 20, 30, 40, 15, 25, 35), s = c(1, 1, 0, 1, 0, 0, 0),
                  g = c(rep("a", 4), rep("b", 3)))
  both <- fit_all(Surv(t, s) ~ g, data = d, dists = c("weibull", "lognormal"))
  expect_named(both[["a"]], c("weibull", "lognormal"), ignore.order = TRUE)
  expect_match(as.data.frame(both[["b"]])$note, "marks 0 failures")
  for (S in list(-5, NA, 9.5, "100")) {
    expect_error(fit_all(complete30, method = "mrr", S = S), "`S` must be a single whole number")
    expect_error(fit_all(Surv(t, s) ~ 1, data = d, method = "mrr", S = S), "`S` must be")
  }
  expect_error(fit_all(complete30, method = "mrr", S = 4e9),
               "`S` = 4000000000 is above the largest number of samples, 2147483647")
})
