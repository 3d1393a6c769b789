#!/usr/bin/env bash
# Takes the pictures of the main window and of the progress window: runs
# shots.exe of the given build folder under Xvfb, in that folder's Wine
# prefix, and writes <build-dir>/shots/main.png and progress.png.
#   Usage: tools/shots/shots.sh <build-dir>
set -euo pipefail
build=$(cd "${1:?usage: shots.sh <build-dir>}" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
exe=$build/tools/shots/shots.exe
prefix=$build/wineprefix
out=$build/shots
[ -f "$exe" ] || { echo "no $exe: build the shots target first" >&2; exit 1; }
mkdir -p "$out"
rm -f "$out"/main.* "$out"/progress.*

# It runs on the display in DISPLAY, or on a virtual one of its own.
export root prefix exe out
shot='"$root/scripts/wine-run.sh" --prefix="$prefix" "$exe" --out "Z:${out//\//\\}"'
if [ -n "${DISPLAY:-}" ]; then
  timeout 240 bash -c "$shot"
else
  timeout 240 xvfb-run -a -s "-screen 0 1024x768x24" bash -c "$shot"
fi
for name in main progress; do
  [ -s "$out/$name.bmp" ] || { echo "no picture of the $name window" >&2; exit 1; }
  convert "$out/$name.bmp" "$out/$name.png"
  rm -f "$out/$name.bmp"
  echo "$out/$name.png"
done
