# Warranty returns: the table of units shipped and returned per period as
# the units it implies, their maximum-likelihood fit, and the forecast of
# the returns to come.

#' Life from a warranty table, and the forecast of returns
#'
#' `warranty()` reads the table of returns engineers keep: `shipped`, the
#' units shipped in each period, and `returns`, a matrix with one row per
#' shipment period and one column per return period, the first column
#' being the period after the first shipment, so that row `i`'s units are
#' shipped in the period of column `i - 1` and can first return in column
#' `i` (the entries before that empty, `NA`, or zero). A return in column
#' `j` from row `i` is a failure at age `j - i + 1` periods: with
#' `ages = "interval"` (the default) one in the interval
#' \eqn{(j - i, j - i + 1]}, with `"exact"` at the age itself. The units
#' of a shipment still in service are suspended at the age they reached at
#' the end of the table. The units are fitted by maximum likelihood
#' ([mlfit()]), with counts as weights; the result is an `"ml_fit"` with
#' all its methods ([coef()], [bounds()], [mean_life()], [plot()], ...).
#'
#' `forecast()` gives the expected returns in each of the coming `periods`:
#' each unit still working at age \eqn{a} fails in coming period \eqn{k}
#' with probability \eqn{(R(a + k - 1) - R(a + k)) / R(a)}, and a unit of
#' the `s`-th future shipment (the first shipped in the table's last
#' period) in period \eqn{k \ge s}{k >= s} with probability
#' \eqn{F(k - s + 1) - F(k - s)}. Its `lower` and `upper` bounds at `conf`
#' carry the uncertainty of the fit: Wald bounds on the log of the expected
#' returns by the delta method from [vcov()] (the count's own Poisson
#' scatter is not in them). `plot()` of a forecast draws the observed
#' returns by calendar period and the forecast with its bounds.
#'
#' @param shipped Units shipped per period: a vector of whole counts, named
#'   by period.
#' @param returns The returns: a matrix (or data frame) of whole counts with
#'   one row per shipment and one column per return period, its column
#'   names the return periods.
#' @param dist A family of the table, as for [mlfit()].
#' @param ages `"interval"` or `"exact"` (see Details).
#' @param ... Not used (an error if given).
#' @return `warranty()`: an `"ml_fit"` of class `"warranty_fit"` with the
#'   table in `$shipped`, `$returns`, `$ages`. `forecast()`: a data frame
#'   of class `"warranty_forecast"` with `period` (`"+1"`, ...),
#'   `expected`, `lower`, `upper`, and `shipment` for `by = "shipment"`.
#' @md
#' @examples
#' shipped <- c(Jun = 100, Jul = 140, Aug = 150)
#' returns <- matrix(c(3, 3, 5,
#'                     0, 2, 4,
#'                     0, 0, 4), 3, byrow = TRUE,
#'                   dimnames = list(names(shipped), c("Jul", "Aug", "Sep")))
#' w <- warranty(shipped, returns)
#' coef(w)
#' fc <- forecast(w, periods = 3, shipments = c(Sep = 160, Oct = 160))
#' fc
#' plot(fc)
#' @export
warranty <- function(shipped, returns, dist = "weibull", ages = c("interval", "exact"), ...) {
  check_no_dots(...)
  ages <- choose_arg(ages, "ages")
  tab <- check_warranty_table(shipped, returns)
  u <- warranty_units(tab, ages)
  fit <- mlfit(u$surv, dist = dist, weights = u$weight)
  fit$shipped <- tab$shipped
  fit$returns <- tab$returns
  fit$ages <- ages
  fit$xname <- "age"
  fit$call <- match.call()
  class(fit) <- c("warranty_fit", class(fit))
  fit
}

# The checked table: whole, non-negative counts; no more returns than units
# shipped; none before a shipment.
check_warranty_table <- function(shipped, returns) {
  whole <- function(x) is.numeric(x) && !anyNA(x) && all(is.finite(x)) && all(x == round(x))
  if (!is.numeric(shipped) || !length(shipped) || anyNA(shipped) || !whole(shipped)) {
    stop("`shipped` must be a vector of whole counts of units, one per shipment period",
         call. = FALSE)
  }
  if (any(shipped < 0)) stop("`shipped` must not hold negative counts", call. = FALSE)
  if (is.data.frame(returns)) returns <- as.matrix(returns)
  if (!is.matrix(returns) || !(is.numeric(returns) || all(is.na(returns)))) {
    stop("`returns` must be a numeric matrix: one row per shipment, one column per return period",
         call. = FALSE)
  }
  k <- length(shipped)
  if (nrow(returns) != k) {
    stop(sprintf("`returns` must have one row per shipment period of `shipped` (%d), not %d",
                 k, nrow(returns)), call. = FALSE)
  }
  if (ncol(returns) < k) {
    stop(sprintf(paste("`returns` must have a column for every period after the first shipment",
                       "(at least %d, one per shipment), not %d"), k, ncol(returns)), call. = FALSE)
  }
  rn <- if (!is.null(names(shipped))) names(shipped) else as.character(seq_len(k))
  cn <- if (!is.null(colnames(returns))) colnames(returns) else as.character(seq_len(ncol(returns)))
  r <- returns
  storage.mode(r) <- "double"
  before <- col(r) < row(r)
  bad <- which(before & !is.na(r) & r != 0, arr.ind = TRUE)
  if (length(bad)) {
    stop(sprintf("`returns` holds returns before shipment: %s from shipment \"%s\" in period \"%s\"",
                 format(r[bad[1L, , drop = FALSE]]), rn[bad[1L, 1L]], cn[bad[1L, 2L]]),
         call. = FALSE)
  }
  r[is.na(r)] <- 0
  if (!whole(r)) stop("`returns` must hold whole counts", call. = FALSE)
  neg <- which(r < 0, arr.ind = TRUE)
  if (length(neg)) {
    stop(sprintf("`returns` must not hold negative counts: %s from shipment \"%s\" in period \"%s\"",
                 format(r[neg[1L, , drop = FALSE]]), rn[neg[1L, 1L]], cn[neg[1L, 2L]]),
         call. = FALSE)
  }
  over <- which(rowSums(r) > shipped)
  if (length(over)) {
    i <- over[1L]
    stop(sprintf("`returns` of shipment \"%s\" add to %s, more than the %s units shipped",
                 rn[i], format(sum(r[i, ])), format(shipped[[i]])), call. = FALSE)
  }
  if (sum(r) < 1) stop("`returns` holds no returns: there is no failure to fit", call. = FALSE)
  dimnames(r) <- list(rn, cn)
  list(shipped = stats::setNames(as.double(shipped), rn), returns = r)
}

# The units of the table: the returns at their ages (intervals or exact),
# the units still in service suspended at the age each shipment reached.
warranty_units <- function(tab, ages) {
  r <- tab$returns
  age <- col(r) - row(r) + 1
  keep <- age >= 1 & r > 0
  a <- age[keep]
  n <- r[keep]
  left <- tab$shipped - rowSums(r)
  reached <- ncol(r) - seq_len(nrow(r)) + 1
  alive <- left > 0
  lower <- c(if (ages == "interval") a - 1 else a, reached[alive])
  upper <- c(a, rep(Inf, sum(alive)))
  list(surv = survival::Surv(lower, upper, type = "interval2"), weight = c(n, left[alive]),
       age = reached, left = left)
}

#' @importFrom generics forecast
#' @export
generics::forecast

#' @rdname warranty
#' @param object A fit from `warranty()`.
#' @param periods The number of coming periods to forecast.
#' @param shipments Units of future shipments, the first shipped in the
#'   table's last period, one more each period; `NULL` for none.
#' @param by `"total"` (the default): the expected returns per period;
#'   `"shipment"`: per period and shipment, the table's and the future ones.
#' @param conf Confidence level of the bounds.
#' @export
forecast.warranty_fit <- function(object, periods = 3, shipments = NULL,
                                  by = c("total", "shipment"), conf = 0.9, ...) {
  check_no_dots(...)
  by <- choose_arg(by, "by")
  if (!is.numeric(periods) || length(periods) != 1L || !is.finite(periods) || periods < 1 ||
      periods != round(periods)) {
    stop("`periods` must be a whole number of coming periods, 1 or more", call. = FALSE)
  }
  if (!is.null(shipments) && (!is.numeric(shipments) || anyNA(shipments) ||
                              any(!is.finite(shipments) | shipments < 0))) {
    stop("`shipments` must be NULL or a vector of non-negative counts of units", call. = FALSE)
  }
  check_conf(conf, "conf")
  ml_refuse_threshold(object, "the bounds of a forecast")
  n <- object$shipped - rowSums(object$returns)
  age <- ncol(object$returns) - seq_along(n) + 1
  fam <- family_of(object$dist)
  sh <- if (is.null(shipments)) numeric() else as.double(shipments)
  names(sh) <- if (is.null(names(shipments))) sprintf("future %d", seq_along(sh)) else names(shipments)
  k <- seq_len(periods)
  # expected returns of each shipment (rows) in each period (columns) at (mu, ln sigma)
  expected <- function(theta) {
    ls <- function(t) family_cdf(fam, t, theta[[1L]], exp(theta[[2L]]), lower.tail = FALSE,
                                 log.p = TRUE)
    now <- t(vapply(seq_along(n), function(i) {
      l0 <- ls(age[i])
      n[[i]] * (exp(ls(age[i] + k - 1) - l0) - exp(ls(age[i] + k) - l0))
    }, numeric(periods)))
    future <- t(vapply(seq_along(sh), function(s) {
      a <- k - s + 1
      out <- numeric(periods)
      on <- a >= 1
      out[on] <- sh[[s]] * (exp(ls(a[on] - 1)) - exp(ls(a[on])))
      out
    }, numeric(periods)))
    rbind(matrix(now, length(n)), matrix(if (length(sh)) future else 0, length(sh), periods))
  }
  theta <- c(object$location_scale[["mu"]], log(object$location_scale[["sigma"]]))
  e <- expected(theta)
  rows <- c(names(n), names(sh))
  # the gradient of each entry in (mu, ln sigma), by central differences
  h <- 1e-5 * c(1 + abs(theta[1]), 1)
  grads <- lapply(1:2, function(j) {
    d <- c(0, 0)
    d[j] <- h[j]
    (expected(theta + d) - expected(theta - d)) / (2 * h[j])
  })
  z <- stats::qnorm(0.5 * (1 + conf))
  V <- object$cov
  wald <- function(ev, g1, g2) {
    se <- sqrt(pmax(V[1, 1] * g1^2 + 2 * V[1, 2] * g1 * g2 + V[2, 2] * g2^2, 0))
    f <- ifelse(ev > 0, exp(z * se / ev), 1)
    list(lower = ev / f, upper = ev * f)
  }
  period <- paste0("+", k)
  if (by == "total") {
    ev <- colSums(e)
    b <- wald(ev, colSums(grads[[1]]), colSums(grads[[2]]))
    out <- list(period = period, expected = unname(ev), lower = unname(b$lower),
                upper = unname(b$upper))
  } else {
    b <- wald(e, grads[[1]], grads[[2]])
    out <- list(shipment = rep(rows, periods), period = rep(period, each = length(rows)),
                expected = as.vector(e), lower = as.vector(b$lower), upper = as.vector(b$upper))
  }
  structure(out, row.names = c(NA_integer_, -length(out$period)),
            class = c("warranty_forecast", "data.frame"), conf = conf, by = by,
            observed = colSums(object$returns))
}

#' @export
print.warranty_forecast <- function(x, digits = NULL, ...) {
  check_no_dots(...)
  cat(sprintf("Expected returns%s, with %s %% bounds from the fit's uncertainty\n",
              if (attr(x, "by") == "shipment") " by shipment" else "",
              format(100 * attr(x, "conf"), digits = 6)))
  out <- x
  for (a in c("conf", "by", "observed")) attr(out, a) <- NULL
  class(out) <- "data.frame"
  print(out, digits = digits)
  invisible(x)
}

#' @rdname warranty
#' @param x A forecast from `forecast()`.
#' @param main,xlab,ylab Title and axis labels; `NULL` for the defaults.
#' @export
plot.warranty_forecast <- function(x, main = NULL, xlab = NULL, ylab = NULL, ...) {
  check_no_dots(...)
  obs <- attr(x, "observed")
  tot <- if (attr(x, "by") == "shipment") {
    agg <- function(v) as.vector(tapply(v, factor(x$period, unique(x$period)), sum))
    list(expected = agg(x$expected), lower = NULL, upper = NULL)
  } else x
  m <- length(obs)
  k <- length(tot$expected)
  labels <- c(names(obs), unique(x$period))
  ymax <- max(c(obs, tot$expected, tot$upper), na.rm = TRUE)
  op <- graphics::par(mar = c(4.5, 4.5, 3, 1))
  on.exit(graphics::par(op))
  graphics::plot(NA, xlim = c(0.5, m + k + 0.5), ylim = c(0, 1.08 * ymax), xaxt = "n",
                 xlab = if (is.null(xlab)) "Return period" else xlab,
                 ylab = if (is.null(ylab)) "Returns" else ylab,
                 main = if (is.null(main)) "Observed and forecast returns" else main)
  graphics::axis(1, at = seq_len(m + k), labels = labels)
  graphics::abline(v = m + 0.5, lty = 3, col = "grey50")
  graphics::rect(seq_len(m) - 0.35, 0, seq_len(m) + 0.35, obs, col = "grey70", border = "grey40")
  fx <- m + seq_len(k)
  graphics::rect(fx - 0.35, 0, fx + 0.35, tot$expected, col = "#9ecae1", border = "#3182bd")
  if (!is.null(tot$upper)) {
    graphics::arrows(fx, tot$lower, fx, tot$upper, angle = 90, code = 3, length = 0.05,
                     col = "#08519c", lwd = 1.5)
  }
  graphics::legend("topleft", bty = "n", fill = c("grey70", "#9ecae1"),
                   border = c("grey40", "#3182bd"),
                   legend = c("observed", if (is.null(tot$upper)) "forecast" else
                     sprintf("forecast, %s %% bounds", format(100 * attr(x, "conf")))))
  invisible(x)
}
