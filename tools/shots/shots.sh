#!/usr/bin/env bash
# Takes the pictures of the program's windows: runs shots.exe of the given
# build folder under Xvfb and converts what it saved to PNG in
# <build-dir>/shots. shots.exe also checks every window at the display's DPI
# and as if moved to others: each control where its design puts it, scaled,
# every text fitting its control, the version in the main window's corner
# seen; in the first form also in a contrast theme. Its complaints fail this
# script.
#
#   tools/shots/shots.sh <build-dir>        main.png and progress.png, and
#                                          main-contrast.png, login-contrast.png,
#                                          in the build folder's Wine prefix
#   tools/shots/shots.sh <build-dir> DPI    main-<DPI>dpi.png, login-, wizard-,
#                                          settings- and progress-<DPI>dpi.png
#                                          on a display of DPI dots per inch,
#                                          in the prefix <build-dir>/wineprefix-<DPI>dpi
#
# Wine takes the display's resolution from HKCU\Control Panel\Desktop\LogPixels,
# and from HKEY_CURRENT_CONFIG\Software\Fonts\LogPixels where the user has
# none; both are set. Each program reads it when it starts. Wine 8 has one
# DPI for every monitor and never sends WM_DPICHANGED; shots.exe sends it as
# Windows does when a window moves to a monitor of another scale.
set -euo pipefail
build=$(cd "${1:?usage: shots.sh <build-dir> [DPI]}" && pwd)
dpi=${2:-}
root=$(cd "$(dirname "$0")/../.." && pwd)
exe=$build/tools/shots/shots.exe
out=$build/shots
[ -f "$exe" ] || { echo "no $exe: build the shots target first" >&2; exit 1; }
mkdir -p "$out"

if [ -z "$dpi" ]; then
  prefix=$build/wineprefix
  names=(main progress main-contrast login-contrast)
  args=(--dpi 96 --contrast)
else
  case $dpi in '' | *[!0-9]*) echo "shots.sh: DPI must be a number, not $dpi" >&2; exit 2 ;; esac
  prefix=$build/wineprefix-${dpi}dpi
  names=(main-${dpi}dpi login-${dpi}dpi wizard-${dpi}dpi settings-${dpi}dpi progress-${dpi}dpi)
  args=(--dpi "$dpi" --pictures main,login,wizard,settings,staged --suffix "-${dpi}dpi")
fi
for name in "${names[@]}"; do rm -f "$out/$name".*; done

# Runs on the display in DISPLAY, or on a virtual one of its own.
on_display() {
  if [ -n "${DISPLAY:-}" ]; then
    timeout 240 "$@"
  else
    timeout 240 xvfb-run -a -s "-screen 0 1024x768x24" "$@"
  fi
}
run() { "$root/scripts/wine-run.sh" --prefix="$prefix" "$@"; }

status=0
if [ -n "$dpi" ]; then
  reg=$(mktemp "${TMPDIR:-/tmp}/dk-dpi.XXXXXX.reg")
  hex=$(printf '%08x' "$dpi")
  cat >"$reg" <<REG
REGEDIT4

[HKEY_CURRENT_USER\Control Panel\Desktop]
"LogPixels"=dword:$hex

[HKEY_CURRENT_CONFIG\Software\Fonts]
"LogPixels"=dword:$hex
REG
  # The first use makes the prefix (scripts/wine-run.sh), then the value goes in.
  export -f run
  export root prefix
  on_display bash -c 'run reg import "Z:${0//\//\\}"' "$reg" >/dev/null 2>&1 ||
    { rm -f "$reg"; echo "shots.sh: cannot set LogPixels in $prefix" >&2; exit 1; }
  rm -f "$reg"
fi
export -f run
export root prefix exe out
on_display bash -c 'run "$exe" --out "Z:${out//\//\\}" "$@"' shots "${args[@]}" || status=$?
if [ -n "$dpi" ]; then WINEPREFIX=$prefix /usr/lib/wine/wineserver -k 2>/dev/null || true; fi

for name in "${names[@]}"; do
  if [ ! -s "$out/$name.bmp" ]; then
    echo "no picture $name" >&2
    status=1
    continue
  fi
  convert "$out/$name.bmp" "$out/$name.png"
  rm -f "$out/$name.bmp"
  echo "$out/$name.png"
done
exit $status
