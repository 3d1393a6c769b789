#!/usr/bin/env bash
# Writes the manifests of the Windows package manager (winget, schema
# 1.6.0, the multi-file form: version, installer and default locale) for
# the two installer packages of one release:
#
#   winget.sh OUT_DIR VERSION RELEASE_URL X64.msi X86.msi
#
# RELEASE_URL is the address of the folder the packages are published in;
# each InstallerUrl is RELEASE_URL/<package's file name>. The SHA-256 and
# the product code of each installer are taken from the package itself,
# the publisher, name and description from the x64 package.
set -euo pipefail
[ $# -eq 5 ] || { echo "usage: winget.sh OUT_DIR VERSION RELEASE_URL X64.msi X86.msi" >&2; exit 2; }
out=$1 version=$2 url=${3%/} x64=$4 x86=$5
case $url in http://?* | https://?*) ;; *) echo "winget.sh: the release URL must be http(s)://...: $url" >&2; exit 2 ;; esac

id=Quorvane.DorvaKess
schema=1.6.0

# A YAML scalar in single quotes, so that no text is read as a number, a
# mapping or a comment.
q() { local s=${1//\'/\'\'}; printf "'%s'" "$s"; }
# property MSI NAME: a value of the package's Property table.
property() {
  msiinfo export "$1" Property | tr -d '\r' | awk -F'\t' -v name="$2" '$1 == name { print $2; found = 1 } END { exit !found }' ||
    { echo "winget.sh: $1 has no property $2" >&2; exit 1; }
}
# The Comments of the package's summary information.
comments() { msiinfo suminfo "$1" | tr -d '\r' | sed -n 's/^Comments: *//p'; }
sha256() { sha256sum -- "$1" | cut -d' ' -f1 | tr a-f A-F; }

publisher=$(property "$x64" Manufacturer)
name=$(property "$x64" ProductName)
description=$(comments "$x64")
x64_code=$(property "$x64" ProductCode)
x86_code=$(property "$x86" ProductCode)
x64_sha256=$(sha256 "$x64")
x86_sha256=$(sha256 "$x86")
[ -n "$description" ] || { echo "winget.sh: $x64 has no description (Comments)" >&2; exit 1; }

mkdir -p "$out"
header() { printf '# yaml-language-server: $schema=https://aka.ms/winget-manifest.%s.%s.schema.json\n\n' "$1" "$schema"; }

{
  header version
  echo "PackageIdentifier: $id"
  echo "PackageVersion: $(q "$version")"
  echo "DefaultLocale: en-US"
  echo "ManifestType: version"
  echo "ManifestVersion: $schema"
} >"$out/$id.yaml"

{
  header installer
  echo "PackageIdentifier: $id"
  echo "PackageVersion: $(q "$version")"
  echo "InstallerType: msi"
  echo "Scope: user"
  echo "UpgradeBehavior: install"
  echo "Installers:"
  echo "- Architecture: x64"
  echo "  InstallerUrl: $(q "$url/$(basename "$x64")")"
  echo "  InstallerSha256: $x64_sha256"
  echo "  ProductCode: $(q "$x64_code")"
  echo "- Architecture: x86"
  echo "  InstallerUrl: $(q "$url/$(basename "$x86")")"
  echo "  InstallerSha256: $x86_sha256"
  echo "  ProductCode: $(q "$x86_code")"
  echo "ManifestType: installer"
  echo "ManifestVersion: $schema"
} >"$out/$id.installer.yaml"

{
  header defaultLocale
  echo "PackageIdentifier: $id"
  echo "PackageVersion: $(q "$version")"
  echo "PackageLocale: en-US"
  echo "Publisher: $(q "$publisher")"
  echo "PackageName: $(q "$name")"
  echo "License: Proprietary"
  echo "ShortDescription: $(q "$description")"
  echo "ManifestType: defaultLocale"
  echo "ManifestVersion: $schema"
} >"$out/$id.locale.en-US.yaml"
echo "== winget manifests in $out"
