# The maximum-likelihood engine over a parameter vector: a family of the
# engine's table, one linear predictor per working parameter (intercept
# only, a design matrix, or a fixed value), units in the general form, and
# bounds on quantities of the fit. The models with covariates, groups
# sharing a shape and limited failure populations are fitted through it.

# The code of a population form for the native engine.
engine_form <- function(form) match(form, c("plain", "lfp", "mixture")) - 1L

#' The working parameters of a family of the engine
#' @param dist A family name.
#' @return A list of `npar`, `names` and `positive`.
#' @keywords internal
#' @noRd
engine_family <- function(dist, arg = "dist") {
  if (!is.character(dist) || length(dist) != 1L || is.na(dist)) {
    stop(sprintf("`%s` must be a single family name", arg), call. = FALSE)
  }
  known <- engine_families[[dist]]
  if (!is.null(known)) return(known)
  f <- tryCatch(.Call("mlEngineFamily", dist, PACKAGE = "mrrlife"),
                error = function(e) stop(sprintf("`%s`: %s has no maximum-likelihood engine family",
                                                 arg, dQuote(dist, FALSE)), call. = FALSE))
  assign(dist, f, envir = engine_families)
  f
}

# The families engine_family() has read, by name.
engine_families <- new.env(parent = emptyenv())

# The designs of the working parameters checked: a list with one element
# per parameter, NULL (the intercept alone) or a numeric matrix of full
# column rank with a row per unit; fixed parameters have none.
engine_designs <- function(X, par, fixed, n) {
  k <- length(par)
  if (is.null(X)) X <- list()
  if (!is.list(X)) stop("`X` must be a list of design matrices named by working parameter", call. = FALSE)
  if (length(X) && (is.null(names(X)) || any(!nzchar(names(X))) || anyDuplicated(names(X)))) {
    stop("`X` must name each design by its working parameter", call. = FALSE)
  }
  bad <- setdiff(names(X), par)
  if (length(bad)) {
    stop(sprintf("`X`: %s %s not a working parameter (%s)", paste(sQuote(bad, FALSE), collapse = ", "),
                 if (length(bad) > 1L) "are" else "is", paste(par, collapse = ", ")), call. = FALSE)
  }
  out <- vector("list", k)
  names(out) <- par
  for (j in names(X)) {
    x <- X[[j]]
    if (is.null(x)) next
    if (j %in% names(fixed)) stop(sprintf("`X`: `%s` is fixed, so it has no design", j), call. = FALSE)
    if (!is.matrix(x) || !is.numeric(x) || nrow(x) != n || ncol(x) < 1L) {
      stop(sprintf("`X$%s` must be a numeric matrix with one row per unit (%d)", j, n), call. = FALSE)
    }
    if (!all(is.finite(x))) stop(sprintf("`X$%s` must hold finite values", j), call. = FALSE)
    if (qr(x)$rank < ncol(x)) {
      stop(sprintf("`X$%s` is not of full column rank: its coefficients are not identified", j), call. = FALSE)
    }
    storage.mode(x) <- "double"
    out[j] <- list(x)
  }
  out
}

#' Fit a model of the maximum-likelihood engine (internal)
#'
#' @param lower,upper,entry,weight Units in the general form, in the units
#'   of t: `lower == upper` an exact failure, `upper = Inf` right-censored,
#'   `lower = -Inf` (or 0 for a positive family) left-censored, otherwise an
#'   interval; `entry` the left-truncation age (`NULL`: none); `weight` a
#'   count per unit (`NULL`: 1).
#' @param dist A family of the engine.
#' @param X A list of design matrices named by working parameter (see
#'   `engine_family(dist)$names`; `"logit_p"` with `lfp`); a parameter not
#'   named has the intercept alone.
#' @param fixed A named numeric vector of working parameters held at a value.
#' @param form The population: `"plain"` (the family), `"lfp"` (only a
#'   fraction `p` follows the family, the rest never fail; `logit_p` a
#'   further working parameter) or `"mixture"` (`w F1 + (1 - w) F2` of two
#'   members; working parameters `logit_w` and each member's, suffixed `1`
#'   and `2`).
#' @param start A start of the coefficients, or `NULL`.
#' @param own_starts Whether the engine's own starts follow `start`.
#' @return A list of class `"ml_engine_fit"`: `theta` (named
#'   `parameter:column`, or the parameter's name for an intercept alone),
#'   `vcov`, `loglik`, `iterations`, `decrement` (the Newton decrement at
#'   the maximum) and what the fit was made of.
#' @keywords internal
#' @noRd
ml_engine <- function(lower, upper, entry = NULL, weight = NULL, dist = "weibull", X = NULL,
                      fixed = NULL, form = c("plain", "lfp", "mixture"), start = NULL,
                      own_starts = TRUE) {
  fam <- engine_family(dist)
  form <- match.arg(form)
  par <- switch(form, plain = fam$names, lfp = c(fam$names, "logit_p"),
                mixture = c("logit_w", paste0(fam$names, "1"), paste0(fam$names, "2")))
  for (a in c("lower", "upper")) {
    v <- get(a)
    if (!is.numeric(v) || !length(v)) stop(sprintf("`%s` must be a numeric vector of lives", a), call. = FALSE)
  }
  n <- length(lower)
  if (length(upper) != n) stop("`upper` must have the length of `lower`", call. = FALSE)
  if (is.null(entry)) entry <- rep(if (fam$positive) 0 else -Inf, n)
  if (is.null(weight)) weight <- rep(1, n)
  if (!is.numeric(entry) || length(entry) != n) stop("`entry` must be a numeric vector like `lower`", call. = FALSE)
  if (!is.numeric(weight) || length(weight) != n) stop("`weight` must be a numeric vector like `lower`", call. = FALSE)
  if (is.null(fixed)) fixed <- numeric()
  if (!is.numeric(fixed) || (length(fixed) && (is.null(names(fixed)) || !all(names(fixed) %in% par)))) {
    stop(sprintf("`fixed` must be a numeric vector named by working parameters (%s)",
                 paste(par, collapse = ", ")), call. = FALSE)
  }
  if (!all(is.finite(fixed))) stop("`fixed` must hold finite values", call. = FALSE)
  designs <- engine_designs(X, par, fixed, n)
  fx <- stats::setNames(rep(NaN, length(par)), par)
  fx[names(fixed)] <- fixed
  if (all(!is.nan(fx))) stop("`fixed` leaves no parameter to fit", call. = FALSE)
  names_ <- unlist(lapply(par, function(j) {
    if (!is.nan(fx[[j]])) return(character())
    x <- designs[[j]]
    if (is.null(x)) return(j)
    cn <- colnames(x)
    if (is.null(cn)) cn <- rep("", ncol(x))
    cn[!nzchar(cn)] <- paste0("x", which(!nzchar(cn)))
    paste0(j, ":", cn)
  }))
  if (!is.null(start) && (!is.numeric(start) || length(start) != length(names_) || !all(is.finite(start)))) {
    stop(sprintf("`start` must hold %d finite coefficients", length(names_)), call. = FALSE)
  }
  units <- list(lower = as.double(lower), upper = as.double(upper), entry = as.double(entry),
                weight = as.double(weight))
  engine_call(units, dist, fam$positive, par, designs, fx, form, names_, start, own_starts)
}

# The native fit of checked arguments (as ml_engine() makes them: units of
# doubles, designs named by `par`, fixed values NaN where free, the names
# of theta) and its object.
engine_call <- function(units, dist, positive, par, designs, fx, form, names_, start = NULL,
                        own_starts = TRUE) {
  res <- .Call("mlEngineFit", units$lower, units$upper, units$entry, units$weight, dist,
               unname(designs), unname(fx), engine_form(form), if (!is.null(start)) as.double(start),
               isTRUE(own_starts), PACKAGE = "mrrlife")
  theta <- res$theta
  names(theta) <- names_
  cov <- res$cov
  dimnames(cov) <- list(names_, names_)
  fit <- list(theta = theta, vcov = cov, loglik = res$loglik, iterations = as.integer(res$iterations),
              decrement = res$decrement, converged = TRUE, dist = dist, par = par,
              designs = designs, fixed = fx, form = form, positive = positive, units = units)
  class(fit) <- "ml_engine_fit"
  fit
}

# The covariates of each coefficient of a fit at one set of covariates:
# `at` a list of rows named by working parameter (one value per column of
# its design); parameters with the intercept alone take 1.
engine_rows <- function(fit, at) {
  if (is.null(at)) at <- list()
  if (!is.list(at) || (length(at) && (is.null(names(at)) || !all(names(at) %in% fit$par)))) {
    stop(sprintf("`at` must be a list of covariate rows named by working parameter (%s)",
                 paste(fit$par, collapse = ", ")), call. = FALSE)
  }
  unlist(lapply(fit$par, function(j) {
    if (!is.nan(fit$fixed[[j]])) return(numeric())
    x <- fit$designs[[j]]
    if (is.null(x)) return(1)
    r <- at[[j]]
    if (!is.numeric(r) || length(r) != ncol(x) || !all(is.finite(r))) {
      stop(sprintf("`at$%s` must hold %d finite covariates, one per column of its design", j, ncol(x)),
           call. = FALSE)
    }
    as.double(r)
  }))
}

#' Bounds on quantities of an engine fit (internal)
#'
#' @param fit An `"ml_engine_fit"`.
#' @param kind `"life"` (at unreliabilities `values`), `"reliability"` (at
#'   times `values`), `"coef"` (coefficients named or indexed by `values`),
#'   `"between"` (the reliability over (a, b] of a unit of age a, `values`
#'   the ages a then the later times b) or `"mean"` (the mean life by the
#'   quadrature rule `values` of mean_rule()).
#' @param at For `"life"` and `"reliability"`: the covariates (see
#'   `engine_rows()`).
#' @param conf Two-sided level.
#' @param method `"lr"` (likelihood ratio, verified profile search) or
#'   `"fisher"` (delta method on ln t, log(-log R) or the coefficient).
#' @return A data frame of `value`, `estimate`, `lower`, `upper`, `se` (on
#'   the working scale of the quantity).
#' @keywords internal
#' @noRd
ml_engine_bounds <- function(fit, kind = c("life", "reliability", "coef", "between", "mean"), values, at = NULL,
                             conf = 0.95, method = c("lr", "fisher")) {
  kind <- match.arg(kind)
  method <- match.arg(method)
  if (!is.numeric(conf) || length(conf) != 1L || !(conf > 0 && conf < 1)) {
    stop("`conf` must be a level between 0 and 1", call. = FALSE)
  }
  code <- match(kind, c("life", "reliability", "coef", "between", "mean")) - 1L
  if (kind == "coef") {
    idx <- if (is.character(values)) match(values, names(fit$theta)) else values
    if (!is.numeric(idx) || anyNA(idx) || any(idx < 1 | idx > length(fit$theta) | idx != round(idx))) {
      stop("`values` must name or index coefficients of the fit", call. = FALSE)
    }
    vals <- as.double(idx)
    rows <- NULL
  } else {
    if (!is.numeric(values) || !length(values) || anyNA(values)) {
      stop(sprintf("`values` must hold %s", if (kind == "life") "unreliabilities" else "times"), call. = FALSE)
    }
    vals <- as.double(values)
    rows <- engine_rows(fit, at)
  }
  res <- engine_bounds_matrix(fit, code, vals, rows, conf, method == "lr")
  est <- res[, 1]
  se <- res[, 6]
  ends <- engine_ends(res, conf, method, sprintf("the %s", kind))
  lo <- ends[, 1]
  hi <- ends[, 2]
  back <- switch(kind,
                 life = , mean = if (fit$positive) exp else identity,
                 reliability = , between = function(v) exp(-exp(v)),
                 coef = identity)
  # each row's bounds in order (a missing one as sort() takes it)
  b1 <- back(lo)
  b2 <- back(hi)
  if (anyNA(b1) || anyNA(b2)) {
    b <- t(apply(cbind(b1, b2), 1L, sort))
    b1 <- b[, 1]
    b2 <- b[, 2]
  }
  data.frame(value = switch(kind, coef = names(fit$theta)[vals], between = vals[seq_len(nrow(res))],
                            mean = NA_real_, vals),
             estimate = back(est), lower = pmin(b1, b2), upper = pmax(b1, b2), se = se,
             stringsAsFactors = FALSE)
}

# The bounds matrix of mlEngineBounds of quantity `code` of an engine fit.
engine_bounds_matrix <- function(fit, code, values, rows, conf, lr) {
  engine_bounds_cells(fit$units, fit$dist, fit$designs, fit$fixed, engine_form(fit$form), fit$theta,
                      as.integer(code), as.double(values), rows, conf, lr)
}

# The lower and upper ends, on the working scale of the quantity, of a
# bounds matrix of the engine (estimate, lower, upper, their codes, se):
# Wald ends from the standard error, or the profile's, checked; `what`
# names the quantity in the error.
engine_ends <- function(res, conf, method, what) {
  if (method == "fisher") {
    z <- stats::qnorm(0.5 * (1 + conf))
    return(cbind(res[, 1] - z * res[, 6], res[, 1] + z * res[, 6]))
  }
  if (any(res[, 4:5] > 1)) {
    stop(sprintf("a likelihood-ratio bound on %s was not found: %s", what,
                 engine_bound_failure(max(res[, 4:5]))), call. = FALSE)
  }
  res[, 2:3, drop = FALSE]
}

# The native bounds at level conf on quantities (code 0 the life, 1
# log(-log R), 2 coefficients by index, 3 log(-log) of a conditional
# reliability, 4 the mean life) of the model of units `u` whose
# maximum is at theta: the matrix of mlEngineBounds, one row per value, of
# the estimate, lower and upper bound, their codes (0 found, 1 the edge of
# the model, 2 and above not found: engine_bound_failure()) and the
# standard error.
engine_bounds_cells <- function(u, dist, designs, fixed, form, theta, code, values, rows, conf, lr) {
  .Call("mlEngineBounds", u$lower, u$upper, u$entry, u$weight, dist, unname(designs), unname(fixed),
        form, unname(theta), code, values, rows, conf, lr, PACKAGE = "mrrlife")
}

# Why the engine found no bound, by its code (2 to 4).
engine_bound_failure <- function(code) {
  c("a profile maximisation did not converge", "the profile likelihood was not located on the cut",
    "the quantity does not move with the parameters")[code - 1L]
}

# ml_engine() for a model of the package: a failure of the native fit is
# an error that names the model.
engine_fit <- function(what, ...) {
  tryCatch(ml_engine(...), `C++Error` = function(e) {
    stop(sprintf("%s did not reach a verified maximum: %s", what, conditionMessage(e)), call. = FALSE)
  })
}

# Bounds on the life at unreliabilities p of an engine fit's population
# (likelihood ratio, or Fisher on ln t for a positive family): a matrix of
# the lower and upper bound, one column per p.
engine_life_bounds <- function(fit, p, conf, method) {
  b <- ml_engine_bounds(fit, "life", p, conf = conf, method = method)
  rbind(b$lower, b$upper)
}

# Bounds on the reliability at `time` of an engine fit's population: by the
# likelihood ratio, or Fisher on the log-odds of the reliability (the delta
# method from the engine's log(-log R)). A matrix as engine_life_bounds().
engine_reliability_bounds <- function(fit, time, conf, method) {
  b <- ml_engine_bounds(fit, "reliability", time, conf = conf, method = method)
  if (method == "lr") return(rbind(b$lower, b$upper))
  R <- b$estimate
  se <- b$se * -log(R) / (1 - R)
  z <- stats::qnorm(0.5 * (1 + conf))
  rbind(stats::plogis(stats::qlogis(R) - z * se), stats::plogis(stats::qlogis(R) + z * se))
}

# The quadrature rule of the mean life for the "mean" bounds: c0, the nodes
# and the weights of M = c0 + sum w (S(t) - [t < c0]) (1/2 at c0), by the
# trapezoid rule on ln t for a positive family (M = integral of S(e^u) e^u
# du, c0 = 0) or on t around c0 otherwise: on the whole line the integrand
# is smooth and falls off at both ends, so the rule converges geometrically
# in 1 / h. `log_survivor` is the fitted ln S, `centre` its median (on the
# axis of the rule), `h` the step (a small share of the narrowest scale),
# `tol` the negligible share of the mean in a tail left out.
mean_rule <- function(log_survivor, positive, centre, h, tol = 1e-17, max_nodes = 40000L) {
  # the integrand's log on the axis of the rule, above and below the centre
  tail_log <- if (positive) function(u) log_survivor(exp(u)) + u
              else function(u) ifelse(u >= centre, log_survivor(u), log(-expm1(log_survivor(u))))
  scale <- if (positive) exp(centre) else abs(centre) + 1
  reach <- function(dir) {
    n <- 0L
    repeat {
      n <- n + 256L
      if (n > max_nodes / 2) {
        stop("the fitted life's tail is too heavy for the quadrature of its mean life", call. = FALSE)
      }
      u <- centre + dir * n * h
      if (tail_log(u) < log(tol * scale) - 3) return(n + n %/% 2L)
    }
  }
  u <- centre + h * seq(-reach(-1), reach(1))
  if (positive) c(0, exp(u), h * exp(u)) else c(centre, u, rep(h, length(u)))
}
