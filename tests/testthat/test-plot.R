# plot(): probability plots of every fit, with and without pivotal bounds.

test_that("every fit draws on probability paper, with and without bounds", {
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  # the default unreliability range is 1 % to 99 %, widened by R's 4 %
  paper <- list(weibull = log(log(1 / (1 - c(0.01, 0.99)))),
                lognormal = qnorm(c(0.01, 0.99)))
  widen <- function(r) r + c(-1, 1) * 0.04 * diff(r)
  cases <- list(
    list(dist = "weibull"),
    list(dist = "lognormal"),
    list(dist = "lognormal", ranks = "beta", regress = "y_on_x"),
    list(dist = "weibull3")
  )
  for (cs in cases) {
    fit <- do.call(mrr, c(list(shock_absorber$distance, shock_absorber$status), cs))
    label <- paste(unlist(cs), collapse = " ")
    expect_silent(res <- plot(fit))
    expect_identical(res, fit)
    expect_true(graphics::par("xlog"), label = label)
    y_paper <- paper[[if (fit$dist == "lognormal") "lognormal" else "weibull"]]
    expect_equal(graphics::par("usr")[3:4], widen(y_paper), label = label)
    if (fit$regress == "x_on_y") {
      piv <- mrrlife::pivotal(fit, S = 200, seed = 1, p = c(0.001, 0.1, 0.5), progress = FALSE)
      expect_silent(plot(fit, bounds = piv))
      # a bound at 0.1 % widens the range to the 0.1 % tick
      expect_equal(graphics::par("usr")[3:4],
                   widen(c(if (fit$dist == "lognormal") qnorm(0.001) else log(log(1 / 0.999)),
                           y_paper[2])), label = label)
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

  # the two legends do not overlap
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  plot(fit)
  plot(logn, add = TRUE)
  boxes <- mrrlife:::current_paper()$legends
  expect_length(boxes, 2L)
  apart <- boxes[[1]][2] < boxes[[2]][1] || boxes[[2]][2] < boxes[[1]][1] ||
    boxes[[1]][4] < boxes[[2]][3] || boxes[[2]][4] < boxes[[1]][3]
  expect_true(apart)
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
  expect_length(mrrlife:::current_paper()$legends, 0L)
  plot(fit)
  expect_gt(length(grDevices::recordPlot()[[1]]), without)
  box <- mrrlife:::current_paper()$legends[[1]]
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
