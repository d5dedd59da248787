# A long pivotal simulation in a background R process is sent SIGINT: it
# must stop within about a second through R's interrupt condition, with R's
# random-number state written back (the state after set.seed(seed) and the
# samples drawn up to the interrupt), and leave the process able to run the
# next call.
# Usage, from the package root: Rscript tools/check-interrupt.R [--lib=PATH]
# Exits with status 1 on a finding.

if (!exists("robustness_entries")) local({
  f <- sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))
  sys.source(file.path(dirname(normalizePath(f[[1]])), "robustness-lib.R"), envir = globalenv())
})

# The leading arguments of a call on n units: the design ranks, preceded
# for a pattern simulation by its event codes (every third unit suspended,
# the ranks being those of its failures).
interrupt_units <- function(entry, n) {
  if (!(entry %in% robustness_pattern)) return(list((seq_len(n) - 0.3) / (n + 0.4)))
  event <- as.numeric(seq_len(n) %% 3 != 0)
  r <- sum(event)
  list(event, (seq_len(r) - 0.3) / (r + 0.4))
}

interrupt_call <- function(entry, n, control, S, probs, progress) {
  args <- c(list(entry), interrupt_units(entry, n),
            list(control, S, 5L, probs, progress), robustness_family_arg(entry),
            list(PACKAGE = "mrrlife"))
  do.call(.Call, args)
}

# Runs in the background process.
interrupt_child <- function(lib, tools, entry, n, control, S, probs, progress, ready) {
  .libPaths(c(lib, .libPaths()))
  sys.source(file.path(tools, "robustness-lib.R"), envir = globalenv())
  sys.source(file.path(tools, "check-interrupt.R"), envir = globalenv())
  suppressPackageStartupMessages(library(mrrlife))
  set.seed(99)
  before <- .Random.seed
  caught <- NA_real_
  writeLines("ready", ready)
  started <- as.numeric(Sys.time())
  out <- tryCatch(
    interrupt_call(entry, n, control, S, probs, progress),
    interrupt = function(e) {
      caught <<- as.numeric(Sys.time())
      "interrupted"
    },
    error = function(e) conditionMessage(e))
  after <- if (exists(".Random.seed", globalenv(), inherits = FALSE)) .Random.seed else NULL
  again <- tryCatch(
    interrupt_call(entry, n, control, 50, probs, FALSE),
    error = function(e) conditionMessage(e))
  list(out = if (is.character(out)) out else "a result", caught = caught, started = started,
       before = before, after = after, again = again)
}

# The number of uniforms R's Mersenne-Twister has drawn since set.seed(seed)
# to reach `state` (NA when it is not on that path within `max_draws`): the
# 624 words are regenerated every 624 draws and the position tells the rest.
interrupt_draws <- function(seed, state, max_draws) {
  force(state)
  set.seed(seed)
  if (identical(.Random.seed, state)) return(0)
  if (length(state) != 626 || state[1] %% 100 != 3) return(NA)
  stats::runif(1)
  words <- state[3:626]
  done <- 1
  while (done <= max_draws) {
    if (identical(.Random.seed[3:626], words)) {
      n <- done - .Random.seed[2] + state[2]
      return(if (state[2] >= 1 && state[2] <= 624) n else NA)
    }
    stats::runif(624)
    done <- done + 624
  }
  NA
}

# The number of pattern samples of r standard exponentials after which R's
# generator, seeded by set.seed(seed), is in `state` (NA when it is in none
# of the first `max_samples`).
interrupt_pattern_samples <- function(seed, state, r, max_samples) {
  set.seed(seed)
  for (k in 0:max_samples) {
    if (identical(.Random.seed, state)) return(k)
    stats::rexp(r)
  }
  NA
}

# ---------------------------------------------------------------------------
# Maximum likelihood on many weighted rows (the weights are counts, never
# loops: weights of billions of units are the fuzz's): an interrupt stops
# the fit or its bounds between Newton steps (400 bounds: tens of seconds
# even on several threads).

# The units of the likelihood cases: n rows of every kind, weights of
# 1e4, 2.5 and 1 units (the same on every call).
interrupt_ml_units <- function(n) {
  set.seed(7)
  t <- stats::rweibull(n, 1.5, 100)
  code <- stats::runif(n)
  lower <- ifelse(code < 0.2, 0, ifelse(code < 0.4, t / 2, t))
  upper <- ifelse(code < 0.4, t, ifelse(code < 0.7, Inf, t))
  weight <- rep_len(c(1e4, 2.5, 1), n)
  list(lower = lower, upper = upper, weight = weight)
}

interrupt_ml_call <- function(what, n) {
  u <- interrupt_ml_units(n)
  switch(what,
    native = .Call("mlBoundsUnits", u$lower, u$upper, rep(0, n), u$weight, "weibull", c(NA, NA),
                   c(4.6, 0.7), 0L, seq(-6, 1, length.out = 400), 0.9, PACKAGE = "mrrlife"),
    mlfit = {
      fit <- mrrlife::mlfit(survival::Surv(ifelse(u$lower > 0, u$lower, NA),
                                           ifelse(is.finite(u$upper), u$upper, NA),
                                           type = "interval2"), weights = u$weight)
      mrrlife::bounds(fit, p = seq(0.001, 0.9, length.out = 40))
    })
}

interrupt_ml_child <- function(lib, tools, what, n, ready) {
  .libPaths(c(lib, .libPaths()))
  sys.source(file.path(tools, "robustness-lib.R"), envir = globalenv())
  sys.source(file.path(tools, "check-interrupt.R"), envir = globalenv())
  suppressPackageStartupMessages(library(mrrlife))
  caught <- NA_real_
  writeLines("ready", ready)
  out <- tryCatch(interrupt_ml_call(what, n),
                  interrupt = function(e) {
                    caught <<- as.numeric(Sys.time())
                    "interrupted"
                  },
                  error = function(e) conditionMessage(e))
  again <- tryCatch(interrupt_ml_call(what, 40), error = function(e) conditionMessage(e))
  list(out = if (is.character(out)) out else "a result", caught = caught, again = again)
}

interrupt_ml_cases <- function(lib, tools) {
  findings <- 0
  for (cs in list(list(what = "native", n = 1e6, text = "mlBoundsUnits, 1e6 weighted rows"),
                  list(what = "mlfit", n = 1e6, text = "mlfit() and bounds(), 1e6 weighted rows"))) {
    ready <- tempfile("mrrlife-ready-")
    p <- callr::r_bg(interrupt_ml_child, list(lib, tools, cs$what, cs$n, ready),
                     stdout = tempfile(), stderr = tempfile())
    t0 <- Sys.time()
    while (!file.exists(ready) && p$is_alive() && difftime(Sys.time(), t0, units = "secs") < 60)
      Sys.sleep(0.05)
    Sys.sleep(4)  # the units are drawn and the fit under way
    sent <- as.numeric(Sys.time())
    alive_when_sent <- p$is_alive()
    if (alive_when_sent) tools::pskill(p$get_pid(), tools::SIGINT)
    p$wait(timeout = 30000)
    problems <- character()
    res <- NULL
    if (p$is_alive()) {
      problems <- "still running 30 s after SIGINT"
      p$kill()
    } else {
      res <- tryCatch(p$get_result(), error = function(e) e)
      if (inherits(res, "error")) {
        problems <- paste("the process died:", conditionMessage(res))
        res <- NULL
      }
    }
    latency <- NA
    if (!is.null(res)) {
      if (!alive_when_sent || !identical(res$out, "interrupted")) {
        problems <- c(problems, sprintf("ended with %s instead of the interrupt condition", res$out))
      } else {
        latency <- res$caught - sent
        if (latency > 1.5) problems <- c(problems, sprintf("stopped %.1f s after SIGINT", latency))
      }
      ref <- tryCatch(interrupt_ml_call(cs$what, 40), error = function(e) conditionMessage(e))
      if (!identical(res$again, ref))
        problems <- c(problems, "the next call in the same process gave a different result")
    }
    cat(sprintf("%s %s: %s\n", if (length(problems)) "FINDING" else "ok", cs$text,
                if (length(problems)) paste(problems, collapse = "; ")
                else sprintf("interrupted %.2f s after SIGINT", latency)))
    findings <- findings + length(problems)
  }
  findings
}

interrupt_main <- function() {
  started <- proc.time()[["elapsed"]]
  lib <- robustness_library()
  .libPaths(c(lib, .libPaths()))
  suppressPackageStartupMessages(library(mrrlife))
  entries <- c(robustness_pivotal, robustness_pattern)
  available <- intersect(entries, robustness_available())
  cases <- list()
  for (entry in available) {
    par <- if (entry %in% c("pivotalMCw2p", "pivotalMCw2pPattern")) c(10, 2) else c(1, 0.5)
    for (progress in c(FALSE, TRUE))
      cases[[length(cases) + 1]] <- list(entry = entry, n = 10, S = 1e8, progress = progress,
                                         control = c(0.9, 0.9, par), probs = c(0.1, 0.5),
                                         what = "n = 10, S = 1e8")
  }
  if ("pivotalMCw2p" %in% available) {
    # a percent of the samples takes several seconds
    cases[[length(cases) + 1]] <- list(entry = "pivotalMCw2p", n = 100, S = 1e8, progress = TRUE,
                                       control = c(0.9, 0.9, 10, 2), probs = 0.1,
                                       what = "n = 100, S = 1e8: a percent takes seconds")
    # a few thousand samples take several seconds
    cases[[length(cases) + 1]] <- list(entry = "pivotalMCw2p", n = 20000, S = 1e6, progress = FALSE,
                                       control = c(0.9, 0.9, 10, 2), probs = 0.1,
                                       what = "n = 20000, S = 1e6: 4096 samples take seconds")
  }
  if ("pivotalMCln2pPattern" %in% available) {
    # a few hundred samples take several seconds: few enough to replay in R
    cases[[length(cases) + 1]] <- list(entry = "pivotalMCln2pPattern", n = 30000, S = 1e6,
                                       progress = FALSE, control = c(0.9, 0.9, 1, 0.5),
                                       probs = 0.1,
                                       what = "n = 30000, S = 1e6: the samples drawn replayed")
  }
  findings <- 0
  tools <- robustness_tools_dir()
  for (cs in cases) {
    ready <- tempfile("mrrlife-ready-")
    p <- callr::r_bg(interrupt_child,
                     list(lib, tools, cs$entry, cs$n, cs$control, cs$S, cs$probs, cs$progress,
                          ready),
                     stdout = tempfile(), stderr = tempfile())
    t0 <- Sys.time()
    while (!file.exists(ready) && p$is_alive() && difftime(Sys.time(), t0, units = "secs") < 60)
      Sys.sleep(0.05)
    Sys.sleep(2)  # well inside the simulation
    sent <- as.numeric(Sys.time())
    alive_when_sent <- p$is_alive()
    if (alive_when_sent) tools::pskill(p$get_pid(), tools::SIGINT)
    p$wait(timeout = 30000)
    problems <- character()
    if (p$is_alive()) {
      problems <- "still running 30 s after SIGINT"
      p$kill()
      res <- NULL
    } else {
      res <- tryCatch(p$get_result(), error = function(e) e)
    }
    if (inherits(res, "error")) {
      problems <- c(problems, paste("the process died:", conditionMessage(res)))
      res <- NULL
    }
    latency <- NA
    if (!is.null(res)) {
      if (!alive_when_sent || !identical(res$out, "interrupted")) {
        problems <- c(problems, sprintf("ended with %s instead of the interrupt condition",
                                        res$out))
      } else {
        latency <- res$caught - sent
        if (latency > 1.5) problems <- c(problems, sprintf("stopped %.1f s after SIGINT", latency))
      }
      if (is.null(res$after)) {
        problems <- c(problems, "no .Random.seed after the interrupt")
      } else {
        set.seed(5)
        seeded <- .Random.seed
        draws <- interrupt_draws(5L, res$after, 4e8)
        k <- if (cs$entry %in% robustness_pattern) {
          # exponentials take a varying number of uniforms: the samples are
          # replayed where they are few, else the state is only placed on
          # the generator's path
          r <- length(interrupt_units(cs$entry, cs$n)[[2]])
          if (is.na(draws)) NA
          else if (cs$n >= 1000) interrupt_pattern_samples(5L, res$after, r, 20000)
          else draws / r
        } else {
          # uniforms per sample: one per Weibull value, two per normal value
          per_sample <- cs$n * if (cs$entry == "pivotalMCw2p") 1 else 2
          if (!is.na(draws) && draws %% per_sample == 0) draws / per_sample else NA
        }
        if (length(res$after) != length(res$before) || res$after[1] != res$before[1])
          problems <- c(problems, "the random-number state written back is not a valid state")
        else if (identical(res$after, res$before))
          problems <- c(problems, "the random-number state was not written back (it is the state before the call)")
        else if (identical(res$after, seeded))
          problems <- c(problems, "the random-number state is that of set.seed() alone: the draws were not written back")
        else if (is.na(k))
          problems <- c(problems, "the random-number state is not one the simulation passes through")
        else cat(sprintf("  state written back: set.seed(5) and %s samples\n",
                         if (k == round(k)) format(k) else sprintf("about %.0f", k)))
      }
      ref <- tryCatch(interrupt_call(cs$entry, cs$n, cs$control, 50, cs$probs, FALSE),
                      error = function(e) conditionMessage(e))
      if (is.character(ref)) problems <- c(problems, paste("the reference call failed:", ref))
      if (!identical(res$again, ref))
        problems <- c(problems, "the next call in the same process gave a different result")
    }
    cat(sprintf("%s %s, progress %s (%s): %s\n", if (length(problems)) "FINDING" else "ok",
                cs$entry, cs$progress, cs$what,
                if (length(problems)) paste(problems, collapse = "; ")
                else sprintf("interrupted %.2f s after SIGINT", latency)))
    findings <- findings + length(problems)
  }
  ml <- interrupt_ml_cases(lib, tools)
  findings <- findings + ml
  missing <- setdiff(entries, available)
  if (length(missing)) cat("not in the library yet:", paste(missing, collapse = ", "), "\n")
  cat(sprintf("interrupt: %d cases, %d findings, %.0f s\n", length(cases) + 2L, findings,
              proc.time()[["elapsed"]] - started))
  if (findings > 0 || length(missing)) quit(status = 1)
}

if (sys.nframe() == 0L) interrupt_main()
