# Fits by group on many rows, side by side with one fit of all rows: the
# data are split once and each group is fitted from its slice, so the time
# grows with the rows and the number of fits, not with their product.
# Usage, from the package root: Rscript bench/groups.R
source("bench/install-checkout.R")

elapsed <- function(expr) system.time(expr)[["elapsed"]]

set.seed(1)
n <- 1e6
life <- rweibull(n, 2, 1000)
d <- data.frame(hours = pmin(life, 2000), failed = as.numeric(life <= 2000))
one <- elapsed(mrr(Surv(hours, failed) ~ 1, data = d))
cat(sprintf("one mrr() of all %g rows: %.2f s\n", n, one))
for (groups in c(1e2, 1e4, 1e5)) {
  # groups of equal size, each with failures enough for a fit
  d$part <- sample(rep_len(sprintf("P%06d", seq_len(groups)), n))
  rr <- elapsed(fits <- mrr(Surv(hours, failed) ~ part, data = d))
  stopifnot(length(fits) == groups)
  ml <- elapsed(mlfit(Surv(hours, failed) ~ part, data = d))
  cat(sprintf(paste("%g rows in %g groups: mrr() %.2f s (%.1f x one fit of all rows, %.0f us per group),",
                    "mlfit() %.2f s (%.1f x)\n"),
              n, groups, rr, rr / one, 1e6 * rr / groups, ml, ml / one))
}

# The ML table of 1e5 groups (mlfit_table(), one native call) against one
# ML fit of all the rows and against a split-and-survreg loop.
suppressPackageStartupMessages(library(survival))
d$part <- sample(rep_len(sprintf("P%06d", seq_len(1e5)), n))
one_ml <- elapsed(mlfit(Surv(hours, failed) ~ 1, data = d))
table_ml <- elapsed(tab <- mlfit_table(Surv(hours, failed) ~ part, data = d))
stopifnot(nrow(tab) == 1e5)
loop <- elapsed(lapply(split(d, d$part), function(g) {
  suppressWarnings(survreg(Surv(hours, failed) ~ 1, data = g))  # some small groups do not converge
}))
cat(sprintf(paste("%g rows in 1e5 groups: mlfit_table() %.2f s, %.2f x one mlfit() of all rows",
                  "(%.2f s; target <= 5), %.1f times faster than split and survreg() (%.1f s;",
                  "target >= 20)\n"),
            n, table_ml, table_ml / one_ml, one_ml, loop / table_ml, loop))

# The rank-regression table of 1e5 groups (mrr_table(), one native call)
# against one mrr() of all the rows and against mrr() by group.
table_rr <- elapsed(tab <- mrr_table(Surv(hours, failed) ~ part, data = d))
stopifnot(nrow(tab) == 1e5)
by_group <- elapsed(mrr(Surv(hours, failed) ~ part, data = d))
cat(sprintf(paste("%g rows in 1e5 groups: mrr_table() %.2f s, %.2f x one mrr() of all rows",
                  "(%.2f s; target <= 5), %.1f times faster than mrr() by group (%.1f s)\n"),
            n, table_rr, table_rr / one, one, by_group / table_rr, by_group))
