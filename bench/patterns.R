# Shared by the benchmarks, run from the package root after
# install-checkout.R: the patterns of failures (1) and suspensions (0) in the
# fit's order, and a copy of an installed library's shared object loaded on
# a kernel path of its own.

# The shock absorbers (11 failures of 38) and 100 failures among 200 units,
# interleaved at random.
shock_event <- with(shock_absorber, status[order(distance, -status)])
mixed_event <- local({
  set.seed(1)
  sample(rep(c(1, 0), each = 100))
})
patterns <- list("shock absorbers, 11 of 38" = shock_event, "100 of 200" = mixed_event)

# The shared object of mrrlife in `library`, copied to `name` and loaded
# with MRRLIFE_KERNEL set to `path` ("" leaves it as it is).
load_library_copy <- function(library, name, path = "") {
  so <- file.path(library, "mrrlife", "libs", paste0("mrrlife", .Platform$dynlib.ext))
  copy <- file.path(tempdir(), paste0(name, .Platform$dynlib.ext))
  file.copy(so, copy, overwrite = TRUE)
  old <- Sys.getenv("MRRLIFE_KERNEL", unset = NA)
  if (nzchar(path)) Sys.setenv(MRRLIFE_KERNEL = path)
  dll <- dyn.load(copy)
  if (is.na(old)) Sys.unsetenv("MRRLIFE_KERNEL") else Sys.setenv(MRRLIFE_KERNEL = old)
  dll
}
