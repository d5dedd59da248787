# Formatting helpers shared by the print methods and the messages: counts,
# unit lines, descriptions of fits, numbers.

# The line of unit counts under a fit's heading.
cat_units <- function(fit) cat(fit_units_line(fit), "\n\n", sep = "")

# The unit-count line of a fit; for censored or truncated data, the count
# of each kind of unit.
fit_units_line <- function(fit) {
  k <- fit$censoring
  if (is.null(k)) return(units_line(fit$n, fit$failures))
  words <- c(exact = "exact failure", right = "right-censored", left = "left-censored",
             interval = "interval-censored")
  shown <- k[names(words)][k[names(words)] > 0]
  parts <- ifelse(names(shown) == "exact", vapply(shown, count_of, "", "exact failure"),
                  paste(format(shown, trim = TRUE), words[names(shown)]))
  line <- sprintf("%s: %s", count_of(round(sum(k[names(words)])), "unit"),
                  paste(parts, collapse = ", "))
  if (k[["truncated"]] > 0) {
    line <- sprintf("%s; %s observed from a later entry (left-truncated)", line,
                    format(k[["truncated"]]))
  }
  line
}

# "1 failure", "2 failures"
count_of <- function(n, what) sprintf("%s %s%s", count_text(n), what, if (n == 1) "" else "s")

# A count of units as text: whole digits up to 1e15 (weights may count far
# more units than an integer holds).
count_text <- function(n) format(n, scientific = n >= 1e15, trim = TRUE)

# "38 units: 11 failures, 27 suspensions"
units_line <- function(n, failures) {
  sprintf("%s: %s, %s", count_of(n, "unit"), count_of(failures, "failure"),
          count_of(n - failures, "suspension"))
}

dist_label <- function(dist) family_of(dist)$label

fit_description <- function(fit) {
  sprintf("%s, %s, %s",
          dist_label(fit$dist),
          if (fit$regress == "x_on_y") "X on Y" else "Y on X",
          if (fit$ranks == "benard") "Benard's ranks" else "beta-median ranks")
}

# The flag of a fit with as many parameters as failures.
no_freedom_note <- function(fit) {
  k <- length(fit$parameters)
  if (fit$failures > k) return(NULL)
  sprintf("(%s, %d parameters: no degrees of freedom left)",
          count_of(fit$failures, "failure"), k)
}

# The column names of intervals at a two-sided level: "2.5 %", "97.5 %".
ci_names <- function(level) {
  a <- c(1 - level, 1 + level) / 2
  paste(format(100 * a, trim = TRUE, scientific = FALSE, digits = 3), "%")
}

# The names quantile() gives its values ("10%").
probs_names <- function(probs) paste0(format(100 * probs, trim = TRUE, digits = 7), "%")

# Numbers of a legend: five significant digits, with thousands separators
# (27,719 and 3.1602), in powers of ten beyond a million or below 0.001
# (1.4066e+09).
format_number <- function(v, digits = 5L) {
  vapply(v, function(x) {
    if (!is.finite(x)) return(format(x))
    if (x != 0 && (abs(x) >= 1e6 || abs(x) < 1e-3)) {
      return(formatC(x, digits = digits - 1L, format = "e"))
    }
    format(signif(x, digits), digits = digits, big.mark = ",", scientific = FALSE,
           trim = TRUE, drop0trailing = TRUE)
  }, character(1))
}
