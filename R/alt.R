# Accelerated life tests: a life distribution whose location (and,
# optionally, log shape) is linear in life-stress terms, fitted by maximum
# likelihood on the engine; lives, reliabilities and acceleration factors
# at use stresses, with likelihood-ratio and Fisher bounds.

#' Accelerated life models
#'
#' Fits a life distribution to accelerated test data by maximum likelihood,
#' the location \eqn{\mu}{mu} of the family (\eqn{\ln}{ln} life for the
#' families on \eqn{\ln t}{ln t}) linear in life-stress terms:
#' [arrhenius()] (the coefficient is the activation energy in eV),
#' [eyring()], [inverse_power()] (the exponent of the power law), a plain
#' numeric stress (the log-linear model) or a factor (a shift per level).
#' Several terms at once give the general log-linear model: temperature
#' and voltage, or temperature and humidity (Peck's model, `arrhenius(temp)
#' + inverse_power(rh)`).
#'
#' The data are read as by [mlfit()]: every `Surv()` type (exact, right-,
#' left- and interval-censored, left-truncated) and `weights`. A stress
#' level with no failures is fine; a stress term with one level only is
#' refused (its coefficient cannot be estimated), as are temperatures at or
#' below absolute zero and non-positive stresses of `inverse_power()`.
#'
#' With `shape = ~ terms`, the logarithm of the shape (of \eqn{\sigma}{sigma};
#' for the Weibull of \eqn{\beta = 1/\sigma}{beta = 1/sigma}) is linear in
#' its own terms too; `anova(constant, varying)` tests a constant shape by
#' the likelihood ratio, which is worth doing before extrapolating. The
#' print shows, per stress level, the shape a separate fit of that level
#' gives and flags (`*`) a level whose shape differs from the model's by
#' more than 50 %: the parallel lines of a constant shape then do not hold.
#'
#' @section Use-level results:
#' [predict.alt_fit()] gives lives, reliabilities and mean lives at new
#' stresses, [bounds.alt_fit()] their likelihood-ratio or Fisher bounds,
#' [acceleration_factor()] the ratio of lives between two stresses with its
#' bounds, `confint()` intervals for the coefficients (the activation
#' energy among them). Given `use`, the print gives the lives at the use
#' stress and how far it lies beyond the tested range.
#'
#' @section Coverage:
#' The bounds on the B10 life at a use stress were checked by simulation
#' (`tools/alt-coverage.R`): an Arrhenius-Weibull model, \eqn{\beta = 2}{beta
#' = 2}, \eqn{E_a = 0.5}{Ea = 0.5} eV, \eqn{\eta = 500}{eta = 500} h at 145
#' C, tests at 3 (105 to 145 C) or 4 (85 to 145 C) temperatures with Type I
#' censoring at 2000 h, use at 55 C, 10000 samples per design (standard
#' error about 0.003). The share of samples whose bounds hold the true B10,
#' for two-sided 90 % bounds and for the one-sided 95 % lower bound:
#'
#' \tabular{lrrrr}{
#'   design \tab LR two-sided \tab Fisher two-sided \tab LR lower \tab Fisher lower \cr
#'   3 levels x 10 units \tab 0.882 \tab 0.885 \tab 0.931 \tab 0.935 \cr
#'   4 levels x 10 units \tab 0.883 \tab 0.886 \tab 0.933 \tab 0.947 \cr
#'   3 levels x 30 units \tab 0.893 \tab 0.893 \tab 0.941 \tab 0.943 \cr
#' }
#' With ten units a level both kinds fall a little short of their level
#' (the extrapolation is long: 55 C against 85 to 145 C); with thirty they
#' are close to it.
#'
#' @param formula `Surv(...) ~ terms` (or a numeric life on the left).
#' @param data A data frame, or `NULL` to find the variables in the
#'   formula's environment.
#' @param dist A location-scale family without threshold:
#'   `r doc_families("plain")` (`"weibull"` by default). The families without
#'   a location-scale form, `r doc_families("theta", "and")`, are refused: the
#'   stress terms move the location of the life, which they do not have.
#' @param shape `NULL` (a constant shape) or a one-sided formula of terms
#'   for the log shape.
#' @param use `NULL`, or a data frame (or list) of one row: the use stress,
#'   for the print and the plots.
#' @param subset,na.action,weights As for [mlfit()].
#' @param ... Nothing else: a misspelt argument is an error.
#' @return An object of class `"alt_fit"`, with methods `print()`,
#'   `summary()`, `coef()` (the intercept, each term's coefficient in
#'   formula order, then the family's shape as the family table names it:
#'   `beta` for the Weibull, `sigma` for the lognormal; with `shape = ~
#'   terms` the coefficients of its log), `vcov()`, `confint()`, `logLik()`,
#'   `AIC()`, `nobs()`, `anova()`, `predict()`, `bounds()`, `plot()`,
#'   `autoplot()`, `tidy()`, `glance()`, `augment()`.
#' @seealso [arrhenius()], [acceleration_factor()], [plot.alt_fit()].
#' @references Yang, G. (2007). *Life Cycle Reliability Engineering*.
#'   Wiley. Example 7.1.
#' @examples
#' # an Arrhenius-exponential test (Yang 2007, Example 7.1)
#' d <- data.frame(hours = c(2385, 2537, 1655, 1738, 1025, 1163),
#'                 temp = rep(c(85, 100, 115), each = 2))
#' fit <- alt_fit(Surv(hours) ~ arrhenius(temp), data = d, dist = "exponential",
#'                use = data.frame(temp = 35))
#' fit
#' confint(fit, "arrhenius(temp)")
#' acceleration_factor(fit, use = data.frame(temp = 35), test = data.frame(temp = 70))
#'
#' # Weibull with censoring; the use-level B10 with its bounds
#' set.seed(1)
#' temp <- rep(c(100, 120, 140), each = 12)
#' life <- exp(-13.5 + 0.7 / (8.617333262e-5 * (temp + 273.15))) * rweibull(36, 2)
#' w <- data.frame(temp, time = pmin(life, 3000), failed = life <= 3000)
#' wf <- alt_fit(Surv(time, failed) ~ arrhenius(temp), data = w)
#' bounds(wf, newdata = data.frame(temp = 60), p = 0.1)
#' @md
#' @export
alt_fit <- function(formula, data = NULL, dist = "weibull", shape = NULL, use = NULL,
                    subset, na.action, weights, ...) {
  check_no_dots(...)
  call <- match.call()
  call[[1L]] <- as.name("alt_fit")
  env <- parent.frame()
  fam <- alt_family(dist)
  if (!inherits(formula, "formula") || length(formula) != 3L) {
    stop("`formula` must be a two-sided formula such as Surv(time, status) ~ arrhenius(temp)",
         call. = FALSE)
  }
  fenv <- environment(formula)
  if (is.null(fenv)) fenv <- env
  terms <- read_stress_terms(formula[[3L]], fenv, "formula")
  if (!length(terms)) {
    stop("`formula` has no stress term: give one, e.g. ~ arrhenius(temp); for a fit without stress use mlfit()",
         call. = FALSE)
  }
  shape_terms <- NULL
  if (!is.null(shape)) {
    if (!inherits(shape, "formula") || length(shape) != 2L) {
      stop("`shape` must be a one-sided formula such as ~ arrhenius(temp), or NULL", call. = FALSE)
    }
    if (!is.null(fam$fixed_sigma)) {
      stop(sprintf("`shape`: the %s family has no shape to vary", fam$label), call. = FALSE)
    }
    senv <- environment(shape)
    shape_terms <- read_stress_terms(shape[[2L]], if (is.null(senv)) fenv else senv, "shape")
    if (!length(shape_terms)) shape_terms <- NULL
  }
  # the raw stresses, read with the response so that missing values go together
  all_terms <- c(terms, shape_terms)
  keys <- vapply(all_terms, `[[`, "", "var")
  first <- if (length(keys) > 1L) !duplicated(keys) else TRUE
  exprs <- lapply(all_terms[first], `[[`, "expr")
  ld <- if (missing(subset) && missing(na.action) && missing(weights)) alt_frame(formula, data, exprs, keys[first])
  if (is.null(ld)) {
    read <- formula
    read[[3L]] <- Reduce(function(a, b) call("+", a, b), exprs)
    ld <- life_data(read, data, subset = if (!missing(subset)) substitute(subset),
                    na.action = if (!missing(na.action)) na.action, env = env,
                    weights = if (!missing(weights)) substitute(weights), groups = FALSE)
  }
  vars <- ld$vars
  terms <- settle_terms(terms, vars)
  if (!is.null(shape_terms)) shape_terms <- settle_terms(shape_terms, vars)
  n <- length(ld$lower)
  mu <- stress_design(terms, vars, n)
  check_stress_design(terms, mu, "formula")
  X <- list(mu = mu$X)
  if (!is.null(shape_terms)) {
    sd <- stress_design(shape_terms, vars, n)
    check_stress_design(shape_terms, sd, "shape")
    X$log_sigma <- sd$X
  }
  units <- alt_units(ld, fam)
  offset <- any(mu$offset != 0)
  moved <- if (offset) offset_units(units, mu$offset, fam$log_scale) else units
  efit <- alt_engine(moved, fam$name, X, start = pilot_start(moved, X, fam$name))
  exact <- units$lower == units$upper
  shift <- if (fam$log_scale && offset) -sum(units$weight[exact] * mu$offset[exact]) else 0
  coefficients <- alt_coef(list(engine = efit, dist = fam$name, X = X, shape_terms = shape_terms))
  fit <- list(engine = efit, dist = fam$name, terms = terms, shape_terms = shape_terms,
              loglik = efit$loglik + shift, units = units, parsed = ld[c("lower", "upper", "entry", "weight")],
              offset = mu$offset, X = X, vars = vars, rows = ld$rows, xname = ld$xname,
              n = as.integer(round(sum(units$weight))),
              failures = as.integer(round(sum(units$weight[exact]))),
              formula = formula, shape_formula = shape, formula_env = fenv, call = call, env = env,
              coefficients = coefficients)
  class(fit) <- c("alt_fit", "parametric_fit")
  if (!is.null(use)) {
    if (new_rows(fit, use, "use")$n != 1L) stop("`use` must give one stress (one row)", call. = FALSE)
    fit$use <- as.data.frame(use)
  }
  fit
}

# stress_terms() of a side of a formula (`what`, "formula" or "shape"), kept
# for the next fit of the same side: the refits of one model (a bootstrap,
# the app, a benchmark) read it once. A side whose reading takes a value
# from its environment (a unit given by a variable) is read each time.
read_stress_terms <- function(rhs, env, what) {
  last <- stress_terms_read[[what]]
  if (!is.null(last) && identical(last$rhs, rhs)) return(last$terms)
  terms <- stress_terms(rhs, env, what)
  if (literal_units(rhs)) assign(what, list(rhs = rhs, terms = terms), envir = stress_terms_read)
  terms
}
stress_terms_read <- new.env(parent = emptyenv())

# Whether every argument of the temperature terms in an expression besides
# the stress itself is a literal (a unit such as "K").
literal_units <- function(e) {
  if (!is.call(e)) return(TRUE)
  head <- e[[1L]]
  if (is.call(head) && identical(head[[1L]], as.name("::"))) head <- head[[3L]]
  args <- as.list(e)[-1L]
  if (is.name(head) && as.character(head) %in% stress_kinds && length(args) > 1L &&
      !all(vapply(args[-1L], is.character, NA))) return(FALSE)
  all(vapply(args, literal_units, NA))
}

# The units and the raw stresses `exprs` (named `keys`) of a formula as
# life_data() reads them, for the common case at a fraction of its cost:
# a data frame, no subset, weights or na.action, numeric stresses and
# nothing missing. NULL otherwise (and on any error), for life_data() to
# read, report and refuse as it does.
alt_frame <- function(formula, data, exprs, keys) {
  if (!is.data.frame(data)) return(NULL)
  n <- .row_names_info(data, 2L)
  lhs <- formula[[2L]]
  if (n == 0L || !is_surv_call(lhs)) return(NULL)
  units <- surv_columns(lhs, data, n)
  ordered <- !is.null(units)  # a time and Inf or itself, no entry
  if (!ordered) {
    units <- tryCatch(surv_frame_units(lhs, data, n, environment(formula)), error = function(e) NULL)
    if (is.null(units)) return(NULL)
  }
  vars <- vector("list", length(exprs))
  for (k in seq_along(exprs)) {
    e <- exprs[[k]]
    # a column of the data is what eval() would find first
    v <- if (is.name(e)) .subset2(data, as.character(e))
    if (is.null(v)) v <- tryCatch(eval(e, data, environment(formula)), error = function(err) NULL)
    if (!is.numeric(v) || !is.null(dim(v)) || length(v) != n || anyNA(v)) return(NULL)
    vars[[k]] <- as.vector(v)
  }
  names(vars) <- keys
  life <- if (ordered) as.character(lhs[[2L]]) else surv_labels(lhs)$life
  ld <- list(lower = units$lower, upper = units$upper, entry = units$entry, weight = rep(1, n),
             rows = seq_len(n), vars = vars, life = life, xname = if (ordered) life else expr_label(lhs),
             ordered = ordered)
  if (!ordered) check_bounds(ld, ld$rows, life)
  ld
}

# The units of any other Surv() response of `data`, read as life_data()
# reads them; NULL where it has failure modes or a value missing.
surv_frame_units <- function(lhs, data, n, env) {
  fenv <- new.env(parent = env)
  seen <- new.env(parent = emptyenv())
  assign(".mrrlife_Surv", checked_surv(lhs, seen), envir = fenv)
  lhs[[1L]] <- as.name(".mrrlife_Surv")
  y <- eval(lhs, data, fenv)
  if (!survival::is.Surv(y) || nrow(y) != n || !is.null(seen$mode)) return(NULL)
  units <- surv_general(y, "`formula`")
  if (any(units$na_life) || any(units$na_status)) return(NULL)
  units
}

# `Surv(time)` or `Surv(time, status)` of two columns of `data`, a
# finite numeric time and a logical or 0/1 status with nothing missing, read as
# Surv() reads them: the units' lower and upper bounds and entry. NULL for
# any other response.
surv_columns <- function(lhs, data, n) {
  k <- length(lhs)
  if (k < 2L || k > 3L || !identical(lhs[[1L]], as.name("Surv")) || !is.null(names(lhs)) ||
      !is.name(lhs[[2L]]) || (k == 3L && !is.name(lhs[[3L]]))) return(NULL)
  time <- .subset2(data, as.character(lhs[[2L]]))
  if (!is.numeric(time) || !is.null(dim(time)) || length(time) != n || anyNA(time) ||
      !(min(time) > -Inf && max(time) < Inf)) return(NULL)
  time <- as.double(time)
  upper <- time
  if (length(lhs) == 3L) {
    s <- .subset2(data, as.character(lhs[[3L]]))
    if (!(is.logical(s) || is.numeric(s)) || !is.null(dim(s)) || length(s) != n || anyNA(s)) return(NULL)
    if (is.logical(s)) {
      upper[!s] <- Inf
    } else {
      if (!all(s == 0 | s == 1)) return(NULL)
      upper[s == 0] <- Inf
    }
  }
  list(lower = time, upper = upper, entry = rep(-Inf, n))
}

# The engine's fit of the model: designs checked by check_stress_design()
# go to the native fit as they are; others through ml_engine()'s checks.
alt_engine <- function(u, dist, X, start = NULL) {
  ef <- engine_family(dist)
  par <- ef$names
  finite <- function(x) is.double(x) && !anyNA(x) && min(x) > -Inf && max(x) < Inf
  if (!finite(X$mu) || (!is.null(X$log_sigma) && (length(par) < 2L || !finite(X$log_sigma)))) {
    return(ml_engine(u$lower, u$upper, u$entry, u$weight, dist = dist, X = X, start = start))
  }
  designs <- list(X$mu, X$log_sigma)[seq_along(par)]
  names(designs) <- par
  names_ <- paste0("mu:", dimnames(X$mu)[[2L]])
  if (length(par) > 1L) {
    names_ <- c(names_, if (is.null(X$log_sigma)) par[2L] else paste0(par[2L], ":", dimnames(X$log_sigma)[[2L]]))
  }
  fx <- rep(NaN, length(par))
  names(fx) <- par
  units <- list(lower = as.double(u$lower), upper = as.double(u$upper), entry = as.double(u$entry),
                weight = as.double(u$weight))
  engine_call(units, dist, ef$positive, par, designs, fx, "plain", names_, start)
}

# A start for a large sample: the fit of an evenly spaced subsample of
# 2000 units (NULL for a small sample, or where that fit fails). The full
# fit goes on to its own verified maximum; the start only shortens the way.
pilot_start <- function(u, X, dist, size = 2000L) {
  n <- length(u$lower)
  if (n < 2.5 * size) return(NULL)
  k <- unique(round(seq(1, n, length.out = size)))
  tryCatch(ml_engine(u$lower[k], u$upper[k], u$entry[k], u$weight[k], dist = dist,
                     X = lapply(X, function(x) x[k, , drop = FALSE]))$theta,
           error = function(e) NULL)
}

# The family of an accelerated-life model: a family of the table without
# threshold that the engine fits.
alt_family <- function(dist) {
  fam <- family_of(dist)
  why <- if (fam$threshold) "has a threshold"
         else if (fam$theta) "has no location-scale form, so no location for the stress terms to move"
  if (!is.null(why)) {
    stop(sprintf("`dist`: the %s family %s; accelerated-life models take the location-scale families without threshold (%s)",
                 fam$label, why, paste0("\"", doc_family_names("plain"), "\"", collapse = ", ")), call. = FALSE)
  }
  engine_family(fam$name)
  fam
}

# A term whose stress takes one value only has no slope; a design that is
# not of full rank has terms that are not identified.
check_stress_design <- function(terms, design, what) {
  X <- design$X
  for (k in seq_along(terms)) {
    cols <- X[, design$assign == k, drop = FALSE]
    varies <- if (ncol(cols) == 1L) any(cols != cols[1L]) else any(cols != rep(cols[1L, ], each = nrow(cols)))
    if (!varies) {
      t <- terms[[k]]
      stop(sprintf(paste0("`%s`: one stress level only (%s): its coefficient cannot be ",
                          "estimated; test at two levels or more"), t$label,
                   format(if (t$kind == "factor") t$levels[1L] else t$range[1L])), call. = FALSE)
    }
  }
  # an intercept and one column that varies are of full rank
  if (ncol(X) > 2L && qr(X)$rank < ncol(X)) {
    stop(sprintf("`%s`: the stress terms are collinear in the data (%s): their coefficients are not identified",
                 what, paste(vapply(terms, `[[`, "", "label"), collapse = ", ")), call. = FALSE)
  }
}

# The units of a formula in the engine's coding for the family: on ln t a
# lower bound of 0 (or -Inf) is left censoring and an entry at or below 0
# none; lives checked as mlfit() checks them.
alt_units <- function(ld, fam) {
  if (isTRUE(ld$ordered) && (!fam$positive || min(ld$lower) > 0)) {
    # finite times, each failed or suspended then, observed from the start
    return(list(lower = ld$lower, upper = ld$upper, entry = rep(if (fam$positive) 0 else -Inf, length(ld$lower)),
                weight = ld$weight))
  }
  check_finite_units(ld, ld$life)
  check_general_life(ld$lower, ld$upper, ld$rows, ld$life, fam$positive)
  none <- if (fam$positive) 0 else -Inf
  lower <- ld$lower
  entry <- ld$entry
  lower[!is.finite(lower) | (fam$positive & lower == 0)] <- none
  entry[!(is.finite(entry) & !(fam$positive & entry <= 0))] <- none
  list(lower = lower, upper = ld$upper, entry = entry, weight = ld$weight)
}

# Units with an offset o on the location moved into the time: t exp(-o) on
# ln t, t - o on t; the likelihood of the model with the offset is that of
# the moved units, less the Jacobian of the exact failures on ln t.
offset_units <- function(u, o, log_scale) {
  if (all(o == 0)) return(u)
  move <- if (log_scale) function(t) t * exp(-o) else function(t) t - o
  u$lower <- move(u$lower)
  u$upper <- move(u$upper)
  u$entry <- move(u$entry)
  u
}

# --- coefficients -----------------------------------------------------------

# The name of the family's shape, and the sign of ln(shape) in ln sigma
# (-1 for the Weibull's beta = 1 / sigma), from the table.
shape_name <- function(fam) family_of(fam)$params[2L]
shape_sign <- function(fam) {
  fam <- family_of(fam)
  sign(log(fam$to_user(0, exp(1))[[2L]]))
}
shape_of_sigma <- function(fam, sigma) {
  fam <- family_of(fam)
  vapply(sigma, function(s) fam$to_user(0, s)[[2L]], 0)
}

# The engine's coefficients of the location and of ln sigma.
alt_beta <- function(fit) fit$engine$theta[seq_len(ncol(fit$X$mu))]
alt_gamma <- function(fit) {
  th <- fit$engine$theta
  k <- ncol(fit$X$mu)
  if (length(th) > k) th[-seq_len(k)] else numeric()
}

alt_coef <- function(fit) {
  th <- fit$engine$theta
  k <- dim(fit$X$mu)[2L]
  beta <- th[seq_len(k)]
  names(beta) <- dimnames(fit$X$mu)[[2L]]
  if (length(th) == k) return(beta)
  g <- th[-seq_len(k)]
  fam <- family_of(fit$dist)
  if (is.null(fit$shape_terms)) {
    shape <- fam$to_user(0, exp(g[[1L]]))[[2L]]
    names(shape) <- fam$params[2L]
    return(c(beta, shape))
  }
  c(beta, stats::setNames(shape_sign(fam) * g,
                          paste0("log(", shape_name(fam), "):", colnames(fit$X$log_sigma))))
}

# The derivative of each coefficient of coef() in the engine's coordinate.
alt_jacobian <- function(fit) {
  fam <- family_of(fit$dist)
  k <- ncol(fit$X$mu)
  g <- alt_gamma(fit)
  J <- rep(1, k + length(g))
  if (length(g) && is.null(fit$shape_terms)) {
    J[k + 1L] <- fam$user_jacobian(0, exp(unname(g)))[[shape_name(fam)]]
  } else if (length(g)) {
    J[k + seq_along(g)] <- shape_sign(fam)
  }
  J
}

#' @describeIn alt_fit The coefficients.
#' @param object An `"alt_fit"` object.
#' @export
coef.alt_fit <- function(object, ...) {
  check_no_dots(...)
  object$coefficients
}

#' @describeIn alt_fit The covariance matrix of the coefficients of `coef()`.
#' @importFrom stats vcov
#' @export
vcov.alt_fit <- function(object, ...) {
  check_no_dots(...)
  J <- alt_jacobian(object)
  v <- object$engine$vcov * outer(J, J)
  dimnames(v) <- list(names(object$coefficients), names(object$coefficients))
  v
}

#' @describeIn alt_fit Confidence intervals for the coefficients:
#'   likelihood-ratio (`method = "lr"`, the default) or Fisher (Wald on the
#'   coefficient; on ln of a constant shape).
#' @param parm Coefficients (names or positions); all by default.
#' @param level Two-sided confidence level.
#' @param method `"lr"` or `"fisher"`.
#' @importFrom stats confint
#' @export
confint.alt_fit <- function(object, parm, level = 0.95, method = c("lr", "fisher"), ...) {
  check_no_dots(...)
  method <- choose_arg(method, "method")
  check_conf(level, "level")
  cf <- object$coefficients
  idx <- if (missing(parm)) seq_along(cf) else if (is.character(parm)) match(parm, names(cf)) else parm
  if (!is.numeric(idx) || !length(idx) || anyNA(idx) || any(idx < 1 | idx > length(cf) | idx != round(idx))) {
    stop(sprintf("`parm` must name or index coefficients (%s)",
                 paste0("\"", names(cf), "\"", collapse = ", ")), call. = FALSE)
  }
  b <- ml_engine_bounds(object$engine, "coef", as.integer(idx), conf = level, method = method)
  lo <- b$lower
  hi <- b$upper
  k <- ncol(object$X$mu)
  fam <- family_of(object$dist)
  on_shape <- idx > k
  if (any(on_shape)) {
    if (is.null(object$shape_terms)) {
      e <- cbind(shape_of_sigma(fam, exp(lo[on_shape])), shape_of_sigma(fam, exp(hi[on_shape])))
    } else {
      e <- shape_sign(fam) * cbind(lo[on_shape], hi[on_shape])
    }
    lo[on_shape] <- pmin(e[, 1L], e[, 2L])
    hi[on_shape] <- pmax(e[, 1L], e[, 2L])
  }
  pct <- paste(format(100 * c(1 - level, 1 + level) / 2, trim = TRUE, digits = 3), "%")
  matrix(c(lo, hi), ncol = 2L, dimnames = list(names(cf)[idx], pct))
}

# --- at stresses ------------------------------------------------------------

# The location and sigma at design rows (see new_rows()).
alt_location <- function(fit, rows) {
  mu <- drop(rows$mu %*% alt_beta(fit)) + rows$offset
  g <- alt_gamma(fit)
  fam <- family_of(fit$dist)
  sigma <- if (!length(g)) rep(fam$fixed_sigma, length(mu))
           else if (is.null(fit$shape_terms)) rep(exp(g[[1L]]), length(mu))
           else exp(drop(rows$shape %*% g))
  list(mu = mu, sigma = sigma)
}

# The design rows of the fit's own units.
own_rows <- function(fit) {
  list(mu = fit$X$mu, shape = fit$X$log_sigma, offset = fit$offset,
       frame = as.data.frame(fit$vars, optional = TRUE), n = nrow(fit$X$mu))
}

#' Lives and reliabilities of an accelerated-life model at stresses
#'
#' @param object An `"alt_fit"`.
#' @param newdata A data frame of stresses (the variables of the formula's
#'   terms), one row per condition; by default the units of the fit.
#' @param type `"quantile"` (the life at unreliability `p`),
#'   `"reliability"` (at `time`) or `"mean"` (the mean life; `NA` where the
#'   family has none at the fitted shape).
#' @param p Unreliabilities, for `type = "quantile"` (default 0.5).
#' @param time Times, for `type = "reliability"`.
#' @param ... Nothing else.
#' @return A vector, one value per row of `newdata` (or, for one row, one
#'   per `p` or `time`), or a matrix with a row per condition and a column
#'   per value.
#' @examples
#' d <- data.frame(hours = c(2385, 2537, 1655, 1738, 1025, 1163),
#'                 temp = rep(c(85, 100, 115), each = 2))
#' fit <- alt_fit(Surv(hours) ~ arrhenius(temp), data = d, dist = "exponential")
#' predict(fit, data.frame(temp = c(35, 70)), p = c(0.1, 0.5))
#' predict(fit, data.frame(temp = 35), type = "reliability", time = 5000)
#' predict(fit, data.frame(temp = 35), type = "mean")
#' @md
#' @export
predict.alt_fit <- function(object, newdata = NULL, type = c("quantile", "reliability", "mean"),
                            p = 0.5, time = NULL, ...) {
  check_no_dots(...)
  type <- choose_arg(type, "type")
  rows <- if (is.null(newdata)) own_rows(object) else new_rows(object, newdata)
  at <- alt_location(object, rows)
  fam <- family_of(object$dist)
  if (type != "reliability" && !is.null(time)) stop("`time` goes with type = \"reliability\"", call. = FALSE)
  if (type == "mean") {
    if (!missing(p)) stop("`p` goes with type = \"quantile\"", call. = FALSE)
    return(family_mean(fam, at$mu, at$sigma))
  }
  if (type == "quantile") {
    check_unreliability(p)
    out <- outer(seq_len(rows$n), p, function(i, q) family_quantile(fam, q, at$mu[i], at$sigma[i]))
    colnames(out) <- probs_names(p)
  } else {
    if (!missing(p)) stop("`p` goes with type = \"quantile\"", call. = FALSE)
    check_times(time, fam)
    out <- outer(seq_len(rows$n), time, function(i, t) {
      family_cdf(fam, t, at$mu[i], at$sigma[i], lower.tail = FALSE)
    })
    colnames(out) <- format(time, trim = TRUE)
  }
  if (ncol(out) == 1L) drop(out) else if (nrow(out) == 1L) out[1L, ] else out
}

check_times <- function(time, fam) {
  positive <- family_positive(fam)
  if (!is.numeric(time) || !length(time) || anyNA(time) ||
      any(!is.finite(time) | (positive & !(time > 0)))) {
    stop(sprintf("`time` must hold %sfinite times", if (positive) "positive, " else ""),
         call. = FALSE)
  }
}

# Bounds at design rows: one call of the engine per row; lives moved back
# by the row's offset, times moved into the engine's by it.
alt_row_bounds <- function(fit, rows, kind, values, level, method) {
  log_scale <- family_of(fit$dist)$log_scale
  parts <- lapply(seq_len(rows$n), function(i) {
    at <- list(mu = rows$mu[i, ])
    if (!is.null(rows$shape)) at$log_sigma <- rows$shape[i, ]
    o <- rows$offset[i]
    v <- if (kind == "life" || o == 0) values else if (log_scale) values * exp(-o) else values - o
    b <- ml_engine_bounds(fit$engine, kind, v, at = at, conf = level, method = method)
    if (kind == "life" && o != 0) {
      for (k in c("estimate", "lower", "upper")) b[[k]] <- if (log_scale) b[[k]] * exp(o) else b[[k]] + o
    }
    b$value <- values
    b$row <- i
    b
  })
  do.call(rbind, parts)
}

#' @describeIn bounds Likelihood-ratio or Fisher bounds on the life or the
#'   reliability of an accelerated-life model at stresses `newdata`.
#' @param newdata For an `"alt_fit"`: a data frame of stresses, one row per
#'   condition (the use stress).
#' @md
#' @export
bounds.alt_fit <- function(object, newdata = NULL, p = NULL, time = NULL, conf = 0.9,
                           method = c("lr", "fisher"), sides = c("two", "lower", "upper"), ...) {
  s <- bounds_settings(method, sides, conf, ..., known = names(formals()))
  check_p_or_time(p, time)
  if (is.null(newdata)) newdata <- object$use
  if (is.null(newdata)) stop("`newdata` must give the stresses at which to bound", call. = FALSE)
  rows <- new_rows(object, newdata)
  fam <- family_of(object$dist)
  if (is.null(time)) {
    if (is.null(p)) p <- default_life_points
    check_unreliability(p)
    b <- alt_row_bounds(object, rows, "life", as.double(p), s$level, s$method)
    head <- list(p = b$value)
  } else {
    check_times(time, fam)
    b <- alt_row_bounds(object, rows, "reliability", as.double(time), s$level, s$method)
    head <- list(time = b$value)
  }
  stress <- rows$frame[b$row, , drop = FALSE]
  out <- c(as.list(stress), head, list(estimate = b$estimate, lower = b$lower, upper = b$upper))
  life_bounds(out, conf, s$method, s$sides, life_floor = if (fam$log_scale) 0 else -Inf)
}

#' Acceleration factors of an accelerated-life model
#'
#' The ratio of the life at the use stress to the life at a test stress,
#' \eqn{AF = t_p(use) / t_p(test)}{AF = t_p(use) / t_p(test)}, with
#' likelihood-ratio or Fisher bounds. With a constant shape it is the same
#' at every unreliability, \eqn{\exp(\mu_{use} - \mu_{test})}{exp(mu_use -
#' mu_test)}, and its likelihood-ratio bounds come from the profile of that
#' combination of coefficients; with a shape that varies with stress it
#' depends on `p`, and has Fisher bounds (the delta method on \eqn{\ln AF}{ln AF}).
#'
#' @param fit An `"alt_fit"` of a family on \eqn{\ln t}{ln t}.
#' @param use A data frame (or list) of one row: the use stress.
#' @param test A data frame of test stresses, one row each.
#' @param conf Two-sided confidence level.
#' @param method `"lr"` (constant shape only) or `"fisher"`.
#' @param p For a shape that varies with stress: the unreliability.
#' @return A data frame: the test stresses, `estimate`, `lower`, `upper`.
#' @examples
#' d <- data.frame(hours = c(2385, 2537, 1655, 1738, 1025, 1163),
#'                 temp = rep(c(85, 100, 115), each = 2))
#' fit <- alt_fit(Surv(hours) ~ arrhenius(temp), data = d, dist = "exponential")
#' acceleration_factor(fit, use = data.frame(temp = 35), test = data.frame(temp = c(70, 85)))
#' @md
#' @export
acceleration_factor <- function(fit, use, test, conf = 0.9, method = c("lr", "fisher"), p = NULL) {
  if (!inherits(fit, "alt_fit")) stop("`fit` must be a fit of alt_fit()", call. = FALSE)
  method <- choose_arg(method, "method")
  check_conf(conf, "conf")
  fam <- family_of(fit$dist)
  if (!fam$log_scale) {
    stop(sprintf("`fit`: an acceleration factor is a ratio of lives, for a family on ln t; the %s family is on t",
                 fam$label), call. = FALSE)
  }
  u <- new_rows(fit, use, "use")
  if (u$n != 1L) stop("`use` must give one stress (one row)", call. = FALSE)
  tr <- new_rows(fit, test, "test")
  varying <- !is.null(fit$shape_terms)
  if (varying) {
    if (is.null(p)) stop("`p`: with a shape that varies with stress the acceleration factor depends on the unreliability; give `p`", call. = FALSE)
    if (method == "lr") stop("`method`: with a shape that varies with stress the acceleration factor has Fisher bounds only (method = \"fisher\")", call. = FALSE)
    check_unreliability(p)
    if (length(p) != 1L) stop("`p` must be one unreliability", call. = FALSE)
  } else if (!is.null(p)) {
    stop("`p`: with a constant shape the acceleration factor is the same at every unreliability; leave out `p`", call. = FALSE)
  }
  z <- stats::qnorm(0.5 * (1 + conf))
  est <- lo <- hi <- numeric(tr$n)
  for (i in seq_len(tr$n)) {
    cvec <- u$mu[1L, ] - tr$mu[i, ]
    o <- u$offset - tr$offset[i]
    if (varying) {
      y <- family_axis(fam, p)
      g <- alt_gamma(fit)
      su <- exp(sum(u$shape[1L, ] * g))
      st <- exp(sum(tr$shape[i, ] * g))
      grad <- c(cvec, y * (su * u$shape[1L, ] - st * tr$shape[i, ]))
      l <- sum(cvec * alt_beta(fit)) + o + y * (su - st)
      se <- sqrt(drop(grad %*% fit$engine$vcov %*% grad))
      est[i] <- exp(l)
      lo[i] <- exp(l - z * se)
      hi[i] <- exp(l + z * se)
    } else {
      b <- combination_bounds(fit, cvec, conf, method)
      est[i] <- exp(b[1L] + o)
      lo[i] <- exp(b[2L] + o)
      hi[i] <- exp(b[3L] + o)
    }
  }
  out <- cbind(tr$frame, data.frame(estimate = est, lower = lo, upper = hi))
  attr(out, "conf") <- conf
  attr(out, "method") <- method
  out
}

# Bounds on the combination c' beta of the location's coefficients: the
# model refitted on the design X A^-1, whose coefficients A beta hold the
# combination in place of the coefficient it weighs most.
combination_bounds <- function(fit, cvec, conf, method) {
  e <- fit$engine
  if (all(cvec == 0)) return(c(0, 0, 0))
  j <- which.max(abs(cvec))
  k <- length(cvec)
  A <- diag(k)
  A[j, ] <- cvec
  X <- fit$X
  X$mu <- fit$X$mu %*% solve(A)
  colnames(X$mu) <- colnames(fit$X$mu)
  u <- e$units
  start <- c(drop(A %*% alt_beta(fit)), alt_gamma(fit))
  refit <- ml_engine(u$lower, u$upper, u$entry, u$weight, dist = e$dist, X = X, start = start)
  b <- ml_engine_bounds(refit, "coef", j, conf = conf, method = method)
  c(b$estimate, b$lower, b$upper)
}

# --- print, summary, anova ----------------------------------------------------

# The stress levels of the data: each distinct combination of the raw
# stresses, with its units.
stress_levels <- function(fit) {
  vars <- fit$vars
  key <- do.call(paste, c(lapply(vars, format, trim = TRUE), sep = "\r"))
  first <- !duplicated(key)
  frame <- as.data.frame(lapply(vars, `[`, first), optional = TRUE)
  o <- do.call(order, unname(as.list(frame)))
  list(frame = frame[o, , drop = FALSE], index = match(key, key[first][o]),
       rows = rows_of_stresses(fit, lapply(vars, function(v) v[first][o]), length(o)))
}

# Per stress level: units, failures, the shape of a separate fit of the
# level's units (NA where it has too few failures or does not fit) and the
# model's shape there.
level_shapes <- function(fit, max_levels = 20L) {
  lv <- stress_levels(fit)
  k <- nrow(lv$frame)
  if (k > max_levels) return(NULL)
  fam <- family_of(fit$dist)
  has_shape <- is.null(fam$fixed_sigma)
  u <- fit$parsed
  w <- fit$units$weight
  exact <- fit$units$lower == fit$units$upper
  rows <- lapply(seq_len(k), function(j) {
    i <- which(lv$index == j)
    sep <- NA_real_
    if (has_shape) {
      f <- tryCatch(ml_fit_parsed(u$lower[i], u$upper[i], u$entry[i], u$weight[i], dist = fam$name),
                    error = function(e) NULL)
      if (!is.null(f)) sep <- f$parameters[[shape_name(fam)]]
    }
    c(n = sum(w[i]), failures = sum(w[i][exact[i]]), if (has_shape) c(separate = sep))
  })
  out <- cbind(lv$frame, as.data.frame(do.call(rbind, rows)))
  if (has_shape) {
    at <- alt_location(fit, lv$rows)
    out$model <- shape_of_sigma(fam, at$sigma)
    out$flag <- ifelse(!is.na(out$separate) & abs(out$separate / out$model - 1) > 0.5, "*", "")
  }
  out
}

# How far a use stress lies beyond the tested stresses, term by term: in
# the stress's own unit, and on the model's axis as a multiple of the
# tested span.
extrapolation_lines <- function(fit, use) {
  s <- new_stresses(fit, use, "use")
  out <- character()
  for (t in unique(c(fit$terms, fit$shape_terms))) {
    if (t$kind == "factor") next
    v <- s$vars[[t$var]][1L]
    r <- t$range
    unit <- if (t$kind %in% c("arrhenius", "eyring")) paste0(" ", t$unit) else ""
    if (v >= r[1L] && v <= r[2L]) {
      out <- c(out, sprintf("%s = %s%s: within the tested range (%s to %s)", t$var,
                            format_number(v), unit, format_number(r[1L]), format_number(r[2L])))
      next
    }
    below <- v < r[1L]
    edge <- if (below) r[1L] else r[2L]
    ax <- term_value(t, c(v, r))
    span <- abs(ax[3L] - ax[2L])
    beyond <- min(abs(ax[1L] - ax[2:3]))
    out <- c(out, sprintf("%s = %s%s: %s%s %s the %s tested (%s%s); on the model's axis (%s) %s times the tested span beyond it",
                          t$var, format_number(v), unit, format_number(abs(v - edge)), unit,
                          if (below) "below" else "above", if (below) "lowest" else "highest",
                          format_number(edge), unit, term_axis(t), format(signif(beyond / span, 3))))
  }
  out
}

#' @export
print.alt_fit <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  check_no_dots(...)
  fam <- family_of(x$dist)
  cat(sprintf("Accelerated life model, maximum likelihood: %s\n", fam$label))
  cat(sprintf("Location: %s\n", deparse1(x$formula[[3L]])))
  if (!is.null(x$shape_terms)) cat(sprintf("Log %s: %s\n", shape_name(fam), deparse1(x$shape_formula[[2L]])))
  cat(units_line(x$n, x$failures), "\n\n", sep = "")
  print.default(format(x$coefficients, digits = digits), quote = FALSE)
  cat_loglik(x, digits)
  ea <- vapply(x$terms, function(t) t$kind %in% c("arrhenius", "eyring"), NA)
  for (t in x$terms[ea]) {
    cat(sprintf("Activation energy of %s: %s eV\n", t$var, format(x$coefficients[[t$label]], digits = digits)))
  }
  shapes <- level_shapes(x)
  if (!is.null(shapes)) {
    cat("\nStress levels")
    if (!is.null(shapes$separate)) {
      cat(sprintf(" (%s of a separate fit of each level; * more than 50 %% from the model's):\n",
                  shape_name(fam)))
      names(shapes)[names(shapes) %in% c("separate", "model", "flag")] <-
        c(paste(shape_name(fam), "separate"), paste(shape_name(fam), "model"), "")
    } else {
      cat(":\n")
    }
    print(shapes, digits = digits, row.names = FALSE)
  }
  if (!is.null(x$use)) {
    cat("\nUse stress:\n")
    cat(paste0("  ", extrapolation_lines(x, x$use)), sep = "\n")
    q <- predict.alt_fit(x, x$use[1L, , drop = FALSE], p = c(0.1, 0.5))
    cat(sprintf("  B10 = %s, B50 = %s\n", format(q[[1L]], digits = digits), format(q[[2L]], digits = digits)))
  }
  invisible(x)
}

#' @describeIn alt_fit The coefficients with their standard errors, z
#'   values and likelihood-ratio intervals at `conf`.
#' @param conf For `summary()`: the level of the intervals.
#' @export
summary.alt_fit <- function(object, conf = 0.95, ...) {
  check_no_dots(...)
  check_conf(conf, "conf")
  cf <- object$coefficients
  se <- sqrt(diag(vcov.alt_fit(object)))
  ci <- confint.alt_fit(object, level = conf)
  tab <- data.frame(estimate = unname(cf), std.error = unname(se), lower = ci[, 1L], upper = ci[, 2L],
                    row.names = names(cf))
  structure(list(fit = object, coefficients = tab, conf = conf, loglik = object$loglik,
                 AIC = stats::AIC(logLik.parametric_fit(object))), class = "summary.alt_fit")
}

#' @export
print.summary.alt_fit <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  check_no_dots(...)
  f <- x$fit
  cat(sprintf("Accelerated life model, maximum likelihood: %s\n", family_of(f$dist)$label))
  cat(units_line(f$n, f$failures), "\n\n", sep = "")
  cat(sprintf("Coefficients with %s %% likelihood-ratio intervals:\n", format(100 * x$conf)))
  print(x$coefficients, digits = digits)
  cat(sprintf("\nLog-likelihood: %s, AIC: %s\n", format(x$loglik, digits = max(digits, 7L)),
              format(x$AIC, digits = max(digits, 7L))))
  invisible(x)
}

#' @describeIn alt_fit Likelihood-ratio tests between nested models of the
#'   same data, e.g. a constant shape against `shape = ~ terms`.
#' @importFrom stats anova
#' @export
anova.alt_fit <- function(object, ...) {
  check_unnamed_dots(...)
  fits <- c(list(object), list(...))
  if (length(fits) < 2L) stop("anova() compares two fits of alt_fit() or more", call. = FALSE)
  if (!all(vapply(fits, inherits, NA, "alt_fit"))) stop("anova(): every model must be a fit of alt_fit()", call. = FALSE)
  same <- vapply(fits[-1L], function(f) identical(f$parsed, object$parsed) && identical(f$dist, object$dist), NA)
  if (!all(same)) stop("anova(): the models must be fits of the same data by the same family", call. = FALSE)
  df <- vapply(fits, function(f) length(f$engine$theta), 1L)
  ll <- vapply(fits, `[[`, 0, "loglik")
  o <- order(df)
  df <- df[o]
  ll <- ll[o]
  stat <- c(NA, 2 * diff(ll))
  ddf <- c(NA, diff(df))
  pv <- ifelse(is.na(ddf) | ddf <= 0, NA, stats::pchisq(pmax(stat, 0), ddf, lower.tail = FALSE))
  models <- vapply(fits[o], function(f) {
    sh <- if (is.null(f$shape_terms)) "constant shape" else paste("shape", deparse1(f$shape_formula))
    paste(deparse1(f$formula[[3L]]), sh, sep = "; ")
  }, "")
  out <- data.frame(df = df, logLik = ll, Chisq = stat, Df = ddf, `Pr(>Chisq)` = pv,
                    row.names = models, check.names = FALSE)
  structure(out, heading = "Likelihood-ratio tests of accelerated life models\n",
            class = c("anova", "data.frame"))
}

# --- tidy tables -----------------------------------------------------------

#' Tidy tables of accelerated-life models
#'
#' `tidy()`: one row per coefficient (`term`, `estimate`, `std.error`,
#' with `conf.int = TRUE` the intervals of [confint.alt_fit()]);
#' `glance()`: one row of the fit; `augment()`: the units' stresses with
#' `.median` (the model's median life at the unit's stress) and `.z` (the
#' standardised residual \eqn{(u - \mu) / \sigma}{(u - mu) / sigma} of the
#' unit's time: the failure time, the upper bound of an interval, the
#' censoring time of a suspension), or `newdata` with `.median`.
#' @param x An `"alt_fit"`.
#' @param conf.int,conf.level,conf.method Intervals in `tidy()`.
#' @param data,newdata For `augment()`.
#' @param ... Nothing else.
#' @return A data frame.
#' @examples
#' d <- data.frame(hours = c(2385, 2537, 1655, 1738, 1025, 1163),
#'                 temp = rep(c(85, 100, 115), each = 2))
#' fit <- alt_fit(Surv(hours) ~ arrhenius(temp), data = d, dist = "exponential")
#' tidy(fit, conf.int = TRUE)
#' glance(fit)
#' augment(fit)
#' @name alt_fit_tidiers
#' @md
NULL

#' @rdname alt_fit_tidiers
#' @export
tidy.alt_fit <- function(x, conf.int = FALSE, conf.level = 0.95, conf.method = c("lr", "fisher"), ...) {
  check_no_dots(...)
  check_flag(conf.int, "conf.int")
  cf <- x$coefficients
  out <- new_data_frame(list(term = names(cf), estimate = unname(cf),
                             std.error = unname(sqrt(diag(vcov.alt_fit(x))))))
  if (!conf.int) return(out)
  ci <- confint.alt_fit(x, level = conf.level, method = choose_arg(conf.method, "conf.method"))
  out$conf.low <- unname(ci[, 1L])
  out$conf.high <- unname(ci[, 2L])
  out
}

#' @rdname alt_fit_tidiers
#' @export
glance.alt_fit <- function(x, ...) {
  check_no_dots(...)
  ll <- logLik.parametric_fit(x)
  new_data_frame(list(dist = x$dist, n = x$n, failures = x$failures, df = attr(ll, "df"),
                      logLik = as.numeric(ll), AIC = stats::AIC(ll), BIC = stats::BIC(ll)))
}

#' @rdname alt_fit_tidiers
#' @export
augment.alt_fit <- function(x, data = NULL, newdata = NULL, ...) {
  check_no_dots(...)
  if (!is.null(newdata)) {
    if (!is.null(data)) stop("give `data` or `newdata`, not both", call. = FALSE)
    newdata <- as.data.frame(newdata)
    newdata$.median <- predict.alt_fit(x, newdata)
    return(newdata)
  }
  rows <- own_rows(x)
  at <- alt_location(x, rows)
  u <- x$units
  t <- ifelse(is.finite(u$upper), u$upper, u$lower)
  fam <- family_of(x$dist)
  z <- (family_scale(fam, t) - at$mu) / at$sigma
  if (is.null(data)) {
    data <- rows$frame
  } else {
    if (!is.data.frame(data)) stop("`data` must be the data frame of the fit", call. = FALSE)
    if (max(x$rows) > nrow(data)) stop("`data` has fewer rows than the fit's units came from", call. = FALSE)
    data <- data[x$rows, , drop = FALSE]
  }
  data$.median <- family_quantile(fam, 0.5, at$mu, at$sigma)
  data$.z <- z
  data
}
