#!/usr/bin/env bash
# Runs a Windows program under Wine in the prefix given as --prefix=DIR,
# creating the prefix on first use. CTest uses this as its emulator; the
# prefixes it makes are for tests and screenshots on virtual displays.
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
    if [ ! -f "$prefix/system.reg" ]; then
      "$wine" wineboot -i >/dev/null 2>&1
      # Test displays have no window manager: let Wine draw the frames
      # itself rather than wait two seconds per window for a manager.
      "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    fi
  ) 9>"$prefix.lock"
fi
exec "$wine" "$@"
