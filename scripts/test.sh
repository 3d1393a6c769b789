#!/usr/bin/env bash
# Installs what is missing, builds every target and runs every test:
# - the native build (with AddressSanitizer and UBSan);
# - the Windows x86_64 build under Wine, in a Wine prefix made afresh for
#   this run and on a virtual X display of its own;
# - the Windows i686 build: its programs cannot run here (no 32-bit Wine),
#   so only the checks of what it was compiled to (label "static");
# - the portable code built for 32-bit Linux, under qemu-i386.
# After each, the test cases that were skipped, with their reasons.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" linux win64 win32 linux32

# Every Wine prefix of the run is made afresh: the tests' own, the one of
# the pictures at 144 dpi, the installer test's.
prefix=$root/build/win64/wineprefix
rm -rf "$prefix" "$prefix.lock" "$root"/build/win64/wineprefix-* "$root/build/win64/install-prefix"
cleanup() { WINEPREFIX=$prefix /usr/lib/wine/wineserver -k 2>/dev/null || true; }
trap cleanup EXIT
for t in linux win64 linux32; do rm -rf "$root/build/$t/test-reports"; done
skipped() { bash "$root/tests/harness/skipped_cases.sh" "$root/build/$1" "$1"; }

status=0
echo "== native tests"
ctest --test-dir "$root/build/linux" --output-on-failure -j2 || status=1
skipped linux
echo "== Windows x86_64 tests under Wine"
xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --test-dir "$root/build/win64" --output-on-failure || status=1
skipped win64
echo "== Windows i686 build checks"
ctest --test-dir "$root/build/win32" -L static --output-on-failure || status=1
echo "== 32-bit Linux tests under qemu-i386"
ctest --test-dir "$root/build/linux32" --output-on-failure -j2 || status=1
skipped linux32
exit $status
