# Coverage of the pivotal bounds on the B10 life and size of the R-squared test, complete and censored samples.
# Usage, from the package root after installing the package:
#   Rscript tools/coverage.R [replicates] [S]
library(mrrlife)
args <- commandArgs(trailingOnly = TRUE)
reps <- if (length(args) >= 1) as.integer(args[[1]]) else 1000L
S <- if (length(args) >= 2) as.integer(args[[2]]) else 2000L

p <- 0.1
conf <- 0.9
weibull <- list(dist = "weibull", draw = function(n) rweibull(n, shape = 2, scale = 100),
                quantile = function(q) qweibull(q, shape = 2, scale = 100))
lognormal <- list(dist = "lognormal", draw = function(n) rlnorm(n, 3, 0.5),
                  quantile = function(q) qlnorm(q, 3, 0.5))

# Shares of samples whose bounds lie wholly below, contain, and lie wholly
# above the true B10 life. Samples of n units; units still running at the
# quantile `censor_at` of the parent are suspended there (type I censoring);
# samples with fewer than three failures are drawn again. All samples are
# drawn first, then each gets its bounds with a seed of its own.
coverage <- function(model, n, censor_at = NULL, seed = 1) {
  truth <- model$quantile(p)
  cens <- if (is.null(censor_at)) Inf else model$quantile(censor_at)
  set.seed(seed)
  samples <- replicate(reps, {
    repeat {
      t <- model$draw(n)
      if (sum(t <= cens) >= 3) break
    }
    t
  }, simplify = FALSE)
  side <- integer(reps)
  suspended <- numeric(reps)
  rejected <- logical(reps)
  for (r in seq_len(reps)) {
    t <- samples[[r]]
    event <- as.numeric(t <= cens)
    fit <- mrr(pmin(t, cens), event, dist = model$dist)
    piv <- pivotal(fit, S = S, seed = 100000 + r, conf = conf, p = p, progress = FALSE)
    b <- piv$bounds
    rejected[r] <- fit$r2 < piv$ccc2
    side[r] <- if (truth > b$upper) -1L else if (truth < b$lower) 1L else 0L
    suspended[r] <- mean(event == 0)
  }
  c(suspended = mean(suspended), short = mean(side == -1L),
    covered = mean(side == 0L), long = mean(side == 1L), rejected = mean(rejected))
}

cases <- list(
  "Weibull, n = 15, complete" = list(weibull, 15, NULL),
  "lognormal, n = 15, complete" = list(lognormal, 15, NULL),
  "Weibull, n = 20, suspended at the 70 % point" = list(weibull, 20, 0.7),
  "lognormal, n = 20, suspended at the 70 % point" = list(lognormal, 20, 0.7),
  "Weibull, n = 20, suspended at the 50 % point" = list(weibull, 20, 0.5),
  "lognormal, n = 20, suspended at the 50 % point" = list(lognormal, 20, 0.5),
  "Weibull, n = 40, suspended at the 30 % point" = list(weibull, 40, 0.3),
  "lognormal, n = 40, suspended at the 30 % point" = list(lognormal, 40, 0.3)
)
cat(sprintf("Two-sided %g %% bounds on the B10 life, %d samples per case, S = %d\n",
            100 * conf, reps, S))
cat("(short: the bounds lie wholly below the true life; long: wholly above it;\n",
    " rejected: R-squared below the critical value, 10 % for an exact test)\n\n", sep = "")
res <- t(sapply(cases, function(a) coverage(a[[1]], a[[2]], a[[3]])))
print(round(100 * res, 1))
