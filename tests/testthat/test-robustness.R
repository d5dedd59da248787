# Robustness of the native entry points: hostile arguments, hostile sizes,
# the random-number state after failures, and interrupts.

native <- function(symbol, ...) .Call(symbol, ..., PACKAGE = "mrrlife")

# The outcome of a call: a value, or an error with a non-empty message.
outcome <- function(symbol, args) {
  before <- unserialize(serialize(args, NULL))
  res <- tryCatch(list(value = suppressWarnings(do.call(native, c(list(symbol), args)))),
                  error = function(e) list(error = conditionMessage(e)))
  res$unchanged <- identical(args, before)
  res
}

test_that("hostile arguments end in a result or an error with a message, arguments untouched", {
  ranks <- (1:6 - 0.3) / 6.4
  # (no value here may stand for a large S: 2^53 truncates to the count 0)
  odd <- list(NULL, "1", list(1), NA, NaN, -Inf, numeric(), as.raw(1), 1i, c(TRUE, NA), 2^53)
  calls <- list()
  for (v in odd) {
    calls <- c(calls, list(
      list("medianRank", list(v)), list("medianRank1", list(v)),
      list("MRRw2pXonY", list(v, c(1, 1))), list("MRRw2pXonY", list(c(1, 2), v)),
      list("MRRln2pXonY", list(c(3, 4), c(1, 1), v)),
      list("_Z11MRRln2pXonYP7SEXPRECS0_S0_", list(v, c(1, 1), 0L)),
      list("MRRln2pYonX", list(c(3, 4, 9), c(1, 0, 1), v)),
      list("MRRw3pXonY", list(c(15, 20, 30), c(1, 1, 1), v)),
      list("MRRw3pXonY", list(v, v, 1e-3)),
      list("mrrFit", list(v, c(1, 1), "normal", "beta", "x_on_y")),
      list("mrrFit", list(c(3, 4, 9), v, "weibull", "benard", "y_on_x")),
      list("mrrFit", list(c(3, 4, 9), c(1, 0, 1), v, "benard", "x_on_y")),
      list("mrrFit", list(c(3, 4, 9), c(1, 0, 1), "sev", v, "x_on_y")),
      list("mrrFit", list(c(3, 4, 9), c(1, 0, 1), "exponential", "beta", v)),
      list("pivotalMCw2p", list(v, c(0.9, 0.9, 10, 2), 20, 1L, 0.5, FALSE)),
      list("pivotalMCw2p", list(ranks, v, 20, 1L, 0.5, FALSE)),
      list("pivotalMCln2p", list(ranks, c(0.9, 0.9, 1, 0.5), v, 1L, 0.5, FALSE)),
      list("pivotalMCln2p", list(ranks, c(1, 1, 1, 0.5), 20, v, 0.5, FALSE)),
      list("pivotalMCw2p", list(ranks, c(1, 1, 10, 2), 20, 1L, v, FALSE)),
      list("pivotalMCln2p", list(ranks, c(1, 1, 1, 0.5), 20, 1L, 0.5, v))))
  }
  for (cl in calls) {
    res <- outcome(cl[[1]], cl[[2]])
    label <- paste(cl[[1]], paste(vapply(cl[[2]], function(a) paste(deparse(a), collapse = ""), ""),
                                  collapse = ", "))
    expect_true(res$unchanged, label = label)
    if (!is.null(res$error)) expect_true(nzchar(res$error), label = label)
    else expect_false(is.null(res$value), label = label)
  }
})

# Background R processes and signals: not under R CMD check, not on Windows,
# and not when MRRLIFE_NO_BACKGROUND is set (the memory checks set it).
skip_if_no_background <- function() {
  skip_on_os("windows")
  skip_if(nzchar(Sys.getenv("_R_CHECK_PACKAGE_NAME_")), "background processes under R CMD check")
  skip_if(nzchar(Sys.getenv("MRRLIFE_NO_BACKGROUND")), "background processes are off")
}

# A pivotal simulation in a background R process, sent SIGINT two seconds
# in.  Returns what the child saw: how it ended, when it caught the
# interrupt, its generator state and the result of a call made afterwards.
interrupted_run <- function(symbol, n, S, progress, control) {
  dir <- tempfile("mrrlife-interrupt-")
  dir.create(dir)
  script <- file.path(dir, "child.R")
  lib <- dirname(find.package("mrrlife"))
  writeLines(c(
    sprintf(".libPaths(c(%s, .libPaths()))", deparse(lib)),
    "suppressPackageStartupMessages(library(mrrlife))",
    sprintf("ranks <- (seq_len(%d) - 0.3) / (%d + 0.4)", n, n),
    "set.seed(99)",
    sprintf("writeLines(as.character(Sys.getpid()), %s)", deparse(file.path(dir, "pid"))),
    "caught <- NA_real_",
    sprintf("out <- tryCatch(.Call(%s, ranks, %s, %s, 5L, 0.1, %s, PACKAGE = 'mrrlife'),",
            deparse(symbol), deparse(control), format(S, scientific = FALSE), progress),
    "  interrupt = function(e) { caught <<- as.numeric(Sys.time()); 'interrupted' })",
    "after <- .Random.seed",
    sprintf("again <- .Call(%s, ranks, %s, 50, 5L, 0.1, FALSE, PACKAGE = 'mrrlife')",
            deparse(symbol), deparse(control)),
    sprintf("saveRDS(list(out = if (is.character(out)) out else 'a result', caught = caught,
             after = after, again = again), %s)", deparse(file.path(dir, "result.rds")))),
    script)
  system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", shQuote(script)),
          stdout = FALSE, stderr = FALSE, wait = FALSE)
  pid_file <- file.path(dir, "pid")
  for (i in 1:600) if (file.exists(pid_file)) break else Sys.sleep(0.05)
  Sys.sleep(2)
  sent <- as.numeric(Sys.time())
  tools::pskill(as.integer(readLines(pid_file)), tools::SIGINT)
  result <- file.path(dir, "result.rds")
  for (i in 1:600) if (file.exists(result)) break else Sys.sleep(0.05)
  Sys.sleep(0.2)
  res <- readRDS(result)
  res$latency <- res$caught - sent
  res
}

# The number of uniforms drawn since set.seed(seed) to reach `state`.
uniforms_drawn <- function(seed, state, max_draws = 4e8) {
  force(state)
  set.seed(seed)
  if (identical(.Random.seed, state)) return(0)
  runif(1)
  done <- 1
  while (done <= max_draws) {
    if (identical(.Random.seed[3:626], state[3:626])) return(done - .Random.seed[2] + state[2])
    runif(624)
    done <- done + 624
  }
  NA
}

test_that("an interrupted simulation stops promptly and writes the generator state back", {
  skip_if_no_background()
  control <- c(0.9, 0.9, 10, 2)
  reference <- native("pivotalMCw2p", (1:10 - 0.3) / 10.4, control, 50, 5L, 0.1, FALSE)
  res <- interrupted_run("pivotalMCw2p", 10, 1e8, FALSE, control)
  expect_identical(res$out, "interrupted")
  expect_lt(res$latency, 1.5)
  drawn <- uniforms_drawn(5L, res$after)
  expect_false(is.na(drawn))
  expect_gt(drawn, 0)
  expect_identical(drawn %% 10, 0)  # whole samples of 10 values
  expect_identical(res$again, reference)
})

test_that("an interrupt is seen between progress lines and within long samples", {
  skip_if_no_background()
  # a percent of 1e8 samples of 100 values takes seconds
  res <- interrupted_run("pivotalMCw2p", 100, 1e8, TRUE, c(0.9, 0.9, 10, 2))
  expect_identical(res$out, "interrupted")
  expect_lt(res$latency, 1.5)
  # 4096 samples of 20000 values take seconds
  res <- interrupted_run("pivotalMCw2p", 20000, 1e6, FALSE, c(0.9, 0.9, 10, 2))
  expect_identical(res$out, "interrupted")
  expect_lt(res$latency, 1.5)
})

# A call in a background R process: its value or error message, or NULL
# when it has not ended after `wait` seconds (the process is then killed).
background_call <- function(symbol, args, wait) {
  dir <- tempfile("mrrlife-background-")
  dir.create(dir)
  saveRDS(args, file.path(dir, "args.rds"))
  script <- file.path(dir, "child.R")
  writeLines(c(
    sprintf(".libPaths(c(%s, .libPaths()))", deparse(dirname(find.package("mrrlife")))),
    "suppressPackageStartupMessages(library(mrrlife))",
    sprintf("writeLines(as.character(Sys.getpid()), %s)", deparse(file.path(dir, "pid"))),
    sprintf("args <- readRDS(%s)", deparse(file.path(dir, "args.rds"))),
    sprintf("out <- tryCatch(do.call(.Call, c(list(%s), args, list(PACKAGE = 'mrrlife'))),",
            deparse(symbol)),
    "  error = function(e) conditionMessage(e))",
    sprintf("saveRDS(out, %s)", deparse(file.path(dir, "tmp.rds"))),
    sprintf("file.rename(%s, %s)", deparse(file.path(dir, "tmp.rds")),
            deparse(file.path(dir, "result.rds")))),
    script)
  system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", shQuote(script)),
          stdout = FALSE, stderr = FALSE, wait = FALSE)
  result <- file.path(dir, "result.rds")
  for (i in seq_len(wait * 20)) if (file.exists(result)) break else Sys.sleep(0.05)
  if (file.exists(result)) return(readRDS(result))
  if (file.exists(file.path(dir, "pid")))
    tools::pskill(as.integer(readLines(file.path(dir, "pid"))), tools::SIGKILL)
  NULL
}

test_that("outputs that fit one by one but not together are refused at once", {
  skip_if_no_background()
  info <- tryCatch(readLines("/proc/meminfo"), error = function(e) character())
  kb <- function(key) as.numeric(sub("\\D*(\\d+).*", "\\1", grep(key, info, value = TRUE)))
  mem <- if (length(info)) (kb("^MemTotal:") + kb("^SwapTotal:")) * 1024 else NA
  overcommit <- tryCatch(readLines("/proc/sys/vm/overcommit_memory"), error = function(e) "1")
  # 2^31 samples at one point: two outputs of 16 GB each
  skip_if(is.na(mem) || overcommit == "1" || !(2^31 * 8 < mem && 2^31 * 16 > 1.2 * mem),
          "needs a Linux machine that holds 16 GB but not 32 GB")
  for (symbol in c("pivotalMCw2p", "pivotalMCln2p")) {
    par <- if (symbol == "pivotalMCw2p") c(10, 2) else c(1, 0.5)
    # the options are off, so a call that is not refused only runs
    out <- background_call(symbol, list(c(0.2, 0.5, 0.8), c(0, 0, par), 2^31, 3L, 0.5, FALSE),
                           wait = 10)
    expect_identical(out, "Mat::init(): out of memory", label = symbol)
  }
})

test_that("codes asking for more ranks than failures are refused before the ranks are built", {
  # one unit coded 10^7 asks for 10^7 median ranks (80 MB) but has one failure
  calls <- list(list("MRRw2pXonY", list(1, 1e7)),
                list("MRRln2pXonY", list(1, 1e7, 0L)),
                list("MRRln2pYonX", list(1, 1e7, 1L)),
                list("MRRw3pXonY", list(1, 1e7, 1e-3)))
  for (cl in calls) {
    invisible(gc(reset = TRUE))
    before <- gc()[2, 6]  # the most vector memory used, in MB
    expect_error(do.call(native, c(list(cl[[1]]), cl[[2]])), "more median ranks", label = cl[[1]])
    expect_lt(gc()[2, 6] - before, 40, label = paste(cl[[1]], "vector memory (MB)"))
  }
})

test_that("huge weights are counts at the likelihood's entry point; a line that overflows is refused", {
  x <- c(12, 30, 45, 60, 80)
  # a row of failures of any weight takes one step of Johnson's ranks
  for (w in c(1e10 + 0.5, 1e16, 1.5e16)) {
    got <- native("mlFitUnits", x, x, rep(0, 5), c(w, 1, 1, 1, 1), "weibull", c(NA, NA))
    expect_true(all(is.finite(got)), label = format(w))
  }
  expect_error(native("mrrFit", c(1e300, 1.5e308, -1.7e308), c(1, 1, 1), "normal", "benard", "x_on_y"),
               "the rank-regression line is not finite")
  expect_error(mrr(c(1, 2, 3, 4), weights = c(1e9, 1, 1, 1)),
               "`weights` count 1,000,000,003 units; mrr() places every unit on the paper", fixed = TRUE)
})
