#!/usr/bin/env bash
# Replays every target's regression inputs (fuzz/regressions/<target>/: seeds
# and inputs that once broke an invariant), then fuzzes each target for
# SECONDS seconds from a scratch corpus seeded with them. An input that breaks
# a target is kept in the build directory and fails the run; add it to
# regressions/ once it is mended.
# Usage: run-fuzzers.sh FUZZ_BUILD_DIR SECONDS
set -uo pipefail
build=$(cd "$1" && pwd)/fuzz
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for target in frame_parsers_fuzz transaction_fuzz receive_paths_fuzz config_fuzz names_fuzz report_descriptor_fuzz; do
  seeds="$here/regressions/$target"
  if ! "$build/$target" "$seeds"/* > "$work/replay.log" 2>&1; then
    echo "FAILED: $target on its regression inputs"; tail -30 "$work/replay.log"; status=1; continue
  fi
  mkdir -p "$work/$target"
  if ! (cd "$build" && "./$target" -max_total_time="$seconds" -print_final_stats=1 "$work/$target" "$seeds") \
      > "$work/fuzz.log" 2>&1; then
    echo "FAILED: $target"; grep -A30 'invariant broken\|ERROR\|runtime error' "$work/fuzz.log" | head -40; status=1
    continue
  fi
  echo "$target: $(sed -n 's/^stat::number_of_executed_units: *//p' "$work/fuzz.log") executions in ${seconds} s"
done
exit "$status"
