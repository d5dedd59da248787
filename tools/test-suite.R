# Run tests/testthat against the mrrlife installed in a given library.
# Usage, from the package root: Rscript tools/test-suite.R LIB [filter] [reporter]
# (reporter: "progress", the default, or "summary").  Prints
# "N passed, N failed, N skipped" last and exits with status 2 on a failure.
args <- commandArgs(trailingOnly = TRUE)
lib <- args[[1]]
filter <- if (length(args) >= 2 && nzchar(args[[2]])) args[[2]] else NULL
style <- if (length(args) >= 3) args[[3]] else "progress"

.libPaths(c(lib, .libPaths()))
reporter <- switch(style,
  summary = testthat::SummaryReporter$new(show_praise = FALSE),
  testthat::ProgressReporter$new(show_praise = FALSE)
)
results <- as.data.frame(testthat::test_dir(
  "tests/testthat", filter = filter, package = "mrrlife",
  load_package = "installed", stop_on_failure = FALSE, reporter = reporter
))
failed <- sum(results$failed) + sum(results$error)
cat(sprintf("%d passed, %d failed, %d skipped\n",
            sum(results$passed), failed, sum(results$skipped)))
if (failed > 0 || nrow(results) == 0) quit(status = 2)
