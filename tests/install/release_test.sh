#!/usr/bin/env bash
# A release made from this build and the i686 build next to it
# (scripts/package.sh --builds), with a throw-away self-signed code-signing
# certificate and no time-stamp:
#  - every signature verifies against that certificate: the two packages
#    and, inside each, dkess.exe, dkess.dll and dkcrypt.exe; against another
#    certificate they do not;
#  - the winget manifests agree with the packages: version, per-user scope,
#    each architecture's InstallerUrl under DK_RELEASE_URL, SHA-256 and
#    product code, and the default locale;
#  - without a certificate the release says that it is unsigned, and its
#    packages carry no signature; half a certificate is refused.
#
#   release_test.sh X64_BUILD_DIR
# Exits 77 (skipped) when the i686 build has no package inputs
# (scripts/build.sh win32 makes them).
set -uo pipefail
x64_build=$(cd "$1" && pwd)
x86_build=$(cd "$x64_build/.." && pwd)/win32
root=$(cd "$(dirname "$0")/../.." && pwd)
if [ ! -f "$x86_build/installer/package-inputs.txt" ]; then
  echo "SKIPPED: no i686 build with its package inputs in $x86_build (scripts/build.sh win32)"
  exit 77
fi

unset DK_SIGN_PFX DK_SIGN_PASSWORD_FILE DK_SIGN_TIMESTAMP_URL DK_RELEASE_URL
work=$(mktemp -d "${TMPDIR:-/tmp}/dk-release.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

passed=0 failed=0
ok() { passed=$((passed + 1)); }
fail() { echo "FAIL: $*" >&2; failed=$((failed + 1)); }
check() { local what=$1; shift; if "$@"; then ok; else fail "$what"; fi; }

# A self-signed certificate for code signing, as a PKCS#12 file whose
# password is in a file; and a second one that signed nothing.
certificate() {
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=$2" -keyout "$1.key" -out "$1.pem" \
    -addext keyUsage=critical,digitalSignature -addext extendedKeyUsage=codeSigning >/dev/null 2>&1
}
certificate signer "Dorva Kess test signer" && certificate stranger "Someone else" || { echo "openssl failed" >&2; exit 1; }
printf 'a pass phrase with spaces\n' >password.txt
openssl pkcs12 -export -inkey signer.key -in signer.pem -out signer.pfx -passout file:password.txt ||
  { echo "openssl pkcs12 failed" >&2; exit 1; }

url=https://downloads.quorvane.example/dorvakess/releases
package() { "$root/scripts/package.sh" --builds "$x64_build" "$x86_build" "$1" >"$1.log" 2>&1; }

# Signed.
if DK_SIGN_PFX=$work/signer.pfx DK_SIGN_PASSWORD_FILE=$work/password.txt DK_RELEASE_URL=$url package signed; then
  ok
else
  fail "package.sh with a certificate: $(tail -20 signed.log)"
fi
check "signed: not called unsigned" bash -c '! grep -q UNSIGNED signed.log'
verify() { osslsigncode verify -CAfile "$work/$1.pem" -in "$2" >verify.log 2>&1; }
msis=(signed/DorvaKess-*-x64.msi signed/DorvaKess-*-x86.msi)
for msi in "${msis[@]}"; do
  [ -f "$msi" ] || { fail "no package $msi"; continue; }
  check "$(basename "$msi"): signature verifies" verify signer "$msi"
  dir=$msi.files
  mkdir -p "$dir" && msiextract -C "$dir" "$msi" >/dev/null || fail "msiextract $msi"
  for program in dkess.exe dkess.dll dkcrypt.exe; do
    file=$(find "$dir" -name "$program" | head -1)
    if [ -z "$file" ]; then fail "$(basename "$msi"): no $program inside"; continue; fi
    check "$(basename "$msi"): $program's signature verifies" verify signer "$file"
    if verify stranger "$file"; then fail "$(basename "$msi"): $program verifies against another certificate"; else ok; fi
  done
done
if verify stranger "${msis[0]}"; then fail "the package verifies against another certificate"; else ok; fi

# The manifests against the packages.
if python3 - "$url" signed "${msis[@]}" <<'PY'; then ok; else fail "the winget manifests"; fi
import hashlib, os, re, subprocess, sys, yaml

url, dist, msis = sys.argv[1], sys.argv[2], sys.argv[3:]
faults = []
def expect(what, got, want):
    if got != want:
        faults.append(f"{what}: {got!r}, not {want!r}")

def properties(msi):
    text = subprocess.run(["msiinfo", "export", msi, "Property"], capture_output=True, text=True, check=True).stdout
    return dict(line.rstrip("\r").split("\t", 1) for line in text.splitlines()[3:] if "\t" in line)

folder = os.path.join(dist, "winget")
load = lambda name: yaml.safe_load(open(os.path.join(folder, name), encoding="utf-8"))
version_m = load("Quorvane.DorvaKess.yaml")
installer_m = load("Quorvane.DorvaKess.installer.yaml")
locale_m = load("Quorvane.DorvaKess.locale.en-US.yaml")
x64 = properties(msis[0])
version = x64["ProductVersion"]

for name, m, kind in [("version", version_m, "version"), ("installer", installer_m, "installer"),
                      ("defaultLocale", locale_m, "defaultLocale")]:
    expect(f"{name}: ManifestType", m.get("ManifestType"), kind)
    expect(f"{name}: ManifestVersion", m.get("ManifestVersion"), "1.6.0")
    expect(f"{name}: PackageIdentifier", m.get("PackageIdentifier"), "Quorvane.DorvaKess")
    expect(f"{name}: PackageVersion", m.get("PackageVersion"), version)
expect("DefaultLocale", version_m.get("DefaultLocale"), "en-US")
expect("PackageLocale", locale_m.get("PackageLocale"), "en-US")
expect("Publisher", locale_m.get("Publisher"), x64["Manufacturer"])
expect("PackageName", locale_m.get("PackageName"), x64["ProductName"])
for field in ("License", "ShortDescription"):
    if not isinstance(locale_m.get(field), str) or not locale_m[field]:
        faults.append(f"defaultLocale: no {field}")

installers = installer_m.get("Installers") or []
expect("architectures", sorted(i.get("Architecture") for i in installers), ["x64", "x86"])
for i in installers:
    arch = i.get("Architecture")
    msi = msis[0] if arch == "x64" else msis[1]
    expect(f"{arch}: Scope", i.get("Scope", installer_m.get("Scope")), "user")
    expect(f"{arch}: InstallerType", i.get("InstallerType", installer_m.get("InstallerType")), "msi")
    expect(f"{arch}: InstallerUrl", i.get("InstallerUrl"), f"{url}/{os.path.basename(msi)}")
    expect(f"{arch}: InstallerSha256", str(i.get("InstallerSha256")).lower(),
           hashlib.sha256(open(msi, "rb").read()).hexdigest())
    expect(f"{arch}: ProductCode", i.get("ProductCode"), properties(msi)["ProductCode"])
    expect(f"{arch}: the package's version", properties(msi)["ProductVersion"], version)
    if not re.fullmatch(r"[0-9A-Fa-f]{64}", str(i.get("InstallerSha256"))):
        faults.append(f"{arch}: InstallerSha256 is not 64 hex digits")
for fault in faults:
    print("manifest:", fault, file=sys.stderr)
sys.exit(1 if faults else 0)
PY

# Unsigned: said so, and no signature in the packages; no manifest without
# DK_RELEASE_URL.
if package unsigned; then
  ok
else
  fail "package.sh without a certificate: $(tail -20 unsigned.log)"
fi
check "unsigned: said so" grep -q 'UNSIGNED: this release is not signed' unsigned.log
if verify signer unsigned/DorvaKess-*-x64.msi; then fail "an unsigned package verifies"; else ok; fi
check "unsigned: no manifests without DK_RELEASE_URL" test ! -e unsigned/winget

# Half a certificate is refused before anything is made.
if DK_SIGN_PFX=$work/signer.pfx package half; then fail "package.sh with a certificate and no password file"; else ok; fi
check "half a certificate: said so" grep -q 'go together' half.log
check "half a certificate: nothing made" test ! -e half

echo "release: $passed passed, $failed failed"
[ $failed -eq 0 ]
