# The families without a location-scale form: their primitives against R's
# distribution functions and closed forms, their derivatives against finite
# differences, the generalized gamma's limits, and their fits against
# likelihoods written here and maximised by optim(), and against flexsurv.

probe_theta <- function(dist, t, eta, what) {
  .Call("thetaProbe", dist, as.double(t), as.double(eta), as.integer(what), PACKAGE = "mrrlife")
}

# Central differences of the probe's value (for the gradient) and of its
# gradient (for the Hessian), at one life.
finite_differences <- function(dist, t, eta, what, h = 1e-5) {
  k <- length(eta)
  g <- numeric(k)
  H <- matrix(0, k, k)
  for (i in seq_len(k)) {
    up <- eta
    dn <- eta
    up[i] <- up[i] + h
    dn[i] <- dn[i] - h
    a <- probe_theta(dist, t, up, what)
    b <- probe_theta(dist, t, dn, what)
    g[i] <- (a[1] - b[1]) / (2 * h)
    H[, i] <- (a[1 + seq_len(k)] - b[1 + seq_len(k)]) / (2 * h)
  }
  c(g, H)
}

# Reference log density, log survivor and log cdf of each family at its
# user parameters, from R's functions and closed forms.
gengamma_u <- function(t, mu, sigma, Q) exp(Q * (log(t) - mu) / sigma) / Q^2
reference_theta <- list(
  gamma = list(
    eta = function(p) log(p),
    d = function(t, p) dgamma(t, p[1], scale = p[2], log = TRUE),
    s = function(t, p) pgamma(t, p[1], scale = p[2], lower.tail = FALSE, log.p = TRUE),
    f = function(t, p) pgamma(t, p[1], scale = p[2], log.p = TRUE)),
  gengamma = list(
    # T = exp(mu + sigma w), Q w = ln(Q^2 G), G a gamma of shape 1/Q^2
    eta = function(p) c(p[1], log(p[2]), p[3]),
    d = function(t, p) {
      u <- gengamma_u(t, p[1], p[2], p[3])
      dgamma(u, 1 / p[3]^2, log = TRUE) + log(u * abs(p[3]) / (p[2] * t))
    },
    s = function(t, p) pgamma(gengamma_u(t, p[1], p[2], p[3]), 1 / p[3]^2,
                              lower.tail = p[3] < 0, log.p = TRUE),
    f = function(t, p) pgamma(gengamma_u(t, p[1], p[2], p[3]), 1 / p[3]^2,
                              lower.tail = p[3] > 0, log.p = TRUE)),
  gompertz = list(
    eta = function(p) c(p[1], log(p[2])),
    d = function(t, p) log(p[2]) + p[1] * t - p[2] / p[1] * expm1(p[1] * t),
    s = function(t, p) -p[2] / p[1] * expm1(p[1] * t),
    f = function(t, p) log(-expm1(-p[2] / p[1] * expm1(p[1] * t)))),
  birnbaum_saunders = list(
    eta = function(p) log(p),
    d = function(t, p) {
      xi <- (sqrt(t / p[2]) - sqrt(p[2] / t)) / p[1]
      dnorm(xi, log = TRUE) + log((sqrt(t / p[2]) + sqrt(p[2] / t)) / (2 * p[1] * t))
    },
    s = function(t, p) pnorm((sqrt(t / p[2]) - sqrt(p[2] / t)) / p[1], lower.tail = FALSE, log.p = TRUE),
    f = function(t, p) pnorm((sqrt(t / p[2]) - sqrt(p[2] / t)) / p[1], log.p = TRUE)),
  inverse_gaussian = list(
    eta = function(p) log(p),
    d = function(t, p) 0.5 * log(p[2] / (2 * pi * t^3)) - p[2] * (t - p[1])^2 / (2 * p[1]^2 * t),
    s = function(t, p) {
      # the survivor as the integral of the density
      vapply(t, function(x) log(integrate(function(u) {
        exp(0.5 * log(p[2] / (2 * pi * u^3)) - p[2] * (u - p[1])^2 / (2 * p[1]^2 * u))
      }, x, Inf, rel.tol = 1e-12)$value), 0)
    },
    f = function(t, p) {
      z <- sqrt(p[2] / t)
      log(pnorm(z * (t / p[1] - 1)) + exp(2 * p[2] / p[1]) * pnorm(-z * (t / p[1] + 1)))
    },
    # the closed form of the survivor, for lives not far beyond the mean
    s_closed = function(t, p) {
      z <- sqrt(p[2] / t)
      log(pnorm(-z * (t / p[1] - 1)) - exp(2 * p[2] / p[1] + pnorm(-z * (t / p[1] + 1), log.p = TRUE)))
    })
)

theta_cases <- list(
  list("gamma", c(2.3, 1.7), c(0.01, 0.3, 2.5, 30, 100)),
  list("gamma", c(0.4, 50), c(1e-6, 0.5, 40, 2000)),
  list("gengamma", c(0.3, 0.7, -1.5), c(0.05, 0.5, 1.3, 4, 20)),
  list("gengamma", c(0.3, 0.7, -0.3), c(0.05, 0.5, 1.3, 4, 20)),
  list("gengamma", c(0.3, 0.7, 0.05), c(0.05, 0.5, 1.3, 4, 20)),
  list("gengamma", c(0.3, 0.7, 0.5), c(0.05, 0.5, 1.3, 4, 20)),
  list("gengamma", c(-1, 0.4, 2), c(0.05, 0.2, 0.4, 1)),
  list("gompertz", c(0.4, 0.3), c(0.01, 0.3, 2.5, 10)),
  list("gompertz", c(-0.5, 0.3), c(0.01, 0.3, 2.5, 30)),
  list("gompertz", c(1e-3, 0.3), c(0.01, 0.3, 2.5, 30)),
  list("birnbaum_saunders", c(0.6, 3), c(0.05, 0.8, 3, 12, 60)),
  list("inverse_gaussian", c(2, 3), c(0.08, 0.6, 2, 7, 30))
)

test_that("the primitives agree with R's functions and closed forms in both tails", {
  for (case in theta_cases) {
    dist <- case[[1]]
    par <- case[[2]]
    t <- case[[3]]
    ref <- reference_theta[[dist]]
    eta <- ref$eta(par)
    for (what in 0:2) {
      got <- probe_theta(dist, t, eta, what)[, 1]
      want <- switch(what + 1, ref$d(t, par), ref$s(t, par), ref$f(t, par))
      tol <- if (dist == "inverse_gaussian" && what == 1) 1e-9 else 1e-11
      expect_equal(got, want, tolerance = tol,
                   info = sprintf("%s (%s), primitive %d", dist, toString(par), what))
    }
  }
})

test_that("flexsurv's generalized gamma and Gompertz give the same densities", {
  skip_if_not_installed("flexsurv")
  t <- c(0.05, 0.5, 1.3, 4)
  for (Q in c(-1, 0.4, 2)) {
    expect_equal(probe_theta("gengamma", t, c(0.3, log(0.7), Q), 0)[, 1],
                 flexsurv::dgengamma(t, 0.3, 0.7, Q, log = TRUE), tolerance = 1e-12)
  }
  for (a in c(-0.5, 0.4)) {
    expect_equal(probe_theta("gompertz", t, c(a, log(0.3)), 0)[, 1],
                 flexsurv::dgompertz(t, a, 0.3, log = TRUE), tolerance = 1e-12)
    expect_equal(exp(probe_theta("gompertz", t, c(a, log(0.3)), 2)[, 1]),
                 flexsurv::pgompertz(t, a, 0.3), tolerance = 1e-12)
  }
})

test_that("gradients and Hessians agree with finite differences", {
  for (case in theta_cases) {
    dist <- case[[1]]
    eta <- reference_theta[[dist]]$eta(case[[2]])
    for (t in case[[3]]) {
      for (what in 0:2) {
        got <- probe_theta(dist, t, eta, what)[1, -1]
        want <- finite_differences(dist, t, eta, what)
        expect_lt(max(abs(got - want) / (1 + abs(got))), 1e-6)
      }
    }
  }
})

test_that("the generalized gamma's survivor far in its upper tail, with finite derivatives", {
  # Q w of 83 to 414: the incomplete gamma at u = e^(Q w) / Q^2 up to 1e178
  mu <- 10.35
  sigma <- 0.054
  Q <- 6.9
  for (w in c(12, 35, 60)) {
    u <- exp(Q * w) / Q^2
    pr <- probe_theta("gengamma", exp(mu + sigma * w), c(mu, log(sigma), Q), 1L)
    expect_equal(pr[1], pgamma(u, 1 / Q^2, lower.tail = FALSE, log.p = TRUE), tolerance = 1e-12)
    expect_true(all(is.finite(pr)), info = w)
  }
})

test_that("the generalized gamma is continuous through its limits", {
  t <- c(0.02, 0.4, 1.3, 4, 40)
  mu <- 0.3
  sigma <- 0.7
  ln <- list(dlnorm(t, mu, sigma, log = TRUE), plnorm(t, mu, sigma, lower.tail = FALSE, log.p = TRUE),
             plnorm(t, mu, sigma, log.p = TRUE))
  wb <- list(dweibull(t, 1 / sigma, exp(mu), log = TRUE),
             pweibull(t, 1 / sigma, exp(mu), lower.tail = FALSE, log.p = TRUE),
             pweibull(t, 1 / sigma, exp(mu), log.p = TRUE))
  for (what in 0:2) {
    # the lognormal at Q = 0, within O(Q) beside it
    expect_equal(probe_theta("gengamma", t, c(mu, log(sigma), 0), what)[, 1], ln[[what + 1]],
                 tolerance = 1e-13)
    for (Q in c(-1e-8, 1e-8)) {
      expect_equal(probe_theta("gengamma", t, c(mu, log(sigma), Q), what)[, 1], ln[[what + 1]],
                   tolerance = 1e-6)
    }
    # the Weibull at Q = 1
    expect_equal(probe_theta("gengamma", t, c(mu, log(sigma), 1), what)[, 1], wb[[what + 1]],
                 tolerance = 1e-12)
    expect_equal(probe_theta("gengamma", t, c(mu, log(sigma), 1 + 1e-9), what)[, 1],
                 wb[[what + 1]], tolerance = 1e-7)
    # near 0, against R's gamma at a large shape (Q = +-1e-3: shape 1e6),
    # and on both sides of where the expansion in Q takes over
    for (Q in c(-1e-3, 2e-3, -0.01 - 1e-9, 0.01 - 1e-9, 0.01 + 1e-9)) {
      p <- c(mu, sigma, Q)
      want <- switch(what + 1, reference_theta$gengamma$d(t, p), reference_theta$gengamma$s(t, p),
                     reference_theta$gengamma$f(t, p))
      expect_equal(probe_theta("gengamma", t, c(mu, log(sigma), Q), what)[, 1], want,
                   tolerance = 1e-9, info = sprintf("Q = %g, primitive %d", Q, what))
    }
  }
  # the derivative in Q at Q = 0 is that of the neighbours
  d0 <- probe_theta("gengamma", 1.3, c(mu, log(sigma), 0), 1)[1, 4]
  dd <- (probe_theta("gengamma", 1.3, c(mu, log(sigma), 1e-4), 1)[1, 1] -
           probe_theta("gengamma", 1.3, c(mu, log(sigma), -1e-4), 1)[1, 1]) / 2e-4
  expect_equal(d0, dd, tolerance = 1e-7)
})

test_that("the R and compiled tables list the same families in the same order", {
  compiled <- .Call("thetaFamilyNames", PACKAGE = "mrrlife")
  theta <- Filter(function(n) mrrlife:::family_of(n)$theta, mrrlife:::family_names())
  expect_identical(names(compiled), theta)
  expect_identical(unname(compiled),
                   vapply(theta, function(n) length(mrrlife:::family_of(n)$params), 1L,
                          USE.NAMES = FALSE))
})

test_that("the table's quantiles invert its distribution functions in both tails", {
  p <- c(1e-10, 0.01, 0.5, 0.99, 1 - 1e-9)
  for (case in theta_cases) {
    fam <- mrrlife:::family_of(case[[1]])
    par <- stats::setNames(case[[2]], fam$params)
    q <- fam$q(p, par)
    finite <- is.finite(q)
    expect_equal(fam$p(q[finite], par), p[finite], tolerance = 1e-9)
    # the upper tail directly
    q_up <- fam$q(1e-12, par, lower.tail = FALSE)
    if (is.finite(q_up)) {
      expect_equal(fam$p(q_up, par, lower.tail = FALSE), 1e-12, tolerance = 1e-8)
    }
  }
  # the mean life, the integral of the survivor
  for (case in theta_cases) {
    fam <- mrrlife:::family_of(case[[1]])
    par <- stats::setNames(case[[2]], fam$params)
    m <- fam$mean(par)
    if (!is.finite(m)) next
    ref <- integrate(function(t) fam$p(t, par, lower.tail = FALSE), 0, Inf, rel.tol = 1e-10)$value
    expect_equal(m, ref, tolerance = 1e-7, info = case[[1]])
  }
  expect_identical(mrrlife:::family_of("gompertz")$mean(c(a = -0.2, b = 0.3)), Inf)
  # a Gompertz with a < 0 never fails for a share exp(b / a)
  g <- mrrlife:::family_of("gompertz")
  expect_identical(g$q(0.9, c(a = -0.2, b = 0.3)), Inf)
  expect_equal(g$p(1e6, c(a = -0.2, b = 0.3)), 1 - exp(-1.5))
})

# --- fits ----------------------------------------------------------------------

# The negative log-likelihood of right-censored lives written here, over the
# working parameters, from the reference functions above.
theta_nll <- function(dist, x, event) {
  ref <- reference_theta[[dist]]
  from_eta <- switch(dist, gengamma = function(e) c(e[1], exp(e[2]), e[3]),
                     gompertz = function(e) c(e[1], exp(e[2])), function(e) exp(e))
  s <- if (is.null(ref$s_closed)) ref$s else ref$s_closed
  function(eta) {
    p <- from_eta(eta)
    v <- -(sum(ref$d(x[event == 1], p)) + sum(s(x[event == 0], p)))
    if (is.finite(v)) v else 1e10
  }
}

# The best of optim() runs from many starts about `centre`.
optim_best <- function(nll, centre, spread = 0.5) {
  set.seed(5)
  best <- NULL
  for (i in 1:12) {
    s <- centre + if (i > 1) rnorm(length(centre), 0, spread) else 0
    r <- optim(s, nll, control = list(reltol = 1e-15, maxit = 20000))
    r <- optim(r$par, nll, method = "BFGS", control = list(reltol = 1e-15, maxit = 1000))
    if (is.null(best) || r$value < best$value) best <- r
  }
  best
}

x_sa <- shock_absorber$distance
e_sa <- shock_absorber$status

test_that("each family's fit reaches the maximum of a likelihood written here", {
  for (dist in c("gamma", "gengamma", "gompertz", "birnbaum_saunders", "inverse_gaussian")) {
    fit <- mlfit(x_sa, e_sa, dist = dist)
    nll <- theta_nll(dist, x_sa, e_sa)
    eta <- unname(fit$working)
    ref <- optim_best(nll, eta, spread = 0.3)
    # no start of optim goes higher than the package's maximum
    expect_gte(fit$loglik, -ref$value - 1e-7)
    expect_equal(fit$loglik, -nll(eta), tolerance = 1e-10)
    if (dist != "gengamma") {
      expect_equal(eta, ref$par, tolerance = 1e-4, info = dist)
      # the covariance: the inverse of the Hessian of the likelihood written here
      H <- optimHess(eta, nll, control = list(ndeps = 1e-4 * pmax(abs(eta), 1e-2)))
      expect_equal(unname(vcov(fit, scale = "working")), solve(H), tolerance = 1e-3, info = dist)
    }
    # the quantiles of the parameters
    fam <- mrrlife:::family_of(dist)
    expect_equal(unname(quantile(fit, c(0.1, 0.5))),
                 fam$q(c(0.1, 0.5), coef(fit)), tolerance = 1e-12)
  }
})

test_that("the fits against flexsurv: the same maximum, or a higher one", {
  skip_if_not_installed("flexsurv")
  fs <- function(dist, ...) {
    flexsurv::flexsurvreg(survival::Surv(distance, status) ~ 1, data = shock_absorber,
                          dist = dist, ...)
  }
  g <- mlfit(x_sa, e_sa, dist = "gamma")
  ref <- fs("gamma")
  expect_equal(g$loglik, ref$loglik, tolerance = 1e-7)
  expect_equal(unname(coef(g)), unname(c(ref$res["shape", "est"], 1 / ref$res["rate", "est"])),
               tolerance = 1e-4)
  expect_equal(unname(quantile(g, 0.1)),
               summary(ref, type = "quantile", quantiles = 0.1, ci = FALSE)[[1]]$est,
               tolerance = 1e-4)
  # flexsurv's generalized gamma stops short of the maximum
  gg <- mlfit(x_sa, e_sa, dist = "gengamma")
  ref <- fs("gengamma")
  expect_gt(gg$loglik, ref$loglik)
  nll <- theta_nll("gengamma", x_sa, e_sa)
  expect_gt(-nll(unname(gg$working)), -nll(c(ref$res[1, 1], log(ref$res[2, 1]), ref$res[3, 1])))
  # flexsurv's Gompertz needs a start; from it the same maximum
  gz <- mlfit(x_sa, e_sa, dist = "gompertz")
  ref <- fs("gompertz", inits = c(1e-4, 2e-6))
  expect_equal(gz$loglik, ref$loglik, tolerance = 1e-8)
  expect_equal(unname(coef(gz)), unname(ref$res[, "est"]), tolerance = 1e-4)
})

test_that("the gamma of shape 1 is the exponential, the generalized gamma's limits its families", {
  set.seed(11)
  x <- rexp(60, 1 / 300)
  event <- as.numeric(x < 500)
  x <- pmin(x, 500)
  upper <- ifelse(event == 1, x, Inf)
  ex <- mlfit(x, event, dist = "exponential")
  ga <- mlfit(x, event, dist = "gamma")
  # the gamma with its shape held at 1 is the exponential's fit
  at_1 <- mrrlife:::ml_engine(x, upper, dist = "gamma", fixed = c(log_k = 0))
  expect_equal(at_1$loglik, ex$loglik, tolerance = 1e-12)
  expect_equal(exp(at_1$theta[["log_theta"]]), coef(ex)[["theta"]], tolerance = 1e-9)
  expect_gte(ga$loglik, ex$loglik)
  # the generalized gamma at Q = 1 and Q = 0 is the Weibull and the lognormal
  wb <- mlfit(x, event, dist = "weibull")
  ln <- mlfit(x, event, dist = "lognormal")
  q1 <- mrrlife:::ml_engine(x, upper, dist = "gengamma", fixed = c(Q = 1))
  q0 <- mrrlife:::ml_engine(x, upper, dist = "gengamma", fixed = c(Q = 0))
  expect_equal(q1$loglik, wb$loglik, tolerance = 1e-12)
  expect_equal(unname(q1$theta), c(log(coef(wb)[["eta"]]), -log(coef(wb)[["beta"]])),
               tolerance = 1e-8)
  expect_equal(q0$loglik, ln$loglik, tolerance = 1e-12)
  expect_equal(unname(q0$theta), c(coef(ln)[["mu"]], log(coef(ln)[["sigma"]])), tolerance = 1e-8)
  # and beside them, the maxima move continuously
  near <- mrrlife:::ml_engine(x, upper, dist = "gengamma", fixed = c(Q = 1e-7))
  expect_equal(near$loglik, ln$loglik, tolerance = 1e-7)
  near <- mrrlife:::ml_engine(x, upper, dist = "gengamma", fixed = c(Q = 1 - 1e-7))
  expect_equal(near$loglik, wb$loglik, tolerance = 1e-7)
  expect_equal(unname(near$theta), unname(q1$theta), tolerance = 1e-5)
  expect_gte(mlfit(x, event, dist = "gengamma")$loglik, max(wb$loglik, ln$loglik))
})

test_that("a likelihood without a finite maximum is an error, not a number", {
  # a few early failures among many suspensions: the median runs off
  x <- c(1.2, 2, 3.1, rep(100, 40))
  event <- c(1, 1, 1, rep(0, 40))
  expect_error(mlfit(x, event, dist = "birnbaum_saunders"),
               "Birnbaum-Saunders fit: the likelihood has no finite maximum")
  expect_error(mlfit(x, event, dist = "inverse_gaussian"), "inverse Gaussian fit: .*no finite maximum")
  # the gamma has one there, as optim() finds
  ga <- mlfit(x, event, dist = "gamma")
  ref <- optim_best(theta_nll("gamma", x, event), unname(ga$working))
  expect_equal(ga$loglik, -ref$value, tolerance = 1e-9)
  expect_error(mlfit(c(5, 5, 7), c(1, 1, 0), dist = "gamma"), "same life value")
})

# Right-censored lives of a generalized gamma (mu = 8, sigma = 0.6, Q = 0.5),
# whose likelihood has a maximum inside its parameters.
sim_gg <- local({
  set.seed(5)
  w <- log(0.5^2 * rgamma(60, 1 / 0.5^2)) / 0.5
  t <- exp(8 + 0.6 * w)
  cens <- runif(60, 2000, 12000)
  data.frame(time = pmin(t, cens), status = as.numeric(t <= cens))
})

# The maximum of `nll` over psi from `from` and starts about it, by optim().
profile_max <- function(nll, from) {
  best <- Inf
  for (s in list(from, from + 0.1, from - 0.1)) {
    r <- optim(s, nll, control = list(reltol = 1e-14, maxit = 5000))
    r <- optim(r$par, nll, method = "BFGS", control = list(reltol = 1e-15))
    best <- min(best, r$value)
  }
  -best
}

test_that("likelihood-ratio bounds sit on the cut of profiles written here, censored lives", {
  x <- sim_gg$time
  ev <- sim_gg$status
  conf <- 0.9
  # the generalized gamma: its standardised quantile w_p(Q), and mu = ln t - sigma w_p
  gg <- mlfit(x, ev, dist = "gengamma")
  nll <- theta_nll("gengamma", x, ev)
  w_p <- function(p, Q) log(Q^2 * qgamma(p, 1 / Q^2, lower.tail = Q > 0)) / Q
  prof_gg <- function(t, p) {
    profile_max(function(o) nll(c(log(t) - exp(o[1]) * w_p(p, o[2]), o)), unname(gg$working[2:3]))
  }
  cut <- gg$loglik - qchisq(conf, 1) / 2
  b <- bounds(gg, p = c(0.1, 0.5), conf = conf)
  for (i in 1:2) {
    expect_equal(prof_gg(b$lower[i], b$p[i]), cut, tolerance = 1e-7)
    expect_equal(prof_gg(b$upper[i], b$p[i]), cut, tolerance = 1e-7)
  }
  # the reliability at a time: the life at unreliability 1 - R is that time
  r <- bounds(gg, time = 5000, conf = conf)
  expect_equal(prof_gg(5000, 1 - r$lower), cut, tolerance = 1e-7)
  expect_equal(prof_gg(5000, 1 - r$upper), cut, tolerance = 1e-7)
  # the parameters: the profile of Q over mu and ln sigma
  ci <- confint(gg, "Q", level = conf)
  for (q in ci) {
    expect_equal(profile_max(function(o) nll(c(o, q)), unname(gg$working[1:2])), cut,
                 tolerance = 1e-7)
  }
  # the gamma's reliability: theta from k and the life at unreliability 1 - R
  ga <- mlfit(x, ev, dist = "gamma")
  nll_ga <- theta_nll("gamma", x, ev)
  r <- bounds(ga, time = c(2000, 8000), conf = conf)
  prof_ga <- function(t, R) {
    -optimize(function(lk) nll_ga(c(lk, log(t) - log(qgamma(1 - R, exp(lk))))), c(-3, 5),
              tol = 1e-12)$objective
  }
  cut_ga <- ga$loglik - qchisq(conf, 1) / 2
  for (i in 1:2) {
    expect_equal(prof_ga(r$time[i], r$lower[i]), cut_ga, tolerance = 1e-7)
    expect_equal(prof_ga(r$time[i], r$upper[i]), cut_ga, tolerance = 1e-7)
  }
  # the Birnbaum-Saunders life: beta from alpha and the life at p
  bs <- mlfit(x, ev, dist = "birnbaum_saunders")
  nll_bs <- theta_nll("birnbaum_saunders", x, ev)
  lb <- bounds(bs, p = c(0.01, 0.9), conf = conf)
  prof_bs <- function(t, p) {
    ratio <- function(la) {
      h <- exp(la) * qnorm(p) / 2
      (h + sqrt(h^2 + 1))^2
    }
    -optimize(function(la) nll_bs(c(la, log(t) - log(ratio(la)))), c(-4, 2),
              tol = 1e-12)$objective
  }
  cut_bs <- bs$loglik - qchisq(conf, 1) / 2
  for (i in 1:2) {
    expect_equal(prof_bs(lb$lower[i], lb$p[i]), cut_bs, tolerance = 1e-7)
    expect_equal(prof_bs(lb$upper[i], lb$p[i]), cut_bs, tolerance = 1e-7)
  }
})

test_that("a bound the profile search does not find is NA with the reason, never a number", {
  # the shock absorbers' generalized gamma lies on a ridge toward Q = Inf:
  # the profiles of mu and sigma have their maxima at the edge of the parameters
  gg <- mlfit(x_sa, e_sa, dist = "gengamma")
  expect_warning(ci <- confint(gg), "no likelihood-ratio bound \\(NA\\) on `mu` \\(a profile")
  expect_true(all(is.na(ci[c("mu", "sigma"), ])))
  # Q's profile stays above the cut as Q grows without bound
  expect_identical(ci[["Q", 2]], Inf)
  expect_lt(ci[["Q", 1]], coef(gg)[["Q"]])
  expect_warning(b <- bounds(gg, p = 0.5), "no likelihood-ratio bound \\(NA\\) on the life at p = 0.5")
  expect_true(is.na(b$lower) || is.na(b$upper))
  expect_warning(s <- summary(gg), "no likelihood-ratio bound")
  expect_true(anyNA(s$coefficients))
})

test_that("Fisher and likelihood-ratio bounds: the delta method and the profile written here", {
  g <- mlfit(x_sa, e_sa, dist = "gamma")
  nll <- theta_nll("gamma", x_sa, e_sa)
  b <- bounds(g, p = 0.1, conf = 0.9)
  # on the profile: at the bound t, theta = t / qgamma(0.1, k), maximised over k
  profile <- function(t) {
    -optimize(function(lk) nll(c(lk, log(t) - log(qgamma(0.1, exp(lk))))), c(-3, 5),
              tol = 1e-12)$objective
  }
  cut <- g$loglik - qchisq(0.9, 1) / 2
  expect_equal(profile(b$lower), cut, tolerance = 1e-6)
  expect_equal(profile(b$upper), cut, tolerance = 1e-6)
  expect_lt(b$lower, b$estimate)
  expect_gt(b$upper, b$estimate)
  # Fisher: the delta method on ln t_p with a numerical gradient
  f <- bounds(g, p = 0.1, conf = 0.9, method = "fisher")
  lq <- function(eta) log(qgamma(0.1, exp(eta[1]), scale = exp(eta[2])))
  eta <- unname(g$working)
  G <- vapply(1:2, function(i) {
    h <- replace(numeric(2), i, 1e-6)
    (lq(eta + h) - lq(eta - h)) / 2e-6
  }, 0)
  se <- sqrt(drop(G %*% vcov(g, scale = "working") %*% G))
  expect_equal(c(f$lower, f$upper), exp(lq(eta) + c(-1, 1) * qnorm(0.95) * se), tolerance = 1e-6)
  # reliability: the LR bounds contain the estimate, on the profile too
  r <- bounds(g, time = 15000, conf = 0.9)
  prof_r <- function(R) {
    -optimize(function(lk) nll(c(lk, log(15000) - log(qgamma(1 - R, exp(lk))))), c(-3, 5),
              tol = 1e-12)$objective
  }
  expect_equal(prof_r(r$lower), cut, tolerance = 1e-6)
  expect_equal(prof_r(r$upper), cut, tolerance = 1e-6)
  expect_equal(r$estimate, pgamma(15000, coef(g)[["k"]], scale = coef(g)[["theta"]],
                                  lower.tail = FALSE))
  # the Gompertz, whose shape a is a rate: b from a and the life at p = 0.1
  gz <- mlfit(x_sa, e_sa, dist = "gompertz")
  gb <- bounds(gz, p = 0.1, conf = 0.9)
  nll_gz <- theta_nll("gompertz", x_sa, e_sa)
  prof_gz <- function(t) {
    -optimize(function(a) nll_gz(c(a, log(-a * log(0.9) / expm1(a * t)))), c(-1e-3, 1e-3),
              tol = 1e-14)$objective
  }
  cut_gz <- gz$loglik - qchisq(0.9, 1) / 2
  expect_equal(prof_gz(gb$lower), cut_gz, tolerance = 1e-6)
  expect_equal(prof_gz(gb$upper), cut_gz, tolerance = 1e-6)
  # every family gives ordered bounds on life and reliability
  for (dist in c("gengamma", "gompertz", "birnbaum_saunders", "inverse_gaussian")) {
    fit <- if (dist == "gengamma") mlfit(sim_gg$time, sim_gg$status, dist = dist)
           else mlfit(x_sa, e_sa, dist = dist)
    for (m in c("lr", "fisher")) {
      b <- bounds(fit, p = c(0.1, 0.5), method = m)
      expect_true(all(b$lower < b$estimate & b$estimate < b$upper), info = paste(dist, m))
      r <- bounds(fit, time = 20000, method = m)
      expect_true(all(r$lower < r$estimate & r$estimate < r$upper), info = paste(dist, m))
    }
  }
})

test_that("confint(): likelihood-ratio intervals lie on the profile of the likelihood written here", {
  fit <- mlfit(x_sa, e_sa, dist = "birnbaum_saunders")
  nll <- theta_nll("birnbaum_saunders", x_sa, e_sa)
  ci <- confint(fit, "alpha", level = 0.95)
  prof <- function(alpha) {
    -optimize(function(lb) nll(c(log(alpha), lb)), log(coef(fit)[["beta"]]) + c(-2, 2),
              tol = 1e-12)$objective
  }
  cut <- fit$loglik - qchisq(0.95, 1) / 2
  expect_equal(prof(ci[1, 1]), cut, tolerance = 1e-6)
  expect_equal(prof(ci[1, 2]), cut, tolerance = 1e-6)
  fi <- confint(fit, method = "fisher")
  se <- sqrt(diag(vcov(fit, scale = "working")))
  expect_equal(unname(fi[, 1]), unname(exp(fit$working - qnorm(0.975) * se)))
})

test_that("rank regression, the pivotal Monte Carlo and fixed parameters refuse these families", {
  expect_error(mrr(x_sa, e_sa, dist = "gamma"), "gamma family has no location-scale form")
  fit <- mlfit(x_sa, e_sa, dist = "gompertz")
  expect_error(pivotal(fit, S = 100, seed = 1), "Gompertz family has no location-scale form")
  expect_error(mlfit(x_sa, e_sa, dist = "gamma", fixed = c(k = 2)), "`fixed` is not taken")
  cmp <- fit_all(x_sa, e_sa, method = "mrr", S = 100, seed = 1)
  expect_false(any(c("gamma", "gengamma") %in% as.data.frame(cmp)$dist))
})

test_that("fit_all() ranks sixteen families on the shock absorbers", {
  cmp <- fit_all(Surv(distance, status) ~ 1, data = shock_absorber)
  tab <- as.data.frame(cmp)
  expect_identical(nrow(tab), 16L)
  # every family fitted; the two-parameter exponential says where its threshold is
  expect_identical(tab$dist[!is.na(tab$note)], "exponential2")
  expect_false(is.unsorted(tab$aicc))
  expect_equal(tab$loglik[tab$dist == "gamma"], mlfit(x_sa, e_sa, dist = "gamma")$loglik)
  expect_equal(tab$Q[tab$dist == "gengamma"], coef(cmp[["gengamma"]])[["Q"]])
  # a column per parameter meaning: the Weibull's shape beta is not the
  # Birnbaum-Saunders median beta, the lognormal's mu not the inverse
  # Gaussian mean; the gamma's scale theta is the exponential's
  row <- function(d) tab[tab$dist == d, ]
  expect_equal(row("birnbaum_saunders")$birnbaum_saunders_beta,
               coef(cmp[["birnbaum_saunders"]])[["beta"]])
  expect_true(is.na(row("birnbaum_saunders")$beta))
  expect_equal(row("weibull")$beta, coef(cmp[["weibull"]])[["beta"]])
  expect_equal(row("inverse_gaussian")$inverse_gaussian_mu, coef(cmp[["inverse_gaussian"]])[["mu"]])
  expect_true(is.na(row("inverse_gaussian")$mu))
  expect_equal(row("gamma")$theta, coef(cmp[["gamma"]])[["theta"]])
  expect_equal(row("gengamma")$sigma, coef(cmp[["gengamma"]])[["sigma"]])
  expect_true(all(is.na(tab$inverse_gaussian_mu[tab$dist != "inverse_gaussian"])))
  gl <- glance(cmp)
  expect_identical(nrow(gl), 16L)
})

test_that("the data-frame and tidy methods", {
  fit <- mlfit(Surv(distance, status) ~ 1, data = shock_absorber, dist = "inverse_gaussian")
  td <- tidy(fit, conf.int = TRUE, conf.method = "fisher")
  expect_identical(td$term, c("mu", "lambda"))
  expect_equal(td$std.error, unname(sqrt(diag(vcov(fit)))))
  expect_equal(td$conf.low, unname(confint(fit, method = "fisher")[, 1]))
  gl <- glance(fit)
  expect_equal(gl$logLik, fit$loglik)
  expect_equal(gl$AIC, -2 * fit$loglik + 4)
  au <- augment(fit)
  expect_identical(nrow(au), 38L)
  expect_equal(au$.fitted, unname(predict(fit, type = "unreliability")))
  expect_identical(names(as.data.frame(fit)), c("distance", "event", "rank"))
  s <- as.data.frame(summary(fit))
  expect_identical(s$parameter, c("mu", "lambda"))
  expect_equal(predict(fit, type = "quantile", p = 0.5, se.fit = TRUE)$fit,
               quantile(fit, 0.5))
  # interval-censored and truncated units are read as by the other families
  ic <- mlfit(Surv(c(10, 20, 30, 35), c(15, 25, 40, 60), type = "interval2") ~ 1, dist = "gamma")
  nll <- function(eta) {
    -sum(log(pgamma(c(15, 25, 40, 60), exp(eta[1]), scale = exp(eta[2])) -
               pgamma(c(10, 20, 30, 35), exp(eta[1]), scale = exp(eta[2]))))
  }
  expect_equal(ic$loglik, -optim_best(nll, unname(ic$working))$value, tolerance = 1e-9)
})

test_that("the probability plot draws on the fitted distribution's own paper", {
  fit <- mlfit(x_sa, e_sa, dist = "gengamma")
  path <- tempfile(fileext = ".png")
  png(path, 600, 500)
  old <- par(no.readonly = TRUE)
  expect_invisible(plot(fit))
  expect_identical(par("mfrow"), old$mfrow)
  dev.off()
  unlink(path)
})
