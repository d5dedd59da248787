# Speed of the pivotal Monte Carlo on each kernel path of its sorting loops,
# line fits and summaries (complete samples of each size, and the pattern
# simulation of the shock absorbers and of 100 failures among 200 units),
# side by side in one R process: the library is loaded once per path (the
# path is read from MRRLIFE_KERNEL when a copy of it loads), and the whole
# call is timed on each, interleaved and repeated.
#
# Usage, from the package root:  Rscript bench/kernels.R [repetitions [sizes]]
# with sizes a comma-separated list of sample sizes (default 5,10,20,30,100).
# Prints, per case, the median time on each path and the gain of each path
# over the one below it (the one that runs where it is missing).

args <- commandArgs(trailingOnly = TRUE)
reps <- if (length(args)) as.integer(args[[1]]) else 9L
sizes <- if (length(args) > 1) as.integer(strsplit(args[[2]], ",")[[1]]) else c(5L, 10L, 20L, 30L, 100L)

source(file.path("bench", "install-checkout.R"))
source(file.path("bench", "patterns.R"))

# one copy of the library per path that this machine runs
dlls <- list()
for (path in c("scalar", "sse2", "avx2")) {
  dll <- load_library_copy(lib, paste0("mrrlife_", path), path)
  if (identical(.Call(getNativeSymbolInfo("mrrlife_kernel", dll)), path)) dlls[[path]] <- dll
}

S <- 1e5
seed <- 4321L
probs <- c(0.001, 0.01, 0.05, 0.1, 0.2, 0.5, 0.632, 0.8, 0.9)
patterns <- list(shock = shock_event, mixed = mixed_event)
# n is a sample size, or the index of a pattern (negative)
call_on <- function(dll, model, n) {
  control <- if (model == "weibull") c(0.9, 0.9, 1, 1) else c(0.9, 0.9, 0, 1)
  if (n < 0) {
    event <- patterns[[-n]]
    symbol <- if (model == "weibull") "pivotalMCw2pPattern" else "pivotalMCln2pPattern"
    return(.Call(getNativeSymbolInfo(symbol, dll), event, medianRank(event), control, S, seed,
                 probs, FALSE))
  }
  symbol <- if (model == "weibull") "pivotalMCw2p" else "pivotalMCln2p"
  .Call(getNativeSymbolInfo(symbol, dll), medianRank(rep(1, n)), control, S, seed, probs, FALSE)
}

cases <- expand.grid(n = c(sizes, -seq_along(patterns)), model = c("weibull", "lognormal"),
                     stringsAsFactors = FALSE)[, c("model", "n")]
case_name <- function(n) if (n < 0) sprintf("pattern %-5s", names(patterns)[-n]) else sprintf("n = %3d", n)
# every path gives the same result
for (i in seq_len(nrow(cases))) {
  results <- lapply(dlls, call_on, cases$model[i], cases$n[i])
  if (!all(vapply(results, identical, TRUE, results[[1]])))
    stop(sprintf("the paths disagree: %s, %s", cases$model[i], case_name(cases$n[i])))
}

timing <- function(f) {
  gc(FALSE)
  t0 <- proc.time()[["elapsed"]]
  f()
  proc.time()[["elapsed"]] - t0
}
times <- array(NA_real_, c(nrow(cases), length(dlls), reps), dimnames = list(NULL, names(dlls), NULL))
for (r in seq_len(reps)) {
  for (i in seq_len(nrow(cases))) {
    for (k in (seq_along(dlls) + r - 2L) %% length(dlls) + 1L) {
      times[i, k, r] <- timing(function() call_on(dlls[[k]], cases$model[i], cases$n[i]))
    }
  }
}

med <- apply(times, c(1, 2), median)
cat(sprintf("S = %g, m = %d, control = c(0.9, 0.9, parent), median of %d interleaved runs; gain = 1 - time / time of the path below\n",
            S, length(probs), reps))
for (i in seq_len(nrow(cases))) {
  parts <- sprintf("%s %.3f s", names(dlls), med[i, ])
  if (length(dlls) > 1) {
    gain <- 1 - med[i, -1] / med[i, -length(dlls)]
    parts[-1] <- sprintf("%s (gain %+.0f %%)", parts[-1], 100 * gain)
  }
  cat(sprintf("%-9s %s: %s\n", cases$model[i], case_name(cases$n[i]), paste(parts, collapse = ", ")))
}
