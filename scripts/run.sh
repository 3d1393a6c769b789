#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program under Wine.
# Uses the display in DISPLAY, or a virtual one when there is none.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" win64

exe=$root/build/win64/app/dkess.exe
if [ ! -f "$exe" ]; then
  echo "Built everything there is so far; the program itself (dkess.exe) does not exist yet."
  echo "Try the command-line companion: $root/build/win64/tools/dkcrypt.exe --help"
  exit 0
fi
export WINEPREFIX=${WINEPREFIX:-$root/build/run-wineprefix}
export WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree=;mshtml="
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" /usr/lib/wine/wine64 "$exe" "$@"
fi
exec /usr/lib/wine/wine64 "$exe" "$@"
