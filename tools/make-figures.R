# Draw the README figures: the shock-absorber fit, the comparison of every family, field data, a zero-failure analysis, a test plan, the failure modes, repairable systems, a warranty forecast, degradation paths, a hazard curve and an accelerated life test.
# Usage, from the package root after installing the package:
#   Rscript tools/make-figures.R
library(mrrlife)

# The README's used units: Weibull lives (shape 0.8, scale 2000 h), each
# unit bought second-hand at an age uniform on (0, 1500) h, so only those
# that survived to that age are seen; followed to 4000 h.
used_units <- function() {
  set.seed(17)
  life <- rweibull(300, shape = 0.8, scale = 2000)
  entry <- runif(300, 0, 1500)
  seen <- life > entry
  data.frame(entry = round(entry[seen]), exit = round(pmin(life[seen], 4000), 1),
             failed = as.numeric(life[seen] <= 4000))
}

fit <- with(shock_absorber, mrr(distance, status))

grDevices::png(file.path("man", "figures", "shock-absorber-weibull.png"),
               width = 1600, height = 1200, res = 200)
plot(fit, xlab = "Distance (km)")
invisible(grDevices::dev.off())

# every family fitted to the shock absorbers, best first
cmp <- fit_all(Surv(distance, status) ~ 1, data = shock_absorber)
grDevices::png(file.path("man", "figures", "shock-absorber-fit-all.png"),
               width = 1600, height = 1300, res = 150)
plot(cmp, legend = FALSE)
invisible(grDevices::dev.off())

# field data: the inspection table, and units observed from a later entry
ex <- mlfit(Surv(lower, upper, type = "interval2") ~ 1, data = inspection_intervals,
            weights = failures, dist = "exponential")
grDevices::png(file.path("man", "figures", "inspection-intervals.png"),
               width = 1600, height = 1200, res = 200)
plot(ex, xlab = "Hours")
lines(update(ex, dist = "weibull"))
invisible(grDevices::dev.off())

used <- used_units()
trunc <- mlfit(Surv(entry, exit, failed) ~ 1, data = used)
grDevices::png(file.path("man", "figures", "left-truncated.png"),
               width = 1600, height = 1200, res = 200)
plot(trunc, xlab = "Hours")
lines(mlfit(Surv(exit, failed) ~ 1, data = used), col = "grey45")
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
# (a factor event: one fit per mode)
modes <- mlfit(Surv(distance, failure_mode) ~ 1, data = shock_absorber)
grDevices::png(file.path("man", "figures", "shock-absorber-modes.png"),
               width = 1600, height = 1200, res = 200)
plot(modes, band = "lr", xlab = "Distance (km)")
invisible(grDevices::dev.off())

# repairable systems: the MCF of the pump fleet by design, and the growth
# test's power law on the Duane plot
m <- mcf(Surv(time, status) ~ design, data = pump_repairs, id = pump)
grDevices::png(file.path("man", "figures", "pump-mcf.png"), width = 1600, height = 1200, res = 200)
plot(m, xlab = "Days in service")
invisible(grDevices::dev.off())
growth <- data.frame(hours = c(10400, 26900, 43400, 66400, 89400, 130400,
                               163400, 232000, 242000, 340700), status = 1)
grDevices::png(file.path("man", "figures", "growth-duane.png"), width = 1600, height = 1200, res = 200)
plot(nhpp(Surv(hours, status) ~ 1, data = growth), type = "mtbf", xlab = "Test hours")
invisible(grDevices::dev.off())

# a warranty table and its forecast; a degradation analysis
shipped <- c(Jun = 100, Jul = 140, Aug = 150)
returns <- matrix(c(3, 3, 5,
                    0, 2, 4,
                    0, 0, 4), 3, byrow = TRUE,
                  dimnames = list(names(shipped), c("Jul", "Aug", "Sep")))
w <- warranty(shipped, returns)
grDevices::png(file.path("man", "figures", "warranty-forecast.png"),
               width = 1600, height = 1000, res = 200)
plot(forecast(w, periods = 3, shipments = c(Sep = 160, Oct = 160, Nov = 160)))
invisible(grDevices::dev.off())

set.seed(2)
d <- expand.grid(hours = c(100, 200, 300, 400, 500), unit = paste0("U", 1:8))
rate <- rlnorm(8, log(0.02), 0.3)
d$crack <- 0.5 + rate[as.integer(d$unit)] * d$hours + rnorm(nrow(d), 0, 0.2)
grDevices::png(file.path("man", "figures", "degradation-paths.png"),
               width = 1600, height = 1000, res = 200)
plot(degradation(crack ~ hours, d, unit = "unit", threshold = 15), ylab = "Crack length (mm)")
invisible(grDevices::dev.off())

grDevices::png(file.path("man", "figures", "shock-absorber-hazard.png"),
               width = 1600, height = 1000, res = 200)
plot(mlfit(Surv(distance, status) ~ 1, data = shock_absorber), type = "hazard",
     xlab = "Distance (km)")
invisible(grDevices::dev.off())

# an accelerated life test at three temperatures: the probability plot by
# stress level with the use level's line, and life against temperature
set.seed(1)
temp <- rep(c(100, 120, 140), each = 12)
life <- exp(-13.5 + 0.7 / (8.617333262e-5 * (temp + 273.15))) * rweibull(36, 2)
alt_test <- data.frame(temp, hours = round(pmin(life, 3000)), failed = life <= 3000)
alt <- alt_fit(Surv(hours, failed) ~ arrhenius(temp), data = alt_test, use = data.frame(temp = 60))
grDevices::png(file.path("man", "figures", "alt-probability.png"), width = 1600, height = 1200, res = 200)
plot(alt)
invisible(grDevices::dev.off())
grDevices::png(file.path("man", "figures", "alt-life-stress.png"), width = 1600, height = 1200, res = 200)
plot(alt, type = "life_stress")
invisible(grDevices::dev.off())
