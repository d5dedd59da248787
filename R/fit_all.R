# fit_all(): every family fitted to one data set, compared in one table.

#' Fit every life distribution and compare the fits
#'
#' Fits each family of `dists` to the same data, by maximum likelihood
#' ([mlfit()]) or by median-rank regression ([mrr()]), and ranks the fits:
#' by AICc for maximum likelihood (smallest first), by the P-value of the
#' pivotal goodness-of-fit test for rank regression (largest first, see
#' [pivotal()]). It is where an engineer who does not know which model fits
#' starts: the table says what the numbers say, and `plot()` draws every
#' fit on its own probability paper, best first, so the eye can judge it.
#'
#' A family that cannot be fitted to the data (too few failures for its
#' parameters, data it does not admit such as negative lives on a log
#' scale, no maximum) gets a row that says why, and never stops the rest.
#'
#' The information criteria are those of the fits' log-likelihoods with
#' \eqn{k} free parameters and \eqn{n} units:
#' \eqn{AIC = -2 \ell + 2k}{AIC = -2 loglik + 2k},
#' \eqn{AICc = AIC + 2k(k + 1)/(n - k - 1)}{AICc = AIC + 2k(k + 1)/(n - k - 1)}
#' (`NA` where \eqn{n \le k + 1}{n <= k + 1}) and
#' \eqn{BIC = -2 \ell + k \ln n}{BIC = -2 loglik + k ln(n)}. Every
#' log-likelihood is that of the density of the lives, the threshold
#' families' too (see [mlfit()]), so a family with a threshold and the one
#' it contains compare directly, the criteria weighing the extra parameter.
#'
#' @param x Life values, a `Surv` object or a formula, as for [mlfit()] and
#'   [mrr()].
#' @param event Status of each unit, with life values `x`.
#' @param formula,data,subset,na.action As for [mlfit()]; `~ group` gives
#'   one comparison per group.
#' @param method `"ml"` (maximum likelihood) or `"mrr"` (median-rank
#'   regression).
#' @param dists The families to fit; by default every family the method
#'   fits.
#' @param S,seed For `method = "mrr"`: the number of pivotal samples behind
#'   each P-value and the seed of the first family's run (each family runs
#'   on its own seed derived from it; see [pivotal()]). Without `seed`, one
#'   is drawn from the session's stream.
#' @param ... Further arguments of the fits (such as `ranks` for
#'   rank regression).
#' @return An object of class `"life_comparison"`: a list of the fits,
#'   named by family (`cmp[["weibull"]]`), with the table as attribute.
#'   `as.data.frame()` gives the table, one row per family, best first:
#'   `dist`, `loglik`, `df` (free parameters), `aic`, `aicc`, `bic` (ML) or
#'   `r2` and `p_value` (rank regression, in percent), the parameters (one
#'   column per parameter meaning, `NA` where a family has no such
#'   parameter: the gamma's scale `theta` shares the exponential's column,
#'   the generalized gamma's `mu` and `sigma` of \eqn{\ln t}{ln t} the
#'   lognormal's, while the Birnbaum-Saunders median `beta` and the inverse
#'   Gaussian mean `mu` have columns of their own,
#'   `birnbaum_saunders_beta` and `inverse_gaussian_mu`), and `note`,
#'   which says why a family was not fitted, or what a threshold fit did
#'   at the edge of its range (its `note`, see [mlfit()]). With groups, an object of
#'   class `"life_comparisons"`, a named list of comparisons whose
#'   `as.data.frame()` stacks their tables with a group column.
#' @seealso [mlfit()], [mrr()], [pivotal()].
#' @md
#' @examples
#' cmp <- fit_all(Surv(distance, status) ~ 1, data = shock_absorber)
#' cmp
#' head(as.data.frame(cmp), 3)
#' cmp[["weibull"]]
#' plot(cmp)
#' @export
fit_all <- function(x, ...) UseMethod("fit_all")

#' @rdname fit_all
#' @export
fit_all.default <- function(x, event = NULL, method = c("ml", "mrr"), dists = NULL,
                            S = 10000, seed = NULL, ...) {
  method <- choose_method(method)
  if (method == "mrr") check_sample_count(S)
  fits <- fit_families(method, dists, family_call(match.call(), method, parent.frame()))
  new_life_comparison(fits, method, S, seed)
}

#' @rdname fit_all
#' @export
fit_all.formula <- function(formula, data = NULL, subset, na.action, method = c("ml", "mrr"),
                            dists = NULL, S = 10000, seed = NULL, ...) {
  method <- choose_method(method)
  if (method == "mrr") check_sample_count(S)
  call <- match.call()
  env <- parent.frame()
  dists <- check_dists(dists, method)
  # the data are read once; every family is fitted to the same units
  res <- fit_formula(family_bundle(method), formula, data,
                     subset = if (!missing(subset)) substitute(subset),
                     na.action = if (!missing(na.action)) na.action,
                     call = call, env = env, dist = life_check_family(dists), dists = dists, ...)
  fit_call <- family_fit_call(call, method)
  env <- fit_home(env, call)
  formula <- home_formula(formula)
  finish <- function(b) {
    fits <- b$fits
    for (d in names(fits)) {
      f <- fits[[d]]
      if (inherits(f, "condition")) next
      f$xname <- b$xname
      fit_call$dist <- d
      f$call <- fit_call
      f$env <- env
      f$formula <- formula
      fits[[d]] <- f
    }
    one_call_error(fits)
    fits
  }
  if (!inherits(res, "life_fits")) return(new_life_comparison(finish(res), method, S, seed))
  groups <- names(res)
  if (is.null(seed) && method == "mrr") seed <- draw_seed()
  out <- lapply(groups, function(g) {
    new_life_comparison(finish(res[[g]]), method, S,
                        seed = if (!is.null(seed)) group_seeds(seed, g))
  })
  structure(stats::setNames(out, groups), class = "life_comparisons", group = attr(res, "group"))
}

# The fitter of one set of units by every family of `dists`: a list of the
# fits (or the conditions that stopped them), by family. `dist` is only the
# family whose lives the parser checks the data against (life_check_family()).
family_bundle <- function(method) {
  each <- function(dists, fit_one) {
    fits <- lapply(stats::setNames(dists, dists), function(d) {
      tryCatch(fit_one(d), error = function(e) {
        if (inherits(e, "mrrlife_unused_argument")) stop(e)
        e
      })
    })
    list(fits = fits)
  }
  if (method == "ml") {
    general_form(function(lower, upper, entry, weight, dist, dists, ...) {
      prep <- ml_prepare(lower, upper, entry, weight)
      each(dists, function(d) ml_fit_prepared(prep, dist = d, ...))
    })
  } else {
    function(x, event, dist, dists, ...) each(dists, function(d) mrr_fit(x, event, dist = d, ...))
  }
}

# The family the data's lives are checked against when every family of
# `dists` is fitted: one on t where there is one (zero and negative lives
# are then read; the families on ln t refuse them in their own rows).
life_check_family <- function(dists) {
  on_t <- dists[!vapply(dists, family_positive, NA)]
  if (length(on_t)) on_t[[1L]] else dists[[1L]]
}

# The call of mlfit() or mrr() that fits a family as fit_all() did, but for
# its `dist`.
family_fit_call <- function(call, method) {
  call[[1L]] <- if (method == "ml") quote(mlfit) else quote(mrr)
  call$method <- NULL
  call$dists <- NULL
  call$S <- NULL
  call$seed <- NULL
  call
}

# The families of `dists` (NULL: all that `method` fits), checked.
check_dists <- function(dists, method) {
  if (is.null(dists)) dists <- default_dists(method)
  if (!is.character(dists) || !length(dists) || anyNA(dists)) {
    stop("`dists` must name one or more families", call. = FALSE)
  }
  for (d in dists) family_of(d, "dists")
  unique(dists)
}

# An error of every family is one of the call.
one_call_error <- function(fits) {
  failed <- vapply(fits, inherits, logical(1), "condition")
  if (all(failed) && length(unique(vapply(fits, conditionMessage, ""))) == 1L) stop(fits[[1L]])
}

# `method` as match.arg() would take it, with a message that names the argument.
choose_method <- function(method) {
  choices <- c("ml", "mrr")
  if (identical(method, choices)) return("ml")
  if (!is.character(method) || length(method) != 1L || is.na(method) ||
      !method %in% choices) {
    stop("`method` must be \"ml\" or \"mrr\"", call. = FALSE)
  }
  method
}

# A function of a family's name that makes the call of fit_all() into the
# fit of that family, evaluated where fit_all() was called.
family_call <- function(call, method, env) {
  call[[1L]] <- if (method == "ml") quote(mrrlife::mlfit) else quote(mrrlife::mrr)
  call$method <- NULL
  call$dists <- NULL
  call$S <- NULL
  call$seed <- NULL
  function(dist) {
    call$dist <- dist
    eval(call, env)
  }
}

# The families a method fits.
default_dists <- function(method) {
  if (method == "ml") family_names() else location_scale_names()
}

# Each family's fit, or the condition that stopped it.
fit_families <- function(method, dists, fit_one) {
  dists <- check_dists(dists, method)
  fits <- stats::setNames(lapply(dists, function(d) {
    # an argument no fit takes stops the comparison; other errors are notes
    tryCatch(fit_one(d), error = function(e) {
      if (inherits(e, "mrrlife_unused_argument")) stop(e)
      e
    })
  }), dists)
  one_call_error(fits)
  fits
}

new_life_comparison <- function(fits, method, S, seed) {
  if (method == "mrr") {
    if (is.null(seed)) seed <- draw_seed()
    seed <- check_seed(seed)
  }
  dists <- names(fits)
  cells <- lapply(dists, function(d) {
    comparison_row(d, fits[[d]], method, S, if (method == "mrr") group_seeds(seed, d))
  })
  table <- comparison_table(dists, cells,
                            if (method == "ml") c("loglik", "df", "aic", "aicc", "bic")
                            else c("r2", "p_value"))
  key <- if (method == "ml") table$aicc else -table$p_value
  if (method == "ml") key[is.na(key)] <- table$aic[is.na(key)]
  o <- order(key, na.last = TRUE)  # stable: ties keep the order of `dists`
  table <- new_data_frame(lapply(table, `[`, o))
  pivots <- lapply(cells, `[[`, "pivotal")[o]
  names(pivots) <- dists[o]
  fits <- fits[o]
  fitted <- !vapply(fits, inherits, NA, "condition")
  out <- fits[fitted]
  attr(out, "table") <- table
  attr(out, "method") <- method
  attr(out, "pivotal") <- pivots[!vapply(pivots, is.null, NA)]
  class(out) <- "life_comparison"
  out
}

# The cells of one family's row: `values`, its numbers by column (the
# criteria, then the parameters), `note`, and the pivotal result.
comparison_row <- function(dist, fit, method, S, seed) {
  if (inherits(fit, "condition")) {
    return(list(values = NULL, note = conditionMessage(fit), pivotal = NULL))
  }
  note <- NA_character_
  piv <- NULL
  if (method == "ml") {
    # what a threshold fit did at the edge of its range
    if (!is.null(fit$note)) note <- fit$note
    k <- ml_df(fit)
    n <- fit$n
    aic <- -2 * fit$loglik + 2 * k
    values <- c(loglik = fit$loglik, df = k, aic = aic,
                aicc = if (n > k + 1) aic + 2 * k * (k + 1) / (n - k - 1) else NA_real_,
                bic = -2 * fit$loglik + k * log(n))
  } else {
    piv <- tryCatch(pivotal(fit, S = S, seed = seed, p = NULL, progress = FALSE),
                    error = function(e) e)
    if (inherits(piv, "condition")) {
      note <- paste("no P-value:", conditionMessage(piv))
      piv <- NULL
    }
    values <- c(r2 = fit$r2, p_value = if (is.null(piv)) NA_real_ else piv$pvalue)
  }
  par <- fit$parameters
  # a parameter's column by its meaning (the table's columns of a family
  # without a location-scale form)
  columns <- family_of(dist)$columns
  if (!is.null(columns)) names(par) <- columns[names(par)]
  list(values = c(values, par), note = note, pivotal = piv)
}

# The comparison's table, one row per family in the order of `dists`:
# `dist`, the numbers of the rows (NA where a family has no such column),
# `note`; the columns `criteria` come first, there even where no family
# was fitted.
comparison_table <- function(dists, cells, criteria) {
  values <- lapply(cells, `[[`, "values")
  cols <- unique(c(criteria, unlist(lapply(values, names), use.names = FALSE)))
  m <- matrix(NA_real_, length(cells), length(cols), dimnames = list(NULL, cols))
  for (i in seq_along(values)) if (length(values[[i]])) m[i, names(values[[i]])] <- values[[i]]
  out <- vector("list", length(cols) + 2L)
  names(out) <- c("dist", cols, "note")
  out[[1L]] <- unname(dists)
  for (j in seq_along(cols)) out[[j + 1L]] <- m[, j]
  out[[length(out)]] <- vapply(cells, `[[`, "", "note")
  if (!is.null(out$df)) out$df <- as.integer(out$df)
  new_data_frame(out)
}

# Rows (lists of cells) with different names stacked into one data frame,
# missing cells NA; `note` last.
bind_rows_fill <- function(rows) {
  cols <- unique(unlist(lapply(rows, names), use.names = FALSE))
  cols <- c(cols[cols != "note"], "note")
  size <- vapply(rows, function(r) if (is.data.frame(r)) nrow(r) else 1L, 1L)
  out <- lapply(cols, function(m) {
    v <- lapply(rows, `[[`, m)
    absent <- vapply(v, is.null, NA)
    if (any(absent)) {
      na <- if (m == "note" || m == "dist") NA_character_ else NA_real_
      v[absent] <- lapply(size[absent], rep.int, x = na)
    }
    unlist(v, use.names = FALSE)
  })
  names(out) <- cols
  new_data_frame(out)
}

#' @export
as.data.frame.life_comparison <- function(x, row.names = NULL, optional = FALSE, ...) {
  check_no_dots(...)
  attr(x, "table")
}

#' @export
as.data.frame.life_comparisons <- function(x, row.names = NULL, optional = FALSE, ...) {
  check_no_dots(...)
  tables <- lapply(names(x), function(g) {
    t <- attr(x[[g]], "table")
    cbind(group = rep(g, nrow(t)), t, stringsAsFactors = FALSE)
  })
  out <- bind_rows_fill(tables)
  names(out)[1L] <- attr(x, "group") %||% "group"
  out
}

#' @export
`[[.life_comparison` <- function(x, i, ...) {
  check_no_dots(...)
  table <- attr(x, "table")
  if (is.character(i) && length(i) == 1L && i %in% table$dist && !i %in% names(x)) {
    stop(sprintf("family \"%s\" was not fitted: %s", i, table$note[table$dist == i]),
         call. = FALSE)
  }
  NextMethod()
}

#' @export
print.life_comparison <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  check_no_dots(...)
  table <- attr(x, "table")
  method <- attr(x, "method")
  cat(if (method == "ml") "Maximum-likelihood fits" else "Median-rank regression fits",
      sprintf("of %d families, best first by %s\n", nrow(table),
              if (method == "ml") "AICc" else "the pivotal P-value"))
  first <- if (length(x)) x[[1L]]
  if (!is.null(first$n)) cat(fit_units_line(first), "\n")
  cat("\n")
  shown <- table[, setdiff(names(table), "note"), drop = FALSE]
  num <- vapply(shown, is.numeric, logical(1))
  # each number on its own, so one column's scales do not force another's
  criteria <- names(shown) %in% c("loglik", "aic", "aicc", "bic", "r2", "p_value")
  for (j in which(num)) {
    v <- shown[[j]]
    txt <- if (criteria[j]) {
      formatC(v, digits = if (names(shown)[j] == "r2") 5L else 3L, format = "f")
    } else {
      trimws(formatC(v, digits = digits + 2L, format = "fg"))
    }
    txt[is.na(v)] <- ""
    shown[[j]] <- txt
  }
  notes <- table$note
  failed <- !table$dist %in% names(x)
  if (all(failed)) {
    cat("No family could be fitted:\n")
  } else {
    print(shown[!failed, , drop = FALSE], row.names = FALSE, na.print = "")
    if (any(failed)) cat("\nNot fitted:\n")
  }
  if (any(failed)) {
    for (i in which(failed)) cat(sprintf("  %s: %s\n", table$dist[i], notes[i]))
  }
  other <- !failed & !is.na(notes)
  if (any(other)) {
    cat("\nNotes:\n")
    for (i in which(other)) cat(sprintf("  %s: %s\n", table$dist[i], notes[i]))
  }
  invisible(x)
}

#' @export
print.life_comparisons <- function(x, ...) {
  check_no_dots(...)
  for (g in names(x)) {
    cat(sprintf("== %s = %s ==\n", attr(x, "group") %||% "group", g))
    print(x[[g]])
    cat("\n")
  }
  invisible(x)
}

#' @describeIn fit_all A grid of probability plots, one per fitted family
#'   on its own paper, best first; `which` selects families by name or
#'   position in that order. The graphics parameters are restored after.
#' @param which For `plot()`: the families to draw; by default all that
#'   were fitted.
#' @export
plot.life_comparison <- function(x, which = NULL, ...) {
  fits <- comparison_fits(x)
  if (!is.null(which)) fits <- fits[which]
  fits <- Filter(Negate(is.null), fits)
  if (!length(fits)) stop("`x` holds no fitted family to plot", call. = FALSE)
  k <- length(fits)
  nc <- ceiling(sqrt(k))
  nr <- ceiling(k / nc)
  old <- graphics::par(mfrow = c(nr, nc), mar = c(4, 4.2, 2.2, 1))
  on.exit(graphics::par(old))
  for (d in names(fits)) {
    args <- list(...)
    # a family on its own paper draws no legend to show or hide
    if (inherits(fits[[d]], "theta_fit")) args$legend <- NULL
    do.call(graphics::plot, c(list(fits[[d]], main = sentence_case(family_of(fits[[d]]$dist)$label)),
                              args))
  }
  invisible(x)
}

sentence_case <- function(s) paste0(toupper(substring(s, 1, 1)), substring(s, 2))

#' @describeIn fit_all One row per parameter of every fitted family, the
#'   family first, best first (see [tidy.life_fit()]).
#' @export
tidy.life_comparison <- function(x, ...) {
  check_no_dots(...)
  fits <- comparison_fits(x)
  stack_groups(fits, "dist", lapply(fits, tidy, ...))
}

#' @describeIn fit_all One row per fitted family, best first, with the
#'   criteria of the comparison (`aicc` for maximum likelihood, the pivotal
#'   `p.value` as a fraction for rank regression) beside [glance.life_fit()]'s
#'   columns.
#' @export
glance.life_comparison <- function(x, ...) {
  check_no_dots(...)
  fits <- comparison_fits(x)
  out <- stack_groups(fits, "dist", lapply(fits, function(f) glance(f)[setdiff(names(glance(f)), "dist")]))
  table <- attr(x, "table")
  row <- match(out$dist, table$dist)
  if (attr(x, "method") == "ml") out$AICc <- table$aicc[row] else out$p.value <- table$p_value[row] / 100
  out
}

#' @export
tidy.life_comparisons <- function(x, ...) {
  check_no_dots(...)
  stack_groups(x, attr(x, "group") %||% "group", lapply(unclass(x), tidy, ...))
}

#' @export
glance.life_comparisons <- function(x, ...) {
  check_no_dots(...)
  stack_groups(x, attr(x, "group") %||% "group", lapply(unclass(x), glance, ...))
}

# The fitted families of a comparison as a plain named list, best first.
comparison_fits <- function(x) {
  fits <- unclass(x)
  attributes(fits) <- list(names = names(x))
  fits
}
