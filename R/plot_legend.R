# The legend of a probability plot: its rows, their numbers, its layout and
# its place, clear of the points and lines; overlays extend it.

fit_colours <- function(k) {
  pal <- c("#1f5fa8", "#c0392b", "#2a8a4a", "#7d3c98", "#d68910", "#17869e",
           "#6e4b1f", "#c2185b")
  pal[(k - 1L) %% length(pal) + 1L]
}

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
  trimws(paste(kind, family_title(fit$dist)))
}

# A row of the legend. A row with `more` is one line when the legend is
# wide enough and two (`text`, then `more` without a symbol) when it is
# narrow.
legend_row <- function(text, more = NULL, pch = NA, lty = NA, lwd = NA, col = "black") {
  list(text = text, more = more, pch = pch, lty = lty, lwd = lwd, col = col)
}

# Rows for the fits of one call. `points[k]` says whether the points of fit
# k were drawn (an overlay of a fit on the same data draws only its line).
legend_entries <- function(fits, labels, bands, col, pch, line_col, points = NULL,
                           line_labels = NULL, edge = NULL) {
  if (is.null(points)) points <- rep(TRUE, length(fits))
  if (is.null(edge)) edge <- integer(length(fits))
  rows <- list()
  add <- function(...) rows[[length(rows) + 1L]] <<- legend_row(...)
  for (k in seq_along(fits)) {
    f <- fits[[k]]
    if (is.null(labels)) {
      if (points[k] && isTRUE(f$npmle)) {
        add(sprintf("Nonparametric estimate (%s units)", count_text(f$n)), pch = pch[k], col = col[k])
      } else if (points[k]) {
        if (f$failures > 0) {
          add(sprintf("Failures (%s of %s units)", count_text(f$failures), count_text(f$n)), pch = pch[k], col = col[k])
        } else {
          add(sprintf("No failures (%s units)", count_text(f$n)))
        }
        if (edge[k] > 0L) {
          add(sprintf("%s at t0 (%d): arrow at the left edge",
                      if (edge[k] > 1L) "Failures" else "Failure", edge[k]), pch = pch[k],
              col = col[k])
        }
        if (f$n > f$failures) {
          add(sprintf("Suspensions (%s)", count_text(f$n - f$failures)), pch = 124, col = col[k])
        }
      }
      add(if (is.null(line_labels)) fit_method(f) else line_labels[k], more = fit_legend(f),
          lty = 1, lwd = 2, col = line_col[k])
    } else {
      add(sprintf("%s (%d of %d failed)", labels[k], f$failures, f$n), more = fit_legend(f),
          pch = if (points[k]) pch[k] else NA, lty = 1, lwd = 2, col = line_col[k])
    }
    if (!is.null(bands[[k]])) add(bands[[k]]$label, lty = 2, lwd = 1, col = line_col[k])
  }
  if (!is.null(labels) && any(points & vapply(fits, function(f) f$n > f$failures, logical(1)))) {
    add("Suspensions (count where tied)", pch = 124, col = "grey30")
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
      out[[length(out) + 1L]] <- legend_row(r$more)
    }
  }
  field <- function(name) unlist(lapply(out, `[[`, name))
  list(legend = field("text"), pch = field("pch"), lty = field("lty"), lwd = field("lwd"),
       col = field("col"))
}

legend_style <- function(cex = 0.85) {
  list(bg = grDevices::adjustcolor("white", alpha.f = 0.85), box.col = "grey60",
       seg.len = 1.6, cex = cex)
}

legend_inset <- function(corner, rug) c(0.02, if (grepl("bottom", corner)) rug + 0.015 else 0.02)

legend_box <- function(args, corner, rug) {
  r <- do.call(graphics::legend, c(list(x = corner, plot = FALSE,
                                        inset = legend_inset(corner, rug)), args))$rect
  c(r$left, r$left + r$w, r$top - r$h, r$top)
}

# Lays out and draws the legend of `rows` at `where` (or, for TRUE, in the
# corner with the fewest points, lines and earlier legends in it), clear of
# the suspension ticks (`rug`, a share of the plot's height). Returns what
# an overlay needs to extend it: the rows, the corner, the layout and the
# box in plot coordinates; NULL when the plot is too small for a legend.
draw_legend <- function(rows, where, st, rug) {
  usr <- graphics::par("usr")
  # one line per fit when that takes at most 55 % of the plot's width, two
  # otherwise; then smaller text, down to 0.7, until it does
  wide <- TRUE
  cex <- 0.85
  layout <- function() c(legend_args(rows, wide), legend_style(cex))
  fits_width <- function(a) diff(legend_box(a, "topleft", rug)[1:2]) <= 0.55 * diff(usr[1:2])
  if (!fits_width(layout())) wide <- FALSE
  while (!fits_width(layout()) && cex > 0.7) cex <- max(0.7, cex - 0.05)
  args <- layout()
  # on a plot too small for it, no legend
  box <- legend_box(args, "topleft", rug)
  if (diff(box[1:2]) * diff(box[3:4]) > 0.4 * diff(usr[1:2]) * diff(usr[3:4]) ||
      diff(box[1:2]) > 0.96 * diff(usr[1:2])) {
    return(NULL)
  }
  if (isTRUE(where)) {
    corners <- c("bottomright", "topleft", "topright", "bottomleft")
    cost <- vapply(corners, function(corner) {
      box <- legend_box(args, corner, rug)
      ob <- st$obstacles
      inside <- ob[, 1] >= box[1] & ob[, 1] <= box[2] & ob[, 2] >= box[3] & ob[, 2] <= box[4]
      sum(ob[inside & !is.na(inside), 3])
    }, numeric(1))
    where <- corners[which.min(cost)]
  }
  shown <- list(rows = rows, where = where, wide = wide, cex = cex, rug = rug)
  draw_legend_again(shown)
}

# Draws the legend `shown` (as draw_legend() returned it, with rows added)
# at its corner and in its layout, over the box of the one it replaces.
draw_legend_again <- function(shown, old_box = NULL) {
  if (!is.null(old_box)) {
    log <- graphics::par("xlog")
    x <- if (log) 10^old_box[1:2] else old_box[1:2]
    graphics::rect(x[1], old_box[3], x[2], old_box[4], col = "white", border = NA)
  }
  args <- c(legend_args(shown$rows, shown$wide), legend_style(shown$cex))
  r <- do.call(graphics::legend, c(list(x = shown$where,
                                        inset = legend_inset(shown$where, shown$rug)), args))$rect
  shown$box <- c(r$left, r$left + r$w, r$top - r$h, r$top)
  shown
}

# Adds `rows` to the legend of the plot on the current device (state
# `st`), redrawing it in place or at the corner `where`; returns the new
# state.
extend_legend <- function(st, rows, where = TRUE) {
  if (is.null(st$legend) || (!length(rows) && isTRUE(where))) return(st)
  shown <- st$legend
  shown$rows <- c(shown$rows, rows)
  if (!isTRUE(where)) shown$where <- where
  st$legend <- draw_legend_again(shown, old_box = st$legend$box)
  st
}

# --- what the legend keeps clear of ----------------------------------------

# points of a curve (weight 0.2 each)
curve_obstacles <- function(curve, paper) {
  keep <- seq(1L, by = 5L, length.out = ceiling(length(curve$x) / 5))
  cbind(paper_x(paper, curve$x[keep]), curve$y[keep], 0.2)
}

# points along the edges of a band (weight 0.1 each)
band_obstacles <- function(b, paper) {
  if (is.null(b)) return(NULL)
  edge <- function(x, y) {
    ok <- is.finite(x) & is.finite(y)
    if (sum(ok) < 2L) return(NULL)
    keep <- unique(round(seq(1, sum(ok), length.out = min(30L, sum(ok)))))
    cbind(paper_x(paper, x[ok][keep]), y[ok][keep], 0.1)
  }
  rbind(edge(b$lower, b$y_lower), edge(b$upper, b$y_upper))
}
