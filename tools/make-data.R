# Build the package data set inspection_intervals from its CSV in inst/extdata.
# Usage, from the package root: Rscript tools/make-data.R
inspection_intervals <- utils::read.csv("inst/extdata/inspection_intervals.csv")
stopifnot(identical(names(inspection_intervals), c("lower", "upper", "failures")),
          sum(inspection_intervals$failures) == 200)
save(inspection_intervals, file = "data/inspection_intervals.rda",
     compress = "xz", version = 2)

# pump_repairs: a simulated fleet of 24 pumps of two designs, each observed
# from installation to its own end (days; repairs are logged by the week, so they tie),
# repairs drawn from power-law processes: design A wearing out (beta 1.5),
# design B steady (beta 1).
local({
  set.seed(20270102)
  one <- function(pump, design, end, beta, lambda) {
    t <- numeric(0)
    s <- 0
    repeat {
      s <- s + stats::rexp(1)
      x <- (s / lambda)^(1 / beta)
      if (x > end) break
      t <- c(t, x)
    }
    t <- pmin(7 * ceiling(t / 7), end)
    data.frame(pump = pump, design = design, time = c(t, end),
               status = c(rep(1L, length(t)), 0L))
  }
  ends <- round(stats::runif(24, 400, 1100))
  parts <- lapply(1:24, function(i) {
    if (i <= 12) one(sprintf("P%02d", i), "A", ends[i], 1.5, 8 / 1000^1.5)
    else one(sprintf("P%02d", i), "B", ends[i], 1, 5 / 1000)
  })
  pump_repairs <- do.call(rbind, parts)
  pump_repairs$design <- factor(pump_repairs$design)
  rownames(pump_repairs) <- NULL
  stopifnot(anyDuplicated(pump_repairs[pump_repairs$status == 1, c("pump", "time")]) > 0)
  save(pump_repairs, file = "data/pump_repairs.rda", compress = "xz", version = 2)
})
