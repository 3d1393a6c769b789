#!/usr/bin/env bash
# The test of the test harness: a program that crashes must end at once with
# a non-zero status, wherever the crash happens, and not wait for a debugger
# or a dialog that nobody answers.
#
#   crash_check.sh [EMULATOR...] -- HARNESS_CRASH [MODE...]
#
# Each mode of harness_crash (see crash.cpp) gets HANG_LIMIT seconds; a run
# that has to be killed then counts as a hang. "ok" must end with status 0.
set -uo pipefail

emulator=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do emulator+=("$1"); shift; done
[ $# -ge 2 ] || { echo "usage: $0 [EMULATOR...] -- HARNESS_CRASH [MODE...]" >&2; exit 2; }
shift
exe=$1
shift
modes=("$@")
[ ${#modes[@]} -gt 0 ] || modes=(main thread)
hang_limit=60

passed=0 failed=0
# The first run may also make the emulator's prefix: it is not one of the
# checked crashes, and it shows that a program that ends well passes.
timeout 600 "${emulator[@]}" "$exe" ok
status=$?
if [ $status -eq 0 ]; then passed=$((passed + 1)); else echo "FAIL: mode ok ended with status $status" >&2; failed=$((failed + 1)); fi

for mode in "${modes[@]}"; do
  timeout -k 5 $hang_limit "${emulator[@]}" "$exe" "$mode"
  status=$?
  if [ $status -eq 124 ] || [ $status -eq 137 ]; then
    echo "FAIL: crash in mode $mode still running after ${hang_limit}s (waiting for a debugger or a dialog?)" >&2
    failed=$((failed + 1))
  elif [ $status -eq 0 ]; then
    echo "FAIL: crash in mode $mode ended with status 0" >&2
    failed=$((failed + 1))
  else
    echo "crash in mode $mode: status $status"
    passed=$((passed + 1))
  fi
done

echo "harness crash check: $passed passed, $failed failed"
[ $failed -eq 0 ]
