#!/usr/bin/env bash
# Converts the pictures that e2e_test took (.bmp, in the given folder) to
# PNG, and fails when one of the windows' pictures is missing.
#   Usage: tests/e2e/shots_to_png.sh <shots-dir>
set -euo pipefail
dir=${1:?usage: shots_to_png.sh <shots-dir>}
missing=0
for name in wizard wizard-done login settings settings-about main progress; do
  bmp=$dir/$name.bmp
  png=$dir/$name.png
  if [ ! -s "$bmp" ]; then
    echo "no picture of $name: $bmp" >&2
    missing=1
    continue
  fi
  convert "$bmp" "$png"
  rm -f "$bmp"
  echo "$png"
done
exit $missing
