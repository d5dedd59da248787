# Draw the README figure: the shock-absorber sample and its Weibull fit on probability paper.
# Usage, from the package root after installing the package:
#   Rscript tools/make-figures.R
library(mrrlife)

fit <- with(shock_absorber, mrr(distance, status))

grDevices::png(file.path("man", "figures", "shock-absorber-weibull.png"),
               width = 1600, height = 1200, res = 200)
plot(fit, xlab = "Distance (km)")
invisible(grDevices::dev.off())

# the shock absorbers' two failure modes and the system, with its 90 % band
# (mlfit() with a factor event routes to the fit of the modes)
modes <- mrrlife:::route_mlfit(Surv(distance, failure_mode) ~ 1, data = shock_absorber)
grDevices::png(file.path("man", "figures", "shock-absorber-modes.png"),
               width = 1600, height = 1200, res = 200)
plot(modes, band = "lr", xlab = "Distance (km)")
invisible(grDevices::dev.off())
