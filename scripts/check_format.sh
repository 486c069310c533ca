#!/usr/bin/env bash
# Fails when a C or C++ source differs from .clang-format. The version is
# pinned to the one the set-up installs, so that CI and developers agree;
# `bash scripts/check_format.sh --fix` rewrites the files in place.
set -euo pipefail
cd "$(dirname "$0")/.."
format=clang-format-14
mapfile -t sources < <(git ls-files '*.c' '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  "$format" -i "${sources[@]}"
  exit 0
fi
if ! "$format" --dry-run --Werror "${sources[@]}"; then
  echo "format: run 'bash scripts/check_format.sh --fix'" >&2
  exit 1
fi
