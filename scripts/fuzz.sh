#!/usr/bin/env bash
# Runs every fuzz target with clang's libFuzzer, AddressSanitizer and UBSan
# for SECONDS each (default 60): scripts/fuzz.sh [SECONDS]
#
# Each starts from its seed corpus in tests/fuzz/corpus/<target> and keeps
# what it finds new in build/fuzz/corpus/<target>; a crash or a failed
# check is written to build/fuzz/findings/<target>/ and ends the run with
# its input named. Copy such an input into the seed corpus with its fix:
# the test suite replays every seed file.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
for p in clang-14 libclang-rt-14-dev cmake ninja-build; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ -n "${missing[*]:-}" ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
build=$root/build/fuzz
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DDK_FUZZ=ON -DDK_SANITIZE=ON >/dev/null
cmake --build "$build"
status=0
for source in "$root"/tests/fuzz/fuzz_*.cpp; do
  target=$(basename "$source" .cpp)
  name=${target#fuzz_}
  corpus=$build/corpus/$name
  findings=$build/findings/$name
  mkdir -p "$corpus" "$findings"
  echo "== $name for ${seconds}s"
  log=$build/$name.log
  if "$build/tests/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
       -artifact_prefix="$findings/" "$corpus" "$root/tests/fuzz/corpus/$name" >"$log" 2>&1; then
    :
  else
    status=1
    echo "   found something: see $log and $findings/"
  fi
  # The last coverage line and the run's totals.
  grep -E '^#[0-9]+.*(DONE|cov:)' "$log" | tail -1 || true
  grep -E 'stat::number_of_executed_units|stat::new_units_added' "$log" || true
done
exit $status
