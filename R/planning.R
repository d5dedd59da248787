# Demonstration tests: units or test time to show a reliability (Weibull with
# a known shape, or pass/fail), chi-square bounds on an MTBF, and the
# fixed-duration test that shows an MTBF at given producer's and consumer's risks.

# Largest number of units a plan may need.
max_units <- 1e9

# Two vectors of one length, or one of length 1 taken for every element of the other.
recycle_pair <- function(a, b, names) {
  n <- max(length(a), length(b))
  if (!all(c(length(a), length(b)) %in% c(1L, n))) {
    stop(sprintf("`%s` and `%s` must have the same length, or one of them length 1",
                 names[1], names[2]), call. = FALSE)
  }
  list(rep_len(a, n), rep_len(b, n))
}

check_probabilities <- function(x, name) {
  if (!is.numeric(x) || !length(x) || anyNA(x) || any(!(x > 0 & x < 1))) {
    stop(sprintf("`%s` must hold numbers between 0 and 1 (both excluded)", name),
         call. = FALSE)
  }
  as.double(x)
}

check_counts <- function(x, name, what, min = 0) {
  if (!is.numeric(x) || !length(x) || anyNA(x) || any(!is.finite(x)) ||
      any(x != round(x)) || any(x < min)) {
    stop(sprintf("`%s` must hold whole numbers of %s, at least %d", name, what, min),
         call. = FALSE)
  }
  as.double(x)
}

#' Plan a test that demonstrates a reliability
#'
#' The number of units to test, or the time to test each of them, to show
#' with confidence `conf` that the reliability at the mission time `time`
#' is at least `reliability`, when the test may end with up to `failures`
#' failures. Give `units` to get the test time, or `test_time` to get the
#' units.
#'
#' **The model.** Lives are Weibull with the assumed shape `beta`
#' (`beta = 1`: exponential, a constant failure rate). A unit that shows
#' reliability \eqn{R} at `time` survives a test of length \eqn{t} with
#' probability \eqn{R_T = R^{(t/\mathrm{time})^\beta}}{R_T = R^((t / time)^beta)}.
#' The plan shows \eqn{R} when a population with reliability exactly
#' \eqn{R} passes the test (at most \eqn{f} failures among \eqn{n} units)
#' with probability at most \eqn{1 - C}:
#' \deqn{\sum_{i=0}^{f} \binom{n}{i} (1 - R_T)^i R_T^{n-i} \le 1 - C.}{sum_{i <= f} choose(n, i) (1 - R_T)^i R_T^(n - i) <= 1 - C.}
#' `units` is the smallest whole number meeting it (with \eqn{f = 0},
#' \eqn{n = \lceil \ln(1 - C) / \ln R_T \rceil}{n = ceiling(ln(1 - C) / ln R_T)});
#' `test_time` is the time at which the sum equals \eqn{1 - C}, from the beta
#' quantile that the binomial sum is. Testing longer than `time` lets fewer
#' units do, the more so the larger `beta`: the assumed shape decides how much.
#'
#' **Vectors.** Every argument may be a vector; the plan is computed for
#' every combination, one row each.
#'
#' @param reliability The reliability to demonstrate at `time`, between 0
#'   and 1.
#' @param time The mission time at which it is to be shown; positive.
#' @param conf The confidence, between 0 and 1.
#' @param beta The assumed Weibull shape; positive. 1 for the exponential.
#' @param failures The number of failures the test may have and still pass;
#'   0 (a zero-failure or "success" test) by default.
#' @param units The number of units on test (to solve for `test_time`).
#' @param test_time The time each unit is tested, in the units of `time`
#'   (to solve for `units`).
#' @return A data frame of class `"test_plan"`, one row per combination,
#'   with columns `reliability`, `time`, `conf`, `beta`, `failures`,
#'   `units` and `test_time`; the attribute `"solved"` names the column
#'   solved for. `plot()` draws the units needed against the test time.
#' @seealso [plan_attribute()] for pass/fail tests, [plan_mtbf_test()] for
#'   the MTBF, [weibayes()] to analyse the test.
#' @md
#' @examples
#' # show R = 0.95 at 1000 h with 90 % confidence, no failure allowed
#' plan_test(0.95, time = 1000, conf = 0.9, test_time = 1000)   # 45 units
#' plan_test(0.95, time = 1000, conf = 0.9, test_time = 1500, beta = c(1, 3))
#' # how long to test 20 units, with 0 or 1 failure allowed
#' plan_test(0.95, time = 1000, conf = 0.9, units = 20, failures = 0:1, beta = 2)
#'
#' plan <- plan_test(0.95, time = 1000, conf = 0.9, beta = c(1, 2, 3),
#'                   test_time = c(1000, 2000))
#' plot(plan)
#' @export
plan_test <- function(reliability, time, conf = 0.9, beta = 1, failures = 0,
                      units = NULL, test_time = NULL) {
  if (missing(reliability)) stop("`reliability` is missing", call. = FALSE)
  if (missing(time)) {
    stop(paste("`time` (the mission time) is missing; for a pass/fail test",
               "without times, use plan_attribute()"), call. = FALSE)
  }
  if (is.null(units) == is.null(test_time)) {
    stop("give one of `units` (to find the test time) or `test_time` (to find the units)",
         call. = FALSE)
  }
  grid <- expand.grid(
    reliability = check_probabilities(reliability, "reliability"),
    time = check_positive(time, "time", "times"),
    conf = check_probabilities(conf, "conf"),
    beta = check_positive(beta, "beta", "Weibull shapes"),
    failures = check_counts(failures, "failures", "failures"),
    units = if (is.null(units)) NA_real_ else check_counts(units, "units", "units", 1),
    test_time = if (is.null(test_time)) NA_real_
                else check_positive(test_time, "test_time", "test times"),
    KEEP.OUT.ATTRS = FALSE)
  # ln R_T per unit of (test_time / time)^beta
  log_r <- log(grid$reliability)
  if (is.null(units)) {
    log_rt <- log_r * (grid$test_time / grid$time)^grid$beta
    grid$units <- vapply(seq_len(nrow(grid)), function(i) {
      binomial_units(log_rt[i], grid$failures[i], grid$conf[i], sprintf(
        "`test_time` = %s is too short to show a reliability of %s at %s",
        format(grid$test_time[i]), format(grid$reliability[i]), format(grid$time[i])))
    }, numeric(1))
    solved <- "units"
  } else {
    bad <- which(grid$units <= grid$failures)
    if (length(bad)) {
      stop(sprintf("`units` (%s) must exceed `failures` (%s): a test that may fail every unit shows nothing",
                   format(grid$units[bad[1]]), format(grid$failures[bad[1]])), call. = FALSE)
    }
    log_rt <- binomial_log_survival(grid$units, grid$failures, grid$conf)
    grid$test_time <- grid$time * (log_rt / log_r)^(1 / grid$beta)
    # the binomial sum at the test time found sits at 1 - conf
    q <- -expm1(log_r * (grid$test_time / grid$time)^grid$beta)
    pass <- stats::pbinom(grid$failures, grid$units, q)
    if (!all(is.finite(grid$test_time)) ||
        any(abs(pass - (1 - grid$conf)) > 1e-8 * (1 - grid$conf))) {
      stop("the test time could not be determined to full precision", call. = FALSE)
    }
    solved <- "test_time"
  }
  structure(grid, class = c("test_plan", "data.frame"), solved = solved)
}

# The smallest n for which at most f failures in n units, each failing with
# probability 1 - exp(log_rt), happen with probability at most 1 - conf.
binomial_units <- function(log_rt, f, conf, why) {
  q <- -expm1(log_rt)
  pass <- function(n) stats::pbinom(f, n, q)
  alpha <- 1 - conf
  if (!(q > 0) || pass(max_units) > alpha) {
    stop(sprintf("no plan with at most %s units: %s",
                 format(max_units, big.mark = ",", scientific = FALSE), why), call. = FALSE)
  }
  # the zero-failure answer is a lower bound for every f
  lo <- max(f + 1, ceiling(log(alpha) / log_rt) - 1)
  if (pass(lo) <= alpha) {
    while (lo > f + 1 && pass(lo - 1) <= alpha) lo <- lo - 1
    return(lo)
  }
  hi <- lo
  while (pass(hi) > alpha) {
    lo <- hi
    hi <- min(2 * hi, max_units)
  }
  # pass(lo) > alpha >= pass(hi)
  while (hi - lo > 1) {
    mid <- floor((lo + hi) / 2)
    if (pass(mid) > alpha) lo <- mid else hi <- mid
  }
  hi
}

# ln R_T at which at most f failures among n units happen with probability
# exactly 1 - conf: the failure probability is the conf quantile of a
# Beta(f + 1, n - f).
binomial_log_survival <- function(n, f, conf) {
  ifelse(f == 0, log1p(-conf) / n,
         log1p(-stats::qbeta(conf, f + 1, n - f)))
}

#' @export
`[.test_plan` <- function(x, ...) {
  out <- NextMethod()
  if (!is.data.frame(out)) return(out)
  # a plan while it keeps all its columns, a plain data frame otherwise
  if (all(names(x) %in% names(out))) {
    attr(out, "solved") <- attr(x, "solved")
  } else {
    class(out) <- "data.frame"
  }
  out
}

#' @export
print.test_plan <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  check_no_dots(...)
  what <- if (identical(attr(x, "solved"), "units")) "units needed" else "test time needed"
  cat(sprintf("Demonstration test plan (Weibull with the shape assumed known): %s\n", what))
  cat("The test passes with at most `failures` failures; a reliability of exactly\n",
      "`reliability` at `time` passes it with probability at most 1 - conf.\n\n", sep = "")
  d <- x
  class(d) <- "data.frame"
  attr(d, "solved") <- NULL
  print(d, digits = digits, row.names = FALSE)
  invisible(x)
}

#' @describeIn plan_test The units needed against the time each is tested,
#'   one step curve per shape (and number of failures allowed) of the plan,
#'   the plan's own rows marked, the mission time dotted.
#' @param x A `"test_plan"`.
#' @param xlim The range of test times drawn; `NULL` for half the mission
#'   time to three times it, widened to the plan's test times.
#' @param main,xlab,ylab Title and axis labels; `NULL` for the defaults.
#' @param legend A position keyword of [graphics::legend()], or `FALSE`.
#' @param ... Further graphical parameters for the curves.
#' @md
#' @export
plot.test_plan <- function(x, xlim = NULL, main = NULL, xlab = "Test time per unit",
                           ylab = "Units needed", legend = "topright", ...) {
  one <- function(col) {
    v <- unique(x[[col]])
    if (length(v) != 1L) {
      stop(sprintf("plot() draws plans for one `%s`; give it a single value", col),
           call. = FALSE)
    }
    v
  }
  R <- one("reliability")
  time <- one("time")
  conf <- one("conf")
  if (is.null(xlim)) {
    xlim <- range(c(0.5 * time, 3 * time, x$test_time))
  } else {
    xlim <- check_positive(xlim, "xlim", "test times")
    if (length(xlim) != 2L || xlim[1] >= xlim[2]) {
      stop("`xlim` must be two increasing positive test times", call. = FALSE)
    }
  }
  curves <- unique(x[c("beta", "failures")])
  curves <- curves[order(curves$beta, curves$failures), , drop = FALSE]
  tt <- seq(xlim[1], xlim[2], length.out = 300L)
  n <- lapply(seq_len(nrow(curves)), function(k) {
    log_rt <- log(R) * (tt / time)^curves$beta[k]
    vapply(log_rt, binomial_units, numeric(1), f = curves$failures[k], conf = conf,
           why = "the shortest test time of `xlim` is too short; raise xlim[1]")
  })
  betas <- sort(unique(curves$beta))
  col <- fit_colours(match(curves$beta, betas))
  fails <- sort(unique(curves$failures))
  lty <- match(curves$failures, fails)
  if (is.null(main)) {
    main <- sprintf("Units to show R = %s at %s with %s %% confidence",
                    format(R), format_number(time), format(100 * conf))
  }
  graphics::plot(xlim, range(unlist(n), x$units), type = "n", log = "y",
                 main = main, xlab = xlab, ylab = "", las = 1)
  y_title_clear(ylab)
  graphics::grid(col = "grey88", lty = 1, equilogs = FALSE)
  graphics::abline(v = time, lty = 3, col = "grey40")
  for (k in seq_along(n)) {
    graphics::lines(tt, n[[k]], type = "s", col = col[k], lty = lty[k], lwd = 2, ...)
  }
  graphics::points(x$test_time, x$units, pch = 19,
                   col = fit_colours(match(x$beta, betas)))
  if (!isFALSE(legend)) {
    label <- sprintf("beta = %s%s", format(curves$beta),
                     ifelse(curves$beta == 1, " (exponential)", ""))
    if (length(fails) > 1L || fails[1] != 0) {
      label <- paste0(label, sprintf(", %s allowed", vapply(curves$failures, count_of,
                                                             character(1), what = "failure")))
    }
    graphics::legend(legend, legend = label, col = col, lty = lty, lwd = 2, bg = "white",
                     cex = 0.85, inset = 0.02)
  }
  invisible(x)
}

#' Pass/fail (attribute) demonstration tests
#'
#' `plan_attribute()` gives the number of units to test, each passing or
#' failing with no time involved, to show a reliability (a probability of
#' success) of at least `reliability` with confidence `conf` when up to
#' `failures` units may fail: the smallest \eqn{n} with
#' \eqn{\sum_{i \le f} \binom{n}{i} (1 - R)^i R^{n-i} \le 1 - C}{sum_{i <= f} choose(n, i) (1 - R)^i R^(n - i) <= 1 - C},
#' for \eqn{f = 0} the closed form \eqn{n = \lceil \ln(1 - C) / \ln R \rceil}{n = ceiling(ln(1 - C) / ln R)}
#' (0.999 at 95 % needs 2995 units).
#'
#' `attribute_bounds()` gives the exact (Clopper-Pearson) bounds on the
#' reliability after `failures` failures among `units` units, from
#' [stats::binom.test()]; `conf` is the confidence of the bound or
#' interval asked for.
#'
#' @param reliability The reliability to show, between 0 and 1.
#' @param conf The confidence, between 0 and 1.
#' @param failures The failures allowed (`plan_attribute()`) or observed
#'   (`attribute_bounds()`).
#' @param units The number of units tested.
#' @param sides `"lower"` (the default), `"upper"` or `"two"`.
#' @return `plan_attribute()`: a data frame with `reliability`, `conf`,
#'   `failures` and `units`, one row per combination of the arguments.
#'   `attribute_bounds()`: a data frame with `failures`, `units`,
#'   `estimate` (the share that passed), `lower` and `upper`.
#' @seealso [plan_test()] for tests of units run for a time.
#' @md
#' @examples
#' plan_attribute(0.999, conf = 0.95)              # 2995 units
#' plan_attribute(c(0.9, 0.95, 0.99), conf = 0.9, failures = 0:2)
#' attribute_bounds(failures = 0, units = 2995, conf = 0.95)
#' attribute_bounds(failures = c(0, 1, 3), units = 50, sides = "two")
#' @export
plan_attribute <- function(reliability, conf = 0.9, failures = 0) {
  grid <- expand.grid(
    reliability = check_probabilities(reliability, "reliability"),
    conf = check_probabilities(conf, "conf"),
    failures = check_counts(failures, "failures", "failures"),
    KEEP.OUT.ATTRS = FALSE)
  grid$units <- vapply(seq_len(nrow(grid)), function(i) {
    binomial_units(log(grid$reliability[i]), grid$failures[i], grid$conf[i],
                   "`reliability` is too close to 1")
  }, numeric(1))
  grid
}

#' @rdname plan_attribute
#' @export
attribute_bounds <- function(failures, units, conf = 0.9, sides = c("lower", "upper", "two")) {
  sides <- choose_arg(sides, "sides")
  check_conf(conf, "conf")
  failures <- check_counts(failures, "failures", "failures")
  units <- check_counts(units, "units", "units", 1)
  args <- recycle_pair(failures, units, c("failures", "units"))
  failures <- args[[1]]
  units <- args[[2]]
  n <- length(units)
  if (any(failures > units)) stop("`failures` must not exceed `units`", call. = FALSE)
  # bounds on the failure probability, turned round
  alternative <- switch(sides, lower = "less", upper = "greater", two = "two.sided")
  ci <- vapply(seq_len(n), function(i) {
    stats::binom.test(failures[i], units[i], alternative = alternative,
                      conf.level = conf)$conf.int
  }, numeric(2))
  new_data_frame(list(failures = failures, units = units, estimate = 1 - failures / units,
                      lower = 1 - ci[2, ], upper = 1 - ci[1, ]))
}

#' Bounds on an MTBF, and the test that demonstrates one
#'
#' `mtbf_bounds()` gives the chi-square bounds on the mean time between
#' failures \eqn{\theta}{theta} of an exponential life (a constant failure
#' rate) from the total time on test \eqn{T} (summed over units) and the
#' \eqn{r} failures in it: the lower bound \eqn{2T / \chi^2_{a,\,\nu}}{2 T / qchisq(a, nu)}
#' with \eqn{\nu = 2r + 2}{nu = 2r + 2} for a test stopped at a time
#' (`terminated = "time"`) or \eqn{2r} for one stopped at a failure, and
#' the upper bound \eqn{2T / \chi^2_{1-a,\,2r}}{2 T / qchisq(1 - a, 2r)}
#' (infinite without failures); \eqn{a} is `conf` for a one-sided bound and
#' \eqn{(1 + \mathrm{conf})/2}{(1 + conf) / 2} for each side of a two-sided
#' interval. The estimate is \eqn{T/r}{T / r}, `NA` without failures.
#'
#' `plan_mtbf_test()` gives the fixed-duration test that tells an MTBF of
#' `upper_mtbf` (\eqn{\theta_0}{theta0}, the MTBF the producer aims at)
#' from one of `mtbf` (\eqn{\theta_1}{theta1}, the lowest acceptable,
#' which the test demonstrates): the equipment passes when the test, of
#' total time \eqn{T}, ends with at most \eqn{c} failures. It is the
#' smallest \eqn{c} for which a \eqn{T} exists with a consumer's risk
#' \eqn{P(N \le c \mid T/\theta_1) \le}{P(N <= c | T / theta1) <=} `consumer_risk`
#' (accepting equipment with MTBF \eqn{\theta_1}{theta1}) and a producer's risk
#' \eqn{P(N > c \mid T/\theta_0) \le}{P(N > c | T / theta0) <=} `producer_risk`
#' (rejecting equipment with MTBF \eqn{\theta_0}{theta0}), \eqn{N} being
#' Poisson, and the shortest such \eqn{T}. The closer the discrimination
#' ratio \eqn{d = \theta_0/\theta_1}{d = theta0 / theta1} is to 1, the longer
#' the test.
#'
#' @param total_time Total time on test, summed over all units; positive.
#' @param failures The number of failures in it.
#' @param conf The confidence of the bound or interval, between 0 and 1.
#' @param sides `"two"` (the default), `"lower"` or `"upper"`.
#' @param terminated `"time"` or `"failure"`: how the test stopped.
#' @return `mtbf_bounds()`: a data frame with `total_time`, `failures`,
#'   `estimate`, `lower` and `upper`, one row per element of the (recycled)
#'   arguments.
#' @seealso [plan_test()] for Weibull lives with a known shape.
#' @md
#' @examples
#' mtbf_bounds(total_time = 5000, failures = 0:3, conf = 0.9, sides = "lower")
#' mtbf_bounds(total_time = 5000, failures = 4, terminated = "failure")
#'
#' # demonstrate an MTBF of 500 h against a design MTBF of 1500 h, 10 % risks
#' plan_mtbf_test(mtbf = 500, ratio = 3)
#' plan_mtbf_test(mtbf = 500, upper_mtbf = 1000, producer_risk = 0.2, consumer_risk = 0.2)
#' @export
mtbf_bounds <- function(total_time, failures, conf = 0.9, sides = c("two", "lower", "upper"),
                        terminated = c("time", "failure")) {
  sides <- choose_arg(sides, "sides")
  terminated <- choose_arg(terminated, "terminated")
  check_conf(conf, "conf")
  total_time <- check_positive(total_time, "total_time", "times")
  failures <- check_counts(failures, "failures", "failures")
  args <- recycle_pair(total_time, failures, c("total_time", "failures"))
  total_time <- args[[1]]
  r <- args[[2]]
  n <- length(r)
  if (terminated == "failure" && any(r < 1)) {
    stop("`terminated = \"failure\"` needs at least one failure", call. = FALSE)
  }
  a <- if (sides == "two") (1 + conf) / 2 else conf
  df_lower <- if (terminated == "time") 2 * r + 2 else 2 * r
  lower <- if (sides == "upper") rep(0, n) else 2 * total_time / stats::qchisq(a, df_lower)
  upper <- if (sides == "lower") rep(Inf, n)
           else ifelse(r > 0, 2 * total_time / stats::qchisq(1 - a, pmax(2 * r, 1)), Inf)
  new_data_frame(list(total_time = total_time, failures = r,
                      estimate = ifelse(r > 0, total_time / r, NA_real_),
                      lower = lower, upper = upper))
}

#' @rdname mtbf_bounds
#' @param mtbf The MTBF to demonstrate, \eqn{\theta_1}{theta1}: the lowest
#'   acceptable (the lower test MTBF).
#' @param ratio The discrimination ratio \eqn{\theta_0/\theta_1}{theta0 / theta1},
#'   above 1; or give `upper_mtbf`.
#' @param upper_mtbf The upper test MTBF \eqn{\theta_0}{theta0}, above `mtbf`.
#' @param producer_risk The chance of rejecting equipment whose MTBF is
#'   `upper_mtbf` (often called alpha).
#' @param consumer_risk The chance of accepting equipment whose MTBF is
#'   only `mtbf` (often called beta).
#' @return `plan_mtbf_test()`: a one-row data frame with `mtbf`,
#'   `upper_mtbf`, `ratio`, `test_time` (the total time on test), `failures`
#'   (the most failures with which the equipment passes; it fails at one more),
#'   `multiple` (`test_time / mtbf`), and the risks the plan has,
#'   `producer_risk` and `consumer_risk`.
#' @md
#' @export
plan_mtbf_test <- function(mtbf, ratio = NULL, upper_mtbf = NULL,
                           producer_risk = 0.1, consumer_risk = 0.1) {
  if (missing(mtbf)) stop("`mtbf` (the MTBF to demonstrate) is missing", call. = FALSE)
  theta1 <- check_positive(mtbf, "mtbf", "times")
  if (length(theta1) != 1L) stop("`mtbf` must be a single MTBF", call. = FALSE)
  if (is.null(ratio) == is.null(upper_mtbf)) {
    stop("give one of `ratio` (upper MTBF / mtbf) or `upper_mtbf`", call. = FALSE)
  }
  if (!is.null(ratio)) {
    d <- check_positive(ratio, "ratio", "ratios")
    if (length(d) != 1L || d <= 1) {
      stop("`ratio` must be a single number above 1", call. = FALSE)
    }
    theta0 <- d * theta1
  } else {
    theta0 <- check_positive(upper_mtbf, "upper_mtbf", "times")
    if (length(theta0) != 1L || theta0 <= theta1) {
      stop("`upper_mtbf` must be a single MTBF above `mtbf`", call. = FALSE)
    }
    d <- theta0 / theta1
  }
  alpha <- check_probabilities(producer_risk, "producer_risk")
  beta <- check_probabilities(consumer_risk, "consumer_risk")
  if (length(alpha) != 1L) stop("`producer_risk` must be a single number", call. = FALSE)
  if (length(beta) != 1L) stop("`consumer_risk` must be a single number", call. = FALSE)

  # P(N <= c | m) = 1 - pchisq(2 m, 2c + 2): the consumer's risk needs
  # T >= theta1 qchisq(1 - beta, 2c + 2) / 2, the producer's
  # T <= theta0 qchisq(alpha, 2c + 2) / 2; their ratio falls towards 1 as c grows
  feasible <- function(c) {
    k <- 2 * c + 2
    stats::qchisq(1 - beta, k) <= d * stats::qchisq(alpha, k)
  }
  max_c <- 1e7
  if (!feasible(max_c)) {
    stop(sprintf("no plan with at most %s failures: `ratio` is too close to 1 for these risks",
                 format(max_c, big.mark = ",", scientific = FALSE)), call. = FALSE)
  }
  lo <- -1
  hi <- 0
  while (!feasible(hi)) {
    lo <- hi
    hi <- min(max(1, 2 * hi), max_c)
  }
  while (hi - lo > 1) {
    mid <- floor((lo + hi) / 2)
    if (feasible(mid)) hi <- mid else lo <- mid
  }
  c <- hi
  T <- theta1 * stats::qchisq(1 - beta, 2 * c + 2) / 2
  consumer <- stats::ppois(c, T / theta1)
  producer <- stats::ppois(c, T / theta0, lower.tail = FALSE)
  if (abs(consumer - beta) > 1e-8 * beta || producer > alpha * (1 + 1e-8)) {
    stop("the test time could not be determined to full precision", call. = FALSE)
  }
  data.frame(mtbf = theta1, upper_mtbf = theta0, ratio = d, test_time = T, failures = c,
             multiple = T / theta1, producer_risk = producer, consumer_risk = consumer)
}

# The title of the y axis, clear of its horizontal tick labels.
y_title_clear <- function(ylab) {
  at <- graphics::axTicks(2)
  labels <- if (graphics::par("ylog")) format(at, trim = TRUE) else format(at)
  line_in <- graphics::par("mai")[2] / graphics::par("mar")[2]
  width <- max(graphics::strwidth(labels, "inches", cex = graphics::par("cex.axis"))) / line_in
  graphics::title(ylab = ylab, line = min(width + 1.3, graphics::par("mar")[2] - 0.8))
}
