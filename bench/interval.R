# Interval-censored ML fits by formula against survreg() on the same
# model, side by side in one process, at n = 1e3 and 1e5: inspections every
# 20 hours (few distinct intervals) and intervals of distinct ends.
# Usage, from the package root: Rscript bench/interval.R
source("bench/install-checkout.R")
suppressPackageStartupMessages(library(survival))

# the median of `reps` timings of `inner` calls, per call
per_call <- function(f, inner, reps = 7L) {
  stats::median(replicate(reps, system.time(for (i in seq_len(inner)) f())[["elapsed"]])) / inner
}
for (n in c(1e3, 1e5)) {
  set.seed(2)
  t <- rweibull(n, 1.5, 100) + 10
  lo <- 10 + 20 * floor((t - 10) / 20)
  sets <- list("inspections" = data.frame(lo = lo, hi = lo + 20),
               "distinct ends" = local({
                 l <- lo + runif(n)
                 data.frame(lo = l, hi = l + 20)
               }))
  inner <- if (n == 1e3) 100L else 3L
  for (nm in names(sets)) {
    d <- sets[[nm]]
    a <- per_call(function() mlfit(Surv(lo, hi, type = "interval2") ~ 1, data = d), inner)
    b <- per_call(function() survreg(Surv(lo, hi, type = "interval2") ~ 1, data = d), inner)
    cat(sprintf("interval-censored, n = %g, %-13s: mlfit() %8.3f ms, survreg() %8.3f ms: %.2f times faster (target >= 3)\n",
                n, nm, 1e3 * a, 1e3 * b, b / a))
  }
}
