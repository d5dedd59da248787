# Build the package data set inspection_intervals from its CSV in inst/extdata.
# Usage, from the package root: Rscript tools/make-data.R
inspection_intervals <- utils::read.csv("inst/extdata/inspection_intervals.csv")
stopifnot(identical(names(inspection_intervals), c("lower", "upper", "failures")),
          sum(inspection_intervals$failures) == 200)
save(inspection_intervals, file = "data/inspection_intervals.rda",
     compress = "xz", version = 2)
