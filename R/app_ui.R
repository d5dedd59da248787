# The analysis page: shiny inputs and outputs wired to the functions of
# R/app_logic.R, which do all the work.

#' Analyse life data in the browser
#'
#' Starts a page, served on this machine, for a life-data analysis without
#' writing R: load a CSV file, paste cells from a spreadsheet or take a
#' bundled data set; pick the columns of the times and the status (1/0,
#' F/S, failed/suspended, or a failure-mode column), and optionally of
#' counts, groups, inspection intervals or entry ages; choose the
#' distribution (or compare them all), the method (rank regression either
#' way, or maximum likelihood) and the bounds (pivotal, likelihood ratio or
#' Fisher). The page shows the probability plot with its band, the
#' parameters, B-lives and reliabilities with their bounds and the goodness
#' of fit; its planning tab runs [plan_test()] and [weibayes()]. Problems in
#' the data are listed next to the rows they are in. A failure-mode column
#' is analysed as competing modes ([modes_fit]): each mode's fit, and the
#' system's line with its band and its B-lives and reliabilities with
#' bounds; or, chosen so, one mode or a failure by any mode. "Compare all"
#' with groups shows the table of every group and a grid for each.
#'
#' Everything the page shows comes from R code it writes and runs: the
#' "Code and export" tab shows that code and downloads it, with the plot
#' (PNG or SVG), the tables (CSV) and a short HTML report, so a result can
#' be checked and run again in R.
#'
#' @param port The TCP port the page is served on; `NULL` for a free one.
#' @param host The address it listens on: `"127.0.0.1"`, this machine only.
#' @param launch.browser Whether to open the page in the browser.
#' @return `run_app()` does not return until the page is closed;
#'   `app_object()` returns the shiny app object.
#' @md
#' @examples
#' if (interactive() && requireNamespace("shiny", quietly = TRUE)) run_app()
#' @export
run_app <- function(port = NULL, host = "127.0.0.1", launch.browser = interactive()) {
  need_shiny()
  shiny::runApp(app_object(), port = port, host = host, launch.browser = launch.browser)
}

#' @rdname run_app
#' @export
app_object <- function() {
  need_shiny()
  shiny::shinyApp(app_page(), app_server)
}

has_package <- function(pkg) requireNamespace(pkg, quietly = TRUE)

need_shiny <- function() {
  if (!has_package("shiny")) {
    stop("the analysis page needs the package shiny: install.packages(\"shiny\")", call. = FALSE)
  }
}

# The families offered: every family of the table, by its label, and "all".
app_families <- function() {
  d <- family_names()
  labels <- vapply(d, function(x) sentence_case(family_of(x)$label), "")
  c(stats::setNames(d, labels), "Compare all" = "all")
}

app_page <- function() {
  none <- c("(none)" = "")
  col <- function(id, label) shiny::selectInput(id, label, none)
  sidebar <- shiny::sidebarPanel(
    width = 3,
    shiny::h4("Data"),
    shiny::radioButtons("source", NULL, c("Example" = "example", "Upload a CSV file" = "upload",
                                          "Paste from a spreadsheet" = "paste"), inline = FALSE),
    shiny::conditionalPanel("input.source == 'example'",
                            shiny::selectInput("example", "Data set", names(app_examples()))),
    shiny::conditionalPanel("input.source == 'upload'",
                            shiny::fileInput("upload", NULL, accept = c(".csv", ".txt", ".tsv"))),
    shiny::conditionalPanel("input.source == 'paste'",
                            shiny::textAreaInput("paste", NULL, rows = 6,
                                                 placeholder = "time\tstatus\n6700\tF\n6950\tS")),
    shiny::conditionalPanel("input.source != 'example'",
                            shiny::selectInput("sep", "Separator", c("Detect" = "auto", "Comma" = ",",
                                                                   "Semicolon (decimal comma)" = ";",
                                                                   "Tab" = "\t"))),
    col("time", "Time"),
    shiny::radioButtons("status_kind", "Status", c("1/0, F/S, failed/suspended" = "status",
                                                  "Failure-mode column" = "mode",
                                                  "Every unit failed" = "none")),
    col("status", "Status column"),
    shiny::conditionalPanel("input.status_kind == 'mode'",
                            shiny::selectInput("mode", "Modes analysed", mode_choices())),
    shiny::tags$details(
      shiny::tags$summary("Counts, groups, intervals, entry ages",
                          style = "display: list-item; cursor: pointer; margin-bottom: 10px"),
      col("count", "Counts (units per row)"),
      col("group", "Groups (overlaid)"),
      col("lower", "Interval: lower (inspection before)"),
      col("upper", "Interval: upper (inspection after)"),
      col("entry", "Entry age (observed from)")),
    shiny::checkboxInput("drop", "Leave out rows with problems"),
    shiny::h4("Analysis"),
    shiny::selectInput("dist", "Distribution", app_families()),
    shiny::radioButtons("method", "Method", c("Rank regression, X on Y" = "mrr_xy",
                                             "Rank regression, Y on X" = "mrr_yx",
                                             "Maximum likelihood" = "ml")),
    shiny::numericInput("conf", "Confidence level", 0.9, min = 0.5, max = 0.999, step = 0.05),
    shiny::selectInput("bounds", "Bounds", c("Pivotal" = "pivotal")),
    shiny::textInput("blives", "B-lives (%)", "1, 10, 50"),
    shiny::textInput("times", "Reliability at times", ""),
    shiny::conditionalPanel("input.method != 'ml'",
                            shiny::numericInput("seed", "Seed (pivotal)", 2024, step = 1),
                            shiny::numericInput("S", "Samples (pivotal)", 10000, min = 1000, step = 1000))
  )
  table <- function(id) shiny::tableOutput(id)
  main <- shiny::mainPanel(
    width = 9,
    shiny::tabsetPanel(
      id = "tabs",
      shiny::tabPanel("Analysis",
                      shiny::uiOutput("errors"),
                      shiny::h4(shiny::textOutput("headline")),
                      shiny::uiOutput("plot_label"),
                      shiny::plotOutput("plot", height = "auto"),
                      shiny::uiOutput("more_plots"),
                      shiny::conditionalPanel(
                        "input.dist != 'all'",
                        shiny::conditionalPanel(
                          "input.status_kind == 'mode' && input.mode == '(competing)'",
                          shiny::helpText(paste("Each failure mode is fitted with the other modes' failures as",
                                                "suspensions; the B-lives and reliabilities are the system's,",
                                                "all modes acting."))),
                        shiny::fluidRow(
                          shiny::column(6, shiny::h4("Parameters"), table("params"),
                                        shiny::h4("Goodness of fit"), table("gof")),
                          shiny::column(6, shiny::h4("B-lives"), table("life"),
                                        shiny::conditionalPanel(
                                          "input.times != ''", shiny::h4("Reliability"), table("rel"),
                                          shiny::conditionalPanel(
                                            "input.method != 'ml'",
                                            shiny::helpText("Bounds on reliability come from maximum likelihood.")))))),
                      shiny::conditionalPanel(
                        "input.dist == 'all'",
                        shiny::h4("The families, best first (by AICc, or by the P-value of the fit for rank regression)"),
                        shiny::div(style = "overflow-x: auto", table("compare")),
                        shiny::uiOutput("compare_notes"))),
      shiny::tabPanel("Data",
                      shiny::uiOutput("data_message"),
                      table("data_table")),
      shiny::tabPanel("Planning",
                      shiny::fluidRow(
                        shiny::column(3, shiny::numericInput("plan_r", "Reliability to show", 0.9, 0.01, 0.9999, 0.01)),
                        shiny::column(3, shiny::numericInput("plan_time", "Mission time", 10000)),
                        shiny::column(3, shiny::numericInput("plan_beta", "Weibull shape (assumed)", 2, 0.1, 20, 0.1)),
                        shiny::column(3, shiny::numericInput("plan_failures", "Failures allowed", 0, 0, 50, 1))),
                      shiny::fluidRow(
                        shiny::column(3, shiny::radioButtons("plan_solve", "Solve for",
                                                             c("Test time (units given)" = "units",
                                                               "Units (test time given)" = "test_time"))),
                        shiny::column(3, shiny::numericInput("plan_value", "Units, or test time", 10))),
                      shiny::uiOutput("plan_errors"),
                      table("plan_table"),
                      shiny::fluidRow(shiny::column(6, shiny::plotOutput("plan_plot")),
                                      shiny::column(6, shiny::plotOutput("wb_plot"))),
                      shiny::verbatimTextOutput("plan_code")),
      shiny::tabPanel("Code and export",
                      shiny::downloadButton("dl_code", "R code"),
                      shiny::downloadButton("dl_report", "HTML report"),
                      shiny::downloadButton("dl_png", "Plot (PNG)"),
                      shiny::downloadButton("dl_svg", "Plot (SVG)"),
                      shiny::uiOutput("plot_which_ui"),
                      shiny::selectInput("csv_which", "Table", c("B-lives" = "life", "Parameters" = "params",
                                                                 "Reliability" = "rel", "Goodness of fit" = "gof",
                                                                 "Comparison" = "compare")),
                      shiny::downloadButton("dl_csv", "Table (CSV)"),
                      shiny::verbatimTextOutput("code"))
    )
  )
  shiny::fluidPage(shiny::titlePanel("mrrlife: life-data analysis"), shiny::sidebarLayout(sidebar, main))
}

# The choices of the failure modes: all of them competing (each mode's fit
# and the system's), a failure by any mode, or one mode.
mode_choices <- function(modes = character()) {
  c("All modes, competing" = "(competing)", "Any mode, as one failure" = "(any)",
    stats::setNames(modes, modes))
}

# A guess of the columns of new data: the example's own, or a status
# column (named like one, else the first whose values are all status
# codes, else the first of words beside a suspension code and no failure
# code: failure modes) and the first other numeric column as the time.
# Without a status column found, the page asks for one rather than take
# every unit as failed.
app_guess <- function(data, example = NULL) {
  if (!is.null(example)) return(c(example, list(status_kind = "status")))
  codes <- function(v) {
    x <- unique(tolower(trimws(as.character(v[!is.na(v)]))))
    if (is.logical(v)) "status" else if (!length(x)) "" else if (all(x %in% c(failure_codes, censoring_codes))) "status"
    else if (!is.numeric(v) && any(x %in% censoring_codes) && !any(x %in% failure_codes)) "mode" else ""
  }
  kind <- vapply(data, codes, "")
  named <- grepl("^(status|state|event|censor|cens|fs|f_s|failed|fail)", names(data), ignore.case = TRUE)
  st <- c(names(data)[named], names(data)[kind == "status"], names(data)[kind == "mode"])[1L]
  num <- names(data)[vapply(data, is.numeric, logical(1))]
  # a column named as the status with codes it does not know stays a status, its rows shown as problems
  list(time = setdiff(num, st)[1L], status = st,
       status_kind = if (!is.na(st) && kind[[st]] == "mode") "mode" else "status")
}

app_server <- function(input, output, session) {
  safe <- function(expr) tryCatch(expr, error = function(e) structure(conditionMessage(e), class = "app_error"))
  failed <- function(x) inherits(x, "app_error")

  source <- shiny::reactive({
    safe(switch(input$source,
      example = app_source(dataset = input$example),
      upload = {
        shiny::req(input$upload)
        app_source(text = app_file_text(input$upload$datapath, input$upload$name),
                   file_name = input$upload$name, sep = input$sep)
      },
      paste = {
        shiny::req(nzchar(trimws(input$paste)))
        app_source(text = input$paste, sep = input$sep)
      }))
  })
  read <- shiny::reactive({
    src <- source()
    if (failed(src)) list(data = NULL, message = unclass(src)) else app_read(src)
  })
  shiny::observeEvent(read(), {
    d <- read()$data
    if (is.null(d)) return()
    g <- app_guess(d, if (input$source == "example") app_examples()[[input$example]])
    choices <- c("(none)" = "", names(d))
    for (id in c("time", "status", "count", "group", "lower", "upper", "entry")) {
      sel <- g[[id]]
      shiny::updateSelectInput(session, id, choices = choices, selected = if (is.null(sel) || is.na(sel)) "" else sel)
    }
    shiny::updateRadioButtons(session, "status_kind", selected = g$status_kind)
    if (!is.null(g$method)) shiny::updateRadioButtons(session, "method", selected = g$method)
    if (!is.null(g$dist)) shiny::updateSelectInput(session, "dist", selected = g$dist)
  })
  shiny::observeEvent(input$method, {
    ch <- if (input$method == "ml") c("Likelihood ratio" = "lr", "Fisher matrix" = "fisher") else c("Pivotal" = "pivotal")
    shiny::updateSelectInput(session, "bounds", choices = ch)
  })
  shiny::observeEvent(list(input$status, input$status_kind, read()), {
    d <- read()$data
    if (input$status_kind != "mode" || is.null(d) || !input$status %in% names(d)) return()
    v <- unique(as.character(d[[input$status]]))
    v <- v[!is.na(v) & !tolower(trimws(v)) %in% censoring_codes]
    sel <- if (input$mode %in% c("(competing)", "(any)", v)) input$mode else "(competing)"
    shiny::updateSelectInput(session, "mode", choices = mode_choices(sort(v)), selected = sel)
  })
  settings <- shiny::reactive({
    bounds <- input$bounds
    if ((input$method == "ml") == (bounds == "pivotal")) bounds <- NULL   # not yet updated
    safe(app_settings(time = input$time, status = input$status, status_kind = input$status_kind,
                      mode = input$mode, count = input$count, group = input$group,
                      lower = input$lower, upper = input$upper, entry = input$entry,
                      dist = input$dist, method = input$method, conf = input$conf, bounds = bounds,
                      p = app_numbers(input$blives, "B-lives") / 100,
                      times = app_numbers(input$times, "Times"), S = input$S, seed = input$seed,
                      drop = input$drop))
  })
  result <- shiny::reactive({
    d <- read()$data
    s <- settings()
    shiny::req(!is.null(d))
    if (failed(s)) return(s)
    shiny::withProgress(message = "Fitting", app_run(s, source(), d))
  })
  ok <- shiny::reactive({
    r <- result()
    shiny::req(!failed(r))
    r
  })
  tables <- shiny::reactive(app_tables(ok()))
  shiny::exportTestValues(life = tables()$life, params = tables()$params, rel = tables()$rel,
                          compare = tables()$compare, draws = names(ok()$draw), code = app_code(ok()))

  output$data_message <- shiny::renderUI({
    r <- read()
    if (!is.null(r$message)) return(shiny::div(class = "alert alert-danger", r$message))
    res <- result()
    n <- if (failed(res)) 0L else sum(!is.na(res$problems$row))
    shiny::p(sprintf("%d rows, %d columns%s", nrow(r$data), ncol(r$data),
                     if (n) sprintf("; %d problems, shown beside their rows", n) else ""))
  })
  output$data_table <- shiny::renderTable({
    d <- read()$data
    shiny::req(!is.null(d))
    res <- result()
    pr <- if (failed(res)) no_problems() else res$problems
    utils::head(app_data_view(d, pr), 500L)
  }, na = "")
  output$errors <- shiny::renderUI({
    if (!is.null(read()$message)) return(shiny::div(class = "alert alert-danger", read()$message))
    r <- result()
    msgs <- if (failed(r)) unclass(r) else app_messages(r)
    if (!length(msgs)) return(NULL)
    if (!failed(r) && nrow(r$problems)) {
      pr <- r$problems
      msgs <- c(msgs, sprintf("%s%s: %s", ifelse(is.na(pr$row), "", paste0("row ", pr$row, ", ")),
                              pr$column, pr$problem))
    }
    shiny::div(class = "alert alert-warning", lapply(utils::head(msgs, 20L), shiny::p))
  })
  output$headline <- shiny::renderText(app_headline(ok()))
  # the grid of every family needs room
  plot_height <- function() if (identical(input$dist, "all")) 900 else 560
  output$plot <- shiny::renderPlot(app_draw(ok()), res = 96, height = plot_height)
  # the grids of the groups after the first, each under its group
  more <- shiny::reactive(setdiff(names(ok()$draw), "plot"))
  output$plot_label <- shiny::renderUI({
    label <- ok()$labels$plot
    if (!is.null(label)) shiny::h4(label)
  })
  output$more_plots <- shiny::renderUI({
    lapply(more(), function(w) {
      shiny::tagList(shiny::h4(ok()$labels[[w]]), shiny::plotOutput(w, height = "auto"))
    })
  })
  shiny::observe({
    for (w in more()) local({
      which <- w
      output[[which]] <- shiny::renderPlot(app_draw(ok(), which), res = 96, height = plot_height)
    })
  })
  output$plot_which_ui <- shiny::renderUI({
    draws <- names(ok()$draw)
    if (length(draws) < 2L) return(NULL)
    labels <- vapply(draws, function(w) if (is.null(ok()$labels[[w]])) w else ok()$labels[[w]], "")
    shiny::selectInput("plot_which", "Plot exported", stats::setNames(draws, labels))
  })
  plot_which <- function() {
    w <- input$plot_which
    if (is.null(w) || !w %in% names(ok()$draw)) "plot" else w
  }
  compare_view <- shiny::reactive({
    t <- tables()$compare
    shiny::req(!is.null(t))
    app_compare_view(t, ok()$settings$group)
  })
  output$compare <- shiny::renderTable(app_format(compare_view()$table), na = "")
  output$compare_notes <- shiny::renderUI({
    n <- compare_view()$notes
    if (length(n)) shiny::div(class = "small", lapply(n, shiny::p))
  })
  # the tables offered for the CSV are those of the result
  shiny::observe({
    have <- names(tables())
    ch <- c("B-lives" = "life", "Parameters" = "params", "Reliability" = "rel", "Goodness of fit" = "gof",
            "Comparison" = "compare")
    ch <- ch[ch %in% have]
    sel <- shiny::isolate(input$csv_which)
    shiny::updateSelectInput(session, "csv_which", choices = ch,
                             selected = if (!is.null(sel) && sel %in% ch) sel else ch[1L])
  })
  for (nm in c("params", "life", "rel", "gof")) local({
    n <- nm
    output[[n]] <- shiny::renderTable({
      t <- tables()[[n]]
      shiny::req(!is.null(t))
      app_format(t)
    }, na = "")
  })
  output$code <- shiny::renderText(paste(app_code(ok()), collapse = "\n"))

  plan <- shiny::reactive({
    r <- result()
    solve <- stats::setNames(list(input$plan_value), input$plan_solve)
    safe(do.call(app_plan, c(list(reliability = input$plan_r, time = input$plan_time, conf = input$conf,
                                  beta = input$plan_beta, failures = input$plan_failures),
                             solve, list(result = if (!failed(r)) r))))
  })
  output$plan_errors <- shiny::renderUI({
    p <- plan()
    msgs <- if (failed(p)) unclass(p) else unlist(p$errors)
    if (length(msgs)) shiny::div(class = "alert alert-warning", lapply(msgs, shiny::p))
  })
  output$plan_table <- shiny::renderTable({
    p <- plan()
    shiny::req(!failed(p), !is.null(p$env$plan))
    app_format(as.data.frame(unclass(p$env$plan)))
  })
  output$plan_plot <- shiny::renderPlot({
    p <- plan()
    shiny::req(!failed(p))
    app_draw(p, "plan")
  })
  output$wb_plot <- shiny::renderPlot({
    p <- plan()
    shiny::req(!failed(p), !is.null(p$draw$weibayes))
    app_draw(p, "weibayes")
  })
  output$plan_code <- shiny::renderText({
    p <- plan()
    shiny::req(!failed(p))
    paste(c(p$code, unlist(p$draw)), collapse = "\n")
  })

  output$dl_code <- shiny::downloadHandler("mrrlife-analysis.R", function(file) writeLines(app_code(ok()), file))
  output$dl_report <- shiny::downloadHandler("mrrlife-report.html", function(file) app_report(ok(), file))
  output$dl_png <- shiny::downloadHandler("mrrlife-plot.png",
                                          function(file) app_save_plot(ok(), file, "png", which = plot_which()))
  output$dl_svg <- shiny::downloadHandler("mrrlife-plot.svg",
                                          function(file) app_save_plot(ok(), file, "svg", which = plot_which()))
  output$dl_csv <- shiny::downloadHandler(function() sprintf("mrrlife-%s.csv", input$csv_which), function(file) {
    t <- tables()[[input$csv_which]]
    utils::write.csv(if (is.null(t)) data.frame() else t, file, row.names = FALSE)
  })
  # the links work from every tab
  for (id in c("dl_code", "dl_report", "dl_png", "dl_svg", "dl_csv")) {
    shiny::outputOptions(output, id, suspendWhenHidden = FALSE)
  }
}
