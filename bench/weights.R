# Weights as counts, side by side in one process: mlfit() of rows weighted
# by whole counts against mlfit() of the same units written out one row
# each, for counts of 1e3 to 1e6 units per row; and the weighted fit alone
# for counts that cannot be written out (1e10, 1e16).
#
# Usage, from the package root:  Rscript bench/weights.R [repetitions]
# It installs this checkout into a temporary library and times the
# contenders interleaved and repeated; it prints the median times and the
# ratios written out / weighted.

args <- commandArgs(trailingOnly = TRUE)
reps <- if (length(args)) as.integer(args[[1]]) else 5L

source(file.path("bench", "install-checkout.R"))
source(file.path("bench", "per-call.R"))

set.seed(3)
x <- round(rweibull(20, 1.6, 100), 1)
e <- as.numeric(seq_along(x) %% 4 != 0)

for (count in c(1e3, 1e4, 1e5, 1e6)) {
  w <- rep(count, length(x))
  long_x <- rep(x, w)
  long_e <- rep(e, w)
  contenders <- list(weighted = function() mlfit(x, e, weights = w),
                     written_out = function() mlfit(long_x, long_e))
  times <- matrix(NA_real_, reps, 2L, dimnames = list(NULL, names(contenders)))
  for (r in seq_len(reps)) for (k in names(contenders))
    times[r, k] <- per_call(contenders[[k]], if (k == "written_out" && count >= 1e5) 0 else 0.2)
  med <- apply(times, 2, stats::median)
  cat(sprintf("20 rows of %-6g units  weighted %9.3f ms | written out %10.3f ms | written out / weighted %8.1f\n",
              count, med[["weighted"]] * 1e3, med[["written_out"]] * 1e3,
              med[["written_out"]] / med[["weighted"]]))
}
for (count in c(1e10, 1e16)) {
  w <- rep(count, length(x))
  t <- stats::median(replicate(reps, per_call(function() mlfit(x, e, weights = w), 0.2)))
  cat(sprintf("20 rows of %-6g units  weighted %9.3f ms (not to be written out)\n", count, t * 1e3))
}
