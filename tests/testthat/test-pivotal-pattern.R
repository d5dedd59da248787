# The pattern entry points: draws, fits, shapes, progress and failures.

# Ten units in ascending life: a suspension before the first failure (never
# at risk), two after the last, and a run of suspensions between failures.
pattern_event <- c(0, 1, 1, 0, 1, 0, 0, 1, 1, 0)
pattern_ranks <- medianRank(pattern_event)
models <- c("weibull", "lognormal")
parents <- list(weibull = c(250, 1.7), lognormal = c(5, 0.4))

test_that("raw R-squared and pivots equal R's rexp(), cumsum() and lm.fit() on the design", {
  # m_k = 9, 8, 6, 3, 2 units at risk just before the five failures
  expect_identical(at_risk(pattern_event), c(9, 8, 6, 3, 2))
  probs <- c(0.5, 0.01, 0.9, 0.1)  # not in order: columns follow probs
  for (model in models) {
    for (parent in list(if (model == "weibull") c(1, 1) else c(0, 1), parents[[model]])) {
      control <- c(1, 1, parent)
      label <- paste(model, toString(parent))
      ref <- pattern_reference(model, pattern_event, pattern_ranks, control, 50, 2024, probs)
      both <- run_pattern_mc(model, pattern_event, pattern_ranks, control, 50, 2024, probs)
      expect_identical(.Random.seed, ref$seed, label = label)
      expect_identical(.Random.seed, exp_state_after(2024, 50 * 5), label = label)
      expect_equal(both$prr, matrix(sort(ref$r2)), tolerance = 1e-12, label = label)
      expect_equal(both$sorvane, sort_columns(ref$pivot), tolerance = 1e-12, label = label)
    }
  }
  # a complete sample is its own pattern, m_k = n - k + 1; with two
  # failures the line goes through both points
  for (event in list(rep(1, 7), c(1, 0, 1))) {
    ranks <- medianRank(event)
    ref <- pattern_reference("lognormal", event, ranks, c(1, 1, 0, 1), 30, 8, 0.2)
    res <- run_pattern_mc("lognormal", event, ranks, c(0, 1, 0, 1), 30, 8, 0.2)
    expect_equal(res, sort_columns(ref$pivot), tolerance = 1e-12)
  }
})

test_that("small exponential spacings keep their accuracy on the lognormal scale", {
  # 1e6 units at risk before the first failure: E_1 is near 1e-6, where
  # qnorm(1 - exp(-E)) computed directly would lose six digits
  event <- c(1, 1, 1, rep(0, 1e6 - 3))
  ranks <- medianRank(event)
  ref <- pattern_reference("lognormal", event, ranks, c(1, 1, 0, 1), 20, 3, 0.001)
  res <- run_pattern_mc("lognormal", event, ranks, c(1, 1, 0, 1), 20, 3, 0.001)
  expect_equal(res$prr, matrix(sort(ref$r2)), tolerance = 1e-12)
  expect_equal(res$sorvane, sort_columns(ref$pivot), tolerance = 1e-12)
})

test_that("for complete samples the summaries agree with the complete-sample engine", {
  # Both engines simulate the same complete-sample pivot. S = 1e5: the
  # share of one engine's values below the other's 10 % point (or 5 % and
  # 95 % points) has sd about sqrt(2 * 0.1 * 0.9 / S) = 0.0013; bands of 4 sd.
  S <- 1e5
  event <- rep(1, 12)
  ranks <- medianRank(event)
  for (model in models) {
    control <- c(0.5, 0.9, parents[[model]])
    pattern <- run_pattern_mc(model, event, ranks, control, S, 11, 0.1)
    raw <- run_pivotal_mc(model, ranks, c(1, 1, parents[[model]]), S, 12, 0.1)
    below <- function(x, at) mean(x <= at)
    expect_lt(abs(below(raw$prr, pattern$prrCCC2$CCC2) - 0.1), 4 * 0.0013, label = model)
    expect_lt(abs(below(raw$sorvane, pattern$sorvane$Lower) - 0.05), 4 * 0.001, label = model)
    expect_lt(abs(below(raw$sorvane, pattern$sorvane$Upper) - 0.95), 4 * 0.001, label = model)
  }
})

test_that("results take the shapes of the complete-sample engine", {
  probs <- c(0.5, 0.1, 0.9)
  controls <- list(c(0, 0), c(1, 0), c(0.5, 0), c(0, 1), c(0, 0.9), c(1, 1), c(0.5, 2),
                   c(1, 0.9), c(0.95, 0.9))
  for (model in models) {
    for (ctl in controls) {
      control <- c(ctl, parents[[model]])
      a <- run_pattern_mc(model, pattern_event, pattern_ranks, control, 40, 9, probs)
      expect_identical(.Random.seed, exp_state_after(9, 40 * 5))
      b <- run_pivotal_mc(model, pattern_ranks, control, 40, 9, probs)
      expect_identical(rapply(list(a), function(x) attributes(x), how = "list"),
                       rapply(list(b), function(x) attributes(x), how = "list"),
                       label = paste(model, toString(ctl)))
    }
  }
})

test_that("progress lines are those of the complete-sample engine", {
  lines <- function(S, progress = TRUE) {
    capture.output(invisible(run_pattern_mc("lognormal", c(1, 0, 1), c(0.3, 0.7), c(0, 0, 0, 1),
                                            S, 1, 0.5, progress)))
  }
  expect_identical(lines(50), paste0(paste0(sprintf("%3d%% completion", seq(2, 100, 2)), "\r"),
                                     collapse = ""))
  expect_identical(lines(100, FALSE), character(0))
})

test_that("bad patterns and arguments are refused with their message and class", {
  good <- list(event = c(1, 0, 1, 1), ranks = c(0.2, 0.5, 0.8), control = c(0.9, 0.9, 1, 1),
               S = 100, seed = 5, probs = c(0.1, 0.5), progress = FALSE)
  # models, changes to the good arguments, class, text, standard
  # exponentials drawn (NA: refused before the generator is touched)
  both <- c("weibull", "lognormal")
  non_finite <- "sort(): given object has non-finite elements"
  cases <- list(
    list(both, list(event = c(1, 2, 1, 1)), "std::invalid_argument",
         "'event' must hold 1 for a failure and 0 for a suspension: element 2 is 2", NA),
    list(both, list(event = c(1, 0, 1, NA)), "std::invalid_argument",
         "'event' must hold 1 for a failure and 0 for a suspension: element 4 is NaN", NA),
    list(both, list(event = c(1, -0.5, 1, 1)), "std::invalid_argument",
         "'event' must hold 1 for a failure and 0 for a suspension: element 2 is -0.5", NA),
    list(both, list(event = c(1, 1, 1, 1)), "std::invalid_argument",
         "'ranks' must hold one design rank per failure of 'event': 3 ranks for 4 failures", NA),
    list(both, list(ranks = c(0.2, 0.5)), "std::invalid_argument",
         "'ranks' must hold one design rank per failure of 'event': 2 ranks for 3 failures", NA),
    # conversions come first, in argument order
    list(both, list(event = "1"), "Rcpp::not_compatible", "not compatible with REALSXP", NA),
    list(both, list(event = c(1, 2), ranks = "a"), "Rcpp::not_compatible",
         "not compatible with REALSXP", NA),
    list(both, list(event = c(1, 2), S = 1:2), "Rcpp::not_compatible",
         "expecting a single value", NA),
    list(both, list(seed = "a"), "Rcpp::not_compatible", "not compatible with INTSXP", NA),
    list(both, list(event = c(1, 2), progress = "yes"), "Rcpp::not_compatible",
         "not compatible with LGLSXP", NA),
    # the pattern is looked at before the length of control
    list(both, list(event = c(1, 2), control = 1), "std::invalid_argument",
         "'event' must hold 1 for a failure and 0 for a suspension: element 2 is 2", NA),
    list(both, list(control = c(0.9, 0.9, 1)), "std::invalid_argument",
         "'control' must have 4 elements: the R-squared option, the bounds option and the two parameters of the parent",
         NA),
    list(both, list(seed = NA_integer_), "Rcpp::eval_error",
         "supplied seed is not a valid integer", NA),
    # after seeding: a parent out of range draws nothing
    list("weibull", list(control = c(0.9, 0.9, 1, 0)), "std::logic_error", non_finite, 0),
    list("weibull", list(control = c(0.9, 0.9, -1, 1)), "std::logic_error", non_finite, 0),
    list("weibull", list(control = c(0.9, 0.9, 1, Inf)), "std::logic_error", non_finite, 0),
    list("lognormal", list(control = c(0.9, 0.9, 0, -1)), "std::logic_error", non_finite, 0),
    list("lognormal", list(control = c(0.9, 0.9, Inf, 1)), "std::logic_error", non_finite, 0),
    list("lognormal", list(control = c(0.9, 0.9, 0, NaN)), "std::logic_error", non_finite, 0),
    # a shape whose reciprocal overflows: the first sample, once drawn
    list("weibull", list(control = c(0.9, 0.9, 1, 1e-310)), "std::logic_error", non_finite, 3),
    # a flat sample has no R-squared; its pivots are not finite
    list("lognormal", list(control = c(0.9, 0, 0, 0)), "std::logic_error", non_finite, 300),
    list("lognormal", list(control = c(0, 0.9, 0, 0)), "std::logic_error", non_finite, 300),
    # equal design ranks fit no line: refused before the generator is touched
    list(both, list(event = c(1, 1), ranks = c(0.3, 0.3)), "std::runtime_error",
         "solve(): solution not found", NA),
    list(both, list(event = c(0, 1, 1, 0, 1, 1, 0, 1), ranks = rep(0.3, 5)),
         "std::runtime_error", "solve(): solution not found", NA),
    list(both, list(event = rep(1, 8), ranks = rep(0.7, 8), control = c(0.9, 0, 1, 1)),
         "std::runtime_error", "solve(): solution not found", NA),
    list(both, list(event = c(0, 0), ranks = numeric(0)), "std::logic_error",
         "mean(): given object has no elements", 0),
    list(both, list(S = 9, control = c(0.5, 0, 1, 1)), "std::logic_error",
         "Mat::operator(): index out of bounds", 27),
    list(both, list(S = 20, control = c(0, 0.9, 1, 1)), "std::logic_error",
         "Mat::row(): index out of bounds", 60),
    list(both, list(S = 2^31), "std::logic_error", "Mat::init(): requested size is too large", 0)
  )
  for (case in cases) {
    for (model in case[[1]]) {
      args <- modifyList(good, case[[2]], keep.null = TRUE)
      set.seed(99)
      before <- .Random.seed
      console <- capture.output(err <- expect_error(run_pattern_mc(
        model, args$event, args$ranks, args$control, args$S, args$seed, args$probs,
        args$progress)))
      label <- paste(model, case[[4]], toString(args$control))
      expect_identical(class(err), failure_class(case[[3]]), label = label)
      expect_identical(conditionMessage(err), case[[4]], label = label)
      expected <- if (is.na(case[[5]])) before else exp_state_after(args$seed, case[[5]])
      expect_identical(.Random.seed, expected, label = label)
      if (case[[3]] %in% c("std::logic_error", "std::runtime_error"))
        expect_identical(console, c("", paste("error:", case[[4]]), ""), label = label)
    }
  }
})

test_that("the draws are R's own under every uniform generator, across the generator's blocks", {
  kinds <- c("Mersenne-Twister", "Wichmann-Hill", "Marsaglia-Multicarry", "Super-Duper",
             "Knuth-TAOCP-2002", "Knuth-TAOCP", "L'Ecuyer-CMRG")
  old <- RNGkind()
  on.exit(RNGkind(old[1], old[2], old[3]), add = TRUE)
  # 5 draws a sample: 124, 125 and 250 samples end just short of, at and
  # past the 624-word blocks; 3001 samples cross many of them
  for (kind in kinds) {
    suppressWarnings(RNGkind(kind))  # Marsaglia-Multicarry warns of its own quality
    for (S in c(124, 125, 250, 3001)) {
      label <- sprintf("%s, S = %d", kind, S)
      ref <- pattern_reference("weibull", pattern_event, pattern_ranks, c(1, 1, 1, 1), S, 77, 0.3)
      res <- run_pattern_mc("weibull", pattern_event, pattern_ranks, c(1, 1, 1, 1), S, 77, 0.3)
      expect_identical(.Random.seed, ref$seed, label = label)
      expect_equal(res$sorvane, sort_columns(ref$pivot), tolerance = 1e-12, label = label)
    }
  }
})
