# Life-data analysis of the bundled shock-absorber sample:
# 38 units, 11 failures and 27 suspensions, distances in km.
library(mrrlife)

d <- shock_absorber
failures <- d$status == 1

cat("Shock absorbers:", nrow(d), "units,", sum(failures), "failures\n\n")

cat("Median ranks of the failures (Johnson's adjustment for suspensions)\n")
ranks <- data.frame(
  distance = d$distance[failures],
  mode = d$failure_mode[failures],
  benard = medianRank(d$status),
  beta_median = medianRank1(d$status)
)
print(ranks, digits = 5, row.names = FALSE)

cat("\nMedian-rank regression fits\n")
x <- d$distance
event <- d$status
fits <- rbind(
  "Weibull, X on Y"                 = MRRw2pXonY(x, event),
  "lognormal, X on Y, Benard ranks" = MRRln2pXonY(x, event, method = 0),
  "lognormal, X on Y, beta ranks"   = MRRln2pXonY(x, event, method = 1),
  "lognormal, Y on X, Benard ranks" = MRRln2pYonX(x, event, method = 0),
  "lognormal, Y on X, beta ranks"   = MRRln2pYonX(x, event, method = 1)
)
colnames(fits) <- c("eta or mu", "beta or sigma", "R2")
print(fits, digits = 6)

cat("\nThree-parameter Weibull, location shift t0 found to 0.01 km\n")
print(setNames(MRRw3pXonY(x, event, tol = 0.01), c("eta", "beta", "t0", "R2")), digits = 6)

cat("\nGoodness of fit and 90 % bounds on life from a pivotal Monte Carlo\n")
fit <- mrr(Surv(distance, status) ~ 1, data = d)
print(pivotal(fit, S = 10000, seed = 2024, progress = FALSE))

cat("\nMaximum likelihood, with likelihood-ratio and Fisher bounds on B1, B10 and B50\n")
ml <- mlfit(Surv(distance, status) ~ 1, data = d)
print(ml)
p <- c(0.01, 0.1, 0.5)
lr <- bounds(ml, p = p)
fisher <- bounds(ml, p = p, method = "fisher")
print(data.frame(p = p, estimate = lr$estimate,
                 lr_lower = lr$lower, lr_upper = lr$upper,
                 fisher_lower = fisher$lower, fisher_upper = fisher$upper),
      digits = 5, row.names = FALSE)

cat("\nEach failure mode alone, the other taken as suspensions\n")
for (mode in c("mode_1", "mode_2")) {
  cat("\n", mode, ": ", sep = "")
  print(mlfit(Surv(distance, failure_mode == mode) ~ 1, data = d))
}
