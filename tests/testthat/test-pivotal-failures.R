# Failures of the pivotal Monte Carlo: texts, classes and R's generator state.

good <- list(ranks = c(0.2, 0.5, 0.8), control = c(0.9, 0.9, 1, 1), S = 100, seed = 5,
             probs = c(0.1, 0.5), progress = FALSE)


test_that("ill-formed arguments fail before the generator is touched", {
  cases <- list(
    list(list(ranks = "a"), "Rcpp::not_compatible", "not compatible with REALSXP"),
    list(list(ranks = list(0.5)), "Rcpp::not_compatible", "not compatible with REALSXP"),
    list(list(control = "x"), "Rcpp::not_compatible", "not compatible with REALSXP"),
    list(list(S = c(10, 20)), "Rcpp::not_compatible", "expecting a single value"),
    list(list(S = NULL), "Rcpp::not_compatible", "expecting a single value"),
    list(list(S = "10"), "Rcpp::not_compatible", "not compatible with REALSXP"),
    list(list(seed = 1:2), "Rcpp::not_compatible", "expecting a single value"),
    list(list(seed = "a"), "Rcpp::not_compatible", "not compatible with INTSXP"),
    list(list(probs = "a"), "Rcpp::not_compatible", "not compatible with REALSXP"),
    list(list(progress = c(TRUE, FALSE)), "Rcpp::not_compatible", "expecting a single value"),
    list(list(progress = "yes"), "Rcpp::not_compatible", "not compatible with LGLSXP"),
    # the first ill-formed argument decides
    list(list(ranks = "a", S = 1:2), "Rcpp::not_compatible", "not compatible with REALSXP"),
    # every conversion comes before the length of control is looked at
    list(list(control = c(0.9, 0.9, 1), progress = "yes"), "Rcpp::not_compatible",
         "not compatible with LGLSXP"),
    list(list(control = c(0.9, 0.9, 1)), "std::invalid_argument",
         "'control' must have 4 elements: the R-squared option, the bounds option and the two parameters of the parent"),
    list(list(control = c(1, 1)), "std::invalid_argument",
         "'control' must have 4 elements: the R-squared option, the bounds option and the two parameters of the parent"),
    # seed given to set.seed(): R's own error, with the state left alone
    list(list(seed = NA_integer_), "Rcpp::eval_error", "supplied seed is not a valid integer")
  )
  for (model in c("weibull", "lognormal")) {
    for (case in cases) {
      set.seed(99)
      before <- .Random.seed
      args <- modifyList(good, case[[1]], keep.null = TRUE)
      err <- expect_error(do.call(run_pivotal_mc, c(list(model), args)))
      expect_identical(class(err), failure_class(case[[2]]))
      expect_identical(conditionMessage(err), case[[3]])
      expect_identical(.Random.seed, before)
    }
  }
})

test_that("failures after seeding leave R's state as the draws left it", {
  # each is also written to the console as "\nerror: <text>\n\n"
  # model, changes to the good arguments, class, text, values drawn
  n <- length(good$ranks)
  # Parents whose values overflow now and then: the call stops at R's first
  # sample with an infinite value (a Weibull shape of 1e-3 overflows below a
  # uniform of 1 / e and underflows to 0 above it).
  overflow_draws <- function(model, size, control) {
    set.seed(good$seed)
    k <- size
    while (all(is.finite(r_draws(model, size, control)))) k <- k + size
    k
  }
  ranks30 <- medianRank(rep(1, 30))  # sorted by buckets
  cases <- list(
    # a first sample that is not finite
    list("weibull", list(control = c(0.9, 0.9, 1, 0)), "std::logic_error",
         "sort(): given object has non-finite elements", 0),
    list("weibull", list(control = c(0.9, 0.9, 1, 1e-3)), "std::logic_error",
         "sort(): given object has non-finite elements",
         overflow_draws("weibull", n, c(0.9, 0.9, 1, 1e-3))),
    list("weibull", list(ranks = ranks30, control = c(0.9, 0.9, 1, 1e-3)), "std::logic_error",
         "sort(): given object has non-finite elements",
         overflow_draws("weibull", 30, c(0.9, 0.9, 1, 1e-3))),
    list("lognormal", list(ranks = ranks30, control = c(0.9, 0.9, 0, 1e308)), "std::logic_error",
         "sort(): given object has non-finite elements",
         overflow_draws("lognormal", 30, c(0.9, 0.9, 0, 1e308))),
    list("lognormal", list(control = c(0.9, 0.9, 0, -1)), "std::logic_error",
         "sort(): given object has non-finite elements", 0),
    # a singular design: equal ranks, refused at the fit of the first sample
    # however many (with five or more, rounding used to leave a slope)
    list("weibull", list(ranks = c(0.3, 0.3)), "std::runtime_error",
         "solve(): solution not found", 2),
    list("lognormal", list(ranks = c(0.3, 0.3)), "std::runtime_error",
         "solve(): solution not found", 2),
    list("weibull", list(ranks = rep(0.3, 5)), "std::runtime_error",
         "solve(): solution not found", 5),
    list("lognormal", list(ranks = rep(0.3, 5)), "std::runtime_error",
         "solve(): solution not found", 5),
    # no ranks: nothing to average for R-squared
    list("weibull", list(ranks = numeric(0)), "std::logic_error",
         "mean(): given object has no elements", 0),
    # R-squared of a single value is not finite, raw or summarised
    list("lognormal", list(ranks = 0.5, control = c(1, 0, 0, 1)), "std::logic_error",
         "sort(): given object has non-finite elements", 100),
    # zeros from a Weibull scale of 0 give non-finite pivotal values
    list("weibull", list(control = c(0, 0.9, 0, 1)), "std::logic_error",
         "sort(): given object has non-finite elements", 0),
    # CCC2 needs S >= 10
    list("weibull", list(S = 9, control = c(0.5, 0, 1, 1)), "std::logic_error",
         "Mat::operator(): index out of bounds", 9 * n),
    # bounds need S * (1 - level) * 0.5 >= 1
    list("lognormal", list(S = 100, control = c(0, 0.99, 0, 1)), "std::logic_error",
         "Mat::row(): index out of bounds", 100 * n),
    list("weibull", list(S = 20, control = c(0, 0.9, 1, 1)), "std::logic_error",
         "Mat::row(): index out of bounds", 20 * n),
    # both parts fail: the R-squared part is reported
    list("weibull", list(S = 9, control = c(0.5, 0.9, 1, 1)), "std::logic_error",
         "Mat::operator(): index out of bounds", 9 * n),
    list("lognormal", list(ranks = 0.5, S = 9, control = c(0.5, 0.9, 0, 1)), "std::logic_error",
         "sort(): given object has non-finite elements", 9),
    # more than 4294967295 pivotal values, refused before any storage is taken
    list("weibull", list(S = 2^31, probs = c(0.1, 0.5)), "std::logic_error",
         "Mat::init(): requested size is too large", 0)
  )
  # every stage again for both models, with other ranks, parents and seeds
  ranks4 <- (1:4 - 0.3) / 4.4
  ranks5 <- (1:5 - 0.3) / 5.4
  too_large <- "Mat::init(): requested size is too large"
  for (model in c("weibull", "lognormal")) {
    par <- if (model == "weibull") c(10, 2) else c(1, 0.5)
    sized <- function(S, probs) list(ranks = ranks5, control = c(1, 1, par), S = S, seed = 3, probs = probs)
    at <- function(...) c(list(seed = 11, probs = c(0.1, 0.5)), list(...))
    cases <- c(cases, list(
      # 4e9 samples at 100 points, 2^32 - 1 samples (S = -1) at 2, 1e6 at 5000
      list(model, sized(4e9, (1:100) / 101), "std::logic_error", too_large, 0),
      list(model, sized(-1, c(0.1, 0.5)), "std::logic_error", too_large, 0),
      list(model, sized(1e6, (1:5000) / 5001), "std::logic_error", too_large, 0),
      list(model, at(ranks = ranks4, control = c(0.5, 0, par), S = 9), "std::logic_error",
           "Mat::operator(): index out of bounds", 9 * 4),
      list(model, at(ranks = ranks4, control = c(0, 0.9, par), S = 20), "std::logic_error",
           "Mat::row(): index out of bounds", 20 * 4),
      list(model, at(ranks = c(0.3, 0.3), control = c(1, 1, par), S = 20), "std::runtime_error",
           "solve(): solution not found", 2),
      list(model, at(ranks = rep(0.7, 8), control = c(0.9, 0, par), S = 20), "std::runtime_error",
           "solve(): solution not found", 8),
      list(model, at(ranks = ranks4, control = c(1, 1, par[1], -1), S = 20), "std::logic_error",
           "sort(): given object has non-finite elements", 0),
      list(model, at(ranks = numeric(), control = c(1, 0, par), S = 20), "std::logic_error",
           "mean(): given object has no elements", 0)))
  }
  for (case in cases) {
    model <- case[[1]]
    args <- modifyList(good, case[[2]])
    set.seed(1)
    console <- capture.output(err <- expect_error(do.call(run_pivotal_mc, c(list(model), args))))
    expect_identical(console, c("", paste("error:", case[[4]]), ""))
    expect_identical(class(err), failure_class(case[[3]]), label = case[[4]])
    expect_identical(conditionMessage(err), case[[4]])
    expect_identical(.Random.seed, state_after(model, args$seed, case[[5]], args$control),
                     label = paste(model, case[[4]]))
  }
})

test_that("storage that cannot be had is refused at once", {
  # 2 x 4294967295 doubles (64 GiB), more than this machine offers
  skip_on_os(c("windows", "mac", "solaris"))
  meminfo <- readLines("/proc/meminfo")
  kib <- function(key) as.numeric(sub("^\\D*(\\d+).*$", "\\1", grep(paste0("^", key, ":"), meminfo, value = TRUE)))
  skip_if(kib("MemTotal") + kib("SwapTotal") > 48 * 2^20, "enough memory to grant the request")
  skip_if(readLines("/proc/sys/vm/overcommit_memory") == "1", "memory is always overcommitted")
  err <- expect_error(capture.output(
    pivotalMCw2p(c(0.2, 0.5), c(0, 0, 1, 1), 4294967295, 3, 0.5)))
  expect_identical(class(err), failure_class("std::bad_alloc"))
  expect_identical(conditionMessage(err), "Mat::init(): out of memory")
  expect_identical(.Random.seed, state_after("weibull", 3))
})

test_that("an interrupt unwinds the call and writes R's state back", {
  set.seed(1)
  before <- .Random.seed
  setTimeLimit(elapsed = 0.2, transient = TRUE)
  on.exit(setTimeLimit())
  got <- tryCatch(
    suppressMessages(capture.output(type = "message",
      pivotalMCw2p(medianRank(rep(1, 5)), c(0, 0, 1, 1), 1e7, 42, 0.5))),
    interrupt = function(e) "interrupted")
  setTimeLimit()
  expect_identical(got, "interrupted")
  # some samples were drawn, and the state went back to R
  expect_false(identical(.Random.seed, state_after("weibull", 42)))
  expect_false(identical(.Random.seed, before))
  # the next call starts from a clean bracket
  expect_identical(pivotalMCw2p(c(0.2, 0.5, 0.8), c(2, 0, 1, 1), 10, 42, 0.5),
                   matrix(sort(pivotal_reference("weibull", c(0.2, 0.5, 0.8), c(2, 0, 1, 1), 10, 42, 0.5)$r2)),
                   tolerance = 1e-10)
})
