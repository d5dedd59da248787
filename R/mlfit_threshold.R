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

# The precision a life was recorded to: the largest power of ten of which
# it is a whole multiple (at most 1, at least 1e-12).
ml_recorded_precision <- function(t) {
  for (k in 0:12) {
    v <- t * 10^k
    if (abs(v - round(v)) <= 1e-9 * max(1, abs(v))) return(10^-k)
  }
  1e-12
}

# The fit of the units shifted by t0, by the family without threshold;
# failures before t0 impossible, suspensions before it uninformative.
ml_shifted_fit <- function(lower, upper, t0, plain, fixed, weight = rep(1, length(lower))) {
  lo <- pmax(lower - t0, 0)
  hi <- upper - t0
  ml_fit_object(lo, hi, rep(-Inf, length(lo)), weight, plain, ml_fixed(plain, fixed), fixed)
}

# The threshold fit of failures and suspensions (sorted): the maximum over
# t0 < t_(1), the smallest failure, of the profile log-likelihood, by a
# grid over the distance d = t_(1) - t0 on the log scale and optimize()
# about its best point. Where the profile grows without bound as t0
# approaches t_(1), that failure is taken as interval-censored within its
# recorded precision and t0 kept at or below the interval's start; where
# it grows as t0 falls without bound, there is no maximum.
ml_fit_threshold <- function(x, event, fam, fixed, threshold = "free",
                             weight = rep(1, length(x))) {
  plain <- ml_unshifted(fam)
  t1 <- min(x[event == 1])
  scale <- max(diff(range(x)), abs(t1), 1e-300)
  lower <- x
  upper <- ifelse(event == 1, x, Inf)
  profile <- function(log_d, lo, hi) {
    fit <- tryCatch(ml_shifted_fit(lo, hi, t1 - exp(log_d), plain, fixed, weight),
                    error = function(e) NULL)
    if (is.null(fit)) -Inf else fit$loglik
  }
  # t0 >= 0 keeps the distance d = t_(1) - t0 at most t_(1)
  nonnegative <- threshold == "nonnegative"
  top <- if (nonnegative) log(t1) else log(scale * 1e3)
  search <- function(lower, upper, from) {
    grid <- seq(from, top, length.out = 60)
    ll <- vapply(grid, profile, 0, lo = lower, hi = upper)
    if (!any(is.finite(ll))) return(list(at = NA, ll = -Inf, edge = "none"))
    k <- which.max(ll)
    if (k == length(grid)) {
      return(list(at = grid[k], ll = ll[k], edge = if (nonnegative) "bound" else "far"))
    }
    if (k == 1L) {
      # growing as t0 approaches t_(1) (shape below 1), or level (the
      # exponential: the maximum at t_(1) itself)
      grows <- ll[1L] - ll[2L] > 1e-8 * max(1, abs(ll[1L]))
      return(list(at = grid[k], ll = ll[k], edge = if (grows) "near" else "at"))
    }
    o <- stats::optimize(profile, grid[c(k - 1L, k + 1L)], lo = lower, hi = upper,
                         maximum = TRUE, tol = 1e-10)
    list(at = o$maximum, ll = o$objective, edge = "")
  }
  note <- NULL
  best <- search(lower, upper, log(scale * 1e-12))
  if (best$edge == "near") {
    # the density at t_(1) grows without bound as t0 reaches it
    delta <- ml_recorded_precision(t1)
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
    best <- search(lower, upper, log(delta / 2))
    note <- sprintf(paste0(
      "the likelihood grows without bound as t0 approaches the smallest failure (%s); ",
      "that failure is taken as interval-censored within its recorded precision (%s, %s)"),
      format(t1), format(lower[i]), format(upper[i]))
    if (best$edge == "near") {
      note <- paste0(note, "; t0 is at the start of that interval")
    }
  }
  if (best$edge == "at") {
    note <- sprintf("the likelihood is largest with t0 at the smallest failure (%s)", format(t1))
  }
  if (best$edge == "far") {
    stop(sprintf("the %s likelihood has no maximum: it grows as t0 falls without bound",
                 fam$label), call. = FALSE)
  }
  if (!is.finite(best$ll)) stop(sprintf("the %s fit did not converge", fam$label), call. = FALSE)
  t0 <- if (best$edge == "bound") 0 else t1 - exp(best$at)
  if (best$edge == "bound") {
    note <- paste0("t0 is held at 0 by threshold = \"nonnegative\": the likelihood is largest ",
                   "there on [0, ", format(t1), ")")
  }
  fit <- ml_shifted_fit(lower, upper, t0, plain, fixed, weight)
  fit$dist <- fam$name
  fit$parameters <- family_parameters(fam, fit$location_scale[["mu"]],
                                      fit$location_scale[["sigma"]], t0 = t0)
  fit$threshold_note <- note
  fit$threshold <- threshold
  fit$threshold_active <- best$edge == "bound"
  fit$failures <- unit_count(sum(weight[event == 1]))
  fit$units <- NULL
  fit
}

# The threshold of a fit (0 without one).
ml_t0 <- function(fit) if (family_of(fit$dist)$threshold) fit$parameters[["t0"]] else 0

# Refusal of what the threshold fits do not have.
ml_refuse_threshold <- function(fit, what) {
  if (family_of(fit$dist)$threshold) {
    stop(sprintf(paste0(
      "%s of a %s fit is not available: its covariance over t0 is not computed; ",
      "the fit of the life above t0 by the family without threshold has them"),
      what, family_of(fit$dist)$label), call. = FALSE)
  }
}
