# The analysis page's logic, free of shiny: reading and checking the data,
# writing the R code of an analysis, running that code, and the tables,
# plots and report drawn from its results. The page (R/app_ui.R) only
# wires these to its inputs and outputs, so everything it shows comes from
# code a user can read, download and run again.

# ---- data -----------------------------------------------------------------

# The bundled data sets offered as examples, with the columns to start from.
app_examples <- function() {
  list(
    shock_absorber = list(time = "distance", status = "status"),
    alloy_fatigue = list(time = "cycles", status = "status"),
    inspection_intervals = list(lower = "lower", upper = "upper", count = "failures",
                                method = "ml", dist = "exponential")
  )
}

# A source of data: a bundled data set by name, or the text of a CSV file
# or of cells pasted from a spreadsheet. `sep` "auto" takes a tab where
# the first line has one, else the semicolon where it outnumbers the comma
# (then with the decimal comma, as such files have it), else the comma.
app_source <- function(dataset = NULL, text = NULL, file_name = NULL, sep = "auto") {
  if (!is.null(dataset)) {
    if (!dataset %in% names(app_examples())) {
      stop(sprintf("`dataset` must be one of %s", toString(names(app_examples()))), call. = FALSE)
    }
    return(list(kind = "dataset", name = dataset))
  }
  if (!is.character(text) || length(text) != 1L || is.na(text)) {
    stop("`text` must be one string, the contents of the file", call. = FALSE)
  }
  text <- gsub("\r\n?", "\n", text)
  if (sep == "auto") {
    first <- sub("\n.*", "", sub("^\n+", "", text))
    count <- function(ch) lengths(regmatches(first, gregexpr(ch, first, fixed = TRUE)))
    sep <- if (count("\t") > 0L) "\t" else if (count(";") > count(",")) ";" else ","
  }
  if (!sep %in% c(",", ";", "\t", " ")) stop("`sep` must be \"auto\", \",\", \";\", \"\\t\" or \" \"", call. = FALSE)
  list(kind = "text", text = text, sep = sep, file_name = file_name)
}

# The text of an uploaded file: UTF-8 (a byte-order mark dropped), or
# Latin-1 made UTF-8, as spreadsheets on some systems write it; a file of
# binary data (a workbook, an image) is refused, naming it.
app_file_text <- function(path, name = basename(path)) {
  bytes <- readBin(path, "raw", file.info(path)$size)
  if (any(bytes == as.raw(0L))) {
    stop(sprintf("%s is not a text file: save the sheet as CSV (comma or semicolon) or tab-separated text", name),
         call. = FALSE)
  }
  if (length(bytes) >= 3L && identical(bytes[1:3], as.raw(c(0xef, 0xbb, 0xbf)))) bytes <- bytes[-(1:3)]
  text <- rawToChar(bytes)
  if (!validUTF8(text)) text <- iconv(text, "latin1", "UTF-8")
  Encoding(text) <- "UTF-8"
  text
}

# The R code that makes the data frame `d` of a source.
app_data_code <- function(source) {
  if (source$kind == "dataset") return(sprintf("d <- %s", source$name))
  sep <- if (source$sep == "\t") "\\t" else source$sep
  dec <- if (source$sep == ";") ", dec = \",\"" else ""
  # a raw string holds the text as it came; its delimiter is one the text lacks
  dash <- "-"
  while (grepl(paste0(")", dash, "\""), source$text, fixed = TRUE)) dash <- paste0(dash, "-")
  c(if (!is.null(source$file_name)) sprintf("# the data of %s", gsub("[\r\n]", " ", source$file_name)),
    sprintf("d <- read.table(header = TRUE, sep = \"%s\"%s, na.strings = c(\"\", \"NA\"),", sep, dec),
    sprintf("                strip.white = TRUE, check.names = TRUE, text = r\"%s(", dash),
    source$text,
    sprintf(")%s\")", dash))
}

# The data of a source: list(data, message), `data` NULL and `message`
# saying why where the text is not a table.
app_read <- function(source) {
  app_read_code(paste(app_data_code(source), collapse = "\n"))
}

# The environment the page's code runs in: what a fresh session with
# mrrlife attached sees (the exports of mrrlife and of R's default
# packages), and not the user's workspace, whose objects could otherwise
# stand in for a step that failed.
app_env <- function() {
  top <- new.env(parent = baseenv())
  for (p in c("methods", "utils", "grDevices", "graphics", "stats", "mrrlife")) {
    for (n in getNamespaceExports(p)) assign(n, getExportedValue(p, n), envir = top)
  }
  data <- getNamespaceInfo("mrrlife", "lazydata")
  for (n in names(app_examples())) assign(n, get(n, envir = data), envir = top)
  new.env(parent = top)
}

app_read_code <- function(code) {
  env <- app_env()
  msg <- tryCatch({
    eval(parse(text = code), env)
    NULL
  }, error = function(e) conditionMessage(e), warning = function(w) conditionMessage(w))
  d <- env$d
  if (is.null(msg) && (!is.data.frame(d) || !nrow(d))) msg <- "no rows of data"
  if (is.null(msg) && ncol(d) < 1L) msg <- "no columns"
  if (!is.null(msg)) {
    return(list(data = NULL, message = paste("The data could not be read as a table:", msg)))
  }
  list(data = d, message = NULL)
}

# ---- settings ---------------------------------------------------------------

# The settings of one analysis. `time` (or `lower` and `upper` for
# inspection intervals) and the other columns are names of the data;
# `status_kind` is "status" (1/0 or the codes F/S, failed/suspended, ...),
# "mode" (a failure-mode column: `mode` "(competing)", the default, for
# every mode competing and the system they make, "(any)" for a failure by
# any mode, or the one mode analysed) or "none" (every unit failed). `dist` is a family of the table or "all";
# `method` "mrr_xy", "mrr_yx" or "ml"; `bounds` "pivotal" (rank
# regression), "lr" or "fisher" (maximum likelihood).
app_settings <- function(time = NULL, status = NULL, status_kind = "status", mode = NULL,
                         count = NULL, group = NULL, lower = NULL, upper = NULL, entry = NULL,
                         dist = "weibull", method = "mrr_xy", conf = 0.9, bounds = NULL,
                         p = c(0.01, 0.1, 0.5), times = NULL, S = 10000, seed = 2024,
                         drop = FALSE) {
  blank <- function(x) if (is.null(x) || !length(x) || is.na(x[1L]) || !nzchar(x[1L])) NULL else x
  method <- match.arg(method, c("mrr_xy", "mrr_yx", "ml"))
  if (!identical(dist, "all") && method != "ml") {
    refuse_theta_family(family_of(dist), "Rank regression")
  } else if (!identical(dist, "all")) family_of(dist)
  status_kind <- match.arg(status_kind, c("status", "mode", "none"))
  if (is.null(bounds)) bounds <- if (method == "ml") "lr" else "pivotal"
  bounds <- match.arg(bounds, c("pivotal", "lr", "fisher"))
  if ((method == "ml") == (bounds == "pivotal")) {
    stop(if (method == "ml") "pivotal bounds are for rank-regression fits; choose \"lr\" or \"fisher\""
         else "rank-regression fits have pivotal bounds; \"lr\" and \"fisher\" are for maximum likelihood",
         call. = FALSE)
  }
  if (!is.numeric(conf) || length(conf) != 1L || is.na(conf) || conf <= 0 || conf >= 1) {
    stop("the confidence level is a fraction between 0 and 1: 0.9 for 90 %", call. = FALSE)
  }
  p <- sort(unique(p))
  if (!length(p) || any(!is.finite(p) | p <= 0 | p >= 1)) stop("`p`: unreliabilities between 0 and 1", call. = FALSE)
  if (length(times) && any(!is.finite(times))) stop("`times`: finite times", call. = FALSE)
  interval <- !is.null(blank(lower)) || !is.null(blank(upper))
  if (interval && (is.null(blank(lower)) || is.null(blank(upper)))) {
    stop("inspection intervals need both a lower and an upper column", call. = FALSE)
  }
  if (!interval && is.null(blank(time))) stop("choose the column of the times", call. = FALSE)
  mode <- blank(mode)
  competing <- status_kind == "mode" && (is.null(mode) || mode == "(competing)")
  if (competing) {
    check_competing(dist, interval, blank(group), blank(count), blank(entry))
    mode <- "(competing)"
  }
  list(time = blank(time), status = blank(status), status_kind = status_kind, mode = mode,
       competing = competing,
       count = blank(count), group = blank(group), lower = blank(lower), upper = blank(upper),
       entry = blank(entry), dist = dist, method = method, conf = conf, bounds = bounds,
       p = p, times = if (length(times)) sort(unique(times)), S = S, seed = seed,
       drop = isTRUE(drop), interval = interval)
}

# What an analysis of competing failure modes takes: one population of
# exact lives or suspensions, one family of location-scale form.
check_competing <- function(dist, interval, group, count, entry) {
  why <- if (identical(dist, "all")) {
    "\"compare all\" takes one kind of failure"
  } else if (isTRUE(family_of(dist)$theta)) {
    sprintf("the modes are fitted in the location-scale families (%s); the %s family has none",
            paste0("\"", location_scale_names(), "\"", collapse = ", "), family_of(dist)$label)
  } else if (interval) {
    "inspection intervals are not fitted by mode"
  } else if (!is.null(group)) {
    "the modes are fitted to one population, without groups"
  } else if (!is.null(count)) {
    "the fits of the modes take one row per unit, without counts"
  } else if (!is.null(entry)) {
    "the fits of the modes take no entry ages"
  }
  if (!is.null(why)) {
    stop(sprintf("Competing failure modes: %s; choose one mode, or \"any mode\", to analyse one kind of failure",
                 why), call. = FALSE)
  }
}

# Numbers typed into a text box ("0.01, 0.1 0.5"): a numeric vector, NULL
# where the box is empty, an error naming `what` for anything else.
app_numbers <- function(text, what) {
  parts <- strsplit(trimws(if (is.null(text)) "" else text), "[,; \t]+")[[1L]]
  parts <- parts[nzchar(parts)]
  if (!length(parts)) return(NULL)
  x <- suppressWarnings(as.numeric(parts))
  if (anyNA(x)) stop(sprintf("%s: \"%s\" is not a number", what, parts[is.na(x)][1L]), call. = FALSE)
  x
}

# ---- checks -----------------------------------------------------------------

# The problems of the data for these settings: a data frame with the
# `row` of the data, the `column`, its `value` and the `problem`.
app_problems <- function(data, s) {
  out <- list()
  add <- function(rows, column, problem) {
    if (length(rows)) {
      out[[length(out) + 1L]] <<- data.frame(row = rows, column = column,
                                             value = as.character(data[[column]][rows]),
                                             problem = problem, stringsAsFactors = FALSE)
    }
  }
  columns <- unlist(s[c("time", "status", "count", "group", "lower", "upper", "entry")])
  missing_cols <- setdiff(columns, names(data))
  if (length(missing_cols)) {
    return(data.frame(row = NA_integer_, column = missing_cols, value = NA_character_,
                      problem = "no such column in the data", stringsAsFactors = FALSE))
  }
  positive <- identical(s$dist, "all") || family_positive(s$dist)
  number <- function(column, what, allow_na = FALSE) {
    v <- data[[column]]
    x <- suppressWarnings(as.numeric(as.character(v)))
    if (!allow_na) add(which(is.na(v)), column, "missing value")
    add(which(!is.na(v) & is.na(x)), column, sprintf("not a number (%s)", what))
    add(which(!is.na(x) & !is.finite(x)), column, sprintf("not a finite number (%s)", what))
    if (positive) {
      add(which(is.finite(x) & x < 0), column, sprintf("negative %s", what))
      if (what == "time" && !s$interval) add(which(is.finite(x) & x == 0), column, "a life of zero on a log scale")
    }
    x
  }
  if (s$interval) {
    lo <- number(s$lower, "lower bound", allow_na = TRUE)
    up <- number(s$upper, "upper bound", allow_na = TRUE)
    add(which(is.na(data[[s$lower]]) & is.na(data[[s$upper]])), s$lower, "both bounds missing")
    add(which(lo > up), s$lower, "lower bound above the upper one")
  } else {
    x <- number(s$time, "time")
    if (!is.null(s$entry)) {
      e <- number(s$entry, "entry age")
      add(which(e >= x), s$entry, "entry at or after the end of the unit's time")
    }
  }
  if (!is.null(s$status) && s$status_kind != "none") {
    v <- data[[s$status]]
    add(which(is.na(v)), s$status, if (s$status_kind == "mode") "missing mode: write S for a unit that did not fail"
                                   else "missing status")
    if (s$status_kind == "status") {
      known <- is.logical(v) | tolower(trimws(as.character(v))) %in% c(failure_codes, censoring_codes)
      add(which(!is.na(v) & !known), s$status, paste(
        "unknown status code: use 1/0, F/S, failed/suspended, or choose a failure-mode column"))
    } else if (isTRUE(s$competing) && all(tolower(trimws(as.character(v[!is.na(v)]))) %in%
                                          c(failure_codes, censoring_codes))) {
      add(NA_integer_, s$status, "the column holds status codes, not failure modes: choose \"1/0, F/S\" for it")
    } else if (!is.null(s$mode) && !s$mode %in% c("(any)", "(competing)") && !s$mode %in% as.character(v)) {
      add(NA_integer_, s$status, sprintf("no unit has the mode \"%s\"", s$mode))
    }
  } else if (s$status_kind != "none" && !s$interval) {
    out[[length(out) + 1L]] <- data.frame(row = NA_integer_, column = "(status)", value = NA_character_,
                                          problem = "choose the status column, or \"every unit failed\"",
                                          stringsAsFactors = FALSE)
  }
  if (!is.null(s$count)) {
    n <- number(s$count, "count")
    add(which(is.finite(n) & (n <= 0 | n != round(n))), s$count, "a count must be a whole number above 0")
  }
  if (!is.null(s$group)) add(which(is.na(data[[s$group]])), s$group, "missing group")
  if (!length(out)) return(no_problems())
  res <- do.call(rbind, out)
  res[order(res$row, res$column), , drop = FALSE]
}

no_problems <- function() {
  data.frame(row = integer(), column = character(), value = character(), problem = character(),
             stringsAsFactors = FALSE)
}

# The data with the problems of each row beside it (first column), for the
# page's table; rows with problems first.
app_data_view <- function(data, problems) {
  rows <- problems[!is.na(problems$row), , drop = FALSE]
  note <- character(nrow(data))
  for (i in seq_len(nrow(rows))) {
    r <- rows$row[i]
    note[r] <- paste0(if (nzchar(note[r])) paste0(note[r], "; "), rows$column[i], ": ", rows$problem[i])
  }
  view <- cbind(data.frame(row = seq_len(nrow(data)), problem = note, stringsAsFactors = FALSE), data)
  view[order(!nzchar(note), view$row), , drop = FALSE]
}

# ---- the code of an analysis ----------------------------------------------

# The response and formula of the settings, as code.
app_formula <- function(s, data) {
  nm <- function(x) deparse(as.name(x), backtick = TRUE)
  time <- if (!s$interval) nm(s$time)
  status <- if (!is.null(s$status) && s$status_kind != "none") {
    if (s$status_kind == "status") {
      nm(s$status)
    } else if (isTRUE(s$competing)) {
      modes_code(s$status, data[[s$status]])
    } else if (is.null(s$mode) || s$mode == "(any)") {
      v <- unique(as.character(data[[s$status]]))
      cens <- v[tolower(trimws(v)) %in% censoring_codes]
      if (length(cens) == 1L) sprintf("%s != %s", nm(s$status), deparse(cens))
      else if (length(cens)) sprintf("!(%s %%in%% %s)", nm(s$status), deparse(cens))
      else sprintf("!is.na(%s)", nm(s$status))
    } else {
      sprintf("%s == %s", nm(s$status), deparse(s$mode))
    }
  }
  lhs <- if (s$interval) {
    sprintf("Surv(%s, %s, type = \"interval2\")", nm(s$lower), nm(s$upper))
  } else {
    sprintf("Surv(%s)", paste(c(if (!is.null(s$entry)) nm(s$entry), time, status), collapse = ", "))
  }
  sprintf("%s ~ %s", lhs, if (is.null(s$group)) "1" else nm(s$group))
}

# A failure-mode column as the fits of competing modes take it: a factor
# whose first level is the suspensions. A column that is one already is
# taken as it is; otherwise the code makes it, with the suspension code of
# the data first ("censored" for several codes, or none).
modes_code <- function(column, v) {
  nm <- deparse(as.name(column), backtick = TRUE)
  cens_code <- function(x) tolower(trimws(x)) %in% censoring_codes
  if (is.factor(v) && nlevels(v) >= 2L && cens_code(levels(v)[1L]) && !any(cens_code(levels(v)[-1L]))) {
    return(nm)
  }
  vals <- unique(as.character(v[!is.na(v)]))
  cens <- vals[cens_code(vals)]
  modes <- if (is.factor(v)) intersect(levels(v), setdiff(vals, cens)) else sort(setdiff(vals, cens))
  if (length(cens) <= 1L) {
    sprintf("factor(%s, levels = %s)", nm, deparse1(c(if (length(cens)) cens else "censored", modes)))
  } else {
    sprintf("factor(ifelse(%s %%in%% %s, \"censored\", %s), levels = %s)", nm, deparse1(cens), nm,
            deparse1(c("censored", modes)))
  }
}

# The groups as the fits order them.
group_levels <- function(g) {
  g <- g[!is.na(g)]
  as.character(if (is.factor(g)) levels(droplevels(g)) else sort(unique(g)))
}

weights_code <- function(s) {
  if (is.null(s$count)) "" else sprintf(", weights = %s", deparse(as.name(s$count), backtick = TRUE))
}

num_code <- function(x) {
  x <- as.double(x)
  if (length(x) == 1L) deparse(x) else sprintf("c(%s)", paste(vapply(x, deparse, ""), collapse = ", "))
}

# The steps of an analysis: each a list of `name`, `code` (a line of R),
# the steps it `needs`, whether it draws (`draw`), and the code to use
# instead (`alt`, which needs the steps `alt_needs`) where its own fails
# or a step it needs failed.
app_steps <- function(s, data) {
  f <- app_formula(s, data)
  ml <- s$method == "ml"
  yx <- s$method == "mrr_yx"
  rank_args <- if (!ml) sprintf(", regress = \"%s\"", if (yx) "y_on_x" else "x_on_y") else ""
  weights <- weights_code(s)
  mc <- sprintf("S = %s, seed = %s", num_code(s$S), num_code(s$seed))
  conf <- num_code(s$conf)
  bargs <- if (ml) sprintf("conf = %s, method = \"%s\"", conf, s$bounds) else sprintf("conf = %s, %s", conf, mc)
  step <- function(name, code, needs = character(), draw = FALSE, alt = NULL, alt_needs = "fit",
                   label = NULL) {
    list(name = name, code = code, needs = needs, draw = draw, alt = alt, alt_needs = alt_needs,
         label = label)
  }
  if (identical(s$dist, "all")) {
    cmp <- step("cmp", sprintf("cmp <- fit_all(%s, data = d, method = \"%s\"%s%s%s)", f, if (ml) "ml" else "mrr",
                               rank_args, weights, if (ml) "" else paste0(", ", mc)))
    if (is.null(s$group)) return(list(cmp, step("plot", "plot(cmp)", "cmp", draw = TRUE)))
    # a grid per group: the first is the page's plot, the others follow it
    g <- group_levels(data[[s$group]])
    grids <- lapply(seq_along(g), function(i) {
      step(if (i == 1L) "plot" else paste0("plot_", i), sprintf("plot(cmp[[%s]])", deparse(g[i])), "cmp",
           draw = TRUE, label = sprintf("%s = %s", s$group, g[i]))
    })
    return(c(list(cmp), grids))
  }
  p <- num_code(s$p)
  times <- num_code(s$times)
  fit_line <- sprintf("fit <- %s(%s, data = d, dist = \"%s\"%s%s)", if (ml) "mlfit" else "mrr",
                      f, s$dist, rank_args, weights)
  if (isTRUE(s$competing)) {
    # one fit per mode, and the system they make: bounds by maximum likelihood only
    return(list(
      step("fit", fit_line),
      step("params", "params <- tidy(fit)", "fit"),
      if (ml) step("params_ci", sprintf("params_ci <- lapply(fit$modes, confint, level = %s, method = \"%s\")",
                                        conf, s$bounds), "fit"),
      if (ml) step("life", sprintf("life <- bounds(fit, p = %s, %s)", p, bargs), "fit",
                   alt = sprintf("life <- quantile(fit, %s)", p))
      else step("life", sprintf("life <- quantile(fit, %s)  # the system's; no bounds from rank regression", p), "fit"),
      if (length(s$times)) {
        if (ml) step("rel", sprintf("rel <- bounds(fit, time = %s, %s)", times, bargs), "fit",
                     alt = sprintf("rel <- predict(fit, %s)", times))
        else step("rel", sprintf("rel <- predict(fit, %s)", times), "fit")
      },
      step("gof", "gof <- glance(fit)", "fit"),
      step("plot", if (ml) sprintf("plot(fit, band = \"%s\", conf = %s)", s$bounds, conf)
                   else "plot(fit, band = \"none\")", "fit", draw = TRUE)))
  }
  list(
    step("fit", fit_line),
    step("params", "params <- tidy(fit)", "fit"),
    if (ml && is.null(s$group)) {
      step("params_ci", sprintf("params_ci <- confint(fit, level = %s, method = \"%s\")", conf, s$bounds), "fit")
    },
    if (ml) step("band", sprintf("band <- bounds(fit, %s)", bargs), "fit")
    else if (yx) step("band", sprintf("band <- pivotal(fit, %s, p = NULL)  # the goodness of fit", mc), "fit")
    else step("band", sprintf("band <- pivotal(fit, %s, conf = %s)", mc, conf), "fit"),
    if (yx) step("life", sprintf("life <- quantile(fit, %s)  # pivotal bounds on life need an X-on-Y fit", p), "fit")
    else step("life", sprintf("life <- bounds(fit, p = %s, %s)", p, bargs), "fit",
              alt = sprintf("life <- quantile(fit, %s)", p)),
    if (length(s$times)) {
      if (ml) step("rel", sprintf("rel <- bounds(fit, time = %s, %s)", times, bargs), "fit",
                   alt = sprintf("rel <- predict(fit, %s)", times))
      else step("rel", sprintf("rel <- predict(fit, %s)  # bounds on reliability need maximum likelihood", times), "fit")
    },
    step("gof", if (ml) "gof <- glance(fit)" else "gof <- glance(band)", if (ml) "fit" else "band"),
    if (yx) step("plot", "plot(fit)", "fit", draw = TRUE)
    else step("plot", "plot(fit, bounds = band)", c("fit", "band"), draw = TRUE, alt = "plot(fit)")
  )
}

# Runs the analysis of `data` (from `source`) with settings `s`: the steps
# are evaluated in order in one environment, each caught on its own, so a
# step that fails (bounds a family does not have, data a fit refuses)
# leaves a message and the others run. The result holds the environment,
# the messages, and the code as run (a failed step as a comment that says
# why), which is what the page shows, exports and reports.
app_run <- function(s, source, data) {
  problems <- app_problems(data, s)
  rows <- unique(problems$row[!is.na(problems$row)])
  out <- list(settings = s, source = source, problems = problems, errors = list(), env = NULL,
              data = data)
  if (nrow(problems) && (!s$drop || anyNA(problems$row))) {
    out$errors$data <- "The data have problems (see the table of the data); correct them or drop those rows."
    return(structure(out, class = "app_result"))
  }
  env <- app_env()
  env$d <- data
  code <- character()
  if (length(rows)) {
    # without them, a column of numbers with a stray word in it is numbers again
    code <- c("# the rows with problems left out",
              sprintf("d <- type.convert(d[-%s, , drop = FALSE], as.is = TRUE)", num_code(sort(rows))))
    env$d <- utils::type.convert(data[-rows, , drop = FALSE], as.is = TRUE)
  }
  out$prep <- code  # what makes `d` after reading it, for code that uses the data
  run <- function(line) {
    tryCatch({
      eval(parse(text = line), env)
      NULL
    }, error = function(e) gsub("\n", " ", conditionMessage(e)))
  }
  failed_step <- function(line, why) c(sprintf("# not run: %s", why), paste("#", line))
  # what each step gives, for its messages
  what <- function(name) {
    w <- c(fit = "the fit", params = "the parameters", params_ci = "the intervals of the parameters",
           band = "the band", life = "the B-lives", rel = "the reliabilities", gof = "the goodness of fit",
           cmp = "the comparison", plot = "the plot")[name]
    if (is.na(w)) name else w
  }
  for (st in Filter(Negate(is.null), app_steps(s, env$d))) {
    failed <- intersect(st$needs, names(out$errors))
    line <- st$code
    if (length(failed)) {
      if (is.null(st$alt) || length(intersect(st$alt_needs, names(out$errors)))) {
        out$errors[[st$name]] <- sentence_case(sprintf("%s: not run, as %s failed", what(st$name), what(failed[1L])))
        out$skipped <- c(out$skipped, stats::setNames(what(st$name), st$name))
        code <- c(code, failed_step(line, sprintf("%s failed", failed[1L])))
        next
      }
      line <- st$alt
    }
    if (st$draw) {
      out$draw[[st$name]] <- line
      if (!is.null(st$label)) out$labels[[st$name]] <- st$label
      code <- c(code, if (is.null(st$label)) line else sprintf("%s  # %s", line, st$label))
      next
    }
    msg <- run(line)
    if (!is.null(msg) && !is.null(st$alt)) {
      code <- c(code, failed_step(line, msg))
      line <- st$alt
      out$notes[[st$name]] <- sentence_case(sprintf("%s are shown without bounds, as these failed: %s",
                                                    what(st$name), msg))
      msg <- run(line)
    }
    if (is.null(msg)) {
      code <- c(code, line)
    } else {
      out$errors[[st$name]] <- sentence_case(sprintf("%s: %s", what(st$name), msg))
      code <- c(code, failed_step(line, msg))
    }
  }
  if (!isTRUE(s$competing) && s$method == "mrr_yx" && !identical(s$dist, "all") && is.null(out$errors$fit)) {
    out$notes$life <- paste("Pivotal bounds on lives are of rank regression X on Y; Y on X gives the estimates",
                            "and the goodness of fit.")
  }
  if (isTRUE(s$competing) && s$method != "ml" && is.null(out$errors$fit)) {
    out$notes$life <- paste("Rank-regression fits of the modes give the system's lives without bounds:",
                            "choose maximum likelihood for bounds and the band.")
  }
  out$env <- env
  out$steps <- code
  structure(out, class = "app_result")
}

# The messages of a result for the page and the report: the failures of
# the steps, then the notes, then one line for the steps not run after a
# failure.
app_messages <- function(result) {
  errors <- result$errors[setdiff(names(result$errors), names(result$skipped))]
  c(unique(c(unlist(errors), unlist(result$notes))),
    if (length(result$skipped)) sentence_case(sprintf("Not run, as a step before failed: %s.",
                                                      paste(result$skipped, collapse = ", "))))
}

# The R script of a result: the data, the steps as run, and what it prints.
app_code <- function(result) {
  s <- result$settings
  made <- if (!is.null(result$env)) ls(result$env)
  shows <- sprintf("print(%s)", intersect(c("cmp", "fit", "life", "rel"), made))
  c("# The analysis of the mrrlife page, as R code: run it to get the same numbers.",
    "library(mrrlife)",
    app_data_code(result$source),
    result$steps,
    shows)
}

# ---- tables ---------------------------------------------------------------

# The tables of a result, as data frames of numbers (the page rounds them
# for display): `params`, `life` (B-lives), `rel`, `gof` or `compare`.
app_tables <- function(result) {
  env <- result$env
  if (is.null(env)) return(list())
  get <- function(n) if (exists(n, envir = env, inherits = FALSE)) get0(n, envir = env, inherits = FALSE)
  out <- list()
  if (!is.null(cmp <- get("cmp"))) out$compare <- as.data.frame(cmp)
  if (!is.null(params <- get("params"))) {
    params <- as.data.frame(params)
    ci <- get("params_ci")
    if (!is.null(ci)) {
      if (is.list(ci) && !is.data.frame(ci)) {
        # one matrix of intervals per mode
        params$lower <- mapply(function(m, t) ci[[m]][t, 1L], params$mode, params$term, USE.NAMES = FALSE)
        params$upper <- mapply(function(m, t) ci[[m]][t, 2L], params$mode, params$term, USE.NAMES = FALSE)
      } else if (is.null(result$settings$group)) {
        params$lower <- ci[params$term, 1L]
        params$upper <- ci[params$term, 2L]
      } else {
        ci <- as.data.frame(ci)
        params <- cbind(params, ci[, intersect(c("lower", "upper"), names(ci)), drop = FALSE])
      }
    }
    out$params <- params[, vapply(params, function(v) !all(is.na(v)), logical(1)), drop = FALSE]
  }
  if (!is.null(life <- get("life"))) {
    life <- estimate_table(life, result$settings, "p")
    life$B <- format_b(life$p)
    out$life <- life[, c(setdiff(names(life), c("B", "p", "estimate", "lower", "upper")),
                         intersect(c("B", "p", "estimate", "lower", "upper"), names(life)))]
  }
  if (!is.null(rel <- get("rel"))) out$rel <- estimate_table(rel, result$settings, "time")
  if (!is.null(gof <- get("gof"))) {
    out$gof <- gof_table(as.data.frame(gof), if (inherits(get("fit"), "modes_fit")) "mode" else result$settings$group)
    # with inspection intervals, the failures counted are the exact lives
    if (result$settings$interval) out$gof$measure[out$gof$measure == "failures"] <- "failures at exact lives"
  }
  out
}

# A table of bounds, or of the estimates of predict() or quantile() (a
# vector, or a matrix of one row per group) at the settings' `p` or `times`.
estimate_table <- function(x, s, at) {
  if (!is.numeric(x)) return(as.data.frame(x))
  v <- if (at == "p") s$p else s$times
  if (is.matrix(x)) {
    out <- data.frame(group = rep(rownames(x), each = length(v)), at = rep(v, nrow(x)),
                      estimate = as.vector(t(x)), stringsAsFactors = FALSE)
    names(out)[1L] <- s$group
  } else {
    out <- data.frame(at = v, estimate = unname(x))
  }
  names(out)[names(out) == "at"] <- at
  out
}

# The goodness of fit, one row per measure (one column per group).
gof_table <- function(gof, group) {
  labels <- c(n = "units", failures = "failures", r.squared = "R-squared",
              ccc2 = "critical R-squared (CCC2)", p.value = "P-value of the fit",
              S = "pivotal samples", seed = "seed", logLik = "log-likelihood", AIC = "AIC", BIC = "BIC")
  keep <- intersect(names(labels), names(gof)[vapply(gof, function(v) !all(is.na(v)), logical(1))])
  vals <- t(as.matrix(gof[, keep, drop = FALSE]))
  colnames(vals) <- if (!is.null(group) && group %in% names(gof)) as.character(gof[[group]]) else "value"
  data.frame(measure = unname(labels[keep]), vals, check.names = FALSE, row.names = NULL)
}

# The comparison of the families as the page shows it: a row per family
# (per group) with its label, the criteria, its parameters in one column
# and a reference to its note, which is listed below the table (the CSV
# keeps the fit_all() table as it is). A list of `table` and `notes`.
app_compare_view <- function(tab, group = NULL) {
  criteria <- c(loglik = "log-likelihood", df = "df", aic = "AIC", aicc = "AICc", bic = "BIC",
                r2 = "R-squared", p_value = "P-value of the fit (%)")
  pars <- setdiff(names(tab), c(group, "dist", names(criteria), "note"))
  label <- vapply(tab$dist, function(d) sentence_case(family_of(d)$label), "")
  par_text <- vapply(seq_len(nrow(tab)), function(i) {
    v <- unlist(tab[i, pars, drop = FALSE])
    v <- v[!is.na(v)]
    if (!length(v)) "not fitted" else paste(sprintf("%s = %s", names(v), format_num(v)), collapse = ", ")
  }, "")
  has_note <- !is.na(tab$note)
  ref <- ifelse(has_note, sprintf("[%d]", cumsum(has_note)), "")
  view <- data.frame(family = label, stringsAsFactors = FALSE)
  if (!is.null(group)) view <- cbind(stats::setNames(data.frame(as.character(tab[[group]])), group), view)
  for (cr in intersect(names(criteria), names(tab))) view[[criteria[[cr]]]] <- tab[[cr]]
  view$parameters <- par_text
  view$note <- ref
  notes <- sprintf("%s %s%s: %s", ref[has_note],
                   if (is.null(group)) "" else paste0(group, " = ", tab[[group]][has_note], ", "),
                   label[has_note], tab$note[has_note])
  list(table = view, notes = notes)
}

# One line of the main result: the model and the B10 life (or the first
# B-life asked for) with its bounds, per group.
app_headline <- function(result) {
  s <- result$settings
  life <- app_tables(result)$life
  if (is.null(life)) return("")
  b <- life[abs(life$p - 0.1) < 1e-12, , drop = FALSE]
  if (!nrow(b)) b <- life[abs(life$p - life$p[1L]) < 1e-12, , drop = FALSE]
  what <- c(mrr_xy = "rank regression, X on Y", mrr_yx = "rank regression, Y on X",
            ml = "maximum likelihood")[[s$method]]
  modes <- result$env$fit
  if (inherits(modes, "modes_fit")) {
    what <- sprintf("%s, %s competing", what, count_of(length(modes$dist), "failure mode"))
  }
  each <- sprintf("%s%s life %s%s", if (!is.null(s$group)) paste0(b[[1L]], ": ")
                  else if (inherits(modes, "modes_fit")) "System (all modes acting) " else "",
                  b$B, format_num(b$estimate),
                  if (is.null(b$lower)) "" else sprintf(" (%g %% bounds %s to %s)", 100 * s$conf,
                                                        format_num(b$lower), format_num(b$upper)))
  sprintf("%s, %s. %s", sentence_case(family_of(s$dist)$label), what, paste(each, collapse = "; "))
}

format_b <- function(p) paste0("B", format(100 * p, trim = TRUE, drop0trailing = TRUE))

# A table rounded for the page: numbers to `digits` significant digits.
app_format <- function(tab, digits = 6) {
  for (j in seq_along(tab)) {
    if (is.double(tab[[j]])) tab[[j]] <- ifelse(is.na(tab[[j]]), "", format_num(tab[[j]], digits))
  }
  tab
}

format_num <- function(x, digits = 6) {
  vapply(x, function(v) if (is.na(v)) "" else format(signif(v, digits), big.mark = "", scientific = abs(v) >= 1e15 || (v != 0 && abs(v) < 1e-4), digits = digits), "")
}

# ---- plots ----------------------------------------------------------------

# Draws the plot of a result (`which`: its plot step) on the current
# device; a failure is written on the plot, not thrown.
app_draw <- function(result, which = "plot") {
  code <- result$draw[[which]]
  msg <- if (is.null(code)) {
    if (length(result$errors)) app_messages(result) else "nothing to draw"
  } else {
    tryCatch({
      eval(parse(text = code), result$env)
      NULL
    }, error = function(e) conditionMessage(e))
  }
  if (!is.null(msg)) {
    if (!is.null(code)) msg <- paste("The plot could not be drawn:", msg)
    graphics::plot.new()
    graphics::text(0.5, 0.5, paste(unlist(lapply(msg, strwrap, 60)), collapse = "\n"), col = "firebrick")
  }
  invisible(is.null(msg))
}

# Draws a result to a PNG or SVG file.
app_save_plot <- function(result, file, type = c("png", "svg"), width = 8, height = 6, which = "plot") {
  type <- match.arg(type)
  if (type == "png") grDevices::png(file, width = width, height = height, units = "in", res = 120)
  else grDevices::svg(file, width = width, height = height)
  on.exit(grDevices::dev.off())
  app_draw(result, which)
}

# ---- planning ---------------------------------------------------------------

# The code and results of the planning tab: a test plan (`units` or
# `test_time` given) and, where the data allow, a Weibayes fit of them at
# the assumed shape.
app_plan <- function(reliability, time, conf = 0.9, beta = 1, failures = 0, units = NULL,
                     test_time = NULL, result = NULL) {
  env <- app_env()
  solve <- if (!is.null(units)) sprintf("units = %s", num_code(units)) else sprintf("test_time = %s", num_code(test_time))
  plan <- sprintf("plan <- plan_test(reliability = %s, time = %s, conf = %s, beta = %s, failures = %s, %s)",
                  num_code(reliability), num_code(time), num_code(conf), num_code(beta), num_code(failures), solve)
  # the code runs in a fresh session: it attaches mrrlife and makes the data it uses
  out <- list(code = c("library(mrrlife)", plan), errors = list(), draw = list(), env = env)
  msg <- tryCatch({
    eval(parse(text = plan), env)
    NULL
  }, error = function(e) conditionMessage(e))
  if (is.null(msg)) out$draw$plan <- "plot(plan)" else out$errors$plan <- msg
  s <- result$settings
  if (isTRUE(s$competing)) {
    out$errors$weibayes <- "Weibayes takes one kind of failure: choose one mode, or \"any mode\", for it."
  } else if (!is.null(s) && (s$interval || !is.null(s$entry))) {
    out$errors$weibayes <- "Weibayes here takes exact lives and suspensions, without inspection intervals or entry ages."
  } else if (!is.null(s) && !is.null(result$env)) {
    env$d <- result$env$d
    wb <- sprintf("wb <- weibayes(%s, data = d, beta = %s, conf = %s%s)", app_formula(s, env$d),
                  num_code(beta), num_code(conf),
                  weights_code(s))
    msg <- tryCatch({
      eval(parse(text = wb), env)
      NULL
    }, error = function(e) conditionMessage(e))
    if (is.null(msg)) {
      out$code <- c(out$code, app_data_code(result$source), result$prep, wb)
      out$draw$weibayes <- "plot(wb)"
    } else {
      out$errors$weibayes <- msg
    }
  }
  out
}

# ---- report -----------------------------------------------------------------

html_escape <- function(x) {
  x <- gsub("&", "&amp;", x, fixed = TRUE)
  x <- gsub("<", "&lt;", x, fixed = TRUE)
  gsub(">", "&gt;", x, fixed = TRUE)
}

html_table <- function(tab) {
  tab <- app_format(tab)
  head <- paste0("<tr>", paste0("<th>", html_escape(names(tab)), "</th>", collapse = ""), "</tr>")
  rows <- apply(as.matrix(tab), 1L, function(r) paste0("<tr>", paste0("<td>", html_escape(r), "</td>", collapse = ""), "</tr>"))
  paste(c("<table>", head, rows, "</table>"), collapse = "\n")
}

# Base64 of raw bytes, for the plot in the report.
base64 <- function(bytes) {
  chars <- c(LETTERS, letters, 0:9, "+", "/")
  n <- length(bytes)
  pad <- (3L - n %% 3L) %% 3L
  b <- as.integer(c(bytes, as.raw(rep(0L, pad))))
  m <- matrix(b, nrow = 3L)
  v <- m[1L, ] * 65536L + m[2L, ] * 256L + m[3L, ]
  idx <- rbind(v %/% 262144L, (v %/% 4096L) %% 64L, (v %/% 64L) %% 64L, v %% 64L) + 1L
  out <- chars[idx]
  if (pad) out[length(out) - seq_len(pad) + 1L] <- "="
  paste(out, collapse = "")
}

# A short HTML report of a result: the data, the tables, the plot and the
# code, in one file.
app_report <- function(result, file) {
  s <- result$settings
  tabs <- app_tables(result)
  png_file <- tempfile(fileext = ".png")
  on.exit(unlink(png_file))
  # every plot of the result (a grid per group when the families are compared by group)
  plots <- unlist(lapply(if (length(result$draw)) names(result$draw) else "plot", function(w) {
    app_save_plot(result, png_file, "png", width = 7, height = 5.5, which = w)
    img <- base64(readBin(png_file, "raw", file.info(png_file)$size))
    c(if (!is.null(result$labels[[w]])) sprintf("<h3>%s</h3>", html_escape(result$labels[[w]])),
      sprintf("<img alt=\"probability plot\" src=\"data:image/png;base64,%s\">", img))
  }))
  fit <- result$env$fit
  summary_line <- if (inherits(fit, "modes_fit")) {
    sprintf("%d units: %s, %d suspensions", as.integer(fit$n),
            paste(sprintf("%d failures by %s", fit$failures, names(fit$dist)), collapse = ", "),
            as.integer(fit$n - sum(fit$failures)))
  } else if (inherits(fit, "life_fit")) {
    sprintf("%d units: %d failures, %d suspensions or censored", as.integer(fit$n),
            as.integer(fit$failures), as.integer(fit$n - fit$failures))
  } else {
    sprintf("%d rows of data", nrow(result$data))
  }
  section <- function(title, tab) if (!is.null(tab)) c(sprintf("<h2>%s</h2>", title), html_table(tab))
  lines <- c(
    "<!DOCTYPE html>", "<html><head><meta charset=\"utf-8\"><title>mrrlife analysis</title>",
    "<style>body{font-family:sans-serif;max-width:60em;margin:2em auto}table{border-collapse:collapse}",
    "td,th{border:1px solid #ccc;padding:2px 8px;text-align:right}pre{background:#f4f4f4;padding:1em}</style>",
    "</head><body>", "<h1>Life-data analysis</h1>",
    sprintf("<p>Data: %s. %s.</p>", html_escape(if (result$source$kind == "dataset") result$source$name
                                                 else if (!is.null(result$source$file_name)) result$source$file_name else "pasted"),
            html_escape(summary_line)),
    sprintf("<p>Model: %s%s; %s; %s.</p>",
            html_escape(if (identical(s$dist, "all")) "every family compared" else family_of(s$dist)$label),
            if (isTRUE(s$competing)) html_escape(sprintf(" for each failure mode of %s, competing", s$status)) else "",
            c(mrr_xy = "rank regression, X on Y", mrr_yx = "rank regression, Y on X", ml = "maximum likelihood")[[s$method]],
            if (identical(s$dist, "all")) "the families ranked"
            else if (!is.null(tabs$life$lower)) {
              sprintf("%g %% bounds (%s)", 100 * s$conf,
                      c(pivotal = "pivotal", lr = "likelihood ratio", fisher = "Fisher matrix")[[s$bounds]])
            } else "no bounds on the lives"),
    if (length(result$errors) || length(result$notes)) {
      sprintf("<p style=\"color:firebrick\">%s</p>", html_escape(app_messages(result)))
    },
    if (!is.null(tabs$compare)) {
      view <- app_compare_view(tabs$compare, s$group)
      c(section("Comparison of the families", view$table),
        if (length(view$notes)) sprintf("<p>%s</p>", html_escape(view$notes)))
    },
    section(if (isTRUE(s$competing)) "Parameters of each mode" else "Parameters", tabs$params),
    section(if (isTRUE(s$competing)) "B-lives of the system (all modes acting)" else "B-lives", tabs$life),
    section(if (isTRUE(s$competing)) "Reliability of the system" else "Reliability", tabs$rel),
    section("Goodness of fit", tabs$gof),
    "<h2>Probability plot</h2>", plots,
    "<h2>R code</h2>", sprintf("<pre>%s</pre>", html_escape(paste(app_code(result), collapse = "\n"))),
    "</body></html>")
  writeLines(lines, file)
  invisible(file)
}
