# autoplot(): ggplots that build cleanly, with the points and lines of the
# base plots' paper.

skip_if_not_installed("ggplot2")

# the papers' ordinates, written out
paper_y <- list(weibull = function(p) log(-log(1 - p)), lognormal = qnorm, normal = qnorm)

# the built plot, after drawing it on PNG devices of two sizes
built <- function(g) {
  expect_s3_class(g, "ggplot")
  expect_no_warning(b <- ggplot2::ggplot_build(g))
  if (capabilities("png")) {
    for (size in list(c(900, 700), c(420, 320))) {
      path <- withr::local_tempfile(fileext = ".png")
      grDevices::png(path, size[1], size[2])
      expect_no_warning(expect_no_error(print(g)))
      grDevices::dev.off()
    }
  }
  b
}

# the rows of `have` at the values `want` (to rounding)
rows_at <- function(have, want) {
  at <- vapply(want, function(v) which.min(abs(have - v)), integer(1))
  ifelse(abs(have[at] - want) < 1e-9 * max(1, abs(want)), at, NA_integer_)
}

# the built data of the layers of one geom (the fitted line: a solid path)
layer_of <- function(g, b, geom, solid = NULL) {
  keep <- vapply(g$layers, function(l) {
    ok <- inherits(l$geom, geom)
    if (ok && !is.null(solid)) ok <- identical(is.null(l$aes_params$linetype), solid)
    ok
  }, logical(1))
  do.call(rbind, b$data[keep])
}

test_that("points and lines sit where the base plot puts them", {
  d <- shock_absorber
  cases <- list(
    list(fit = mrr(Surv(distance, status) ~ 1, data = d), paper = "weibull",
         F = function(f, t) pweibull(t, coef(f)[["beta"]], coef(f)[["eta"]])),
    list(fit = mrr(Surv(distance, status) ~ 1, data = d, dist = "lognormal", ranks = "beta",
                   regress = "y_on_x"), paper = "lognormal",
         F = function(f, t) plnorm(t, coef(f)[["mu"]], coef(f)[["sigma"]])),
    list(fit = mlfit(Surv(distance, status) ~ 1, data = d), paper = "lognormal",
         F = function(f, t) pweibull(t, coef(f)[["beta"]], coef(f)[["eta"]])),
    list(fit = mlfit(Surv(distance, status) ~ 1, data = d, dist = "lognormal"), paper = "normal",
         F = function(f, t) plnorm(t, coef(f)[["mu"]], coef(f)[["sigma"]]))
  )
  for (cs in cases) {
    fit <- cs$fit
    label <- paste(class(fit)[1], fit$dist, "on", cs$paper)
    g <- if (cs$paper == fit$dist) ggplot2::autoplot(fit) else ggplot2::autoplot(fit, paper = cs$paper)
    b <- built(g)
    # time on a log axis for papers of ln t, linear for those of t
    xs <- if (cs$paper == "normal") identity else log10
    failed <- d$status == 1
    t <- sort(d$distance[failed])
    pts <- layer_of(g, b, "GeomPoint")
    o <- order(pts$x)
    expect_equal(pts$x[o], xs(t), label = label)
    expect_equal(pts$y[o], paper_y[[cs$paper]](fit$data$rank[fit$data$event == 1]), label = label)
    line <- layer_of(g, b, "GeomPath", solid = TRUE)
    tl <- if (cs$paper == "normal") line$x else 10^line$x
    expect_equal(line$y, paper_y[[cs$paper]](cs$F(fit, tl)), tolerance = 1e-9, label = label)
    # the suspensions along the time axis
    rug <- layer_of(g, b, "GeomRug")
    expect_equal(sort(rug$x), xs(sort(d$distance[!failed])), label = label)
  }
})

test_that("a threshold fit is drawn against t - t0, a straight line", {
  fit <- mrr(Surv(distance, status) ~ 1, data = shock_absorber, dist = "weibull3")
  g <- ggplot2::autoplot(fit)
  b <- built(g)
  t0 <- coef(fit)[["t0"]]
  pts <- layer_of(g, b, "GeomPoint")
  expect_equal(sort(pts$x), log10(sort(shock_absorber$distance[shock_absorber$status == 1]) - t0))
  line <- layer_of(g, b, "GeomPath", solid = TRUE)
  # on Weibull paper y = beta (ln(t - t0) - ln eta)
  expect_equal(line$y, coef(fit)[["beta"]] * (log(10^line$x) - log(coef(fit)[["eta"]])))
  expect_match(g$scales$get_scales("x")$name, "distance - t0", fixed = TRUE)
})

test_that("bands of bounds on life and on reliability", {
  fit <- mrr(Surv(distance, status) ~ 1, data = shock_absorber)
  piv <- pivotal(fit, S = 500, seed = 2, p = c(0.01, 0.1, 0.5, 0.9), progress = FALSE)
  g <- ggplot2::autoplot(piv)
  b <- built(g)
  band <- layer_of(g, b, "GeomRibbon")
  line <- layer_of(g, b, "GeomPath", solid = TRUE)
  # the band holds the bounds at their unreliabilities ...
  at <- rows_at(band$y, paper_y$weibull(piv$bounds$p))
  expect_false(anyNA(at))
  expect_equal(band$xmin[at], log10(piv$bounds$lower))
  expect_equal(band$xmax[at], log10(piv$bounds$upper))
  # ... and reaches the line's ends, with the same simulation beyond them
  expect_equal(range(band$y), range(line$y))
  o <- order(band$y)
  more <- pivotal(fit, S = 500, seed = 2, p = 1 - exp(-exp(band$y[o])), progress = FALSE)$bounds
  expect_equal(band$xmin[o], log10(more$lower))
  expect_equal(ggplot2::layer_data(ggplot2::autoplot(fit, bounds = piv$bounds), 1)$xmin[at],
               band$xmin[at])

  ml <- mlfit(Surv(distance, status) ~ 1, data = shock_absorber)
  rb <- bounds(ml, time = c(8000, 12000, 20000))
  g <- ggplot2::autoplot(ml, bounds = rb)
  b <- built(g)
  band <- layer_of(g, b, "GeomRibbon")
  line <- layer_of(g, b, "GeomPath", solid = TRUE)
  # the lower bound on reliability is the upper bound on unreliability
  at <- rows_at(band$x, log10(rb$time))
  expect_false(anyNA(at))
  expect_equal(band$ymin[at], paper_y$weibull(1 - rb$upper))
  expect_equal(band$ymax[at], paper_y$weibull(1 - rb$lower))
  # across the line's times, within the unreliability axis
  expect_equal(range(band$x), range(line$x))
  expect_false(anyNA(c(band$ymin, band$ymax)))

  other <- update(fit, dist = "lognormal")
  expect_error(ggplot2::autoplot(other, bounds = piv), "computed for another fit")
  expect_error(ggplot2::autoplot(fit, bounds = coef(fit)), "`bounds` must be a result")
})

test_that("fits by group: one panel per group, or one panel in colours", {
  fits <- mlfit(Surv(distance, status) ~ failure_mode == "mode_1", data = shock_absorber)
  gname <- attr(fits, "group")
  g <- ggplot2::autoplot(fits, bounds = bounds(fits, p = c(0.1, 0.5)))
  b <- built(g)
  pts <- layer_of(g, b, "GeomPoint")
  expect_identical(sort(unique(as.integer(pts$PANEL))), 1:2)
  for (k in 1:2) {
    f <- fits[[k]]
    expect_equal(sort(pts$x[pts$PANEL == k]), log10(f$data$time[f$data$event == 1]))
  }
  one <- built(ggplot2::autoplot(fits, facet = FALSE))
  expect_identical(unique(as.integer(one$data[[1]]$PANEL)), 1L)
  expect_length(unique(one$data[[length(one$data)]]$colour), 2L)

  # pivotal() by group draws its fits with their bands
  rf <- mrr(Surv(distance, status) ~ failure_mode == "mode_1", data = shock_absorber)
  res <- pivotal(rf, S = 200, seed = 1, p = c(0.1, 0.5), progress = FALSE)
  b <- built(g <- ggplot2::autoplot(res))
  ribbon <- layer_of(g, b, "GeomRibbon")
  # each group's band at its bounds' two points and beyond, to its line's ends
  for (k in 1:2) {
    expect_false(anyNA(rows_at(ribbon$y[ribbon$PANEL == k], paper_y$weibull(c(0.1, 0.5)))))
  }
  expect_error(ggplot2::autoplot(bounds(fits, p = 0.1)), "results of pivotal")
})

test_that("the probability scale: percent labels at the paper's ticks; users add layers", {
  fit <- mrr(Surv(distance, status) ~ 1, data = shock_absorber)
  g <- ggplot2::autoplot(fit) + ggplot2::geom_hline(yintercept = 0.5) + ggplot2::theme_bw()
  b <- built(g)
  labels <- b$layout$panel_params[[1]]$y$get_labels()
  expect_true(all(c("1", "10", "50", "63.2", "99") %in% labels))
  expect_equal(ggplot2::layer_data(g, length(g$layers))$yintercept, log(-log(0.5)))
  labels <- built(ggplot2::autoplot(fit, paper = "lognormal"))$layout$panel_params[[1]]$y$get_labels()
  expect_false("63.2" %in% labels)
  expect_error(scale_y_probability("gamma"), "`paper` must be one of")
  expect_error(ggplot2::autoplot(fit, paper = "weibull3"), "`paper` must be one of")
  expect_error(ggplot2::autoplot(fit, colour = "red"), "unused argument: colour")
})

test_that("Weibayes fits draw as ggplots, with failures or none", {
  cases <- list(some = weibayes(c(100, 300, 500, 800), event = c(1, 0, 1, 0), beta = 2),
                none = weibayes(rep(1500, 8), event = rep(0, 8), beta = 2))
  for (k in names(cases)) {
    g <- ggplot2::autoplot(cases[[k]])
    b <- built(g)
    line <- layer_of(g, b, "GeomPath", solid = TRUE)
    # the line of beta = 2 on Weibull paper: y = 2 (ln t - ln eta)
    eta <- coef(cases[[k]])[["eta"]]
    expect_equal(line$y, 2 * (log(10^line$x) - log(eta)), label = k)
    expect_gt(nrow(line), 100L)
  }
  # with no failures the line runs over the units' times, a little beyond
  expect_true(log10(1500) > min(line$x) && log10(1500) < max(line$x))
})

test_that("failure modes: each mode's line, and the system's line and band", {
  m <- mlfit(Surv(distance, failure_mode) ~ 1, data = shock_absorber)
  g <- ggplot2::autoplot(m)
  b <- built(g)
  paths <- layer_of(g, b, "GeomPath", solid = TRUE)
  sys_col <- "black"
  sys <- paths[paths$colour == sys_col, ]
  expect_gt(nrow(sys), 100L)
  # the system's unreliability is 1 - R1 R2, from the modes' own fits
  t <- 10^sys$x
  R <- function(f, t) pweibull(t, coef(f)[["beta"]], coef(f)[["eta"]], lower.tail = FALSE)
  expect_equal(sys$y, paper_y$weibull(1 - R(m$modes$mode_1, t) * R(m$modes$mode_2, t)))
  # the band: the system's Fisher bounds on reliability, along the times
  band <- layer_of(g, b, "GeomRibbon")
  fb <- bounds(m, time = 10^band$x, method = "fisher")
  lim <- paper_y$weibull(c(0.01, 0.99))
  expect_equal(band$ymin, pmax(paper_y$weibull(1 - fb$upper), lim[1]))
  expect_equal(band$ymax, pmin(paper_y$weibull(1 - fb$lower), lim[2]))
  # the modes keep their own lines, and the legend names the system
  expect_length(unique(paths$colour), 3L)
  expect_true("system" %in% b$plot$scales$get_scales("colour")$get_labels())
  expect_length(layer_of(g <- ggplot2::autoplot(m, band = "none"), built(g), "GeomRibbon"), 0L)
  rr <- mrr(Surv(distance, failure_mode) ~ 1, data = shock_absorber)
  expect_no_error(built(ggplot2::autoplot(rr)))
  expect_error(ggplot2::autoplot(rr, band = "fisher"), "no system band")
  expect_error(ggplot2::autoplot(m, band = "pivotal"), "`band`")
})

test_that("fit_all() results draw in panels, one per family, best first", {
  cmp <- fit_all(Surv(distance, status) ~ 1, data = shock_absorber,
                 dists = c("lognormal", "weibull", "exponential"))
  g <- ggplot2::autoplot(cmp)
  b <- built(g)
  fits <- Filter(Negate(is.null), mrrlife:::comparison_fits(cmp))
  expect_identical(nlevels(b$layout$layout$PANEL), length(fits))
  expect_identical(as.character(b$layout$layout$family),
                   vapply(fits, function(f) mrrlife:::cap_first(mrrlife:::family_of(f$dist)$label),
                          "", USE.NAMES = FALSE))
  line <- layer_of(g, b, "GeomPath", solid = TRUE)
  # every panel on the best family's paper, each family's own distribution
  first <- fits[[1]]$dist
  paper <- if (first == "lognormal") qnorm else function(p) log(-log(1 - p))
  for (k in seq_along(fits)) {
    l <- line[line$PANEL == k, ]
    expect_equal(l$y, paper(predict(fits[[k]], 10^l$x, type = "unreliability")),
                 tolerance = 1e-8, label = names(fits)[k])
  }
  g2 <- ggplot2::autoplot(cmp, which = 2:3)
  expect_identical(nlevels(built(g2)$layout$layout$PANEL), 2L)
  expect_error(ggplot2::autoplot(cmp, which = "gamma"), "`which`")
})

test_that("a failure at the threshold is drawn at the left edge, the axis scaled to the rest", {
  set.seed(1)
  x <- 100 + rexp(20, 1 / 50)
  fit <- mlfit(x, dist = "exponential2")
  g <- ggplot2::autoplot(fit)
  b <- built(g)
  t0 <- coef(fit)[["t0"]]
  pts <- layer_of(g, b, "GeomPoint")
  seg <- layer_of(g, b, "GeomSegment")
  others <- sort(x)[-1] - t0
  # the point at t0 sits at the left of the rest, an arrow to the axis
  expect_identical(nrow(seg), 1L)
  expect_lt(seg$xend, seg$x)
  expect_lte(10^seg$xend, min(others) * (1 + 1e-9))
  expect_gt(10^seg$xend, min(others) / 10)
  expect_match(b$plot$labels$subtitle, "1 failure at t0")
  expect_equal(sort(pts$x), sort(c(log10(others), seg$x)))
})
