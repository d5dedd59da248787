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
#' @param paper The paper: one of `r doc_families("papers")`.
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
#'
#'   # failure modes with the system, and every family of fit_all()
#'   modes <- mlfit(Surv(distance, failure_mode) ~ 1, data = shock_absorber)
#'   ggplot2::autoplot(modes)
#'   cmp <- fit_all(Surv(distance, status) ~ 1, data = shock_absorber)
#'   ggplot2::autoplot(cmp, which = 1:4)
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

#' @describeIn autoplot.mrr_fit A mixture of two ([mixture_fit]) or a
#'   limited failure population ([lfp_fit]): the failures at their median
#'   ranks and the fitted distribution on the family's paper (a mixture
#'   with its two components dashed and dotted; a limited failure
#'   population with its share \eqn{p} that can fail dashed), as their
#'   `plot()` methods draw them. Neither has bounds drawn.
#' @exportS3Method ggplot2::autoplot
autoplot.mixture_fit <- function(object, ...) {
  if (curve_type_asked(...)) return(curve_from(environment(), sys.function(), TRUE, ...))
  check_no_dots(...)
  population_ggplot(object)
}

#' @rdname autoplot.mrr_fit
#' @exportS3Method ggplot2::autoplot
autoplot.lfp_fit <- autoplot.mixture_fit

#' @describeIn autoplot.mrr_fit Failure modes: each mode's points and line
#'   in its own colour on one paper (that of the first mode's family), and
#'   the system's distribution, all modes acting, in black with its band
#'   (bounds on reliability along the time axis) in grey, as
#'   [plot.modes_fit()] draws them. Where a mode has no fit, the system has
#'   no estimate and only the modes are drawn.
#' @param band For a fit of failure modes: the bounds of the system's band,
#'   `"fisher"`, `"lr"` (a profile per point of the band: slower) or
#'   `"none"`; `NULL` for `"fisher"` for fits by maximum likelihood and
#'   none for fits by rank regression, which have no system bounds.
#' @param conf For a fit of failure modes: the band's confidence.
#' @exportS3Method ggplot2::autoplot
autoplot.modes_fit <- function(object, band = NULL, conf = 0.9, paper = NULL, ...) {
  if (curve_type_asked(...)) return(curve_from(environment(), sys.function(), TRUE, ...))
  check_no_dots(...)
  band <- if (is.null(band)) {
    if (object$method == "ml") "fisher" else "none"
  } else choose_arg(band, "band", c("fisher", "lr", "none"))
  if (band != "none" && object$method != "ml") {
    stop("rank-regression fits of the modes give no system band: use band = \"none\", or mlfit()",
         call. = FALSE)
  }
  check_conf(conf, "conf")
  fits <- Filter(Negate(is.null), object$modes)
  if (!length(fits)) stop("`object` holds no fitted mode to plot", call. = FALSE)
  system <- if (all(is.na(object$errors))) list(object = object, band = band, conf = conf)
  life_ggplot(fits, group = "mode", bounds = vector("list", length(fits)), paper = paper,
              facet = FALSE, system = system)
}

#' @describeIn autoplot.mrr_fit The families of [fit_all()]: one panel per
#'   fitted family, best first, each with the data and its fitted
#'   distribution. The panels share one paper (ggplot2's panels share their
#'   scales), by default that of the best family, on which the others are
#'   the curves they are; [plot.life_comparison()] draws each family on
#'   its own paper.
#' @param which For [fit_all()] results: the families to draw, by name or
#'   position in the table's order; by default all that were fitted.
#' @exportS3Method ggplot2::autoplot
autoplot.life_comparison <- function(object, which = NULL, paper = NULL, ...) {
  check_no_dots(...)
  fits <- comparison_fits(object)
  if (!is.null(which)) {
    if ((!is.character(which) && !is.numeric(which)) || anyNA(which) ||
        (is.character(which) && !all(which %in% names(fits))) ||
        (is.numeric(which) && !all(which >= 1 & which <= length(fits) & which == trunc(which)))) {
      stop(sprintf("`which` must name fitted families (%s) or give their positions",
                   paste(names(fits), collapse = ", ")), call. = FALSE)
    }
    fits <- fits[which]
  }
  fits <- Filter(Negate(is.null), fits)
  # the families without a location-scale form have no line on a shared
  # paper: plot() draws each on its own
  own <- vapply(fits, inherits, TRUE, "theta_fit")
  fits <- fits[!own]
  if (!length(fits)) stop("`object` holds no fitted location-scale family to plot", call. = FALSE)
  names(fits) <- vapply(fits, function(f) cap_first(family_of(f$dist)$label), character(1))
  method <- if (identical(attr(object, "method"), "mrr")) "rank regression" else "maximum likelihood"
  life_ggplot(fits, group = "family", bounds = vector("list", length(fits)), paper = paper,
              facet = TRUE, subtitle = sprintf("Fits by %s, best first%s", method,
                                               if (any(own)) " (location-scale families)" else ""))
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

# The layers' data of each fit on `paper`: failures, suspensions, the
# fitted distribution over `span` of the paper's axis, and the band.
fit_layers <- function(fit, band, fam, shift, ylim) {
  keep_x <- function(x) is.finite(x) & (!family_positive(fam) | x > 0)
  d <- plot_units(fit)
  failed <- d$event == 1
  # failures at the threshold, which the log axis of t - t0 cannot show
  edge <- failed & off_axis(fam$name, d$time, shift)
  points <- new_data_frame(list(time = d$time[failed & !edge] - shift,
                                unreliability = d$rank[failed & !edge]))
  susp <- new_data_frame(list(time = d$time[!failed] - shift))
  out <- list(points = points[keep_x(points$time), , drop = FALSE],
              susp = susp[keep_x(susp$time), , drop = FALSE],
              edge = d$rank[edge])
  if (!is.null(band)) {
    if (band$on_life) {
      b <- new_data_frame(list(unreliability = band$at, lower = band$lower - shift,
                               upper = band$upper - shift))
      out$life_band <- b[keep_x(b$lower) & keep_x(b$upper) & b$unreliability > 0 &
                           b$unreliability < 1, , drop = FALSE]
    } else {
      b <- new_data_frame(list(time = band$at - shift, low = 1 - band$upper,
                               high = 1 - band$lower))
      b <- b[keep_x(b$time) & b$low > 0 & b$high < 1, , drop = FALSE]
      # within the unreliability axis, as the line is
      b$low <- pmin(pmax(b$low, ylim[1]), ylim[2])
      b$high <- pmin(pmax(b$high, ylim[1]), ylim[2])
      out$time_band <- b
    }
  }
  out
}

# The fitted distribution over its span within `ylim` (fractions), from
# the first failure (or unit) to the last unit and over the band, as in
# the base plot.
fit_line_layer <- function(curve, fam) {
  d <- new_data_frame(list(time = curve$x, unreliability = paper_p(fam$name, curve$y)))
  d[is.finite(d$time), , drop = FALSE]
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

# The ggplot of one fit (group NULL) or of fits by group, in panels
# (`facet`) or in colours; `system` (the modes_fit, its band and level)
# adds the system's line and band to the modes' plot.
life_ggplot <- function(fits, group, bounds, paper, facet = FALSE, system = NULL,
                        subtitle = NULL) {
  need_ggplot2()
  for (f in fits) tidy_entry(f)
  if (is.null(paper)) paper <- family_paper(fits[[1L]]$dist)$name
  fam <- family_of(check_paper(paper))
  single <- is.null(group)
  shift <- if (single) line_t0(fits[[1L]]) else 0
  bands <- Map(as_band, bounds, fits)

  # 1 % to 99 %, widened to the data and the bands
  p <- unlist(Map(function(f, b) c(plot_units(f)$rank, b$p), fits, bands))
  p <- p[is.finite(p) & p > 0 & p < 1]
  ylim <- range(c(0.01, 0.99, p))

  # each fit's line over its span, and its band carried on to the line's ends
  parts <- Map(function(f, b) {
    span <- fit_span(f, fam$name, family_axis(fam, ylim), b)
    curve <- fit_curve(f, fam$name, shift, span)
    out <- fit_layers(f, widen_band(b, f, fam$name, shift, span, curve), fam, shift, ylim)
    out$line <- fit_line_layer(curve, fam)
    out
  }, fits, bands)
  gcol <- if (single) NULL else group
  # the groups in the fits' order, in the panels and the colour legend
  levels <- c(names(fits), if (!is.null(system)) "system")
  layer <- function(what) {
    tabs <- lapply(parts, `[[`, what)
    if (single) return(tabs[[1L]])
    names(tabs) <- names(fits)
    out <- stack_groups(fits, group, tabs)
    if (!is.null(out)) out[[gcol]] <- factor(out[[gcol]], levels = levels)
    out
  }
  points <- layer("points")
  if (is.null(points)) {
    points <- new_data_frame(list(time = numeric(), unreliability = numeric()))
    if (!single) points[[gcol]] <- factor(character(), levels = levels)
  }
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
  if (!is.null(system)) {
    sys <- system_layers(system, fam, ylim, gcol, levels)
    if (!is.null(sys$band)) {
      g <- g + geom(ggplot2::geom_ribbon, sys$band,
                    ggplot2::aes(x = .data$time, ymin = .data$low, ymax = .data$high),
                    fill = "grey30", alpha = 0.18)
    }
    g <- g + geom(ggplot2::geom_path, sys$line,
                  aes(x = .data$time, y = .data$unreliability), linewidth = 1.2)
    subtitle <- sprintf("System, all modes acting: the black line%s",
                        if (is.null(sys$band)) "" else paste(",", sys$label, "in grey"))
  }
  g <- g + do.call(geom, c(list(ggplot2::geom_path, line,
                                aes(x = .data$time, y = .data$unreliability), linewidth = 0.9),
                           line_col))
  if (!is.null(susp) && nrow(susp)) {
    g <- g + geom(ggplot2::geom_rug, susp, aes(x = .data$time), sides = "b",
                  length = ggplot2::unit(0.025, "npc"))
  }
  g <- g + geom(ggplot2::geom_point, points, aes(x = .data$time, y = .data$unreliability))
  edge <- if (single) parts[[1L]]$edge else numeric()
  if (length(edge)) {
    # at the left end of the rest, with an arrow to the axis
    x <- c(points$time, line$time, life_band$lower, time_band$time)
    x <- range(x[is.finite(x) & x > 0])
    from <- x[1] * (x[2] / x[1])^0.035
    marks <- new_data_frame(list(time = rep(from, length(edge)), end = rep(x[1], length(edge)),
                                 unreliability = edge))
    g <- g + geom(ggplot2::geom_segment, marks,
                  ggplot2::aes(x = .data$time, xend = .data$end, y = .data$unreliability,
                               yend = .data$unreliability),
                  arrow = ggplot2::arrow(length = ggplot2::unit(0.08, "inches"))) +
      geom(ggplot2::geom_point, marks, ggplot2::aes(x = .data$time, y = .data$unreliability))
  }

  xname <- fits[[1L]]$xname
  xlab <- if (shift != 0) sprintf("%s - t0  (t0 = %s)", xname, life_labels(signif(shift, 4)))
          else xname
  g <- g + scale_x_life(paper, name = xlab) +
    scale_y_probability(paper, limits = ylim) +
    ggplot2::labs(title = sprintf("%s probability plot", cap_first(fam$label)),
                  subtitle = if (single) {
                    paste0(fit_caption(fits[[1L]], fam),
                           if (length(edge)) sprintf("\n%s at t0: at the left edge, with an arrow",
                                                     count_of(length(edge), "failure")))
                  } else subtitle)
  if (!is.null(system)) {
    modes <- names(fits)
    g <- g + ggplot2::scale_colour_manual(
      values = c(stats::setNames(scales::hue_pal()(length(modes)), modes), system = "black"),
      breaks = levels)
  }
  if (!single && facet) {
    # the panels name the groups: no legend
    labeller <- if (identical(group, "family")) ggplot2::label_value else ggplot2::label_both
    g <- g + ggplot2::facet_wrap(ggplot2::vars(.data[[gcol]]), labeller = labeller) +
      ggplot2::theme(legend.position = "none")
  }
  g
}

# The system's line and band of a modes_fit over the unreliabilities
# `ylim` (fractions): the line from the system's life at ylim[1] to that at
# ylim[2], the band (bounds on reliability on a grid of times) within them.
system_layers <- function(system, fam, ylim, gcol, levels) {
  x <- system$object
  fits <- system_fits(x)
  ends <- system_quantile(fits, ylim)
  log_x <- family_positive(fam)
  grid <- function(n) {
    if (log_x) exp(seq(log(ends[1]), log(ends[2]), length.out = n))
    else seq(ends[1], ends[2], length.out = n)
  }
  tag <- function(d) {
    d[[gcol]] <- factor(rep("system", nrow(d)), levels = levels)
    d
  }
  t <- grid(201L)
  p <- pmin(pmax(-expm1(system_log_survivor(fits, t)), ylim[1]), ylim[2])
  out <- list(line = tag(new_data_frame(list(time = t, unreliability = p))))
  if (system$band != "none") {
    t <- grid(41L)
    b <- bounds(x, time = t, conf = system$conf, method = system$band)
    out$band <- new_data_frame(list(time = t, low = pmin(pmax(1 - b$upper, ylim[1]), ylim[2]),
                                    high = pmin(pmax(1 - b$lower, ylim[1]), ylim[2])))
    out$label <- band_label(system$conf, system$band, "two")
  }
  out
}

cap_first <- function(s) paste0(toupper(substring(s, 1L, 1L)), substring(s, 2L))
