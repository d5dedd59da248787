# The pieces of a location-scale family's likelihood, asked of the family
# table, for the point estimates, predictions, EM responsibilities and
# plots of the models fitted by the compiled engine (failure modes, limited
# failure populations, mixtures, common shapes).

# A family usable by these models: any family of the table without a threshold.
ls_family <- function(dist, what, arg = "dist") {
  fam <- family_of(dist, arg)
  if (fam$threshold) {
    stop(sprintf("`%s`: %s are not available for the %s family (it has a threshold)",
                 arg, what, fam$label), call. = FALSE)
  }
  fam
}

# The free parameters of a family on the working scale: mu and ln sigma, or
# mu alone for a family of fixed sigma.
ls_free <- function(fam) if (is.null(fam$fixed_sigma)) c("mu", "log_sigma") else "mu"
ls_sigma <- function(fam, theta) {
  if (is.null(fam$fixed_sigma)) exp(theta[[2L]]) else fam$fixed_sigma
}

# ln of the density of the life t (not of its scale u), ln of the
# survivor and ln of the distribution function at (mu, sigma).
ls_log_density <- function(fam, t, mu, sigma) {
  z <- (family_scale(fam, t) - mu) / sigma
  ld <- family_base(fam)$d(z, log = TRUE) - log(sigma)
  if (fam$log_scale) ld - log(t) else ld
}
ls_log_survivor <- function(fam, t, mu, sigma) {
  family_cdf(fam, t, mu, sigma, lower.tail = FALSE, log.p = TRUE)
}
ls_log_cdf <- function(fam, t, mu, sigma) family_cdf(fam, t, mu, sigma, log.p = TRUE)

# d u / d t of the scale of the data.
ls_scale_slope <- function(fam, t) if (fam$log_scale) 1 / t else rep(1, length(t))

# The hazard of the standard variable at z, h = g(z) / (1 - G(z)): the
# derivative of -ln(1 - G) in z. Computed on the log scale.
ls_std_hazard <- function(fam, z) {
  base <- family_base(fam)
  exp(base$d(z, log = TRUE) - base$p(z, lower.tail = FALSE, log.p = TRUE))
}

# The failures on the family's paper: the scale of their lives, u, and the
# axis at their median ranks `rank`, y, in ascending order of life.
ranked_failures <- function(fam, x, event) {
  o <- order(x, -event)
  x <- x[o]
  event <- event[o]
  rank <- medianRank(event)
  list(u = family_scale(fam, x[event == 1]), y = family_axis(fam, rank), rank = rank)
}
