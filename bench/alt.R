# Speed of alt_fit() against survival::survreg() on the same model, side by
# side in one process: an Arrhenius-Weibull (and lognormal) model with Type
# I censoring, survreg() given the transformed covariate; then the
# likelihood-ratio bounds on the life at 99 unreliabilities at a use stress.
# Usage, from the package root:  Rscript bench/alt.R [repetitions]
args <- commandArgs(trailingOnly = TRUE)
reps <- if (length(args)) as.integer(args[[1]]) else 5L

source(file.path("bench", "install-checkout.R"))
source(file.path("bench", "per-call.R"))
library(survival)

make_set <- function(n, seed) {
  set.seed(seed)
  d <- data.frame(temp = sample(c(85, 105, 125, 145), n, TRUE))
  t <- exp(-13 + 0.7 / (8.617333262e-5 * (d$temp + 273.15))) * rweibull(n, 2)
  d$time <- pmin(t, 5000)
  d$failed <- t <= 5000
  d
}
sets <- list("n = 100" = make_set(100, 1), "n = 1e5" = make_set(1e5, 2))

cat(sprintf("%-8s %-10s %12s %12s %8s\n", "data", "family", "alt_fit (s)", "survreg (s)", "ratio"))
for (nm in names(sets)) {
  d <- sets[[nm]]
  min_time <- if (nrow(d) > 1000) 0.5 else 0.2
  for (fam in c("weibull", "lognormal")) {
    ta <- ts <- numeric(reps)
    for (r in seq_len(reps)) {  # interleaved
      ta[r] <- per_call(function() alt_fit(Surv(time, failed) ~ arrhenius(temp), data = d, dist = fam),
                        min_time)
      ts[r] <- per_call(function() survreg(Surv(time, failed) ~ I(1 / (8.617333262e-5 * (temp + 273.15))),
                                           data = d, dist = fam), min_time)
    }
    cat(sprintf("%-8s %-10s %12.2e %12.2e %8.1f\n", nm, fam, median(ta), median(ts),
                median(ts) / median(ta)))
  }
}

fit <- alt_fit(Surv(time, failed) ~ arrhenius(temp), data = sets[["n = 100"]])
use <- data.frame(temp = 55)
p <- seq(0.01, 0.99, by = 0.01)
tb <- median(vapply(seq_len(reps), function(r)
  per_call(function() bounds(fit, newdata = use, p = p, method = "lr"), 0.2), 0))
cat(sprintf("LR bounds at the use stress, 99 p, n = 100: %.1f ms\n", 1000 * tb))
