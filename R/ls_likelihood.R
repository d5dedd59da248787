# Likelihoods written in R for the models that the compiled fit does not
# cover (failure modes' system quantities, limited failure populations,
# mixtures, common shapes): the pieces of a location-scale family's
# likelihood, asked of the family table, a verified maximiser, and the
# search for likelihood-ratio bounds on a profile.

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

# The log-likelihood of right-censored units at working parameters theta.
ls_loglik <- function(fam, x, event, theta) {
  mu <- theta[[1L]]
  sigma <- ls_sigma(fam, theta)
  f <- event == 1
  sum(ls_log_density(fam, x[f], mu, sigma)) + sum(ls_log_survivor(fam, x[!f], mu, sigma))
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

# Starting values of (mu, ln sigma) from the failures' median ranks: the
# least-squares line of the scale of the life on the paper's axis.
ls_rank_start <- function(fam, x, event) {
  pts <- ranked_failures(fam, x, event)
  u <- pts$u
  y <- pts$y
  if (length(unique(u)) < 2L) {
    sigma <- if (is.null(fam$fixed_sigma)) 1 else fam$fixed_sigma
    return(c(mean(u), log(sigma))[seq_along(ls_free(fam))])
  }
  b <- stats::cov(u, y) / stats::var(y)
  if (!is.null(fam$fixed_sigma)) return(mean(u) - fam$fixed_sigma * mean(y))
  b <- max(b, 1e-3 * stats::sd(u))
  c(mean(u) - b * mean(y), log(b))
}

# Central-difference gradient and Hessian of f at x.
num_gradient <- function(f, x, h = 1e-5 * pmax(1, abs(x))) {
  vapply(seq_along(x), function(i) {
    e <- replace(numeric(length(x)), i, h[i])
    (f(x + e) - f(x - e)) / (2 * h[i])
  }, numeric(1))
}
num_hessian <- function(f, x, h = 1e-4 * pmax(1, abs(x))) {
  k <- length(x)
  H <- matrix(0, k, k)
  f0 <- f(x)
  for (i in seq_len(k)) {
    ei <- replace(numeric(k), i, h[i])
    H[i, i] <- (f(x + ei) - 2 * f0 + f(x - ei)) / h[i]^2
    for (j in seq_len(i - 1L)) {
      ej <- replace(numeric(k), j, h[j])
      H[i, j] <- H[j, i] <- (f(x + ei + ej) - f(x + ei - ej) - f(x - ei + ej) +
                               f(x - ei - ej)) / (4 * h[i] * h[j])
    }
  }
  H
}

# Maximises f from each of `starts` (a list of vectors): quasi-Newton, then
# Newton steps on the numerical Hessian. A start's result is verified when
# the Hessian is negative definite and the Newton decrement (the gain in f
# that one more step promises) is below `tol`. Returns the results of all
# starts, each a list with par, value, hessian, verified and the start.
ml_maximise <- function(f, starts, tol = 1e-9) {
  safe <- function(x) {
    v <- tryCatch(f(x), error = function(e) -Inf)
    if (is.finite(v)) v else -Inf
  }
  lapply(starts, function(x0) {
    if (!length(x0)) {
      return(list(par = x0, value = safe(x0), hessian = matrix(0, 0, 0),
                  verified = is.finite(safe(x0)), start = x0))
    }
    out <- list(par = x0, value = safe(x0), hessian = NULL, verified = FALSE, start = x0)
    if (!is.finite(out$value)) return(out)
    opt <- tryCatch(stats::optim(x0, function(x) -safe(x), function(x) -num_gradient(safe, x),
                                 method = "BFGS",
                                 control = list(maxit = 1000L, reltol = 1e-14)),
                    error = function(e) NULL)
    x <- if (!is.null(opt) && is.finite(opt$value) && -opt$value >= out$value) opt$par else x0
    v <- safe(x)
    for (iter in seq_len(50L)) {
      g <- num_gradient(safe, x)
      H <- num_hessian(safe, x)
      if (!all(is.finite(c(g, H)))) break
      ev <- eigen(H, symmetric = TRUE, only.values = TRUE)$values
      if (max(ev) >= 0) break
      step <- -solve(H, g)
      decrement <- sum(-g * step)
      if (decrement < tol * 1e-4) break
      moved <- FALSE
      for (halving in 0:30) {
        x1 <- x + step / 2^halving
        v1 <- safe(x1)
        if (v1 >= v - 1e-12 * abs(v)) {
          moved <- TRUE
          break
        }
      }
      if (!moved) break
      x <- x1
      v <- max(v, v1)
    }
    g <- num_gradient(safe, x)
    H <- num_hessian(safe, x)
    verified <- FALSE
    if (all(is.finite(c(g, H)))) {
      ev <- eigen(H, symmetric = TRUE, only.values = TRUE)$values
      if (max(ev) < 0) verified <- sum(g * solve(-H, g)) < tol
    }
    list(par = x, value = safe(x), hessian = H, verified = verified, start = x0)
  })
}

# The best verified result of ml_maximise(), or NULL.
best_verified <- function(results) {
  ok <- Filter(function(r) r$verified, results)
  if (!length(ok)) return(NULL)
  ok[[which.max(vapply(ok, `[[`, numeric(1), "value"))]]
}

# The two likelihood-ratio bounds of a quantity on a working scale v, from
# its profile log-likelihood prof(v) (the maximum of the log-likelihood with
# the quantity held at v; prof(est) is the maximum itself). The search steps
# out from the estimate by multiples of `step` to bracket the cut and solves
# for it; a side on which the profile stays above the cut up to `limits`
# gives the limit. Each bound is checked to sit on its cut.
lr_bounds <- function(prof, est, loglik, conf, step, limits = c(-Inf, Inf), what) {
  cut <- loglik - stats::qchisq(conf, 1) / 2
  g <- function(v) prof(v) - cut
  side <- function(dir) {
    lim <- limits[if (dir < 0) 1L else 2L]
    inside <- est
    g_in <- g(est)
    for (k in 0:40) {
      v <- est + dir * step * 2^(k / 2)
      at_limit <- dir * (v - lim) >= 0
      if (at_limit) {
        if (!is.finite(lim)) return(lim)
        v <- lim
      }
      gv <- g(v)
      if (gv < 0) {
        r <- stats::uniroot(g, sort(c(inside, v)),
                            f.lower = if (dir < 0) gv else g_in,
                            f.upper = if (dir < 0) g_in else gv,
                            tol = 1e-12 * max(1, abs(v)), maxiter = 200L)
        if (abs(g(r$root)) > 1e-6) {
          stop(sprintf("the %s likelihood-ratio bound on %s could not be placed on its cut",
                       if (dir < 0) "lower" else "upper", what), call. = FALSE)
        }
        return(r$root)
      }
      if (at_limit) return(lim)
      inside <- v
      g_in <- gv
    }
    lim
  }
  c(side(-1), side(1))
}

# A profile log-likelihood over free parameters psi with the model's
# parameters given by map(psi): maximised from the last optimum (and from
# `start` when that fails), verified.
profile_function <- function(loglik, map_of, start, what) {
  last <- NULL
  function(v) {
    map <- map_of(v)
    f <- function(psi) loglik(map(psi))
    starts <- unique(Filter(Negate(is.null), list(last, start)))
    best <- best_verified(ml_maximise(f, starts[1L]))
    if (is.null(best) && length(starts) > 1L) best <- best_verified(ml_maximise(f, starts[2L]))
    if (is.null(best)) {
      stop(sprintf("the profile likelihood of %s did not reach a verified maximum at %s",
                   what, format(v, digits = 6)), call. = FALSE)
    }
    last <<- best$par
    best$value
  }
}
