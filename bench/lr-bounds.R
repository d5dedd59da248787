# 99 likelihood-ratio bounds on the life of an ML fit of 1e5 units, side by
# side with one survreg() fit of the same data, in one process (on the
# default threads, then on one): lives
# recorded in whole hours (field data: about 1,500 distinct lives, which
# the likelihood takes as weighted units), and to full precision (every
# life distinct), with the Fisher bounds for scale.
# Usage, from the package root: Rscript bench/lr-bounds.R
source("bench/install-checkout.R")
suppressPackageStartupMessages(library(survival))

# f() with the options `opts` set, restored after
with_options_set <- function(opts, f) {
  old <- options(opts)
  on.exit(options(old))
  f()
}
med <- function(f, reps = 5L) stats::median(replicate(reps, system.time(f())[["elapsed"]]))
p <- seq(0.01, 0.99, by = 0.01)
set.seed(1)
n <- 1e5
life <- rweibull(n, 2, 1000)
sets <- list("whole hours" = round(pmin(life, 1500)), "full precision" = pmin(life, 1500))
e <- as.numeric(life <= 1500)
for (nm in names(sets)) {
  x <- sets[[nm]]
  fit <- mlfit(x, e)
  sr <- med(function() survreg(Surv(x, e) ~ 1))
  lr <- med(function() bounds(fit, p = p, method = "lr"), 3L)
  fi <- med(function() bounds(fit, p = p, method = "fisher"))
  cat(sprintf(paste("99 LR bounds, n = 1e5, %-14s: %7.3f s against one survreg() %.3f s:",
                    "ratio %.2f (target <= 1.5); Fisher bounds %.0f us\n"),
              nm, lr, sr, lr / sr, 1e6 * fi))
  # the same on one thread (getOption("mrrlife.threads"), by default up to 4)
  one <- with_options_set(list(mrrlife.threads = 1L), function() med(function() bounds(fit, p = p, method = "lr"), 3L))
  cat(sprintf("  on one thread: %7.3f s, ratio %.2f\n", one, one / sr))
}
