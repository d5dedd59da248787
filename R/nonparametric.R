# The nonparametric estimate of reliability as a table.

#' Nonparametric estimate of reliability, with bounds
#'
#' The Kaplan-Meier estimate of the reliability (with delayed entry for
#' left-truncated units, `Surv(entry, exit, status)`), or Turnbull's
#' nonparametric maximum-likelihood estimate for interval- and
#' left-censored units (`Surv(lower, upper, type = "interval2")`), from
#' [survival::survfit()]: the estimate the probability plots draw as their
#' points, as a table with pointwise bounds (Greenwood's variance on the
#' log-log scale, `conf.type = "log-log"`, where `survfit()` gives one).
#'
#' @param formula `Surv(...) ~ 1`.
#' @param data A data frame.
#' @param weights Optional case weights (counts), as a column of `data`.
#' @param conf Confidence level of the pointwise bounds.
#' @param ... Not used (an error if given).
#' @return A data frame of class `"life_nonparametric"` with `time`,
#'   `n_risk`, `n_event`, `n_censor`, `reliability`, `unreliability`,
#'   `lower`, `upper` (bounds on reliability).
#' @md
#' @examples
#' nonparametric(Surv(distance, status) ~ 1, data = shock_absorber)
#' @export
nonparametric <- function(formula, data = NULL, weights = NULL, conf = 0.9, ...) {
  check_no_dots(...)
  check_conf(conf, "conf")
  if (!inherits(formula, "formula") || length(formula) != 3L ||
      !identical(formula[[3L]], 1) && !identical(formula[[3L]], 1L)) {
    stop("`formula` must be Surv(...) ~ 1", call. = FALSE)
  }
  env <- environment(formula)
  y <- eval(formula[[2L]], if (is.null(data)) env else data, env)
  if (!inherits(y, "Surv")) stop("the response of `formula` must be a Surv() object", call. = FALSE)
  w <- eval(substitute(weights), if (is.null(data)) env else data, parent.frame())
  if (!is.null(w) && (!is.numeric(w) || length(w) != nrow(y) || anyNA(w) || any(w < 0))) {
    stop("`weights` must be non-negative numbers, one per unit", call. = FALSE)
  }
  sf <- if (is.null(w)) {
    survival::survfit(y ~ 1, conf.int = conf, conf.type = "log-log")
  } else {
    survival::survfit(y ~ 1, weights = w, conf.int = conf, conf.type = "log-log")
  }
  has_ci <- !is.null(sf$lower)
  out <- new_data_frame(list(time = sf$time, n_risk = sf$n.risk, n_event = sf$n.event,
                             n_censor = sf$n.censor, reliability = sf$surv,
                             unreliability = 1 - sf$surv,
                             lower = if (has_ci) sf$lower else rep(NA_real_, length(sf$time)),
                             upper = if (has_ci) sf$upper else rep(NA_real_, length(sf$time))))
  method <- if (attr(y, "type") %in% c("interval", "interval2", "left")) "Turnbull"
            else if (attr(y, "type") == "counting") "Kaplan-Meier with delayed entry"
            else "Kaplan-Meier"
  structure(out, class = c("life_nonparametric", "data.frame"), method = method, conf = conf)
}

#' @export
print.life_nonparametric <- function(x, digits = NULL, ...) {
  check_no_dots(...)
  # "Kaplan-Meier estimate of reliability with delayed entry, ..."
  what <- sub("^(Kaplan-Meier|Turnbull)(.*)$", "\\1 estimate of reliability\\2", attr(x, "method"))
  cat(sprintf("%s, %s %% pointwise bounds\n", what, format(100 * attr(x, "conf"), digits = 6)))
  out <- x
  attr(out, "method") <- NULL
  attr(out, "conf") <- NULL
  class(out) <- "data.frame"
  print(out, digits = digits)
  invisible(x)
}
