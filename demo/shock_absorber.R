# Life-data analysis of the bundled shock-absorber sample:
# 38 units, 11 failures and 27 suspensions, distances in km.
library(mrrlife)

d <- shock_absorber
failures <- d$status == 1

cat("Shock absorbers:", nrow(d), "units,", sum(failures), "failures\n\n")

cat("Median ranks of the failures (Johnson's adjustment for suspensions)\n")
ranks <- data.frame(
  distance = d$distance[failures],
  mode = d$failure_mode[failures],
  benard = medianRank(d$status),
  beta_median = medianRank1(d$status)
)
print(ranks, digits = 5, row.names = FALSE)
