# A reference for the standard normal quantile of a log survivor
# probability, z with ln(1 - Phi(z)) = log_s, to about 30 significant
# digits: Newton steps from R's qnorm() on ln(1 - Phi(z)) computed in
# double-double arithmetic (a number is hi + lo, |lo| <= ulp(hi) / 2),
# vectorised over plain R doubles.  No part of it uses the code under test.

dd <- function(hi, lo = 0 * hi) list(hi = hi, lo = lo)

# exact sums and products of doubles (Knuth, Dekker; no fused multiply-add)
dd_two_sum <- function(a, b) {
  s <- a + b
  bb <- s - a
  list(hi = s, lo = (a - (s - bb)) + (b - bb))
}
dd_fast_sum <- function(a, b) {
  s <- a + b
  list(hi = s, lo = b - (s - a))
}
dd_split <- function(a) {
  t <- 134217729 * a
  hi <- t - (t - a)
  list(hi = hi, lo = a - hi)
}
dd_two_prod <- function(a, b) {
  p <- a * b
  x <- dd_split(a)
  y <- dd_split(b)
  list(hi = p, lo = ((x$hi * y$hi - p) + x$hi * y$lo + x$lo * y$hi) + x$lo * y$lo)
}

dd_add <- function(x, y) {
  s <- dd_two_sum(x$hi, y$hi)
  t <- dd_two_sum(x$lo, y$lo)
  s <- dd_fast_sum(s$hi, s$lo + t$hi)
  dd_fast_sum(s$hi, s$lo + t$lo)
}
dd_neg <- function(x) list(hi = -x$hi, lo = -x$lo)
dd_sub <- function(x, y) dd_add(x, dd_neg(y))
dd_mul <- function(x, y) {
  p <- dd_two_prod(x$hi, y$hi)
  dd_fast_sum(p$hi, p$lo + (x$hi * y$lo + x$lo * y$hi))
}
dd_scale <- function(x, k) list(hi = x$hi * 2^k, lo = x$lo * 2^k)  # exact
dd_div <- function(x, y) {
  q1 <- x$hi / y$hi
  r <- dd_sub(x, dd_mul(dd(q1), y))
  q2 <- r$hi / y$hi
  r <- dd_sub(r, dd_mul(dd(q2), y))
  dd_add(dd_fast_sum(q1, q2), dd(r$hi / y$hi))
}

dd_ln2 <- dd(0.6931471805599453, 2.3190468138462996e-17)
dd_pi <- dd(3.141592653589793, 1.2246467991473532e-16)

# e^x for |x| < 700: x = k ln 2 + r, e^(r / 1024) - 1 by its series, then
# squared back up ten times as e^2y - 1 = 2 (e^y - 1) + (e^y - 1)^2
dd_exp <- function(x) {
  k <- round(x$hi / dd_ln2$hi)
  r <- dd_scale(dd_sub(x, dd_mul(dd_ln2, dd(k))), -10)
  s <- r
  term <- r
  for (n in 2:12) {
    term <- dd_div(dd_mul(term, r), dd(n))
    s <- dd_add(s, term)
  }
  for (i in 1:10) s <- dd_add(dd_scale(s, 1), dd_mul(s, s))
  e <- dd_add(dd(1), s)
  list(hi = e$hi * 2^k, lo = e$lo * 2^k)
}

# ln x for x > 0 (subnormal hi included): x = m 2^e, m in [1, 2), and one
# Newton step y + m e^-y - 1 from y = log(m)
dd_log <- function(x) {
  e <- floor(log2(x$hi))
  half <- trunc(-e / 2)  # 2^-e in two exact steps: it may overflow
  m <- dd_scale(dd_scale(x, half), -e - half)
  y <- log(m$hi)
  y <- dd_add(dd(y), dd_sub(dd_mul(m, dd_exp(dd(-y))), dd(1)))
  dd_add(y, dd_mul(dd_ln2, dd(e)))
}

dd_log_sqrt_2pi <- dd_scale(dd_add(dd_ln2, dd_log(dd_pi)), -1)

# e^x - 1 for |x| <= ln 2 by its series (terms falling)
dd_expm1 <- function(x) {
  s <- x
  term <- x
  for (n in 2:40) {
    term <- dd_div(dd_mul(term, x), dd(n))
    s <- dd_add(s, term)
  }
  s
}

# ln(1 - Phi(w)) for w >= 0 (w double-double).  Below 5:
# 1 - Phi(w) = 1/2 - phi(w) (w + w^3/3 + w^5/(3 5) + ...), all terms
# positive.  From 5 on: ln phi(w) - ln w + ln M with M = w (1 - Phi(w)) /
# phi(w) by the continued fraction 1 / (w + 1 / (w + 2 / (w + ...))), in
# doubles (ln M is small, so its absolute error is about 1e-17).  The
# hazard phi(w) / (1 - Phi(w)) comes along as attribute "hazard" (a double).
dd_log_upper <- function(w) {
  out <- dd(numeric(length(w$hi)))
  hazard <- numeric(length(w$hi))
  w2 <- dd_mul(w, w)
  lo <- w$hi < 5
  if (any(lo)) {
    v <- lapply(w, `[`, lo)
    v2 <- lapply(w2, `[`, lo)
    s <- v
    term <- v
    for (n in 1:200) {
      term <- dd_div(dd_mul(term, v2), dd(2 * n + 1))
      s <- dd_add(s, term)
    }
    phi <- dd_exp(dd_sub(dd_neg(dd_scale(v2, -1)), dd_log_sqrt_2pi))
    S <- dd_sub(dd(0.5), dd_mul(phi, s))
    r <- dd_log(S)
    hazard[lo] <- exp(-v2$hi / 2 - dd_log_sqrt_2pi$hi - r$hi)
    out$hi[lo] <- r$hi
    out$lo[lo] <- r$lo
  }
  if (any(!lo)) {
    v <- lapply(w, `[`, !lo)
    v2 <- lapply(w2, `[`, !lo)
    x <- v$hi
    cf <- x
    for (k in 4000:1) cf <- x + k / cf
    M <- x / cf
    hazard[!lo] <- x / M
    r <- dd_add(dd_add(dd_neg(dd_scale(v2, -1)), dd_neg(dd_log(v))),
                dd_sub(dd(log(M)), dd_log_sqrt_2pi))
    out$hi[!lo] <- r$hi
    out$lo[!lo] <- r$lo
  }
  structure(out, hazard = hazard)
}

# Reference z for log_s (finite, < 0, -log_s <= 8e307) as double-double.
# For S = e^log_s >= 1/2, z = -w with ln(1 - Phi(w)) = ln(-expm1(log_s)),
# so that both sides solve in the upper tail.  Two Newton steps on
# ln(1 - Phi(w)), slope -phi(w) / (1 - Phi(w)), from R's qnorm().
quantile_log_survivor_reference <- function(log_s) {
  stopifnot(all(is.finite(log_s) & log_s < 0 & log_s >= -8e307))
  lower <- log_s >= -log(2)
  target <- dd(log_s)
  if (any(lower)) {
    p <- dd_neg(dd_expm1(dd(log_s[lower])))
    lp <- dd_log(p)
    target$hi[lower] <- lp$hi
    target$lo[lower] <- lp$lo
  }
  w <- dd(qnorm(target$hi, lower.tail = FALSE, log.p = TRUE))
  for (i in 1:2) {
    ls <- dd_log_upper(w)
    step <- dd_sub(ls, target)$hi / attr(ls, "hazard")
    w <- dd_add(w, dd(step))
  }
  w$hi[lower] <- -w$hi[lower]
  w$lo[lower] <- -w$lo[lower]
  w
}

# Error of the doubles z against the reference, in units in the last place
# of the reference.
ulp_error <- function(z, ref) {
  ulp <- 2^(floor(log2(abs(ref$hi))) - 52)
  ((z - ref$hi) - ref$lo) / ulp
}

# E = -log_s over every region of a tabulated quantile (src/quantile_table.h)
# whose table spans 2^-10 to 2^high, beyond it up to `beyond`, and the
# breaks between the regions a few ulp either side.
quantile_table_grid <- function(seed, high, beyond) {
  set.seed(seed)
  log_unif <- function(n, a, b) 10^runif(n, log10(a), log10(b))
  breaks <- c(2^-10, 0.5, 1.1875, 2^(-9:high))
  grid <- list(
    c(5e-324, 1e-320, log_unif(100, 5e-324, 1e-300)),
    log_unif(300, 1e-300, 2^-10),
    log_unif(300, 2^-10, 0.5),
    runif(300, 0.5, 1.1875),
    c(log(2) + log_unif(100, 1e-16, 1e-3) * rep(c(-1, 1), 50), log(2) * (1 + (-4:4) * 2^-52)),
    log_unif(300, 1.1875, 2^high),
    log_unif(200, 2^high, beyond),
    as.vector(outer(breaks, 1 + (-4:4) * 2^-52))
  )
  names(grid) <- c("subnormal to 1e-300", "below 2^-10", "table, 2^-10 to 1/2",
                   "around z = 0, 1/2 to 1.1875", "close to E = ln 2",
                   sprintf("table, 1.1875 to 2^%d", high), sprintf("beyond 2^%d", high), "breaks")
  grid
}
