# plot(): probability plots of every fit, with and without pivotal bounds.

test_that("every fit draws on probability paper, with and without bounds", {
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  # the default unreliability range is 1 % to 99 %, widened by R's 4 %
  paper <- list(weibull = log(log(1 / (1 - c(0.01, 0.99)))),
                lognormal = qnorm(c(0.01, 0.99)))
  widen <- function(r) r + c(-1, 1) * 0.04 * diff(r)
  cases <- list(
    list(args = list(dist = "weibull"), paper = "weibull"),
    list(args = list(dist = "lognormal"), paper = "lognormal"),
    list(args = list(dist = "lognormal", ranks = "beta", regress = "y_on_x"), paper = "lognormal"),
    list(args = list(dist = "weibull3"), paper = "weibull")
  )
  for (case in cases) {
    cs <- case$args
    fit <- do.call(mrr, c(list(shock_absorber$distance, shock_absorber$status), cs))
    label <- paste(unlist(cs), collapse = " ")
    expect_silent(res <- plot(fit))
    expect_identical(res, fit)
    expect_true(graphics::par("xlog"), label = label)
    y_paper <- paper[[case$paper]]
    expect_equal(graphics::par("usr")[3:4], widen(y_paper), label = label)
    if (fit$regress == "x_on_y") {
      piv <- mrrlife::pivotal(fit, S = 200, seed = 1, p = c(0.001, 0.1, 0.5), progress = FALSE)
      expect_silent(plot(fit, bounds = piv))
      # a bound at 0.1 % widens the range to the 0.1 % tick
      low <- c(weibull = log(log(1 / 0.999)), lognormal = qnorm(0.001))[[case$paper]]
      expect_equal(graphics::par("usr")[3:4], widen(c(low, y_paper[2])), label = label)
      expect_silent(plot(piv, legend = NULL))
    }
  }
})

test_that("plot() refuses bounds that do not belong to the fit", {
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  fit <- with(shock_absorber, mrr(distance, status))
  other <- with(shock_absorber, mrr(distance, status, dist = "lognormal"))
  piv_other <- mrrlife::pivotal(other, S = 100, seed = 1, p = 0.1, progress = FALSE)
  expect_error(plot(fit, bounds = piv_other), "`bounds` was computed for another fit")
  expect_error(plot(fit, bounds = coef(fit)), "`bounds` must be a result of pivotal()",
               fixed = TRUE)
  gof <- mrrlife::pivotal(fit, S = 100, seed = 1, p = NULL, progress = FALSE)
  expect_error(plot(fit, bounds = gof), "holds no bounds on life")
})

# the Weibull and lognormal papers' ordinates, written out
weibull_paper <- function(p) log(-log(1 - p))

test_that("xlim (time) and ylim (percent) set the plot's ranges", {
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  fit <- with(shock_absorber, mrr(distance, status))
  logn <- with(shock_absorber, mrr(distance, status, dist = "lognormal"))
  widen <- function(r) r + c(-1, 1) * 0.04 * diff(r)
  plot(fit, xlim = c(1000, 1e5), ylim = c(0.1, 99.9))
  expect_equal(graphics::par("usr")[1:2], widen(c(3, 5)))
  expect_equal(graphics::par("usr")[3:4], widen(weibull_paper(c(0.001, 0.999))))
  plot(logn, ylim = c(0.01, 50))
  expect_equal(graphics::par("usr")[3:4], widen(qnorm(c(1e-4, 0.5))))
  # by default the time axis starts at the 1-2-5 value below the lowest
  # failure (6700 km), 5000 km
  plot(fit)
  expect_equal(10^(graphics::par("usr")[1] + 0.04 / 1.08 * diff(graphics::par("usr")[1:2])),
               5000, tolerance = 1e-3)
})

test_that("add = TRUE and lines() draw on the current page, on its paper and scales", {
  fit <- with(shock_absorber, mrr(distance, status))
  logn <- with(shock_absorber, mrr(distance, status, dist = "lognormal"))
  w3 <- with(shock_absorber, mrr(distance, status, dist = "weibull3"))
  dir <- withr::local_tempdir()
  grDevices::pdf(file.path(dir, "page%03d.pdf"), onefile = FALSE)
  grDevices::dev.control("enable")
  plot(fit)
  usr <- graphics::par("usr")
  drawn <- length(grDevices::recordPlot()[[1]])
  expect_silent(plot(logn, add = TRUE))
  expect_silent(lines(w3, col = "grey40"))
  expect_silent(plot(fit, bounds = data.frame(p = c(0.1, 0.5), lower = c(8e3, 2e4),
                                              upper = c(1.2e4, 2.6e4)), add = TRUE))
  expect_identical(graphics::par("usr"), usr)
  expect_gt(length(grDevices::recordPlot()[[1]]), drawn)
  plot(fit)  # a second plot is a second page
  grDevices::dev.off()
  expect_length(list.files(dir, "^page"), 2L)

  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  # with a plot of something else in between there is no paper to add to
  plot(1:10, log = "x")
  expect_error(plot(logn, add = TRUE), "`add = TRUE` needs a probability plot")
})

test_that("a fit's distribution is drawn where its CDF lies on either paper", {
  sa <- shock_absorber
  fits <- list(
    weibull = with(sa, mrr(distance, status)),
    lognormal = with(sa, mrr(distance, status, dist = "lognormal")),
    weibull3 = with(sa, mrr(distance, status, dist = "weibull3"))
  )
  cdf <- list(
    weibull = function(t, f) pweibull(t, f$parameters[["beta"]], f$parameters[["eta"]]),
    lognormal = function(t, f) plnorm(t, f$parameters[["mu"]], f$parameters[["sigma"]]),
    weibull3 = function(t, f) pweibull(t - f$parameters[["t0"]], f$parameters[["beta"]],
                                       f$parameters[["eta"]])
  )
  paper_p <- list(weibull = function(y) 1 - exp(-exp(y)), lognormal = pnorm)
  for (d in names(fits)) for (paper in names(paper_p)) {
    curve <- mrrlife:::fit_curve(fits[[d]], paper, shift = 0, span = c(-3, 1))
    ok <- is.finite(curve$x)
    expect_gt(sum(ok), 100)
    expect_equal(cdf[[d]](curve$x[ok], fits[[d]]), paper_p[[paper]](curve$y[ok]),
                 tolerance = 1e-10, label = paste(d, "on", paper, "paper"))
  }
  # on the three-parameter fit's own plot, time runs from t0
  f <- fits$weibull3
  curve <- mrrlife:::fit_curve(f, "weibull", shift = f$parameters[["t0"]], span = c(-3, 1))
  expect_equal(pweibull(curve$x, f$parameters[["beta"]], f$parameters[["eta"]]),
               1 - exp(-exp(curve$y)), tolerance = 1e-10)
})

test_that("the line spans the failures, a little beyond, not the whole paper", {
  fit <- with(shock_absorber, mrr(distance, status))
  span <- mrrlife:::fit_span(fit, "weibull", weibull_paper(c(0.01, 0.99)))
  ranks <- weibull_paper(range(fit$data$rank, na.rm = TRUE))
  expect_lt(span[1], ranks[1])
  expect_gt(span[2], ranks[2])
  expect_gt(span[1], weibull_paper(0.01))
  expect_lt(span[2], weibull_paper(0.99))
})

test_that("legend = FALSE draws none; the automatic legend keeps clear of the points", {
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  grDevices::dev.control("enable")
  fit <- with(shock_absorber, mrr(distance, status))
  plot(fit, legend = FALSE)
  without <- length(grDevices::recordPlot()[[1]])
  expect_null(mrrlife:::current_paper()$legend)
  plot(fit)
  expect_gt(length(grDevices::recordPlot()[[1]]), without)
  box <- mrrlife:::current_paper()$legend$box
  failed <- fit$data$event == 1
  x <- log10(fit$data$time[failed])
  y <- weibull_paper(fit$data$rank[failed])
  expect_false(any(x >= box[1] & x <= box[2] & y >= box[3] & y <= box[4]))
})

test_that("bounds come as a pivotal() result or a data frame, on life or on reliability", {
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  fit <- with(shock_absorber, mrr(distance, status))
  eta <- fit$parameters[["eta"]]
  beta <- fit$parameters[["beta"]]
  p <- c(0.001, 0.1, 0.5)
  life <- data.frame(p = p, estimate = qweibull(p, beta, eta),
                     lower = 0.7 * qweibull(p, beta, eta), upper = 1.2 * qweibull(p, beta, eta))
  expect_silent(plot(fit, bounds = life))
  # the band reaches 0.1 %, and so does the paper
  expect_equal(graphics::par("usr")[3], weibull_paper(0.001) - 0.04 *
                 (weibull_paper(0.99) - weibull_paper(0.001)))
  t <- c(5000, 10000, 20000)
  R <- pweibull(t, beta, eta, lower.tail = FALSE)
  expect_silent(plot(fit, bounds = data.frame(time = t, estimate = R, lower = R - 0.05,
                                              upper = pmin(R + 0.02, 1))))
  life$estimate <- 2 * life$estimate
  expect_error(plot(fit, bounds = life), "`bounds` was computed for another fit")
})

test_that("plot arguments are checked, naming the argument", {
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  fit <- with(shock_absorber, mrr(distance, status))
  cases <- list(
    list(args = list(xlim = c(0, 1e4)), msg = "`xlim`"),
    list(args = list(xlim = c(2e4, 1e4)), msg = "`xlim`"),
    list(args = list(xlim = "a"), msg = "`xlim`"),
    list(args = list(ylim = c(0, 99)), msg = "`ylim`"),
    list(args = list(ylim = c(1, 100)), msg = "`ylim`"),
    list(args = list(ylim = c(50, 10)), msg = "`ylim`"),
    list(args = list(legend = "middle"), msg = "`legend`"),
    list(args = list(paper = "gamma"), msg = "`paper` must be one of"),
    list(args = list(paper = c("weibull", "normal")), msg = "`paper`"),
    list(args = list(add = NA), msg = "`add`"),
    list(args = list(bounds = data.frame(p = 2, lower = 1, upper = 2)), msg = "`bounds`"),
    list(args = list(bounds = data.frame(q = 0.1, lower = 1, upper = 2)), msg = "`bounds`")
  )
  for (cs in cases) {
    expect_error(do.call(plot, c(list(fit), cs$args)), cs$msg, fixed = TRUE,
                 label = deparse(cs$args))
  }
  expect_error(lines.mrr_fit(list(dist = "weibull")), "`x` must be a life-distribution fit",
               fixed = TRUE)
})

test_that("plotting leaves the graphical parameters as they were", {
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  graphics::par(mfrow = c(1, 2), mar = c(4, 4, 3, 1), cex = 0.9, las = 0)
  keep <- c("mar", "mgp", "las", "cex", "cex.axis", "cex.main", "xpd", "lty", "lwd",
            "col", "mfrow", "tcl", "bg", "fg")
  before <- graphics::par(keep)
  fit <- with(shock_absorber, mrr(distance, status))
  plot(fit)
  lines(fit)
  plot(fit, add = TRUE)
  expect_identical(graphics::par(keep), before)
})

test_that("axes: plain 1-2-5 time labels down to the lowest point; probability from 0.1 % to 99.9 %", {
  clear <- function(at) TRUE
  lims <- list(c(6700, 37000), c(0.00005, 120), c(2e5, 3e7), c(111, 124), c(1, 1e4))
  for (lim in lims) {
    at <- mrrlife:::time_ticks(lim, clear)$at
    label <- paste(lim, collapse = "-")
    expect_gte(length(at), 3L, label = label)
    expect_true(all(at >= lim[1] & at <= lim[2]), label = label)
  }
  expect_identical(mrrlife:::time_ticks(c(1, 1e4), clear)$at,
                   c(1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000))
  expect_identical(mrrlife:::format_tick(c(1e7, 25000, 0.0002, 3)),
                   c("10,000,000", "25,000", "0.0002", "3"))
  # the default range starts at a labelled 1-2-5 value
  for (x in list(c(6700, 28100), c(0.0013, 17), c(113, 123))) {
    lim <- mrrlife:::default_xlim(x)
    expect_lte(lim[1], min(x))
    expect_true(lim[1] %in% mrrlife:::time_ticks(lim, clear)$at, label = paste(x, collapse = "-"))
  }
  at <- mrrlife:::probability_ticks(c(0.001, 99.99))$at
  expect_true(all(c(0.001, 0.01, 0.1, 1, 10, 30, 50, 63.2, 80, 90, 95, 99, 99.9, 99.99) %in% at))
  # crowded labels are thinned in order of importance
  expect_identical(mrrlife:::thin_labels(c(0, 0.1, 0.2, 1), rep(0.15, 4), c(2, 1, 2, 1)),
                   c(FALSE, TRUE, FALSE, TRUE))
})

test_that("the time axis is named after the data", {
  cases <- c("distance" = "distance", "sa$distance" = "distance",
             "d[[\"cycles\"]]" = "cycles", "c(100, 200, 300)" = "Life")
  for (x in names(cases)) expect_identical(mrrlife:::life_label(x), cases[[x]])
})

test_that("any fit with the fields of an mrr() fit draws: the contract of ML and grouped fits", {
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  sa <- shock_absorber
  fit <- with(sa, mrr(distance, status))
  ml <- structure(list(dist = "lognormal", line = c(10.2, 0.5), data = fit$data,
                       n = fit$n, failures = fit$failures, xname = "distance",
                       parameters = c(mu = 10.2, sigma = 0.5)), class = "ml_fit")
  plot(fit)
  expect_silent(lines(ml))
  expect_silent(mrrlife:::plot_fits(list(ml), add = TRUE))
  m1 <- with(sa, mrr(distance, as.numeric(failure_mode == "mode_1")))
  m2 <- with(sa, mrr(distance, as.numeric(failure_mode == "mode_2")))
  expect_silent(mrrlife:::plot_fits(list(m1, m2, ml), labels = c("mode 1", "mode 2", "ML")))
  expect_identical(mrrlife:::current_paper()$fits, 3L)
  expect_error(mrrlife:::plot_fits(list(m1, m2), labels = "one"), "`labels`")
})

# A fit of another family, built from an mrr() fit: its data, and the line
# of the regression of u on the family's rank axis, written out here.
family_fit <- function(t, status, dist, axis, xname = "temperature") {
  o <- order(t)
  fit <- mrr(seq_along(t), status[o])
  fit$data$time <- t[o]
  failed <- fit$data$event == 1
  cf <- unname(coef(lm(fit$data$time[failed] ~ axis(fit$data$rank[failed]))))
  fit$dist <- dist
  fit$line <- c(c0 = cf[1], c1 = cf[2])
  fit$parameters <- c(mu = cf[1], sigma = cf[2])
  fit$xname <- xname
  fit
}
sev_axis <- function(p) log(-log1p(-p))
normal_fit <- function() {
  set.seed(2)
  t <- rnorm(14, 5, 10)
  status <- rep(1, 14)
  status[c(3, 9)] <- 0
  family_fit(t, status, "normal", qnorm)
}

test_that("a fit's curve on every paper is the family's quantile at the paper's unreliability", {
  sa <- shock_absorber
  fits <- list(weibull = with(sa, mrr(distance, status)),
               lognormal = with(sa, mlfit(distance, status, dist = "lognormal")),
               weibull3 = with(sa, mrr(distance, status, dist = "weibull3")),
               normal = normal_fit())
  # each paper's unreliability at its ordinate y, written out
  papers <- list(weibull = function(y) -expm1(-exp(y)), lognormal = pnorm,
                 loglogistic = plogis, normal = pnorm, sev = function(y) -expm1(-exp(y)),
                 logistic = plogis)
  expect_setequal(mrrlife:::paper_names(), names(papers))
  for (d in names(fits)) for (paper in names(papers)) {
    f <- fits[[d]]
    t0 <- if (d == "weibull3") f$parameters[["t0"]] else 0
    curve <- mrrlife:::fit_curve(f, paper, shift = t0, span = c(-2.5, 1.5))
    want <- mrrlife:::family_quantile(d, papers[[paper]](curve$y), f$line[[1]], f$line[[2]], t0) - t0
    ok <- !is.na(curve$x)
    expect_gt(sum(ok), 100)
    expect_equal(curve$x[ok], want[ok], tolerance = 1e-10, label = paste(d, "on", paper))
    # off a log time axis only where the life is not positive
    if (paper %in% c("weibull", "lognormal", "loglogistic")) expect_true(all(want[!ok] <= 0))
    else expect_true(all(ok))
  }
})

test_that("fits of families on t draw on linear time axes, with zero and negative lives", {
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  nf <- normal_fit()
  expect_silent(plot(nf))
  expect_false(graphics::par("xlog"))
  expect_lt(graphics::par("usr")[1], min(nf$data$time))
  expect_silent(lines(nf, lty = 2))
  rr <- with(shock_absorber, mrr(distance, status))
  for (paper in c("sev", "logistic", "loglogistic")) {
    expect_silent(plot(rr, paper = paper))
    expect_identical(graphics::par("xlog"), paper == "loglogistic")
  }
  expect_silent(plot(nf, paper = "logistic", xlim = c(-30, 40)))
  expect_error(plot(rr, paper = "lognormal", xlim = c(-1, 1e5)), "`xlim` must be two increasing positive")
  # the reference line only where the table gives one
  ref <- function(paper) mrrlife:::probability_ticks(c(1, 99), paper)
  for (paper in c("weibull", "sev")) expect_identical(ref(paper)$at[ref(paper)$reference], 63.2)
  for (paper in c("lognormal", "normal", "loglogistic", "logistic")) {
    expect_false(any(ref(paper)$reference), label = paper)
    expect_false(63.2 %in% ref(paper)$at, label = paper)
  }
})

test_that("time labels cover the whole axis: narrow, wide, large and linear ranges", {
  # labels clear of each other on an axis `inches` long, as a device would
  # measure them (0.075 in a character, a gap of one)
  clear_on <- function(lim, inches, log = TRUE) {
    pos_of <- if (log) function(v) log10(v / lim[1]) / log10(lim[2] / lim[1])
              else function(v) (v - lim[1]) / diff(lim)
    function(at) {
      if (length(at) < 2L) return(TRUE)
      w <- 0.075 * (nchar(mrrlife:::format_tick(at)) + 1)
      all(diff(pos_of(at) * inches) >= (w[-1] + w[-length(w)]) / 2)
    }
  }
  set.seed(4)
  x <- rweibull(8, 5, 100)
  cases <- list(
    list(lim = range(x) * c(0.9, 1.05), log = TRUE),   # labels stopped at 100
    list(lim = 1000 * range(x) * c(0.9, 1.05), log = TRUE),
    list(lim = c(45, 330), log = TRUE),                 # the alloy panels
    list(lim = c(6700, 37000), log = TRUE),
    list(lim = c(111, 124), log = TRUE),
    list(lim = c(5e-5, 120), log = TRUE),
    list(lim = c(1e-30, 1e30), log = TRUE),
    list(lim = c(-14.2, 27.9), log = FALSE),
    list(lim = c(-3e6, -1e6), log = FALSE),
    list(lim = c(0, 0.004), log = FALSE)
  )
  for (cs in cases) for (inches in c(2, 6)) {
    label <- sprintf("%s, %g in", paste(format(cs$lim), collapse = " to "), inches)
    clear <- clear_on(cs$lim, inches, cs$log)
    at <- mrrlife:::time_ticks(cs$lim, clear, log = cs$log)$at
    expect_gte(length(at), 2L, label = label)
    expect_true(clear(at), label = label)
    expect_true(all(at >= cs$lim[1] & at <= cs$lim[2]), label = label)
    # no more than a third of the axis without a label at either end
    pos <- if (cs$log) log10(at / cs$lim[1]) / log10(cs$lim[2] / cs$lim[1])
           else (at - cs$lim[1]) / diff(cs$lim)
    expect_lte(max(pos[1], 1 - pos[length(pos)]), 1 / 3, label = label)
  }
  # the 8 Weibull lives reach 136: a label above 100 reads it
  at <- mrrlife:::time_ticks(range(x) * c(0.9, 1.05), clear_on(range(x) * c(0.9, 1.05), 6))$at
  expect_true(any(at > 110))
  # the default range leaves the last unit off the frame's edge
  expect_gt(mrrlife:::default_xlim(c(94, 300))[2], 300)
  expect_lt(mrrlife:::default_xlim(c(-6.3, 24.8), log = FALSE)[1], -6.3)
})

test_that("reference labels never push out a main label", {
  # plot regions 3 to 6 inches high (450 x 350 to 900 x 700 pixels at 72
  # dpi), labels 0.15 in high as at 12 points
  for (paper in c("weibull", "lognormal")) for (inches in c(3, 4, 6)) {
    ticks <- mrrlife:::probability_ticks(c(0.5, 99), paper)
    y <- mrrlife:::paper_y(paper, ticks$at / 100)
    pos <- (y - min(y)) / diff(range(y)) * inches
    taken <- mrrlife:::thin_labels(pos, rep(0.15, length(pos)), ticks$priority)
    # the main labels are taken as if the reference were not there
    main <- ticks$priority <= 2
    without <- mrrlife:::thin_labels(pos[main], rep(0.15, sum(main)), ticks$priority[main])
    expect_identical(taken[main], without, label = paste(paper, inches))
    expect_true(50 %in% ticks$at[taken], label = paste(paper, inches))
    expect_true(95 %in% ticks$at[taken], label = paste(paper, inches))
  }
})

test_that("overlays extend the one legend and draw only what is new", {
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  rr <- with(shock_absorber, mrr(distance, status))
  ml <- with(shock_absorber, mlfit(distance, status))
  texts <- function() vapply(mrrlife:::current_paper()$legend$rows, `[[`, "", "text")
  plot(rr)
  first <- texts()
  expect_identical(first, c("Failures (11 of 38 units)", "Suspensions (27)", "MRR Weibull"))
  expect_silent(lines(ml))
  expect_identical(texts(), c(first, "ML Weibull"))
  lines(ml, legend = FALSE)
  expect_identical(texts(), c(first, "ML Weibull"))
  expect_error(lines(ml, legend = "topleft"), "`legend` must be TRUE or FALSE")

  # the ML fit of the same data: its line and band, not its points again
  plot(rr)
  expect_silent(plot(ml, add = TRUE, bounds = bounds(ml, p = c(0.05, 0.5))))
  st <- mrrlife:::current_paper()
  expect_identical(vapply(st$legend$rows, `[[`, "", "text"),
                   c(first, "ML Weibull", "90 % LR bounds"))
  expect_length(st$drawn, 1L)
  expect_identical(st$rug_rows, 1L)
  # other data: its points and suspensions are new
  logn <- with(shock_absorber, mrr(distance * 1.1, status, dist = "lognormal"))
  plot(logn, add = TRUE)
  st <- mrrlife:::current_paper()
  expect_identical(sum(grepl("^Failures", vapply(st$legend$rows, `[[`, "", "text"))), 2L)
  expect_length(st$drawn, 2L)
  expect_identical(st$rug_rows, 2L)
  # arguments of a new plot are refused on an overlay, by name
  expect_error(plot(ml, add = TRUE, xlim = c(1, 10), paper = "normal"),
               "`paper`, `xlim` set up a new plot")
})

test_that("bands say their level and method; they are drawn smooth over the bounds' range", {
  rr <- with(shock_absorber, mrr(distance, status))
  piv <- mrrlife::pivotal(rr, S = 200, seed = 1, progress = FALSE)
  b <- function(...) structure(piv$bounds, ...)
  cases <- list(
    list(bounds = piv, label = "90 % pivotal bounds"),
    list(bounds = b(conf = 0.95, method = "lr", sides = "two-sided"), label = "95 % LR bounds"),
    list(bounds = b(conf = 0.9, method = "fisher"), label = "90 % Fisher bounds"),
    list(bounds = b(conf = 0.99, method = "pivotal", sides = "lower"),
         label = "99 % pivotal bounds (lower)"),
    list(bounds = b(conf = 0.9), label = "90 % bounds"),
    list(bounds = piv$bounds, label = "Confidence bounds")
  )
  for (cs in cases) expect_identical(mrrlife:::as_band(cs$bounds, rr)$label, cs$label)

  # the ten default p values give a dense, smooth band through the bounds
  band <- mrrlife:::as_band(piv, rr)
  xy <- mrrlife:::band_coordinates(band, rr, "weibull", shift = 0)
  y <- log(-log1p(-piv$bounds$p))
  expect_gte(length(xy$y_lower), 200L)
  expect_equal(range(xy$y_lower), range(y))
  expect_equal(xy$lower[match(y, xy$y_lower)], piv$bounds$lower)
  expect_equal(xy$upper[match(y, xy$y_upper)], piv$bounds$upper)
  expect_true(all(diff(xy$lower) > 0) && all(diff(xy$upper) > 0))
})

test_that("lines span the data's time; the ML line starts before the first failure", {
  sa <- shock_absorber
  for (fit in list(with(sa, mrr(distance, status)), with(sa, mlfit(distance, status)),
                   with(sa, mlfit(distance, status, dist = "lognormal")))) {
    span <- mrrlife:::fit_span(fit, "weibull", c(-10, 3))
    curve <- mrrlife:::fit_curve(fit, "weibull", 0, span)
    failed <- fit$data$event == 1
    expect_lt(min(curve$x), min(fit$data$time[failed]))
    expect_gt(max(curve$x), max(fit$data$time))
  }
})

test_that("legend numbers have five significant digits; tied suspensions are counted", {
  expect_identical(mrrlife:::format_number(c(1406603607, 27718.62, 3.160488, 0.00012345, -479.337)),
                   c("1.4066e+09", "27,719", "3.1605", "1.2345e-04", "-479.34"))
  s <- c(1200, 1200, 300, 1200, 2500, 1200, 1200, 1200, 1200)
  expect_identical(mrrlife:::suspension_marks(s), list(at = c(300, 1200, 2500), n = c(1L, 7L, 1L)))
})

test_that("grouped fits draw on one paper with one row of ticks per group", {
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  set.seed(11)
  d <- data.frame(hours = c(round(rweibull(9, 2, 1500)), rep(1200, 7),
                            round(rweibull(6, 2.5, 2200)), rep(2500, 3)),
                  status = rep(c(1, 0, 1, 0), c(9, 7, 6, 3)),
                  supplier = rep(c("A", "B"), c(16, 9)))
  fits <- mrr(survival::Surv(hours, status) ~ supplier, data = d)
  expect_silent(plot(fits))
  expect_silent(lines(fits, lty = 3))
  st <- mrrlife:::current_paper()
  expect_identical(st$rug_rows, 2L)
  expect_identical(vapply(st$legend$rows, `[[`, "", "text")[1:2],
                   c("supplier = A (9 of 16 failed)", "supplier = B (6 of 9 failed)"))
  expect_silent(plot(fits, paper = "lognormal", legend = "topleft"))
})

# --- plots on PNG devices, and what they drew ------------------------------

# A PNG device of `size` (pixels) with its display list kept, closed when
# the calling test ends.
local_png <- function(size = c(900, 700), env = parent.frame()) {
  path <- withr::local_tempfile(fileext = ".png", .local_envir = env)
  grDevices::png(path, size[1], size[2])
  grDevices::dev.control("enable")
  dev <- grDevices::dev.cur()
  withr::defer(if (dev %in% grDevices::dev.list()) grDevices::dev.off(dev), envir = env)
  path
}

# The arguments of the graphics calls `what` (such as "C_polygon") on the
# current page.
drawn_calls <- function(what) {
  calls <- lapply(grDevices::recordPlot()[[1]], function(e) {
    a <- as.list(e[[2]])
    if (identical(a[[1]]$name, what)) a[-1]
  })
  Filter(Negate(is.null), calls)
}

# Graphics parameters plot() must leave as they were (the plot's
# coordinates are the plot's own).
par_kept <- function() {
  p <- graphics::par(no.readonly = TRUE)
  p[setdiff(names(p), c("usr", "xlog", "ylog", "xaxp", "yaxp"))]
}

# 150 Weibull lives, censored at random: the first failures lie below 1 %
field_data <- function() {
  set.seed(2)
  t <- rweibull(150, 2, 1000)
  cens <- runif(150, 200, 3000)
  list(x = pmin(t, cens), e = as.numeric(t <= cens))
}

test_that("plots that stopped draw at every size, leaving par() as it was", {
  skip_if_not(capabilities("png"))
  set.seed(3)
  life <- c(rweibull(30, shape = 2, scale = 100), rweibull(30, shape = 2, scale = 150))
  d <- data.frame(hours = pmin(life, 160), failed = life <= 160,
                  supplier = rep(c("A", "B"), each = 30))
  common <- mlfit(Surv(hours, failed) ~ supplier, data = d, shape = "common")
  set.seed(1)
  x <- 100 + rexp(20, 1 / 50)
  cases <- list(
    common = function() plot(common),
    weibayes_none = function() plot(weibayes(rep(1500, 8), event = rep(0, 8), beta = 2)),
    exponential2 = function() plot(mlfit(x, dist = "exponential2")),
    fractions_as_percent = function() plot(mrr(shock_absorber$distance, shock_absorber$status),
                                           ylim = c(0.1, 99.9))
  )
  for (size in list(c(900, 700), c(420, 320))) for (k in names(cases)) {
    local_png(size)
    before <- par_kept()
    expect_no_warning(expect_no_error(cases[[k]]()), message = k)
    expect_identical(par_kept(), before, label = k)
    grDevices::dev.off()
  }
  # the common shape: one line per group, each through its own units, of
  # one slope on Weibull paper (1 / beta for all)
  local_png()
  plot(common)
  st <- mrrlife:::current_paper()
  expect_identical(st$fits, 2L)
  groups <- mrrlife:::common_shape_groups(common)
  for (g in c("A", "B")) {
    own <- with(d[d$supplier == g, ], mlfit(hours, failed))
    expect_equal(groups[[g]]$data, own$data, label = g)
    expect_equal(groups[[g]]$parameters, coef(common)[g, ], label = g)
  }
  expect_equal(unname(groups$A$line[2]), unname(groups$B$line[2]))
  expect_error(plot(common, bounds = list(NULL, NULL)), "no bounds")
})

test_that("ylim is in percent; fractions given for it are refused, saying so", {
  skip_if_not(capabilities("png"))
  local_png()
  fit <- with(shock_absorber, mrr(distance, status))
  expect_error(plot(fit, ylim = c(0.001, 0.999)), "`ylim` is in percent.*give c\\(0.1, 99.9\\)")
  # a range under 1 % that holds failures is a range in percent
  fd <- field_data()
  expect_no_error(plot(mlfit(fd$x, fd$e), ylim = c(0.2, 1)))
  expect_equal(graphics::par("usr")[3:4],
               weibull_paper(c(0.002, 0.01)) + c(-1, 1) * 0.04 * diff(weibull_paper(c(0.002, 0.01))))
})

test_that("bands are carried on to the line's ends, where the bounds stop at 1 %", {
  skip_if_not(capabilities("png"))
  fd <- field_data()
  ml <- mlfit(fd$x, fd$e)
  rr <- mrr(fd$x, fd$e)
  wb <- weibayes(fd$x, fd$e, beta = 2)
  cases <- list(
    lr = list(fit = ml, bounds = bounds(ml)),
    fisher = list(fit = ml, bounds = bounds(ml, method = "fisher", conf = 0.95)),
    pivotal = list(fit = rr, bounds = pivotal(rr, S = 1000, seed = 4, progress = FALSE)),
    weibayes = list(fit = wb, bounds = NULL)
  )
  for (k in names(cases)) {
    cs <- cases[[k]]
    local_png()
    if (is.null(cs$bounds)) plot(cs$fit) else plot(cs$fit, bounds = cs$bounds)
    # the paper reaches below 1 % (the first failure's rank is 0.47 %)
    usr <- graphics::par("usr")
    expect_lt(usr[3], weibull_paper(0.005))
    paths <- drawn_calls("C_plotXY")
    line <- Filter(function(a) identical(a[[8]], 2), paths)[[1]][[1]]
    dashed <- Filter(function(a) identical(a[[4]], 2), paths)
    # each edge of the band starts where the line starts, below 1 %
    expect_true(length(dashed) >= 1L, label = k)
    for (e in dashed) {
      ok <- is.finite(e[[1]]$x) & is.finite(e[[1]]$y)
      # (the open side of a one-sided bound is not drawn)
      if (any(ok)) expect_equal(min(e[[1]]$y[ok]), min(line$y), label = paste(k, "low end"))
    }
    # and there it is the bound computed at the line's first unreliability
    if (identical(k, "lr")) {
      edge <- dashed[[1]][[1]]
      p0 <- 1 - exp(-exp(min(line$y)))
      expect_lt(p0, 0.005)
      expect_equal(edge$x[which.min(edge$y)], bounds(ml, p = p0)$lower, tolerance = 1e-8)
    }
    grDevices::dev.off()
  }
  # bounds of unknown origin are drawn over their own range
  local_png()
  p <- c(0.01, 0.1, 0.5)
  plot(ml, bounds = data.frame(p = p, lower = 0.8 * quantile(ml, p), upper = 1.2 * quantile(ml, p)))
  poly <- drawn_calls("C_polygon")[[1]]
  expect_equal(range(poly[[2]]), weibull_paper(c(0.01, 0.5)))
})

test_that("a failure at the threshold is drawn at the axis' edge, the axes scaled to the rest", {
  skip_if_not(capabilities("png"))
  set.seed(1)
  x <- 100 + rexp(20, 1 / 50)
  fit <- mlfit(x, dist = "exponential2")
  t0 <- coef(fit)[["t0"]]
  others <- sort(x)[-1] - t0
  for (size in list(c(900, 700), c(420, 320))) {
    local_png(size)
    expect_no_warning(plot(fit))
    usr <- graphics::par("usr")
    # the time axis starts near the next failure, not at t0 (1e-10 above it)
    expect_gt(10^usr[1], min(others) / 5)
    expect_lt(10^usr[1], min(others))
    # the unreliability axis: to the start of the line, not to 1e-6 %
    expect_gt(usr[3], weibull_paper(0.001))
    # the failure at t0: its point at the frame's left edge, at its rank, with an arrow
    arrows <- drawn_calls("C_arrows")
    expect_length(arrows, 1L)
    rank <- fit$data$rank[1]
    expect_equal(arrows[[1]][[2]], weibull_paper(rank))
    expect_lt(arrows[[1]][[3]], arrows[[1]][[1]])
    expect_equal(log10(arrows[[1]][[3]]), usr[1], tolerance = 0.01)
    rows <- vapply(mrrlife:::current_paper()$legend$rows, `[[`, "", "text")
    expect_true("Failure at t0 (1): arrow at the left edge" %in% rows)
    grDevices::dev.off()
  }
})

test_that("tied-suspension counts are written where they keep clear of each other", {
  skip_if_not(capabilities("png"))
  set.seed(5)
  n <- 3000
  life <- rweibull(n, 1.5, 400)
  age <- sample(1:60, n, replace = TRUE)
  fit <- mlfit(ceiling(pmin(life, age)), as.numeric(life <= age))
  susp <- table(fit$data$time[fit$data$event == 0])
  for (size in list(c(900, 700), c(420, 320))) {
    local_png(size)
    expect_no_warning(plot(fit))
    counts <- Filter(function(a) all(grepl("^[0-9]+$", a[[2]])), drawn_calls("C_text"))
    expect_length(counts, 1L)
    counts <- counts[[1]]
    at <- counts[[1]]$x
    label <- counts[[2]]
    # each count is the number suspended at its time ...
    expect_identical(as.integer(label), as.integer(susp[as.character(at)]))
    # ... none overprints its neighbour, and the crowded ones give way
    o <- order(at)
    pos <- graphics::grconvertX(at[o], "user", "inches")
    w <- graphics::strwidth(label[o], "inches", cex = 0.75, font = 2)
    expect_true(all(diff(pos) >= (w[-1] + w[-length(w)]) / 2))
    expect_lt(length(at), length(susp))
    grDevices::dev.off()
  }
})

test_that("label = names an overlay's line in the legend", {
  skip_if_not(capabilities("png"))
  local_png()
  m1 <- with(shock_absorber, mlfit(distance, failure_mode == "mode_1"))
  m2 <- with(shock_absorber, mlfit(distance, failure_mode == "mode_2"))
  ml <- with(shock_absorber, mlfit(distance, status))
  expect_no_warning({
    plot(m1, label = "mode 1")
    plot(m2, add = TRUE, label = "mode 2")
    lines(ml, label = "both modes")
  })
  rows <- vapply(mrrlife:::current_paper()$legend$rows, `[[`, "", "text")
  expect_true(all(c("mode 1", "mode 2", "both modes") %in% rows))
  expect_false("ML Weibull" %in% rows)
  plot(m1)
  rows <- vapply(mrrlife:::current_paper()$legend$rows, `[[`, "", "text")
  expect_true("ML Weibull" %in% rows)
  expect_error(plot(m1, label = c("a", "b")), "`label` must be a single string")
  expect_error(lines(m2, label = 1), "`label`")
})

test_that("predict() of failure modes gives NA at a missing time", {
  m <- mlfit(Surv(distance, failure_mode) ~ 1, data = shock_absorber)
  R <- function(f, t) pweibull(t, coef(f)[["beta"]], coef(f)[["eta"]], lower.tail = FALSE)
  t <- c(a = 10000, b = NA, c = 20000)
  want <- R(m$modes$mode_1, t) * R(m$modes$mode_2, t)
  expect_equal(predict(m, t), want)
  expect_identical(names(predict(m, t)), names(t))
  expect_equal(predict(m, t, type = "unreliability"), 1 - want)
  expect_identical(predict(m, NA_real_), NA_real_)
})
