#!/usr/bin/env bash
# Registers dkess.dll with the system's regsvr32 and reads the entries back
# with the system's reg, then unregisters it.
#   reg_query.sh WINE-RUNNER... -- DLL
set -euo pipefail
runner=()
while [ "$1" != "--" ]; do runner+=("$1"); shift; done
shift
dll="Z:${1//\//\\}"
id='{70D0C119-8E77-4C40-9C35-9DD88DDEC473}'
description='Encrypt files with Dorva Kess'

passed=0 failed=0
check() { local what=$1; shift; if "$@"; then passed=$((passed + 1)); else echo "FAIL: $what" >&2; failed=$((failed + 1)); fi; }
query() { "${runner[@]}" reg query "$@" 2>/dev/null | tr -d '\r' || true; }
has() { grep -qF -- "$2" <<<"$1"; }
present() { "${runner[@]}" reg query "$1" >/dev/null 2>&1; }
missing() { ! present "$1"; }

"${runner[@]}" regsvr32 /s "$dll"
class=$(query "HKCR\\CLSID\\$id")
server=$(query "HKCR\\CLSID\\$id\\InprocServer32")
handler=$(query 'HKCR\*\shellex\ContextMenuHandlers\DorvaKess')
folder_handler=$(query 'HKCR\Directory\shellex\ContextMenuHandlers\DorvaKess')
approved=$(query 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Shell Extensions\Approved' /v "$id")
check "class key holds the description" has "$class" "$description"
check "InprocServer32 names the library" has "${server,,}" "dkess.dll"
check "threading model" has "$server" "Apartment"
check "handler key holds the identifier text" has "$handler" "$id"
check "folders' handler key holds the identifier text" has "$folder_handler" "$id"
check "approval value" has "$approved" "$description"

"${runner[@]}" regsvr32 /u /s "$dll"
check "class key removed" missing "HKCR\\CLSID\\$id"
check "handler key removed" missing 'HKCR\*\shellex\ContextMenuHandlers\DorvaKess'
check "folders' handler key removed" missing 'HKCR\Directory\shellex\ContextMenuHandlers\DorvaKess'
check "parent keys kept" present 'HKCR\*\shellex\ContextMenuHandlers'
check "approval kept" has "$(query 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Shell Extensions\Approved' /v "$id")" "$description"

echo "reg query: $passed passed, $failed failed"
[ $failed -eq 0 ]
