# A fit of one population is the engine's case x = z = 1: the location-scale
# fit of mlfit() and the engine, given the same units, reach the same
# maximum, the same information and the same likelihood-ratio bounds.

one_population_sets <- local({
  set.seed(11)
  n <- 50
  t <- rweibull(n, 1.7, 100)
  c <- runif(n, 40, 250)
  right <- list(lower = pmin(t, c), upper = ifelse(t <= c, t, Inf), entry = NULL,
                weight = rep(1:2, length.out = n))
  grid <- c(0, 30, 60, 90, 150, Inf)
  k <- findInterval(t, grid)
  interval <- list(lower = grid[k], upper = grid[k + 1L], entry = NULL, weight = NULL)
  entry <- ifelse(seq_len(n) %% 4 == 0, pmin(t, c) * 0.4, 0)
  truncated <- list(lower = pmin(t, c), upper = ifelse(t <= c, t, Inf), entry = entry, weight = NULL)
  list(right = right, interval = interval, truncated = truncated)
})

one_population_surv <- function(u) {
  if (!is.null(u$entry)) {
    return(survival::Surv(u$entry, u$lower, as.numeric(is.finite(u$upper))))
  }
  lo <- ifelse(is.finite(u$lower) & u$lower != 0, u$lower, NA)
  survival::Surv(lo, ifelse(is.finite(u$upper), u$upper, NA), type = "interval2")
}

test_that("mlfit() of one population and the engine at x = z = 1 agree for every family", {
  skip_if_not_installed("survival")
  for (set in names(one_population_sets)) for (dist in names(ml_survreg_dist)) {
    u <- one_population_sets[[set]]
    # the first inspection interval starts at 0: left-censored units, which
    # the engine reads as a lower bound of 0 on ln t and of -Inf on t
    if (dist %in% c("normal", "logistic", "sev")) u$lower[u$lower == 0] <- -Inf
    y <- one_population_surv(u)
    w <- u$weight
    case <- paste(set, dist)
    fit <- mlfit(y ~ 1, weights = w, dist = dist)
    eng <- mrrlife:::ml_engine(u$lower, u$upper, entry = u$entry, weight = u$weight, dist = dist)
    expect_equal(fit$loglik, eng$loglik, tolerance = 1e-10, label = case)
    expect_equal(unname(fit$location_scale[["mu"]]), unname(eng$theta[["mu"]]),
                 tolerance = 1e-9, label = case)
    if (dist != "exponential") {
      expect_equal(unname(log(fit$location_scale[["sigma"]])), unname(eng$theta[["log_sigma"]]),
                   tolerance = 1e-9, label = case)
      expect_equal(unname(fit$cov), unname(eng$vcov), tolerance = 1e-7, label = case)
    }
    b <- bounds(fit, p = c(0.1, 0.5), method = "lr", conf = 0.9)
    be <- mrrlife:::ml_engine_bounds(eng, "life", c(0.1, 0.5), conf = 0.9)
    expect_equal(b$lower, be$lower, tolerance = 1e-7, label = case)
    expect_equal(b$upper, be$upper, tolerance = 1e-7, label = case)
  }
})
