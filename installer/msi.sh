#!/usr/bin/env bash
# Builds one Windows Installer package from dkess.wxs with wixl, then sets
# what wixl cannot express in the tables themselves:
#  - the upgrade search includes the package's own version, so that the
#    x86_64 and the i686 package of one version replace each other;
#  - the component that writes `root` is permanent and installed only when
#    the value does not exist yet.
# With a certificate given (scripts/sign.sh says how), the three programs
# are signed before they go into the package, and the package itself last.
#
#   msi.sh OUT.msi x64|x86 VERSION DKESS_EXE DKESS_DLL DKCRYPT_EXE HELP_FILE ICON_FILE
set -euo pipefail
[ $# -eq 8 ] || { echo "usage: msi.sh OUT.msi x64|x86 VERSION DKESS_EXE DKESS_DLL DKCRYPT_EXE HELP_FILE ICON_FILE" >&2; exit 2; }
out=$1 arch=$2 version=$3
here=$(cd "$(dirname "$0")" && pwd)
case $arch in x64 | x86) ;; *) echo "msi.sh: unknown architecture $arch" >&2; exit 2 ;; esac
for f in "${@:4}"; do [ -s "$f" ] || { echo "msi.sh: missing $f" >&2; exit 1; }; done

tmp=$out.unfinished
log=$out.log
stage=$out.files
table=$out.Upgrade.idt
rm -rf "$tmp" "$stage"
trap 'rm -rf "$stage" "$log" "$tmp" "$table"' EXIT
# wixl takes sources by names relative to the folder it runs in: the files
# are staged under their installed names.
mkdir -p "$stage"
cp "$4" "$stage/dkess.exe"
cp "$5" "$stage/dkess.dll"
cp "$6" "$stage/dkcrypt.exe"
cp "$7" "$stage/dkess.chm"
cp "$8" "$stage/dkess.ico"
cp "$here/dkess.wxs" "$stage/"
# The Explorer entry's class identifier, written once for the library and
# the package; the registry holds it in upper case, as the library's own
# registration writes it.
class=$(tr -d '\r\n' <"$here/../shellext/ContextMenuClass.txt")
[[ $class =~ ^\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\}$ ]] ||
  { echo "msi.sh: no class identifier in shellext/ContextMenuClass.txt: $class" >&2; exit 1; }
"$here/../scripts/sign.sh" "$stage/dkess.exe" "$stage/dkess.dll" "$stage/dkcrypt.exe"
# wixl reports what it does not understand on stderr and goes on without
# it: any such line is an error here.
if ! (cd "$stage" && wixl -a "$arch" -D Version="$version" -D Arch="$arch" -D ContextMenuClass="$class" \
  -o package.msi dkess.wxs) 2>"$log" ||
  [ -s "$log" ]; then
  cat "$log" >&2
  exit 1
fi
mv "$stage/package.msi" "$tmp"
# The Upgrade table goes out and back in as text (its name is a word of
# msibuild's query language): 513 is "migrate features" and "the upper
# bound included".
msiinfo export "$tmp" Upgrade |
  awk -F'\t' 'BEGIN { OFS = "\t" } { sub(/\r$/, "") } NR > 3 && $7 == "WIX_UPGRADE_DETECTED" { $5 = 513 } { printf "%s\r\n", $0 }' >"$table"
grep -q $'\t513\t' "$table" || { echo "msi.sh: no upgrade row in $tmp" >&2; exit 1; }
msibuild "$tmp" -i "$table"
# 4: the key path is a registry value; 16: permanent.
msibuild "$tmp" -q "UPDATE Component SET Attributes = 20, Condition = 'NOT EXISTINGROOT' WHERE Component = 'ProgramRoot'"
# Nothing may change the package after it is signed.
"$here/../scripts/sign.sh" "$tmp"
mv "$tmp" "$out"
