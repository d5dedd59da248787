# The README's screenshots of the analysis page on the shock absorbers, taken
# in headless Chromium through shinytest2: the Weibull analysis of the
# status, and the competing failure modes by maximum likelihood.
# Usage, from the package root after installing the package (with shiny,
# shinytest2 and chromote, and Chromium or Chrome; CHROMOTE_CHROME names it):
#   Rscript tools/make-app-screenshot.R
Sys.setenv(NOT_CRAN = "true")
options(chromote.timeout = 120)   # Chromium may start slowly on a busy machine
if (!nzchar(Sys.getenv("CHROMOTE_CHROME")) && nzchar(Sys.which("chromium"))) {
  Sys.setenv(CHROMOTE_CHROME = Sys.which("chromium"))
}
if (identical(unname(Sys.info()[["effective_user"]]), "root")) {
  chromote::set_chrome_args(union(chromote::get_chrome_args(), "--no-sandbox"))
}
shoot <- function(app, name) {
  app$wait_for_idle(duration = 500, timeout = 60000)
  out <- file.path("man", "figures", name)
  unlink(out)
  app$get_screenshot(out)
}
app <- shinytest2::AppDriver$new(mrrlife::app_object(), name = "screenshot", width = 1280,
                                 height = 1000, load_timeout = 60000, timeout = 30000)
app$set_inputs(times = "10000, 20000")
shoot(app, "app-shock-absorber.png")
app$set_inputs(status_kind = "mode", status = "failure_mode", method = "ml")
shoot(app, "app-failure-modes.png")
app$stop()
