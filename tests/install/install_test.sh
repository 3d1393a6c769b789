#!/usr/bin/env bash
# The installer packages under Wine, in a prefix made afresh for this run:
#  1. a `root` that exists already stays as it is;
#  2. the package installs the files, the Explorer entry's registration
#     (compared with what the library's own registration writes), the
#     file type of the encrypted files, the shortcut and `root`; the
#     Explorer entry's tests pass against the installed library; the
#     installed program starts from the Explorer entry, asks for a
#     password, logs in, puts a file into the safe and opens the installed
#     help file; opening an encrypted file as a double-click does, with the
#     program running, takes it out;
#  3. removing it takes the program and the file type and keeps the safe:
#     files.dat, the settings and the encrypted file, byte for byte;
#  4. installing again, then the next version over it, keeps the safe; an
#     older version does not go over a newer one;
#  5. when the i686 build's package is there (scripts/test.sh builds it
#     first), it replaces the x86_64 package of the same version and is
#     replaced by it;
#  6. the last removal leaves the safe as it was.
#
#   install_test.sh BUILD_DIR PACKAGE NEXT_PACKAGE INSTALL_CHECK_EXE HH_STANDIN_EXE SHELLEXT_TEST_EXE
set -euo pipefail
build=$1 msi=$2 next_msi=$3 check_exe=$4 hh_exe=$5 shellext_exe=$6
root=$(cd "$(dirname "$0")/../.." && pwd)
version=$(basename "$msi" | sed -E 's/^DorvaKess-(.*)-x64\.msi$/\1/')
next_version=$(basename "$next_msi" | sed -E 's/^DorvaKess-(.*)-x64\.msi$/\1/')
x86_msi=$(cd "$build/.." && pwd)/win32/installer/DorvaKess-$version-x86.msi

prefix=$build/install-prefix
rm -rf "$prefix" "$prefix.lock"
cleanup() { WINEPREFIX=$prefix /usr/lib/wine/wineserver -k 2>/dev/null || true; }
trap cleanup EXIT

wine() { "$root/scripts/wine-run.sh" --prefix="$prefix" "$@"; }
winpath() { echo "Z:${1//\//\\}"; }
step() { echo "== $*"; }
fail() {
  echo "FAILED: $*" >&2
  exit 1
}
install() { wine msiexec /i "$(winpath "$1")" /qn || fail "msiexec /i $(basename "$1") gave $?"; }
uninstall() { wine msiexec /x "$(winpath "$1")" /qn || fail "msiexec /x $(basename "$1") gave $?"; }
# check SUITE PRODUCT_VERSION ARCH
check() {
  DK_EXPECT_PRODUCT=$2 DK_EXPECT_ARCH=$3 wine "$check_exe" --gtest_brief=1 --gtest_filter="$1" ||
    fail "the checks $1"
}
settings='HKCU\Software\Quorvane\DorvaKess\Settings'
root_value() { wine reg query "$settings" /v root 2>/dev/null | tr -d '\r' | sed -n 's/^ *root *REG_SZ *//p'; }

# The prefix, with the help viewer's stand-in in the place of the system's.
wine cmd /c exit 0 >/dev/null || fail "no program starts in the new prefix $prefix"
windows=$prefix/drive_c/windows
cp "$hh_exe" "$windows/hh.exe" || fail "cannot put the help viewer's stand-in into $windows"
user=$(ls "$prefix/drive_c/users" | grep -vx Public | head -1)
installed=$prefix/drive_c/users/$user/AppData/Local/Programs/Dorva\ Kess
data=$prefix/drive_c/Dorva\ data

step "1. an existing root stays"
wine reg add "$settings" /v root /t REG_SZ /d 'C:\Elsewhere\' /f >/dev/null
install "$msi"
[ "$(root_value)" = 'C:\Elsewhere\' ] || fail "root became $(root_value)"
uninstall "$msi"
[ "$(root_value)" = 'C:\Elsewhere\' ] || fail "the removal changed root to $(root_value)"
wine reg delete 'HKCU\Software\Quorvane\DorvaKess' /f >/dev/null

step "2. install $version and use it"
install "$msi"
check 'Installed.*' "$version" x64
# The Explorer entry's own tests, against the library the user's key names.
dll=$(wine reg query 'HKCU\Software\Classes\CLSID\{70D0C119-8E77-4C40-9C35-9DD88DDEC473}\InprocServer32' /ve |
  tr -d '\r' | awk '/REG_SZ/ { sub(/^.*REG_SZ +/, ""); print }')
[ -n "$dll" ] || fail "no library under the user's classes key"
(cd "$(dirname "$shellext_exe")" && DK_SHELLEXT_DLL=$dll wine "$shellext_exe" --gtest_brief=1 \
  --gtest_filter='ContextMenuHandler.*:Server.*') || fail "the Explorer entry's tests against $dll"
# Those register the library as regsvr32 does; its approval stays behind.
wine reg delete 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Shell Extensions\Approved' \
  /v '{70D0C119-8E77-4C40-9C35-9DD88DDEC473}' /f >/dev/null
check 'Use.ExplorerEntryStartsTheInstalledProgram' "$version" x64
check 'Use.OpeningAnEncryptedFileTakesItOut' "$version" x64

# What the user has: the safe list, the encrypted file, the settings.
snapshot() {
  (
    cd "$prefix/drive_c"
    sha256sum "users/$user/AppData/Local/Programs/Dorva Kess/files.dat" "Dorva data/letter.txt.DorvaKess"
    ls "Dorva data"
  )
  wine reg query "$settings" | tr -d '\r'
}
before=$(snapshot)

step "3. uninstall keeps the safe"
uninstall "$msi"
check 'Removed.*' "" ""
[ "$(snapshot)" = "$before" ] || fail "the safe changed: $(snapshot)"
ls "$installed" | grep -vqx files.dat && fail "left in the program's folder: $(ls "$installed")"

step "4. install $version again, then $next_version over it"
install "$msi"
check 'Use.ShortcutStartsTheProgramWithTheSafeAsItWas' "$version" x64
install "$next_msi"
check 'Installed.*' "$next_version" x64
[ "$(snapshot)" = "$before" ] || fail "the upgrade changed the safe: $(snapshot)"
if wine msiexec /i "$(winpath "$msi")" /qn; then fail "$version went over $next_version"; fi
check 'Installed.OneProduct*' "$next_version" x64
check 'Use.ShortcutStartsTheProgramWithTheSafeAsItWas' "$next_version" x64

step "5. the i686 package and the x86_64 package replace each other"
if [ -f "$x86_msi" ]; then
  uninstall "$next_msi"
  install "$msi"
  install "$x86_msi"
  check 'Installed.TheProgramsFiles*:Installed.OneProduct*:Installed.StartMenu*' "$version" x86
  install "$msi"
  check 'Installed.*' "$version" x64
  [ "$(snapshot)" = "$before" ] || fail "changing packages changed the safe: $(snapshot)"
  last=$msi
else
  echo "SKIPPED: no $x86_msi (build win32 first)"
  last=$next_msi
fi

step "6. the last removal keeps the safe"
uninstall "$last"
check 'Removed.*' "" ""
[ "$(snapshot)" = "$before" ] || fail "the safe changed: $(snapshot)"
echo "install_test: all steps passed"
