# Formulas, Surv data and fits by group: the same fits as the vector form.

# The parts of a fit that do not depend on how its data were given.
fit_core <- function(fit) fit[c("dist", "ranks", "regress", "parameters", "r2", "line", "data", "n", "failures")]

test_that("a formula, a Surv object and the vectors give the same fit", {
  d <- shock_absorber
  vec <- mrr(d$distance, d$status)
  codings <- list(
    zero_one = d$status,
    one_two = d$status + 1,
    logical = d$status == 1
  )
  for (name in names(codings)) {
    d$code <- codings[[name]]
    expect_identical(fit_core(mrr(Surv(distance, code) ~ 1, data = d)), fit_core(vec), label = name)
    expect_identical(fit_core(with(d, mrr(Surv(distance, code)))), fit_core(vec), label = name)
  }
  for (args in list(list(dist = "lognormal", ranks = "beta", regress = "y_on_x"),
                    list(dist = "weibull3"))) {
    expect_identical(fit_core(do.call(mrr, c(list(Surv(distance, status) ~ 1, data = d), args))),
                     fit_core(do.call(mrr, c(list(d$distance, d$status), args))))
  }
  # a plain response marks every unit failed; subset selects rows
  expect_identical(fit_core(mrr(distance ~ 1, data = d)), fit_core(mrr(d$distance)))
  expect_identical(fit_core(mrr(Surv(distance, status) ~ 1, data = d, subset = distance > 8000)),
                   fit_core(with(subset(d, distance > 8000), mrr(distance, status))))
  # rows with a missing value are dropped by the default na.action
  d$distance[3] <- NA
  expect_warning(dropped <- mrr(Surv(distance, status) ~ 1, data = d),
                 "1 row of 38 dropped for missing values: 1 in `distance`", fixed = TRUE)
  expect_identical(fit_core(dropped), fit_core(mrr(d$distance[-3], d$status[-3])))
  expect_error(mrr(Surv(distance, status) ~ 1, data = d, na.action = na.fail), "missing values")
})

test_that("one failure mode with the others as suspensions is one formula", {
  d <- shock_absorber
  for (mode in c("mode_1", "mode_2")) {
    fit <- mrr(Surv(distance, failure_mode == mode) ~ 1, data = d)
    expect_identical(fit_core(fit), fit_core(mrr(d$distance, as.numeric(d$failure_mode == mode))),
                     label = mode)
    expect_identical(fit$failures, sum(d$failure_mode == mode))
    expect_identical(fit$n, nrow(d))
  }
})

test_that("~ group fits each group as the vectors of that group", {
  set.seed(8)
  d <- data.frame(hours = round(rweibull(30, 2, 100), 1), failed = rbinom(30, 1, 0.7),
                  supplier = rep(c("B", "A", "C"), 10), batch = rep(1:2, each = 15))
  fits <- mrr(Surv(hours, failed) ~ supplier, data = d, dist = "lognormal")
  expect_s3_class(fits, "life_fits")
  expect_named(fits, c("A", "B", "C"))
  for (g in names(fits)) {
    one <- with(d[d$supplier == g, ], mrr(hours, failed, dist = "lognormal"))
    expect_identical(fit_core(fits[[g]]), fit_core(one), label = g)
    expect_identical(fits[[g]]$xname, "hours")
  }
  expect_identical(coef(fits), do.call(rbind, lapply(fits, coef)))
  tab <- as.data.frame(fits)
  expect_identical(names(tab), c("supplier", "n", "failures", "mu", "sigma", "r2"))
  expect_identical(tab$r2, unname(vapply(fits, `[[`, 0, "r2")))
  expect_identical(tab$n, c(10L, 10L, 10L))
  out <- capture.output(print(fits))
  expect_identical(out[2], "3 fits, by supplier")
  expect_length(grep("^ +[ABC] +10", out), 3)
  # per unit, in the order of the data
  units <- as.data.frame(fits, units = TRUE)
  expect_identical(units$supplier, d$supplier)
  expect_identical(units$hours, d$hours)
  expect_identical(units$event, as.double(d$failed))
  expect_identical(units$rank[d$supplier == "A"], as.data.frame(fits$A)$rank)
  # two grouping variables give their combinations
  both <- mrr(Surv(hours, failed) ~ supplier + batch, data = d)
  expect_named(both, c("A:1", "A:2", "B:1", "B:2", "C:1", "C:2"))
  expect_identical(fit_core(both[["B:2"]]),
                   fit_core(with(d[d$supplier == "B" & d$batch == 2, ], mrr(hours, failed))))
  # a group that cannot be fitted is named
  d$failed[d$supplier == "C"] <- 0
  d$failed[d$supplier == "C"][1] <- 1
  expect_error(mrr(Surv(hours, failed) ~ supplier, data = d),
               "group supplier = C: `event` marks 1 failure", fixed = TRUE)
  # summary() shows every group; subsetting keeps the class
  expect_length(grep("^-- supplier = [AB] --$", capture.output(summary(fits[c("A", "B")]))), 2)
  expect_s3_class(fits["B"], "life_fits")
})

test_that("labels come from the data's names", {
  sa <- shock_absorber
  cases <- list(
    list(mrr(Surv(distance, status) ~ 1, data = sa), "distance"),
    list(with(sa, mrr(distance, status)), "distance"),
    list(mrr(sa$distance, sa$status), "distance"),
    list(mrr(sa[["distance"]], sa$status), "distance"),
    list(with(sa, mrr(Surv(distance, status))), "distance"),
    list(mrr(c(100, 200, 300, 400, 500)), "time"),
    list(mrr(log(sa$distance), sa$status), "time")
  )
  for (cs in cases) expect_identical(cs[[1]]$xname, cs[[2]])
  fit <- mrr(Surv(distance, status) ~ 1, data = sa)
  expect_true(any(grepl("^ +distance +status +median rank$", capture.output(summary(fit)))))
  piv <- mrrlife::pivotal(fit, S = 100, seed = 1, p = 0.1, progress = FALSE)
  expect_output(print(piv), "90 % two-sided bounds on distance at unreliability p", fixed = TRUE)
  expect_identical(names(as.data.frame(fit))[1], "distance")
})

test_that("input that is not right-censored life data is refused with a message", {
  d <- shock_absorber
  d$start <- 1000
  to_ml <- "Rank regression and its pivotal bounds do not apply to them: fit them by maximum likelihood, mlfit()"
  cases <- list(
    list(quote(mrr(Surv(distance, status, type = "left") ~ 1, data = d)),
         "mrr() takes exact failure times and right suspensions; the data hold 27 left-censored units (positions 2, 3, 4, 6, 7, ...)"),
    list(quote(mrr(Surv(distance, status, type = "left") ~ 1, data = d)), to_ml),
    list(quote(mrr(Surv(start, distance, status) ~ 1, data = d)), "38 left-truncated units"),
    list(quote(mrr(Surv(distance, distance + 1, type = "interval2") ~ 1, data = d)), "38 interval-censored units"),
    list(quote(mrr(with(d, Surv(distance, status, type = "left")))), "27 left-censored units"),
    list(quote(mrr(with(d, Surv(distance, status)), d$status)), "`event` must not be given with a Surv object"),
    list(quote(mrr(d)), "`x` is a data frame; name its life and status columns in a formula, e.g. mrr(Surv(time, status) ~ 1, data = d)"),
    list(quote(mrr(d$distance, data = d)), "unused argument: data, in mrr(); `data`, `subset` and `na.action` go with a formula"),
    list(quote(mrr(d$distance, tolerance = 1)), "unused argument: tolerance"),
    list(quote(mrr(~ distance, data = d)), "`formula` must be a two-sided formula"),
    list(quote(mrr(Surv(distance, status) ~ 1, data = as.list(d))), "`data` must be a data frame"),
    list(quote(mrr(failure_mode ~ 1, data = d)), "the response of `formula` must be Surv(time, status) or a numeric life variable"),
    list(quote(mrr(Surv(distance - 7000, status) ~ 1, data = d)),
         "`distance - 7000` must hold positive, finite life values (positions 1, 2)"),
    list(quote(mrr(Surv(distance, status) ~ 1, data = d, subset = distance < 0)), "`formula` selects no units")
  )
  for (cs in cases) expect_error(eval(cs[[1]]), cs[[2]], fixed = TRUE)
})

test_that("Surv() is found in a formula whose environment does not see it", {
  f <- Surv(distance, status) ~ 1
  environment(f) <- new.env(parent = baseenv())
  expect_identical(fit_core(mrr(f, data = shock_absorber)),
                   fit_core(with(shock_absorber, mrr(distance, status))))
})

test_that("update() refits after a formula call, a with() call and inside a function", {
  d <- shock_absorber
  by_formula <- mrr(Surv(distance, status) ~ 1, data = d)
  by_with <- with(d, mrr(distance, status))
  expected <- fit_core(mrr(d$distance, d$status, dist = "lognormal"))
  expect_identical(fit_core(update(by_formula, dist = "lognormal")), expected)
  expect_identical(fit_core(update(by_with, dist = "lognormal")), expected)
  # a new argument is found where update() is called
  choice <- "lognormal"
  expect_identical(fit_core(update(by_with, dist = choice)), expected)
  maker <- function(data) mrr(Surv(distance, status) ~ 1, data = data)
  expect_identical(fit_core(update(maker(d), dist = choice)), expected)
  # a changed formula
  d$mode <- d$failure_mode
  by_mode <- mrr(Surv(distance, failure_mode == "mode_1") ~ 1, data = d)
  two <- update(by_mode, . ~ batch, data = transform(d, batch = rep(1:2, 19)))
  expect_s3_class(two, "life_fits")
  expect_identical(fit_core(update(two, dist = "lognormal")[["2"]]),
                   fit_core(with(d[rep(1:2, 19) == 2, ], mrr(distance, as.numeric(failure_mode == "mode_1"),
                                                         dist = "lognormal"))))
  expect_identical(update(by_formula, dist = "lognormal", evaluate = FALSE),
                   quote(mrr(formula = Surv(distance, status) ~ 1, data = d, dist = "lognormal")))
  expect_error(update(by_with, . ~ group), "`formula.` needs a fit made from a formula")
})

test_that("grouped fits draw on one paper, with their bounds", {
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  m <- rbind(transform(shock_absorber, mode = "mode_1", failed = failure_mode == "mode_1"),
             transform(shock_absorber, mode = "mode_2", failed = failure_mode == "mode_2"))
  fits <- mrr(Surv(distance, failed) ~ mode, data = m)
  res <- mrrlife::pivotal(fits, S = 200, seed = 1, p = c(0.1, 0.5), progress = FALSE)
  expect_identical(plot(fits, bounds = res, xlim = c(1000, 1e5)), fits)
  expect_identical(mrrlife:::current_paper()$fits, 2L)
  expect_equal(10^graphics::par("usr")[1:2], c(1000, 1e5) * (1e5 / 1000)^c(-0.04, 0.04))
  lines(fits)
  expect_identical(mrrlife:::current_paper()$fits, 4L)
})
