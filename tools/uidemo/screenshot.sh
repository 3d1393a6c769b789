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

# Both steps run under the one X server: the first Wine program of a prefix
# starts the prefix's desktop on the display it finds.
# Without a window manager Wine should draw the frames itself (unmanaged
# windows); that also spares the wait for a manager's answer. The demo
# saves its own picture once it is painted and then ends.
export root prefix exe bmp
timeout 120 xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  run() { "$root/scripts/wine-run.sh" --prefix="$prefix" "$@"; }
  run reg add "HKCU\Software\Wine\AppDefaults\uidemo.exe\X11 Driver" /v Managed /d N /f >/dev/null 2>&1
  run "$exe" --screenshot "Z:${bmp//\//\\}"
'
[ -s "$bmp" ] || { echo "the demo saved no picture" >&2; exit 1; }
convert "$bmp" "$png"
rm -f "$bmp"
echo "$png"
