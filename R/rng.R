# The caller's random stream: seeds drawn from it, and runs that reseed the
# generator without leaving a trace on it.

# A seed for set.seed() drawn from the session's stream, which it advances
# by one draw, as sample() would.
draw_seed <- function() sample.int(.Machine$integer.max, 1L)

# Evaluates `code`, which may reseed R's generator, and puts the caller's
# `.Random.seed` back as it was, on every way out: the same value (which
# also holds the generator kinds), or none if there was none.
with_stream_kept <- function(code) {
  env <- globalenv()
  had <- exists(".Random.seed", envir = env, inherits = FALSE)
  old <- if (had) get(".Random.seed", envir = env, inherits = FALSE)
  on.exit({
    if (had) {
      assign(".Random.seed", old, envir = env)
    } else if (exists(".Random.seed", envir = env, inherits = FALSE)) {
      rm(".Random.seed", envir = env)
    }
  })
  code
}

# One seed per group, derived from the call's seed and the group's name
# alone (a polynomial hash of its characters modulo 2^31 - 1), so that a
# group's result does not depend on the other groups, their order, or the
# process it is run in. set.seed() scrambles its seed, so neighbouring
# seeds start unrelated streams.
group_seeds <- function(seed, groups) {
  m <- 2147483647
  vapply(groups, function(g) {
    h <- seed %% m
    for (code in utf8ToInt(enc2utf8(g))) h <- (h * 31 + code) %% m
    as.integer(h)
  }, 0L, USE.NAMES = FALSE)
}
