# Routes from the formula calls of mlfit() and mrr() to the models of
# failure modes and populations: a factor event (competing modes),
# `lfp = TRUE`, `mixture = 2` and `shape = "common"`. Each route returns
# NULL when the call is none of these, so the caller goes on as usual.

# Whether the response of `formula` is Surv(time, mode) with a factor mode.
is_modes_formula <- function(formula, data, env) {
  if (!inherits(formula, "formula") || length(formula) != 3L) return(FALSE)
  lhs <- formula[[2L]]
  if (!is_surv_call(lhs) || length(lhs) != 3L) return(FALSE)
  event <- tryCatch(eval(lhs[[3L]], data, environment(formula) %||% env),
                    error = function(e) NULL)
  is.factor(event)
}

`%||%` <- function(a, b) if (is.null(a)) b else a

# The lives and the mode factor of Surv(time, mode) ~ 1: the first level of
# `mode` marks a suspension, as survival takes it.
modes_data <- function(formula, data, subset = NULL, na.action = NULL, env) {
  if (!identical(formula[[3L]], 1) && !identical(formula[[3L]], 1L)) {
    stop("failure modes are fitted to one population: the right-hand side must be 1",
         call. = FALSE)
  }
  lhs <- formula[[2L]]
  ld <- life_data(stats::as.formula(call("~", lhs[[2L]], 1), env = environment(formula) %||% env),
                  data, subset = subset, na.action = na.action, env = env)
  mode <- eval(lhs[[3L]], data, environment(formula) %||% env)
  mode <- mode[ld$rows]
  list(x = ld$x, mode = mode, xname = ld$xname)
}

#' Route of a formula call of mlfit() (internal)
#'
#' @param formula,data,subset,na.action As for mlfit().
#' @param dist A family, or one per mode.
#' @param lfp `TRUE` for a limited-failure-population fit.
#' @param mixture `NULL`, or 2 for a two-component mixture.
#' @param shape `NULL` or `"separate"` for fits by group, `"common"` for one
#'   shape across the groups.
#' @param env The caller's environment.
#' @return A fit, or `NULL` when the call asks for none of these models.
#' @keywords internal
#' @noRd
route_mlfit <- function(formula, data = NULL, dist = "weibull", lfp = FALSE, mixture = NULL,
                        shape = NULL, subset = NULL, na.action = NULL, env = parent.frame()) {
  if (!is.logical(lfp) || length(lfp) != 1L || is.na(lfp)) {
    stop("`lfp` must be TRUE or FALSE", call. = FALSE)
  }
  if (!is.null(mixture) && !identical(as.numeric(mixture), 2)) {
    stop("`mixture` must be 2 (two components) or NULL", call. = FALSE)
  }
  if (!is.null(shape)) {
    if (!is.character(shape) || length(shape) != 1L || !shape %in% c("separate", "common")) {
      stop('`shape` must be "separate" or "common"', call. = FALSE)
    }
  }
  common <- identical(shape, "common")
  asked <- c(lfp = lfp, mixture = !is.null(mixture), shape = common)
  if (sum(asked) > 1L) {
    stop(sprintf("give one of %s, not several", paste0("`", names(asked)[asked], "`", collapse = ", ")),
         call. = FALSE)
  }
  if (is_modes_formula(formula, data, env)) {
    if (any(asked)) stop("failure modes are fitted one plain fit per mode: drop `lfp`, `mixture` and `shape`",
                         call. = FALSE)
    md <- modes_data(formula, data, subset, na.action, env)
    fit <- modes_fit_units(md$x, md$mode, dist)
    fit$xname <- md$xname
    return(fit)
  }
  if (!any(asked)) return(NULL)
  ld <- life_data(formula, data, subset = subset, na.action = na.action, env = env)
  fit <- if (common) {
    if (is.null(ld$group)) stop('`shape = "common"` needs groups: a formula such as Surv(time, status) ~ group',
                                call. = FALSE)
    common_shape_fit(ld$x, ld$event, ld$group, dist, gname = ld$gname)
  } else {
    if (!is.null(ld$group)) {
      stop(sprintf("`%s` fits one population: the right-hand side must be 1",
                   names(asked)[asked]), call. = FALSE)
    }
    if (is.null(ld$x)) {
      stop(sprintf(paste0("`%s` takes exact failure times and right suspensions; the data ",
                          "hold %s: fit them without it"),
                   if (lfp) "lfp = TRUE" else "mixture", other_kinds_text(ld)), call. = FALSE)
    }
    if (lfp) lfp_fit(ld$x, ld$event, dist) else mixture_fit(ld$x, ld$event, dist)
  }
  fit$xname <- ld$xname
  fit
}

#' Route of a formula call of mrr() with a factor event (internal)
#' @return A `"modes_fit"` of rank-regression fits, or `NULL`.
#' @keywords internal
#' @noRd
route_mrr <- function(formula, data = NULL, dist = "weibull", ..., subset = NULL,
                      na.action = NULL, env = parent.frame()) {
  if (!is_modes_formula(formula, data, env)) return(NULL)
  md <- modes_data(formula, data, subset, na.action, env)
  fit <- modes_mrr_units(md$x, md$mode, dist, ...)
  fit$xname <- md$xname
  fit
}
