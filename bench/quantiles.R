# Speed of the quantiles of a log survivor probability that the pattern
# engine draws with: the normal (src/normal_quantile.h) against R's
# qnorm(log_s, lower.tail = FALSE, log.p = TRUE) at C level (Rf_qnorm5),
# the logistic (src/logistic_quantile.h) against ln(-expm1(log_s)) - log_s,
# all through the test probe over the same vector, interleaved with a copy
# of the vector by the same probe, whose time (the loop and the result) is
# taken off theirs, in this one process.  The vectors: the E_k of the pattern
# simulations of bench/pivotal.R, in sample order, and E spread over the
# tails (where the regions change at random from one value to the next).
#
# Usage, from the package root:  Rscript bench/quantiles.R [repetitions]
args <- commandArgs(trailingOnly = TRUE)
reps <- if (length(args)) as.integer(args[[1]]) else 9L
# MRRLIFE_LIB names a library that holds the package already installed
if (nzchar(Sys.getenv("MRRLIFE_LIB"))) {
  library(mrrlife, lib.loc = Sys.getenv("MRRLIFE_LIB"))
} else {
  source(file.path("bench", "install-checkout.R"))
}

n <- 5e6
pattern_E <- function(event) {
  m <- length(event) - which(event == 1) + 1
  r <- length(m)
  E <- matrix(rexp(n %/% r * r) / m, r)
  for (k in seq_len(r)[-1]) E[k, ] <- E[k, ] + E[k - 1, ]
  as.vector(E)
}
set.seed(1)
shock_event <- with(shock_absorber, status[order(distance, -status)])
mixed_event <- sample(rep(c(1, 0), each = 100))
inputs <- list("shock absorbers, 11 of 38" = -pattern_E(shock_event),
               "100 of 200" = -pattern_E(mixed_event),
               "E over 1e-12 to 1e3" = -10^runif(n, -12, 3))

# probe methods: 0 the package's normal, 1 R's qnorm, 3 the package's
# logistic, 4 the expression; 2 a copy, the loop and the result alone,
# taken off the others
probe <- function(log_s, method) {
  .Call("mrrlife_quantile_log_survivor_probe", log_s, method, PACKAGE = "mrrlife")
}
timing <- function(f) {
  t0 <- proc.time()[["elapsed"]]
  f()
  proc.time()[["elapsed"]] - t0
}
methods <- c("normal" = 0L, "qnorm" = 1L, "logistic" = 3L, "expression" = 4L, "copy" = 2L)
cat(sprintf("%g values, median of %d interleaved runs, less the loop and the result\n", n, reps))
for (name in names(inputs)) {
  log_s <- inputs[[name]]
  k <- length(methods)
  times <- matrix(NA_real_, reps, k, dimnames = list(NULL, names(methods)))
  for (r in seq_len(reps)) {
    for (j in (seq_len(k) + r) %% k + 1) times[r, j] <- timing(function() probe(log_s, methods[[j]]))
  }
  m <- apply(times, 2, median) / length(log_s) * 1e9
  net <- m - m[["copy"]]
  cat(sprintf("%-26s: normal %5.1f ns, R's qnorm %5.1f ns a value; qnorm/normal %.2f\n",
              name, net[["normal"]], net[["qnorm"]], net[["qnorm"]] / net[["normal"]]))
  cat(sprintf("%-26s: logistic %5.1f ns, ln(-expm1) %5.1f ns a value; expression/logistic %.2f\n",
              "", net[["logistic"]], net[["expression"]], net[["expression"]] / net[["logistic"]]))
}
