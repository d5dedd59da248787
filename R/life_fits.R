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
#' **Methods of the fits, one row or element per group**, named by group,
#' so they bind side by side (`cbind(coef(fits), AIC = AIC(fits))`):
#' `coef()`, `quantile(fits, probs)` and `predict(fits, time)` give a
#' matrix with one row per group; `nobs()`, `AIC()`, `BIC()` and
#' `logLik()` a named vector (`logLik()` with the attributes `df` and
#' `nobs`, one per group); `vcov()` a named list of matrices. `AIC(a, b)`
#' of two sets of fits of the same groups gives a column per set.
#' `predict(fits)` without `time` gives the value at each unit's life, in
#' the order of the data, and `predict(fits, newdata = nd)` the value at
#' each row's life for that row's group (`nd` holds the life variable and
#' the grouping variables). `logLik()`, `AIC()`, `BIC()` and `vcov()` need
#' fits by maximum likelihood.
#'
#' **Group names.** Every level is a group: one named `""` too, and an NA
#' made a level of its own (with [base::addNA()] or `factor(..., exclude =
#' NULL)`), named `"NA"`. Rows whose group is missing (not a level) are
#' dropped by `na.action` like any row with a missing value, with a
#' warning that counts them.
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
#' quantile(fits, c(0.01, 0.1))     # B1 and B10 lives per supplier
#' predict(fits, c(50, 100))        # reliability at 50 and 100 h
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
  } else if (inherits(fit, "weibayes_fit")) {
    "Weibayes: two-parameter Weibull with the shape assumed known"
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
  check_df_dots(...)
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
  check_no_dots(...)
  cat(fit_title(x[[1L]]), "\n", sep = "")
  cat(sprintf("%s, by %s\n\n", count_of(length(x), "fit"), attr(x, "group")))
  print(as.data.frame.life_fits(x), digits = digits, row.names = FALSE)
  invisible(x)
}

#' @rdname life_fits
#' @export
coef.life_fits <- function(object, ...) {
  check_no_dots(...)
  group_matrix(object, lapply(unclass(object), stats::coef))
}

#' @rdname life_fits
#' @export
summary.life_fits <- function(object, ...) {
  check_no_dots(...)
  structure(lapply(unclass(object), summary), class = "summary.life_fits",
            group = attr(object, "group"))
}

#' @export
print.summary.life_fits <- function(x, ...) {
  check_no_dots(...)
  print_by_group(x, attr(x, "group"), ...)
  invisible(x)
}

#' @rdname life_fits
#' @export
`[.life_fits` <- function(x, i) {
  keep <- attributes(x)
  k <- group_positions(x, i)
  out <- unclass(x)[k]
  keep$names <- names(x)[k]
  keep$rows <- keep$rows[k]
  attributes(out) <- keep
  out
}

#' @rdname life_fits
#' @export
`[[.life_fits` <- function(x, i) {
  if (is.character(i) && length(i) == 1L) i <- group_positions(x, i)
  .subset2(x, i)
}

# The positions of groups chosen by name (every name, "" too, matched
# exactly), position or logical vector.
group_positions <- function(x, i) {
  k <- seq_along(x)
  if (missing(i)) return(k)
  if (is.character(i)) {
    k <- match(i, names(x))
    if (anyNA(k)) {
      stop(sprintf("no group named %s; the groups are %s",
                   paste0("\"", i[is.na(k)][1L], "\""),
                   paste0("\"", first_few(names(x)), "\"", collapse = ", ")), call. = FALSE)
    }
    return(k)
  }
  k <- k[i]
  if (anyNA(k)) stop("`i` selects groups that do not exist", call. = FALSE)
  k
}

first_few <- function(x, n = 6L) if (length(x) > n) c(x[seq_len(n)], "...") else x

#' @rdname life_fits
#' @importFrom stats getCall
#' @export
getCall.life_fits <- function(x, ...) {
  check_no_dots(...)
  attr(x, "call")
}

#' @rdname life_fits
#' @export
plot.life_fits <- function(x, bounds = NULL, ...) {
  if (curve_type_asked(...)) return(curve_from(environment(), sys.function(), FALSE, ...))
  if (inherits(bounds, "life_by_group")) bounds <- group_bounds(x, bounds)
  plot_fits(unclass(x), labels = sprintf("%s = %s", attr(x, "group"), group_label(names(x))),
            bounds = bounds, ...)
  invisible(x)
}

# The bounds of each group of `x`, by name ("" too), from a "life_by_group"
# result.
group_bounds <- function(x, bounds) unname(unclass(bounds)[match(names(x), names(bounds))])

#' @rdname life_fits
#' @export
lines.life_fits <- function(x, ...) {
  for (fit in unclass(x)) graphics::lines(fit, ...)
  invisible(x)
}

# Runs fun(fit, seed = , <args>) on every group (`fun` the name of a
# function of the package) with the seeds derived
# from `seed` (drawn from the session's stream when NULL), as a
# "life_by_group" list. Each group's seed depends only on `seed` and the
# group's name, so the result is the same in sequence and under any future
# plan.
over_groups <- function(fits, seed, fun, args = list()) {
  if (is.null(seed)) seed <- draw_seed()
  seed <- check_seed(seed)
  seeds <- group_seeds(seed, names(fits))
  out <- map_groups(fun, args, unclass(fits), seeds, attr(fits, "group"))
  structure(stats::setNames(out, names(fits)), class = "life_by_group",
            group = attr(fits, "group"), seed = seed)
}

# A group's name as shown in headings and legends: "" shows as such.
group_label <- function(g) ifelse(nzchar(g), g, "\"\"")

print_by_group <- function(x, group, ...) {
  for (k in seq_along(x)) {
    cat(sprintf("-- %s = %s --\n", group, group_label(names(x)[k])))
    print(x[[k]], ...)
    cat("\n")
  }
}

#' @rdname life_fits
#' @export
print.life_by_group <- function(x, ...) {
  check_no_dots(...)
  print_by_group(unclass(x), attr(x, "group"), ...)
  invisible(x)
}

#' @rdname life_fits
#' @export
as.data.frame.life_by_group <- function(x, row.names = NULL, optional = FALSE, ...) {
  check_df_dots(...)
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

# fun(fit, seed = , <args>) on every group, `fun` the name of a function of
# the package (without `seed` where `seeds` is NULL), by Map(), or by future.apply's future_Map() when it is installed
# and a plan other than sequential is set. The workers draw no random
# numbers of their own: every call reseeds from its group's seed and puts
# the worker's stream back. What goes to a worker is a call into the
# package's namespace, a name and plain values, all passed as arguments, so
# the plan is told not to search them for globals (a search that walks the
# calls and formulas the fits hold costs more than the fits).
# With `group`, an error names the group it came from.
map_groups <- function(fun, args, fits, seeds, group = NULL) {
  if (is.null(seeds)) seeds <- vector("list", length(fits))
  more <- list(fun = fun, args = args, group = group)
  if (length(fits) > 1L && parallel_plan()) {
    future.apply::future_Map(group_task, fits, seeds, names(fits), MoreArgs = more,
                             future.seed = NULL, future.packages = "mrrlife",
                             future.globals = FALSE)
  } else {
    Map(run_group, fits, seeds, names(fits), MoreArgs = more)
  }
}

# run_group() as the plan sees it: a call into the package's namespace
# from the base environment, with no code of ours to search for globals.
group_task <- eval(quote(function(...) asNamespace("mrrlife")$run_group(...)), baseenv())

# One group's part of map_groups().
run_group <- function(fit, seed, name, fun, args, group) {
  fun <- get(fun, envir = asNamespace("mrrlife"), mode = "function")
  if (!is.null(seed)) args$seed <- seed
  if (is.null(group)) return(do.call(fun, c(list(fit), args)))
  in_group(do.call(fun, c(list(fit), args)), group, name)
}

parallel_plan <- function() {
  requireNamespace("future.apply", quietly = TRUE) &&
    !inherits(future::plan(), "sequential")
}

# ---- the methods of a single fit, one row or element per group ----------

# fun(fit) for every group, as a list named by group; an error names its
# group.
over_fits <- function(x, fun) {
  out <- vector("list", length(x))
  for (k in seq_along(x)) {
    out[[k]] <- in_group(fun(.subset2(x, k)), attr(x, "group"), names(x)[k])
  }
  names(out) <- names(x)
  out
}

# The value of `expr`; an error from it names the group.
in_group <- function(expr, group, name) {
  tryCatch(expr, error = function(e) {
    e$message <- sprintf("group %s = %s: %s", group, group_label(name), conditionMessage(e))
    stop(e)
  })
}

# The rows of `parts` bound into a matrix with one row per group.
group_matrix <- function(x, parts) {
  m <- do.call(rbind, unname(parts))
  rownames(m) <- names(x)
  m
}

# Refuses a method that needs a likelihood on fits that have none.
need_likelihood <- function(x, what) {
  if (!inherits(.subset2(x, 1L), "ml_fit")) {
    stop(sprintf(paste0(
      "%s() needs fits by maximum likelihood; these groups are fitted by rank regression, ",
      "which has no likelihood: refit them with mlfit()"), what), call. = FALSE)
  }
}

#' @rdname life_fits
#' @param probs For `quantile()`: unreliabilities, between 0 and 1.
#' @importFrom stats quantile
#' @export
quantile.life_fits <- function(x, probs = c(0.01, 0.1, 0.5), ...) {
  check_no_dots(...)
  group_matrix(x, over_fits(x, function(fit) quantile(fit, probs)))
}

#' @rdname life_fits
#' @param time,type,newdata For `predict()`: as for a single fit (see
#'   [life_fit_methods]); `newdata` also holds the grouping variables.
#' @importFrom stats predict
#' @export
predict.life_fits <- function(object, time, type = c("reliability", "unreliability", "hazard",
                                                     "density"),
                              newdata = NULL, ...) {
  check_no_dots(...)
  type <- choose_arg(type, "type")
  if (!is.null(newdata)) {
    if (!missing(time)) stop("give `time` or `newdata`, not both", call. = FALSE)
    return(predict_newdata(object, newdata, type))
  }
  if (!missing(time)) {
    if (!is.numeric(time)) stop("`time` must be a numeric vector of lives", call. = FALSE)
    m <- group_matrix(object, over_fits(object, function(fit) {
      unname(predict(fit, time, type = type))
    }))
    colnames(m) <- if (is.null(names(time))) format(time, trim = TRUE) else names(time)
    return(m)
  }
  # at the units' lives, in the order of the data
  parts <- over_fits(object, function(fit) predict(fit, type = type))
  unlist(unname(parts))[order(unlist(attr(object, "rows")))]
}

# predict() at the lives and groups of the rows of `newdata`.
predict_newdata <- function(object, newdata, type) {
  xname <- .subset2(object, 1L)$xname
  vars <- strsplit(attr(object, "group"), ":", fixed = TRUE)[[1L]]
  if (!is.data.frame(newdata) || !all(c(xname, vars) %in% names(newdata))) {
    stop(sprintf("`newdata` must be a data frame with the columns %s",
                 paste0("`", c(xname, vars), "`", collapse = ", ")), call. = FALSE)
  }
  labels <- do.call(paste, c(lapply(newdata[vars], function(v) {
    v <- as.character(v)
    v[is.na(v)] <- "NA"
    v
  }), sep = ":"))
  k <- match(labels, names(object))
  if (anyNA(k)) {
    stop(sprintf("`newdata`: no group %s = \"%s\" (%s)", attr(object, "group"),
                 labels[is.na(k)][1L], positions(which(is.na(k)))), call. = FALSE)
  }
  time <- newdata[[xname]]
  if (!is.numeric(time)) stop(sprintf("`newdata$%s` must be numeric", xname), call. = FALSE)
  out <- rep(NA_real_, length(time))
  for (g in unique(k)) {
    i <- which(k == g)
    out[i] <- predict(.subset2(object, g), as.double(time[i]), type = type)
  }
  out
}

#' @rdname life_fits
#' @importFrom stats nobs
#' @export
nobs.life_fits <- function(object, ...) {
  check_no_dots(...)
  vapply(over_fits(object, stats::nobs), as.integer, 0L)
}

#' @rdname life_fits
#' @importFrom stats vcov
#' @export
vcov.life_fits <- function(object, ...) {
  need_likelihood(object, "vcov")
  over_fits(object, function(fit) vcov(fit, ...))
}

#' @rdname life_fits
#' @importFrom stats logLik
#' @export
logLik.life_fits <- function(object, ...) {
  check_no_dots(...)
  group_loglik(object, "logLik")
}

group_loglik <- function(object, what) {
  need_likelihood(object, what)
  ll <- over_fits(object, logLik)
  structure(vapply(ll, as.numeric, 0),
            df = vapply(ll, function(l) as.integer(attr(l, "df")), 0L),
            nobs = vapply(ll, function(l) as.integer(attr(l, "nobs")), 0L))
}

#' @rdname life_fits
#' @param k For `AIC()`: the penalty per parameter.
#' @importFrom stats AIC
#' @export
AIC.life_fits <- function(object, ..., k = 2) {
  check_unnamed_dots(...)
  criterion_by_group(list(object, ...), substitute(list(object, ...)), "AIC",
                     function(ll) k * attr(ll, "df"))
}

#' @rdname life_fits
#' @importFrom stats BIC
#' @export
BIC.life_fits <- function(object, ...) {
  check_unnamed_dots(...)
  criterion_by_group(list(object, ...), substitute(list(object, ...)), "BIC",
                     function(ll) log(attr(ll, "nobs")) * attr(ll, "df"))
}

# -2 logLik + penalty per group: a named vector for one set of fits, a
# matrix with a column per set for several fits of the same groups.
criterion_by_group <- function(sets, exprs, what, penalty) {
  for (s in sets) {
    if (!inherits(s, "life_fits")) {
      stop(sprintf("%s() of fits by group compares fits by group only", what), call. = FALSE)
    }
    if (!identical(names(s), names(sets[[1L]]))) {
      stop(sprintf("%s(): the fits by group must have the same groups", what), call. = FALSE)
    }
  }
  values <- lapply(sets, function(s) {
    ll <- group_loglik(s, what)
    stats::setNames(-2 * as.numeric(ll) + penalty(ll), names(s))
  })
  if (length(values) == 1L) return(values[[1L]])
  m <- do.call(cbind, unname(values))
  colnames(m) <- vapply(as.list(exprs)[-1L], deparse1, "")
  m
}
