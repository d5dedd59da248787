# Probability papers: the axes of a paper from the family table, a fit's
# distribution on any paper, the default ranges, and the ticks and labels
# of the time and unreliability axes.

# --- papers ----------------------------------------------------------------

# A paper is named by a family that is its own paper (paper_names()): its
# ordinate is that family's standard quantile of the unreliability, its time
# axis logarithmic or linear as the family's scale is.
check_paper <- function(paper) {
  papers <- paper_names()
  if (!is.character(paper) || length(paper) != 1L || is.na(paper) || !paper %in% papers) {
    stop(sprintf("`paper` must be one of %s", paste0("\"", papers, "\"", collapse = ", ")),
         call. = FALSE)
  }
  paper
}

paper_y <- function(paper, p, lower.tail = TRUE) family_axis(paper, p, lower.tail = lower.tail)
paper_p <- function(paper, y, lower.tail = TRUE) {
  family_unreliability(paper, y, lower.tail = lower.tail)
}
paper_log <- function(paper) family_of(paper)$log_scale

# Time on the paper's horizontal plot coordinate (log10 on a log axis), and
# the times that can be drawn there.
paper_x <- function(paper, x) if (paper_log(paper)) log10(x) else x
on_paper <- function(paper, x) {
  if (paper_log(paper)) x[!(x > 0)] <- NA
  x[!is.finite(x)] <- NA
  x
}
drawable <- function(paper, x) {
  x <- on_paper(paper, x)
  x[!is.na(x)]
}

paper_title <- function(paper) paste(family_title(paper), "probability plot")

# --- a fit on a paper ------------------------------------------------------

# The fit's family is `fit$dist`; its line is u = c0 + c1 y, with u the
# family's scale of t - t0 and y the family's rank axis.

fit_paper <- function(fit) family_paper(fit$dist)$name

fit_t0 <- function(fit) if (family_of(fit$dist)$threshold) fit$parameters[["t0"]] else 0

# the fit's life at unreliability p (at survivor probability p with
# `lower.tail = FALSE`)
fit_life <- function(fit, p, lower.tail = TRUE) {
  y <- family_axis(fit$dist, p, lower.tail = lower.tail)
  family_unscale(fit$dist, fit$line[[1]] + fit$line[[2]] * y, fit_t0(fit))
}

# the fit's rank axis y at life t (-Inf at and below t0 of a family on ln t)
fit_axis <- function(fit, t) {
  t0 <- fit_t0(fit)
  if (family_positive(fit$dist)) t <- pmax(t, t0)
  (family_scale(fit$dist, t, t0) - fit$line[[1]]) / fit$line[[2]]
}

# the fit's unreliability at life t, and its reliability
fit_unreliability <- function(fit, t) family_unreliability(fit$dist, fit_axis(fit, t))
fit_reliability <- function(fit, t) {
  family_unreliability(fit$dist, fit_axis(fit, t), lower.tail = FALSE)
}

# Range of the paper's ordinate over which to draw the fit, within `lim`:
# from the first failure to the last unit of the data, where the line is
# and where its points are, with the band (its unreliabilities, or its
# times for a band on reliability), a little beyond at each end; all of
# `lim` for data without failures.
fit_span <- function(fit, paper, lim, band = NULL) {
  d <- plot_units(fit)
  failed <- d$event == 1 & !at_threshold(fit, d)
  # no failures (a Weibayes fit of a test without any): the line is all
  # there is to see, over the whole range
  if (!any(d$event == 1)) return(lim)
  t <- c(min(d$time[if (any(failed)) failed else TRUE]), max(d$time))
  p <- d$rank[failed]
  if (isTRUE(band$on_life)) p <- c(p, band$p) else if (!is.null(band)) t <- range(t, band$at)
  y <- c(paper_y(paper, p[is.finite(p) & p > 0 & p < 1]),
         paper_y(paper, fit_unreliability(fit, t[1])),
         paper_y(paper, fit_reliability(fit, t[2]), lower.tail = FALSE))
  y <- range(y[is.finite(y)])
  ext <- max(0.1 * diff(y), 0.2)
  c(max(y[1] - ext, lim[1]), min(y[2] + ext, lim[2]))
}

# The failures of the units `d` at the fit's threshold (t - t0 zero, to
# rounding): the start of no line and of no range, as their unreliability
# on the fit is 0.
at_threshold <- function(fit, d) {
  if (!family_of(fit$dist)$threshold || !nrow(d)) return(logical(nrow(d)))
  t0 <- fit_t0(fit)
  d$event == 1 & d$time - t0 <= 1e-6 * max(abs(t0), diff(range(d$time)))
}

# The fit's distribution on `paper` over `span` of its ordinate, on the
# time axis shifted by `shift`: a straight line on its own paper, a curve
# on another.
fit_curve <- function(fit, paper, shift, span, n = 201L) {
  if (!all(is.finite(span)) || span[1] >= span[2]) return(list(x = numeric(), y = numeric()))
  y <- seq(span[1], span[2], length.out = n)
  below <- y <= 0
  x <- numeric(n)
  # each half from its own tail, so neither loses digits
  x[below] <- fit_life(fit, paper_p(paper, y[below]))
  x[!below] <- fit_life(fit, paper_p(paper, y[!below], lower.tail = FALSE), lower.tail = FALSE)
  list(x = on_paper(paper, x - shift), y = y)
}

# --- ranges ----------------------------------------------------------------

check_xlim <- function(xlim, paper) {
  ok <- is.numeric(xlim) && length(xlim) == 2L && all(is.finite(xlim)) && xlim[1] < xlim[2]
  if (paper_log(paper)) {
    if (!ok || !all(xlim > 0)) {
      stop("`xlim` must be two increasing positive numbers (the time axis is logarithmic)",
           call. = FALSE)
    }
  } else if (!ok) {
    stop("`xlim` must be two increasing finite numbers", call. = FALSE)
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

# Unreliability range in percent: `ylim`, or 1 % to 99 % widened to the
# paper's next ticks beyond the points, the bounds and the start of each
# line at its first failure.
default_ylim <- function(fits, bands, ylim) {
  if (!is.null(ylim)) return(ylim)
  first <- vapply(fits, function(f) {
    d <- plot_units(f)
    failed <- d$event == 1 & !at_threshold(f, d)
    if (any(failed)) fit_unreliability(f, min(d$time[failed])) else NA_real_
  }, numeric(1))
  p <- 100 * c(unlist(lapply(fits, function(f) {
    d <- plot_units(f)
    d$rank[d$event == 1]
  })),
               unlist(lapply(bands, `[[`, "p")), first)
  p <- p[is.finite(p) & p > 0 & p < 100]
  lo <- max(min(p, 1), 1e-6) * (1 + 1e-9)
  hi <- min(max(p, 99), 100 - 1e-6) * (1 - 1e-12)
  k <- floor(log10(lo))
  low <- c(1, 2, 5, 10) * 10^k
  k_hi <- ceiling(-log10(100 - hi) - 1e-9)
  c(max(low[low <= lo]), 100 - 10^-k_hi)
}

# Time range of `x`. On a log axis: down to the 1-2-5 value at or below the
# lowest (or, for a narrow range, to the step of a linear sequence below
# it), up to the 1-2-5 value above the highest when that adds little, and
# at least a little beyond the highest, so that no mark sits on the frame.
# On a linear axis: the range, a little beyond at each end.
default_xlim <- function(x, log = TRUE) {
  if (!log) {
    r <- range(x[is.finite(x)])
    width <- if (r[2] > r[1]) diff(r) else max(abs(r[1]), 1)
    return(r + c(-1, 1) * 0.03 * width)
  }
  r <- range(x[is.finite(x) & x > 0])
  # on the log scale: the ratio of the ends may overflow
  span <- max(log10(r[2]) - log10(r[1]), 0.05)
  lo <- nice_125(r[1], down = TRUE)
  if (log10(r[1] / lo) > 0.25 * span) {
    step <- pretty(r)
    lo <- max(c(lo, step[step > 0 & step <= r[1]]))
  }
  hi <- nice_125(r[2], down = FALSE)
  if (log10(hi / r[2]) > 0.15 * span) hi <- r[2] * 10^(0.03 * span)
  hi <- max(hi, r[2] * 10^(0.015 * span))
  c(lo, min(hi, .Machine$double.xmax))
}

nice_125 <- function(v, down) {
  k <- floor(log10(v))
  cand <- c(1, 2, 5, 10) * 10^k
  if (down) max(cand[cand <= v * (1 + 1e-9)]) else min(cand[cand >= v * (1 - 1e-9)])
}

# --- axes ------------------------------------------------------------------

# Tick labels: plain numbers with thousands separators (10,000,000 and
# 0.0002), powers of ten written out beyond that.
format_tick <- function(v) {
  vapply(v, function(x) {
    if (x != 0 && (abs(x) >= 1e8 || abs(x) < 1e-4)) {
      return(format(signif(x, 6L), digits = 6L, scientific = TRUE, trim = TRUE))
    }
    format(signif(x, 6L), digits = 6L, big.mark = ",", scientific = FALSE, trim = TRUE,
           drop0trailing = TRUE)
  }, character(1))
}

# Grid, ticks and labels of the paper in the current plot region; returns
# the width of the unreliability labels drawn, in lines.
draw_paper <- function(paper) {
  usr <- graphics::par("usr")
  log <- paper_log(paper)
  cex_axis <- graphics::par("cex.axis")
  mgp <- graphics::par("mgp")
  gap <- graphics::strwidth("m", "inches", cex = cex_axis)
  clear <- function(at) {
    if (length(at) < 2L) return(TRUE)
    pos <- graphics::grconvertX(at, "user", "inches")
    w <- graphics::strwidth(format_tick(at), "inches", cex = cex_axis) + gap
    all(diff(pos) >= (w[-1] + w[-length(w)]) / 2)
  }
  xt <- time_ticks(if (log) 10^usr[1:2] else usr[1:2], clear, log = log)
  # unreliability ticks within the range asked for, not R's margin around it
  y_range <- usr[3:4]
  if (graphics::par("yaxs") == "r") y_range <- y_range + c(1, -1) * diff(y_range) * 0.04 / 1.08
  yt <- probability_ticks(paper_p(paper, y_range) * 100, paper)
  yt$y <- paper_y(paper, yt$at / 100)

  graphics::abline(v = xt$grid, col = "grey88", lwd = 0.8)
  graphics::abline(h = yt$y[!yt$reference], col = "grey88", lwd = 0.8)
  graphics::abline(h = yt$y[yt$reference], col = "grey65", lwd = 0.8, lty = 2)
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

# Ticks of the time axis within `lim`, labelled over the whole range.
# `clear(at)` tells whether labels at `at` keep clear of each other.
#
# On a log axis, the first set that is clear and leaves no end of the axis
# bare: the 1-2-5 values; for a range of few labels, 1-2-3-5-7 or every
# digit; for a range under a decade, a linear sequence (or every second
# value of one); where the 1-2-5
# values crowd, 1-3 or decades (or every second, third ... decade). Minor
# ticks at every digit, a grid at the 1-2-5 values. On a linear axis, the
# densest clear sequence of pretty(), with minor ticks between.
time_ticks <- function(lim, clear, log = TRUE) {
  inside <- function(at) at[at >= lim[1] - 1e-9 * abs(lim[1]) & at <= lim[2] + 1e-9 * abs(lim[2])]
  if (!log) {
    at <- NULL
    for (n in c(8, 6, 5, 4, 3, 2)) {
      at <- inside(pretty(lim, n))
      if (clear(at)) break
    }
    step <- if (length(at) > 1L) diff(at[1:2]) else diff(lim)
    minor <- inside(seq(floor(lim[1] / step) * step, lim[2], by = step / 5))
    minor <- minor[!vapply(minor, function(m) any(abs(m - at) < 1e-9 * step), logical(1))]
    return(list(at = at, grid = at, minor = minor))
  }
  k <- seq(floor(log10(lim[1])), ceiling(log10(lim[2])))
  decades <- log10(lim[2] / lim[1])
  level <- function(digits, every = 1) {
    inside(sort(as.vector(outer(digits, 10^k[k %% every == 0]))))
  }
  # no more than a quarter of the axis without a label at either end
  covers <- function(at) {
    length(at) >= 2L &&
      max(log10(at[1] / lim[1]), log10(lim[2] / at[length(at)])) <= 0.25 * decades
  }
  linear <- function(n) {
    at <- inside(pretty(lim, n))
    at[at > 0]
  }
  good <- function(at, least) length(at) >= least && covers(at) && clear(at)
  c125 <- level(c(1, 2, 5))
  candidates <- c(
    list(list(c125, 4L), list(level(c(1, 2, 3, 5, 7)), 3L), list(level(1:9), 3L)),
    if (decades < 1) lapply(6:3, function(n) list(linear(n), 3L)),
    # every second value of a linear sequence, where the whole one crowds
    if (decades < 1) unlist(lapply(6:4, function(n) {
      at <- linear(n)
      list(list(at[c(TRUE, FALSE)], 3L), list(at[c(FALSE, TRUE)], 3L))
    }), recursive = FALSE),
    list(list(c125, 2L), list(level(c(1, 3)), 2L)),
    lapply(c(1, 2, 3, 5, 10, 20, 50, 100), function(every) list(level(1, every), 2L))
  )
  at <- NULL
  for (cand in candidates) {
    if (good(cand[[1]], cand[[2]])) {
      at <- cand[[1]]
      break
    }
  }
  if (is.null(at)) {
    # nothing clear covers the axis: the clear sequence that leaves the
    # least of it bare
    bare <- vapply(candidates, function(cand) {
      at <- cand[[1]]
      if (length(at) < 2L || !clear(at)) return(Inf)
      max(log10(at[1] / lim[1]), log10(lim[2] / at[length(at)]))
    }, numeric(1))
    at <- if (is.finite(min(bare))) candidates[[which.min(bare)]][[1]] else level(1, 100)
  }
  grid <- if (decades > 6) level(1) else c125
  minor <- if (decades > 4) level(1) else level(1:9)
  list(at = at, grid = union(grid, at), minor = setdiff(minor, at))
}

# Ticks of the unreliability axis (percent) within `lim` on `paper`, with
# the priority of their labels (lower first) and which is the paper's
# reference line (from the family table: 63.2 % on Weibull paper, where
# it reads off eta). The reference label comes after the main labels
# (priority 2 and less), so it never pushes one out; it goes before the
# least of the others (40 and 70 %).
probability_ticks <- function(lim, paper = "weibull") {
  lo <- floor(log10(lim[1])) - 1
  low <- as.vector(outer(c(1, 2, 5), 10^seq(lo, 0)))
  low_priority <- rep(c(1, 3, 2), length.out = length(low))
  mid <- c(10, 20, 30, 40, 50, 70, 80, 90, 95)
  mid_priority <- c(1, 2, 2, 3, 1, 3, 2, 1.4, 1.2)
  k_hi <- seq(0, max(0, ceiling(-log10(100 - lim[2])) + 1))
  high <- 100 - 10^-k_hi
  high_priority <- rep(1, length(high))
  ref <- family_of(paper)$reference
  ref <- if (is.null(ref)) numeric() else signif(100 * ref, 3L)
  at <- c(low, mid, high, ref)
  priority <- c(low_priority, mid_priority, high_priority, rep(2.5, length(ref)))
  reference <- rep(c(FALSE, TRUE), c(length(at) - length(ref), length(ref)))
  keep <- !duplicated(at) & at >= lim[1] * (1 - 1e-9) & at <= lim[2] + 1e-9 * (100 - lim[2])
  o <- order(at[keep])
  list(at = at[keep][o], priority = priority[keep][o], reference = reference[keep][o])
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

# The units a plot draws: the fit's data, or, for censored or truncated
# data, the plotting positions of their nonparametric estimate.
plot_units <- function(fit) {
  if (!isTRUE(fit$npmle)) return(fit$data)
  u <- fit$units
  none <- if (family_positive(fit$dist)) 0 else -Inf
  left <- u$lower == none & u$upper > u$lower
  npmle_points(ifelse(left, NA_real_, u$lower), u$upper,
               ifelse(u$entry > none, u$entry, NA_real_), u$weight)
}
