#!/usr/bin/env bash
# Takes a picture of the demo window: runs uidemo.exe of the given build
# folder under Xvfb, in that folder's Wine prefix, and writes
# <build-dir>/uidemo.png.   Usage: tools/uidemo/screenshot.sh <build-dir>
set -euo pipefail
build=$(cd "${1:?usage: screenshot.sh <build-dir>}" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
exe=$build/tools/uidemo/uidemo.exe
prefix=$build/wineprefix
bmp=$build/uidemo.bmp
png=$build/uidemo.png
[ -f "$exe" ] || { echo "no $exe: build the uidemo target first" >&2; exit 1; }
rm -f "$bmp" "$png"

# The demo saves its own picture once it is painted and then ends. It runs
# on the display in DISPLAY, or on a virtual one of its own.
export root prefix exe bmp
shot='"$root/scripts/wine-run.sh" --prefix="$prefix" "$exe" --screenshot "Z:${bmp//\//\\}"'
if [ -n "${DISPLAY:-}" ]; then
  timeout 120 bash -c "$shot"
else
  timeout 120 xvfb-run -a -s "-screen 0 1024x768x24" bash -c "$shot"
fi
[ -s "$bmp" ] || { echo "the demo saved no picture" >&2; exit 1; }
convert "$bmp" "$png"
rm -f "$bmp"
echo "$png"
