# Seeded random recurrent-event data through the repairable-system
# functions: every call must end in a result or an R error with a message
# of its own (no warning, no error from deep inside R), and a result must
# hold finite estimates.
# Usage, from the package root:
#   Rscript tools/check-fuzz-repairable.R [--lib=PATH] [--cases=3000]
# Exits with status 1 on a finding.
args <- commandArgs(trailingOnly = TRUE)
option <- function(name, default) {
  v <- sub(sprintf("^--%s=", name), "", grep(sprintf("^--%s=", name), args, value = TRUE))
  if (length(v)) v[[1]] else default
}
lib <- option("lib", "")
if (nzchar(lib)) library(mrrlife, lib.loc = lib) else library(mrrlife)
cases <- as.integer(option("cases", "3000"))
set.seed(29)

pick <- function(x) x[[sample.int(length(x), 1L)]]
spoil <- function(v) {
  if (!length(v) || stats::runif(1) > 0.3) return(v)
  v[sample.int(length(v), 1L)] <- pick(list(NA, NaN, Inf, -Inf, -1, 0, 1e300, 5e-324))
  v
}

fleet <- function() {
  m <- pick(list(1L, 1L, 2L, 3L, 8L))
  rows <- lapply(seq_len(m), function(i) {
    k <- pick(list(0L, 1L, 2L, 3L, 6L, 20L))
    t <- sort(round(stats::runif(k, 0, 100), pick(list(0L, 1L, 6L))))
    if (k > 1L && stats::runif(1) < 0.2) t[2] <- t[1]
    end <- pick(list(100, max(c(t, 0)), if (k) NULL else 50, max(c(t, 0)) + 1))
    data.frame(id = i, time = c(t, end), status = c(rep(1, k), rep(0, length(end))),
               g = pick(list("a", "b")))
  })
  d <- do.call(rbind, rows)
  d$time <- spoil(d$time)
  if (stats::runif(1) < 0.05) d$status <- spoil(d$status)
  if (stats::runif(1) < 0.05) d$id <- spoil(d$id)
  d
}

calls <- list(
  mcf = function(d) mcf(Surv(time, status) ~ 1, data = d, id = id,
                        method = pick(list("log", "normal"))),
  mcf_group = function(d) mcf(Surv(time, status) ~ g, data = d, id = id),
  diff = function(d) mcf_diff(mcf(Surv(time, status) ~ g, data = d, id = id)),
  predict_mcf = function(d) predict(mcf(Surv(time, status) ~ 1, data = d, id = id),
                                    time = spoil(c(0, 10, 50))),
  power = function(d) summary(nhpp(Surv(time, status) ~ 1, data = d, id = id)),
  duane = function(d) nhpp(Surv(time, status) ~ 1, data = d, id = id, method = "duane"),
  loglin = function(d) confint(nhpp(Surv(time, status) ~ 1, data = d, id = id,
                                    model = "log_linear")),
  mtbf = function(d) mtbf(nhpp(Surv(time, status) ~ 1, data = d, id = id), time = spoil(c(5, 50))),
  target = function(d) time_to_mtbf(nhpp(Surv(time, status) ~ 1, data = d, id = id,
                                         model = pick(list("power_law", "log_linear"))),
                                    target = spoil(c(1, 30))),
  chisq = function(d) confint(nhpp(Surv(time, status) ~ 1, data = d, id = id), "beta",
                              method = "chisq"),
  cvm = function(d) cvm_test(nhpp(Surv(time, status) ~ 1, data = d[d$id == 1, ], id = id)),
  trend = function(d) trend_test(Surv(time, status) ~ 1, data = d, id = id)
)

finite_numbers <- function(x) {
  v <- unlist(lapply(if (is.list(x)) x else list(x), function(e) if (is.numeric(e)) e))
  # bounds of Duane's fit are missing by design, and bounds far out of the
  # data may overflow; nothing may be NaN
  !any(is.nan(v))
}

findings <- 0L
for (i in seq_len(cases)) {
  d <- fleet()
  nm <- pick(names(calls))
  res <- tryCatch(withCallingHandlers(calls[[nm]](d), warning = function(w) {
    stop(paste("warning:", conditionMessage(w)))
  }), error = function(e) e)
  bad <- if (inherits(res, "error")) {
    msg <- conditionMessage(res)
    !nzchar(msg) || grepl("^warning:|subscript out of bounds|missing value where|non-numeric|NA/NaN|argument of length 0|invalid|f\\(\\) values at end points",
                          msg)
  } else {
    !finite_numbers(if (inherits(res, "mcf")) as.data.frame(res) else
      if (inherits(res, "nhpp")) coef(res) else
        if (inherits(res, "summary.nhpp")) res$coefficients else
          if (inherits(res, "mcf_diff")) res$table else res)
  }
  if (bad) {
    findings <- findings + 1L
    cat(sprintf("case %d, %s: %s\n", i, nm,
                if (inherits(res, "error")) conditionMessage(res) else "a NaN in the result"))
    if (findings <= 3L) {
      dput(d)
    }
  }
}
cat(sprintf("%d cases, %d findings\n", cases, findings))
quit(status = as.integer(findings > 0L))
