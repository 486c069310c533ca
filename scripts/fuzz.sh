#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a few seconds
# (FUZZ_SECONDS, default 10) over its starting corpus, as many side by side
# as there are processors; each one's lines are printed in turn.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-10}
jobs=$(nproc)
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$jobs"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fuzzers=(build/fuzz/bin/*_fuzzer)
run() {
  local fuzzer=$1 name
  name=$(basename "$fuzzer" _fuzzer)
  mkdir "$work/$name"
  cp -r "fuzz/corpus/$name/." "$work/$name/" 2>/dev/null || true
  if "$fuzzer" -max_total_time="$seconds" "$work/$name" >"$work/$name.log" 2>&1; then
    echo ok >"$work/$name.status"
  else
    echo failed >"$work/$name.status"
  fi
}
running=0
for fuzzer in "${fuzzers[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
  run "$fuzzer" &
  running=$((running + 1))
done
wait
failed=0
for fuzzer in "${fuzzers[@]}"; do
  name=$(basename "$fuzzer" _fuzzer)
  echo "== fuzz $name (${seconds}s)"
  if [ "$(cat "$work/$name.status" 2>/dev/null)" = ok ]; then
    tail -n 1 "$work/$name.log"
  else
    cat "$work/$name.log"
    failed=1
  fi
done
exit "$failed"
