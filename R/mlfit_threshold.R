# Maximum likelihood of the threshold families: the profile likelihood over t0 below the smallest failure.

# The family without threshold that a threshold family shifts.
ml_unshifted <- function(fam) {
  same <- Filter(function(n) {
    f <- family_of(n)
    !f$threshold && f$base == fam$base && f$log_scale == fam$log_scale &&
      identical(f$fixed_sigma, fam$fixed_sigma)
  }, family_names())
  family_of(same[[1L]])
}

# The precision the failures were recorded to: the largest power of ten of
# which every failure is a whole multiple (to 1e-9 of its value), at most
# the smallest failure; for lives at full precision about 1e-9 of the
# largest. Scaling the lives by a power of ten scales it alike.
ml_recorded_precision <- function(t) {
  t <- abs(t[t != 0])
  top <- floor(log10(min(t)))
  for (k in top:min(top, floor(log10(max(t))) - 12)) {
    v <- t / 10^k
    if (all(abs(v - round(v)) <= 1e-9 * pmax(1, v))) return(10^k)
  }
  10^k
}

# The fit of the units shifted by t0, by the family without threshold;
# failures before t0 impossible, suspensions before it uninformative.
ml_shifted_fit <- function(lower, upper, t0, plain, fixed, weight = rep(1, length(lower))) {
  lo <- pmax(lower - t0, 0)
  hi <- upper - t0
  ml_fit_object(lo, hi, rep(-Inf, length(lo)), weight, plain, ml_fixed(plain, fixed), fixed)
}

# The threshold fit of failures and suspensions (sorted). The compiled
# library profiles the log-likelihood over t0 below the smallest failure
# t_(1) (a grid over the distance d = t_(1) - t0 on the log scale, each
# inner fit started from its neighbour's) and returns its highest interior
# local maximum, with the covariance of (mu, ln sigma, t0). Where there is
# none and the profile grows without bound as t0 approaches t_(1), that
# failure is taken as interval-censored within its recorded precision and
# t0 kept at or below the interval's start; where it grows as t0 falls
# without bound, there is no maximum. A family whose maximum lies at t_(1)
# by theory (the exponential) is fitted there.
ml_fit_threshold <- function(x, event, fam, fixed, threshold = "free",
                             weight = rep(1, length(x))) {
  plain <- ml_unshifted(fam)
  if (identical(fam$ml_threshold, "first_failure")) {
    return(ml_fit_at_first_failure(x, event, fam, plain, weight))
  }
  nonnegative <- threshold == "nonnegative"
  fx <- ml_fixed(plain, fixed)
  res <- .Call("mlThresholdFit", as.double(x), as.double(event), as.double(weight), fam$name,
               unname(fx), nonnegative, PACKAGE = "mrrlife")
  edge <- c("interior", "near", "far", "bound", "failed", "range")[res[[1]] + 1L]
  t1 <- min(x[event == 1])
  if (edge == "far") {
    stop(sprintf("the %s likelihood has no maximum: it grows as t0 falls without bound",
                 fam$label), call. = FALSE)
  }
  if (edge == "failed") stop(sprintf("the %s fit did not converge", fam$label), call. = FALSE)
  if (edge == "range") {
    stop(sprintf(paste0("the %s likelihood has no maximum where the lives above t0 keep within ",
                        "the range of double precision (below 1.8e308): give the lives in a ",
                        "larger unit"), fam$label), call. = FALSE)
  }
  if (edge == "near") {
    return(ml_fit_threshold_edge(x, event, fam, plain, fixed, nonnegative, weight))
  }
  t0 <- if (edge == "bound") 0 else res[[4]]
  mu <- res[[2]]
  sigma <- res[[3]]
  free <- c(mu = is.na(fx[["mu"]]), log_sigma = is.na(fx[["sigma"]]) && is.null(plain$fixed_sigma),
            t0 = TRUE)
  coords <- c("mu", "log_sigma", "t0")
  cov <- matrix(res[7:15], 3L, 3L, byrow = TRUE, dimnames = list(coords, coords))
  fit <- list(
    dist = fam$name, parameters = family_parameters(fam, mu, sigma, t0 = t0),
    location_scale = c(mu = mu, sigma = sigma), loglik = res[[5]],
    cov = if (edge == "interior" && res[[6]] == 1) cov, iterations = as.integer(res[[16]]),
    line = c(c0 = mu, c1 = sigma), data = NULL, n = length(x),
    failures = unit_count(sum(weight[event == 1])), order = NULL, free = free, fixed = if (length(fixed)) names(fixed) else character(),
    units = NULL, xname = "time", call = NULL, env = NULL,
    threshold = threshold, threshold_active = edge == "bound", note = NULL
  )
  if (edge == "bound") {
    fit$note <- paste0("t0 is held at 0 by threshold = \"nonnegative\": the likelihood is ",
                       "largest there on [0, ", format(t1), ")")
  } else if (is.null(fit$cov)) {
    fit$note <- if (res[[6]] == 2) {
      "the covariance over t0 lies beyond the range of double precision in this unit of life"
    } else {
      "the observed information over t0 is not negative definite at the maximum: no covariance"
    }
  }
  class(fit) <- c("ml_fit", "parametric_fit", "life_fit")
  fit
}

# The fit of a family whose likelihood grows with t0 up to the smallest
# failure t_(1) (the exponential: every life above t0 gains as t0 rises):
# t0 = t_(1), theta the total time on test above it per failure, and the
# log-likelihood of the density of every unit there, the failures at
# t_(1) contributing the density 1 / theta at the threshold.
ml_fit_at_first_failure <- function(x, event, fam, plain, weight = rep(1, length(x))) {
  t1 <- min(x[event == 1])
  r <- sum(weight[event == 1])
  top <- max(x)  # the total time on test in units of the largest life, within the doubles
  theta <- top * (sum(weight * pmax(x - t1, 0) / top) / r)
  mu <- log(theta)
  fit <- list(
    dist = fam$name, parameters = family_parameters(fam, mu, 1, t0 = t1),
    location_scale = c(mu = mu, sigma = 1), loglik = -r * log(theta) - r, cov = NULL,
    iterations = 0L, line = c(c0 = mu, c1 = 1), data = NULL, n = length(x),
    failures = unit_count(r), order = NULL, free = c(mu = TRUE, log_sigma = FALSE, t0 = TRUE),
    fixed = character(), units = NULL, xname = "time", call = NULL, env = NULL,
    threshold = "free", threshold_active = FALSE,
    note = sprintf(paste("t0 is the smallest failure (%s), where the likelihood is largest:",
                         "it grows with t0 up to it"), format(t1))
  )
  class(fit) <- c("ml_fit", "parametric_fit", "life_fit")
  fit
}

# The fit where the profile has no interior maximum and grows without bound
# as t0 approaches the smallest failure t_(1): that failure is taken as
# interval-censored within its recorded precision delta and the profile
# maximised over t0 at or below the interval's start (a grid on the log of
# the distance, then optimize()). The log-likelihood reported takes that
# failure's probability per unit of life (divided by delta), so that it
# compares with the density log-likelihoods of other fits.
ml_fit_threshold_edge <- function(x, event, fam, plain, fixed, nonnegative,
                                  weight = rep(1, length(x))) {
  t1 <- min(x[event == 1])
  scale <- max(diff(range(x)), abs(t1), 1e-300)
  lower <- x
  upper <- ifelse(event == 1, x, Inf)
  profile <- function(log_d, lo, hi) {
    fit <- tryCatch(ml_shifted_fit(lo, hi, t1 - exp(log_d), plain, fixed, weight),
                    error = function(e) NULL)
    if (is.null(fit)) -Inf else fit$loglik
  }
  top <- if (nonnegative) log(t1) else log(scale * 1e3)
  delta <- ml_recorded_precision(x[event == 1])
  i <- which(event == 1 & x == t1)[1L]
  if (weight[i] > 1) {
    # one unit of the row: the others stay exact failures at t_(1)
    lower <- c(lower, t1)
    upper <- c(upper, t1)
    weight <- c(weight, weight[i] - 1)
    weight[i] <- 1
  }
  lower[i] <- t1 - delta / 2
  upper[i] <- t1 + delta / 2
  grid <- seq(log(delta / 2), top, length.out = 60)
  ll <- vapply(grid, profile, 0, lo = lower, hi = upper)
  if (!any(is.finite(ll))) stop(sprintf("the %s fit did not converge", fam$label), call. = FALSE)
  k <- which.max(ll)
  at_start <- k == 1L && ll[1L] - ll[2L] > 1e-8 * max(1, abs(ll[1L]))
  if (k == length(grid) && !nonnegative) {
    stop(sprintf("the %s likelihood has no maximum: it grows as t0 falls without bound",
                 fam$label), call. = FALSE)
  }
  log_d <- if (k == 1L || k == length(grid)) grid[k] else {
    stats::optimize(profile, grid[c(k - 1L, k + 1L)], lo = lower, hi = upper,
                    maximum = TRUE, tol = 1e-10)$maximum
  }
  bound <- nonnegative && k == length(grid)
  t0 <- if (bound) 0 else t1 - exp(log_d)
  note <- sprintf(paste0(
    "the likelihood has no interior maximum and grows without bound as t0 approaches the ",
    "smallest failure (%s); that failure is taken as interval-censored within its recorded ",
    "precision (%s, %s), its probability per unit of life in the log-likelihood"),
    format(t1), format(lower[i]), format(upper[i]))
  if (at_start) note <- paste0(note, "; t0 is at the start of that interval")
  if (bound) note <- paste0(note, "; t0 is held at 0 by threshold = \"nonnegative\"")
  fit <- ml_shifted_fit(lower, upper, t0, plain, fixed, weight)
  fit$loglik <- fit$loglik - log(delta)
  fit$dist <- fam$name
  fit$parameters <- family_parameters(fam, fit$location_scale[["mu"]],
                                      fit$location_scale[["sigma"]], t0 = t0)
  fit$note <- note
  fit$threshold <- if (nonnegative) "nonnegative" else "free"
  fit$threshold_active <- bound
  fit$failures <- unit_count(sum(weight[event == 1]))
  fit$free <- c(fit$free, t0 = TRUE)
  fit$cov <- NULL
  fit$units <- NULL
  fit
}

# The threshold of a fit (0 without one).
ml_t0 <- function(fit) if (family_of(fit$dist)$threshold) fit$parameters[["t0"]] else 0

# Refusal of what a threshold fit without an interior maximum (or with a
# singular information there) does not have.
ml_refuse_threshold <- function(fit, what) {
  if (family_of(fit$dist)$threshold && is.null(fit$cov)) {
    stop(sprintf(paste0(
      "%s of this %s fit is not available: its maximum over t0 is not an interior one ",
      "with a covariance (see its note); the fit of the life above t0 by the family ",
      "without threshold has them"),
      what, family_of(fit$dist)$label), call. = FALSE)
  }
}

# The gradient of the life at standardised quantile q (t_p = t0 +
# exp(mu + sigma q)) in (mu, ln sigma, t0), one row per q.
ml_threshold_life_gradient <- function(fit, q) {
  mu <- fit$location_scale[["mu"]]
  sigma <- fit$location_scale[["sigma"]]
  e <- exp(mu + sigma * q)
  cbind(e, e * sigma * q, 1)
}

# The standard error of each row's quantity from its gradient `g` (rows
# over mu, ln sigma, t0) and the fit's covariance.
ml_threshold_se <- function(fit, g) {
  sqrt(pmax(rowSums((g %*% fit$cov) * g), 0))
}
