# Plots of a fit as a function of time: reliability, unreliability, hazard
# and density, with confidence bands where the fit has bounds. The plot
# methods of the fits hand over here when given `type`; every fit with a
# life_curve() is drawn, and a fit class gains its band with a method of
# curve_band().

curve_types <- c("probability", "reliability", "unreliability", "hazard", "density")
curve_labels <- c(reliability = "Reliability", unreliability = "Unreliability",
                  hazard = "Hazard rate", density = "Probability density")

# Whether a plot method was given `type` among its further arguments.
curve_type_asked <- function(...) "type" %in% names(list(...))

#' Plots of a fit against time
#'
#' `plot(fit, type = )` draws a fit as a function of time: `"reliability"`,
#' `"unreliability"`, `"hazard"` or `"density"`, each as a curve over the
#' central 99.8 % of the fitted life (or `xlim`); `"probability"` is the
#' probability plot ([plot.mrr_fit()]). `ggplot2::autoplot(fit, type = )`
#' draws the same with 'ggplot2'. Every fit is drawn: a single distribution
#' fitted by rank regression or maximum likelihood, competing modes (the
#' system), a mixture, fits by group (one curve per group). A
#' maximum-likelihood fit of one distribution without threshold gets a
#' confidence band: for reliability and unreliability the bounds of
#' [bounds()] at each time (likelihood-ratio by default, `method =
#' "fisher"` for Fisher bounds), for the hazard and the density Fisher
#' bounds, Wald bounds on their logarithm by the delta method from [vcov()].
#' The system of modes fitted by maximum likelihood has the band of
#' [bounds()] on its reliability (Fisher by default, `method = "lr"` for
#' likelihood-ratio bounds).
#'
#' @param x A fit.
#' @param type The curve (see Details).
#' @param band `TRUE` for a confidence band (the default where the fit has
#'   one), `FALSE` for none.
#' @param conf Confidence level of the band.
#' @param method `"lr"` or `"fisher"` for the band on reliability; the hazard
#'   and the density have Fisher bands only. `NULL` for the default.
#' @param xlim,ylim Axis ranges; `NULL` for the defaults.
#' @param main,xlab,ylab Title and axis labels; `NULL` for the defaults.
#' @param col Colours of the curves (one per group); `NULL` for the palette.
#' @param ... Not used (an error if given).
#' @return `x`, invisibly (`autoplot()`: a ggplot object).
#' @name plot_life_curve
#' @md
#' @examples
#' fit <- mlfit(Surv(distance, status) ~ 1, data = shock_absorber)
#' plot(fit, type = "hazard")
#' plot(fit, type = "reliability", conf = 0.95)
#' if (requireNamespace("ggplot2", quietly = TRUE)) {
#'   ggplot2::autoplot(fit, type = "density")
#' }
NULL

# The curves of `x` on a grid of times, with their band where there is one:
# a data frame of group, time, value, lower, upper.
curve_data <- function(x, type, band = NULL, conf = 0.9, method = NULL, xlim = NULL, n = 201L) {
  fits <- if (inherits(x, "life_fits")) unclass(x) else list(x)
  groups <- if (inherits(x, "life_fits")) group_label(names(x)) else ""
  curves <- lapply(fits, function(f) life_curve(f))
  if (!is.null(xlim) && (!is.numeric(xlim) || length(xlim) != 2L || any(!is.finite(xlim)) ||
                         xlim[1L] >= xlim[2L])) {
    stop("`xlim` must hold two increasing finite times", call. = FALSE)
  }
  if (!is.null(band) && !isTRUE(band) && !isFALSE(band)) {
    stop("`band` must be TRUE, FALSE or NULL", call. = FALSE)
  }
  if (!is.null(method)) method <- choose_arg(method, "method", c("lr", "fisher"))
  if (identical(method, "lr") && type %in% c("hazard", "density")) {
    stop(sprintf("the %s has Fisher bands only: give method = \"fisher\" or leave it out", type),
         call. = FALSE)
  }
  check_conf(conf, "conf")
  range <- if (!is.null(xlim)) xlim else {
    lo <- min(vapply(curves, function(cv) cv$quantile(1e-3), numeric(1)))
    # a limited failure population never reaches 99.9 %: its defective
    # units' life sets the range
    hi <- max(vapply(curves, function(cv) {
      q <- cv$quantile(0.999)
      if (is.finite(q) || is.null(cv$span)) q else cv$span(0.999)
    }, numeric(1)))
    starts <- vapply(curves, function(cv) cv$lower, numeric(1))
    c(if (all(starts == 0)) 0 else lo, hi)
  }
  t <- seq(range[1L], range[2L], length.out = n)
  parts <- lapply(seq_along(fits), function(i) {
    cv <- curves[[i]]
    v <- switch(type,
                reliability = exp(cv$log_survivor(t)),
                unreliability = -expm1(cv$log_survivor(t)),
                curve_values(fits[[i]], t, type))
    b <- if (!isFALSE(band)) curve_band(fits[[i]], t, type, conf, method)
    if (isTRUE(band) && is.null(b) && !inherits(x, "life_fits")) {
      stop(paste("this fit has no confidence band: bands come with a maximum-likelihood fit",
                 "of one distribution without threshold; give band = FALSE"), call. = FALSE)
    }
    data.frame(group = groups[i], time = t, value = v,
               lower = if (is.null(b)) NA_real_ else b$lower,
               upper = if (is.null(b)) NA_real_ else b$upper, stringsAsFactors = FALSE)
  })
  out <- do.call(rbind, parts)
  attr(out, "band") <- any(!is.na(out$lower))
  out
}

# The band of a curve at times `t`, or NULL where the fit has none.
curve_band <- function(fit, t, type, conf, method) UseMethod("curve_band")

#' @exportS3Method NULL
curve_band.default <- function(fit, t, type, conf, method) NULL

#' @exportS3Method NULL
curve_band.ml_fit <- function(fit, t, type, conf, method) {
  fam <- family_of(fit$dist)
  if (fam$threshold) return(NULL)
  inside <- if (fam$positive) t > 0 else rep(TRUE, length(t))
  lower <- upper <- rep(NA_real_, length(t))
  if (type %in% c("reliability", "unreliability")) {
    b <- reliability_band(bounds(fit, time = t[inside], conf = conf,
                                 method = if (is.null(method)) "lr" else method), type)
    lower[inside] <- b$lower
    upper[inside] <- b$upper
    return(list(lower = lower, upper = upper))
  }
  # Wald bounds on ln h or ln f, the gradient in (mu, ln sigma) by central
  # differences
  theta <- c(fit$location_scale[["mu"]], log(fit$location_scale[["sigma"]]))
  value <- function(th) {
    cv <- family_curve(fam, th[[1L]], exp(th[[2L]]))
    ld <- cv$log_density(t[inside])
    if (type == "density") ld else ld - cv$log_survivor(t[inside])
  }
  h <- 1e-5 * c(1 + abs(theta[1L]), 1)
  g <- vapply(1:2, function(j) {
    d <- c(0, 0)
    d[j] <- h[j]
    (value(theta + d) - value(theta - d)) / (2 * h[j])
  }, numeric(sum(inside)))
  g <- matrix(g, ncol = 2L)
  se <- sqrt(pmax(rowSums((g %*% fit$cov) * g), 0))
  z <- stats::qnorm(0.5 * (1 + conf))
  v <- value(theta)
  lower[inside] <- exp(v - z * se)
  upper[inside] <- exp(v + z * se)
  list(lower = lower, upper = upper)
}

# A system of modes fitted by maximum likelihood: the bounds of bounds() on
# its reliability (Fisher by default: its likelihood-ratio bounds are a
# profile over every mode's parameters at each time); none on its hazard.
#' @exportS3Method NULL
curve_band.modes_fit <- function(fit, t, type, conf, method) {
  if (fit$method != "ml" || !type %in% c("reliability", "unreliability")) return(NULL)
  reliability_band(bounds(fit, time = t, conf = conf,
                          method = if (is.null(method)) "fisher" else method), type)
}

# Bounds on reliability as the band of the reliability or the unreliability.
reliability_band <- function(b, type) {
  if (type == "reliability") list(lower = b$lower, upper = b$upper)
  else list(lower = 1 - b$upper, upper = 1 - b$lower)
}

# The default title of a curve plot.
curve_title <- function(x, type) {
  what <- if (inherits(x, "life_fits")) "by group" else if (inherits(x, "modes_fit")) "of the system"
          else if (inherits(x, "mixture_fit")) "of the mixture" else ""
  trimws(paste(curve_labels[[type]], what))
}

curve_palette <- c("#1f78b4", "#e6550d", "#31a354", "#756bb1", "#636363", "#d6616b")

# The base-graphics plot of a curve (type = "probability" is the fit's own
# plot method's, see curve_from()).
plot_life_curve <- function(x, type, band = NULL, conf = 0.9, method = NULL, xlim = NULL,
                            ylim = NULL, main = NULL, xlab = NULL, ylab = NULL, col = NULL, ...) {
  type <- choose_arg(type, "type", curve_types)
  check_no_dots(...)
  d <- curve_data(x, type, band, conf, method, xlim)
  groups <- unique(d$group)
  if (is.null(col)) col <- rep_len(curve_palette, length(groups))
  col <- rep_len(col, length(groups))
  yr <- if (!is.null(ylim)) ylim else {
    v <- c(d$value, d$lower, d$upper)
    v <- v[is.finite(v)]
    # a band that runs off in the far tail is cut at twice the curve's top
    top <- if (type %in% c("reliability", "unreliability")) 1
           else min(max(v), 2 * max(d$value[is.finite(d$value)]))
    c(0, top)
  }
  op <- graphics::par(mar = c(4.5, 4.5, 3, 1))
  on.exit(graphics::par(op))
  graphics::plot(NA, xlim = range(d$time), ylim = yr,
                 xlab = if (is.null(xlab)) fit_xname(x) else xlab,
                 ylab = if (is.null(ylab)) curve_labels[[type]] else ylab,
                 main = if (is.null(main)) curve_title(x, type) else main)
  for (i in seq_along(groups)) {
    k <- d$group == groups[i]
    ok <- k & is.finite(d$lower) & is.finite(d$upper)
    if (any(ok)) {
      graphics::polygon(c(d$time[ok], rev(d$time[ok])), c(d$lower[ok], rev(d$upper[ok])),
                        col = grDevices::adjustcolor(col[i], 0.2), border = NA)
      graphics::lines(d$time[ok], d$lower[ok], col = col[i], lty = 2)
      graphics::lines(d$time[ok], d$upper[ok], col = col[i], lty = 2)
    }
    graphics::lines(d$time[k], d$value[k], col = col[i], lwd = 2)
  }
  labels <- if (length(groups) > 1L) sprintf("%s = %s", attr(x, "group"), groups) else "fit"
  if (attr(d, "band")) labels <- c(labels, sprintf("%s %% band", format(100 * conf)))
  if (length(labels) > 1L) {
    where <- if (type == "reliability") "topright" else if (type == "unreliability") "bottomright"
             else "topleft"
    graphics::legend(where, bty = "n", legend = labels,
                     col = c(col, if (attr(d, "band")) "grey40")[seq_along(labels)],
                     lty = c(rep(1, length(groups)), if (attr(d, "band")) 2)[seq_along(labels)],
                     lwd = c(rep(2, length(groups)), if (attr(d, "band")) 1)[seq_along(labels)])
  }
  invisible(x)
}

# The hook of a plot method given `type`: the method's own arguments that
# were given (read in its frame `.env`; the dotted names keep clear of the
# caller's `method =`) go to the curve, those of the
# probability plot alone are refused; type = "probability" goes back to
# the method without `type`. `band =` reaches a method with `band_col`
# as that, by partial matching.
curve_from <- function(.env, .method, .gg, ...) {
  fixed <- setdiff(names(formals(.method)), c("x", "object", "..."))
  given <- fixed[!vapply(fixed, function(a) eval(call("missing", as.name(a)), .env), logical(1))]
  vals <- mget(given, envir = .env)
  x <- get(if (.gg) "object" else "x", envir = .env)
  dots <- list(...)
  if (identical(dots$type, "probability")) {
    dots$type <- NULL
    return(do.call(if (.gg) ggplot2::autoplot else graphics::plot, c(list(x), vals, dots)))
  }
  names(vals)[names(vals) == "band_col"] <- "band"
  own <- c("xlim", "ylim", "main", "xlab", "ylab", "col", "band", "conf")
  if (.gg) own <- c("band", "conf", "xlim")
  bad <- setdiff(names(vals), own)
  if (length(bad)) {
    stop(sprintf("%s: for the probability plot (type = \"probability\"), not for type = \"%s\"",
                 paste0("`", bad, "`", collapse = ", "), format(dots$type)), call. = FALSE)
  }
  do.call(if (.gg) autoplot_life_curve else plot_life_curve, c(list(x), vals, dots))
}

# The name of a fit's time axis.
fit_xname <- function(x) {
  f <- if (inherits(x, "life_fits")) .subset2(x, 1L) else x
  if (!is.null(f$xname) && nzchar(f$xname)) f$xname else "Time"
}

# The ggplot of a curve.
autoplot_life_curve <- function(x, type, band = NULL, conf = 0.9, method = NULL, xlim = NULL,
                                ...) {
  type <- choose_arg(type, "type", curve_types)
  check_no_dots(...)
  need_ggplot2()
  d <- curve_data(x, type, band, conf, method, xlim)
  several <- length(unique(d$group)) > 1L
  .data <- ggplot2::.data
  p <- ggplot2::ggplot(d, if (several) {
    ggplot2::aes(x = .data$time, y = .data$value, colour = .data$group)
  } else {
    ggplot2::aes(x = .data$time, y = .data$value)
  })
  if (attr(d, "band")) {
    ribbon <- if (several) {
      ggplot2::aes(x = .data$time, ymin = .data$lower, ymax = .data$upper, fill = .data$group)
    } else {
      ggplot2::aes(x = .data$time, ymin = .data$lower, ymax = .data$upper)
    }
    params <- list(mapping = ribbon, data = d[is.finite(d$lower), ], alpha = 0.2, colour = NA,
                   inherit.aes = FALSE)
    if (!several) params$fill <- "#1f78b4"
    p <- p + do.call(ggplot2::geom_ribbon, params)
  }
  p + ggplot2::geom_line(linewidth = 0.9) +
    ggplot2::labs(x = fit_xname(x), y = curve_labels[[type]], title = curve_title(x, type),
                  colour = if (several) attr(x, "group"), fill = if (several) attr(x, "group"),
                  caption = if (attr(d, "band")) sprintf("Shaded: %s %% confidence band",
                                                          format(100 * conf)))
}

# The failures at their median ranks among all units and the fitted curves
# of a mixture ("mixture", "component 1", "component 2") or a limited
# failure population ("fleet", and its share p as "p"), for their
# probability plots; `span` holds lives that the life axis should reach.
population_plot_data <- function(x, n = 201L) {
  fam <- family_of(x$dist)
  o <- order(x$x, -x$event)
  time <- x$x[o][x$event[o] == 1]
  rank <- medianRank(x$event[o])
  span <- if (inherits(x, "lfp_fit")) {
    th <- x$theta
    family_quantile(fam, c(0.01, 0.99), th[[1L]], ls_sigma(fam, th))
  } else unname(stats::quantile(x, c(0.01, 0.99)))
  # a limited failure population's axis ends above its share p
  ylim <- if (inherits(x, "lfp_fit")) {
    range(c(rank, x$parameters[["p"]])) * c(0.5, 2)
  } else range(c(0.01, 0.99, rank))
  ylim <- c(max(ylim[1L] / 2, 1e-4), min(1 - (1 - ylim[2L]) / 2, 1 - 1e-4))
  list(fam = family_paper(fam), time = time, rank = rank, span = span, ylim = ylim)
}

# The curves of population_plot_data() on a grid of lives.
population_curves <- function(x, grid) {
  fam <- family_of(x$dist)
  if (inherits(x, "lfp_fit")) {
    return(data.frame(part = "fleet", time = grid,
                      unreliability = -expm1(lfp_log_survivor(fam, x$theta, grid)),
                      stringsAsFactors = FALSE))
  }
  m <- mixture_parts(fam, x$theta)
  comp <- function(th) exp(ls_log_cdf(fam, grid, th[[1L]], ls_sigma(fam, th)))
  data.frame(part = rep(c("mixture", "component 1", "component 2"), each = length(grid)),
             time = rep(grid, 3L),
             unreliability = c(exp(mixture_log_cdf(fam, x$theta, grid)), comp(m$c1), comp(m$c2)),
             stringsAsFactors = FALSE)
}

# The ggplot of a mixture or a limited failure population on its paper.
population_ggplot <- function(x) {
  need_ggplot2()
  pd <- population_plot_data(x)
  paper <- pd$fam
  v <- c(pd$time, pd$span)
  v <- v[is.finite(v) & (!paper$log_scale | v > 0)]
  xr <- range(v)
  grid <- if (paper$log_scale) exp(seq(log(xr[1L]), log(xr[2L]), length.out = 201L))
          else seq(xr[1L], xr[2L], length.out = 201L)
  yr <- pd$ylim
  cv <- population_curves(x, grid)
  cv <- cv[cv$unreliability >= yr[1L] & cv$unreliability <= yr[2L], ]
  lfp <- inherits(x, "lfp_fit")
  cv$part <- factor(cv$part, levels = if (lfp) "fleet" else c("mixture", "component 1", "component 2"))
  .data <- ggplot2::.data
  pts <- data.frame(time = pd$time, unreliability = pd$rank)
  g <- ggplot2::ggplot(cv, ggplot2::aes(x = .data$time, y = .data$unreliability))
  if (lfp) {
    g <- g + ggplot2::geom_hline(yintercept = x$parameters[["p"]], linetype = 2, colour = "grey45")
  }
  g + ggplot2::geom_line(ggplot2::aes(linetype = .data$part, linewidth = .data$part),
                         colour = "#1f5fa8") +
    ggplot2::geom_point(data = pts, size = 1.8) +
    ggplot2::scale_linetype_manual(values = c(mixture = 1, "component 1" = 2, "component 2" = 3,
                                              fleet = 1)) +
    ggplot2::scale_linewidth_manual(values = c(mixture = 1, "component 1" = 0.5,
                                               "component 2" = 0.5, fleet = 1)) +
    scale_x_life(paper$name, name = x$xname) +
    scale_y_probability(paper$name, limits = yr) +
    ggplot2::guides(linetype = if (lfp) "none" else "legend",
                    linewidth = if (lfp) "none" else "legend") +
    ggplot2::labs(linetype = NULL, linewidth = NULL,
                  title = if (lfp) sprintf("Limited failure population: %s", family_of(x$dist)$label)
                          else sprintf("Mixture of two: %s", family_of(x$dist)$label),
                  caption = if (lfp) sprintf("Dashed: the share that can fail, p = %s",
                                             format(x$parameters[["p"]], digits = 3))) +
    ggplot2::theme_bw()
}
