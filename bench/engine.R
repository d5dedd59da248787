# Speed of the maximum-likelihood engine's regression fit against
# survival::survreg() on the same model, side by side in one process:
# mu = x' b with a numeric and a factor covariate, right-censored units,
# for the families both have; then a log-scale that varies with a
# covariate (survreg has no such model: the engine alone).
# Usage, from the package root:  Rscript bench/engine.R [repetitions]
args <- commandArgs(trailingOnly = TRUE)
reps <- if (length(args)) as.integer(args[[1]]) else 5L

source(file.path("bench", "install-checkout.R"))
source(file.path("bench", "per-call.R"))
library(survival)

make_set <- function(n, seed) {
  set.seed(seed)
  d <- data.frame(x = runif(n, 0, 2), g = factor(sample(c("a", "b", "c"), n, TRUE)))
  t <- rweibull(n, 2, exp(3 + 0.5 * d$x + c(0, 0.3, -0.2)[d$g]))
  cens <- rexp(n, 1 / 40)
  d$time <- pmin(t, cens)
  d$status <- as.numeric(t <= cens)
  d
}
sets <- list("n = 38" = make_set(38, 1), "n = 1e4" = make_set(1e4, 2))
families <- c(weibull = "weibull", lognormal = "lognormal", loglogistic = "loglogistic",
              exponential = "exponential", normal = "gaussian", sev = "extreme", logistic = "logistic")
engine <- mrrlife:::ml_engine

cat(sprintf("%-8s %-12s %12s %12s %8s\n", "data", "family", "engine (s)", "survreg (s)", "ratio"))
for (nm in names(sets)) {
  d <- sets[[nm]]
  X <- model.matrix(~ x + g, d)
  upper <- ifelse(d$status == 1, d$time, Inf)
  min_time <- if (nrow(d) > 1000) 0.3 else 0.1
  for (fam in names(families)) {
    te <- ts <- numeric(reps)
    for (r in seq_len(reps)) {  # interleaved
      te[r] <- per_call(function() engine(d$time, upper, dist = fam, X = list(mu = X)), min_time)
      ts[r] <- per_call(function() survreg(Surv(time, status) ~ x + g, data = d, dist = families[[fam]]),
                        min_time)
    }
    cat(sprintf("%-8s %-12s %12.2e %12.2e %8.1f\n", nm, fam, median(te), median(ts),
                median(ts) / median(te)))
  }
  Z <- cbind(1, d$x)
  t1 <- median(vapply(seq_len(reps), function(r)
    per_call(function() engine(d$time, upper, X = list(mu = X, log_sigma = Z)), min_time), 0))
  cat(sprintf("%-8s %-12s %12.2e %12s %8s\n", nm, "weibull, ln sigma = z'g", t1, "-", "-"))
}
