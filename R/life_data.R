# Life data as the fits take them: from vectors or a Surv object, or from a
# formula and a data frame, with the labels of the life variable and the
# groups; and the fit of such data, one fit per group.

# The label of a life variable from the expression that gave it: a name,
# the column of `d$name` or `d[["name"]]`, the time of `Surv(time, ...)`;
# "time" for anything else.
expr_label <- function(expr) {
  if (is.name(expr)) return(as.character(expr))
  if (is.call(expr)) {
    f <- expr[[1L]]
    if ((identical(f, as.name("$")) || identical(f, as.name("[["))) && length(expr) == 3L &&
        (is.name(expr[[3L]]) || is.character(expr[[3L]]))) {
      return(as.character(expr[[3L]]))
    }
    if (is_surv_call(expr) && length(expr) >= 2L) return(expr_label(expr[[2L]]))
  }
  "time"
}

is_surv_call <- function(expr) {
  if (!is.call(expr)) return(FALSE)
  f <- expr[[1L]]
  identical(f, as.name("Surv")) ||
    (is.call(f) && identical(f[[1L]], as.name("::")) && identical(f[[3L]], as.name("Surv")))
}

# Times and status (1 failure, 0 suspension) of a Surv object of
# right-censored data; `what` names it in the messages.
surv_units <- function(y, what) {
  type <- attr(y, "type")
  if (!identical(type, "right")) {
    stop(sprintf(paste0(
      "%s: Surv data of type \"%s\" are not supported; the fits take right-censored ",
      "data, Surv(time, status) with status 0/1, 1/2 or FALSE/TRUE (the second of ",
      "each pair marks a failure)"), what, format(type)), call. = FALSE)
  }
  list(x = unname(y[, "time"]), event = unname(y[, "status"]))
}

# The checked life values and status of a vector call: `x` and `event`, or
# a Surv `x` alone.
life_units <- function(x, event, no_event) {
  if (survival::is.Surv(x)) {
    if (!no_event) {
      stop("`event` must not be given with a Surv object `x`, which holds the status",
           call. = FALSE)
    }
    units <- surv_units(x, "`x`")
    x <- units$x
    event <- units$event
  }
  x <- check_life(x)
  event <- if (is.null(event)) rep(1, length(x)) else check_event(event, length(x))
  list(x = x, event = event)
}

# The fit of a vector call: `x` (or a Surv object) and `event`, by
# `fitter`, named after the expression `expr` that gave `x`, with the call
# and its environment kept for update().
fit_vectors <- function(fitter, x, event, no_event, expr, call, env, ...) {
  if (is.data.frame(x)) refuse_data_frame(expr, as.character(call[[1L]]))
  units <- life_units(x, event, no_event)
  fit <- fitter(units$x, units$event, ...)
  fit$xname <- expr_label(expr)
  fit$call <- call
  fit$env <- env
  fit
}

refuse_data_frame <- function(expr, fun) {
  name <- if (is.name(expr)) as.character(expr) else "d"
  stop(sprintf(paste0(
    "`x` is a data frame; name its life and status columns in a formula, ",
    "e.g. %s(Surv(time, status) ~ 1, data = %s)"), fun, name), call. = FALSE)
}

# An error for arguments that a vector call does not take.
check_no_dots <- function(..., formula_hint = FALSE) {
  if (...length() == 0L) return(invisible())
  given <- names(list(...))
  if (is.null(given)) given <- rep("", ...length())
  shown <- ifelse(nzchar(given), given, "(unnamed)")
  msg <- sprintf("unused argument%s: %s", if (length(shown) > 1L) "s" else "",
                 paste(shown, collapse = ", "))
  if (formula_hint && any(given %in% c("data", "subset", "na.action"))) {
    msg <- paste0(msg, "; `data`, `subset` and `na.action` go with a formula, ",
                  "e.g. mrr(Surv(time, status) ~ 1, data = d)")
  }
  stop(msg, call. = FALSE)
}

#' Life data from a formula
#'
#' The units of a life-data formula: `Surv(time, status) ~ 1` or
#' `Surv(time, status) ~ group`, the variables found in `data` and then in
#' the formula's environment.
#'
#' @param formula A two-sided formula.
#' @param data A data frame, or `NULL`.
#' @param subset `NULL`, or an unevaluated expression selecting rows,
#'   evaluated in `data`.
#' @param na.action `NULL` (for `getOption("na.action")`) or a function.
#' @param env The environment the fitting function was called from.
#' @return A list: `x` (life values), `event` (1 failure, 0 suspension),
#'   `group` (a factor, or `NULL` for `~ 1`), `rows` (the rows of `data`
#'   used), `xname` and `gname` (the labels of the life and of the groups).
#' @keywords internal
#' @noRd
life_data <- function(formula, data = NULL, subset = NULL, na.action = NULL,
                      env = parent.frame()) {
  if (!inherits(formula, "formula") || length(formula) != 3L) {
    stop(paste("`formula` must be a two-sided formula such as Surv(time, status) ~ 1",
               "or Surv(time, status) ~ group"), call. = FALSE)
  }
  if (!is.null(data) && !is.data.frame(data)) {
    stop("`data` must be a data frame", call. = FALSE)
  }
  fenv <- environment(formula)
  if (is.null(fenv)) fenv <- env
  if (!exists("Surv", envir = fenv, mode = "function")) {
    # Surv() is found without attaching survival
    fenv <- new.env(parent = fenv)
    assign("Surv", survival::Surv, envir = fenv)
  }
  environment(formula) <- fenv
  mf_call <- call("model.frame", formula = formula, data = data,
                  drop.unused.levels = TRUE)
  mf_call[[1L]] <- quote(stats::model.frame)
  if (!is.null(subset)) mf_call$subset <- subset
  if (!is.null(na.action)) mf_call$na.action <- na.action
  mf <- eval(mf_call, env)

  xname <- expr_label(formula[[2L]])
  y <- stats::model.response(mf)
  if (survival::is.Surv(y)) {
    units <- surv_units(y, "`formula`")
  } else if (is.numeric(y) && is.null(dim(y))) {
    units <- list(x = unname(y), event = rep(1, length(y)))
  } else {
    stop("the response of `formula` must be Surv(time, status) or a numeric life variable",
         call. = FALSE)
  }
  n <- length(units$x)
  if (n == 0L) stop("`formula` selects no units", call. = FALSE)
  lhs <- formula[[2L]]
  units$x <- check_life(units$x, deparse1(if (is_surv_call(lhs)) lhs[[2L]] else lhs))

  rows <- if (is.null(data)) seq_len(n) else match(rownames(mf), rownames(data))
  group <- NULL
  gname <- NULL
  vars <- mf[-1L]
  vars <- vars[!names(vars) %in% c("(weights)", "(offset)", "(subset)")]
  if (length(vars)) {
    gname <- paste(names(vars), collapse = ":")
    group <- if (length(vars) == 1L) {
      factor(vars[[1L]])
    } else {
      interaction(vars, drop = TRUE, lex.order = TRUE, sep = ":")
    }
    group <- droplevels(group)
  }
  list(x = units$x, event = as.double(units$event), group = group, rows = rows,
       xname = xname, gname = gname)
}

# Fits `fitter(x, event, ...)` to the units of a formula: one fit, or, for
# `~ group`, one fit per group collected into a "life_fits" object. Each
# fit gets the label of the life variable, the call and its environment.
fit_formula <- function(fitter, formula, data = NULL, subset = NULL, na.action = NULL,
                        call, env, ...) {
  ld <- life_data(formula, data, subset = subset, na.action = na.action, env = env)
  fit_units <- function(i) {
    fit <- fitter(ld$x[i], ld$event[i], ...)
    fit$xname <- ld$xname
    fit$call <- call
    fit$env <- env
    fit$formula <- formula
    fit
  }
  if (is.null(ld$group)) return(fit_units(seq_along(ld$x)))

  levels <- levels(ld$group)
  index <- lapply(levels, function(g) which(ld$group == g))
  fits <- Map(function(g, i) {
    tryCatch(fit_units(i), error = function(e) {
      e$message <- sprintf("group %s = %s: %s", ld$gname, g, conditionMessage(e))
      stop(e)
    })
  }, levels, index)
  new_life_fits(stats::setNames(fits, levels), group = ld$gname,
                rows = lapply(index, function(i) ld$rows[i]),
                call = call, env = env, formula = formula)
}

#' @importFrom survival Surv
#' @export
survival::Surv
