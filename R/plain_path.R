# The short way from a call to the compiled fit for plain data: a double
# life vector and a 0/1 status (or a formula `Surv(time, status) ~ 1` of
# two columns of a data frame), no weights, subset or na.action. The data
# are checked, sorted and ranked in one native pass (sortedUnits); any
# value the checks would report sends the call back the general way, which
# says what is wrong. The fits are those of the general way, value for value.

# The sorted units of plain vectors (see sortedUnits in
# src/sorted_units.cpp), or NULL where they are not plain. `ranks`: 1 for
# Benard's ranks, 2 for beta medians, 0 for none.
plain_units <- function(x, event, positive, ranks = 1L) {
  x <- plain_life(x, event)
  if (is.null(x)) return(NULL)
  .Call("sortedUnits", x, event, positive, ranks, PACKAGE = "mrrlife")
}

# `x` as a double vector where it and `event` are plain vectors without
# attributes; NULL otherwise.
plain_life <- function(x, event) {
  if (is.integer(x) && is.null(attributes(x))) x <- as.double(x)
  if (!is.double(x) || !is.null(attributes(x)) ||
      !(is.null(event) || is.null(attributes(event)))) {
    return(NULL)
  }
  x
}

# The columns of `data` behind a formula `t ~ 1` or `Surv(t, s) ~ 1`:
# list(x, event, xname), or NULL for any other formula or data.
plain_response <- function(formula, data) {
  if (!is.data.frame(data) || !inherits(formula, "formula") || length(formula) != 3L ||
      !identical(formula[[3L]], 1)) {
    return(NULL)
  }
  lhs <- formula[[2L]]
  if (is_interval2_call(lhs)) {
    lower <- .subset2(data, as.character(lhs[[2L]]))
    upper <- .subset2(data, as.character(lhs[[3L]]))
    if (is.null(lower) || is.null(upper)) return(NULL)
    return(list(lower = lower, upper = upper, xname = as.character(lhs[[2L]])))
  }
  if (is.name(lhs)) {
    x <- .subset2(data, as.character(lhs))
    if (is.null(x)) return(NULL)
    return(list(x = x, event = NULL, xname = as.character(lhs)))
  }
  if (!is_surv_call(lhs) || length(lhs) != 3L || !is.null(names(lhs)) ||
      !is.name(lhs[[2L]]) || !is.name(lhs[[3L]])) {
    return(NULL)
  }
  x <- .subset2(data, as.character(lhs[[2L]]))
  event <- .subset2(data, as.character(lhs[[3L]]))
  if (is.null(x) || is.null(event) || is.null(event <- plain_status(event))) return(NULL)
  list(x = x, event = event, xname = as.character(lhs[[2L]]))
}

# Whether `lhs` is Surv(a, b, type = "interval2") of two column names.
is_interval2_call <- function(lhs) {
  is_surv_call(lhs) && length(lhs) == 4L && identical(names(lhs), c("", "", "", "type")) &&
    is.name(lhs[[2L]]) && is.name(lhs[[3L]]) && identical(lhs[[4L]], "interval2")
}

# A status column Surv() reads as 0/1 as it stands: logical, or numeric
# without 2 (the 1/2 coding); NULL otherwise.
plain_status <- function(event) {
  if (is.logical(event)) return(event)
  if (!(is.double(event) || is.integer(event)) || any(event == 2, na.rm = TRUE)) return(NULL)
  event
}

# The arguments in `...` of a formula call, evaluated, where each is named
# in full by one of `known`; NULL otherwise.
plain_args <- function(known, ...) {
  if (...length() == 0L) return(list())
  given <- ...names()
  if (is.null(given) || !all(given %in% known) || anyDuplicated(given)) return(NULL)
  list(...)
}

# ---- maximum likelihood -------------------------------------------------

# The ML fit of plain vectors by a family without threshold, with every
# parameter free, holding `xname`, `call` and `env`; NULL where the general
# way must take them.
ml_fit_plain <- function(x, event, dist, xname = "time", call = NULL, env = NULL) {
  if (!is.character(dist) || length(dist) != 1L || is.na(dist)) return(NULL)
  fam <- life_family_table[[dist]]
  if (is.null(fam) || fam$threshold || isTRUE(fam$theta)) return(NULL)
  x <- plain_life(x, event)
  if (is.null(x)) return(NULL)
  u <- .Call("mlFitPlain", x, event, fam$name, if (is.null(fam$fixed_sigma)) 2L else 1L,
             PACKAGE = "mrrlife")
  if (is.null(u)) return(NULL)
  units <- list(lower = u$time, upper = u$upper, entry = u$entry, weight = u$weight)
  ml_fit_value(u$fit, units, fam, ml_all_free, NULL, length(u$time), u$failures,
               data = u$data, order = u$order, xname = xname, call = call, env = env,
               cov = u$cov)
}

ml_all_free <- c(mu = NA_real_, sigma = NA_real_)

# mlfit(formula, data) by the short way, or NULL.
ml_formula_plain <- function(formula, data, ...) {
  args <- plain_args("dist", ...)
  if (is.null(args)) return(NULL)
  r <- plain_response(formula, data)
  if (is.null(r)) return(NULL)
  dist <- if (is.null(args$dist)) "weibull" else args$dist
  if (!is.null(r$lower)) return(ml_interval_plain(r$lower, r$upper, dist, r$xname))
  ml_fit_plain(r$x, r$event, dist, r$xname)
}

# The ML fit of intervals (lower, upper), finite double vectors without
# attributes with lower <= upper (equal: an exact failure; on ln t, lower
# above 0) and an interval among them, by a family without threshold, every
# parameter free: the fit of the general way, value for value, without its
# reading of the response. NULL for any other data, or where the fit
# fails: the general way then says why.
ml_interval_plain <- function(lower, upper, dist, xname) {
  if (!is.character(dist) || length(dist) != 1L || is.na(dist)) return(NULL)
  fam <- life_family_table[[dist]]
  if (is.null(fam) || fam$threshold || isTRUE(fam$theta)) return(NULL)
  if (is.integer(lower) && is.null(attributes(lower))) lower <- as.double(lower)
  if (is.integer(upper) && is.null(attributes(upper))) upper <- as.double(upper)
  n <- length(lower)
  if (!is.double(lower) || !is.double(upper) || !is.null(attributes(lower)) ||
      !is.null(attributes(upper)) || length(upper) != n || n == 0L) {
    return(NULL)
  }
  positive <- isTRUE(fam$positive)
  interval <- .Call("plainIntervals", lower, upper, positive, PACKAGE = "mrrlife")
  if (is.na(interval) || interval == 0L) return(NULL)
  weight <- rep(1, n)
  exact <- n - interval
  fit <- tryCatch(
    ml_fit_general_units(ml_general_units(lower, upper, rep(if (positive) 0 else -Inf, n), weight),
                         fam, NULL),
    error = function(e) NULL)
  if (is.null(fit)) return(NULL)
  fit$xname <- xname
  fit$censoring <- c(exact = exact, right = 0, left = 0, interval = interval,
                     truncated = 0)
  fit$npmle <- TRUE
  fit
}

# ---- rank regression ----------------------------------------------------

# The rank fit of plain vectors with ties ranked in sequence; NULL where the
# general way must take them. The arguments are those of mrr.default().
mrr_fit_plain <- function(x, event, dist, ranks, regress, tol, ties, threshold) {
  names <- location_scale_names()
  if (identical(dist, names)) dist <- names[[1L]]
  if (!is.character(dist) || length(dist) != 1L || is.na(dist)) return(NULL)
  fam <- life_family_table[[dist]]
  method <- if (identical(ranks, c("benard", "beta")) || identical(ranks, "benard")) 1L
            else if (identical(ranks, "beta")) 2L else 0L
  if (is.null(fam) || isTRUE(fam$theta) || method == 0L ||
      !(identical(ties, c("sequential", "shared")) || identical(ties, "sequential"))) {
    return(NULL)
  }
  u <- plain_units(x, event, fam$log_scale, method)
  need <- if (fam$threshold) 3L else 2L
  if (is.null(u) || u$failures < need || !u$distinct) return(NULL)
  mrr_fit(u$time, u$event, dist = dist, ranks = ranks, regress = regress, tol = tol,
          ties = ties, threshold = threshold, sorted = u)
}

# mrr(formula, data) by the short way, or NULL.
mrr_formula_plain <- function(formula, data, ...) {
  known <- c("dist", "ranks", "regress", "tol", "ties", "threshold")
  args <- plain_args(known, ...)
  if (is.null(args)) return(NULL)
  r <- plain_response(formula, data)
  if (is.null(r)) return(NULL)
  defaults <- formals(mrr.default)[known]
  for (a in setdiff(known, names(args))) args[a] <- list(eval(defaults[[a]]))
  fit <- do.call(mrr_fit_plain, c(list(r$x, r$event), args))
  if (!is.null(fit)) fit$xname <- r$xname
  fit
}
