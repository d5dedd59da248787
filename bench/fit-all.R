# fit_all() of every family against fit_all() of the families without
# threshold, side by side in one process (interleaved, medians): the shock
# absorbers (n = 38) and 1e5 Weibull lives with 30 % suspended.
# Usage, from the package root: Rscript bench/fit-all.R [repetitions]
args <- commandArgs(trailingOnly = TRUE)
reps <- if (length(args)) as.integer(args[[1]]) else 5L
source("bench/install-checkout.R")

threshold <- Filter(function(f) mrrlife:::family_of(f)$threshold, mrrlife:::family_names())
plain <- setdiff(mrrlife:::family_names(), threshold)
set.seed(1)
life <- rweibull(1e5, 2, 1000)
sets <- list("shock absorbers, n = 38" = list(x = shock_absorber$distance, e = shock_absorber$status),
             "n = 1e5" = list(x = pmin(life, 1500), e = as.numeric(life <= 1500)))
for (nm in names(sets)) {
  d <- sets[[nm]]
  inner <- if (length(d$x) < 1e3) 20L else 1L
  t <- matrix(NA_real_, reps, 2L)
  for (r in seq_len(reps)) {
    t[r, 1L] <- system.time(for (i in seq_len(inner)) fit_all(d$x, d$e))[["elapsed"]] / inner
    t[r, 2L] <- system.time(for (i in seq_len(inner)) fit_all(d$x, d$e, dists = plain))[["elapsed"]] / inner
  }
  m <- apply(t, 2L, stats::median)
  cat(sprintf("fit_all(), %-24s: all %d families %9.2f ms, the %d without threshold %9.2f ms: ratio %.2f (target <= 3)\n",
              nm, length(plain) + length(threshold), 1e3 * m[[1L]], length(plain), 1e3 * m[[2L]],
              m[[1L]] / m[[2L]]))
}
