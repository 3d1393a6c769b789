#!/usr/bin/env bash
# Benchmarks, in one run on this machine:
#  1. CipherStream in memory on every block path (Google Benchmark), against
#     `openssl speed -evp aes-128-ecb` on the same machine;
#  2. CipherFile (through dkcrypt, with a progress hook installed) encrypting
#     and decrypting one 1 GiB file in the page cache, against `cp` of the
#     same file and `openssl enc -aes-128-ecb -nopad` of it.
#  3. under Wine (the Windows x86_64 build, build/bench-win64, in a Wine
#     prefix of its own): the batch of the program (Tmain, deco) over 10,000
#     small files and over one SIZE_MIB file, against CipherFile alone on
#     the same files, with the flush, the rename and the deletion of the
#     input shown apart (bench/batch_bench.cpp says how).
# Prints the ratios. Builds its own optimised, unsanitised binaries.
#
#   bench/run.sh [SIZE_MIB]     (default 1024)
#
# BENCH_PARTS=native or BENCH_PARTS=windows runs one half only;
# BENCH_FILES (10000) and BENCH_REPS (1 round for the small files, 2 for the
# large one: "1" or "1,2") set the Windows part's size.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
size_mib=${1:-1024}
parts=${BENCH_PARTS:-native,windows}
build=$root/build/bench
wbuild=$root/build/bench-win64
"$root/scripts/install-deps.sh"

work=$build/filebench
wwork=$wbuild/work
cleanup() {
  rm -rf "$work" "$wwork"
  if [ -d "$wbuild/wineprefix" ]; then WINEPREFIX=$wbuild/wineprefix /usr/lib/wine/wineserver -k 2>/dev/null || true; fi
}
trap cleanup EXIT

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

windows_part() {
  echo
  echo "== The batch against CipherFile, under Wine (Windows x86_64)"
  cmake -S "$root" -B "$wbuild" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-x86_64.cmake" \
    -DCMAKE_PROJECT_DorvaKess_INCLUDE="$root/bench/windows.cmake" >/dev/null
  cmake --build "$wbuild" --target batch_bench -j2 >/dev/null
  rm -rf "$wwork"
  mkdir -p "$wwork"
  local reps=${BENCH_REPS:-1,2}
  local cmd=("$root/scripts/wine-run.sh" --prefix="$wbuild/wineprefix" "$wbuild/bench/batch_bench.exe"
    --dir "Z:${wwork//\//\\}" --files "${BENCH_FILES:-10000}" --big-mib "$size_mib"
    --reps "${reps%,*}" --big-reps "${reps#*,}")
  # Its windows need a display: DISPLAY's, or a virtual one.
  if [ -n "${DISPLAY:-}" ]; then
    "${cmd[@]}"
  else
    xvfb-run -a -s "-screen 0 1280x1024x24" "${cmd[@]}"
  fi
  rm -rf "$wwork"
}

if [[ $parts != *native* ]]; then
  windows_part
  exit 0
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target cipher_bench dkcrypt >/dev/null

echo "== In memory"
json=$build/cipher_bench.json
"$build/bench/cipher_bench" --benchmark_min_time=${BENCH_MIN_TIME:-1} --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true --benchmark_out="$json" --benchmark_out_format=json >/dev/null
# openssl speed on 16 KiB blocks, in 1000s of bytes per second.
ossl_k=$(openssl speed -evp aes-128-ecb -bytes 16384 -seconds 3 2>/dev/null | awk '/^AES-128-ECB/ { sub("k", "", $2); print $2 }')
ossl=$(awk -v k="$ossl_k" 'BEGIN { print k * 1000 }')
printf '%-44s %10s  %s\n' "benchmark (median)" "GB/s" "x openssl speed"
python3 - "$json" "$ossl" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
ossl = float(sys.argv[2])
for b in data["benchmarks"]:
    if b.get("aggregate_name") != "median" or "error_occurred" in b:
        continue
    bps = b["bytes_per_second"]
    print(f'{b["run_name"]:<44} {bps / 1e9:10.2f}  {bps / ossl:.2f}')
print(f'{"openssl speed -evp aes-128-ecb (16 KiB)":<44} {ossl / 1e9:10.2f}  1.00')
PY

echo
echo "== One ${size_mib} MiB file in the page cache"
rm -rf "$work"
mkdir -p "$work"
head -c $((size_mib * 1024 * 1024)) /dev/urandom >"$work/plain"
cat "$work/plain" >/dev/null
pw='benchmark password'
key=$(printf '%s\n' "$pw" | "$build/tools/dkcrypt" key)
dk() { printf '%s\n' "$pw" | "$build/tools/dkcrypt" --progress "$@" 2>/dev/null; }

# Best of three wall-clock seconds of a command; the output is removed between runs.
best() {
  local out=$1; shift
  local best_t=
  for _ in 1 2 3; do
    rm -f "$out"
    sync
    local t0 t1
    t0=$(date +%s.%N)
    "$@"
    t1=$(date +%s.%N)
    best_t=$(awk -v a="$t0" -v b="$t1" -v c="$best_t" 'BEGIN { t = b - a; if (c == "" || t < c) c = t; printf "%.4f", c }')
  done
  echo "$best_t"
}

t_cp=$(best "$work/copy" cp "$work/plain" "$work/copy")
t_enc=$(best "$work/enc" dk encrypt "$work/plain" "$work/enc")
cat "$work/enc" >/dev/null
t_dec=$(best "$work/dec" dk decrypt "$work/enc" "$work/dec")
cmp -s "$work/plain" "$work/dec" || { echo "round trip FAILED" >&2; exit 1; }
t_ossl=$(best "$work/ossl" openssl enc -aes-128-ecb -nopad -K "$key" -in "$work/plain" -out "$work/ossl")
peak_kib=$( { /usr/bin/time -f '%M' bash -c "printf '%s\n' '$pw' | '$build/tools/dkcrypt' encrypt '$work/plain' '$work/enc2'" ; } 2>&1 | tail -1)

printf '%-34s %8s  %8s  %s\n' "operation" "seconds" "x cp" "x openssl enc"
for row in "cp:$t_cp" "openssl enc -aes-128-ecb -nopad:$t_ossl" "CipherFile encrypt (hook):$t_enc" "CipherFile decrypt (hook):$t_dec"; do
  name=${row%:*} t=${row##*:}
  printf '%-34s %8s  %8s  %s\n' "$name" "$t" "$(ratio "$t" "$t_cp")" "$(ratio "$t" "$t_ossl")"
done
echo "dkcrypt encrypt peak memory: ${peak_kib} KiB for a ${size_mib} MiB file"
rm -rf "$work"

if [[ $parts == *windows* ]]; then windows_part; fi
