# Coverage of the pivotal bounds on the B10 life and size of the R-squared test, both suspension methods.
# The loglogistic and normal rows need mrr() fits of those families.
# Usage, from the package root after installing the package:
#   Rscript tools/coverage.R [replicates] [S] [cores] [rows]
# `rows`, a regular expression, runs only the rows whose labels match it.
# Every sample gets its bounds from both methods of pivotal(), with the same
# seed; the figures do not depend on the number of cores.
library(mrrlife)
args <- commandArgs(trailingOnly = TRUE)
reps <- if (length(args) >= 1) as.integer(args[[1]]) else 2000L
S <- if (length(args) >= 2) as.integer(args[[2]]) else 10000L
cores <- if (length(args) >= 3) as.integer(args[[3]]) else min(4L, parallel::detectCores())
rows_wanted <- if (length(args) >= 4) args[[4]] else ""

options(width = 200)
p <- 0.1
conf <- 0.9
weibull <- list(dist = "weibull", label = "Weibull",
                draw = function(n) rweibull(n, shape = 2, scale = 100),
                quantile = function(q) qweibull(q, shape = 2, scale = 100))
lognormal <- list(dist = "lognormal", label = "lognormal",
                  draw = function(n) rlnorm(n, 3, 0.5),
                  quantile = function(q) qlnorm(q, 3, 0.5))
loglogistic <- list(dist = "loglogistic", label = "loglogistic",
                    draw = function(n) exp(rlogis(n, 3, 0.3)),
                    quantile = function(q) exp(qlogis(q, 3, 0.3)))
normal <- list(dist = "normal", label = "normal",
               draw = function(n) rnorm(n, 100, 15),
               quantile = function(q) qnorm(q, 100, 15))
# heavy random censoring: shape 1.5, exponential censoring times at the rate
# that suspends 85 % of the units on average, 1 - E[exp(-rate T)] = 0.85
weibull15 <- list(dist = "weibull", label = "Weibull shape 1.5",
                  draw = function(n) rweibull(n, shape = 1.5, scale = 100),
                  quantile = function(q) qweibull(q, shape = 1.5, scale = 100))
rate85 <- uniroot(function(rate) {
  integrate(function(t) exp(-rate * t) * dweibull(t, 1.5, 100), 0, Inf)$value - 0.15
}, c(1e-4, 1), tol = 1e-12)$root

# Samples of n units of the model. Fixed-time censoring: units still running
# at the quantile `censor_at` of the parent are suspended there. Random
# censoring (`censor_at = "random"`): each unit has a censoring time of its
# own drawn from the parent, so half the units are suspended on average; or
# drawn by `censor_at` itself when it is a function of n.
# Samples with fewer than three failures are drawn again. All samples are
# drawn first, from one seed.
draw_samples <- function(model, n, censor_at, seed) {
  set.seed(seed)
  replicate(reps, {
    repeat {
      t <- model$draw(n)
      cens <- if (is.function(censor_at)) censor_at(n)
              else if (identical(censor_at, "random")) model$draw(n)
              else if (is.null(censor_at)) rep(Inf, n)
              else rep(model$quantile(censor_at), n)
      if (sum(t <= cens) >= 3) break
    }
    list(time = pmin(t, cens), event = as.numeric(t <= cens))
  }, simplify = FALSE)
}

# For one sample and both methods: where the true B10 life lies against the
# bounds (-1 above the upper bound, the bounds short; 0 inside; 1 below the
# lower bound), whether the bounds contain their own estimate, the width
# ratio upper/lower, and whether the R-squared test rejects the true model.
assess <- function(sample, model, seed) {
  truth <- model$quantile(p)
  fit <- mrr(sample$time, sample$event, dist = model$dist)
  out <- c(suspended = mean(sample$event == 0))
  for (method in c("pattern", "ranks")) {
    piv <- pivotal(fit, S = S, seed = seed, conf = conf, p = p, progress = FALSE,
                   suspensions = method)
    b <- piv$bounds
    side <- if (truth > b$upper) -1 else if (truth < b$lower) 1 else 0
    out[paste(method, c("side", "holds", "width", "rejected"), sep = ".")] <-
      c(side, b$lower <= b$estimate && b$estimate <= b$upper,
        log(b$upper / b$lower), fit$r2 < piv$ccc2)
  }
  out
}

coverage <- function(model, n, censor_at, seed = 1) {
  samples <- draw_samples(model, n, censor_at, seed)
  res <- parallel::mclapply(seq_len(reps), function(r) assess(samples[[r]], model, 100000 + r),
                            mc.cores = cores)
  res <- do.call(rbind, res)
  row <- function(method) {
    col <- function(what) res[, paste(method, what, sep = ".")]
    c(suspended = 100 * mean(res[, "suspended"]),
      short = 100 * mean(col("side") == -1), covered = 100 * mean(col("side") == 0),
      long = 100 * mean(col("side") == 1), rejected = 100 * mean(col("rejected")),
      "no estimate" = 100 * mean(col("holds") == 0),
      width = mean(col("width")))
  }
  rbind(pattern = row("pattern"), ranks = row("ranks"))
}

# label, n, censoring, models
both <- list(weibull, lognormal)
families <- list(weibull, lognormal, loglogistic, normal)
designs <- list(
  list("n = 15, complete", 15, NULL, families),
  list("n = 20, suspended at the 70 % point", 20, 0.7, both),
  list("n = 20, suspended at the 50 % point", 20, 0.5, families),
  list("n = 40, suspended at the 30 % point", 40, 0.3, both),
  list("n = 20, random censoring", 20, "random", both),
  list("n = 60, exponential random censoring of 85 %", 60,
       function(n) rexp(n, rate85), list(weibull15))
)
cat(sprintf("Two-sided %g %% bounds on the B10 life, %d samples per row, S = %d\n",
            100 * conf, reps, S))
cat("(percentages; short: the bounds lie wholly below the true life; long: wholly above it;\n",
    " rejected: R-squared below the critical value, 10 % for an exact test;\n",
    " no estimate: the bounds exclude their own estimate; width: mean log(upper / lower))\n\n",
    sep = "")
rows <- list()
for (model in list(weibull, lognormal, loglogistic, normal, weibull15)) {
  for (d in designs) {
    if (!any(vapply(d[[4]], identical, logical(1), model))) next
    label <- paste(model$label, d[[1]], sep = ", ")
    if (!grepl(rows_wanted, label)) next
    tab <- coverage(model, d[[2]], d[[3]])
    rownames(tab) <- paste(label, rownames(tab), sep = ", ")
    rows[[length(rows) + 1L]] <- tab
  }
}
tab <- do.call(rbind, rows)
tab[, -ncol(tab)] <- round(tab[, -ncol(tab)], 1)
tab[, ncol(tab)] <- round(tab[, ncol(tab)], 3)
print(tab, right = FALSE)
