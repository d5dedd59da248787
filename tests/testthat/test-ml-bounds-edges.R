# Likelihood-ratio bounds at the edges: extreme p and conf with few
# failures, every bound against a profile written in the test, nesting
# across levels, bounds at the edge of what the model expresses.

# The log-likelihood at (mu, ln sigma), on the scale of ln t, written
# from the standard densities.
edge_loglik <- function(mu, s, x, event, dist) {
  z <- (log(x) - mu) / exp(s)
  f <- if (dist == "weibull") z - exp(z) else dnorm(z, log = TRUE)
  S <- if (dist == "weibull") -exp(z) else pnorm(z, lower.tail = FALSE, log.p = TRUE)
  ll <- sum(ifelse(event == 1, f - s - log(x), S))
  if (is.na(ll) || ll == -Inf) -1e300 else ll  # far outside: very low, for optimize()
}

# The profile of the life at standardised quantile q: ln t_p = mu + sigma q
# held at v, ln sigma maximised by optimize() on a wide range around the
# fit; the bound by uniroot() on each side, the far end doubled until the
# profile is below the cut.
edge_profile_bounds <- function(x, event, dist, q, conf) {
  ref <- ml_survreg(x, event, dist)
  s_hat <- log(ref$sigma)
  cut <- ref$loglik - qchisq(conf, 1) / 2
  prof <- function(v) optimize(function(s) edge_loglik(v - exp(s) * q, s, x, event, dist),
                               s_hat + c(-6, 4), maximum = TRUE, tol = 1e-12)$objective
  v_hat <- ref$mu + ref$sigma * q
  se <- sqrt(ref$cov[1, 1] + 2 * ref$sigma * q * ref$cov[1, 2] + (ref$sigma * q)^2 * ref$cov[2, 2])
  side <- function(dir) {
    far <- v_hat + dir * se
    while (prof(far) > cut) far <- v_hat + 2 * (far - v_hat)
    uniroot(function(v) prof(v) - cut, sort(c(v_hat, far)), tol = 1e-13)$root
  }
  exp(c(side(-1), side(1)))
}

# 30 units: the first `r` of a Weibull (shape 1.5) or lognormal (sigma 0.8)
# sample fail, the rest are suspended at the r-th failure.
edge_design <- function(r, dist, seed) {
  t <- withr::with_seed(seed, if (dist == "weibull") rweibull(30, 1.5, 100) else rlnorm(30, 4, 0.8))
  at <- sort(t)[r]
  list(x = pmin(t, at), event = as.numeric(t <= at))
}

test_that("issue examples: the bound at p = 0.001 is the profile's, nested across levels", {
  t <- c(26.855, 21.0022, 34.7262, 30.4487, 15.8145, 11.0729, 4.99674, 24.6939, 31.7775, 29.5895,
         14.7556, 38.4381, 22.6573, 32.8253, 8.09364, 2.31505, 28.1222, 33.5823, 13.9163, 27.3686,
         26.6959, 15.3357, 9.89503, 5.11701, 8.14227, 6.34842, 16.0798, 28.3428, 39.5332, 24.4069)
  d <- c(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0)
  fit <- mlfit(t, d)
  tab <- do.call(rbind, lapply(c(0.9, 0.95, 0.99), function(conf) {
    got <- bounds(fit, p = 0.001, conf = conf)
    want <- edge_profile_bounds(t, d, "weibull", log(-log1p(-0.001)), conf)
    data.frame(conf = conf, lower = got$lower, upper = got$upper,
               ref_lower = want[1], ref_upper = want[2])
  }))
  label <- paste(capture.output(print(tab, digits = 10)), collapse = "\n")
  expect_equal(tab$lower, tab$ref_lower, tolerance = 1e-6, label = label)
  expect_equal(tab$upper, tab$ref_upper, tolerance = 1e-6, label = label)
  expect_equal(round(tab$upper, 3), c(6.740, 8.059, 10.720), label = label)
  expect_true(all(diff(tab$upper) > 0) && all(diff(tab$lower) < 0), label = label)
})

test_that("bounds at extreme p and conf, 2 to 7 failures among 30: the profile's, nested", {
  ps <- c(1e-6, 1e-4, 0.001, 0.999, 0.9999)
  confs <- c(0.8, 0.95, 0.99, 0.999)
  rows <- list()
  for (dist in c("weibull", "lognormal")) for (r in c(2, 4, 7)) {
    d <- edge_design(r, dist, seed = 40 + r)
    fit <- mlfit(d$x, d$event, dist = dist)
    got <- lapply(confs, function(conf) bounds(fit, p = ps, conf = conf))
    # the checks against the profile: a sample of the cells, all of the nesting
    for (k in seq_along(confs)) for (i in seq_along(ps)) {
      if ((i + k + r) %% 3 != 0) next
      want <- edge_profile_bounds(d$x, d$event, dist, ml_q(ps[i], dist), confs[k])
      rows[[length(rows) + 1]] <- data.frame(
        dist = dist, failures = r, p = ps[i], conf = confs[k],
        lower = got[[k]]$lower[i], upper = got[[k]]$upper[i],
        ref_lower = want[1], ref_upper = want[2])
    }
    lower <- sapply(got, `[[`, "lower")
    upper <- sapply(got, `[[`, "upper")
    nested <- all(t(apply(lower, 1, diff)) < 0) && all(t(apply(upper, 1, diff)) > 0)
    expect_true(nested, label = sprintf("%s, %d failures: nesting", dist, r))
    expect_true(all(lower < fit$parameters[[1]] * 0 + quantile(fit, ps) &
                    upper > quantile(fit, ps)), label = "the estimate lies strictly inside")
  }
  tab <- do.call(rbind, rows)
  rel <- pmax(abs(tab$lower / tab$ref_lower - 1), abs(tab$upper / tab$ref_upper - 1))
  expect_true(all(rel < 1e-6),
              label = paste(capture.output(print(tab[rel >= 1e-6, ], digits = 10)), collapse = "\n"))
})

test_that("a bound that runs past the model's edge is reported as such, not as a number", {
  # two failures and heavy suspension: at p = 1e-300 the lower life bound
  # lies far below the smallest double, the reliability near 1
  d <- edge_design(2, "weibull", seed = 42)
  fit <- mlfit(d$x, d$event)
  b <- bounds(fit, p = 1e-300, conf = 0.999)
  expect_identical(b$lower, 0)
  expect_match(b$note, "down to the smallest life")
  r <- bounds(fit, time = 1e-10, conf = 0.99)
  expect_identical(r$upper, 1)
  expect_match(r$note, "upper bound 1 to double precision", fixed = TRUE)
  # ordinary bounds carry no note
  expect_named(bounds(fit, p = 0.1), c("p", "estimate", "lower", "upper"))
})
