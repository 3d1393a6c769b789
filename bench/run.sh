#!/usr/bin/env bash
# Benchmarks, in one run on this machine; every figure is a median of
# interleaved rounds (ten for one large file, five for the small ones, unless
# BENCH_ROUNDS / BENCH_REPS say otherwise):
#  1. CipherStream in memory on every block path (Google Benchmark), against
#     the raw block path over a buffer of the same size and against
#     `openssl speed -evp aes-128-ecb`;
#  2. one SIZE_MIB file natively, on disk and in memory (tmpfs): CipherFile
#     (through the pipe and with one buffer) and the input deleted, against
#     the minimum of copy, fsync, rename and delete, with the pipe's time
#     apart (file_bench.cpp); then the real dkcrypt against cp, fsync, mv and
#     rm on disk and against cp alone in memory, with its peak memory;
#  3. under Wine (the Windows x86_64 build, build/bench-win64, in a Wine
#     prefix of its own): the batch of the program (Tmain, deco) over 10,000
#     small files, over 5,000 small files in 200 subfolders named as one
#     folder, and over one SIZE_MIB file, against the same minimum made
#     of CopyFileW, FlushFileBuffers, MoveFileExW and DeleteFileW, against
#     CipherFile alone and against the one-buffer path, with the flush, the
#     rename, the deletion of the input and the hand-offs shown apart
#     (bench/batch_bench.cpp says how), and the peak working set.
# Prints the ratios and their spread. Builds its own optimised, unsanitised
# binaries.
#
#   bench/run.sh [SIZE_MIB]     (default 1024)
#
# BENCH_PARTS=native or BENCH_PARTS=windows runs one half only;
# BENCH_FILES (10000), BENCH_FOLDER_FILES (5000; 0 leaves the folder out) and
# BENCH_REPS (rounds for the small files and for the large one: "5,10") set
# the Windows part's size.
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
  local reps=${BENCH_REPS:-5,10}
  local cmd=("$root/scripts/wine-run.sh" --prefix="$wbuild/wineprefix" "$wbuild/bench/batch_bench.exe"
    --dir "Z:${wwork//\//\\}" --files "${BENCH_FILES:-10000}" --big-mib "$size_mib"
    --reps "${reps%,*}" --big-reps "${reps#*,}" --folder-files "${BENCH_FOLDER_FILES:-5000}")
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
cmake --build "$build" --target cipher_bench file_bench dkcrypt >/dev/null

echo "== In memory"
json=$build/cipher_bench.json
"$build/bench/cipher_bench" --benchmark_min_time=${BENCH_MIN_TIME:-1} --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_out="$json" --benchmark_out_format=json >/dev/null
# openssl speed on 16 KiB blocks, in 1000s of bytes per second.
ossl_k=$(openssl speed -evp aes-128-ecb -bytes 16384 -seconds 3 2>/dev/null | awk '/^AES-128-ECB/ { sub("k", "", $2); print $2 }')
ossl=$(awk -v k="$ossl_k" 'BEGIN { print k * 1000 }')
printf '%-44s %10s  %8s  %s\n' "benchmark (median of 5)" "GB/s" "x raw" "x openssl speed"
python3 - "$json" "$ossl" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
ossl = float(sys.argv[2])
rows = [b for b in data["benchmarks"] if b.get("aggregate_name") == "median" and "error_occurred" not in b]
# The raw path: the same block path in place over a buffer of the same size.
raw = {(b["run_name"].split("/")[1], b["run_name"].split("/")[2]): b["bytes_per_second"]
       for b in rows if b["run_name"].startswith("Blocks/")}
for b in rows:
    parts = b["run_name"].split("/")
    bps = b["bytes_per_second"]
    ref = raw.get((parts[-2], parts[-1]))
    vs_raw = f'{bps / ref:8.2f}' if ref and not b["run_name"].startswith("Blocks/") else f'{"":8}'
    print(f'{b["run_name"]:<44} {bps / 1e9:10.2f}  {vs_raw}  {bps / ossl:.2f}')
print(f'{"openssl speed -evp aes-128-ecb (16 KiB)":<44} {ossl / 1e9:10.2f}  {"":8}  1.00')
PY

echo
mkdir -p "$work"
rounds=${BENCH_ROUNDS:-10}
"$build/bench/file_bench" "$work" "$size_mib" "$rounds"
# The same in memory (tmpfs), where only what the program adds to copying counts.
mem=/dev/shm/dk-bench-$$
mkdir -p "$mem"
trap 'cleanup; rm -rf "$mem"' EXIT
echo
echo "(in memory, $mem:)"
"$build/bench/file_bench" "$mem" "$size_mib" "$rounds"

pw='benchmark password'
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# dkcrypt against the least a copy does, in pairs that take turns on who
# goes first: on disk against cp, fsync, mv (the input deleted in the time,
# as the batch does, so each pair copies it afresh), in memory against cp
# alone from the one input that neither changes. Prints the medians, the
# median of the pairs' ratios and their spread (lowest and highest).
# In memory a pair takes about a second, and a copy of the input before each
# run would make and free a gigabyte more every time, which on a virtual
# machine stalls a run now and then: there the pairs are three times as many
# and the input is made once.
compare() {
  local where=$1 dir=$2 title=$3
  local pairs=$rounds
  [ "$where" = memory ] && pairs=$((rounds * 3))
  echo
  echo "== $title; $pairs pairs"
  head -c $((size_mib * 1024 * 1024)) /dev/urandom >"$dir/master"
  printf '%s\n' "$pw" | "$build/tools/dkcrypt" encrypt "$dir/master" "$dir/master.DorvaKess"
  local -A times
  local r way dir_ in out t0 t1
  for ((r = 0; r < pairs; r++)); do
    local order=(copy dkcrypt)
    ((r % 2)) && order=(dkcrypt copy)
    for way in "${order[@]}"; do
      for dir_ in encrypt decrypt; do
        if [ "$where" = memory ]; then
          if [ "$dir_" = encrypt ]; then in=$dir/master out=$dir/plain.DorvaKess
          else in=$dir/master.DorvaKess out=$dir/plain; fi
        elif [ "$dir_" = encrypt ]; then in=$dir/plain out=$dir/plain.DorvaKess; cp "$dir/master" "$in"
        else in=$dir/plain.DorvaKess out=$dir/plain; cp "$dir/master.DorvaKess" "$in"; fi
        rm -f "$out"; [ "$where" = disk ] && sync; cat "$in" >/dev/null
        t0=$(date +%s%N)
        if [ "$way" = copy ]; then
          if [ "$where" = disk ]; then cp "$in" "$out.tmp" && sync "$out.tmp" && mv "$out.tmp" "$out" && rm "$in"
          else cp "$in" "$out"; fi
        else
          printf '%s\n' "$pw" | "$build/tools/dkcrypt" "$dir_" "$in" "$out" 2>/dev/null
          [ "$where" = disk ] && rm "$in"
        fi
        t1=$(date +%s%N)
        rm -f "$out"
        [ "$where" = disk ] && rm -f "$in"
        times[$way,$dir_]+="$(((t1 - t0) / 1000)) "
      done
    done
  done
  printf '%-28s %9s %9s %7s %11s\n' "" "copy (s)" "dk (s)" "x copy" "spread"
  local ti tc ratios
  for dir_ in encrypt decrypt; do
    tc=$(echo ${times[copy,$dir_]} | tr ' ' '\n' | median)
    ti=$(echo ${times[dkcrypt,$dir_]} | tr ' ' '\n' | median)
    ratios=$(paste <(echo ${times[dkcrypt,$dir_]} | tr ' ' '\n') <(echo ${times[copy,$dir_]} | tr ' ' '\n') |
      awk '{ printf "%.4f\n", $1 / $2 }' | sort -g)
    printf '%-28s %9.3f %9.3f %7.2f %5.2f-%.2f\n' "dkcrypt $dir_" "$(awk -v t="$tc" 'BEGIN { print t / 1e6 }')" \
      "$(awk -v t="$ti" 'BEGIN { print t / 1e6 }')" "$(echo "$ratios" | median)" "$(echo "$ratios" | head -1)" \
      "$(echo "$ratios" | tail -1)"
  done
  rm -f "$dir/master" "$dir/master.DorvaKess"
}
compare disk "$work" "dkcrypt on one ${size_mib} MiB file on disk, against cp, fsync, mv and rm"
compare memory "$mem" "dkcrypt on one ${size_mib} MiB file in memory (tmpfs), against cp"
peak_kib=$( { /usr/bin/time -f '%M' bash -c "head -c $((size_mib << 20)) /dev/zero >'$mem/m'; printf '%s\n' '$pw' | '$build/tools/dkcrypt' encrypt '$mem/m' '$mem/m2'" ; } 2>&1 | tail -1)
echo "dkcrypt encrypt peak memory: ${peak_kib} KiB for a ${size_mib} MiB file"
rm -rf "$work" "$mem"

if [[ $parts == *windows* ]]; then windows_part; fi
