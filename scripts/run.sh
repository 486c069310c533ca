#!/usr/bin/env bash
# Sets up a fresh machine, builds the native build and runs the main job:
# the host program loads the driver and prints what it learns.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset native >/dev/null
cmake --build --preset native -j"$(nproc)"
build/native/bin/plothost info
