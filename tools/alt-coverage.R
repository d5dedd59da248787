# Coverage of the likelihood-ratio and Fisher bounds of alt_fit() on the B10
# life at a use stress, by simulation: an Arrhenius-Weibull model (beta = 2,
# Ea = 0.5 eV, eta = 500 h at 145 C), tests at three or four temperatures
# with Type I censoring at 2000 h, use at 55 C. Samples with fewer than
# three failures are drawn again.
# Usage, from the package root after installing the package:
#   Rscript tools/alt-coverage.R [replicates] [cores]
library(mrrlife)
args <- commandArgs(trailingOnly = TRUE)
reps <- if (length(args) >= 1) as.integer(args[[1]]) else 2000L
cores <- if (length(args) >= 2) as.integer(args[[2]]) else 8L

k <- 8.617333262e-5
beta <- 2
ea <- 0.5
eta_at <- function(temp) 500 * exp(ea * (1 / (k * (temp + 273.15)) - 1 / (k * 418.15)))
censor <- 2000
use <- data.frame(temp = 55)
truth <- eta_at(55) * (-log(0.9))^(1 / beta)
conf <- 0.9

designs <- list("3 levels x 10 units" = rep(c(105, 125, 145), each = 10),
                "4 levels x 10 units" = rep(c(85, 105, 125, 145), each = 10),
                "3 levels x 30 units" = rep(c(105, 125, 145), each = 30))

one <- function(r, temp) {
  set.seed(r)
  repeat {
    t <- rweibull(length(temp), beta, eta_at(temp))
    if (sum(t <= censor) >= 3) break
  }
  d <- data.frame(temp, time = pmin(t, censor), failed = t <= censor)
  fit <- alt_fit(Surv(time, failed) ~ arrhenius(temp), data = d)
  out <- c()
  for (m in c("lr", "fisher")) {
    b <- bounds(fit, newdata = use, p = 0.1, conf = conf, method = m)
    out[paste0(m, "_two")] <- b$lower <= truth && truth <= b$upper
    out[paste0(m, "_lower")] <- b$lower <= truth
  }
  out
}

cat(sprintf("%d samples per design; two-sided %g %% bounds and the one-sided %g %% lower bound\n",
            reps, 100 * conf, 100 * (1 + conf) / 2))
cat(sprintf("%-22s %10s %10s %10s %10s\n", "design", "LR two", "Fisher two", "LR lower", "Fisher lower"))
for (nm in names(designs)) {
  res <- parallel::mclapply(seq_len(reps), one, temp = designs[[nm]], mc.cores = cores)
  bad <- vapply(res, inherits, NA, "try-error")
  if (any(bad)) stop(sprintf("%s: %d samples failed: %s", nm, sum(bad), as.character(res[[which(bad)[1]]])))
  m <- colMeans(do.call(rbind, res))
  cat(sprintf("%-22s %10.3f %10.3f %10.3f %10.3f\n", nm, m[["lr_two"]], m[["fisher_two"]],
              m[["lr_lower"]], m[["fisher_lower"]]))
}
