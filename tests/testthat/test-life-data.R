# The parser of life data: the units each Surv type gives, weights, the rows
# it drops and the input it refuses.

units_of <- function(ld) ld[c("lower", "upper", "entry", "weight")]

# A fitter of the general form that returns what it was given.
echo_fitter <- mrrlife:::general_form(function(lower, upper, entry, weight, ...) {
  list(lower = lower, upper = upper, entry = entry, weight = weight, args = list(...))
})

test_that("each Surv type gives its units: exact, right, left, interval, truncated", {
  inf <- Inf
  # by hand, from the conventions: exact lower == upper, right upper = Inf,
  # left lower = -Inf, interval (lower, upper], entry -Inf when none
  cases <- list(
    right = list(Surv(c(5, 8, 9), c(1, 0, 1)),
                 c(5, 8, 9), c(5, inf, 9), rep(-inf, 3)),
    right_one_two = list(Surv(c(5, 8, 9), c(2, 1, 2)),
                         c(5, 8, 9), c(5, inf, 9), rep(-inf, 3)),
    right_logical = list(Surv(c(5, 8, 9), c(TRUE, FALSE, TRUE)),
                         c(5, 8, 9), c(5, inf, 9), rep(-inf, 3)),
    left = list(Surv(c(5, 8), c(1, 0), type = "left"),
                c(5, -inf), c(5, 8), rep(-inf, 2)),
    interval2 = list(Surv(c(NA, 2, 3, 4, 0), c(1, NA, 3, 6, 100), type = "interval2"),
                     c(-inf, 2, 3, 4, 0), c(1, inf, 3, 6, 100), rep(-inf, 5)),
    interval = list(Surv(c(1, 2, 3, 4), c(9, 9, 9, 6), c(0, 1, 2, 3), type = "interval"),
                    c(1, 2, -inf, 4), c(inf, 2, 3, 6), rep(-inf, 4)),
    counting = list(Surv(c(0, 2, 5), c(4, 6, 9), c(1, 0, 1)),
                    c(4, 6, 9), c(4, inf, 9), c(0, 2, 5)),
    # the signs are kept: a family on t reads negative bounds
    negative = list(Surv(c(-2, 1), c(-1, 2), type = "interval2"),
                    c(-2, 1), c(-1, 2), rep(-inf, 2))
  )
  for (name in names(cases)) {
    cs <- cases[[name]]
    want <- list(lower = cs[[2]], upper = cs[[3]], entry = cs[[4]], weight = rep(1, length(cs[[2]])))
    d <- data.frame(row = seq_along(cs[[2]]))
    d$y <- cs[[1]]
    ld <- mrrlife:::life_data(y ~ 1, data = d)
    expect_identical(units_of(ld), want, label = name)
    expect_identical(units_of(mrrlife:::life_units(cs[[1]], NULL, TRUE)), want, label = name)
    # the x/event form of the rank fits, for exact failures and right suspensions only
    if (startsWith(name, "right")) {
      expect_identical(ld[c("x", "event")], list(x = c(5, 8, 9), event = c(1, 0, 1)), label = name)
    } else {
      expect_null(ld$x, label = name)
    }
  }
  # a Surv() call in the formula reads the same, and a fitter of the general
  # form gets the units as they are
  d <- data.frame(l = c(NA, 2, 3, 0), u = c(1, NA, 3, 100))
  got <- mrrlife:::fit_formula(echo_fitter, Surv(l, u, type = "interval2") ~ 1, data = d,
                               call = quote(f()), env = environment(), dist = "x")
  expect_identical(got[c("lower", "upper")], list(lower = c(-Inf, 2, 3, 0), upper = c(1, Inf, 3, 100)))
  expect_identical(got$args, list(dist = "x"))
  # a plain response is exact failures
  expect_identical(units_of(mrrlife:::life_data(t ~ 1, data = data.frame(t = c(3, 1)))),
                   list(lower = c(3, 1), upper = c(3, 1), entry = c(-Inf, -Inf), weight = c(1, 1)))
})

test_that("weights count identical units: a rank fit equals that of the expanded data", {
  set.seed(12)
  d <- data.frame(t = round(rweibull(12, 1.5, 100)), s = rbinom(12, 1, 0.7),
                  n = c(3, 1, 0, 2, 1, 1, 4, 1, 0, 2, 1, 1), g = rep(c("a", "b"), 6))
  d$s[1:2] <- 1
  long <- d[rep(seq_len(nrow(d)), d$n), ]
  parts <- c("parameters", "r2", "line", "data", "order", "n", "failures")
  expanded <- mrr(long$t, long$s, dist = "lognormal")[parts]
  expect_identical(mrr(Surv(t, s) ~ 1, data = d, weights = n, dist = "lognormal")[parts], expanded)
  expect_identical(mrr(d$t, d$s, weights = d$n, dist = "lognormal")[parts], expanded)
  expect_identical(mrr(Surv(d$t, d$s), weights = d$n, dist = "lognormal")[parts], expanded)
  w <- d$n
  expect_identical(mrr(Surv(t, s) ~ 1, data = d, weights = w, dist = "lognormal")[parts], expanded)
  ml <- mlfit(Surv(t, s) ~ 1, data = d, weights = n)
  expect_equal(coef(ml), coef(mlfit(long$t, long$s)), tolerance = 1e-12)
  # by group; the units of the fits map back to the rows of the data
  fits <- mrr(Surv(t, s) ~ g, data = d, weights = n)
  for (g in c("a", "b")) {
    one <- long[long$g == g, ]
    expect_identical(fits[[g]][parts], mrr(one$t, one$s)[parts], label = g)
  }
  units <- as.data.frame(fits, units = TRUE)
  expect_identical(units$t, as.double(long$t))
  expect_identical(units$g, long$g)
  # a fitter of the general form gets the weights, rows of weight 0 dropped
  got <- mrrlife:::fit_formula(echo_fitter, Surv(t, s) ~ 1, data = d, weights = n,
                               call = quote(f()), env = environment())
  expect_identical(got$weight, as.double(d$n[d$n > 0]))
  expect_identical(got$lower, as.double(d$t[d$n > 0]))
})

test_that("bad weights and bounds are refused with their positions", {
  x <- c(10, 20, 30, 40)
  e <- c(1, 1, 0, 1)
  d <- data.frame(l = c(1, 5, 2, 3), u = c(2, 4, 3, 3), t = x, s = e, w = c(1, 1, -2, 1))
  cases <- list(
    list(quote(mrr(x, e, weights = c(1, -1, 1, 1))),
         "`weights` must be finite and not negative: counts of units; -1 at position 2"),
    list(quote(mrr(x, e, weights = c(1, 1, Inf, NaN))), "`weights` must not have missing values (position 4)"),
    list(quote(mrr(x, e, weights = c(1, 1, Inf, 1))), "Inf at position 3"),
    list(quote(mrr(x, e, weights = c(1, 2.5, 1, 1))),
         "`weights` must be whole numbers for mrr(), each the count of identical units; 2.5 at position 2"),
    list(quote(mrr(x, e, weights = 1:3)), "`weights` must have one element per unit (it has 3, the data 4)"),
    list(quote(mrr(x, e, weights = letters[1:4])), "`weights` must be a numeric vector"),
    list(quote(mrr(x, e, weights = rep(0, 4))), "`weights` are all 0: no units are left"),
    list(quote(mrr(Surv(t, s) ~ 1, data = d, weights = w)), "-2 at position 3"),
    list(quote(mrr(Surv(l, u, type = "interval2") ~ 1, data = d)),
         "`Surv(l, u, type = \"interval2\")`: a lower bound must not be above its upper bound; 5 above 4 (position 2)"),
    list(quote(mrr(Surv(l, u, c(3, 3, 3, 3), type = "interval") ~ 1, data = d)), "5 above 4 (position 2)"),
    list(quote(mrr(Surv(u, l, s) ~ 1, data = d)),
         "`Surv(u, l, s)`: an entry must come before its exit; entry 2, exit 1 (positions 1, 3, 4)"),
    list(quote(mrr(with(d, suppressWarnings(Surv(l, u, type = "interval2"))))),
         "`x` has a missing status (position 2)"),
    # rank fits take exact failures and right suspensions only
    list(quote(mrr(Surv(l, u, type = "interval2") ~ 1, data = d[-2, ])),
         "mrr() takes exact failure times and right suspensions; the data hold 2 interval-censored units (positions 1, 2)"),
    list(quote(mrr(Surv(c(1, 2, 3), c(1, 2, 3), c(1, 1, 2), type = "interval"))),
         "1 left-censored unit (position 3)"),
    list(quote(mrr(Surv(l, t, s) ~ 1, data = d)), "4 left-truncated units (positions 1, 2, 3, 4)"),
    list(quote(mrr(Surv(l, t, s) ~ 1, data = d)), "fit them by maximum likelihood, mlfit()"),
    list(quote(mrr(Surv(c(-5, 10, 20, 30), c(1, 1, 0, 1)))),
         "`x` must hold positive, finite life values (position 1)")
  )
  for (cs in cases) expect_error(eval(cs[[1]]), cs[[2]], fixed = TRUE)
  # an entry at or below 0 truncates no positive life
  d$zero <- 0
  expect_identical(mrr(Surv(zero, t, s) ~ 1, data = d)$parameters, mrr(x, e)$parameters)
})

test_that("dropped rows are counted once, with the reason, in the package's own warning", {
  d <- shock_absorber[1:12, ]
  d$code <- ifelse(d$status == 1, 1, 3)   # 1/3: Surv() reads the 3s as missing
  d$g <- rep(c("a", "b", NA), 4)
  d$w <- c(NA, rep(1, 11))
  d$distance[c(2, 7)] <- NA
  cases <- list(
    list(Surv(distance, status) ~ 1, NULL, "2 rows of 12 dropped for missing values: 2 in `distance`"),
    list(Surv(distance, code) ~ 1, NULL,
         "10 rows of 12 dropped for missing values: 2 in `distance`, 8 in the status `code`"),
    list(Surv(distance, status) ~ g, NULL,
         "6 rows of 12 dropped for missing values: 2 in `distance`, 4 in `g`"),
    list(Surv(distance, status) ~ 1, quote(w), "3 rows of 12 dropped for missing values: 2 in `distance`, 1 in `weights`")
  )
  for (cs in cases) {
    msgs <- character(0)
    withCallingHandlers(
      mrrlife:::life_data(cs[[1]], data = d, weights = cs[[2]]),
      warning = function(w) {
        expect_s3_class(w, "mrrlife_rows_dropped")
        msgs <<- c(msgs, conditionMessage(w))
        invokeRestart("muffleWarning")
      })
    expect_length(msgs, 1)
    expect_identical(substr(msgs, 1, nchar(cs[[3]])), cs[[3]])
  }
  expect_warning(mrr(Surv(distance, code) ~ 1, data = d), "Surv() gives NA for a status it does not read",
                 fixed = TRUE)
  # the units kept are those of the complete rows
  ld <- suppressWarnings(mrrlife:::life_data(Surv(distance, status) ~ g, data = d))
  keep <- !is.na(d$distance) & !is.na(d$g)
  expect_identical(ld$rows, which(keep))
  expect_identical(as.character(ld$group), d$g[keep])
  # na.exclude drops as na.omit; na.fail and na.pass refuse, with the rows
  expect_identical(suppressWarnings(mrrlife:::life_data(Surv(distance, status) ~ g, d, na.action = "na.exclude")),
                   ld)
  expect_error(mrr(Surv(distance, status) ~ g, data = d, na.action = na.fail),
               "`na.action` = na.fail: 6 rows with missing values: 2 in `distance`, 4 in `g` (positions 2, 3, 6, 7, 9, ...)",
               fixed = TRUE)
  expect_error(mrr(Surv(distance, status) ~ g, data = d, na.action = na.pass),
               "make NA a level of its own with addNA()", fixed = TRUE)
  withr::local_options(na.action = "na.fail")
  expect_error(mrr(Surv(distance, status) ~ 1, data = d), "`na.action` = na.fail: 2 rows", fixed = TRUE)
})

test_that("an explicit NA group and a group named \"\" are groups like any other", {
  set.seed(5)
  d <- data.frame(t = round(rweibull(24, 2, 100), 1), s = rep(c(1, 1, 0, 1), 6),
                  g = factor(rep(c("x", "", NA), 8), exclude = NULL))
  for (na in list(na.omit, na.fail)) {
    fits <- mrr(Surv(t, s) ~ g, data = d, na.action = na)
    expect_named(fits, c("", "x", "NA"))
    expect_identical(fits[["NA"]]$parameters, with(d[is.na(as.character(d$g)), ], mrr(t, s))$parameters)
    expect_identical(fits[[""]]$parameters, with(d[d$g %in% "", ], mrr(t, s))$parameters)
  }
  sub <- fits[c("", "NA")]
  expect_s3_class(sub, "life_fits")
  expect_named(sub, c("", "NA"))
  expect_identical(sub[[1]], fits[[1]])
  expect_identical(attr(sub, "rows"), attr(fits, "rows")[c(1, 3)])
  expect_error(fits["y"], "no group named \"y\"", fixed = TRUE)
  out <- capture.output(print(fits))
  expect_length(grep("^ +(x|NA)? +8 ", out), 3)
  expect_length(grep("^-- g = \"\" --$", capture.output(summary(fits))), 1)
  expect_identical(rownames(coef(fits)), c("", "x", "NA"))
  # the bands of every group reach the plot
  res <- pivotal(fits, S = 200, seed = 1, p = c(0.1, 0.5), progress = FALSE)
  expect_identical(mrrlife:::group_bounds(fits[c(3, 1)], res), unname(unclass(res))[c(3, 1)])
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_identical(plot(fits, bounds = res), fits)
  # a level "NA" beside an NA level cannot be told apart
  d$g <- factor(c("NA", rep(c("x", NA), 11), "x"), exclude = NULL)
  expect_error(mrr(Surv(t, s) ~ g, data = d), "both a level NA and a level \"NA\"", fixed = TRUE)
})

test_that("the parser's messages say what is wrong, and no warning comes from inside", {
  d <- shock_absorber
  no_rows <- list(
    list(quote(mrr(Surv(distance, status) ~ 1, data = d[0, ])), "`data` has no rows"),
    list(quote(mrr(Surv(distance, status) ~ failure_mode, data = d[0, ])), "`data` has no rows"),
    list(quote(mlfit(Surv(distance, status) ~ 1, data = d[0, ])), "`data` has no rows"),
    list(quote(mrr(Surv(distance, status) ~ 1, data = d, subset = distance < 0)), "`formula` selects no units"),
    list(quote(mrr(Surv(distance, status) ~ 1, data = transform(d, distance = NA_real_))),
         "no units are left: all 38 rows have missing values: 38 in `distance`")
  )
  for (cs in no_rows) {
    expect_error(expect_no_warning(eval(cs[[1]]), class = "simpleWarning"), cs[[2]], fixed = TRUE)
  }
  cases <- list(
    list(quote(mrr(Surv(distance, status) ~ 1, data = d, na.action = 1)),
         "`na.action` must be a function, such as na.omit (drop rows with missing values) or na.fail (refuse them), or the name of one"),
    list(quote(mrr(Surv(distance, status) ~ 1, data = d, na.action = "na.drop")),
         "`na.action`: no function \"na.drop\" found; use na.omit, na.exclude or na.fail"),
    list(quote(mrr(Surv(distance, status) ~ failure_mode, data = d)),
         "group failure_mode = censored: `event` marks 0 failures"),
    list(quote(mrr(Surv(distance, status, type = "mstate") ~ 1,
                   data = transform(d, status = factor(failure_mode)))),
         "Surv data of type \"mright\" are not supported"),
    list(quote(mrr(with(d, suppressWarnings(Surv(distance, ifelse(status == 1, 1, 3)))))),
         "`x` has a missing status (positions 2, 3, 4, 6, 7, ...): Surv() gives NA for a status it does not read")
  )
  for (cs in cases) expect_error(eval(cs[[1]]), cs[[2]], fixed = TRUE)
})

test_that("a response ~ 1 on a data frame reads as through model.frame()", {
  # subset = TRUE takes the model-frame route; the result must not differ
  d <- shock_absorber[1:10, ]
  rownames(d) <- paste0("u", 1:10)
  d$distance[3] <- NA
  d$lo <- d$distance - 100
  d$entry <- c(0, 0, 500, 0, 0, 0, 100, 0, 0, 0)
  extra <- rep(2, 10)   # found in the formula's environment, not in the data
  forms <- list(Surv(distance, status) ~ 1, distance ~ 1, Surv(distance + extra, status) ~ 1,
                Surv(lo, distance, type = "interval2") ~ 1, Surv(entry, distance, status) ~ 1)
  for (f in forms) {
    fast <- suppressWarnings(mrrlife:::life_data(f, data = d))
    slow <- suppressWarnings(mrrlife:::life_data(f, data = d, subset = TRUE))
    expect_identical(fast, slow, label = deparse1(f))
  }
  # a response of another length than the data is model.frame()'s to judge
  short <- 1:3
  expect_identical(tryCatch(mrrlife:::life_data(short ~ 1, data = d), error = conditionMessage),
                   tryCatch(mrrlife:::life_data(short ~ 1, data = d, subset = TRUE),
                            error = conditionMessage))
})
