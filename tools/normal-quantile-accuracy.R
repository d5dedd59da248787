# Accuracy of the package's normal quantile of a log survivor probability
# (src/normal_quantile.h) and of R's qnorm(log_s, lower.tail = FALSE,
# log.p = TRUE), both against the double-double reference of the tests, by
# region of E = -log_s.  Prints per region the largest and the root mean
# square error in units in the last place of z, and the largest in units
# of the larger of ulp(z) and the change in z of one ulp of log_s (near
# z = 0 no method working in doubles can do better than that).
# Usage, from the package root: Rscript tools/normal-quantile-accuracy.R [points [seed]]
args <- commandArgs(trailingOnly = TRUE)
n <- if (length(args) >= 1) as.integer(args[[1]]) else 20000L
set.seed(if (length(args) >= 2) as.integer(args[[2]]) else 1L)
# MRRLIFE_LIB names a library that holds the package already installed
if (nzchar(Sys.getenv("MRRLIFE_LIB"))) {
  library(mrrlife, lib.loc = Sys.getenv("MRRLIFE_LIB"))
} else {
  source(file.path("bench", "install-checkout.R"))
}
source(file.path("tests", "testthat", "helper-normal-quantile.R"))

log_unif <- function(a, b) 10^runif(n, log10(a), log10(b))
regions <- list(
  "5e-324 <= E < 1e-300" = log_unif(5e-324, 1e-300),
  "1e-300 <= E < 2^-10" = log_unif(1e-300, 2^-10),
  "2^-10 <= E < 1/2" = log_unif(2^-10, 0.5),
  "1/2 <= E < 1.1875" = runif(n, 0.5, 1.1875),
  "  of which |E - ln 2| < 1e-3" = log(2) + log_unif(1e-16, 1e-3) * sample(c(-1, 1), n, TRUE),
  "1.1875 <= E < 4" = runif(n, 1.1875, 4),
  "4 <= E < 2^10" = log_unif(4, 2^10),
  "2^10 <= E < 8e307" = log_unif(2^10, 8e307),
  # the region breaks, a few ulp either side
  "breaks" = as.vector(outer(c(2^-10, 0.5, log(2), 1.1875, 2^(-9:10), 0.0779615414697118, 2.5902671654458267),
                             1 + (-8:8) * 2^-52)))
package_z <- function(log_s) .Call("mrrlife_quantile_log_survivor_probe", log_s, 0L, PACKAGE = "mrrlife")
tab <- t(vapply(regions, function(E) {
  log_s <- -E
  ref <- quantile_log_survivor_reference(log_s)
  z <- ref$hi
  ep <- ulp_error(package_z(log_s), ref)
  er <- ulp_error(qnorm(log_s, lower.tail = FALSE, log.p = TRUE), ref)
  hazard <- exp(dnorm(z, log = TRUE) - pnorm(z, lower.tail = FALSE, log.p = TRUE))
  ulp_z <- 2^(floor(log2(abs(z))) - 52)
  k <- ulp_z / pmax(ulp_z, 2^(floor(log2(E)) - 52) / hazard)
  c(package = max(abs(ep)), R = max(abs(er)), package_rms = sqrt(mean(ep^2)), R_rms = sqrt(mean(er^2)),
    package_unit = max(abs(ep * k)), R_unit = max(abs(er * k)))
}, numeric(6)))
cat(sprintf("%d points a region; ulp of z (max, rms), and max in the larger unit\n", n))
print(signif(tab, 3))
