# The threshold families (weibull3, lognormal3, loglogistic3, exponential2):
# the threshold t0 at the maximum of the profile R-squared of the fit of
# x - t0 by the family without threshold.

# The profile is written in s = log(u / spread), u = first - t0 being the
# distance of t0 below the first failure and spread the range of the
# failures, so that it does not depend on the unit of the data. With
# q = d / u (d the failures' distances above the first failure),
# log(x - t0) = log(u) + log1p(q): the constant log(u) drops out of every
# centred sum, and log1p(q) keeps its accuracy for u large or small. The
# profile is taken as the lack of fit 1 - R-squared = SSE / SST from the
# residuals, which keeps its relative accuracy where R-squared is near 1.
#
# `sigma` is the fixed slope of a family whose scale is not a parameter
# (NULL for a free slope); its R-squared depends on the direction of the
# regression, `regress` (that of a free slope does not).
profile_lack <- function(s, d, yc, sigma = NULL, regress = "x_on_y") {
  out <- numeric(length(s))
  block <- max(1L, 2^20 %/% length(d))  # shifts per block of at most 2^20 values
  for (first in seq(1L, length(s), by = block)) {
    i <- first:min(length(s), first + block - 1L)
    w <- log1p(outer(d, exp(-s[i])))
    wc <- w - rep(colMeans(w), each = length(d))
    out[i] <- if (is.null(sigma)) {
      res <- wc - outer(yc, colSums(wc * yc) / sum(yc^2))
      colSums(res^2) / colSums(wc^2)
    } else if (regress == "x_on_y") {
      colSums((wc - sigma * yc)^2) / colSums(wc^2)
    } else {
      colSums((yc - wc / sigma)^2) / sum(yc^2)
    }
  }
  out
}

# The sign of the slope of the profile R-squared in s. With
# h = d(log(x - t0))/ds, for a free slope
# dR2/ds = 2 Swy (Shy Sww - Swy Swh) / (Sww^2 Syy); for a fixed slope the
# derivative of -SSE / SST, with the residuals r of the line.
profile_slope <- function(s, d, yc, sigma = NULL, regress = "x_on_y") {
  q <- d * exp(-s)
  w <- log1p(q)
  wc <- w - mean(w)
  h <- -q / (1 + q)
  if (is.null(sigma)) {
    swy <- sum(wc * yc)
    return(swy * (sum(h * yc) * sum(wc^2) - swy * sum(wc * h)))
  }
  if (regress == "x_on_y") {
    r <- wc - sigma * yc
    sum(r^2) * sum(wc * h) - sum(r * h) * sum(wc^2)
  } else {
    sum((yc - wc / sigma) * h)
  }
}

# The grid that brackets the maximum: u from 1e-9 to 1e9 times the spread
# of the failures, 23 points a decade.
shift_grid <- seq(log(1e-9), log(1e9), by = 0.1)

# Fits a threshold family to sorted units (failures coded 1): the user's
# parameters with t0, the line of x - t0 and its R-squared, as
# rank_line_fit() gives them. `tol` is the precision of t0 in the unit of
# the data, NULL for full precision.
threshold_fit <- function(x, event, fam, ranks, regress, tol = NULL, ties = "sequential",
                          threshold = "free") {
  unshifted <- family_of(fam$unshifted)
  failed <- event == 1
  first <- x[failed][1]
  spread <- x[failed][sum(failed)] - first
  d <- (x[failed] - first) / spread
  y <- family_axis(fam, median_ranks(x, event, ranks, ties))
  yc <- y - mean(y)
  sigma <- fam$fixed_sigma

  # t0 >= 0 keeps u = first - t0 at most `first`: s at most s_max
  grid <- shift_grid
  s_max <- Inf
  if (threshold == "nonnegative") {
    s_max <- log(first / spread)
    grid <- c(grid[grid < s_max], s_max)
  }
  lack <- profile_lack(grid, d, yc, sigma, regress)
  k <- which.min(lack)
  shift <- function(s) {
    u <- spread * exp(s)
    res <- rank_line_fit((x - first) + u, event, unshifted, ranks, regress, ties)
    res$parameters <- c(res$parameters, t0 = first - u)
    res$threshold_active <- FALSE
    res
  }
  if (k == length(grid)) {
    if (!is.finite(s_max)) no_maximum(x, event, fam, ranks, regress, "falls without bound")
    if (profile_slope(s_max, d, yc, sigma, regress) >= 0) {
      # R-squared still rises at t0 = 0: the constraint holds the maximum there
      res <- rank_line_fit(x, event, unshifted, ranks, regress, ties)
      res$parameters <- c(res$parameters, t0 = 0)
      res$threshold_active <- TRUE
      return(res)
    }
    k <- k - 1L  # the maximum lies between the last grid point and t0 = 0
  }
  if (k == 1L) {
    no_maximum(x, event, fam, ranks, regress,
               sprintf("rises to the first failure (%s)", format(first)))
  }

  lo <- grid[k - 1L]
  hi <- grid[k + 1L]
  tol_s <- if (is.null(tol)) 1e-13 else tol / (spread * exp(hi))
  f_lo <- profile_slope(lo, d, yc, sigma, regress)
  f_hi <- profile_slope(hi, d, yc, sigma, regress)
  s <- if (f_lo > 0 && f_hi < 0) {
    stats::uniroot(profile_slope, c(lo, hi), d = d, yc = yc, sigma = sigma, regress = regress,
                   f.lower = f_lo, f.upper = f_hi, tol = tol_s, maxiter = 1000L)$root
  } else {
    # a profile flat to rounding over the bracket
    stats::optimize(profile_lack, c(lo, hi), d = d, yc = yc, sigma = sigma, regress = regress,
                    tol = tol_s)$minimum
  }
  shift(s)
}

# The refusal of a threshold fit without a maximum, with the R-squared of
# the fits without threshold on the log papers.
no_maximum <- function(x, event, fam, ranks, regress, where) {
  others <- Filter(function(f) f$log_scale && !f$threshold && is.null(f$fixed_sigma),
                   life_family_table)
  names <- unique(c(fam$unshifted, names(others)))
  two <- vapply(names, function(dist) {
    format(rank_line_fit(x, event, family_of(dist), ranks, regress)$r2, digits = 5)
  }, "")
  shown <- sprintf("dist = \"%s\" (R-squared %s)", names, two)
  shown <- paste(paste(shown[-length(shown)], collapse = ", "), "or", shown[length(shown)])
  msg <- sprintf(paste0(
    "no %s fit: R-squared keeps rising as t0 %s, so it has no maximum; ",
    "fit a model without threshold instead: %s"), fam$label, where, shown)
  stop(structure(class = c("mrrlife_no_maximum", "error", "condition"),
                 list(message = msg, call = NULL)))
}
