#!/usr/bin/env bash
# Runs the batch's full-disk case on a real small disk: a tmpfs of 1 MiB
# mounted for the run (as root; elsewhere the case is skipped).
#   batch_full_disk.sh WINE-RUN PREFIX BATCH-TEST
set -euo pipefail
wine_run=$1 prefix=$2 test=$3
if [ "$(id -u)" != 0 ]; then
  echo "not root: the full-disk case is skipped"
  exec "$wine_run" --prefix="$prefix" "$test" --gtest_filter='BatchTest.BatchOnAFullDiskLosesNothing'
fi
disk=$(mktemp -d "${TMPDIR:-/tmp}/dk-full-disk.XXXXXX")
mount -t tmpfs -o size=1m tmpfs "$disk"
trap 'umount "$disk"; rmdir "$disk"' EXIT
# Wine shows the Linux root as Z:.
export DK_FULL_DISK="Z:${disk//\//\\}\\"
"$wine_run" --prefix="$prefix" "$test" --gtest_brief=1 --gtest_filter='BatchTest.BatchOnAFullDiskLosesNothing'
