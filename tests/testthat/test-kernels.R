# The small-sample sort of the kernel path chosen at load (MRRLIFE_KERNEL),
# the order-statistic selection, against R's sort(), the simulations against
# the plain path and the inline exponentials against rexp(): CI runs this
# file under every path.

kernel <- function() .Call("mrrlife_kernel", PACKAGE = "mrrlife")
rank_sort <- function(x) .Call("mrrlife_rank_sort_probe", x, PACKAGE = "mrrlife")
select_at <- function(x, pos, in_place = FALSE) {
  .Call("mrrlife_select_probe", x, pos, in_place, PACKAGE = "mrrlife")
}
# n exponentials from R's generator as it stands, drawn `block` at a time
draw <- function(n, block) .Call("mrrlife_exp_probe", n, block, PACKAGE = "mrrlife")

test_that("the path in use is the one asked for, or the best below it", {
  asked <- Sys.getenv("MRRLIFE_KERNEL")
  paths <- c("scalar", "sse2", "avx2")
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

test_that("the simulations give the same numbers, states and console on the plain path", {
  # a copy of the library loaded on the plain path beside the one in use
  so <- system.file("libs", paste0("mrrlife", .Platform$dynlib.ext), package = "mrrlife")
  skip_if(!nzchar(so), "the installed library is not found")
  # under a name of its own, so that PACKAGE = "mrrlife" still finds the one in use
  in_use <- kernel()
  copy <- file.path(tempdir(), paste0("mrrlife_scalar_copy", .Platform$dynlib.ext))
  file.copy(so, copy, overwrite = TRUE)
  old <- Sys.getenv("MRRLIFE_KERNEL", unset = NA)
  Sys.setenv(MRRLIFE_KERNEL = "scalar")
  dll <- dyn.load(copy)
  if (is.na(old)) Sys.unsetenv("MRRLIFE_KERNEL") else Sys.setenv(MRRLIFE_KERNEL = old)
  on.exit(dyn.unload(copy), add = TRUE)
  expect_identical(.Call(getNativeSymbolInfo("mrrlife_kernel", dll)), "scalar")
  expect_identical(kernel(), in_use)

  # the result, the generator state and the console of a call on each library
  outcome <- function(symbol, args, on_copy) {
    f <- if (on_copy) getNativeSymbolInfo(symbol, dll) else symbol
    console <- capture.output(value <- tryCatch(
      do.call(.Call, c(list(f), args, if (!on_copy) list(PACKAGE = "mrrlife"))),
      error = conditionMessage))
    list(value = value, console = console, seed = .Random.seed)
  }
  event <- c(0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 1, 1)
  ranks <- medianRank(event)
  probs <- c(0.01, 0.1, 0.5, 0.9)
  cases <- list(
    # odd and even S, summaries and raw values, every family's fit
    list("pivotalMCw2pPattern", list(event, ranks, c(0.9, 0.9, 1, 1), 2001, 3L, probs, FALSE)),
    list("pivotalMCln2pPattern", list(event, ranks, c(1, 1, 5, 0.4), 600, 4L, probs, FALSE)),
    list("pivotalMCPattern", list(event, ranks, c(0.9, 0.8, 0, 1), 1000, 5L, probs, FALSE,
                                  "loglogistic")),
    list("pivotalMCPattern", list(event, ranks, c(0.5, 0.9, 0, 1), 999, 6L, probs, FALSE,
                                  "exponential")),
    list("pivotalMCPattern", list(event, ranks, c(0, 1, 2, 3), 7, 7L, probs, FALSE, "normal")),
    list("pivotalMCw2p", list(medianRank(rep(1, 20)), c(0.9, 0.9, 1, 1), 3001, 8L, probs, FALSE)),
    list("pivotalMCln2p", list(medianRank(rep(1, 5)), c(1, 1, 0, 1), 500, 9L, probs, FALSE)),
    list("pivotalMCw2p", list(medianRank(rep(1, 3)), c(0.5, 0.9, 2, 3), 41, 10L, probs, FALSE)),
    # samples that overflow stop the call at the first of them, in each lane
    # of four (seeds 14, 7, 13, 11: samples 37, 54, 67, 144) and in each of
    # two (S = 38, 3 with seeds 14, 3: samples 37, 2 past the last four):
    # the progress lines and the state up to it
    list("pivotalMCPattern", list(event, ranks, c(0.9, 0.9, 0, 6e307), 300, 11L, probs, TRUE,
                                  "normal")),
    list("pivotalMCPattern", list(event, ranks, c(0.9, 0.9, 0, 6e307), 300, 13L, probs, TRUE,
                                  "normal")),
    list("pivotalMCPattern", list(event, ranks, c(0.9, 0.9, 0, 6e307), 300, 14L, probs, TRUE,
                                  "normal")),
    list("pivotalMCPattern", list(event, ranks, c(0.9, 0.9, 0, 6e307), 300, 7L, probs, TRUE,
                                  "normal")),
    list("pivotalMCPattern", list(event, ranks, c(0.9, 0.9, 0, 6e307), 38, 14L, probs, TRUE,
                                  "normal")),
    list("pivotalMCPattern", list(event, ranks, c(0.9, 0.9, 0, 6e307), 3, 3L, probs, TRUE,
                                  "normal"))
  )
  failed_at <- integer()
  for (case in cases) {
    a <- outcome(case[[1]], case[[2]], on_copy = FALSE)
    b <- outcome(case[[1]], case[[2]], on_copy = TRUE)
    label <- paste(kernel(), case[[1]], toString(case[[2]][[length(case[[2]]) - 4]]))
    expect_identical(a, b, label = label)
    if (is.character(a$value)) failed_at <- c(failed_at, nchar(paste(a$console, collapse = "")))
  }
  # the overflowing runs fail, those of S = 300 each after a sample of its own
  expect_length(failed_at, 6)
  expect_length(unique(failed_at[1:4]), 4)
})

test_that("the inline exponentials are R's rexp(), values and state, across the generator's blocks", {
  withr::local_preserve_seed()
  old <- RNGkind()
  on.exit(RNGkind(old[1], old[2], old[3]), add = TRUE)
  # the probe against rexp() from the same state, which `start` sets up
  same_as_rexp <- function(start, n, block, label) {
    start()
    got <- draw(n, block)
    after <- .Random.seed
    start()
    expect_identical(got, rexp(n), label = label)
    expect_identical(after, .Random.seed, label = label)
  }
  # uniforms taken first move the start through the 624-word block: to its
  # very end (624), and to the last 17 words, where a draw can cross it
  offsets <- c(0, 1, 300, 606, 607, 608, 620, 623, 624, 625, 1247)
  lengths <- c(0, 1, 2, 3, 17, 366, 367, 623, 624, 625, 1248, 4000)
  blocks <- c(1, 2, 3, 11, 17, 100, 624, 5000)
  set.seed(30)
  for (offset in offsets) {
    for (k in seq_len(3)) {
      n <- lengths[sample.int(length(lengths), 1)]
      block <- blocks[sample.int(length(blocks), 1)]
      seed <- sample.int(1e6, 1)
      start <- function() {
        set.seed(seed)
        runif(offset)
      }
      same_as_rexp(start, n, block,
                   sprintf("%s: offset %d, n = %d, block %d", kernel(), offset, n, block))
    }
  }
  # every length and block once at the start of a block
  for (n in lengths) for (block in blocks) {
    same_as_rexp(function() set.seed(n + block), n, block,
                 sprintf("%s: n = %d, block %d", kernel(), n, block))
  }
  # a stream continued over calls, and over 1e5 draws, where the rare long
  # tails of exp_rand() come up
  set.seed(31)
  chunks <- c(draw(500, 7), draw(1000, 1000), draw(1e5, 13))
  after <- .Random.seed
  set.seed(31)
  expect_identical(chunks, rexp(101500))
  expect_identical(after, .Random.seed)
  # every other generator: R's exp_rand()
  for (kind in c("Wichmann-Hill", "Marsaglia-Multicarry", "Super-Duper", "Knuth-TAOCP-2002",
                 "Knuth-TAOCP", "L'Ecuyer-CMRG")) {
    suppressWarnings(RNGkind(kind))
    same_as_rexp(function() set.seed(32), 700, 11, kind)
  }
  RNGkind("default", "default", "default")
  expect_error(draw(3, 0), "'block' must be positive")
})

test_that("the inline exponentials are R's on uniforms at the edges of exp_rand()'s cases", {
  withr::local_preserve_seed()
  # 32-bit words as bits, lowest first; the generator's tempering and its
  # inverse (each step x ^ (x >> s) or x ^ ((x << s) & mask) undone by
  # iterating to its fixed point)
  bits <- function(hex) {
    nibbles <- rev(strtoi(substring(hex, 1:8, 1:8), 16L))
    as.integer(unlist(lapply(nibbles, function(d) intToBits(d)[1:4])))
  }
  word <- function(b) {
    v <- sum(b * 2^(0:31))
    if (v == 2^31) NA_integer_ else as.integer(if (v > 2^31) v - 2^32 else v)
  }
  shr <- function(b, s) c(b[(s + 1):32], integer(s))
  shl <- function(b, s) c(integer(s), b[1:(32 - s)])
  xor <- function(a, b) as.integer((a + b) %% 2)
  b1 <- bits("9d2c5680")
  b2 <- bits("efc60000")
  steps <- list(function(x) shr(x, 11), function(x) shl(x, 7) * b1,
                function(x) shl(x, 15) * b2, function(x) shr(x, 18))
  temper <- function(y) Reduce(function(y, f) xor(y, f(y)), steps, y)
  untemper <- function(t) {
    Reduce(function(y, f) {
      x <- y
      for (i in 1:32) x <- xor(y, f(x))
      x
    }, rev(steps), t)
  }
  set.seed(40)
  for (i in 1:20) {
    t <- sample(0:1, 32, replace = TRUE)
    expect_identical(temper(untemper(t)), t)
  }
  # Tempered words T whose uniforms u0 = T / 2^32 take each case: a power
  # of two (0.5 and 2^-32: the tail runs to its last table entry, 17
  # uniforms), 0 (R moves it to half of 1 / (2^32 - 1)), just below 1 (a
  # long tail); and for u0 in [0.5, 1), where exp_rand() compares
  # f = 2 u0 - 1 with ln 2, q[1] and q[2], the words on either side of
  # each, T = floor(2^31 (1 + q)) and one more (d8b90bfb/c: ln 2,
  # f778c9fb/c: q[1], fe938c31/2: q[2]).
  edges <- c("80000000", "00000000", "ffffffff", "00000001", "d8b90bfb", "d8b90bfc",
             "f778c9fb", "f778c9fc", "fe938c31", "fe938c32", "c0000000", "f8000000")
  crafted <- function(seed, at, hex) {
    set.seed(seed)
    s <- .Random.seed
    s[2] <- as.integer(at)
    for (j in seq_along(hex)) s[2 + at + j] <- word(untemper(bits(hex[j])))
    assign(".Random.seed", s, envir = globalenv())
  }
  # the edge words in runs inside the block and at its end, where a tail
  # crosses into the next block
  for (at in c(100, 300, 607, 612, 620)) {
    for (order in 1:3) {
      hex <- if (order == 1) edges else sample(edges, 24, replace = TRUE)
      hex <- hex[seq_len(min(length(hex), 624 - at))]
      for (block in c(1, 5, 1000)) {
        crafted(at + order, at, hex)
        got <- draw(700, block)
        after <- .Random.seed
        crafted(at + order, at, hex)
        label <- sprintf("%s: at %d, order %d, block %d", kernel(), at, order, block)
        expect_identical(got, rexp(700), label = label)
        expect_identical(after, .Random.seed, label = label)
      }
    }
  }
})
