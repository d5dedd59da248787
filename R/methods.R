# Methods of the life-distribution fits: B-lives, reliability, the units,
# update(), and the regression's fitted values and residuals.

#' B-lives, reliability and the other methods of a life-distribution fit
#'
#' Methods for the fitted distribution of a median-rank regression fit
#' ([mrr()]); the methods of class `"life_fit"` serve every fit whose
#' object holds the line \eqn{u = c_0 + c_1 y}{u = c0 + c1 y} on probability
#' paper, \eqn{u}{u} being the family's scale of \eqn{t - t_0}{t - t0}: its log for
#' the families on ln t, itself for those on t (see [mrr()]). Each
#' family's distribution function and quantile come from the package's
#' family table.
#'
#' - `quantile(x, probs)` gives the life by which the share `probs` of the
#'   units is expected to have failed: `quantile(fit, 0.1)` is the B10
#'   life. Names as [stats::quantile()] gives them (`"10%"`).
#' - `predict(object, time, type)` gives the reliability
#'   \eqn{R(t) = 1 - F(t)}{R(t) = 1 - F(t)} (the default) or the
#'   unreliability \eqn{F(t)}{F(t)} at the lives `time` (or those of the
#'   column of `newdata` named as the life variable); without either, at
#'   the units' lives in the order of the input. Both are computed without
#'   taking one from 1, so small values keep their accuracy. For the
#'   families on ln t the unreliability is 0 at and below `t0` (0 for a
#'   family without threshold).
#' - `predict(object, type = "quantile", p = )` gives the lives at the
#'   unreliabilities `p` (by default 0.1 and 0.9), as `quantile()` does.
#'   With `se.fit = TRUE`, for a maximum-likelihood fit ([mlfit()]), it
#'   returns a list of `fit` and `se.fit`, the standard error of each life
#'   by the delta method: on the family's scale
#'   \eqn{u_p = \mu + \sigma z_p}{u_p = mu + sigma z_p} with the covariance
#'   of \eqn{(\mu, \ln\sigma)}{(mu, ln sigma)}, then carried to the life
#'   (times \eqn{t_p}{t_p} for the families on ln t), as
#'   `predict(survreg_fit, type = "quantile", se.fit = TRUE)` computes it.
#'   A rank-regression fit has no standard errors: its bounds come from
#'   [pivotal()].
#' - `as.data.frame(x)` gives one row per unit, in the order of the input:
#'   its life (the column named as the life variable), `event` (1 failure,
#'   0 suspension) and `rank`, the median rank of a failure (`NA` for a
#'   suspension).
#' - `nobs()` is the number of units, failures and suspensions together.
#' - `update(object, ...)` refits with changed arguments, and
#'   `update(object, . ~ group)` with a changed formula. The call is
#'   evaluated where the fit was first made (so `update()` works after
#'   `with(d, mrr(distance, status))` and inside functions); the new
#'   arguments are taken from the caller of `update()`.
#' - `fitted()` and `residuals()` of a rank-regression fit are those of the
#'   regression it ran, per unit in the order of the input, `NA` for a
#'   suspension (which is not a point of the regression). For X on Y the
#'   response is the life on the family's scale, \eqn{u}{u} (the log life
#'   \eqn{\ln(t - t_0)}{ln(t - t0)} for the families on ln t), and the fitted
#'   value \eqn{c_0 + c_1 y}{c0 + c1 y} at the unit's median rank; for Y on X the response is
#'   the rank axis \eqn{y} and the fitted value
#'   \eqn{(u - c_0)/c_1}{(u - c0)/c1}. So R-squared is
#'   `1 - sum(residuals^2) / sum((response - mean(response))^2)` over the
#'   failures.
#' - `model.frame()` rebuilds the units' frame from the fit's call where it
#'   was made: the formula's variables, or `Surv(x, event)` for a fit of
#'   vectors.
#' - `fitted()` and `residuals()` of a maximum-likelihood fit, and
#'   `deviance()` and `df.residual()` of any fit, are refused with a message
#'   naming what answers the question: a life distribution without
#'   covariates has no fitted value per unit, a suspension's life is not
#'   observed (`-log(predict(fit))` gives the Cox-Snell residuals), and
#'   there is no saturated model (`-2 * logLik(fit)` is what [AIC()] and
#'   [anova()] compare).
#' - `confint()` is refused for a rank-regression fit: it has no
#'   likelihood and no standard errors. Bounds on life, and on the Weibull
#'   scale `eta` (the life at unreliability \eqn{1 - e^{-1}}{1 - exp(-1)}), come
#'   from [pivotal()].
#'
#' @param x,object A fit from [mrr()].
#' @param probs Unreliabilities, between 0 and 1.
#' @param time Lives at which to predict, in the units of the data.
#' @param type `"reliability"`, `"unreliability"`, `"quantile"`, or `"hazard"` or `"density"` (see [hazard()]).
#' @param p For `type = "quantile"`: unreliabilities, between 0 and 1.
#' @param se.fit For `type = "quantile"` of a maximum-likelihood fit: `TRUE`
#'   to return the standard errors of the lives as well.
#' @param newdata A data frame with the lives at which to predict, in the
#'   column named as the fit's life variable; instead of `time`.
#' @param formula. A changed formula, as for [stats::update()].
#' @param evaluate If `FALSE`, `update()` returns the new call.
#' @param row.names,optional Not used.
#' @param parm,level Not used: `confint()` is refused.
#' @param ... For `update()`, the arguments to change; not used otherwise.
#' @return `quantile()`: a named vector of lives. `predict()`, `fitted()`,
#'   `residuals()`: numeric vectors (`predict(se.fit = TRUE)`: a list of
#'   `fit` and `se.fit`). `model.frame()`: a data frame. `as.data.frame()`: a data frame.
#'   `nobs()`: a whole number. `update()`: a fit (or a call).
#' @name life_fit_methods
#' @md
#' @examples
#' fit <- mrr(Surv(distance, status) ~ 1, data = shock_absorber)
#' quantile(fit, c(0.01, 0.1, 0.5))          # B1, B10 and B50 lives
#' predict(fit, c(10000, 20000))             # reliability at 10 000 and 20 000 km
#' predict(fit, 10000, type = "unreliability")
#' ml <- mlfit(Surv(distance, status) ~ 1, data = shock_absorber)
#' predict(ml, type = "quantile", p = 0.1, se.fit = TRUE)
#' head(model.frame(ml))
#' head(as.data.frame(fit))
#' nobs(fit)
#' update(fit, dist = "lognormal")
#'
#' # the residuals of the regression give its R-squared
#' res <- residuals(fit)
#' y <- log(shock_absorber$distance[shock_absorber$status == 1])
#' 1 - sum(res^2, na.rm = TRUE) / sum((y - mean(y))^2)
#' fit$r2
NULL

# The units' rows of fit$data in the order of the input.
input_rows <- function(fit) {
  if (is.null(fit$order)) seq_len(nrow(fit$data)) else order(fit$order)
}

#' @rdname life_fit_methods
#' @importFrom stats quantile
#' @export
quantile.life_fit <- function(x, probs = c(0.01, 0.1, 0.5), ...) {
  check_no_dots(...)
  check_probs(probs, closed = TRUE)
  life <- line_life(x, probs)
  names(life) <- probs_names(probs)
  life
}

#' @rdname life_fit_methods
#' @importFrom stats predict
#' @export
predict.life_fit <- function(object, time, type = c("reliability", "unreliability", "quantile",
                                                    "hazard", "density"),
                             newdata = NULL, p = NULL, se.fit = FALSE, ...) {
  check_no_dots(...)
  type <- choose_arg(type, "type", c("reliability", "unreliability", "quantile", "hazard",
                                     "density"))
  check_flag(se.fit, "se.fit")
  if (type == "quantile") {
    if (!missing(time) || !is.null(newdata)) {
      stop("type = \"quantile\" takes unreliabilities `p`, not `time` or `newdata`",
           call. = FALSE)
    }
    if (is.null(p)) p <- c(0.1, 0.9)
    check_probs(p, "p")
    life <- line_life(object, p)
    names(life) <- probs_names(p)
    if (!se.fit) return(life)
    return(list(fit = life, se.fit = stats::setNames(quantile_se(object, p), names(life))))
  }
  time <- predict_times(object, if (!missing(time)) time, !missing(time), newdata, p, se.fit)
  if (type %in% c("hazard", "density")) return(curve_values(object, time, type))
  labels <- names(time)
  time <- as.double(time)
  out <- family_unreliability(object$dist, line_axis(object, time),
                              lower.tail = type == "unreliability")
  names(out) <- labels
  out
}

# The standard error of the life at unreliability p of a maximum-likelihood
# fit: the delta method on the family's scale, u_p = mu + sigma z_p with
# the covariance of (mu, ln sigma), carried to the life by dt/du.
quantile_se <- function(fit, p) {
  if (!inherits(fit, "ml_fit")) {
    stop(paste0("`se.fit` needs a maximum-likelihood fit (mlfit()); for a rank-regression ",
                "fit, bounds on life come from pivotal(fit, p = )"), call. = FALSE)
  }
  ml_refuse_threshold(fit, "se.fit")
  sigma <- fit$location_scale[["sigma"]]
  z <- family_axis(fit$dist, p)
  if (family_of(fit$dist)$threshold) {
    return(ml_threshold_se(fit, ml_threshold_life_gradient(fit, z)))
  }
  V <- fit$cov
  se_u <- sqrt(pmax(V[1, 1] + 2 * sigma * z * V[1, 2] + (sigma * z)^2 * V[2, 2], 0))
  u <- fit$location_scale[["mu"]] + sigma * z
  if (family_positive(fit$dist)) se_u * exp(u) else se_u
}

#' @rdname life_fit_methods
#' @export
as.data.frame.life_fit <- function(x, row.names = NULL, optional = FALSE, ...) {
  check_df_dots(...)
  d <- x$data[input_rows(x), c("time", "event", "rank")]
  names(d) <- make.unique(c(x$xname, "event", "rank"))[c(1L, 2L, 3L)]
  rownames(d) <- NULL
  d
}

#' @rdname life_fit_methods
#' @importFrom stats nobs
#' @export
nobs.life_fit <- function(object, ...) {
  check_no_dots(...)
  object$n
}

#' @rdname life_fit_methods
#' @importFrom stats update
#' @export
update.life_fit <- function(object, formula., ..., evaluate = TRUE) {
  refit(object$call, object$env, object$formula,
        if (!missing(formula.)) formula., list(...), match.call(expand.dots = FALSE)$...,
        parent.frame(), evaluate)
}

#' @rdname life_fits
#' @param formula.,evaluate As for `update()` of a fit, see [life_fit_methods].
#' @export
update.life_fits <- function(object, formula., ..., evaluate = TRUE) {
  refit(attr(object, "call"), attr(object, "env"), attr(object, "formula"),
        if (!missing(formula.)) formula., list(...), match.call(expand.dots = FALSE)$...,
        parent.frame(), evaluate)
}

# The call of a fit with changed arguments, evaluated where the fit was
# made. The new arguments come from the caller: as expressions when that
# is where the fit was made, else as their values.
refit <- function(call, env, formula, formula., values, exprs, caller, evaluate) {
  if (is.null(call)) stop("the fit holds no call to update", call. = FALSE)
  if (is.null(env)) env <- caller
  if (!is.null(formula.)) {
    if (is.null(formula)) {
      stop("`formula.` needs a fit made from a formula", call. = FALSE)
    }
    call$formula <- stats::update.formula(formula, formula.)
  }
  if (length(values)) {
    if (is.null(names(values)) || !all(nzchar(names(values)))) {
      stop("the arguments to change must be named", call. = FALSE)
    }
    new <- if (identical(env, caller)) exprs else values
    for (a in names(values)) call[a] <- list(new[[a]])
  }
  if (evaluate) eval(call, env) else call
}

# The threshold of a fit (0 for a family without one).
line_t0 <- function(fit) {
  if (family_of(fit$dist)$threshold) fit$parameters[["t0"]] else 0
}

# The fit's life at unreliability p, from its line u = c0 + c1 y.
line_life <- function(fit, p) {
  family_unscale(fit$dist, fit$line[[1]] + fit$line[[2]] * family_axis(fit$dist, p),
                 line_t0(fit))
}

# The rank axis y of life t on the fit's line; -Inf at and below t0 (and
# at and below 0) for a family on ln t.
line_axis <- function(fit, t) {
  t0 <- line_t0(fit)
  u <- if (family_positive(fit$dist)) log(pmax(t - t0, 0)) else t - t0
  (u - fit$line[[1]]) / fit$line[[2]]
}

# Response and fitted value of the regression per unit of fit$data (NA for
# a suspension).
regression_parts <- function(fit) {
  d <- fit$data
  y <- family_axis(fit$dist, d$rank)
  u <- rep(NA_real_, nrow(d))
  failed <- d$event == 1
  u[failed] <- family_scale(fit$dist, d$time[failed], line_t0(fit))
  c0 <- fit$line[["c0"]]
  c1 <- fit$line[["c1"]]
  if (identical(fit$regress, "y_on_x")) {
    list(response = y, fitted = (u - c0) / c1)
  } else {
    list(response = u, fitted = c0 + c1 * y)
  }
}

#' @rdname life_fit_methods
#' @importFrom stats fitted
#' @export
fitted.mrr_fit <- function(object, ...) {
  check_no_dots(...)
  regression_parts(object)$fitted[input_rows(object)]
}

#' @rdname life_fit_methods
#' @importFrom stats residuals
#' @export
residuals.mrr_fit <- function(object, ...) {
  check_no_dots(...)
  parts <- regression_parts(object)
  (parts$response - parts$fitted)[input_rows(object)]
}

#' @rdname life_fit_methods
#' @details `logLik()` of a rank-regression fit is the log-likelihood of
#'   its data at the fit's parameters (the density of each failure's life,
#'   the survivor at each suspension), as [mlfit()] evaluates it with every
#'   parameter fixed, with the number of the fit's parameters (the
#'   threshold included) as its degrees of freedom and the number of units
#'   as `nobs`: so [AIC()] and [BIC()] can set it beside other fits. It is
#'   not the maximum: the maximum-likelihood fit of the same family has a
#'   log-likelihood at least as high.
#' @importFrom stats logLik
#' @export
logLik.mrr_fit <- function(object, ...) {
  check_no_dots(...)
  fam <- family_of(object$dist)
  par <- object$parameters
  x <- object$data$time
  event <- object$data$event
  if (fam$threshold) {
    # the life above t0 by the family without threshold; a suspension at or
    # below t0 has survived with certainty and adds nothing
    t0 <- par[["t0"]]
    keep <- event == 1 | x > t0
    x <- x[keep] - t0
    event <- event[keep]
    par <- par[setdiff(names(par), "t0")]
  }
  ll <- ml_fit_units(x, event, dist = fam$unshifted %||% fam$name, fixed = par)$loglik
  structure(ll, df = length(object$parameters), nobs = object$n, class = "logLik")
}

#' @rdname life_fit_methods
#' @importFrom stats confint
#' @export
confint.mrr_fit <- function(object, parm, level = 0.95, ...) {
  check_no_dots(...)
  stop(paste(
    "confint() needs a likelihood, which a rank-regression fit does not have;",
    "for bounds on life (and on eta, the life at p = 1 - exp(-1)) use",
    "pivotal(fit, p = ...), or fit by maximum likelihood with mlfit()"),
    call. = FALSE)
}

# ---- the methods of R's models that a life-distribution fit lacks ---------

#' @rdname life_fit_methods
#' @importFrom stats fitted
#' @export
fitted.life_fit <- function(object, ...) {
  check_no_dots(...)
  stop(paste0(
    "fitted() has no meaning for a fitted life distribution without covariates: ",
    "every unit has the same distribution; predict(fit) gives the fitted reliability ",
    "at each unit's life and quantile(fit, p) its lives"), call. = FALSE)
}

#' @rdname life_fit_methods
#' @importFrom stats residuals
#' @export
residuals.life_fit <- function(object, ...) {
  check_no_dots(...)
  stop(paste0(
    "residuals() is not defined for a maximum-likelihood life fit: a suspension's life ",
    "is not observed; -log(predict(fit)) gives the Cox-Snell residuals at the units' ",
    "lives (censored where the unit is)"), call. = FALSE)
}

#' @rdname life_fit_methods
#' @importFrom stats deviance
#' @export
deviance.life_fit <- function(object, ...) {
  check_no_dots(...)
  stop(paste0(
    "deviance() needs a saturated model, which a life-distribution fit does not have; ",
    if (inherits(object, "ml_fit")) "-2 * logLik(fit) is what AIC() and anova() compare"
    else paste("a rank-regression fit maximises no likelihood: its fit is measured by fit$r2",
               "and pivotal(); logLik(fit) is the log-likelihood at its parameters")),
    call. = FALSE)
}

#' @rdname life_fit_methods
#' @importFrom stats df.residual
#' @export
df.residual.life_fit <- function(object, ...) {
  check_no_dots(...)
  stop(paste0(
    "df.residual() is not defined for a life-distribution fit (censored units leave no ",
    "residual degrees of freedom); nobs(fit) gives the units",
    if (inherits(object, "ml_fit")) " and logLik(fit) the fitted parameters as its df"),
    call. = FALSE)
}

#' @rdname life_fit_methods
#' @param formula For `model.frame()`: a fit.
#' @importFrom stats model.frame
#' @export
model.frame.life_fit <- function(formula, ...) {
  check_no_dots(...)
  fit_model_frame(formula$call, formula$env, formula$formula)
}

# The model frame of a fit rebuilt from its call where it was made: the
# formula's, or Surv(x, event) ~ 1 for a fit of vectors.
fit_model_frame <- function(call, env, formula) {
  if (is.null(call)) stop("the fit holds no call to rebuild its data from", call. = FALSE)
  if (is.null(env)) env <- parent.frame(2L)
  if (is.null(formula)) {
    lhs <- if (is.null(call$event)) call$x else call("Surv", call$x, call$event)
    formula <- stats::as.formula(call("~", lhs, 1), env = env)
    call <- list()
  }
  # Surv() is found without attaching survival
  fenv <- new.env(parent = if (is.null(environment(formula))) env else environment(formula))
  assign("Surv", survival::Surv, envir = fenv)
  environment(formula) <- fenv
  mf <- call("model.frame", formula = formula)
  mf[[1L]] <- quote(stats::model.frame)
  for (a in c("data", "subset", "na.action", "weights")) {
    if (!is.null(call[[a]])) mf[[a]] <- call[[a]]
  }
  eval(mf, env)
}

#' @rdname life_fits
#' @param formula For `model.frame()`: fits by group.
#' @importFrom stats model.frame
#' @export
model.frame.life_fits <- function(formula, ...) {
  check_no_dots(...)
  fit_model_frame(attr(formula, "call"), attr(formula, "env"), attr(formula, "formula"))
}

#' @rdname pivotal
#' @param x For `as.data.frame()`: a result of `pivotal()`, whose bounds on
#'   life it gives as a data frame.
#' @param row.names,optional,... Not used.
#' @export
as.data.frame.mrr_pivotal <- function(x, row.names = NULL, optional = FALSE, ...) {
  check_df_dots(...)
  if (is.null(x$bounds)) {
    stop("`x` holds no bounds on life (pivotal() was run with p = NULL); see glance()",
         call. = FALSE)
  }
  out <- x$bounds
  if (is.null(attr(out, "conf"))) attr(out, "conf") <- x$conf
  if (is.null(attr(out, "method"))) attr(out, "method") <- "pivotal"
  out
}

# The times of predict(type = "reliability" | "unreliability"): `time`
# where `given`, the fit's column of `newdata`, or the fit's own lives;
# `p` and `se.fit` belong to quantiles only.
predict_times <- function(object, time, given, newdata, p, se.fit) {
  if (!is.null(p)) stop("`p` goes with type = \"quantile\"", call. = FALSE)
  if (se.fit) {
    stop(paste0("`se.fit` is given for type = \"quantile\"; bounds on reliability ",
                "come from bounds(fit, time = )"), call. = FALSE)
  }
  if (!is.null(newdata)) {
    if (given) stop("give `time` or `newdata`, not both", call. = FALSE)
    if (!is.data.frame(newdata) || !object$xname %in% names(newdata)) {
      stop(sprintf("`newdata` must be a data frame with a column `%s`", object$xname),
           call. = FALSE)
    }
    time <- newdata[[object$xname]]
  }
  if (!given && is.null(newdata)) {
    time <- object$data$time[input_rows(object)]
  } else if (!is.numeric(time)) {
    stop("`time` must be a numeric vector of lives", call. = FALSE)
  }
  time
}
