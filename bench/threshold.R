# Speed of the threshold fits by maximum likelihood, side by side in one
# process: mlfit() (the profile over t0 in the compiled library, each
# inner fit started from its neighbour's) against the profile searched
# from R as the package did before (a grid of 60 fits of the family
# without threshold from scratch, then optimize()), and against
# optimize() over survival::survreg() fits of t - t0.
#
# Usage, from the package root:  Rscript bench/threshold.R [repetitions]
# It installs this checkout into a temporary library and times the
# contenders interleaved and repeated; it prints the median times and the
# ratios to mlfit().

args <- commandArgs(trailingOnly = TRUE)
reps <- if (length(args)) as.integer(args[[1]]) else 5L

source(file.path("bench", "install-checkout.R"))
source(file.path("bench", "per-call.R"))
library(survival)

# The profile searched from R: each point a fit of t - t0 from scratch.
r_profile_fit <- function(x, event, dist) {
  fam <- mrrlife:::family_of(dist)
  plain <- mrrlife:::ml_unshifted(fam)
  t1 <- min(x[event == 1])
  scale <- max(diff(range(x)), abs(t1))
  upper <- ifelse(event == 1, x, Inf)
  profile <- function(log_d) {
    fit <- tryCatch(mrrlife:::ml_shifted_fit(x, upper, t1 - exp(log_d), plain, NULL),
                    error = function(e) NULL)
    if (is.null(fit)) -Inf else fit$loglik
  }
  grid <- seq(log(scale * 1e-12), log(scale * 1e3), length.out = 60)
  ll <- vapply(grid, profile, 0)
  k <- min(max(which.max(ll), 2L), 59L)
  stats::optimize(profile, grid[c(k - 1L, k + 1L)], maximum = TRUE, tol = 1e-10)
}

survreg_profile_fit <- function(x, event, dist, t0_hat) {
  plain <- sub("3$", "", dist)
  prof <- function(t0) survreg(Surv(x - t0, event) ~ 1, dist = plain)$loglik[2]
  t1 <- min(x[event == 1])
  stats::optimize(prof, c(t0_hat - 3 * (t1 - t0_hat), t1 - 1e-9 * (t1 - t0_hat)),
                  maximum = TRUE, tol = 1e-10)
}

sets <- list(
  "shock absorbers (n = 38)" = list(x = shock_absorber$distance, event = shock_absorber$status),
  "n = 1e3, 30 % suspended" = local({
    set.seed(11)
    t <- 200 + rweibull(1e3, 1.8, 500)
    list(x = pmin(t, quantile(t, 0.7)), event = as.numeric(t <= quantile(t, 0.7)))
  })
)

for (nm in names(sets)) for (dist in c("weibull3", "lognormal3", "loglogistic3")) {
  d <- sets[[nm]]
  t0_hat <- mlfit(d$x, d$event, dist = dist)$parameters[["t0"]]
  contenders <- list(
    mlfit = function() mlfit(d$x, d$event, dist = dist),
    r_profile = function() r_profile_fit(d$x, d$event, dist),
    survreg = function() survreg_profile_fit(d$x, d$event, dist, t0_hat)
  )
  times <- matrix(NA_real_, reps, length(contenders), dimnames = list(NULL, names(contenders)))
  for (r in seq_len(reps)) for (k in names(contenders))
    times[r, k] <- per_call(contenders[[k]], 0.2)
  med <- apply(times, 2, stats::median) * 1e3
  cat(sprintf(paste0("%-26s %-12s mlfit %8.2f ms | R profile %8.2f ms (%5.1f x) | ",
                     "survreg profile %8.2f ms (%5.1f x)\n"),
              nm, dist, med[["mlfit"]], med[["r_profile"]], med[["r_profile"]] / med[["mlfit"]],
              med[["survreg"]], med[["survreg"]] / med[["mlfit"]]))
}

# fit_all() of the shock absorbers: the threshold rows against the others
cmp <- function(dists) function() fit_all(shock_absorber$distance, shock_absorber$status,
                                          dists = dists)
th <- c("weibull3", "lognormal3", "loglogistic3", "exponential2")
plain <- setdiff(mrrlife:::family_names(), th)
t_all <- stats::median(replicate(reps, per_call(cmp(NULL), 0.3))) * 1e3
t_plain <- stats::median(replicate(reps, per_call(cmp(plain), 0.3))) * 1e3
cat(sprintf("fit_all(shock absorbers): all 11 families %.2f ms, the 7 without threshold %.2f ms\n",
            t_all, t_plain))
