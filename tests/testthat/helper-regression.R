# Reference fits built in R, independently of the package: the median ranks
# of helper-reference.R, the linearised plots and lm.fit().

# Least squares of v on (1, u) by lm.fit(); R-squared as 1 - SSE / SST.
rr_line <- function(u, v) {
  fit <- lm.fit(cbind(1, u), v)
  b <- unname(fit$coefficients)
  c(b0 = b[1], b1 = b[2], r2 = 1 - sum(fit$residuals^2) / sum((v - mean(v))^2))
}

# The regression fits: Weibull X on Y, lognormal X on Y and Y on X.
rr_fit <- function(x, event, model = c("w2p", "lnXonY", "lnYonX"), method = 0) {
  model <- match.arg(model)
  F <- median_ranks_reference(event, if (model == "w2p") 0 else method)
  t <- log(x[event > 0])
  switch(model,
    w2p = {
      l <- rr_line(log(-log(1 - F)), t)
      c(exp(l[["b0"]]), 1 / l[["b1"]], l[["r2"]])
    },
    lnXonY = {
      l <- rr_line(qnorm(F), t)
      c(l[["b0"]], l[["b1"]], l[["r2"]])
    },
    lnYonX = {
      l <- rr_line(t, qnorm(F))
      c(-l[["b0"]] / l[["b1"]], 1 / l[["b1"]], l[["r2"]])
    })
}

# The location search, step by step, on a slope function of the shift.
# Returns the shift found and every shift whose slope was taken.
rr_search <- function(ceiling, tol, slope) {
  shifts <- numeric(0)
  d <- function(s) {
    shifts <<- c(shifts, s)
    slope(s)
  }
  start <- 10000 * tol
  t1 <- if (start > ceiling) 0.9 * ceiling else start
  d0 <- d(0)
  d1 <- d(t1)
  t2 <- t1 + abs(t1) * d1 / abs(d1 - d0)
  if (isTRUE(t2 > ceiling)) t2 <- t1 + 0.9 * (ceiling - t1)
  if (!(abs(start) > tol)) return(list(t0 = t1, shifts = shifts))
  s <- t2; p <- t1; dp <- d1
  for (k in 1:100) {
    ds <- d(s)
    q <- s + abs(s - p) * ds / abs(ds - dp)
    if (isTRUE(q > ceiling)) q <- s + 0.9 * (ceiling - s)
    if (!isTRUE(abs(q - s) > tol)) break
    if (k == 100) break
    dp <- ds; p <- s; s <- q
  }
  list(t0 = s, shifts = shifts)
}

# The three-parameter Weibull fit on the reference two-parameter fit.
rr_w3p <- function(x, event, tol) {
  ceiling <- if (any(event == 1)) x[which(event == 1)[1]] else x[length(x)]
  r2 <- function(s) rr_fit(x - s, event, "w2p")[3]
  slope <- function(s) {
    a <- suppressWarnings(tryCatch(r2(s), error = function(e) NaN))
    b <- suppressWarnings(tryCatch(r2(s - 0.1 * tol), error = function(e) NaN))
    (a - b) / (0.1 * tol)
  }
  t0 <- rr_search(ceiling, tol, slope)$t0
  fit <- suppressWarnings(tryCatch(rr_fit(x - t0, event, "w2p"),
                                   error = function(e) rep(NaN, 3)))
  c(fit[1:2], t0, fit[3])
}
