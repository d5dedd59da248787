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
#' With a grouping variable on the right, `Surv(...) ~ group`, each group
#' has its own estimate, as `survfit()` gives one per stratum: the tables
#' are stacked in the order of the groups' levels, the group's name in a
#' first column `group`.
#'
#' @param formula `Surv(...) ~ 1`, or `Surv(...) ~ group` with one grouping
#'   variable (or expression) for one estimate per group.
#' @param data A data frame.
#' @param weights Optional case weights (counts), as a column of `data`.
#' @param conf Confidence level of the pointwise bounds.
#' @param ... Not used (an error if given).
#' @return A data frame of class `"life_nonparametric"` with `time`,
#'   `n_risk`, `n_event`, `n_censor`, `reliability`, `unreliability`,
#'   `lower`, `upper` (bounds on reliability), and first `group` with a
#'   grouping variable.
#' @md
#' @examples
#' nonparametric(Surv(distance, status) ~ 1, data = shock_absorber)
#' nonparametric(Surv(distance, status) ~ failure_mode == "mode_1", data = shock_absorber)
#' @export
nonparametric <- function(formula, data = NULL, weights = NULL, conf = 0.9, ...) {
  check_no_dots(...)
  check_conf(conf, "conf")
  if (!inherits(formula, "formula") || length(formula) != 3L) {
    stop("`formula` must be Surv(...) ~ 1 or Surv(...) ~ group", call. = FALSE)
  }
  rhs <- formula[[3L]]
  grouped <- !identical(rhs, 1) && !identical(rhs, 1L)
  if (grouped && is.call(rhs) && as.character(rhs[[1L]]) %in% c("+", "*", ":", "|", "-", "/", "^")) {
    stop("`formula` must be Surv(...) ~ group with one grouping variable (combine several with interaction())",
         call. = FALSE)
  }
  env <- environment(formula)
  where <- if (is.null(data)) env else data
  y <- eval(formula[[2L]], where, env)
  if (!inherits(y, "Surv")) stop("the response of `formula` must be a Surv() object", call. = FALSE)
  w <- eval(substitute(weights), where, parent.frame())
  if (!is.null(w) && (!is.numeric(w) || length(w) != nrow(y) || anyNA(w) || any(w < 0))) {
    stop("`weights` must be non-negative numbers, one per unit", call. = FALSE)
  }
  method <- if (attr(y, "type") %in% c("interval", "interval2", "left")) "Turnbull"
            else if (attr(y, "type") == "counting") "Kaplan-Meier with delayed entry"
            else "Kaplan-Meier"
  if (!grouped) {
    out <- nonparametric_table(y, w, conf)
  } else {
    g <- eval(rhs, where, env)
    if (!is.atomic(g) || length(g) != nrow(y) || anyNA(g)) {
      stop(sprintf("the group `%s` must hold a value, not missing, for each of the %d units",
                   deparse1(rhs), nrow(y)), call. = FALSE)
    }
    g <- droplevels(as.factor(g))
    out <- do.call(rbind, lapply(levels(g), function(lev) {
      k <- g == lev
      part <- nonparametric_table(y[k], if (!is.null(w)) w[k], conf)
      cbind(new_data_frame(list(group = rep(lev, nrow(part)))), part)
    }))
    rownames(out) <- NULL
  }
  structure(out, class = c("life_nonparametric", "data.frame"), method = method, conf = conf)
}

# The survfit() table of one sample.
nonparametric_table <- function(y, w, conf) {
  sf <- if (is.null(w)) {
    survival::survfit(y ~ 1, conf.int = conf, conf.type = "log-log")
  } else {
    survival::survfit(y ~ 1, weights = w, conf.int = conf, conf.type = "log-log")
  }
  has_ci <- !is.null(sf$lower)
  new_data_frame(list(time = sf$time, n_risk = sf$n.risk, n_event = sf$n.event,
                      n_censor = sf$n.censor, reliability = sf$surv,
                      unreliability = 1 - sf$surv,
                      lower = if (has_ci) sf$lower else rep(NA_real_, length(sf$time)),
                      upper = if (has_ci) sf$upper else rep(NA_real_, length(sf$time))))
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
