#!/usr/bin/env bash
# Installs the Debian packages a job needs, when they are missing.
# Idempotent and non-interactive.
#
#   setup.sh            the native build and the main job (scripts/run.sh)
#   setup.sh --tests    also what scripts/test.sh needs: the i386 build and
#                       its libraries (which bring the i386 C library, and
#                       with it may upgrade libc6), qemu-user to run its
#                       tests, clang for the fuzzers, clang-format 14
#   setup.sh --bench    also what bench/plot_a0.sh and bench/plot_bench.sh
#                       need: /usr/bin/time, Ghostscript, which plot_bench
#                       compares against, and Python for its drawings
#
# --tests and --bench may be given together.
set -euo pipefail

native=(cmake g++ make binutils libgtest-dev libgmock-dev libbenchmark-dev libpng-dev libglu1-mesa-dev)
tests=(g++-multilib qemu-user clang libclang-rt-14-dev clang-format-14)
i386=(libgtest-dev:i386 libgmock-dev:i386 libpng-dev:i386 libglu1-mesa-dev:i386)
bench=(time ghostscript python3)

wanted=("${native[@]}")
want_i386=false
for option in "$@"; do
  case "$option" in
    --tests)
      wanted+=("${tests[@]}" "${i386[@]}")
      want_i386=true
      ;;
    --bench) wanted+=("${bench[@]}") ;;
    *)
      echo "usage: setup.sh [--tests] [--bench]" >&2
      exit 64
      ;;
  esac
done

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
if $want_i386 && ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
