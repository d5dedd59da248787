# Recurrent events of repairable systems, as survival writes them: one row
# per event, Surv(time, status) with an id for the system. Status 1 is a
# failure (a repair) at `time`, status 0 the end of that system's
# observation; a system without a row of status 0 is failure-terminated at
# its last failure.
#
# read_recurrent() gives a list:
#   time, system    the failures: their times and the index of their system,
#                   sorted by system and then by time;
#   rows            the row of the data behind each failure;
#   end             the end of each system's observation;
#   terminated      "time" or "failure" for each system;
#   id              the label of each system;
#   group           a factor, one value per system (NULL for `~ 1`);
#   gname           the label of the groups.

read_recurrent <- function(formula, data, id, env, what = "formula") {
  if (!inherits(formula, "formula") || length(formula) != 3L) {
    stop("`formula` must be a two-sided formula such as Surv(time, status) ~ 1 ",
         "or Surv(time, status) ~ group", call. = FALSE)
  }
  if (!is.null(data) && !is.data.frame(data)) stop("`data` must be a data frame", call. = FALSE)
  fenv <- environment(formula)
  if (is.null(fenv)) fenv <- env
  # Surv() found without attaching survival
  fenv <- new.env(parent = fenv)
  assign("Surv", survival::Surv, envir = fenv)
  read <- formula
  environment(read) <- fenv
  if (!is.null(id)) {
    # a misspelt `id` named as such, and a column named by a string taken
    idv <- tryCatch(eval(id, data, fenv), error = function(e) e)
    if (inherits(idv, "error")) {
      cols <- if (!is.null(data)) {
        sprintf(" (the columns of `data`: %s)", paste(names(data), collapse = ", "))
      } else ""
      stop(sprintf("`id = %s` is not a column of `data` nor a variable%s",
                   paste(deparse(id), collapse = " "), cols), call. = FALSE)
    }
    if (is.character(idv) && length(idv) == 1L && !is.na(idv) && !is.null(data) &&
        idv %in% names(data) && nrow(data) > 1L) {
      id <- as.name(idv)
    }
  }
  mf_call <- call("model.frame", formula = read, data = data, na.action = stats::na.pass)
  mf_call[[1L]] <- quote(stats::model.frame)
  if (!is.null(id)) mf_call$id <- id
  # a status Surv() cannot read becomes NA, refused below with its position
  # (Surv() warns for it, and for a status that is all missing or empty)
  mf <- withCallingHandlers(eval(mf_call, env), warning = function(w) {
    if (grepl("Invalid status value|no non-missing arguments to max", conditionMessage(w))) {
      invokeRestart("muffleWarning")
    }
  })
  y <- mf[[1L]]
  n <- nrow(mf)
  if (n == 0L) stop("`formula` selects no rows", call. = FALSE)
  if (!survival::is.Surv(y) || attr(y, "type") != "right") {
    stop("the response of `formula` must be Surv(time, status): one row per event, ",
         "status 1 a failure, 0 the end of the system's observation", call. = FALSE)
  }
  time <- unname(y[, 1L])
  status <- unname(y[, 2L])
  bad <- which(is.na(time))
  if (length(bad)) stop(sprintf("`time` must not be missing (%s)", positions(bad)), call. = FALSE)
  bad <- which(is.na(status))
  if (length(bad)) {
    stop(sprintf("the status must be 1 (a failure) or 0 (the end of observation) (%s)",
                 positions(bad)), call. = FALSE)
  }
  bad <- which(time < 0)
  if (length(bad)) {
    stop(sprintf("`time` must not be negative; %s at %s", format(time[bad[1L]]), positions(bad)),
         call. = FALSE)
  }
  bad <- which(!is.finite(time))
  if (length(bad)) {
    stop(sprintf(paste0("`time` must be finite: a system with no end (an end at Inf) cannot be ",
                        "analysed (%s)"), positions(bad)), call. = FALSE)
  }

  ids <- if (is.null(id)) NULL else mf[["(id)"]]
  if (is.null(ids)) {
    ends <- which(status == 0)
    if (length(ends) > 1L) {
      stop(sprintf(paste0("`id` is missing, but %d rows end a system (status 0, %s): ",
                          "give each system's `id`"), length(ends), positions(ends)),
           call. = FALSE)
    }
    ids <- rep(1L, n)
  } else {
    if (!is.null(dim(ids)) || length(ids) != n) {
      stop("`id` must be a vector with one value per row", call. = FALSE)
    }
    bad <- which(is.na(ids))
    if (length(bad)) stop(sprintf("`id` must not be missing (%s)", positions(bad)), call. = FALSE)
  }
  sys <- match(ids, unique(ids))
  m <- max(sys)
  labels <- unique(ids)

  # the groups: one value per system
  vars <- unclass(mf)[-1L]
  vars <- vars[names(vars) != "(id)"]
  group <- NULL
  gname <- NULL
  if (length(vars)) {
    gname <- paste(names(vars), collapse = ":")
    for (v in names(vars)) {
      bad <- which(is.na(vars[[v]]))
      if (length(bad)) {
        stop(sprintf("`%s` must not be missing (%s)", v, positions(bad)), call. = FALSE)
      }
    }
    g <- if (length(vars) == 1L) factor(vars[[1L]]) else
      interaction(vars, drop = TRUE, lex.order = TRUE, sep = ":")
    first <- match(seq_len(m), sys)
    bad <- which(as.integer(g) != as.integer(g)[first[sys]])
    if (length(bad)) {
      stop(sprintf("`%s` must be the same on every row of a system; system %s changes (%s)",
                   gname, format(labels[sys[bad[1L]]]), positions(bad)), call. = FALSE)
    }
    group <- droplevels(g[first])
  }

  # the ends: at most one per system, at or after its failures
  end_rows <- which(status == 0)
  twice <- end_rows[duplicated(sys[end_rows])]
  if (length(twice)) {
    stop(sprintf("system %s has more than one end (status 0; %s)", format(labels[sys[twice[1L]]]),
                 positions(end_rows[sys[end_rows] == sys[twice[1L]]])), call. = FALSE)
  }
  fail_rows <- which(status == 1)
  end <- rep(NA_real_, m)
  end[sys[end_rows]] <- time[end_rows]
  last <- rep(-Inf, m)
  if (length(fail_rows)) {
    mx <- vapply(split(time[fail_rows], factor(sys[fail_rows], levels = seq_len(m))),
                 function(v) if (length(v)) max(v) else -Inf, 0)
    last <- mx
  }
  bad <- fail_rows[!is.na(end[sys[fail_rows]]) & time[fail_rows] > end[sys[fail_rows]]]
  if (length(bad)) {
    k <- bad[1L]
    stop(sprintf("a failure after its system's end: system %s ends at %s, fails at %s (%s)",
                 format(labels[sys[k]]), format(end[sys[k]]), format(time[k]), positions(bad)),
         call. = FALSE)
  }
  terminated <- ifelse(is.na(end), "failure", "time")
  end[is.na(end)] <- last[is.na(end)]

  o <- fail_rows[order(sys[fail_rows], time[fail_rows])]
  list(time = time[o], system = sys[o], rows = o, end = end, terminated = terminated,
       id = labels, group = group, gname = gname)
}

# The systems of one group (or all), renumbered.
recurrent_subset <- function(rd, keep) {
  keep <- which(keep)
  map <- match(seq_along(rd$end), keep)
  f <- !is.na(map[rd$system])
  list(time = rd$time[f], system = map[rd$system[f]], rows = rd$rows[f], end = rd$end[keep],
       terminated = rd$terminated[keep], id = rd$id[keep], group = NULL, gname = NULL)
}

# One element per group (a single unnamed element for `~ 1`).
recurrent_groups <- function(rd) {
  if (is.null(rd$group)) return(list(rd))
  lv <- levels(rd$group)
  stats::setNames(lapply(lv, function(l) recurrent_subset(rd, rd$group == l)), lv)
}

check_times <- function(time, arg = "time", positive = FALSE) {
  if (!is.numeric(time) || !length(time) || anyNA(time) || any(!is.finite(time)) ||
      any(if (positive) time <= 0 else time < 0)) {
    stop(sprintf("`%s` must be a vector of finite, %s times", arg,
                 if (positive) "positive" else "non-negative"), call. = FALSE)
  }
  as.double(time)
}
