# The fits with a parameter vector: the maximum-likelihood fits of
# mlfit() ("ml_fit", "theta_fit"), of a limited failure population, a
# mixture, groups of a common shape and an accelerated-life model carry
# the class "parametric_fit" after their own, and share these methods; a
# class writes its own where its object differs (vcov() of a fit on other
# coordinates, coef() of the alt_fit coefficients).

#' Methods shared by the fits with a parameter vector
#'
#' The maximum-likelihood fits, of [mlfit()] (also [theta_fit]), [lfp_fit],
#' [mixture_fit], [common_shape_fit] and [alt_fit()], are objects of class
#' `"parametric_fit"` besides their own, with these methods in common:
#' `coef()` gives the named parameters (for [mlfit()], fixed ones
#' included); `vcov()` their covariance matrix (a class may take a `scale`
#' of its own, see its page); `logLik()` the maximised log-likelihood, of
#' class `"logLik"`, with the number of fitted parameters as its degrees of
#' freedom (so `AIC()` and `BIC()` compare fits); `nobs()` the number of
#' units.
#'
#' @param object A fit of class `"parametric_fit"`.
#' @param ... Not used: an argument here is an error.
#' @return As described for each method.
#' @seealso [mlfit()], [lfp_fit], [mixture_fit], [common_shape_fit], [alt_fit()].
#' @examples
#' ml <- mlfit(Surv(distance, status) ~ 1, data = shock_absorber)
#' coef(ml)
#' logLik(ml)
#' nobs(ml)
#' AIC(ml, update(ml, dist = "lognormal"))
#' @name parametric_fit
NULL

#' @rdname parametric_fit
#' @importFrom stats coef
#' @export
coef.parametric_fit <- function(object, ...) {
  check_no_dots(...)
  object$parameters
}

#' @rdname parametric_fit
#' @importFrom stats vcov
#' @export
vcov.parametric_fit <- function(object, ...) {
  check_no_dots(...)
  object$cov
}

#' @rdname parametric_fit
#' @importFrom stats logLik
#' @export
logLik.parametric_fit <- function(object, ...) {
  check_no_dots(...)
  structure(object$loglik, df = fit_df(object), nobs = object$n, class = "logLik")
}

#' @rdname parametric_fit
#' @importFrom stats nobs
#' @export
nobs.parametric_fit <- function(object, ...) {
  check_no_dots(...)
  object$n
}

# The number of fitted parameters of a fit: the length of its working
# parameters `theta`, where its class does not count otherwise.
fit_df <- function(object) {
  if (inherits(object, "ml_fit")) return(ml_df(object))
  if (inherits(object, "theta_fit")) return(length(object$parameters))
  if (inherits(object, "alt_fit")) return(length(object$engine$theta))
  length(object$theta)
}

# The log-likelihood line of a fit's print(), with its degrees of freedom.
cat_loglik <- function(x, digits) {
  cat(sprintf("Log-likelihood: %s (df = %d)\n", format(x$loglik, digits = max(digits, 7L)),
              fit_df(x)))
}
