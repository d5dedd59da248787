# The size of the trend tests: the share of samples from a homogeneous
# Poisson process that each test rejects at the 10 % level, by simulation.
# Usage, from the package root: Rscript tools/trend-size.R [lib] [samples]
args <- commandArgs(trailingOnly = TRUE)
if (length(args) >= 1L && nzchar(args[[1]])) {
  library(mrrlife, lib.loc = args[[1]])
} else {
  library(mrrlife)
}
samples <- if (length(args) >= 2L) as.integer(args[[2]]) else 20000L

# `systems` systems observed on (0, T] with rate `rate`, time-terminated
hpp_sample <- function(systems, expected, T = 100) {
  do.call(rbind, lapply(seq_len(systems), function(i) {
    n <- stats::rpois(1, expected)
    t <- sort(stats::runif(n, 0, T))
    data.frame(id = i, time = c(t, T), status = c(rep(1, n), 0))
  }))
}

size <- function(systems, expected, seed) {
  set.seed(seed)
  reject <- matrix(NA, samples, 3L)
  for (s in seq_len(samples)) {
    d <- hpp_sample(systems, expected)
    r <- tryCatch(trend_test(Surv(time, status) ~ 1, data = d, id = id), error = function(e) NULL)
    if (!is.null(r)) reject[s, ] <- r$p_value < 0.1
  }
  colMeans(reject, na.rm = TRUE)
}

for (case in list(c(1, 10), c(1, 40), c(5, 8))) {
  r <- size(case[1], case[2], seed = 100 * case[1] + case[2])
  cat(sprintf("%d system(s), %g failures expected each, %d samples: rejected at 10 %%: Laplace %.1f %%, MIL-HDBK-189 %.1f %%, Lewis-Robinson %.1f %%\n",
              case[1], case[2], samples, 100 * r[1], 100 * r[2], 100 * r[3]))
}
