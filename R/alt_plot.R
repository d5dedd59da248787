# The plots of an accelerated-life model: the probability plot of each
# stress level with its fitted line (and the use level's), and life against
# stress on the model's own axes with B-life lines and their bounds. The
# layers are computed once for base graphics and ggplot2.

#' Plots of accelerated-life models
#'
#' `type = "probability"`: each stress level's points (median ranks, or the
#' nonparametric estimate for censored or truncated data) on the family's
#' probability paper with the model's line at that level (parallel lines
#' for a constant shape), and the line at the use stress when `use` is
#' given. `type = "life_stress"`: life against stress on the model's axes
#' (log life against \eqn{1/kT}{1/kT} for [arrhenius()] and [eyring()],
#' log-log for [inverse_power()], log life against the stress for a plain
#' stress) with the failures and suspensions, the B-life lines at `p` and
#' their bounds, drawn to the use stress. With several stress terms the
#' plot runs along the first numeric one, the others held at `use`.
#'
#' @param x,object An `"alt_fit"`.
#' @param type `"probability"` or `"life_stress"`.
#' @param use `NULL` or a data frame of one row: the use stress (by
#'   default that of the fit).
#' @param p For `"life_stress"`: the unreliabilities of the B-life lines.
#' @param conf,method The bounds of the B-life lines (`conf = NULL` for
#'   none).
#' @param main A title, or `NULL` for the default.
#' @param ... Nothing else.
#' @return `plot()` returns `x` invisibly; `autoplot()` a ggplot.
#' @examples
#' set.seed(1)
#' temp <- rep(c(100, 120, 140), each = 12)
#' life <- exp(-13.5 + 0.7 / (8.617333262e-5 * (temp + 273.15))) * rweibull(36, 2)
#' w <- data.frame(temp, time = pmin(life, 3000), failed = life <= 3000)
#' fit <- alt_fit(Surv(time, failed) ~ arrhenius(temp), data = w, use = data.frame(temp = 60))
#' plot(fit)
#' plot(fit, type = "life_stress")
#' @md
#' @export
plot.alt_fit <- function(x, type = c("probability", "life_stress"), use = x$use,
                         p = c(0.1, 0.5), conf = 0.9, method = c("lr", "fisher"), main = NULL, ...) {
  check_no_dots(...)
  type <- choose_arg(type, "type")
  if (type == "probability") {
    if (!missing(p) || !missing(conf) || !missing(method)) {
      stop("`p`, `conf` and `method` go with type = \"life_stress\"", call. = FALSE)
    }
    draw_alt_probability(alt_probability_layers(x, use), main)
  } else {
    draw_life_stress(life_stress_layers(x, use, p, conf, choose_arg(method, "method")), main)
  }
  invisible(x)
}

#' @rdname plot.alt_fit
#' @exportS3Method ggplot2::autoplot
autoplot.alt_fit <- function(object, type = c("probability", "life_stress"), use = object$use,
                             p = c(0.1, 0.5), conf = 0.9, method = c("lr", "fisher"), main = NULL, ...) {
  check_no_dots(...)
  need_ggplot2()
  type <- choose_arg(type, "type")
  if (type == "probability") {
    if (!missing(p) || !missing(conf) || !missing(method)) {
      stop("`p`, `conf` and `method` go with type = \"life_stress\"", call. = FALSE)
    }
    gg_alt_probability(alt_probability_layers(object, use), main)
  } else {
    gg_life_stress(life_stress_layers(object, use, p, conf, choose_arg(method, "method")), main)
  }
}

# A level's label: "temp = 85" or "temp = 85, voltage = 10".
level_labels <- function(frame) {
  do.call(paste, c(Map(function(v, n) paste(n, "=", format(v, trim = TRUE)), frame, names(frame)),
                   sep = ", "))
}

# --- the probability plot ----------------------------------------------------

alt_probability_layers <- function(fit, use, max_levels = 12L) {
  fam <- family_of(fit$dist)
  paper <- family_paper(fam)$name
  lv <- stress_levels(fit)
  k <- nrow(lv$frame)
  if (k > max_levels) {
    stop(sprintf("the data have %d stress levels: a probability plot by level takes %d or fewer",
                 k, max_levels), call. = FALSE)
  }
  at <- alt_location(fit, lv$rows)
  labels <- level_labels(lv$frame)
  u <- fit$parsed
  points <- list()
  susp <- list()
  lines <- list()
  for (j in seq_len(k)) {
    i <- which(lv$index == j)
    reading <- ml_reading(ml_prepare(u$lower[i], u$upper[i], u$entry[i], u$weight[i]), fam$positive)
    f <- list(dist = fam$name, npmle = is.null(reading$sorted),
              data = if (is.null(reading$sorted)) reading$general$data else reading$sorted$data,
              units = reading$general)
    d <- plot_units(f)
    if (is.null(d)) d <- f$data
    failed <- d$event == 1 & is.finite(d$rank)
    points[[j]] <- data.frame(time = d$time[failed], unreliability = d$rank[failed], level = labels[j])
    susp[[j]] <- data.frame(time = d$time[d$event != 1], level = rep(labels[j], sum(d$event != 1)))
    lines[[j]] <- list(mu = at$mu[j], sigma = at$sigma[j], label = labels[j])
  }
  use_line <- NULL
  if (!is.null(use)) {
    ua <- alt_location(fit, new_rows(fit, use, "use"))
    use_line <- list(mu = ua$mu[1L], sigma = ua$sigma[1L],
                     label = paste("Use:", level_labels(new_stresses(fit, use, "use")$frame[1L, , drop = FALSE])))
  }
  list(fam = fam, paper = paper, points = do.call(rbind, points), susp = do.call(rbind, susp),
       lines = lines, use = use_line, labels = labels, xname = fit$xname)
}

# A line of the model on the paper: lives at unreliabilities `q`.
line_lives <- function(fam, l, q) family_quantile(fam, q, l$mu, l$sigma)

draw_alt_probability <- function(L, main) {
  fam <- L$fam
  paper <- L$paper
  q <- paper_p(paper, seq(paper_y(paper, 0.005), paper_y(paper, 0.995), length.out = 200L))
  pts <- L$points
  ylim_p <- range(c(0.01, 0.99, pts$unreliability))
  all_lines <- c(L$lines, if (!is.null(L$use)) list(L$use))
  span <- c(pts$time, L$susp$time, unlist(lapply(all_lines, function(l) line_lives(fam, l, ylim_p))))
  xlim <- default_xlim(span, log = paper_log(paper))
  cols <- fit_colours(seq_along(L$lines))
  graphics::plot.new()
  graphics::plot.window(xlim = xlim, ylim = paper_y(paper, ylim_p), log = if (paper_log(paper)) "x" else "")
  width <- draw_paper(paper)
  for (j in seq_along(L$lines)) {
    graphics::lines(on_paper(paper, line_lives(fam, L$lines[[j]], q)), paper_y(paper, q), col = cols[j], lwd = 2)
    d <- pts[pts$level == L$labels[j], , drop = FALSE]
    graphics::points(d$time, paper_y(paper, d$unreliability), col = cols[j], pch = 19)
    s <- L$susp[L$susp$level == L$labels[j], , drop = FALSE]
    if (nrow(s)) graphics::rug(drawable(paper, s$time), col = cols[j], ticksize = 0.02, lwd = 1.5)
  }
  if (!is.null(L$use)) {
    graphics::lines(on_paper(paper, line_lives(fam, L$use, q)), paper_y(paper, q), col = "black", lwd = 2, lty = 4)
  }
  graphics::title(main = if (is.null(main)) paste(family_title(fam), "probability plot by stress level") else main)
  graphics::title(xlab = life_label(L$xname))
  y_title("Unreliability (%)", width)
  has_susp <- !is.null(L$susp) && nrow(L$susp) > 0L
  graphics::legend("topleft", legend = c(L$labels, if (!is.null(L$use)) L$use$label,
                                         if (has_susp) "Suspensions"),
                   col = c(cols, if (!is.null(L$use)) "black", if (has_susp) "grey30"),
                   pch = c(rep(19, length(L$lines)), if (!is.null(L$use)) NA, if (has_susp) 124),
                   lty = c(rep(1, length(L$lines)), if (!is.null(L$use)) 4, if (has_susp) NA),
                   lwd = c(rep(2, length(L$lines)), if (!is.null(L$use)) 2, if (has_susp) NA),
                   bg = "white", cex = 0.85, inset = 0.02)
}

gg_alt_probability <- function(L, main) {
  fam <- L$fam
  q <- paper_p(L$paper, seq(paper_y(L$paper, 0.005), paper_y(L$paper, 0.995), length.out = 200L))
  ylim_p <- range(c(0.01, 0.99, L$points$unreliability))
  q <- q[q >= ylim_p[1] & q <= ylim_p[2]]
  lines <- do.call(rbind, lapply(c(L$lines, if (!is.null(L$use)) list(L$use)), function(l) {
    data.frame(time = line_lives(fam, l, q), unreliability = q, level = l$label)
  }))
  lv <- c(L$labels, if (!is.null(L$use)) L$use$label)
  lines$level <- factor(lines$level, levels = lv)
  pts <- L$points
  pts$level <- factor(pts$level, levels = lv)
  .data <- ggplot2::.data
  cols <- stats::setNames(c(fit_colours(seq_along(L$lines)), if (!is.null(L$use)) "black"), lv)
  g <- ggplot2::ggplot() +
    ggplot2::geom_path(data = lines, ggplot2::aes(x = .data$time, y = .data$unreliability,
                                                   colour = .data$level, linetype = .data$level),
                       linewidth = 0.9) +
    ggplot2::geom_point(data = pts, ggplot2::aes(x = .data$time, y = .data$unreliability,
                                                 colour = .data$level))
  if (!is.null(L$susp) && nrow(L$susp)) {
    s <- L$susp
    s$level <- factor(s$level, levels = lv)
    g <- g + ggplot2::geom_rug(data = s, ggplot2::aes(x = .data$time, colour = .data$level), sides = "b",
                               length = ggplot2::unit(0.025, "npc"))
  }
  g + ggplot2::scale_colour_manual(values = cols, name = NULL) +
    ggplot2::scale_linetype_manual(values = stats::setNames(c(rep("solid", length(L$lines)),
                                                             if (!is.null(L$use)) "dotdash"), lv), name = NULL) +
    scale_x_life(L$paper, name = life_label(L$xname)) +
    scale_y_probability(L$paper, limits = ylim_p) +
    ggplot2::labs(title = if (is.null(main)) paste(family_title(fam), "probability plot by stress level") else main)
}

# --- life against stress -----------------------------------------------------------

life_stress_layers <- function(fit, use, p, conf, method, n_grid = 30L) {
  check_unreliability(p)
  if (!is.null(conf)) check_conf(conf, "conf")
  fam <- family_of(fit$dist)
  numeric_terms <- Filter(function(t) t$kind != "factor", fit$terms)
  if (!length(numeric_terms)) {
    stop("a life-stress plot needs a numeric stress term; the model has factors only", call. = FALSE)
  }
  t <- numeric_terms[[1L]]
  others <- setdiff(unique(vapply(c(fit$terms, fit$shape_terms), `[[`, "", "var")), t$var)
  if (length(others) && is.null(use)) {
    stop(sprintf("`use`: give the use stress, at which the other stresses (%s) are held",
                 paste(others, collapse = ", ")), call. = FALSE)
  }
  u_raw <- if (!is.null(use)) new_stresses(fit, use, "use") else NULL
  v_use <- if (!is.null(u_raw)) u_raw$vars[[t$var]][1L]
  r <- range(c(t$range, v_use))
  grid <- if (t$kind == "inverse_power") exp(seq(log(r[1L]), log(r[2L]), length.out = n_grid))
          else seq(r[1L], r[2L], length.out = n_grid)
  nd <- if (is.null(u_raw)) list() else lapply(u_raw$vars, function(v) rep(v[1L], n_grid))
  nd[[t$var]] <- grid
  rows <- rows_of_stresses(fit, nd, n_grid)
  at <- alt_location(fit, rows)
  blife <- do.call(rbind, lapply(p, function(q) {
    data.frame(stress = grid, life = family_quantile(fam, q, at$mu, at$sigma),
               line = sprintf("B%s", format(100 * q, trim = TRUE)))
  }))
  band <- NULL
  if (!is.null(conf)) {
    b <- alt_row_bounds(fit, rows, "life", p, conf, method)
    band <- data.frame(stress = grid[b$row], lower = b$lower, upper = b$upper,
                       line = sprintf("B%s", format(100 * b$value, trim = TRUE)))
  }
  # the units at their stress: failures, suspensions, and other censored lives as ranges
  sv <- fit$vars[[t$var]]
  un <- fit$units
  exact <- un$lower == un$upper
  right <- !exact & un$upper == Inf
  other <- !exact & !right
  data <- data.frame(stress = sv, lower = un$lower, upper = un$upper,
                     kind = ifelse(exact, "failure", ifelse(right, "suspension", "censored")))
  axis <- switch(t$kind, arrhenius = , eyring = "arrhenius", inverse_power = "log", "linear")
  list(fam = fam, term = t, axis = axis, blife = blife, band = band, data = data, use = v_use,
       conf = conf, method = method, xname = fit$xname, others = others)
}

# The plot coordinate of raw stresses: 1/kT on the Arrhenius axis.
stress_x <- function(L, v) if (L$axis == "arrhenius") term_value(L$term, v) else v

stress_label <- function(L) {
  t <- L$term
  switch(L$axis, arrhenius = sprintf("%s (%s), on an axis of 1/kT", t$var, t$unit),
         log = sprintf("%s (log scale)", t$var), t$var)
}

draw_life_stress <- function(L, main) {
  fam <- L$fam
  log_y <- fam$log_scale
  d <- L$data
  xs <- stress_x(L, L$blife$stress)
  ylife <- c(L$blife$life, L$band$lower, L$band$upper, d$lower[is.finite(d$lower)], d$upper[is.finite(d$upper)])
  if (log_y) ylife <- ylife[ylife > 0]
  ylim <- range(ylife)
  if (log_y) ylim <- ylim * c(0.8, 1.25) else ylim <- ylim + c(-0.04, 0.04) * diff(ylim)
  graphics::plot.new()
  graphics::plot.window(xlim = range(xs), ylim = ylim,
                        log = paste0(if (L$axis == "log") "x" else "", if (log_y) "y" else ""))
  xt <- if (L$axis == "arrhenius") {
    ticks <- pretty(L$blife$stress, n = 6)
    ticks <- ticks[ticks >= min(L$blife$stress) & ticks <= max(L$blife$stress)]
    list(at = stress_x(L, ticks), labels = format(ticks, trim = TRUE))
  } else {
    list(at = graphics::axTicks(1), labels = format_tick(graphics::axTicks(1)))
  }
  yt <- graphics::axTicks(2)
  graphics::abline(v = xt$at, h = yt, col = "grey88")
  graphics::box()
  graphics::axis(1, at = xt$at, labels = xt$labels)
  graphics::axis(2, las = 1, at = yt, labels = format_tick(yt))
  lines_ <- unique(L$blife$line)
  cols <- fit_colours(seq_along(lines_))
  for (j in seq_along(lines_)) {
    b <- L$blife[L$blife$line == lines_[j], ]
    graphics::lines(stress_x(L, b$stress), b$life, col = cols[j], lwd = 2)
    if (!is.null(L$band)) {
      bb <- L$band[L$band$line == lines_[j], ]
      graphics::polygon(stress_x(L, c(bb$stress, rev(bb$stress))), c(bb$lower, rev(bb$upper)),
                        col = grDevices::adjustcolor(cols[j], alpha.f = 0.15), border = NA)
      graphics::lines(stress_x(L, bb$stress), bb$lower, col = cols[j], lty = 2)
      graphics::lines(stress_x(L, bb$stress), bb$upper, col = cols[j], lty = 2)
    }
  }
  f <- d[d$kind == "failure", ]
  graphics::points(stress_x(L, f$stress), f$lower, pch = 19, col = "grey20")
  s <- d[d$kind == "suspension", ]
  if (nrow(s)) graphics::points(stress_x(L, s$stress), s$lower, pch = 2, col = "grey20")
  cz <- d[d$kind == "censored", ]
  if (nrow(cz)) {
    lo <- ifelse(cz$lower > 0 | !log_y, cz$lower, ylim[1])
    graphics::segments(stress_x(L, cz$stress), pmax(lo, ylim[1]), stress_x(L, cz$stress), cz$upper, col = "grey20")
  }
  if (!is.null(L$use)) {
    graphics::abline(v = stress_x(L, L$use), col = "grey40", lty = 3)
    graphics::mtext("use", side = 3, at = stress_x(L, L$use), line = 0.1, cex = 0.8, col = "grey30")
  }
  graphics::title(main = if (is.null(main)) sprintf("Life against stress: %s", family_title(fam)) else main,
                  line = 2)
  graphics::title(xlab = stress_label(L), ylab = life_label(L$xname))
  leg <- c(lines_, if (!is.null(L$band)) band_label(L$conf, L$method, "two"), "Failures",
           if (nrow(s)) "Suspensions", if (nrow(cz)) "Censored (range)")
  # the legend where the lines are low: on the side of the shorter lives
  b1 <- L$blife[L$blife$line == lines_[1L], ]
  corner <- if (b1$life[which.min(stress_x(L, b1$stress))] < b1$life[which.max(stress_x(L, b1$stress))]) "topleft"
            else "topright"
  graphics::legend(corner, legend = leg,
                   col = c(cols, if (!is.null(L$band)) "grey30", "grey20", if (nrow(s)) "grey20", if (nrow(cz)) "grey20"),
                   lty = c(rep(1, length(lines_)), if (!is.null(L$band)) 2, NA, if (nrow(s)) NA, if (nrow(cz)) 1),
                   pch = c(rep(NA, length(lines_)), if (!is.null(L$band)) NA, 19, if (nrow(s)) 2, if (nrow(cz)) NA),
                   lwd = c(rep(2, length(lines_)), if (!is.null(L$band)) 1, NA, if (nrow(s)) NA, if (nrow(cz)) 1),
                   bg = "white", cex = 0.85, inset = 0.02)
}

gg_life_stress <- function(L, main) {
  .data <- ggplot2::.data
  b <- L$blife
  b$x <- stress_x(L, b$stress)
  d <- L$data
  d$x <- stress_x(L, d$stress)
  g <- ggplot2::ggplot()
  if (!is.null(L$band)) {
    bb <- L$band
    bb$x <- stress_x(L, bb$stress)
    g <- g + ggplot2::geom_ribbon(data = bb, ggplot2::aes(x = .data$x, ymin = .data$lower, ymax = .data$upper,
                                                          fill = .data$line), alpha = 0.15) +
      ggplot2::geom_line(data = bb, ggplot2::aes(x = .data$x, y = .data$lower, colour = .data$line), linetype = 2) +
      ggplot2::geom_line(data = bb, ggplot2::aes(x = .data$x, y = .data$upper, colour = .data$line), linetype = 2)
  }
  g <- g + ggplot2::geom_line(data = b, ggplot2::aes(x = .data$x, y = .data$life, colour = .data$line),
                              linewidth = 0.9) +
    ggplot2::geom_point(data = d[d$kind != "censored", ],
                        ggplot2::aes(x = .data$x, y = .data$lower, shape = .data$kind)) +
    ggplot2::scale_shape_manual(values = c(failure = 19, suspension = 2), name = NULL)
  cz <- d[d$kind == "censored", ]
  if (nrow(cz)) {
    g <- g + ggplot2::geom_segment(data = cz, ggplot2::aes(x = .data$x, xend = .data$x,
                                                           y = .data$lower, yend = .data$upper))
  }
  if (!is.null(L$use)) g <- g + ggplot2::geom_vline(xintercept = stress_x(L, L$use), linetype = 3)
  xscale <- if (L$axis == "arrhenius") {
    ticks <- pretty(b$stress, n = 6)
    ticks <- ticks[ticks >= min(b$stress) & ticks <= max(b$stress)]
    ggplot2::scale_x_continuous(name = stress_label(L), breaks = stress_x(L, ticks), labels = format(ticks, trim = TRUE))
  } else if (L$axis == "log") {
    ggplot2::scale_x_continuous(name = stress_label(L), transform = "log10")
  } else {
    ggplot2::scale_x_continuous(name = stress_label(L))
  }
  lv <- unique(b$line)
  pal <- stats::setNames(fit_colours(seq_along(lv)), lv)
  g <- g + ggplot2::scale_colour_manual(values = pal) + ggplot2::scale_fill_manual(values = pal)
  g <- g + xscale + ggplot2::labs(colour = NULL, fill = NULL, y = life_label(L$xname),
                                  title = if (is.null(main)) sprintf("Life against stress: %s", family_title(L$fam)) else main,
                                  subtitle = if (!is.null(L$band)) band_label(L$conf, L$method, "two"))
  if (L$fam$log_scale) g <- g + ggplot2::scale_y_continuous(transform = "log10", labels = life_labels)
  g
}
