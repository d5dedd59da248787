# The families of alt_fit(): each family ?alt_fit lists fits an
# accelerated-life model; each other family of the table is refused by an
# error that names it, and the help page says which are refused.

# The quoted family names of the `dist` argument of ?alt_fit: those it
# takes, and those it says are refused.
alt_dist_doc <- function() {
  rd <- tools::Rd_db("mrrlife")[["alt_fit.Rd"]]
  txt <- paste(utils::capture.output(tools::Rd2txt(rd, options = list(underline_titles = FALSE))),
               collapse = " ")
  txt <- gsub("\\s+", " ", txt)
  item <- regmatches(txt, regexpr("dist: .*? shape: ", txt))
  expect_length(item, 1L)
  parts <- strsplit(item, "are refused", fixed = TRUE)[[1L]]
  names_in <- function(x) gsub("\"", "", regmatches(x, gregexpr("\"[a-z_0-9]+\"", x))[[1L]])
  listed <- unique(names_in(sub("The families without.*", "", parts[1L])))
  list(listed = listed, refused = setdiff(names_in(parts[1L]), listed))
}

test_that("?alt_fit lists the families alt_fit() fits; every other family is refused by name", {
  set.seed(3)
  temp <- rep(c(100, 140), each = 15)
  life <- exp(-13.5 + 0.7 / (8.617333262e-5 * (temp + 273.15))) * rweibull(30, 2)
  d <- data.frame(temp, time = life / 100, failed = TRUE)
  doc <- alt_dist_doc()
  expect_true(all(c("weibull", "lognormal", "exponential") %in% doc$listed))
  expect_true(all(c("gamma", "gengamma", "gompertz", "birnbaum_saunders", "inverse_gaussian") %in% doc$refused))
  for (f in names(life_family_table)) {
    fam <- life_family_table[[f]]
    res <- tryCatch(alt_fit(Surv(time, failed) ~ arrhenius(temp), data = d, dist = f),
                    error = function(e) e)
    if (f %in% doc$listed) {
      expect_s3_class(res, "alt_fit")
      expect_true(is.finite(as.numeric(logLik(res))), label = f)
      next
    }
    # refused: the message names the family and says why
    expect_s3_class(res, "error")
    msg <- conditionMessage(res)
    expect_match(msg, fam$label, fixed = TRUE, label = f)
    expect_match(msg, if (fam$threshold) "has a threshold" else "has no location-scale form", label = f)
    expect_match(msg, "\"weibull\"", fixed = TRUE, label = f)
    if (!fam$threshold) expect_true(f %in% doc$refused, label = f)
  }
})
