#!/usr/bin/env bash
# Installs what the tests need, checks the sources' format, then builds and
# tests both builds: x86_64 under AddressSanitizer and
# UndefinedBehaviorSanitizer, and i386 (-m32) through qemu-i386; then runs
# the fuzz targets for a few seconds each.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --tests
bash scripts/check_format.sh
jobs=$(nproc)
for preset in asan i386; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$jobs"
  ctest --preset "$preset" -j"$jobs"
done
bash scripts/fuzz.sh
