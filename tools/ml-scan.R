# A random scan of the likelihood-ratio bounds on life: samples of 30 units
# with 2 to 14 failures (the rest suspended at the last failure, or at
# random times), Weibull and lognormal, over grids of p and conf; every
# bound against a profile likelihood written here (optimize() for the
# inner maximum, uniroot() for the cut). Not part of the test suite.
# Usage, from the package root: Rscript tools/ml-scan.R [samples] [seed]
args <- commandArgs(trailingOnly = TRUE)
samples <- if (length(args) >= 1) as.integer(args[[1]]) else 300L
seed <- if (length(args) >= 2) as.integer(args[[2]]) else 1L
source("bench/install-checkout.R")
library(survival)

loglik <- function(mu, s, x, event, dist) {
  z <- (log(x) - mu) / exp(s)
  f <- if (dist == "weibull") z - exp(z) else dnorm(z, log = TRUE)
  S <- if (dist == "weibull") -exp(z) else pnorm(z, lower.tail = FALSE, log.p = TRUE)
  ll <- sum(ifelse(event == 1, f - s - log(x), S))
  if (is.na(ll) || ll == -Inf) -1e300 else ll
}

reference <- function(x, event, dist, q, conf) {
  ref <- survreg(Surv(x, event) ~ 1, dist = dist,
                 control = survreg.control(rel.tolerance = 1e-13, maxiter = 200))
  mu <- unname(coef(ref)); sigma <- ref$scale; V <- vcov(ref)
  cut <- ref$loglik[2] - qchisq(conf, 1) / 2
  prof <- function(v) optimize(function(s) loglik(v - exp(s) * q, s, x, event, dist),
                               log(sigma) + c(-8, 5), maximum = TRUE, tol = 1e-12)$objective
  v_hat <- mu + sigma * q
  se <- sqrt(V[1, 1] + 2 * sigma * q * V[1, 2] + (sigma * q)^2 * V[2, 2])
  side <- function(dir) {
    far <- v_hat + dir * se
    while (prof(far) > cut) {
      far <- v_hat + 2 * (far - v_hat)
      if (abs(far) > 709) return(dir * Inf)
    }
    uniroot(function(v) prof(v) - cut, sort(c(v_hat, far)), tol = 1e-13)$root
  }
  exp(c(side(-1), side(1)))
}

ps <- c(1e-4, 0.001, 0.01, 0.1, 0.5, 0.9, 0.99, 0.999)
confs <- c(0.8, 0.9, 0.95, 0.99)
set.seed(seed)
designs <- lapply(seq_len(samples), function(i) {
  dist <- if (i %% 2) "weibull" else "lognormal"
  r <- sample(2:14, 1)
  t <- if (dist == "weibull") rweibull(30, runif(1, 0.5, 4), 100) else rlnorm(30, 4, runif(1, 0.2, 2))
  if (runif(1) < 0.5) {
    at <- sort(t)[r]
    x <- pmin(t, at)
    event <- as.numeric(t <= at)
  } else {
    # random suspensions keeping r failures
    event <- rep(0, 30)
    event[sample(30, r)] <- 1
    x <- ifelse(event == 1, t, t * runif(30))
  }
  list(x = x, event = event, dist = dist)
})

one <- function(d) {
  fit <- tryCatch(mlfit(d$x, d$event, dist = d$dist), error = function(e) NULL)
  rows <- list()
  for (conf in confs) {
    got <- if (is.null(fit)) NULL else
      tryCatch(bounds(fit, p = ps, conf = conf), error = function(e) conditionMessage(e))
    for (i in seq_along(ps)) {
      q <- if (d$dist == "weibull") log(-log1p(-ps[i])) else qnorm(ps[i])
      want <- tryCatch(reference(d$x, d$event, d$dist, q, conf), error = function(e) c(NA, NA))
      have <- if (is.data.frame(got)) c(got$lower[i], got$upper[i]) else c(NA, NA)
      rows[[length(rows) + 1]] <- data.frame(
        dist = d$dist, failures = sum(d$event), p = ps[i], conf = conf,
        lower = have[1], upper = have[2], ref_lower = want[1], ref_upper = want[2],
        refused = !is.data.frame(got),
        message = if (is.character(got)) got else if (is.null(fit)) "fit refused" else "")
    }
  }
  do.call(rbind, rows)
}

cores <- min(4L, parallel::detectCores())
tab <- do.call(rbind, parallel::mclapply(designs, one, mc.cores = cores))
rel <- function(a, b) ifelse(is.infinite(a) & is.infinite(b) & a == b, 0,
                             ifelse(b == 0, abs(a), abs(a / b - 1)))
tab$err <- pmax(rel(tab$lower, tab$ref_lower), rel(tab$upper, tab$ref_upper))
has_ref <- !is.na(tab$ref_lower) & !is.na(tab$ref_upper)
wrong <- !tab$refused & has_ref & !(tab$err < 1e-6)
refused <- tab$refused & has_ref
cat(sprintf("samples %d, bounds %d (pairs %d); reference failed on %d pairs\n",
            samples, 2 * nrow(tab), nrow(tab), sum(!has_ref)))
cat(sprintf("wrong (relative difference >= 1e-6): %d bounds in %d pairs\n",
            sum(rel(tab$lower, tab$ref_lower)[wrong] >= 1e-6, na.rm = TRUE) +
              sum(rel(tab$upper, tab$ref_upper)[wrong] >= 1e-6, na.rm = TRUE), sum(wrong)))
cat(sprintf("refused where the profile gives a bound: %d pairs\n", sum(refused)))
cat(sprintf("largest relative difference: %.2e\n", max(tab$err[!tab$refused & has_ref])))
if (any(wrong | refused)) print(utils::head(tab[wrong | refused, ], 20), digits = 8)
