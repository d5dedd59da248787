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
    fits <- mlfit(formula, data = data, dist = fam$name)
    if (!inherits(fits, "life_fits")) {
      stop("`formula` must have a grouping variable: Surv(time, status) ~ group",
           call. = FALSE)
    }
    fl <- unclass(fits)
    par <- do.call(rbind, lapply(fl, `[[`, "parameters"))
    tab <- data.frame(group = names(fl),
                      n = vapply(fl, `[[`, 0L, "n"), failures = vapply(fl, `[[`, 0L, "failures"),
                      par, loglik = vapply(fl, `[[`, 0, "loglik"),
                      row.names = NULL, check.names = FALSE, stringsAsFactors = FALSE)
    names(tab)[1L] <- attr(fits, "group")
  }
  attr(tab, "call") <- call
  attr(tab, "env") <- fit_home(parent.frame(), call)
  class(tab) <- c("mlfit_table", "data.frame")
  tab
}

#' @describeIn mlfit_table The fit objects of the groups of a table, by
#'   [mlfit()] on the table's call: a `"life_fits"` object.
#' @param x An `"mlfit_table"` object.
#' @md
#' @export
table_fits <- function(x) {
  if (!inherits(x, "mlfit_table")) {
    stop("`x` must be a table made by mlfit_table()", call. = FALSE)
  }
  call <- attr(x, "call")
  call[[1L]] <- quote(mrrlife::mlfit)
  env <- attr(x, "env")
  eval(call, if (is.null(env)) parent.frame() else env)
}

# The table of plain data by one call of mlFitGroups, or NULL.
ml_table_plain <- function(formula, data, fam) {
  if (!inherits(formula, "formula") || length(formula) != 3L || !is.name(formula[[3L]]) ||
      !is.data.frame(data)) {
    return(NULL)
  }
  one <- formula
  one[[3L]] <- 1
  r <- plain_response(one, data)
  gname <- as.character(formula[[3L]])
  g <- .subset2(data, gname)
  if (is.null(r) || is.null(g) || anyNA(g) || is.null(x <- plain_life(r$x, r$event))) {
    return(NULL)
  }
  g <- droplevels(if (is.factor(g)) g else factor(g))
  res <- .Call("mlFitGroups", x, r$event, as.vector(unclass(g), "integer"), nlevels(g),
               fam$name, if (is.null(fam$fixed_sigma)) 2L else 1L, PACKAGE = "mrrlife")
  if (is.null(res)) return(NULL)
  par <- matrix(fam$to_user(res[, 1L], res[, 2L]), nrow(res),
                dimnames = list(NULL, fam$params))
  tab <- data.frame(group = levels(g), n = as.integer(res[, 4L]),
                    failures = as.integer(res[, 5L]), par, loglik = res[, 3L],
                    check.names = FALSE, stringsAsFactors = FALSE)
  names(tab)[1L] <- gname
  tab
}
