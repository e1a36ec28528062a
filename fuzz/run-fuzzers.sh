#!/usr/bin/env bash
# Replays every target's regression inputs (fuzz/regressions/<target>/: seeds
# and inputs that once broke an invariant), then fuzzes each target for
# SECONDS seconds from a scratch corpus seeded with them, one target per core
# at a time. An input that breaks a target is kept in the build directory and
# fails the run; add it to regressions/ once it is mended.
# Usage: run-fuzzers.sh FUZZ_BUILD_DIR SECONDS
set -uo pipefail
build=$(cd "$1" && pwd)/fuzz
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
targets=(frame_parsers_fuzz transaction_fuzz receive_paths_fuzz config_fuzz names_fuzz report_descriptor_fuzz)

# fuzz TARGET: its report in $work/TARGET.report, its status in $work/TARGET.status.
fuzz() {
  local target=$1 seeds="$here/regressions/$1" rc=0
  if ! "$build/$target" "$seeds"/* > "$work/$target.replay.log" 2>&1; then
    { echo "FAILED: $target on its regression inputs"; tail -30 "$work/$target.replay.log"; } > "$work/$target.report"
    rc=1
  else
    mkdir -p "$work/$target"
    if ! (cd "$build" && "./$target" -max_total_time="$seconds" -print_final_stats=1 "$work/$target" "$seeds") \
        > "$work/$target.log" 2>&1; then
      { echo "FAILED: $target"; grep -A30 'invariant broken\|ERROR\|runtime error' "$work/$target.log" | head -40; } \
        > "$work/$target.report"
      rc=1
    else
      echo "$target: $(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$target.log") executions in ${seconds} s" \
        > "$work/$target.report"
    fi
  fi
  echo "$rc" > "$work/$target.status"
}

cores=$(nproc)
running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "$cores" ]; then
    wait -n
    running=$((running - 1))
  fi
  fuzz "$target" &
  running=$((running + 1))
done
wait
status=0
for target in "${targets[@]}"; do
  cat "$work/$target.report"
  [ "$(cat "$work/$target.status")" = 0 ] || status=1
done
exit "$status"
