# When pivotal() shows its progress line by default.

# The pivotal engine's cost per simulated value (draw, sort and fit), with
# a per-sample overhead of about three values: 50 to 90 ns measured on an
# x86-64 core for 5 to 1000 failures, taken at the upper end.
seconds_per_value <- 9e-8

expected_seconds <- function(S, failures) S * (failures + 3) * seconds_per_value

# Progress by default only in interactive sessions, and only for runs
# expected to take more than about two seconds.
progress_default <- function(S, failures, session = interactive()) {
  session && expected_seconds(S, failures) > 2
}
