# The R layer of a fit, side by side with the reference each is held to, in
# one process: mlfit() at n = 10 by formula and from vectors against
# survreg(); mrr() at n = 1e6 against lm.fit() on Johnson-adjusted Benard
# ranks computed in vectorised R; the serialised size of a fit made inside
# a function holding a 16 MB local against the same fit made at top level;
# pivotal() over 16 groups on four workers against sequentially.
# Usage, from the package root: Rscript bench/r-layer.R
source("bench/install-checkout.R")
suppressPackageStartupMessages(library(survival))

# the median time of one evaluation of `expr`, evaluated where per_call()
# is called (bench::mark where installed)
per_call <- function(expr, inner, reps = 15L) {
  expr <- substitute(expr)
  env <- parent.frame()
  if (requireNamespace("bench", quietly = TRUE)) {
    m <- bench::mark(exprs = list(expr), env = env, min_iterations = reps, min_time = 1,
                     check = FALSE, filter_gc = inner > 1L)
    return(as.numeric(m$median))
  }
  t <- vapply(seq_len(reps), function(r) {
    system.time(for (i in seq_len(inner)) eval(expr, env))[["elapsed"]]
  }, 0)
  stats::median(t) / inner
}
line <- function(what, a, b, target, unit = 1e6, fmt = "%.1f us") {
  cat(sprintf(paste("%-46s", fmt, "against", fmt, ": ratio %.3f (target %s)\n"),
              what, a * unit, b * unit, a / b, target))
}

set.seed(1)
d10 <- data.frame(hours = rweibull(10, 2, 100), failed = rep(c(1, 1, 0, 1, 1), 2))
sr <- per_call(survreg(Surv(hours, failed) ~ 1, data = d10), 200L)
by_formula <- per_call(mlfit(Surv(hours, failed) ~ 1, data = d10), 2000L)
x10 <- d10$hours
e10 <- d10$failed
by_vectors <- per_call(mlfit(x10, e10), 2000L)
line("mlfit() by formula, n = 10, vs survreg()", by_formula, sr, "<= 0.1")
line("mlfit() from vectors, n = 10, vs survreg()", by_vectors, sr, "<= 0.05")

# Johnson's adjusted ranks of sorted units, Benard's positions, X on Y
floor_fit <- function(x, e) {
  o <- order(x, -e)
  x <- x[o]
  f <- e[o] == 1
  n <- length(x)
  r <- n:1  # reverse ranks
  a <- (n + 1) * (1 - cumprod(ifelse(f, r / (r + 1), 1)))
  p <- (a[f] - 0.3) / (n + 0.4)
  stats::lm.fit(cbind(1, log(-log(1 - p))), log(x[f]))$coefficients
}
n <- 1e6
life <- rweibull(n, 2, 1000)
x <- pmin(life, 1500)
e <- as.numeric(life <= 1500)
lm_floor <- per_call(floor_fit(x, e), 1L, 5L)
rr <- per_call(mrr(x, e), 1L, 5L)
line("mrr() of 1e6 units vs lm.fit() on the ranks", rr, lm_floor, "<= 0.5", 1e3, "%.0f ms")

big_local <- function(d) {
  ballast <- runif(2e6)  # 16 MB
  mlfit(Surv(hours, failed) ~ 1, data = d)
}
top <- mlfit(Surv(hours, failed) ~ 1, data = d10)
inner <- big_local(d10)
size <- function(obj) length(serialize(obj, NULL))
cat(sprintf("%-46s %.0f bytes against %.0f bytes: ratio %.2f (target <= 2)\n",
            "fit made in a function with a 16 MB local", size(inner), size(top),
            size(inner) / size(top)))

if (requireNamespace("future.apply", quietly = TRUE)) {
  d16 <- data.frame(hours = rweibull(16 * 30, 2, 100), failed = 1,
                    part = rep(sprintf("P%02d", 1:16), each = 30))
  fits_top <- mrr(Surv(hours, failed) ~ part, data = d16)
  fits_inner <- (function(d) {
    ballast <- runif(2e6)
    mrr(Surv(hours, failed) ~ part, data = d)
  })(d16)
  run <- function(fits) system.time(pivotal(fits, S = 2e5, seed = 1, progress = FALSE))[["elapsed"]]
  future::plan("sequential")
  seq_top <- run(fits_top)
  seq_inner <- run(fits_inner)
  # the workers load the package from the library it was installed in
  future::plan("multisession", workers = 4, rscript_libs = c(lib, .libPaths()))
  invisible(run(fits_top))  # the workers started and the package loaded
  par_top <- run(fits_top)
  par_inner <- run(fits_inner)
  future::plan("sequential")
  cat(sprintf("%-46s %.2f s sequential, %.2f s on 4 workers: speed-up %.2f (target >= 2.5)\n",
              "pivotal() of 16 groups, fits at top level", seq_top, par_top, seq_top / par_top))
  cat(sprintf("%-46s %.2f s sequential, %.2f s on 4 workers: speed-up %.2f (target >= 2.5)\n",
              "pivotal() of 16 groups, fits in a function", seq_inner, par_inner,
              seq_inner / par_inner))
}
