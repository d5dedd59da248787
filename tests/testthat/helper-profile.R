# The likelihood-ratio interval of a quantity v by brute force: `prof(v)`
# the log-likelihood maximised by optim() with the quantity held at v
# (one parameter solved from it), its crossings of the cut by uniroot().
brute_profile <- function(prof, top, v0, width, conf) {
  cut <- top - qchisq(conf, 1) / 2
  f <- function(v) prof(v) - cut
  c(uniroot(f, c(v0 - width, v0), tol = 1e-10)$root, uniroot(f, c(v0, v0 + width), tol = 1e-10)$root)
}

# The maximum of f by optim() from `start`, refined once from where it stopped.
best <- function(f, start) {
  # trial points far out give NaN densities, read as a poor fit
  g <- function(q) suppressWarnings(f(q))
  o <- optim(start, g, method = "BFGS", control = list(fnscale = -1, reltol = 1e-15, maxit = 1000))
  optim(o$par, g, method = "BFGS", control = list(fnscale = -1, reltol = 1e-15, maxit = 1000))$value
}
