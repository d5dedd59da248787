# Speed of the maximum-likelihood fits of the families without a
# location-scale form, side by side in one process: mlfit() against
# flexsurv::flexsurvreg() fitting the same model (gamma, generalized gamma,
# Gompertz; flexsurv has no Birnbaum-Saunders or inverse Gaussian, whose
# lines show mlfit() alone), on the shock absorbers (n = 38) and on 1e4
# units with 30 % suspended. flexsurv must be installed in the library the
# benchmark runs with; it is not a dependency of the package.
#
# Usage, from the package root:  Rscript bench/families-new.R [repetitions]
# It installs this checkout into a temporary library, times the contenders
# interleaved and repeated, and prints the median times, the ratios
# flexsurvreg / mlfit and the two log-likelihoods.

args <- commandArgs(trailingOnly = TRUE)
reps <- if (length(args)) as.integer(args[[1]]) else 3L

source(file.path("bench", "install-checkout.R"))
source(file.path("bench", "per-call.R"))
if (!requireNamespace("flexsurv", quietly = TRUE)) stop("the benchmark needs flexsurv")
library(survival)

race <- function(contenders, min_time) {
  times <- matrix(NA_real_, reps, length(contenders), dimnames = list(NULL, names(contenders)))
  for (r in seq_len(reps)) for (k in names(contenders))
    times[r, k] <- per_call(contenders[[k]], min_time)
  apply(times, 2, stats::median)
}

sets <- list(
  "shock absorbers (n = 38)" = data.frame(time = shock_absorber$distance,
                                          status = shock_absorber$status),
  "n = 1e4, 30 % suspended" = local({
    set.seed(21)
    t <- rgamma(1e4, 2.5, scale = 400)
    cut <- quantile(t, 0.7)
    data.frame(time = pmin(t, cut), status = as.numeric(t <= cut))
  })
)
# flexsurv's Gompertz does not start on the shock absorbers without a start
inits <- list(gompertz = function(d) c(1 / mean(d$time), 1 / mean(d$time)))

for (nm in names(sets)) {
  d <- sets[[nm]]
  for (dist in c("gamma", "gengamma", "gompertz", "birnbaum_saunders", "inverse_gaussian")) {
    ours <- function() mlfit(d$time, d$status, dist = dist)
    ll <- ours()$loglik
    has_ref <- dist %in% c("gamma", "gengamma", "gompertz")
    if (has_ref) {
      extra <- if (!is.null(inits[[dist]])) list(inits = inits[[dist]](d))
      theirs <- function() {
        do.call(flexsurv::flexsurvreg, c(list(Surv(time, status) ~ 1, data = d, dist = dist), extra))
      }
      ref_ll <- tryCatch(theirs()$loglik, error = function(e) NA_real_)
      med <- if (is.na(ref_ll)) c(mlfit = race(list(mlfit = ours), 0.2)[["mlfit"]], flexsurvreg = NA)
             else race(list(mlfit = ours, flexsurvreg = theirs), 0.2)
      cat(sprintf("%-26s %-18s mlfit %9.3f ms | flexsurvreg %9.3f ms | flexsurvreg / mlfit %6.1f | loglik %.6f vs %.6f\n",
                  nm, dist, 1e3 * med[["mlfit"]], 1e3 * med[["flexsurvreg"]],
                  med[["flexsurvreg"]] / med[["mlfit"]], ll, ref_ll))
    } else {
      med <- race(list(mlfit = ours), 0.2)
      cat(sprintf("%-26s %-18s mlfit %9.3f ms | (no flexsurv family)                          | loglik %.6f\n",
                  nm, dist, 1e3 * med[["mlfit"]], ll))
    }
  }
}
