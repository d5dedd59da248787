# Every native entry point under gctorture(TRUE), on small inputs that cover
# each result shape and each failure path: no crash, the same result (or the
# same failure) as without the torture, arguments left unchanged and, for
# the pivotal simulations, the same random-number state afterwards.
# Usage, from the package root: Rscript tools/check-gctorture.R [--lib=PATH]
# Exits with status 1 on a finding.

if (!exists("robustness_entries")) local({
  f <- sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))
  sys.source(file.path(dirname(normalizePath(f[[1]])), "robustness-lib.R"), envir = globalenv())
})

gctorture_cases <- function() {
  x4 <- c(10, 20, 30, 40); e4 <- c(1, 1, 0, 1)
  ranks <- (seq_len(6) - 0.3) / 6.4
  probs <- c(0.01, 0.1, 0.5)
  pc <- function(entry, ranks, control, S, seed = 7L, probs = c(0.1, 0.5), progress = FALSE)
    list(entry = entry, args = list(ranks, control, S, seed, probs, progress))
  out <- list()
  add <- function(entry, ...) out[[length(out) + 1]] <<- list(entry = entry, args = list(...))
  for (e in c("medianRank", "medianRank1")) {
    add(e, c(1, 1, 1)); add(e, c(0, 1, 1, 0, 1)); add(e, c(TRUE, FALSE, TRUE))
    add(e, 1:4); add(e, numeric()); add(e, c(2, 0, 1)); add(e, c(0.5, 0.5, 0.5))
    add(e, as.raw(c(1, 0, 1))); add(e, c(1 + 0i, 1))
    add(e, c(1, NA)); add(e, c(-3, 1)); add(e, "1"); add(e, list(1)); add(e, NULL)
  }
  add("MRRw2pXonY", x4, e4); add("MRRw2pXonY", 1:4, c(TRUE, TRUE, FALSE, TRUE))
  add("MRRw2pXonY", c(5, 9), c(1, 1)); add("MRRw2pXonY", 5, 1)
  add("MRRw2pXonY", x4, c(0, 0, 0, 0)); add("MRRw2pXonY", x4, c(1, 1))
  add("MRRw2pXonY", c(0, -1, 3), c(1, 1, 1)); add("MRRw2pXonY", x4, c(0.5, 0.5, 0.5, 0.5))
  add("MRRw2pXonY", x4, c(2, 2, 0, 0)); add("MRRw2pXonY", "a", e4); add("MRRw2pXonY", x4, NULL)
  for (e in c("MRRln2pXonY", "MRRln2pXonY_decorated", "MRRln2pYonX")) {
    add(e, x4, e4, 0L); add(e, x4, e4, 1); add(e, x4, e4, c(TRUE, FALSE))
    add(e, x4, e4, NA); add(e, c(7, 7), c(1, 1), 0L); add(e, 3, 1, 1L)
    add(e, x4, c(0, 0, 0, 0), 0L); add(e, x4, e4, integer()); add(e, x4, e4, "1")
    add(e, x4, c(0.5, 0.5, 0.5, 0.5), 1L); add(e, x4, 1:3, 0L)
  }
  for (f in c("weibull", "exponential", "normal")) for (r in c("benard", "beta")) {
    add("mrrFit", x4, e4, f, r, "x_on_y"); add("mrrFit", x4, e4, f, r, "y_on_x")
  }
  add("mrrFit", x4, e4, "weibull3", "beta", "x_on_y"); add("mrrFit", x4, e4, "gamma", "beta", "x_on_y")
  add("mrrFit", -x4, e4, "weibull", "beta", "x_on_y"); add("mrrFit", x4, c(0, 0, 0, 1), "sev", "beta", "x_on_y")
  add("mrrFit", x4, e4, NA_character_, "beta", "x_on_y"); add("mrrFit", x4, e4, 1, "beta", "x_on_y")
  x5 <- c(15, 20, 30, 40, 60)
  add("MRRw3pXonY", x5, rep(1, 5), 1e-5); add("MRRw3pXonY", x5, rep(1, 5), 0)
  add("MRRw3pXonY", x5, c(2, 2, 0, 0, 0), 1e-3); add("MRRw3pXonY", x5, rep(1, 5), -1e-3)
  add("MRRw3pXonY", numeric(), numeric(), 1e-5); add("MRRw3pXonY", x5, rep(0, 5), 1e-5)
  add("MRRw3pXonY", x5, rep(1, 5), c(1, 2)); add("MRRw3pXonY", x5, rep(1, 5), "a")
  add("MRRw3pXonY", x5, rep(1, 4), 1e-5)
  xs <- c(6700, 6950, 7820, 8790, 9120, 9660, 9820, 11310, 11690, 11850, 11880,
                        12140, 12200, 12870, 13150, 13330, 13470, 14040)
  es <- c(1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 0, 1)
  for (d in 0:1) {
    add("mlFit", xs, es, d); add("mlFit", as.integer(xs), as.logical(es), d)
    add("mlFit", c(3, 8), c(1, 1), d)
    for (k in 0:2) add("mlBounds", xs, es, d, c(9.5, 0.3), k, c(-2, 0, 9.3), 0.9)
    add("mlBounds", xs, es, d, c(1, 5), 0L, numeric(), 0.5)
  }
  add("mlFit", xs, rep(0, 18), 0L); add("mlFit", c(5, 5, 9), c(1, 1, 0), 1L)
  add("mlFit", c(5, -1, 9), c(1, 1, 1), 0L); add("mlFit", xs, es, 2L); add("mlFit", "a", es, 0L)
  add("mlFit", xs, es[-1], 0L); add("mlFit", xs, es, integer())
  add("mlBounds", xs, es, 0L, c(9.5, -1), 0L, 0, 0.9); add("mlBounds", xs, es, 0L, 9.5, 0L, 0, 0.9)
  add("mlBounds", xs, es, 0L, c(9.5, 0.3), 5L, 0, 0.9); add("mlBounds", xs, es, 0L, c(9.5, 0.3), 0L, NA, 0.9)
  add("mlBounds", xs, es, 0L, c(9.5, 0.3), 0L, 0, 2); add("mlBounds", xs, es, 0L, c(9.5, 0.3), 0L, 0, NULL)
  # the general form: exact, right, left, interval and truncated units with weights
  lo <- c(xs[1:12], 0, 0, 9000, 11000, 12000, 13000)
  hi <- c(ifelse(es[1:12] == 1, xs[1:12], Inf), 7000, 8000, 9500, 12500, 12000, Inf)
  en <- c(0, 0, 5000, rep(0, 15))
  wt <- c(rep(1, 16), 2, 3)
  free <- c(NA_real_, NA_real_)
  for (d in c("weibull", "lognormal", "loglogistic", "exponential", "normal", "sev", "logistic")) {
    add("mlFitUnits", lo, hi, en, wt, d, free)
    add("mlBoundsUnits", lo, hi, en, wt, d, free, c(9.5, 0.3), 0L, c(-2, 0, 1), 0.9)
    add("mlBoundsUnits", lo, hi, en, wt, d, free, c(9.5, 0.3), 1L, c(9000, 12000), 0.9)
    add("mlBoundsUnits", lo, hi, en, wt, d, free, c(9.5, 0.3), 5L, c(9000, 12000, 11000, 15000), 0.9)
  }
  add("mlBoundsUnits", lo, hi, en, wt, "lognormal", free, c(9.5, 0.3), 4L, 0, 0.9)
  add("mlFitUnits", lo, hi, en, wt, "weibull", c(NA, 0.5))
  for (k in 2:3) add("mlBoundsUnits", lo, hi, en, wt, "weibull", free, c(9.5, 0.3), k, 0, 0.9)
  add("mlFitUnits", lo, hi, en, wt, "gamma", free); add("mlFitUnits", lo, hi, en, wt, "weibull3", free)
  add("mlFitUnits", lo, hi[-1], en, wt, "weibull", free); add("mlFitUnits", -lo, hi, en, wt, "weibull", free)
  add("mlFitUnits", lo, hi, en, -wt, "weibull", free); add("mlFitUnits", lo, hi, en, wt, "weibull", 1)
  add("mlFitUnits", c(5, 8), c(5, Inf), c(0, 0), c(1, 1), "weibull", free)
  add("mlBoundsUnits", lo, hi, en, wt, "weibull", free, c(9.5, 0.3), 4L, 0, 0.9)
  # the families over a parameter vector: primitives, starts, likelihood, table
  for (d in c("gamma", "gengamma", "gompertz", "birnbaum_saunders", "inverse_gaussian")) {
    eta <- if (d == "gengamma") c(9, 0, 0.5) else c(0.5, 9)
    for (w in 0:2) add("thetaProbe", d, c(100, 9000, 30000), eta, w)
    add("thetaStarts", d, lo, hi, wt)
    add("thetaLogLik", lo, hi, en, wt, d, eta)
  }
  add("thetaProbe", "gamma", 1, c(0, 0, 0), 0L); add("thetaProbe", "weibull", 1, c(0, 0), 0L)
  add("thetaFamilyNames")
  add("mlBoundsUnits", lo, hi, en, wt, "weibull", free, c(9.5, 0.3), 1L, -5, 0.9)
  # the engine: a covariate on mu and on ln sigma, the populations, bounds, a system
  z <- seq(0, 1, length.out = length(lo))
  X <- cbind(1, z)
  none <- vector("list", 2)
  add("mlEngineFamily", "lognormal"); add("mlEngineFamily", "weibull3"); add("mlEngineFamily", 1)
  add("mlEngineFit", lo, hi, en, wt, "weibull", list(X, X), c(NaN, NaN), 0L, NULL, TRUE)
  add("mlEngineFit", lo, hi, en, wt, "normal", list(X, NULL), c(NaN, NaN), 0L, c(9000, 0, 8), FALSE)
  add("mlEngineFit", lo, hi, en, wt, "weibull", none, c(NaN, NaN), 1L, NULL, TRUE)
  add("mlEngineFit", lo, hi, en, wt, "exponential", list(NULL), NaN, 2L, NULL, TRUE)
  add("mlEngineFit", lo, hi, en, wt, "weibull", list(X[-1, ], NULL), c(NaN, NaN), 0L, NULL, TRUE)
  add("mlEngineFit", lo, hi, en, wt, "weibull", list(matrix("a", 18, 1), NULL), c(NaN, NaN), 0L, NULL, TRUE)
  add("mlEngineFit", lo, hi, en, wt, "weibull", none, c(0, 0), 0L, NULL, TRUE)
  for (k in 0:2) {
    add("mlEngineBounds", lo, hi, en, wt, "weibull", list(X, NULL), c(NaN, NaN), 0L, c(9.5, 0, -1), k,
        if (k == 0L) c(0.1, 0.5) else if (k == 1L) c(9000, 12000) else 1:3, c(1, 0.5, 1), 0.9, TRUE)
  }
  add("mlEngineBounds", lo, hi, en, wt, "weibull", none, c(NaN, NaN), 0L, c(9.5, -1), 1L, 9000, c(1, 1), 0.9, FALSE)
  add("mlEngineBounds", lo, hi, en, wt, "weibull", none, c(NaN, NaN), 0L, c(9.5, -1), 3L, 9000, c(1, 1), 0.9, TRUE)
  part <- list(lo, hi, en, wt, "weibull", none, c(NaN, NaN), 0L, c(9.5, -1))
  add("mlEngineSystemBounds", list(part, part), 0L, c(0.1, 0.5), 0.9, TRUE)
  add("mlEngineSystemBounds", list(part, replace(part, 5, "normal")), 1L, 9000, 0.9, TRUE)
  add("mlEngineSystemBounds", list(part[-1]), 0L, 0.1, 0.9, TRUE)
  for (e in robustness_pivotal) {
    par <- if (e == "pivotalMCw2p") c(10, 2) else c(1, 0.5)
    # every result shape: resultCode 0, 1, 2, 4, 5, 6, 8, 9, 10
    for (c0 in c(0, 1, 0.9)) for (c1 in c(0, 1, 0.8))
      out[[length(out) + 1]] <- pc(e, ranks, c(c0, c1, par), 20L, probs = probs)
    out[[length(out) + 1]] <- pc(e, ranks, c(0.9, 0.8, par), 20, progress = TRUE)
    out[[length(out) + 1]] <- pc(e, ranks, c(1, 1, par), 0, probs = numeric())
    out[[length(out) + 1]] <- pc(e, ranks, c(1, 1, par), 5000, probs = 0.5)
    # failures: conversions, short control, set.seed, sizes, the loop, the summaries
    out[[length(out) + 1]] <- pc(e, "a", c(1, 1, par), 20)
    out[[length(out) + 1]] <- pc(e, ranks, c(1, 1), 20)
    out[[length(out) + 1]] <- pc(e, ranks, c(1, 1, par), c(20, 30))
    out[[length(out) + 1]] <- pc(e, ranks, c(1, 1, par), 20, seed = NA_integer_)
    out[[length(out) + 1]] <- pc(e, ranks, c(1, 1, par), 20, progress = "yes")
    out[[length(out) + 1]] <- pc(e, ranks, c(1, 1, par), 4e9, probs = rep(0.5, 100))
    out[[length(out) + 1]] <- pc(e, ranks, c(1, 1, par[1], -1), 20)
    out[[length(out) + 1]] <- pc(e, numeric(), c(1, 0, par), 20)
    out[[length(out) + 1]] <- pc(e, c(0.3, 0.3), c(1, 1, par), 20)
    out[[length(out) + 1]] <- pc(e, ranks, c(0.9, 0, par), 9)
    out[[length(out) + 1]] <- pc(e, ranks, c(0, 0.99, par), 100)
    out[[length(out) + 1]] <- pc(e, c(0.5, 1.5), c(1, 0, par), 20)
  }
  # the pattern simulations: the same shapes and failures, and the refusals
  # of a pattern
  event <- c(0, 1, 1, 0, 1, 1, 0, 1, 1, 0)
  pp <- function(entry, event, ranks, control, S, seed = 7L, probs = c(0.1, 0.5), progress = FALSE)
    list(entry = entry, args = c(list(event, ranks, control, S, seed, probs, progress),
                                 robustness_family_arg(entry)))
  for (e in robustness_pattern) {
    par <- if (e == "pivotalMCw2pPattern") c(10, 2) else c(1, 0.5)
    for (c0 in c(0, 1, 0.9)) for (c1 in c(0, 1, 0.8))
      out[[length(out) + 1]] <- pp(e, event, ranks, c(c0, c1, par), 20L, probs = probs)
    out[[length(out) + 1]] <- pp(e, event, ranks, c(0.9, 0.8, par), 20, progress = TRUE)
    out[[length(out) + 1]] <- pp(e, as.integer(event), ranks, c(1, 1, par), 0, probs = numeric())
    out[[length(out) + 1]] <- pp(e, event == 1, ranks, c(1, 1, par), 5000, probs = 0.5)
    out[[length(out) + 1]] <- pp(e, "a", ranks, c(1, 1, par), 20)
    out[[length(out) + 1]] <- pp(e, event, "a", c(1, 1, par), 20)
    out[[length(out) + 1]] <- pp(e, replace(event, 3, 2), ranks, c(1, 1, par), 20)
    out[[length(out) + 1]] <- pp(e, replace(event, 3, NA), ranks, c(1, 1, par), 20)
    out[[length(out) + 1]] <- pp(e, event, ranks[-1], c(1, 1, par), 20)
    out[[length(out) + 1]] <- pp(e, event, ranks, c(1, 1), 20)
    out[[length(out) + 1]] <- pp(e, event, ranks, c(1, 1, par), 20, seed = NA_integer_)
    out[[length(out) + 1]] <- pp(e, event, ranks, c(1, 1, par), 4e9, probs = rep(0.5, 100))
    out[[length(out) + 1]] <- pp(e, event, ranks, c(1, 1, par[1], -1), 20)
    out[[length(out) + 1]] <- pp(e, c(0, 0), numeric(), c(1, 0, par), 20)
    out[[length(out) + 1]] <- pp(e, c(1, 1), c(0.3, 0.3), c(1, 1, par), 20)
    out[[length(out) + 1]] <- pp(e, event, ranks, c(0.9, 0, par), 9)
    out[[length(out) + 1]] <- pp(e, event, ranks, c(0, 0.99, par), 100)
  }
  # the family entry point: every standard distribution, the fixed slope,
  # and the refusals of its family
  if ("pivotalMCPattern" %in% robustness_available()) {
    fam <- function(family, control = c(0.9, 0.8, 1, 0.5), ranks_ = ranks)
      list(entry = "pivotalMCPattern",
           args = list(event, ranks_, control, 20L, 7L, probs, FALSE, family))
    for (f in c("weibull", "normal", "logistic", "exponential")) out[[length(out) + 1]] <- fam(f)
    out[[length(out) + 1]] <- fam("exponential", ranks_ = rep(0.4, length(ranks)))
    for (f in list("weibull3", "gamma", NA_character_, 1, c("normal", "sev"), NULL))
      out[[length(out) + 1]] <- fam(f)
  }
  out
}

# One case: first without the torture, then under it, each from the same
# random-number state; any difference is a finding.
gctorture_worker <- function(case) {
  once <- function(torture) {
    args <- unserialize(serialize(case$args, NULL))
    copies <- robustness_snapshot(args)
    sym <- robustness_entries[[case$entry]]$symbol
    call <- as.call(c(list(quote(.Call), sym), args, list(PACKAGE = "mrrlife")))
    set.seed(20240601L)
    console <- tempfile()
    sink(console)
    res <- tryCatch({
      gctorture(torture)
      v <- eval(call)
      gctorture(FALSE)
      list(value = v)
    }, error = function(e) {
      gctorture(FALSE)
      list(error = conditionMessage(e), class = class(e))
    })
    sink()
    res$console <- readLines(console, warn = FALSE)
    res$seed <- .Random.seed
    res$args_unchanged <- robustness_unchanged(args, copies)
    res
  }
  ref <- once(FALSE)
  got <- once(TRUE)
  problems <- character()
  if (!got$args_unchanged) problems <- c(problems, "an argument was changed")
  for (part in c("value", "error", "class", "console", "seed"))
    if (!identical(ref[[part]], got[[part]]))
      problems <- c(problems, sprintf("%s differs under gctorture", part))
  if (length(problems))
    return(list(status = "finding",
                detail = paste(robustness_describe_case(case), "--", paste(problems, collapse = "; "))))
  list(status = if (is.null(ref$error)) "value" else "error",
       detail = if (is.null(ref$error)) "" else ref$error)
}

gctorture_main <- function() {
  started <- proc.time()[["elapsed"]]
  lib <- robustness_library()
  cases <- gctorture_cases()
  .libPaths(c(lib, .libPaths()))
  available <- local({
    suppressPackageStartupMessages(library(mrrlife))
    robustness_available()
  })
  missing <- setdiff(names(robustness_entries), available)
  cases <- Filter(function(cs) cs$entry %in% available, cases)
  script <- file.path(robustness_tools_dir(), "check-gctorture.R")
  res <- robustness_guarded(cases, lib, script, "gctorture_worker", timeout = 600)
  findings <- which(res$status %in% c("finding", "crash", "hang"))
  for (i in findings)
    cat(sprintf("FINDING [%s] case %d: %s\n  %s\n", res$status[i], i,
                robustness_describe_case(cases[[i]]), res$detail[i]))
  if (length(missing)) cat("not in the library yet:", paste(missing, collapse = ", "), "\n")
  cat(sprintf("gctorture: %d cases on %d entry points, %d results, %d errors, %d crashes, %d findings, %.0f s\n",
              length(cases), length(unique(vapply(cases, `[[`, "", "entry"))),
              sum(res$status == "value", na.rm = TRUE), sum(res$status == "error", na.rm = TRUE),
              sum(res$status %in% c("crash", "hang")), length(findings),
              proc.time()[["elapsed"]] - started))
  if (length(findings) || length(missing)) quit(status = 1)
}

if (sys.nframe() == 0L) gctorture_main()
