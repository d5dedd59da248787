#' The native entry points, for callers of `.Call`
#'
#' The R functions of this package are thin wrappers around the entry
#' points of its compiled library. Code that calls them directly through
#' [.Call()] gets the same results; this page states the contract they keep:
#' their arguments and how each is converted, their results, their failures
#' and the random-number and console behaviour of the pivotal Monte Carlo.
#'
#' @section Finding the entry points:
#' The library registers no routines; `.Call` finds each entry point by its
#' symbol name, so name the package: `.Call("MRRw2pXonY", x, event, PACKAGE
#' = "mrrlife")`. Every entry point is found under its plain name.
#' `MRRln2pXonY` is also exported under the symbol its C++ compiler gives it,
#' decorated with its three `SEXP` argument types:
#' `"_Z11MRRln2pXonYP7SEXPRECS0_S0_"` with the compilers R uses on Linux,
#' macOS and Windows (the Itanium C++ ABI); both symbols run the same code.
#'
#' @section Entry points:
#' | symbol | arguments, in order | result |
#' |---|---|---|
#' | `medianRank` | `event` (numeric vector) | numeric vector of `trunc(sum(event))` Benard median ranks of the failures |
#' | `medianRank1` | `event` (numeric vector) | the same length, beta-distribution medians |
#' | `MRRw2pXonY` | `x`, `event` (numeric vectors) | numeric vector of 3: Weibull scale, shape, R-squared |
#' | `MRRln2pXonY`, `MRRln2pYonX` | `x`, `event` (numeric vectors), `method` (integer vector) | numeric vector of 3: log-mean, log-standard deviation, R-squared |
#' | `MRRw3pXonY` | `x`, `event` (numeric vectors), `tol` (double) | numeric vector of 4: Weibull scale, shape, location shift, R-squared |
#' | `mrrFit` | `x`, `event` (numeric vectors), `family`, `ranks`, `regress` (strings) | numeric vector of 3: `mu`, `sigma`, R-squared of the line u = mu + sigma y |
#' | `pivotalMCw2p`, `pivotalMCln2p` | `ranks`, `control` (numeric vectors), `S` (count), `seed` (integer), `probs` (numeric vector), `progress` (logical) | by the options in `control`: a number, a matrix, a data frame or a named list of two of these |
#' | `pivotalMCw2pPattern`, `pivotalMCln2pPattern` | `event`, `ranks`, `control` (numeric vectors), `S` (count), `seed` (integer), `probs` (numeric vector), `progress` (logical) | as for `pivotalMCw2p` |
#' | `pivotalMCPattern` | as `pivotalMCw2pPattern`, then `family` (string) | as for `pivotalMCw2p` |
#'
#' The meaning of each argument is that of the R function of the same name
#' ([medianRank()], [MRRw2pXonY()], [MRRln2pXonY()], [MRRw3pXonY()],
#' [pivotalMCw2p()], [pivotalMCw2pPattern()]). `method` is read from its first element only: 1
#' selects the beta-distribution medians, any other value Benard's
#' approximation. Only the first four elements of `control` are read.
#'
#' `mrrFit` fits the rank-regression line of a family without threshold
#' (a `dist` of [mrr()]: `r doc_families("plain")`), the k-th failure in
#' the order given at the k-th median rank, as for `MRRw2pXonY`: `u` is the
#' log life for the families on ln t and the life for those on t, `y` the
#' family's standard quantile of the median rank, `ranks` is `"benard"` or
#' `"beta"`, `regress` `"x_on_y"` or `"y_on_x"`. For the exponential
#' `sigma` is 1 and R-squared that of the line of slope 1 (see [mrr()]).
#' A threshold family is refused: fit `x - t0` by its family without
#' threshold. Unlike the original entry points it checks its units: codes
#' 0 and 1 only, finite lives (positive on ln t), at least two failures
#' at two life values or more.
#'
#' `pivotalMCPattern` is the pattern simulation of [pivotalMCw2pPattern()]
#' for any family of the table without a threshold (a `dist` of [mrr()]:
#' `r doc_families("plain")`); a threshold family is refused
#' (simulate `t - t0` by the family without it). `control[3:4]` are the
#' location and scale `mu`, `sigma` of the parent on the family's scale
#' `u` (the log life for the families on ln t, the life for those on t):
#' a sample is `mu + sigma * z` with `z` the family's standard quantile of
#' `1 - exp(-E)` at the exponential failure times `E` of the pattern, taken
#' on the log scale of the survivor (`log(E)`, the package's own normal
#' quantile, within 2 ulp of `qnorm(-E, lower.tail = FALSE, log.p = TRUE)`'s
#' true value but not always R's value (see [pivotal()]), or
#' `qlogis(-E, lower.tail = FALSE, log.p = TRUE)`), drawn while `mu` and
#' `sigma` are finite and `sigma >= 0`; the design is the family's rank
#' axis of `ranks` and `probs`. Each sample is fitted as the family's rank
#' regression X on Y: by least squares, or for the exponential with the
#' slope fixed at 1 (intercept `mean(u - y)`, R-squared `1 - SSE / SST` of
#' that line; equal `ranks` are then no obstacle). With `mu = log(eta)`,
#' `sigma = 1 / beta` the Weibull gives the result of
#' `pivotalMCw2pPattern` with `eta`, `beta`, identically, draws and state
#' included, and the lognormal that of `pivotalMCln2pPattern` (which takes
#' R's `qnorm()`) from the same draws, to the accuracy of the quantiles. `family`
#' is converted after `progress`; an unknown or threshold family is an
#' `"std::invalid_argument"` refusal before the pattern is looked at.
#'
#' @section Conversion of the arguments:
#' Arguments are converted one after the other, in argument order, before
#' any computation, so the first ill-formed argument decides the failure.
#' They are only read, never written.
#'
#' * A numeric vector (`x`, `event`, `ranks`, `control`, `probs`) may be of
#'   type logical, integer, double, complex or raw, of any length; all but
#'   double are coerced by R (`TRUE` is 1). Any other object (character,
#'   list, `NULL`, a function) fails with "not compatible with REALSXP".
#' * An integer vector (`method`) takes the same five types, coerced by R to
#'   integer (a double truncated toward zero); other objects fail with "not
#'   compatible with INTSXP". An empty `method` is refused.
#' * A string (`family`, `ranks`, `regress`) must be a character vector of
#'   length exactly 1, tested first ("expecting a single value"); another
#'   type fails with "not compatible with STRSXP", `NA` with "expecting a
#'   string, not NA". Strings are not coerced.
#' * A single value (`tol`, `S`, `seed`, `progress`) must have length
#'   exactly 1, tested first, on any object, `NULL` included: otherwise
#'   "expecting a single value". Then its type is tested as above, with "not
#'   compatible with LGLSXP" for `progress`.
#' * `tol` is read as a double.
#' * `seed` is coerced by R to integer: the double 3.9 becomes 3.
#' * `S` is read as a double, truncated toward zero to a 64-bit integer, and
#'   its low 32 bits are the count: 150.7 gives 150, -1 gives 4294967295,
#'   `2^32 + 5` gives 5, `NaN` and infinities give 0.
#' * `progress` is coerced by R to logical; `NA` counts as true, 0 as
#'   false.
#'
#' * The pattern entry points then refuse, before seeding, an `event`
#'   holding anything but 0 (suspension) and 1 (failure), and `ranks` of
#'   another length than the number of failures, and only then a `control`
#'   of fewer than four elements.
#'
#' @section Results:
#' Every result is a fresh R object. A numeric result is zero-filled before
#' it is written, so elements the computation does not reach stay 0 (median
#' ranks beyond the failures, for example). The pivotal entry points return,
#' by `control[1]` (the R-squared option) and `control[2]` (the bounds
#' option), the pattern entry points as the others:
#'
#' * neither above 0: the number 0, after the full simulation;
#' * R-squared only: an `S` x 1 matrix of the sorted simulated R-squared
#'   values (option 1 or more), or a one-row data frame with columns
#'   `"Pvalue"` then `"CCC2"` (option strictly between 0 and 1);
#' * bounds only: an `S` x `length(probs)` matrix, each column sorted on its
#'   own (option 1 or more), or a data frame with columns `"Lower"`,
#'   `"Median"`, `"Upper"` and one row per element of `probs` (option
#'   strictly between 0 and 1);
#' * both: a list of two, the R-squared part named `"prr"` (matrix) or
#'   `"prrCCC2"` (data frame), then the bounds part named `"sorvane"`.
#'
#' [pivotalMCw2p()] gives the positions of the summaries.
#'
#' @section Failures:
#' A failure is an R error whose message is a fixed text and whose class
#' vector is `c(<kind>, "C++Error", "error", "condition")`; no partial
#' result is returned. The kinds:
#'
#' | kind | when | texts |
#' |---|---|---|
#' | `"Rcpp::not_compatible"` | an argument cannot be converted | "expecting a single value", "not compatible with REALSXP", "not compatible with INTSXP", "not compatible with LGLSXP", "not compatible with STRSXP", "expecting a string, not NA"; "cannot convert to function" when `set.seed` in the base environment is not a function |
#' | `"Rcpp::eval_error"` | R code run by the library fails: `set.seed(seed)` (for example `seed = NA`) or `as.data.frame()` | R's own condition message |
#' | `"std::invalid_argument"` | the package's refusals of malformed input | the message names the argument, e.g. "'control' must have 4 elements: ...", "'x' and 'event' must have the same length", "'method' must have at least one element", "'event' must hold 1 for a failure and 0 for a suspension: element 3 is 2", "'ranks' must hold one design rank per failure of 'event': 2 ranks for 3 failures"; of `mrrFit`: "'family' must be one of ...", "'ranks' must be \"benard\" or \"beta\"", "'regress' must be \"x_on_y\" or \"y_on_x\"", "'x' must hold positive, finite life values", "'x' must hold finite life values", "'event' must be 1 (failure) or 0 (suspension)", "fewer than two failures: no line can be fitted", "all failures have the same life value: no line can be fitted"; of `pivotalMCPattern`: "'family' \"weibull3\" has a threshold t0: simulate t - t0 by the family without it" |
#' | `"std::logic_error"` | index, size and emptiness checks | "Mat::operator(): index out of bounds", "Mat::row(): index out of bounds", "mean(): given object has no elements", "sort(): given object has non-finite elements", "Mat::init(): requested size is too large" |
#' | `"std::runtime_error"` | a singular line fit | "solve(): solution not found" |
#' | `"std::bad_alloc"` | working storage that cannot be had | "Mat::init(): out of memory" |
#'
#' The failures of the last three kinds also write their text to the
#' console, as an empty line, the line `error: <text>` and another empty
#' line; `capture.output()` sees them as `c("", "error: <text>", "")`.
#' A user interrupt ends a pivotal call with R's own interrupt condition.
#'
#' @section Random numbers:
#' Only the pivotal entry points use R's generator. After converting their
#' arguments they call `set.seed(seed)` from R's base environment, exactly as
#' `set.seed(seed)` at the prompt, with R's generator kinds. Each simulated
#' sample of `n = length(ranks)` values then equals
#' `rweibull(n, shape = control[4], scale = control[3])` or
#' `rnorm(n, mean = control[3], sd = control[4])` drawn at that point of the
#' stream; with parameters those functions reject, nothing is drawn. A
#' sample of the pattern entry points draws one standard exponential per
#' failure, `rexp(length(ranks))` at that point of the stream, so that
#' `set.seed(seed); rexp(S * length(ranks))` gives all the draws of a call; with
#' parameters that `rweibull()` or `rnorm()` reject, nothing is drawn and
#' the call stops with "sort(): given object has non-finite elements". When the
#' call ends, `.Random.seed` is where the draws left it, also after a
#' failure or an interrupt: a call that fails after seeding leaves the state
#' of `set.seed(seed)` and the samples drawn so far. A call whose arguments
#' cannot be converted leaves the generator untouched.
#'
#' @section Progress:
#' With `progress` true, a line `sprintf("%3d%% completion", figure)`
#' followed by a carriage return (`"\r"`, no newline) is written each time
#' the whole percentage of samples done, `figure = (100 * k) %/% S` after
#' sample `k`, grows, so at most 100 lines, each overwriting the last; R
#' processes pending events after each. Nothing is printed when `progress`
#' is false.
#'
#' @section Kernel paths:
#' The sort of small simulated samples, the line fits of the pivotal
#' simulations (samples side by side, one per vector lane, with the
#' arithmetic of the plain fit), the Mersenne-Twister's blocks of the inline
#' draws and the first pass of the selection of the summaries have a plain
#' C++ path and, on x86-64, an SSE2 path (two samples at a time) and an
#' AVX2 path (four, compiled without fused multiply-add), the best one the
#' processor runs by default; all give the same values, generator states
#' and console output. The environment variable `MRRLIFE_KERNEL`, read when
#' the package is loaded, chooses one: `"scalar"`, `"sse2"` or `"avx2"` (a
#' path the build or the processor lacks falls back to the best one below
#' it).
#' `.Call("mrrlife_kernel", PACKAGE = "mrrlife")` names the path in use.
#'
#' @examples
#' x <- c(10, 20, 30, 40)
#' event <- c(1, 1, 0, 1)
#' .Call("medianRank", event, PACKAGE = "mrrlife")
#' .Call("MRRw2pXonY", x, event, PACKAGE = "mrrlife")
#'
#' # any family without threshold: c(mu, sigma, R-squared)
#' .Call("mrrFit", x, event, "loglogistic", "beta", "y_on_x", PACKAGE = "mrrlife")
#' .Call("mrrFit", x - 25, event, "normal", "benard", "x_on_y", PACKAGE = "mrrlife")
#'
#' # MRRln2pXonY under its plain and its decorated symbol
#' .Call("MRRln2pXonY", x, event, 0L, PACKAGE = "mrrlife")
#' decorated <- "_Z11MRRln2pXonYP7SEXPRECS0_S0_"
#' if (is.loaded(decorated, PACKAGE = "mrrlife"))
#'   .Call(decorated, x, event, 0L, PACKAGE = "mrrlife")
#'
#' # a failure: its class and message; the console block is captured
#' out <- capture.output(
#'   err <- tryCatch(.Call("MRRw2pXonY", x, c(0, 0, 0, 0), PACKAGE = "mrrlife"),
#'                   error = identity))
#' class(err)
#' conditionMessage(err)
#' out
#'
#' # the generator state after a pivotal call is that of set.seed() and the draws
#' ranks <- medianRank(c(1, 1, 1))
#' r2 <- .Call("pivotalMCw2p", ranks, c(1, 0, 1, 1), 20, 7L, numeric(0), FALSE,
#'             PACKAGE = "mrrlife")
#' after <- .Random.seed
#' set.seed(7); invisible(rweibull(20 * 3, 1, 1))
#' identical(after, .Random.seed)
#'
#' # a pattern call draws one standard exponential per failure and sample
#' event <- c(0, 1, 1, 0, 1)
#' r2 <- .Call("pivotalMCw2pPattern", event, medianRank(event), c(1, 0, 1, 1), 20, 7L,
#'             numeric(0), FALSE, PACKAGE = "mrrlife")
#' after <- .Random.seed
#' set.seed(7); invisible(rexp(20 * 3))
#' identical(after, .Random.seed)
#'
#' # any family without threshold: here the loglogistic, mu = 0, sigma = 1
#' .Call("pivotalMCPattern", event, medianRank(event), c(0.9, 0.9, 0, 1), 200, 7L,
#'       c(0.1, 0.5), FALSE, "loglogistic", PACKAGE = "mrrlife")
#'
#' .Call("mrrlife_kernel", PACKAGE = "mrrlife")
#' @name mrrlife_native
NULL
