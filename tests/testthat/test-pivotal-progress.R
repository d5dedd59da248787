# Progress lines and the draw rules for invalid parents.

progress_lines <- function(S, progress = TRUE, model = "weibull") {
  out <- capture.output(invisible(pivotal(model, c(0.3, 0.7), c(0, 0, 1, 1), S, 1, 0.5, progress)))
  if (length(out) == 0) return(character(0))
  expect_length(out, 1)  # no line feed is ever written
  expect_true(endsWith(out, "\r"))
  strsplit(out, "\r", fixed = TRUE)[[1]]
}

test_that("a progress line is printed each time the whole percentage grows", {
  for (S in c(50, 100, 150)) {
    figures <- unique((100 * seq_len(S)) %/% S)
    expected <- sprintf("%3d%% completion", figures[figures > 0])
    expect_identical(progress_lines(S), expected, label = paste("S =", S))
  }
  expect_length(progress_lines(50), 50)
  lines <- progress_lines(10000, model = "lognormal")
  expect_length(lines, 100)
  expect_identical(lines[c(1, 100)], c("  1% completion", "100% completion"))
})

test_that("nothing is printed without progress", {
  expect_identical(progress_lines(100, FALSE), character(0))
  expect_identical(progress_lines(100, 0), character(0))
  expect_identical(progress_lines(0), character(0))
  expect_length(progress_lines(100, NA), 100)  # NA counts as true
})

test_that("invalid parents follow R's own generators, drawing nothing", {
  # (model, first and second parameter): the call succeeds exactly when R's
  # own draws are finite, and neither consumes a random number
  cases <- list(
    list("weibull", 1, 0), list("weibull", 1, -1), list("weibull", 1, Inf),
    list("weibull", 1, NaN), list("weibull", Inf, 1), list("weibull", -1, 1),
    list("weibull", NaN, 1), list("weibull", 0, 1), list("weibull", 0, NaN),
    list("weibull", 0, -1), list("weibull", 0, Inf),
    list("lognormal", NaN, 1), list("lognormal", 0, -1), list("lognormal", 0, Inf),
    list("lognormal", 0, NaN), list("lognormal", Inf, 1), list("lognormal", -Inf, 0),
    list("lognormal", Inf, NaN), list("lognormal", 3, 0), list("lognormal", -2, 0)
  )
  for (case in cases) {
    model <- case[[1]]
    control <- c(0, 0, case[[2]], case[[3]])
    label <- paste(model, case[[2]], case[[3]])
    set.seed(6)
    r_values <- suppressWarnings(r_draws(model, 4, control))
    r_state <- .Random.seed
    expect_identical(r_state, state_after(model, 6), label = label)
    if (all(is.finite(r_values))) {
      expect_identical(pivotal(model, c(0.2, 0.4, 0.6, 0.8), control, 10, 6, 0.5), 0,
                       label = label)
    } else {
      capture.output(expect_error(pivotal(model, c(0.2, 0.4, 0.6, 0.8), control, 10, 6, 0.5),
                                  "sort(): given object has non-finite elements", fixed = TRUE),
                     label = label)
    }
    expect_identical(.Random.seed, r_state, label = label)
  }
})
