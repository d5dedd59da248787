# A reference for the standard logistic quantile of a log survivor
# probability, z = ln(e^E - 1) for E = -log_s, in the double-double
# arithmetic of helper-normal-quantile.R: ln of the series of e^E - 1 up to
# E = ln 2 (all terms positive), ln(e^E - 1) up to 40, and beyond
# z = E - e^-E (the rest, e^-2E / 2, below 1e-34 of z).  No part of it uses
# the code under test.
logistic_quantile_reference <- function(log_s) {
  E <- -log_s
  stopifnot(all(is.finite(E) & E > 0))
  z <- dd_fast_sum(E, -exp(-E))
  parts <- list(E <= log(2), E > log(2) & E < 40)
  eval_part <- list(function(x) dd_log(dd_expm1(x)),
                    function(x) dd_log(dd_sub(dd_exp(x), dd(1))))
  for (k in 1:2) {
    at <- parts[[k]]
    if (!any(at)) next
    r <- eval_part[[k]](dd(E[at]))
    z$hi[at] <- r$hi
    z$lo[at] <- r$lo
  }
  z
}
