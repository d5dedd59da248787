# Shared pieces of the robustness checks: a private installation of the
# package, the table of native entry points and a guarded .Call.
# Sourced by tools/check-*.R; not part of the package.

# "--lib=PATH" among the script's arguments names an installed library to
# use; without it the package is installed from the working directory into a
# fresh temporary library.
robustness_library <- function(args = commandArgs(trailingOnly = TRUE)) {
  given <- sub("^--lib=", "", grep("^--lib=", args, value = TRUE))
  if (length(given)) return(normalizePath(given[[1]]))
  lib <- tempfile("mrrlife-lib-")
  dir.create(lib)
  log <- tempfile("mrrlife-install-", fileext = ".log")
  # build from a copy, so that no object file is shared with other builds
  pkg <- tempfile("mrrlife-src-")
  dir.create(pkg)
  system(sprintf("tar --exclude=.git --exclude='*.o' --exclude='*.so' -cf - . | tar -xf - -C %s",
                 shQuote(pkg)))
  status <- system2(file.path(R.home("bin"), "R"),
                    c("CMD", "INSTALL", "--no-test-load",
                      paste0("--library=", shQuote(lib)), shQuote(pkg)),
                    stdout = log, stderr = log)
  if (status != 0) {
    writeLines(readLines(log))
    stop("the package did not install")
  }
  lib
}

# An integer option "--name=value" among the script's arguments.
robustness_option <- function(name, default, args = commandArgs(trailingOnly = TRUE)) {
  hit <- grep(paste0("^--", name, "="), args, value = TRUE)
  if (!length(hit)) return(default)
  as.numeric(sub(paste0("^--", name, "="), "", hit[[1]]))
}

# The native entry points, with the symbol .Call reaches each by and the
# names of its arguments.  The lognormal X-on-Y fit is reached both by its
# plain symbol and by the symbol decorated with its three argument types.
robustness_entries <- list(
  medianRank = list(symbol = "medianRank", args = "event"),
  medianRank1 = list(symbol = "medianRank1", args = "event"),
  MRRw2pXonY = list(symbol = "MRRw2pXonY", args = c("x", "event")),
  MRRln2pXonY = list(symbol = "MRRln2pXonY", args = c("x", "event", "method")),
  MRRln2pXonY_decorated = list(symbol = "_Z11MRRln2pXonYP7SEXPRECS0_S0_",
                               args = c("x", "event", "method")),
  MRRln2pYonX = list(symbol = "MRRln2pYonX", args = c("x", "event", "method")),
  MRRw3pXonY = list(symbol = "MRRw3pXonY", args = c("x", "event", "tol")),
  mrrFit = list(symbol = "mrrFit", args = c("x", "event", "family", "ranks", "regress")),
  pivotalMCw2p = list(symbol = "pivotalMCw2p",
                      args = c("ranks", "control", "S", "seed", "probs", "progress")),
  pivotalMCln2p = list(symbol = "pivotalMCln2p",
                       args = c("ranks", "control", "S", "seed", "probs", "progress")),
  pivotalMCw2pPattern = list(symbol = "pivotalMCw2pPattern",
                             args = c("event", "ranks", "control", "S", "seed", "probs", "progress")),
  pivotalMCln2pPattern = list(symbol = "pivotalMCln2pPattern",
                              args = c("event", "ranks", "control", "S", "seed", "probs", "progress")),
  pivotalMCPattern = list(symbol = "pivotalMCPattern",
                          args = c("event", "ranks", "control", "S", "seed", "probs", "progress",
                                   "family")),
  mlFit = list(symbol = "mlFit", args = c("x", "event", "dist")),
  mlBounds = list(symbol = "mlBounds",
                  args = c("x", "event", "dist", "start", "kind", "values", "conf")),
  mlFitUnits = list(symbol = "mlFitUnits",
                    args = c("lower", "upper", "entry", "weight", "dist", "fixed")),
  mlBoundsUnits = list(symbol = "mlBoundsUnits",
                       args = c("lower", "upper", "entry", "weight", "dist", "fixed", "start",
                                "kind", "values", "conf")),
  thetaProbe = list(symbol = "thetaProbe", args = c("dist", "t", "eta", "what")),
  thetaStarts = list(symbol = "thetaStarts", args = c("dist", "lower", "upper", "weight")),
  thetaLogLik = list(symbol = "thetaLogLik",
                     args = c("lower", "upper", "entry", "weight", "dist", "eta")),
  thetaFamilyNames = list(symbol = "thetaFamilyNames", args = character()),
  mlEngineFamily = list(symbol = "mlEngineFamily", args = "dist"),
  mlEngineFit = list(symbol = "mlEngineFit",
                     args = c("lower", "upper", "entry", "weight", "dist", "designs", "fixed",
                              "form", "start", "own")),
  mlEngineBounds = list(symbol = "mlEngineBounds",
                        args = c("lower", "upper", "entry", "weight", "dist", "designs", "fixed",
                                 "form", "theta", "kind", "values", "rows", "conf", "lr")),
  mlEngineSystemBounds = list(symbol = "mlEngineSystemBounds",
                              args = c("parts", "kind", "values", "conf", "lr"))
)

# The entry points of the families over a parameter vector.
robustness_theta <- c("thetaProbe", "thetaStarts", "thetaLogLik", "thetaFamilyNames")

# The pivotal simulations on complete samples, and those on an observed
# pattern of failures and suspensions (whose arguments start with `event`).
robustness_pivotal <- c("pivotalMCw2p", "pivotalMCln2p")
robustness_pattern <- c("pivotalMCw2pPattern", "pivotalMCln2pPattern", "pivotalMCPattern")

# The arguments of a pattern entry after `progress`: the family of
# pivotalMCPattern (whose parent is (mu, sigma) on the family's scale).
robustness_family_arg <- function(entry, family = "loglogistic") {
  if (entry == "pivotalMCPattern") list(family) else list()
}

# The standard quantile z of 1 - exp(-E) of a family of pivotalMCPattern,
# from R's own functions; NULL for a name the entry point refuses.
robustness_family_z <- function(family) {
  if (!is.character(family) || length(family) != 1L || is.na(family)) return(NULL)
  switch(family,
         weibull = , exponential = , sev = function(E) log(E),
         lognormal = , normal = function(E) stats::qnorm(-E, lower.tail = FALSE, log.p = TRUE),
         loglogistic = , logistic = function(E) stats::qlogis(-E, lower.tail = FALSE, log.p = TRUE),
         NULL)
}

# The entries whose symbol the loaded library exports.
robustness_available <- function() {
  names(Filter(function(e) is.loaded(e$symbol, PACKAGE = "mrrlife"), robustness_entries))
}

# Call an entry point by .Call with a list of arguments (in order).
robustness_call <- function(entry, args) {
  sym <- robustness_entries[[entry]]$symbol
  do.call(.Call, c(list(sym), unname(args), list(PACKAGE = "mrrlife")), quote = TRUE)
}

# The outcome of one call: its value or its error (class and message), the
# console output, the time taken and whether the arguments were left alone.
# A copy of the arguments to compare with afterwards: environments and
# functions by their serialisation, everything else by value.
robustness_snapshot <- function(args) {
  lapply(args, function(a) if (is.environment(a) || is.function(a)) serialize(a, NULL)
                           else unserialize(serialize(a, NULL)))
}

robustness_unchanged <- function(args, snapshot) {
  all(mapply(function(a, s) if (is.environment(a) || is.function(a)) identical(serialize(a, NULL), s)
                            else identical(a, s), args, snapshot))
}

robustness_run <- function(entry, args) {
  copies <- robustness_snapshot(args)
  out <- NULL
  started <- proc.time()[["elapsed"]]
  console <- utils::capture.output(
    out <- tryCatch(list(value = robustness_call(entry, args)),
                    error = function(e) list(error = conditionMessage(e), class = class(e)))
  )
  out$seconds <- proc.time()[["elapsed"]] - started
  out$console <- console
  out$args_unchanged <- robustness_unchanged(args, copies)
  out
}

# A short printable description of an R value.
robustness_describe <- function(x, width = 60) {
  if (is.function(x)) return("<function>")
  if (is.environment(x)) return("<environment>")
  if (is.null(x)) return("NULL")
  if (is.atomic(x) && length(x) > 6)
    return(sprintf("%s[%d]{%s, ...}", typeof(x), length(x),
                   paste(format(utils::head(x, 3)), collapse = ", ")))
  s <- paste(deparse(x, width.cutoff = 500L, control = c("keepNA", "keepInteger", "digits17")),
             collapse = " ")
  if (nchar(s) > width) s <- paste0(substr(s, 1, width), "...")
  s
}

robustness_describe_case <- function(case) {
  args <- mapply(function(n, v) paste0(n, " = ", robustness_describe(v)),
                 robustness_entries[[case$entry]]$args, case$args)
  sprintf("%s(%s)", case$entry, paste(args, collapse = ", "))
}

# The folder of the running script, to source its companions in children.
robustness_tools_dir <- function() {
  file <- sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))
  if (length(file)) dirname(normalizePath(file[[1]])) else normalizePath("tools")
}

# ---------------------------------------------------------------------------
# Guarded batches
#
# Cases run in a child R process that logs "start i" before case i and
# "done i <status> <detail>" after it, flushing each line.  When the child
# dies (a crash) or runs out of time (a hang), the case that was started and
# not finished is named from the log, replayed alone in a fresh child and,
# if it does not fail alone, the run that leads to it is bisected; the batch
# then goes on with the next case.
#
# `worker` is the name of a function defined by the sourced file `source`;
# it takes one case and returns list(status = "value" | "error" | "finding",
# detail = text).

robustness_child <- function(cases, lib, source, worker, log, timeout, env = character()) {
  child <- function(cases, lib, source, worker, log) {
    .libPaths(c(lib, .libPaths()))
    source(file.path(dirname(source), "robustness-lib.R"))
    source(source)
    suppressPackageStartupMessages(library(mrrlife))
    run_case <- get(worker)
    con <- file(log, open = "a")
    on.exit(close(con))
    for (i in seq_along(cases)) {
      writeLines(sprintf("start %d", i), con)
      flush(con)
      res <- run_case(cases[[i]])
      detail <- gsub("[\r\n\t]+", " ", paste(res$detail, collapse = " "))
      writeLines(sprintf("done %d %s %s", i, res$status, detail), con)
      flush(con)
    }
    TRUE
  }
  errfile <- tempfile("mrrlife-stderr-")
  out <- tryCatch(
    callr::r(child, list(cases, lib, source, worker, log), timeout = timeout,
             stdout = NULL, stderr = errfile, env = c(callr::rcmd_safe_env(), env)),
    error = function(e) e)
  if (!inherits(out, "error")) return(NULL)
  tail <- if (file.exists(errfile)) readLines(errfile, warn = FALSE) else character()
  tail <- grep("\\S", tail, value = TRUE)
  paste(c(if (inherits(out, "callr_timeout_error")) "timeout" else "died",
          utils::tail(tail, 6)), collapse = " | ")
}

robustness_read_log <- function(log) {
  lines <- if (file.exists(log)) readLines(log, warn = FALSE) else character()
  done <- grep("^done ", lines, value = TRUE)
  parts <- regmatches(done, regexec("^done ([0-9]+) ([a-z]+) ?(.*)$", done))
  started <- as.integer(sub("^start ", "", grep("^start ", lines, value = TRUE)))
  list(index = as.integer(vapply(parts, `[`, "", 2)),
       status = vapply(parts, `[`, "", 3),
       detail = vapply(parts, `[`, "", 4),
       last_started = if (length(started)) max(started) else NA_integer_)
}

# Does running cases[from..to] in one child crash or hang on case `to`?
robustness_fails <- function(cases, from, to, lib, source, worker, timeout, env) {
  log <- tempfile("mrrlife-replay-")
  err <- robustness_child(cases[from:to], lib, source, worker, log, timeout, env)
  !is.null(err) && identical(robustness_read_log(log)$last_started, to - from + 1L)
}

robustness_guarded <- function(cases, lib, source, worker, timeout = 120, env = character(),
                               describe = robustness_describe_case) {
  status <- rep(NA_character_, length(cases))
  detail <- rep("", length(cases))
  crashes <- list()
  first <- 1L
  while (first <= length(cases)) {
    log <- tempfile("mrrlife-batch-")
    idx <- first:length(cases)
    err <- robustness_child(cases[idx], lib, source, worker, log, timeout, env)
    got <- robustness_read_log(log)
    status[idx[got$index]] <- got$status
    detail[idx[got$index]] <- got$detail
    if (is.null(err)) break
    bad <- if (is.na(got$last_started)) 1L else got$last_started
    at <- idx[bad]
    hang <- startsWith(err, "timeout")
    alone <- robustness_fails(cases, at, at, lib, source, worker, timeout, env)
    from <- at
    if (!alone) {
      # the shortest run of preceding cases that still fails on this one
      lo <- first; hi <- at
      while (lo < hi) {
        mid <- (lo + hi + 1L) %/% 2L
        if (robustness_fails(cases, mid, at, lib, source, worker, timeout, env)) lo <- mid
        else hi <- mid - 1L
      }
      from <- lo
    }
    status[at] <- if (hang) "hang" else "crash"
    detail[at] <- sprintf("%s (%s)%s", if (hang) "no answer in time" else "the R process died",
                          if (alone) "reproduced alone"
                          else sprintf("after cases %d to %d of the run", from, at - 1L),
                          if (hang) "" else paste0(": ", substr(err, 1, 300)))
    crashes[[length(crashes) + 1]] <- list(index = at, case = describe(cases[[at]]),
                                           detail = detail[at])
    first <- at + 1L
  }
  list(status = status, detail = detail, crashes = crashes)
}
