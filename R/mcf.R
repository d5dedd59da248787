# The mean cumulative function of repairable systems: Nelson's estimator
# with the Lawless-Nadeau (robust) variance, the difference of two MCFs and
# the test of equal MCFs.

#' Mean cumulative function of repairable systems
#'
#' Nelson's nonparametric estimate of the mean cumulative number of
#' failures (repairs) per system, with the Lawless-Nadeau standard error,
#' which does not assume Poisson counts.
#'
#' The data are one row per event: `Surv(time, status)` with status 1 for a
#' failure or repair at `time` and 0 for the end of that system's
#' observation, and `id` naming the system. A system whose last row is a
#' failure is observed up to that failure (failure-terminated). A single
#' system needs no `id`. Several repairs of one system at one time are
#' separate rows.
#'
#' At each distinct failure time \eqn{u}, with \eqn{d(u)} failures and
#' \eqn{Y(u)} systems still observed (ending at or after \eqn{u}), the
#' estimate is \eqn{\hat M(t) = \sum_{u \le t} d(u) / Y(u)}{M(t) = sum over
#' u <= t of d(u) / Y(u)}. Its variance is
#' \deqn{\sum_i \Bigl(\sum_{u \le t} \frac{\delta_i(u)}{Y(u)}
#'   \bigl(d_i(u) - d(u)/Y(u)\bigr)\Bigr)^2,}{sum over systems i of
#'   (sum over u <= t of delta_i(u) / Y(u) (d_i(u) - d(u) / Y(u)))^2,}
#' \eqn{\delta_i(u)} being 1 while system \eqn{i} is observed and
#' \eqn{d_i(u)} its failures at \eqn{u} (Lawless and Nadeau, 1995). The
#' bounds are \eqn{\hat M \exp(\pm z\,se/\hat M)}{M exp(+-z se / M)}
#' (`method = "log"`, they stay positive) or \eqn{\hat M \pm z\,se}{M +-
#' z se} (`"normal"`). The computation is one pass over the sorted events,
#' linear in their number after the sort.
#'
#' @param formula `Surv(time, status) ~ 1`, or `~ group` for one MCF per
#'   group (a system belongs to one group).
#' @param data A data frame.
#' @param id The system of each row, a column of `data` by its bare name
#'   (or as a string), or a vector along the rows; may be left out for a
#'   single system.
#' @param conf Confidence level of the two-sided pointwise bounds.
#' @param method `"log"` or `"normal"` bounds.
#' @param ... Not used; a named argument here is an error.
#' @return An object of class `"mcf"`; [as.data.frame()] gives one row per
#'   failure time (and group): `time`, `events` (failures at that time),
#'   `at_risk` (systems observed), `mcf`, `se`, `lower`, `upper`.
#'   [predict.mcf()] reads the step function at any time, [plot.mcf()] and
#'   `autoplot()` draw it, [mcf_diff()] compares two groups.
#' @references W. Nelson, *Recurrent Events Data Analysis for Product
#'   Repairs, Disease Recurrences, and Other Applications*, SIAM, 2003.
#'   J. F. Lawless and C. Nadeau, Some simple robust methods for the
#'   analysis of recurrent events, *Technometrics* 37, 158-168, 1995.
#' @examples
#' m <- mcf(Surv(time, status) ~ 1, data = pump_repairs, id = pump)
#' m
#' predict(m, time = c(200, 400, 600))
#' plot(m)
#' @export
mcf <- function(formula, data = NULL, id, conf = 0.9, method = c("log", "normal"), ...) {
  check_no_dots(...)
  check_conf(conf, "conf")
  method <- choose_arg(method, "method")
  rd <- read_recurrent(formula, data, if (missing(id)) NULL else substitute(id),
                       env = parent.frame())
  parts <- recurrent_groups(rd)
  tables <- lapply(seq_along(parts), function(k) {
    p <- parts[[k]]
    if (!length(p$time)) {
      stop(sprintf("%sthe systems have no failures: there is no MCF to estimate",
                   group_prefix(rd$gname, names(parts)[k])), call. = FALSE)
    }
    mcf_table(p$time, p$system, p$end, conf, method)
  })
  structure(list(tables = stats::setNames(tables, names(parts)), systems = parts,
                 conf = conf, method = method, gname = rd$gname,
                 xname = mcf_time_label(formula), call = match.call()),
            class = "mcf")
}

group_prefix <- function(gname, level) {
  if (is.null(gname) || is.null(level)) "" else sprintf("group %s = %s: ", gname, group_label(level))
}

mcf_time_label <- function(formula) {
  lhs <- formula[[2L]]
  if (is.call(lhs) && length(lhs) >= 2L) expr_label(lhs[[2L]]) else "time"
}

# Nelson's estimate and its robust variance at the distinct failure times.
# `time`, `system` are the failures sorted by system and time, `end` the
# end of each system. Writing c = 1 / Y(u) for each failure, A_i(t) for
# the sum of c over system i's failures up to t and B(t) = sum of d / Y^2,
# system i contributes (A_i(t) - B(t))^2 while observed and
# (A_i(tau_i) - B(tau_i))^2 after its end tau_i; the sums over the systems
# still observed are kept as running sums of A_i and A_i^2.
mcf_moments <- function(time, system, end) {
  m <- length(end)
  u <- sort(unique(time))
  k <- match(time, u)
  d <- tabulate(k, length(u))
  ends <- sort(end)
  gone <- findInterval(u, ends, left.open = TRUE)  # systems ended before u
  y <- m - gone
  dmu <- d / y
  mu <- cumsum(dmu)
  b <- cumsum(dmu / y)
  cc <- 1 / y[k]
  cs <- cumsum(cc)
  starts <- c(TRUE, system[-1L] != system[-length(system)])
  run <- cumsum(starts)
  a_after <- cs - (cs - cc)[starts][run]
  inc <- cc * (2 * a_after - cc)
  by_time <- order(k)
  sum_inc <- cumsum(inc[by_time])[cumsum(d)]
  a_end <- numeric(m)
  lasts <- c(starts[-1L], TRUE)
  a_end[system[lasts]] <- a_after[lasts]
  b_end <- c(0, b)[findInterval(end, u) + 1L]
  oe <- order(end)
  e1 <- c(0, cumsum(a_end[oe]))[gone + 1L]
  e2 <- c(0, cumsum(a_end[oe]^2))[gone + 1L]
  e3 <- c(0, cumsum((a_end[oe] - b_end[oe])^2))[gone + 1L]
  p <- mu - e1
  q <- sum_inc - e2
  v <- e3 + q - 2 * b * p + y * b^2
  list(time = u, events = d, at_risk = y, mcf = mu, var = pmax(v, 0))
}

mcf_bounds <- function(est, se, conf, method) {
  z <- stats::qnorm((1 + conf) / 2)
  if (method == "log") {
    w <- ifelse(est > 0, exp(z * se / est), 1)
    list(lower = est / w, upper = est * w)
  } else {
    list(lower = est - z * se, upper = est + z * se)
  }
}

mcf_table <- function(time, system, end, conf, method) {
  mo <- mcf_moments(time, system, end)
  se <- sqrt(mo$var)
  b <- mcf_bounds(mo$mcf, se, conf, method)
  out <- list(time = mo$time, events = mo$events, at_risk = mo$at_risk, mcf = mo$mcf,
              se = se, lower = b$lower, upper = b$upper)
  attr(out, "row.names") <- c(NA_integer_, -length(mo$time))
  class(out) <- "data.frame"
  attr(out, "end") <- max(end)
  out
}

#' @export
as.data.frame.mcf <- function(x, row.names = NULL, optional = FALSE, ...) {
  check_df_dots(...)
  bind_groups(x$tables, x$gname)
}

# The tables of the groups, one below the other, with the group first.
bind_groups <- function(tables, gname) {
  if (is.null(gname)) {
    out <- tables[[1L]]
    attr(out, "end") <- NULL
    return(out)
  }
  rows <- lapply(names(tables), function(l) {
    t <- tables[[l]]
    attr(t, "end") <- NULL
    cbind(stats::setNames(data.frame(factor(rep(l, nrow(t)), levels = names(tables))), gname), t)
  })
  out <- do.call(rbind, rows)
  rownames(out) <- NULL
  out
}

#' @export
print.mcf <- function(x, ...) {
  check_no_dots(...)
  for (k in seq_along(x$tables)) {
    t <- x$tables[[k]]
    s <- x$systems[[k]]
    if (!is.null(x$gname)) cat(sprintf("-- %s = %s --\n", x$gname, group_label(names(x$tables)[k])))
    cat(sprintf("Mean cumulative function: %s, %s (%s failure-terminated), observed to %s\n",
                count_of(length(s$end), "system"), count_of(length(s$time), "failure"),
                format(sum(s$terminated == "failure")), format(max(s$end))))
    cat(sprintf("Lawless-Nadeau standard errors, %g %% %s bounds\n", 100 * x$conf,
                if (x$method == "log") "log-scale" else "normal"))
    show <- if (nrow(t) > 12L) c(1:6, nrow(t) - 5:0) else seq_len(nrow(t))
    shown <- as.data.frame(t)[show, , drop = FALSE]
    attr(shown, "end") <- NULL
    print(shown, digits = 4, row.names = FALSE)
    if (nrow(t) > 12L) cat(sprintf("(%d of %d failure times; as.data.frame() gives all)\n", 12L, nrow(t)))
    if (k < length(x$tables)) cat("\n")
  }
  invisible(x)
}

# The step function of a table at `time`: 0 before the first failure, NA
# after the last end.
mcf_at <- function(t, time) {
  i <- findInterval(time, t$time)
  pick <- function(v) c(0, v)[i + 1L]
  out <- data.frame(time = time, mcf = pick(t$mcf), se = pick(t$se), lower = pick(t$lower),
                    upper = pick(t$upper))
  out
}

#' Read the mean cumulative function at given times
#'
#' @param object An [mcf()] result.
#' @param time Times at which to read the step function (not beyond the
#'   end of observation of the last system).
#' @param ... Not used.
#' @return A data frame with `time`, `mcf`, `se`, `lower`, `upper` (and the
#'   group first, for each group in turn).
#' @examples
#' m <- mcf(Surv(time, status) ~ 1, data = pump_repairs, id = pump)
#' predict(m, time = c(100, 500))
#' @export
predict.mcf <- function(object, time, ...) {
  check_no_dots(...)
  time <- check_times(time)
  tabs <- lapply(names(object$tables) %||% "", function(l) {
    t <- object$tables[[if (nzchar(l)) l else 1L]]
    bad <- which(time > attr(t, "end"))
    if (length(bad)) {
      stop(sprintf("%s`time` must not pass the end of observation (%s); %s at %s",
                   group_prefix(object$gname, if (nzchar(l)) l), format(attr(t, "end")),
                   format(time[bad[1L]]), positions(bad)), call. = FALSE)
    }
    out <- mcf_at(t, time)
    attr(out, "end") <- attr(t, "end")
    out
  })
  names(tabs) <- names(object$tables)
  bind_groups(tabs, object$gname)
}

#' Difference of two mean cumulative functions
#'
#' The difference of the MCFs of two groups at the failure times of both,
#' with pointwise normal bounds from the sum of the two Lawless-Nadeau
#' variances (the groups' systems are independent), and a test of equal
#' MCFs: the robust pseudo-score statistic \eqn{U = \sum_u (Y_2(u) d_1(u)
#' - Y_1(u) d_2(u)) / Y(u)}{U = sum over u of (Y2(u) d1(u) - Y1(u) d2(u)) /
#' Y(u)}, standardised by its robust (sum over systems) standard error
#' (Cook, Lawless and Nadeau, 1996). It compares the rates while both
#' groups are observed.
#'
#' @param x An [mcf()] result with two groups, or of one group.
#' @param y `NULL`, or a second [mcf()] result of one group.
#' @param conf Confidence level of the bounds; that of `x` by default.
#' @param ... Not used.
#' @return An object of class `"mcf_diff"`: `table`, a data frame with
#'   `time`, `difference` (first minus second), `se`, `lower`, `upper`, up
#'   to the earlier of the two groups' ends; `statistic` (standard normal
#'   under equal MCFs), `p_value` (two-sided) and `labels`.
#' @references R. J. Cook, J. F. Lawless and C. Nadeau, Robust tests for
#'   treatment comparisons based on recurrent event responses,
#'   *Biometrics* 52, 557-571, 1996.
#' @examples
#' m <- mcf(Surv(time, status) ~ design, data = pump_repairs, id = pump)
#' mcf_diff(m)
#' @export
mcf_diff <- function(x, y = NULL, conf = x$conf, ...) {
  check_no_dots(...)
  if (!inherits(x, "mcf")) stop("`x` must be an mcf() result", call. = FALSE)
  check_conf(conf, "conf")
  if (is.null(y)) {
    if (length(x$tables) != 2L) {
      stop(sprintf("`x` has %s; give an mcf() of two groups, or two mcf() results as `x` and `y`",
                   count_of(length(x$tables), "group")), call. = FALSE)
    }
    tabs <- x$tables
    sys <- x$systems
    labels <- names(tabs)
  } else {
    if (!inherits(y, "mcf")) stop("`y` must be an mcf() result", call. = FALSE)
    if (length(x$tables) != 1L || length(y$tables) != 1L) {
      stop("`x` and `y` must be mcf() results of one group each", call. = FALSE)
    }
    tabs <- c(x$tables, y$tables)
    sys <- c(x$systems, y$systems)
    labels <- c("x", "y")
  }
  stop_at <- min(attr(tabs[[1L]], "end"), attr(tabs[[2L]], "end"))
  times <- sort(unique(c(tabs[[1L]]$time, tabs[[2L]]$time)))
  times <- times[times <= stop_at]
  a <- mcf_at(tabs[[1L]], times)
  b <- mcf_at(tabs[[2L]], times)
  dif <- a$mcf - b$mcf
  se <- sqrt(a$se^2 + b$se^2)
  bd <- mcf_bounds(dif, se, conf, "normal")
  table <- data.frame(time = times, difference = dif, se = se, lower = bd$lower, upper = bd$upper)
  tst <- mcf_score_test(sys[[1L]], sys[[2L]])
  structure(list(table = table, statistic = tst$z, p_value = 2 * stats::pnorm(-abs(tst$z)),
                 conf = conf, labels = labels, gname = x$gname),
            class = "mcf_diff")
}

# The robust pseudo-score test of equal rates of two sets of systems.
mcf_score_test <- function(s1, s2) {
  time <- c(s1$time, s2$time)
  u <- sort(unique(time))
  k <- match(time, u)
  ends1 <- sort(s1$end)
  ends2 <- sort(s2$end)
  y1 <- length(ends1) - findInterval(u, ends1, left.open = TRUE)
  y2 <- length(ends2) - findInterval(u, ends2, left.open = TRUE)
  yy <- y1 + y2
  dmu <- tabulate(k, length(u)) / yy
  w1 <- y2 / yy
  w2 <- y1 / yy
  # each system's term: its own failures weighted, less its expected share
  own <- function(s, w) {
    v <- numeric(length(s$end))
    if (length(s$time)) {
      r <- rowsum(w[match(s$time, u)], s$system)
      v[as.integer(rownames(r))] <- r[, 1L]
    }
    v - c(0, cumsum(w * dmu))[findInterval(s$end, u) + 1L]
  }
  u1 <- own(s1, w1)
  u2 <- own(s2, w2)
  stat <- sum(u1) - sum(u2)
  v <- sum(u1^2) + sum(u2^2)
  if (!(v > 0)) stop("the two groups are never observed at the same failure times: no test",
                     call. = FALSE)
  list(z = stat / sqrt(v))
}

#' @export
as.data.frame.mcf_diff <- function(x, row.names = NULL, optional = FALSE, ...) {
  check_df_dots(...)
  x$table
}

#' @export
print.mcf_diff <- function(x, ...) {
  check_no_dots(...)
  cat(sprintf("Difference of mean cumulative functions: %s - %s, %g %% pointwise bounds\n",
              x$labels[1L], x$labels[2L], 100 * x$conf))
  t <- x$table
  show <- if (nrow(t) > 12L) c(1:6, nrow(t) - 5:0) else seq_len(nrow(t))
  print(t[show, , drop = FALSE], digits = 4, row.names = FALSE)
  if (nrow(t) > 12L) cat(sprintf("(%d of %d times; as.data.frame() gives all)\n", 12L, nrow(t)))
  cat(sprintf("Test of equal MCFs (robust pseudo-score): z = %.4g, P = %.4g\n",
              x$statistic, x$p_value))
  invisible(x)
}
