# Helpers of the pattern-method tests: the entry points by model, and a
# reference from R's own rexp(), cumsum(), log() or qnorm() and lm.fit().

# The pattern entry point of the model called with the other arguments, by
# position or by name (event, ranks, control, S, seed, probs, progress).
run_pattern_mc <- function(model, event, ranks, control, S, seed, probs, progress = FALSE) {
  # the entry point itself: its conversions are what these tests check
  .Call(switch(model, weibull = "pivotalMCw2pPattern", lognormal = "pivotalMCln2pPattern"),
        event, ranks, control, S, seed, probs, progress, PACKAGE = "mrrlife")
}

# Units at risk just before each failure of event (ascending life).
at_risk <- function(event) length(event) - which(event == 1) + 1

# Log lives of one sample from r standard exponentials: the failure times
# E of a standard exponential under the pattern, through the parent given
# by control[3:4].
pattern_log_lives <- function(model, z, m, control) {
  E <- cumsum(z / m)
  switch(model,
         weibull = log(control[3]) + log(E) / control[4],
         lognormal = control[3] + control[4] * qnorm(-E, lower.tail = FALSE, log.p = TRUE))
}

# R-squared and pivotal values of every simulated sample, in sample order,
# and the generator state after the last draw.
pattern_reference <- function(model, event, ranks, control, S, seed, probs, ...) {
  m <- at_risk(event)
  set.seed(seed)
  ref <- refit_reference(model, ranks, probs, S,
                         function() pattern_log_lives(model, rexp(length(m)), m, control), ...)
  c(ref, list(seed = .Random.seed))
}

# R's generator state after set.seed(seed) and `draws` standard exponentials.
exp_state_after <- function(seed, draws = 0) {
  set.seed(seed)
  if (draws > 0) rexp(draws)
  .Random.seed
}
