# The analysis page in a real browser: headless Chromium driven through
# shinytest2 and chromote, through an upload, a change of distribution,
# maximum likelihood, bounds and the exports.

# Skips, saying why, without shiny, shinytest2, chromote or a browser;
# otherwise points chromote at the browser for the calling test.
local_browser <- function(env = parent.frame()) {
  for (pkg in c("shiny", "shinytest2", "chromote", "withr", "callr")) skip_if_not_installed(pkg)
  chrome <- Sys.getenv("CHROMOTE_CHROME")
  if (!nzchar(chrome)) {
    found <- Sys.which(c("chromium", "chromium-browser", "google-chrome", "google-chrome-stable"))
    chrome <- c(found[nzchar(found)], "")[[1]]
  }
  if (!nzchar(chrome) || !file.exists(chrome)) {
    skip("browser tests of the page: no Chromium or Chrome found (install chromium, or set CHROMOTE_CHROME)")
  }
  # shinytest2 runs only where NOT_CRAN says so; root may run Chromium only without its sandbox;
  # a busy machine may take longer than chromote's 10 s to start Chromium
  withr::local_envvar(CHROMOTE_CHROME = chrome, NOT_CRAN = "true", .local_envir = env)
  withr::local_options(chromote.timeout = 120, .local_envir = env)
  # chromote draws Chromium's debugging port from R's random stream, which the tests
  # before have seeded: every run of the suite on the machine would then take the
  # same port, and one run's Chromium finds it taken by another's. The test's own
  # stream is restored after it.
  withr::local_seed(as.integer((Sys.getpid() * 7919 + as.numeric(Sys.time()) * 1000) %% .Machine$integer.max),
                    .local_envir = env)
  args <- chromote::get_chrome_args()
  if (identical(unname(Sys.info()[["effective_user"]]), "root") && !"--no-sandbox" %in% args) {
    chromote::set_chrome_args(c(args, "--no-sandbox"))
    withr::defer(chromote::set_chrome_args(args), envir = env)
  }
}

# The cells of an HTML table the page shows, as a character matrix.
shown_cells <- function(html) {
  rows <- regmatches(html, gregexpr("<tr>.*?</tr>", html))[[1]]
  rows <- rows[grepl("<td", rows)]
  cells <- lapply(rows, function(r) {
    td <- regmatches(r, gregexpr("<td[^>]*>.*?</td>", r))[[1]]
    trimws(gsub("<[^>]+>", "", td))
  })
  do.call(rbind, cells)
}

# An output once the page has settled (a busy machine may still be
# redrawing it).
settled <- function(app, id) {
  app$wait_for_idle(duration = 500, timeout = 60000)
  v <- app$get_value(output = id)
  if (is.null(v)) v <- app$wait_for_value(output = id, timeout = 60000)
  v
}

# The row of a B-life in a shown table, by its label.
shown_b <- function(app, label = "B10") {
  cells <- shown_cells(settled(app, "life"))
  cells[cells[, 1] == label, ]
}

expect_plot_drawn <- function(app, id) {
  src <- settled(app, id)$src
  expect_match(src, "^data:image/png;base64,iVBORw0KGgo")   # the PNG signature
  expect_gt(nchar(src), 15000)                                # a drawing, not an empty frame
  width <- app$get_js(sprintf("document.querySelector('#%s img').naturalWidth", id))
  expect_gt(width, 200)
}

num <- function(x) mrrlife:::format_num(x)

test_that("in the browser: upload, distribution, ML, bounds and export show the package's numbers", {
  local_browser()
  app <- shinytest2::AppDriver$new(mrrlife::app_object(), name = "mrrlife-page", width = 1400,
                                   height = 1000, load_timeout = 60000, timeout = 30000)
  withr::defer(app$stop())
  app$wait_for_value(output = "life", timeout = 60000)

  # the start: the shock absorbers by rank regression, pivotal bounds
  fit <- mrr(Surv(distance, status) ~ 1, data = shock_absorber)
  b <- bounds(fit, p = c(0.01, 0.1, 0.5), conf = 0.9, S = 10000, seed = 2024)
  expect_identical(shown_b(app), c("B10", "0.1", num(b$estimate[2]), num(b$lower[2]), num(b$upper[2])))
  expect_match(settled(app, "headline"), sprintf("B10 life %s", num(b$estimate[2])), fixed = TRUE)
  expect_plot_drawn(app, "plot")

  # upload a CSV file of F/S codes: its columns are picked, and the fit is that of the 1/0 data
  csv <- tempfile(fileext = ".csv")
  writeLines(c("km,state", paste(shock_absorber$distance, ifelse(shock_absorber$status == 1, "F", "S"),
                                 sep = ",")), csv)
  app$set_inputs(source = "upload")
  app$upload_file(upload = csv)
  app$wait_for_idle()
  expect_identical(app$get_value(input = "time"), "km")
  expect_identical(app$get_value(input = "status"), "state")
  expect_identical(shown_b(app)[3], num(b$estimate[2]))

  # another distribution
  app$set_inputs(dist = "lognormal")
  app$wait_for_idle()
  ln <- bounds(mrr(shock_absorber$distance, shock_absorber$status, dist = "lognormal"),
               p = c(0.01, 0.1, 0.5), S = 10000, seed = 2024)
  expect_identical(shown_b(app)[3:5], num(c(ln$estimate[2], ln$lower[2], ln$upper[2])))
  expect_match(settled(app, "headline"), "^Lognormal, rank regression, X on Y")

  # maximum likelihood: the bounds offered change to LR and Fisher
  app$set_inputs(method = "ml")
  app$wait_for_idle()
  expect_identical(app$get_value(input = "bounds"), "lr")
  ml <- mlfit(shock_absorber$distance, shock_absorber$status, dist = "lognormal")
  lr <- bounds(ml, p = 0.1, method = "lr")
  expect_identical(shown_b(app)[3:5], num(c(lr$estimate, lr$lower, lr$upper)))
  app$set_inputs(bounds = "fisher", conf = 0.95, times = "10000, 20000")
  app$wait_for_idle()
  fi <- bounds(ml, p = 0.1, conf = 0.95, method = "fisher")
  expect_identical(shown_b(app)[3:5], num(c(fi$estimate, fi$lower, fi$upper)))
  rel <- bounds(ml, time = c(10000, 20000), conf = 0.95, method = "fisher")
  expect_identical(shown_cells(settled(app, "rel"))[, 3], num(rel$lower))
  expect_plot_drawn(app, "plot")

  # exports: the code, run in a fresh session, gives the B10 shown
  code <- app$get_download("dl_code")
  fresh <- callr::r(function(file) {
    grDevices::pdf(NULL)   # the script draws its plot
    env <- new.env()
    utils::capture.output(sys.source(file, env))
    as.data.frame(env$life)
  }, args = list(code))
  expect_identical(fresh$estimate[fresh$p == 0.1], app$get_value(export = "life")$estimate[2])
  expect_identical(num(fresh$estimate[fresh$p == 0.1]), shown_b(app)[3])
  expect_identical(readBin(app$get_download("dl_png"), "raw", 4), as.raw(c(0x89, 0x50, 0x4e, 0x47)))
  expect_match(paste(readLines(app$get_download("dl_svg")), collapse = ""), "<svg")
  app$set_inputs(csv_which = "rel")
  expect_equal(utils::read.csv(app$get_download("dl_csv"))$upper, rel$upper, tolerance = 1e-13)
  report <- paste(readLines(app$get_download("dl_report")), collapse = "\n")
  expect_match(report, sprintf("<td>B10</td><td>0.1</td><td>%s</td>", num(fi$estimate)), fixed = TRUE)
  expect_match(report, "data:image/png;base64,", fixed = TRUE)

  # compare all: the fit_all() table and its grid
  app$set_inputs(dist = "all")
  app$wait_for_idle()
  cmp <- shown_cells(settled(app, "compare"))
  best <- as.data.frame(fit_all(shock_absorber$distance, shock_absorber$status))[1, ]
  expect_identical(cmp[1, 1:2], c(mrrlife:::sentence_case(mrrlife:::family_of(best$dist)$label), num(best$loglik)))
  expect_plot_drawn(app, "plot")

  # planning: the plan and the Weibayes fit of the data, drawn
  app$set_inputs(dist = "weibull", tabs = "Planning", plan_value = 12)
  app$wait_for_idle()
  plan <- plan_test(0.9, time = 10000, conf = 0.95, beta = 2, failures = 0, units = 12)
  expect_identical(shown_cells(settled(app, "plan_table"))[1, 7], num(plan$test_time))
  expect_plot_drawn(app, "plan_plot")
  expect_plot_drawn(app, "wb_plot")
})

test_that("in the browser: a file with bad rows shows them beside the rows, and a bad file a message", {
  local_browser()
  app <- shinytest2::AppDriver$new(mrrlife::app_object(), name = "mrrlife-bad", width = 1400,
                                   height = 1000, load_timeout = 60000, timeout = 30000)
  withr::defer(app$stop())
  app$set_inputs(source = "paste", tabs = "Data")
  app$set_inputs(paste = "hours\tstatus\n100\tF\n-20\tS\n300\tbroken\n400\tF\n")
  app$wait_for_idle()
  rows <- shown_cells(settled(app, "data_table"))
  expect_identical(rows[1:2, 1], c("2", "3"))
  expect_match(rows[1, 2], "hours: negative time")
  expect_match(rows[2, 2], "status: unknown status code")
  app$set_inputs(tabs = "Analysis")
  expect_match(settled(app, "errors")$html, "row 3, status: unknown status code", fixed = TRUE)
  # a file that is no table
  app$set_inputs(paste = "a,b\n1,\"2\n", tabs = "Data")
  app$wait_for_idle()
  expect_match(settled(app, "data_message")$html, "could not be read")
})

# The code of the page, run in a fresh R session: its `life`.
fresh_life <- function(code) {
  callr::r(function(file) {
    grDevices::pdf(NULL)   # the script draws its plot
    env <- new.env()
    utils::capture.output(sys.source(file, env))
    as.data.frame(env$life)
  }, args = list(code))
}

test_that("in the browser: competing failure modes, and compare all with a grid for every group", {
  local_browser()
  app <- shinytest2::AppDriver$new(mrrlife::app_object(), name = "mrrlife-modes", width = 1400,
                                   height = 1000, load_timeout = 60000, timeout = 30000)
  withr::defer(app$stop())
  app$wait_for_value(output = "life", timeout = 60000)

  # the failure-mode column of the shock absorbers: every mode competing, by maximum likelihood
  app$set_inputs(status_kind = "mode", status = "failure_mode", method = "ml")
  app$wait_for_idle()
  expect_identical(app$get_value(input = "mode"), "(competing)")
  fit <- mlfit(Surv(distance, failure_mode) ~ 1, data = shock_absorber)
  lr <- bounds(fit, p = 0.1, method = "lr")
  expect_identical(shown_b(app), c("B10", "0.1", num(lr$estimate), num(lr$lower), num(lr$upper)))
  expect_match(settled(app, "headline"), sprintf("System (all modes acting) B10 life %s", num(lr$estimate)),
               fixed = TRUE)
  # a row per mode and parameter: mode 2 as fitted alone
  params <- shown_cells(settled(app, "params"))
  one <- mlfit(Surv(distance, failure_mode == "mode_2") ~ 1, data = shock_absorber)
  ci <- confint(one, level = 0.9, method = "lr")
  expect_identical(params[params[, 1] == "mode_2", 3], num(unname(coef(one))))
  expect_identical(params[params[, 1] == "mode_2", 5], num(unname(ci[, 1])))
  expect_plot_drawn(app, "plot")
  app$set_inputs(bounds = "fisher", times = "15000")
  app$wait_for_idle()
  fi <- bounds(fit, p = 0.1, method = "fisher")
  expect_identical(shown_b(app)[3:5], num(c(fi$estimate, fi$lower, fi$upper)))
  rel <- bounds(fit, time = 15000, method = "fisher")
  expect_identical(shown_cells(settled(app, "rel"))[1, 2:4], num(c(rel$estimate, rel$lower, rel$upper)))
  # the code, run in a fresh session, gives the system's B10 shown
  fresh <- fresh_life(app$get_download("dl_code"))
  expect_identical(fresh$estimate[fresh$p == 0.1], app$get_value(export = "life")$estimate[2])
  expect_identical(fresh$estimate[fresh$p == 0.1], fi$estimate)
  # rank regression: the system's lives, and why there are no bounds
  app$set_inputs(method = "mrr_xy")
  app$wait_for_idle()
  expect_identical(shown_b(app), c("B10", "0.1",
                                   num(unname(quantile(mrr(Surv(distance, failure_mode) ~ 1, data = shock_absorber), 0.1)))))
  expect_match(settled(app, "errors")$html, "without bounds: choose maximum likelihood", fixed = TRUE)

  # compare all by lot, from a file: the table of both lots, a grid under each
  d <- transform(shock_absorber, lot = rep(c("B", "A"), 19))
  csv <- tempfile(fileext = ".csv")
  utils::write.csv(d[, c("distance", "status", "lot")], csv, row.names = FALSE)
  app$set_inputs(source = "upload")
  app$upload_file(upload = csv)
  app$wait_for_idle()
  expect_identical(app$get_value(input = "status_kind"), "status")
  app$set_inputs(group = "lot", dist = "all", method = "ml")
  app$wait_for_idle()
  want <- as.data.frame(fit_all(Surv(distance, status) ~ lot, data = d))
  cmp <- shown_cells(settled(app, "compare"))
  expect_identical(cmp[, 1], want$lot)
  expect_identical(cmp[, 2], vapply(want$dist, function(x) mrrlife:::sentence_case(mrrlife:::family_of(x)$label), ""),
                   ignore_attr = TRUE)
  expect_identical(cmp[, 6], num(want$aicc))
  expect_identical(app$get_value(export = "draws"), c("plot", "plot_2"))
  expect_match(settled(app, "plot_label")$html, "lot = A")
  expect_match(settled(app, "more_plots")$html, "lot = B")
  expect_plot_drawn(app, "plot")
  expect_plot_drawn(app, "plot_2")
  # the exported plot is the grid chosen
  app$set_inputs(tabs = "Code and export")
  app$wait_for_idle()
  first <- readBin(app$get_download("dl_png"), "raw", 1e7)
  app$set_inputs(plot_which = "plot_2", wait_ = FALSE)   # no output changes: only the download
  app$wait_for_idle()
  second <- readBin(app$get_download("dl_png"), "raw", 1e7)
  expect_identical(second[1:4], as.raw(c(0x89, 0x50, 0x4e, 0x47)))
  expect_false(identical(first, second))
  app$set_inputs(csv_which = "compare", wait_ = FALSE)
  app$wait_for_idle()
  expect_identical(utils::read.csv(app$get_download("dl_csv"))$aicc, want$aicc, tolerance = 1e-13)
  report <- paste(readLines(app$get_download("dl_report")), collapse = "\n")
  expect_match(report, "<h3>lot = B</h3>", fixed = TRUE)
})
