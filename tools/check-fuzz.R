# Seeded random arguments through .Call at every native entry point: every R
# type, lengths 0 to 3 and large, NA, NaN, +-Inf, negative and fractional
# counts, huge S with many probs, control of every length.  Every call must
# end in a result or an R error with a non-empty message, promptly, without
# touching its arguments; the regressions must leave R's random-number state
# alone, and the pivotal simulations must leave it exactly where set.seed(seed)
# and the draws made so far put it (before seeding: where it was).  Calls run
# in a child R process, so a crash or a hang is caught and named.
# Usage, from the package root:
#   Rscript tools/check-fuzz.R [--lib=PATH] [--seed=1] [--cases=12000] [--alt-cases=400]
# Exits with status 1 on a finding.

if (!exists("robustness_entries")) local({
  f <- sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))
  sys.source(file.path(dirname(normalizePath(f[[1]])), "robustness-lib.R"), envir = globalenv())
})

# ---------------------------------------------------------------------------
# Values

fz_pick <- function(x) x[[sample.int(length(x), 1)]]

fz_doubles <- c(0, 1, -1, 0.5, -0.5, 2, 3.7, 10, 1e-300, 5e-324, 1e300,
                .Machine$double.xmax, 2^31, 2^32, -2^31, 2^53, NA, NaN, Inf, -Inf)

# A value of any R type, of length 0 to 3 or large.
fz_any <- function() {
  n <- fz_pick(list(0L, 1L, 1L, 2L, 3L, sample(1000:5000, 1)))
  type <- fz_pick(c("NULL", "logical", "integer", "double", "complex", "raw",
                    "character", "list", "function", "environment", "factor",
                    "matrix", "altrep"))
  switch(type,
    "NULL" = NULL,
    logical = sample(c(TRUE, FALSE, NA), n, replace = TRUE),
    integer = sample(c(0L, 1L, -1L, 2L, 7L, NA, .Machine$integer.max, -.Machine$integer.max),
                     n, replace = TRUE),
    double = sample(c(fz_doubles, stats::runif(5)), n, replace = TRUE),
    complex = complex(real = sample(fz_doubles, n, replace = TRUE),
                      imaginary = sample(c(0, 0, 1, NA), n, replace = TRUE)),
    raw = as.raw(sample(0:255, n, replace = TRUE)),
    character = sample(c("1", "a", "", NA, "0.5", "TRUE"), n, replace = TRUE),
    list = lapply(seq_len(min(n, 3)), function(i) fz_pick(list(1, "a", NULL, 1:2))),
    "function" = fz_pick(list(function() 1, sum, `if`)),
    environment = fz_pick(list(new.env(), globalenv(), baseenv())),
    factor = factor(sample(c("1", "0"), n, replace = TRUE)),
    matrix = matrix(sample(c(0, 1), 2 * max(n, 1), replace = TRUE), ncol = 2),
    altrep = seq_len(n))
}

# Replace a few elements of a numeric vector by hostile values.
fz_spoil <- function(v, pool = c(NA, NaN, Inf, -Inf, 0, -1, 2, 0.5, 1e300, -1e-300)) {
  if (length(v) == 0) return(v)
  k <- sample.int(min(3, length(v)), 1)
  v[sample.int(length(v), k)] <- sample(pool, k, replace = TRUE)
  v
}

# Change the type of a plausible numeric vector now and then.
fz_retype <- function(v) {
  switch(sample.int(8, 1),
         as.integer(v), as.logical(v), as.complex(v),
         if (all(is.finite(v) & v >= 0 & v <= 255)) as.raw(v) else v,
         v, v, v, v)
}

fz_units <- function() {
  n <- fz_pick(list(0L, 1L, 2L, 3L, 4L, 5L, 8L, 12L, 30L, sample(1000:20000, 1)))
  event <- as.numeric(stats::runif(n) < 0.7)
  x <- sort(stats::rexp(n, 1 / 100))
  if (stats::runif(1) < 0.15) event <- fz_spoil(event)
  if (stats::runif(1) < 0.2) x <- fz_spoil(x)
  if (stats::runif(1) < 0.1 && n > 1) x[] <- x[1]
  if (stats::runif(1) < 0.1) event <- event[seq_len(max(0, n - sample(c(-1, 1, 2), 1)))]
  list(x = fz_retype(x), event = fz_retype(event))
}

# Codes whose sum is a large representable count ask, by design, for that
# many median ranks (16 GB for 2^31 - 1): such requests are legitimate but
# would fill the machine, so the codes are tamed to a sum of at most 10^6.
fz_tame_event <- function(v) {
  if (!(typeof(v) %in% c("logical", "integer", "double", "complex", "raw"))) return(v)
  s <- suppressWarnings(sum(as.double(v)))
  if (is.finite(s) && s > 1e6 && s < 2^31) {
    big <- suppressWarnings(as.double(v)) > 1e5
    big[is.na(big)] <- FALSE
    v[big] <- if (is.raw(v)) as.raw(1) else 1
  }
  v
}

# Sometimes the plausible value, sometimes anything at all.
fz_arg <- function(plausible, hostile = 0.2) if (stats::runif(1) < hostile) fz_any() else plausible

fz_method <- function() fz_pick(list(0L, 1L, 1, TRUE, FALSE, NA, integer(), c(1L, 0L), 2, -1,
                                     "1", 1.9, 3e9, as.raw(1), 1 + 0i))
fz_tol <- function() fz_pick(list(1e-5, 1e-3, 0.1, 0, -1e-3, NA, NaN, Inf, -Inf, c(1e-3, 1),
                                  numeric(), NULL, "a", 1e10, 1e-300, 1L, TRUE))

fz_ranks <- function() {
  n <- fz_pick(list(0L, 1L, 2L, 3L, 4L, 6L, 10L, 25L, sample(100:3000, 1)))
  r <- (seq_len(n) - 0.3) / (n + 0.4)
  if (stats::runif(1) < 0.15) r <- fz_spoil(r, c(0, 1, NA, NaN, 1.5, -0.2, Inf, 0.5))
  if (stats::runif(1) < 0.05 && n > 1) r[] <- r[1]
  fz_retype(r)
}

fz_control <- function(family) {
  len <- fz_pick(list(0L, 1L, 2L, 3L, 4L, 4L, 4L, 4L, 5L, 6L))
  c0 <- fz_pick(list(0, 0.5, 0.9, 0.99, 1, 2, -1, NA, NaN, Inf, 1e-300))
  c1 <- fz_pick(list(0, 0.5, 0.8, 0.9, 0.95, 0.99, 1, 3, -1, NA, NaN, Inf))
  par <- if (family == "pivotalMCw2p") c(10, 2) else c(1, 0.5)
  p1 <- if (stats::runif(1) < 0.9) par[1] else fz_pick(list(0, -1, NA, Inf, -Inf, 1e300, 1e-300))
  p2 <- if (stats::runif(1) < 0.9) par[2] else fz_pick(list(0, -1, NA, Inf, 1e-3, 1e-300, 1e300))
  v <- c(c0, c1, p1, p2, 7, 8)[seq_len(len)]
  if (stats::runif(1) < 0.1) v <- as.integer(v)
  v
}

fz_count <- function() fz_pick(list(0, 1, 2, 5, 9, 10, 11, 20, 20L, 50, 100L, 150.7, 37, -0.5,
                                    NA, NaN, Inf, -Inf, TRUE, "10", c(10, 20), NULL,
                                    integer(), 2^32 + 15, 1 + 0i, as.raw(12)))
fz_seed <- function() fz_pick(list(1L, 42, 3.9, -5L, NA, NaN, 1e10, "a", TRUE, c(1, 2), NULL,
                                   .Machine$integer.max, 0, 7 + 0i))
fz_progress <- function() fz_pick(list(FALSE, FALSE, FALSE, TRUE, NA, 0, 1, "TRUE",
                                       c(TRUE, FALSE), NULL, list(TRUE), 2L))
fz_probs <- function() {
  m <- fz_pick(list(0L, 1L, 2L, 3L, 5L, sample(50:2000, 1)))
  p <- sort(stats::runif(m, 0.001, 0.999))
  if (stats::runif(1) < 0.2) p <- fz_spoil(p, c(0, 1, NA, NaN, -1, 2, Inf))
  fz_retype(p)
}

# ---------------------------------------------------------------------------
# What a pivotal call should leave behind

# The count argument as the boundary reads it: the low 32 bits of the value truncated
# toward zero to 64 bits (0 for NaN and for values out of range).
fz_effective_count <- function(S) {
  v <- suppressWarnings(as.double(S))[1]
  if (is.na(v) || !(v > -2^63 && v < 2^63)) return(0)
  v <- trunc(v)
  hi <- floor(v / 2^32)
  v - hi * 2^32
}

# Would the conversions of a pivotal call succeed?  (Then the seed decides.)
fz_converts <- function(args) {
  num <- function(x) typeof(x) %in% c("logical", "integer", "double", "complex", "raw")
  num(args[[1]]) && num(args[[2]]) && length(args[[3]]) == 1 && num(args[[3]]) &&
    length(args[[4]]) == 1 && num(args[[4]]) && num(args[[5]]) &&
    length(args[[6]]) == 1 && num(args[[6]]) && length(args[[2]]) >= 4
}

# The states R's generator goes through: after set.seed(seed) and after each
# of the first `upto` samples; and the first sample holding a non-finite
# value (0 when none).
fz_states <- function(entry, args, upto) {
  seed <- suppressWarnings(as.integer(args[[4]]))
  control <- suppressWarnings(as.double(args[[2]]))
  n <- length(args[[1]])
  set.seed(seed)
  states <- list(.Random.seed)
  bad <- 0
  for (k in seq_len(upto)) {
    t <- suppressWarnings(if (entry == "pivotalMCw2p")
      stats::rweibull(n, shape = control[4], scale = control[3])
    else stats::rnorm(n, control[3], control[4]))
    states[[k + 1]] <- .Random.seed
    if (bad == 0 && !all(is.finite(t))) bad <- k
  }
  list(states = states, bad = bad)
}

fz_conversion_text <- function(msg) {
  grepl("^not compatible with|^expecting a single value|^'control' must|converted from warning",
        msg)
}

# ---------------------------------------------------------------------------
# Cases

fz_case <- function() {
  entry <- fz_pick(names(robustness_entries))
  if (entry %in% c("medianRank", "medianRank1")) {
    u <- fz_units()
    return(list(entry = entry, args = list(fz_tame_event(fz_arg(u$event)))))
  }
  if (entry %in% robustness_pivotal) return(fz_pivotal_case(entry, list(fz_arg(fz_ranks(), 0.1))))
  if (entry %in% robustness_pattern) return(fz_pattern_case(entry))
  if (entry %in% c("mlFit", "mlBounds")) return(fz_ml_case(entry))
  if (entry %in% c("mlFitUnits", "mlBoundsUnits")) return(fz_ml_units_case(entry))
  if (entry %in% robustness_theta) return(fz_theta_case(entry))
  if (entry %in% c("mlEngineFamily", "mlEngineFit", "mlEngineBounds", "mlEngineSystemBounds"))
    return(fz_engine_case(entry))
  u <- fz_units()
  args <- list(fz_arg(u$x, 0.1), fz_tame_event(fz_arg(u$event, 0.1)))
  if (entry %in% c("MRRln2pXonY", "MRRln2pXonY_decorated", "MRRln2pYonX"))
    args[[3]] <- fz_arg(fz_method(), 0.1)
  if (entry == "mrrFit") {
    args[3:5] <- list(
      fz_arg(fz_pick(list("weibull", "lognormal", "loglogistic", "exponential", "normal", "sev",
                          "logistic", "weibull3", "gamma")), 0.1),
      fz_arg(fz_pick(list("benard", "beta", "median")), 0.1),
      fz_arg(fz_pick(list("x_on_y", "y_on_x", "both")), 0.1))
  }
  if (entry == "MRRw3pXonY") {
    args[[3]] <- fz_arg(fz_tol(), 0.1)
    # the search makes up to 205 fits: keep the samples moderate
    args[1:2] <- lapply(args[1:2], function(a) if (is.atomic(a) && length(a) > 5000) a[1:5000] else a)
  }
  list(entry = entry, args = args, warn2 = stats::runif(1) < 0.05)
}

# A pivotal call: the arguments that describe the sample (the ranks, or the
# event codes and the ranks), then control, S, seed, probs and progress.
fz_pivotal_case <- function(entry, sample) {
  family <- if (entry %in% c("pivotalMCw2p", "pivotalMCw2pPattern")) "pivotalMCw2p"
            else "pivotalMCln2p"
  at <- length(sample)  # control is argument at + 1
  args <- c(sample, list(fz_arg(fz_control(family), 0.1), fz_arg(fz_count(), 0.05),
                         fz_arg(fz_seed(), 0.05), fz_arg(fz_probs(), 0.1),
                         fz_arg(fz_progress(), 0.05)))
  if (stats::runif(1) < 0.5) {
    # a well-formed call, so that most of them reach the simulation
    ctl <- fz_control(family)
    while (length(ctl) < 4) ctl <- fz_control(family)
    args[[at + 1]] <- ctl
    args[[at + 2]] <- fz_pick(list(0, 1, 10, 11, 20, 20L, 37, 50, 100, 150.7, 2^32 + 15, TRUE))
    args[[at + 3]] <- fz_pick(list(1L, 42, 3.9, -5L, 0, .Machine$integer.max, TRUE))
    args[[at + 5]] <- fz_pick(list(FALSE, FALSE, TRUE, NA, 0, 1L))
  }
  S <- fz_effective_count(if (typeof(args[[at + 2]]) %in% c("logical", "integer", "double",
                                                             "complex", "raw") &&
                                 length(args[[at + 2]]) == 1) args[[at + 2]] else 0)
  # keep the simulations short: at most a few hundred thousand draws
  n <- max(1, length(args[[at]]))
  if (S * (n + length(args[[at + 4]])) > 3e5) args[[at + 2]] <- fz_pick(list(3, 10, 20))
  if (entry == "pivotalMCPattern") {
    args[[at + 6]] <- fz_arg(fz_pick(list("weibull", "lognormal", "loglogistic", "exponential",
                                          "normal", "sev", "logistic", "weibull3", "gamma",
                                          NA_character_)), 0.05)
  }
  list(entry = entry, args = args, warn2 = stats::runif(1) < 0.05)
}

# A pattern call: the event codes of fz_units() (now and then spoilt) and
# one design rank per failure (now and then of another count).
fz_pattern_case <- function(entry) {
  event <- fz_arg(fz_units()$event, 0.1)
  r <- if (typeof(event) %in% c("logical", "integer", "double", "complex", "raw"))
    suppressWarnings(sum(as.double(event) == 1, na.rm = TRUE)) else 0
  ranks <- if (stats::runif(1) < 0.15) fz_ranks() else (seq_len(r) - 0.3) / (r + 0.4)
  fz_pivotal_case(entry, list(event, fz_arg(ranks, 0.1)))
}

fz_dist <- function() fz_pick(list(0L, 1L, 0, 1, TRUE, FALSE, 2L, -1L, NA, integer(), c(1L, 0L),
                                   "1", 0.9, 1 + 0i))

# The maximum-likelihood fit and its bounds: mostly plausible samples, with
# hostile values, starts, kinds, bound points and levels now and then.
fz_ml_case <- function(entry) {
  u <- fz_units()
  if (is.double(u$x) && stats::runif(1) < 0.1) u$x <- u$x * fz_pick(list(1e-300, 1e300, 1e6))
  args <- list(fz_arg(u$x, 0.1), fz_arg(u$event, 0.1), fz_arg(fz_dist(), 0.1))
  if (entry == "mlBounds") {
    start <- fz_pick(list(c(4, 1), c(4.5, 0.8), c(0, 1), c(-600, 3), c(4, 1e-8), c(4, 0), c(NA, 1),
                          c(4, Inf), 4, numeric(), c(4, 1, 9)))
    kind <- fz_pick(list(0L, 0L, 1L, 1L, 2L, 0, 3L, -1L, NA, integer(), TRUE))
    m <- fz_pick(list(0L, 1L, 2L, 5L, 10L))
    values <- stats::runif(m, -6, 8)
    if (stats::runif(1) < 0.15) values <- fz_spoil(values, c(NA, NaN, Inf, -Inf, 1e300, -1e300, 0))
    conf <- fz_pick(list(0.9, 0.95, 0.5, 0.999999, 1e-9, 0, 1, NA, c(0.9, 0.8), "0.9", NULL))
    args <- c(args, list(fz_arg(start, 0.05), fz_arg(kind, 0.05), fz_arg(values, 0.05),
                         fz_arg(conf, 0.05)))
  }
  if (stats::runif(1) < 0.5) {
    # a well-formed call on a plausible sample, so that most reach the fit
    n <- fz_pick(list(2L, 3L, 5L, 12L, 40L, sample(100:20000, 1)))
    x <- sort(stats::rweibull(n, fz_pick(list(0.5, 1, 3)), 100))
    event <- as.numeric(stats::runif(n) < fz_pick(list(0.05, 0.3, 0.7, 1)))
    if (stats::runif(1) < 0.3) x <- signif(x, 1)  # ties
    args[1:3] <- list(x, event, fz_pick(list(0L, 1L)))
    if (entry == "mlBounds") {
      args[[4]] <- c(log(stats::median(x)), fz_pick(list(0.3, 1, 3)))
      args[[5]] <- fz_pick(list(0L, 1L, 2L))
      args[[6]] <- if (args[[5]] == 1L) log(x[sample.int(n, min(n, 5))]) else stats::runif(5, -6, 2)
      args[[7]] <- fz_pick(list(0.5, 0.9, 0.99))
    }
  }
  list(entry = entry, args = args, warn2 = stats::runif(1) < 0.05)
}

# Units in the general form: every censoring code (exact, right, left,
# interval, truncated), weights, any family name and fixed parameters,
# with hostile values now and then.
# The primitives, starts and likelihood of the families over a parameter
# vector: lives of every size, working parameters in and out of range.
fz_theta_case <- function(entry) {
  if (entry == "thetaFamilyNames") return(list(entry = entry, args = list()))
  dist <- fz_pick(list("gamma", "gengamma", "gompertz", "birnbaum_saunders", "inverse_gaussian",
                       "weibull", NA_character_, c("gamma", "gompertz"), 1L))
  npar <- if (identical(dist, "gengamma")) 3L else 2L
  eta <- fz_pick(list(stats::rnorm(npar), stats::rnorm(npar, 0, 30), rep(0, npar),
                      c(stats::rnorm(npar - 1), 1e-9), stats::rnorm(npar + 1), c(NA, 0), Inf))
  n <- fz_pick(list(0L, 1L, 3L, 12L, sample(100:5000, 1)))
  t <- fz_pick(list(stats::rexp(n, 1 / 10), 10^stats::runif(n, -300, 300), rep(1, n),
                    c(stats::rexp(n), 0, -1, Inf, NaN)))
  if (entry == "thetaProbe") {
    what <- fz_pick(list(0L, 1L, 2L, 3L, -1L, NA_integer_, 1.5, integer()))
    return(list(entry = entry, args = list(fz_arg(dist, 0.05), fz_arg(t, 0.05),
                                           fz_arg(eta, 0.05), fz_arg(what, 0.05))))
  }
  m <- length(t)
  upper <- ifelse(stats::runif(m) < 0.3, Inf, t)
  weight <- fz_pick(list(rep(1, m), stats::runif(m, 0, 3), rep(-1, m)))
  if (entry == "thetaStarts") {
    return(list(entry = entry, args = list(fz_arg(dist, 0.05), fz_arg(t, 0.05),
                                           fz_arg(upper, 0.05), fz_arg(weight, 0.05))))
  }
  entry_age <- fz_pick(list(rep(0, m), t / 2, rep(NaN, m)))
  list(entry = entry, args = list(fz_arg(t, 0.05), fz_arg(upper, 0.05), fz_arg(entry_age, 0.05),
                                  fz_arg(weight, 0.05), fz_arg(dist, 0.05), fz_arg(eta, 0.05)))
}

# What is wrong with a result of a theta entry point (NULL: nothing): its
# shape, and log-probabilities above 0.
fz_theta_wrong <- function(case, v) {
  e <- case$entry
  if (e == "thetaFamilyNames") {
    ok <- is.integer(v) && length(v) == 5L && identical(names(attributes(v)), "names")
    return(if (!ok) "result of the wrong shape")
  }
  k <- if (identical(case$args[[if (e == "thetaLogLik") 5L else 1L]], "gengamma")) 3L else 2L
  if (e == "thetaLogLik") {
    if (!is.double(v) || length(v) != 1L || !is.null(attributes(v))) return("result of the wrong shape")
    return(if (!is.na(v) && v > 0 && all(case$args[[1]] != case$args[[2]]))
      "a log-likelihood of censored units above 0")
  }
  d <- dim(v)
  cols <- if (e == "thetaProbe") 1L + k + k * k else k
  if (!is.double(v) || length(d) != 2L || d[2] != cols) return("result of the wrong shape")
  if (e == "thetaProbe" && !identical(case$args[[4]], 0L) && any(v[, 1] > 0, na.rm = TRUE))
    return("a log-probability above 0")
  NULL
}

fz_ml_units_case <- function(entry) {
  n <- fz_pick(list(0L, 1L, 2L, 3L, 5L, 12L, 40L, sample(100:20000, 1)))
  t <- stats::rweibull(n, fz_pick(list(0.5, 1, 3)), 100)
  if (stats::runif(1) < 0.3) t <- signif(t, 1)
  code <- sample(c("exact", "right", "left", "interval", "vague"), n, replace = TRUE,
                 prob = c(0.4, 0.3, 0.1, 0.15, 0.05))
  width <- t * stats::runif(n, 1e-12, 1)
  lower <- ifelse(code %in% c("exact", "right"), t, ifelse(code == "interval", t - width / 2, 0))
  upper <- ifelse(code == "exact", t, ifelse(code %in% c("right", "vague"), Inf,
                                             ifelse(code == "left", t, t + width / 2)))
  enter <- ifelse(stats::runif(n) < fz_pick(list(0, 0.3)), pmax(0, lower) * stats::runif(n), 0)
  weight <- fz_pick(list(rep(1, n), sample(0:5, n, replace = TRUE), stats::runif(n, 0, 3)))
  dist <- fz_pick(list("weibull", "lognormal", "loglogistic", "exponential", "normal", "sev",
                       "logistic", "weibull3", "gamma", NA_character_, c("weibull", "sev"), 1L))
  fixed <- fz_pick(list(c(NA, NA), c(NA, NA), c(4, NA), c(NA, 0.7), c(NA, 0), c(4, 1), 4,
                        c(NaN, NaN), c(Inf, NA)))
  pieces <- list(lower, upper, enter, weight)
  if (stats::runif(1) < 0.2) {
    k <- sample(4, 1)
    pieces[[k]] <- fz_spoil(pieces[[k]], c(NA, NaN, Inf, -Inf, -1, 0, 1e300))
  }
  args <- c(lapply(pieces, fz_arg, 0.05), list(fz_arg(dist, 0.05), fz_arg(fixed, 0.05)))
  if (entry == "mlBoundsUnits") {
    start <- fz_pick(list(c(4, 1), c(4.5, 0.8), c(-600, 3), c(4, 0), 4, c(NA, 1)))
    kind <- fz_pick(list(0L, 1L, 2L, 3L, 4L, 5L, 6L, -1L, NA, integer()))
    values <- fz_pick(list(stats::runif(3, -6, 2), c(10, 100, 1000), numeric(), c(NA, 1), Inf,
                           -5))
    conf <- fz_pick(list(0.9, 0.95, 0.5, 0.999, 0, 1, NA, c(0.9, 0.8)))
    args <- c(args, list(fz_arg(start, 0.05), fz_arg(kind, 0.05), fz_arg(values, 0.05),
                         fz_arg(conf, 0.05)))
  }
  if (stats::runif(1) < 0.5) {
    # a well-formed call, so that most reach the fit and the bounds
    args[1:4] <- list(lower, upper, enter, weight)
    args[[5]] <- fz_pick(list("weibull", "lognormal", "loglogistic", "exponential", "normal",
                              "sev", "logistic"))
    args[[6]] <- if (args[[5]] == "exponential" || stats::runif(1) < 0.7) c(NA, NA)
                 else fz_pick(list(c(log(100), NA), c(NA, 0.7)))
    if (entry == "mlBoundsUnits") {
      args[[7]] <- c(log(100), 1)
      args[[8]] <- fz_pick(list(0L, 1L, 2L, 3L, 4L, 5L))
      args[[9]] <- if (args[[8]] == 1L) c(10, 100, 300)
                   else if (args[[8]] == 5L) c(10, 100, 50, 300)  # ages, then ends
                   else stats::runif(3, -6, 2)
      args[[10]] <- fz_pick(list(0.5, 0.9, 0.99))
    }
  }
  list(entry = entry, args = args, warn2 = stats::runif(1) < 0.05)
}

# Weights that are counts of billions of units: whole (1e8, 3e9, past the
# integer range 1e10, past the doubles' whole numbers 1e16) or fractional,
# on every kind of unit.  Each must end within `limit` seconds, in a fit
# or an error: a weight is never a loop of that many steps.
fz_weight_cases <- function() {
  out <- list()
  for (entry in c("mlFitUnits", "mlBoundsUnits")) {
    for (w in c(1e8, 3e9, 1e10, 1e16, 1e10 + 0.5, 2^53 + 2)) {
      for (n in c(5L, 3000L)) {
        t <- sort(stats::rweibull(n, 1.5, 100))
        code <- rep_len(c("exact", "right", "exact", "left", "interval"), n)
        lower <- ifelse(code %in% c("exact", "right"), t, ifelse(code == "interval", t / 2, 0))
        upper <- ifelse(code == "exact", t, ifelse(code == "right", Inf,
                                                   ifelse(code == "left", t, 2 * t)))
        weight <- rep(1, n)
        weight[c(1L, n %/% 2L)] <- w
        dist <- fz_pick(list("weibull", "lognormal", "normal", "exponential"))
        args <- list(lower, upper, rep(-Inf, n), weight, dist, c(NA, NA))
        if (entry == "mlBoundsUnits") args <- c(args, list(c(log(100), 1), 0L, c(-4, 0, 1), 0.9))
        out[[length(out) + 1]] <- list(entry = entry, args = args, limit = 5)
      }
    }
  }
  out
}

# The R functions on weights of billions of units: each call must end
# within `limit` seconds in a fit (a verified number) or a clear error;
# `expect` is a pattern the error must match where one is due.
fz_r_weight_cases <- function() {
  x <- c(12, 30, 45, 60, 80)
  e <- c(1, 1, 0, 1, 0)
  status <- data.frame(lo = c(NA, 10, NA, 20, NA, 30), hi = c(10, NA, 20, NA, 30, NA))
  out <- list()
  add <- function(call, expect = NULL) {
    out[[length(out) + 1L]] <<- list(entry = "R", call = call, expect = expect, limit = 5)
  }
  for (w in c(1e8, 3e9, 1e10, 1e16, 1e10 + 0.5)) {
    ws <- c(w, 1, 1, 1, 1)
    for (dist in c("weibull", "lognormal", "normal", "weibull3"))
      add(bquote(mrrlife::mlfit(.(x), .(e), weights = .(ws), dist = .(dist))))
    add(bquote(mrrlife::bounds(mrrlife::mlfit(.(x), .(e), weights = .(ws)), p = c(0.1, 0.5))))
    add(bquote(mrrlife::fit_all(.(x), .(e), weights = .(ws))))
    add(bquote(mrrlife::mlfit(survival::Surv(lo, hi, type = "interval2") ~ 1,
                              data = .(status), weights = .(c(4, 49, 7, 66, w, 15)),
                              dist = "lognormal")))
    if (w == round(w))
      add(bquote(mrrlife::mrr(.(x), .(e), weights = .(ws))), "mrr\\(\\) places every unit")
  }
  out
}

# The questions asked of a fit, warranty tables, degradation paths,
# stress-strength and the nonparametric table, each argument in turn
# hostile: every call must end within `limit` seconds in a result or an
# error with a message.
fz_r_question_cases <- function() {
  fit <- quote(mrrlife::mlfit(mrrlife::shock_absorber$distance, mrrlife::shock_absorber$status))
  mix <- quote(local({
    t <- c(stats::qweibull(stats::ppoints(40), 4, 50), stats::qweibull(stats::ppoints(60), 1.2, 400))
    mrrlife::mlfit(survival::Surv(pmin(t, 600), t <= 600) ~ 1, mixture = 2)
  }))
  sys <- quote(mrrlife::mlfit(survival::Surv(distance, failure_mode) ~ 1, data = mrrlife::shock_absorber))
  wb <- quote(mrrlife::weibayes(mrrlife::shock_absorber$distance, mrrlife::shock_absorber$status, beta = 2))
  shipped <- c(Jun = 100, Jul = 140, Aug = 150)
  returns <- matrix(c(3, 3, 5, 0, 2, 4, 0, 0, 4), 3, byrow = TRUE)
  w <- bquote(mrrlife::warranty(.(shipped), .(returns)))
  d <- data.frame(t = rep(1:3, 2), y = c(1:3, 2 * 1:3), u = rep(c("a", "b"), each = 3))
  np <- data.frame(t = c(5, 8, 12, 3, 9, 14), s = c(1, 0, 1, 1, 1, 0))
  ga <- quote(mrrlife::mlfit(mrrlife::shock_absorber$distance, mrrlife::shock_absorber$status,
                             dist = "gamma"))
  w3 <- quote(mrrlife::mlfit(stats::qweibull(stats::ppoints(30), 1.8, 300) + 100, rep(1, 30),
                             dist = "weibull3"))
  alt <- quote(mrrlife::alt_fit(survival::Surv(hours) ~ arrhenius(temp),
                                data = data.frame(hours = c(2385, 2537, 1655, 1738, 1025, 1163),
                                                  temp = rep(c(85, 100, 115), each = 2)),
                                use = data.frame(temp = 40)))
  odd <- list(NULL, "1", list(1), NA, NaN, -Inf, Inf, numeric(), 1i, c(TRUE, NA), -1, 0, 0.5,
              c(1, 2), 1e300, factor("a"))
  out <- list()
  add <- function(call) out[[length(out) + 1L]] <<- list(entry = "R", call = call, expect = NULL, limit = 20)
  for (v in odd) {
    add(bquote(mrrlife::mean_life(.(fit), conf = .(v))))
    add(bquote(mrrlife::mean_life(.(fit), method = .(v))))
    add(bquote(mrrlife::mean_life(.(mix), conf = .(v), method = "fisher")))
    add(bquote(mrrlife::mean_life(.(sys), sides = .(v))))
    add(bquote(mrrlife::mean_life(.(wb), conf = .(v))))
    add(bquote(mrrlife::conditional_reliability(.(fit), time = .(v), age = 1000)))
    add(bquote(mrrlife::conditional_reliability(.(mix), time = 100, age = .(v))))
    add(bquote(mrrlife::conditional_reliability(.(sys), time = .(v), age = 20000, method = "fisher")))
    add(bquote(mrrlife::conditional_reliability(.(wb), time = 1000, age = .(v))))
    add(bquote(mrrlife::mean_life(.(ga), conf = .(v))))
    add(bquote(mrrlife::conditional_reliability(.(ga), time = .(v), age = 1e4)))
    add(bquote(mrrlife::mean_life(.(w3), conf = .(v), method = "fisher")))
    add(bquote(mrrlife::conditional_reliability(.(w3), time = 50, age = .(v), method = "fisher")))
    add(bquote(mrrlife::mean_life(.(alt), newdata = .(v))))
    add(bquote(mrrlife::conditional_reliability(.(alt), time = .(v), age = 500, method = "fisher")))
    add(bquote(mrrlife::hazard(.(sys), .(v))))
    add(bquote(predict(.(mix), .(v), type = "density")))
    add(bquote(mrrlife::warranty(.(v), .(returns))))
    add(bquote(mrrlife::warranty(.(shipped), .(v))))
    add(bquote(mrrlife::warranty(.(shipped), .(returns), dist = .(v))))
    add(bquote(mrrlife::warranty(.(shipped), .(returns), ages = .(v))))
    add(bquote(mrrlife::forecast(.(w), periods = .(v))))
    add(bquote(mrrlife::forecast(.(w), periods = 2, shipments = .(v))))
    add(bquote(mrrlife::forecast(.(w), periods = 2, by = .(v))))
    add(bquote(mrrlife::degradation(y ~ t, .(d), unit = "u", threshold = .(v))))
    add(bquote(mrrlife::degradation(y ~ t, .(d), unit = "u", threshold = 8, model = .(v))))
    add(bquote(mrrlife::stress_strength(.(fit), .(v))))
    add(bquote(mrrlife::stress_strength(.(v), mrrlife::life_distribution("normal", mu = 5e4, sigma = 5e3))))
    add(bquote(mrrlife::nonparametric(survival::Surv(t, s) ~ 1, data = .(np), conf = .(v))))
    if (length(v) <= 1L || length(v) == nrow(np))
      add(bquote(mrrlife::nonparametric(survival::Surv(t, s) ~ g, data = cbind(.(np), g = rep_len(.(v), 6)))))
  }
  out
}

fz_r_worker <- function(case) {
  started <- proc.time()[["elapsed"]]
  res <- tryCatch(list(value = suppressWarnings(eval(case$call, globalenv()))),
                  error = function(e) list(error = conditionMessage(e)))
  seconds <- proc.time()[["elapsed"]] - started
  problems <- character()
  if (seconds > case$limit) problems <- sprintf("took %.1f s", seconds)
  if (!is.null(res$error) && !nzchar(res$error)) problems <- c(problems, "error with an empty message")
  err <- if (is.null(res$error)) "" else res$error
  if (!is.null(case$expect) && !grepl(case$expect, err))
    problems <- c(problems, sprintf("expected an error matching \"%s\"", case$expect))
  if (length(problems))
    return(list(status = "finding", detail = paste(c(problems, res$error), collapse = "; ")))
  list(status = if (is.null(res$error)) "value" else "error", detail = err)
}

fz_r_describe <- function(case) paste(deparse(case$call, width.cutoff = 500L), collapse = " ")


# A call of the engine: units as for mlFitUnits, designs (NULL, a matrix
# of covariates, one of the wrong size or rank, a character matrix), fixed
# values, the population form, starts; the bounds' and the system's
# arguments likewise hostile or well formed.
fz_engine_case <- function(entry) {
  u <- fz_ml_units_case("mlFitUnits")$args
  if (entry == "mlEngineFamily") return(list(entry = entry, args = list(fz_arg(u[[5]], 0.3)), warn2 = FALSE))
  n <- length(u[[1]])
  well <- stats::runif(1) < 0.5
  x <- if (n > 0) stats::runif(n) else numeric()
  design <- fz_pick(list(NULL, NULL, cbind(1, x), cbind(1, x, x), matrix(x, ncol = 1),
                         matrix(1, max(n - 1, 0), 2), matrix("a", n, 1), list(1), fz_any()))
  form <- fz_pick(list(0L, 0L, 1L, 2L, 3L, NA, -1L, "a"))
  dist <- if (well) fz_pick(list("weibull", "lognormal", "normal", "exponential")) else u[[5]]
  npar <- if (identical(dist, "exponential")) 1L else 2L
  k <- if (identical(form, 1L)) npar + 1L else if (identical(form, 2L)) 2L * npar + 1L else npar
  designs <- fz_pick(list(c(list(design), vector("list", k - 1L)), vector("list", k), list(design),
                          fz_any()))
  fixed <- fz_pick(list(rep(NaN, k), c(NaN, rep(0, k - 1L)), rep(0, k), NaN, fz_any()))
  if (well) {
    u[1:4] <- fz_ml_units_case("mlFitUnits")$args[1:4]
    designs <- vector("list", k)
    fixed <- rep(NaN, k)
  }
  start <- fz_pick(list(NULL, NULL, rep(0, k), c(4, 0), c(NA, 1), fz_any()))
  args <- c(u[1:4], list(fz_arg(dist, 0.05), designs, fz_arg(fixed, 0.05), form))
  if (entry == "mlEngineFit") args <- c(args, list(start, fz_pick(list(TRUE, FALSE, NA, "a"))))
  if (entry == "mlEngineBounds") {
    args <- c(args, list(fz_pick(list(c(4, 0), rep(0, k), fz_any())), fz_pick(list(0L, 1L, 2L, 3L, NA)),
                         fz_pick(list(c(0.1, 0.5), c(10, 100), c(1, 2), numeric(), c(NA, 2), fz_any())),
                         fz_pick(list(rep(1, k), 1, NULL, fz_any())), fz_pick(list(0.9, 0, 1, NA)),
                         fz_pick(list(TRUE, FALSE, NA))))
  }
  if (entry == "mlEngineSystemBounds") {
    # (no environment or function inside the parts: the check compares them by value)
    args <- lapply(args, function(a) if (is.environment(a) || is.function(a) || is.list(a) &&
                                         any(vapply(a, function(b) is.environment(b) || is.function(b), TRUE)))
                                       NULL else a)
    part <- c(args, list(fz_pick(list(c(4, 0), rep(0, k), c(NA, 1)))))
    args <- list(fz_pick(list(list(part), list(part, part), list(part[-1]), list(), fz_any())),
                 fz_pick(list(0L, 1L, 2L, NA)), fz_pick(list(c(0.1, 0.5), c(10, 100), numeric(), fz_any())),
                 fz_pick(list(0.9, 0, NA)), fz_pick(list(TRUE, FALSE)))
  }
  # no environment or function inside a list argument: the check of the
  # arguments after the call compares them by value
  args <- lapply(args, function(a) {
    if (is.list(a)) a[vapply(a, function(b) is.environment(b) || is.function(b), TRUE)] <- list(NULL)
    a
  })
  list(entry = entry, args = args, warn2 = stats::runif(1) < 0.05)
}

# The engine's bounds on the quantities of two times and of the mean life
# (kinds 3 and 4): the cases of fz_engine_case() with those kinds and
# values read as ages then later times, or as a quadrature rule, well
# formed or hostile. Drawn after the other cases, whose draws they leave
# as they were.
fz_engine_quantity_cases <- function(count) {
  lapply(seq_len(count), function(i) {
    entry <- fz_pick(list("mlEngineBounds", "mlEngineSystemBounds"))
    case <- fz_engine_case(entry)
    at <- if (entry == "mlEngineBounds") 10:11 else 2:3
    if (stats::runif(1) < 0.4) {
      # a model at its maximum, so the search runs: a plain or mixed population
      n <- fz_pick(list(20L, 60L))
      t <- stats::rweibull(n, fz_pick(list(0.8, 2, 5)), 100)
      up <- ifelse(t < 150, t, Inf)
      lo <- pmin(t, 150)
      dist <- fz_pick(list("weibull", "lognormal", "normal"))
      form <- fz_pick(list(0L, 0L, 1L, 2L))
      k <- c(2L, 3L, 5L)[form + 1L]
      args <- list(lo, up, rep(if (dist == "normal") -Inf else 0, n), rep(1, n), dist, vector("list", k),
                   rep(NaN, k), form)
      fit <- tryCatch(do.call(.Call, c(list("mlEngineFit"), args, list(NULL, TRUE, PACKAGE = "mrrlife"))),
                      error = function(e) NULL)
      if (!is.null(fit)) {
        case$args <- if (entry == "mlEngineBounds") c(args, list(fit$theta, 3L, c(1, 2), rep(1, length(fit$theta)),
                                                               0.9, fz_pick(list(TRUE, FALSE))))
                     else list(list(c(args, list(fit$theta))), 3L, c(1, 2), 0.9, fz_pick(list(TRUE, FALSE)))
      }
    }
    if (length(case$args) < max(at)) return(case)
    # a rule of the mean: on ln t (c0 = 0) or on t about 100
    u <- seq(-30, 8, by = 0.1)
    rule <- fz_pick(list(c(0, 100 * exp(u), 10 * exp(u)), c(100, 100 + 10 * u, rep(1, length(u)))))
    case$args[at] <- list(fz_pick(list(3L, 4L, 3L, 4L, 5L)),
                          fz_pick(list(c(1, 2), c(10, 100, 20, 200), c(50, 120), c(0, 0), c(2, 1), c(-1, 1),
                                       c(NA, 1), rule, rule, c(0, 1, 2, 0.5, 0.5), c(5, 1, 2, 1, -1), c(3, 1),
                                       c(0, Inf, 1), numeric(), fz_any())))
    case
  })
}

# A maximum-likelihood result that is no maximum: non-finite numbers, a
# scale that is not positive, a covariance that is not positive definite,
# or bounds out of order.
fz_ml_wrong <- function(entry, v) {
  if (entry %in% c("mlFit", "mlFitUnits")) {
    if (!is.double(v) || !is.null(attributes(v)) || length(v) != 7L) return("result of the wrong shape")
    # a fixed parameter has variance 0; the free ones a positive definite block
    if (!all(is.finite(v)) || v[2] <= 0 || v[4] < 0 || v[6] < 0 || v[4] + v[6] <= 0 ||
        v[4] * v[6] < v[5]^2)
      return("a fit that is no maximum")
    return(character())
  }
  d <- dim(v)
  cols <- if (entry == "mlBounds") 3L else 5L
  if (!is.double(v) || length(d) != 2L || d[2] != cols || !identical(names(attributes(v)), "dim"))
    return("result of the wrong shape")
  if (!length(v)) return(character())
  found <- if (cols == 5L) cbind(TRUE, v[, 4] <= 1, v[, 5] <= 1) else matrix(TRUE, d[1], 3)
  b <- v[, 1:3, drop = FALSE]
  # bounds are numbers, infinite only at the edge of the model, and in order
  if (anyNA(b[found]) || !all(is.finite(b[, 1])) ||
      (cols == 5L && any(is.infinite(b[, 2:3]) & cbind(v[, 4], v[, 5]) != 1)) ||
      any(b[, 2] > b[, 1] & found[, 2]) || any(b[, 1] > b[, 3] & found[, 3]))
    return("bounds that are not numbers or not in order")
  character()
}

# An engine result that is no maximum or bounds out of order.
fz_engine_wrong <- function(entry, v) {
  if (entry == "mlEngineFamily") {
    if (!is.list(v) || !identical(names(v), c("npar", "names", "positive"))) return("result of the wrong shape")
    return(character())
  }
  if (entry == "mlEngineFit") {
    if (!is.list(v) || !identical(names(v), c("theta", "cov", "loglik", "iterations", "decrement")))
      return("result of the wrong shape")
    ev <- tryCatch(eigen(v$cov, symmetric = TRUE, only.values = TRUE)$values, error = function(e) -1)
    if (!all(is.finite(c(v$theta, v$cov, v$loglik))) || min(ev) <= 0 || !(v$decrement < 1e-8))
      return("a fit that is no maximum")
    return(character())
  }
  d <- dim(v)
  if (!is.double(v) || length(d) != 2L || d[2] != 6L) return("result of the wrong shape")
  if (!length(v)) return(character())
  lr <- !is.na(v[, 4])
  ok <- lr & v[, 4] <= 1 & v[, 5] <= 1
  b <- v[ok, 1:3, drop = FALSE]
  if (anyNA(b) || !all(is.finite(b[, 1])) || any(b[, 2] > b[, 1]) || any(b[, 1] > b[, 3]))
    return("bounds that are not numbers or not in order")
  character()
}

# Sizes whose working storage cannot be had: more than 2^32 - 1 pivotal
# values, or (where the machine cannot hold it and does not overcommit
# without limit) more memory than there is.
fz_hostile_cases <- function(count) {
  out <- list()
  for (i in seq_len(count)) {
    entry <- fz_pick(robustness_pivotal)
    par <- if (entry == "pivotalMCw2p") c(10, 2) else c(1, 0.5)
    S <- fz_pick(list(4294967295, -1, 4e9, 1e9, 2^31, 123456789, 2^32 + 2^31))
    eff <- fz_effective_count(S)
    m <- floor(4294967295 / eff) + sample(1:50, 1)
    if (stats::runif(1) < 0.3) m <- m + sample(1000:100000, 1)
    out[[i]] <- list(entry = entry,
                     args = list((1:5 - 0.3) / 5.4, c(fz_pick(list(0, 0.5, 1)),
                                                      fz_pick(list(0, 0.9, 1)), par),
                                 S, 11L, stats::runif(m), FALSE),
                     expect = "Mat::init(): requested size is too large")
  }
  mem <- fz_memory()
  overcommit <- tryCatch(readLines("/proc/sys/vm/overcommit_memory"), error = function(e) "1")
  if (overcommit != "1" && 4294967295 * 8 > 1.2 * mem) {
    for (entry in robustness_pivotal) for (m in c(0, 1)) for (c01 in list(c(0, 0), c(1, 1)))
      out[[length(out) + 1]] <- list(
        entry = entry,
        args = list(c(0.2, 0.5, 0.8), c(c01, if (entry == "pivotalMCw2p") c(10, 2) else c(1, 0.5)),
                    -1, 3L, rep(0.5, m), FALSE),
        expect = "Mat::init(): out of memory")
  } else {
    cat("note: the machine may hold 32 GB; the out-of-memory cases are left out\n")
  }
  out
}

# 2^31 samples and one point: each of the two outputs (16 GB) would fit on
# the machine, both together would not.  With the options off nothing is
# written, so a call that is not refused only runs (and times out).
fz_pair_cases <- function() {
  mem <- fz_memory()
  overcommit <- tryCatch(readLines("/proc/sys/vm/overcommit_memory"), error = function(e) "1")
  if (overcommit == "1" || !(2^31 * 8 < mem && 2^31 * 16 > 1.2 * mem)) return(list())
  lapply(robustness_pivotal, function(entry)
    list(entry = entry,
         args = list(c(0.2, 0.5, 0.8), c(0, 0, if (entry == "pivotalMCw2p") c(10, 2) else c(1, 0.5)),
                     2^31, 3L, 0.5, FALSE),
         expect = "Mat::init(): out of memory"))
}

fz_memory <- function() {
  tryCatch({
    info <- readLines("/proc/meminfo")
    kb <- function(key) as.numeric(sub("\\D*(\\d+).*", "\\1", grep(key, info, value = TRUE)))
    (kb("^MemTotal:") + kb("^SwapTotal:")) * 1024
  }, error = function(e) Inf)
}

# ---------------------------------------------------------------------------
# One call and its verdict

fz_worker <- function(case) {
  set.seed(20240601L)
  before <- .Random.seed
  old <- options(warn = if (isTRUE(case$warn2)) 2 else 0)
  # with warn = 2 a warning inside the call becomes an R error there
  res <- if (isTRUE(case$warn2)) robustness_run(case$entry, case$args)
         else suppressWarnings(robustness_run(case$entry, case$args))
  options(old)
  after <- .Random.seed
  problems <- character()
  if (!isTRUE(res$args_unchanged)) problems <- c(problems, "an argument was changed")
  if (res$seconds > (if (is.null(case$limit)) 20 else case$limit)) problems <- c(problems, sprintf("took %.1f s", res$seconds))
  failed <- !is.null(res$error)
  if (failed) {
    if (!("error" %in% res$class)) problems <- c(problems, "ended in a condition that is not an error")
    if (!nzchar(res$error)) problems <- c(problems, "error with an empty message")
  } else if (is.null(res$value)) {
    problems <- c(problems, "returned NULL")
  }
  if (!is.null(case$expect)) {
    if (!identical(res$error, case$expect))
      problems <- c(problems, sprintf("expected \"%s\", got %s", case$expect,
                                      if (failed) sprintf("\"%s\"", res$error) else "a result"))
    if (res$seconds > 2) problems <- c(problems, sprintf("refused only after %.1f s", res$seconds))
  }
  if (case$entry %in% c(robustness_pivotal, robustness_pattern)) {
    problems <- c(problems, fz_check_state(case, res, before, after))
  } else {
    if (!identical(before, after)) problems <- c(problems, "changed the random-number state")
    if (!failed && case$entry %in% c("mlFit", "mlBounds", "mlFitUnits", "mlBoundsUnits")) {
      problems <- c(problems, fz_ml_wrong(case$entry, res$value))
    } else if (!failed && case$entry %in% robustness_theta) {
      problems <- c(problems, fz_theta_wrong(case, res$value))
    } else if (!failed && startsWith(case$entry, "mlEngine")) {
      problems <- c(problems, fz_engine_wrong(case$entry, res$value))
    } else if (!failed) {
      want <- if (case$entry == "MRRw3pXonY") 4L
              else if (startsWith(case$entry, "median")) NA_integer_ else 3L
      v <- res$value
      if (!is.double(v) || !is.null(attributes(v)) || (!is.na(want) && length(v) != want))
        problems <- c(problems, sprintf("result of the wrong shape: %s", robustness_describe(v)))
    }
  }
  if (length(problems))
    return(list(status = "finding",
                detail = sprintf("%s -- %s%s", robustness_describe_case(case),
                                 paste(problems, collapse = "; "),
                                 if (failed) sprintf(" [error: %s]", res$error) else "")))
  list(status = if (failed) "error" else "value", detail = if (failed) res$error else "")
}

fz_check_state <- function(case, res, before, after) {
  msg <- res$error
  pattern <- case$entry %in% robustness_pattern
  at <- if (pattern) 1L else 0L  # the pattern's event codes come first
  converts <- if (pattern) fz_pattern_converts(case$args) else fz_converts(case$args)
  # a pattern's ranks without spread are refused before seeding too
  if (!is.null(msg) && (fz_conversion_text(msg) || grepl("^'event' must|^'ranks' must", msg) ||
                        !converts || (pattern && msg == "solve(): solution not found"))) {
    if (!identical(before, after)) return("a failure before seeding changed the random-number state")
    return(character())
  }
  seed <- suppressWarnings(as.integer(case$args[[4 + at]]))
  if (is.na(seed)) {
    if (is.null(msg)) return("a missing seed gave a result")
    if (!identical(before, after)) return("a refused seed changed the random-number state")
    return(character())
  }
  S <- fz_effective_count(case$args[[3 + at]])
  sized_out <- !is.null(msg) && startsWith(msg, "Mat::init()")
  model <- if (pattern) fz_pattern_states(case$entry, case$args, if (sized_out) 0 else S)
           else fz_states(case$entry, case$args, if (sized_out) 0 else S)
  # a pattern parent that cannot be drawn from stops the first sample undrawn
  undrawn <- pattern && model$r > 0 && !model$drawable
  k <- if (is.null(msg)) S
       else if (sized_out) 0
       else if (msg == "sort(): given object has non-finite elements")
         if (undrawn) 0 else if (model$bad > 0) model$bad else S
       else if (msg %in% c("solve(): solution not found", "mean(): given object has no elements")) 1
       else S
  k <- min(k, S, length(model$states) - 1)
  if (!identical(after, model$states[[k + 1]])) {
    where <- which(vapply(model$states, identical, TRUE, after)) - 1
    return(sprintf("random-number state is not that of set.seed(%d) and %g samples (%s)", seed, k,
                   if (length(where)) sprintf("it is that after %g samples", where[1])
                   else if (identical(after, before)) "it is the state before the call"
                   else "no state of the simulation"))
  }
  character()
}

# Would a pattern call get past its conversions and the refusals of a
# pattern?  (Then the seed decides.)
fz_pattern_converts <- function(args) {
  num <- function(x) typeof(x) %in% c("logical", "integer", "double", "complex", "raw")
  if (!(num(args[[1]]) && num(args[[2]]) && num(args[[3]]) && length(args[[4]]) == 1 &&
        num(args[[4]]) && length(args[[5]]) == 1 && num(args[[5]]) && num(args[[6]]) &&
        length(args[[7]]) == 1 && num(args[[7]]))) return(FALSE)
  if (length(args) >= 8 && is.null(robustness_family_z(args[[8]]))) return(FALSE)
  event <- suppressWarnings(as.double(args[[1]]))
  !anyNA(event) && all(event == 0 | event == 1) && length(args[[2]]) == sum(event) &&
    length(args[[3]]) >= 4
}

# The states R's generator goes through in a pattern call: after
# set.seed(seed) and after each of the first `upto` samples of r standard
# exponentials; the first sample holding a non-finite log life (0 when
# none); and whether the parent can be drawn from at all.
fz_pattern_states <- function(entry, args, upto) {
  seed <- suppressWarnings(as.integer(args[[5]]))
  control <- suppressWarnings(as.double(args[[3]]))
  event <- suppressWarnings(as.double(args[[1]]))
  m <- length(event) - which(event == 1) + 1
  weibull <- entry == "pivotalMCw2pPattern"
  # the family entry point: (mu, sigma) of its family's scale
  z <- if (entry == "pivotalMCPattern") robustness_family_z(args[[8]])
  drawable <- all(is.finite(control[3:4])) &&
    (if (weibull) control[3] > 0 && control[4] > 0 else control[4] >= 0)
  set.seed(seed)
  states <- list(.Random.seed)
  bad <- 0
  if (length(m) && drawable) for (k in seq_len(upto)) {
    E <- cumsum(stats::rexp(length(m)) / m)
    v <- if (weibull) log(control[3]) + log(E) * (1 / control[4])
         else if (!is.null(z)) control[3] + control[4] * z(E)
         else control[3] + control[4] * stats::qnorm(-E, lower.tail = FALSE, log.p = TRUE)
    states[[k + 1]] <- .Random.seed
    if (bad == 0 && !all(is.finite(v))) bad <- k
  }
  list(states = states, bad = bad, drawable = drawable, r = length(m))
}



# ---------------------------------------------------------------------------
# Accelerated life models: alt_fit() on seeded random data frames and
# arguments (formulas of every kind of stress term, families, shapes,
# weights, hostile stresses and lives), then print(), predict(),
# bounds(), acceleration_factor() and confint() at a random use stress. Each case must end in a result or an R
# error with a message, leave the random-number state alone, and give
# finite coefficients and bounds that hold their estimate.

fz_alt_case <- function() {
  n <- fz_pick(list(0L, 1L, 2L, 6L, 12L, 12L, 40L, 40L))
  temps <- fz_pick(list(c(85, 105, 125), c(85, 105, 125), c(85, 105, 125), 100, c(-300, 50),
                        c(0, 10, 20), c(85, NA, 125)))
  volts <- fz_pick(list(c(5, 10), c(5, 10), c(5, 10), c(0, 5), c(-1, 2), 1))
  d <- data.frame(temp = rep_len(temps, n), volt = rep_len(volts, n))
  life <- stats::rweibull(n, 1.5, 1000)
  d$time <- if (stats::runif(1) < 0.2) fz_spoil(life) else life
  d$failed <- sample(c(TRUE, FALSE, NA), n, replace = TRUE, prob = c(0.7, 0.28, 0.02))
  # weights: hostile values, but no count so large that one unit outweighs
  # all others by orders of magnitude (the engine's search does not end on
  # such a likelihood, which has no finite maximum: a known engine issue)
  d$w <- if (stats::runif(1) < 0.3) fz_spoil(rep(2, n), c(NA, NaN, Inf, -Inf, 0, -1, 0.5, 3)) else rep(1, n)
  case <- list(entry = "alt_fit", args = list(
    formula = fz_pick(list(Surv(time, failed) ~ arrhenius(temp),
                           Surv(time, failed) ~ arrhenius(temp) + inverse_power(volt),
                           Surv(time, failed) ~ eyring(temp, unit = "K"),
                           Surv(time, failed) ~ temp + factor(volt),
                           Surv(time, failed) ~ inverse_power(volt),
                           Surv(time, failed) ~ arrhenius(temp), time ~ arrhenius(temp),
                           Surv(time, failed) ~ 1, Surv(time, failed) ~ arrhenius(temp, unit = "X"))),
    data = d,
    dist = fz_arg(fz_pick(list("weibull", "weibull", "lognormal", "exponential", "loglogistic", "normal",
                               "sev", "logistic", "weibull3", "gamma")), 0.05),
    shape = fz_pick(list(NULL, NULL, NULL, NULL, ~ arrhenius(temp), ~ volt, "temp")),
    weighted = stats::runif(1) < 0.3,
    use = fz_pick(list(data.frame(temp = 40, volt = 3), data.frame(temp = 40, volt = 3),
                       data.frame(temp = -400, volt = 1), data.frame(temp = 40, volt = 0),
                       list(temp = c(40, 50), volt = 5), NULL)),
    p = fz_pick(list(0.1, 0.1, c(0.01, 0.5), 0, 1.2, NA, "a")),
    conf = fz_pick(list(0.9, 0.9, 0.95, 1, -0.1, NA)),
    method = fz_pick(list("lr", "lr", "fisher", "x"))))
  if (stats::runif(1) < 0.6) {
    # a plausible call on the random data: every model and family, a use stress
    d$temp <- rep_len(c(85, 105, 125), n)
    d$volt <- rep_len(c(5, 10), n)
    d$time <- life
    d$failed <- stats::runif(n) < 0.8
    case$args[c("data", "dist", "use", "p", "conf", "method")] <- list(
      d, fz_pick(list("weibull", "lognormal", "exponential", "loglogistic", "normal", "sev", "logistic")),
      data.frame(temp = 50, volt = 5), fz_pick(list(0.1, c(0.01, 0.5, 0.9))), fz_pick(list(0.9, 0.95)),
      fz_pick(list("lr", "fisher")))
    case$args["shape"] <- list(if (!identical(case$args$dist, "exponential"))
      fz_pick(list(NULL, NULL, ~ arrhenius(temp))))
    case$args$formula <- fz_pick(list(Surv(time, failed) ~ arrhenius(temp),
                                      Surv(time, failed) ~ arrhenius(temp) + inverse_power(volt),
                                      Surv(time, failed) ~ eyring(temp), Surv(time, failed) ~ temp + factor(volt)))
  }
  case
}

fz_alt_describe <- function(case) {
  a <- case$args
  sprintf("alt_fit(%s, n = %d, dist = %s, shape = %s%s); use = %s, p = %s, conf = %s, method = %s",
          deparse1(a$formula), nrow(a$data), robustness_describe(a$dist), robustness_describe(a$shape),
          if (a$weighted) ", weights = w" else "", robustness_describe(a$use), robustness_describe(a$p),
          robustness_describe(a$conf), robustness_describe(a$method))
}

fz_alt_worker <- function(case) {
  set.seed(20240601L)
  before <- .Random.seed
  a <- case$args
  started <- proc.time()[["elapsed"]]
  res <- tryCatch(suppressWarnings({
    call <- list(a$formula, data = a$data, dist = a$dist, shape = a$shape)
    if (a$weighted) call$weights <- quote(w)
    fit <- do.call(alt_fit, call)
    utils::capture.output(print(fit))
    out <- list(coef = coef(fit), q = predict(fit, a$use, p = a$p),
                b = bounds(fit, newdata = a$use, p = a$p, conf = a$conf, method = a$method))
    # the acceleration factor and the coefficients' intervals: an R error
    # with a message, or bounds that hold their estimate
    varying <- !is.null(fit$shape_terms)
    out$af <- tryCatch(acceleration_factor(fit, use = a$use, test = data.frame(temp = 105, volt = 10),
                                           conf = a$conf, method = if (varying) "fisher" else a$method,
                                           p = if (varying) a$p[1L]),
                       error = function(e) if (!nzchar(conditionMessage(e))) "empty")
    out$ci <- tryCatch(confint(fit, level = a$conf), error = function(e) if (!nzchar(conditionMessage(e))) "empty")
    out
  }), error = function(e) list(error = conditionMessage(e), class = class(e)))
  seconds <- proc.time()[["elapsed"]] - started
  problems <- character()
  if (!identical(before, .Random.seed)) problems <- c(problems, "changed the random-number state")
  if (seconds > 20) problems <- c(problems, sprintf("took %.1f s", seconds))
  failed <- !is.null(res$error)
  if (failed) {
    if (!("error" %in% res$class)) problems <- c(problems, "ended in a condition that is not an error")
    if (!nzchar(res$error)) problems <- c(problems, "error with an empty message")
  } else {
    if (!all(is.finite(res$coef))) problems <- c(problems, "coefficients that are not finite")
    b <- res$b
    if (anyNA(c(b$lower, b$estimate, b$upper)) ||
        any(b$lower > b$estimate * (1 + 1e-8) | b$upper < b$estimate * (1 - 1e-8)))
      problems <- c(problems, "bounds that do not hold their estimate")
    if (identical(res$af, "empty") || identical(res$ci, "empty"))
      problems <- c(problems, "acceleration_factor() or confint(): an error with an empty message")
    af <- res$af
    if (is.data.frame(af) && (anyNA(c(af$lower, af$estimate, af$upper)) ||
                              any(af$lower > af$estimate * (1 + 1e-8) | af$upper < af$estimate * (1 - 1e-8))))
      problems <- c(problems, "acceleration factors whose bounds do not hold their estimate")
    ci <- res$ci
    if (is.matrix(ci) && (anyNA(ci) || any(ci[, 1L] > res$coef + 1e-8 * abs(res$coef) |
                                           ci[, 2L] < res$coef - 1e-8 * abs(res$coef))))
      problems <- c(problems, "coefficient intervals that do not hold their estimate")
  }
  if (length(problems))
    return(list(status = "finding", detail = sprintf("%s -- %s%s", fz_alt_describe(case),
                                                     paste(problems, collapse = "; "),
                                                     if (failed) sprintf(" [error: %s]", res$error) else "")))
  list(status = if (failed) "error" else "value", detail = if (failed) res$error else "")
}

# ---------------------------------------------------------------------------

fz_main <- function() {
  started <- proc.time()[["elapsed"]]
  lib <- robustness_library()
  fuzz_seed <- robustness_option("seed", 1)
  ncases <- robustness_option("cases", 12000)
  .libPaths(c(lib, .libPaths()))
  suppressPackageStartupMessages(library(mrrlife))
  available <- robustness_available()
  missing <- setdiff(names(robustness_entries), available)

  set.seed(fuzz_seed)
  cases <- suppressWarnings(c(replicate(ncases, fz_case(), simplify = FALSE),
                              fz_hostile_cases(100), fz_weight_cases(),
                              fz_engine_quantity_cases(ncases %/% 20)))
  cases <- Filter(function(cs) cs$entry %in% available, cases)
  cat(sprintf("fuzz: seed %g, %d cases\n", fuzz_seed, length(cases)))

  # batches of cases in parallel children
  workers <- max(1L, min(4L, robustness_option("jobs", 4)))
  script <- file.path(robustness_tools_dir(), "check-fuzz.R")
  split_at <- sort(rep_len(seq_len(workers), length(cases)))
  parts <- split(seq_along(cases), split_at)
  res <- if (workers > 1 && .Platform$OS.type == "unix") {
    parallel::mclapply(parts, function(idx)
      robustness_guarded(cases[idx], lib, script, "fz_worker", timeout = 900),
      mc.cores = workers, mc.preschedule = FALSE)
  } else lapply(parts, function(idx) robustness_guarded(cases[idx], lib, script, "fz_worker",
                                                        timeout = 900))
  status <- unlist(lapply(res, `[[`, "status"))
  detail <- unlist(lapply(res, `[[`, "detail"))
  # the pairs of outputs too large together, in a batch of their own whose
  # time limit is short: a call that is not refused would run for long
  pairs <- Filter(function(cs) cs$entry %in% available, fz_pair_cases())
  if (length(pairs)) {
    got <- robustness_guarded(pairs, lib, script, "fz_worker", timeout = 30)
    cases <- c(cases, pairs)
    status <- c(status, got$status)
    detail <- c(detail, got$detail)
  }
  # the accelerated life models, in a batch of their own
  alt_cases <- replicate(robustness_option("alt-cases", 400), fz_alt_case(), simplify = FALSE)
  got <- robustness_guarded(alt_cases, lib, script, "fz_alt_worker", timeout = 900,
                            describe = fz_alt_describe)
  alt_found <- which(got$status %in% c("finding", "crash", "hang") | is.na(got$status))
  for (i in utils::head(alt_found, 20))
    cat(sprintf("FINDING [%s] alt case %d: %s\n  %s\n", got$status[i], i, fz_alt_describe(alt_cases[[i]]),
                got$detail[i]))
  cat(sprintf("alt_fit: %d cases, %d results, %d errors, %d findings\n", length(alt_cases),
              sum(got$status == "value", na.rm = TRUE), sum(got$status == "error", na.rm = TRUE),
              length(alt_found)))
  entry <- vapply(cases, `[[`, "", "entry")

  # the R functions on huge weights, in a batch of their own
  r_cases <- fz_r_weight_cases()
  r_got <- robustness_guarded(r_cases, lib, script, "fz_r_worker", timeout = 120,
                              describe = fz_r_describe)
  r_bad <- which(r_got$status %in% c("finding", "crash", "hang") | is.na(r_got$status))
  for (i in r_bad)
    cat(sprintf("FINDING [%s] %s\n  %s\n", r_got$status[i], fz_r_describe(r_cases[[i]]),
                r_got$detail[i]))
  cat(sprintf("R functions on huge weights: %d calls, %d fits, %d errors, %d findings\n",
              length(r_cases), sum(r_got$status == "value", na.rm = TRUE),
              sum(r_got$status == "error", na.rm = TRUE), length(r_bad)))

  # the questions of a fit and the field-data entry points, a batch of their own
  q_cases <- fz_r_question_cases()
  q_got <- robustness_guarded(q_cases, lib, script, "fz_r_worker", timeout = 900,
                              describe = fz_r_describe)
  q_bad <- which(q_got$status %in% c("finding", "crash", "hang") | is.na(q_got$status))
  for (i in q_bad)
    cat(sprintf("FINDING [%s] %s\n  %s\n", q_got$status[i], fz_r_describe(q_cases[[i]]),
                q_got$detail[i]))
  cat(sprintf("questions, warranty, degradation, stress-strength, nonparametric: %d calls, %d results, %d errors, %d findings\n",
              length(q_cases), sum(q_got$status == "value", na.rm = TRUE),
              sum(q_got$status == "error", na.rm = TRUE), length(q_bad)))

  findings <- which(status %in% c("finding", "crash", "hang") | is.na(status))
  for (i in utils::head(findings, 60))
    cat(sprintf("FINDING [%s] case %d: %s\n  %s\n", status[i], i,
                robustness_describe_case(cases[[i]]), detail[i]))
  if (length(findings) > 60) cat(sprintf("... and %d more findings\n", length(findings) - 60))
  tab <- table(factor(entry, levels = available),
               factor(ifelse(status %in% c("value", "error"), status, "finding"),
                      levels = c("value", "error", "finding")))
  print(tab)
  sel <- which(status == "error")
  msgs <- sort(table(sprintf("%-8s %s", ifelse(entry[sel] %in% c(robustness_pivotal, robustness_pattern),
                                              "pivotal", "other"),
                             substr(detail[sel], 1, 80))), decreasing = TRUE)
  cat("most frequent errors:\n")
  cat(sprintf("%6d  %s\n", as.integer(utils::head(msgs, 25)), names(utils::head(msgs, 25))), sep = "")
  if (length(missing)) cat("not in the library yet:", paste(missing, collapse = ", "), "\n")
  cat(sprintf("fuzz: %d cases on %d entry points, %d results, %d errors, %d crashes, %d hangs, %d findings, %.0f s\n",
              length(cases), length(available), sum(status == "value", na.rm = TRUE),
              sum(status == "error", na.rm = TRUE), sum(status == "crash", na.rm = TRUE),
              sum(status == "hang", na.rm = TRUE), length(findings),
              proc.time()[["elapsed"]] - started))
  if (length(findings) || length(r_bad) || length(q_bad) || length(alt_found) || length(missing)) quit(status = 1)
}

if (sys.nframe() == 0L) fz_main()
