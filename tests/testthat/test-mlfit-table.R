# mlfit_table(): every group fitted by one native call must give the
# numbers of the group's own fit.

table_data <- function() {
  set.seed(3)
  n <- 600
  d <- data.frame(hours = round(rweibull(n, 2, 1000)) + 1,
                  part = sample(sprintf("P%02d", 1:30), n, replace = TRUE))
  d$failed <- d$hours < 1400
  d$hours <- pmin(d$hours, 1400)
  d
}

test_that("each row is the group's own fit, to the last bit, for the families", {
  d <- table_data()
  for (dist in c("weibull", "lognormal", "loglogistic", "exponential", "normal", "sev",
                 "logistic")) {
    tab <- mlfit_table(Surv(hours, failed) ~ part, data = d, dist = dist)
    expect_s3_class(tab, "mlfit_table")
    expect_identical(tab$part, sort(unique(d$part)))
    for (g in c("P01", "P17", "P30")) {
      alone <- mlfit(Surv(hours, failed) ~ 1, data = d[d$part == g, ], dist = dist)
      row <- tab[tab$part == g, ]
      expect_identical(unlist(row[names(coef(alone))], use.names = FALSE),
                       unname(coef(alone)), label = paste(dist, g))
      expect_identical(row$loglik, alone$loglik)
      expect_identical(c(row$n, row$failures), c(alone$n, alone$failures))
    }
  }
  expect_identical(coef(table_fits(tab)), coef(mlfit(Surv(hours, failed) ~ part, data = d,
                                                    dist = "logistic")))
})

test_that("data the native call does not take give the same table the general way", {
  d <- table_data()
  fast <- mlfit_table(Surv(hours, failed) ~ part, data = d)
  d$status <- ifelse(d$failed, 2, 1)  # Surv()'s 1/2 coding
  plain <- function(tab) {
    attr(tab, "call") <- NULL
    attr(tab, "env") <- NULL
    class(tab) <- "data.frame"
    tab
  }
  expect_identical(plain(mlfit_table(Surv(hours, status) ~ part, data = d)), plain(fast))
})

test_that("a group that cannot be fitted is named, and threshold families refused", {
  d <- data.frame(t = c(10, 20, 30, 40, 50, 60), s = c(1, 1, 1, 1, 0, 0),
                  g = c("a", "a", "a", "b", "b", "b"))
  expect_error(mlfit_table(Surv(t, s) ~ g, data = d), "group g = b: .*1 failure")
  expect_error(mlfit_table(Surv(t, s) ~ g, data = d, dist = "weibull3"), "has a threshold")
  expect_error(mlfit_table(Surv(t, s) ~ 1, data = d), "grouping variable")
  expect_error(table_fits(d), "mlfit_table")
})
