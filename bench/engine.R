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

# The models moved onto the engine against their optim versions (the R
# code of commit 019875e, read from git and evaluated over this
# installation's namespace), side by side: limited failure population,
# mixture of two, common shape, and the modes' system bounds.
old_code <- tryCatch({
  env <- new.env(parent = asNamespace("mrrlife"))
  for (f in c("R/ls_likelihood.R", "R/lfp.R", "R/mixture.R", "R/compare_groups.R", "R/modes.R"))
    eval(parse(text = system2("git", c("show", paste0("019875e:", f)), stdout = TRUE)), env)
  env
}, error = function(e) NULL, warning = function(w) NULL)
if (is.null(old_code)) {
  cat("\n(the optim versions are read from the git history: run from a checkout)\n")
} else {
  set.seed(1)
  n <- 2000
  life <- ifelse(runif(n) < 0.05, rweibull(n, 1.5, 400), Inf)
  lf <- list(x = pmin(life, 1000), e = as.numeric(life <= 1000))
  set.seed(2)
  life <- c(rweibull(40, 4, 50), rweibull(60, 1.2, 400))
  mx <- list(x = pmin(life, 600), e = as.numeric(life <= 600))
  set.seed(3)
  life <- c(rweibull(30, 2, 100), rweibull(30, 2, 150), rweibull(25, 2, 120))
  cs <- list(x = pmin(life, 160), e = as.numeric(life <= 160), g = rep(c("A", "B", "C"), c(30, 30, 25)))
  modes <- mlfit(Surv(distance, failure_mode) ~ 1, data = shock_absorber)
  ws <- mrrlife:::modes_working(mrrlife:::system_fits(modes))
  t_sys <- mrrlife:::system_quantile(mrrlife:::system_fits(modes), 0.1)
  jobs <- list(
    "lfp, weibull (n = 2000)" = list(function() old_code$lfp_fit(lf$x, lf$e), function() mrrlife:::lfp_fit(lf$x, lf$e)),
    "mixture of two weibull (n = 100)" = list(function() old_code$mixture_fit(mx$x, mx$e),
                                              function() mrrlife:::mixture_fit(mx$x, mx$e)),
    "common shape, 3 groups (n = 85)" = list(function() old_code$common_shape_fit(cs$x, cs$e, cs$g),
                                             function() mrrlife:::common_shape_fit(cs$x, cs$e, cs$g)),
    "modes: LR bounds on the system B10" = list(function() old_code$modes_lr_life(ws, t_sys, 0.1, 0.9),
                                                function() mrrlife:::modes_lr_life(ws, t_sys, 0.1, 0.9)))
  cat(sprintf("\n%-36s %12s %12s %8s\n", "model", "optim (s)", "engine (s)", "ratio"))
  for (nm in names(jobs)) {
    to <- te <- numeric(reps)
    for (r in seq_len(reps)) {
      to[r] <- per_call(jobs[[nm]][[1]], 0.2)
      te[r] <- per_call(jobs[[nm]][[2]], 0.2)
    }
    cat(sprintf("%-36s %12.2e %12.2e %8.1f\n", nm, median(to), median(te), median(to) / median(te)))
  }
}
