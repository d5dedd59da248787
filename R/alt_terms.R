# The life-stress terms of an accelerated-life formula: each a transform of
# a stress whose coefficient has its engineering meaning, read from the
# formula, applied to the data and to new stresses alike.

# Boltzmann's constant in eV/K: the Arrhenius coefficient is then the
# activation energy in eV.
boltzmann_ev <- 8.617333262e-5

# Temperature in kelvin from a unit, refused at or below absolute zero.
kelvin <- function(x, unit, label) {
  if (!is.numeric(x)) stop(sprintf("`%s` must be numeric: temperatures", label), call. = FALSE)
  k <- switch(unit, C = x + 273.15, K = x, F = (x - 32) * 5 / 9 + 273.15)
  ok <- if (anyNA(k)) all(k > 0 & k < Inf, na.rm = TRUE) else !length(k) || (min(k) > 0 && max(k) < Inf)
  if (!ok) {
    bad <- which(!is.na(k) & !(is.finite(k) & k > 0))
    zero <- c(C = "-273.15 C", K = "0 K", F = "-459.67 F")[[unit]]
    stop(sprintf("`%s`: temperatures must be above absolute zero (%s); %s at %s", label, zero,
                 format(x[bad[1L]]), positions(bad)), call. = FALSE)
  }
  k
}

stress_unit <- function(unit) {
  if (identical(unit, c("C", "K", "F"))) return("C")
  if (!is.character(unit) || length(unit) != 1L || !unit %in% c("C", "K", "F")) {
    stop("`unit` must be \"C\" (Celsius), \"K\" (kelvin) or \"F\" (Fahrenheit)", call. = FALSE)
  }
  unit
}

positive_stress <- function(x, label) {
  if (!is.numeric(x)) stop(sprintf("`%s` must be numeric: stresses", label), call. = FALSE)
  bad <- which(!is.na(x) & !(is.finite(x) & x > 0))
  if (length(bad)) {
    stop(sprintf("`%s`: inverse_power() takes positive stresses; %s at %s", label,
                 format(x[bad[1L]]), positions(bad)), call. = FALSE)
  }
  x
}

#' Life-stress terms of accelerated-life models
#'
#' Transforms of a stress for the formula of [alt_fit()], each chosen so
#' that its coefficient has its engineering meaning. Called alone they give
#' the transformed stress.
#'
#' * `arrhenius(x, unit)`: \eqn{1 / (k T)}{1 / (k T)}, with \eqn{T} the
#'   temperature in kelvin and \eqn{k = 8.617333262 \times 10^{-5}}{k =
#'   8.617333262e-5} eV/K, so the coefficient is the activation energy
#'   \eqn{E_a}{Ea} in eV: life \eqn{\propto \exp(E_a / (k T))}{~ exp(Ea / (k T))}.
#' * `eyring(x, unit)`: the same term, with the offset \eqn{-\ln T}{-ln T}
#'   on the location of ln life, life \eqn{= (A / T) \exp(E_a / (k T))}{= (A / T)
#'   exp(Ea / (k T))}.
#' * `inverse_power(x)`: \eqn{-\ln x}{-ln x}, so the coefficient is the
#'   exponent \eqn{n} of the power law life \eqn{\propto x^{-n}}{~ x^(-n)}
#'   (voltage, load, vibration; with `arrhenius()`, the relative humidity of
#'   Peck's model).
#'
#' Temperatures at or below absolute zero and non-positive stresses of
#' `inverse_power()` are refused, naming the variable.
#'
#' @param x A numeric stress.
#' @param unit The unit of the temperatures: `"C"` (Celsius, the default),
#'   `"K"` or `"F"`.
#' @return The transformed stress, a numeric vector.
#' @seealso [alt_fit()].
#' @examples
#' arrhenius(c(85, 100, 115))
#' inverse_power(c(10, 20))
#' @md
#' @export
arrhenius <- function(x, unit = c("C", "K", "F")) {
  1 / (boltzmann_ev * kelvin(x, stress_unit(unit), deparse1(substitute(x))))
}

#' @rdname arrhenius
#' @export
eyring <- function(x, unit = c("C", "K", "F")) {
  1 / (boltzmann_ev * kelvin(x, stress_unit(unit), deparse1(substitute(x))))
}

#' @rdname arrhenius
#' @export
inverse_power <- function(x) -log(positive_stress(x, deparse1(substitute(x))))

# The kinds of stress term, by the name of their function: what the term's
# coefficient is and the axis the model is linear on.
stress_kinds <- c("arrhenius", "eyring", "inverse_power")

# The terms of one side of a formula (`rhs`, an expression), read without
# evaluating the data: a list of terms, each with `label` (as in coef()),
# `kind` (a stress kind, "numeric" or "factor", the last two settled on
# the data), `expr` (the expression of the raw stress), `var` (its name in
# the frame) and `unit`. `what` names the formula in messages.
stress_terms <- function(rhs, env, what) {
  exprs <- plain_sum(rhs)
  if (is.null(exprs)) {
    f <- call("~", rhs)
    class(f) <- "formula"
    environment(f) <- env
    tt <- stats::terms(f)
    if (attr(tt, "intercept") != 1L) {
      stop(sprintf("`%s`: the model keeps its intercept (remove the -1 or + 0)", what), call. = FALSE)
    }
    if (!is.null(attr(tt, "offset"))) {
      stop(sprintf("`%s`: offset() is not a stress term; eyring() carries its own offset", what),
           call. = FALSE)
    }
    labels <- attr(tt, "term.labels")
    if (any(attr(tt, "order") > 1L)) {
      stop(sprintf("`%s`: interactions (%s) are not stress terms; give each stress its own term",
                   what, paste(labels[attr(tt, "order") > 1L], collapse = ", ")), call. = FALSE)
    }
    exprs <- lapply(labels, str2lang)
    names(exprs) <- labels
  }
  lapply(names(exprs), function(lab) {
    e <- exprs[[lab]]
    head <- if (is.call(e)) e[[1L]] else NULL
    if (is.call(head) && identical(head[[1L]], as.name("::"))) head <- head[[3L]]
    name <- if (is.name(head)) as.character(head) else ""
    if (name %in% stress_kinds) {
      fun <- switch(name, arrhenius = arrhenius, eyring = eyring, inverse_power = inverse_power)
      # the stress alone needs no matching
      m <- if (length(e) == 2L && is.null(names(e))) list(x = e[[2L]])
           else tryCatch(match.call(fun, e), error = function(err) {
             stop(sprintf("`%s`: %s", lab, conditionMessage(err)), call. = FALSE)
           })
      if (is.null(m$x)) stop(sprintf("`%s`: give the stress, %s(x)", lab, name), call. = FALSE)
      unit <- if (name == "inverse_power") NA_character_
              else stress_unit(if (is.null(m$unit)) "C" else eval(m$unit, env))
      var <- if (is.name(m$x) && !is.na(name_label(m$x))) as.character(m$x) else deparse1(m$x)
      list(label = lab, kind = name, expr = m$x, var = var, unit = unit)
    } else {
      list(label = lab, kind = "plain", expr = e, var = lab, unit = NA_character_)
    }
  })
}

# The terms of a right-hand side that is a sum of variables and calls of
# the stress terms with the stress as a variable, none twice, as terms()
# reads them: a list of the expressions named by their labels. NULL for
# any other, for terms() to read.
plain_sum <- function(rhs) {
  parts <- list()
  while (is.call(rhs) && identical(rhs[[1L]], as.name("+")) && length(rhs) == 3L) {
    parts <- c(list(rhs[[3L]]), parts)
    rhs <- rhs[[2L]]
  }
  parts <- c(list(rhs), parts)
  labels <- character(length(parts))
  for (k in seq_along(parts)) {
    e <- parts[[k]]
    if (is.name(e)) {
      labels[k] <- name_label(e)
    } else if (is.call(e) && is.name(e[[1L]]) && as.character(e[[1L]]) %in% stress_kinds &&
               length(e) >= 2L && is.name(e[[2L]])) {
      args <- as.list(e)[-1L]
      labels[k] <- if (length(e) == 2L && is.null(names(e)) && !is.na(name_label(e[[2L]]))) {
        paste0(as.character(e[[1L]]), "(", as.character(e[[2L]]), ")")
      } else if (all(vapply(args, function(a) is.name(a) || is.character(a), NA))) deparse1(e) else NA
    } else {
      return(NULL)
    }
  }
  if (anyNA(labels) || anyDuplicated(labels)) return(NULL)
  names(parts) <- labels
  parts
}

# A name as a label, where it is syntactic (as deparse() gives it); NA
# otherwise, and for the dot of a formula.
name_label <- function(e) {
  x <- as.character(e)
  if (x == "." || make.names(x) != x) NA_character_ else x
}

# The terms settled on the raw values `vars` (named by `var`): plain terms
# become "numeric" or "factor" (with their levels), stress terms are
# checked to be numeric.
settle_terms <- function(terms, vars) {
  lapply(terms, function(t) {
    v <- vars[[t$var]]
    if (t$kind == "plain") {
      if (is.numeric(v) && is.null(dim(v))) {
        t$kind <- "numeric"
      } else if (is.factor(v) || is.character(v) || is.logical(v)) {
        t$kind <- "factor"
        t$levels <- levels(droplevels(factor(v)))
      } else {
        stop(sprintf("`%s` must be a numeric stress or a factor", t$label), call. = FALSE)
      }
    } else if (!is.numeric(v)) {
      stop(sprintf("`%s`: the stress `%s` must be numeric", t$label, t$var), call. = FALSE)
    }
    if (t$kind != "factor") t$range <- c(min(v), max(v))
    t
  })
}

# The transformed value of a numeric term at raw stresses `v`, and its
# offset on the location (eyring(): -ln T).
term_value <- function(t, v) {
  switch(t$kind,
         arrhenius = , eyring = 1 / (boltzmann_ev * kelvin(v, t$unit, t$var)),
         inverse_power = -log(positive_stress(v, t$var)),
         numeric = as.double(v))
}
term_offset <- function(t, v) {
  if (t$kind == "eyring") -log(kelvin(v, t$unit, t$var)) else 0
}

# The columns of a term at raw values `v`: one for a numeric term, one per
# level after the first for a factor (treatment contrasts).
term_columns <- function(t, v) {
  if (t$kind != "factor") return(matrix(term_value(t, v), ncol = 1L, dimnames = list(NULL, t$label)))
  v <- as.character(v)
  bad <- which(!v %in% t$levels)
  if (length(bad)) {
    stop(sprintf("`%s`: level \"%s\" was not in the data of the fit (%s)", t$var, v[bad[1L]],
                 paste0("\"", t$levels, "\"", collapse = ", ")), call. = FALSE)
  }
  lv <- t$levels[-1L]
  if (!length(lv)) return(matrix(numeric(), length(v), 0L))
  m <- vapply(lv, function(l) as.double(v == l), numeric(length(v)))
  matrix(m, ncol = length(lv), dimnames = list(NULL, paste0(t$label, lv)))
}

# The design of a set of terms at raw values `vars`: the intercept, then
# each term's columns in formula order, and the offset.
stress_design <- function(terms, vars, n) {
  cols <- vector("list", length(terms))
  names_ <- vector("list", length(terms))
  widths <- integer(length(terms))
  for (k in seq_along(terms)) {
    t <- terms[[k]]
    if (t$kind == "factor") {
      x <- term_columns(t, vars[[t$var]])
      cols[[k]] <- x
      names_[[k]] <- colnames(x)
      widths[k] <- ncol(x)
    } else {
      cols[[k]] <- term_value(t, vars[[t$var]])
      names_[[k]] <- t$label
      widths[k] <- 1L
    }
  }
  # one vector of the columns in order, made a matrix in place
  X <- unlist(c(list(rep(1, n)), cols), use.names = FALSE)
  dim(X) <- c(n, 1L + sum(widths))
  dimnames(X) <- list(NULL, c("(Intercept)", unlist(names_)))
  off <- rep(0, n)
  for (t in terms) if (t$kind == "eyring") off <- off + term_offset(t, vars[[t$var]])
  list(X = X, offset = off, assign = c(0L, rep(seq_along(cols), widths)))
}

# The raw stresses of new data: each variable of the terms evaluated in
# `newdata` (a data frame or list) and the formula's environment.
new_stresses <- function(fit, newdata, arg = "newdata") {
  if (is.null(newdata)) stop(sprintf("`%s` must give the stresses", arg), call. = FALSE)
  if (is.list(newdata) && !is.data.frame(newdata)) newdata <- as.data.frame(newdata)
  if (!is.data.frame(newdata) || !nrow(newdata)) {
    stop(sprintf("`%s` must be a data frame of stresses, one row per condition", arg),
         call. = FALSE)
  }
  terms <- c(fit$terms, fit$shape_terms)
  vars <- list()
  for (t in terms) {
    if (!is.null(vars[[t$var]])) next
    v <- tryCatch(eval(t$expr, newdata, fit$formula_env), error = function(e) {
      stop(sprintf("`%s` must hold the stress `%s`: %s", arg, t$var, conditionMessage(e)),
           call. = FALSE)
    })
    if (length(v) != nrow(newdata) || anyNA(v)) {
      stop(sprintf("`%s`: the stress `%s` must have one value per row, none missing", arg, t$var),
           call. = FALSE)
    }
    vars[[t$var]] <- v
  }
  list(vars = vars, n = nrow(newdata), frame = as.data.frame(vars, optional = TRUE))
}

# The linear predictors of a fit at new stresses: rows of the location's
# and the shape's designs, and the offset.
new_rows <- function(fit, newdata, arg = "newdata") {
  s <- new_stresses(fit, newdata, arg)
  rows_of_stresses(fit, s$vars, s$n)
}

# The same from raw stresses `vars` (named as the terms' `var`), n each.
rows_of_stresses <- function(fit, vars, n) {
  mu <- stress_design(fit$terms, vars, n)
  sh <- if (!is.null(fit$shape_terms)) stress_design(fit$shape_terms, vars, n)$X
  list(mu = mu$X, shape = sh, offset = mu$offset, frame = as.data.frame(vars, optional = TRUE), n = n)
}

# The axis of a numeric term in words.
term_axis <- function(t) {
  switch(t$kind, arrhenius = , eyring = "1/kT", inverse_power = sprintf("ln %s", t$var),
         numeric = t$var, t$var)
}
