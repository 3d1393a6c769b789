#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program under Wine, in a
# Wine prefix of its own (build/run-wineprefix, made on first use), with any
# arguments passed on to it as files to put into the safe or take out.
# Uses the display in DISPLAY; without one it starts a virtual display and
# says how to look at it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" win64

exe=$root/build/win64/app/dkess.exe
run=("$root/scripts/wine-run.sh" --prefix="$root/build/run-wineprefix" "$exe" "$@")
if [ -n "${DISPLAY:-}" ]; then
  exec "${run[@]}"
fi

display=:${DK_DISPLAY:-42}
Xvfb "$display" -screen 0 1280x1024x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
export DISPLAY=$display
cat <<EOT
Dorva Kess runs on the virtual display $display (there is no DISPLAY here).
To see it, from another shell:
  DISPLAY=$display import -window root shot.png     # a picture of the screen
  x11vnc -display $display                          # or watch it with a VNC viewer
It ends when you close its window (or press Ctrl+C here).
EOT
"${run[@]}"
