#!/usr/bin/env bash
# Installs what is missing, builds, installs the program with its package
# into a Wine prefix of its own (build/run-wineprefix, made on first use;
# a newer build replaces the one installed there, and the safe stays) and
# starts it, with any arguments passed on to it as files to put into the
# safe or take out.
# Uses the display in DISPLAY; without one it starts a virtual display and
# says how to look at it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" win64

# Every Wine process of the prefix, the installer's included, runs on the
# display of the first one: without a DISPLAY, a virtual one comes first.
virtual=
if [ -z "${DISPLAY:-}" ]; then
  virtual=:${DK_DISPLAY:-42}
  Xvfb "$virtual" -screen 0 1280x1024x24 >/dev/null 2>&1 &
  xvfb=$!
  trap 'kill $xvfb 2>/dev/null || true' EXIT
  export DISPLAY=$virtual
  for _ in $(seq 100); do
    xdpyinfo >/dev/null 2>&1 && break
    kill -0 $xvfb 2>/dev/null || { echo "run.sh: Xvfb could not start on $virtual" >&2; exit 1; }
    sleep 0.1
  done
fi

prefix=$root/build/run-wineprefix
wine=("$root/scripts/wine-run.sh" --prefix="$prefix")
msi=$(ls "$root"/build/win64/installer/DorvaKess-*-x64.msi)
"${wine[@]}" msiexec /i "Z:${msi//\//\\}" /qn
exe="$prefix/drive_c/users/$(id -un)/AppData/Local/Programs/Dorva Kess/dkess.exe"
[ -f "$exe" ] || { echo "run.sh: the package did not install $exe" >&2; exit 1; }

if [ -n "$virtual" ]; then
  cat <<EOT
Dorva Kess runs on the virtual display $virtual (there is no DISPLAY here).
To see it, from another shell:
  DISPLAY=$virtual import -window root shot.png     # a picture of the screen
  x11vnc -display $virtual                          # or watch it with a VNC viewer
It ends when you close its window (or press Ctrl+C here).
EOT
fi
"${wine[@]}" "$exe" "$@"
