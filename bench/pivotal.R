# Speed of the pivotal Monte Carlo against R's own draws and a vectorised
# pure-R implementation of the same computation.
#
# Usage, from the package root:  Rscript bench/pivotal.R [repetitions [sizes]]
# with sizes a comma-separated list of sample sizes (default 20,100).  It
# installs this checkout into a temporary library and times, in this one R
# process, interleaved and repeated, each case's three contenders; it prints
# the median times and one line per case with package/floor and peer/package.
# bench/kernels.R compares the kernel paths.

args <- commandArgs(trailingOnly = TRUE)
reps <- if (length(args)) as.integer(args[[1]]) else 9L
sizes <- if (length(args) > 1) as.integer(strsplit(args[[2]], ",")[[1]]) else c(20L, 100L)

source(file.path("bench", "install-checkout.R"))

S <- 1e5
seed <- 4321L
probs <- c(0.001, 0.01, 0.05, 0.1, 0.2, 0.5, 0.632, 0.8, 0.9)
control <- function(model) if (model == "weibull") c(0.9, 0.9, 1, 1) else c(0.9, 0.9, 0, 1)

# The floor: R's own draws of all S * n values, which no implementation on
# R's stream can beat.
floor_draws <- function(model, n) {
  ctl <- control(model)
  set.seed(seed)
  if (model == "weibull") rweibull(S * n, ctl[4], ctl[3]) else rnorm(S * n, ctl[3], ctl[4])
  invisible(NULL)
}

# The peer: the same computation vectorised in R. Sample l is column l of an
# n x S matrix (R's stream order), columns are sorted by one radix order on
# (column, value), and the regressions are closed-form matrix arithmetic.
peer <- function(model, n) {
  ctl <- control(model)
  ranks <- medianRank(rep(1, n))
  lin <- if (model == "weibull") function(p) log(log(1 / (1 - p))) else qnorm
  u <- lin(ranks)
  zp <- lin(probs)
  set.seed(seed)
  x <- if (model == "weibull") rweibull(S * n, ctl[4], ctl[3]) else rnorm(S * n, ctl[3], ctl[4])
  y <- matrix(x[order(rep.int(seq_len(S), rep.int(n, S)), x, method = "radix")], n, S)
  if (model == "weibull") y <- log(y)
  uc <- u - mean(u)
  suu <- sum(uc * uc)
  ybar <- .colMeans(y, n, S)
  b1 <- drop(crossprod(uc, y)) / suu
  b0 <- ybar - b1 * mean(u)
  sst <- .colSums(y * y, n, S) - n * ybar * ybar
  r2 <- b1 * b1 * suu / sst
  piv <- (rep(zp, each = S) - b0) / b1
  dim(piv) <- c(S, length(probs))
  tail <- trunc(S * (1 - ctl[2]) * 0.5)
  at <- c(tail, S %/% 2, S - tail)
  bounds <- vapply(seq_along(probs), function(j) sort(piv[, j], partial = at)[at], numeric(3))
  list(Pvalue = sum(r2 <= ctl[1]) / S * 100,
       CCC2 = sort(r2, partial = S %/% 10)[S %/% 10],
       bounds = t(bounds))
}

package <- function(model, n) {
  f <- if (model == "weibull") pivotalMCw2p else pivotalMCln2p
  f(medianRank(rep(1, n)), control(model), S, seed, probs)
}

cases <- expand.grid(n = sizes, model = c("weibull", "lognormal"),
                     stringsAsFactors = FALSE)[, c("model", "n")]

# The peer must compute the same summaries.
for (i in seq_len(nrow(cases))) {
  model <- cases$model[i]
  n <- cases$n[i]
  a <- package(model, n)
  b <- peer(model, n)
  same <- isTRUE(all.equal(a$prrCCC2$CCC2, b$CCC2, tolerance = 1e-10)) &&
    isTRUE(all.equal(a$prrCCC2$Pvalue, b$Pvalue)) &&
    isTRUE(all.equal(unname(as.matrix(a$sorvane)), unname(b$bounds), tolerance = 1e-10))
  if (!same) stop(sprintf("the peer disagrees with the package: %s, n = %d", model, n))
}

timing <- function(f) {
  gc(FALSE)
  t0 <- proc.time()[["elapsed"]]
  f()
  proc.time()[["elapsed"]] - t0
}

contenders <- list(floor = floor_draws, package = package, peer = peer)
times <- array(NA_real_, c(nrow(cases), length(contenders), reps),
               dimnames = list(NULL, names(contenders), NULL))
for (r in seq_len(reps)) {
  for (i in seq_len(nrow(cases))) {
    # rotate the order of the contenders from one repetition to the next
    for (k in (seq_along(contenders) + r - 2L) %% length(contenders) + 1L) {
      times[i, k, r] <- timing(function() contenders[[k]](cases$model[i], cases$n[i]))
    }
  }
}

med <- apply(times, c(1, 2), median)
cat(sprintf("S = %g, m = %d, control = c(0.9, 0.9, parent), median of %d interleaved runs, %s kernels\n",
            S, length(probs), reps, .Call("mrrlife_kernel", PACKAGE = "mrrlife")))
for (i in seq_len(nrow(cases))) {
  cat(sprintf("%-9s n = %3d: floor %6.3f s, package %6.3f s, peer %6.3f s; package/floor %.2f, peer/package %.2f\n",
              cases$model[i], cases$n[i], med[i, "floor"], med[i, "package"], med[i, "peer"],
              med[i, "package"] / med[i, "floor"], med[i, "peer"] / med[i, "package"]))
}
