# mcf() side by side with reda's mcf() on a fleet of 1e4 systems with 1e5
# failures, with the two estimates and standard errors compared.
# reda is not a dependency: it is taken from the library if there, else
# installed into the benchmark's temporary library, else the comparison is
# skipped with a message.
# Usage, from the package root: Rscript bench/repairable.R
source("bench/install-checkout.R")

if (!requireNamespace("reda", quietly = TRUE)) {
  try(utils::install.packages("reda", lib = lib, quiet = TRUE), silent = TRUE)
  if (!requireNamespace("reda", lib.loc = lib, quietly = TRUE)) {
    cat("reda is not installed and could not be installed: skipping the comparison\n")
    quit(save = "no")
  }
  loadNamespace("reda", lib.loc = lib)
}

elapsed <- function(expr, times = 5L) {
  e <- substitute(expr)
  env <- parent.frame()
  stats::median(vapply(seq_len(times), function(i) system.time(eval(e, env))[["elapsed"]], 0))
}

set.seed(1)
fleet <- function(m, n, digits) {
  end <- round(stats::runif(m, 50, 100), digits)
  id <- sample.int(m, n, replace = TRUE)
  t <- pmin(round(stats::runif(n) * end[id], digits), end[id])
  data.frame(id = c(id, seq_len(m)), time = c(t, end), status = c(rep(1, n), rep(0, m)))
}
Recur <- reda::Recur
# times to 0.1 and to 0.01: reda's time grows with the number of distinct
# failure times (about 80 s at 58000 of them on the machine this was
# written on), so the finer grids are left out
for (digits in c(1L, 2L)) {
  d <- fleet(1e4, 1e5, digits)
  ours <- elapsed(m <- mcf(Surv(time, status) ~ 1, data = d, id = id, conf = 0.95))
  theirs <- elapsed(r <- reda::mcf(Recur(time, id, status) ~ 1, data = d),
                    times = if (digits == 1L) 3L else 1L)
  a <- as.data.frame(m)
  b <- r@MCF
  b <- b[match(a$time, b$time), ]
  cat(sprintf(paste("mcf(), 1e4 systems, 1e5 failures at %d distinct times: %.3f s;",
                    "reda::mcf() %.3f s; ratio %.1f x; largest differences: MCF %.1e, se %.1e\n"),
              nrow(a), ours, theirs, theirs / ours,
              max(abs(a$mcf - b$MCF)), max(abs(a$se - b$se))))
  flush(stdout())
}
