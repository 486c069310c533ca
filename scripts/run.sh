#!/usr/bin/env bash
# Installs what the native build needs on a fresh machine (the tests' own
# packages come with scripts/test.sh), builds it and runs the main job:
# the host program loads the driver and prints what it learns, then plots
# the demo drawing through the driver and the printer-command module and
# turns the printer data back into a picture.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset native >/dev/null
cmake --build --preset native -j"$(nproc)"
build/native/bin/plothost info
build/native/bin/plothost plot examples/site-plan.drw \
  -o build/native/site-plan.prn --preview build/native/site-plan.png
echo "The plot as the printer would print it: build/native/site-plan.png"
