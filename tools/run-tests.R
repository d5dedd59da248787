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
status <- system2(file.path(R.home("bin"), "Rscript"),
                  c("tools/test-suite.R", shQuote(lib), shQuote(if (is.null(filter)) "" else filter)))
quit(status = status)
