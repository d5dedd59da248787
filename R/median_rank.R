#' Median ranks of the failures in a sample with suspensions
#'
#' Plotting positions (estimates of the unreliability at each failure) of a
#' life-data sample in which some units failed and others were suspended.
#' Each failure first gets Johnson's adjusted rank, which accounts for the
#' suspensions before it; `medianRank()` turns it into a plotting position by
#' Benard's approximation \eqn{(a - 0.3)/(N + 0.4)}, `medianRank1()` by the
#' exact median of the beta distribution with shapes \eqn{a} and
#' \eqn{N - a + 1}.
#'
#' The units must be given in ascending order of life (the times themselves
#' are not needed). The number of failures is taken as the sum of `event`,
#' so use the coding 1 for a failure and 0 for a suspension: any value
#' greater than 0 advances the adjusted rank, but only the first
#' `trunc(sum(event))` failures get a plotting position, and positions that
#' are not reached stay 0. A missing or infinite value, or a negative sum,
#' makes R refuse the result length.
#'
#' @param event Numeric (or integer, logical) vector, one element per unit in
#'   ascending order of life: 1 for a failure, 0 for a suspension.
#' @return A numeric vector with one plotting position per failure, in data
#'   order.
#' @examples
#' # Johnson's adjusted ranks 1.2, 2.4 and 4.2 for five units
#' medianRank(c(0, 1, 1, 0, 1))
#' medianRank1(c(0, 1, 1, 0, 1))
#'
#' # the shock-absorber data: 11 failures among 38 units
#' medianRank(shock_absorber$status)
#' @export
medianRank <- function(event) {
  .Call("medianRank", event, PACKAGE = "mrrlife")
}

#' @rdname medianRank
#' @export
medianRank1 <- function(event) {
  .Call("medianRank1", event, PACKAGE = "mrrlife")
}

# Median ranks of the failures of units sorted by ascending life (failures
# before suspensions at equal life), one per failure in data order.
# `ranks`: "benard" (Benard's approximation) or "beta" (exact beta medians)
# of Johnson's adjusted ranks. `ties`: "sequential" gives tied failures
# consecutive adjusted ranks, as medianRank() and medianRank1() do;
# "shared" gives every failure of a tie the highest adjusted rank of its
# group. As the positions rise with the adjusted rank, the shared positions
# are the sequential ones with each tie's last value carried to all of it.
median_ranks <- function(time, event, ranks = c("benard", "beta"),
                         ties = c("sequential", "shared")) {
  ranks <- match.arg(ranks)
  ties <- match.arg(ties)
  if (length(time) != length(event)) {
    stop("`time` and `event` must have one element per unit", call. = FALSE)
  }
  failed <- event == 1
  unsorted <- is.unsorted(time) ||
    any(diff(time) == 0 & !failed[-length(failed)] & failed[-1L])
  if (unsorted) {
    stop("the units must be sorted by ascending life, failures before suspensions at equal life",
         call. = FALSE)
  }
  pos <- if (ranks == "beta") medianRank1(event) else medianRank(event)
  if (ties == "shared" && length(pos)) {
    tf <- time[failed]
    starts <- c(TRUE, tf[-1L] != tf[-length(tf)])
    # the position of each tie's last failure, for all of its failures
    pos <- pos[c(which(starts)[-1L] - 1L, length(tf))[cumsum(starts)]]
  }
  pos
}
