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
