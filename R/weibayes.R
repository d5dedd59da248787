# weibayes(): Weibull fits with the shape known, chi-square bounds that hold with
# few or no failures, and the dependence of the conclusion on the assumed shape.

#' Weibayes: a Weibull analysis with the shape known
#'
#' With the Weibull shape \eqn{\beta}{beta} taken as known (from experience
#' with the failure mode), \eqn{t^\beta}{t^beta} is exponential with mean
#' \eqn{\theta = \eta^\beta}{theta = eta^beta}, and the data bound the
#' characteristic life \eqn{\eta}{eta}, every B-life and the reliability at
#' any time by chi-square bounds. They need no failure at all: the main use
#' is a test that ended with none.
#'
#' **Formulas.** With \eqn{r} failures among the units and
#' \eqn{T = \sum t_i^\beta}{T = sum t_i^beta} over all units, failed or
#' suspended, the estimate is \eqn{\hat\eta = (T/r)^{1/\beta}}{eta = (T / r)^(1/beta)}
#' (the maximum-likelihood estimate with \eqn{\beta}{beta} fixed) and the lower
#' bound on \eqn{\eta}{eta} at confidence \eqn{C} is
#' \deqn{\eta_L = (2T / \chi^2_{C,\,\nu})^{1/\beta},}{eta_L = (2 T / qchisq(C, nu))^(1/beta),}
#' with \eqn{\nu = 2r + 2}{nu = 2r + 2} degrees of freedom for a test that
#' stopped at a time (`terminated = "time"`, the usual case and the
#' default; conservative) and \eqn{\nu = 2r}{nu = 2r} for a test that
#' stopped at its \eqn{r}-th failure (`terminated = "failure"`; exact). The
#' upper bound uses \eqn{2r} degrees of freedom in both cases, and is
#' infinite without failures.
#'
#' **No failures.** With \eqn{r = 0} the lower bound is
#' \eqn{(T / -\ln(1 - C))^{1/\beta}}{(T / -log(1 - C))^(1/beta)}, and the
#' estimate reported is the 63.2 % lower bound, \eqn{T^{1/\beta}}{T^(1/beta)}
#' (\eqn{r} taken as 1): a conservative value, not an estimate of the
#' usual kind, and `print()` says so. `terminated = "failure"` needs a
#' failure.
#'
#' **Bounds.** `bounds(wb, p = 0.1)` bounds the B10 life and
#' `bounds(wb, time = 1000)` the reliability at 1000, one-sided lower bounds
#' at the fit's `conf` by default (`sides = "upper"` or `"two"` for the
#' others; `conf` is always the confidence of the bound or interval asked
#' for). Every B-life \eqn{t_p = \eta(-\ln(1 - p))^{1/\beta}}{tp = eta (-log(1 - p))^(1/beta)}
#' and the reliability \eqn{e^{-(t/\eta)^\beta}}{exp(-(t / eta)^beta)} grow
#' with \eqn{\eta}{eta}, so their bounds are those of \eqn{\eta}{eta}
#' carried over.
#'
#' **The assumed shape.** A `beta` of two values is a range: the result (a
#' `"weibayes_range"`) holds the fits at seven shapes spread evenly over it,
#' prints the estimate and lower bounds of each, and `plot()` draws the lower
#' bound on a B-life (or on the reliability at a time) across the range. Three or
#' more values are taken as they are.
#'
#' **Coverage.** Measured by simulation (`tools/coverage-weibayes.R` in the
#' source repository; 4000 samples per row, Weibull with \eqn{\beta = 2}{beta = 2},
#' \eqn{\eta = 100}{eta = 100}, the shape given to `weibayes()`), the share of
#' one-sided 90 % lower bounds on the B10 life at or below the true B10 life:
#'
#' | sample | `terminated` | failures (mean) | covered |
#' |---|---|---|---|
#' | n = 10, stopped at the 3rd failure | `"failure"` | 3 | 89.5 % |
#' | n = 20, stopped at the 10th failure | `"failure"` | 10 | 90.1 % |
#' | n = 10, stopped at t = 50 | `"time"` | 2.2 | 91.8 % |
#' | n = 20, stopped at t = 30 | `"time"` | 1.7 | 100.0 % |
#' | n = 20, stopped at t = 100 | `"time"` | 12.6 | 92.5 % |
#' | n = 5, stopped at t = 20 | `"time"` | 0.2 | 100.0 % |
#'
#' The binomial standard error of a row near 90 % is 0.5 %. On
#' failure-truncated samples the bound is exact; on time-truncated ones it
#' is conservative, the more so the fewer failures are expected: a sample
#' then almost never holds enough early failures to put the bound above the
#' true life.
#'
#' @param x Life values of all units, or a `Surv` object, or a formula, as
#'   for [mrr()].
#' @param event Status of each unit (1 failure, 0 suspension); `NULL`
#'   marks every unit failed.
#' @param beta The Weibull shape taken as known: one positive number, or
#'   two (a range) or more to see how the conclusion depends on it.
#' @param conf Confidence of the lower bound on `eta` shown, and the
#'   default for [bounds()]; between 0 and 1.
#' @param terminated `"time"` (the test stopped at a time, or the data come
#'   from the field) or `"failure"` (the test stopped at its last failure).
#' @inheritParams mrr
#' @param ... For the formula method, the arguments `beta`, `conf` and
#'   `terminated`; not used otherwise.
#' @return An object of class `"weibayes_fit"` (also `"life_fit"`, so
#'   `quantile()`, `predict()`, `as.data.frame()`, `nobs()` and `update()`
#'   work as for other fits), a list with
#'   \item{parameters}{`c(eta = , beta = )`; `beta` is the assumed shape.}
#'   \item{eta_lower}{the lower bound on `eta` at `conf`.}
#'   \item{conf, terminated}{as given.}
#'   \item{df}{the degrees of freedom of the lower bound.}
#'   \item{total}{\eqn{T = \sum t_i^\beta}{T = sum t_i^beta}.}
#'   \item{no_failures}{`TRUE` when the estimate is the 63.2 % lower bound.}
#'   \item{dist, line, data, order, n, failures, xname, call, env}{as in
#'     [mrr()]; `data$rank` holds the median ranks of the failures, where
#'     the plot places them.}
#'
#'   With a range of `beta`, a `"weibayes_range"` object: a list with
#'   `beta`, `fits` (one `"weibayes_fit"` per shape), `conf` and `range`
#'   (the two ends, or `NULL`). With a formula `~ group`, a `"life_fits"`
#'   object with one fit per group (see [life_fits]).
#' @seealso [plan_test()] to plan a test that shows a reliability,
#'   [mlfit()] for fits with the shape estimated.
#' @md
#' @examples
#' # a qualification test: 8 units ran 1500 h each without a failure
#' wb <- weibayes(rep(1500, 8), event = rep(0, 8), beta = 2, conf = 0.9)
#' wb
#' bounds(wb, p = 0.1)           # 90 % lower bound on the B10 life
#' bounds(wb, time = 1000)       # and on the reliability at 1000 h
#' plot(wb)
#'
#' # how the B10 bound depends on the assumed shape
#' wr <- weibayes(rep(1500, 8), event = rep(0, 8), beta = c(1.5, 3))
#' wr
#' plot(wr, p = 0.1)
#'
#' # failure mode 1 of the shock absorbers, its shape taken as 3
#' wb1 <- weibayes(Surv(distance, failure_mode == "mode_1") ~ 1,
#'                 data = shock_absorber, beta = 3)
#' bounds(wb1, p = c(0.01, 0.1), sides = "two")
#' quantile(wb1, 0.1)
#' predict(wb1, 20000)
#' @export
weibayes <- function(x, ...) UseMethod("weibayes")

#' @rdname weibayes
#' @export
weibayes.default <- function(x, event = NULL, beta, conf = 0.9,
                             terminated = c("time", "failure"), ...) {
  check_no_dots(..., formula_hint = TRUE)
  if (missing(beta)) stop_no_beta()
  call <- match.call()
  call[[1L]] <- as.name("weibayes")
  fit_vectors(weibayes_units, x, event, missing(event), substitute(x), call, parent.frame(),
              beta = beta, conf = conf, terminated = terminated)
}

#' @rdname weibayes
#' @export
weibayes.formula <- function(formula, data = NULL, subset, na.action, ...) {
  call <- match.call()
  call[[1L]] <- as.name("weibayes")
  args <- list(...)
  if (is.null(args$beta)) stop_no_beta()
  if (length(args$beta) > 1L && length(formula) == 3L && !identical(formula[[3L]], 1)) {
    stop(paste("a range of `beta` is for one sample: give a single `beta` with",
               "`~ group`, or fit the groups one at a time"), call. = FALSE)
  }
  fit_formula(weibayes_units, formula, data,
              subset = if (!missing(subset)) substitute(subset),
              na.action = if (!missing(na.action)) na.action,
              call = call, env = parent.frame(), ...)
}

stop_no_beta <- function() {
  stop("`beta` is missing: Weibayes needs the Weibull shape taken as known, e.g. beta = 2",
       call. = FALSE)
}

# The fit (or the fits over a range of shapes) of checked units in any order.
weibayes_units <- function(x, event, beta, conf = 0.9, terminated = c("time", "failure")) {
  terminated <- choose_arg(terminated, "terminated")
  check_conf(conf, "conf")
  check_positive(beta, "beta", "Weibull shapes")
  r <- sum(event)
  if (terminated == "failure" && r < 1) {
    stop(paste("`terminated = \"failure\"` needs at least one failure; a test that",
               "ended without one stopped at a time (terminated = \"time\")"), call. = FALSE)
  }
  o <- order(x, -event)
  x <- x[o]
  event <- event[o]
  if (length(beta) == 1L) return(weibayes_fit(x, event, o, beta, conf, terminated))
  span <- NULL
  if (length(beta) == 2L) {
    span <- sort(beta)
    if (span[1] == span[2]) {
      stop("`beta`: a range needs two different shapes", call. = FALSE)
    }
    beta <- seq(span[1], span[2], length.out = 7L)
  }
  fits <- lapply(beta, function(b) weibayes_fit(x, event, o, b, conf, terminated))
  structure(list(beta = as.double(beta), fits = fits, conf = conf, range = span,
                 terminated = terminated, xname = "time", call = NULL, env = NULL),
            class = "weibayes_range")
}

# The fit of sorted units with shape `beta`.
weibayes_fit <- function(x, event, o, beta, conf, terminated) {
  r <- as.integer(sum(event))
  # the sum in logs: t^beta overflows for long lives and large shapes
  log_total <- log_sum_exp(beta * log(x))
  k <- weibayes_df(r, terminated)
  log_eta <- (log_total - log(max(r, 1L))) / beta
  rank <- rep(NA_real_, length(x))
  if (r > 0L) rank[event == 1] <- medianRank(event)
  fit <- structure(list(
    dist = "weibull", parameters = c(eta = exp(log_eta), beta = beta),
    conf = conf, terminated = terminated, df = k, total = exp(log_total),
    log_total = log_total, no_failures = r == 0L,
    line = c(c0 = log_eta, c1 = 1 / beta),
    data = new_data_frame(list(time = x, event = event, rank = rank)),
    order = o, n = length(x), failures = r, xname = "time", call = NULL, env = NULL
  ), class = c("weibayes_fit", "life_fit"))
  fit$eta_lower <- weibayes_eta(fit, conf, "lower")
  fit
}

log_sum_exp <- function(v) {
  m <- max(v)
  m + log(sum(exp(v - m)))
}

# Degrees of freedom of the lower bound.
weibayes_df <- function(r, terminated) if (terminated == "time") 2 * r + 2 else 2 * r

# The bound on eta at confidence `level` on one side: eta = (2 T / chi2)^(1/beta),
# 2 T / eta^beta being chi-square with 2r (2r + 2 for the lower bound of a
# time-terminated test) degrees of freedom.
weibayes_eta <- function(fit, level, side) {
  beta <- fit$parameters[["beta"]]
  r <- fit$failures
  if (side == "lower") {
    q <- stats::qchisq(level, weibayes_df(r, fit$terminated))
  } else {
    if (r == 0L) return(Inf)
    q <- stats::qchisq(1 - level, 2 * r)
  }
  exp((log(2) + fit$log_total - log(q)) / beta)
}

#' @export
print.weibayes_fit <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  check_no_dots(...)
  beta <- x$parameters[["beta"]]
  cat(sprintf("Weibayes: two-parameter Weibull with the shape assumed known, beta = %s\n",
              format(beta, digits = digits)))
  cat_units(x)
  print.default(format(x$parameters, digits = digits), quote = FALSE)
  if (x$no_failures) {
    cat("No failures: eta is the 63.2 % lower bound (r taken as 1), not an estimate\n")
  }
  cat(sprintf("%s %% lower bound on eta: %s\n", format(100 * x$conf),
              format(x$eta_lower, digits = digits)))
  cat(weibayes_basis(x), "\n", sep = "")
  invisible(x)
}

# What the bounds assume, in a line.
weibayes_basis <- function(fit) {
  if (fit$terminated == "time") {
    sprintf("Time-terminated: chi-square bounds with 2r + 2 = %d degrees of freedom",
            as.integer(fit$df))
  } else {
    sprintf("Failure-terminated: chi-square bounds with 2r = %d degrees of freedom",
            as.integer(fit$df))
  }
}

#' @describeIn weibayes The named parameters: `eta` and the assumed `beta`.
#' @param object A `"weibayes_fit"`.
#' @md
#' @export
coef.weibayes_fit <- function(object, ...) {
  check_no_dots(...)
  object$parameters
}

#' @describeIn bounds One-sided (by default) or two-sided chi-square bounds
#'   of a Weibayes fit, on life or on reliability (see [weibayes()]).
#' @md
#' @export
bounds.weibayes_fit <- function(object, p = NULL, time = NULL, conf = object$conf,
                                sides = c("lower", "upper", "two"), ...) {
  refuse_bounds_dots(..., known = names(formals()), why = c(
    pivotal_only,
    method = "Weibayes bounds are chi-square bounds; `method` applies to maximum-likelihood fits (mlfit())",
    logit_only))
  sides <- choose_arg(sides, "sides", c("lower", "upper", "two"))
  check_conf(conf, "conf")
  check_p_or_time(p, time)
  level <- if (sides == "two") (1 + conf) / 2 else conf
  eta <- object$parameters[["eta"]]
  lower <- if (sides == "upper") 0 else weibayes_eta(object, level, "lower")
  upper <- if (sides == "lower") Inf else weibayes_eta(object, level, "upper")
  beta <- object$parameters[["beta"]]
  if (is.null(time)) {
    if (is.null(p)) p <- default_life_points
    check_unreliability(p)
    scale <- (-log1p(-p))^(1 / beta)
    out <- new_data_frame(list(p = as.double(p), estimate = eta * scale,
                               lower = lower * scale, upper = upper * scale))
  } else {
    check_positive(time, "time", "times")
    rel <- function(e) exp(-(time / e)^beta)
    out <- new_data_frame(list(time = as.double(time), estimate = rel(eta),
                               lower = rel(lower), upper = rel(upper)))
  }
  life_bounds(out, conf, "chi-square", sides)
}

#' @describeIn weibayes The probability plot: the failures (if any) at
#'   their median ranks, the suspensions as ticks along the time axis, the
#'   line of the estimate and, dashed, the one-sided lower bound at
#'   `conf`. Further arguments go to [plot.mrr_fit()].
#' @param lower `TRUE` to draw the lower bound.
#' @md
#' @export
plot.weibayes_fit <- function(x, conf = x$conf, lower = TRUE, ...) {
  if (curve_type_asked(...)) return(curve_from(environment(), sys.function(), FALSE, ...))
  b <- NULL
  if (isTRUE(lower)) {
    b <- bounds.weibayes_fit(x, p = weibayes_plot_points, conf = conf, sides = "lower")
    attr(b, "label") <- sprintf("%s %% lower bound", format(100 * conf))
  } else if (!isFALSE(lower)) {
    stop("`lower` must be TRUE or FALSE", call. = FALSE)
  }
  plot_fits(list(x), bounds = list(b), ...)
  invisible(x)
}

weibayes_plot_points <- c(0.01, 0.02, 0.05, 0.1, 0.2, 0.4, 0.632, 0.8, 0.9, 0.95, 0.99)

#' @export
lines.weibayes_fit <- function(x, ...) lines.mrr_fit(x, ...)

#' @export
print.weibayes_range <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  check_no_dots(...)
  cat("Weibayes over assumed Weibull shapes\n")
  cat_units(x$fits[[1L]])
  tab <- weibayes_table(x)
  print(tab, digits = digits, row.names = FALSE)
  cat(weibayes_basis(x$fits[[1L]]), "\n", sep = "")
  if (x$fits[[1L]]$no_failures) {
    cat("No failures: eta is the 63.2 % lower bound (r taken as 1), not an estimate\n")
  }
  invisible(x)
}

# The table printed: eta, and the lower bounds on eta and B10, per shape.
weibayes_table <- function(x) {
  conf <- format(100 * x$conf)
  rows <- lapply(x$fits, function(f) {
    c(f$parameters[["beta"]], f$parameters[["eta"]], f$eta_lower,
      bounds.weibayes_fit(f, p = 0.1, sides = "lower")$lower)
  })
  tab <- as.data.frame(do.call(rbind, rows))
  names(tab) <- c("beta", "eta", sprintf("eta %s %% lower", conf),
                  sprintf("B10 %s %% lower", conf))
  tab
}

#' @export
as.data.frame.weibayes_range <- function(x, row.names = NULL, optional = FALSE, ...) {
  check_df_dots(...)
  weibayes_table(x)
}

#' @describeIn bounds The bounds of a Weibayes fit at every shape of a
#'   range, stacked with a column `beta`.
#' @md
#' @export
bounds.weibayes_range <- function(object, ...) {
  parts <- lapply(object$fits, bounds.weibayes_fit, ...)
  out <- do.call(rbind, Map(function(b, part) cbind(beta = b, plain_bounds(part)),
                            object$beta, parts))
  rownames(out) <- NULL
  for (a in bounds_attributes) attr(out, a) <- attr(parts[[1L]], a)
  class(out) <- c("life_bounds", "data.frame")
  out
}

#' @describeIn weibayes The lower bound on the B-life at `p` (or on the
#'   reliability at `time`) against the assumed shape, at `conf`.
#' @param p,time For the plot of a range of shapes: the unreliability of the
#'   B-life bounded (by default 0.1, the B10 life), or a time at which the
#'   reliability is bounded instead.
#' @param main,xlab,ylab Title and axis labels; `NULL` for the defaults.
#' @md
#' @export
plot.weibayes_range <- function(x, p = NULL, time = NULL, conf = x$conf, main = NULL,
                                xlab = "Assumed Weibull shape (beta)", ylab = NULL, ...) {
  if (!is.null(p) && !is.null(time)) {
    stop("give either `p` (a B-life) or `time` (a reliability), not both", call. = FALSE)
  }
  if (is.null(time) && is.null(p)) p <- 0.1
  if (!is.null(p) && length(p) != 1L) stop("`p` must be a single unreliability", call. = FALSE)
  if (!is.null(time) && length(time) != 1L) stop("`time` must be a single time", call. = FALSE)
  check_conf(conf, "conf")
  first <- x$fits[[1L]]
  d <- first$data
  lower_at <- function(shapes) vapply(shapes, function(b) {
    f <- weibayes_fit(d$time, d$event, first$order, b, conf, first$terminated)
    if (is.null(time)) bounds.weibayes_fit(f, p = p, sides = "lower")$lower
    else bounds.weibayes_fit(f, time = time, sides = "lower")$lower
  }, numeric(1))
  shapes <- if (is.null(x$range)) x$beta else seq(x$range[1], x$range[2], length.out = 101L)
  bound <- lower_at(shapes)
  what <- if (is.null(time)) {
    sprintf("B%s life", format(100 * p))
  } else {
    sprintf("reliability at %s", format_number(time))
  }
  if (is.null(ylab)) ylab <- sprintf("%s %% lower bound on the %s", format(100 * conf), what)
  if (is.null(main)) main <- sprintf("Weibayes: the %s against the assumed shape", what)
  graphics::plot(shapes, bound, type = "n", main = main, xlab = xlab, ylab = "", las = 1)
  y_title_clear(ylab)
  graphics::grid(col = "grey88", lty = 1)
  graphics::lines(shapes, bound, lwd = 2, col = fit_colours(1L), ...)
  graphics::points(x$beta, if (is.null(x$range)) bound else lower_at(x$beta), pch = 19,
                   col = fit_colours(1L))
  invisible(x)
}
