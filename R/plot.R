# Probability plots of mrr() fits on Weibull or lognormal paper, with pivotal bounds.

#' Probability plot of a median-rank regression fit
#'
#' Draws the failures at their median ranks on Weibull or lognormal
#' probability paper, with the fitted line and, when given the result of
#' [pivotal()], its confidence bounds on life as a band. The life axis is
#' logarithmic, in the units of the data; the unreliability axis is labelled
#' in percent. A three-parameter Weibull fit is drawn against
#' \eqn{t - t_0}{t - t0}, where it is a straight line; the axis label says so.
#'
#' The band joins the bounds at the unreliabilities of the pivotal result;
#' for a smooth band, compute them on a fine grid of `p`.
#'
#' @param x An `"mrr_fit"` object from [mrr()] (or, for `plot.mrr_pivotal()`,
#'   an `"mrr_pivotal"` object from [pivotal()], which is drawn with its fit).
#' @param bounds `NULL`, or an `"mrr_pivotal"` object computed for the fit
#'   `x` with bounds on life.
#' @param main,xlab,ylab Title and axis labels; `NULL` for the defaults.
#' @param col,pch Colour and symbol of the failures.
#' @param line_col Colour of the fitted line.
#' @param band_col Fill colour of the confidence band.
#' @param legend Where to put the legend (a keyword of [graphics::legend()]),
#'   or `NULL` for none.
#' @param ... Further graphical parameters for the points, such as `cex`.
#' @return `x`, invisibly.
#' @importFrom grDevices adjustcolor
#' @md
#' @examples
#' fit <- with(shock_absorber, mrr(distance, status))
#' plot(fit)
#'
#' piv <- pivotal(fit, S = 2000, seed = 1, p = c(1:9 / 100, 1:9 / 10))
#' plot(fit, bounds = piv)
#'
#' plot(with(shock_absorber, mrr(distance, status, dist = "lognormal")))
#' @export
plot.mrr_fit <- function(x, bounds = NULL, main = NULL, xlab = NULL,
                         ylab = "Unreliability (%)", col = "black", pch = 19,
                         line_col = "#1f5fa8",
                         band_col = adjustcolor(line_col, alpha.f = 0.2),
                         legend = "bottomright", ...) {
  fit <- x
  if (!is.null(bounds)) {
    if (!inherits(bounds, "mrr_pivotal")) {
      stop("`bounds` must be a result of pivotal()", call. = FALSE)
    }
    if (!identical(bounds$fit$dist, fit$dist) || !identical(bounds$fit$line, fit$line)) {
      stop("`bounds` was computed for another fit", call. = FALSE)
    }
    if (is.null(bounds$bounds)) {
      stop("`bounds` holds no bounds on life (pivotal() was run with p = NULL)",
           call. = FALSE)
    }
  }

  dist <- fit$dist
  t0 <- if (dist == "weibull3") fit$parameters[["t0"]] else 0
  failed <- fit$data$event == 1
  t <- fit$data$time[failed] - t0
  y <- rank_axis(fit$data$rank[failed], dist)
  c0 <- fit$line[["c0"]]
  c1 <- fit$line[["c1"]]

  # unreliability range: 1 % to 99 %, widened to the next ticks for the data
  # and the bounds
  ticks <- c(0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 50, 90, 99, 99.9, 99.99)
  p_used <- 100 * c(fit$data$rank[failed], bounds$bounds$p)
  below <- ticks[ticks <= min(p_used, 1)]
  above <- ticks[ticks >= max(p_used, 99)]
  ylim_p <- c(if (length(below)) max(below) else min(p_used),
              if (length(above)) min(above) else max(p_used))
  ylim <- rank_axis(ylim_p / 100, dist)

  y_line <- seq(ylim[1], ylim[2], length.out = 2)
  t_line <- exp(c0 + c1 * y_line)
  band <- NULL
  if (!is.null(bounds)) {
    b <- bounds$bounds[order(bounds$bounds$p), ]
    band <- list(y = rank_axis(b$p, dist), lower = b$lower - t0, upper = b$upper - t0)
  }
  xlim <- range(t, t_line, band$lower, band$upper)

  if (is.null(main)) {
    main <- paste(if (dist == "lognormal") "Lognormal" else "Weibull", "probability plot")
  }
  if (is.null(xlab)) {
    xlab <- if (dist == "weibull3") {
      sprintf("%s - t0  (t0 = %s)", fit$xname, format(t0, digits = 4))
    } else fit$xname
  }

  graphics::plot.new()
  graphics::plot.window(xlim = xlim, ylim = ylim, log = "x")
  tick_y <- rank_axis(ticks / 100, dist)
  graphics::abline(h = tick_y, col = "grey88")
  x_at <- graphics::axTicks(1)
  graphics::abline(v = x_at, col = "grey88")
  if (!is.null(band)) {
    graphics::polygon(c(band$lower, rev(band$upper)), c(band$y, rev(band$y)),
                      col = band_col, border = NA)
    graphics::lines(band$lower, band$y, col = line_col, lty = 2)
    graphics::lines(band$upper, band$y, col = line_col, lty = 2)
  }
  graphics::lines(t_line, y_line, col = line_col, lwd = 2)
  graphics::points(t, y, col = col, pch = pch, ...)
  graphics::axis(1, at = x_at,
                 labels = format(x_at, scientific = FALSE, trim = TRUE, drop0trailing = TRUE))
  graphics::axis(2, at = tick_y, labels = format(ticks, trim = TRUE, drop0trailing = TRUE),
                 las = 1)
  graphics::box()
  graphics::title(main = main, xlab = xlab, ylab = ylab)

  if (!is.null(legend)) {
    labels <- c(sprintf("Failures (%d of %d units)", fit$failures, fit$n),
                fit_legend(fit))
    lty <- c(NA, 1)
    lwd <- c(NA, 2)
    pchs <- c(pch, NA)
    cols <- c(col, line_col)
    if (!is.null(band)) {
      labels <- c(labels, sprintf("%s %% bounds (pivotal)", format(100 * bounds$conf)))
      lty <- c(lty, 2)
      lwd <- c(lwd, 1)
      pchs <- c(pchs, NA)
      cols <- c(cols, line_col)
    }
    graphics::legend(legend, legend = labels, lty = lty, lwd = lwd, pch = pchs,
                     col = cols, bg = "white", box.col = "grey60", inset = 0.02)
  }
  invisible(x)
}

fit_legend <- function(fit) {
  par <- fit$parameters
  f <- function(v) format(v, digits = 4)
  txt <- switch(fit$dist,
    weibull = sprintf("Fit: eta = %s, beta = %s", f(par[["eta"]]), f(par[["beta"]])),
    weibull3 = sprintf("Fit: eta = %s, beta = %s, t0 = %s",
                       f(par[["eta"]]), f(par[["beta"]]), f(par[["t0"]])),
    lognormal = sprintf("Fit: mu = %s, sigma = %s", f(par[["mu"]]), f(par[["sigma"]]))
  )
  if (is.null(fit$r2)) return(sub("^Fit", "ML fit", txt))  # maximum likelihood: no R2
  sprintf("%s, R2 = %s", txt, format(fit$r2, digits = 4))
}
