library(testthat)
library(mrrlife)

test_check("mrrlife")
