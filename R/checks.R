# Argument checks shared by the entry points: each stops with a clear
# message that names the argument.

# One of `choices` (the whole vector: the first), partly matched as
# match.arg() does, with a message that names the argument; `choices`
# defaults to the default of `arg` in the calling function.
choose_arg <- function(value, arg, choices) {
  if (missing(choices)) {
    choices <- eval(formals(sys.function(sys.parent()))[[arg]], parent.frame())
  }
  if (identical(value, choices)) return(choices[[1L]])
  hit <- if (is.character(value) && length(value) == 1L && !is.na(value) && nzchar(value)) {
    pmatch(value, choices)
  } else NA_integer_
  if (is.na(hit)) {
    shown <- if (is.character(value) && length(value) == 1L) sprintf(", not \"%s\"", value) else ""
    stop(sprintf("`%s` must be %s%s", arg,
                 paste0("\"", choices, "\"", collapse = " or "), shown), call. = FALSE)
  }
  choices[[hit]]
}

# The family entry of `dist` as mrr() takes it: a name of the table, partly
# matched; the whole vector of names, or NULL, is the first, "weibull".
match_family <- function(dist) {
  names <- family_names()
  if (is.null(dist) || identical(dist, names) || identical(dist, location_scale_names())) {
    return(family_of(names[[1]]))
  }
  hit <- if (is.character(dist) && length(dist) == 1L && !is.na(dist)) pmatch(dist, names)
  if (length(hit) && !is.na(hit)) return(family_of(names[[hit]]))
  family_of(dist)
}

check_event <- function(event, n) {
  # status codes (F/S, failed/suspended, ...) read as 1 and 0
  if (is.factor(event) || is.character(event)) event <- read_status(event, "`event`")$status
  if (!(is.numeric(event) || is.logical(event))) {
    stop("`event` must be a numeric or logical vector: 1 for a failure, 0 for a suspension",
         call. = FALSE)
  }
  if (length(event) != n) {
    stop(sprintf("`event` must have one element per element of `x` (it has %d, `x` has %d)",
                 length(event), n), call. = FALSE)
  }
  bad <- which(is.na(event))
  if (length(bad)) {
    stop(sprintf("`event` must not have missing values (%s)",
                 positions(bad)), call. = FALSE)
  }
  event <- as.double(event)
  bad <- which(event != 0 & event != 1)
  if (length(bad)) {
    stop(sprintf("`event` must be 1 (failure) or 0 (suspension); found %s at %s",
                 format(event[bad[1]]), positions(bad)), call. = FALSE)
  }
  event
}

check_tol <- function(tol) {
  if (!is.numeric(tol) || length(tol) != 1L || !is.finite(tol) || tol <= 0) {
    stop("`tol` must be a single positive number", call. = FALSE)
  }
  as.double(tol)
}

# At least `need` failures, at two life values or more; the number of failures.
check_failures <- function(x, event, dist, need, consequence) {
  failures <- sum(event)
  if (failures < need) {
    label <- dist_label(dist)
    stop(sprintf("`event` marks %s; %s %s fit needs at least %d",
                 count_of(failures, "failure"), if (grepl("^[aeiou]", label)) "an" else "a",
                 label, need),
         call. = FALSE)
  }
  if (length(unique(x[event == 1])) < 2L) {
    stop(sprintf("`x`: all failures have the same life value, so %s", consequence),
         call. = FALSE)
  }
  as.integer(failures)
}

positions <- function(i) {
  shown <- paste(i[seq_len(min(5L, length(i)))], collapse = ", ")
  if (length(i) > 5L) shown <- paste0(shown, ", ...")
  paste(if (length(i) == 1L) "position" else "positions", shown)
}

# Unreliabilities for quantile(): at least one, each in (0, 1), or in
# [0, 1] where `closed`.
check_probs <- function(probs, arg = "probs", closed = FALSE) {
  range <- "between 0 and 1"
  if (is.numeric(probs) && !length(probs)) {
    stop(sprintf("`%s` is empty: give one unreliability or more, %s, e.g. %s = 0.1",
                 arg, range, arg), call. = FALSE)
  }
  if (!is.numeric(probs) || anyNA(probs) ||
      any(if (closed) probs < 0 | probs > 1 else probs <= 0 | probs >= 1)) {
    stop(sprintf("`%s` must hold unreliabilities %s", arg, range), call. = FALSE)
  }
}

# An error for arguments that a vector call does not take, naming the
# function `fun` where given.
check_no_dots <- function(..., formula_hint = FALSE, fun = NULL) {
  if (...length() == 0L) return(invisible())
  given <- names(list(...))
  if (is.null(given)) given <- rep("", ...length())
  refuse_unused(given, formula_hint, fun)
}

# The error for the arguments named `given` ("" for an unnamed one), of the
# function `fun` where given.
refuse_unused <- function(given, formula_hint = FALSE, fun = NULL) {
  shown <- ifelse(nzchar(given), given, "(unnamed)")
  msg <- sprintf("unused argument%s: %s%s", if (length(shown) > 1L) "s" else "",
                 paste(shown, collapse = ", "), if (!is.null(fun)) sprintf(", in %s()", fun) else "")
  if (formula_hint && any(given %in% c("data", "subset", "na.action"))) {
    msg <- paste0(msg, "; `data`, `subset` and `na.action` go with a formula, ",
                  "e.g. mrr(Surv(time, status) ~ 1, data = d)")
  }
  if ("level" %in% given) {
    msg <- paste0(msg, "; the confidence level is `conf` in this package, e.g. conf = 0.95")
  }
  stop(structure(class = c("mrrlife_unused_argument", "error", "condition"),
                 list(message = msg, call = NULL)))
}

# check_no_dots() for as.data.frame() methods, which data.frame() and
# friends call with arguments of their own.
check_df_dots <- function(...) {
  dots <- list(...)
  known <- c("stringsAsFactors", "cut.names", "col.names", "fix.empty.names",
             "check.names", "nm", "make.names")
  if (length(dots) && !is.null(names(dots))) dots <- dots[!names(dots) %in% known]
  do.call(check_no_dots, dots)
}

# For methods whose `...` holds further objects (anova(), AIC()): a named
# argument there is not one of them.
check_unnamed_dots <- function(...) {
  dots <- list(...)
  given <- names(dots)
  if (!is.null(given) && any(nzchar(given))) do.call(check_no_dots, dots[nzchar(given)])
  invisible()
}

# The arguments of a formula method passed on in `...` (`dots`, the
# unevaluated arguments of match.call(expand.dots = FALSE)): each must
# name, or uniquely abbreviate, one of `known`, the arguments of the fit;
# others are refused, naming `fun`.
check_formula_dots <- function(dots, known, fun) {
  if (!length(dots)) return(invisible())
  given <- names(dots)
  if (is.null(given)) given <- rep("", length(dots))
  bad <- given[!nzchar(given) | is.na(pmatch(given, known, duplicates.ok = TRUE))]
  if (length(bad)) refuse_unused(bad, fun = fun)
  invisible()
}

refuse_data_frame <- function(expr, fun) {
  name <- if (is.name(expr)) as.character(expr) else "d"
  stop(sprintf(paste0(
    "`x` is a data frame; name its life and status columns in a formula, ",
    "e.g. %s(Surv(time, status) ~ 1, data = %s)"), fun, name), call. = FALSE)
}

check_conf <- function(conf, name) {
  if (!is.numeric(conf) || length(conf) != 1L || !is.finite(conf) || conf <= 0 || conf >= 1) {
    stop(sprintf("`%s` must be a single number between 0 and 1", name), call. = FALSE)
  }
}

check_unreliability <- function(p) {
  if (!is.numeric(p) || !length(p) || anyNA(p) || any(p <= 0 | p >= 1)) {
    stop("`p` must hold unreliabilities between 0 and 1", call. = FALSE)
  }
}

check_p_or_time <- function(p, time) {
  if (!is.null(p) && !is.null(time)) {
    stop("give either `p` (bounds on life) or `time` (bounds on reliability), not both",
         call. = FALSE)
  }
}

check_seed <- function(seed) {
  if (!is.numeric(seed) || length(seed) != 1L || !is.finite(seed) ||
      seed != trunc(seed) || abs(seed) > .Machine$integer.max) {
    stop("`seed` must be a single whole number, as for set.seed()", call. = FALSE)
  }
  as.integer(seed)
}

# The number of simulated samples: a whole number from 10 to the largest
# count R's integers hold.
check_sample_count <- function(S) {
  if (!is.numeric(S) || length(S) != 1L || !is.finite(S) || S != trunc(S) || S < 10) {
    stop("`S` must be a single whole number of at least 10 (the critical R-squared is the (S/10)-th smallest simulated value)",
         call. = FALSE)
  }
  if (S > .Machine$integer.max) {
    stop(sprintf("`S` = %s is above the largest number of samples, %s",
                 format(S, scientific = FALSE), format(.Machine$integer.max)), call. = FALSE)
  }
  invisible(S)
}

check_flag <- function(x, arg) {
  if (!is.logical(x) || length(x) != 1L || is.na(x)) {
    stop(sprintf("`%s` must be TRUE or FALSE", arg), call. = FALSE)
  }
}

check_positive <- function(x, name, what) {
  if (!is.numeric(x) || !length(x) || anyNA(x) || any(!(x > 0 & is.finite(x)))) {
    stop(sprintf("`%s` must hold positive, finite %s", name, what), call. = FALSE)
  }
  as.double(x)
}
