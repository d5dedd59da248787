# Draw the README figure: the shock-absorber sample on Weibull paper with 90 % bounds.
# Usage, from the package root after installing the package:
#   Rscript tools/make-figures.R
library(mrrlife)

fit <- with(shock_absorber, mrr(distance, status))
piv <- pivotal(fit, S = 10000, seed = 2024, conf = 0.9,
               p = c(1:9 / 100, 1:9 / 10, 0.95, 0.99), progress = FALSE)

grDevices::png(file.path("man", "figures", "shock-absorber-weibull.png"),
               width = 1600, height = 1200, res = 200)
plot(fit, bounds = piv, xlab = "Distance (km)",
     main = "Shock absorbers: Weibull probability plot")
invisible(grDevices::dev.off())
