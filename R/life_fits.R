# Fits by group: "life_fits", a named list of fits of one class, and
# "life_by_group", a named list of per-group results.

#' Life-data fits by group
#'
#' A formula with a grouping variable, such as
#' `mrr(Surv(time, status) ~ supplier, data = d)`, fits every group on its
#' own, with the same settings. The result, of class `"life_fits"`, is a
#' named list of the groups' fits (each an `"mrr_fit"` here), so `fits$A`,
#' `fits[["A"]]`, `names(fits)` and `lapply(fits, coef)` work as for any
#' list; `fits[c("A", "B")]` keeps the class.
#'
#' `update()` refits all groups with changed arguments (each group's fit
#' holds the call of the whole, so `update()` of one group's fit refits
#' all groups as well).
#'
#' `plot()` draws all groups on one probability paper, each in its own
#' colour, with the bounds of `pivotal(fits)` as bands if given;
#' `lines()` adds the groups' distributions to a plot.
#'
#' `print()` shows one row per group; `summary()` the summary of every
#' group; `coef()` a matrix with one row per group; `as.data.frame()` the
#' table printed (or, with `units = TRUE`, one row per unit with its group,
#' in the order of the data); [pivotal()] runs on each group and gives a
#' `"life_by_group"` object, a named list of the groups' results that
#' prints them one after another and whose `as.data.frame()` stacks their
#' bounds with a group column.
#'
#' **Seeds.** `pivotal(fits, seed = s)` derives one seed per group from `s`
#' and the group's name, and runs each group with its own seed (recorded in
#' its result), so a group's result is the same whether it is run alone
#' (`pivotal(fits["A"], seed = s)`) or with others. Without `seed`, `s` is drawn from the
#' session's stream, which advances by that one draw; it is kept as the
#' attribute `"seed"` of the result, so `pivotal(fits, seed = attr(res,
#' "seed"))` repeats the run.
#'
#' @param x,object A `"life_fits"` object (or, for the `"life_by_group"`
#'   methods, a `"life_by_group"` object).
#' @param units For `as.data.frame()`: one row per group (`FALSE`) or one
#'   row per unit (`TRUE`).
#' @param row.names,optional Not used.
#' @param digits Significant digits shown.
#' @param i Groups to keep, by name or position.
#' @param bounds For `plot()`: `NULL`, the result of [pivotal()] on the
#'   fits, or a list of bounds with one element (or `NULL`) per group.
#' @param ... For `plot()` and `lines()`, the arguments of
#'   [plot.mrr_fit()] (such as `xlim`, `legend`); for `update()`, the
#'   arguments to change; not used otherwise.
#' @name life_fits
#' @md
#' @examples
#' # bearings from two suppliers, those still running at 150 h suspended
#' set.seed(3)
#' life <- c(rweibull(12, shape = 2, scale = 100), rweibull(12, shape = 3, scale = 140))
#' d <- data.frame(hours = pmin(life, 150), failed = life <= 150,
#'                 supplier = rep(c("A", "B"), each = 12))
#' fits <- mrr(Surv(hours, failed) ~ supplier, data = d)
#' fits
#' coef(fits)
#' as.data.frame(fits)
#' res <- pivotal(fits, S = 2000, seed = 1, p = 0.1)
#' as.data.frame(res)
#' plot(fits)
NULL

new_life_fits <- function(fits, group, rows, call, env, formula) {
  structure(fits, class = "life_fits", group = group, rows = rows,
            call = call, env = env, formula = formula)
}

# One line naming the kind of fit.
fit_title <- function(fit) {
  if (inherits(fit, "mrr_fit")) {
    paste0("Median-rank regression: ", fit_description(fit))
  } else if (inherits(fit, "ml_fit")) {
    paste0("Maximum likelihood: ", family_of(fit$dist)$label)
  } else {
    class(fit)[1L]
  }
}

# The per-group row of a fit: size, parameters and R-squared (if any).
fit_row <- function(fit) {
  row <- data.frame(n = fit$n, failures = fit$failures, as.list(stats::coef(fit)),
                    check.names = FALSE)
  if (!is.null(fit$r2)) row$r2 <- fit$r2
  if (!is.null(fit$loglik)) row$logLik <- fit$loglik
  row
}

#' @rdname life_fits
#' @export
as.data.frame.life_fits <- function(x, row.names = NULL, optional = FALSE, ...,
                                    units = FALSE) {
  group <- attr(x, "group")
  if (units) {
    parts <- Map(function(fit, g, rows) {
      d <- as.data.frame.life_fit(fit)
      d <- cbind(stats::setNames(data.frame(g), group), d)
      d$row <- rows
      d
    }, unclass(x), names(x), attr(x, "rows"))
    out <- do.call(rbind, unname(parts))
    out <- out[order(out$row), setdiff(names(out), "row")]
  } else {
    out <- do.call(rbind, unname(lapply(unclass(x), fit_row)))
    out <- cbind(stats::setNames(data.frame(names(x)), group), out)
  }
  rownames(out) <- NULL
  out
}

#' @rdname life_fits
#' @export
print.life_fits <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  cat(fit_title(x[[1L]]), "\n", sep = "")
  cat(sprintf("%s, by %s\n\n", count_of(length(x), "fit"), attr(x, "group")))
  print(as.data.frame.life_fits(x), digits = digits, row.names = FALSE)
  invisible(x)
}

#' @rdname life_fits
#' @export
coef.life_fits <- function(object, ...) {
  do.call(rbind, lapply(unclass(object), stats::coef))
}

#' @rdname life_fits
#' @export
summary.life_fits <- function(object, ...) {
  structure(lapply(unclass(object), summary), class = "summary.life_fits",
            group = attr(object, "group"))
}

#' @export
print.summary.life_fits <- function(x, ...) {
  print_by_group(x, attr(x, "group"), ...)
  invisible(x)
}

#' @rdname life_fits
#' @export
`[.life_fits` <- function(x, i) {
  keep <- attributes(x)
  rows <- keep$rows
  names(rows) <- names(x)
  out <- unclass(x)[i]
  keep$names <- names(out)
  keep$rows <- unname(rows[names(out)])
  attributes(out) <- keep
  out
}

#' @rdname life_fits
#' @importFrom stats getCall
#' @export
getCall.life_fits <- function(x, ...) attr(x, "call")

#' @rdname life_fits
#' @export
plot.life_fits <- function(x, bounds = NULL, ...) {
  if (inherits(bounds, "life_by_group")) {
    bounds <- lapply(names(x), function(g) bounds[[g]])
  }
  plot_fits(unclass(x), labels = sprintf("%s = %s", attr(x, "group"), names(x)),
            bounds = bounds, ...)
  invisible(x)
}

#' @rdname life_fits
#' @export
lines.life_fits <- function(x, ...) {
  for (fit in unclass(x)) graphics::lines(fit, ...)
  invisible(x)
}

# Runs fun(fit, seed) on every group with the seeds derived from `seed`
# (drawn from the session's stream when NULL), as a "life_by_group" list.
# Each group's seed depends only on `seed` and the group's name, so the
# result is the same in sequence and under any future plan.
over_groups <- function(fits, seed, fun) {
  if (is.null(seed)) seed <- draw_seed()
  seed <- check_seed(seed)
  seeds <- group_seeds(seed, names(fits))
  out <- map_groups(fun, unclass(fits), seeds)
  structure(stats::setNames(out, names(fits)), class = "life_by_group",
            group = attr(fits, "group"), seed = seed)
}

print_by_group <- function(x, group, ...) {
  for (g in names(x)) {
    cat(sprintf("-- %s = %s --\n", group, g))
    print(x[[g]], ...)
    cat("\n")
  }
}

#' @rdname life_fits
#' @export
print.life_by_group <- function(x, ...) {
  print_by_group(unclass(x), attr(x, "group"), ...)
  invisible(x)
}

#' @rdname life_fits
#' @export
as.data.frame.life_by_group <- function(x, row.names = NULL, optional = FALSE, ...) {
  group <- attr(x, "group")
  parts <- Map(function(res, g) {
    d <- if (is.data.frame(res)) res else res$bounds
    if (is.null(d)) return(NULL)
    cbind(stats::setNames(data.frame(rep(g, nrow(d))), group), d)
  }, unclass(x), names(x))
  out <- do.call(rbind, unname(parts))
  rownames(out) <- NULL
  out
}

# Map() over the groups, or future.apply's future_Map() when it is installed
# and a plan other than sequential is set. The workers draw no random
# numbers of their own: every call reseeds from its group's seed and puts
# the worker's stream back.
map_groups <- function(fun, fits, seeds) {
  if (length(fits) > 1L && parallel_plan()) {
    future.apply::future_Map(fun, fits, seeds, future.seed = NULL,
                             future.packages = "mrrlife")
  } else {
    Map(fun, fits, seeds)
  }
}

parallel_plan <- function() {
  requireNamespace("future.apply", quietly = TRUE) &&
    !inherits(future::plan(), "sequential")
}
