# Every exported function and method refuses an argument it does not take,
# naming it; methods whose `...` goes on (graphical parameters, the
# arguments update() changes) pass it to a call that refuses it.

unused_fixtures <- function() {
  set.seed(11)
  d <- data.frame(t = round(rweibull(24, 2, 100), 1), s = rep(c(1, 1, 0), 8),
                  g = rep(c("a", "b"), 12))
  m <- data.frame(t = d$t, mode = factor(rep(c("censored", "y", "censored", "y"), 6)))
  fs <- mrr(Surv(t, s) ~ g, data = d)
  ml <- mlfit(Surv(t, s) ~ 1, data = d)
  cmp <- fit_all(Surv(t, s) ~ 1, data = d, dists = c("weibull", "lognormal"))
  life <- ifelse(runif(400) < 0.2, rweibull(400, 1.8, 300), Inf)
  pop <- data.frame(x = pmin(life, 800), e = as.numeric(life <= 800))
  life <- c(rweibull(60, 5, 30), rweibull(90, 1.5, 300))
  two <- data.frame(x = pmin(life, 500), e = as.numeric(life <= 500))
  list(
    rr = mrr(Surv(t, s) ~ 1, data = d), ml = ml, fs = fs,
    mls = mlfit(Surv(t, s) ~ g, data = d),
    piv = pivotal(mrr(Surv(t, s) ~ 1, data = d), p = 0.1, S = 200, seed = 1),
    wb = weibayes(d$t, d$s, beta = 2),
    wr = weibayes(d$t, d$s, beta = c(1.5, 2.5)),
    lfp = mlfit(Surv(x, e) ~ 1, data = pop, lfp = TRUE),
    mix = mlfit(Surv(x, e) ~ 1, data = two, mixture = 2),
    modes = mlfit(Surv(t, mode) ~ 1, data = m),
    common = mlfit(Surv(t, s) ~ g, data = d, shape = "common"),
    cmp = cmp,
    cmps = fit_all(Surv(t, s) ~ g, data = d, dists = c("weibull", "lognormal")),
    byg = bounds(fs, p = 0.1, S = 200, seed = 1),
    plan = plan_test(0.9, time = 100, beta = 2, test_time = c(100, 150)),
    rep_d = pump_repairs,
    rep_m = mcf(Surv(time, status) ~ design, data = pump_repairs, id = pump),
    rep_n = nhpp(Surv(h, s) ~ 1, data = data.frame(h = c(104, 269, 434, 664, 894, 1304, 1634, 2320), s = 1)),
    rep_ng = nhpp(Surv(time, status) ~ design, data = pump_repairs, id = pump),
    th = mlfit(Surv(t, s) ~ 1, data = d, dist = "gamma"),
    alt = alt_fit(Surv(t, s) ~ arrhenius(temp), data = transform(d, temp = rep(c(80, 120), 12))),
    d = d,
    ship = c(a = 50, b = 60), ret = matrix(c(2, 3, 0, 1), 2, byrow = TRUE),
    path = data.frame(t = rep(1:3, 2), y = c(1, 2, 3, 2, 4, 6), u = rep(c("p", "q"), each = 3))
  )
}

# The calls that need ggplot2, of the fixtures `f` where they are evaluated.
ggplot2_cases <- function() {
  list(
    "ggplot2::autoplot.life_by_group" = quote(ggplot2::autoplot(f$byg, bogus_arg = 1)),
    "ggplot2::autoplot.life_fits" = quote(ggplot2::autoplot(f$fs, bogus_arg = 1)),
    "ggplot2::autoplot.ml_fit" = quote(ggplot2::autoplot(f$ml, bogus_arg = 1)),
    "ggplot2::autoplot.mrr_fit" = quote(ggplot2::autoplot(f$rr, bogus_arg = 1)),
    "ggplot2::autoplot.mrr_pivotal" = quote(ggplot2::autoplot(f$piv, bogus_arg = 1)),
    "ggplot2::autoplot.weibayes_fit" = quote(ggplot2::autoplot(f$wb, bogus_arg = 1)),
    "ggplot2::autoplot.modes_fit" = quote(ggplot2::autoplot(f$modes, bogus_arg = 1)),
    "ggplot2::autoplot.mixture_fit" = quote(ggplot2::autoplot(f$mix, bogus_arg = 1)),
    "ggplot2::autoplot.lfp_fit" = quote(ggplot2::autoplot(f$lfp, bogus_arg = 1)),
    "ggplot2::autoplot.life_comparison" = quote(ggplot2::autoplot(f$cmp, bogus_arg = 1)),
    "ggplot2::autoplot.mcf" = quote(ggplot2::autoplot(f$rep_m, bogus_arg = 1)),
    "ggplot2::autoplot.nhpp" = quote(ggplot2::autoplot(f$rep_n, bogus_arg = 1)),
    "ggplot2::autoplot.nhpp_fits" = quote(ggplot2::autoplot(f$rep_ng, bogus_arg = 1)),
    "ggplot2::autoplot.alt_fit" = quote(ggplot2::autoplot(f$alt, bogus_arg = 1)),
    scale_x_life = quote(scale_x_life(bogus_arg = 1)),
    scale_y_probability = quote(scale_y_probability(bogus_arg = 1))
  )
}

# Each case refuses `bogus_arg` by name: graphical parameters go on to
# points() and lines(), which warn of an unknown one.
refuses_bogus <- function(cases, env = parent.frame()) {
  pdf(NULL)
  on.exit(grDevices::dev.off(), add = TRUE)
  passes_on <- grepl("^(plot|lines)\\.", names(cases))
  failing <- character()
  for (k in seq_along(cases)) {
    warned <- character()
    got <- withCallingHandlers(tryCatch({
      utils::capture.output(eval(cases[[k]], env))
      "no error"
    }, error = conditionMessage), warning = function(w) {
      warned <<- c(warned, conditionMessage(w))
      invokeRestart("muffleWarning")
    })
    named <- grepl("bogus_arg", got, fixed = TRUE) ||
      (passes_on[k] && any(grepl("bogus_arg", warned, fixed = TRUE)))
    if (!named) {
      failing <- c(failing, sprintf("%s: %s", names(cases)[k],
                                    paste(c(got, warned), collapse = "; ")))
    }
  }
  expect(length(failing) == 0L,
         paste(c("these do not refuse `bogus_arg` by name:", failing), collapse = "\n"))
}

test_that("a misspelt argument is refused, by name, everywhere", {
  f <- unused_fixtures()
  # one call per exported function and S3 method, each with `bogus_arg`
  cases <- list(
    MRRw2pXonY = quote(MRRw2pXonY(c(10, 20, 30), c(1, 1, 1), bogus_arg = 1)),
    alt_fit = quote(alt_fit(Surv(t, s) ~ arrhenius(temp), data = f$d, bogus_arg = 1)),
    arrhenius = quote(arrhenius(20, bogus_arg = 1)),
    eyring = quote(eyring(20, bogus_arg = 1)),
    inverse_power = quote(inverse_power(2, bogus_arg = 1)),
    acceleration_factor = quote(acceleration_factor(f$alt, data.frame(temp = 40), data.frame(temp = 80),
                                                    bogus_arg = 1)),
    anova.alt_fit = quote(anova(f$alt, bogus_arg = 1)),
    augment.alt_fit = quote(augment(f$alt, bogus_arg = 1)),
    coef.alt_fit = quote(coef(f$alt, bogus_arg = 1)),
    confint.alt_fit = quote(confint(f$alt, bogus_arg = 1)),
    glance.alt_fit = quote(glance(f$alt, bogus_arg = 1)),
    logLik.alt_fit = quote(logLik(f$alt, bogus_arg = 1)),
    nobs.alt_fit = quote(nobs(f$alt, bogus_arg = 1)),
    plot.alt_fit = quote(plot(f$alt, bogus_arg = 1)),
    predict.alt_fit = quote(predict(f$alt, data.frame(temp = 40), bogus_arg = 1)),
    print.alt_fit = quote(print(f$alt, bogus_arg = 1)),
    print.summary.alt_fit = quote(print(summary(f$alt), bogus_arg = 1)),
    summary.alt_fit = quote(summary(f$alt, bogus_arg = 1)),
    tidy.alt_fit = quote(tidy(f$alt, bogus_arg = 1)),
    vcov.alt_fit = quote(vcov(f$alt, bogus_arg = 1)),
    MRRln2pXonY = quote(MRRln2pXonY(c(10, 20, 30), c(1, 1, 1), bogus_arg = 1)),
    MRRln2pYonX = quote(MRRln2pYonX(c(10, 20, 30), c(1, 1, 1), bogus_arg = 1)),
    MRRw3pXonY = quote(MRRw3pXonY(c(10, 20, 30, 40), c(1, 1, 1, 1), bogus_arg = 1)),
    Surv = quote(Surv(1, bogus_arg = 1)),
    attribute_bounds = quote(attribute_bounds(1, 10, bogus_arg = 1)),
    augment = quote(augment(f$rr, bogus_arg = 1)),
    fit_all = quote(fit_all(f$d$t, f$d$s, bogus_arg = 1)),
    glance = quote(glance(f$rr, bogus_arg = 1)),
    medianRank = quote(medianRank(c(1, 1), bogus_arg = 1)),
    medianRank1 = quote(medianRank1(c(1, 1), bogus_arg = 1)),
    mlfit = quote(mlfit(f$d$t, f$d$s, bogus_arg = 1)),
    mlfit_table = quote(mlfit_table(Surv(t, s) ~ g, data = f$d, bogus_arg = 1)),
    table_fits = quote(table_fits(mlfit_table(Surv(t, s) ~ g, data = f$d), bogus_arg = 1)),
    mrr_table = quote(mrr_table(Surv(t, s) ~ g, data = f$d, bogus_arg = 1)),
    mrr = quote(mrr(f$d$t, f$d$s, bogus_arg = 1)),
    mtbf_bounds = quote(mtbf_bounds(100, 2, bogus_arg = 1)),
    pivotal = quote(pivotal(f$rr, bogus_arg = 1)),
    pivotalMCln2p = quote(pivotalMCln2p(10, 0.1, 1, 100, 0.9, bogus_arg = 1)),
    pivotalMCln2pPattern = quote(pivotalMCln2pPattern(c(1, 1), 0.1, 1, 100, 0.9, bogus_arg = 1)),
    pivotalMCw2p = quote(pivotalMCw2p(10, 0.1, 1, 100, 0.9, bogus_arg = 1)),
    pivotalMCw2pPattern = quote(pivotalMCw2pPattern(c(1, 1), 0.1, 1, 100, 0.9, bogus_arg = 1)),
    plan_attribute = quote(plan_attribute(0.9, bogus_arg = 1)),
    plan_mtbf_test = quote(plan_mtbf_test(100, ratio = 3, bogus_arg = 1)),
    plan_test = quote(plan_test(0.9, time = 100, test_time = 100, bogus_arg = 1)),
    run_app = quote(run_app(bogus_arg = 1)),
    app_object = quote(app_object(bogus_arg = 1)),
    tidy = quote(tidy(f$rr, bogus_arg = 1)),
    weibayes = quote(weibayes(f$d$t, f$d$s, beta = 2, bogus_arg = 1)),

    "[.life_fits" = quote(f$fs["a", bogus_arg = 1]),
    "[.test_plan" = quote(f$plan[1, bogus_arg = 1]),
    "[[.life_comparison" = quote(f$cmp[["weibull", bogus_arg = 1]]),
    "[[.life_fits" = quote(f$fs[["a", bogus_arg = 1]]),
    AIC.life_fits = quote(AIC(f$fs, bogus_arg = 1)),
    BIC.life_fits = quote(BIC(f$fs, bogus_arg = 1)),
    anova.common_shape_fit = quote(anova(f$common, bogus_arg = 1)),
    anova.life_fits = quote(anova(f$mls, bogus_arg = 1)),
    anova.ml_fit = quote(anova(f$ml, bogus_arg = 1)),
    as.data.frame.life_by_group = quote(as.data.frame(f$byg, bogus_arg = 1)),
    as.data.frame.life_comparison = quote(as.data.frame(f$cmp, bogus_arg = 1)),
    as.data.frame.life_comparisons = quote(as.data.frame(f$cmps, bogus_arg = 1)),
    as.data.frame.life_fit = quote(as.data.frame(f$rr, bogus_arg = 1)),
    as.data.frame.life_fits = quote(as.data.frame(f$fs, bogus_arg = 1)),
    as.data.frame.weibayes_range = quote(as.data.frame(f$wr, bogus_arg = 1)),
    as.data.frame.mrr_pivotal = quote(as.data.frame(f$piv, bogus_arg = 1)),
    as.data.frame.summary.ml_fit = quote(as.data.frame(summary(f$ml), bogus_arg = 1)),
    augment.life_fit = quote(augment(f$rr, bogus_arg = 1)),
    augment.life_fits = quote(augment(f$fs, bogus_arg = 1)),
    # bounds(): checked in test-bounds-sides.R
    coef.common_shape_fit = quote(coef(f$common, bogus_arg = 1)),
    coef.lfp_fit = quote(coef(f$lfp, bogus_arg = 1)),
    coef.life_fits = quote(coef(f$fs, bogus_arg = 1)),
    coef.mixture_fit = quote(coef(f$mix, bogus_arg = 1)),
    coef.ml_fit = quote(coef(f$ml, bogus_arg = 1)),
    coef.parametric_fit = quote(coef(f$th, bogus_arg = 1)),
    vcov.parametric_fit = quote(vcov(f$mix, bogus_arg = 1)),
    logLik.parametric_fit = quote(logLik(f$alt, bogus_arg = 1)),
    nobs.parametric_fit = quote(nobs(f$common, bogus_arg = 1)),
    coef.modes_fit = quote(coef(f$modes, bogus_arg = 1)),
    coef.mrr_fit = quote(coef(f$rr, bogus_arg = 1)),
    coef.weibayes_fit = quote(coef(f$wb, bogus_arg = 1)),
    confint.lfp_fit = quote(confint(f$lfp, bogus_arg = 1)),
    confint.ml_fit = quote(confint(f$ml, bogus_arg = 1)),
    confint.mrr_fit = quote(confint(f$rr, bogus_arg = 1)),
    deviance.life_fit = quote(deviance(f$ml, bogus_arg = 1)),
    df.residual.life_fit = quote(df.residual(f$ml, bogus_arg = 1)),
    fit_all.default = quote(fit_all(f$d$t, f$d$s, bogus_arg = 1)),
    fit_all.formula = quote(fit_all(Surv(t, s) ~ 1, data = f$d, bogus_arg = 1)),
    fitted.life_fit = quote(fitted(f$ml, bogus_arg = 1)),
    fitted.mrr_fit = quote(fitted(f$rr, bogus_arg = 1)),
    getCall.life_fits = quote(getCall(f$fs, bogus_arg = 1)),
    tidy.modes_fit = quote(tidy(f$modes, bogus_arg = 1)),
    tidy.lfp_fit = quote(tidy(f$lfp, bogus_arg = 1)),
    glance.lfp_fit = quote(glance(f$lfp, bogus_arg = 1)),
    tidy.mixture_fit = quote(tidy(f$mix, bogus_arg = 1)),
    glance.mixture_fit = quote(glance(f$mix, bogus_arg = 1)),
    tidy.common_shape_fit = quote(tidy(f$common, bogus_arg = 1)),
    glance.common_shape_fit = quote(glance(f$common, bogus_arg = 1)),
    glance.modes_fit = quote(glance(f$modes, bogus_arg = 1)),
    glance.life_by_group = quote(glance(f$byg, bogus_arg = 1)),
    glance.life_comparison = quote(glance(f$cmp, bogus_arg = 1)),
    glance.life_comparisons = quote(glance(f$cmps, bogus_arg = 1)),
    glance.life_fit = quote(glance(f$ml, bogus_arg = 1)),
    glance.life_fits = quote(glance(f$fs, bogus_arg = 1)),
    glance.mrr_pivotal = quote(glance(f$piv, bogus_arg = 1)),
    # lines() and plot() take graphical parameters: an unknown one is refused
    lines.life_fits = quote({plot(f$fs); lines(f$fs, bogus_arg = 1)}),
    lines.ml_fit = quote({plot(f$rr); lines(f$ml, bogus_arg = 1)}),
    lines.mrr_fit = quote({plot(f$rr); lines(f$rr, bogus_arg = 1)}),
    lines.weibayes_fit = quote({plot(f$rr); lines(f$wb, bogus_arg = 1)}),
    logLik.common_shape_fit = quote(logLik(f$common, bogus_arg = 1)),
    logLik.lfp_fit = quote(logLik(f$lfp, bogus_arg = 1)),
    logLik.life_fits = quote(logLik(f$mls, bogus_arg = 1)),
    logLik.mixture_fit = quote(logLik(f$mix, bogus_arg = 1)),
    logLik.ml_fit = quote(logLik(f$ml, bogus_arg = 1)),
    logLik.mrr_fit = quote(logLik(f$rr, bogus_arg = 1)),
    logLik.modes_fit = quote(logLik(f$modes, bogus_arg = 1)),
    mlfit.default = quote(mlfit(f$d$t, f$d$s, bogus_arg = 1)),
    mlfit.formula = quote(mlfit(Surv(t, s) ~ 1, data = f$d, bogus_arg = 1)),
    model.frame.life_fit = quote(model.frame(f$ml, bogus_arg = 1)),
    model.frame.life_fits = quote(model.frame(f$fs, bogus_arg = 1)),
    mrr.default = quote(mrr(f$d$t, f$d$s, bogus_arg = 1)),
    mrr.formula = quote(mrr(Surv(t, s) ~ 1, data = f$d, bogus_arg = 1)),
    nobs.common_shape_fit = quote(nobs(f$common, bogus_arg = 1)),
    nobs.lfp_fit = quote(nobs(f$lfp, bogus_arg = 1)),
    nobs.life_fit = quote(nobs(f$rr, bogus_arg = 1)),
    nobs.life_fits = quote(nobs(f$fs, bogus_arg = 1)),
    nobs.mixture_fit = quote(nobs(f$mix, bogus_arg = 1)),
    nobs.modes_fit = quote(nobs(f$modes, bogus_arg = 1)),
    plot.life_comparison = quote(plot(f$cmp, bogus_arg = 1)),
    plot.common_shape_fit = quote(plot(f$common, bogus_arg = 1)),
    plot.life_fits = quote(plot(f$fs, bogus_arg = 1)),
    plot.mixture_fit = quote(plot(f$mix, bogus_arg = 1)),
    plot.lfp_fit = quote(plot(f$lfp, bogus_arg = 1)),
    plot.ml_fit = quote(plot(f$ml, bogus_arg = 1)),
    plot.modes_fit = quote(plot(f$modes, bogus_arg = 1)),
    plot.mrr_fit = quote(plot(f$rr, bogus_arg = 1)),
    plot.mrr_pivotal = quote(plot(f$piv, bogus_arg = 1)),
    plot.test_plan = quote(plot(f$plan, bogus_arg = 1)),
    plot.weibayes_fit = quote(plot(f$wb, bogus_arg = 1)),
    plot.weibayes_range = quote(plot(f$wr, bogus_arg = 1)),
    predict.lfp_fit = quote(predict(f$lfp, 100, bogus_arg = 1)),
    predict.life_fit = quote(predict(f$rr, 100, bogus_arg = 1)),
    predict.life_fits = quote(predict(f$fs, 100, bogus_arg = 1)),
    predict.mixture_fit = quote(predict(f$mix, 100, bogus_arg = 1)),
    predict.modes_fit = quote(predict(f$modes, 100, bogus_arg = 1)),
    print.common_shape_fit = quote(print(f$common, bogus_arg = 1)),
    print.lfp_fit = quote(print(f$lfp, bogus_arg = 1)),
    print.life_by_group = quote(print(f$byg, bogus_arg = 1)),
    print.life_comparison = quote(print(f$cmp, bogus_arg = 1)),
    print.life_comparisons = quote(print(f$cmps, bogus_arg = 1)),
    print.life_fits = quote(print(f$fs, bogus_arg = 1)),
    print.mixture_fit = quote(print(f$mix, bogus_arg = 1)),
    print.ml_fit = quote(print(f$ml, bogus_arg = 1)),
    print.modes_fit = quote(print(f$modes, bogus_arg = 1)),
    print.mrr_fit = quote(print(f$rr, bogus_arg = 1)),
    print.mrr_pivotal = quote(print(f$piv, bogus_arg = 1)),
    print.life_bounds = quote(print(bounds(f$ml, p = 0.1), bogus_arg = 1)),
    as.data.frame.life_bounds = quote(as.data.frame(bounds(f$ml, p = 0.1), bogus_arg = 1)),
    print.summary.life_fits = quote(print(summary(f$fs), bogus_arg = 1)),
    print.summary.ml_fit = quote(print(summary(f$ml), bogus_arg = 1)),
    print.summary.mrr_fit = quote(print(summary(f$rr), bogus_arg = 1)),
    print.test_plan = quote(print(f$plan, bogus_arg = 1)),
    print.weibayes_fit = quote(print(f$wb, bogus_arg = 1)),
    print.weibayes_range = quote(print(f$wr, bogus_arg = 1)),
    quantile.lfp_fit = quote(quantile(f$lfp, 0.1, bogus_arg = 1)),
    quantile.life_fit = quote(quantile(f$rr, 0.1, bogus_arg = 1)),
    quantile.life_fits = quote(quantile(f$fs, 0.1, bogus_arg = 1)),
    quantile.mixture_fit = quote(quantile(f$mix, 0.1, bogus_arg = 1)),
    quantile.modes_fit = quote(quantile(f$modes, 0.1, bogus_arg = 1)),
    residuals.life_fit = quote(residuals(f$ml, bogus_arg = 1)),
    residuals.mrr_fit = quote(residuals(f$rr, bogus_arg = 1)),
    summary.life_fits = quote(summary(f$fs, bogus_arg = 1)),
    summary.ml_fit = quote(summary(f$ml, bogus_arg = 1)),
    summary.mrr_fit = quote(summary(f$rr, bogus_arg = 1)),
    tidy.life_by_group = quote(tidy(f$byg, bogus_arg = 1)),
    tidy.life_comparison = quote(tidy(f$cmp, bogus_arg = 1)),
    tidy.life_comparisons = quote(tidy(f$cmps, bogus_arg = 1)),
    tidy.life_fit = quote(tidy(f$rr, bogus_arg = 1)),
    tidy.life_fits = quote(tidy(f$fs, bogus_arg = 1)),
    tidy.mrr_pivotal = quote(tidy(f$piv, bogus_arg = 1)),
    # update() passes its arguments to the fit, which refuses them
    update.life_fit = quote(update(f$rr, bogus_arg = 1)),
    update.life_fits = quote(update(f$fs, bogus_arg = 1)),
    vcov.common_shape_fit = quote(vcov(f$common, bogus_arg = 1)),
    vcov.lfp_fit = quote(vcov(f$lfp, bogus_arg = 1)),
    vcov.life_fits = quote(vcov(f$mls, bogus_arg = 1)),
    vcov.mixture_fit = quote(vcov(f$mix, bogus_arg = 1)),
    vcov.ml_fit = quote(vcov(f$ml, bogus_arg = 1)),
    mcf = quote(mcf(Surv(time, status) ~ 1, data = f$rep_d, id = pump, bogus_arg = 1)),
    mcf_diff = quote(mcf_diff(f$rep_m, bogus_arg = 1)),
    nhpp = quote(nhpp(Surv(time, status) ~ 1, data = f$rep_d, id = pump, bogus_arg = 1)),
    trend_test = quote(trend_test(Surv(time, status) ~ 1, data = f$rep_d, id = pump,
                                  bogus_arg = 1)),
    mtbf = quote(mtbf(f$rep_n, 100, bogus_arg = 1)),
    time_to_mtbf = quote(time_to_mtbf(f$rep_n, 100, bogus_arg = 1)),
    cvm_test = quote(cvm_test(f$rep_n, bogus_arg = 1)),
    as.data.frame.mcf = quote(as.data.frame(f$rep_m, bogus_arg = 1)),
    as.data.frame.mcf_diff = quote(as.data.frame(mcf_diff(f$rep_m), bogus_arg = 1)),
    coef.nhpp = quote(coef(f$rep_n, bogus_arg = 1)),
    coef.nhpp_fits = quote(coef(f$rep_ng, bogus_arg = 1)),
    confint.nhpp = quote(confint(f$rep_n, bogus_arg = 1)),
    confint.nhpp_fits = quote(confint(f$rep_ng, bogus_arg = 1)),
    logLik.nhpp = quote(logLik(f$rep_n, bogus_arg = 1)),
    plot.mcf = quote(plot(f$rep_m, bogus_arg = 1)),
    plot.nhpp = quote(plot(f$rep_n, bogus_arg = 1)),
    plot.nhpp_fits = quote(plot(f$rep_ng, bogus_arg = 1)),
    predict.mcf = quote(predict(f$rep_m, 100, bogus_arg = 1)),
    predict.nhpp = quote(predict(f$rep_n, 100, bogus_arg = 1)),
    predict.nhpp_fits = quote(predict(f$rep_ng, 100, bogus_arg = 1)),
    print.cvm_test = quote(print(cvm_test(f$rep_n), bogus_arg = 1)),
    print.mcf = quote(print(f$rep_m, bogus_arg = 1)),
    print.mcf_diff = quote(print(mcf_diff(f$rep_m), bogus_arg = 1)),
    print.nhpp = quote(print(f$rep_n, bogus_arg = 1)),
    print.nhpp_fits = quote(print(f$rep_ng, bogus_arg = 1)),
    print.summary.nhpp = quote(print(summary(f$rep_n), bogus_arg = 1)),
    print.summary.nhpp_fits = quote(print(summary(f$rep_ng), bogus_arg = 1)),
    print.trend_test = quote(print(trend_test(Surv(time, status) ~ 1, data = f$rep_d,
                                              id = pump), bogus_arg = 1)),
    summary.nhpp = quote(summary(f$rep_n, bogus_arg = 1)),
    summary.nhpp_fits = quote(summary(f$rep_ng, bogus_arg = 1)),
    vcov.nhpp = quote(vcov(f$rep_n, bogus_arg = 1)),
    # the fits of the families without a location-scale form
    augment.theta_fit = quote(augment(f$th, bogus_arg = 1)),
    coef.theta_fit = quote(coef(f$th, bogus_arg = 1)),
    confint.theta_fit = quote(confint(f$th, bogus_arg = 1)),
    logLik.theta_fit = quote(logLik(f$th, bogus_arg = 1)),
    plot.theta_fit = quote(plot(f$th, bogus_arg = 1)),
    predict.theta_fit = quote(predict(f$th, bogus_arg = 1)),
    print.summary.theta_fit = quote(print(summary(f$th), bogus_arg = 1)),
    print.theta_fit = quote(print(f$th, bogus_arg = 1)),
    quantile.theta_fit = quote(quantile(f$th, bogus_arg = 1)),
    summary.theta_fit = quote(summary(f$th, bogus_arg = 1)),
    vcov.theta_fit = quote(vcov(f$th, bogus_arg = 1)),
    weibayes.default = quote(weibayes(f$d$t, f$d$s, beta = 2, bogus_arg = 1)),
    weibayes.formula = quote(weibayes(Surv(t, s) ~ 1, data = f$d, beta = 2, bogus_arg = 1)),
    # the questions of a fit and the field analyses
    mean_life = quote(mean_life(f$ml, bogus_arg = 1)),
    mean_life.default = quote(mean_life(life_distribution("normal", mu = 50, sigma = 5),
                                        bogus_arg = 1)),
    mean_life.theta_fit = quote(mean_life(f$th, bogus_arg = 1)),
    mean_life.alt_fit = quote(mean_life(f$alt, data.frame(temp = 40), bogus_arg = 1)),
    conditional_reliability.theta_fit = quote(conditional_reliability(f$th, 10, 10, bogus_arg = 1)),
    conditional_reliability.alt_fit = quote(conditional_reliability(f$alt, 10, 10,
                                                                    data.frame(temp = 40),
                                                                    bogus_arg = 1)),
    mean_life.mrr_fit = quote(mean_life(f$rr, bogus_arg = 1)),
    mean_life.weibayes_fit = quote(mean_life(f$wb, bogus_arg = 1)),
    mean_life.mixture_fit = quote(mean_life(f$mix, bogus_arg = 1)),
    mean_life.lfp_fit = quote(mean_life(f$lfp, bogus_arg = 1)),
    conditional_reliability.mrr_fit = quote(conditional_reliability(f$rr, 10, 10, conf = 0.9,
                                                                    bogus_arg = 1)),
    conditional_reliability.weibayes_fit = quote(conditional_reliability(f$wb, 10, 10,
                                                                         bogus_arg = 1)),
    conditional_reliability.mixture_fit = quote(conditional_reliability(f$mix, 10, 10,
                                                                        bogus_arg = 1)),
    conditional_reliability.lfp_fit = quote(conditional_reliability(f$lfp, 10, 10, bogus_arg = 1)),
    mean_life.ml_fit = quote(mean_life(f$ml, conf = 0.8, bogus_arg = 1)),
    mean_life.life_fits = quote(mean_life(f$mls, bogus_arg = 1)),
    mean_life.modes_fit = quote(mean_life(f$modes, conf = 0.9, method = "fisher", bogus_arg = 1)),
    conditional_reliability.modes_fit = quote(conditional_reliability(f$modes, 10, 10, conf = 0.9,
                                                                      bogus_arg = 1)),
    conditional_reliability = quote(conditional_reliability(f$ml, 10, 10, bogus_arg = 1)),
    conditional_reliability.default = quote(conditional_reliability(
      life_distribution("normal", mu = 50, sigma = 5), 10, 10, bogus_arg = 1)),
    conditional_reliability.ml_fit = quote(conditional_reliability(f$ml, 10, 10, conf = 0.8,
                                                                   bogus_arg = 1)),
    conditional_reliability.life_fits = quote(conditional_reliability(f$mls, 10, 10,
                                                                      bogus_arg = 1)),
    hazard = quote(hazard(f$ml, 10, bogus_arg = 1)),
    hazard.default = quote(hazard(f$modes, 10, bogus_arg = 1)),
    hazard.life_fits = quote(hazard(f$mls, 10, bogus_arg = 1)),
    nonparametric = quote(nonparametric(Surv(t, s) ~ 1, data = f$d, bogus_arg = 1)),
    warranty = quote(warranty(f$ship, f$ret, bogus_arg = 1)),
    forecast = quote(forecast(warranty(f$ship, f$ret), bogus_arg = 1)),
    forecast.warranty_fit = quote(forecast(warranty(f$ship, f$ret), 2, bogus_arg = 1)),
    plot.warranty_forecast = quote(plot(forecast(warranty(f$ship, f$ret)), bogus_arg = 1)),
    print.warranty_forecast = quote(print(forecast(warranty(f$ship, f$ret)), bogus_arg = 1)),
    degradation = quote(degradation(y ~ t, f$path, unit = "u", threshold = 10, bogus_arg = 1)),
    as.data.frame.degradation = quote(as.data.frame(
      degradation(y ~ t, f$path, unit = "u", threshold = 10), bogus_arg = 1)),
    plot.degradation = quote(plot(degradation(y ~ t, f$path, unit = "u", threshold = 10),
                                  bogus_arg = 1)),
    print.degradation = quote(print(degradation(y ~ t, f$path, unit = "u", threshold = 10),
                                    bogus_arg = 1)),
    life_distribution = quote(life_distribution("normal", mu = 1, sigma = 1, bogus_arg = 1)),
    coef.life_distribution = quote(coef(life_distribution("normal", mu = 1, sigma = 1),
                                        bogus_arg = 1)),
    print.life_distribution = quote(print(life_distribution("normal", mu = 1, sigma = 1),
                                          bogus_arg = 1)),
    quantile.life_distribution = quote(quantile(life_distribution("normal", mu = 1, sigma = 1),
                                                0.1, bogus_arg = 1)),
    stress_strength = quote(stress_strength(f$ml, f$rr, bogus_arg = 1)),
    plot.stress_strength = quote(plot(stress_strength(f$ml, f$rr), bogus_arg = 1)),
    print.stress_strength = quote(print(stress_strength(f$ml, f$rr), bogus_arg = 1)),
    print.life_answer = quote(print(mean_life(f$ml), bogus_arg = 1)),
    print.life_nonparametric = quote(print(nonparametric(Surv(t, s) ~ 1, data = f$d),
                                           bogus_arg = 1))
  )

  # the table covers the namespace (the bounds() methods have their own test)
  ns <- asNamespace("mrrlife")
  s3 <- getNamespaceInfo(ns, "S3methods")
  # the `...` of `[` and rbind() are the data
  s3 <- s3[s3[, 1] != "bounds" & !(s3[, 1] %in% c("[", "rbind") & s3[, 2] == "life_bounds"), ,
           drop = FALSE]
  methods <- paste0(ifelse(grepl("::", s3[, 1]) | s3[, 1] != "autoplot", s3[, 1],
                           paste0("ggplot2::", s3[, 1])), ".", s3[, 2])
  exported <- setdiff(getNamespaceExports(ns), "bounds")
  expect_identical(setdiff(c(exported, methods), c(names(cases), names(ggplot2_cases()))),
                   character())

  # the ggplot2 methods and scales are checked below, where ggplot2 is installed
  refuses_bogus(cases)
})

test_that("the ggplot2 methods and scales refuse a misspelt argument by name", {
  skip_if_not_installed("ggplot2")
  f <- unused_fixtures()
  refuses_bogus(ggplot2_cases())
})
