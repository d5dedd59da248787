# The small-sample sort of the kernel path chosen at load (MRRLIFE_KERNEL) and
# the order-statistic selection, against R's sort(): CI runs this file under
# every path.

kernel <- function() .Call("mrrlife_kernel", PACKAGE = "mrrlife")
rank_sort <- function(x) .Call("mrrlife_rank_sort_probe", x, PACKAGE = "mrrlife")
select_at <- function(x, pos, in_place = FALSE) {
  .Call("mrrlife_select_probe", x, pos, in_place, PACKAGE = "mrrlife")
}

test_that("the path in use is the one asked for, or the best below it", {
  asked <- Sys.getenv("MRRLIFE_KERNEL")
  paths <- c("scalar", "sse2")
  expect_true(kernel() %in% paths)
  if (asked %in% paths) expect_lte(match(kernel(), paths), match(asked, paths))
})

test_that("the rank sort equals sort() at every size it takes, with ties and infinities", {
  shuffle <- function(x) x[sample.int(length(x))]
  set.seed(20)
  for (n in 1:32) {
    distinct <- rnorm(n)
    cases <- list(
      distinct = distinct,
      descending = sort(distinct, decreasing = TRUE),
      ties = sample(c(-1, 0, 2.5), n, replace = TRUE),
      equal = rep(3, n),
      infinities = shuffle(c(-Inf, Inf, distinct)[seq_len(n)]),
      infinite_ties = shuffle(c(Inf, Inf, -Inf, -Inf, distinct)[seq_len(n)]),
      signed_zeros = shuffle(c(-0, 0, distinct)[seq_len(n)]),
      extremes = shuffle(c(.Machine$double.xmax, -.Machine$double.xmax,
                           .Machine$double.xmin, distinct)[seq_len(n)])
    )
    for (name in names(cases)) {
      x <- cases[[name]]
      expect_identical(rank_sort(x), sort(x), label = paste(kernel(), name, "n =", n))
    }
  }
  expect_error(rank_sort(rnorm(33)), "more than 32")
})

test_that("the selection of up to three order statistics equals sort() on finite values", {
  set.seed(21)
  sizes <- c(1:5, 64, 1023:1031, 4096, 20011, 1e5)
  for (n in sizes) {
    values <- list(
      random = rnorm(n),
      ties = sample(c(-2, 0, 1, 7), n, replace = TRUE),
      extremes = replace(rnorm(n), sample(n, ceiling(n / 10)),
                         rep_len(c(-.Machine$double.xmax, .Machine$double.xmax), ceiling(n / 10))),
      # ascending input: the leading values are no sample of the rest
      ascending = sort(rnorm(n)),
      descending = sort(rnorm(n), decreasing = TRUE)
    )
    tail <- max(1, trunc(n * 0.05))
    positions <- list(1, n, c(1, n), c(tail, max(tail, n %/% 2), n - tail + 1),
                      c(n %/% 10 + 1, n %/% 10 + 1, n))
    for (name in names(values)) {
      x <- values[[name]]
      for (pos in positions) {
        pos <- sort(pmin(pmax(pos, 1), n))
        label <- paste(kernel(), name, "n =", n, "at", paste(pos, collapse = ","))
        expect_identical(select_at(x, pos), sort(x)[pos], label = label)
        expect_identical(select_at(x, pos, in_place = TRUE), sort(x)[pos], label = label)
      }
    }
  }
  # the summaries refuse non-finite values before they select
  expect_error(select_at(c(1, Inf, 2), 2), "not finite")
})
