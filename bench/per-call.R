# Seconds per call of f: calls repeated until a batch takes min_time;
# sourced by the benchmarks.
per_call <- function(f, min_time) {
  n <- 1L
  repeat {
    t <- system.time(for (i in seq_len(n)) f())[["elapsed"]]
    if (t >= min_time) return(t / n)
    n <- n * 2L
  }
}
