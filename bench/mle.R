# Speed of the maximum-likelihood fits, side by side in one process:
# mlfit() alone and mlfit() plus ten likelihood-ratio bounds on life,
# against survival::survreg() fitting the same model alone.
#
# Usage, from the package root:  Rscript bench/mle.R [repetitions]
# It installs this checkout into a temporary library and times the
# contenders interleaved and repeated; it prints the median times and the
# ratios survreg / mlfit.

args <- commandArgs(trailingOnly = TRUE)
reps <- if (length(args)) as.integer(args[[1]]) else 7L

source(file.path("bench", "install-checkout.R"))
library(survival)

source(file.path("bench", "per-call.R"))

p10 <- c(0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 0.8, 0.9, 0.95, 0.99)

sets <- list(
  "shock absorbers (n = 38)" = list(x = shock_absorber$distance, event = shock_absorber$status),
  "n = 1e3, 30 % suspended" = local({
    set.seed(11)
    t <- rweibull(1e3, 1.8, 500)
    list(x = pmin(t, quantile(t, 0.7)), event = as.numeric(t <= quantile(t, 0.7)))
  }),
  "n = 1e6, 30 % suspended" = local({
    set.seed(12)
    t <- rweibull(1e6, 1.8, 500)
    list(x = pmin(t, quantile(t, 0.7)), event = as.numeric(t <= quantile(t, 0.7)))
  })
)

for (nm in names(sets)) for (dist in c("weibull", "lognormal")) {
  d <- sets[[nm]]
  big <- length(d$x) > 1e5
  min_time <- if (big) 0 else 0.2
  contenders <- list(
    fit = function() mlfit(d$x, d$event, dist = dist),
    fit_bounds = function() bounds(mlfit(d$x, d$event, dist = dist), p = p10),
    survreg = function() survreg(Surv(d$x, d$event) ~ 1, dist = dist)
  )
  times <- matrix(NA_real_, reps, length(contenders), dimnames = list(NULL, names(contenders)))
  for (r in seq_len(reps)) for (k in names(contenders))
    times[r, k] <- per_call(contenders[[k]], min_time)
  med <- apply(times, 2, stats::median)
  unit <- if (big) 1e3 else 1e3
  cat(sprintf(paste0("%-26s %-9s mlfit %9.3f ms | mlfit + 10 LR bounds %9.3f ms | ",
                     "survreg %9.3f ms | survreg / mlfit %5.1f\n"),
              nm, dist, med[["fit"]] * unit, med[["fit_bounds"]] * unit,
              med[["survreg"]] * unit, med[["survreg"]] / med[["fit"]]))
}
