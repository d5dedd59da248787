# Tests of trend in the failures of repairable systems, and the
# Cramér-von Mises test of the power law.

#' Tests of trend in the failures of repairable systems
#'
#' Tests whether failures come at a constant rate (a homogeneous Poisson
#' process, or for the Lewis-Robinson test a renewal process) against a
#' trend. Each system is observed from 0 to its end \eqn{T}; a
#' failure-terminated system contributes the failures before its last one,
#' on \eqn{(0, T]} with \eqn{T} the last failure. Several systems are
#' pooled.
#'
#' * Laplace: \eqn{U = (\sum t_{ij} - \sum_i n_i T_i / 2) / \sqrt{\sum_i
#'   n_i T_i^2 / 12}}{U = (sum(t_ij) - sum(n_i T_i / 2)) / sqrt(sum(n_i
#'   T_i^2 / 12))}, standard normal under a constant rate; \eqn{U > 0}:
#'   failures come later and faster, the system is worsening.
#' * MIL-HDBK-189: \eqn{\chi^2 = 2 \sum \ln(T_i / t_{ij})}{X2 = 2
#'   sum(ln(T_i / t_ij))}, chi-square with \eqn{2 \sum n_i}{2 sum(n_i)}
#'   degrees of freedom under a constant rate (\eqn{n_i} counting the
#'   failures used); a small value is worsening, a large one improving.
#' * Lewis-Robinson: the Laplace statistic divided by the coefficient of
#'   variation of the times between failures (from 0 to each failure,
#'   within each system), standard normal under a renewal process.
#'
#' The P-values are two-sided. By simulation from a homogeneous Poisson
#' process (`tools/trend-size.R`, 20000 samples each, time-terminated on
#' (0, 100]), the share of samples rejected at the 10 % level is:
#'
#' | systems, failures expected each | Laplace | MIL-HDBK-189 | Lewis-Robinson |
#' |---|---|---|---|
#' | 1, 10 | 10.3 % | 10.4 % | 13.6 % |
#' | 1, 40 | 9.5 % | 9.7 % | 10.2 % |
#' | 5, 8 | 10.1 % | 10.3 % | 11.9 % |
#'
#' The Laplace and MIL-HDBK-189 tests hold their level; the Lewis-Robinson
#' test, whose divisor is estimated, rejects too often with few failures
#' and comes near its level with some 40.
#'
#' @inheritParams mcf
#' @return A data frame of class `"trend_test"`, one row per test (and
#'   group): `test`, `statistic`, `df` (the MIL-HDBK-189 test's), `p_value`
#'   and `direction` (`"worsening"` or `"improving"`, where the statistic
#'   points, whatever its P-value), and `failures` (the number used).
#' @references D. R. Cox and P. A. W. Lewis, *The Statistical Analysis of
#'   Series of Events*, Methuen, 1966. *MIL-HDBK-189C, Reliability Growth
#'   Management*, Department of Defense, 2011. P. A. W. Lewis and D. W.
#'   Robinson, Testing for a monotone trend in a modulated renewal
#'   process, in *Reliability and Biometry*, SIAM, 1974, 163-182.
#' @examples
#' trend_test(Surv(time, status) ~ design, data = pump_repairs, id = pump)
#' @export
trend_test <- function(formula, data = NULL, id, ...) {
  check_no_dots(...)
  rd <- read_recurrent(formula, data, if (missing(id)) NULL else substitute(id),
                       env = parent.frame())
  parts <- recurrent_groups(rd)
  tabs <- lapply(seq_along(parts), function(k) {
    tryCatch(trend_table(parts[[k]]), error = function(e) {
      stop(paste0(group_prefix(rd$gname, names(parts)[k]), conditionMessage(e)), call. = FALSE)
    })
  })
  names(tabs) <- names(parts)
  out <- bind_groups(tabs, rd$gname)
  class(out) <- c("trend_test", "data.frame")
  out
}

# The failures each system contributes: all of a time-terminated system's,
# those before the last of a failure-terminated one.
trend_failures <- function(s) {
  keep <- rep(TRUE, length(s$time))
  ft <- which(s$terminated == "failure")
  if (length(ft)) {
    last <- c(s$system[-1L] != s$system[-length(s$system)], TRUE)
    keep[last & s$system %in% ft] <- FALSE
  }
  list(time = s$time[keep], system = s$system[keep], end = s$end)
}

trend_table <- function(s) {
  f <- trend_failures(s)
  n <- length(f$time)
  if (n < 2L) {
    stop(sprintf("the trend tests need at least 2 failures (a failure-terminated system's last one not counted); there %s %d",
                 if (n == 1L) "is" else "are", n), call. = FALSE)
  }
  T <- f$end[f$system]
  if (any(f$time <= 0)) {
    stop(sprintf("the trend tests need positive failure times (%s)",
                 positions(sort(s$rows[s$time <= 0]))), call. = FALSE)
  }
  u <- (sum(f$time) - sum(T) / 2) / sqrt(sum(T^2) / 12)
  chi <- 2 * sum(log(T / f$time))
  df <- 2 * n
  # times between failures, within each system
  first <- c(TRUE, f$system[-1L] != f$system[-n])
  gaps <- f$time - ifelse(first, 0, c(0, f$time[-n]))
  cv <- stats::sd(gaps) / mean(gaps)
  if (!(cv > 0)) stop("the times between failures are all equal: no Lewis-Robinson test",
                      call. = FALSE)
  lr <- u / cv
  p_chi <- stats::pchisq(chi, df)
  data.frame(test = c("Laplace", "MIL-HDBK-189", "Lewis-Robinson"),
             statistic = c(u, chi, lr), df = c(NA, df, NA),
             p_value = c(2 * stats::pnorm(-abs(u)), min(1, 2 * min(p_chi, 1 - p_chi)),
                         2 * stats::pnorm(-abs(lr))),
             direction = c(if (u > 0) "worsening" else "improving",
                           if (chi < df) "worsening" else "improving",
                           if (lr > 0) "worsening" else "improving"),
             failures = n)
}

#' @export
print.trend_test <- function(x, ...) {
  check_no_dots(...)
  cat("Tests of trend (two-sided P-values)\n")
  y <- as.data.frame(unclass(x), stringsAsFactors = FALSE)
  y$statistic <- signif(y$statistic, 5)
  y$p_value <- signif(y$p_value, 4)
  print(y, row.names = FALSE)
  invisible(x)
}

#' Cramér-von Mises test of the power law
#'
#' Tests the fit of the power-law process to the failures of one system
#' (MIL-HDBK-189): with the \eqn{M} failure times \eqn{t_i} used (all
#' \eqn{n} of a time-terminated system, the \eqn{n - 1} before the last of
#' a failure-terminated one, \eqn{T} its end or last failure) and the
#' unbiased \eqn{\bar\beta = (M - 1) / \sum \ln(T / t_i)}{betabar = (M -
#' 1) / sum(ln(T / t_i))},
#' \deqn{C^2_M = \frac{1}{12M} + \sum_{i=1}^M \Bigl(\bigl(t_i/T\bigr)^{\bar\beta}
#'   - \frac{2i - 1}{2M}\Bigr)^2.}{C2 = 1 / (12 M) + sum over i of ((t_i /
#'   T)^betabar - (2 i - 1) / (2 M))^2.}
#' Large values reject the power law. Its null distribution depends on
#' \eqn{M} alone; the critical values used here were computed by this
#' package by simulation (200000 samples for each \eqn{M} from 2 to 60,
#' and at 70 to 100, 150, 200, 300, 500 and 1000, interpolated in
#' \eqn{1/M}{1 / M} between; `tools/cvm-critical-values.R`), not copied
#' from the handbook's table, which they were not checked against.
#'
#' @param fit An [nhpp()] power-law fit of one system (or fits by group).
#' @param alpha The level of the test: one of 0.25, 0.2, 0.15, 0.1, 0.05,
#'   0.025, 0.01.
#' @return An object of class `"cvm_test"`: `statistic`, `M`, `beta_unbiased`,
#'   `alpha`, `critical`, `reject` and `p_range` (the tabulated levels that
#'   bracket the P-value, as text). For fits by group, a data frame with
#'   one row per group.
#' @examples
#' growth <- data.frame(hours = c(10400, 26900, 43400, 66400, 89400, 130400,
#'                                163400, 232000, 242000, 340700), status = 1)
#' cvm_test(nhpp(Surv(hours, status) ~ 1, data = growth))
#' @export
cvm_test <- function(fit, alpha = 0.1) {
  if (inherits(fit, "nhpp_fits")) {
    rows <- lapply(unclass(fit), function(f) {
      r <- cvm_test(f, alpha)
      data.frame(statistic = r$statistic, M = r$M, critical = r$critical, reject = r$reject,
                 p_range = r$p_range)
    })
    return(bind_groups(rows, attr(fit, "gname")))
  }
  check_nhpp(fit)
  if (fit$model != "power_law") stop("cvm_test() tests the power law: fit model = \"power_law\"",
                                     call. = FALSE)
  if (!is.numeric(alpha) || length(alpha) != 1L || !any(abs(cvm_levels - alpha) < 1e-12)) {
    stop(sprintf("`alpha` must be one of the tabulated levels: %s",
                 paste(cvm_levels[cvm_levels < 0.5], collapse = ", ")), call. = FALSE)
  }
  s <- fit$systems
  if (length(s$end) != 1L) {
    stop(sprintf("cvm_test() tests the power law on one system; the fit has %s (fit them by group)",
                 count_of(length(s$end), "system")), call. = FALSE)
  }
  f <- trend_failures(s)
  t <- sort(f$time)
  M <- length(t)
  if (M < 2L) stop("cvm_test() needs at least 2 failures before the end", call. = FALSE)
  T <- s$end
  beta <- (M - 1) / sum(log(T / t))
  c2 <- 1 / (12 * M) + sum(((t / T)^beta - (2 * seq_len(M) - 1) / (2 * M))^2)
  crit <- cvm_critical_at(M)
  critical <- crit[abs(cvm_levels - alpha) < 1e-12]
  above <- cvm_levels[c2 >= crit]
  below <- cvm_levels[c2 < crit]
  p_range <- if (!length(above)) sprintf("P > %g", max(cvm_levels))
    else if (!length(below)) sprintf("P < %g", min(cvm_levels))
    else sprintf("%g < P < %g", min(below), max(above))
  structure(list(statistic = c2, M = M, beta_unbiased = beta, alpha = alpha, critical = critical,
                 reject = c2 > critical, p_range = p_range),
            class = "cvm_test")
}

# The critical values at M: the simulated rows, linear in 1 / M between
# them, the last row beyond.
cvm_critical_at <- function(M) {
  if (M >= max(cvm_sizes)) return(cvm_critical[length(cvm_sizes), ])
  j <- findInterval(M, cvm_sizes)
  if (cvm_sizes[j] == M) return(cvm_critical[j, ])
  w <- (1 / M - 1 / cvm_sizes[j]) / (1 / cvm_sizes[j + 1L] - 1 / cvm_sizes[j])
  (1 - w) * cvm_critical[j, ] + w * cvm_critical[j + 1L, ]
}

#' @export
print.cvm_test <- function(x, ...) {
  check_no_dots(...)
  cat("Cramer-von Mises test of the power law\n")
  cat(sprintf("C2 = %.4g on M = %d failures (unbiased beta %.4g); critical value at %g: %.4g; %s\n",
              x$statistic, x$M, x$beta_unbiased, x$alpha, x$critical, x$p_range))
  cat(if (x$reject) "the power law is rejected\n" else "the power law is not rejected\n")
  invisible(x)
}
