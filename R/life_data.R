# Life data as the fits take them: from vectors or a Surv object, or from a
# formula and a data frame, with weights, the labels of the life variable
# and the groups; and the fit of such data, one fit per group.
#
# Every source is read into the general form of units, one row each:
#   lower, upper  the unit failed in (lower, upper]: an exact failure has
#                 lower == upper, a right suspension upper = Inf, a
#                 left-censored unit lower = -Inf, an interval both finite
#                 with lower < upper;
#   entry         the unit is observed only from entry on (left truncation),
#                 -Inf when it is observed from the start;
#   weight        the number of identical units the row stands for.
# The signs of the values are kept as given: whether a negative bound, or a
# lower bound of 0, means something is the family's question, answered by
# the fit. Rows of weight 0 are dropped.
#
# A fitter declared with general_form() is called as
# fitter(lower, upper, entry, weight, ...) on each slice of units. Any other
# fitter takes fitter(x, event, ...): exact failures (event 1) and right
# suspensions (event 0) of positive life, a row of weight w given as w units;
# other data are refused for it with a message that points to mlfit().

#' Declare a fitter that takes life data in the general form
#'
#' Marks `fitter` so that `fit_formula()` and `fit_vectors()` call it as
#' `fitter(lower, upper, entry, weight, ...)` (see the head of this file),
#' with the rows of one fit, in the order of the data.
#' @keywords internal
#' @noRd
general_form <- function(fitter) {
  attr(fitter, "life_units") <- "general"
  fitter
}

takes_general_form <- function(fitter) identical(attr(fitter, "life_units"), "general")

# The label of a life variable from the expression that gave it: a name,
# the column of `d$name` or `d[["name"]]`, the time of `Surv(time, ...)`;
# "time" for anything else.
expr_label <- function(expr) {
  if (is.name(expr)) return(as.character(expr))
  if (is.call(expr)) {
    f <- expr[[1L]]
    if ((identical(f, as.name("$")) || identical(f, as.name("[["))) && length(expr) == 3L &&
        (is.name(expr[[3L]]) || is.character(expr[[3L]]))) {
      return(as.character(expr[[3L]]))
    }
    if (is_surv_call(expr) && length(expr) >= 2L) return(expr_label(expr[[2L]]))
  }
  "time"
}

is_surv_call <- function(expr) {
  if (!is.call(expr)) return(FALSE)
  f <- expr[[1L]]
  identical(f, as.name("Surv")) ||
    (is.call(f) && identical(f[[1L]], as.name("::")) && identical(f[[3L]], as.name("Surv")))
}

# ---- Surv objects ------------------------------------------------------

# The units of a Surv object in the general form, with the rows that cannot
# be read: `na_life` (a missing time or bound) and `na_status` (a missing
# status: Surv() gives NA for a code it does not know, and for an interval
# whose lower bound is above its upper). `what` names the object in
# messages.
surv_general <- function(y, what) {
  type <- attr(y, "type")
  levels <- attr(y, "inputAttributes")$event$levels
  if (identical(type, "mright") && !is.null(levels) &&
      !(tolower(trimws(levels[1L])) %in% censoring_codes &&
        !all(tolower(trimws(levels)) %in% c(failure_codes, censoring_codes)))) {
    # Surv(time, status) of a factor status that is not failure modes:
    # status codes, or refused (survival took its first level as the censoring)
    status <- read_status(factor(levels[y[, 2L] + 1], levels = levels), what)$status
    y <- survival::Surv(unname(y[, 1L]), status)
    type <- "right"
  }
  # the columns of the entry, the time (or first bound), the second bound
  # and the status
  cols <- switch(type, right = , left = c(NA, 1L, NA, 2L), counting = c(1L, 2L, NA, 3L),
                 interval = c(NA, 1L, 2L, 3L),
    stop(sprintf(paste0(
      "%s: Surv data of type \"%s\" are not supported; the fits take Surv(time, status), ",
      "Surv(time, status, type = \"left\"), Surv(lower, upper, type = \"interval2\"), ",
      "Surv(time, time2, status, type = \"interval\") and Surv(entry, exit, status)"),
      what, format(type)), call. = FALSE))
  n <- nrow(y)
  column <- function(j, none) if (is.na(j)) rep(none, n) else unname(y[, j])
  entry <- column(cols[1L], -Inf)
  t <- column(cols[2L], NA_real_)
  t2 <- column(cols[3L], NA_real_)
  s <- column(cols[4L], NA_real_)
  lower <- t
  upper <- t
  # status 0: right-censored, or left-censored for type "left"; for type
  # "interval", 2 is left-censored (at the time) and 3 an interval
  if (type == "left") lower[which(s == 0)] <- -Inf else upper[which(s == 0)] <- Inf
  if (type == "interval") {
    lower[which(s == 2)] <- -Inf
    i <- which(s == 3)
    upper[i] <- t2[i]
  }
  # Surv() gives a missing entry where it was not below the exit
  na_life <- is.na(t) | is.na(entry) | (s %in% 3 & is.na(t2))
  list(lower = lower, upper = upper, entry = entry, na_life = na_life,
       na_status = !na_life & is.na(s))
}

# The Surv() that a formula's response calls: survival's, with its warnings
# held back (the parser reports the rows it drops, and says what is wrong
# where Surv() would make a value missing: an interval whose lower bound is
# above its upper, an entry at or after the exit). Each argument is
# evaluated once. A factor or character status is read by read_status():
# status codes become 1 and 0; failure modes (a factor whose first level
# is a censoring) are kept in `seen$mode`, one per element, with the status
# 1 for a failure by any mode. Positions are those of the vectors given,
# the rows of the data; `lhs`, the call, names it.
checked_surv <- function(lhs, seen = new.env(parent = emptyenv())) {
  force(lhs)
  label <- deparse1(lhs)
  function(time, time2, event, type = c("right", "left", "interval", "counting",
                                         "interval2", "mstate"), origin = 0) {
    given <- names(as.list(match.call())[-1L])
    args <- mget(given, envir = environment())
    kind <- if (is.null(args[["type"]])) "right" else args[["type"]]
    slot <- if (!is.null(args[["event"]])) "event"
            else if (!is.null(args[["time2"]]) && kind %in% c("right", "left")) "time2"
    if (!is.null(slot) && !identical(kind, "mstate")) {
      st <- read_status(args[[slot]], sprintf("`%s`", label),
                        modes = slot == "time2" && identical(kind, "right"))
      args[[slot]] <- st$status
      seen$mode <- st$mode
    }
    y <- withCallingHandlers(
      tryCatch(do.call(survival::Surv, args),
               error = function(e) stop(sprintf("`%s`: %s", label, conditionMessage(e)),
                                        call. = FALSE)),
      warning = function(w) invokeRestart("muffleWarning"))
    kind <- attr(y, "type")
    if (kind %in% c("counting", "interval")) {
      # the values Surv() makes missing
      order <- if (kind == "counting") time >= time2 else time > time2
      if (kind == "interval" && !identical(type, "interval2")) order <- order & event == 3
      bad <- which(!is.na(order) & order)
      if (length(bad) && kind == "counting") {
        stop(sprintf("`%s`: an entry must come before its exit; entry %s, exit %s (%s)",
                     label, format(time[bad[1L]]), format(time2[bad[1L]]),
                     positions(bad)), call. = FALSE)
      }
      if (length(bad)) refuse_order(label, time[bad[1L]], time2[bad[1L]], bad)
    }
    y
  }
}

# The status words of failures and of censorings, in lower case.
failure_codes <- c("f", "fail", "failed", "failure", "1")
censoring_codes <- c("s", "suspended", "suspension", "censored", "censoring", "0")

# A status as the fits take it: `event` itself where it is numeric or
# logical; for a factor or character one, 1 and 0 where every value is a
# status code (F/S, failed/suspended, failure/suspension, censored, in any
# case; NA stays NA). With `modes`, a factor whose first level names a
# censoring is failure modes: `mode` the factor and `status` 1 for a
# failure by any of them. Any other factor or character status is refused,
# as survival's rule (the first level is the censoring) would read it
# backwards where it is not. `where` names the call in messages.
read_status <- function(event, where, modes = FALSE) {
  if (!(is.factor(event) || is.character(event))) return(list(status = event))
  code <- tolower(trimws(as.character(event)))
  failed <- code %in% failure_codes
  if (all(is.na(code) | failed | code %in% censoring_codes)) {
    return(list(status = ifelse(is.na(code), NA_real_, as.double(failed))))
  }
  first <- if (is.factor(event)) levels(event)[1L]
  if (modes && !is.null(first) && tolower(trimws(first)) %in% censoring_codes) {
    return(list(status = ifelse(is.na(event), NA_real_, as.double(as.integer(event) != 1L)),
                mode = event))
  }
  shown <- paste0("\"", utils::head(if (is.factor(event)) levels(event) else unique(event[!is.na(event)]), 4L),
                  "\"", collapse = ", ")
  stop(sprintf(paste0(
    "%s: the status is %s %s, which are not status codes (F/S, failed/suspended, ",
    "failure/suspension, censored)%s; say which units failed, e.g. `status == \"F\"`%s"),
    where, if (is.factor(event)) "a factor with levels" else "character, with values", shown,
    if (is.factor(event)) sprintf(paste0(", and its first level, \"%s\", which survival would ",
                                         "take as the censoring, does not name one"), first)
    else "",
    if (modes) ", or, for failure modes, make the suspensions the first level of a factor (\"censored\")"
    else ""), call. = FALSE)
}

refuse_order <- function(label, lower, upper, bad) {
  stop(sprintf("`%s`: a lower bound must not be above its upper bound; %s above %s (%s)",
               label, format(lower), format(upper), positions(bad)), call. = FALSE)
}

# ---- checks of the general form -----------------------------------------

# Weights as counts of units: numeric, one per row, finite and not
# negative; `na_ok` leaves missing ones to the caller.
check_weights <- function(weight, n, rows = seq_len(n), na_ok = FALSE) {
  if (is.null(weight)) return(rep(1, n))
  if (!is.numeric(weight) || !is.null(dim(weight))) {
    stop("`weights` must be a numeric vector: the number of units each row stands for",
         call. = FALSE)
  }
  if (length(weight) != n) {
    stop(sprintf("`weights` must have one element per unit (it has %d, the data %d)",
                 length(weight), n), call. = FALSE)
  }
  weight <- as.double(weight)
  if (!na_ok) {
    bad <- which(is.na(weight))
    if (length(bad)) {
      stop(sprintf("`weights` must not have missing values (%s)", positions(rows[bad])),
           call. = FALSE)
    }
  }
  bad <- which(!is.na(weight) & !(is.finite(weight) & weight >= 0))
  if (length(bad)) {
    stop(sprintf("`weights` must be finite and not negative: counts of units; %s at %s",
                 format(weight[bad[1L]]), positions(rows[bad])), call. = FALSE)
  }
  weight
}

# Bounds in order and entries before their exits.
check_bounds <- function(units, rows, label) {
  lower <- units$lower
  upper <- units$upper
  bad <- which(lower > upper)
  if (length(bad)) refuse_order(label, lower[bad[1L]], upper[bad[1L]], rows[bad])
  bad <- which(!(units$entry < upper) & units$entry > -Inf)
  if (length(bad)) {
    stop(sprintf("`%s`: an entry must come before its exit (%s)", label, positions(rows[bad])),
         call. = FALSE)
  }
}

# Values that no family can read: an infinite exact life, a right
# suspension at Inf (or -Inf), a left-censored unit at -Inf.
check_finite_units <- function(units, label) {
  lower <- units$lower
  upper <- units$upper
  bad <- which(lower == Inf | upper == -Inf | (lower == upper & !is.finite(lower)))
  if (length(bad)) {
    stop(sprintf("`%s` must hold finite life values (%s)", label, positions(units$rows[bad])),
         call. = FALSE)
  }
}

# The units of weight above 0.
drop_unweighted <- function(units) {
  keep <- which(units$weight > 0)
  if (length(keep) == length(units$weight)) return(units)
  fields <- intersect(c("lower", "upper", "entry", "weight", "rows", "group"), names(units))
  for (f in fields) units[[f]] <- units[[f]][keep]
  if (!is.null(units$vars)) units$vars <- lapply(units$vars, `[`, keep)
  units
}

# ---- the x/event form of the rank fits ----------------------------------

# The units that are not exact failures or right suspensions observed from
# the start: interval- and left-censored, and left-truncated (an entry at
# or below 0 truncates no positive life).
other_kinds <- function(units) {
  list(interval = which(units$lower > -Inf & units$upper < Inf & units$lower < units$upper),
       left = which(units$lower == -Inf),
       truncated = which(units$entry > 0))
}

# The units with their x/event form (`x` the life, `event` 1 for a failure
# and 0 for a suspension) when they are all exact failures and right
# suspensions observed from the start; `x` and `event` NULL otherwise.
with_rank_form <- function(units) {
  if (any(lengths(other_kinds(units)))) {
    units["x"] <- list(NULL)
    units["event"] <- list(NULL)
  } else {
    units$x <- units$lower
    units$event <- as.double(units$upper == units$lower)
  }
  units
}

# The x/event form of units for a fitter that takes no other, of positive,
# finite life, and whole weights; other units are refused. `fun` names the
# fitting function in messages, `label` the life variable.
rank_form <- function(units, fun, label) {
  rows <- units$rows
  if (is.null(units$x)) {
    stop(sprintf(paste0(
      "%s() takes exact failure times and right suspensions; the data hold %s. ",
      "Rank regression and its pivotal bounds do not apply to them: fit them by maximum ",
      "likelihood, mlfit(), whose likelihood-ratio bounds, bounds(fit, method = \"lr\"), ",
      "hold for such data"), fun, other_kinds_text(units)), call. = FALSE)
  }
  x <- units$x
  event <- units$event
  w <- units$weight
  count <- NULL
  if (any(w != 1)) {
    bad <- which(w != round(w))
    if (length(bad)) {
      stop(sprintf(paste0(
        "`weights` must be whole numbers for %s(), each the count of identical units; ",
        "%s at %s"), fun, format(w[bad[1L]]), positions(rows[bad])), call. = FALSE)
    }
    if (sum(w) > rank_form_units) {
      stop(sprintf(paste0(
        "`weights` count %s units; %s() places every unit on the paper and takes at most %s: ",
        "mlfit() takes weights as counts of any size"),
        format(sum(w), big.mark = ",", scientific = FALSE), fun,
        format(rank_form_units, big.mark = ",", scientific = FALSE)), call. = FALSE)
    }
    count <- as.integer(w)
  }
  list(x = x, event = event, count = count)
}

# The units other than exact failures and right suspensions, counted by
# kind with their rows: "1 interval-censored unit (position 5)".
other_kinds_text <- function(units) {
  kinds <- other_kinds(units)
  counts <- lengths(kinds)
  words <- c(interval = "interval-censored", left = "left-censored",
             truncated = "left-truncated")
  found <- sprintf("%s %s %s (%s)", counts, words, ifelse(counts == 1, "unit", "units"),
                   vapply(kinds, function(i) positions(units$rows[i]), ""))[counts > 0]
  paste(found, collapse = ", ")
}

# The most units a fit of the x/event form holds, one row each.
rank_form_units <- 1e7

# Lives of the family `dist` (default the Weibull): positive and finite on
# ln t, finite on t.
check_family_life <- function(x, label, rows, dist = NULL, positive = life_positive(dist)) {
  bad <- which(!(is.finite(x) & (!positive | x > 0)))
  if (length(bad)) {
    stop(sprintf("`%s` must hold %sfinite life values (%s)", label,
                 if (positive) "positive, " else "", positions(rows[bad])), call. = FALSE)
  }
  x
}

# Whether the family `dist` (default the Weibull; a name the fit will
# refuse counts as one on ln t) takes positive lives only.
life_positive <- function(dist) {
  if (is.character(dist) && length(dist) > 1L) dist <- dist[[1L]]  # a default not yet matched
  tryCatch(family_positive(match_family(dist)), error = function(e) TRUE)
}

# The bounds of units in the general form checked as lives of a family
# (positive ones on ln t): the finite bound of each unit; a lower bound of
# 0 below an upper one stands for any life in between.
check_general_life <- function(lo, hi, rows, label, positive) {
  life <- lo
  k <- which(!is.finite(lo) | lo == 0)
  if (length(k)) life[k] <- ifelse(is.finite(lo[k]), as.double(hi[k] > 0), hi[k])
  check_family_life(life, label, rows, positive = positive)
  k <- which(is.finite(hi))
  check_family_life(hi[k], label, rows[k], positive = positive)
}

# A function of the row indices `i` of `units` that fits them: a fitter
# of the general form gets the rows as they are, any other their x/event
# form with each weighted row repeated. `rows_of(i)` gives the rows of the
# data behind the fit's units.
unit_slicer <- function(fitter, units, fun, label) {
  if (takes_general_form(fitter)) {
    check_finite_units(units, label)
    return(list(
      fit = function(i, ...) {
        # on ln t: bounds above 0 (a lower bound of 0: failed before the upper one)
        lo <- units$lower[i]
        hi <- units$upper[i]
        # the finite bound of each unit; a lower bound of 0 below an upper
        # one stands for any life in between
        check_general_life(lo, hi, units$rows[i], label, life_positive(list(...)$dist))
        fitter(lo, hi, units$entry[i], units$weight[i], ...)
      },
      rows_of = function(i) units$rows[i]))
  }
  form <- rank_form(units, fun, label)
  x <- form$x
  event <- form$event
  count <- form$count
  rows <- units$rows
  if (is.null(count)) {
    list(fit = function(i, ...) {
      check_family_life(x[i], label, rows[i], list(...)$dist)
      fitter(x[i], event[i], ...)
    }, rows_of = function(i) units$rows[i])
  } else {
    list(fit = function(i, ...) {
      check_family_life(x[i], label, rows[i], list(...)$dist)
      w <- count[i]
      fitter(rep.int(x[i], w), rep.int(event[i], w), ...)
    }, rows_of = function(i) rep.int(units$rows[i], count[i]))
  }
}

# The name of the fitting function of a call, for messages.
call_name <- function(call) {
  f <- if (is.call(call)) call[[1L]] else NULL
  if (is.name(f)) sub("\\.(formula|default)$", "", as.character(f)) else "the fit"
}

# ---- vector calls -------------------------------------------------------

# The units of a vector call in the general form: `x` and `event`, or a
# Surv `x` alone, and `weights`. Missing values are refused with their
# positions (a vector call has no na.action).
life_units <- function(x, event, no_event, weights = NULL) {
  if (survival::is.Surv(x)) {
    if (!no_event) {
      stop("`event` must not be given with a Surv object `x`, which holds the status",
           call. = FALSE)
    }
    units <- surv_general(x, "`x`")
    n <- length(units$lower)
    if (n == 0L) stop("`x` is empty", call. = FALSE)
    bad <- which(units$na_life)
    if (length(bad)) {
      stop(sprintf("`x` must not have missing values (%s)", positions(bad)), call. = FALSE)
    }
    bad <- which(units$na_status)
    if (length(bad)) {
      stop(sprintf(paste0(
        "`x` has a missing status (%s): Surv() gives NA for a status it does not read ",
        "(code failures 1 and suspensions 0, or 2 and 1, or TRUE and FALSE) and for an ",
        "interval whose lower bound is above its upper"),
        positions(bad)), call. = FALSE)
    }
    units <- units[c("lower", "upper", "entry")]
  } else {
    x <- check_life_values(x)
    event <- if (is.null(event)) rep(1, length(x)) else check_event(event, length(x))
    upper <- x
    upper[event == 0] <- Inf
    units <- list(lower = x, upper = upper, entry = rep(-Inf, length(x)))
  }
  n <- length(units$lower)
  units$weight <- check_weights(weights, n)
  units$rows <- seq_len(n)
  check_bounds(units, units$rows, "x")
  units <- drop_unweighted(units)
  if (!length(units$lower)) stop("`weights` are all 0: no units are left", call. = FALSE)
  with_rank_form(units)
}

# Life values of a vector call: numeric, not missing; signs and finiteness
# are checked with the units.
check_life_values <- function(x, arg = "x") {
  if (!is.numeric(x)) {
    stop(sprintf("`%s` must be a numeric vector of life values", arg), call. = FALSE)
  }
  if (length(x) == 0L) stop(sprintf("`%s` is empty", arg), call. = FALSE)
  bad <- which(is.na(x))
  if (length(bad)) {
    stop(sprintf("`%s` must not have missing values (%s)", arg, positions(bad)), call. = FALSE)
  }
  as.double(x)
}

# The fit of a vector call: `x` (or a Surv object) and `event`, with
# `weights`, by `fitter`, named after the expression `expr` that gave `x`,
# with the call and its environment kept for update().
fit_vectors <- function(fitter, x, event, no_event, expr, call, env, ..., weights = NULL) {
  if (is.data.frame(x)) refuse_data_frame(expr, call_name(call))
  units <- life_units(x, event, no_event, weights)
  slicer <- unit_slicer(fitter, units, call_name(call), "x")
  fit <- slicer$fit(seq_along(units$lower), ...)
  fit$xname <- expr_label(expr)
  fit_at_home(fit, call, env)
}

# The environment a fit keeps for update() and model.frame(): a top-level
# one (the global environment, a package's namespace) as it is, as those are
# saved by reference; for a call made in a function, a small environment in
# place of the function's frame, holding only the variables that `exprs`
# (the call, the formula) name, so that the fit does not carry the frame's
# other objects into a file or to a worker.
fit_home <- function(env, ...) {
  if (is.null(env) || is_top_env(env)) return(env)
  top <- topenv(env)
  home <- new.env(parent = top)
  for (v in unique(unlist(lapply(list(...), all.vars)))) {
    e <- env
    while (!identical(e, top) && !identical(e, emptyenv())) {
      if (exists(v, envir = e, inherits = FALSE)) {
        value <- tryCatch(list(get(v, envir = e, inherits = FALSE)), error = function(err) NULL)
        if (!is.null(value)) assign(v, value[[1L]], envir = home)
        break
      }
      e <- parent.env(e)
    }
  }
  home
}

is_top_env <- function(env) identical(env, globalenv()) || identical(topenv(env), env)

# A fit's formula, its environment replaced as fit_home() replaces a
# function's frame.
home_formula <- function(formula) {
  if (!inherits(formula, "formula")) return(formula)
  fenv <- environment(formula)
  if (is.null(fenv) || is_top_env(fenv)) return(formula)
  environment(formula) <- fit_home(fenv, formula)
  formula
}

# A fit with its call, and the environment (and formula) update() needs.
fit_at_home <- function(fit, call, env, formula = NULL) {
  fit$call <- call
  fit$env <- fit_home(env, call)
  if (!is.null(formula)) fit$formula <- home_formula(formula)
  fit
}

# ---- formulas -----------------------------------------------------------

# `na.action` as a function: NULL for getOption("na.action"), a function,
# or the name of one.
resolve_na_action <- function(na.action) {
  if (is.null(na.action)) na.action <- getOption("na.action", "na.omit")
  if (is.character(na.action) && length(na.action) == 1L && !is.na(na.action)) {
    f <- get0(na.action, envir = asNamespace("stats"), mode = "function")
    if (is.null(f)) f <- get0(na.action, envir = globalenv(), mode = "function")
    if (is.null(f)) {
      stop(sprintf("`na.action`: no function \"%s\" found; use na.omit, na.exclude or na.fail",
                   na.action), call. = FALSE)
    }
    return(f)
  }
  if (!is.function(na.action)) {
    stop(paste("`na.action` must be a function, such as na.omit (drop rows with missing",
               "values) or na.fail (refuse them), or the name of one"), call. = FALSE)
  }
  na.action
}

# The labels of the parts of a Surv() response: its life (the time or the
# bounds) and its status.
surv_labels <- function(lhs) {
  if (!is_surv_call(lhs)) return(list(life = deparse1(lhs), status = NULL))
  args <- as.list(lhs)[-1L]
  if (!is.null(names(args))) args <- args[!names(args) %in% c("type", "origin")]
  type <- if (!is.null(lhs$type)) lhs$type else ""
  shown <- vapply(args, function(a) if (is.name(a)) as.character(a) else deparse1(a), "")
  n_time <- if (length(shown) >= 3L || identical(type, "interval2")) 2L else 1L
  n_time <- min(n_time, length(shown))
  list(life = paste(shown[seq_len(n_time)], collapse = ", "),
       status = if (length(shown) > n_time) shown[[n_time + 1L]])
}

#' Life data from a formula
#'
#' The units of a life-data formula, `Surv(...) ~ 1` or `Surv(...) ~
#' group`, the variables found in `data` and then in the formula's
#' environment, in the general form (see the head of this file).
#'
#' @param formula A two-sided formula.
#' @param data A data frame, or `NULL`.
#' @param subset `NULL`, or an unevaluated expression selecting rows,
#'   evaluated in `data`.
#' @param na.action `NULL` (for `getOption("na.action")`), a function or
#'   the name of one.
#' @param env The environment the fitting function was called from.
#' @param weights `NULL`, or an unevaluated expression giving the weights,
#'   evaluated in `data`.
#' @param groups `TRUE` to read the right-hand side as groups; `FALSE` to
#'   keep its variables as they are, in `vars`.
#' @return A list: `lower`, `upper`, `entry`, `weight` (the units, rows of
#'   weight 0 dropped), `rows` (the row of `data` behind each unit), `group`
#'   (a factor; absent for `~ 1` and with `groups = FALSE`), `vars` (with
#'   `groups = FALSE`: the variables of the right-hand side, one value per
#'   unit), `x` and `event` (the x/event form, `NULL`
#'   unless all units are exact failures and right suspensions observed from
#'   the start), `xname` and `gname` (the labels of the life variable and of
#'   the groups), `life` (the label of the life in messages), `mode` (for
#'   failure modes, see read_status(): the mode factor of each unit; `NULL`
#'   otherwise) and `response` (the response, deparsed). Rows dropped for
#'   missing values are reported in one warning
#'   of class `"mrrlife_rows_dropped"`.
#' @keywords internal
#' @noRd
life_data <- function(formula, data = NULL, subset = NULL, na.action = NULL,
                      env = parent.frame(), weights = NULL, groups = TRUE) {
  if (!inherits(formula, "formula") || length(formula) != 3L) {
    stop(paste("`formula` must be a two-sided formula such as Surv(time, status) ~ 1",
               "or Surv(time, status) ~ group"), call. = FALSE)
  }
  if (!is.null(data) && !is.data.frame(data)) {
    stop("`data` must be a data frame", call. = FALSE)
  }
  na_action <- resolve_na_action(na.action)
  lhs <- formula[[2L]]
  labels <- surv_labels(lhs)
  fenv <- environment(formula)
  if (is.null(fenv)) fenv <- env
  read <- formula
  seen <- new.env(parent = emptyenv())
  if (is_surv_call(lhs)) {
    # Surv() is found without attaching survival, and says what it would drop
    fenv <- new.env(parent = fenv)
    assign(".mrrlife_Surv", checked_surv(lhs, seen), envir = fenv)
    read[[2L]][[1L]] <- as.name(".mrrlife_Surv")
  }
  environment(read) <- fenv
  mf <- if (is.null(subset) && is.null(weights) && identical(formula[[3L]], 1)) {
    response_frame(read, data)
  }
  if (is.null(mf)) {
    mf_call <- call("model.frame", formula = read, data = data,
                    drop.unused.levels = TRUE, na.action = stats::na.pass)
    mf_call[[1L]] <- quote(stats::model.frame)
    if (!is.null(subset)) mf_call$subset <- subset
    if (!is.null(weights)) mf_call$weights <- weights
    mf <- eval(mf_call, env)
  }

  xname <- expr_label(lhs)
  y <- .subset2(mf, 1L)  # the response: the formula is two-sided
  n <- .row_names_info(mf, 2L)
  if (survival::is.Surv(y)) {
    units <- surv_general(y, "`formula`")
  } else if (is.numeric(y) && is.null(dim(y))) {
    y <- unname(as.double(y))
    units <- list(lower = y, upper = y, entry = rep(-Inf, n), na_life = is.na(y),
                  na_status = logical(n))
  } else {
    stop("the response of `formula` must be Surv(time, status) or a numeric life variable",
         call. = FALSE)
  }
  if (n == 0L) {
    stop(if (is.null(data) || nrow(data) > 0L) "`formula` selects no units"
         else "`data` has no rows", call. = FALSE)
  }
  rows <- frame_rows(mf, data)
  w <- .subset2(mf, "(weights)")
  if (!is.null(weights)) w <- check_weights(w, n, rows, na_ok = TRUE)
  vars <- unclass(mf)[-1L]
  vars <- lapply(vars[!names(vars) %in% c("(weights)", "(offset)", "(subset)")],
                 explicit_na_level)

  # missing values: reported by part, then handled by na.action
  missing <- list(life = units$na_life, status = units$na_status)
  names(missing) <- c(sprintf("`%s`", labels$life),
                      if (is.null(labels$status)) "the status" else sprintf("the status `%s`", labels$status))
  for (v in names(vars)) missing[[sprintf("`%s`", v)]] <- is.na(vars[[v]])
  if (!is.null(w)) missing[["`weights`"]] <- is.na(w)
  any_missing <- Reduce(`|`, missing)
  keep <- seq_len(n)
  if (any(any_missing)) {
    keep <- apply_na_action(na_action, mf, any_missing, missing, rows)
    if (!length(keep)) {
      stop(sprintf("no units are left: all %s have missing values: %s", count_of(n, "row"),
                   missing_parts(seq_len(n), missing)), call. = FALSE)
    }
    if (length(keep) < n) report_dropped(setdiff(seq_len(n), keep), missing, n)
    still <- keep[any_missing[keep]]
    if (length(still)) refuse_missing(still, missing, rows)
  }
  units <- list(lower = units$lower[keep], upper = units$upper[keep],
                entry = units$entry[keep],
                weight = if (is.null(w)) rep(1, length(keep)) else w[keep],
                rows = rows[keep])
  check_bounds(units, units$rows, labels$life)

  group <- NULL
  gname <- NULL
  if (length(vars)) {
    vars <- lapply(vars, function(v) v[keep])
  }
  if (length(vars) && !groups) {
    units$vars <- vars
  } else if (length(vars)) {
    gname <- paste(names(vars), collapse = ":")
    group <- if (length(vars) == 1L) {
      v <- vars[[1L]]
      if (is.factor(v)) v else factor(v)
    } else {
      interaction(vars, drop = TRUE, lex.order = TRUE, sep = ":")
    }
    units$group <- group
  }
  units <- drop_unweighted(units)
  if (!length(units$lower)) {
    stop("`weights` are all 0: no units are left", call. = FALSE)
  }
  if (!is.null(units$group)) units$group <- droplevels(units$group)
  # failure modes: the mode of each unit, by its row
  mode <- if (!is.null(seen$mode)) seen$mode[units$rows]
  c(with_rank_form(units), list(xname = xname, gname = gname, life = labels$life,
                                mode = mode, response = deparse1(lhs)))
}

# The model frame of `response ~ 1` on a data frame, without subset or
# weights, as model.frame() with na.pass gives it but for a fraction of its
# cost: the response evaluated in the data, one row per row of the data.
# NULL where that does not hold, for model.frame() to deal with.
response_frame <- function(read, data) {
  if (!is.data.frame(data)) return(NULL)
  y <- eval(read[[2L]], data, environment(read))
  if (!(is.numeric(y) || survival::is.Surv(y)) || NROW(y) != nrow(data)) return(NULL)
  mf <- list(y)
  attr(mf, "row.names") <- attr(data, "row.names")
  class(mf) <- "data.frame"
  mf
}

# The rows of `data` behind the rows of the model frame.
frame_rows <- function(mf, data) {
  if (is.null(data)) {
    # the positions in the variables, kept by a subset
    rn <- attr(mf, "row.names")
    return(if (is.integer(rn)) rn else seq_len(nrow(mf)))
  }
  rn <- attr(mf, "row.names")
  if (is.integer(rn) && .row_names_info(data) < 0L) return(rn)
  match(rownames(mf), rownames(data))
}

# A grouping variable with NA as a level of its own keeps it, named "NA".
explicit_na_level <- function(v) {
  if (!is.factor(v) || !anyNA(levels(v))) return(v)
  lv <- levels(v)
  if ("NA" %in% lv) {
    stop(paste("a grouping variable has both a level NA and a level \"NA\";",
               "rename one of them"), call. = FALSE)
  }
  lv[is.na(lv)] <- "NA"
  levels(v) <- lv
  v
}

# The rows the na.action keeps. na.fail is refused with the package's own
# message.
apply_na_action <- function(na_action, mf, any_missing, missing, rows) {
  if (identical(na_action, stats::na.fail)) {
    bad <- which(any_missing)
    stop(sprintf("`na.action` = na.fail: %s with missing values: %s (%s)",
                 count_of(length(bad), "row"), missing_parts(bad, missing),
                 positions(rows[bad])), call. = FALSE)
  }
  if (identical(na_action, stats::na.pass)) return(seq_len(nrow(mf)))
  # the na.action sees the frame with the rows it should treat as missing
  probe <- data.frame(row = seq_len(nrow(mf)), missing = ifelse(any_missing, NA, 0))
  kept <- na_action(probe)
  if (!is.data.frame(kept) || !"row" %in% names(kept)) {
    stop("`na.action` must return its data frame, with the rows it keeps", call. = FALSE)
  }
  kept$row
}

missing_parts <- function(bad, missing) {
  counts <- vapply(missing, function(m) sum(m[bad]), 0)
  counts <- counts[counts > 0]
  paste(sprintf("%d in %s", counts, names(counts)), collapse = ", ")
}

report_dropped <- function(dropped, missing, n) {
  msg <- sprintf("%s of %d dropped for missing values: %s", count_of(length(dropped), "row"),
                 n, missing_parts(dropped, missing))
  if (any(missing[[2L]][dropped])) {
    msg <- paste0(msg, " (Surv() gives NA for a status it does not read: code failures 1 ",
                  "and suspensions 0, or 2 and 1, or TRUE and FALSE)")
  }
  warning(structure(class = c("mrrlife_rows_dropped", "warning", "condition"),
                    list(message = msg, call = NULL)))
}

refuse_missing <- function(still, missing, rows) {
  stop(sprintf(paste0(
    "%s with missing values kept by `na.action`: %s (%s); drop them with na.omit, ",
    "or, for a group, make NA a level of its own with addNA()"),
    count_of(length(still), "row"), missing_parts(still, missing), positions(rows[still])),
    call. = FALSE)
}

# Fits `fitter` to the units of a formula: one fit, or, for `~ group`,
# one fit per group collected into a "life_fits" object. The data are split
# once; each group is fitted from its slice. Each fit gets the label of the
# life variable, the call and its environment.
fit_formula <- function(fitter, formula, data = NULL, subset = NULL, na.action = NULL,
                        call, env, weights = NULL, ..., ld = NULL) {
  if (is.null(ld)) {
    ld <- life_data(formula, data, subset = subset, na.action = na.action, env = env,
                    weights = substitute(weights))
  }
  if (!is.null(ld$mode)) {
    stop(sprintf(paste0(
      "`%s`: the status is a factor of failure modes, which %s() does not fit; say which ",
      "units failed, e.g. `mode != \"%s\"` for a failure by any mode, or fit the modes ",
      "with mlfit() or mrr()"), ld$response, call_name(call), levels(ld$mode)[1L]), call. = FALSE)
  }
  slicer <- unit_slicer(fitter, ld, call_name(call), ld$life)
  env <- fit_home(env, call)
  formula <- home_formula(formula)
  fit_units <- function(i) {
    fit <- slicer$fit(i, ...)
    fit$xname <- ld$xname
    fit$call <- call
    fit$env <- env
    fit$formula <- formula
    fit
  }
  if (is.null(ld$group)) return(fit_units(seq_along(ld$lower)))

  levels <- levels(ld$group)
  index <- split(seq_along(ld$group), ld$group)
  current <- 0L
  fits <- withCallingHandlers(
    lapply(seq_along(index), function(k) {
      current <<- k
      fit_units(index[[k]])
    }),
    error = function(e) {
      if (current > 0L) {
        e$message <- sprintf("group %s = %s: %s", ld$gname, group_label(levels[current]),
                             conditionMessage(e))
        current <<- 0L
        stop(e)
      }
    })
  new_life_fits(stats::setNames(fits, levels), group = ld$gname,
                rows = unname(lapply(index, slicer$rows_of)),
                call = call, env = env, formula = formula)
}

#' @importFrom survival Surv
#' @export
survival::Surv
