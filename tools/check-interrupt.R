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

# Runs in the background process.
interrupt_child <- function(lib, entry, n, control, S, probs, progress, ready) {
  .libPaths(c(lib, .libPaths()))
  suppressPackageStartupMessages(library(mrrlife))
  ranks <- (seq_len(n) - 0.3) / (n + 0.4)
  set.seed(99)
  before <- .Random.seed
  caught <- NA_real_
  writeLines("ready", ready)
  started <- as.numeric(Sys.time())
  out <- tryCatch(
    .Call(entry, ranks, control, S, 5L, probs, progress, PACKAGE = "mrrlife"),
    interrupt = function(e) {
      caught <<- as.numeric(Sys.time())
      "interrupted"
    },
    error = function(e) conditionMessage(e))
  after <- if (exists(".Random.seed", globalenv(), inherits = FALSE)) .Random.seed else NULL
  again <- tryCatch(
    .Call(entry, ranks, control, 50, 5L, probs, FALSE, PACKAGE = "mrrlife"),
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

interrupt_main <- function() {
  started <- proc.time()[["elapsed"]]
  lib <- robustness_library()
  .libPaths(c(lib, .libPaths()))
  suppressPackageStartupMessages(library(mrrlife))
  available <- intersect(robustness_pivotal, robustness_available())
  cases <- list()
  for (entry in available) {
    par <- if (entry == "pivotalMCw2p") c(10, 2) else c(1, 0.5)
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
  findings <- 0
  for (cs in cases) {
    ready <- tempfile("mrrlife-ready-")
    p <- callr::r_bg(interrupt_child,
                     list(lib, cs$entry, cs$n, cs$control, cs$S, cs$probs, cs$progress, ready),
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
        # uniforms per sample: one per Weibull value, two per normal value
        per_sample <- cs$n * if (cs$entry == "pivotalMCw2p") 1 else 2
        draws <- interrupt_draws(5L, res$after, 4e8)
        k <- if (!is.na(draws) && draws %% per_sample == 0) draws / per_sample else NA
        if (length(res$after) != length(res$before) || res$after[1] != res$before[1])
          problems <- c(problems, "the random-number state written back is not a valid state")
        else if (identical(res$after, res$before))
          problems <- c(problems, "the random-number state was not written back (it is the state before the call)")
        else if (identical(res$after, seeded))
          problems <- c(problems, "the random-number state is that of set.seed() alone: the draws were not written back")
        else if (is.na(k))
          problems <- c(problems, "the random-number state is not one the simulation passes through")
        else cat(sprintf("  state written back: set.seed(5) and %g samples\n", k))
      }
      ref <- tryCatch(.Call(cs$entry, (seq_len(cs$n) - 0.3) / (cs$n + 0.4), cs$control, 50, 5L,
                            cs$probs, FALSE, PACKAGE = "mrrlife"),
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
  missing <- setdiff(robustness_pivotal, available)
  if (length(missing)) cat("not in the library yet:", paste(missing, collapse = ", "), "\n")
  cat(sprintf("interrupt: %d cases, %d findings, %.0f s\n", length(cases), findings,
              proc.time()[["elapsed"]] - started))
  if (findings > 0 || length(missing)) quit(status = 1)
}

if (sys.nframe() == 0L) interrupt_main()
