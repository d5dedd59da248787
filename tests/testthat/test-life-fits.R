# The methods of fits by group: one row or element per group, each the
# method of that group's fit alone.

grouped_data <- function() {
  set.seed(21)
  data.frame(hours = round(rweibull(36, 2, 100), 1), failed = rep(c(1, 1, 0, 1), 9),
             supplier = rep(c("B", "A", ""), 12))
}

test_that("the methods of fits by group are those of each group's fit", {
  d <- grouped_data()
  ml <- mlfit(Surv(hours, failed) ~ supplier, data = d)
  ln <- update(ml, dist = "lognormal")
  rr <- mrr(Surv(hours, failed) ~ supplier, data = d)
  groups <- c("", "A", "B")
  alone <- function(fitter, ...) {
    lapply(stats::setNames(groups, groups), function(g) with(d[d$supplier == g, ], fitter(hours, failed, ...)))
  }
  ml_alone <- alone(mlfit)
  rr_alone <- alone(mrr)
  stack <- function(parts) do.call(rbind, unname(parts))
  p <- c(0.01, 0.1)
  t <- c(50, 150)
  for (case in list(list(ml, ml_alone), list(rr, rr_alone))) {
    fits <- case[[1]]
    one <- case[[2]]
    expect_identical(unname(quantile(fits, p)), unname(stack(lapply(one, quantile, p))))
    expect_identical(dimnames(quantile(fits, p)), list(groups, c("1%", "10%")))
    expect_identical(unname(predict(fits, t)), unname(stack(lapply(one, predict, t))))
    expect_identical(dimnames(predict(fits, t, type = "unreliability")), list(groups, c("50", "150")))
    expect_identical(predict(fits, t, type = "unreliability")["A", ],
                     stats::setNames(predict(one$A, t, type = "unreliability"), c("50", "150")))
    expect_identical(nobs(fits), vapply(one, nobs, 0L))
    by_hand <- stack(lapply(one, coef))
    rownames(by_hand) <- groups
    expect_identical(coef(fits), by_hand)
    # without `time`: at each unit's life, in the order of the data
    by_row <- numeric(nrow(d))
    for (k in 1:3) by_row[d$supplier == groups[k]] <- predict(one[[k]])
    expect_identical(predict(fits), by_row)
    # with `newdata`: at each row's life, for its group
    nd <- data.frame(hours = c(80, 80, 20), supplier = c("A", "", "A"))
    expect_identical(predict(fits, newdata = nd),
                     c(predict(one$A, 80), predict(one[[1]], 80), predict(one$A, 20)))
  }
  expect_identical(vcov(ml), lapply(ml_alone, vcov))
  expect_identical(vcov(ml, scale = "location_scale")$B, vcov(ml_alone$B, scale = "location_scale"))
  ll <- logLik(ml)
  expect_identical(as.numeric(ll), unname(vapply(ml_alone, function(f) as.numeric(logLik(f)), 0)))
  expect_identical(names(ll), groups)
  expect_identical(attr(ll, "df"), stats::setNames(c(2L, 2L, 2L), groups))
  expect_identical(AIC(ml), vapply(ml_alone, AIC, 0))
  expect_identical(BIC(ml), vapply(ml_alone, BIC, 0))
  # several sets of fits of the same groups: a column per set
  both <- AIC(ml, ln)
  expect_identical(dimnames(both), list(groups, c("ml", "ln")))
  expect_identical(both[, "ln"], vapply(alone(mlfit, dist = "lognormal"), AIC, 0))
})

test_that("the methods of fits by group refuse what does not apply, naming the group", {
  d <- grouped_data()
  rr <- mrr(Surv(hours, failed) ~ supplier, data = d)
  ml <- mlfit(Surv(hours, failed) ~ supplier, data = d)
  cases <- list(
    list(quote(logLik(rr)), "logLik() needs fits by maximum likelihood; these groups are fitted by rank regression"),
    list(quote(vcov(rr)), "vcov() needs fits by maximum likelihood"),
    list(quote(AIC(rr)), "AIC() needs"),
    list(quote(AIC(ml, rr[1:2])), "AIC(): the fits by group must have the same groups"),
    list(quote(quantile(rr, 2)), "group supplier = \"\": `probs` must hold unreliabilities between 0 and 1"),
    list(quote(quantile(rr, 0.1, type = 7)), "unused argument: type"),
    list(quote(predict(rr, "5")), "`time` must be a numeric vector of lives"),
    list(quote(predict(rr, 5, newdata = d)), "give `time` or `newdata`, not both"),
    list(quote(predict(rr, newdata = data.frame(hours = 5))),
         "`newdata` must be a data frame with the columns `hours`, `supplier`"),
    list(quote(predict(rr, newdata = data.frame(hours = c(5, 6), supplier = c("A", "C")))),
         "`newdata`: no group supplier = \"C\" (position 2)"),
    list(quote(rr[["C"]]), "no group named \"C\"")
  )
  for (cs in cases) expect_error(eval(cs[[1]]), cs[[2]], fixed = TRUE)
})
