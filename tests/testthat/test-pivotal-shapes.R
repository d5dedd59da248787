# The shape of the pivotal result, chosen by the first two elements of control.

# A one-line description of a result: class, names and size.
describe <- function(x) {
  if (is.data.frame(x)) {
    stopifnot(all(vapply(x, function(col) is.double(col) && is.null(dim(col)), TRUE)))
    return(sprintf("frame %s x %d", paste(names(x), collapse = ","), nrow(x)))
  }
  if (is.matrix(x)) return(sprintf("matrix %d x %d", nrow(x), ncol(x)))
  if (is.list(x)) {
    return(paste(sprintf("%s = %s", names(x), vapply(x, describe, "")), collapse = "; "))
  }
  sprintf("number %s", format(x))
}

test_that("control[1:2] select the shape of the result", {
  S <- 40  # tailCount 1 at level 0.9
  probs <- c(0.5, 0.1, 0.9)
  shapes <- read.table(header = TRUE, stringsAsFactors = FALSE, sep = "|", strip.white = TRUE, text = "
    r2   | pivot | shape
    0    | 0     | number 0
    -1   | NaN   | number 0
    NA   | -0.5  | number 0
    1    | 0     | matrix 40 x 1
    7    | NA    | matrix 40 x 1
    0.5  | 0     | frame Pvalue,CCC2 x 1
    0    | 1     | matrix 40 x 3
    NaN  | 1e9   | matrix 40 x 3
    0    | 0.9   | frame Lower,Median,Upper x 3
    1    | 1     | prr = matrix 40 x 1; sorvane = matrix 40 x 3
    0.5  | 2     | prrCCC2 = frame Pvalue,CCC2 x 1; sorvane = matrix 40 x 3
    1    | 0.9   | prr = matrix 40 x 1; sorvane = frame Lower,Median,Upper x 3
    0.95 | 0.9   | prrCCC2 = frame Pvalue,CCC2 x 1; sorvane = frame Lower,Median,Upper x 3
  ")
  ranks <- medianRank(shock_absorber$status)
  for (model in c("weibull", "lognormal")) {
    for (i in seq_len(nrow(shapes))) {
      control <- c(shapes$r2[i], shapes$pivot[i], 1, 1)
      res <- pivotal(model, ranks, control, S, 9, probs)
      expect_identical(describe(res), shapes$shape[i], label = paste(model, toString(control)))
      # the simulation runs whatever the shape
      expect_identical(.Random.seed, state_after(model, 9, S * length(ranks)))
    }
  }
})

test_that("the data frames are R's as.data.frame() of the named columns", {
  S <- 100
  probs <- c(0.5, 0.1, 0.9)
  ranks <- medianRank(rep(1, 9))
  raw <- pivotal("lognormal", ranks, c(1, 1, 0, 1), S, 4, probs)
  res <- pivotal("lognormal", ranks, c(0.9, 0.95, 0, 1), S, 4, probs)
  expect_identical(res$prrCCC2, as.data.frame(list(
    Pvalue = sum(raw$prr <= 0.9) / S * 100, CCC2 = raw$prr[[10]])))
  # tailCount 2: rows 2, 50 and 98 of the sorted columns, one row per element of probs
  expect_identical(res$sorvane, as.data.frame(list(
    Lower = matrix(raw$sorvane[2, ]), Median = matrix(raw$sorvane[50, ]),
    Upper = matrix(raw$sorvane[98, ]))))
})

test_that("raw columns are sorted on their own", {
  res <- pivotal("weibull", medianRank(rep(1, 6)), c(1, 1, 1, 1), 50, 2, c(0.05, 0.95))
  expect_false(is.unsorted(res$prr))
  expect_false(is.unsorted(res$sorvane[, 1]))
  expect_false(is.unsorted(res$sorvane[, 2]))
})
