#!/usr/bin/env bash
# Makes a release: optimised x86_64 and i686 builds of the program, the
# Explorer entry, dkcrypt and the help file, and the installer package of
# each, into build/dist/ with a SHA-256 sum file and the manifests of the
# Windows package manager (winget):
#
#   build/dist/DorvaKess-<version>-x64.msi
#   build/dist/DorvaKess-<version>-x86.msi
#   build/dist/SHA256SUMS
#   build/dist/winget/Quorvane.DorvaKess*.yaml
#
# The version is the one in the top CMakeLists.txt's project().
#
# Signing: with DK_SIGN_PFX and DK_SIGN_PASSWORD_FILE (and optionally
# DK_SIGN_TIMESTAMP_URL; see scripts/sign.sh) dkess.exe, dkess.dll and
# dkcrypt.exe are signed before they are packaged, then both packages.
# Without them the release is unsigned, and this says so.
#
# The manifests name the packages under DK_RELEASE_URL, the address of the
# folder they are published in (https://...); without it none are written.
#
#   package.sh --builds X64_BUILD X86_BUILD DIST
# packages two builds that are made already (of any build type) into DIST
# instead: the release test's way.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if [ "${1:-}" = --builds ]; then
  [ $# -eq 4 ] || { echo "usage: package.sh [--builds X64_BUILD X86_BUILD DIST]" >&2; exit 2; }
  builds=("$2" "$3")
  dist=$4
else
  [ $# -eq 0 ] || { echo "usage: package.sh [--builds X64_BUILD X86_BUILD DIST]" >&2; exit 2; }
  "$root/scripts/install-deps.sh"
  builds=("$root/build/release-x64" "$root/build/release-x86")
  dist=$root/build/dist
fi

# Settled before anything is built: a half-given certificate is an error.
if "$root/scripts/sign.sh" --check; then
  signed=1
  echo "== signing with $DK_SIGN_PFX${DK_SIGN_TIMESTAMP_URL:+, time-stamped by $DK_SIGN_TIMESTAMP_URL}"
else
  [ $? -eq 1 ] || exit 1
  signed=0
  echo "== UNSIGNED: DK_SIGN_PFX and DK_SIGN_PASSWORD_FILE are not set, so this release is not signed"
fi

if [ "${1:-}" != --builds ]; then
  for arch in x64 x86; do
    case $arch in
      x64) toolchain=mingw-x86_64 build=${builds[0]} ;;
      x86) toolchain=mingw-i686 build=${builds[1]} ;;
    esac
    echo "== $arch: optimised build"
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$toolchain.cmake" \
      -DCMAKE_EXE_LINKER_FLAGS=-s -DCMAKE_SHARED_LINKER_FLAGS=-s >/dev/null
    cmake --build "$build" --target package_inputs
  done
fi

rm -rf "$dist"
mkdir -p "$dist"
msis=()
for build in "${builds[@]}"; do
  inputs=$build/installer/package-inputs.txt
  [ -f "$inputs" ] || { echo "package.sh: $build has no $inputs (no installer tools there?)" >&2; exit 1; }
  mapfile -t lines <"$inputs"
  arch=${lines[0]} version=${lines[1]}
  msi=$dist/DorvaKess-$version-$arch.msi
  echo "== $arch: package $(basename "$msi")"
  bash "$root/installer/msi.sh" "$msi" "$arch" "$version" "${lines[@]:2}"
  msis+=("$msi")
done
[ "$(basename "${msis[0]}")" = "DorvaKess-$version-x64.msi" ] && [ "$(basename "${msis[1]}")" = "DorvaKess-$version-x86.msi" ] ||
  { echo "package.sh: the builds are not the x64 and the x86 build of one version: ${msis[*]}" >&2; exit 1; }
(cd "$dist" && sha256sum -- *.msi >SHA256SUMS)

if [ -n "${DK_RELEASE_URL:-}" ]; then
  bash "$root/installer/winget.sh" "$dist/winget" "$version" "$DK_RELEASE_URL" "${msis[@]}"
else
  echo "== no winget manifests: DK_RELEASE_URL (where the packages will be published) is not set"
fi

echo "== $dist"
ls -lR "$dist"
cat "$dist/SHA256SUMS"
if [ $signed = 0 ]; then echo "== UNSIGNED: this release is not signed (see scripts/sign.sh)"; fi
