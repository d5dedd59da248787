# mrr_table(): every group fitted by one native call must give the numbers
# of the group's own rank fit.

rank_table_data <- function() {
  set.seed(4)
  n <- 500
  d <- data.frame(hours = round(rweibull(n, 1.7, 800)) + 1,
                  part = sample(sprintf("P%02d", 1:25), n, replace = TRUE))
  d$failed <- d$hours < 1200
  d$hours <- pmin(d$hours, 1200)
  d
}

test_that("each row is the group's own rank fit, to the last bit", {
  d <- rank_table_data()
  cases <- expand.grid(dist = c("weibull", "lognormal", "loglogistic", "normal", "sev", "logistic"),
                       ranks = c("benard", "beta"), regress = c("x_on_y", "y_on_x"),
                       stringsAsFactors = FALSE)
  for (i in seq_len(nrow(cases))) {
    k <- cases[i, ]
    tab <- mrr_table(Surv(hours, failed) ~ part, data = d, dist = k$dist, ranks = k$ranks,
                     regress = k$regress)
    expect_s3_class(tab, "mrr_table")
    expect_identical(tab$part, sort(unique(d$part)))
    for (g in c("P01", "P13", "P25")) {
      s <- d[d$part == g, ]
      alone <- mrr(s$hours, as.numeric(s$failed), dist = k$dist, ranks = k$ranks,
                   regress = k$regress)
      row <- tab[tab$part == g, ]
      label <- paste(k$dist, k$ranks, k$regress, g)
      expect_identical(unlist(row[names(coef(alone))], use.names = FALSE), unname(coef(alone)),
                       label = label)
      expect_identical(row$r2, alone$r2, label = label)
      expect_identical(c(row$n, row$failures), c(alone$n, alone$failures), label = label)
    }
  }
  fits <- table_fits(tab)
  expect_s3_class(fits, "life_fits")
  expect_identical(unname(coef(fits)), unname(as.matrix(tab[c("mu", "sigma")])))
})

test_that("data the native call does not take give the same table the general way", {
  d <- rank_table_data()
  plain <- function(tab) {
    attr(tab, "call") <- NULL
    attr(tab, "env") <- NULL
    class(tab) <- "data.frame"
    tab
  }
  fast <- mrr_table(Surv(hours, failed) ~ part, data = d)
  d$status <- ifelse(d$failed, 2, 1)  # Surv()'s 1/2 coding
  expect_identical(plain(mrr_table(Surv(hours, status) ~ part, data = d)), plain(fast))
  # a family of fixed slope, whose R-squared the R code computes
  expo <- mrr_table(Surv(hours, failed) ~ part, data = d, dist = "exponential")
  alone <- mrr(d$hours[d$part == "P07"], as.numeric(d$failed[d$part == "P07"]), dist = "exponential")
  expect_identical(expo$theta[expo$part == "P07"], coef(alone)[["theta"]])
  expect_identical(expo$r2[expo$part == "P07"], alone$r2)
})

test_that("groups are ordered as factor() orders them, and bad groups and families refused", {
  g <- c("b", "B", "a", "A", "\u00e9", "e", "a")
  f <- factor(g)
  expect_identical(group_codes(g), list(codes = as.integer(f), levels = levels(f)))
  d <- data.frame(t = c(10, 20, 30, 40, 50, 60), s = c(1, 1, 1, 1, 0, 0),
                  g = c("a", "a", "a", "b", "b", "b"))
  expect_error(mrr_table(Surv(t, s) ~ g, data = d), "g = b")
  expect_error(mrr_table(Surv(t, s) ~ g, data = d, dist = "weibull3"), "has a threshold")
  expect_error(mrr_table(Surv(t, s) ~ 1, data = d), "grouping variable")
  expect_error(table_fits(d), "mrr_table")
})
