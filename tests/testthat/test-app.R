# The analysis page's logic, without a browser: what it shows is what the
# package's functions give called directly, and the code it writes
# reproduces it.

app_fn <- function(name) get(name, envir = asNamespace("mrrlife"))
app_source <- app_fn("app_source")
app_read <- app_fn("app_read")
app_settings <- app_fn("app_settings")
app_run <- app_fn("app_run")
app_tables <- app_fn("app_tables")
app_code <- app_fn("app_code")

shock_run <- function(...) {
  src <- app_source(dataset = "shock_absorber")
  app_run(app_settings(time = "distance", status = "status", ...), src, app_read(src)$data)
}

# A file of the shock-absorber units as an engineer might keep it: F/S codes.
fs_text <- function(sep = ",") {
  d <- shock_absorber
  lines <- paste(d$distance, ifelse(d$status == 1, "F", "S"), sep = sep)
  paste(c(paste("km", "state", sep = sep), lines), collapse = "\n")
}

test_that("rank regression: the page's numbers are those of mrr(), bounds() and pivotal()", {
  res <- shock_run(p = c(0.01, 0.1), times = c(10000, 20000), S = 2000, seed = 7)
  expect_length(res$errors, 0)
  tab <- app_tables(res)
  fit <- mrr(Surv(distance, status) ~ 1, data = shock_absorber)
  expect_identical(tab$params$estimate, unname(coef(fit)))
  b <- bounds(fit, p = c(0.01, 0.1), conf = 0.9, S = 2000, seed = 7)
  expect_identical(tab$life$estimate, b$estimate)
  expect_identical(tab$life$lower, b$lower)
  expect_identical(tab$life$upper, b$upper)
  expect_identical(tab$life$B, c("B1", "B10"))
  expect_identical(tab$rel$estimate, unname(predict(fit, c(10000, 20000))))
  piv <- pivotal(fit, S = 2000, seed = 7)
  gof <- setNames(tab$gof$value, tab$gof$measure)
  expect_identical(gof[["R-squared"]], piv$r2)
  expect_identical(gof[["critical R-squared (CCC2)"]], piv$ccc2)

  # Y on X: the other regression, estimates without pivotal bounds
  yx <- app_tables(shock_run(method = "mrr_yx", S = 2000))
  fit_yx <- mrr(Surv(distance, status) ~ 1, data = shock_absorber, regress = "y_on_x")
  expect_identical(yx$params$estimate, unname(coef(fit_yx)))
  expect_identical(yx$life$estimate, unname(quantile(fit_yx, c(0.01, 0.1, 0.5))))
  expect_null(yx$life$lower)
  expect_match(shock_run(method = "mrr_yx", S = 2000)$notes$life, "X on Y")   # the page says why
})

test_that("maximum likelihood: LR and Fisher bounds and intervals as bounds() and confint() give them", {
  ml <- mlfit(Surv(distance, status) ~ 1, data = shock_absorber)
  for (method in c("lr", "fisher")) {
    tab <- app_tables(shock_run(method = "ml", bounds = method, conf = 0.95, times = 15000))
    expect_identical(tab$params$estimate, unname(coef(ml)))
    ci <- confint(ml, level = 0.95, method = method)
    expect_identical(tab$params$lower, unname(ci[, 1]))
    life <- bounds(ml, p = c(0.01, 0.1, 0.5), conf = 0.95, method = method)
    expect_identical(tab$life[, c("estimate", "lower", "upper")],
                     as.data.frame(life)[, c("estimate", "lower", "upper")])
    rel <- bounds(ml, time = 15000, conf = 0.95, method = method)
    expect_identical(tab$rel$upper, rel$upper)
  }
  gof <- setNames(tab$gof$value, tab$gof$measure)
  expect_identical(gof[["log-likelihood"]], as.numeric(logLik(ml)))
  expect_identical(gof[["AIC"]], AIC(ml))
  # independently: survreg's Weibull on the same units
  sr <- survival::survreg(Surv(distance, status) ~ 1, data = shock_absorber, dist = "weibull")
  expect_equal(tab$params$estimate, c(exp(coef(sr)[[1]]), 1 / sr$scale), tolerance = 1e-5)
})

test_that("a CSV file of F/S codes, comma, semicolon or pasted with tabs, gives the numbers of the 1/0 data", {
  for (sep in c(",", ";", "\t")) {
    src <- app_source(text = fs_text(sep), file_name = "shocks.csv")
    expect_identical(src$sep, sep)
    got <- app_read(src)
    expect_null(got$message)
    expect_identical(got$data$state[1:2], c("F", "S"))
    res <- app_run(app_settings(time = "km", status = "state", method = "ml"), src, got$data)
    expect_length(res$errors, 0)
    ml <- mlfit(shock_absorber$distance, shock_absorber$status)
    expect_identical(app_tables(res)$life$estimate, bounds(ml, p = c(0.01, 0.1, 0.5))$estimate)
  }
  # failed/suspended words and a decimal comma
  txt <- "hours;code\n10,5;failed\n20,25;Suspended\n31;FAILED\n44,75;failed\n"
  d <- app_read(app_source(text = txt))$data
  expect_identical(d$hours, c(10.5, 20.25, 31, 44.75))
  res <- app_run(app_settings(time = "hours", status = "code"), app_source(text = txt), d)
  expect_identical(app_tables(res)$params$estimate,
                   unname(coef(mrr(c(10.5, 20.25, 31, 44.75), c(1, 0, 1, 1)))))
  # TRUE/FALSE, as a spreadsheet writes a logical column
  txt <- "hours,failed\n10.5,TRUE\n20.25,FALSE\n31,TRUE\n44.75,TRUE\n"
  res <- app_run(app_settings(time = "hours", status = "failed"), app_source(text = txt),
                 app_read(app_source(text = txt))$data)
  expect_identical(app_tables(res)$params$estimate,
                   unname(coef(mrr(c(10.5, 20.25, 31, 44.75), c(1, 0, 1, 1)))))
})

test_that("compare all is the fit_all() table; groups, modes, counts, intervals and entries reach the fits", {
  cmp <- app_tables(shock_run(dist = "all", method = "ml"))$compare
  expect_identical(cmp, as.data.frame(fit_all(Surv(distance, status) ~ 1, data = shock_absorber)))

  d <- transform(shock_absorber, lot = rep(c("A", "B"), 19), n = rep(1:2, 19))
  src <- app_source(dataset = "shock_absorber")
  by_lot <- app_run(app_settings(time = "distance", status = "status", group = "lot", dist = "all",
                                 method = "ml"), src, d)
  expect_identical(app_tables(by_lot)$compare,
                   as.data.frame(fit_all(Surv(distance, status) ~ lot, data = d)))
  pdf(NULL)
  expect_true(app_fn("app_draw")(by_lot))                     # the first lot's grid
  dev.off()
  res <- app_run(app_settings(time = "distance", status = "status", group = "lot", count = "n",
                              method = "ml", p = 0.1), src, d)
  fits <- mlfit(Surv(distance, status) ~ lot, data = d, weights = n)
  expect_identical(app_tables(res)$life[, c("lot", "estimate", "lower")],
                   as.data.frame(bounds(fits, p = 0.1))[, c("lot", "estimate", "lower")])

  res <- app_run(app_settings(time = "distance", status = "failure_mode", status_kind = "mode",
                              mode = "mode_2", method = "ml"), src, shock_absorber)
  expect_identical(app_tables(res)$params$estimate,
                   unname(coef(mlfit(Surv(distance, failure_mode == "mode_2") ~ 1, data = shock_absorber))))
  any_mode <- app_run(app_settings(time = "distance", status = "failure_mode", status_kind = "mode",
                                   mode = "(any)"), src, shock_absorber)
  expect_identical(app_tables(any_mode)$params$estimate,
                   unname(coef(mrr(Surv(distance, status) ~ 1, data = shock_absorber))))

  # inspection intervals with counts: mean life 572.3 h (Meeker and Escobar, Example 7.1)
  src <- app_source(dataset = "inspection_intervals")
  res <- app_run(app_settings(lower = "lower", upper = "upper", count = "failures", method = "ml",
                              dist = "exponential"), src, inspection_intervals)
  expect_equal(app_tables(res)$params$estimate, 572.3, tolerance = 1e-4)
  expect_true("failures at exact lives" %in% app_tables(res)$gof$measure)
  # rank regression refuses them: that failure is said once, the steps after it in one line
  res <- app_run(app_settings(lower = "lower", upper = "upper", count = "failures", dist = "exponential"),
                 src, inspection_intervals)
  msgs <- app_fn("app_messages")(res)
  expect_length(msgs, 2L)
  expect_match(msgs[1], "^The fit: mrr\\(\\) takes exact failure times")
  expect_identical(msgs[2], "Not run, as a step before failed: the parameters, the band, the B-lives, the goodness of fit, the plot.")

  # entry ages: the likelihood conditioned on survival to entry
  set.seed(3)
  used <- data.frame(entry = runif(40, 0, 500))
  used$exit <- used$entry + rweibull(40, 1.5, 1000)
  used$failed <- rep(c(1, 1, 0), length.out = 40)
  res <- app_run(app_settings(time = "exit", status = "failed", entry = "entry", method = "ml"),
                 app_source(dataset = "shock_absorber"), used)
  expect_identical(app_tables(res)$params$estimate,
                   unname(coef(mlfit(Surv(entry, exit, failed) ~ 1, data = used))))
})

test_that("a failure-mode column: each mode's fit and the system's lives with bounds, as mlfit() gives them", {
  src <- app_source(dataset = "shock_absorber")
  modes_run <- function(d, ...) {
    app_run(app_settings(time = "distance", status = "failure_mode", status_kind = "mode", ...), src, d)
  }
  fit <- mlfit(Surv(distance, failure_mode) ~ 1, data = shock_absorber)
  for (method in c("lr", "fisher")) {
    res <- modes_run(shock_absorber, method = "ml", bounds = method, p = c(0.1, 0.5), times = 15000)
    expect_length(res$errors, 0)
    tab <- app_tables(res)
    # each mode as fitted alone, the other modes' failures its suspensions
    one <- mlfit(Surv(distance, failure_mode == "mode_2") ~ 1, data = shock_absorber)
    m2 <- tab$params[tab$params$mode == "mode_2", ]
    expect_identical(m2$estimate, unname(coef(one)))
    expect_identical(m2$lower, unname(confint(one, level = 0.9, method = method)[, 1]))
    life <- bounds(fit, p = c(0.1, 0.5), method = method)
    expect_identical(tab$life[, c("p", "estimate", "lower", "upper")],
                     as.data.frame(life)[, c("p", "estimate", "lower", "upper")])
    expect_identical(tab$rel$lower, bounds(fit, time = 15000, method = method)$lower)
    expect_identical(unname(unlist(tab$gof[tab$gof$measure == "failures", -1])), c(7, 4))
    expect_identical(res$draw$plot, sprintf("plot(fit, band = \"%s\", conf = 0.9)", method))
  }
  # independently: the system's B10 is where the product of the modes' survreg Weibulls is 0.9
  sr <- lapply(c("mode_1", "mode_2"), function(m) {
    survival::survreg(Surv(distance, failure_mode == m) ~ 1, data = shock_absorber, dist = "weibull")
  })
  surv <- function(t) prod(vapply(sr, function(f) exp(-(t / exp(coef(f)[[1]]))^(1 / f$scale)), 0))
  b10 <- uniroot(function(t) surv(t) - 0.9, c(5000, 30000), tol = 1e-8)$root
  expect_equal(tab$life$estimate[1], b10, tolerance = 1e-5)
  expect_match(app_fn("app_headline")(res), "2 failure modes competing. System (all modes acting) B10 life",
               fixed = TRUE)

  # the same modes as a CSV file of words, suspensions "S": the code makes the factor
  txt <- paste(c("distance,failure_mode", paste(shock_absorber$distance,
                 sub("censored", "S", as.character(shock_absorber$failure_mode)), sep = ",")), collapse = "\n")
  csv <- app_source(text = txt)
  res <- app_run(app_settings(time = "distance", status = "failure_mode", status_kind = "mode", method = "ml"),
                 csv, app_read(csv)$data)
  expect_identical(app_tables(res)$life$upper, bounds(fit, p = c(0.01, 0.1, 0.5))$upper)
  expect_true(any(grepl("factor(failure_mode, levels = c(\"S\", \"mode_1\", \"mode_2\"))", app_code(res), fixed = TRUE)))

  # rank regression: the system's lives without bounds, and the page says why
  res <- modes_run(shock_absorber)
  expect_identical(app_tables(res)$life$estimate,
                   unname(quantile(mrr(Surv(distance, failure_mode) ~ 1, data = shock_absorber), c(0.01, 0.1, 0.5))))
  expect_null(app_tables(res)$life$lower)
  expect_match(res$notes$life, "maximum likelihood")
  pdf(NULL)
  expect_true(app_fn("app_draw")(res))
  dev.off()

  # what the fits of the modes do not take is refused, naming it
  refused <- list(list(group = "lot"), list(count = "n"), list(entry = "e"), list(dist = "all"),
                  list(dist = "gamma", method = "ml"))
  for (args in refused) {
    expect_error(do.call(app_settings, c(list(time = "distance", status = "failure_mode", status_kind = "mode"), args)),
                 "Competing failure modes: .*one mode", info = names(args)[1])
  }
  # one mode, or any, is one kind of failure as before; a blank mode says what to write
  expect_identical(app_settings(time = "t", status = "m", status_kind = "mode", mode = "(any)")$competing, FALSE)
  blank <- data.frame(t = c(10, 20, 30), m = c("wear", NA, "seal"))
  pr <- app_fn("app_problems")(blank, app_settings(time = "t", status = "m", status_kind = "mode"))
  expect_match(pr$problem[pr$row == 2], "write S")
  pr <- app_fn("app_problems")(shock_absorber, app_settings(time = "distance", status = "status", status_kind = "mode"))
  expect_match(pr$problem, "status codes, not failure modes")
})

test_that("compare all by group: the table of every group and a grid for each, in the code and the report", {
  d <- transform(shock_absorber, lot = rep(c("B", "A"), 19))
  res <- app_run(app_settings(time = "distance", status = "status", group = "lot", dist = "all", method = "ml"),
                 app_source(dataset = "shock_absorber"), d)
  expect_identical(unlist(res$draw, use.names = FALSE), c("plot(cmp[[\"A\"]])", "plot(cmp[[\"B\"]])"))
  expect_identical(unlist(res$labels, use.names = FALSE), c("lot = A", "lot = B"))
  expect_identical(names(fit_all(Surv(distance, status) ~ lot, data = d)), c("A", "B"))
  pdf(NULL)
  for (w in names(res$draw)) expect_true(app_fn("app_draw")(res, w))
  dev.off()
  expect_true(all(c("plot(cmp[[\"A\"]])  # lot = A", "plot(cmp[[\"B\"]])  # lot = B") %in% app_code(res)))
  # the page's view: labels, the parameters in one column, the notes below
  tab <- app_tables(res)$compare
  view <- app_fn("app_compare_view")(tab, "lot")
  expect_identical(view$table$lot, tab$lot)
  expect_identical(view$table$family[tab$dist == "lognormal"], c("Lognormal", "Lognormal"))
  expect_identical(view$table$AICc, tab$aicc)
  expect_length(view$notes, sum(!is.na(tab$note)))
  expect_match(view$table$parameters[tab$lot == "A" & tab$dist == "weibull"], "^eta = [0-9.]+, beta = [0-9.]+$")
  html <- tempfile(fileext = ".html")
  app_fn("app_report")(res, html)
  page <- paste(readLines(html), collapse = "\n")
  expect_length(gregexpr("data:image/png;base64,", page, fixed = TRUE)[[1]], 2L)
  expect_match(page, "<h3>lot = B</h3>", fixed = TRUE)
})

test_that("bad files and bad rows give messages, never errors", {
  bad <- list(empty = "", header_only = "time,status", quote = "a,b\n1,\"2\n3,4",
              ragged = "a,b\n1,2,3,4,5\n6")
  for (case in names(bad)) {
    got <- expect_no_error(app_read(app_source(text = bad[[case]])))
    expect_null(got$data)
    expect_match(got$message, "could not be read", info = case)
  }
  # files as spreadsheets save them: a byte-order mark, Latin-1; a workbook is no text
  file_text <- app_fn("app_file_text")
  f <- tempfile(fileext = ".csv")
  writeBin(c(as.raw(c(0xef, 0xbb, 0xbf)), charToRaw("hours;code\n10,5;F\n")), f)
  expect_identical(names(app_read(app_source(text = file_text(f)))$data), c("hours", "code"))
  writeBin(c(charToRaw("Laufzeit;Zustand;Teil\n10;F;Gel"), as.raw(0xe4), charToRaw("nde\n")), f)
  expect_identical(app_read(app_source(text = file_text(f)))$data$Teil, "Gel\u00e4nde")
  writeBin(as.raw(c(0x50, 0x4b, 0x03, 0x04, 0x00, 0x00)), f)
  expect_error(file_text(f, "sheet.xlsx"), "sheet.xlsx is not a text file")
  # a status column is found by its codes where its name does not say it, failure modes too
  guess <- app_fn("app_guess")
  expect_identical(guess(data.frame(Laufzeit = 1:3, Zustand = c("F", "S", "F")))[c("time", "status", "status_kind")],
                   list(time = "Laufzeit", status = "Zustand", status_kind = "status"))
  expect_identical(guess(shock_absorber[, 1:2])$status_kind, "mode")
  expect_identical(guess(data.frame(h = 1:3))$status_kind, "status")    # asked for, not taken as all failed
  # F/S with a stray word is a status whose bad row is shown, not failure modes
  expect_identical(guess(data.frame(h = 1:3, status = c("F", "S", "broken")))$status_kind, "status")
  txt <- "time,status,n\n10,F,1\n-5,S,1\n30,X,2\n,F,1\n50,F,0\n60,S,1.5\nabc,F,1\n70,F,1\n80,S,1\n90,F,1\n"
  src <- app_source(text = txt)
  d <- app_read(src)$data
  s <- app_settings(time = "time", status = "status", count = "n")
  res <- expect_no_error(app_run(s, src, d))
  expect_match(res$errors$data, "problems")
  pr <- res$problems
  expect_setequal(pr$row, 2:7)
  expect_match(pr$problem[pr$row == 2], "negative time")
  expect_match(pr$problem[pr$row == 3], "unknown status code")
  expect_match(pr$problem[pr$row == 4], "missing value")
  expect_match(pr$problem[pr$row == 5], "count")
  expect_match(pr$problem[pr$row == 7], "not a number")
  view <- app_fn("app_data_view")(d, pr)
  expect_identical(view$row, c(2:7, 1L, 8:10))                # rows with problems first
  expect_match(view$problem[view$row == 3], "status: unknown status code")
  expect_identical(view$problem[view$row == 1], "")
  # the other rows can still be analysed, and the code says which were left out
  s$drop <- TRUE
  res <- app_run(s, src, d)
  expect_length(res$errors, 0)
  expect_identical(app_tables(res)$params$estimate,
                   unname(coef(mrr(c(10, 70, 80, 90), c(1, 1, 0, 1)))))
  expect_true(any(grepl("d <- type.convert(d[-c(2, 3, 4, 5, 6, 7), , drop = FALSE], as.is = TRUE)", app_code(res), fixed = TRUE)))
  # a column that is not there, and a fit the data cannot have
  expect_identical(app_fn("app_problems")(d, app_settings(time = "life", status = "status"))$column, "life")
  # a failed fit is not stood in for by objects of the user's workspace
  assign("fit", mrr(Surv(distance, status) ~ 1, data = shock_absorber), envir = globalenv())
  withr::defer(rm("fit", envir = globalenv()))
  two <- app_read(app_source(text = "t,s\n10,F\n20,S\n"))$data
  res <- expect_no_error(app_run(app_settings(time = "t", status = "s"), app_source(text = "t,s\n10,F\n20,S\n"), two))
  expect_match(res$errors$fit, "failure")
  expect_match(app_fn("app_headline")(res), "^$")
  expect_match(res$errors$life, "fit failed")
})

test_that("settings are refused with a message naming what is wrong", {
  expect_error(app_settings(time = "t", method = "ml", bounds = "pivotal"), "rank-regression")
  expect_error(app_settings(time = "t", bounds = "lr"), "maximum likelihood")
  expect_error(app_settings(time = "t", dist = "gumbel"), "dist")
  # rank regression takes the location-scale families only
  expect_error(app_settings(time = "t", dist = "gamma"), "gamma")
  expect_error(app_settings(time = "t", p = 1.5), "`p`")
  expect_error(app_settings(time = "t", conf = 90), "0.9 for 90 %", fixed = TRUE)
  expect_error(app_settings(lower = "a"), "both")
  expect_error(app_fn("app_numbers")("1, x", "B-lives"), "B-lives: \"x\"")
  expect_identical(app_fn("app_numbers")("1; 10 50", "B-lives"), c(1, 10, 50))
  # the page offers every family of the table, by its label
  fams <- app_fn("app_families")()
  expect_setequal(unname(fams), c(names(mrrlife:::life_family_table), "all"))
})

test_that("the code the page shows, run in a fresh R session, gives the B10 it shows", {
  skip_if_not_installed("callr")
  runs <- list(
    rank = list(source = app_source(dataset = "shock_absorber"),
                settings = app_settings(time = "distance", status = "status", S = 2000, seed = 11)),
    csv = list(source = app_source(text = fs_text(";"), file_name = "shocks.csv"),
               settings = app_settings(time = "km", status = "state", method = "ml", bounds = "fisher",
                                       p = c(0.1, 0.632), conf = 0.8)),
    modes = list(source = app_source(dataset = "shock_absorber"),
                 settings = app_settings(time = "distance", status = "failure_mode", status_kind = "mode",
                                         method = "ml", p = c(0.1, 0.5))))
  for (r in runs) {
    res <- app_run(r$settings, r$source, app_read(r$source)$data)
    shown <- app_tables(res)$life
    file <- tempfile(fileext = ".R")
    writeLines(app_code(res), file)
    fresh <- callr::r(function(file) {
      grDevices::pdf(NULL)   # the script draws its plot
      env <- new.env()
      utils::capture.output(sys.source(file, env))
      as.data.frame(env$life)
    }, args = list(file))
    expect_identical(fresh$estimate[fresh$p == 0.1], shown$estimate[shown$B == "B10"])
    expect_identical(fresh$lower, shown$lower)
    expect_match(app_fn("app_headline")(res), app_fn("format_num")(shown$estimate[shown$B == "B10"]),
                 fixed = TRUE)
  }
})

test_that("exports: the plot as PNG and SVG, a report with the tables, the plot and the code", {
  res <- shock_run(S = 2000)
  png_file <- tempfile(fileext = ".png")
  expect_true(app_fn("app_save_plot")(res, png_file, "png"))
  expect_identical(readBin(png_file, "raw", 8), as.raw(c(0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a)))
  if (capabilities("cairo")) {
    svg_file <- tempfile(fileext = ".svg")
    app_fn("app_save_plot")(res, svg_file, "svg")
    expect_match(paste(readLines(svg_file), collapse = ""), "<svg")
  }
  html <- tempfile(fileext = ".html")
  app_fn("app_report")(res, html)
  page <- paste(readLines(html), collapse = "\n")
  b10 <- app_fn("format_num")(app_tables(res)$life$estimate[2])
  expect_match(page, sprintf("<td>B10</td><td>0.1</td><td>%s</td>", b10), fixed = TRUE)
  expect_match(page, "data:image/png;base64,iVBORw0KGgo", fixed = TRUE)
  expect_match(page, "fit &lt;- mrr(Surv(distance, status) ~ 1", fixed = TRUE)
  # base64 by hand: "Man" is TWFu, "Ma" TWE=, "M" TQ==
  b64 <- app_fn("base64")
  expect_identical(c(b64(charToRaw("Man")), b64(charToRaw("Ma")), b64(charToRaw("M"))),
                   c("TWFu", "TWE=", "TQ=="))
})

test_that("planning: plan_test() and Weibayes of the data as called directly", {
  res <- shock_run(S = 2000)
  pl <- app_fn("app_plan")(0.9, time = 10000, conf = 0.9, beta = 2, failures = 1, units = 12, result = res)
  expect_length(pl$errors, 0)
  expect_identical(pl$env$plan, plan_test(0.9, time = 10000, conf = 0.9, beta = 2, failures = 1, units = 12))
  expect_identical(coef(pl$env$wb), coef(weibayes(Surv(distance, status) ~ 1, data = shock_absorber, beta = 2)))
  bad <- app_fn("app_plan")(1.5, time = 10000, units = 12)
  expect_match(bad$errors$plan, "reliability")
})

test_that("the planning tab's code runs in a fresh session and gives the page's numbers", {
  src <- app_source(text = fs_text(), file_name = "units.csv")
  res <- app_run(app_settings(time = "km", status = "state"), src, app_read(src)$data)
  pl <- app_fn("app_plan")(0.9, time = 10000, conf = 0.9, beta = 2, failures = 1, units = 12, result = res)
  expect_length(pl$errors, 0)
  script <- tempfile(fileext = ".R")
  writeLines(c(pl$code, "cat(format(c(unlist(plan), coef(wb)), digits = 17), sep = \"\\n\")"), script)
  out <- system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", shQuote(script)), stdout = TRUE,
                 stderr = FALSE, env = paste0("R_LIBS=", paste(.libPaths(), collapse = .Platform$path.sep)))
  expect_null(attr(out, "status"))
  expect_equal(as.numeric(out), unname(c(unlist(pl$env$plan), coef(pl$env$wb))), tolerance = 1e-12)
  # the independent reference: Weibayes of the bundled units at beta = 2
  expect_equal(unname(coef(pl$env$wb)), unname(coef(weibayes(Surv(distance, status) ~ 1,
                                                              data = shock_absorber, beta = 2))))
})

test_that("run_app() names shiny where it is missing", {
  local_mocked_bindings(has_package = function(pkg) FALSE)
  expect_error(run_app(), "needs the package shiny")
})
