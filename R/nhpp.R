# Nonhomogeneous Poisson processes of repairable systems: the power law
# (Crow-AMSAA) by maximum likelihood or by Duane's least squares, and the
# log-linear (Cox-Lewis) intensity by maximum likelihood; their bounds,
# predictions and MTBF.

#' Fit a nonhomogeneous Poisson process to repairable systems
#'
#' Fits the expected cumulative number of failures per system, \eqn{N(t)},
#' to the failures of one or several systems, each observed from 0 to its
#' own end (time-terminated at a row of status 0, or failure-terminated at
#' its last failure; see [mcf()] for the data).
#'
#' * `model = "power_law"` (Crow-AMSAA): \eqn{N(t) = \lambda t^\beta}{N(t)
#'   = lambda t^beta}, intensity \eqn{\lambda\beta t^{\beta-1}}{lambda beta
#'   t^(beta - 1)}; \eqn{\beta < 1} is reliability growth. By maximum
#'   likelihood, with \eqn{n} failures at \eqn{t_{ij}} and ends
#'   \eqn{T_i}, \eqn{\hat\lambda = n / \sum_i T_i^{\hat\beta}}{lambda = n /
#'   sum(T_i^beta)} and \eqn{\hat\beta}{beta} solves \eqn{n/\beta +
#'   \sum \ln t_{ij} = n \sum_i T_i^\beta \ln T_i / \sum_i
#'   T_i^\beta}{n / beta + sum(ln t_ij) = n sum(T_i^beta ln T_i) /
#'   sum(T_i^beta)}; for systems with one common end \eqn{T}, \eqn{\hat\beta
#'   = n / \sum \ln(T / t_{ij})}{beta = n / sum(ln(T / t_ij))}.
#' * `model = "log_linear"` (Cox-Lewis): intensity \eqn{\exp(g_0 + g_1
#'   t)}{exp(g0 + g1 t)}, by maximum likelihood.
#' * `method = "duane"`: Duane's fit, the least-squares line of the log of
#'   the cumulative MTBF, \eqn{t / \hat M(t)}{t / M(t)} at each failure
#'   time (\eqn{\hat M}{M} the [mcf()]; \eqn{t_i / i} for one system), on
#'   \eqn{\ln t}{ln t}: cumulative MTBF \eqn{= t^\alpha / A}, reported as
#'   the power law with \eqn{\lambda = A}{lambda = A}, \eqn{\beta = 1 -
#'   \alpha}{beta = 1 - alpha}. It has no likelihood: its predictions and
#'   MTBF carry no bounds.
#'
#' A fit whose likelihood has no finite maximum (all failures at the end,
#' say) is an error.
#'
#' @inheritParams mcf
#' @param model `"power_law"` or `"log_linear"`.
#' @param method `"ml"` or `"duane"` (the power law only).
#' @return An object of class `"nhpp"`, or for `~ group` of class
#'   `"nhpp_fits"`, one fit per group. Methods: `print()`, [coef()]
#'   (`beta`, `lambda`; or `g0`, `g1`), [summary.nhpp()] (with the unbiased
#'   beta), [logLik()], [vcov()], [confint.nhpp()] (Fisher, or Crow's
#'   chi-square bounds on beta), [predict.nhpp()] (expected cumulative
#'   failures per system), [mtbf()], [time_to_mtbf()], [cvm_test()],
#'   [plot.nhpp()] and `autoplot()`.
#' @references L. H. Crow, Reliability analysis for complex, repairable
#'   systems, in *Reliability and Biometry*, SIAM, 1974, 379-410.
#'   *MIL-HDBK-189C, Reliability Growth Management*, Department of Defense,
#'   2011. D. R. Cox and P. A. W. Lewis, *The Statistical Analysis of
#'   Series of Events*, Methuen, 1966. J. T. Duane, Learning curve approach
#'   to reliability monitoring, *IEEE Transactions on Aerospace* 2,
#'   563-566, 1964.
#' @examples
#' # one system in a growth test, failure-terminated at its tenth failure
#' growth <- data.frame(hours = c(10400, 26900, 43400, 66400, 89400, 130400,
#'                                163400, 232000, 242000, 340700), status = 1)
#' f <- nhpp(Surv(hours, status) ~ 1, data = growth)
#' summary(f)
#' nhpp(Surv(hours, status) ~ 1, data = growth, method = "duane")
#' mtbf(f, time = 340700)
#' # a fleet, by design
#' nhpp(Surv(time, status) ~ design, data = pump_repairs, id = pump)
#' @export
nhpp <- function(formula, data = NULL, id, model = c("power_law", "log_linear"),
                 method = c("ml", "duane"), ...) {
  check_no_dots(...)
  model <- choose_arg(model, "model")
  method <- choose_arg(method, "method")
  if (method == "duane" && model != "power_law") {
    stop("`method = \"duane\"` fits the power law only: use model = \"power_law\"", call. = FALSE)
  }
  rd <- read_recurrent(formula, data, if (missing(id)) NULL else substitute(id),
                       env = parent.frame())
  call <- match.call()
  parts <- recurrent_groups(rd)
  current <- 0L
  fits <- withCallingHandlers(
    lapply(seq_along(parts), function(k) {
      current <<- k
      f <- nhpp_fit(parts[[k]], model, method)
      f$call <- call
      f$xname <- mcf_time_label(formula)
      f
    }),
    error = function(e) {
      if (current > 0L && !is.null(rd$gname)) {
        e$message <- paste0(group_prefix(rd$gname, names(parts)[current]), conditionMessage(e))
        current <<- 0L
        stop(e)
      }
    })
  if (is.null(rd$gname)) return(fits[[1L]])
  structure(stats::setNames(fits, names(parts)), gname = rd$gname, call = call,
            class = "nhpp_fits")
}

nhpp_fit <- function(s, model, method) {
  n <- length(s$time)
  if (n < 2L) {
    stop(sprintf("the systems have %s; an NHPP fit needs at least 2", count_of(n, "failure")),
         call. = FALSE)
  }
  if (any(s$time <= 0)) {
    stop(sprintf("failure times must be positive for an NHPP fit (%s)",
                 positions(s$rows[s$time <= 0])), call. = FALSE)
  }
  fit <- switch(paste(model, method),
                "power_law ml" = power_law_ml(s),
                "power_law duane" = power_law_duane(s),
                "log_linear ml" = log_linear_ml(s))
  structure(c(fit, list(model = model, method = method, n = n, systems = s)), class = "nhpp")
}

# ---- the power law --------------------------------------------------------

# The MLE of beta: the root of the profile score, decreasing in beta, from
# +Inf at 0 to sum(ln t) - n max(ln T) at Inf.
power_law_ml <- function(s) {
  n <- length(s$time)
  lt <- log(s$time)
  # a system that ends at 0 adds nothing: T^beta = 0
  lT <- log(s$end[s$end > 0])
  s1 <- sum(lt)
  top <- max(lT)
  if (all(lt == top)) {
    stop("all failures are at the end of observation: the power law has no finite maximum",
         call. = FALSE)
  }
  weighted <- function(beta) {
    w <- exp(beta * (lT - top))
    list(w = w, mean = sum(w * lT) / sum(w))
  }
  score <- function(lb) {
    b <- exp(lb)
    n / b + s1 - n * weighted(b)$mean
  }
  if (length(unique(lT)) == 1L) {
    beta <- n / sum(lT[1L] - lt)
  } else {
    lo <- log(n / sum(top - lt)) - 1
    hi <- lo + 2
    while (score(lo) < 0) lo <- lo - 2
    while (score(hi) > 0) {
      hi <- hi + 2
      if (hi > 20) stop("the power law has no finite maximum: beta runs off", call. = FALSE)
    }
    r <- stats::uniroot(score, c(lo, hi), tol = 1e-13, maxiter = 1000L)
    beta <- exp(r$root)
    # the root is a maximum: the score changes sign across it
    if (!(abs(r$f.root) <= 1e-8 * n / beta + 1e-10)) {
      stop("the power-law fit did not converge", call. = FALSE)
    }
  }
  w <- weighted(beta)
  sw <- sum(w$w)
  log_lambda <- log(n) - beta * top - log(sw)
  lambda <- exp(log_lambda)
  # the observed information in (beta, lambda)
  sTL <- exp(beta * top) * sum(w$w * lT)
  sTL2 <- exp(beta * top) * sum(w$w * lT^2)
  info <- matrix(c(n / beta^2 + lambda * sTL2, sTL, sTL, n / lambda^2), 2L,
                 dimnames = list(c("beta", "lambda"), c("beta", "lambda")))
  cov <- solve_info(info)
  loglik <- n * log_lambda + n * log(beta) + (beta - 1) * s1 - n
  list(coef = c(beta = beta, lambda = lambda), cov = cov, loglik = loglik)
}

solve_info <- function(info) {
  cov <- tryCatch(solve(info), error = function(e) NULL)
  if (is.null(cov) || any(!is.finite(cov)) || any(diag(cov) <= 0)) {
    stop("the information matrix of the fit is singular: no standard errors", call. = FALSE)
  }
  dimnames(cov) <- dimnames(info)
  cov
}

# Duane's least squares on the MCF's points.
power_law_duane <- function(s) {
  mo <- mcf_moments(s$time, s$system, s$end)
  if (length(mo$time) < 2L) {
    stop("Duane's fit needs failures at two times or more", call. = FALSE)
  }
  x <- log(mo$time)
  y <- log(mo$time / mo$mcf)
  ls <- stats::lm.fit(cbind(1, x), y)
  alpha <- unname(ls$coefficients[2L])
  A <- exp(-unname(ls$coefficients[1L]))
  list(coef = c(beta = 1 - alpha, lambda = A), cov = NULL, loglik = NA_real_,
       duane = c(A = A, alpha = alpha))
}

# ---- the log-linear intensity -------------------------------------------

# I_k(x) = integral over s in [0, 1] of s^k exp(x s), k = 0, 1, 2, times
# exp(-scale): a series near 0, closed forms elsewhere.
exp_moments <- function(x, scale) {
  out <- matrix(0, length(x), 3L)
  near <- abs(x) <= 2
  if (any(near)) {
    xn <- x[near]
    j <- 0:40
    pw <- outer(xn, j, "^") / rep(factorial(j), each = length(xn))
    for (k in 0:2) out[near, k + 1L] <- (pw %*% (1 / (k + j + 1))) * exp(-scale)
  }
  far <- !near
  if (any(far)) {
    xf <- x[far]
    e <- exp(xf - scale)
    c0 <- exp(-scale)
    out[far, 1L] <- (e - c0) / xf
    out[far, 2L] <- (e * (xf - 1) + c0) / xf^2
    out[far, 3L] <- (e * (xf^2 - 2 * xf + 2) - 2 * c0) / xf^3
  }
  out
}

# ln I_0(x), the log of (exp(x) - 1) / x.
log_exp_mean <- function(x) {
  ifelse(abs(x) <= 2, log(exp_moments(pmin(pmax(x, -2), 2), 0)[, 1L]),
         ifelse(x > 0, x + log1p(-exp(-abs(x))) - log(abs(x)),
                log1p(-exp(-abs(x))) - log(abs(x))))
}

# The sums over the systems of the integrals of u^k exp(g1 u) over [0, T_i],
# k = 0, 1, 2, all times exp(-scale), and the scale.
log_linear_sums <- function(g1, end) {
  x <- g1 * end
  scale <- max(0, x)
  m <- exp_moments(x, scale)
  list(h = c(sum(end * m[, 1L]), sum(end^2 * m[, 2L]), sum(end^3 * m[, 3L])), scale = scale)
}

log_linear_ml <- function(s) {
  n <- length(s$time)
  st <- sum(s$time)
  top <- max(s$end)
  score <- function(r) {
    h <- log_linear_sums(r / top, s$end)$h
    (st - n * h[2L] / h[1L]) / top
  }
  lo <- -1
  hi <- 1
  while (score(lo) < 0) {
    lo <- 2 * lo
    if (lo < -700) stop("the log-linear intensity has no finite maximum: g1 runs to -Inf",
                        call. = FALSE)
  }
  while (score(hi) > 0) {
    hi <- 2 * hi
    if (hi > 700) stop("the log-linear intensity has no finite maximum: g1 runs to +Inf",
                       call. = FALSE)
  }
  r <- stats::uniroot(score, c(lo, hi), tol = 1e-14, maxiter = 1000L)
  if (!(abs(r$f.root) <= 1e-8 * n)) stop("the log-linear fit did not converge", call. = FALSE)
  g1 <- r$root / top
  hs <- log_linear_sums(g1, s$end)
  h <- hs$h
  g0 <- log(n) - hs$scale - log(h[1L])
  info <- matrix(c(n, n * h[2L] / h[1L], n * h[2L] / h[1L], n * h[3L] / h[1L]), 2L,
                 dimnames = list(c("g0", "g1"), c("g0", "g1")))
  cov <- solve_info(info)
  loglik <- n * g0 + g1 * st - n
  list(coef = c(g0 = g0, g1 = g1), cov = cov, loglik = loglik)
}

# ---- values of a fit --------------------------------------------------------

# ln N(t), ln of the instantaneous and of the cumulative MTBF at t, each
# with its gradient in the coefficients (rows: times).
nhpp_values <- function(fit, t, what = c("events", "instantaneous", "cumulative")) {
  what <- match.arg(what)
  cf <- fit$coef
  lt <- log(t)
  if (fit$model == "power_law") {
    b <- cf[["beta"]]
    l <- cf[["lambda"]]
    v <- switch(what,
      events = list(log(l) + b * lt, cbind(lt, 1 / l)),
      instantaneous = list(-(log(l) + log(b) + (b - 1) * lt), cbind(-(1 / b + lt), -1 / l)),
      cumulative = list((1 - b) * lt - log(l), cbind(-lt, -1 / l)))
  } else {
    g0 <- cf[["g0"]]
    g1 <- cf[["g1"]]
    x <- g1 * t
    lN <- g0 + lt + log_exp_mean(x)
    m <- exp_moments(x, 0)
    dN <- cbind(1, t * m[, 2L] / m[, 1L])
    v <- switch(what,
      events = list(lN, dN),
      instantaneous = list(-(g0 + g1 * t), cbind(-1, -t)),
      cumulative = list(lt - lN, -dN))
  }
  list(value = v[[1L]], grad = unname(v[[2L]]))
}

# The estimate and Fisher (delta-method, log-scale) bounds of a positive
# value of the fit.
fisher_values <- function(fit, t, what, conf) {
  v <- nhpp_values(fit, t, what)
  est <- exp(v$value)
  if (is.null(fit$cov)) return(list(est = est, lower = NA_real_ * est, upper = NA_real_ * est))
  se <- sqrt(rowSums((v$grad %*% fit$cov) * v$grad))
  z <- stats::qnorm((1 + conf) / 2)
  list(est = est, lower = exp(v$value - z * se), upper = exp(v$value + z * se))
}

#' Expected cumulative failures per system of an NHPP fit
#'
#' @param object An [nhpp()] fit.
#' @param time Positive times.
#' @param conf Confidence level of the two-sided Fisher bounds (on the log
#'   scale; none for Duane's fit).
#' @param ... Not used.
#' @return A data frame with `time`, `events` (the expected cumulative
#'   number of failures of one system by `time`), `lower`, `upper` (and the
#'   group first, for a fit by group).
#' @examples
#' f <- nhpp(Surv(time, status) ~ 1, data = pump_repairs, id = pump)
#' predict(f, time = c(365, 730))
#' @export
predict.nhpp <- function(object, time, conf = 0.9, ...) {
  check_no_dots(...)
  check_conf(conf, "conf")
  time <- check_times(time, positive = TRUE)
  v <- fisher_values(object, time, "events", conf)
  data.frame(time = time, events = v$est, lower = v$lower, upper = v$upper)
}

#' MTBF of an NHPP fit
#'
#' `mtbf()` gives the instantaneous MTBF, \eqn{1 / \nu(t)}{1 / nu(t)} (the
#' reciprocal of the intensity), and the cumulative MTBF, \eqn{t /
#' N(t)}, at given times, each with two-sided Fisher bounds (on the log
#' scale). `time_to_mtbf()` gives the time at which the MTBF reaches a
#' target, with Fisher bounds: for the power law \eqn{t = (\lambda \beta
#' m)^{1/(1-\beta)}}{t = (lambda beta m)^(1 / (1 - beta))} (instantaneous)
#' or \eqn{(\lambda m)^{1/(1-\beta)}}{(lambda m)^(1 / (1 - beta))}
#' (cumulative), for the log-linear intensity \eqn{t = -(g_0 + \ln m) /
#' g_1}{t = -(g0 + ln m) / g1} (instantaneous only). A target that the
#' fitted MTBF never reaches (no growth) is an error.
#'
#' @param fit An [nhpp()] fit (or fits by group).
#' @param time Positive times.
#' @param target Target MTBF values, positive.
#' @param type `"instantaneous"` or `"cumulative"`.
#' @param conf Confidence level of the bounds (none for Duane's fit).
#' @return `mtbf()`: a data frame with `time`, `instantaneous`,
#'   `inst_lower`, `inst_upper`, `cumulative`, `cum_lower`, `cum_upper`.
#'   `time_to_mtbf()`: a data frame with `target`, `time`, `lower`,
#'   `upper`. For fits by group the group comes first.
#' @examples
#' growth <- data.frame(hours = c(10400, 26900, 43400, 66400, 89400, 130400,
#'                                163400, 232000, 242000, 340700), status = 1)
#' f <- nhpp(Surv(hours, status) ~ 1, data = growth)
#' mtbf(f, time = c(100000, 340700))
#' time_to_mtbf(f, target = 60000)
#' @export
mtbf <- function(fit, time, conf = 0.9) {
  if (inherits(fit, "nhpp_fits")) return(over_nhpp(fit, mtbf, time = time, conf = conf))
  check_nhpp(fit)
  check_conf(conf, "conf")
  time <- check_times(time, positive = TRUE)
  a <- fisher_values(fit, time, "instantaneous", conf)
  b <- fisher_values(fit, time, "cumulative", conf)
  data.frame(time = time, instantaneous = a$est, inst_lower = a$lower, inst_upper = a$upper,
             cumulative = b$est, cum_lower = b$lower, cum_upper = b$upper)
}

#' @rdname mtbf
#' @export
time_to_mtbf <- function(fit, target, type = c("instantaneous", "cumulative"), conf = 0.9) {
  if (inherits(fit, "nhpp_fits")) {
    return(over_nhpp(fit, time_to_mtbf, target = target, type = type, conf = conf))
  }
  check_nhpp(fit)
  check_conf(conf, "conf")
  type <- choose_arg(type, "type")
  target <- check_times(target, "target", positive = TRUE)
  cf <- fit$coef
  lm <- log(target)
  if (fit$model == "power_law") {
    b <- cf[["beta"]]
    l <- cf[["lambda"]]
    if (!(b < 1)) {
      stop(sprintf("beta = %s is not below 1: the fitted MTBF does not grow, so it reaches no target",
                   format(signif(b, 5))), call. = FALSE)
    }
    inner <- log(l) + lm + if (type == "instantaneous") log(b) else 0
    lt <- inner / (1 - b)
    # gradient of ln t in (beta, lambda)
    db <- (if (type == "instantaneous") 1 / b else 0) / (1 - b) + inner / (1 - b)^2
    grad <- cbind(db, 1 / (l * (1 - b)))
  } else {
    if (type == "cumulative") {
      stop("time_to_mtbf() of the log-linear intensity takes type = \"instantaneous\"",
           call. = FALSE)
    }
    g0 <- cf[["g0"]]
    g1 <- cf[["g1"]]
    if (!(g1 < 0)) {
      stop(sprintf("g1 = %s is not below 0: the fitted MTBF does not grow, so it reaches no target",
                   format(signif(g1, 5))), call. = FALSE)
    }
    t <- -(g0 + lm) / g1
    if (any(t <= 0)) {
      bad <- which(t <= 0)
      stop(sprintf("`target` is reached before time 0 (%s): the MTBF at 0 is already %s",
                   positions(bad), format(signif(exp(-g0), 5))), call. = FALSE)
    }
    lt <- log(t)
    grad <- cbind(-1 / (g1 * t), (g0 + lm) / (g1^2 * t))
  }
  est <- exp(lt)
  if (is.null(fit$cov)) {
    lower <- upper <- NA_real_ * est
  } else {
    se <- sqrt(rowSums((grad %*% fit$cov) * grad))
    z <- stats::qnorm((1 + conf) / 2)
    lower <- exp(lt - z * se)
    upper <- exp(lt + z * se)
  }
  data.frame(target = target, time = est, lower = lower, upper = upper)
}

check_nhpp <- function(fit) {
  if (!inherits(fit, "nhpp")) stop("`fit` must be an nhpp() fit", call. = FALSE)
}

# A function of one fit over the fits of the groups, its tables bound with
# the group first.
over_nhpp <- function(fits, f, ...) {
  tabs <- lapply(unclass(fits), function(x) {
    t <- f(x, ...)
    attr(t, "end") <- NULL
    t
  })
  bind_groups(tabs, attr(fits, "gname"))
}

#' @export
predict.nhpp_fits <- function(object, time, conf = 0.9, ...) {
  over_nhpp(object, stats::predict, time = time, conf = conf, ...)
}

# ---- methods --------------------------------------------------------------

nhpp_label <- function(x) {
  if (x$model == "log_linear") return("Log-linear (Cox-Lewis) NHPP, maximum likelihood")
  if (x$method == "duane") return("Power law, Duane's least squares")
  "Power law (Crow-AMSAA) NHPP, maximum likelihood"
}

systems_line <- function(s) {
  ft <- sum(s$terminated == "failure")
  sprintf("%s, %s; %s", count_of(length(s$end), "system"), count_of(length(s$time), "failure"),
          if (ft == length(s$end)) "failure-terminated"
          else if (ft == 0) "time-terminated" else sprintf("%d failure-terminated", ft))
}

#' @export
print.nhpp <- function(x, ...) {
  check_no_dots(...)
  cat(nhpp_label(x), "\n", sep = "")
  cat(systems_line(x$systems), "\n", sep = "")
  cf <- x$coef
  if (x$method == "duane") {
    cat(sprintf("A = %s, alpha = %s (cumulative MTBF = t^alpha / A)\n",
                format(signif(x$duane[["A"]], 6)), format(signif(x$duane[["alpha"]], 6))))
  }
  cat(paste(sprintf("%s = %s", names(cf), format_number(cf, 6L)), collapse = ", "), "\n", sep = "")
  if (x$method == "ml") cat(sprintf("log-likelihood %s\n", format(signif(x$loglik, 7))))
  invisible(x)
}

#' @export
print.nhpp_fits <- function(x, ...) {
  check_no_dots(...)
  print_by_group(unclass(x), attr(x, "gname"))
  invisible(x)
}

#' @export
coef.nhpp <- function(object, ...) {
  check_no_dots(...)
  object$coef
}

#' @export
coef.nhpp_fits <- function(object, ...) {
  check_no_dots(...)
  t(vapply(unclass(object), function(f) f$coef, object[[1L]]$coef))
}

need_ml <- function(object, what) {
  if (object$method != "ml") {
    stop(sprintf(paste0("%s needs a likelihood, which Duane's least-squares fit does not have; ",
                        "fit with method = \"ml\""), what), call. = FALSE)
  }
}

#' @export
vcov.nhpp <- function(object, ...) {
  check_no_dots(...)
  need_ml(object, "vcov()")
  object$cov
}

#' @export
logLik.nhpp <- function(object, ...) {
  check_no_dots(...)
  need_ml(object, "logLik()")
  structure(object$loglik, df = 2L, nobs = object$n, class = "logLik")
}

#' Confidence bounds on the parameters of an NHPP fit
#'
#' `method = "fisher"`: Wald bounds from the observed information, on the
#' log scale for `beta` and `lambda` (which stay positive), on the natural
#' scale for `g0` and `g1`. `method = "chisq"`: Crow's bounds on `beta`
#' of the power law, exact given the number of failures: for one system,
#' or several systems with one common end, all time-terminated, \eqn{2 n
#' \beta / \hat\beta}{2 n beta / betahat} is chi-square with \eqn{2n}
#' degrees of freedom, \eqn{2(n-1)} for one failure-terminated system.
#'
#' @param object An [nhpp()] fit by maximum likelihood.
#' @param parm Names of parameters; all by default (`"beta"` for `method =
#'   "chisq"`).
#' @param level Confidence level of the two-sided bounds.
#' @param method `"fisher"` or `"chisq"`.
#' @param ... Not used.
#' @return A matrix, one row per parameter.
#' @examples
#' growth <- data.frame(hours = c(10400, 26900, 43400, 66400, 89400, 130400,
#'                                163400, 232000, 242000, 340700), status = 1)
#' f <- nhpp(Surv(hours, status) ~ 1, data = growth)
#' confint(f, level = 0.9)
#' confint(f, level = 0.9, method = "chisq")
#' @export
confint.nhpp <- function(object, parm, level = 0.95, method = c("fisher", "chisq"), ...) {
  check_no_dots(...)
  need_ml(object, "confint()")
  check_conf(level, "level")
  method <- choose_arg(method, "method")
  cf <- object$coef
  if (missing(parm)) parm <- if (method == "chisq") "beta" else names(cf)
  if (!is.character(parm) || !all(parm %in% names(cf))) {
    stop(sprintf("`parm` must name parameters of the fit: %s",
                 paste(names(cf), collapse = ", ")), call. = FALSE)
  }
  a <- (1 - level) / 2
  pct <- paste(format(100 * c(a, 1 - a), trim = TRUE, scientific = FALSE, digits = 3), "%")
  out <- matrix(NA_real_, length(parm), 2L, dimnames = list(parm, pct))
  if (method == "chisq") {
    if (object$model != "power_law" || !identical(parm, "beta")) {
      stop("Crow's chi-square bounds are on beta of the power law: use parm = \"beta\"",
           call. = FALSE)
    }
    df <- chisq_df(object)
    out[1L, ] <- cf[["beta"]] * stats::qchisq(c(a, 1 - a), df) / (2 * object$n)
    return(out)
  }
  z <- stats::qnorm(1 - a)
  se <- sqrt(diag(object$cov))[parm]
  for (p in parm) {
    if (p %in% c("beta", "lambda")) {
      out[p, ] <- cf[[p]] * exp(c(-1, 1) * z * se[[p]] / cf[[p]])
    } else {
      out[p, ] <- cf[[p]] + c(-1, 1) * z * se[[p]]
    }
  }
  out
}

#' @export
confint.nhpp_fits <- function(object, parm, level = 0.95, method = c("fisher", "chisq"), ...) {
  check_no_dots(...)
  all_parm <- missing(parm)
  lapply(unclass(object), function(f) {
    if (all_parm) confint(f, level = level, method = method)
    else confint(f, parm, level = level, method = method)
  })
}

# The degrees of freedom of 2 n beta / betahat, where the closed form holds.
chisq_df <- function(fit, quiet = FALSE) {
  s <- fit$systems
  n <- fit$n
  if (length(s$end) == 1L) {
    return(if (s$terminated == "failure") 2 * (n - 1) else 2 * n)
  }
  if (length(unique(s$end)) == 1L && all(s$terminated == "time")) return(2 * n)
  if (quiet) return(NA_real_)
  stop(paste("Crow's chi-square bounds need one system, or several time-terminated systems",
             "with one common end; use method = \"fisher\""), call. = FALSE)
}

#' Summary of an NHPP fit
#'
#' The coefficients with their standard errors and, for the power law
#' where it holds (see [confint.nhpp()]), the unbiased estimate of beta
#' (MIL-HDBK-189): \eqn{(n-1)\hat\beta/n}{(n - 1) betahat / n}
#' time-terminated, \eqn{(n-2)\hat\beta/n}{(n - 2) betahat / n} for one
#' failure-terminated system; and for one system the Cramér-von Mises test
#' of the power law ([cvm_test()]).
#'
#' @param object An [nhpp()] fit.
#' @param ... Not used.
#' @return An object of class `"summary.nhpp"`: `coefficients` (a matrix
#'   with `estimate` and `se`), `beta_unbiased` (or `NA`), `cvm` (or
#'   `NULL`), and the fit's description.
#' @examples
#' growth <- data.frame(hours = c(10400, 26900, 43400, 66400, 89400, 130400,
#'                                163400, 232000, 242000, 340700), status = 1)
#' summary(nhpp(Surv(hours, status) ~ 1, data = growth))
#' @export
summary.nhpp <- function(object, ...) {
  check_no_dots(...)
  cf <- object$coef
  se <- if (is.null(object$cov)) NA_real_ * cf else sqrt(diag(object$cov))
  tab <- cbind(estimate = cf, se = se)
  unbiased <- NA_real_
  gof <- NULL
  if (object$model == "power_law" && object$method == "ml") {
    df <- chisq_df(object, quiet = TRUE)
    # 2 n beta / betahat is chi-square on df, so E(betahat) = 2 n beta / (df - 2)
    if (!is.na(df) && df > 2) unbiased <- cf[["beta"]] * (df - 2) / (2 * object$n)
    if (length(object$systems$end) == 1L) {
      gof <- tryCatch(cvm_test(object), error = function(e) NULL)
    }
  }
  structure(list(coefficients = tab, beta_unbiased = unbiased, cvm = gof,
                 label = nhpp_label(object), systems = systems_line(object$systems),
                 loglik = object$loglik),
            class = "summary.nhpp")
}

#' @export
print.summary.nhpp <- function(x, ...) {
  check_no_dots(...)
  cat(x$label, "\n", x$systems, "\n", sep = "")
  tab <- x$coefficients
  shown <- data.frame(estimate = format_number(tab[, "estimate"], 6L),
                      se = format_number(tab[, "se"], 5L), row.names = rownames(tab))
  print(shown)
  if (!is.na(x$beta_unbiased)) {
    cat(sprintf("unbiased beta: %s\n", format(signif(x$beta_unbiased, 6))))
  }
  if (!is.na(x$loglik)) cat(sprintf("log-likelihood %s\n", format(signif(x$loglik, 7))))
  if (!is.null(x$cvm)) {
    cat("\n")
    print(x$cvm)
  }
  invisible(x)
}

#' @export
summary.nhpp_fits <- function(object, ...) {
  structure(lapply(unclass(object), summary, ...), gname = attr(object, "gname"),
            class = "summary.nhpp_fits")
}

#' @export
print.summary.nhpp_fits <- function(x, ...) {
  check_no_dots(...)
  print_by_group(unclass(x), attr(x, "gname"))
  invisible(x)
}
