# Coverage of the one-sided lower bound of weibayes() on the B10 life, the shape known.
# Usage, from the package root after installing the package:
#   Rscript tools/coverage-weibayes.R [replicates]
# Failure-truncated samples (the test stops at the r-th failure, the other
# units suspended there) are analysed with terminated = "failure", on which
# the bound is exact; time-truncated ones (units still running at a fixed
# time suspended there, perhaps with no failure at all) with the default
# terminated = "time", on which it is conservative.
library(mrrlife)
args <- commandArgs(trailingOnly = TRUE)
reps <- if (length(args) >= 1) as.integer(args[[1]]) else 4000L

shape <- 2
scale <- 100
conf <- 0.9
truth <- qweibull(0.1, shape, scale)

covered <- function(n, stop_at, terminated, seed) {
  set.seed(seed)
  hits <- vapply(seq_len(reps), function(i) {
    t <- sort(rweibull(n, shape, scale))
    cut <- if (terminated == "failure") t[stop_at] else stop_at
    event <- as.numeric(t <= cut)
    wb <- weibayes(pmin(t, cut), event, beta = shape, conf = conf, terminated = terminated)
    bounds(wb, p = 0.1)$lower <= truth
  }, logical(1))
  100 * mean(hits)
}

designs <- list(
  list("n = 10, stopped at the 3rd failure", 10, 3, "failure"),
  list("n = 20, stopped at the 10th failure", 20, 10, "failure"),
  list("n = 10, stopped at t = 50", 10, 50, "time"),
  list("n = 20, stopped at t = 30", 20, 30, "time"),
  list("n = 20, stopped at t = 100", 20, 100, "time"),
  list("n = 5, stopped at t = 20", 5, 20, "time")
)
out <- do.call(rbind, lapply(seq_along(designs), function(k) {
  d <- designs[[k]]
  expected <- if (d[[4]] == "time") sprintf("%.1f", d[[2]] * pweibull(d[[3]], shape, scale))
              else format(d[[3]])
  data.frame(sample = d[[1]], terminated = d[[4]], failures = expected,
             covered = covered(d[[2]], d[[3]], d[[4]], seed = k))
}))
cat(sprintf("%d samples per row, one-sided %g %% lower bounds on B10 (Weibull, shape %g known)\n",
            reps, 100 * conf, shape))
print(out, row.names = FALSE, digits = 3)
