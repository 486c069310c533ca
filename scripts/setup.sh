#!/usr/bin/env bash
# Installs the Debian packages the two builds need, when they are missing.
# Idempotent and non-interactive. --bench adds what bench/plot_bench.sh
# needs: Ghostscript, which it compares against, and Python for its drawing
# generators.
set -euo pipefail

bench=()
[ "${1:-}" = "--bench" ] && bench=(ghostscript python3)

native=(cmake g++ make binutils libgtest-dev libgmock-dev libbenchmark-dev g++-multilib qemu-user clang libclang-rt-14-dev libpng-dev time clang-format-14)
i386=(libgtest-dev:i386 libgmock-dev:i386 libpng-dev:i386)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

missing=()
for p in "${native[@]}" "${i386[@]}" "${bench[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
