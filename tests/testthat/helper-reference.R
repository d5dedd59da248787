# Independent references built from R's own functions.

# Johnson's adjusted rank of each failure (event > 0), in data order:
# increment (N + 1 - previous) / (1 + number of units from this one on).
adjusted_ranks <- function(event) {
  n <- length(event)
  a <- 0
  out <- numeric(0)
  for (j in seq_len(n)) {
    if (isTRUE(event[j] > 0)) {
      a <- a + (n + 1 - a) / (1 + (n - j + 1))
      out <- c(out, a)
    }
  }
  out
}

# Median ranks of the failures: Benard's approximation (method 0), or the
# median of the beta distribution from qbeta() (method 1).
median_ranks_reference <- function(event, method = 0) {
  a <- adjusted_ranks(event)
  n <- length(event)
  if (identical(method, 1)) qbeta(0.5, a, n - a + 1) else (a - 0.3) / (n + 0.4)
}

probe <- function(x, conversion) .Call("mrrlife_probe", x, conversion, PACKAGE = "mrrlife")

# The failure of a call: its condition (NULL when the call succeeds), class
# vector and message, and what it wrote to the console (the matrix library's
# "error: " block).
failure_of <- function(expr) {
  err <- NULL
  console <- capture.output(err <- tryCatch({ expr; NULL }, error = identity))
  list(condition = err, class = class(err),
       message = if (is.null(err)) NULL else conditionMessage(err), console = console)
}

expect_failure_of <- function(expr, class, message, console = FALSE) {
  f <- failure_of(expr)
  expect_identical(f$class, c(class, "C++Error", "error", "condition"))
  expect_identical(f$message, message)
  expect_identical(f$console, if (console) c("", paste("error:", message), "") else character())
}
