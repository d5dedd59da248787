# Plots of repairable systems: the MCF as a step with its band, and the
# NHPP fits on log-log axes (cumulative failures, or the Duane plot of the
# cumulative MTBF) with the MCF's points; base graphics and ggplot2.

# The corners of a step function that starts at 0 at time 0, takes v[i]
# from t[i] on, and holds its last value to `end`.
step_xy <- function(t, v, end) {
  x <- c(0, t, end)
  y <- c(0, v, v[length(v)])
  list(x = c(x[1L], rep(x[-1L], each = 2L)), y = c(rep(y[-length(y)], each = 2L), y[length(y)]))
}

#' Plot a mean cumulative function
#'
#' Draws the MCF of each group as a step, with its pointwise bounds as a
#' band, groups overlaid in the colours of the package's palette.
#' `autoplot()` draws the same with ggplot2.
#'
#' @param x,object An [mcf()] result.
#' @param band Draw the bounds.
#' @param xlab,ylab,main Axis labels and title.
#' @param legend Draw a legend (groups, and the bounds).
#' @param ... Not used.
#' @return `plot()`: `x`, invisibly. `autoplot()`: a ggplot.
#' @examples
#' m <- mcf(Surv(time, status) ~ design, data = pump_repairs, id = pump)
#' plot(m)
#' @export
plot.mcf <- function(x, band = TRUE, xlab = NULL, ylab = "Mean cumulative failures per system",
                     main = NULL, legend = TRUE, ...) {
  check_no_dots(...)
  check_flag(band, "band")
  check_flag(legend, "legend")
  tabs <- x$tables
  ends <- vapply(tabs, function(t) attr(t, "end"), 0)
  top <- max(vapply(tabs, function(t) max(if (band) t$upper else t$mcf), 0))
  if (is.null(xlab)) xlab <- x$xname
  if (is.null(main)) main <- "Mean cumulative function"
  graphics::plot(NA, xlim = c(0, 1.02 * max(ends)), ylim = c(0, 1.05 * top), xlab = xlab,
                 ylab = ylab, main = main, xaxs = "i", yaxs = "i")
  graphics::grid(col = "grey88", lty = 1)
  col <- fit_colours(seq_along(tabs))
  for (k in seq_along(tabs)) {
    t <- tabs[[k]]
    if (band) {
      up <- step_xy(t$time, t$upper, ends[k])
      lo <- step_xy(t$time, t$lower, ends[k])
      graphics::polygon(c(up$x, rev(lo$x)), c(up$y, rev(lo$y)), border = NA,
                        col = grDevices::adjustcolor(col[k], alpha.f = 0.18))
    }
    s <- step_xy(t$time, t$mcf, ends[k])
    graphics::lines(s$x, s$y, col = col[k], lwd = 2)
  }
  graphics::box()
  if (legend) {
    labels <- if (is.null(x$gname)) "MCF" else sprintf("%s = %s", x$gname, names(tabs))
    fill <- rep(NA, length(labels))
    if (band) {
      labels <- c(labels, sprintf("%g %% %s bounds", 100 * x$conf,
                                  if (x$method == "log") "log" else "normal"))
    }
    graphics::legend("topleft", legend = labels, col = c(col, if (band) NA),
                     lwd = c(rep(2, length(tabs)), if (band) NA),
                     fill = c(fill, if (band) grDevices::adjustcolor("grey40", alpha.f = 0.25)),
                     border = NA, bty = "n", inset = 0.01, cex = 0.85)
  }
  invisible(x)
}

#' @rdname plot.mcf
#' @exportS3Method ggplot2::autoplot
autoplot.mcf <- function(object, band = TRUE, ...) {
  check_no_dots(...)
  check_flag(band, "band")
  need_ggplot2()
  .data <- ggplot2::.data
  steps <- lapply(names(object$tables) %||% "", function(l) {
    t <- object$tables[[if (nzchar(l)) l else 1L]]
    end <- attr(t, "end")
    s <- step_xy(t$time, t$mcf, end)
    lo <- step_xy(t$time, t$lower, end)
    up <- step_xy(t$time, t$upper, end)
    data.frame(group = l, time = s$x, mcf = s$y, lower = lo$y, upper = up$y)
  })
  d <- do.call(rbind, steps)
  grouped <- !is.null(object$gname)
  d$group <- factor(d$group, levels = unique(d$group))
  one <- if (grouped) list() else list(colour = fit_colours(1L))
  p <- if (grouped) {
    ggplot2::ggplot(d, ggplot2::aes(.data$time, .data$mcf, colour = .data$group, fill = .data$group))
  } else {
    ggplot2::ggplot(d, ggplot2::aes(.data$time, .data$mcf))
  }
  if (band) {
    p <- p + do.call(ggplot2::geom_ribbon,
                     c(list(ggplot2::aes(ymin = .data$lower, ymax = .data$upper), alpha = 0.18,
                            colour = NA), if (!grouped) list(fill = fit_colours(1L))))
  }
  p <- p + do.call(ggplot2::geom_line, c(list(linewidth = 0.9), one)) +
    ggplot2::labs(x = object$xname, y = "Mean cumulative failures per system",
                  colour = object$gname, fill = object$gname,
                  caption = if (band) sprintf("%g %% %s bounds", 100 * object$conf,
                                              if (object$method == "log") "log" else "normal")) +
    ggplot2::theme_bw()
  if (grouped) {
    p <- p + ggplot2::scale_colour_manual(values = fit_colours(seq_along(object$tables))) +
      ggplot2::scale_fill_manual(values = fit_colours(seq_along(object$tables)))
  }
  p
}

# The points and the fitted curve of an NHPP fit: the MCF at the failure
# times, its cumulative MTBF, and the fit over the observed span.
nhpp_plot_data <- function(fit, type, band, conf) {
  s <- fit$systems
  mo <- mcf_moments(s$time, s$system, s$end)
  what <- if (type == "events") "events" else "cumulative"
  pts <- data.frame(time = mo$time, y = if (type == "events") mo$mcf else mo$time / mo$mcf)
  grid <- exp(seq(log(min(mo$time)), log(max(s$end)), length.out = 200L))
  v <- fisher_values(fit, grid, what, conf)
  curve <- data.frame(time = grid, y = v$est, lower = v$lower, upper = v$upper)
  list(points = pts, curve = curve, band = band && !is.null(fit$cov))
}

# Axis labels as plain numbers with thousands separators.
plain_numbers <- function(at) {
  formatC(at, format = "fg", digits = 6, big.mark = ",")
}

nhpp_plot_type <- function(type) choose_arg(type, "type", c("events", "mtbf"))

nhpp_ylab <- function(type) {
  if (type == "events") "Cumulative failures per system" else "Cumulative MTBF"
}

nhpp_legend_text <- function(fit) {
  cf <- fit$coef
  if (fit$model == "power_law") {
    sprintf("%s: beta %s, lambda %s", if (fit$method == "duane") "Duane" else "power law",
            format_number(cf[["beta"]], 4L), format_number(cf[["lambda"]], 4L))
  } else {
    sprintf("log-linear: g0 %s, g1 %s", format_number(cf[["g0"]], 4L), format_number(cf[["g1"]], 4L))
  }
}

#' Plot an NHPP fit
#'
#' Draws on log-log axes the MCF's points (the cumulative failures per
#' system at each failure time; for one system the failure counts) and the
#' fitted expected cumulative failures, with its Fisher band for a
#' maximum-likelihood fit; `type = "mtbf"` draws the cumulative MTBF
#' instead (the Duane plot), on which the power law is a straight line.
#' Fits by group are overlaid. `autoplot()` draws the same with ggplot2.
#'
#' @param x,object An [nhpp()] fit, or fits by group.
#' @param type `"events"` or `"mtbf"`.
#' @param band Draw the Fisher bounds of the fitted curve (maximum
#'   likelihood only).
#' @param conf Their confidence level.
#' @param xlab,ylab,main Axis labels and title.
#' @param legend Draw a legend.
#' @param ... Not used.
#' @return `plot()`: `x`, invisibly. `autoplot()`: a ggplot.
#' @examples
#' growth <- data.frame(hours = c(10400, 26900, 43400, 66400, 89400, 130400,
#'                                163400, 232000, 242000, 340700), status = 1)
#' f <- nhpp(Surv(hours, status) ~ 1, data = growth)
#' plot(f)
#' plot(f, type = "mtbf")
#' @export
plot.nhpp <- function(x, type = c("events", "mtbf"), band = TRUE, conf = 0.9, xlab = NULL,
                      ylab = NULL, main = NULL, legend = TRUE, ...) {
  check_no_dots(...)
  plot_nhpp_list(list(x), NULL, nhpp_plot_type(type), band, conf, xlab, ylab, main, legend)
  invisible(x)
}

#' @rdname plot.nhpp
#' @export
plot.nhpp_fits <- function(x, type = c("events", "mtbf"), band = TRUE, conf = 0.9, xlab = NULL,
                           ylab = NULL, main = NULL, legend = TRUE, ...) {
  check_no_dots(...)
  plot_nhpp_list(unclass(x), attr(x, "gname"), nhpp_plot_type(type), band, conf, xlab, ylab, main,
                 legend)
  invisible(x)
}

plot_nhpp_list <- function(fits, gname, type, band, conf, xlab, ylab, main, legend) {
  check_flag(band, "band")
  check_flag(legend, "legend")
  check_conf(conf, "conf")
  pd <- lapply(fits, nhpp_plot_data, type = type, band = band, conf = conf)
  ys <- unlist(lapply(pd, function(p) c(p$points$y, p$curve$y,
                                        if (p$band) c(p$curve$lower, p$curve$upper))))
  xs <- unlist(lapply(pd, function(p) c(p$points$time, p$curve$time)))
  if (is.null(xlab)) xlab <- fits[[1L]]$xname
  if (is.null(ylab)) ylab <- nhpp_ylab(type)
  if (is.null(main)) main <- if (type == "events") "Cumulative failures" else "Duane plot"
  graphics::plot(NA, xlim = range(xs), ylim = range(ys), log = "xy", xlab = xlab, ylab = ylab,
                 main = main, axes = FALSE)
  for (side in 1:2) {
    at <- graphics::axTicks(side)
    graphics::axis(side, at = at, labels = plain_numbers(at))
  }
  graphics::grid(equilogs = FALSE, col = "grey88", lty = 1)
  col <- fit_colours(seq_along(fits))
  for (k in seq_along(pd)) {
    p <- pd[[k]]
    if (p$band) {
      graphics::polygon(c(p$curve$time, rev(p$curve$time)), c(p$curve$upper, rev(p$curve$lower)),
                        border = NA, col = grDevices::adjustcolor(col[k], alpha.f = 0.18))
    }
    graphics::lines(p$curve$time, p$curve$y, col = col[k], lwd = 2)
    graphics::points(p$points$time, p$points$y, col = col[k], pch = 16, cex = 0.8)
  }
  graphics::box()
  if (legend) {
    labels <- vapply(fits, nhpp_legend_text, "")
    if (!is.null(gname)) labels <- sprintf("%s: %s", names(fits), labels)
    if (any(vapply(pd, function(p) p$band, NA))) {
      labels <- c(labels, sprintf("%g %% Fisher bounds", 100 * conf))
    }
    k <- length(fits)
    # the corner the curves leave free: top left while they rise
    c1 <- pd[[1L]]$curve$y
    corner <- if (c1[length(c1)] >= c1[1L]) "topleft" else "topright"
    graphics::legend(corner, legend = labels, title = gname, title.adj = 0,
                     col = c(col, NA)[seq_along(labels)], lwd = c(rep(2, k), NA)[seq_along(labels)],
                     pch = c(rep(16, k), NA)[seq_along(labels)],
                     fill = c(rep(NA, k), grDevices::adjustcolor("grey40", alpha.f = 0.25))[seq_along(labels)],
                     border = NA, bty = "n", inset = 0.01, cex = 0.85)
  }
}

#' @rdname plot.nhpp
#' @exportS3Method ggplot2::autoplot
autoplot.nhpp <- function(object, type = c("events", "mtbf"), band = TRUE, conf = 0.9, ...) {
  check_no_dots(...)
  nhpp_ggplot(list(object), NULL, nhpp_plot_type(type), band, conf)
}

#' @rdname plot.nhpp
#' @exportS3Method ggplot2::autoplot
autoplot.nhpp_fits <- function(object, type = c("events", "mtbf"), band = TRUE, conf = 0.9, ...) {
  check_no_dots(...)
  nhpp_ggplot(unclass(object), attr(object, "gname"), nhpp_plot_type(type), band, conf)
}

nhpp_ggplot <- function(fits, gname, type, band, conf) {
  need_ggplot2()
  .data <- ggplot2::.data
  check_flag(band, "band")
  check_conf(conf, "conf")
  labels <- vapply(fits, nhpp_legend_text, "")
  if (!is.null(gname)) labels <- sprintf("%s = %s; %s", gname, names(fits), labels)
  pd <- lapply(fits, nhpp_plot_data, type = type, band = band, conf = conf)
  lab <- factor(labels, levels = labels)
  pts <- do.call(rbind, lapply(seq_along(pd), function(k) cbind(pd[[k]]$points, fit = lab[k])))
  cur <- do.call(rbind, lapply(seq_along(pd), function(k) cbind(pd[[k]]$curve, fit = lab[k])))
  shaded <- vapply(pd, function(p) p$band, NA)
  p <- ggplot2::ggplot(cur, ggplot2::aes(.data$time, .data$y, colour = .data$fit))
  if (any(shaded)) {
    p <- p + ggplot2::geom_ribbon(data = cur[cur$fit %in% lab[shaded], ],
                                  ggplot2::aes(ymin = .data$lower, ymax = .data$upper,
                                               fill = .data$fit),
                                  alpha = 0.18, colour = NA, show.legend = FALSE)
  }
  p + ggplot2::geom_line(linewidth = 0.9) +
    ggplot2::geom_point(data = pts, size = 1.8) +
    ggplot2::scale_x_log10(labels = plain_numbers) + ggplot2::scale_y_log10(labels = plain_numbers) +
    ggplot2::scale_colour_manual(values = fit_colours(seq_along(fits)), name = NULL) +
    ggplot2::scale_fill_manual(values = fit_colours(seq_along(fits)), guide = "none") +
    ggplot2::labs(x = fits[[1L]]$xname, y = nhpp_ylab(type),
                  caption = if (any(shaded)) sprintf("%g %% Fisher bounds", 100 * conf)) +
    ggplot2::guides(colour = ggplot2::guide_legend(ncol = 1L)) +
    ggplot2::theme_bw() + ggplot2::theme(legend.position = "bottom")
}
