# Speed of the pattern simulation of this checkout against another revision
# of the package, side by side in one R process, with R's own draws of the
# S * r exponentials (the floor of bench/pivotal.R) timed between them: both
# libraries are loaded, each under a name of its own, and the whole call is
# timed on each, interleaved and repeated.
#
# Usage, from the package root:
#   Rscript bench/pattern-revisions.R [revision [repetitions [kernel]]]
# revision: a git revision (default HEAD) or an installed library holding
# mrrlife; kernel: the MRRLIFE_KERNEL both libraries load with.  Checks
# that both give identical results and generator states, then prints per
# case the median times and checkout/floor, revision/floor, checkout/revision.

args <- commandArgs(trailingOnly = TRUE)
revision <- if (length(args)) args[[1]] else "HEAD"
reps <- if (length(args) > 1) as.integer(args[[2]]) else 9L
kernel <- if (length(args) > 2) args[[3]] else ""

source(file.path("bench", "install-checkout.R"))
source(file.path("bench", "patterns.R"))

install_revision <- function(revision) {
  if (dir.exists(file.path(revision, "mrrlife"))) return(revision)
  src <- tempfile("mrrlife-rev-")
  dir.create(src)
  archive <- tempfile(fileext = ".tar")
  if (system2("git", c("archive", "-o", shQuote(archive), shQuote(revision))) != 0)
    stop("git archive failed for ", revision)
  utils::untar(archive, exdir = src)
  to <- tempfile("mrrlife-rev-lib-")
  dir.create(to)
  status <- system2(file.path(R.home("bin"), "R"),
                    c("CMD", "INSTALL", "--no-test-load", paste0("--library=", shQuote(to)),
                      shQuote(src)), stdout = FALSE, stderr = FALSE)
  if (status != 0) stop("revision ", revision, " did not install")
  to
}

dlls <- list(checkout = load_library_copy(lib, "mrrlife_checkout", kernel),
             revision = load_library_copy(install_revision(revision), "mrrlife_revision", kernel))

S <- 2e5
seed <- 4321L
probs <- c(0.001, 0.01, 0.05, 0.1, 0.2, 0.5, 0.632, 0.8, 0.9)
cases <- expand.grid(design = names(patterns), model = c("weibull", "lognormal"),
                     stringsAsFactors = FALSE)[, c("model", "design")]

call_on <- function(dll, model, event) {
  control <- if (model == "weibull") c(0.9, 0.9, 1, 1) else c(0.9, 0.9, 0, 1)
  symbol <- if (model == "weibull") "pivotalMCw2pPattern" else "pivotalMCln2pPattern"
  .Call(getNativeSymbolInfo(symbol, dll), event, medianRank(event), control, S, seed, probs,
        FALSE)
}
floor_exp <- function(model, event) {
  set.seed(seed)
  rexp(S * sum(event))
  invisible(NULL)
}
contenders <- list(floor = floor_exp,
                   checkout = function(model, event) call_on(dlls$checkout, model, event),
                   revision = function(model, event) call_on(dlls$revision, model, event))

for (i in seq_len(nrow(cases))) {
  event <- patterns[[cases$design[i]]]
  outcome <- lapply(dlls, function(dll) {
    value <- call_on(dll, cases$model[i], event)
    list(value = value, seed = .Random.seed)
  })
  if (!identical(outcome$checkout, outcome$revision))
    stop(sprintf("the revisions disagree: %s, %s", cases$model[i], cases$design[i]))
}

timing <- function(f) {
  gc(FALSE)
  t0 <- proc.time()[["elapsed"]]
  f()
  proc.time()[["elapsed"]] - t0
}
times <- array(NA_real_, c(nrow(cases), length(contenders), reps),
               dimnames = list(NULL, names(contenders), NULL))
for (r in seq_len(reps)) {
  for (i in seq_len(nrow(cases))) {
    for (k in (seq_along(contenders) + r - 2L) %% length(contenders) + 1L) {
      times[i, k, r] <- timing(function() contenders[[k]](cases$model[i],
                                                          patterns[[cases$design[i]]]))
    }
  }
}
med <- apply(times, c(1, 2), median)
cat(sprintf("S = %g, median of %d interleaved runs, %s kernels, against %s\n", S, reps,
            .Call(getNativeSymbolInfo("mrrlife_kernel", dlls$checkout)), revision))
for (i in seq_len(nrow(cases))) {
  cat(sprintf("%-9s %-25s: floor %6.3f s, checkout %6.3f s, revision %6.3f s; checkout/floor %.2f, revision/floor %.2f, checkout/revision %.2f\n",
              cases$model[i], cases$design[i], med[i, "floor"], med[i, "checkout"],
              med[i, "revision"], med[i, "checkout"] / med[i, "floor"],
              med[i, "revision"] / med[i, "floor"], med[i, "checkout"] / med[i, "revision"]))
}
