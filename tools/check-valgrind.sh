#!/usr/bin/env bash
# The whole test suite under valgrind memcheck: no invalid read or write, no
# use of uninitialised memory and no definite leak from the package's code.
# Usage, from the package root: tools/check-valgrind.sh [filter]
# Exits with status 1 on a finding.  R's own noise is in tools/valgrind.supp.
set -euo pipefail
cd "$(dirname "$0")/.."
filter="${1:-}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/lib" "$work/logs"
# build from a copy, so that no object file is shared with other builds
mkdir "$work/pkg"
tar --exclude=.git --exclude='*.o' --exclude='*.so' -cf - . | tar -xf - -C "$work/pkg"
if ! R CMD INSTALL --no-test-load --library="$work/lib" "$work/pkg" > "$work/install.log" 2>&1; then
  cat "$work/install.log"; exit 1
fi


started=$(date +%s)
set +e
MRRLIFE_NO_BACKGROUND=1 R -d "valgrind --tool=memcheck --error-exitcode=1 --leak-check=full \
  --show-leak-kinds=definite --errors-for-leak-kinds=definite \
  --suppressions=tools/valgrind.supp --num-callers=30 \
  --log-file=$work/logs/vg.%p" --vanilla --no-echo -f tools/test-suite.R --args "$work/lib" "$filter" summary
status=$?
set -e
elapsed=$(( $(date +%s) - started ))

errors=$(cat "$work"/logs/vg.* | sed -n 's/.*ERROR SUMMARY: \([0-9]*\) errors.*/\1/p' | awk '{n += $1} END {print n + 0}')
invalid=$(cat "$work"/logs/vg.* | awk '/Invalid (read|write|free)|uninitialised|Mismatched free|overlap/ {n++} END {print n + 0}')
# definite leaks whose allocation stack passes through the package
own_leaks=$(awk '/definitely lost in/ {rec=1; own=0; next} rec && /mrrlife\.so/ {own=1} rec && /^==[0-9]+== *$/ {if (own) n++; rec=0} END {print n+0}' "$work"/logs/vg.*)
if [ "$errors" != "0" ] || [ "$own_leaks" != "0" ] || { [ "$status" != "0" ] && [ "$status" != "2" ]; }; then
  grep -h -v -E "^==[0-9]+== (Memcheck|Copyright|Using Valgrind|Command|Parent PID)" "$work"/logs/vg.* | head -200
fi
grep -h -E "definitely lost:|indirectly lost:|ERROR SUMMARY" "$work"/logs/vg.* || true
# Status 2 is the suite's own verdict (failed expectations, shown above);
# under valgrind's emulation some libm results differ in the last bit from
# the hardware's, so exact floating-point identities may fail there.  Any
# other non-zero status is valgrind's (an error) or a crash.
note=""
if [ "$status" = "2" ]; then note=" (the suite reported failed expectations: see above)"; status=0; fi
echo "valgrind: $errors errors ($invalid invalid accesses or uses of uninitialised values), $own_leaks definite leaks through mrrlife.so, R exit status $status$note, ${elapsed} s"
if [ "$status" != "0" ] || [ "$errors" != "0" ] || [ "$own_leaks" != "0" ]; then exit 1; fi
