#!/usr/bin/env bash
# Runs a Windows program under Wine in the prefix given as --prefix=DIR,
# creating the prefix on first use. CTest uses this as its emulator; the
# prefixes it makes are for tests and screenshots on virtual displays:
#
# - a crashing program ends at once with a non-zero status: no debugger is
#   started for it (a crash dialog on a virtual display would wait forever,
#   and without the dialog the program would end with status 0);
# - windows are left unmanaged, since test displays have no window manager;
# - Wine's own Marlett, Tahoma and MS Sans Serif are installed, so caption
#   buttons are drawn as symbols and text looks as on Windows.
set -euo pipefail
prefix=${1#--prefix=}
shift
export WINEPREFIX=$prefix
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree=;mshtml="}
wine=/usr/lib/wine/wine64
fonts=/usr/share/wine/fonts
# Written last: a prefix without it is unfinished and is set up again.
ready=$prefix/dk-prefix-ready

make_prefix() {
  local log
  log=$(mktemp "${TMPDIR:-/tmp}/dk-prefix.XXXXXX.log")
  if ! "$wine" wineboot -i >"$log" 2>&1; then
    echo "wine-run.sh: wineboot could not make the prefix $prefix; it said:" >&2
    cat "$log" >&2
    rm -f "$log"
    return 1
  fi
  rm -f "$log"
  local reg
  reg=$(mktemp "${TMPDIR:-/tmp}/dk-prefix.XXXXXX.reg")
  # An empty AeDebug debugger: an unhandled exception ends the process with
  # the exception's status instead of starting winedbg.
  cat >"$reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Managed"="N"

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\AeDebug]
"Debugger"=""
REG
  "$wine" reg import "Z:${reg//\//\\}" >/dev/null 2>&1 || { rm -f "$reg"; echo "wine-run.sh: cannot set up the registry of $prefix" >&2; return 1; }
  rm -f "$reg"
  shopt -s nullglob
  local ttf=("$fonts"/*.ttf)
  if [ ${#ttf[@]} -gt 0 ]; then
    cp "${ttf[@]}" "$prefix/drive_c/windows/Fonts/"
  else
    echo "wine-run.sh: no fonts in $fonts (Debian package fonts-wine): caption buttons will show letters" >&2
  fi
  touch "$ready"
}

if [ ! -f "$ready" ]; then
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    if [ ! -f "$ready" ]; then make_prefix; fi
  ) 9>"$prefix.lock"
fi
exec "$wine" "$@"
