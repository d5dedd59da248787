#' Pivotal Monte Carlo for the Weibull and lognormal rank regressions
#'
#' Simulates `S` complete samples of `length(ranks)` values from a Weibull
#' (`pivotalMCw2p()`) or lognormal (`pivotalMCln2p()`) parent, refits each
#' one by the same median-rank regression as the observed data (log life
#' regressed on the linearised ranks, X on Y) and collects the R-squared of
#' every fit and its pivotal quantities at the unreliabilities `probs`. These
#' are returned sorted, or summarised into the critical R-squared, the
#' P-value of a reference R-squared and pivotal bounds. The draws are those
#' of R's generator after `set.seed(seed)`: sample by sample, the values equal
#' `rweibull(n, shape, scale)` or `rnorm(n, mean, sd)`, and afterwards
#' `.Random.seed` is where those draws leave it, even when the call fails.
#'
#' `control` has four elements:
#' \enumerate{
#'   \item the R-squared option: not above 0 (or `NA`) leaves R-squared out;
#'     1 or more returns the simulated values sorted; strictly between 0 and
#'     1 it is the reference R-squared (usually that of the observed fit), and
#'     the result holds `"Pvalue"`, the percentage of simulated values not
#'     above it, and `"CCC2"`, the critical R-squared: the
#'     `S %/% 10`-th smallest simulated value (needs `S >= 10`);
#'   \item the bounds option: not above 0 leaves the pivotal quantities out;
#'     1 or more returns them with each column sorted; strictly between 0 and
#'     1 it is the two-sided confidence level, and the result holds the
#'     `"Lower"`, `"Median"` and `"Upper"` order statistics of each column at
#'     the positions `k`, `S %/% 2` and `S - k` (1-based), with
#'     `k = trunc(S * (1 - level) * 0.5)` (needs `k >= 1`);
#'   \item the first parameter of the parent: the Weibull scale eta, or the
#'     mean of the log-life for the lognormal;
#'   \item the second parameter: the Weibull shape beta, or the standard
#'     deviation of the log-life.
#' }
#'
#' The pivotal quantity of a simulated fit with intercept \eqn{c_0}{c0} and
#' slope \eqn{c_1}{c1} at unreliability \eqn{p} is
#' \eqn{(z_p - c_0)/c_1}{(zp - c0)/c1}, where \eqn{z_p}{zp} is
#' \eqn{\log(-\log(1 - p))}{log(-log(1 - p))} for the Weibull and
#' \eqn{\Phi^{-1}(p)}{qnorm(p)} for the lognormal (the Weibull axis of
#' ranks and unreliabilities below 1e-7 is taken as `log(-log1p(-p))`, so
#' that it keeps its accuracy down to the smallest doubles), that is
#' \eqn{\hat\beta(z_p - \log\hat\eta)}{beta.hat * (zp - log(eta.hat))} or
#' \eqn{(z_p - \hat\mu)/\hat\sigma}{(zp - mu.hat) / sigma.hat}. With a
#' standard parent (`control[3:4] = c(1, 1)` for the Weibull, `c(0, 1)` for
#' the lognormal) its distribution is that of the pivot
#' \eqn{(u_p - \hat u)/\hat b}{(up - u.hat) / b.hat} of the observed fit (log
#' life \eqn{u_p}{up} at \eqn{p}, fitted intercept and slope), so bounds on
#' the life at \eqn{p} are
#' `exp(log(eta) + bound / beta)` (Weibull) or `exp(mu + bound * sigma)`
#' (lognormal) with the observed fit's parameters. The distribution of
#' R-squared does not depend on the parameters of the parent.
#'
#' Shape of the result, by the two options (R-squared part first):
#'
#' | R-squared option | bounds option | result |
#' |---|---|---|
#' | not > 0 | not > 0 | `0` (the simulation still runs) |
#' | >= 1 | not > 0 | `S` x 1 matrix of sorted R-squared values |
#' | in (0, 1) | not > 0 | one-row data frame with `Pvalue`, `CCC2` |
#' | not > 0 | >= 1 | `S` x `length(probs)` matrix, each column sorted |
#' | not > 0 | in (0, 1) | data frame with `Lower`, `Median`, `Upper`, one row per element of `probs` |
#' | > 0 | > 0 | list of two: `prr` (the matrix) or `prrCCC2` (the data frame) for R-squared, then `sorvane` (the matrix or the bounds data frame) |
#'
#' Failures are R errors whose class names the kind of fault
#' (`"std::logic_error"`, `"std::runtime_error"`, `"std::bad_alloc"`,
#' `"Rcpp::not_compatible"`, `"std::invalid_argument"`, then `"C++Error"`,
#' `"error"`, `"condition"`). Arguments that cannot be converted fail before
#' the generator is touched; `control` needs at least four elements. A
#' simulated value that is not finite (for example with parameters that
#' `rweibull()` or `rnorm()` reject) stops the call with "sort(): given
#' object has non-finite elements", as does a non-finite simulated R-squared
#' (a sample whose values are all equal) or pivotal value that is asked for;
#' two or more ranks that are all equal (no spread on the plot's axis) give
#' "solve(): solution not found" once the first sample is drawn;
#' no ranks with R-squared asked for give "mean(): given object has no
#' elements"; `S < 10` with a reference R-squared gives "Mat::operator():
#' index out of bounds"; `k = 0` with a confidence level gives "Mat::row():
#' index out of bounds"; more than 4294967295 pivotal values give
#' "Mat::init(): requested size is too large" and storage that cannot be had
#' "Mat::init(): out of memory". When both parts would fail, the R-squared
#' failure is reported.
#'
#' @param ranks Median ranks of the observed failures (strictly between 0 and
#'   1), for example from [medianRank()]; their number is the size of every
#'   simulated sample.
#' @param control Numeric vector of four elements (see Details).
#' @param S Number of simulated samples: a single whole number from 0 to
#'   4294967295 (2^32 - 1), the most the sample count holds; any other value
#'   is refused here. (The entry point called by `.Call()` keeps its own
#'   conversion, described in [mrrlife_native].)
#' @param seed Seed handed to [set.seed()], a single integer (a double is
#'   truncated).
#' @param probs Unreliabilities (strictly between 0 and 1) at which the
#'   pivotal quantities are taken.
#' @param progress If true (`NA` counts as true), the percentage of samples
#'   done is shown on the console, rewritten in place.
#' @return A number, a matrix, a data frame or a list of two of these, by the
#'   options in `control` (see Details).
#' @md
#' @examples
#' ranks <- medianRank(shock_absorber$status)
#'
#' # critical R-squared, the P-value of R-squared 0.96 and 90% bounds of the
#' # pivotal quantity at unreliabilities 0.1 and 0.5, standard Weibull parent
#' pivotalMCw2p(ranks, c(0.96, 0.9, 1, 1), S = 1000, seed = 1234,
#'              probs = c(0.1, 0.5))
#'
#' # the same for a lognormal parent
#' pivotalMCln2p(ranks, c(0.96, 0.9, 0, 1), S = 1000, seed = 1234,
#'               probs = c(0.1, 0.5))
#'
#' # the sorted simulated R-squared values alone
#' r2 <- pivotalMCw2p(ranks, c(1, 0, 1, 1), S = 1000, seed = 1234,
#'                    probs = numeric(0))
#' quantile(r2, c(0.05, 0.1, 0.5))
#' @export
pivotalMCw2p <- function(ranks, control, S, seed, probs, progress = FALSE) {
  check_mc_sample_count(S)
  .Call("pivotalMCw2p", ranks, control, S, seed, probs, progress, PACKAGE = "mrrlife")
}

#' @rdname pivotalMCw2p
#' @export
pivotalMCln2p <- function(ranks, control, S, seed, probs, progress = FALSE) {
  check_mc_sample_count(S)
  .Call("pivotalMCln2p", ranks, control, S, seed, probs, progress, PACKAGE = "mrrlife")
}

#' Pivotal Monte Carlo on an observed pattern of failures and suspensions
#'
#' The pivotal Monte Carlo of [pivotalMCw2p()] and [pivotalMCln2p()], with
#' the simulated samples drawn on the observed pattern of failures and
#' suspensions instead of as complete samples. The units are taken in
#' ascending order of life (failures before suspensions at equal life, as
#' [mrr()] orders them); failure \eqn{k} stands at position \eqn{j_k} with
#' \eqn{m_k = n - j_k + 1} units at risk just before it, a suspension being
#' removed at the failure before it (or never at risk when it comes before
#' the first failure). Each simulated sample draws \eqn{r} standard
#' exponentials \eqn{Z_k} from R's generator and forms the failure times
#' \eqn{E_k = Z_1/m_1 + \dots + Z_k/m_k}{E_k = Z_1/m_1 + ... + Z_k/m_k}
#' of a standard exponential parent under that pattern of removals. Their
#' log lives are
#' \eqn{\ln\eta + \ln(E_k)/\beta}{log(eta) + log(E_k) / beta} for the Weibull
#' and \eqn{\mu + \sigma\Phi^{-1}(1 - e^{-E_k})}{mu + sigma * qnorm(1 - exp(-E_k))}
#' for the lognormal, the quantile taken as
#' `qnorm(-E_k, lower.tail = FALSE, log.p = TRUE)` so that small \eqn{E_k}
#' keep their accuracy. They come out increasing, so no sort is needed;
#' each sample is refitted by the same line fit as in [pivotalMCw2p()] on
#' the linearised `ranks`, the design ranks of the failures.
#'
#' The draws are those of R's generator after `set.seed(seed)`: sample by
#' sample, \eqn{Z_1, \dots, Z_r}{Z_1, ..., Z_r} are `rexp(r)`, so
#' `set.seed(seed); rexp(S * r)` gives all of them in order, and afterwards
#' `.Random.seed` is where those draws leave it, even when the call fails.
#' Without suspensions (\eqn{m_k = n - k + 1}) the \eqn{E_k} are the order
#' statistics of \eqn{n} standard exponentials, so the method is the
#' complete-sample pivot; with suspensions removed at failures the pivots
#' are exactly pivotal.
#'
#' `control`, `S`, `seed`, `probs` and `progress`, the result shapes, the
#' failure texts and classes, interrupts and the progress line are those of
#' [pivotalMCw2p()]. A simulated value that is not finite (parameters that
#' `rweibull()` or `rnorm()` reject: then no value is drawn) stops the call
#' with "sort(): given object has non-finite elements". Input that cannot
#' make a pattern is refused with an `"std::invalid_argument"` error before
#' the generator is touched: an element of `event` other than 0 or 1, or
#' `ranks` of another length than the number of failures; two or more
#' `ranks` that are all equal fit no line and are refused then too, with
#' the `"std::runtime_error"` "solve(): solution not found".
#'
#' @param event Status of every unit in ascending order of life: 1 for a
#'   failure, 0 for a suspension.
#' @param ranks Design ranks of the failures (median ranks, strictly between
#'   0 and 1), one per failure of `event`, in order.
#' @inheritParams pivotalMCw2p
#' @return As for [pivotalMCw2p()].
#' @md
#' @examples
#' event <- shock_absorber$status[order(shock_absorber$distance, -shock_absorber$status)]
#' ranks <- medianRank(event)
#' pivotalMCw2pPattern(event, ranks, c(0.96, 0.9, 1, 1), S = 1000, seed = 1234,
#'                     probs = c(0.1, 0.5))
#' pivotalMCln2pPattern(event, ranks, c(0.96, 0.9, 0, 1), S = 1000, seed = 1234,
#'                      probs = c(0.1, 0.5))
#'
#' # the draws: standard exponentials in sample order
#' r <- sum(event)
#' at_risk <- length(event) - which(event == 1) + 1
#' set.seed(1234)
#' E <- cumsum(rexp(r) / at_risk)  # the first sample
#' v <- log(E)                      # its Weibull log lives
#' @export
pivotalMCw2pPattern <- function(event, ranks, control, S, seed, probs, progress = FALSE) {
  check_mc_sample_count(S)
  .Call("pivotalMCw2pPattern", event, ranks, control, S, seed, probs, progress,
        PACKAGE = "mrrlife")
}

#' @rdname pivotalMCw2pPattern
#' @export
pivotalMCln2pPattern <- function(event, ranks, control, S, seed, probs, progress = FALSE) {
  check_mc_sample_count(S)
  .Call("pivotalMCln2pPattern", event, ranks, control, S, seed, probs, progress,
        PACKAGE = "mrrlife")
}

# The sample count of the Monte Carlo functions: a whole number that the
# compiled count (32 bits, unsigned) holds, refused here where the entry
# point would wrap it or take a fraction toward zero.
check_mc_sample_count <- function(S) {
  if (!is.numeric(S) || length(S) != 1L || !is.finite(S) || S != trunc(S) || S < 0 ||
      S > 4294967295) {
    shown <- if (is.numeric(S) && length(S) == 1L) format(S, digits = 15) else "not a number"
    stop(sprintf(paste0("`S` must be a single whole number from 0 to 4294967295, the number ",
                        "of samples; it is %s"), shown), call. = FALSE)
  }
  invisible(S)
}
