# Probability plots of life-distribution fits: new plots, overlays, bands
# and suspension marks. The papers and axes are in plot_paper.R, the
# legend in plot_legend.R.

#' Probability plot of a life-distribution fit
#'
#' Draws the failures at their median ranks on probability paper with the
#' fitted distribution and, when given bounds, their confidence band. The
#' paper is that of the fit's family by default (Weibull paper for a
#' Weibull fit, lognormal paper for a lognormal fit ...); `paper` draws a
#' fit on any other. On the papers of families on \eqn{\ln t}{ln t}
#' (Weibull, lognormal, loglogistic) the time axis is logarithmic; on those
#' of families on \eqn{t}{t} (normal, smallest extreme value, logistic) it
#' is linear and may run through zero to negative values. The
#' unreliability axis is labelled in percent; a reference line marks the
#' unreliability where the paper has one that means something (63.2 % on
#' Weibull paper, where the life is the scale \eqn{\eta}{eta}). A fit with
#' a threshold (such as a three-parameter Weibull) is drawn against
#' \eqn{t - t_0}{t - t0}, where it is a straight line; the axis label says
#' so.
#'
#' The line runs over the time of the data, from the first failure to the
#' last unit, a little beyond at each end. Suspensions are marked by ticks
#' standing inside the frame on the time axis, one row per fit, with the
#' number of units where several share a time (where the counts would
#' crowd, the largest are written). A failure at the threshold of a fit
#' drawn against \eqn{t - t_0}{t - t0}, where a logarithmic axis has no
#' place for it (a two-parameter exponential's threshold is its first
#' failure), is drawn at the left edge of the frame with an arrow, and the
#' axes are scaled to the other units.
#'
#' **Overlays.** `plot(fit2, add = TRUE)` draws a second fit on the plot
#' on the current device, on its paper and scales, and adds its rows to the
#' plot's legend; when the fit is of the same data as a fit already drawn
#' (say, the ML fit of the data of a rank-regression plot), only its line
#' and band are new and only they are drawn. `lines(fit2)` draws the
#' distribution alone and adds a row for it to the plot's legend, where the
#' plot has one (`legend = FALSE` leaves the legend as it is). A
#' distribution that is not a straight line on the paper is drawn as the
#' curve it is. Fits added without a colour take the next one of a
#' palette.
#'
#' **Bounds.** `bounds` is the result of [pivotal()] for the fit, or a data
#' frame of bounds on life with columns `p`, `lower` and `upper` (and
#' optionally `estimate`, which must then be the fit's own life at `p`), as
#' [bounds()] returns; a data frame with a column `time` in place of `p`
#' holds bounds on the reliability at those times and is drawn as a band
#' across the time axis. The legend gives the band's level and method
#' ("90 % LR bounds", "90 % pivotal bounds"), read from the pivotal result
#' or from the data frame's attributes `conf`, `method` and `sides` where it
#' has them. The band covers the unreliabilities (or times) of the bounds;
#' between them it is interpolated smoothly on the paper's scales (a
#' monotone spline of the bound's time against the paper's ordinate), which
#' follows the bounds closely where they are a few steps of the paper
#' apart, such as the ten default values of [pivotal()]. Where the line
#' runs beyond the bounds' range (below 1 %, say, with many units), the
#' band is carried on to the line's ends by computing the bounds there
#' with the same settings: for a [pivotal()] result (with its seed and
#' number of samples, so the same simulation), and for the results of
#' [bounds()] on maximum-likelihood and Weibayes fits. A data frame of
#' other bounds is drawn over its own range. For a band that is exact all
#' along, compute the bounds on a finer grid.
#'
#' @param x A fit from [mrr()] or [mlfit()] (or, for `plot.mrr_pivotal()`,
#'   a result of [pivotal()], which is drawn with its fit).
#' @param bounds `NULL`, or bounds for the fit `x`: see Bounds.
#' @param add `FALSE` for a new plot; `TRUE` to draw on the probability
#'   plot on the current device, on its paper and scales.
#' @param paper The probability paper, one of `r doc_families("papers")`;
#'   `NULL` for that of the fit's family. Only for a new plot.
#' @param xlim Range of the time axis, in the units of the data (of
#'   \eqn{t - t_0}{t - t0} for a fit with a threshold); `NULL` for the
#'   range of the data and the line. Only for a new plot.
#' @param ylim Range of the unreliability axis **in percent**, as the axis
#'   is labelled (as `xlim` is in the units of the time axis):
#'   `c(0.1, 99.9)` runs from 0.1 % to 99.9 %. `NULL` for 1 % to 99 %,
#'   widened to the data, the bounds and the start of the line. A range
#'   below 1 % that holds none of the failures, such as
#'   `c(0.001, 0.999)` (fractions taken for percent), is an error that
#'   says so. Only for a new plot.
#' @param main,xlab,ylab Title and axis labels; `NULL` for the defaults (the
#'   time axis is named after the data). Only for a new plot.
#' @param col,pch Colour and symbol of the failures (for `lines()`, the
#'   colour of the line). `NULL` takes black dots for a new plot and the next
#'   colour and symbol of a palette for an overlay.
#' @param line_col Colour of the fitted line; `NULL` for the palette.
#' @param band_col Fill colour of the confidence band; `NULL` for a light
#'   shade of `line_col`.
#' @param legend For a new plot: `TRUE` for a legend in the corner of the
#'   plot that has fewest points and lines in it, `FALSE` or `NULL` for
#'   none, or a position keyword of [graphics::legend()] such as
#'   `"topleft"`. A plot too small to hold the legend clear of most of it
#'   gets none. For an overlay (`add = TRUE`, `lines()`): `TRUE` to add the
#'   new rows to the plot's legend (or, on a plot without one, for
#'   `add = TRUE`, to draw one), `FALSE` to leave the legend as it is.
#' @param label The name of the fit's line in the legend, in place of its
#'   method and family ("ML Weibull"): to tell apart overlays of fits of
#'   the same kind, such as two lots.
#' @param ... Further graphical parameters for the points, such as `cex`
#'   (for `lines()`, for the line).
#' @return `x`, invisibly.
#' @md
#' @examples
#' fit <- with(shock_absorber, mrr(distance, status))
#' plot(fit)
#'
#' piv <- pivotal(fit, S = 2000, seed = 1)
#' plot(fit, bounds = piv)
#'
#' # the maximum-likelihood fit of the same data over the rank regression:
#' # its line joins the plot and its legend
#' ml <- with(shock_absorber, mlfit(distance, status))
#' plot(fit)
#' lines(ml)
#'
#' # the lognormal fit on Weibull paper, where it is a curve, with its band
#' logn <- with(shock_absorber, mlfit(distance, status, dist = "lognormal"))
#' plot(fit, ylim = c(0.1, 99))
#' plot(logn, bounds = bounds(logn, p = c(0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 0.8)),
#'      add = TRUE)
#'
#' # any fit on any paper: the Weibull fit on lognormal paper
#' plot(fit, paper = "lognormal", xlim = c(2000, 1e5), legend = "topleft")
#'
#' # two fits of one kind, named in the legend
#' m1 <- with(shock_absorber, mlfit(distance, failure_mode == "mode_1"))
#' m2 <- with(shock_absorber, mlfit(distance, failure_mode == "mode_2"))
#' plot(m1, label = "ML Weibull, mode 1")
#' plot(m2, add = TRUE, label = "ML Weibull, mode 2")
#' @export
plot.mrr_fit <- function(x, bounds = NULL, add = FALSE, paper = NULL, xlim = NULL,
                         ylim = NULL, main = NULL, xlab = NULL, ylab = NULL,
                         col = NULL, pch = NULL, line_col = NULL, band_col = NULL,
                         legend = TRUE, label = NULL, ...) {
  if (curve_type_asked(...)) return(curve_from(environment(), sys.function(), FALSE, ...))
  plot_fits(list(x), bounds = list(bounds), add = add, paper = paper, xlim = xlim,
            ylim = ylim, main = main, xlab = xlab, ylab = ylab, col = col, pch = pch,
            line_col = line_col, band_col = band_col, legend = legend,
            line_labels = check_label(label), ...)
  invisible(x)
}

#' @rdname plot.mrr_fit
#' @param lwd,lty Width and type of the line.
#' @importFrom graphics lines
#' @export
lines.mrr_fit <- function(x, col = NULL, lwd = 2, lty = 1, legend = TRUE, label = NULL, ...) {
  check_fit_fields(x, "x")
  label <- check_label(label)
  if (!isTRUE(legend) && !isFALSE(legend)) {
    stop("`legend` must be TRUE or FALSE for lines()", call. = FALSE)
  }
  st <- current_paper()
  if (is.null(st)) {
    # not on one of our papers: the fit's own paper, in plain time
    if (grDevices::dev.cur() == 1L) {
      stop("`lines()` needs a plot on the current device; draw one with plot() first",
           call. = FALSE)
    }
    paper <- fit_paper(x)
    if (!identical(isTRUE(graphics::par("xlog")), paper_log(paper))) {
      stop(sprintf("`lines()` needs a plot with a %s time axis for this fit; draw one with plot()",
                   if (paper_log(paper)) "logarithmic" else "linear"), call. = FALSE)
    }
    st <- list(paper = paper, shift = 0, fits = 0L)
  }
  if (is.null(col)) col <- fit_colours(st$fits + 1L)
  usr <- graphics::par("usr")
  curve <- fit_curve(x, st$paper, st$shift, fit_span(x, st$paper, usr[3:4]))
  if (length(curve$x)) graphics::lines(curve$x, curve$y, col = col, lwd = lwd, lty = lty, ...)
  if (!is.null(st$usr)) {
    st$fits <- st$fits + 1L
    st$obstacles <- rbind(st$obstacles, curve_obstacles(curve, st$paper))
    if (legend) {
      st <- extend_legend(st, list(legend_row(if (is.null(label)) fit_method(x) else label,
                                              more = fit_legend(x), lty = lty, lwd = lwd,
                                              col = col)))
    }
    st$usr <- graphics::par("usr")
    keep_paper(st)
  }
  invisible(x)
}

#' @rdname plot.mrr_fit
#' @export
lines.ml_fit <- function(x, ...) lines.mrr_fit(x, ...)

# Draws one or several fits on one probability paper: the work of plot(),
# plot(add = TRUE) and of plots of grouped fits (one fit per group, with
# `labels` naming the groups; `line_labels` names the lines in place of
# their method). Reads only the fields dist, line, data (time, event,
# rank), n, failures, xname and parameters of each fit (and r2 where there
# is one).
#
# The steps: the ranges (from the data, the bounds and the lines), the
# layers of each fit in the plot's coordinates, the paper, then the
# bands, lines, suspensions and points, the titles and the legend.
plot_fits <- function(fits, labels = NULL, bounds = NULL, add = FALSE, paper = NULL,
                      xlim = NULL, ylim = NULL, main = NULL, xlab = NULL, ylab = NULL,
                      col = NULL, pch = NULL, line_col = NULL, band_col = NULL,
                      legend = TRUE, line_labels = NULL, ...) {
  if (!is.list(fits) || !length(fits)) stop("`fits` must be a list of fits", call. = FALSE)
  single <- length(fits) == 1L
  for (f in fits) check_fit_fields(f, if (single) "x" else "fits")
  if (!is.null(labels) && length(labels) != length(fits)) {
    stop(sprintf("`labels` must have one element per fit (%d)", length(fits)), call. = FALSE)
  }
  if (!is.logical(add) || length(add) != 1L || is.na(add)) {
    stop("`add` must be TRUE or FALSE", call. = FALSE)
  }
  legend <- check_legend_arg(legend)
  if (is.null(bounds)) bounds <- vector("list", length(fits))
  if (!is.list(bounds) || length(bounds) != length(fits)) {
    stop(sprintf("`bounds` must be a list with one element (or NULL) per fit (%d)", length(fits)),
         call. = FALSE)
  }
  bands <- Map(as_band, bounds, fits)

  if (add) {
    new_only <- list(paper = paper, xlim = xlim, ylim = ylim, main = main, xlab = xlab,
                     ylab = ylab)
    given <- names(Filter(Negate(is.null), new_only))
    if (length(given)) {
      stop(sprintf("%s set%s up a new plot; with `add = TRUE` the plot keeps its own",
                   paste0("`", given, "`", collapse = ", "), if (length(given) == 1L) "s" else ""),
           call. = FALSE)
    }
    st <- current_paper()
    if (is.null(st)) {
      stop("`add = TRUE` needs a probability plot of a fit on the current device; draw one with plot() first",
           call. = FALSE)
    }
  } else {
    paper <- if (is.null(paper)) fit_paper(fits[[1]]) else check_paper(paper)
    if (!is.null(xlim)) xlim <- check_xlim(xlim, paper)
    if (!is.null(ylim)) ylim <- check_ylim(ylim)
    shift <- if (single) fit_t0(fits[[1]]) else 0
    st <- list(paper = paper, shift = shift, fits = 0L, rug_rows = 0L,
               obstacles = matrix(numeric(), 0L, 3L), legend = NULL, drawn = list())
  }
  paper <- st$paper
  shift <- st$shift

  # the lines' spans on the paper's ordinate, and the bands carried on to
  # them
  lim_y <- if (add) graphics::par("usr")[3:4] else {
    if (!is.null(ylim)) check_ylim_holds(ylim, fits)
    paper_y(paper, default_ylim(fits, bands, ylim) / 100)
  }
  spans <- lapply(seq_along(fits), function(k) fit_span(fits[[k]], paper, lim_y, bands[[k]]))
  curves <- Map(function(f, s) fit_curve(f, paper, shift, s), fits, spans)
  bands <- Map(function(b, f, s, cv) widen_band(b, f, paper, shift, s, cv), bands, fits, spans,
               curves)

  # what each fit puts on the paper, in the plot's coordinates; the points
  # of data already on the plot are not drawn again
  layers <- lapply(seq_along(fits), function(k) {
    d <- plot_units(fits[[k]])
    failed <- d$event == 1
    edge <- failed & off_axis(paper, d$time, shift)
    key <- list(time = d$time, event = d$event, rank = d$rank)
    list(x = on_paper(paper, d$time[failed & !edge] - shift),
         y = paper_y(paper, d$rank[failed & !edge]),
         edge_y = paper_y(paper, d$rank[edge]),
         susp = drawable(paper, d$time[!failed] - shift),
         key = key,
         new = !any(vapply(st$drawn, identical, logical(1), key)),
         band = band_coordinates(bands[[k]], fits[[k]], paper, shift))
  })

  if (!add) {
    if (is.null(xlim)) {
      xlim <- default_xlim(c(unlist(lapply(layers, `[`, c("x", "susp"))),
                             unlist(lapply(curves, `[[`, "x")),
                             unlist(lapply(layers, function(l) c(l$band$lower, l$band$upper)))),
                           log = paper_log(paper))
    }
    graphics::plot.new()
    graphics::plot.window(xlim = xlim, ylim = lim_y, log = if (paper_log(paper)) "x" else "")
    y_width <- draw_paper(paper)
  }

  # colours: a lone new fit in black and blue, others from the palette
  idx <- st$fits + seq_along(fits)
  own <- !add && single
  line_col <- rep_len(if (is.null(line_col)) fit_colours(idx) else line_col, length(fits))
  col <- rep_len(if (!is.null(col)) col else if (own) "black" else line_col, length(fits))
  pch <- rep_len(if (!is.null(pch)) pch else c(19, 17, 15, 18, 8, 4)[(idx - 1L) %% 6L + 1L],
                 length(fits))
  band_col <- rep_len(if (is.null(band_col)) grDevices::adjustcolor(line_col, alpha.f = 0.18)
                      else band_col, length(fits))
  fresh <- vapply(layers, `[[`, logical(1), "new")

  for (k in seq_along(fits)) {
    b <- layers[[k]]$band
    if (is.null(b)) next
    if (length(b$polygon_x) > 2L) {
      graphics::polygon(b$polygon_x, b$polygon_y, col = band_col[k], border = NA)
    }
    graphics::lines(b$lower, b$y_lower, col = line_col[k], lty = 2)
    graphics::lines(b$upper, b$y_upper, col = line_col[k], lty = 2)
  }
  for (k in seq_along(fits)) {
    if (length(curves[[k]]$x)) graphics::lines(curves[[k]]$x, curves[[k]]$y, col = line_col[k], lwd = 2)
  }
  for (k in which(fresh)) {
    if (!length(layers[[k]]$susp)) next
    row <- st$rug_rows %% 4L
    draw_suspensions(layers[[k]]$susp, row, col[k], paper)
    st$rug_rows <- st$rug_rows + 1L
  }
  for (k in which(fresh)) {
    graphics::points(layers[[k]]$x, layers[[k]]$y, col = col[k], pch = pch[k], ...)
    draw_edge_points(layers[[k]]$edge_y, paper, col = col[k], pch = pch[k], ...)
  }

  if (!add) {
    if (is.null(main)) main <- paper_title(paper)
    if (is.null(xlab)) {
      xlab <- life_label(fits[[1]]$xname)
      if (shift != 0) xlab <- sprintf("%s - t0  (t0 = %s)", xlab, format_number(shift))
    }
    if (is.null(ylab)) ylab <- "Unreliability (%)"
    # a title wider than the figure is set smaller
    cex_main <- graphics::par("cex.main")
    wide <- graphics::strwidth(main, "inches", cex = cex_main, font = 2) /
      (0.95 * graphics::par("fin")[1])
    if (wide > 1) cex_main <- max(0.7 * cex_main, cex_main / wide)
    graphics::title(main = main, cex.main = cex_main)
    graphics::title(xlab = xlab)
    y_title(ylab, y_width)
  }

  for (k in seq_along(fits)) {
    st$obstacles <- rbind(st$obstacles,
                          if (fresh[k] && length(layers[[k]]$x)) cbind(paper_x(paper, layers[[k]]$x), layers[[k]]$y, 1),
                          if (fresh[k] && length(layers[[k]]$edge_y)) cbind(graphics::par("usr")[1], layers[[k]]$edge_y, 1),
                          curve_obstacles(curves[[k]], paper),
                          band_obstacles(layers[[k]]$band, paper))
  }
  st$drawn <- c(st$drawn, lapply(layers[fresh], `[[`, "key"))
  if (!isFALSE(legend)) {
    rows <- legend_entries(fits, labels, bands, col, pch, line_col, points = fresh,
                           line_labels = line_labels,
                           edge = vapply(layers, function(l) length(l$edge_y), integer(1)))
    if (add && !is.null(st$legend)) {
      st <- extend_legend(st, rows, legend)
    } else {
      st$legend <- draw_legend(rows, legend, st, rug = suspension_share(st$rug_rows))
    }
  }
  st$fits <- st$fits + length(fits)
  st$usr <- graphics::par("usr")
  keep_paper(st)
  invisible(fits)
}

check_fit_fields <- function(fit, arg) {
  ok <- is.list(fit) && is.character(fit$dist) && length(fit$line) == 2L &&
    is.data.frame(fit$data) && all(c("time", "event", "rank") %in% names(fit$data))
  if (!ok) {
    stop(sprintf("`%s` must be a life-distribution fit, such as one made by mrr()", arg),
         call. = FALSE)
  }
  family_of(fit$dist, arg = paste0(arg, "$dist"))
  invisible(fit)
}

check_label <- function(label) {
  if (is.null(label)) return(NULL)
  if (!is.character(label) || length(label) != 1L || is.na(label)) {
    stop("`label` must be a single string, the line's name in the legend", call. = FALSE)
  }
  label
}

check_legend_arg <- function(legend) {
  if (is.null(legend) || isFALSE(legend)) return(FALSE)
  if (isTRUE(legend)) return(TRUE)
  corners <- c("bottomright", "bottom", "bottomleft", "left", "topleft", "top",
               "topright", "right", "center")
  if (!is.character(legend) || length(legend) != 1L || !legend %in% corners) {
    stop(sprintf("`legend` must be TRUE, FALSE or one of %s",
                 paste0("\"", corners, "\"", collapse = ", ")), call. = FALSE)
  }
  legend
}

# --- suspensions -----------------------------------------------------------

# Share of the plot's height a row of suspension ticks takes, and the
# share of all `rows`.
suspension_row <- 0.05
suspension_share <- function(rows) suspension_row * min(rows, 4L)

# The distinct times of suspensions and the number of units at each.
suspension_marks <- function(s) {
  at <- sort(unique(s))
  list(at = at, n = tabulate(match(s, at), length(at)))
}

# Ticks at the suspensions' times `s`, in row `row` from the bottom of the
# frame, standing clear of it and of the axis's own ticks (which point
# out of the frame); tied times carry their count.
draw_suspensions <- function(s, row, col, paper) {
  usr <- graphics::par("usr")
  h <- diff(usr[3:4])
  marks <- suspension_marks(s)
  at <- marks$at
  n <- marks$n
  # only those inside the frame, clear of its sides
  px <- paper_x(paper, at)
  inside <- px > usr[1] + 0.004 * diff(usr[1:2]) & px < usr[2] - 0.004 * diff(usr[1:2])
  at <- at[inside]
  n <- n[inside]
  base <- usr[3] + (row * suspension_row + 0.006) * h
  top <- base + 0.028 * h
  graphics::segments(at, base, at, top, col = col, lwd = 2, lend = "butt")
  # the counts, clear of each other: the largest first where they crowd
  tied <- which(n > 1L)
  if (length(tied)) {
    label <- as.character(n[tied])
    size <- 1.25 * graphics::strwidth(label, "inches", cex = 0.75, font = 2)
    shown <- tied[thin_labels(graphics::grconvertX(at[tied], "user", "inches"), size,
                              -n[tied])]
    graphics::text(at[shown], top, n[shown], col = col, cex = 0.75, pos = 3, offset = 0.1,
                   font = 2)
  }
}

# Failures a log time axis of t - `shift` has no place for: those at the
# shift (a threshold), to rounding.
off_axis <- function(paper, t, shift) {
  if (!paper_log(paper) || shift == 0) return(logical(length(t)))
  t - shift <= 1e-6 * max(abs(shift), diff(range(t)))
}

# Failures off the time axis, at unreliabilities (ordinates) `y`: at the
# frame's left edge, with an arrow to it.
draw_edge_points <- function(y, paper, col, pch, ...) {
  if (!length(y)) return(invisible())
  usr <- graphics::par("usr")
  # user coordinates per inch across the plot
  per_in <- diff(usr[1:2]) / graphics::par("pin")[1]
  from_u <- function(inches) {
    u <- usr[1] + inches * per_in
    if (paper_log(paper)) 10^u else u
  }
  graphics::arrows(from_u(0.09), y, from_u(0.01), y, length = 0.05, col = col, lwd = 1.5)
  graphics::points(rep(from_u(0.14), length(y)), y, col = col, pch = pch, ...)
}

# --- bounds ----------------------------------------------------------------

# The legend's name of a band: its level, method and sides, where known.
band_label <- function(conf, method, sides) {
  method_name <- c(lr = "LR", fisher = "Fisher", pivotal = "pivotal")
  known <- function(v) is.character(v) && length(v) == 1L && !is.na(v) && nzchar(v)
  level <- if (is.numeric(conf) && length(conf) == 1L && is.finite(conf)) {
    paste(format(100 * conf, digits = 6), "%")
  } else NULL
  how <- if (known(method)) {
    if (is.na(method_name[method])) method else unname(method_name[method])
  } else NULL
  side <- if (known(sides) && !sides %in% c("two-sided", "two", "both")) sides else NULL
  if (is.null(level) && is.null(how)) return("Confidence bounds")
  paste0(paste(c(level, how, "bounds"), collapse = " "), if (!is.null(side)) paste0(" (", side, ")"))
}

# A band from a pivotal() result or a data frame of bounds: list(on_life, at,
# lower, upper, label, p), or NULL.
as_band <- function(b, fit) {
  if (is.null(b)) return(NULL)
  if (inherits(b, "mrr_pivotal")) {
    if (!identical(b$fit$dist, fit$dist) || !identical(b$fit$line, fit$line)) {
      stop("`bounds` was computed for another fit", call. = FALSE)
    }
    if (is.null(b$bounds)) {
      stop("`bounds` holds no bounds on life (pivotal() was run with p = NULL)",
           call. = FALSE)
    }
    label <- band_label(b$conf, "pivotal", attr(b$bounds, "sides"))
    more <- pivotal_source(b)
    b <- b$bounds
  } else if (is.data.frame(b)) {
    more <- bounds_source(b, fit)
    label <- if (is.character(attr(b, "label"))) {
      attr(b, "label")[1L]
    } else {
      band_label(attr(b, "conf"), attr(b, "method"), attr(b, "sides"))
    }
  } else {
    stop("`bounds` must be a result of pivotal() or a data frame with columns p (or time), lower and upper",
         call. = FALSE)
  }
  on_life <- "p" %in% names(b)
  at <- if (on_life) "p" else "time"
  if (!all(c(at, "lower", "upper") %in% names(b)) ||
      !all(vapply(b[c(at, "lower", "upper")], is.numeric, logical(1)))) {
    stop("`bounds` must have numeric columns p (or time), lower and upper", call. = FALSE)
  }
  b <- b[order(b[[at]]), , drop = FALSE]
  if (on_life) {
    if (any(!(b$p > 0 & b$p < 1))) {
      stop("`bounds`: the unreliabilities `p` must lie between 0 and 1", call. = FALSE)
    }
    own <- fit_life(fit, b$p)
  } else {
    if (any(!is.finite(b$time)) || any(!(b$lower >= 0 & b$upper <= 1))) {
      stop("`bounds`: bounds on reliability need finite times and reliabilities between 0 and 1",
           call. = FALSE)
    }
    own <- fit_reliability(fit, b$time)
  }
  if (!is.null(b$estimate) && !isTRUE(all.equal(b$estimate, own, tolerance = 1e-6))) {
    stop("`bounds` was computed for another fit", call. = FALSE)
  }
  band_of(on_life, b[[at]], b$lower, b$upper, label, more)
}

band_of <- function(on_life, at, lower, upper, label, more = NULL) {
  list(on_life = on_life, at = at, lower = lower, upper = upper, label = label,
       p = if (on_life) at else c(1 - lower, 1 - upper), more = more)
}

# Where the bounds of a band came from, as a function of `p` (or `time`)
# giving more of them with the same settings; NULL where that is not known.
pivotal_source <- function(piv) {
  if (!identical(piv$rng_kind, RNGkind())) return(NULL)
  function(p = NULL, time = NULL) {
    if (is.null(p)) return(NULL)
    pivotal(piv$fit, S = piv$S, seed = piv$seed, conf = piv$conf, p = p, progress = FALSE,
            suspensions = piv$suspensions)$bounds
  }
}

bounds_source <- function(b, fit) {
  conf <- attr(b, "conf")
  method <- attr(b, "method")
  sides <- attr(b, "sides")
  if (!is.numeric(conf) || !is.character(method) || !is.character(sides)) return(NULL)
  if (inherits(fit, "ml_fit") && method %in% c("lr", "fisher")) {
    scale <- attr(b, "scale")
    function(p = NULL, time = NULL) {
      if (is.null(scale)) bounds(fit, p = p, time = time, conf = conf, method = method, sides = sides)
      else bounds(fit, time = time, conf = conf, method = method, sides = sides, scale = scale)
    }
  } else if (inherits(fit, "weibayes_fit") && identical(method, "chi-square")) {
    function(p = NULL, time = NULL) bounds(fit, p = p, time = time, conf = conf, sides = sides)
  } else NULL
}

# The band carried on to the ends of the line's `span` (on the paper's
# ordinate) or of its `curve` (a band on reliability, across the time
# axis), where the bounds' own range stops short and their source is
# known; as it is where the added bounds cannot be computed.
widen_band <- function(band, fit, paper, shift, span, curve) {
  if (is.null(band) || is.null(band$more) || length(band$at) < 2L) return(band)
  # steps of about `step` from the ends of `have` out to those of `u`
  out_to <- function(from, to, step) {
    if (abs(to - from) < step / 4) return(numeric())
    seq(from, to, length.out = ceiling(abs(to - from) / step) + 1L)[-1L]
  }
  ends <- function(u, have, step) c(rev(out_to(have[1], u[1], step)), out_to(have[2], u[2], step))
  if (band$on_life) {
    if (!all(is.finite(span))) return(band)
    y <- ends(span, range(paper_y(paper, band$at)), 0.25)
    p <- paper_p(paper, y)
    at <- p[p > 0 & p < 1 & !p %in% band$at]
    if (!length(at)) return(band)
    more <- tryCatch(band$more(p = at), error = function(e) NULL)
    key <- "p"
  } else {
    x <- curve$x[is.finite(curve$x)]
    if (length(x) < 2L) return(band)
    u <- ends(paper_x(paper, range(x)), paper_x(paper, range(band$at - shift)),
              diff(paper_x(paper, range(x))) / 20)
    at <- (if (paper_log(paper)) 10^u else u) + shift
    if (!length(at)) return(band)
    more <- tryCatch(band$more(time = at), error = function(e) NULL)
    key <- "time"
  }
  if (is.null(more) || !all(is.finite(more$lower[more$lower > 0])) ||
      anyNA(more$lower) || anyNA(more$upper)) return(band)
  o <- order(c(band$at, more[[key]]))
  band_of(band$on_life, c(band$at, more[[key]])[o], c(band$lower, more$lower)[o],
          c(band$upper, more$upper)[o], band$label, band$more)
}

# Points of a band's edge on a dense grid that holds the given points: `v`
# (on the paper's scales) against `along`, a monotone spline through them.
smooth_edge <- function(along, v, n = 200L) {
  ok <- is.finite(along) & is.finite(v)
  along <- along[ok]
  v <- v[ok]
  if (length(along) < 2L) return(list(along = along, v = v))
  grid <- sort(unique(c(seq(min(along), max(along), length.out = n), along)))
  keep <- !duplicated(along)
  f <- if (sum(keep) < 3L) stats::approxfun(along[keep], v[keep], rule = 2)
       else stats::splinefun(along[keep], v[keep], method = "monoH.FC")
  list(along = grid, v = f(grid))
}

# The band in the plot's coordinates: its edges on a dense grid, and the
# polygon between them.
band_coordinates <- function(band, fit, paper, shift) {
  if (is.null(band)) return(NULL)
  log <- paper_log(paper)
  to_u <- function(x) paper_x(paper, on_paper(paper, x))
  from_u <- function(u) if (log) 10^u else u
  if (band$on_life) {
    y <- paper_y(paper, band$p)
    lo <- smooth_edge(y, to_u(band$lower - shift))
    hi <- smooth_edge(y, to_u(band$upper - shift))
    out <- list(lower = from_u(lo$v), y_lower = lo$along, upper = from_u(hi$v),
                y_upper = hi$along)
  } else {
    # across the time axis: the lower bound on reliability is the upper
    # bound on unreliability
    u <- to_u(band$at - shift)
    lo <- smooth_edge(u, paper_y(paper, band$upper, lower.tail = FALSE))
    hi <- smooth_edge(u, paper_y(paper, band$lower, lower.tail = FALSE))
    out <- list(lower = from_u(lo$along), y_lower = lo$v, upper = from_u(hi$along),
                y_upper = hi$v)
  }
  out$polygon_x <- c(out$lower, rev(out$upper))
  out$polygon_y <- c(out$y_lower, rev(out$y_upper))
  # a one-sided bound (the other side at the end of the range) is an edge,
  # not a band: nothing is shaded
  one_sided <- !any(is.finite(out$lower) & is.finite(out$y_lower)) ||
    !any(is.finite(out$upper) & is.finite(out$y_upper))
  ok <- is.finite(out$polygon_x) & is.finite(out$polygon_y) & !one_sided
  out$polygon_x <- out$polygon_x[ok]
  out$polygon_y <- out$polygon_y[ok]
  out
}

# A `ylim` taken for fractions: below 1 %, with none of the failures (where
# there are some) in it.
check_ylim_holds <- function(ylim, fits) {
  if (ylim[2] > 1) return(invisible())
  p <- unlist(lapply(fits, function(f) {
    d <- plot_units(f)
    d$rank[d$event == 1]
  }))
  p <- p[!is.na(p)]
  if (length(p) && !any(100 * p >= ylim[1] & 100 * p <= ylim[2])) {
    stop(sprintf(paste("`ylim` is in percent, as the axis is labelled: c(%s, %s) runs from",
                       "%s %% to %s %%, where none of the failures lie; for %s %% to %s %%",
                       "give c(%s, %s)"),
                 format(ylim[1]), format(ylim[2]), format(ylim[1]), format(ylim[2]),
                 format(100 * ylim[1]), format(100 * ylim[2]), format(100 * ylim[1]),
                 format(100 * ylim[2])), call. = FALSE)
  }
  invisible()
}

# --- the papers drawn, by device -------------------------------------------

# For each device: the paper, the shift of the time axis, the plot's user
# coordinates (to know the plot is still there), the number of fits drawn,
# the rows of suspension ticks, the points and lines a legend should avoid,
# the legend drawn (to extend it) and the data whose points are drawn.
paper_state <- new.env(parent = emptyenv())

keep_paper <- function(st) {
  assign(paste0("dev", grDevices::dev.cur()), st, envir = paper_state)
}

current_paper <- function() {
  if (grDevices::dev.cur() == 1L) return(NULL)
  st <- get0(paste0("dev", grDevices::dev.cur()), envir = paper_state, inherits = FALSE)
  if (is.null(st) || !identical(isTRUE(graphics::par("xlog")), paper_log(st$paper)) ||
      !isTRUE(all.equal(st$usr, graphics::par("usr"), tolerance = 1e-12))) {
    return(NULL)
  }
  st
}

# --- fits of several groups -----------------------------------------------------

#' @rdname common_shape_fit
#' @description `plot()` draws each group's failures at their median ranks
#'   (within the group) and its fitted line, of the common shape (parallel
#'   lines on the family's own paper), on one probability paper; further
#'   arguments go to [plot.mrr_fit()] (`paper`, `xlim`, `ylim`, `main`,
#'   `legend`, ...; not `bounds`).
#' @export
plot.common_shape_fit <- function(x, ...) {
  if ("bounds" %in% names(list(...))) {
    stop("`bounds`: a common-shape fit has no bounds to draw", call. = FALSE)
  }
  if (is.null(x$units$group)) stop("`x` must be a common-shape fit made by mlfit()", call. = FALSE)
  fits <- common_shape_groups(x)
  plot_fits(fits, labels = sprintf("%s = %s", x$group, names(fits)), ...)
  invisible(x)
}

# The groups of a common-shape fit as fits of their own on the plot: each
# group's units with their median ranks, and its line (its location, the
# common scale).
common_shape_groups <- function(x) {
  fam <- family_of(x$dist)
  G <- length(x$levels)
  sigma <- exp(x$theta[[G + 1L]])
  lapply(stats::setNames(seq_len(G), x$levels), function(k) {
    i <- which(x$units$group == x$levels[k])
    units <- ml_sorted_units(x$units$x[i], x$units$event[i])
    mu <- x$theta[[k]]
    structure(list(dist = fam$name, parameters = family_parameters(fam, mu, sigma),
                   location_scale = c(mu = mu, sigma = sigma), line = c(c0 = mu, c1 = sigma),
                   data = units$data, n = length(i), failures = units$failures,
                   xname = if (is.null(x$xname)) "time" else x$xname),
              class = c("ml_fit", "parametric_fit", "life_fit"))
  })
}
