# Independent references built from R's own functions.

# Johnson's adjusted ranks of the failures, in data order.
adjusted_ranks <- function(event) {
  N <- length(event)
  a <- 0
  out <- numeric(0)
  for (j in seq_len(N)) {
    if (event[j] > 0) {
      a <- a + (N + 1 - a) / (N - j + 2)
      out <- c(out, a)
    }
  }
  out
}

benard_reference <- function(event) {
  (adjusted_ranks(event) - 0.3) / (length(event) + 0.4)
}

beta_median_reference <- function(event) {
  a <- adjusted_ranks(event)
  qbeta(0.5, a, length(event) - a + 1)
}

probe <- function(x, rule) .Call("mrrlife_probe", x, rule, PACKAGE = "mrrlife")

# The error condition of a call, or NULL when it succeeds.
error_of <- function(expr) tryCatch({ expr; NULL }, error = function(e) e)
