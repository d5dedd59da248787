# Degradation analysis: each unit's path fitted by least squares on its
# model's scale, the pseudo failure time where the fitted path crosses the
# threshold, and the life fit of those times.

# The models of a path: the transforms of time and measure on which the
# path is a line, and back from the line's scale to time.
degradation_models <- list(
  linear = list(x = identity, y = identity, back = identity, label = "y = a + b t"),
  exponential = list(x = identity, y = log, back = identity, label = "y = exp(a + b t)"),
  power = list(x = log, y = log, back = exp, label = "y = exp(a) t^b"),
  logarithmic = list(x = log, y = identity, back = exp, label = "y = a + b ln t")
)

#' Degradation analysis: pseudo failure times and their life
#'
#' Each unit's measurements are fitted by least squares on the scale on
#' which the `model` is a line: `"linear"` \eqn{y = a + b t}, `"exponential"`
#' \eqn{\ln y = a + b t}{ln y = a + b t}, `"power"`
#' \eqn{\ln y = a + b \ln t}{ln y = a + b ln t}, `"logarithmic"`
#' \eqn{y = a + b \ln t}{y = a + b ln t}. A unit's pseudo failure time is where its
#' fitted path crosses `threshold`; it is extrapolated when it lies beyond
#' the unit's last measurement. The direction of degradation is that from
#' the measurements toward the threshold (rising when the threshold lies
#' above the units' first measurements); a unit whose fitted path does not
#' move that way never reaches the threshold: it is suspended at its last
#' measurement and named in a warning. The pseudo failure times are fitted
#' by maximum likelihood ([mlfit()]) as `$life`, an `"ml_fit"` with all its
#' methods.
#'
#' @param formula `measure ~ time`.
#' @param data A data frame holding the measure, the time and the unit.
#' @param unit The unit of each measurement: a column of `data`, by its
#'   bare name or as a string, or a vector along its rows.
#' @param threshold The measure at which a unit counts as failed.
#' @param model `"linear"` (the default), `"exponential"`, `"power"` or
#'   `"logarithmic"`.
#' @param dist The family of the life fit, as for [mlfit()].
#' @param ... Not used (an error if given).
#' @return A `"degradation"` object: `$life` (the fit), `$units` (a data frame
#'   of `unit`, `pseudo_time`, `failed`, `extrapolated`, `intercept`,
#'   `slope`), `$data`, `$threshold`, `$model`. `as.data.frame()` gives
#'   `unit`, `pseudo_time` and `extrapolated`; `plot()` draws the paths,
#'   their fits and the threshold.
#' @md
#' @examples
#' set.seed(2)
#' d <- expand.grid(hours = c(100, 200, 300, 400, 500), unit = paste0("U", 1:8))
#' rate <- rlnorm(8, log(0.02), 0.3)
#' d$crack <- 0.5 + rate[as.integer(factor(d$unit))] * d$hours + rnorm(nrow(d), 0, 0.2)
#' dg <- degradation(crack ~ hours, d, unit = "unit", threshold = 15)
#' dg
#' as.data.frame(dg)
#' plot(dg)
#' mean_life(dg$life)
#' @export
degradation <- function(formula, data, unit, threshold,
                        model = c("linear", "exponential", "power", "logarithmic"),
                        dist = "weibull", ...) {
  check_no_dots(...)
  model <- choose_arg(model, "model")
  if (!inherits(formula, "formula") || length(formula) != 3L ||
      length(all.vars(formula[[3L]])) != 1L || length(all.vars(formula[[2L]])) != 1L) {
    stop("`formula` must be measure ~ time", call. = FALSE)
  }
  if (!is.data.frame(data)) stop("`data` must be a data frame", call. = FALSE)
  y <- eval(formula[[2L]], data, environment(formula))
  t <- eval(formula[[3L]], data, environment(formula))
  if (missing(unit)) stop("`unit` must name the unit of each measurement", call. = FALSE)
  # a column given by its bare name, as in mcf(id = )
  unit_expr <- substitute(unit)
  unit <- tryCatch(eval(unit_expr, data, parent.frame()), error = function(e) {
    stop(sprintf("`unit = %s` is not a column of `data` nor a variable (the columns of `data`: %s)",
                 paste(deparse(unit_expr), collapse = " "), paste(names(data), collapse = ", ")),
         call. = FALSE)
  })
  if (is.character(unit) && length(unit) == 1L && unit %in% names(data)) unit <- data[[unit]]
  if (length(unit) != nrow(data) || anyNA(unit)) {
    stop("`unit` must be a column name of `data` or a vector along its rows, without NA",
         call. = FALSE)
  }
  if (!is.numeric(y) || !is.numeric(t) || length(y) != nrow(data) || length(t) != nrow(data) ||
      anyNA(y) || anyNA(t) || any(!is.finite(y) | !is.finite(t))) {
    stop("the measure and the time of `formula` must be finite numbers along the rows of `data`",
         call. = FALSE)
  }
  if (!is.numeric(threshold) || length(threshold) != 1L || !is.finite(threshold)) {
    stop("`threshold` must be a single finite measure", call. = FALSE)
  }
  m <- degradation_models[[model]]
  if (model %in% c("exponential", "power") && (any(y <= 0) || threshold <= 0)) {
    stop(sprintf("model = \"%s\" needs positive measures and a positive threshold", model),
         call. = FALSE)
  }
  if (any(t < 0) || (model %in% c("power", "logarithmic") && any(t <= 0))) {
    stop(sprintf("model = \"%s\" needs %s times", model,
                 if (model %in% c("power", "logarithmic")) "positive" else "non-negative"),
         call. = FALSE)
  }
  units <- unique(unit)
  first <- vapply(units, function(u) y[unit == u][which.min(t[unit == u])], numeric(1))
  rising <- threshold > stats::median(first)
  yt <- m$y(threshold)
  rows <- lapply(units, function(u) {
    k <- unit == u
    x <- m$x(t[k])
    if (length(unique(x)) < 2L) {
      stop(sprintf("unit \"%s\" needs measurements at two times or more", format(u)),
           call. = FALSE)
    }
    b <- stats::lm.fit(cbind(1, x), m$y(y[k]))$coefficients
    last <- max(t[k])
    reaches <- is.finite(b[[2L]]) && if (rising) b[[2L]] > 0 else b[[2L]] < 0
    pt <- if (reaches) m$back((yt - b[[1L]]) / b[[2L]]) else NA_real_
    if (reaches && !(pt > 0)) reaches <- FALSE
    list(unit = u, pseudo_time = if (reaches) pt else last, failed = reaches,
         extrapolated = reaches && pt > last, intercept = b[[1L]], slope = b[[2L]])
  })
  tab <- do.call(rbind, lapply(rows, as.data.frame, stringsAsFactors = FALSE))
  rownames(tab) <- NULL
  never <- tab$unit[!tab$failed]
  if (length(never)) {
    warning(sprintf("%s never reach%s the threshold: suspended at %s last measurement",
                    paste0("\"", never, "\"", collapse = ", "),
                    if (length(never) == 1L) "es" else "", if (length(never) == 1L) "its" else "their"),
            call. = FALSE)
  }
  life <- mlfit(survival::Surv(tab$pseudo_time, as.integer(tab$failed)), dist = dist)
  life$xname <- all.vars(formula[[3L]])
  structure(list(life = life, units = tab,
                 data = data.frame(unit = unit, time = t, measure = y, stringsAsFactors = FALSE),
                 threshold = threshold, model = model, rising = rising,
                 names = c(measure = all.vars(formula[[2L]]), time = all.vars(formula[[3L]]))),
            class = "degradation")
}

#' @export
print.degradation <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  check_no_dots(...)
  cat(sprintf("Degradation analysis: %d units, %s path (%s), threshold %s\n", nrow(x$units),
              x$model, degradation_models[[x$model]]$label, format(x$threshold)))
  cat(sprintf("%d pseudo failure times (%d extrapolated), %d suspended\n\n", sum(x$units$failed),
              sum(x$units$extrapolated), sum(!x$units$failed)))
  print(x$life, digits = digits)
  invisible(x)
}

#' @rdname degradation
#' @param x A `"degradation"` object.
#' @param row.names,optional As for [as.data.frame()].
#' @export
as.data.frame.degradation <- function(x, row.names = NULL, optional = FALSE, ...) {
  check_df_dots(...)
  out <- x$units[c("unit", "pseudo_time", "extrapolated")]
  if (!is.null(row.names)) rownames(out) <- row.names
  out
}

#' @rdname degradation
#' @param main,xlab,ylab Title and axis labels; `NULL` for the defaults.
#' @export
plot.degradation <- function(x, main = NULL, xlab = NULL, ylab = NULL, ...) {
  check_no_dots(...)
  m <- degradation_models[[x$model]]
  d <- x$data
  u <- x$units
  tmax <- max(d$time, u$pseudo_time)
  tmin <- if (x$model %in% c("power", "logarithmic")) min(d$time) else 0
  yr <- range(d$measure, x$threshold)
  cols <- grDevices::hcl.colors(max(nrow(u), 2L), "Dark 3")[seq_len(nrow(u))]
  op <- graphics::par(mar = c(4.5, 4.5, 3, 1))
  on.exit(graphics::par(op))
  graphics::plot(NA, xlim = c(tmin, tmax), ylim = yr + c(-0.04, 0.04) * diff(yr),
                 xlab = if (is.null(xlab)) x$names[["time"]] else xlab,
                 ylab = if (is.null(ylab)) x$names[["measure"]] else ylab,
                 main = if (is.null(main)) sprintf("Degradation paths (%s)", x$model) else main)
  graphics::abline(h = x$threshold, col = "firebrick", lty = 2, lwd = 1.5)
  drawn_x <- d$time
  drawn_y <- d$measure
  inverse_y <- if (x$model %in% c("exponential", "power")) exp else identity
  for (i in seq_len(nrow(u))) {
    k <- d$unit == u$unit[i]
    last <- max(d$time[k])
    upto <- if (u$failed[i]) max(u$pseudo_time[i], last) else last
    tt <- sort(c(seq(min(d$time[k]), upto, length.out = 200), last))
    fit_y <- inverse_y(u$intercept[i] + u$slope[i] * m$x(tt))
    drawn_x <- c(drawn_x, tt)
    drawn_y <- c(drawn_y, fit_y)
    graphics::lines(tt[tt <= last], fit_y[tt <= last], col = cols[i], lwd = 1.5)
    if (upto > last) graphics::lines(tt[tt >= last], fit_y[tt >= last], col = cols[i], lty = 3)
    graphics::points(d$time[k], d$measure[k], col = cols[i], pch = 16, cex = 0.8)
    if (u$failed[i]) graphics::points(u$pseudo_time[i], x$threshold, pch = 4, col = cols[i], lwd = 2)
  }
  graphics::legend(emptiest_corner(drawn_x, drawn_y, c(tmin, tmax), yr), bty = "n", cex = 0.85,
                   legend = c("measurements and fitted path", "extrapolated", "threshold",
                              "pseudo failure time"),
                   lty = c(1, 3, 2, NA), pch = c(16, NA, NA, 4), col = c("grey30", "grey30",
                                                                         "firebrick", "grey30"))
  invisible(x)
}

# The corner of the plot region (a third of each axis) with fewest of the
# drawn points in it, for a legend.
emptiest_corner <- function(x, y, xr, yr) {
  fx <- (x - xr[1L]) / diff(xr)
  fy <- (y - yr[1L]) / diff(yr)
  corners <- c("bottomright", "topright", "topleft", "bottomleft")
  counts <- c(sum(fx > 0.6 & fy < 0.35), sum(fx > 0.6 & fy > 0.65), sum(fx < 0.4 & fy > 0.65),
              sum(fx < 0.4 & fy < 0.35))
  corners[which.min(counts)]
}
