# Build and install the package from this checkout into a temporary library,
# then run its testthat suite against that installation.
# Usage, from the package root: Rscript tools/run-tests.R [filter]
args <- commandArgs(trailingOnly = TRUE)
filter <- if (length(args)) args[[1]] else NULL

# a clean build every time: make does not see changes to the headers
if (!nzchar(Sys.getenv("MAKEFLAGS"))) Sys.setenv(MAKEFLAGS = "-j4")
lib <- tempfile("mrrlife-lib-")
dir.create(lib)
status <- system2(file.path(R.home("bin"), "R"),
                  c("CMD", "INSTALL", "--preclean", "--no-test-load", paste0("--library=", shQuote(lib)), "."),
                  stdout = FALSE, stderr = FALSE)
if (status != 0) {
  system2(file.path(R.home("bin"), "R"),
          c("CMD", "INSTALL", paste0("--library=", shQuote(lib)), "."))
  stop("the package did not install")
}
.libPaths(c(lib, .libPaths()))

results <- as.data.frame(testthat::test_dir(
  "tests/testthat", filter = filter, package = "mrrlife",
  load_package = "installed", stop_on_failure = FALSE,
  reporter = testthat::ProgressReporter$new(show_praise = FALSE)
))
failed <- sum(results$failed) + sum(results$error)
cat(sprintf("%d passed, %d failed, %d skipped\n",
            sum(results$passed), failed, sum(results$skipped)))
if (failed > 0 || nrow(results) == 0) quit(status = 1)
