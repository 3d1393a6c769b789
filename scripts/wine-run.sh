#!/usr/bin/env bash
# Runs a Windows program under Wine in the prefix given as --prefix=DIR,
# creating the prefix on first use. CTest uses this as its emulator.
set -euo pipefail
prefix=${1#--prefix=}
shift
export WINEPREFIX=$prefix
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree=;mshtml="}
wine=/usr/lib/wine/wine64
if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    [ -f "$prefix/system.reg" ] || "$wine" wineboot -i >/dev/null 2>&1
  ) 9>"$prefix.lock"
fi
exec "$wine" "$@"
