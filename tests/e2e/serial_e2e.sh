#!/usr/bin/env bash
# veltrix in serial mode against tavrin-emu on a pseudo-terminal: each case
# checks the printed outcome, the exit status and what the receiver was left with.
# Usage: serial_e2e.sh VELTRIX TAVRIN_EMU
set -u
veltrix=$1
emu=$2
work=$(mktemp -d)
trap 'pkill -P $$ 2>/dev/null; rm -rf "$work"' EXIT
mkdir "$work/map"
printf '[comm]\nuse=1\nport=0\nbaud=115200\n' > "$work/test.ini"
export VELTRIX_TEST_CONFIG="$work/test.ini" VELTRIX_SERIAL_MAP="$work/map"
failures=0
passed=0

# The outcomes exactly as the dialog shows them.
export LC_ALL=zh_CN.UTF-8

# run_case NAME EXPECTED_STATUS EXPECTED_OUTPUT EXPECTED_PAIRING [emulator options]
run_case() {
  local name=$1 status=$2 output=$3 pairing=$4
  shift 4
  "$emu" --map "$work/map" --com 9 "$@" > "$work/emu.out" 2> "$work/emu.err" &
  local emu_pid=$!
  for _ in $(seq 50); do [ -e "$work/map/COM9" ] && break; sleep 0.1; done
  local got got_status
  # The outcome line, on standard output or standard error (failures).
  got=$(timeout 60 "$veltrix" 2>&1)
  got_status=$?
  kill "$emu_pid"; wait "$emu_pid" 2>/dev/null
  local left
  left=$(sed -n 's/.*pairing data \(.*\)$/\1/p' "$work/emu.err")
  if [ "$got_status" = "$status" ] && [ "$got" = "$output" ] && [ "$left" = "$pairing" ]; then
    passed=$((passed + 1))
  else
    failures=$((failures + 1))
    printf 'FAILED %s: status %s (want %s), output [%s] (want [%s]), pairing %s (want %s)\n' \
      "$name" "$got_status" "$status" "$got" "$output" "$left" "$pairing"
  fi
}

run_case "receiver cleared" 0 $'清除接收器配对成功\n成功' cleared
run_case "receiver cleared, protected answers" 0 $'清除接收器配对成功\n成功' cleared --protect
run_case "mouse still on" 4 '请关闭配对鼠标,否则配对清除不掉' present --mouse-on
run_case "not a receiver" 3 '不是接收器' present --kind 1
run_case "clear refused" 5 '清除失败' present --status 0007:23

# No device: nothing in the serial map.
got=$(timeout 60 "$veltrix" 2>&1); got_status=$?
if [ "$got_status" = 1 ] && [ "$got" = '没有找到Tavrin的设备' ]; then passed=$((passed + 1)); else
  failures=$((failures + 1)); printf 'FAILED no device: status %s, output [%s]\n' "$got_status" "$got"; fi

echo "$passed passed, $failures failed"
[ "$failures" = 0 ]
