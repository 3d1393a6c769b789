#!/usr/bin/env bash
# Installs what is missing, builds all three targets and runs every test:
# the native build (with AddressSanitizer and UBSan) and the Windows x86_64
# build under Wine, in a Wine prefix made afresh for this run and on a
# virtual X display of its own. The i686 build is compiled and linked only.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" linux win64 win32

prefix=$root/build/win64/wineprefix
rm -rf "$prefix" "$prefix.lock"
cleanup() { WINEPREFIX=$prefix /usr/lib/wine/wineserver -k 2>/dev/null || true; }
trap cleanup EXIT

status=0
echo "== native tests"
ctest --test-dir "$root/build/linux" --output-on-failure -j2 || status=1
echo "== Windows x86_64 tests under Wine"
xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --test-dir "$root/build/win64" --output-on-failure || status=1
exit $status
