# Timing of the rank regressions, side by side in one process: each native fit
# against the same fit written in R (lm.fit on the plot), and the
# three-parameter searches against their two-parameter fits: the native
# secant search, and mrr()'s bracketed search of the profile maximum; then
# mrrFit, the entry point of every family, against the original entry
# points on the same work.
# Usage, from the package root (installs the checkout into a temporary
# library): Rscript bench/regression.R
source("bench/install-checkout.R")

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

# The shock absorbers (n = 38), and n = 1000 units with about 30 % suspended.
set.seed(1)
bench_sets <- list(
  list(x = shock_absorber$distance, event = shock_absorber$status),
  list(x = sort(rweibull(1000, 2, 1000)), event = rbinom(1000, 1, 0.7))
)
for (set in bench_sets) {
  x <- set$x
  event <- set$event
  n <- length(x)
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

# The entry point of every family, mrrFit, against the original entry points
# on the same work (Weibull and lognormal), and each family against its fit
# in R (lm.fit on the family's rank axis); then mrr() of the threshold
# families against mrr(weibull3).
fit_in_r <- function(x, event, axis, log_scale) {
  u <- axis(benard_ranks(event))
  v <- x[event > 0]
  if (log_scale) v <- log(v)
  fit <- lm.fit(cbind(1, u), v)
  c(fit$coefficients, 1 - sum(fit$residuals^2) / sum((v - mean(v))^2))
}
sev_axis <- function(p) log(-log1p(-p))
families <- list(weibull = list(sev_axis, TRUE), lognormal = list(qnorm, TRUE),
                 loglogistic = list(qlogis, TRUE), exponential = list(sev_axis, TRUE),
                 normal = list(qnorm, FALSE), sev = list(sev_axis, FALSE),
                 logistic = list(qlogis, FALSE))
mrr_fit_call <- function(x, event, family, ranks = "benard", regress = "x_on_y") {
  .Call("mrrFit", x, event, family, ranks, regress, PACKAGE = "mrrlife")
}
for (set in bench_sets) {
  x <- set$x
  event <- set$event
  n <- length(x)
  old_w <- time_per_call(function() MRRw2pXonY(x, event))
  new_w <- time_per_call(function() mrr_fit_call(x, event, "weibull"))
  old_ln <- time_per_call(function() MRRln2pXonY(x, event, 0))
  new_ln <- time_per_call(function() mrr_fit_call(x, event, "lognormal"))
  old_yx <- time_per_call(function() MRRln2pYonX(x, event, 1))
  new_yx <- time_per_call(function() mrr_fit_call(x, event, "lognormal", "beta", "y_on_x"))
  cat(sprintf(paste0("n = %4d: mrrFit / original: weibull X on Y %5.2f, lognormal X on Y %5.2f, ",
                     "lognormal Y on X beta %5.2f\n"), n, new_w / old_w, new_ln / old_ln, new_yx / old_yx))
  for (family in names(families)) {
    f <- families[[family]]
    native <- time_per_call(function() mrr_fit_call(x, event, family))
    in_r <- time_per_call(function() fit_in_r(x, event, f[[1]], f[[2]]))
    cat(sprintf("          mrrFit(%-11s) %8.2f us, R (lm.fit) / native %6.1f\n",
                family, native * 1e6, in_r / native))
  }
  w3 <- time_per_call(function() mrr(x, event, dist = "weibull3"))
  for (family in c("lognormal3", "loglogistic3", "exponential2")) {
    t <- time_per_call(function() mrr(x, event, dist = family))
    cat(sprintf("          mrr(%s) / mrr(weibull3) %5.2f\n", family, t / w3))
  }
}
