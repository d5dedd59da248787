# Probability plots of life-distribution fits on Weibull or lognormal paper: new plots, overlays, bands.

#' Probability plot of a life-distribution fit
#'
#' Draws the failures at their median ranks on Weibull or lognormal
#' probability paper with the fitted distribution and, when given bounds on
#' life, their confidence band. The suspensions are marked as ticks at their
#' lives along the time axis. The time axis is logarithmic, in the units of
#' the data; the unreliability axis is labelled in percent. A
#' three-parameter Weibull fit is drawn against \eqn{t - t_0}{t - t0}, where
#' it is a straight line; the axis label says so.
#'
#' **Overlays.** `plot(fit2, add = TRUE)` draws a second fit, its points,
#' line, suspension ticks and a legend of its own, on the probability paper
#' already on the current device; `lines(fit2)` draws its distribution
#' alone. Either may be a Weibull or a lognormal fit, on either paper: a
#' distribution that is not a straight line on the paper is drawn as the
#' curve it is. Fits added without a colour take the next one of a palette.
#'
#' **Bounds.** `bounds` is the result of [pivotal()] for the fit, or a data
#' frame of bounds on life with columns `p`, `lower` and `upper` (and
#' optionally `estimate`, which must then be the fit's own life at `p`); a
#' data frame with a column `time` in place of `p` holds bounds on the
#' reliability at those times and is drawn as a band across the time axis.
#' The band joins the bounds at the given points; for a smooth band,
#' compute them on a fine grid.
#'
#' @param x A fit from [mrr()] (or, for `plot.mrr_pivotal()`, a result of
#'   [pivotal()], which is drawn with its fit).
#' @param bounds `NULL`, or bounds for the fit `x`: see Bounds.
#' @param add `FALSE` for a new plot; `TRUE` to draw on the probability
#'   plot on the current device, on its paper and scales.
#' @param xlim Range of the time axis, in the units of the data (of
#'   \eqn{t - t_0}{t - t0} for a three-parameter fit); `NULL` for the range
#'   of the data and the line. Ignored when `add = TRUE`.
#' @param ylim Range of the unreliability axis **in percent**, as the axis
#'   is labelled: `c(0.1, 99.9)` runs from 0.1 % to 99.9 %. `NULL` for
#'   1 % to 99 %, widened to the data and the bounds. Ignored when
#'   `add = TRUE`.
#' @param main,xlab,ylab Title and axis labels; `NULL` for the defaults (the
#'   time axis is named after the data).
#' @param col,pch Colour and symbol of the failures (for `lines()`, the
#'   colour of the line). `NULL` takes black dots for a new plot and the next
#'   colour and symbol of a palette for an overlay.
#' @param line_col Colour of the fitted line; `NULL` for the palette.
#' @param band_col Fill colour of the confidence band; `NULL` for a light
#'   shade of `line_col`.
#' @param legend `TRUE` for a legend in the corner of the plot that has
#'   fewest points and lines in it (and no other legend), `FALSE` or `NULL`
#'   for none, or a position keyword of [graphics::legend()] such as
#'   `"topleft"`. A plot too small to hold the legend clear of most of it
#'   gets none.
#' @param ... Further graphical parameters for the points, such as `cex`.
#' @return `x`, invisibly.
#' @md
#' @examples
#' fit <- with(shock_absorber, mrr(distance, status))
#' plot(fit)
#'
#' piv <- pivotal(fit, S = 2000, seed = 1, p = c(1:9 / 100, 1:9 / 10))
#' plot(fit, bounds = piv)
#'
#' # the lognormal fit on the same Weibull paper, where it is a curve
#' logn <- with(shock_absorber, mrr(distance, status, dist = "lognormal"))
#' plot(fit, ylim = c(0.1, 99))
#' plot(logn, add = TRUE)
#'
#' # or its line alone, on lognormal paper with a chosen range
#' plot(logn, xlim = c(2000, 1e5), legend = "topleft")
#' lines(fit, col = "grey40", lty = 2)
#' @export
plot.mrr_fit <- function(x, bounds = NULL, add = FALSE, xlim = NULL, ylim = NULL,
                         main = NULL, xlab = NULL, ylab = "Unreliability (%)",
                         col = NULL, pch = NULL, line_col = NULL, band_col = NULL,
                         legend = TRUE, ...) {
  plot_fits(list(x), bounds = list(bounds), add = add, xlim = xlim, ylim = ylim,
            main = main, xlab = xlab, ylab = ylab, col = col, pch = pch,
            line_col = line_col, band_col = band_col, legend = legend, ...)
  invisible(x)
}

#' @rdname plot.mrr_fit
#' @param lwd,lty Width and type of the line.
#' @importFrom graphics lines
#' @export
lines.mrr_fit <- function(x, col = NULL, lwd = 2, lty = 1, ...) {
  check_fit_fields(x, "x")
  st <- current_paper()
  if (is.null(st)) {
    # not on one of our papers: the fit's own paper, in plain time
    if (grDevices::dev.cur() == 1L) {
      stop("`lines()` needs a plot on the current device; draw one with plot() first",
           call. = FALSE)
    }
    st <- list(paper = fit_paper(x), shift = 0, fits = 0L)
  }
  if (is.null(col)) col <- fit_colours(st$fits + 1L)
  usr <- graphics::par("usr")
  curve <- fit_curve(x, st$paper, st$shift, fit_span(x, st$paper, usr[3:4]))
  graphics::lines(curve$x, curve$y, col = col, lwd = lwd, lty = lty, ...)
  if (!is.null(st$usr)) {
    st$fits <- st$fits + 1L
    st$obstacles <- rbind(st$obstacles, curve_obstacles(curve))
    keep_paper(st)
  }
  invisible(x)
}

#' @rdname plot.mrr_fit
#' @export
lines.ml_fit <- function(x, ...) lines.mrr_fit(x, ...)

# Draws one or several fits on one probability paper: the work of plot(),
# plot(add = TRUE) and of plots of grouped fits (one fit per group, with
# labels). Reads only the fields dist, line, data (time, event, rank), n,
# failures, xname and parameters of each fit (and r2 where there is one).
plot_fits <- function(fits, labels = NULL, bounds = NULL, add = FALSE,
                      xlim = NULL, ylim = NULL, main = NULL, xlab = NULL,
                      ylab = "Unreliability (%)", col = NULL, pch = NULL,
                      line_col = NULL, band_col = NULL, legend = TRUE, ...) {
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
    st <- current_paper()
    if (is.null(st)) {
      stop("`add = TRUE` needs a probability plot of a fit on the current device; draw one with plot() first",
           call. = FALSE)
    }
  } else {
    if (!is.null(xlim)) xlim <- check_xlim(xlim)
    if (!is.null(ylim)) ylim <- check_ylim(ylim)
    shift <- if (single) fit_t0(fits[[1]]) else 0
    st <- list(paper = fit_paper(fits[[1]]), shift = shift, fits = 0L, rug_levels = 0L,
               obstacles = matrix(numeric(), 0L, 3L), legends = list())
  }
  paper <- st$paper
  shift <- st$shift

  # what each fit puts on the paper, in the plot's coordinates
  layers <- lapply(seq_along(fits), function(k) {
    fit <- fits[[k]]
    d <- fit$data
    failed <- d$event == 1
    x <- d$time[failed] - shift
    x[!(x > 0)] <- NA  # before t0 of the plot: off the paper
    list(x = x,
         y = rank_axis(d$rank[failed], paper),
         susp = positive(d$time[!failed] - shift),
         band = band_coordinates(bands[[k]], paper, shift))
  })

  if (!add) {
    ylim_y <- rank_axis(default_ylim(fits, bands, ylim) / 100, paper)
    spans <- lapply(seq_along(fits), function(k) fit_span(fits[[k]], paper, ylim_y, bands[[k]]))
    curves <- Map(function(f, s) fit_curve(f, paper, shift, s), fits, spans)
    if (is.null(xlim)) {
      xlim <- default_xlim(c(unlist(lapply(layers, `[`, c("x", "susp"))),
                             unlist(lapply(curves, `[[`, "x")),
                             unlist(lapply(layers, function(l) c(l$band$lower, l$band$upper)))))
    }
    graphics::plot.new()
    graphics::plot.window(xlim = xlim, ylim = ylim_y, log = "x")
    y_width <- draw_paper(paper)
    st$usr <- graphics::par("usr")
  } else {
    usr <- graphics::par("usr")
    spans <- lapply(seq_along(fits), function(k) fit_span(fits[[k]], paper, usr[3:4], bands[[k]]))
    curves <- Map(function(f, s) fit_curve(f, paper, shift, s), fits, spans)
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

  usr <- graphics::par("usr")
  for (k in seq_along(fits)) {
    b <- layers[[k]]$band
    if (is.null(b)) next
    graphics::polygon(b$polygon_x, b$polygon_y, col = band_col[k], border = NA)
    graphics::lines(b$lower, b$y_lower, col = line_col[k], lty = 2)
    graphics::lines(b$upper, b$y_upper, col = line_col[k], lty = 2)
  }
  for (k in seq_along(fits)) {
    graphics::lines(curves[[k]]$x, curves[[k]]$y, col = line_col[k], lwd = 2)
  }
  # suspensions: ticks along the time axis, one row per fit of the call
  rug_share <- 0.025
  tick <- rug_share * diff(usr[3:4])
  for (k in seq_along(fits)) {
    s <- layers[[k]]$susp
    if (!length(s)) next
    row <- (k - 1L) %% 4L
    graphics::segments(s, usr[3] + row * tick, s, usr[3] + (row + 1) * tick, col = col[k])
    st$rug_levels <- max(st$rug_levels, row + 1L)
  }
  for (k in seq_along(fits)) {
    graphics::points(layers[[k]]$x, layers[[k]]$y, col = col[k], pch = pch[k], ...)
  }

  if (!add) {
    if (is.null(main)) {
      main <- paste(if (paper == "lognormal") "Lognormal" else "Weibull", "probability plot")
    }
    if (is.null(xlab)) {
      xlab <- life_label(fits[[1]]$xname)
      if (shift != 0) xlab <- sprintf("%s - t0  (t0 = %s)", xlab, format_number(shift))
    }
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
                          if (length(layers[[k]]$x)) cbind(log10(layers[[k]]$x), layers[[k]]$y, 1),
                          curve_obstacles(curves[[k]]),
                          band_obstacles(layers[[k]]$band))
  }
  if (!isFALSE(legend)) {
    rows <- legend_entries(fits, labels, bands, col, pch, line_col)
    rect <- draw_legend(rows, legend, st, rug = rug_share * st$rug_levels)
    if (!is.null(rect)) st$legends <- c(st$legends, list(rect))
  }
  st$fits <- st$fits + length(fits)
  keep_paper(st)
  invisible(fits)
}

# --- the fit's fields ------------------------------------------------------

check_fit_fields <- function(fit, arg) {
  ok <- is.list(fit) && is.character(fit$dist) && length(fit$line) == 2L &&
    is.data.frame(fit$data) && all(c("time", "event", "rank") %in% names(fit$data))
  if (!ok) {
    stop(sprintf("`%s` must be a life-distribution fit, such as one made by mrr()", arg),
         call. = FALSE)
  }
}

fit_paper <- function(fit) if (fit$dist == "lognormal") "lognormal" else "weibull"

fit_t0 <- function(fit) if (fit$dist == "weibull3") fit$parameters[["t0"]] else 0

# the fit's life at unreliability p, from its line ln(t - t0) = c0 + c1 y
fit_life <- function(fit, p) {
  fit_t0(fit) + exp(fit$line[[1]] + fit$line[[2]] * rank_axis(p, fit_paper(fit)))
}

# the paper's axis y of life t on the fit's line (-Inf at and below t0)
fit_axis <- function(fit, t) {
  (log(pmax(t - fit_t0(fit), 0)) - fit$line[[1]]) / fit$line[[2]]
}

# the fit's unreliability at life t
fit_unreliability <- function(fit, t) rank_axis_inverse(fit_axis(fit, t), fit_paper(fit))

positive <- function(x) x[is.finite(x) & x > 0]

# Range of the paper's axis over which to draw the fit: its failures and its
# band, extended by a tenth at each end, within `lim`.
fit_span <- function(fit, paper, lim, band = NULL) {
  p <- c(fit$data$rank[fit$data$event == 1], band$p)
  p <- p[is.finite(p) & p > 0 & p < 1]
  if (!length(p)) return(lim)  # no failures and no band: the whole range
  y <- range(rank_axis(p, paper))
  ext <- max(0.1 * diff(y), 0.2)
  c(max(y[1] - ext, lim[1]), min(y[2] + ext, lim[2]))
}

# The fit's distribution on `paper` over `span` of the paper's axis: a
# straight line on its own paper, a curve on the other.
fit_curve <- function(fit, paper, shift, span) {
  y <- seq(span[1], span[2], length.out = 201L)
  x <- fit_life(fit, rank_axis_inverse(y, paper)) - shift
  x[!(x > 0)] <- NA
  list(x = x, y = y)
}

# points of a curve that the legend should stay clear of (weight 0.2 each)
curve_obstacles <- function(curve) {
  keep <- seq(1L, length(curve$x), by = 5L)
  cbind(log10(curve$x[keep]), curve$y[keep], 0.2)
}

# points along the edges of a band, for the legend to avoid (weight 0.1 each)
band_obstacles <- function(b) {
  if (is.null(b)) return(NULL)
  edge <- function(x, y) {
    ok <- is.finite(x) & is.finite(y)
    if (sum(ok) < 2L) return(NULL)
    e <- stats::approx(y[ok], log10(x[ok]), n = 30L, ties = mean)
    cbind(e$y, e$x, 0.1)
  }
  rbind(edge(b$lower, b$y_lower), edge(b$upper, b$y_upper))
}

# --- bounds ----------------------------------------------------------------

# A band from a pivotal() result or a data frame of bounds: list(type, p or
# time, lower, upper, label), or NULL.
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
    label <- sprintf("%s %% bounds (pivotal)", format(100 * b$conf))
    b <- b$bounds
  } else if (is.data.frame(b)) {
    conf <- attr(b, "conf")
    label <- if (is.character(attr(b, "label"))) {
      attr(b, "label")[1L]
    } else if (is.numeric(conf) && length(conf) == 1L) {
      sprintf("%s %% bounds", format(100 * conf))
    } else "Confidence bounds"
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
    if (any(!(b$time > 0)) || any(!(b$lower >= 0 & b$upper <= 1))) {
      stop("`bounds`: bounds on reliability need positive times and reliabilities between 0 and 1",
           call. = FALSE)
    }
    own <- 1 - fit_unreliability(fit, b$time)
  }
  if (!is.null(b$estimate) && !isTRUE(all.equal(b$estimate, own, tolerance = 1e-6))) {
    stop("`bounds` was computed for another fit", call. = FALSE)
  }
  list(on_life = on_life, at = b[[at]], lower = b$lower, upper = b$upper, label = label,
       p = if (on_life) b$p else c(1 - b$lower, 1 - b$upper))
}

# the band in the plot's coordinates: its edges and the polygon between them
band_coordinates <- function(band, paper, shift) {
  if (is.null(band)) return(NULL)
  if (band$on_life) {
    y <- rank_axis(band$p, paper)
    lower <- band$lower - shift
    upper <- band$upper - shift
    out <- list(lower = lower, y_lower = y, upper = upper, y_upper = y)
  } else {
    x <- band$at - shift
    # the lower bound on reliability is the upper bound on unreliability
    out <- list(lower = x, y_lower = rank_axis(1 - band$upper, paper),
                upper = x, y_upper = rank_axis(1 - band$lower, paper))
  }
  ok_l <- is.finite(out$y_lower) & out$lower > 0
  ok_u <- is.finite(out$y_upper) & out$upper > 0
  out$lower[!ok_l] <- NA
  out$upper[!ok_u] <- NA
  out$polygon_x <- c(out$lower, rev(out$upper))
  out$polygon_y <- c(out$y_lower, rev(out$y_upper))
  ok <- is.finite(out$polygon_x) & is.finite(out$polygon_y)
  out$polygon_x <- out$polygon_x[ok]
  out$polygon_y <- out$polygon_y[ok]
  out
}

# --- ranges ----------------------------------------------------------------

check_xlim <- function(xlim) {
  if (!is.numeric(xlim) || length(xlim) != 2L || !all(is.finite(xlim)) ||
      !all(xlim > 0) || xlim[1] >= xlim[2]) {
    stop("`xlim` must be two increasing positive numbers (the time axis is logarithmic)",
         call. = FALSE)
  }
  as.double(xlim)
}

check_ylim <- function(ylim) {
  if (!is.numeric(ylim) || length(ylim) != 2L || !all(is.finite(ylim)) ||
      !all(ylim > 0 & ylim < 100) || ylim[1] >= ylim[2]) {
    stop("`ylim` must be two increasing unreliabilities in percent, between 0 and 100",
         call. = FALSE)
  }
  as.double(ylim)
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

# Unreliability range in percent: `ylim`, or 1 % to 99 % widened to the
# paper's next ticks beyond the data and the bounds.
default_ylim <- function(fits, bands, ylim) {
  if (!is.null(ylim)) return(ylim)
  p <- 100 * c(unlist(lapply(fits, function(f) f$data$rank[f$data$event == 1])),
               unlist(lapply(bands, `[[`, "p")))
  p <- p[is.finite(p) & p > 0 & p < 100]
  lo <- min(p, 1) * (1 + 1e-9)
  hi <- max(p, 99) * (1 - 1e-12)
  k <- floor(log10(lo))
  low <- c(1, 2, 5, 10) * 10^k
  k_hi <- ceiling(-log10(100 - hi) - 1e-9)
  c(max(low[low <= lo]), 100 - 10^-k_hi)
}

# Time range: the data, down to the 1-2-5 value at or below the lowest (or,
# for a narrow range, to the step of a linear sequence below it), and up to
# the 1-2-5 value above the highest when that adds little.
default_xlim <- function(x) {
  r <- range(positive(x))
  span <- max(log10(r[2] / r[1]), 0.05)
  lo <- nice_125(r[1], down = TRUE)
  if (log10(r[1] / lo) > 0.25 * span) {
    step <- pretty(r)
    lo <- max(lo, step[step <= r[1]])
  }
  hi <- nice_125(r[2], down = FALSE)
  if (log10(hi / r[2]) > 0.15 * span) hi <- r[2]
  c(lo, hi)
}

nice_125 <- function(v, down) {
  k <- floor(log10(v))
  cand <- c(1, 2, 5, 10) * 10^k
  if (down) max(cand[cand <= v * (1 + 1e-9)]) else min(cand[cand >= v * (1 - 1e-9)])
}

# --- axes ------------------------------------------------------------------

fit_colours <- function(k) {
  pal <- c("#1f5fa8", "#c0392b", "#2a8a4a", "#7d3c98", "#d68910", "#17869e",
           "#6e4b1f", "#c2185b")
  pal[(k - 1L) %% length(pal) + 1L]
}

# plain numbers with thousands separators: 10,000,000 and 0.0002
format_number <- function(v, digits = 4L) {
  vapply(v, function(x) {
    format(x, digits = digits, big.mark = ",", scientific = FALSE, trim = TRUE,
           drop0trailing = TRUE)
  }, character(1))
}

format_tick <- function(v) format_number(signif(v, 6L), 6L)

# Grid, ticks and labels of the paper in the current plot region; returns
# the unreliability labels drawn and their size.
draw_paper <- function(paper) {
  usr <- graphics::par("usr")
  cex_axis <- graphics::par("cex.axis")
  mgp <- graphics::par("mgp")
  gap <- graphics::strwidth("m", "inches", cex = cex_axis)
  clear <- function(at) {
    if (length(at) < 2L) return(TRUE)
    pos <- graphics::grconvertX(at, "user", "inches")
    w <- graphics::strwidth(format_tick(at), "inches", cex = cex_axis) + gap
    all(diff(pos) >= (w[-1] + w[-length(w)]) / 2)
  }
  xt <- time_ticks(10^usr[1:2], clear)
  # unreliability ticks within the range asked for, not R's margin around it
  y_range <- usr[3:4]
  if (graphics::par("yaxs") == "r") y_range <- y_range + c(1, -1) * diff(y_range) * 0.04 / 1.08
  yt <- probability_ticks(rank_axis_inverse(y_range, paper) * 100, paper)
  yt$y <- rank_axis(yt$at / 100, paper)

  graphics::abline(v = xt$grid, col = "grey88", lwd = 0.8)
  mark <- yt$at == 63.2
  graphics::abline(h = yt$y[!mark], col = "grey88", lwd = 0.8)
  graphics::abline(h = yt$y[mark], col = "grey70", lwd = 0.8, lty = 2)
  graphics::box()

  graphics::axis(1, at = xt$minor, labels = FALSE, tcl = -0.2)
  graphics::axis(1, at = xt$at, labels = format_tick(xt$at), tcl = -0.3)

  # unreliability labels: clear of each other, and narrow enough to leave a
  # line of the margin for the axis title
  line_in <- graphics::par("mai")[2] / graphics::par("mar")[2]
  labels <- format_tick(yt$at)
  widest <- max(graphics::strwidth(labels, "inches", cex = cex_axis)) / line_in
  label_line <- 0.6 * mgp[2]
  room <- graphics::par("mar")[2] - 1.3 - label_line
  cex_y <- cex_axis * min(1, room / widest)
  taken <- thin_labels(graphics::grconvertY(yt$y, "user", "inches"),
                       rep(1.3 * graphics::strheight("0", "inches", cex = cex_y),
                           length(yt$y)),
                       yt$priority)
  graphics::axis(2, at = yt$y[!taken], labels = FALSE, tcl = -0.2)
  graphics::axis(2, at = yt$y[taken], labels = labels[taken], las = 1, tcl = -0.3,
                 cex.axis = cex_y, mgp = c(mgp[1], label_line, mgp[3]))
  invisible(label_line + max(graphics::strwidth(labels[taken], "inches", cex = cex_y)) / line_in)
}

# Ticks of the time axis within `lim`: labels at the 1-2-5 values when they
# fit (`clear()`), at 1-3-10 or at decades (or every second, third ...
# decade) when they do not, at more digits or a linear sequence when the range is narrow;
# minor ticks at every digit, a grid at the 1-2-5 values.
time_ticks <- function(lim, clear) {
  k <- seq(floor(log10(lim[1])), ceiling(log10(lim[2])))
  decades <- log10(lim[2] / lim[1])
  level <- function(digits, every = 1) {
    at <- sort(as.vector(outer(digits, 10^k[k %% every == 0])))
    at[at >= lim[1] * (1 - 1e-9) & at <= lim[2] * (1 + 1e-9)]
  }
  at <- level(c(1, 2, 5))
  if (clear(at)) {
    if (length(at) < 4L) {
      for (digits in list(c(1, 2, 3, 5, 7), 1:9)) {
        denser <- level(digits)
        if (!clear(denser)) break
        at <- denser
        if (length(at) >= 4L) break
      }
    }
  } else if (clear(level(c(1, 3)))) {
    at <- level(c(1, 3))
  } else {
    for (every in c(1, 2, 3, 5, 10, 20)) {
      at <- level(1, every)
      if (clear(at)) break
    }
  }
  if (length(at) < 3L) {
    for (n in 6:2) {
      linear <- pretty(lim, n)
      linear <- linear[linear > 0 & linear >= lim[1] & linear <= lim[2]]
      if (clear(linear)) break
    }
    if (length(linear) > length(at)) at <- linear
  }
  grid <- if (decades > 6) level(1) else level(c(1, 2, 5))
  minor <- if (decades > 4) level(1) else level(1:9)
  list(at = at, grid = union(grid, at), minor = setdiff(minor, at))
}

# Ticks of the unreliability axis (percent) within `lim`, with the priority
# of their labels (lower first).
probability_ticks <- function(lim, paper = "weibull") {
  lo <- floor(log10(lim[1])) - 1
  low <- as.vector(outer(c(1, 2, 5), 10^seq(lo, 0)))
  low_priority <- rep(c(1, 3, 2), length.out = length(low))
  mid <- c(10, 20, 30, 40, 50, 63.2, 70, 80, 90, 95)
  # 63.2 % reads off the Weibull scale, eta; on lognormal paper 50 % is mu
  mid_priority <- c(1, 2, 2, 3, 1, if (paper == "weibull") 0.5 else 2, 3, 2, 1, 2)
  k_hi <- seq(0, max(0, ceiling(-log10(100 - lim[2])) + 1))
  high <- 100 - 10^-k_hi
  high_priority <- rep(1, length(high))
  at <- c(low, mid, high)
  priority <- c(low_priority, mid_priority, high_priority)
  keep <- !duplicated(at) & at >= lim[1] * (1 - 1e-9) & at <= lim[2] + 1e-9 * (100 - lim[2])
  at <- at[keep]
  priority <- priority[keep]
  o <- order(at)
  list(at = at[o], priority = priority[o])
}

# Which labels to draw: in order of priority, each label whose extent
# (`size`, centred at `pos`) clears every label already taken.
thin_labels <- function(pos, size, priority) {
  taken <- logical(length(pos))
  for (i in order(priority, seq_along(pos))) {
    lo <- pos[i] - size[i] / 2
    hi <- pos[i] + size[i] / 2
    clear <- !any(taken & (pos + size / 2 > lo) & (pos - size / 2 < hi))
    if (clear) taken[i] <- TRUE
  }
  taken
}

# The unreliability title, clear of the tick labels that take `width` lines.
y_title <- function(ylab, width) {
  line <- min(width + 0.3, graphics::par("mar")[2] - 1)
  graphics::title(ylab = ylab, line = line)
}

# The variable's name for the axis: `d$distance` gives "distance"; an
# expression that is not a name gives "Life".
life_label <- function(xname) {
  if (!is.character(xname) || length(xname) != 1L || !nzchar(xname)) return("Life")
  m <- regmatches(xname, regexec("^[^$]*\\$\\s*`?([^`$]+)`?$", xname))[[1]]
  if (length(m) == 2L) return(m[2])
  m <- regmatches(xname, regexec("^.*\\[\\[\\s*[\"']([^\"']+)[\"']\\s*\\]\\]$", xname))[[1]]
  if (length(m) == 2L) return(m[2])
  if (make.names(xname) == xname) xname else "Life"
}

# --- legend ----------------------------------------------------------------

fit_legend <- function(fit) {
  par <- fit$parameters
  txt <- paste(names(par), "=", format_number(par), collapse = ", ")
  if (!is.null(fit$r2)) txt <- sprintf("%s, R2 = %s", txt, format(fit$r2, digits = 4))
  if (inherits(fit, "weibayes_fit")) txt <- paste(txt, "(assumed)")
  txt
}

fit_method <- function(fit) {
  kind <- if (inherits(fit, "ml_fit")) "ML" else if (inherits(fit, "mrr_fit")) "MRR"
          else if (inherits(fit, "weibayes_fit")) "Weibayes" else ""
  dist <- switch(fit$dist, weibull = "Weibull", weibull3 = "Weibull 3p",
                 lognormal = "Lognormal", fit$dist)
  trimws(paste(kind, dist))
}

# Rows of the legend. A row with `more` is one line when the legend is wide
# enough and two (`text`, then `more` without a symbol) when it is narrow.
legend_entries <- function(fits, labels, bands, col, pch, line_col) {
  rows <- list()
  add <- function(text, more = NULL, pch = NA, lty = NA, lwd = NA, col = "black") {
    rows[[length(rows) + 1L]] <<- list(text = text, more = more, pch = pch, lty = lty,
                                        lwd = lwd, col = col)
  }
  for (k in seq_along(fits)) {
    f <- fits[[k]]
    if (is.null(labels)) {
      if (f$failures > 0) {
        add(sprintf("Failures (%d of %d units)", f$failures, f$n), pch = pch[k], col = col[k])
      } else {
        add(sprintf("No failures (%d units)", f$n))
      }
      if (f$n > f$failures) {
        add(sprintf("Suspensions (%d)", f$n - f$failures), pch = 124, col = col[k])
      }
      add(fit_method(f), more = fit_legend(f), lty = 1, lwd = 2, col = line_col[k])
    } else {
      add(sprintf("%s (%d of %d failed)", labels[k], f$failures, f$n), more = fit_legend(f),
          pch = pch[k], lty = 1, lwd = 2, col = line_col[k])
    }
    if (!is.null(bands[[k]])) add(bands[[k]]$label, lty = 2, lwd = 1, col = line_col[k])
  }
  if (!is.null(labels) && any(vapply(fits, function(f) f$n > f$failures, logical(1)))) {
    add("Suspensions", pch = 124, col = "grey30")
  }
  rows
}

legend_args <- function(rows, wide) {
  out <- list()
  for (r in rows) {
    if (is.null(r$more)) {
      out[[length(out) + 1L]] <- r
    } else if (wide) {
      r$text <- paste0(r$text, ": ", r$more)
      out[[length(out) + 1L]] <- r
    } else {
      out[[length(out) + 1L]] <- r
      out[[length(out) + 1L]] <- list(text = r$more, pch = NA, lty = NA, lwd = NA, col = "black")
    }
  }
  field <- function(name) unlist(lapply(out, `[[`, name))
  list(legend = field("text"), pch = field("pch"), lty = field("lty"), lwd = field("lwd"),
       col = field("col"))
}

# Draws the legend at `where` (or, for TRUE, in the corner with the fewest
# points, lines and earlier legends in it), clear of the suspension ticks
# (`rug`, a share of the plot's height); returns its box in user coordinates.
draw_legend <- function(rows, where, st, rug) {
  style <- list(bg = grDevices::adjustcolor("white", alpha.f = 0.8), box.col = "grey60",
                seg.len = 1.6, cex = 0.85)
  usr <- graphics::par("usr")
  box_of <- function(args, corner) {
    inset <- c(0.02, if (grepl("bottom", corner)) rug + 0.015 else 0.02)
    r <- do.call(graphics::legend, c(list(x = corner, plot = FALSE, inset = inset), args))$rect
    c(r$left, r$left + r$w, r$top - r$h, r$top)
  }
  # one line per fit when that takes at most 55 % of the plot's width, two
  # otherwise; then smaller text, down to 0.7, until it does
  args <- c(legend_args(rows, wide = TRUE), style)
  fits_width <- function(a) diff(box_of(a, "topleft")[1:2]) <= 0.55 * diff(usr[1:2])
  if (!fits_width(args)) args <- c(legend_args(rows, wide = FALSE), style)
  while (!fits_width(args) && args$cex > 0.7) args$cex <- max(0.7, args$cex - 0.05)
  # on a plot too small for it, no legend
  box <- box_of(args, "topleft")
  if (diff(box[1:2]) * diff(box[3:4]) > 0.4 * diff(usr[1:2]) * diff(usr[3:4]) ||
      diff(box[1:2]) > 0.96 * diff(usr[1:2])) {
    return(NULL)
  }

  if (isTRUE(where)) {
    corners <- c("bottomright", "topleft", "topright", "bottomleft")
    cost <- vapply(corners, function(corner) {
      box <- box_of(args, corner)
      ob <- st$obstacles
      inside <- ob[, 1] >= box[1] & ob[, 1] <= box[2] & ob[, 2] >= box[3] & ob[, 2] <= box[4]
      overlap <- vapply(st$legends, function(o) {
        !(o[2] < box[1] || o[1] > box[2] || o[4] < box[3] || o[3] > box[4])
      }, logical(1))
      sum(ob[inside & !is.na(inside), 3]) + 100 * sum(overlap)
    }, numeric(1))
    where <- corners[which.min(cost)]
  }
  inset <- c(0.02, if (grepl("bottom", where)) rug + 0.015 else 0.02)
  r <- do.call(graphics::legend, c(list(x = where, inset = inset), args))$rect
  c(r$left, r$left + r$w, r$top - r$h, r$top)
}

# --- the papers drawn, by device -------------------------------------------

# For each device: the paper, the shift of the time axis, the plot's user
# coordinates (to know the plot is still there), the number of fits drawn,
# the points and lines a legend should avoid, and the legends' boxes.
paper_state <- new.env(parent = emptyenv())

keep_paper <- function(st) {
  assign(paste0("dev", grDevices::dev.cur()), st, envir = paper_state)
}

current_paper <- function() {
  if (grDevices::dev.cur() == 1L) return(NULL)
  st <- get0(paste0("dev", grDevices::dev.cur()), envir = paper_state, inherits = FALSE)
  if (is.null(st) || !isTRUE(graphics::par("xlog")) ||
      !isTRUE(all.equal(st$usr, graphics::par("usr"), tolerance = 1e-12))) {
    return(NULL)
  }
  st
}
