# Fits the tables of src/quantile_table.h: the standard quantile z of a
# family with ln(1 - G(z)) = -E (normal_quantile.h, logistic_quantile.h)
# as polynomials in E on the binades of [2^lo, 2^hi), each cut into `cuts`
# equal pieces.  On a piece with
# midpoint c and half-width h, z = a0 + a0' + t (a1 + t (a2 + ...)) in
# t = (E - c) / h, a0' the rest of a0 beyond a double; on the piece that
# holds E = ln 2 (z = 0), z = (E - ln 2) (a0 + t (a1 + ...)) instead.  The
# data are quantiles to about 30 digits from the double-double reference
# of the tests; the fit is least squares at Chebyshev points, refined on
# its residuals computed in double-double.  Prints the table and the
# largest relative residual at the fitting points and between them.
# Usage, from the package root:
#   Rscript tools/fit-quantile-table.R normal|logistic [degree [cuts]]
args <- commandArgs(trailingOnly = TRUE)
family <- match.arg(if (length(args) >= 1) args[[1]] else "normal", c("normal", "logistic"))
degree <- if (length(args) >= 2) as.integer(args[[2]]) else 8L
cuts <- if (length(args) >= 3) as.integer(args[[3]]) else 16L
lo <- -10L
hi <- c(normal = 10L, logistic = 6L)[[family]]
source(file.path("tests", "testthat", "helper-normal-quantile.R"))
source(file.path("tests", "testthat", "helper-logistic-quantile.R"))
quantile_log_survivor_reference <- switch(family, normal = quantile_log_survivor_reference,
                                          logistic = logistic_quantile_reference)

nodes <- 3L * (degree + 1L)
# Chebyshev points of [-1, 1], rounded so that E = c + h t is exact
tk <- cos(pi * (seq_len(nodes) - 0.5) / nodes)
tk <- round(tk * 2^40) / 2^40

dd_poly <- function(a, t) {  # a double coefficients, t doubles: sum a_k t^k in double-double
  s <- dd(rep(a[length(a)], length(t)))
  for (k in rev(seq_along(a))[-1]) s <- dd_add(dd_mul(s, dd(t)), dd(rep(a[k], length(t))))
  s
}

fit_piece <- function(e0, j) {
  width <- 2^e0 / cuts
  c <- 2^e0 + (j + 0.5) * width
  h <- width / 2
  E <- c + h * tk
  ref <- quantile_log_survivor_reference(-E)
  # near z = 0, on [1/2, 1.1875), the product form keeps the relative accuracy
  special <- c - h >= 0.5 && c + h <= 1.1875
  if (special) {
    d <- dd_sub(dd(E), dd_ln2)
    ref <- dd_div(ref, d)
  }
  X <- outer(tk, 0:degree, `^`)
  a <- qr.solve(X, ref$hi)
  a0_lo <- 0
  for (it in 1:3) {
    r <- dd_sub(dd_sub(ref, dd_poly(a, tk)), dd(rep(a0_lo, nodes)))
    delta <- qr.solve(X, r$hi)
    s <- dd_two_sum(a[1], a0_lo + delta[1])
    a <- a + c(0, delta[-1])
    a[1] <- s$hi
    a0_lo <- s$lo
  }
  # residuals at the points and halfway between them (relative to z)
  tm <- c(tk, (tk[-1] + tk[-nodes]) / 2)
  Em <- c + h * tm
  refm <- quantile_log_survivor_reference(-Em)
  if (special) refm <- dd_div(refm, dd_sub(dd(Em), dd_ln2))
  rm <- dd_sub(dd_sub(refm, dd_poly(a, tm)), dd(rep(a0_lo, length(tm))))
  list(a = c(a[1], a0_lo, a[-1]), special = special, c = c, h = h,
       resid = max(abs(rm$hi / refm$hi)))
}

pieces <- list()
for (e0 in lo:(hi - 1L)) for (j in 0:(cuts - 1L)) pieces[[length(pieces) + 1L]] <- fit_piece(e0, j)
res <- vapply(pieces, `[[`, 0, "resid")
message(sprintf("degree %d, %d pieces per binade: largest relative residual %.3g (%.3g ulp) at E = %.6g",
                degree, cuts, max(res), max(res) / 2^-53, pieces[[which.max(res)]]$c))
special <- which(vapply(pieces, `[[`, TRUE, "special"))
message(sprintf("rows in the product form: %d to %d", min(special) - 1L, max(special) - 1L))
rows <- vapply(pieces, function(p) paste(sprintf("%.17g", p$a), collapse = ", "), "")
header <- c(
  sprintf("// The table of the %s quantile's polynomials (%s_quantile.h), written by",
          family, family),
  sprintf("// tools/fit-quantile-table.R %s: rows {a0, a0', a1, ..., a8} of the pieces of",
          family),
  sprintf("// [2^%d, 2^%d), %d to a binade, in ascending E; rows %d to %d, [1/2, 1.1875),",
          lo, hi, cuts, min(special) - 1L, max(special) - 1L),
  "// in the product form.",
  sprintf("#ifndef MRRLIFE_%s_QUANTILE_TABLE_H", toupper(family)),
  sprintf("#define MRRLIFE_%s_QUANTILE_TABLE_H", toupper(family)),
  "",
  "namespace mrrlife {",
  sprintf("namespace %s_quantile {", family),
  "namespace detail {",
  "",
  sprintf("constexpr double table[%d][%d] = {", length(pieces), degree + 2L),
  paste0("    {", rows, "},"),
  "};",
  sprintf("constexpr unsigned product_first = %d, product_last = %d;", min(special) - 1L,
          max(special) - 1L),
  "",
  "}  // namespace detail",
  sprintf("}  // namespace %s_quantile", family),
  "}  // namespace mrrlife",
  "",
  "#endif")
writeLines(header, file.path("src", sprintf("%s_quantile_table.h", family)))
