# Comparing groups: one shape (sigma) shared by all groups with a location
# per group, and likelihood-ratio tests between nested maximum-likelihood
# fits (pooled, common shape, separate).

#' Common shape across groups, and likelihood-ratio tests between fits
#'
#' For data in groups (suppliers, designs, plants), three nested
#' maximum-likelihood models: one distribution for all (`mlfit(Surv(t, s) ~ 1)`),
#' one shape \eqn{\sigma}{sigma} shared by the groups with a location
#' \eqn{\mu_g}{mu_g} (a scale) per group (`mlfit(Surv(t, s) ~ group, shape = "common")`),
#' and a distribution per group (`mlfit(Surv(t, s) ~ group)`). The common
#' shape fit maximises the sum of the groups' log-likelihoods over
#' \eqn{(\mu_1, \ldots, \mu_G, \ln\sigma)}{(mu_1, ..., mu_G, ln sigma)}
#' in the compiled maximum-likelihood engine (Newton's method with analytic
#' derivatives, the location a factor of the group), verified at its maximum.
#'
#' `anova(pooled, common, separate)` orders the fits by their numbers of
#' parameters and tests each against the next by the likelihood ratio:
#' the statistic \eqn{2(\ell_1 - \ell_0)}{2 (l1 - l0)}, referred to the
#' chi-squared distribution on the difference of the numbers of
#' parameters. The fits must be of the same units.
#'
#' @param object,x A `"common_shape_fit"` (or, for `anova()`, any of the
#'   fits).
#' @param ... For `anova()`, further fits: `"ml_fit"`, `"life_fits"` of
#'   maximum-likelihood fits, or `"common_shape_fit"`.
#' @param digits Significant digits shown.
#' @return `anova()`: a table of class `"anova"` with one row per fit
#'   (`Df`, the number of parameters, `logLik`) and the tests between
#'   consecutive fits (`Chisq`, `Df` of the test and `Pr(>Chisq)`).
#' @name common_shape_fit
#' @md
#' @examples
#' set.seed(3)
#' life <- c(rweibull(30, shape = 2, scale = 100), rweibull(30, shape = 2, scale = 150))
#' d <- data.frame(hours = pmin(life, 160), failed = life <= 160,
#'                 supplier = rep(c("A", "B"), each = 30))
#' pooled <- mlfit(Surv(hours, failed) ~ 1, data = d)
#' common <- mlfit(Surv(hours, failed) ~ supplier, data = d, shape = "common")
#' separate <- mlfit(Surv(hours, failed) ~ supplier, data = d)
#' common
#' plot(common)
#' anova(pooled, common, separate)
NULL

#' Common-shape fit by group (internal entry)
#' @param x,event Checked life values and status.
#' @param group A factor, one per unit.
#' @param dist A family name.
#' @keywords internal
#' @noRd
common_shape_fit <- function(x, event, group, dist = "weibull", gname = "group") {
  fam <- ls_family(dist, "common-shape fits")
  if (!is.null(fam$fixed_sigma)) {
    stop(sprintf("`dist`: the %s family has a fixed shape, so there is no common shape to fit",
                 fam$label), call. = FALSE)
  }
  group <- droplevels(as.factor(group))
  lev <- levels(group)
  if (length(lev) < 2L) stop("`group` must have at least two groups", call. = FALSE)
  idx <- lapply(lev, function(g) which(group == g))
  for (k in seq_along(lev)) {
    if (sum(event[idx[[k]]]) < 1L) {
      stop(sprintf("group %s = %s has no failures, so its scale has no finite estimate",
                   gname, lev[k]), call. = FALSE)
    }
  }
  check_failures(x, event, fam$name, need = 2L,
                 consequence = "the common shape has no finite estimate")
  G <- length(lev)
  X <- stats::model.matrix(~ group - 1)
  colnames(X) <- lev
  fit <- engine_fit(sprintf("the common-shape %s fit", fam$label), x, ifelse(event == 1, x, Inf),
                    dist = fam$name, X = list(mu = X))
  theta <- fit$theta
  cov <- fit$vcov
  sigma <- exp(theta[[G + 1L]])
  par <- t(vapply(seq_len(G), function(k) fam$to_user(theta[[k]], sigma), numeric(2)))
  rownames(par) <- lev
  structure(list(dist = fam$name, parameters = par, theta = theta, cov = cov,
                 loglik = fit$loglik, n = length(x), failures = as.integer(sum(event)),
                 group = gname, levels = lev,
                 units = list(x = x, event = event, group = group)),
            class = c("common_shape_fit", "parametric_fit"))
}

#' @rdname common_shape_fit
#' @export
print.common_shape_fit <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  check_no_dots(...)
  cat(sprintf("Maximum likelihood: %s, one shape for all groups, a scale per %s\n",
              family_of(x$dist)$label, x$group))
  cat_units(x)
  print(x$parameters, digits = digits)
  cat_loglik(x, digits)
  invisible(x)
}

# The log-likelihood, number of parameters and units (sorted lives and
# status) of a maximum-likelihood fit of any of the kinds compared.
compared_fit <- function(fit, label) {
  if (inherits(fit, "life_fits")) {
    parts <- lapply(unclass(fit), compared_fit, label = label)
    return(list(loglik = sum(vapply(parts, `[[`, numeric(1), "loglik")),
                df = sum(vapply(parts, `[[`, numeric(1), "df")),
                units = do.call(rbind, lapply(parts, `[[`, "units"))))
  }
  if (inherits(fit, "ml_fit")) {
    return(list(loglik = fit$loglik, df = attr(stats::logLik(fit), "df"),
                units = cbind(fit$data$time, fit$data$event)))
  }
  if (inherits(fit, "common_shape_fit")) {
    return(list(loglik = fit$loglik, df = length(fit$theta),
                units = cbind(fit$units$x, fit$units$event)))
  }
  stop(sprintf("%s must be a maximum-likelihood fit: mlfit() of one population, by group, or with shape = \"common\"",
               label), call. = FALSE)
}

same_units <- function(a, b) {
  a <- a[order(a[, 1], a[, 2]), , drop = FALSE]
  b <- b[order(b[, 1], b[, 2]), , drop = FALSE]
  identical(dim(a), dim(b)) && all(a == b)
}

anova_fits <- function(fits, labels) {
  if (length(fits) < 2L) stop("`anova()` compares two fits or more", call. = FALSE)
  parts <- Map(compared_fit, fits, sprintf("`%s`", labels))
  for (k in seq_along(parts)[-1L]) {
    if (!same_units(parts[[1L]]$units, parts[[k]]$units)) {
      stop(sprintf("`%s` and `%s` are fits of different units; the likelihood-ratio test compares fits of the same data",
                   labels[1L], labels[k]), call. = FALSE)
    }
  }
  df <- vapply(parts, `[[`, numeric(1), "df")
  ll <- vapply(parts, `[[`, numeric(1), "loglik")
  o <- order(df)
  df <- df[o]
  ll <- ll[o]
  labels <- labels[o]
  if (anyDuplicated(df)) stop("the fits compared must have different numbers of parameters", call. = FALSE)
  stat <- c(NA, 2 * diff(ll))
  ddf <- c(NA, diff(df))
  tab <- data.frame(Df = df, logLik = ll, Chisq = stat, "Test Df" = ddf,
                    "Pr(>Chisq)" = stats::pchisq(pmax(stat, 0), ddf, lower.tail = FALSE),
                    check.names = FALSE, row.names = labels)
  structure(tab, heading = "Likelihood-ratio tests of nested life-distribution fits\n",
            class = c("anova", "data.frame"))
}

#' @rdname common_shape_fit
#' @importFrom stats anova
#' @export
anova.common_shape_fit <- function(object, ...) {
  check_unnamed_dots(...)
  labels <- vapply(as.list(match.call())[-1L], deparse1, "")
  anova_fits(list(object, ...), labels)
}

#' @rdname common_shape_fit
#' @export
anova.ml_fit <- anova.common_shape_fit

#' @rdname common_shape_fit
#' @export
anova.life_fits <- anova.common_shape_fit
