# Timing of the rank regressions, side by side in one process: each native fit
# against the same fit written in R (lm.fit on the plot), and the
# three-parameter searches against their two-parameter fits: the native
# secant search, and mrr()'s bracketed search of the profile maximum.
# Usage, from the package root, with mrrlife installed: Rscript bench/regression.R
library(mrrlife)

time_per_call <- function(f, min_time = 0.5) {
  n <- 1L
  repeat {
    t <- system.time(for (i in seq_len(n)) f())[["elapsed"]]
    if (t >= min_time) return(t / n)
    n <- n * 4L
  }
}

benard_ranks <- function(event) {
  n <- length(event)
  a <- 0
  out <- numeric(0)
  for (j in seq_len(n)) if (event[j] > 0) {
    a <- a + (n + 1 - a) / (2 + n - j)
    out <- c(out, a)
  }
  (out - 0.3) / (n + 0.4)
}
w2p_in_r <- function(x, event) {
  u <- log(log(1 / (1 - benard_ranks(event))))
  v <- log(x[event > 0])
  fit <- lm.fit(cbind(1, u), v)
  c(exp(fit$coefficients[[1]]), 1 / fit$coefficients[[2]],
    1 - sum(fit$residuals^2) / sum((v - mean(v))^2))
}

set.seed(1)
for (n in c(38L, 1000L)) {
  if (n == 38L) {
    x <- shock_absorber$distance
    event <- shock_absorber$status
  } else {
    x <- sort(rweibull(n, 2, 1000))
    event <- rbinom(n, 1, 0.7)
  }
  native <- time_per_call(function() MRRw2pXonY(x, event))
  in_r <- time_per_call(function() w2p_in_r(x, event))
  w3p <- time_per_call(function() MRRw3pXonY(x, event, 0.01))
  cat(sprintf("n = %4d: MRRw2pXonY %8.2f us, R (lm.fit) / native %6.1f, MRRw3pXonY / MRRw2pXonY %6.1f\n",
              n, native * 1e6, in_r / native, w3p / native))
  mrr2 <- time_per_call(function() mrr(x, event))
  mrr3 <- time_per_call(function() mrr(x, event, dist = "weibull3"))
  cat(sprintf("          mrr(weibull) %8.2f us, mrr(weibull3) / mrr(weibull) %6.1f\n",
              mrr2 * 1e6, mrr3 / mrr2))
}
