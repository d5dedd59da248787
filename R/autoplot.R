# ggplot2 graphics: the probability paper as ggplot2 scales, and autoplot()
# of fits, fits by group and their bounds. ggplot2 is suggested, not
# imported: every function here checks for it first.

need_ggplot2 <- function() {
  if (!requireNamespace("ggplot2", quietly = TRUE) || !requireNamespace("scales", quietly = TRUE)) {
    stop("this needs the packages 'ggplot2' and 'scales': install.packages(\"ggplot2\")",
         call. = FALSE)
  }
}

#' Probability-paper scales for ggplot2
#'
#' `scale_y_probability()` is a continuous position scale whose data are
#' unreliabilities (fractions between 0 and 1) and whose axis is that of a
#' probability paper: the standard quantile of the paper's distribution
#' (\eqn{\ln(-\ln(1 - F))}{ln(-ln(1 - F))} on Weibull paper,
#' \eqn{\Phi^{-1}(F)}{qnorm(F)} on lognormal paper, and so on), labelled in
#' percent. `scale_x_life()` is the paper's time axis: logarithmic for the
#' papers of distributions of \eqn{\ln t}{ln t} (`"weibull"`,
#' `"lognormal"`, `"loglogistic"`), linear for those of \eqn{t}
#' (`"normal"`, `"sev"`, `"logistic"`). On such a pair a distribution of the
#' paper's family is a straight line. [autoplot.mrr_fit()] uses both; they
#' serve any ggplot of life data as well.
#'
#' @param paper The paper: one of `"weibull"`, `"lognormal"`,
#'   `"loglogistic"`, `"normal"`, `"sev"`, `"logistic"`.
#' @param name The axis title.
#' @param breaks,labels As for [ggplot2::scale_y_continuous()]; the
#'   defaults are ticks at 1-2-5 steps in the tails and every 10 % between
#'   (and at 63.2 % on the papers of the extreme-value distribution, where
#'   the Weibull `eta` is read), labelled in percent; on the time axis
#'   1-2-5 steps per decade (fewer over many decades) with plain numbers.
#' @param ... Further arguments of [ggplot2::scale_y_continuous()] or
#'   [ggplot2::scale_x_continuous()], such as `limits` (unreliabilities as
#'   fractions for the y scale) or `expand`.
#' @return A ggplot2 scale.
#' @md
#' @examples
#' if (requireNamespace("ggplot2", quietly = TRUE)) {
#'   d <- data.frame(t = c(32, 55, 71, 90, 130), F = medianRank(rep(1, 5)))
#'   ggplot2::ggplot(d, ggplot2::aes(t, F)) +
#'     ggplot2::geom_point() +
#'     scale_x_life("weibull") +
#'     scale_y_probability("weibull")
#' }
#' @export
scale_y_probability <- function(paper = "weibull", name = "Unreliability (%)",
                                breaks = NULL, labels = NULL, ...) {
  need_ggplot2()
  fam <- family_of(check_paper(paper))
  if (is.null(breaks)) breaks <- function(limits) probability_breaks(limits, fam)
  if (is.null(labels)) labels <- percent_labels
  ggplot2::scale_y_continuous(name = name, transform = probability_transform(fam),
                              breaks = breaks, labels = labels, minor_breaks = NULL, ...)
}

#' @rdname scale_y_probability
#' @export
scale_x_life <- function(paper = "weibull", name = ggplot2::waiver(), breaks = NULL,
                         labels = NULL, ...) {
  need_ggplot2()
  fam <- family_of(check_paper(paper))
  if (is.null(labels)) labels <- life_labels
  if (family_positive(fam)) {
    if (is.null(breaks)) breaks <- life_breaks
    ggplot2::scale_x_continuous(name = name, transform = "log10", breaks = breaks,
                                labels = labels, minor_breaks = life_minor_breaks, ...)
  } else {
    if (is.null(breaks)) breaks <- ggplot2::waiver()
    ggplot2::scale_x_continuous(name = name, breaks = breaks, labels = labels, ...)
  }
}

# The paper's transformation: unreliability to the standard quantile.
probability_transform <- function(fam) {
  scales::trans_new(paste0("probability-", fam$name),
                    transform = function(p) family_axis(fam, p),
                    inverse = function(y) family_unreliability(fam, y),
                    domain = c(0, 1))
}

# Ticks (fractions) within `limits`: 1-2-5 steps below 10 % (every decade
# only when they span more than three), every 10 % to 90 % (with the
# paper's reference unreliability, or 60 %), then 95 %, 99 %, 99.9 % ...
probability_breaks <- function(limits, fam) {
  limits <- limits[is.finite(limits)]
  if (length(limits) < 2L) return(numeric())
  lo <- max(min(limits), 1e-12)
  hi <- min(max(limits), 1 - 1e-12)
  k <- seq(floor(log10(lo)), -2)
  low <- as.vector(outer(if (length(k) > 3L) 1 else c(1, 2, 5), 10^k))
  mid <- c(1:5, 7:9) / 10
  mid <- c(mid, if (is.null(fam$reference)) 0.6 else signif(fam$reference, 3))
  high <- c(0.95, 1 - 10^-seq(2, max(2, ceiling(-log10(1 - hi)))))
  at <- sort(unique(signif(c(low, mid, high), 12)))
  at[at >= lo * (1 - 1e-9) & at <= hi + 1e-9 * (1 - hi)]
}

percent_labels <- function(p) {
  vapply(100 * p, function(v) {
    if (is.na(v)) NA_character_
    else format(signif(v, 6), scientific = FALSE, trim = TRUE, drop0trailing = TRUE)
  }, character(1))
}

# Time ticks on a log axis: 1-2-5 steps per decade, 1-3 steps or decades
# (every k-th) over wide ranges, a linear sequence over narrow ones.
life_breaks <- function(limits) {
  limits <- limits[is.finite(limits) & limits > 0]
  if (length(limits) < 2L) return(numeric())
  lim <- range(limits)
  k <- seq(floor(log10(lim[1])), ceiling(log10(lim[2])))
  level <- function(steps, every = 1) {
    at <- sort(as.vector(outer(steps, 10^k[k %% every == 0])))
    at[at >= lim[1] * (1 - 1e-9) & at <= lim[2] * (1 + 1e-9)]
  }
  at <- level(c(1, 2, 5))
  if (length(at) > 5L) at <- level(c(1, 3))
  every <- 1
  while (length(at) > 5L) {
    at <- level(1, every)
    every <- every + 1
  }
  if (length(at) < 3L) {
    linear <- pretty(lim, 4)
    linear <- linear[linear >= lim[1] & linear <= lim[2]]
    if (length(linear) > length(at)) at <- linear
  }
  at
}

# Minor ticks at every digit of each decade (every decade over wide ranges).
life_minor_breaks <- function(limits) {
  limits <- limits[is.finite(limits) & limits > 0]
  if (length(limits) < 2L) return(numeric())
  lim <- range(limits)
  k <- seq(floor(log10(lim[1])), ceiling(log10(lim[2])))
  at <- as.vector(outer(if (length(k) > 5L) 1 else 1:9, 10^k))
  at[at >= lim[1] & at <= lim[2]]
}

life_labels <- function(t) {
  vapply(t, function(v) {
    if (is.na(v)) NA_character_
    else format(signif(v, 6), big.mark = ",", scientific = FALSE, trim = TRUE,
                drop0trailing = TRUE)
  }, character(1))
}

# --- autoplot() -----------------------------------------------------------------

#' Probability plots with ggplot2
#'
#' Methods of [ggplot2::autoplot()] for fits from [mrr()] and [mlfit()],
#' fits by group ([life_fits]) and results of [pivotal()]: the failures at
#' their median ranks on probability paper, the suspensions as ticks along
#' the time axis ([ggplot2::geom_rug()]), the fitted distribution, and
#' confidence bounds as a shaded band with dashed edges. The paper is made
#' of [scale_y_probability()] and [scale_x_life()], so further layers,
#' scales, facets and themes are added as to any ggplot; the plot's own
#' data are the failures, with columns `time` and `unreliability` (and the
#' group), mapped to `x` and `y`.
#'
#' The default paper is that of the fit's distribution, on which the fit
#' is a straight line; on another paper it is drawn as the curve it is. A
#' single fit of a distribution with a threshold is drawn against
#' \eqn{t - t_0}{t - t0}, where it is a straight line; the axis title says
#' so. Fits by group are drawn in one panel per group (`facet = TRUE`) or
#' together, each in its own colour (`facet = FALSE`), against \eqn{t}.
#'
#' The unreliability axis spans 1 % to 99 %, widened to the data and the
#' bounds; the time axis the data, the line and the bounds.
#'
#' @param object A fit from [mrr()] or [mlfit()], a `"life_fits"` object,
#'   a result of [pivotal()], or results of `pivotal()` by group.
#' @param bounds `NULL`, or bounds for the fit: a result of [pivotal()] for
#'   it, or a data frame from [bounds()] (bounds on life at `p`, drawn
#'   across the unreliability axis, or on reliability at `time`, drawn
#'   across the time axis). For fits by group, the result of `pivotal()` or
#'   `bounds()` on them, or a list with one element (or `NULL`) per group.
#' @param paper The probability paper (see [scale_y_probability()]); `NULL`
#'   for the paper of the fit's distribution.
#' @param facet For fits by group: one panel per group (`TRUE`) or all in
#'   one (`FALSE`).
#' @param ... Not used (an error if given).
#' @return A ggplot object.
#' @name autoplot.mrr_fit
#' @md
#' @examples
#' if (requireNamespace("ggplot2", quietly = TRUE)) {
#'   fit <- mrr(Surv(distance, status) ~ 1, data = shock_absorber)
#'   ggplot2::autoplot(fit)
#'
#'   # pivotal bounds; the same fit on lognormal paper, where it is a curve
#'   piv <- pivotal(fit, S = 2000, seed = 1, p = c(1:9 / 100, 1:9 / 10))
#'   ggplot2::autoplot(piv)
#'   ggplot2::autoplot(fit, paper = "lognormal")
#'
#'   # maximum likelihood with bounds on reliability, a theme added
#'   ml <- mlfit(Surv(distance, status) ~ 1, data = shock_absorber)
#'   ggplot2::autoplot(ml, bounds = bounds(ml, time = seq(6000, 30000, by = 1000))) +
#'     ggplot2::theme_bw()
#'
#'   # by group, one panel each
#'   fits <- mlfit(Surv(distance, status) ~ failure_mode == "mode_1",
#'                 data = shock_absorber)
#'   ggplot2::autoplot(fits, bounds = bounds(fits, p = c(0.01, 0.1, 0.5)))
#' }
NULL

#' @rdname autoplot.mrr_fit
#' @exportS3Method ggplot2::autoplot
autoplot.mrr_fit <- function(object, bounds = NULL, paper = NULL, ...) {
  if (curve_type_asked(...)) return(curve_from(environment(), sys.function(), TRUE, ...))
  check_no_dots(...)
  life_ggplot(list(object), group = NULL, bounds = list(bounds), paper = paper)
}

#' @rdname autoplot.mrr_fit
#' @exportS3Method ggplot2::autoplot
autoplot.ml_fit <- autoplot.mrr_fit

#' @rdname autoplot.mrr_fit
#' @exportS3Method ggplot2::autoplot
autoplot.weibayes_fit <- autoplot.mrr_fit

#' @describeIn autoplot.mrr_fit Failure modes: each mode's points and line
#'   in its own colour on one paper (the system's curve and band are drawn
#'   by [plot.modes_fit()]).
#' @exportS3Method ggplot2::autoplot
autoplot.modes_fit <- function(object, paper = NULL, ...) {
  if (curve_type_asked(...)) return(curve_from(environment(), sys.function(), TRUE, ...))
  check_no_dots(...)
  fits <- Filter(Negate(is.null), object$modes)
  autoplot.life_fits(new_life_fits(fits, group = "mode", rows = NULL, call = NULL, env = NULL,
                                   formula = NULL), paper = paper, facet = FALSE)
}

#' @rdname autoplot.mrr_fit
#' @exportS3Method ggplot2::autoplot
autoplot.mrr_pivotal <- function(object, paper = NULL, ...) {
  check_no_dots(...)
  life_ggplot(list(object$fit), group = NULL, bounds = list(object), paper = paper)
}

#' @rdname autoplot.mrr_fit
#' @exportS3Method ggplot2::autoplot
autoplot.life_fits <- function(object, bounds = NULL, paper = NULL, facet = TRUE, ...) {
  if (curve_type_asked(...)) return(curve_from(environment(), sys.function(), TRUE, ...))
  check_no_dots(...)
  check_flag(facet, "facet")
  if (!is.null(bounds)) {
    if (!is.list(bounds) || (!inherits(bounds, "life_by_group") && length(bounds) != length(object))) {
      stop(sprintf("`bounds` must be a result of pivotal() or bounds() on the fits, or a list with one element (or NULL) per group (%d)",
                   length(object)), call. = FALSE)
    }
    if (inherits(bounds, "life_by_group")) {
      bounds <- lapply(names(object), function(g) bounds[[g]])
    }
  }
  life_ggplot(stats::setNames(unclass(object), names(object)), group = attr(object, "group"),
              bounds = if (is.null(bounds)) vector("list", length(object)) else unclass(bounds),
              paper = paper, facet = facet)
}

#' @rdname autoplot.mrr_fit
#' @exportS3Method ggplot2::autoplot
autoplot.life_by_group <- function(object, paper = NULL, facet = TRUE, ...) {
  check_no_dots(...)
  check_flag(facet, "facet")
  if (!all(vapply(object, inherits, logical(1), "mrr_pivotal"))) {
    stop("`object` must hold results of pivotal() by group; draw bounds() results with autoplot(fits, bounds = )",
         call. = FALSE)
  }
  life_ggplot(lapply(unclass(object), `[[`, "fit"), group = attr(object, "group"),
              bounds = unclass(object), paper = paper, facet = facet)
}

# A band from a pivotal() result or a bounds() data frame for `fit`:
# list(on_life, at, lower, upper), or NULL.
ggplot_band <- function(b, fit) {
  if (is.null(b)) return(NULL)
  if (inherits(b, "mrr_pivotal")) {
    if (!identical(b$fit$dist, fit$dist) || !identical(b$fit$line, fit$line)) {
      stop("`bounds` was computed for another fit", call. = FALSE)
    }
    if (is.null(b$bounds)) {
      stop("`bounds` holds no bounds on life (pivotal() was run with p = NULL)", call. = FALSE)
    }
    b <- b$bounds
  }
  on_life <- is.data.frame(b) && "p" %in% names(b)
  at <- if (on_life) "p" else "time"
  if (!is.data.frame(b) || !all(c(at, "lower", "upper") %in% names(b)) ||
      !all(vapply(b[c(at, "lower", "upper")], is.numeric, logical(1)))) {
    stop("`bounds` must be a result of pivotal() or bounds(): a data frame with columns p (or time), lower and upper",
         call. = FALSE)
  }
  own <- if (on_life) line_life(fit, b$p) else 1 - line_unreliability(fit, b$time)
  if (!is.null(b$estimate) && !isTRUE(all.equal(b$estimate, own, tolerance = 1e-6))) {
    stop("`bounds` was computed for another fit", call. = FALSE)
  }
  list(on_life = on_life, at = b[[at]], lower = b$lower, upper = b$upper)
}

# The unreliabilities a band spans.
band_unreliability <- function(b) {
  if (is.null(b)) NULL else if (b$on_life) b$at else 1 - c(b$lower, b$upper)
}

# The layers' data of each fit on `paper`: failures, suspensions, the
# fitted distribution over `span` of the paper's axis, and the band.
fit_layers <- function(fit, band, fam, shift) {
  keep_x <- function(x) is.finite(x) & (!family_positive(fam) | x > 0)
  d <- plot_units(fit)
  failed <- d$event == 1
  points <- new_data_frame(list(time = d$time[failed] - shift, unreliability = d$rank[failed]))
  susp <- new_data_frame(list(time = d$time[!failed] - shift))
  out <- list(points = points[keep_x(points$time), , drop = FALSE],
              susp = susp[keep_x(susp$time), , drop = FALSE])
  if (!is.null(band)) {
    if (band$on_life) {
      b <- new_data_frame(list(unreliability = band$at, lower = band$lower - shift,
                               upper = band$upper - shift))
      out$life_band <- b[keep_x(b$lower) & keep_x(b$upper) & b$unreliability > 0 &
                           b$unreliability < 1, , drop = FALSE]
    } else {
      b <- new_data_frame(list(time = band$at - shift, low = 1 - band$upper,
                               high = 1 - band$lower))
      out$time_band <- b[keep_x(b$time) & b$low > 0 & b$high < 1, , drop = FALSE]
    }
  }
  out
}

fit_line_layer <- function(fit, band, fam, shift, ylim) {
  d <- plot_units(fit)
  p <- c(d$rank[d$event == 1], band_unreliability(band))
  y <- range(family_axis(fam, p[is.finite(p) & p > 0 & p < 1]))
  ext <- max(0.1 * diff(y), 0.2)
  lim <- family_axis(fam, ylim)
  y <- seq(max(y[1] - ext, lim[1]), min(y[2] + ext, lim[2]), length.out = 201L)
  p <- family_unreliability(fam, y)
  d <- new_data_frame(list(time = line_life(fit, p) - shift, unreliability = p))
  d[is.finite(d$time) & (!family_positive(fam) | d$time > 0), , drop = FALSE]
}

# The subtitle of a fit: its method (and family, on another paper) and
# its parameters.
fit_caption <- function(fit, fam) {
  par <- stats::coef(fit)
  txt <- paste(names(par), "=", life_labels(signif(par, 4)), collapse = ", ")
  if (!is.null(fit$r2)) txt <- sprintf("%s, R2 = %s", txt, format(fit$r2, digits = 4))
  method <- toupper(tidy_entry(fit)$method)
  if (fam$name != fit$dist) method <- paste(method, family_of(fit$dist)$label)
  sprintf("%s: %s", method, txt)
}

# The ggplot of one fit (group NULL) or of fits by group.
life_ggplot <- function(fits, group, bounds, paper, facet = FALSE) {
  need_ggplot2()
  for (f in fits) tidy_entry(f)
  if (is.null(paper)) paper <- family_paper(fits[[1L]]$dist)$name
  fam <- family_of(check_paper(paper))
  single <- is.null(group)
  shift <- if (single) line_t0(fits[[1L]]) else 0
  bands <- Map(ggplot_band, bounds, fits)

  # 1 % to 99 %, widened to the data and the bands
  p <- unlist(Map(function(f, b) c(plot_units(f)$rank, band_unreliability(b)), fits, bands))
  p <- p[is.finite(p) & p > 0 & p < 1]
  ylim <- range(c(0.01, 0.99, p))

  parts <- Map(function(f, b) {
    out <- fit_layers(f, b, fam, shift)
    out$line <- fit_line_layer(f, b, fam, shift, ylim)
    out
  }, fits, bands)
  gcol <- if (single) NULL else group
  layer <- function(what) {
    tabs <- lapply(parts, `[[`, what)
    if (single) return(tabs[[1L]])
    names(tabs) <- names(fits)
    stack_groups(fits, group, tabs)
  }
  points <- layer("points")
  susp <- layer("susp")
  line <- layer("line")
  life_band <- layer("life_band")
  time_band <- layer("time_band")

  # the layers' mappings, coloured by group for fits by group
  with_group <- function(m, what) {
    if (single) return(m)
    extra <- switch(what, colour = ggplot2::aes(colour = .data[[gcol]]),
                    fill = ggplot2::aes(fill = .data[[gcol]]))
    m[names(extra)] <- extra
    m
  }
  aes <- function(...) with_group(ggplot2::aes(...), "colour")
  aes_fill <- function(...) with_group(ggplot2::aes(...), "fill")
  .data <- ggplot2::.data
  line_col <- if (single) list(colour = "#1f5fa8") else list()
  band_fill <- if (single) list(fill = "#1f5fa8") else list()
  geom <- function(fun, data, mapping, ...) {
    do.call(fun, c(list(data = data, mapping = mapping, inherit.aes = FALSE), list(...)))
  }

  g <- ggplot2::ggplot(points, aes(x = .data$time, y = .data$unreliability))
  if (!is.null(life_band) && nrow(life_band)) {
    g <- g + do.call(geom, c(list(ggplot2::geom_ribbon, life_band,
                                  aes_fill(y = .data$unreliability, xmin = .data$lower,
                                           xmax = .data$upper),
                                  orientation = "y", alpha = 0.18), band_fill)) +
      do.call(geom, c(list(ggplot2::geom_path, life_band,
                           aes(x = .data$lower, y = .data$unreliability), linetype = 2),
                      line_col)) +
      do.call(geom, c(list(ggplot2::geom_path, life_band,
                           aes(x = .data$upper, y = .data$unreliability), linetype = 2),
                      line_col))
  }
  if (!is.null(time_band) && nrow(time_band)) {
    g <- g + do.call(geom, c(list(ggplot2::geom_ribbon, time_band,
                                  aes_fill(x = .data$time, ymin = .data$low, ymax = .data$high),
                                  alpha = 0.18), band_fill)) +
      do.call(geom, c(list(ggplot2::geom_path, time_band,
                           aes(x = .data$time, y = .data$low), linetype = 2), line_col)) +
      do.call(geom, c(list(ggplot2::geom_path, time_band,
                           aes(x = .data$time, y = .data$high), linetype = 2), line_col))
  }
  g <- g + do.call(geom, c(list(ggplot2::geom_path, line,
                                aes(x = .data$time, y = .data$unreliability), linewidth = 0.9),
                           line_col))
  if (nrow(susp)) {
    g <- g + geom(ggplot2::geom_rug, susp, aes(x = .data$time), sides = "b",
                  length = ggplot2::unit(0.025, "npc"))
  }
  g <- g + geom(ggplot2::geom_point, points, aes(x = .data$time, y = .data$unreliability))

  xname <- fits[[1L]]$xname
  xlab <- if (shift != 0) sprintf("%s - t0  (t0 = %s)", xname, life_labels(signif(shift, 4)))
          else xname
  g <- g + scale_x_life(paper, name = xlab) +
    scale_y_probability(paper, limits = ylim) +
    ggplot2::labs(title = sprintf("%s probability plot", cap_first(fam$label)),
                  subtitle = if (single) fit_caption(fits[[1L]], fam))
  if (!single && facet) {
    # the panels name the groups: no legend
    g <- g + ggplot2::facet_wrap(ggplot2::vars(.data[[gcol]]), labeller = ggplot2::label_both) +
      ggplot2::theme(legend.position = "none")
  }
  g
}

cap_first <- function(s) paste0(toupper(substring(s, 1L, 1L)), substring(s, 2L))
