#!/usr/bin/env bash
# The package built with AddressSanitizer and UndefinedBehaviorSanitizer
# (flags in a private Makevars file, not the package's), then the whole test
# suite, the collector check and a share of the fuzzer run on that build with
# the sanitizer runtimes preloaded into R.
# Usage, from the package root: tools/check-sanitizers.sh [fuzz cases, default 4000]
# Exits with status 1 on any sanitizer report.
set -euo pipefail
cd "$(dirname "$0")/.."
cases="${1:-4000}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/lib" "$work/reports"

flags="-g -O1 -fno-omit-frame-pointer -fsanitize=address,undefined,float-cast-overflow"
cat > "$work/Makevars" <<MAKEVARS
CFLAGS = $flags
CXXFLAGS = $flags
CXX11FLAGS = $flags
CXX14FLAGS = $flags
CXX17FLAGS = $flags
CXX20FLAGS = $flags
LDFLAGS = -fsanitize=address,undefined
MAKEVARS

# build from a copy, so that no instrumented object file is left in src/
mkdir "$work/pkg"
tar --exclude=.git --exclude='*.o' --exclude='*.so' -cf - . | tar -xf - -C "$work/pkg"
if ! R_MAKEVARS_USER="$work/Makevars" R CMD INSTALL --no-test-load \
     --library="$work/lib" "$work/pkg" > "$work/install.log" 2>&1; then
  cat "$work/install.log"; exit 1
fi
if ! grep -q "fsanitize=address" "$work/install.log"; then
  echo "the sanitizer flags did not reach the compiler"; cat "$work/install.log"; exit 1
fi

# R itself is not instrumented: the runtimes must be loaded before anything else.
asan=$(gcc -print-file-name=libasan.so)
ubsan=$(gcc -print-file-name=libubsan.so)
export LD_PRELOAD="$asan:$ubsan"
export ASAN_OPTIONS="detect_leaks=0:allocator_may_return_null=1:abort_on_error=0:log_path=$work/reports/asan"
export UBSAN_OPTIONS="print_stacktrace=1:log_path=$work/reports/ubsan"


started=$(date +%s)
status=0
run() {
  echo "== $1"
  shift
  local ok=0
  "$@" > "$work/step.log" 2>&1 || ok=1
  cat "$work/step.log" >> "$work/all.log"
  grep -E "passed,|^gctorture:|^fuzz:|^FINDING|runtime error:|AddressSanitizer" "$work/step.log" || true
  if [ $ok != 0 ]; then status=1; echo "-- failed; its last lines:"; tail -5 "$work/step.log"; fi
}
run "test suite" Rscript tools/test-suite.R "$work/lib" "" summary
run "collector" Rscript tools/check-gctorture.R --lib="$work/lib"
run "fuzzer, $cases cases" Rscript tools/check-fuzz.R --lib="$work/lib" --cases="$cases" --jobs=2
elapsed=$(( $(date +%s) - started ))

printed=$(grep -c -E "runtime error:|ERROR: AddressSanitizer" "$work/all.log" || true)
reports=$(( $(ls "$work"/reports 2>/dev/null | wc -l) + printed ))
if [ "$reports" != "0" ]; then
  for f in "$work"/reports/*; do echo "---- $(basename "$f")"; head -60 "$f"; done
fi
echo "sanitizers: $reports reports, checks $( [ $status = 0 ] && echo passed || echo failed ), ${elapsed} s"
if [ "$reports" != "0" ] || [ "$status" != "0" ]; then exit 1; fi
