# autoplot(): ggplots that build cleanly, with the points and lines of the
# base plots' paper.

skip_if_not_installed("ggplot2")

# the papers' ordinates, written out
paper_y <- list(weibull = function(p) log(-log(1 - p)), lognormal = qnorm, normal = qnorm)

built <- function(g) {
  expect_s3_class(g, "ggplot")
  expect_no_warning(b <- ggplot2::ggplot_build(g))
  b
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
  o <- order(band$y)
  expect_equal(band$y[o], paper_y$weibull(piv$bounds$p))
  expect_equal(band$xmin[o], log10(piv$bounds$lower))
  expect_equal(band$xmax[o], log10(piv$bounds$upper))
  expect_equal(ggplot2::layer_data(ggplot2::autoplot(fit, bounds = piv$bounds), 1)$xmin,
               band$xmin)

  ml <- mlfit(Surv(distance, status) ~ 1, data = shock_absorber)
  rb <- bounds(ml, time = c(8000, 12000, 20000))
  g <- ggplot2::autoplot(ml, bounds = rb)
  b <- built(g)
  band <- layer_of(g, b, "GeomRibbon")
  # the lower bound on reliability is the upper bound on unreliability
  expect_equal(band$x, log10(rb$time))
  expect_equal(band$ymin, paper_y$weibull(1 - rb$upper))
  expect_equal(band$ymax, paper_y$weibull(1 - rb$lower))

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
  expect_identical(nrow(layer_of(g, b, "GeomRibbon")), 4L)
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

test_that("Weibayes and failure-mode fits draw as ggplots", {
  skip_if_not_installed("ggplot2")
  wb <- weibayes(c(100, 300, 500, 800), event = c(1, 0, 1, 0), beta = 2)
  m <- mlfit(Surv(distance, failure_mode) ~ 1, data = shock_absorber)
  for (g in list(ggplot2::autoplot(wb), ggplot2::autoplot(m))) {
    expect_s3_class(g, "ggplot")
    expect_no_warning(ggplot2::ggplot_build(g))
  }
})
