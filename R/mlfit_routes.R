# Routes from the calls of mlfit() and mrr() to the models of failure
# modes and populations: a factor status of modes (competing modes, see
# read_status()), `lfp = TRUE`, `mixture = 2` and `shape = "common"`. Each
# route takes the life data read once and returns NULL when the call is
# none of these, so the caller goes on as usual.

`%||%` <- function(a, b) if (is.null(a)) b else a

# The choice of model of mlfit(): `lfp`, `mixture` and `shape` checked, at
# most one of them asked; a named logical vector of what was asked.
model_asked <- function(lfp = FALSE, mixture = NULL, shape = NULL) {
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
  asked <- c(lfp = lfp, mixture = !is.null(mixture), shape = identical(shape, "common"))
  if (sum(asked) > 1L) {
    stop(sprintf("give one of %s, not several", paste0("`", names(asked)[asked], "`", collapse = ", ")),
         call. = FALSE)
  }
  asked
}

# The refusal of arguments of the plain fit (`given`, their names) in a
# call of the models of modes and populations.
refuse_model_args <- function(given) {
  if (length(given)) {
    stop(sprintf("%s: not taken by the fits of modes and populations",
                 paste0("`", given, "`", collapse = ", ")), call. = FALSE)
  }
}

#' Route of the life data of a call of mlfit() (internal)
#'
#' @param ld The life data of the call, as life_data() gives them (a vector
#'   call: `x`, `event` and `xname`).
#' @param dist A family, or one per mode.
#' @param asked What model_asked() gives.
#' @return A fit, or `NULL` when the call asks for none of these models.
#' @keywords internal
#' @noRd
route_units <- function(ld, dist = "weibull", asked) {
  if (!is.null(ld$mode)) {
    if (any(asked)) stop("failure modes are fitted one plain fit per mode: drop `lfp`, `mixture` and `shape`",
                         call. = FALSE)
    refuse_modes_groups(ld)
    fit <- modes_fit_units(ld$x, ld$mode, dist)
    fit$xname <- ld$xname
    return(fit)
  }
  if (!any(asked)) return(NULL)
  fit <- if (asked[["shape"]]) {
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
                   if (asked[["lfp"]]) "lfp = TRUE" else "mixture", other_kinds_text(ld)), call. = FALSE)
    }
    if (asked[["lfp"]]) lfp_fit(ld$x, ld$event, dist) else mixture_fit(ld$x, ld$event, dist)
  }
  fit$xname <- ld$xname
  fit
}

# The route of a formula call of mlfit(), its data read here.
route_mlfit <- function(formula, data = NULL, dist = "weibull", lfp = FALSE, mixture = NULL,
                        shape = NULL, subset = NULL, na.action = NULL, env = parent.frame()) {
  asked <- model_asked(lfp, mixture, shape)
  route_units(life_data(formula, data, subset = subset, na.action = na.action, env = env),
              dist, asked)
}

refuse_modes_groups <- function(ld) {
  if (!is.null(ld$group)) {
    stop("failure modes are fitted to one population: the right-hand side must be 1",
         call. = FALSE)
  }
}

#' Route of a formula call of mrr() with failure modes (internal)
#' @return A `"modes_fit"` of rank-regression fits, or `NULL`.
#' @keywords internal
#' @noRd
route_mrr <- function(formula, data = NULL, dist = "weibull", ..., subset = NULL,
                      na.action = NULL, env = parent.frame()) {
  route_mrr_units(life_data(formula, data, subset = subset, na.action = na.action, env = env),
                  dist, ...)
}

# The route of the life data of a call of mrr(): NULL without modes.
route_mrr_units <- function(ld, dist = "weibull", ...) {
  if (is.null(ld$mode)) return(NULL)
  refuse_modes_groups(ld)
  fit <- modes_mrr_units(ld$x, ld$mode, dist, ...)
  fit$xname <- ld$xname
  fit
}
