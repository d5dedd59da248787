# Speed of the maximum-likelihood fits, side by side in one process:
# - the seven families survreg also fits, of interval-censored and of
#   left-truncated data: mlfit() (and the internal fit of units in the
#   general form) against survival::survreg() fitting the same model, and
#   fit_all() over the seven against a loop of survreg over them, both from
#   a formula on a data frame;
# - the five families without a location-scale form: mlfit() against
#   flexsurv::flexsurvreg() fitting the same model (its own gamma,
#   generalized gamma and Gompertz; the Birnbaum-Saunders and inverse
#   Gaussian as custom distributions of density and distribution functions
#   written here), on the shock absorbers (n = 38) and on 1e4 units with
#   30 % suspended, with the two log-likelihoods. flexsurv must be installed
#   in the library the benchmark runs with; it is not a dependency.
#
# Usage, from the package root:  Rscript bench/families.R [repetitions] [survreg | flexsurv]
# It installs this checkout into a temporary library, times the
# contenders interleaved and repeated, and prints the median times and the
# ratios survreg / mlfit and flexsurvreg / mlfit.

args <- commandArgs(trailingOnly = TRUE)
reps <- if (length(args)) as.integer(args[[1]]) else 10L
# "survreg" or "flexsurv" for that part alone
part <- if (length(args) > 1L) args[[2]] else "all"

source(file.path("bench", "install-checkout.R"))
library(survival)

source(file.path("bench", "per-call.R"))

# The median over `reps` interleaved rounds of each contender's time per call.
race <- function(contenders, min_time) {
  times <- matrix(NA_real_, reps, length(contenders), dimnames = list(NULL, names(contenders)))
  for (r in seq_len(reps)) for (k in names(contenders))
    times[r, k] <- per_call(contenders[[k]], min_time)
  apply(times, 2, stats::median)
}

families <- c(weibull = "weibull", exponential = "exponential", lognormal = "lognormal",
              loglogistic = "loglogistic", normal = "gaussian", logistic = "logistic",
              sev = "extreme")

if (part != "flexsurv") {
  sets <- list(
    "shock absorbers (n = 38)" = list(x = shock_absorber$distance, event = shock_absorber$status),
    "n = 1e4, 30 % suspended" = local({
      set.seed(21)
      t <- rweibull(1e4, 1.8, 500)
      list(x = pmin(t, quantile(t, 0.7)), event = as.numeric(t <= quantile(t, 0.7)))
    })
  )

  for (nm in names(sets)) {
    d <- sets[[nm]]
    each <- list()
    for (dist in names(families)) {
      med <- race(list(
        mlfit = function() mlfit(d$x, d$event, dist = dist),
        survreg = function() survreg(Surv(d$x, d$event) ~ 1, dist = families[[dist]])
      ), 0.2)
      each[[dist]] <- med
      cat(sprintf("%-26s %-12s mlfit %8.3f ms | survreg %8.3f ms | survreg / mlfit %5.1f\n",
                  nm, dist, 1e3 * med[["mlfit"]], 1e3 * med[["survreg"]],
                  med[["survreg"]] / med[["mlfit"]]))
    }
    med <- race(list(
      mlfit = function() for (dist in names(families)) mlfit(d$x, d$event, dist = dist),
      survreg = function() for (dist in names(families))
        survreg(Surv(d$x, d$event) ~ 1, dist = families[[dist]])
    ), 0.2)
    cat(sprintf("%-26s %-12s mlfit %8.3f ms | survreg %8.3f ms | survreg / mlfit %5.1f\n",
                nm, "all seven", 1e3 * med[["mlfit"]], 1e3 * med[["survreg"]],
                med[["survreg"]] / med[["mlfit"]]))
    frame <- data.frame(x = d$x, event = d$event)
    med <- race(list(
      fit_all = function() fit_all(Surv(x, event) ~ 1, frame, method = "ml", dists = names(families)),
      survreg = function() for (dist in names(families))
        survreg(Surv(x, event) ~ 1, frame, dist = families[[dist]])
    ), 0.2)
    cat(sprintf("%-26s %-12s fit_all %6.3f ms | survreg %8.3f ms | survreg / fit_all %3.1f\n",
                nm, "fit_all", 1e3 * med[["fit_all"]], 1e3 * med[["survreg"]],
                med[["survreg"]] / med[["fit_all"]]))
    weibull <- each[["weibull"]][["mlfit"]]
    cat(sprintf("%-26s slowest family fit / Weibull fit: %4.2f\n", nm,
                max(vapply(each, `[[`, 0, "mlfit")) / weibull))
  }

  # Interval-censored data: units inspected at six times, as (lower, upper)
  # pairs with a count each (grouped) and one row per unit (ungrouped).
  for (n in c(1e3, 1e5)) {
    set.seed(22)
    t <- rweibull(n, 1.5, 100)
    insp <- c(0, 20, 40, 70, 100, 150, 250, Inf)
    k <- findInterval(t, insp)
    lower <- insp[k]
    upper <- insp[k + 1]
    lo_na <- ifelse(lower == 0, NA, lower)
    hi_na <- ifelse(is.finite(upper), upper, NA)
    for (dist in c("weibull", "lognormal")) {
      med <- race(list(
        mlfit = function() mlfit(Surv(lo_na, hi_na, type = "interval2") ~ 1, dist = dist),
        survreg = function() survreg(Surv(lo_na, hi_na, type = "interval2") ~ 1,
                                     dist = families[[dist]])
      ), if (n > 1e4) 0 else 0.2)
      cat(sprintf("interval, n = %-8g       %-12s mlfit %8.3f ms | survreg %8.3f ms | survreg / mlfit %5.1f\n",
                  n, dist, 1e3 * med[["mlfit"]], 1e3 * med[["survreg"]],
                  med[["survreg"]] / med[["mlfit"]]))
    }
  }

  # Left-truncated data (survreg does not take them): mlfit() of
  # Surv(entry, exit, status) against the same likelihood written in R and
  # maximised by optim() (BFGS with its analytic gradient), the way an R user
  # without the package would fit it.
  truncated_nll <- function(p, entry, exit, status) {
    mu <- p[1]
    s <- exp(p[2])
    z <- (log(exit) - mu) / s
    ze <- (log(entry) - mu) / s
    ez <- exp(z)
    eze <- exp(ze)
    ll <- status * (z - log(s) - log(exit)) - ez + eze
    -sum(ll)
  }
  truncated_grad <- function(p, entry, exit, status) {
    mu <- p[1]
    s <- exp(p[2])
    z <- (log(exit) - mu) / s
    ze <- (log(entry) - mu) / s
    ez <- exp(z)
    eze <- exp(ze)
    # d ll / d mu and d ll / d ln s
    dmu <- sum(-status / s + ez / s - eze / s)
    ds <- sum(-status * z - status + ez * z - eze * ze)
    -c(dmu, ds)
  }
  for (n in c(1e3, 1e5)) {
    set.seed(23)
    life <- rweibull(2 * n, 0.8, 2000)
    entry <- runif(2 * n, 1, 1500)
    seen <- which(life > entry)[seq_len(n)]
    d <- data.frame(entry = entry[seen], exit = pmin(life[seen], 4000),
                    status = as.numeric(life[seen] <= 4000))
    start <- c(log(mean(d$exit)), 0)
    med <- race(list(
      mlfit = function() mlfit(Surv(entry, exit, status) ~ 1, data = d),
      optim = function() optim(start, truncated_nll, truncated_grad, entry = d$entry,
                               exit = d$exit, status = d$status, method = "BFGS",
                               control = list(reltol = 1e-12))
    ), if (n > 1e4) 0 else 0.2)
    cat(sprintf("truncated, n = %-8g      weibull      mlfit %8.3f ms | optim   %8.3f ms | optim / mlfit %5.1f\n",
                n, 1e3 * med[["mlfit"]], 1e3 * med[["optim"]], med[["optim"]] / med[["mlfit"]]))
  }
}

# The families without a location-scale form against flexsurvreg.
if (part != "survreg") {
  if (!requireNamespace("flexsurv", quietly = TRUE)) stop("the benchmark needs flexsurv")
  # the Birnbaum-Saunders and the inverse Gaussian for flexsurvreg
  dbs <- function(x, alpha, beta, log = FALSE) {
    xi <- (sqrt(x / beta) - sqrt(beta / x)) / alpha
    d <- stats::dnorm(xi, log = TRUE) + log((sqrt(x / beta) + sqrt(beta / x)) / (2 * alpha * x))
    if (log) d else exp(d)
  }
  pbs <- function(q, alpha, beta, lower.tail = TRUE, log.p = FALSE) {
    stats::pnorm((sqrt(q / beta) - sqrt(beta / q)) / alpha, lower.tail = lower.tail, log.p = log.p)
  }
  dig <- function(x, mu, lambda, log = FALSE) {
    d <- 0.5 * log(lambda / (2 * pi * x^3)) - lambda * (x - mu)^2 / (2 * mu^2 * x)
    if (log) d else exp(d)
  }
  pig <- function(q, mu, lambda, lower.tail = TRUE, log.p = FALSE) {
    z <- sqrt(lambda / q)
    F <- stats::pnorm(z * (q / mu - 1)) + exp(2 * lambda / mu + stats::pnorm(-z * (q / mu + 1), log.p = TRUE))
    p <- if (lower.tail) F else 1 - F
    if (log.p) log(p) else p
  }
  custom <- list(
    birnbaum_saunders = list(
      dist = list(name = "bs", pars = c("alpha", "beta"), location = "beta", transforms = c(log, log),
                  inv.transforms = c(exp, exp), inits = function(t) c(0.5, stats::median(t))),
      dfns = list(d = dbs, p = pbs)),
    inverse_gaussian = list(
      dist = list(name = "ig", pars = c("mu", "lambda"), location = "mu", transforms = c(log, log),
                  inv.transforms = c(exp, exp), inits = function(t) c(mean(t), mean(t))),
      dfns = list(d = dig, p = pig))
  )

  sets <- list(
    "shock absorbers (n = 38)" = data.frame(time = shock_absorber$distance,
                                            status = shock_absorber$status),
    "n = 1e4, 30 % suspended" = local({
      set.seed(21)
      t <- rgamma(1e4, 2.5, scale = 400)
      cut <- quantile(t, 0.7)
      data.frame(time = pmin(t, cut), status = as.numeric(t <= cut))
    })
  )
  # flexsurv's Gompertz does not start on the shock absorbers without a start
  inits <- list(gompertz = function(d) c(1 / mean(d$time), 1 / mean(d$time)))

  for (nm in names(sets)) {
    d <- sets[[nm]]
    for (dist in c("gamma", "gengamma", "gompertz", "birnbaum_saunders", "inverse_gaussian")) {
      ours <- function() mlfit(d$time, d$status, dist = dist)
      ll <- ours()$loglik
      args <- if (!is.null(custom[[dist]])) custom[[dist]] else list(dist = dist)
      if (!is.null(inits[[dist]])) args$inits <- inits[[dist]](d)
      # (flexsurvreg says for a custom family that it forms its mean by integration)
      theirs <- function() {
        suppressMessages(do.call(flexsurv::flexsurvreg, c(list(Surv(time, status) ~ 1, data = d), args)))
      }
      ref_ll <- tryCatch(theirs()$loglik, error = function(e) NA_real_)
      med <- if (is.na(ref_ll)) c(mlfit = race(list(mlfit = ours), 0.2)[["mlfit"]], flexsurvreg = NA)
             else race(list(mlfit = ours, flexsurvreg = theirs), 0.2)
      cat(sprintf("%-26s %-18s mlfit %8.3f ms | flexsurvreg %8.3f ms | flexsurvreg / mlfit %5.1f | loglik %.6f vs %.6f\n",
                  nm, dist, 1e3 * med[["mlfit"]], 1e3 * med[["flexsurvreg"]],
                  med[["flexsurvreg"]] / med[["mlfit"]], ll, ref_ll))
    }
  }
}
