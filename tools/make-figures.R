# Draw the README figures: the shock-absorber fit on probability paper, a zero-failure analysis and a test plan.
# Usage, from the package root after installing the package:
#   Rscript tools/make-figures.R
library(mrrlife)

fit <- with(shock_absorber, mrr(distance, status))

grDevices::png(file.path("man", "figures", "shock-absorber-weibull.png"),
               width = 1600, height = 1200, res = 200)
plot(fit, xlab = "Distance (km)")
invisible(grDevices::dev.off())

# Few or no failures: a zero-failure Weibayes analysis and a demonstration test plan.
wb <- weibayes(rep(1500, 8), event = rep(0, 8), beta = 2, conf = 0.9)
grDevices::png(file.path("man", "figures", "weibayes-zero-failures.png"),
               width = 1600, height = 1200, res = 200)
plot(wb, xlab = "Hours")
invisible(grDevices::dev.off())

plan <- plan_test(0.95, time = 1000, conf = 0.9, beta = c(1, 2, 3),
                  test_time = c(1000, 1500, 2000))
grDevices::png(file.path("man", "figures", "test-plan.png"),
               width = 1600, height = 1200, res = 200)
plot(plan, xlab = "Test time per unit (h)")
invisible(grDevices::dev.off())

# the shock absorbers' two failure modes and the system, with its 90 % band
# (mlfit() with a factor event routes to the fit of the modes)
modes <- mrrlife:::route_mlfit(Surv(distance, failure_mode) ~ 1, data = shock_absorber)
grDevices::png(file.path("man", "figures", "shock-absorber-modes.png"),
               width = 1600, height = 1200, res = 200)
plot(modes, band = "lr", xlab = "Distance (km)")
invisible(grDevices::dev.off())
