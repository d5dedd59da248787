# The three-parameter Weibull fit: the location t0 at the maximum of the
# profile R-squared of the two-parameter fit of x - t0.

# The profile is written in s = log(u / spread), u = first - t0 being the
# distance of t0 below the first failure and spread the range of the
# failures, so that it does not depend on the unit of the data. With
# q = d / u (d the failures' distances above the first failure),
# log(x - t0) = log(u) + log1p(q): the constant log(u) drops out of every
# centred sum, and log1p(q) keeps its accuracy for u large or small. The
# profile is taken as the lack of fit 1 - R-squared = SSE / SST from the
# residuals, which keeps its relative accuracy where R-squared is near 1.
profile_lack <- function(s, d, yc) {
  out <- numeric(length(s))
  block <- max(1L, 2^20 %/% length(d))  # shifts per block of at most 2^20 values
  for (first in seq(1L, length(s), by = block)) {
    i <- first:min(length(s), first + block - 1L)
    w <- log1p(outer(d, exp(-s[i])))
    wc <- w - rep(colMeans(w), each = length(d))
    res <- wc - outer(yc, colSums(wc * yc) / sum(yc^2))
    out[i] <- colSums(res^2) / colSums(wc^2)
  }
  out
}

# The sign of the slope of the profile in s: with h = d(log(x - t0))/ds,
# dR2/ds = 2 Swy (Shy Sww - Swy Swh) / (Sww^2 Syy).
profile_slope <- function(s, d, yc) {
  q <- d * exp(-s)
  w <- log1p(q)
  wc <- w - mean(w)
  h <- -q / (1 + q)
  swy <- sum(wc * yc)
  swy * (sum(h * yc) * sum(wc^2) - swy * sum(wc * h))
}

# The grid that brackets the maximum: u from 1e-9 to 1e9 times the spread
# of the failures, 23 points a decade.
shift_grid <- seq(log(1e-9), log(1e9), by = 0.1)

# Fits the three-parameter Weibull to sorted units (failures coded 1):
# returns c(eta, beta, t0, r2). `tol` is the precision of t0 in the unit of
# the data, NULL for full precision.
weibull3_fit <- function(x, event, tol = NULL) {
  failed <- event == 1
  first <- x[failed][1]
  spread <- x[failed][sum(failed)] - first
  d <- (x[failed] - first) / spread
  y <- rank_axis(medianRank(event), "weibull")
  yc <- y - mean(y)

  lack <- profile_lack(shift_grid, d, yc)
  k <- which.min(lack)
  if (k == length(shift_grid)) no_maximum(x, event, "falls without bound")
  if (k == 1L) no_maximum(x, event, sprintf("rises to the first failure (%s)", format(first)))

  lo <- shift_grid[k - 1L]
  hi <- shift_grid[k + 1L]
  tol_s <- if (is.null(tol)) 1e-13 else tol / (spread * exp(hi))
  f_lo <- profile_slope(lo, d, yc)
  f_hi <- profile_slope(hi, d, yc)
  s <- if (f_lo > 0 && f_hi < 0) {
    stats::uniroot(profile_slope, c(lo, hi), d = d, yc = yc, f.lower = f_lo,
                   f.upper = f_hi, tol = tol_s, maxiter = 1000L)$root
  } else {
    # a profile flat to rounding over the bracket
    stats::optimize(profile_lack, c(lo, hi), d = d, yc = yc, tol = tol_s)$minimum
  }
  u <- spread * exp(s)
  res <- MRRw2pXonY((x - first) + u, event)
  c(res[1:2], first - u, res[3])
}

no_maximum <- function(x, event, where) {
  two <- vapply(c("weibull", "lognormal"), function(dist) {
    res <- if (dist == "weibull") MRRw2pXonY(x, event) else MRRln2pXonY(x, event, 0)
    format(res[3], digits = 5)
  }, "")
  msg <- sprintf(paste0(
    "no three-parameter Weibull fit: R-squared keeps rising as t0 %s, so it ",
    "has no maximum; fit a two-parameter model instead: dist = \"weibull\" ",
    "(R-squared %s) or dist = \"lognormal\" (R-squared %s)"),
    where, two[["weibull"]], two[["lognormal"]])
  stop(structure(class = c("mrrlife_no_maximum", "error", "condition"),
                 list(message = msg, call = NULL)))
}
