#!/usr/bin/env bash
# Makes a release: optimised x86_64 and i686 builds of the program, the
# Explorer entry, dkcrypt and the help file, and the installer package of
# each, into build/dist/ with a SHA-256 sum file:
#
#   build/dist/DorvaKess-<version>-x64.msi
#   build/dist/DorvaKess-<version>-x86.msi
#   build/dist/SHA256SUMS
#
# The version is the one in the top CMakeLists.txt's project().
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
dist=$root/build/dist
rm -rf "$dist"
mkdir -p "$dist"
for arch in x64 x86; do
  case $arch in
    x64) toolchain=mingw-x86_64 ;;
    x86) toolchain=mingw-i686 ;;
  esac
  build=$root/build/release-$arch
  echo "== $arch: optimised build and package"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$toolchain.cmake" \
    -DCMAKE_EXE_LINKER_FLAGS=-s -DCMAKE_SHARED_LINKER_FLAGS=-s >/dev/null
  cmake --build "$build" --target installer_packages
  msi=$(ls "$build"/installer/DorvaKess-*-"$arch".msi)
  cp "$msi" "$dist/"
done
(cd "$dist" && sha256sum -- *.msi >SHA256SUMS)
echo "== $dist"
ls -l "$dist"
cat "$dist/SHA256SUMS"
