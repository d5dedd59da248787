# Coverage of the likelihood-ratio and Fisher bounds of mlfit() fits on the B10 life: complete, censored and interval (inspection) samples.
# Usage, from the package root after installing the package:
#   Rscript tools/coverage-ml.R [replicates]
library(mrrlife)
args <- commandArgs(trailingOnly = TRUE)
reps <- if (length(args) >= 1) as.integer(args[[1]]) else 4000L

p <- 0.1
conf <- 0.9
weibull <- list(dist = "weibull", draw = function(n) rweibull(n, shape = 2, scale = 100),
                quantile = function(q) qweibull(q, shape = 2, scale = 100))
lognormal <- list(dist = "lognormal", draw = function(n) rlnorm(n, 3, 0.5),
                  quantile = function(q) qlnorm(q, 3, 0.5))

# Shares of samples whose bounds lie wholly below, contain, and lie wholly
# above the true B10 life, by method. Samples of n units; units still
# running at the quantile `censor_at` of the parent are suspended there
# (type I censoring); samples with fewer than three failures are drawn again.
coverage <- function(model, n, censor_at = NULL, seed = 1) {
  truth <- model$quantile(p)
  cens <- if (is.null(censor_at)) Inf else model$quantile(censor_at)
  set.seed(seed)
  side <- matrix(0L, reps, 2, dimnames = list(NULL, c("lr", "fisher")))
  suspended <- numeric(reps)
  for (r in seq_len(reps)) {
    repeat {
      t <- model$draw(n)
      if (sum(t <= cens) >= 3) break
    }
    event <- as.numeric(t <= cens)
    fit <- mlfit(pmin(t, cens), event, dist = model$dist)
    for (m in colnames(side)) {
      b <- bounds(fit, p = p, conf = conf, method = m)
      side[r, m] <- if (truth > b$upper) -1L else if (truth < b$lower) 1L else 0L
    }
    suspended[r] <- mean(event == 0)
  }
  c(suspended = mean(suspended),
    lr = c(short = mean(side[, "lr"] == -1L), covered = mean(side[, "lr"] == 0L),
           long = mean(side[, "lr"] == 1L)),
    fisher = c(short = mean(side[, "fisher"] == -1L), covered = mean(side[, "fisher"] == 0L),
               long = mean(side[, "fisher"] == 1L)))
}

cases <- list(
  "Weibull, n = 15, complete" = list(weibull, 15, NULL),
  "lognormal, n = 15, complete" = list(lognormal, 15, NULL),
  "Weibull, n = 20, suspended at the 50 % point" = list(weibull, 20, 0.5),
  "lognormal, n = 20, suspended at the 50 % point" = list(lognormal, 20, 0.5),
  "Weibull, n = 40, suspended at the 30 % point" = list(weibull, 40, 0.3),
  "lognormal, n = 40, suspended at the 30 % point" = list(lognormal, 40, 0.3),
  "Weibull, n = 100, suspended at the 20 % point" = list(weibull, 100, 0.2),
  "lognormal, n = 100, suspended at the 20 % point" = list(lognormal, 100, 0.2)
)
cat(sprintf("Two-sided %g %% bounds on the B10 life, %d samples per case\n", 100 * conf, reps))
cat(sprintf("%-48s %9s | %-26s | %-26s\n", "", "suspended", "LR: short covered long",
            "Fisher: short covered long"))
for (nm in names(cases)) {
  cs <- cases[[nm]]
  r <- coverage(cs[[1]], cs[[2]], cs[[3]])
  cat(sprintf("%-48s %8.1f%% | %6.1f%% %6.1f%% %6.1f%% | %6.1f%% %6.1f%% %6.1f%%\n", nm,
              100 * r[["suspended"]], 100 * r[["lr.short"]], 100 * r[["lr.covered"]],
              100 * r[["lr.long"]], 100 * r[["fisher.short"]], 100 * r[["fisher.covered"]],
              100 * r[["fisher.long"]]))
}

# Interval data: n units inspected at 5 times (the parent's 10, 30, 50, 70
# and 90 % points); a unit is known to have failed between two inspections
# (before the first: left-censored) or to survive the last.
interval_coverage <- function(model, n, seed = 2) {
  truth <- model$quantile(p)
  inspect <- model$quantile(c(0.1, 0.3, 0.5, 0.7, 0.9))
  set.seed(seed)
  side <- matrix(0L, reps, 2, dimnames = list(NULL, c("lr", "fisher")))
  for (r in seq_len(reps)) {
    t <- model$draw(n)
    k <- findInterval(t, inspect)
    lower <- c(0, inspect)[k + 1]
    upper <- c(inspect, Inf)[k + 1]
    fit <- mlfit(Surv(lower, upper, type = "interval2") ~ 1, dist = model$dist)
    for (m in colnames(side)) {
      b <- bounds(fit, p = p, conf = conf, method = m)
      side[r, m] <- if (truth > b$upper) -1L else if (truth < b$lower) 1L else 0L
    }
  }
  c(suspended = NA,
    lr = c(short = mean(side[, "lr"] == -1L), covered = mean(side[, "lr"] == 0L),
           long = mean(side[, "lr"] == 1L)),
    fisher = c(short = mean(side[, "fisher"] == -1L), covered = mean(side[, "fisher"] == 0L),
               long = mean(side[, "fisher"] == 1L)))
}
for (nm in c("Weibull", "lognormal")) {
  for (n in c(30, 100)) {
    r <- interval_coverage(if (nm == "Weibull") weibull else lognormal, n)
    cat(sprintf("%-48s %9s | %6.1f%% %6.1f%% %6.1f%% | %6.1f%% %6.1f%% %6.1f%%\n",
                sprintf("%s, n = %d, 5 inspections", nm, n), "interval",
                100 * r[["lr.short"]], 100 * r[["lr.covered"]], 100 * r[["lr.long"]],
                100 * r[["fisher.short"]], 100 * r[["fisher.covered"]], 100 * r[["fisher.long"]]))
  }
}
