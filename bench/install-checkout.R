# Install this checkout into a temporary library and attach it; sourced by
# the benchmarks, run from the package root.  Leaves `lib`, the library.
# A clean build: objects left by a development load are unoptimised.
lib <- tempfile("mrrlife-bench-")
dir.create(lib)
status <- system2(file.path(R.home("bin"), "R"),
                  c("CMD", "INSTALL", "--preclean", "--no-test-load", paste0("--library=", shQuote(lib)), "."),
                  stdout = FALSE, stderr = FALSE)
if (status != 0) stop("the package did not install; run this from the package root")
library(mrrlife, lib.loc = lib)
