# mlfit_table(): the ML fits of many groups as one table, by one native call.

#' Maximum-likelihood fits of many groups as a table
#'
#' Fits every group of `Surv(time, status) ~ group` by maximum likelihood,
#' as `mlfit(formula, data, dist = dist)` does, and gives the parameters as
#' a table with one row per group, without building a fit object per
#' group: for fleet data of thousands of parts this is many times faster.
#' Where the time and status are two columns of `data` (the status 0/1 or
#' logical) and the group one column, without missing values, all groups
#' are fitted by one call into the compiled library, each exactly as it is
#' fitted alone (the same numbers, to the last bit); other data, and
#' groups that cannot be fitted, go through [mlfit()], which says why.
#' [table_fits()] builds the fit objects, a `"life_fits"` object, when they
#' are wanted.
#'
#' @param formula `Surv(time, status) ~ group` (or `time ~ group`, every
#'   unit failed).
#' @param data A data frame holding the formula's variables.
#' @param dist A family without threshold, as for [mlfit()].
#' @return A data frame of class `"mlfit_table"`, one row per group in the
#'   order of its levels: the group, `n` and `failures`, the parameters of
#'   the family (as [coef()] of each fit names them) and `loglik`, with the
#'   call kept for [table_fits()].
#' @seealso [mlfit()] for the fits themselves, [life_fits].
#' @md
#' @examples
#' set.seed(1)
#' d <- data.frame(hours = rweibull(300, 2, 1000), failed = 1,
#'                 part = rep(sprintf("P%02d", 1:30), each = 10))
#' tab <- mlfit_table(Surv(hours, failed) ~ part, data = d)
#' head(tab)
#' # the same numbers as the fits one by one
#' fits <- table_fits(tab)
#' all.equal(unname(coef(fits)[, "eta"]), tab$eta)
#' @export
mlfit_table <- function(formula, data, dist = "weibull") {
  call <- match.call()
  fam <- family_of(dist)
  if (fam$threshold) {
    stop(sprintf("`dist` = \"%s\" has a threshold; mlfit_table() fits the families without one",
                 fam$name), call. = FALSE)
  }
  tab <- ml_table_plain(formula, data, fam)
  if (is.null(tab)) {
    # the general way: each group's fit object, then its row
    tab <- fits_table(mlfit(formula, data = data, dist = fam$name), "loglik")
  }
  fits_table_object(tab, "mlfit_table", call, parent.frame())
}

#' @describeIn mlfit_table The fit objects of the groups of a table, by
#'   [mlfit()] (or, for a table of [mrr_table()], [mrr()]) on the table's
#'   call: a `"life_fits"` object.
#' @param x An `"mlfit_table"` or `"mrr_table"` object.
#' @md
#' @export
table_fits <- function(x) {
  if (!inherits(x, c("mlfit_table", "mrr_table"))) {
    stop("`x` must be a table made by mlfit_table() or mrr_table()", call. = FALSE)
  }
  call <- attr(x, "call")
  call[[1L]] <- if (inherits(x, "mrr_table")) quote(mrrlife::mrr) else quote(mrrlife::mlfit)
  env <- attr(x, "env")
  eval(call, if (is.null(env)) parent.frame() else env)
}

#' Rank-regression fits of many groups as a table
#'
#' Fits every group of `Surv(time, status) ~ group` by median-rank
#' regression, as `mrr(formula, data, dist = dist, ranks = ranks, regress =
#' regress)` does, and gives the parameters as a table with one row per
#' group, without building a fit object per group. Where the time and
#' status are two columns of `data` (the status 0/1 or logical) and the
#' group one column, without missing values, and the family has a free
#' scale, all groups are fitted by one call into the compiled library, each
#' exactly as it is fitted alone (the same numbers, to the last bit); other
#' data, and groups that cannot be fitted, go through [mrr()], which says
#' why. [table_fits()] builds the fit objects when they are wanted.
#'
#' @inheritParams mlfit_table
#' @param dist A family without threshold, as for [mrr()].
#' @param ranks,regress As for [mrr()].
#' @return A data frame of class `"mrr_table"`, one row per group in the
#'   order of its levels: the group, `n` and `failures`, the parameters of
#'   the family (as [coef()] of each fit names them) and `r2`, with the call
#'   kept for [table_fits()].
#' @seealso [mrr()], [mlfit_table()].
#' @md
#' @examples
#' set.seed(1)
#' d <- data.frame(hours = rweibull(300, 2, 1000), failed = 1,
#'                 part = rep(sprintf("P%02d", 1:30), each = 10))
#' tab <- mrr_table(Surv(hours, failed) ~ part, data = d)
#' head(tab)
#' fits <- table_fits(tab)
#' identical(unname(coef(fits)[, "beta"]), tab$beta)
#' @export
mrr_table <- function(formula, data, dist = "weibull", ranks = c("benard", "beta"),
                      regress = c("x_on_y", "y_on_x")) {
  call <- match.call()
  fam <- refuse_theta_family(match_family(dist), "Rank regression")
  ranks <- choose_arg(ranks, "ranks")
  regress <- choose_arg(regress, "regress")
  if (fam$threshold) {
    stop(sprintf("`dist` = \"%s\" has a threshold; mrr_table() fits the families without one",
                 fam$name), call. = FALSE)
  }
  tab <- mrr_table_plain(formula, data, fam, ranks, regress)
  if (is.null(tab)) {
    # the general way: each group's fit object, then its row
    tab <- fits_table(mrr(formula, data = data, dist = fam$name, ranks = ranks, regress = regress), "r2")
  }
  fits_table_object(tab, "mrr_table", call, parent.frame())
}

# The plain columns of `Surv(time, status) ~ group`: list(x, event,
# gname, codes, levels) (see group_codes()), or NULL.
plain_groups <- function(formula, data) {
  if (!inherits(formula, "formula") || length(formula) != 3L || !is.name(formula[[3L]]) ||
      !is.data.frame(data)) {
    return(NULL)
  }
  one <- formula
  one[[3L]] <- 1
  r <- plain_response(one, data)
  gname <- as.character(formula[[3L]])
  g <- .subset2(data, gname)
  if (is.null(r) || !is.null(r$lower) || is.null(g) || anyNA(g) ||
      is.null(x <- plain_life(r$x, r$event))) {
    return(NULL)
  }
  c(list(x = x, event = r$event, gname = gname), group_codes(g))
}

# The groups of `g` (no NA) as factor() and droplevels() give them:
# list(codes, levels). A character vector whose distinct values sorted
# bytewise are already in the order of the locale's collation is coded
# without the collation's sort, the slow part of factor() for many groups.
group_codes <- function(g) {
  if (is.character(g)) {
    lev <- sort(unique(g), method = "radix")
    if (!is.unsorted(lev, strictly = TRUE)) return(list(codes = match(g, lev), levels = lev))
  }
  f <- droplevels(if (is.factor(g)) g else factor(g))
  list(codes = as.vector(unclass(f), "integer"), levels = levels(f))
}

# The table of a row per group from the native matrix `res` (mu and sigma
# in its first two columns, the numbers of units and of failures in
# columns `counts`) and the column `last`, named `lname`.
group_table <- function(p, res, fam, counts, last, lname) {
  par <- matrix(fam$to_user(res[, 1L], res[, 2L]), nrow(res),
                dimnames = list(NULL, fam$params))
  tab <- data.frame(group = p$levels, n = as.integer(res[, counts[[1L]]]),
                    failures = as.integer(res[, counts[[2L]]]), par, last = last,
                    check.names = FALSE, stringsAsFactors = FALSE)
  names(tab)[c(1L, ncol(tab))] <- c(p$gname, lname)
  tab
}

# The table of plain data by one call of mlFitGroups, or NULL.
ml_table_plain <- function(formula, data, fam) {
  p <- plain_groups(formula, data)
  if (is.null(p)) return(NULL)
  res <- .Call("mlFitGroups", p$x, p$event, p$codes, length(p$levels), fam$name,
               if (is.null(fam$fixed_sigma)) 2L else 1L, PACKAGE = "mrrlife")
  if (is.null(res)) return(NULL)
  group_table(p, res, fam, 4:5, res[, 3L], "loglik")
}

# The table of plain data by one call of mrrFitGroups, or NULL (a family
# of fixed scale, whose R-squared the R code computes, the general way).
mrr_table_plain <- function(formula, data, fam, ranks, regress) {
  if (!is.null(fam$fixed_sigma)) return(NULL)
  p <- plain_groups(formula, data)
  if (is.null(p)) return(NULL)
  event <- if (is.null(p$event)) NULL else as.double(p$event)
  plot <- !is.null(fam$original_mrr) && ranks == "benard" && regress == "x_on_y"
  res <- .Call("mrrFitGroups", p$x, event, p$codes, length(p$levels), fam$name, ranks,
               regress, plot, PACKAGE = "mrrlife")
  if (is.null(res)) return(NULL)
  group_table(p, res, fam, 4:5, res[, 3L], "r2")
}

# The rows of a fit by group (a "life_fits"): each group's counts, its
# parameters and its `measure` ("loglik" or "r2").
fits_table <- function(fits, measure) {
  if (!inherits(fits, "life_fits")) {
    stop("`formula` must have a grouping variable: Surv(time, status) ~ group", call. = FALSE)
  }
  fl <- unclass(fits)
  par <- do.call(rbind, lapply(fl, `[[`, "parameters"))
  tab <- data.frame(group = names(fl),
                    n = vapply(fl, `[[`, 0L, "n"), failures = vapply(fl, `[[`, 0L, "failures"),
                    par, row.names = NULL, check.names = FALSE, stringsAsFactors = FALSE)
  tab[[measure]] <- unname(vapply(fl, `[[`, 0, measure))
  names(tab)[1L] <- attr(fits, "group")
  tab
}

# A table of fits by group as its class `kind`, with the call and its home.
fits_table_object <- function(tab, kind, call, env) {
  attr(tab, "call") <- call
  attr(tab, "env") <- fit_home(env, call)
  class(tab) <- c(kind, "data.frame")
  tab
}
