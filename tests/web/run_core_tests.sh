#!/usr/bin/env bash
# Runs the WebAssembly build of the core's unit tests under Node, each test
# in a process of its own, as the native suite runs them (the port library
# keeps process-wide state, such as an identifier table a configuration
# replaces for the rest of the process).
# Usage: run_core_tests.sh WEB_CORE_TESTS_JS
set -u
tests=$1
# Node 20 would fetch the module by its file path, which its fetch cannot do.
node=(node --no-experimental-fetch)
names=$("${node[@]}" "$tests" --gtest_list_tests | awk '/^[^ ]/ {suite = $1} /^  / {print suite $1}')
[ -n "$names" ] || { echo "FAILED: no tests listed"; exit 1; }
failed=0
count=0
while read -r name; do
  count=$((count + 1))
  if ! out=$("${node[@]}" "$tests" --gtest_filter="$name" 2>&1); then
    failed=$((failed + 1))
    echo "FAILED $name"
    grep -v '^var Module' <<<"$out" | tail -20
  fi
done <<<"$names"
echo "$((count - failed)) of $count passed under Node"
[ "$failed" = 0 ]
