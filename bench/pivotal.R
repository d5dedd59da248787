# Speed of the pivotal Monte Carlo against R's own draws and a vectorised
# pure-R implementation of the same computation; the same for the simulation
# on an observed pattern of failures and suspensions, also against the
# complete-sample simulation at the same failures; and the pattern pivot of
# the loglogistic and normal fits against the lognormal's.
#
# Usage, from the package root:  Rscript bench/pivotal.R [repetitions [sizes]]
# with sizes a comma-separated list of sample sizes (default 20,100).  It
# installs this checkout into a temporary library and times, in this one R
# process, interleaved and repeated, each case's contenders; it prints the
# median times and one line per case with package/floor and peer/package
# (for the pattern cases also complete/pattern).  bench/kernels.R compares
# the kernel paths.

args <- commandArgs(trailingOnly = TRUE)
reps <- if (length(args)) as.integer(args[[1]]) else 9L
sizes <- if (length(args) > 1) as.integer(strsplit(args[[2]], ",")[[1]]) else c(20L, 100L)

source(file.path("bench", "install-checkout.R"))
source(file.path("bench", "patterns.R"))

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
  peer_summaries(y, u, zp, ctl)
}

# The fits of the n x S responses y on the design u in closed form, and the
# summaries of their R-squared and pivots at zp.
peer_summaries <- function(y, u, zp, ctl) {
  n <- nrow(y)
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

# The pattern peer: sample l is column l of an r x S matrix of R's
# exponentials (R's stream order), divided by the numbers at risk and summed
# down each column, row by row; the log lives need no sort.
peer_pattern <- function(model, event) {
  ctl <- control(model)
  m <- length(event) - which(event == 1) + 1
  r <- length(m)
  lin <- if (model == "weibull") function(p) log(log(1 / (1 - p))) else qnorm
  set.seed(seed)
  E <- matrix(rexp(S * r) / m, r, S)
  for (k in seq_len(r)[-1]) E[k, ] <- E[k, ] + E[k - 1, ]
  y <- if (model == "weibull") log(E) else qnorm(-E, lower.tail = FALSE, log.p = TRUE)
  peer_summaries(y, lin(medianRank(event)), lin(probs), ctl)
}

# The floor of the pattern: R's own draws of all S * r exponentials.
floor_exp <- function(model, event) {
  set.seed(seed)
  rexp(S * sum(event))
  invisible(NULL)
}

# The pattern engine as pivotal() runs it, through the family entry point
# (mu = 0, sigma = 1: the parents of control(); for the Weibull the numbers
# of pivotalMCw2pPattern(), for the lognormal those of
# pivotalMCln2pPattern() to the accuracy of the quantiles).
pattern <- function(model, event) {
  .Call("pivotalMCPattern", event, medianRank(event), c(0.9, 0.9, 0, 1), S, seed, probs, FALSE,
        model, PACKAGE = "mrrlife")
}

# The complete-sample simulation at the same failures.
complete <- function(model, event) {
  f <- if (model == "weibull") pivotalMCw2p else pivotalMCln2p
  f(medianRank(event), control(model), S, seed, probs)
}

package <- function(model, n) {
  f <- if (model == "weibull") pivotalMCw2p else pivotalMCln2p
  f(medianRank(rep(1, n)), control(model), S, seed, probs)
}

cases <- expand.grid(n = sizes, model = c("weibull", "lognormal"),
                     stringsAsFactors = FALSE)[, c("model", "n")]

# the patterns: bench/patterns.R
pattern_cases <- expand.grid(design = names(patterns), model = c("weibull", "lognormal"),
                             stringsAsFactors = FALSE)[, c("model", "design")]

# The peers must compute the same summaries.
same_summaries <- function(a, b) {
  isTRUE(all.equal(a$prrCCC2$CCC2, b$CCC2, tolerance = 1e-10)) &&
    isTRUE(all.equal(a$prrCCC2$Pvalue, b$Pvalue)) &&
    isTRUE(all.equal(unname(as.matrix(a$sorvane)), unname(b$bounds), tolerance = 1e-10))
}
for (i in seq_len(nrow(cases))) {
  if (!same_summaries(package(cases$model[i], cases$n[i]), peer(cases$model[i], cases$n[i])))
    stop(sprintf("the peer disagrees with the package: %s, n = %d", cases$model[i], cases$n[i]))
}
for (i in seq_len(nrow(pattern_cases))) {
  event <- patterns[[pattern_cases$design[i]]]
  if (!same_summaries(pattern(pattern_cases$model[i], event),
                      peer_pattern(pattern_cases$model[i], event)))
    stop(sprintf("the pattern peer disagrees with the package: %s, %s", pattern_cases$model[i],
                 pattern_cases$design[i]))
}

timing <- function(f) {
  gc(FALSE)
  t0 <- proc.time()[["elapsed"]]
  f()
  proc.time()[["elapsed"]] - t0
}

# Median times of each case's contenders, run interleaved: the order of
# the contenders rotates from one repetition to the next.
median_times <- function(contenders, cases, arg) {
  times <- array(NA_real_, c(nrow(cases), length(contenders), reps),
                 dimnames = list(NULL, names(contenders), NULL))
  for (r in seq_len(reps)) {
    for (i in seq_len(nrow(cases))) {
      for (k in (seq_along(contenders) + r - 2L) %% length(contenders) + 1L) {
        times[i, k, r] <- timing(function() contenders[[k]](cases$model[i], arg(i)))
      }
    }
  }
  apply(times, c(1, 2), median)
}

med <- median_times(list(floor = floor_draws, package = package, peer = peer), cases,
                    function(i) cases$n[i])
pmed <- median_times(list(floor = floor_exp, pattern = pattern, complete = complete,
                          peer = peer_pattern), pattern_cases,
                     function(i) patterns[[pattern_cases$design[i]]])

# The pattern pivot of the families through the family entry point, against
# the lognormal's at the same S.
family_pattern <- function(family) {
  function(model, event) {
    .Call("pivotalMCPattern", event, medianRank(event), c(0.9, 0.9, 0, 1), S, seed, probs, FALSE,
          family, PACKAGE = "mrrlife")
  }
}
family_cases <- data.frame(model = "lognormal", design = names(patterns), stringsAsFactors = FALSE)
fmed <- median_times(list(lognormal = family_pattern("lognormal"),
                          loglogistic = family_pattern("loglogistic"),
                          normal = family_pattern("normal")), family_cases,
                     function(i) patterns[[family_cases$design[i]]])

cat(sprintf("S = %g, m = %d, control = c(0.9, 0.9, parent), median of %d interleaved runs, %s kernels\n",
            S, length(probs), reps, .Call("mrrlife_kernel", PACKAGE = "mrrlife")))
for (i in seq_len(nrow(cases))) {
  cat(sprintf("%-9s n = %3d: floor %6.3f s, package %6.3f s, peer %6.3f s; package/floor %.2f, peer/package %.2f\n",
              cases$model[i], cases$n[i], med[i, "floor"], med[i, "package"], med[i, "peer"],
              med[i, "package"] / med[i, "floor"], med[i, "peer"] / med[i, "package"]))
}
cat("pattern: floor rexp(S * r); complete: the complete-sample simulation at the same failures\n")
for (i in seq_len(nrow(pattern_cases))) {
  cat(sprintf("%-9s %-25s: floor %6.3f s, pattern %6.3f s, complete %6.3f s, peer %6.3f s; pattern/floor %.2f, complete/pattern %.2f, peer/pattern %.2f\n",
              pattern_cases$model[i], pattern_cases$design[i], pmed[i, "floor"],
              pmed[i, "pattern"], pmed[i, "complete"], pmed[i, "peer"],
              pmed[i, "pattern"] / pmed[i, "floor"], pmed[i, "complete"] / pmed[i, "pattern"],
              pmed[i, "peer"] / pmed[i, "pattern"]))
}
cat("families: the pattern pivot through pivotalMCPattern, against the lognormal's\n")
for (i in seq_len(nrow(family_cases))) {
  cat(sprintf("%-25s: lognormal %6.3f s, loglogistic %6.3f s, normal %6.3f s; loglogistic/lognormal %.2f, normal/lognormal %.2f\n",
              family_cases$design[i], fmed[i, "lognormal"], fmed[i, "loglogistic"],
              fmed[i, "normal"], fmed[i, "loglogistic"] / fmed[i, "lognormal"],
              fmed[i, "normal"] / fmed[i, "lognormal"]))
}
