# Helpers of the pivotal Monte Carlo tests: the entry points by model, and an
# independent reference built from R's own draws, sort() and lm.fit().

# The entry point of the model called with the other arguments, by position
# or by name (ranks, control, S, seed, probs, progress).
run_pivotal_mc <- function(model, ranks, control, S, seed, probs, progress = FALSE) {
  # the entry point itself: its conversions are what these tests check
  .Call(switch(model, weibull = "pivotalMCw2p", lognormal = "pivotalMCln2p"),
        ranks, control, S, seed, probs, progress, PACKAGE = "mrrlife")
}

# The probability-plot coordinate of an unreliability.
linearise <- function(model, p) {
  switch(model, weibull = log(log(1 / (1 - p))), lognormal = qnorm(p))
}

# n values from R's own generator for the parent given by control[3:4].
r_draws <- function(model, n, control) {
  switch(model,
         weibull = rweibull(n, shape = control[4], scale = control[3]),
         lognormal = rnorm(n, mean = control[3], sd = control[4]))
}

# R's generator state after set.seed(seed) and `draws` values of the model.
state_after <- function(model, seed, draws = 0, control = c(0, 0, 1, 1)) {
  set.seed(seed)
  if (draws > 0) suppressWarnings(r_draws(model, draws, control))
  .Random.seed
}

# The exact Weibull axis ln(-ln(1 - p)), through log1p for small p.
weibull_axis <- function(p) log(-log1p(-p))

# R-squared and pivotal values at the unreliabilities probs of S samples,
# in sample order: sample() gives the next sample's responses, which are
# fitted by lm.fit() at the ranks on the plot's axis.
refit_reference <- function(model, ranks, probs, S, sample,
                            axis = function(p) linearise(model, p)) {
  X <- cbind(1, axis(ranks))
  zp <- axis(probs)
  r2 <- numeric(S)
  pivot <- matrix(0, S, length(probs))
  for (l in seq_len(S)) {
    y <- sample()
    fit <- lm.fit(X, y)
    sse <- sum(fit$residuals^2)
    sst <- sum((y - mean(y))^2)
    r2[l] <- (sst - sse) / sst
    pivot[l, ] <- (zp - fit$coefficients[[1]]) / fit$coefficients[[2]]
  }
  list(r2 = r2, pivot = pivot)
}

# R-squared and pivotal values of every simulated sample, in sample order,
# and the generator state after the last draw.
pivotal_reference <- function(model, ranks, control, S, seed, probs, ...) {
  set.seed(seed)
  ref <- refit_reference(model, ranks, probs, S, function() {
    y <- sort(r_draws(model, length(ranks), control))
    if (model == "weibull") log(y) else y
  }, ...)
  c(ref, list(seed = .Random.seed))
}

sort_columns <- function(x) apply(x, 2, sort)

# The failure classes of the package.
failure_class <- function(kind) c(kind, "C++Error", "error", "condition")
