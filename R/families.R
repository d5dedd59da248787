# The life-distribution families: each a location-scale model of a standard
# distribution G on ln t or on t, with an optional threshold t0 and an
# optional fixed scale. Everything the fits, bounds, simulations and plots
# need to know of a family is here; the rest of the package asks this
# table. The compiled library has the same table (src/family_table.h).

# The standard distributions of z = (u - mu) / sigma: distribution function
# and quantile with R's `lower.tail` and `log.p`, and the log density.
# Each is accurate in both tails. `mean` is E Z; `log_mgf(sigma)` gives
# m = ln E exp(sigma Z) and its derivative in ln sigma, `ds` (the mean
# life of a family on ln t is exp(mu + m)).
life_bases <- list(
  sev = list(
    name = "smallest extreme value",
    p = function(z, lower.tail = TRUE, log.p = FALSE) {
      e <- exp(z)
      if (lower.tail) {
        if (log.p) log1mexp(e) else -expm1(-e)
      } else {
        if (log.p) -e else exp(-e)
      }
    },
    q = function(p, lower.tail = TRUE, log.p = FALSE) {
      # the log of the survivor probability, without cancellation
      ls <- if (log.p) {
        if (lower.tail) log1mexp(-p) else p
      } else {
        if (lower.tail) log1p(-p) else log(p)
      }
      log(-ls)
    },
    d = function(z, log = FALSE) {
      ld <- z - exp(z)
      if (log) ld else exp(ld)
    },
    mean = -0.577215664901532860606512,  # minus Euler's constant
    log_mgf = function(sigma) {
      list(m = lgamma(1 + sigma), ds = sigma * digamma(1 + sigma))
    }
  ),
  normal = list(
    name = "normal",
    p = function(z, lower.tail = TRUE, log.p = FALSE) stats::pnorm(z, lower.tail = lower.tail, log.p = log.p),
    q = function(p, lower.tail = TRUE, log.p = FALSE) stats::qnorm(p, lower.tail = lower.tail, log.p = log.p),
    d = function(z, log = FALSE) stats::dnorm(z, log = log),
    mean = 0,
    log_mgf = function(sigma) list(m = sigma^2 / 2, ds = sigma^2)
  ),
  logistic = list(
    name = "logistic",
    p = function(z, lower.tail = TRUE, log.p = FALSE) stats::plogis(z, lower.tail = lower.tail, log.p = log.p),
    q = function(p, lower.tail = TRUE, log.p = FALSE) stats::qlogis(p, lower.tail = lower.tail, log.p = log.p),
    d = function(z, log = FALSE) stats::dlogis(z, log = log),
    mean = 0,
    # finite for sigma < 1 only
    log_mgf = function(sigma) {
      x <- pi * sigma
      if (sigma >= 1) list(m = Inf, ds = NaN) else list(m = log(x / sin(x)), ds = 1 - x / tan(x))
    }
  )
)

# ln(1 - exp(-x)) for x >= 0, accurate for every x.
log1mexp <- function(x) {
  ifelse(x <= log(2), log(-expm1(-x)), log1p(-exp(-x)))
}

# A family entry. `to_user(mu, sigma)` gives the user's parameters (without
# t0) and `from_user(par)` takes them back to c(mu =, sigma =).
# `unshifted` names the family of t - t0 of a threshold family;
# `ml_threshold = "first_failure"` marks one whose maximum-likelihood t0 is
# the smallest failure by theory.
# `original_mrr`, where a family has an original single-family entry point,
# is function(x, event, ranks, regress) giving the user's parameters and
# R-squared of that entry point for the combinations it serves (NULL for
# the others), so that mrr() keeps its numbers.
# `user_jacobian(mu, sigma)` gives the derivative of each user parameter
# with respect to its own coordinate (mu, or ln sigma): each parameter
# depends on one coordinate only, named in `coords`.
# `positive`: whether lives (of t - t0) must be above 0, where a lower
# bound or an entry of 0 means none (by default, the families on ln t).
# `title`: the short name of titles and legends (by default the label).
life_family <- function(name, label, base, log_scale, params, to_user, from_user,
                        positive = log_scale, threshold = FALSE, fixed_sigma = NULL, plain = name,
                        reference = NULL, unshifted = NULL, ml_threshold = NULL,
                        original_mrr = NULL, user_jacobian = NULL, title = label) {
  list(name = name, label = label, title = title, base = base, log_scale = log_scale,
       positive = positive,
       theta = FALSE, params = c(params, if (threshold) "t0"), to_user = to_user, from_user = from_user,
       threshold = threshold, fixed_sigma = fixed_sigma, plain = plain,
       reference = reference, unshifted = unshifted, ml_threshold = ml_threshold,
       original_mrr = original_mrr, user_jacobian = user_jacobian,
       coords = c("mu", "sigma")[seq_along(params)])
}

# The Weibull X-on-Y fit at Benard's ranks of MRRw2pXonY.
weibull_original_mrr <- function(x, event, ranks, regress) {
  if (ranks != "benard" || regress != "x_on_y") return(NULL)
  res <- MRRw2pXonY(x, event)
  list(parameters = c(eta = res[[1]], beta = res[[2]]), r2 = res[[3]])
}

# Parameter maps shared by the families on the same parametrisation.
mu_sigma_user <- function(mu, sigma) c(mu = mu, sigma = sigma)
mu_sigma_back <- function(par) c(mu = par[["mu"]], sigma = par[["sigma"]])
weibull_user <- function(mu, sigma) c(eta = exp(mu), beta = 1 / sigma)
weibull_back <- function(par) c(mu = log(par[["eta"]]), sigma = 1 / par[["beta"]])
exponential_user <- function(mu, sigma) c(theta = exp(mu))
exponential_back <- function(par) c(mu = log(par[["theta"]]), sigma = 1)
mu_sigma_jacobian <- function(mu, sigma) c(mu = 1, sigma = sigma)
weibull_jacobian <- function(mu, sigma) c(eta = exp(mu), beta = -1 / sigma)
exponential_jacobian <- function(mu, sigma) c(theta = exp(mu))

# The table. `reference` is the unreliability (a fraction) of a reference
# line the paper draws, where one means something (63.2 %: the Weibull eta).
life_family_table <- list(
  weibull = life_family("weibull", "two-parameter Weibull", "sev", TRUE, c("eta", "beta"),
                        weibull_user, weibull_back, reference = 1 - exp(-1),
                        original_mrr = weibull_original_mrr, user_jacobian = weibull_jacobian,
                        title = "Weibull"),
  lognormal = life_family("lognormal", "lognormal", "normal", TRUE, c("mu", "sigma"),
                          mu_sigma_user, mu_sigma_back,
                          user_jacobian = mu_sigma_jacobian, title = "Lognormal"),
  loglogistic = life_family("loglogistic", "loglogistic", "logistic", TRUE, c("mu", "sigma"),
                            mu_sigma_user, mu_sigma_back, user_jacobian = mu_sigma_jacobian,
                            title = "Loglogistic"),
  exponential = life_family("exponential", "exponential", "sev", TRUE, "theta",
                            exponential_user, exponential_back, fixed_sigma = 1,
                            plain = "weibull", reference = 1 - exp(-1),
                            user_jacobian = exponential_jacobian, title = "Exponential"),
  normal = life_family("normal", "normal", "normal", FALSE, c("mu", "sigma"),
                       mu_sigma_user, mu_sigma_back, user_jacobian = mu_sigma_jacobian,
                       title = "Normal"),
  sev = life_family("sev", "smallest extreme value", "sev", FALSE, c("mu", "sigma"),
                    mu_sigma_user, mu_sigma_back, reference = 1 - exp(-1),
                    user_jacobian = mu_sigma_jacobian, title = "SEV"),
  logistic = life_family("logistic", "logistic", "logistic", FALSE, c("mu", "sigma"),
                         mu_sigma_user, mu_sigma_back, user_jacobian = mu_sigma_jacobian,
                         title = "Logistic"),
  weibull3 = life_family("weibull3", "three-parameter Weibull", "sev", TRUE, c("eta", "beta"),
                         weibull_user, weibull_back, threshold = TRUE, plain = "weibull",
                         reference = 1 - exp(-1), unshifted = "weibull", title = "Weibull 3p"),
  lognormal3 = life_family("lognormal3", "three-parameter lognormal", "normal", TRUE,
                           c("mu", "sigma"), mu_sigma_user, mu_sigma_back, threshold = TRUE,
                           plain = "lognormal", unshifted = "lognormal", title = "Lognormal 3p"),
  loglogistic3 = life_family("loglogistic3", "three-parameter loglogistic", "logistic", TRUE,
                             c("mu", "sigma"), mu_sigma_user, mu_sigma_back, threshold = TRUE,
                             plain = "loglogistic", unshifted = "loglogistic",
                             title = "Loglogistic 3p"),
  exponential2 = life_family("exponential2", "two-parameter exponential", "sev", TRUE, "theta",
                             exponential_user, exponential_back, threshold = TRUE,
                             fixed_sigma = 1, plain = "weibull", reference = 1 - exp(-1),
                             unshifted = "exponential", ml_threshold = "first_failure",
                             title = "Exponential 2p")
)

# The families without a location-scale form: each a distribution of its
# own parameters `params`, fitted over working parameters on the whole real
# line (`working`: "log" for a positive parameter, "identity" otherwise),
# in the compiled table src/theta_families.h. `d` and `p` are the
# compiled primitives (accurate in both tails); `q` the quantile of
# unreliability p; `mean` the mean life where it exists (NA otherwise);
# `log_scale_of(eta)` the log of a scale of the lives, to tell a maximum
# from a run-off; `columns` the columns of the parameters in a table of
# fits of several families (fit_all()): a parameter's own name where it
# means what a location-scale family's parameter of that name means, or
# where none has it, the family's name before it otherwise.
theta_family <- function(name, label, params, working, q, mean, log_scale_of, columns = params,
                         title = label) {
  list(name = name, label = label, title = title, base = NA_character_, log_scale = FALSE, positive = TRUE,
       theta = TRUE, params = params, working = stats::setNames(working, params),
       threshold = FALSE, fixed_sigma = NULL, plain = name, reference = NULL,
       unshifted = NULL, original_mrr = NULL, user_jacobian = NULL, coords = character(),
       d = function(t, par, log = FALSE) theta_density(name, t, par, log),
       p = function(t, par, lower.tail = TRUE, log.p = FALSE) {
         theta_cdf(name, t, par, lower.tail, log.p)
       },
       q = q, mean = mean, log_scale_of = log_scale_of,
       columns = stats::setNames(columns, params))
}

theta_family_table <- list(
  gamma = theta_family(
    "gamma", "gamma", c("k", "theta"), c("log", "log"),
    q = function(p, par, lower.tail = TRUE) {
      stats::qgamma(p, par[["k"]], scale = par[["theta"]], lower.tail = lower.tail)
    },
    mean = function(par) par[["k"]] * par[["theta"]],
    log_scale_of = function(eta) eta[[2L]], title = "Gamma"),
  gengamma = theta_family(
    "gengamma", "generalized gamma", c("mu", "sigma", "Q"), c("identity", "log", "identity"),
    q = function(p, par, lower.tail = TRUE) gengamma_quantile(p, par, lower.tail),
    mean = function(par) gengamma_mean(par),
    log_scale_of = function(eta) eta[[1L]], title = "Generalized gamma"),
  gompertz = theta_family(
    "gompertz", "Gompertz", c("a", "b"), c("identity", "log"),
    q = function(p, par, lower.tail = TRUE) gompertz_quantile(p, par, lower.tail),
    mean = function(par) gompertz_mean(par),
    log_scale_of = function(eta) -eta[[2L]], title = "Gompertz"),
  birnbaum_saunders = theta_family(
    "birnbaum_saunders", "Birnbaum-Saunders", c("alpha", "beta"), c("log", "log"),
    q = function(p, par, lower.tail = TRUE) {
      par[["beta"]] * bs_ratio(par[["alpha"]] * stats::qnorm(p, lower.tail = lower.tail) / 2)
    },
    mean = function(par) par[["beta"]] * (1 + par[["alpha"]]^2 / 2),
    log_scale_of = function(eta) eta[[2L]],
    # beta, the median, is not the Weibull's shape
    columns = c("alpha", "birnbaum_saunders_beta"), title = "Birnbaum-Saunders"),
  inverse_gaussian = theta_family(
    "inverse_gaussian", "inverse Gaussian", c("mu", "lambda"), c("log", "log"),
    q = function(p, par, lower.tail = TRUE) ig_quantile(p, par, lower.tail),
    mean = function(par) par[["mu"]],
    log_scale_of = function(eta) eta[[1L]],
    # mu, the mean life, is not a location of the location-scale families
    columns = c("inverse_gaussian_mu", "lambda"), title = "Inverse Gaussian")
)

life_family_table <- c(life_family_table, theta_family_table)

# The names `dist =` takes.
family_names <- function() names(life_family_table)

# The families of a location-scale form, which rank regression, its
# pivotal simulation and the probability papers take.
location_scale_names <- function() {
  Filter(function(n) !life_family_table[[n]]$theta, family_names())
}

# The families of the help pages' lists, from the table: "rank" (the
# location-scale families, which rank regression takes), "plain" (those
# without threshold), "threshold", "theta" (those without a location-scale
# form) or "papers".
doc_family_names <- function(which) {
  ls <- location_scale_names()
  switch(which,
         rank = ls,
         plain = Filter(function(n) !life_family_table[[n]]$threshold, ls),
         threshold = Filter(function(n) life_family_table[[n]]$threshold, ls),
         theta = setdiff(family_names(), ls),
         papers = paper_names(),
         stop("unknown list of families: ", which, call. = FALSE))
}

# Such a list as markdown code for roxygen's inline R code
# (`` `r doc_families("plain")` ``): the names joined by commas, the last
# one by `last`.
doc_families <- function(which, last = "or") {
  code <- sprintf("`\"%s\"`", doc_family_names(which))
  k <- length(code)
  if (k < 2L) return(code)
  paste(paste(code[-k], collapse = ", "), last, code[k])
}

# The table of the location-scale families as a help page shows it
# (markdown): name, model and parameters of each.
doc_family_table <- function() {
  row <- function(n) {
    f <- life_family_table[[n]]
    model <- paste(life_bases[[f$base]]$name, if (f$log_scale) "on ln t" else "on t")
    if (f$threshold) model <- paste(model, "of t - t0")
    if (!is.null(f$fixed_sigma)) model <- paste0(model, ", sigma = ", f$fixed_sigma)
    sprintf("| `\"%s\"` | %s | %s |", n, model, paste0("`", f$params, "`", collapse = ", "))
  }
  paste(c("| `dist` | model | parameters |", "|---|---|---|",
          vapply(location_scale_names(), row, "")), collapse = "\n")
}

# The refusal of a family without a location-scale form by a method that
# needs one (`what`: "rank regression", ...).
refuse_theta_family <- function(fam, what) {
  if (isTRUE(fam$theta)) {
    stop(sprintf(paste0("%s takes the location-scale families (%s); the %s family has no ",
                        "location-scale form: its probability paper is its own fitted ",
                        "distribution, so no straight line is fitted to ranks. Fit it by ",
                        "mlfit(dist = \"%s\")"),
                 what, paste0("\"", location_scale_names(), "\"", collapse = ", "), fam$label,
                 fam$name), call. = FALSE)
  }
  invisible(fam)
}

# The entry of `name`; `arg` names the argument in the message.
family_of <- function(name, arg = "dist") {
  if (is.list(name) && !is.null(name$base)) return(name)
  if (!is.character(name) || length(name) != 1L || is.na(name) ||
      is.null(life_family_table[[name]])) {
    shown <- if (is.character(name) && length(name) == 1L) sprintf("\"%s\"", name) else "that"
    stop(sprintf("`%s` must be one of %s, not %s", arg,
                 paste0("\"", family_names(), "\"", collapse = ", "), shown), call. = FALSE)
  }
  life_family_table[[name]]
}

# The standard distribution of a family.
family_base <- function(fam) life_bases[[family_of(fam)$base]]

# The paper a family draws on (a two-parameter family on the same base and scale).
family_paper <- function(fam) family_of(family_of(fam)$plain)

# The papers: the families that are their own plain family.
paper_names <- function() {
  Filter(function(n) identical(life_family_table[[n]]$plain, n), location_scale_names())
}

# The rank axis of a paper: the standard quantile of unreliability p,
# accurate as p goes to 0 (and, with `lower.tail = FALSE`, as p goes to 1).
family_axis <- function(fam, p, lower.tail = TRUE, log.p = FALSE) {
  family_base(fam)$q(p, lower.tail = lower.tail, log.p = log.p)
}

# Unreliability at axis value y, and its complement.
family_unreliability <- function(fam, y, lower.tail = TRUE, log.p = FALSE) {
  family_base(fam)$p(y, lower.tail = lower.tail, log.p = log.p)
}

# The scale of the data, u = ln(t - t0) or t - t0, and back.
family_scale <- function(fam, t, t0 = 0) {
  if (family_of(fam)$log_scale) log(t - t0) else t - t0
}
family_unscale <- function(fam, u, t0 = 0) {
  (if (family_of(fam)$log_scale) exp(u) else u) + t0
}

# The user's parameters of (mu, sigma[, t0]), and back.
family_parameters <- function(fam, mu, sigma, t0 = NULL) {
  fam <- family_of(fam)
  par <- fam$to_user(mu, sigma)
  if (fam$threshold) par <- c(par, t0 = t0)
  par
}
family_location_scale <- function(fam, par) {
  fam$from_user(par)
}

# Life at unreliability p, unreliability at life t.
family_quantile <- function(fam, p, mu, sigma, t0 = 0) {
  family_unscale(fam, mu + sigma * family_axis(fam, p), t0)
}
family_cdf <- function(fam, t, mu, sigma, t0 = 0, lower.tail = TRUE, log.p = FALSE) {
  z <- (family_scale(fam, t, t0) - mu) / sigma
  family_unreliability(fam, z, lower.tail = lower.tail, log.p = log.p)
}

# Whether life values must be positive (families on ln t and the families
# without a location-scale form) or may be any finite number (families on t).
family_positive <- function(fam) family_of(fam)$positive

# The short name of a family for titles and legends ("Weibull probability
# plot", "MRR Weibull 3p"): its `title`, by default its label.
family_title <- function(fam) family_of(fam)$title

# The family of t - t0 of a threshold family (the family itself when it has
# no threshold).
family_unshifted <- function(fam) {
  fam <- family_of(fam)
  if (fam$threshold) family_of(fam$unshifted) else fam
}

# The complete-sample simulation of a family's rank regression, where the
# compiled library has one (pivotal(suspensions = "ranks")): the entry point
# and its standard parent, as control[3:4]; NULL otherwise.
family_complete_engine <- function(fam) {
  switch(family_unshifted(fam)$name,
         weibull = list(simulate = pivotalMCw2p, parent = c(1, 1)),
         lognormal = list(simulate = pivotalMCln2p, parent = c(0, 1)),
         NULL)
}

# The mean life of a family at (mu, sigma, t0): t0 + exp(mu + ln E exp(sigma Z))
# on ln t, mu + sigma E Z on t.
family_mean <- function(fam, mu, sigma, t0 = 0) {
  fam <- family_of(fam)
  base <- family_base(fam)
  if (fam$log_scale) t0 + exp(mu + base$log_mgf(sigma)$m) else t0 + mu + sigma * base$mean
}
