# The memory a fit of 1e7 units takes at its peak, against the size of the
# data (the life and status vectors): each fit in a fresh R process, its
# peak read from gc()'s "max used" after a reset, less what the process
# held before the fit. survreg() on the same data for comparison.
# Usage, from the package root: Rscript bench/memory.R [units]
source("bench/install-checkout.R")
args <- commandArgs(trailingOnly = TRUE)
n <- if (length(args)) as.numeric(args[[1]]) else 1e7

child <- function(fit_code) {
  code <- sprintf('
    suppressPackageStartupMessages({library(mrrlife, lib.loc = "%s"); library(survival)})
    set.seed(1)
    life <- rweibull(%.0f, 2, 1000)
    x <- pmin(life, 1500)
    e <- as.numeric(life <= 1500)
    rm(life)
    data_mb <- as.numeric(object.size(x) + object.size(e)) / 2^20
    invisible(gc(reset = TRUE))
    base <- sum(gc()[, 2])
    invisible(gc(reset = TRUE))
    fit <- %s
    peak <- sum(gc()[, 6]) - base
    cat(data_mb, peak, "\\n")', lib, n, fit_code)
  out <- system2(file.path(R.home("bin"), "Rscript"), c("-e", shQuote(code)), stdout = TRUE)
  as.numeric(strsplit(utils::tail(out, 1L), " ")[[1]])
}

for (what in c("mlfit(x, e)", "mlfit(x, e, dist = \"lognormal\")", "mrr(x, e)",
               "survreg(Surv(x, e) ~ 1)")) {
  r <- child(what)
  cat(sprintf("%-34s n = %g: peak %7.1f MB over data of %6.1f MB: ratio %.2f (target <= 2 for the package's fits)\n",
              what, n, r[[2]], r[[1]], r[[2]] / r[[1]]))
}
