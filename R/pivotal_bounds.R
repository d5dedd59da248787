# pivotal(): critical R-squared, P-value and pivotal bounds on life for an mrr() fit.

#' Goodness of fit and confidence bounds on life by pivotal Monte Carlo
#'
#' Simulates `S` samples from a standard parent with the fit's failures and
#' suspensions, refits each by the same regression at the fit's median
#' ranks, and turns the simulated R-squared values and pivotal quantities
#' into the critical R-squared of the fit, its P-value, and two-sided
#' confidence bounds on the life at chosen unreliabilities (B-lives), for
#' the rank-regression fits of every family of [mrr()]. The simulation is
#' done by the compiled entry point `pivotalMCPattern` (see
#' [mrrlife_native]) for every family (`suspensions = "pattern"`), which
#' gives the numbers of [pivotalMCw2pPattern()] for the Weibull and those of
#' [pivotalMCln2pPattern()] for the lognormal but for the last digits (see
#' "The normal quantile differs from R's" below), or by [pivotalMCw2p()] and
#' [pivotalMCln2p()] (`suspensions = "ranks"`, Weibull and lognormal).
#'
#' **Goodness of fit.** The critical R-squared `ccc2` is the 10 % point of
#' the R-squared of samples drawn from the fitted family; a fit whose
#' R-squared lies below it is rejected at the 10 % level. `pvalue` is the
#' share (in percent) of simulated R-squared values that do not exceed the
#' fit's own.
#'
#' **Bounds.** The fit's line is \eqn{u = c_0 + c_1 y}{u = c0 + c1 y} on probability
#' paper (see [mrr()]), \eqn{u}{u} the family's scale of the life
#' (\eqn{\ln t}{ln t}, or \eqn{t}{t} itself for the normal, smallest
#' extreme value and logistic); the true life \eqn{t_p}{tp} at unreliability \eqn{p}
#' has \eqn{u_p = c_0 + c_1 Q}{up = c0 + c1 Q} with the pivot
#' \eqn{Q = (u_p - c_0)/c_1}{Q = (up - c0)/c1}. As every family is location-scale
#' in \eqn{u}{u}, \eqn{Q} has the
#' same distribution as \eqn{(y_p - c_0^*)/c_1^*}{(yp - c0*)/c1*} for a sample drawn from the
#' standard parent (\eqn{\mu = 0}{mu = 0}, \eqn{\sigma = 1}{sigma = 1}: Weibull
#' scale 1, shape 1) in the same way as the data and fitted in the same way at the same
#' ranks, where \eqn{y_p}{yp} is the linearised \eqn{p}. That is the
#' quantity the simulation draws. As \eqn{c_1 > 0}{c1 > 0}, \eqn{u_p}{up}
#' increases with \eqn{Q}: the lower \eqn{(1 - conf)/2}{(1 - conf)/2}
#' quantile of the simulated pivot gives the lower bound and the upper
#' quantile the upper bound, and the pair covers \eqn{t_p}{tp} with
#' probability `conf`. `estimate` is the fit's own estimate of \eqn{t_p}{tp}.
#'
#' **Suspensions.** How the simulated samples are drawn is chosen by
#' `suspensions`:
#'
#' * `"pattern"` (the default) draws every sample on the fit's own pattern
#'   of failures and suspensions. The units are taken in the fit's order;
#'   each suspension is removed at the failure before it (one before the
#'   first failure was never at risk), and the simulated failures are those
#'   of the standard parent under that pattern of removals. This assumes
#'   that suspensions do not depend on the lives of the units they remove.
#'   The pivot is then exact for complete samples and for suspensions
#'   removed at failures (progressive censoring); for units suspended at a
#'   fixed time or at random times it is an approximation, close as the
#'   table below shows.
#' * `"ranks"` draws complete samples of as many units as there are
#'   failures and places them at the failures' adjusted ranks. It is exact
#'   for complete samples only. With suspensions it treats the failures as
#'   a complete sample at those ranks, which they are not: the simulated
#'   samples spread over the whole distribution while the observed failures
#'   cover only its lower part, so the bounds come out too low (often
#'   wholly below the estimate) and the critical R-squared too lenient. It
#'   is kept for comparison and gives the numbers of earlier versions for
#'   the same seed.
#'
#' For complete samples both methods simulate the same pivot, from
#' different draws.
#'
#' Measured by simulation (2000 samples per row, `S = 10000`, 90 % two-sided
#' bounds on the B10 life, Weibull shape 2 or lognormal \eqn{\sigma = 0.5};
#' units still running at a fixed time suspended there, or, with random
#' censoring, each unit at a time of its own drawn from the parent; the
#' last row, 4000 samples of Weibull shape 1.5 with exponential censoring
#' times; `tools/coverage.R` in the source repository), pattern / ranks:
#'
#' | sample | suspended | coverage, Weibull | coverage, lognormal | rejected at 10 %, Weibull | rejected at 10 %, lognormal |
#' |---|---|---|---|---|---|
#' | n = 15, complete | 0 % | 91.6 / 91.7 % | 90.5 / 90.5 % | 9.8 / 9.8 % | 10.2 / 10.2 % |
#' | n = 20, suspended at the 70 % point | 30 % | 91.1 / 79.7 % | 89.1 / 74.3 % | 10.2 / 7.0 % | 10.0 / 2.7 % |
#' | n = 20, suspended at the 50 % point | 50 % | 91.4 / 62.3 % | 89.4 / 56.9 % | 10.4 / 6.1 % | 10.8 / 2.6 % |
#' | n = 40, suspended at the 30 % point | 70 % | 90.2 / 17.4 % | 89.5 / 13.0 % | 8.6 / 3.6 % | 10.5 / 1.0 % |
#' | n = 20, random censoring | 50 % | 90.8 / 71.0 % | 90.1 / 67.1 % | 8.1 / 7.3 % | 7.8 / 6.2 % |
#' | n = 60, exponential censoring, shape 1.5 | 85 % | 91.3 / 14.8 % | not run | 4.2 / 2.8 % | not run |
#'
#' The loglogistic (\eqn{\mu = 3}{mu = 3}, \eqn{\sigma = 0.3}{sigma = 0.3}) and the normal
#' (mean 100, sd 15), measured in the same way with 4000 samples per row:
#'
#' | sample | suspended | coverage, loglogistic | coverage, normal | rejected at 10 %, loglogistic | rejected at 10 %, normal |
#' |---|---|---|---|---|---|
#' | n = 15, complete | 0 % | 90.0 / 90.0 % | 89.8 / 89.8 % | 9.6 / 9.6 % | 10.3 / 10.3 % |
#' | n = 20, suspended at the 50 % point | 50 % | 89.7 / 57.7 % | 89.3 / 56.2 % | 10.5 / 1.1 % | 10.6 / 2.6 % |
#'
#' (standard errors 0.5 %). The normal samples are the lognormal's normal
#' deviates of the same seed, and with `"pattern"` their figures equal those
#' of the lognormal in the same run (89.8 % and 89.3 %), as they must: both
#' families simulate the same pivot of the same standardised samples.
#'
#' The binomial standard error of a coverage is 0.7 %, of a rejection rate
#' 0.7 % (in the last row 0.5 % and 0.3 %). With `"ranks"` nearly all the
#' misses are bounds lying wholly below the true life, and bounds that
#' exclude their own estimate are common (Weibull / lognormal: 6.3 / 12.6 %
#' of the samples at 50 % suspended, 99.4 / 99.8 % at 70 %, 0.9 / 2.1 % with
#' random censoring, 94.9 % for the Weibull at 85 %); with `"pattern"` no
#' bounds excluded their estimate, and the misses split about evenly
#' between the two sides except under heavy random censoring.
#'
#' **Heavy random censoring.** There the pattern is furthest from the way
#' the data arose, and it shows in the last row (about 9 failures among 60
#' units): the R-squared test of samples that really are Weibull rejects
#' 4.2 % of them instead of 10 %, so it is conservative, and a fit it does
#' not reject is weaker evidence of a good fit than the level suggests; the
#' 90 % bounds still cover the B10 life in 91.3 % of the samples, but they
#' miss lopsidedly, lying wholly below the true B10 life in 7.2 % and wholly
#' above it in 1.5 %.
#'
#' **Families.** A simulated sample on the pattern is
#' \eqn{u_k = G^{-1}(1 - e^{-E_k})}{u_k = G^-1(1 - exp(-E_k))} of the standard
#' exponential failure times \eqn{E_k}{E_k} (see [pivotalMCw2pPattern()]),
#' with \eqn{G}{G} the family's standard distribution, the quantile taken on
#' the log scale of the survivor, \eqn{G^{-1}}{G^-1} at
#' \eqn{\ln(1 - G) = -E_k}{ln(1 - G) = -E_k}, so that neither tail loses digits:
#' \eqn{\ln E_k}{ln E_k} for the Weibull, the exponential and the smallest
#' extreme value, the normal quantile
#' \eqn{\Phi^{-1}(1 - e^{-E_k})}{Phi^-1(1 - exp(-E_k))}
#' for the lognormal and the normal, the logistic quantile
#' \eqn{\ln(e^{E_k} - 1)}{ln(exp(E_k) - 1)} for the loglogistic and the
#' logistic.
#'
#' **The logistic quantile.** For the loglogistic and the logistic the
#' package takes \eqn{\ln(e^{E_k} - 1)}{ln(exp(E_k) - 1)} from a table of
#' polynomials in \eqn{E_k}{E_k} (below \eqn{2^{-10}}{2^-10} from
#' \eqn{\ln E_k}{ln E_k} and a short series, from 64 on it is
#' \eqn{E_k}{E_k} itself), in less than half the time of
#' `log(-expm1(-E_k)) + E_k`, and at least as accurately: against a
#' double-double reference over the whole range of \eqn{E_k}{E_k} it is
#' within 1 unit of the larger of the quantile's ulp and the change that
#' one ulp of \eqn{E_k}{E_k} makes, where that expression is within about 2
#' (it loses a digit between \eqn{2^{-10}}{2^-10} and 1/2). Its values may
#' differ from `qlogis()`'s in the last digit, and the bounds by about 1e-15
#' relative.
#'
#' **The normal quantile differs from R's.** For the lognormal and the
#' normal the package computes the quantile itself, from a table of
#' polynomials in \eqn{E_k}{E_k}, in about a quarter of the time of R's
#' `qnorm()`. It is not bit for bit R's value: measured against a
#' double-double reference over the whole range of \eqn{E_k}{E_k}, from the
#' smallest double to beyond 1e300, it is within 2 units in the last place
#' (ulp) of the true quantile, and within 1.5 units of the larger of its ulp
#' and the change in the quantile that one ulp of \eqn{E_k}{E_k} makes (the
#' best that arithmetic in doubles can do where the quantile passes 0, at
#' \eqn{E_k = \ln 2}{E_k = ln 2}); R's `qnorm()` is within about 7 of the
#' latter (in R 4.2, except beyond \eqn{E_k = 729}{E_k = 729}, where it is
#' further off). So a simulated sample's log lives may differ from those of
#' `qnorm(-E_k, lower.tail = FALSE, log.p = TRUE)` in the last digits, and
#' the bounds with them, by about 1e-15 relative, far below the Monte Carlo
#' error (the P-value only where a simulated R-squared lies that close to
#' the fit's). The draws and `.Random.seed`
#' are R's, as for every family; [pivotalMCln2pPattern()] keeps R's
#' `qnorm()`. A family on \eqn{t}{t} and its
#' counterpart on \eqn{\ln t}{ln t} (normal and lognormal, for example)
#' simulate the same pivot, from the same draws. The exponential's fit has its
#' slope fixed at 1, and so has every simulated fit: the intercept is the
#' mean of \eqn{u - y}{u - y} and the pivot \eqn{y_p - c_0^*}{yp - c0*}; two
#' failures suffice. The statistic simulated is the fit's `r2_line`,
#' \eqn{1 - SSE/SST}{1 - SSE / SST} of the line of slope 1 (not its
#' R-squared, see [mrr()]), which may be below 0 (the line fitting worse
#' than the mean): `r2` and `ccc2` of the result are that statistic, and
#' its P-value is the share of simulated values not above it as for any
#' other. The statistic differs
#' between the directions, and the simulation is that of X on Y, so an
#' exponential Y-on-X fit is refused (its line is the same X on Y). With
#' `suspensions = "ranks"` a family without a complete-sample entry point
#' (all but the Weibull and the lognormal) draws its complete samples of
#' the failures as the pattern of the failures alone.
#'
#' **Threshold families.** For `r doc_families("threshold", "and")` the simulation is run for the
#' fit of \eqn{t - t_0}{t - t0} by the family without threshold and the bounds are shifted by
#' \eqn{t_0}{t0}: `t0` is treated as known, so the bounds do not account for its
#' uncertainty, and the R-squared, maximised over \eqn{t_0}{t0}, is compared with
#' the critical value of a fit without threshold, which makes the P-value
#' optimistic.
#'
#' **Y on X.** For a fit of free slope the R-squared of both directions is the same, so
#' the goodness of fit applies; the simulated pivot is that of the X-on-Y
#' regression, so bounds on life are refused for a Y-on-X fit (use
#' `p = NULL` for the goodness of fit alone).
#'
#' **Reproducibility.** With `seed`, the simulation seeds R's generator by
#' [set.seed()] and afterwards puts the caller's stream back exactly as it
#' was: `.Random.seed` (and with it [RNGkind()]) is restored, or removed if
#' there was none. Without `seed`, a seed is drawn from the session's
#' stream, which advances by that one draw, as after [sample()]: so
#' `set.seed(1); pivotal(fit)` gives the same result every time, and
#' successive calls differ. The seed used and the generator kinds are kept
#' in the result (`seed`, `rng_kind`): `pivotal(fit, seed = res$seed)`
#' repeats a run under the same [RNGkind()].
#'
#' **Three failures of a three-parameter fit.** A three-parameter fit of
#' three failures has no degrees of freedom left (its R-squared is usually
#' 1 whatever the data), so `pivotal()` refuses it: the goodness of fit
#' and the bounds need at least four failures.
#'
#' **Progress.** By default (`progress = NULL`) the share of samples done
#' is shown only in an interactive session, and only when the run is
#' expected to take more than about two seconds, estimated from `S` and
#' the number of failures.
#'
#' **Groups.** For a `"life_fits"` object (fits by group, see
#' [life_fits]) each group is run with its own seed derived from `seed`,
#' and the results come as a `"life_by_group"` list. When the
#' future.apply package is installed and a [future::plan()] other than
#' sequential is set, the groups run in parallel on that plan; as each
#' group's seed depends only on `seed` and the group's name, the results
#' are identical in sequence, on any plan and with any number of workers.
#'
#' @param fit An `"mrr_fit"` object from [mrr()], with at least three
#'   failures (four for a three-parameter fit), or a `"life_fits"` object
#'   of such fits by group.
#' @param S Number of simulated samples, a whole number of at least 10 (the
#'   critical R-squared is the `S/10`-th smallest simulated value), and large
#'   enough that `S * (1 - conf) / 2` is at least 1.
#' @param seed A single whole number handed to [set.seed()], or `NULL` (the
#'   default) to draw one from the session's stream.
#' @param conf Two-sided confidence level of the bounds, between 0 and 1.
#' @param p Unreliabilities (between 0 and 1) at which to bound the life:
#'   0.1 gives the B10 life. `NULL` for the goodness of fit alone.
#' @param progress Show the share of samples done on the console: `TRUE`,
#'   `FALSE`, or `NULL` (the default) for runs that are expected to take
#'   more than about two seconds, in interactive sessions.
#' @param suspensions How the simulated samples are drawn: `"pattern"` on
#'   the fit's pattern of failures and suspensions, or `"ranks"` as complete
#'   samples placed at the failures' median ranks (see Details).
#' @return An object of class `"mrr_pivotal"`, a list with
#'   \item{fit}{the fit.}
#'   \item{S, seed, conf, suspensions}{the settings used (`seed` also when
#'     drawn).}
#'   \item{rng_kind}{the generator kinds, [RNGkind()], the seed was used
#'     with.}
#'   \item{r2, ccc2, pvalue}{the fit's R-squared, the critical R-squared,
#'     and the P-value in percent (for a fixed slope the statistic
#'     \eqn{1 - SSE/SST}{1 - SSE / SST} in place of R-squared).}
#'   \item{fixed_slope}{whether the fit's slope is fixed (the exponential
#'     families).}
#'   \item{bounds}{data frame with columns `p`, `estimate`, `lower`,
#'     `upper`: the life at unreliability `p`, in the units of the data
#'     (`NULL` when `p` is `NULL`).}
#'   \item{pivot}{data frame with columns `p`, `lower`, `median`, `upper`:
#'     the simulated quantiles of the pivot \eqn{Q} (`NULL` when `p` is
#'     `NULL`).}
#' @seealso [plot.mrr_fit()] to draw the bounds on the probability plot.
#' @md
#' @examples
#' fit <- with(shock_absorber, mrr(distance, status))
#' piv <- pivotal(fit, S = 2000, seed = 1)
#' piv
#' piv$bounds[piv$bounds$p == 0.1, ]  # B10 life with 90 % bounds
#' plot(fit, bounds = piv)
#'
#' # complete samples at the failures' ranks: bounds too low with suspensions
#' pivotal(fit, S = 2000, seed = 1, p = 0.1, suspensions = "ranks")$bounds
#'
#' # without a seed, one is drawn from the session's stream
#' set.seed(42)
#' a <- pivotal(fit, S = 1000, p = 0.1)
#' set.seed(42)
#' b <- pivotal(fit, S = 1000, p = 0.1)
#' identical(a$bounds, b$bounds)
#' identical(pivotal(fit, S = 1000, p = 0.1, seed = a$seed)$bounds, a$bounds)
#'
#' # a seeded call leaves the session's stream where it was
#' set.seed(1)
#' u <- runif(1)
#' set.seed(1)
#' invisible(pivotal(fit, S = 1000, p = 0.1, seed = 7))
#' identical(runif(1), u)
#' @export
pivotal <- function(fit, S = 10000, seed = NULL,
                    conf = 0.9, p = c(0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 0.8, 0.9, 0.95, 0.99),
                    progress = NULL, suspensions = c("pattern", "ranks")) {
  if (inherits(fit, "life_fits")) {
    return(over_groups(fit, seed, "pivotal",
                       list(S = S, conf = conf, p = p, progress = progress,
                            suspensions = suspensions)))
  }
  if (inherits(fit, "theta_fit")) refuse_theta_family(family_of(fit$dist), "The pivotal Monte Carlo")
  if (!inherits(fit, "mrr_fit")) {
    stop("`fit` must be a fit made by mrr()", call. = FALSE)
  }
  fam <- family_of(fit$dist)
  fixed_scale <- !is.null(fam$fixed_sigma)
  if (fixed_scale && fit$failures < 2L) {
    stop("`fit` has fewer than two failures: a line of fixed slope needs two", call. = FALSE)
  }
  if (!fixed_scale && fit$failures < 3L) {
    stop("`fit` has fewer than three failures: with two, every simulated line fits exactly",
         call. = FALSE)
  }
  if (fam$threshold && fit$failures <= length(fam$params)) {
    stop(sprintf(paste("`fit` is a %s-parameter fit of %s failures: with no degrees of",
                       "freedom left its R-squared says nothing about the fit; the goodness of",
                       "fit and the bounds need at least %s failures"),
                 count_word(length(fam$params)), count_word(fit$failures),
                 count_word(length(fam$params) + 1L)), call. = FALSE)
  }
  check_sample_count(S)
  if (!is.numeric(conf) || length(conf) != 1L || !is.finite(conf) ||
      conf <= 0 || conf >= 1) {
    stop("`conf` must be a single number between 0 and 1", call. = FALSE)
  }
  if (is.null(p)) p <- numeric()
  if (!is.numeric(p) || anyNA(p) || any(p <= 0 | p >= 1)) {
    stop("`p` must hold unreliabilities between 0 and 1 (or be NULL)", call. = FALSE)
  }
  if (length(p) && trunc(S * (1 - conf) * 0.5) < 1) {
    need <- smallest_S(conf)
    if (need > .Machine$integer.max) {
      stop(sprintf(paste0("`conf` = %s is too close to 1 for any `S`: the bounds need ",
                          "S * (1 - conf) / 2 >= 1 and S is at most %s; take conf <= %s"),
                   format(conf, digits = 15), format(.Machine$integer.max),
                   format(1 - 2 / .Machine$integer.max, digits = 15)), call. = FALSE)
    }
    stop(sprintf("`S` = %s is too small for `conf` = %s: S * (1 - conf) / 2 must be at least 1; take S >= %s",
                 format(S), format(conf, digits = 15), format(need, scientific = FALSE)),
         call. = FALSE)
  }
  if (!is.null(progress) && (!is.logical(progress) || length(progress) != 1L || is.na(progress))) {
    stop("`progress` must be TRUE or FALSE (or NULL for the default)", call. = FALSE)
  }
  suspensions <- suspension_method(suspensions)
  if (fixed_scale && fit$regress == "y_on_x") {
    stop(sprintf(paste("pivotal() simulates the %s fit X on Y: its line is the same in both",
                       "directions but its R-squared is not; refit with regress = \"x_on_y\""),
                 fam$label), call. = FALSE)
  }
  if (length(p) && fit$regress == "y_on_x") {
    stop(paste("bounds on life need an X-on-Y fit (the simulation refits the log life",
               "on the rank axis): refit with regress = \"x_on_y\", or pass p = NULL",
               "for the goodness of fit alone"), call. = FALSE)
  }
  if (!is.null(seed)) seed <- check_seed(seed)
  if (is.null(progress)) progress <- progress_default(S, fit$failures)
  p <- as.double(p)

  ranks <- fit$data$rank[fit$data$event == 1]
  # the two-parameter family (or the exponential) of t - t0 is simulated
  simulated <- family_unshifted(fam)
  # R-squared in (0, 1) selects the summary; an exact 1 is nudged inside.
  # A line of fixed slope may fit worse than the mean (R-squared <= 0): the
  # simulated values are then summarised here.
  # the statistic simulated: R-squared, or 1 - SSE / SST for a fixed slope
  stat <- if (is.null(fit$r2_line)) fit$r2 else fit$r2_line
  raw_r2 <- !(stat > 0)
  r2 <- if (raw_r2) 1 else min(max(stat, .Machine$double.xmin), 1 - .Machine$double.neg.eps)
  settings <- c(r2, if (length(p)) conf else 0)
  if (is.null(seed)) seed <- draw_seed()
  kind <- RNGkind()
  complete <- family_complete_engine(simulated)
  res <- with_stream_kept(if (suspensions == "ranks" && !is.null(complete)) {
    complete$simulate(ranks, c(settings, complete$parent), S, seed, p, progress)
  } else {
    # the standard parent, mu = 0 and sigma = 1; "ranks" without a
    # complete-sample engine: the complete pattern of the failures alone
    event <- if (suspensions == "ranks") rep(1, length(ranks)) else fit$data$event
    .Call("pivotalMCPattern", event, ranks, c(settings, 0, 1), S, seed, p, progress,
          simulated$name, PACKAGE = "mrrlife")
  })
  if (progress) cat("\n")
  if (raw_r2) res <- summarise_raw_r2(res, stat, S, length(p) > 0)

  fit_test <- if (length(p)) res$prrCCC2 else res
  out <- list(fit = fit, S = S, seed = seed, rng_kind = kind, conf = conf,
              suspensions = suspensions, r2 = stat, fixed_slope = !is.null(fit$r2_line),
              ccc2 = fit_test$CCC2, pvalue = fit_test$Pvalue,
              bounds = NULL, pivot = NULL)
  if (length(p)) {
    q <- res$sorvane
    out$pivot <- data.frame(p = p, lower = q$Lower, median = q$Median, upper = q$Upper)
    c0 <- fit$line[["c0"]]
    c1 <- fit$line[["c1"]]
    t0 <- if (fam$threshold) fit$parameters[["t0"]] else 0
    life <- function(q) family_unscale(simulated, c0 + c1 * q, t0)
    out$bounds <- data.frame(p = p,
                             estimate = life(family_axis(fam, p)),
                             lower = life(q$Lower),
                             upper = life(q$Upper))
  }
  structure(out, class = "mrr_pivotal")
}

# "pattern" (the default) or "ranks", partly matched as match.arg() would
suspension_method <- function(suspensions) {
  methods <- c("pattern", "ranks")
  if (identical(suspensions, methods)) return(methods[[1]])
  hit <- if (is.character(suspensions) && length(suspensions) == 1L && !is.na(suspensions)) {
    pmatch(suspensions, methods)
  } else NA_integer_
  if (is.na(hit)) stop('`suspensions` must be "pattern" or "ranks"', call. = FALSE)
  methods[[hit]]
}

# The prrCCC2 part of a result whose R-squared values came back sorted:
# the P-value of `r2` and the (S/10)-th smallest value, as the compiled
# summary gives them.
summarise_raw_r2 <- function(res, r2, S, bounds) {
  sorted <- if (bounds) res$prr else res
  part <- data.frame(Pvalue = sum(sorted <= r2) / S * 100, CCC2 = sorted[S %/% 10])
  if (bounds) list(prrCCC2 = part, sorvane = res$sorvane) else part
}

count_word <- function(k) {
  words <- c("one", "two", "three", "four", "five")
  if (k >= 1 && k <= length(words)) words[[k]] else format(k)
}

# the least S whose lower-bound position trunc(S * (1 - conf) / 2) exists
smallest_S <- function(conf) {
  S <- max(10, ceiling(2 / (1 - conf)))
  while (trunc(S * (1 - conf) * 0.5) < 1) S <- S + 1
  S
}

#' @export
print.mrr_pivotal <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  check_no_dots(...)
  fit <- x$fit
  cat("Pivotal Monte Carlo: ", fit_description(fit), "\n", sep = "")
  suspended <- fit$n - fit$failures
  pattern <- identical(x$suspensions, "pattern")
  cat(if (pattern && suspended > 0) {
    sprintf("%d samples on the fit's pattern of %d failures and %d suspensions, seed %d\n\n",
            as.integer(x$S), fit$failures, suspended, x$seed)
  } else {
    sprintf("%d samples of %d at the fit's median ranks, seed %d\n\n",
            as.integer(x$S), fit$failures, x$seed)
  })
  what <- if (isTRUE(x$fixed_slope)) "1 - SSE/SST of the line of fixed slope" else "R-squared"
  cat(sprintf("Goodness of fit: %s %s, critical value (CCC2) %s, P-value %s %%\n",
              what, format(x$r2, digits = 4), format(x$ccc2, digits = 4),
              format(x$pvalue, digits = 3)))
  cat(sprintf("  %s at the 10 %% level (%s is %s CCC2)\n",
              if (x$r2 >= x$ccc2) "not rejected" else "rejected",
              if (isTRUE(x$fixed_slope)) "it" else "R-squared",
              if (x$r2 >= x$ccc2) "above" else "below"))
  if (!is.null(x$bounds)) {
    cat(sprintf("\n%s %% two-sided bounds on %s at unreliability p\n",
                format(100 * x$conf), fit$xname))
    print(x$bounds, digits = digits, row.names = FALSE)
    if (family_of(fit$dist)$threshold) {
      cat(sprintf("t0 = %s is treated as known.\n",
                  format(fit$parameters[["t0"]], digits = digits)))
    }
  }
  if (suspended > 0) {
    note <- if (pattern) {
      paste("Exact for complete samples and for suspensions removed at failures;",
            "close, as measured, for fixed-time or random censoring (see ?pivotal).")
    } else {
      sprintf("With %d of %d units suspended, the P-value%s approximate%s (see ?pivotal).",
              suspended, fit$n,
              if (is.null(x$bounds)) " is" else " and the bounds are",
              if (is.null(x$bounds)) "" else "; the bounds tend to be too low")
    }
    writeLines(strwrap(note, width = min(80L, getOption("width"))))
  }
  invisible(x)
}

#' @rdname plot.mrr_fit
#' @export
plot.mrr_pivotal <- function(x, ...) {
  plot.mrr_fit(x$fit, bounds = x, ...)
}
