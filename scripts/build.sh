#!/usr/bin/env bash
# Configures and builds the targets into build/: linux (native, with
# AddressSanitizer and UBSan), win64 and win32 (mingw-w64 cross builds), and
# linux32 (the portable code for 32-bit Linux, gcc -m32; its tests run under
# qemu-i386).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
targets=${*:-linux win64 win32 linux32}
for t in $targets; do
  case $t in
    linux) args=(-DDK_SANITIZE=ON) ;;
    win64) args=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-x86_64.cmake") ;;
    win32) args=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake") ;;
    linux32) args=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/linux-i386.cmake") ;;
    *) echo "unknown target $t" >&2; exit 2 ;;
  esac
  echo "== building $t"
  cmake -S "$root" -B "$root/build/$t" -G Ninja "${args[@]}" >/dev/null
  cmake --build "$root/build/$t"
done
